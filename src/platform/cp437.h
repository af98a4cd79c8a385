// Code page 437: the character set of the PC screen, the keyboard and the
// files, and its conversion to and from Unicode / UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace talvine {

// Unicode code point of a code page 437 byte. 0x00 gives U+0000; 0x01-0x1F
// and 0x7F give the graphic symbols the PC screen shows for them (☺ ☻ ♥ … ⌂);
// 0x80-0xFF the IBM PC set (Ç ü é … ■, 0xFF no-break space U+00A0).
char32_t Cp437ToUnicode(unsigned char code);

// Code page 437 byte for a code point, or -1 when it has none. U+0000-U+007F
// map to themselves (control keys included); the graphic symbols of
// 0x01-0x1F and 0x7F also map back to their codes, and a few look-alikes
// (Greek β μ, the ohm sign, …) to the glyph that stands for them.
int UnicodeToCp437(char32_t codePoint);

// UTF-8 text -> code page 437 bytes, stored in cp437 (replacing what it
// held). Returns false if any character has no code page 437 form or the
// UTF-8 is malformed; such characters (or bad bytes) are left out and the
// rest is still converted.
bool Utf8ToCp437(std::string_view utf8, std::string& cp437);

// Code page 437 bytes -> UTF-8. Byte 0 becomes a blank (U+0020): screen cells
// that were never written hold 0.
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace talvine
