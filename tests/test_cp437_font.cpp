/*
 * Checks the code page 437 mapping, the UTF-8 conversions built on it, and the 8×14 font. Fixed
 * pairs are tested in both directions, and Unicode forms that only map one way are tested
 * separately. Every byte is round-tripped, and the UTF-8 decoder is shown to drop bad or
 * unmappable input while reporting false. The font table kFont8x14 holds 14 row bytes per code,
 * and the tests check which glyphs are blank, that no two glyphs are the same, the exact block
 * elements and the order of the shades.
 */
#include <gtest/gtest.h>

#include "harness.h"

#include <bitset>
#include <cstring>
#include <set>
#include <string>
#include <vector>


namespace talvine {
namespace {

// One byte and the code point it must map to, and that must map back to it.
struct Pair {
  unsigned char code;
  char32_t cp;
};

TEST(Cp437, KnownCharactersBothWays) {
  const Pair cases[] = {
      {0x82, U'é'}, {0x85, U'à'}, {0x8A, U'è'}, {0x88, U'ê'}, {0x93, U'ô'},
      {0xE6, U'µ'}, {0xF1, U'±'}, {0xF8, U'°'}, {0xE1, U'ß'}, {0xFE, U'■'},
      {0xB0, U'░'}, {0xFF, U'\u00A0'}, {0x01, U'☺'}, {0x7F, U'⌂'},
      {0x41, U'A'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'}, {0x80, U'Ç'},
      {0x9E, U'₧'}, {0xEA, U'Ω'}, {0x00, U'\0'},
  };
  for (const Pair& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.code), c.cp) << "code " << int{c.code};
    EXPECT_EQ(UnicodeToCp437(c.cp), c.code) << "U+" << std::hex << static_cast<unsigned>(c.cp);
  }
}

// UnicodeToCp437 returns an int so that -1 can mean "no form". Some code points are accepted only
// one way: they map to a byte whose own code point is different.
TEST(Cp437, UnicodeOnlyOneWay) {
  const struct {
    char32_t cp;
    int code;
  } cases[] = {
      {0x0D, 0x0D},   // control keys stay themselves, not ♪
      {0x1B, 0x1B},
      {U'μ', 0xE6},   // Greek mu for the micro sign
      {U'β', 0xE1},   // Greek beta for ß
      {U'€', -1},
      {0x80, -1},     // C1 control
      {U'ł', -1},
      {0x1F600, -1},  // beyond the BMP
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnicodeToCp437(c.cp), c.code) << "U+" << std::hex << static_cast<unsigned>(c.cp);
  }
}

// The string holds bytes 1 to 255 and leaves out 0, because Cp437ToUtf8 writes byte 0 as a space,
// which would come back as 0x20.
TEST(Cp437, EveryByteRoundTrips) {
  std::string all;
  for (int code = 0; code < 256; ++code) {
    const char32_t cp = Cp437ToUnicode(static_cast<unsigned char>(code));
    EXPECT_EQ(UnicodeToCp437(cp), code) << "code " << code;
    if (code != 0) all += static_cast<char>(code);
  }
  std::string back;
  EXPECT_TRUE(Utf8ToCp437(Cp437ToUtf8(all), back));
  EXPECT_EQ(back, all);
}

TEST(Cp437, ToUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\x82t\x82 25\xF8"), "été 25°");
  // Byte 0 stands for a cell that was never written and comes out as a plain space.
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");  // unwritten cell
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
}

TEST(Cp437, FromUtf8RejectsAndSkips) {
  const struct {
    const char* utf8;
    bool ok;
    const char* cp437;
  } cases[] = {
      {"Perséides ±2°", true, "Pers\x82ides \xF1" "2\xF8"},
      {"", true, ""},
      {"5€", false, "5"},               // no code page 437 form
      {"a\x80" "b", false, "ab"},       // stray continuation byte
      {"a\xC3", false, "a"},            // truncated sequence
      {"\xC3" "b", false, "b"},         // lead byte without continuation
      {"\xC0\xAF", false, ""},          // overlong '/'
      {"\xE0\x80\xAF", false, ""},      // overlong '/', 3 bytes
      {"\xED\xA0\x80", false, ""},      // UTF-16 surrogate
      {"\xF4\x90\x80\x80", false, ""},  // above U+10FFFF
      {"\xFF", false, ""},
  };
  for (const auto& c : cases) {
    // Starting from "stale" shows that Utf8ToCp437 replaces the output instead of appending to it.
    // On failure the output keeps what could be converted: "5€" leaves "5", and "a\x80b" leaves
    // "ab".
    std::string out = "stale";
    EXPECT_EQ(Utf8ToCp437(c.utf8, out), c.ok) << c.utf8;
    EXPECT_EQ(out, c.cp437) << c.utf8;
  }
}

// Counts the lit pixels of a glyph, summing the set bits of its 14 row bytes.
int Pixels(unsigned char code) {
  int n = 0;
  for (unsigned char row : kFont8x14[code]) n += std::bitset<8>(row).count();
  return n;
}

bool SameGlyph(unsigned char a, unsigned char b) {
  return std::memcmp(kFont8x14[a], kFont8x14[b], 14) == 0;
}

TEST(Font8x14, BlankOnlyWhereMeant) {
  for (int code = 0; code < 256; ++code) {
    // Only NUL, the space and 0xFF (the no-break space) may have no lit pixel.
    const bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
    EXPECT_EQ(Pixels(static_cast<unsigned char>(code)) == 0, blank)
        << "code " << code;
  }
}

TEST(Font8x14, NoTwoCodesShareAGlyph) {
  // Covers A-Z, é against e, and double against single box lines.
  std::set<std::vector<unsigned char>> seen;
  // The loop starts at 1 and stops below 0xFF, and it skips 0x20. This leaves out all three blank
  // glyphs, which are identical to each other.
  for (int code = 1; code < 0xFF; ++code) {
    if (code == 0x20) continue;
    const auto* g = kFont8x14[code];
    EXPECT_TRUE(seen.emplace(g, g + 14).second) << "code " << code;
  }
  EXPECT_FALSE(SameGlyph(0x82, 'e'));
}

TEST(Font8x14, BlockElementsAreExact) {
  const struct {
    unsigned char code;
    // Each row byte is a mask with its high bit as the leftmost column, so 0xF0 lights columns 0
    // to 3 and 0x0F lights columns 4 to 7.
    unsigned char top;     // rows 0-6
    unsigned char bottom;  // rows 7-13
  } cases[] = {
      {0xDB, 0xFF, 0xFF},  // █
      {0xDF, 0xFF, 0x00},  // ▀
      {0xDC, 0x00, 0xFF},  // ▄
      {0xDD, 0xF0, 0xF0},  // ▌ left 4 columns
      {0xDE, 0x0F, 0x0F},  // ▐ right 4 columns
  };
  for (const auto& c : cases) {
    for (int row = 0; row < 14; ++row) {
      EXPECT_EQ(kFont8x14[c.code][row], row < 7 ? c.top : c.bottom)
          << "code " << int{c.code} << " row " << row;
    }
  }
}

// Pixel counts must rise strictly from ░ through ▒ and ▓ to █, and ░ must not be empty.
TEST(Font8x14, ShadesGetDarker) {
  EXPECT_GT(Pixels(0xB0), 0);
  EXPECT_LT(Pixels(0xB0), Pixels(0xB1));  // ░ < ▒
  EXPECT_LT(Pixels(0xB1), Pixels(0xB2));  // ▒ < ▓
  EXPECT_LT(Pixels(0xB2), Pixels(0xDB));  // ▓ < █
}

}  // namespace
}  // namespace talvine
