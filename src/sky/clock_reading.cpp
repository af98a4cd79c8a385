// The clock reading: the six numbers of the date and time texts, and the
// sidereal time of a reading at the watch's site.
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/numbers.h"
#include "sky/sky.h"

namespace talvine {

ClockReading ReadClock(Platform& pc) {
  const std::string time = TimeText(pc);  // "hh:mm:ss"
  const std::string date = DateText(pc);  // "mm-dd-yyyy"
  auto field = [](const std::string& text, std::size_t first, std::size_t count) {
    return ParseNumber(first < text.size() ? std::string_view(text).substr(first, count) : std::string_view());
  };
  ClockReading r;
  r.month = field(date, 0, 2);
  r.day = field(date, 3, 2);
  r.year = field(date, 6, 4);
  r.hour = field(time, 0, 2);
  r.minute = field(time, 3, 2);
  r.second = field(time, 6, 2);
  return r;
}

float SiderealTimeOfReading(const SiteSettings& site, const ClockReading& r, float laterSeconds) {
  return ComputeLocalSiderealTime(r.day, r.month, r.year, r.hour, r.minute, r.second + laterSeconds,
                                  site.longitude, site.timeOffset);
}

}  // namespace talvine
