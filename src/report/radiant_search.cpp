// The grid search. Each trail is held as unit vectors with its great-circle
// pole, so a grid point costs one dot product for most trails: a point
// farther than the widest allowance (11.5°) from the great circle is out.
#include "report/radiant_search.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>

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

namespace {

// Whether a trail fits a point as its radiant, forward (from it) or reversed
// (toward it), and how well: 1 − (sin p / sin allowed)², 0 … 1.
enum class Way { None, Forward, Reversed };
Way FitsPoint(const Trail& t, const Vec3& r, double widest, double& weight) {
  const double sinP = std::fabs(Dot(r, t.pole));
  if (sinP > widest) return Way::None;
  const double toBegin = Dot(r, t.begin), toEnd = Dot(r, t.end);
  // Forward the trail starts nearer the point; reversed, its end does.
  const bool isForward = toEnd < toBegin;
  const double cosD = isForward ? toBegin : toEnd;
  if (cosD < 0 || toEnd == toBegin) return Way::None;  // D > 90°, or no direction
  const double d = std::acos(std::fmin(1.0, cosD)) / kDegree;
  const double sinAllowed = std::sin(OptimumRadiantDiameter(d) / 2 * kDegree);
  if (sinP > sinAllowed) return Way::None;
  weight = 1.0 - (sinP / sinAllowed) * (sinP / sinAllowed);
  return isForward ? Way::Forward : Way::Reversed;
}

// No allowance exceeds half of 23°: sin 11.5° bounds |R · pole|.
double WidestAllowance() { return std::sin(OptimumRadiantDiameter(90.0) / 2 * kDegree); }

}  // namespace

RadiantMap CountRadiants(const std::vector<Trail>& trails, std::vector<Vec3> grid) {
  RadiantMap map;
  map.grid = std::move(grid);
  map.forward.assign(map.grid.size(), 0);
  map.reversed.assign(map.grid.size(), 0);
  map.score.assign(map.grid.size(), 0.0f);
  const double widest = WidestAllowance();
  for (std::size_t g = 0; g < map.grid.size(); ++g) {
    int forward = 0, reversed = 0;
    double score = 0, weight = 0;
    for (const Trail& t : trails) {
      const Way way = FitsPoint(t, map.grid[g], widest, weight);
      if (way == Way::Forward) {
        ++forward;
        score += weight;
      } else if (way == Way::Reversed) {
        ++reversed;
      }
    }
    map.forward[g] = forward;
    map.reversed[g] = reversed;
    map.score[g] = static_cast<float>(score);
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

std::vector<RadiantPeak> FindPeaks(const RadiantMap& map, const std::vector<Trail>& trails,
                                   int limit) {
  const double widest = WidestAllowance();
  const double separation = std::cos(kPeakSeparation * kDegree);
  const int reversedMax =
      map.reversed.empty() ? 0 : *std::max_element(map.reversed.begin(), map.reversed.end());
  const double chance = std::max(1.0, static_cast<double>(reversedMax));
  std::vector<bool> claimed(trails.size(), false);

  // Lazy greedy: points by score; a point's score only falls as trails are
  // claimed, so one whose fresh score still leads the queue is the best.
  using Entry = std::pair<double, std::size_t>;
  std::priority_queue<Entry> queue;
  for (std::size_t g = 0; g < map.grid.size(); ++g)
    if (map.forward[g] >= kMinimumPeakCount) queue.push({map.score[g], g});
  std::vector<RadiantPeak> peaks;
  std::vector<Vec3> taken;
  while (!queue.empty() && static_cast<int>(peaks.size()) < limit) {
    const auto [stale, g] = queue.top();
    queue.pop();
    const Vec3& r = map.grid[g];
    bool near = false;
    for (const Vec3& t : taken) near = near || Dot(t, r) > separation;
    if (near) continue;
    double score = 0, weight = 0;
    int count = 0;
    for (std::size_t k = 0; k < trails.size(); ++k) {
      if (claimed[k] || FitsPoint(trails[k], r, widest, weight) != Way::Forward) continue;
      score += weight;
      ++count;
    }
    if (count < kMinimumPeakCount) continue;
    if (!queue.empty() && score < queue.top().first) {
      queue.push({score, g});
      continue;
    }
    for (std::size_t k = 0; k < trails.size(); ++k)
      if (!claimed[k] && FitsPoint(trails[k], r, widest, weight) == Way::Forward) claimed[k] = true;
    taken.push_back(r);
    RadiantPeak p;
    VectorToEquatorial(r, p.ra, p.dec);
    p.count = count;
    p.chance = chance;
    p.probability = PoissonTail(count, chance);
    p.significant = p.probability < kSignificanceLevel;
    peaks.push_back(p);
  }
  return peaks;
}

}  // namespace talvine::report
