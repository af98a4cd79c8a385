// The population index r of a shower from visual magnitude distributions, by
// the cumulative method of Koschack and Rendtel (1990): the watch's details
// file, the report and the study all use this one routine.
//
// Magnitudes are visual magnitude classes −6 … +7 (brighter meteors belong
// to −6); a limiting magnitude is the faintest star the observer saw.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvine::astro {

// Magnitude classes counted: −6 … +7, fourteen of them.
constexpr int kBrightestClass = -6;
constexpr int kFaintestClass = 7;
constexpr int kMagnitudeClasses = kFaintestClass - kBrightestClass + 1;

// One observer's counts for one period: class −6 first. Counts are whole or
// half (a meteor between two classes is split).
struct MagnitudeDistribution {
  double limitingMagnitude = 6.5;
  std::array<double, kMagnitudeClasses> counts{};
};

// The perception probabilities P(Δm), Δm = lm − m, from −0.4 to 7.4 in steps
// of 0.1 (data/perception.csv, described in data/PERCEPTION.md).
struct PerceptionTable {
  double firstDelta = -0.4;        // Δm of probabilities[0]
  std::vector<double> probabilities;  // one per 0.1 magnitude
};

// Parses the table's text ("delta_m;probability" and a row per 0.1 mag, in
// order); throws std::runtime_error naming the file and line of a bad row.
PerceptionTable ParsePerceptionTable(std::string_view text, const std::string& fileName);

// P(Δm), Δm rounded to 0.1; 1 beyond the table's faint end, 0.0001 beyond
// its bright end.
double PerceptionProbability(const PerceptionTable& table, double deltaM);

// The fit's rules: classes up to +5 that hold at least 3 meteors once
// corrected for perception, and at least 5 such classes.
constexpr int kFitFaintestClass = 5;
constexpr double kFitMinimumCorrected = 3.0;
constexpr int kFitMinimumClasses = 5;

// r with its standard error, and what it rests on.
struct PopulationFit {
  double r = 0;
  double sigma = 0;
  int classes = 0;     // classes in the fit
  double meteors = 0;  // meteors counted in the distributions (as seen)
};

// Each class divided by P(lm − m) of its own distribution, summed over the
// distributions; cumulative sums Φ(m) from −6; ln(Φ(m)/Φ(0)) = m · ln r
// fitted by least squares through the origin; σ(r) = r·√(e^v(e^v − 1)) with
// v = Σe² / ((n − 2)·Σm²) over the residuals e. Empty when fewer than
// kFitMinimumClasses classes qualify or Φ(0) is zero.
std::optional<PopulationFit> CumulativePopulationIndex(
    const std::vector<MagnitudeDistribution>& distributions, const PerceptionTable& table);

}  // namespace talvine::astro
