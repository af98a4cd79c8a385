// make_font: turns 8x14 PSF console fonts (PSF1 or PSF2, gzip-compressed or
// plain, with a Unicode table) into src/platform/font8x14.cpp, the screen
// font indexed by code page 437 byte.
//
//   make_font OUTPUT.cpp FONT.psf[.gz]...
//
// Each code's glyph is the glyph for Cp437ToUnicode(code) in the first font
// that has it, else the glyph of a look-alike code point (▶ for ►), else one
// drawn here (block elements). Any code still without a glyph, and any two
// codes given the same glyph, are errors: no glyph is blank or wrong silently.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../src/platform/cp437.h"

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 14;
using Glyph = std::array<unsigned char, kHeight>;

struct PsfFont {
  int width = 0;
  int height = 0;
  std::vector<Glyph> glyphs;
  std::map<char32_t, int> glyphOf;  // code point -> glyph index
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "make_font: " << message << "\n";
  std::exit(1);
}

// Whole file, gunzipped if it is gzip data (zlib reads plain files as is).
std::vector<unsigned char> ReadFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) Fail("cannot open " + path);
  std::vector<unsigned char> data;
  unsigned char buffer[16384];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
    data.insert(data.end(), buffer, buffer + n);
  }
  const bool bad = n < 0;
  gzclose(file);
  if (bad) Fail("cannot read " + path);
  return data;
}

std::uint32_t Le32(const std::vector<unsigned char>& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 |
         static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// Reads the glyph bitmaps; rows are bytesPerRow wide, leftmost pixel in bit 7.
void ReadGlyphs(const std::vector<unsigned char>& d, std::size_t at,
                std::size_t count, std::size_t glyphBytes, PsfFont& font) {
  if (font.width != kWidth || font.height != kHeight) {
    Fail("font is " + std::to_string(font.width) + "x" +
         std::to_string(font.height) + ", need 8x14");
  }
  if (glyphBytes != kHeight || at + count * glyphBytes > d.size()) {
    Fail("truncated or inconsistent glyph data");
  }
  font.glyphs.resize(count);
  for (std::size_t g = 0; g < count; ++g) {
    for (int row = 0; row < kHeight; ++row) {
      font.glyphs[g][row] = d[at + g * glyphBytes + row];
    }
  }
}

void Map(PsfFont& font, char32_t cp, int glyph) {
  font.glyphOf.emplace(cp, glyph);  // first glyph listed for a code point wins
}

PsfFont ParsePsf(const std::vector<unsigned char>& d) {
  PsfFont font;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    // PSF1: mode bit 0 = 512 glyphs, bit 1 = Unicode table (16-bit, little
    // endian; 0xFFFE starts combining sequences, 0xFFFF ends a glyph's list).
    const unsigned mode = d[2];
    const std::size_t count = (mode & 0x01) ? 512 : 256;
    font.width = 8;
    font.height = d[3];
    ReadGlyphs(d, 4, count, d[3], font);
    if (!(mode & 0x06)) Fail("font has no Unicode table");
    std::size_t at = 4 + count * d[3];
    for (std::size_t g = 0; g < count; ++g) {
      bool inSequence = false;
      for (;;) {
        if (at + 2 > d.size()) Fail("truncated Unicode table");
        const unsigned v = d[at] | d[at + 1] << 8;
        at += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) inSequence = true;
        else if (!inSequence) Map(font, v, static_cast<int>(g));
      }
    }
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572) {
    // PSF2: header fields are 32-bit little endian; the Unicode table holds
    // UTF-8 strings, 0xFE starts combining sequences, 0xFF ends a glyph.
    const std::uint32_t headerSize = Le32(d, 8), flags = Le32(d, 12);
    const std::uint32_t count = Le32(d, 16), glyphBytes = Le32(d, 20);
    font.height = static_cast<int>(Le32(d, 24));
    font.width = static_cast<int>(Le32(d, 28));
    ReadGlyphs(d, headerSize, count, glyphBytes, font);
    if (!(flags & 0x01)) Fail("font has no Unicode table");
    std::size_t at = headerSize + std::size_t{count} * glyphBytes;
    for (std::uint32_t g = 0; g < count; ++g) {
      bool inSequence = false;
      for (;;) {
        if (at >= d.size()) Fail("truncated Unicode table");
        const unsigned char b = d[at];
        if (b == 0xFF) { ++at; break; }
        if (b == 0xFE) { ++at; inSequence = true; continue; }
        // One UTF-8 character.
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
        if (at + 1 + extra > d.size()) Fail("truncated Unicode table");
        for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (d[at + i] & 0x3F);
        at += 1 + extra;
        if (!inSequence) Map(font, cp, static_cast<int>(g));
      }
    }
  } else {
    Fail("not a PSF1 or PSF2 font");
  }
  return font;
}

bool IsBlank(const Glyph& glyph) {
  for (unsigned char row : glyph) {
    if (row != 0) return false;
  }
  return true;
}

