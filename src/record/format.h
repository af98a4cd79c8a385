// Fixed-width numbers for the status panel, the read-outs and the log.
#pragma once

#include <cstdint>
#include <string>

namespace talvine {

// Exactly `width` characters, zero-padded, "-" first when negative, all "#"
// when the value does not fit.
std::string FormatPadded(std::int16_t value, int width);

// The floor of a clock, date or angle value, then FormatPadded.
std::string FloorPadded(double value, int width);

// Hours (or degrees) as whole part, minutes and seconds by successive floors
// of the exact value, and their text "hh:mm:ss".
void HoursToClock(float hours, std::int16_t& wholeHours, std::int16_t& minutes,
                  std::int16_t& seconds, std::string& text);

}  // namespace talvine
