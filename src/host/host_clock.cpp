// The host's clock: this computer's local civil time.
#include <ctime>

#include "host/host.h"

namespace talvine {

double HostLocalClockNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // The local date and time counted as if they were universal time: seconds
  // of local civil time since 1970-01-01 00:00, with no time zone.
  return static_cast<double>(timegm(&local)) + ts.tv_nsec / 1e9;
}

float HostLocalUtcOffsetNow() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return static_cast<float>(local.tm_gmtoff / 3600.0);  // seconds east of Greenwich
}

}  // namespace talvine
