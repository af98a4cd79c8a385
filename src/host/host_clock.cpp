// The host's clock: this computer's universal time, its local civil time
// from its time zone, and the clock the watch shows.
#include <cmath>
#include <ctime>

#include "host/host.h"

namespace talvine {

namespace {

constexpr double kSecondsPerHour = 3600.0;

// The broken-down local time of a universal instant (whole seconds, floored).
tm LocalTimeAt(double universalSeconds) {
  const auto whole = static_cast<time_t>(std::floor(universalSeconds));
  tm local{};
  localtime_r(&whole, &local);
  return local;
}

}  // namespace

double HostUniversalClockNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double HostLocalClockAt(double universalSeconds) {
  tm local = LocalTimeAt(universalSeconds);
  const double fraction = universalSeconds - std::floor(universalSeconds);
  // The local date and time counted as if they were universal time: seconds
  // of local civil time since 1970-01-01 00:00, with no time zone.
  return static_cast<double>(timegm(&local)) + fraction;
}

float HostLocalUtcOffsetAt(double universalSeconds) {
  // tm_gmtoff: seconds east of Greenwich, summer time included.
  return static_cast<float>(LocalTimeAt(universalSeconds).tm_gmtoff / kSecondsPerHour);
}

}  // namespace talvine
