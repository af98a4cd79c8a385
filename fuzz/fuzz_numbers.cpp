// The number parser and writer: any text reads as a number or fails with
// "Overflow"; a text that IsWholeNumber accepts never overflows; what
// NumberText writes reads back as a whole number; a real stored into 16 bits
// is the nearest integer or fails with "Overflow".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/numbers.h"

using talvine::PlatformFailure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool whole = talvine::IsWholeNumber(text);
  float value = 0;
  try {
    value = talvine::ParseNumber(text);
  } catch (const PlatformFailure&) {
    if (whole) std::abort();  // accepted as a number, then overflowed
    return 0;
  }
  if (!std::isfinite(value)) std::abort();
  const std::string written = talvine::NumberText(value);
  if (!talvine::IsWholeNumber(written)) std::abort();
  (void)talvine::ParseNumber(written);

  if (size >= sizeof(double)) {
    double real = 0;
    std::memcpy(&real, data, sizeof real);
    try {
      const std::int16_t n = talvine::RoundToInt16(real);
      if (!(std::fabs(n - real) <= 0.5)) std::abort();
    } catch (const PlatformFailure&) {
      if (std::fabs(real) < 32767) std::abort();  // in range, yet refused
    }
  }
  return 0;
}
