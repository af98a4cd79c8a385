// Fixed-width numbers for the status panel, the read-outs and the log records.
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/numbers.h"
#include "text/text.h"

namespace talvine {

std::string FormatPadded(std::int16_t value, int width) {
  if (width < 0) width = 0;
  const std::string digits = std::to_string(std::abs(static_cast<int>(value)));
  const int n = static_cast<int>(digits.size());
  if (value >= 0) {
    if (width < n) return std::string(width, '#');
    return std::string(width - n, '0') + digits;
  }
  if (width < n + 1) return std::string(width, '#');
  return "-" + std::string(width - n - 1, '0') + digits;
}

std::int16_t FloorToInt16(double value) { return RoundToInt16(std::floor(value)); }

std::string FloorPadded(double value, int width) { return FormatPadded(FloorToInt16(value), width); }

void HoursToClock(float hours, std::int16_t& wholeHours, std::int16_t& minutes,
                  std::int16_t& seconds, std::string& text) {
  // Floors of the exact single-precision value, with no rounding on the way:
  // (hours − whole) is exact in double, and so are its products by 60 and
  // 3600, so seconds come as (hours − whole) × 3600 − minutes × 60, the
  // same value as (hours − whole − minutes / 60) × 3600 without the rounded
  // minutes / 60 (0.4375 h is 00:26:15, not 00:26:14; 0.7 in single, just
  // below it, is 00:41:59).
  const double exact = hours;
  const double whole = std::floor(exact);
  const double fraction = exact - whole;  // 0 ≤ fraction < 1
  const double minutePart = std::floor(fraction * 60.0);
  const double secondPart = std::floor(fraction * 3600.0 - minutePart * 60.0);
  wholeHours = RoundToInt16(whole);
  minutes = RoundToInt16(minutePart);
  seconds = RoundToInt16(secondPart);
  text = FormatPadded(wholeHours, 2) + ":" + FormatPadded(minutes, 2) + ":" +
         FormatPadded(seconds, 2);
}

}  // namespace talvine
