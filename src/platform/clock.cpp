// The machine's clock: local civil time, read as a date text, a time text
// and the seconds since midnight, all from one sample.
#include <cmath>
#include <cstdio>

#include "astro/astro.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace talvine {

void SampleClock(Platform& pc) {
  if (pc.host) pc.clockSample = pc.host->Now();
}

double ClockNow(Platform& pc) { return pc.clockSample; }

std::optional<float> HostUtcOffsetHours(Platform& pc) {
  if (!pc.host) return std::nullopt;
  return pc.host->UtcOffsetHours();
}

namespace {

// The sample in hundredths of a second, so that every text agrees with
// SecondsOfDay to the hundredth.
long long Hundredths(const Platform& pc) {
  return static_cast<long long>(std::floor(pc.clockSample * 100.0));
}

}  // namespace

std::string DateText(Platform& pc) {
  const long long h = Hundredths(pc);
  const long long days = h / 8640000 - (h % 8640000 < 0 ? 1 : 0);
  int year = 0, month = 0, day = 0;
  astro::CivilDate(days, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year % 10000);
  return text;
}

std::string TimeText(Platform& pc) {
  long long hundredths = Hundredths(pc) % 8640000;
  if (hundredths < 0) hundredths += 8640000;
  const long long seconds = hundredths / 100;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

float SecondsOfDay(Platform& pc) {
  long long h = Hundredths(pc) % 8640000;
  if (h < 0) h += 8640000;
  return static_cast<float>(static_cast<double>(h) / 100.0);
}

}  // namespace talvine
