// How far the population index r of the cumulative method scatters over
// random samples: for r = 1.8, 2.2 and 3.0 at limiting magnitudes 6.5 and
// 5.5, 2000 samples of 30, 100 and 300 meteors drawn from the seen
// distribution P(lm − m)·r^m (classes −6 … +7, a fixed seed), each fitted;
// prints the mean and spread of the fitted r, the share of samples with no
// fit, and the share whose σ(r) is within the report's limit.
//   population_scatter [data/perception.csv]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "astro/population.h"
#include "report/magnitudes.h"

using namespace talvine::astro;

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "data/perception.csv";
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const PerceptionTable table = ParsePerceptionTable(text.str(), path);
  constexpr int kSamples = 2000;
  std::mt19937 random(20150812);
  for (const double lm : {6.5, 5.5}) {
    for (const double r : {1.8, 2.2, 3.0}) {
      std::vector<double> weights;
      for (int c = kBrightestClass; c <= kFaintestClass; ++c)
        weights.push_back(PerceptionProbability(table, lm - c) * std::pow(r, c));
      std::discrete_distribution<int> draw(weights.begin(), weights.end());
      for (const int n : {30, 100, 300}) {
        std::vector<double> fitted;
        int none = 0, withinLimit = 0;
        for (int k = 0; k < kSamples; ++k) {
          MagnitudeDistribution d;
          d.limitingMagnitude = lm;
          for (int i = 0; i < n; ++i) d.counts[static_cast<std::size_t>(draw(random))] += 1;
          const auto fit = CumulativePopulationIndex({d}, table);
          if (!fit) {
            ++none;
            continue;
          }
          fitted.push_back(fit->r);
          if (fit->sigma <= talvine::report::kFittedRLargestSigma) ++withinLimit;
        }
        double mean = 0, variance = 0;
        for (const double x : fitted) mean += x;
        mean /= static_cast<double>(fitted.size());
        for (const double x : fitted) variance += (x - mean) * (x - mean);
        variance /= static_cast<double>(fitted.size() - 1);
        std::sort(fitted.begin(), fitted.end());
        std::printf("lm %.1f  r %.1f  n %3d:  mean %.2f  sd %.2f  5-95%% %.2f-%.2f  no fit %4.1f%%"
                    "  sigma within limit %5.1f%%\n",
                    lm, r, n, mean, std::sqrt(variance), fitted[fitted.size() * 5 / 100],
                    fitted[fitted.size() * 95 / 100], 100.0 * none / kSamples,
                    100.0 * withinLimit / kSamples);
      }
    }
  }
}
