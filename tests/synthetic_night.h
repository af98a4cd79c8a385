// Synthetic nights written as real logs, with the log's own layout routines,
// for the report to read through its reader: meteors of given radiants and
// sporadic ones, each plotted with a visual observer's scatter, both ends
// above the horizon, moving away from their radiant. Seeded: the same night
// gives the same bytes.
#pragma once

#include <string>
#include <vector>

#include "astro/astro.h"

namespace talvine::test {

struct SyntheticShower {
  double ra = 0, dec = 0;  // degrees, J2000
  int meteors = 0;
};

struct SyntheticNight {
  std::vector<SyntheticShower> showers;
  int sporadic = 0;  // each from its own radiant, anywhere above the horizon
  unsigned seed = 1;
  // The site (degrees, east and north positive; hours east of UT) and the watch.
  double latitude = 45.5, longitude = -73.55, offset = -5;
  astro::CivilTime start{2024, 3, 5, 22, 0, 0};  // local: no strong shower then
  double hours = 3;
  double scatter = 2.0;  // degrees RMS, the plotting error of each end
};

// Trails: the beginning 10°–60° from the radiant, 5°–30° long, both ends at
// least 10° high; meteors evenly spaced in time, kinds shuffled. The whole
// log, header, records and summary, with CR LF.
std::string SyntheticLog(const SyntheticNight& night);

}  // namespace talvine::test
