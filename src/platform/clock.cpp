// The machine's clock: local civil time, read as a date text, a time text
// and the seconds since midnight, all from one sample.
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/machine.h"

namespace talvine {

// Days since 1970-01-01 in the proleptic Gregorian calendar (eras of 400
// years, March-based years so that the leap day comes last).
long long DaysFromCivil(int year, int month, int day) {
  const long long y = year - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yearOfEra = y - era * 400;                                 // 0–399
  const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // 0–365
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(long long days, int& year, int& month, int& day) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

void SampleClock(Platform& pc) {
  if (pc.host) pc.clockSample = pc.host->Now();
}

double ClockNow(Platform& pc) { return pc.clockSample; }

void HoldClockOffset(Platform& pc, float offsetHours) {
  if (!pc.host) return;
  pc.host->HoldUtcOffset(offsetHours);
  SampleClock(pc);
}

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
  CivilFromDays(days, year, month, day);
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
