// Where the night's own trails meet: every point of a grid over the whole
// sky is tried as a radiant, with the association rule of the showers, and
// the strongest points become candidate radiants. Angles in degrees.
#pragma once

#include <string>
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
// (forward).
struct RadiantMap {
  std::vector<Vec3> grid;
  std::vector<int> forward;
  // Forward trails weighted by how well they fit, 1 − (sin p / sin allowed)²:
  // it peaks where the trails converge best, where the counts are flat.
  std::vector<float> score;
};
// Each trail visits only the cells of each row that lie within the widest
// allowance (11.5°) of its great circle.
RadiantMap CountRadiants(const std::vector<Trail>& trails, const SkyGrid& grid);

// The significance rule. Chance at a peak is what the night's own trails give
// there without a radiant: the trails in play keep their middles and lengths
// and swap their directions of flight (each measured from the local vertical
// at its time, so that the night's tendency to fall toward the horizon stays)
// by a random permutation; the largest count within kChanceNeighbourhood of
// the peak is averaged over kChanceDraws permutations (seeded: the same night
// gives the same figure). A peak is significant when a Poisson law of that
// mean reaches its count less than kSignificanceLevel of the time, with at
// least kMinimumPeakCount trails. A significant peak's trails, and the trails
// within its allowance widened by kWingMargin (its badly plotted wings), leave
// play before the next peak is judged, so that a strong shower neither hides
// a weak one nor raises false ones around itself.
constexpr double kSignificanceLevel = 0.001;
constexpr int kMinimumPeakCount = 3;
constexpr double kPeakSeparation = 10.0;      // degrees between reported peaks
constexpr double kChanceNeighbourhood = 3.0;  // degrees around a peak
constexpr int kChanceDraws = 64;
constexpr double kWingMargin = 5.0;  // degrees added to the allowance of a significant peak's wings
constexpr unsigned kChanceSeed = 20240812;
// The uncertainty: the radiant fitted again to kBootstrapDraws resamplings
// (with replacement) of the peak's trails; the 1-σ radius is the root mean
// square of their distances from the fit to all of them.
constexpr int kBootstrapDraws = 100;
constexpr unsigned kBootstrapSeed = 20240813;

struct RadiantPeak {
  double ra = 0, dec = 0;  // degrees, in the log's coordinates: the radiant fitted to its trails
  double radius = 0;       // degrees, the 1-σ radius of that position
  int count = 0;           // trails that fit the grid point and no stronger peak
  double chance = 0;       // what chance gives there (see above)
  double probability = 0;  // P(N ≥ count) for a Poisson law of mean `chance`
  bool significant = false;
};

// P(N ≥ n) for a Poisson law of mean λ.
double PoissonTail(int n, double mean);

// Whether `count` trails are significant where chance gives `chance`:
// count ≥ kMinimumPeakCount and P(N ≥ count) < kSignificanceLevel.
bool Significant(int count, double chance);

// The rule above in words, built from its constants, in lines for the summary.
std::vector<std::string> SignificanceRule();

// A peak's position and radius, printed no finer than the radius warrants:
// "RA 98.3°  Dec +21.5°  ±0.6°" (tenths under 1°, whole degrees above).
std::string PeakPosition(const RadiantPeak& peak);

// The strongest peaks, strongest first, at least kPeakSeparation apart, at
// most `limit` of them, none under kMinimumPeakCount trails. A trail counts
// for the first (strongest) peak it fits only, so that one radiant's wide
// wings do not come back as further peaks. `zeniths` holds, for each trail,
// the zenith of the site when it was seen (a unit vector, same coordinates).
std::vector<RadiantPeak> FindPeaks(RadiantMap map, const SkyGrid& grid,
                                   const std::vector<Trail>& trails,
                                   const std::vector<Vec3>& zeniths, int limit = 5);

}  // namespace talvine::report
