// Numbers in free text, the way the machine's interpreter writes and reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvine {

// The interpreter's truth values, kept in 16-bit flags.
constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

// " 45.5 ", "-73.55 ", " 0 ", " .0005 ", " 1E+08 ", " 1.234568E+07 ": sign
// position, at most 7 significant digits (half up), one trailing blank.
std::string NumberText(float value);

// Reads sign, digits, point, exponent ("E" or "D"), or "&H" and hexadecimal
// digits, as far as they go; blanks are skipped; nothing readable gives 0.
float ParseNumber(std::string_view text);

// True when the whole text (outer blanks aside) is one number that
// ParseNumber reads completely; an empty text counts as 0.
bool IsWholeNumber(std::string_view text);

// A real stored into a 16-bit integer: nearest, halves to even.
// Values outside −32768 … 32767 fail with "Overflow".
std::int16_t RoundToInt16(double value);

}  // namespace talvine
