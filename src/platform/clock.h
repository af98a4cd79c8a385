// Clock. The time is local civil time in seconds since 1970-01-01 00:00
// (no time zone: what the machine's clock shows). All readings between two
// waits come from one sample, so a date and a time read together agree.
#pragma once

#include <optional>
#include <string>

namespace talvine {

struct Platform;

std::string DateText(Platform& pc);   // "mm-dd-yyyy"
std::string TimeText(Platform& pc);   // "hh:mm:ss", the whole second
float SecondsOfDay(Platform& pc);     // 0 … 86399.99, to 1/100 s
double ClockNow(Platform& pc);        // the current sample
void SampleClock(Platform& pc);       // takes a new sample from the host
// The host's local time minus universal time now, hours east positive; none
// when the host's clock has no time zone (a scripted run, unless given one).
std::optional<float> HostUtcOffsetHours(Platform& pc);
// Calendar dates: astro::DaysSince1970 and astro::CivilDate.

}  // namespace talvine
