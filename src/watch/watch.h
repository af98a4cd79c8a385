// Watch control: the WatchState, the start-up sequence, the main loop and its
// command keys, the periodic refresh, the end of the watch, and the
// fixed-width formatting helpers used everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "mouse/mouse.h"
#include "platform/platform.h"
#include "record/record.h"
#include "setup/setup.h"
#include "sky/sky.h"

namespace talvine {

constexpr std::int16_t kTrue = -1;  // flags are 16-bit: −1 true, 0 false
constexpr std::int16_t kFalse = 0;

// Everything the watch shares, for the whole run. Reals are single precision.
struct WatchState {
  // Site
  SiteSettings site;
  float latitudeRadians = 0;
  float sinLatitude = 0, cosLatitude = 0;

  // Log
  std::string logFileName;  // with ".log"
  std::int16_t fileErrorCode = 0;

  // Chart
  SkyObjectTable objects;
  std::int16_t trailRingIndex = 0;   // next trail pair to overwrite, 0–49
  std::int16_t trailsVisible = kFalse;
  std::int16_t lastObjectIndex = 0;  // every drawing pass starts here
  std::int16_t nextObjectIndex = 0;  // −1 when the pass is complete
  ClockReading chartClockReading;
  float chartSiderealTime = 0;       // hours
  float chartSiderealAngle = 0;      // radians
  std::int16_t nightPalette = kFalse;
  std::int16_t refreshInterval = 0;  // seconds

  // Main loop
  std::string keyText;
  MouseState mainMouseState;
  std::int16_t escapeCount = 0;

  // Counters
  Counters counters;

  // Mouse
  std::string mouseCallStub;  // 57 bytes
  std::string reticleCursor;  // 64 bytes, screen mask then cursor mask
  MousePollMemory mousePollMemory;
};

// The watch and the machine it runs on. Each run (and each test) has its own.
struct Context {
  WatchState watch;
  Platform pc;
  // Folders searched for "yalesta.txt" after the working folder.
  std::vector<std::string> catalogueFolders;
};

// The program entry: start-up, then the main loop. Ends only by throwing
// ProgramEnd (or a failure).
void RunWatch(Context& cx);
void SetStartValues(Context& cx);
void StartChart(Context& cx);   // graphics screen, first chart, timer
void MainLoop(Context& cx);
bool MainLoopPass(Context& cx); // one pass; false when it had nothing to do
void RefreshChart(Context& cx);
void EndWatch(Context& cx);

// Fixed-width numbers: exactly `width` characters, zero-padded, "-" first
// when negative, all "#" when the value does not fit.
std::string FormatPadded(std::int16_t value, int width);
// Hours (or degrees) as whole part, minutes and seconds by successive floors
// of the exact value, and their text "hh:mm:ss".
void HoursToClock(float hours, std::int16_t& wholeHours, std::int16_t& minutes,
                  std::int16_t& seconds, std::string& text);

}  // namespace talvine
