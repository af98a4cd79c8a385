// The details file's lines from their values, and back.
#include "eyepiece/details_layout.h"

#include <array>
#include <cctype>

#include "text/text.h"

namespace talvine {

namespace {

// "?" stands for an absent magnitude or shower both when writing and when reading, so the two
// sides agree.
constexpr std::string_view kNone = "?";

// Where a shower came from, as the line writes it.
constexpr std::array<std::string_view, 3> kSourceWords = {"aucune", "regle", "touche"};

// The sign is always written, so 0 gives "+0" and -2 gives "-2"; with one-digit magnitudes the
// field is always two characters, which the parser requires.
std::string MagnitudeText(const std::optional<int>& m) {
  if (!m) return std::string(kNone);
  return (*m < 0 ? "-" : "+") + std::to_string(*m < 0 ? -*m : *m);
}

// A run of digits as a whole number; none when `text` is not all digits.
std::optional<int> Digits(std::string_view text) {
  // An empty field is rejected rather than read as 0.
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // At most eight digits reach this, the date field, so the value stays within int.
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string DetailsFileName(const std::string& logFileName) {
  const std::string_view name = logFileName;
  // Only a longer name ending in ".log" is cut: "NAME.log" gives "NAME.mag", while ".log" alone
  // becomes ".log.mag".
  if (name.size() > kLogExtension.size() && name.ends_with(kLogExtension))
    return std::string(name.substr(0, name.size() - kLogExtension.size())) +
           std::string(kDetailsExtension);
  return logFileName + std::string(kDetailsExtension);
}

std::string FormatDetailRecord(const DetailRecord& r) {
  return FormatPadded(r.number, 5) + " " + FormatPadded(r.day, 2) + FormatPadded(r.month, 2) +
         FormatPadded(r.year, 4) + " " + FormatPadded(r.hour, 2) + FormatPadded(r.minute, 2) +
         FormatPadded(r.second, 2) + " " + MagnitudeText(r.magnitude) + " " +
         (r.shower.empty() ? std::string(kNone) : r.shower) + " " +
         std::string(kSourceWords[static_cast<std::size_t>(r.source)]);
}

std::optional<DetailRecord> ParseDetailRecord(std::string_view line) {
  // Six fields separated by single blanks.
  std::array<std::string_view, 6> field;
  std::size_t start = 0;
  // Each of the first five fields must end at a blank and the sixth must have none; doubled blanks
  // give empty fields, which the width checks or the round trip reject.
  for (std::size_t i = 0; i < field.size(); ++i) {
    const std::size_t blank = line.find(' ', start);
    const bool last = i + 1 == field.size();
    if (last != (blank == std::string_view::npos)) return std::nullopt;
    field[i] = line.substr(start, last ? std::string_view::npos : blank - start);
    start = blank + 1;
  }
  if (field[0].size() != 5 || field[1].size() != 8 || field[2].size() != 6) return std::nullopt;
  const auto number = Digits(field[0]);
  const auto date = Digits(field[1]);
  const auto time = Digits(field[2]);
  if (!number || !date || !time) return std::nullopt;
  DetailRecord r;
  r.number = static_cast<std::int16_t>(*number % 100000);
  // "11082024" splits as day 11, month 8, year 2024; "210626" as 21:06:26.
  r.day = static_cast<std::int16_t>(*date / 1000000);
  r.month = static_cast<std::int16_t>(*date / 10000 % 100);
  r.year = static_cast<std::int16_t>(*date % 10000);
  r.hour = static_cast<std::int16_t>(*time / 10000);
  r.minute = static_cast<std::int16_t>(*time / 100 % 100);
  r.second = static_cast<std::int16_t>(*time % 100);
  // The number must fit the int16 field before it is kept.
  if (*number > 32767) return std::nullopt;

  const std::string_view m = field[3];
  if (m != kNone) {
    if (m.size() != 2 || (m[0] != '+' && m[0] != '-')) return std::nullopt;
    const auto value = Digits(m.substr(1));
    if (!value) return std::nullopt;
    r.magnitude = m[0] == '-' ? -*value : *value;
    if (*r.magnitude < kBrightestMagnitude || *r.magnitude > kFaintestMagnitude) return std::nullopt;
  }
  if (field[4] != kNone) {
    if (field[4].empty()) return std::nullopt;
    for (const char c : field[4])
      if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)))
        return std::nullopt;
    r.shower = std::string(field[4]);
  }
  bool known = false;
  for (std::size_t i = 0; i < kSourceWords.size(); ++i) {
    if (field[5] == kSourceWords[i]) {
      // The word's index in kSourceWords is the enum's value: None, Rule, Key.
      r.source = static_cast<ShowerSource>(i);
      known = true;
    }
  }
  if (!known) return std::nullopt;
  // Only what the writer writes: formatted again, the same line.
  if (FormatDetailRecord(r) != line) return std::nullopt;
  return r;
}

}  // namespace talvine
