// The host's clock on Windows: this computer's local civil time, from its
// time zone settings (summer time included).
#include <windows.h>

#include "host/host.h"

namespace talvine {

namespace {

// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr long long kTicksTo1970 = 116444736000000000LL;
constexpr double kTicksPerSecond = 1e7;

// A calendar date and time read as if it were universal time: seconds since
// 1970-01-01 00:00.
double SecondsOf(const SYSTEMTIME& t) {
  FILETIME ft{};
  if (!::SystemTimeToFileTime(&t, &ft)) return 0;
  const long long ticks = (static_cast<long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<double>(ticks - kTicksTo1970) / kTicksPerSecond;
}

// Universal and local time now, from one reading of the clock.
void Now(SYSTEMTIME& universal, SYSTEMTIME& local) {
  ::GetSystemTime(&universal);
  if (!::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) local = universal;
}

}  // namespace

double HostLocalClockNow() {
  SYSTEMTIME universal{}, local{};
  Now(universal, local);
  return SecondsOf(local);
}

float HostLocalUtcOffsetNow() {
  SYSTEMTIME universal{}, local{};
  Now(universal, local);
  // Whole minutes: the zones' offsets are.
  const double minutes = (SecondsOf(local) - SecondsOf(universal)) / 60.0;
  return static_cast<float>(static_cast<long>(minutes + (minutes < 0 ? -0.5 : 0.5)) / 60.0);
}

}  // namespace talvine