// Glyph for a code no font has, if this tool knows how to draw it.
std::optional<Glyph> Draw(unsigned char code) {
  Glyph g{};
  switch (code) {
    case 0xB2:  // ▓ dark shade: 3 of 4 pixels set, holes staggered by row
      for (int row = 0; row < kHeight; ++row) g[row] = row % 2 ? 0xDD : 0x77;
      return g;
    case 0xDC:  // ▄ lower half block: rows 7-13
      for (int row = kHeight / 2; row < kHeight; ++row) g[row] = 0xFF;
      return g;
    case 0xDD:  // ▌ left half block: columns 0-3
      g.fill(0xF0);
      return g;
    case 0xDE:  // ▐ right half block: columns 4-7
      g.fill(0x0F);
      return g;
    case 0xDF:  // ▀ upper half block: rows 0-6
      for (int row = 0; row < kHeight / 2; ++row) g[row] = 0xFF;
      return g;
    default:
      return std::nullopt;
  }
}

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string Hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// Code points drawn as another one when no font has the first.
constexpr std::pair<char32_t, char32_t> kLookAlikes[] = {
    {0x25BA, 0x25B6},  // ► black right-pointing pointer -> triangle ▶
    {0x25C4, 0x25C0},  // ◄ black left-pointing pointer -> triangle ◀
};

const Glyph* FindGlyph(const std::vector<PsfFont>& fonts, char32_t cp) {
  for (const PsfFont& font : fonts) {
    if (auto it = font.glyphOf.find(cp); it != font.glyphOf.end()) {
      return &font.glyphs[it->second];
    }
  }
  return nullptr;
}

std::string Name(int code) {
  const char32_t cp = talvine::Cp437ToUnicode(static_cast<unsigned char>(code));
  return "0x" + Hex(code, 2) + " U+" + Hex(cp, 4) + " " + Utf8(cp);
}

bool IsBlankCode(int code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_font OUTPUT.cpp FONT.psf[.gz]...\n";
    return 2;
  }
  std::vector<PsfFont> fonts;
  std::vector<std::string> fontNames;
  for (int i = 2; i < argc; ++i) {
    fonts.push_back(ParsePsf(ReadFile(argv[i])));
    std::string name = argv[i];
    fontNames.push_back(name.substr(name.find_last_of('/') + 1));
  }

  std::array<Glyph, 256> glyphs{};
  std::vector<std::string> substituted, drawn, errors;
  for (int code = 0; code < 256; ++code) {
    if (IsBlankCode(code)) continue;
    const char32_t cp = talvine::Cp437ToUnicode(static_cast<unsigned char>(code));
    const Glyph* found = FindGlyph(fonts, cp);
    for (const auto& [from, to] : kLookAlikes) {
      if (found == nullptr && from == cp && (found = FindGlyph(fonts, to))) {
        substituted.push_back(Name(code) + " as U+" + Hex(to, 4) + " " + Utf8(to));
      }
    }
    if (found != nullptr) {
      glyphs[code] = *found;
      if (IsBlank(glyphs[code])) errors.push_back(Name(code) + ": blank in font");
    } else if (auto g = Draw(static_cast<unsigned char>(code))) {
      glyphs[code] = *g;
      drawn.push_back(Name(code));
    } else {
      errors.push_back(Name(code) + ": no glyph (add a font or draw it)");
    }
  }
  // A font that folds distinct characters onto one glyph (double box lines
  // onto single ones, say) is caught here.
  for (int a = 0; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      if (!IsBlankCode(a) && !IsBlankCode(b) && glyphs[a] == glyphs[b]) {
        errors.push_back(Name(a) + " and " + Name(b) + ": same glyph");
      }
    }
  }
  if (!errors.empty()) {
    std::string list;
    for (const auto& e : errors) list += "\n  " + e;
    Fail("cannot make the font:" + list);
  }

  std::ostringstream out;
  out << "// Generated by tools/make_font.cpp from Terminus 14 (Terminus Font, SIL\n"
         "// Open Font License 1.1, see font8x14.LICENSE.txt); do not edit. To\n"
         "// regenerate, see the section make_font of tools/README.md.\n"
         "// Fonts, first that has a character wins:";
  for (const auto& name : fontNames) out << " " << name;
  out << "\n";
  for (const auto& s : substituted) out << "// Look-alike: " << s << "\n";
  for (const auto& d : drawn) out << "// Drawn by the generator: " << d << "\n";
  out << "//\n"
         "// One glyph per code page 437 byte, 14 rows from the top, bit 7 the\n"
         "// leftmost pixel.\n"
         "\n#include \"platform/display.h\"\n\nnamespace talvine {\n\n"
         "const unsigned char kFont8x14[256][14] = {\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {";
    for (int row = 0; row < kHeight; ++row) {
      out << (row ? ", " : "") << "0x" << Hex(glyphs[code][row], 2);
    }
    out << "},  // 0x" << Hex(code, 2);
    if (!IsBlankCode(code)) {  // quoted, or a '\' would splice the next line
      out << " '" << Utf8(talvine::Cp437ToUnicode(static_cast<unsigned char>(code)))
          << "'";
    }
    out << "\n";
  }
  out << "};\n\n}  // namespace talvine\n";

  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  if (!file.flush()) Fail(std::string("cannot write ") + argv[1]);
  std::cerr << "make_font: wrote " << argv[1] << " (" << substituted.size()
            << " look-alikes, " << drawn.size() << " drawn)\n";
  return 0;
}
