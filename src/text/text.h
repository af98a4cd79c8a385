// Text that the screens and the log share: fixed-width numbers, and the
// one-line text entry of the log name and the notes.
#pragma once

#include <cstdint>
#include <string>

namespace talvine {

struct Platform;

// Exactly `width` characters, zero-padded, "-" first when negative, all "#"
// when the value does not fit.
std::string FormatPadded(std::int16_t value, int width);

// The floor of a clock, date or angle value as a 16-bit integer; beyond
// −32768 … 32767 it fails with "Overflow".
std::int16_t FloorToInt16(double value);

// The floor of a clock, date or angle value, then FormatPadded.
std::string FloorPadded(double value, int width);

// Hours (or degrees) as whole part, minutes and seconds by successive floors
// of the exact value, and their text "hh:mm:ss".
void HoursToClock(float hours, std::int16_t& wholeHours, std::int16_t& minutes,
                  std::int16_t& seconds, std::string& text);

// One line of at most maxLength keys at (row, column), in the current
// colours: ENTER keeps it, BACKSPACE takes back a key, ESC gives "".
void LineEditor(Platform& pc, std::string& text, int row, int column, int maxLength);

}  // namespace talvine
