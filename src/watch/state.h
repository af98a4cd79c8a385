// The watch's shared state, for the whole run, and the context that pairs it
// with the machine it runs on. Only the routines that conduct the watch take
// the whole context; every other routine takes the piece it owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "astro/showers.h"
#include "chart/chart.h"
#include "eyepiece/eyepiece.h"
#include "mouse/mouse.h"
#include "platform/machine.h"
#include "record/record.h"
#include "sky/site.h"
#include "sky/sky.h"

namespace talvine {

// Reals are single precision, flags 16-bit (−1 true, 0 false).
struct WatchState {
  // Site
  SiteSettings site;
  LatitudeTerms latitude;  // of the confirmed site

  // Log
  std::string logFileName;  // with ".log"
  std::int16_t fileErrorCode = 0;

  // Chart
  SkyObjectTable objects;
  TrailRing trails;
  std::int16_t lastObjectIndex = 0;  // every drawing pass starts here
  std::int16_t nextObjectIndex = 0;  // −1 when the pass is complete
  ClockReading chartClockReading;
  float chartSiderealTime = 0;       // hours
  SkyRotation chartRotation;         // the sidereal angle, radians, and its cosine and sine
  std::int16_t nightPalette = 0;
  std::int16_t refreshInterval = 0;  // seconds

  // Main loop
  std::string keyText;
  MouseState mainMouseState;
  std::int16_t escapeCount = 0;

  // Counters
  Counters counters;

  // Mouse
  MousePollMemory mousePollMemory;

  // At the eyepiece
  std::vector<astro::Shower> showers;  // showers.csv; empty when not found
  std::vector<ShowerKey> showerKeys;   // tonight's letters, fixed at the chart's start
  EyepieceState eyepiece;
};

// The watch and the machine it runs on. Each run (and each test) has its own.
struct Context {
  WatchState watch;
  Platform pc;
  // Folders searched for "yalesta.txt" after the working folder.
  std::vector<std::string> catalogueFolders;
};

}  // namespace talvine
