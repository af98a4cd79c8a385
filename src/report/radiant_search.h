// Where the night's own trails meet: every point of a grid over the whole
// sky is tried as a radiant, with the association rule of the showers, and
// the strongest points become candidate radiants. Angles in degrees.
#pragma once

#include <vector>

#include "astro/showers.h"

namespace talvine::report {

// The sky and the shower table live in astro/, shared with the watch.
using namespace talvine::astro;

// The grid: rows of declination 1° apart, each cut into cells about 1° wide
// (360 cos δ of them), so that every cell covers about one square degree:
// 41 253 points in all, in row order.
struct SkyGrid {
  std::vector<Vec3> points;
  std::vector<std::size_t> rowStart;  // index of each row's first point; one more at the end
  std::vector<double> rowDec;         // degrees, the row's centre
};
SkyGrid MakeSkyGrid();

// For each grid point, the trails that point would take as their radiant
// (forward), and the same for the trails reversed (chance: a reversed trail
// meets points at the same rate as a random one, but never its true radiant).
struct RadiantMap {
  std::vector<Vec3> grid;
  std::vector<int> forward, reversed;
  // Forward trails weighted by how well they fit, 1 − (sin p / sin allowed)²:
  // it peaks where the trails converge best, where the counts are flat.
  std::vector<float> score;
};
// Each trail visits only the cells of each row that lie within the widest
// allowance (11.5°) of its great circle.
RadiantMap CountRadiants(const std::vector<Trail>& trails, const SkyGrid& grid);

struct RadiantPeak {
  double ra = 0, dec = 0;  // degrees, in the log's coordinates
  int count = 0;           // trails that fit this point and no stronger peak
  double chance = 0;       // what chance gives: the most reversed trails any point fits (≥ 1)
  double probability = 0;  // P(N ≥ count) for a Poisson law of mean `chance`
  bool significant = false;
};

// The significance rule: a peak is significant when a Poisson law whose mean
// is the best that chance did this night (the highest count of the reversed
// trails anywhere in the sky, at least 1) reaches its count less than once in
// a thousand: P(N ≥ count) < kSignificanceLevel.
constexpr double kSignificanceLevel = 0.001;
constexpr double kPeakSeparation = 10.0;  // degrees between reported peaks
constexpr int kMinimumPeakCount = 3;

// P(N ≥ n) for a Poisson law of mean λ.
double PoissonTail(int n, double mean);

// The strongest peaks, strongest first, at least kPeakSeparation apart, at
// most `limit` of them, none under kMinimumPeakCount trails. A trail counts
// for the first (strongest) peak it fits only, so that one radiant's wide
// wings do not come back as further peaks.
std::vector<RadiantPeak> FindPeaks(RadiantMap map, const SkyGrid& grid,
                                   const std::vector<Trail>& trails, int limit = 5);

}  // namespace talvine::report
