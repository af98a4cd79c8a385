// The host's clock on Windows: this computer's universal time, its local
// civil time from its time zone settings (summer time included), and the
// clock the watch shows.
#include <windows.h>

#include <cmath>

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

// The universal calendar time of an instant (whole seconds, floored) and the
// local time the zone gives it.
void CalendarAt(double universalSeconds, SYSTEMTIME& universal, SYSTEMTIME& local) {
  const long long ticks =
      static_cast<long long>(std::floor(universalSeconds)) * 10000000LL + kTicksTo1970;
  FILETIME ft{};
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFLL);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  universal = SYSTEMTIME{};
  ::FileTimeToSystemTime(&ft, &universal);
  if (!::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) local = universal;
}

}  // namespace

double HostUniversalClockNow() {
  FILETIME ft{};
  ::GetSystemTimeAsFileTime(&ft);
  const long long ticks = (static_cast<long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<double>(ticks - kTicksTo1970) / kTicksPerSecond;
}

double HostLocalClockAt(double universalSeconds) {
  SYSTEMTIME universal{}, local{};
  CalendarAt(universalSeconds, universal, local);
  return SecondsOf(local) + (universalSeconds - std::floor(universalSeconds));
}

float HostLocalUtcOffsetAt(double universalSeconds) {
  SYSTEMTIME universal{}, local{};
  CalendarAt(universalSeconds, universal, local);
  // Whole minutes: the zones' offsets are.
  const double minutes = (SecondsOf(local) - SecondsOf(universal)) / 60.0;
  return static_cast<float>(static_cast<long>(minutes + (minutes < 0 ? -0.5 : 0.5)) / 60.0);
}

}  // namespace talvine
