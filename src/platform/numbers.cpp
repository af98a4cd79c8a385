// Numbers in free text, written and read the way the machine's interpreter
// does it: single-precision reals with at most 7 significant digits out,
// a forgiving left-to-right reader in.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/numbers.h"

namespace talvine {

namespace {

constexpr int kSignificantDigits = 7;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What the reader made of a text: the value, whether any digit was read, and
// how far the reading went (index of the first character not taken).
struct Reading {
  double value = 0;
  bool anyDigit = false;
  std::size_t end = 0;
};

// Reads "&H" and hexadecimal digits, or sign, digits, point, digits and an
// exponent (E, e, D or d, optional sign, digits). Blanks are passed over
// anywhere. Stops at the first character that does not fit.
Reading ReadNumber(std::string_view text) {
  Reading r;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && IsBlank(text[i])) ++i;
  };
  skipBlanks();

  if (i + 1 < text.size() && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
    // A 16-bit word; more than four digits keep the low four, as word
    // arithmetic does.
    i += 2;
    unsigned word = 0;
    for (;;) {
      skipBlanks();
      if (i >= text.size()) break;
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) break;
      word = ((word << 4) | static_cast<unsigned>(digit)) & 0xFFFFu;
      r.anyDigit = true;
      ++i;
    }
    r.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
    r.end = i;
    return r;
  }

  // The characters taken, cleaned of blanks, for one correctly rounded
  // conversion at the end.
  std::string clean;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
  auto takeDigits = [&] {
    for (;;) {
      skipBlanks();
      if (i >= text.size() || !IsDigit(text[i])) break;
      clean += text[i++];
      r.anyDigit = true;
    }
  };
  takeDigits();
  skipBlanks();
  if (i < text.size() && text[i] == '.') {
    clean += text[i++];
    takeDigits();
  }
  skipBlanks();
  if (r.anyDigit && i < text.size() &&
      (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    clean += 'e';
    ++i;
    skipBlanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
    bool exponentDigit = false;
    for (;;) {
      skipBlanks();
      if (i >= text.size() || !IsDigit(text[i])) break;
      clean += text[i++];
      exponentDigit = true;
    }
    if (!exponentDigit) clean += '0';
  }
  r.end = i;
  if (r.anyDigit) r.value = std::strtod(clean.c_str(), nullptr);
  return r;
}

}  // namespace

std::string NumberText(float value) {
  const double exact = value;
  if (std::isnan(exact)) return " NaN ";
  if (std::isinf(exact)) return exact < 0 ? "-Inf " : " Inf ";
  std::string out = std::signbit(exact) && exact != 0 ? "-" : " ";
  if (exact == 0) return out + "0 ";

  // The exact decimal expansion of the float (a float needs at most 112
  // significant digits; glibc prints them exactly): "d.ddd…e±XX".
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%.150e", std::fabs(exact));
  const std::string full(buffer);
  const std::size_t ePos = full.find('e');
  std::string digits = full.substr(0, 1) + full.substr(2, ePos - 2);
  int exponent = std::atoi(full.c_str() + ePos + 1);  // power of ten of the first digit

  // Round half up to 7 significant digits: the 8th digit decides.
  std::string kept = digits.substr(0, kSignificantDigits);
  if (digits[kSignificantDigits] >= '5') {
    int k = kSignificantDigits - 1;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k >= 0) {
      ++kept[k];
    } else {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exponent;
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  const int count = static_cast<int>(kept.size());
  const int lastPower = exponent - (count - 1);

  if (lastPower >= -kSignificantDigits && exponent + 1 <= kSignificantDigits) {
    if (exponent >= 0) {
      // Whole part, padded with zeros when the digits end before the point.
      const int whole = exponent + 1;
      if (count <= whole) {
        out += kept + std::string(whole - count, '0');
      } else {
        out += kept.substr(0, whole) + "." + kept.substr(whole);
      }
    } else {
      out += "." + std::string(-exponent - 1, '0') + kept;
    }
  } else {
    out += kept.substr(0, 1);
    if (count > 1) out += "." + kept.substr(1);
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "E%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    out += exponentText;
  }
  return out + " ";
}

float ParseNumber(std::string_view text) {
  const double value = ReadNumber(text).value;
  if (std::fabs(value) > FLT_MAX) throw PlatformFailure("Overflow");
  return static_cast<float>(value);
}

bool IsWholeNumber(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  if (first == last) return true;
  const std::string_view inner = text.substr(first, last - first);
  const Reading r = ReadNumber(inner);
  // A value beyond single precision would overflow: not a usable number.
  return r.anyDigit && r.end == inner.size() && std::fabs(r.value) <= FLT_MAX;
}

std::int16_t RoundToInt16(double value) {
  const double nearest = std::nearbyint(value);
  if (!(nearest >= -32768.0 && nearest <= 32767.0)) throw PlatformFailure("Overflow");
  return static_cast<std::int16_t>(nearest);
}

}  // namespace talvine
