// The running counts of the watch: total, this and the previous clock hour,
// this minute, the last ten minutes, the elapsed times and the mean rate.
// Hours and minutes move on lazily, when the status panel asks for them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "record/record.h"

namespace talvine {

namespace {

constexpr int kCountModulus = 32767;      // the modulo counters run 0–32766
constexpr float kSecondsPerDay = 86400;

// Next value of a modulo counter: 32766 is followed by 0.
std::int16_t NextModulo(std::int16_t count) {
  return static_cast<std::int16_t>((count + 1) % kCountModulus);
}

// The ten-minute sums are plain 16-bit sums; they stop at 32767 instead of
// overflowing into negative counts.
std::int16_t Saturated(int value) {
  return static_cast<std::int16_t>(
      std::min(value, static_cast<int>(std::numeric_limits<std::int16_t>::max())));
}

// Seconds from a baseline to now, allowing for one midnight in between.
float SecondsSince(float now, float baseline) {
  float t = now;
  if (t < baseline) t += kSecondsPerDay;
  return t - baseline;
}

}  // namespace

void StartCounters(Counters& c, float now) {
  c.watchStartSeconds = now;
  c.lastMeteorSeconds = c.watchStartSeconds;
  c.hourSlot = -1;
  c.previousHourCount = 0;
  c.minuteSlot = -1;
}

void CountMeteor(Counters& c, float now) {
  c.lastMeteorSeconds = now;
  c.totalCount = NextModulo(c.totalCount);
  c.hourCount = NextModulo(c.hourCount);
  c.tenMinuteCount = Saturated(c.tenMinuteCount + 1);
  c.minuteCount = NextModulo(c.minuteCount);
}

float SecondsSinceWatchStart(const Counters& c, float now) {
  return SecondsSince(now, c.watchStartSeconds);
}

float SecondsSinceLastMeteor(const Counters& c, float now) {
  return SecondsSince(now, c.lastMeteorSeconds);
}

std::int16_t CurrentHourCount(Counters& c, float now) {
  // Hour of day 0–23.
  const auto hour = static_cast<std::int16_t>(std::floor(static_cast<double>(now) / 3600));
  if (hour == c.hourSlot) return c.hourCount;
  c.previousHourCount = c.hourCount;
  c.hourCount = 0;
  c.hourSlot = hour;
  return 0;
}

void RotateMinuteRing(Counters& c, float now) {
  // Minute of day 0–1439, modulo 10.
  const int minuteOfDay = static_cast<int>(std::floor(static_cast<double>(now) / 60));
  const auto slot = static_cast<std::int16_t>(minuteOfDay % 10);
  if (slot == c.minuteSlot) return;
  c.minuteSlot = slot;
  for (std::size_t i = 0; i + 1 < c.minuteRing.size(); ++i) c.minuteRing[i] = c.minuteRing[i + 1];
  c.minuteRing.back() = c.minuteCount;
  c.minuteCount = 0;
  c.previousTenMinuteCount = c.tenMinuteCount;
  int sum = 0;
  for (const std::int16_t count : c.minuteRing) sum += count;
  c.tenMinuteCount = Saturated(sum);
}

float MeanHourlyRate(const Counters& c, float now) {
  const float elapsed = SecondsSinceWatchStart(c, now);
  if (elapsed == 0) return 0;
  return static_cast<float>(c.totalCount) * 3600.0f / elapsed;
}

}  // namespace talvine
