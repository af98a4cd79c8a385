// Where the night's own trails meet: every point of a grid over the whole
// sky is tried as a radiant, with the association rule of the showers, and
// the strongest points become candidate radiants. Angles in degrees.
#pragma once

#include <vector>

#include "report/showers.h"

namespace talvine::report {

// The grid: points spread evenly over the sphere (a Fibonacci lattice), one
// per `cellDegrees`² of sky, so that each stands for an equal area.
std::vector<Vec3> SkyGrid(double cellDegrees = 1.0);

// For each grid point, the trails that point would take as their radiant
// (forward), and the same for the trails reversed (chance: a reversed trail
// meets points at the same rate as a random one, but never its true radiant).
struct RadiantMap {
  std::vector<Vec3> grid;
  std::vector<int> forward, reversed;
};
RadiantMap CountRadiants(const std::vector<Trail>& trails, std::vector<Vec3> grid);

struct RadiantPeak {
  double ra = 0, dec = 0;  // J2000-ish, as the log's coordinates
  int count = 0;           // trails that fit this point
  double chance = 0;       // the count expected by chance: reversed trails, mean within 10°
  double falseAlarm = 0;   // expected number of chance peaks this strong over the sky
  bool significant = false;
};

// The significance rule: a peak of n trails over a chance level λ is
// significant when P(N ≥ n | Poisson λ) × kIndependentRegions < kFalseAlarmLimit,
// i.e. when so strong a peak would arise by chance somewhere in the sky less
// than once in a hundred nights. The sky holds about 130 separate patches of
// 10° radius (41 253 deg² / (π · 10²)).
constexpr double kIndependentRegions = 131.0;
constexpr double kFalseAlarmLimit = 0.01;
constexpr double kPeakSeparation = 10.0;  // degrees between reported peaks
constexpr int kMinimumPeakCount = 3;

// P(N ≥ n) for a Poisson law of mean λ.
double PoissonTail(int n, double mean);

// The strongest peaks, strongest first, at least kPeakSeparation apart, at
// most `limit` of them, none under kMinimumPeakCount trails.
std::vector<RadiantPeak> FindPeaks(const RadiantMap& map, int limit = 5);

}  // namespace talvine::report
