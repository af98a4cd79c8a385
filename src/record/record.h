// Observation recording: the counters and rates, the log file, the status
// panel, meteor plotting and notes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "chart/chart.h"
#include "mouse/mouse.h"
#include "record/log_layout.h"
#include "sky/site.h"
#include "sky/sky.h"

namespace talvine {

struct Platform;

// The running counts of the watch. Counts are 16-bit; times are seconds of
// day, 0 … 86399.99.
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

// Counters and rates, for the clock's seconds of day `now`. Elapsed times
// allow for one midnight since their baseline.
void StartCounters(Counters& c, float now);  // baselines at the start of the watch
void CountMeteor(Counters& c, float now);
float SecondsSinceWatchStart(const Counters& c, float now);
float SecondsSinceLastMeteor(const Counters& c, float now);
std::int16_t CurrentHourCount(Counters& c, float now);  // moves on to a new clock hour
void RotateMinuteRing(Counters& c, float now);          // moves on to a new minute
float MeanHourlyRate(const Counters& c, float now);     // meteors per hour

// The log, open as file kLogFile: the header when it is opened, one line
// per event, the summary at the end (which closes every file).
void WriteLogHeader(Platform& pc, const std::string& logFileName, const SiteSettings& site);
void WriteNoteRecord(Platform& pc, std::int16_t number, const ClockReading& reading,
                     float siderealHours, const std::string& text);
// The two meteor writers give back the record written.
LogRecord WriteCountOnlyRecord(Platform& pc, std::int16_t number, const ClockReading& reading,
                               float siderealHours);
LogRecord WritePlottedRecord(Platform& pc, std::int16_t number, const ClockReading& reading,
                             float siderealHours, const SkyPosition& origin,
                             const SkyPosition& end);
void WriteWatchSummary(Platform& pc, const Counters& c, float now);

// The status panel, text rows 4–15 of the left panel, on the active page.
// Drawing it moves the hour and minute counts on.
void DrawStatusPanel(Platform& pc, const SiteSettings& site, Counters& c);

// The observer's commands: a meteor counted without its position, a meteor
// plotted on the chart (stored among the trails, counted and logged), a
// note. Plotting and notes take over the screen and the keyboard. A meteor
// recorded gives back its log record; plotting stepped back from gives none.
LogRecord CountWithoutPosition(Platform& pc, const SiteSettings& site, Counters& counters);
std::optional<LogRecord> PlotMeteor(Platform& pc, const SiteSettings& site,
                                    LatitudeTerms latitude, SkyObjectTable& objects,
                                    TrailRing& trails, Counters& counters,
                                    MousePollMemory& pointerMemory);
void EnterNote(Platform& pc, const SiteSettings& site, const Counters& counters);

}  // namespace talvine
