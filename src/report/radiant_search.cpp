// The grid search. Each trail is held as unit vectors with its great-circle
// pole, so a grid point costs one dot product for most trails: a point
// farther than the widest allowance (11.5°) from the great circle is out.
#include "report/radiant_search.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace talvine::report {

namespace {

using astro::kDegree;
constexpr double kSkyDegrees2 = 41252.96;  // 4π sr in square degrees

}  // namespace

SkyGrid MakeSkyGrid() {
  SkyGrid grid;
  for (int row = 0; row < 180; ++row) {
    const double dec = -89.5 + row;
    const int cells = std::max(1, static_cast<int>(std::lround(360.0 * std::cos(dec * kDegree))));
    grid.rowStart.push_back(grid.points.size());
    grid.rowDec.push_back(dec);
    for (int i = 0; i < cells; ++i) grid.points.push_back(UnitVector((i + 0.5) * 360.0 / cells, dec));
  }
  grid.rowStart.push_back(grid.points.size());
  return grid;
}

namespace {

// sin(allowed half-diameter) by cos D, 0 … 1, in fine steps: the grid search
// asks it hundreds of millions of times, and the diameter changes by under
// 0.01° a step.
constexpr int kAllowanceSteps = 8192;
const std::vector<double>& SinAllowanceTable() {
  static const std::vector<double> table = [] {
    std::vector<double> t(kAllowanceSteps + 1);
    for (int i = 0; i <= kAllowanceSteps; ++i) {
      const double d = std::acos(static_cast<double>(i) / kAllowanceSteps) / kDegree;
      t[static_cast<std::size_t>(i)] = std::sin(OptimumRadiantDiameter(d) / 2 * kDegree);
    }
    return t;
  }();
  return table;
}

// Whether a trail fits a point as its radiant, forward (from it) or reversed
// (toward it), and how well: 1 − (sin p / sin allowed)², 0 … 1.
enum class Way { None, Forward, Reversed };
inline Way FitsPoint(const Trail& t, const Vec3& r, double widest, const double* sinAllowance,
                     double& weight) {
  const double sinP = std::fabs(Dot(r, t.pole));
  if (sinP > widest) return Way::None;
  const double toBegin = Dot(r, t.begin), toEnd = Dot(r, t.end);
  // Forward the trail starts nearer the point; reversed, its end does.
  const bool isForward = toEnd < toBegin;
  const double cosD = isForward ? toBegin : toEnd;
  if (cosD < 0 || toEnd == toBegin) return Way::None;  // D > 90°, or no direction
  const double sinAllowed = sinAllowance[static_cast<int>(std::fmin(cosD, 1.0) * kAllowanceSteps + 0.5)];
  if (sinP > sinAllowed) return Way::None;
  weight = 1.0 - (sinP / sinAllowed) * (sinP / sinAllowed);
  return isForward ? Way::Forward : Way::Reversed;
}

// No allowance exceeds half of 23°: sin 11.5° bounds |R · pole|.
double WidestAllowance() { return std::sin(OptimumRadiantDiameter(90.0) / 2 * kDegree); }

}  // namespace

