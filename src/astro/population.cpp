// The population index by the cumulative method.
#include "astro/population.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace talvine::astro {

namespace {

// Values beyond the table: a meteor far brighter than the limit is always
// seen; one fainter than the limit almost never.
constexpr double kPerceptionBeyondFaint = 1.0;
constexpr double kPerceptionBeyondBright = 0.0001;
constexpr double kDeltaStep = 0.1;

bool ParseNumber(std::string_view text, double& value) {
  const std::string s(text);
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(value);
}

}  // namespace

PerceptionTable ParsePerceptionTable(std::string_view text, const std::string& fileName) {
  PerceptionTable table;
  int lineNumber = 0;
  bool header = true;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (header) {
      header = false;
      continue;
    }
    const std::size_t semicolon = line.find(';');
    double delta = 0, p = 0;
    const auto where = fileName + ":" + std::to_string(lineNumber) + ": ";
    if (semicolon == std::string_view::npos || !ParseNumber(line.substr(0, semicolon), delta) ||
        !ParseNumber(line.substr(semicolon + 1), p) || p <= 0 || p > 1)
      throw std::runtime_error(where + "expected \"delta_m;probability\" with 0 < probability ≤ 1");
    if (table.probabilities.empty()) table.firstDelta = delta;
    const double expected = table.firstDelta + kDeltaStep * static_cast<double>(table.probabilities.size());
    if (std::abs(delta - expected) > 1e-6)
      throw std::runtime_error(where + "expected delta_m " + std::to_string(expected).substr(0, 4) +
                               " (rows 0.1 apart, in order)");
    table.probabilities.push_back(p);
  }
  if (table.probabilities.empty()) throw std::runtime_error(fileName + ": no probabilities");
  return table;
}

double PerceptionProbability(const PerceptionTable& table, double deltaM) {
  const long step = std::lround((deltaM - table.firstDelta) / kDeltaStep);
  if (step < 0) return kPerceptionBeyondBright;
  if (step >= static_cast<long>(table.probabilities.size())) return kPerceptionBeyondFaint;
  return table.probabilities[static_cast<std::size_t>(step)];
}

std::optional<PopulationFit> CumulativePopulationIndex(
    const std::vector<MagnitudeDistribution>& distributions, const PerceptionTable& table) {
  std::array<double, kMagnitudeClasses> corrected{};
  double seen = 0;
  for (const MagnitudeDistribution& d : distributions)
    for (int i = 0; i < kMagnitudeClasses; ++i) {
      const int m = kBrightestClass + i;
      corrected[i] += d.counts[i] / PerceptionProbability(table, d.limitingMagnitude - m);
      seen += d.counts[i];
    }

  std::array<double, kMagnitudeClasses> cumulative{};
  double sum = 0;
  for (int i = 0; i < kMagnitudeClasses; ++i) cumulative[i] = sum += corrected[i];
  const double atZero = cumulative[-kBrightestClass];
  if (atZero <= 0) return std::nullopt;

  std::vector<int> used;
  for (int m = kBrightestClass; m <= kFitFaintestClass; ++m)
    if (corrected[m - kBrightestClass] >= kFitMinimumCorrected) used.push_back(m);
  if (static_cast<int>(used.size()) < kFitMinimumClasses) return std::nullopt;

  double sumMY = 0, sumMM = 0;
  for (int m : used) {
    sumMY += m * std::log(cumulative[m - kBrightestClass] / atZero);
    sumMM += static_cast<double>(m) * m;
  }
  const double lnR = sumMY / sumMM;
  double sumEE = 0;
  for (int m : used) {
    const double e = std::log(cumulative[m - kBrightestClass] / atZero) - m * lnR;
    sumEE += e * e;
  }
  const int n = static_cast<int>(used.size());
  const double v = sumEE / ((n - 2) * sumMM);
  PopulationFit fit;
  fit.r = std::exp(lnR);
  fit.sigma = fit.r * std::sqrt(std::exp(v) * (std::exp(v) - 1));
  fit.classes = n;
  fit.meteors = seen;
  return fit;
}

}  // namespace talvine::astro
