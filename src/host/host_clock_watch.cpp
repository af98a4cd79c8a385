// What the host's clock derives from its two readings, the same on every
// system: local time now, the zone's offset now, and the clock the watch shows.
#include "host/host.h"

namespace talvine {

namespace {
constexpr double kSecondsPerHour = 3600.0;
}  // namespace

double HostLocalClockNow() { return HostLocalClockAt(HostUniversalClockNow()); }

float HostLocalUtcOffsetNow() { return HostLocalUtcOffsetAt(HostUniversalClockNow()); }

double HostWatchClock::At(double universalSeconds) const {
  if (!offsetHours) return HostLocalClockAt(universalSeconds);
  return universalSeconds + static_cast<double>(*offsetHours) * kSecondsPerHour;
}

double HostWatchClock::Now() const { return At(HostUniversalClockNow()); }

}  // namespace talvine