namespace {

// Adds (sign +1) or removes (−1) one trail's counts over the cells of each
// row that lie within the widest allowance of its great circle.
void AddTrail(RadiantMap& map, std::vector<double>& score, const SkyGrid& grid, const Trail& t,
              int sign) {
  const double widest = WidestAllowance();
  const double* sinAllowance = SinAllowanceTable().data();
  constexpr double kTwoPi = 2 * 3.14159265358979323846;
  const double rho = std::hypot(t.pole.x, t.pole.y);
  const double alpha0 = std::atan2(t.pole.y, t.pole.x);  // radians
  // Only the hemisphere around the trail's middle M can hold a point within
  // 90° of one of its ends: r · M ≥ −sin(half the trail's length).
  const Vec3 middle = Normalized({t.begin.x + t.end.x, t.begin.y + t.end.y, t.begin.z + t.end.z});
  const double halfLength = std::sqrt(std::max(0.0, (1.0 - Dot(t.begin, t.end)) / 2));  // sin
  const double rhoM = std::hypot(middle.x, middle.y);
  const double alphaM = std::atan2(middle.y, middle.x);
  for (std::size_t row = 0; row + 1 < grid.rowStart.size(); ++row) {
    const std::size_t first = grid.rowStart[row];
    const auto cells = static_cast<long>(grid.rowStart[row + 1] - first);
    const double dec = grid.rowDec[row] * kDegree;
    // r · pole = cos δ ρ cos(α − α0) + pz sin δ, within ±widest:
    // cos(α − α0) between lo and hi.
    const double c = std::cos(dec) * rho, b = t.pole.z * std::sin(dec);
    double ranges[2][2];  // radians from α0
    int count = 0;
    if (c < 1e-12) {
      if (std::fabs(b) > widest) continue;
      ranges[count][0] = -3.14159265358979323846, ranges[count][1] = 3.14159265358979323846 - 1e-9,
      ++count;
    } else {
      const double lo = (-widest - b) / c, hi = (widest - b) / c;
      if (lo > 1 || hi < -1) continue;
      const double near = hi >= 1 ? 0.0 : std::acos(hi);
      const double far = lo <= -1 ? 3.14159265358979323846 : std::acos(lo);
      if (near == 0.0) {
        ranges[count][0] = -far, ranges[count][1] = far, ++count;
      } else if (far >= 3.14159265358979323846) {
        ranges[count][0] = near, ranges[count][1] = kTwoPi - near, ++count;
      } else {
        ranges[count][0] = near, ranges[count][1] = far, ++count;
        ranges[count][0] = -far, ranges[count][1] = -near, ++count;
      }
    }
    // The hemisphere's part of the row, from α0 as the ranges are: all of
    // it, none of it, or one arc.
    double hemisphere[2] = {-10.0, 10.0};
    const double cm = std::cos(dec) * rhoM, bm = middle.z * std::sin(dec);
    if (cm < 1e-12 ? bm < -halfLength : (-halfLength - bm) / cm > 1) continue;
    if (cm >= 1e-12 && (-halfLength - bm) / cm > -1) {
      const double half = std::acos((-halfLength - bm) / cm);
      hemisphere[0] = alphaM - alpha0 - half;
      hemisphere[1] = alphaM - alpha0 + half;
    }
    double pieces[6][2];
    int pieceCount = 0;
    for (int k = 0; k < count; ++k) {
      if (hemisphere[0] < -9) {
        pieces[pieceCount][0] = ranges[k][0], pieces[pieceCount][1] = ranges[k][1], ++pieceCount;
        continue;
      }
      for (double shift : {-kTwoPi, 0.0, kTwoPi}) {
        const double lo = std::max(ranges[k][0], hemisphere[0] + shift);
        const double hi = std::min(ranges[k][1], hemisphere[1] + shift);
        if (lo <= hi) pieces[pieceCount][0] = lo, pieces[pieceCount][1] = hi, ++pieceCount;
      }
    }
      const double step = kTwoPi / static_cast<double>(cells);
      for (int k = 0; k < pieceCount; ++k) {
        // Cells whose centres (i + 0.5) step lie in α0 + piece.
        const long from = static_cast<long>(std::ceil((alpha0 + pieces[k][0]) / step - 0.5));
        long to = static_cast<long>(std::floor((alpha0 + pieces[k][1]) / step - 0.5));
        to = std::min(to, from + cells - 1);  // a whole row once
        for (long i = from; i <= to; ++i) {
          const std::size_t g = first + static_cast<std::size_t>(((i % cells) + cells) % cells);
          double weight = 0;
          const Way way = FitsPoint(t, map.grid[g], widest, sinAllowance, weight);
          if (way == Way::Forward) {
            map.forward[g] += sign;
            score[g] += sign * weight;
          } else if (way == Way::Reversed) {
            map.reversed[g] += sign;
          }
        }
      }
  }
}

}  // namespace

RadiantMap CountRadiants(const std::vector<Trail>& trails, const SkyGrid& grid) {
  RadiantMap map;
  map.grid = grid.points;
  map.forward.assign(map.grid.size(), 0);
  map.reversed.assign(map.grid.size(), 0);
  std::vector<double> score(map.grid.size(), 0.0);
  for (const Trail& t : trails) AddTrail(map, score, grid, t, +1);
  map.score.assign(score.begin(), score.end());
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

std::vector<RadiantPeak> FindPeaks(RadiantMap map, const SkyGrid& grid,
                                   const std::vector<Trail>& trails, int limit) {
  const double widest = WidestAllowance();
  const double* sinAllowance = SinAllowanceTable().data();
  const double separation = std::cos(kPeakSeparation * kDegree);
  const int reversedMax =
      map.reversed.empty() ? 0 : *std::max_element(map.reversed.begin(), map.reversed.end());
  const double chance = std::max(1.0, static_cast<double>(reversedMax));
  std::vector<double> score(map.score.begin(), map.score.end());
  std::vector<bool> claimed(trails.size(), false);
  std::vector<RadiantPeak> peaks;
  std::vector<Vec3> taken;
  while (static_cast<int>(peaks.size()) < limit) {
    // The best point left, away from the peaks already taken.
    std::size_t best = map.grid.size();
    for (std::size_t g = 0; g < map.grid.size(); ++g) {
      if (map.forward[g] < kMinimumPeakCount || (best < map.grid.size() && score[g] <= score[best]))
        continue;
      bool near = false;
      for (const Vec3& t : taken) near = near || Dot(t, map.grid[g]) > separation;
      if (!near) best = g;
    }
    if (best == map.grid.size()) break;
    const Vec3 r = map.grid[best];
    RadiantPeak p;
    VectorToEquatorial(r, p.ra, p.dec);
    p.count = map.forward[best];
    p.chance = chance;
    p.probability = PoissonTail(p.count, chance);
    p.significant = p.probability < kSignificanceLevel;
    peaks.push_back(p);
    taken.push_back(r);
    // Its trails are taken out of the map.
    for (std::size_t k = 0; k < trails.size(); ++k) {
      double weight = 0;
      if (claimed[k] || FitsPoint(trails[k], r, widest, sinAllowance, weight) != Way::Forward) continue;
      claimed[k] = true;
      AddTrail(map, score, grid, trails[k], -1);
    }
  }
  return peaks;
}

}  // namespace talvine::report
