// Observation recording: the log file, the counters and rates, the status
// panel, meteor plotting and notes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace talvine {

struct Context;
struct ClockReading;

// The running counts of the watch. Counts are 16-bit; times are seconds of day.
struct Counters {
  std::int16_t totalCount = 0;         // modulo 32767
  std::int16_t hourCount = 0;          // modulo 32767
  std::int16_t previousHourCount = 0;
  std::int16_t hourSlot = -1;          // hour of day 0–23 of hourCount
  std::int16_t minuteCount = 0;        // modulo 32767
  std::array<std::int16_t, 10> minuteRing{};  // index 0 oldest, 9 newest
  std::int16_t minuteSlot = -1;        // minute of day modulo 10
  std::int16_t tenMinuteCount = 0;
  std::int16_t previousTenMinuteCount = 0;
  float watchStartSeconds = 0;
  float lastMeteorSeconds = 0;
};

// The log: header when it is opened, one line per event, summary at the end.
void WriteLogHeader(Context& cx);
void WriteLogRecord(Context& cx, const ClockReading& reading, float siderealHours,
                    const std::array<std::int16_t, 16>& fields, const std::string& text);
void CountWithoutPosition(Context& cx);
void WriteWatchSummary(Context& cx);

// Counters and rates.
void StartCounters(Context& cx);  // baselines at the start of the watch
void CountMeteor(Context& cx);
float SecondsSinceWatchStart(Context& cx);
float SecondsSinceLastMeteor(Context& cx);
std::int16_t CurrentHourCount(Context& cx);
void RotateMinuteRing(Context& cx);
float MeanHourlyRate(Context& cx);

// The status panel, text rows 4–15 of the left panel, on the active page.
void DrawStatusPanel(Context& cx);

// The two modes that take over the screen and the keyboard.
void PlotMeteor(Context& cx);
void EnterNote(Context& cx);

}  // namespace talvine
