// The grid search. Each trail is held as unit vectors with its great-circle
// pole, so a grid point costs one dot product for most trails: a point
// farther than the widest allowance (11.5°) from the great circle is out.
#include "report/radiant_search.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace talvine::report {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr double kSkyDegrees2 = 41252.96;  // 4π sr in square degrees

}  // namespace

std::vector<Vec3> SkyGrid(double cellDegrees) {
  const int n = static_cast<int>(std::lround(kSkyDegrees2 / (cellDegrees * cellDegrees)));
  std::vector<Vec3> grid(static_cast<std::size_t>(n));
  const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    const double z = 1.0 - (2.0 * i + 1.0) / n;  // equal steps in z: equal areas
    const double rho = std::sqrt(1.0 - z * z);
    const double phi = golden * i;
    grid[static_cast<std::size_t>(i)] = {rho * std::cos(phi), rho * std::sin(phi), z};
  }
  return grid;
}

RadiantMap CountRadiants(const std::vector<Trail>& trails, std::vector<Vec3> grid) {
  RadiantMap map;
  map.grid = std::move(grid);
  map.forward.assign(map.grid.size(), 0);
  map.reversed.assign(map.grid.size(), 0);
  // No allowance exceeds half of 23°: sin 11.5° bounds |R · pole|.
  const double widest = std::sin(OptimumRadiantDiameter(90.0) / 2 * kDegree);
  for (std::size_t g = 0; g < map.grid.size(); ++g) {
    const Vec3& r = map.grid[g];
    int forward = 0, reversed = 0;
    for (const Trail& t : trails) {
      const double sinP = std::fabs(Dot(r, t.pole));
      if (sinP > widest) continue;
      const double toBegin = Dot(r, t.begin), toEnd = Dot(r, t.end);
      // Forward the trail starts nearer the point; reversed, its end does.
      const bool isForward = toEnd < toBegin;
      const double cosD = isForward ? toBegin : toEnd;
      if (cosD < 0 || toEnd == toBegin) continue;  // D > 90°, or no direction
      const double d = std::acos(std::fmin(1.0, cosD)) / kDegree;
      if (sinP > std::sin(OptimumRadiantDiameter(d) / 2 * kDegree)) continue;
      ++(isForward ? forward : reversed);
    }
    map.forward[g] = forward;
    map.reversed[g] = reversed;
  }
  return map;
}

double PoissonTail(int n, double mean) {
  if (n <= 0) return 1.0;
  if (mean <= 0) return 0.0;
  // 1 − P(N < n), summed in logs so that large n stay finite.
  double below = 0, term = std::exp(-mean);
  for (int k = 0; k < n; ++k) {
    below += term;
    term *= mean / (k + 1);
  }
  const double tail = 1.0 - below;
  if (tail > 1e-12) return tail;
  // Far in the tail: the first terms of the sum from n.
  double sum = 0;
  double t = std::exp(-mean + n * std::log(mean) - std::lgamma(n + 1.0));
  for (int k = n; k < n + 200 && t > 0; ++k) {
    sum += t;
    t *= mean / (k + 1);
  }
  return sum;
}

std::vector<RadiantPeak> FindPeaks(const RadiantMap& map, int limit) {
  std::vector<std::size_t> order(map.grid.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return map.forward[a] > map.forward[b]; });
  const double separation = std::cos(kPeakSeparation * kDegree);
  std::vector<std::size_t> taken;
  std::vector<RadiantPeak> peaks;
  for (std::size_t g : order) {
    if (static_cast<int>(peaks.size()) >= limit || map.forward[g] < kMinimumPeakCount) break;
    const Vec3& r = map.grid[g];
    bool near = false;
    for (std::size_t t : taken) near = near || Dot(map.grid[t], r) > separation;
    if (near) continue;
    taken.push_back(g);
    // Chance: the reversed trails' mean count within 10° of the point.
    double sum = 0;
    int points = 0;
    for (std::size_t i = 0; i < map.grid.size(); ++i) {
      if (Dot(map.grid[i], r) < separation) continue;
      sum += map.reversed[i];
      ++points;
    }
    RadiantPeak p;
    VectorToEquatorial(r, p.ra, p.dec);
    p.count = map.forward[g];
    // Never below one trail: a patch the reversed trails miss is not proof
    // that chance would miss it too.
    p.chance = std::max(1.0, points ? sum / points : 0.0);
    p.falseAlarm = PoissonTail(p.count, p.chance) * kIndependentRegions;
    p.significant = p.falseAlarm < kFalseAlarmLimit;
    peaks.push_back(p);
  }
  return peaks;
}

}  // namespace talvine::report
