// The population index by the cumulative method, on counts whose r is known
// and on distributions reckoned by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "astro/population.h"

namespace talvine::astro {
namespace {

PerceptionTable ShippedTable() {
  std::ifstream in(std::string(TALVINE_SOURCE_DIR) + "/data/perception.csv", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return ParsePerceptionTable(text.str(), "perception.csv");
}

MagnitudeDistribution Distribution(double lm, std::initializer_list<std::pair<int, double>> counts) {
  MagnitudeDistribution d;
  d.limitingMagnitude = lm;
  for (const auto& [m, n] : counts) d.counts[m - kBrightestClass] = n;
  return d;
}

TEST(Population, PerceptionRoundsToTheTablesStepAndHasBothEnds) {
  const PerceptionTable table = ShippedTable();
  EXPECT_EQ(table.probabilities.size(), 79u);
  struct Case { double deltaM, p; } cases[] = {
      {-0.4, 0.00046}, {2.0, 0.079}, {1.96, 0.079}, {1.2, 0.030}, {7.4, 0.98},
      {7.5, 1.0},      {30, 1.0},    {-0.5, 0.0001}, {-9, 0.0001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deltaM);
    EXPECT_DOUBLE_EQ(PerceptionProbability(table, c.deltaM), c.p);
  }
}

// N(m) = 20 · P(lm − m) · r^m: the counts an observer expects from a shower
// of index r; the method must give r back.
TEST(Population, GivesBackTheIndexOfExpectedCounts) {
  const PerceptionTable table = ShippedTable();
  for (double lm : {6.5, 5.5})
    for (double r : {1.8, 2.2, 3.0}) {
      SCOPED_TRACE(testing::Message() << "lm " << lm << " r " << r);
      MagnitudeDistribution d;
      d.limitingMagnitude = lm;
      for (int m = kBrightestClass; m <= kFaintestClass; ++m)
        d.counts[m - kBrightestClass] = 20 * PerceptionProbability(table, lm - m) * std::pow(r, m);
      const auto fit = CumulativePopulationIndex({d}, table);
      ASSERT_TRUE(fit.has_value());
      EXPECT_NEAR(fit->r, r, 0.02);
      EXPECT_LT(fit->sigma, 0.02);
    }
}

// Reckoned independently (a short Python script over the same table: corrected
// counts, cumulative sums, the fit through the origin, σ from its residuals).
TEST(Population, MatchesDistributionsReckonedByHand) {
  const PerceptionTable table = ShippedTable();
  const MagnitudeDistribution first = Distribution(
      6.2, {{-2, 1}, {-1, 3}, {0, 7}, {1, 15}, {2, 30}, {3, 40}, {4, 35}, {5, 20}, {6, 6}, {7, 1}});
  const MagnitudeDistribution second =
      Distribution(5.4, {{-1, 2}, {0, 5}, {1, 12}, {2, 19}, {3, 22}, {4, 10}, {5, 3}});

  const auto one = CumulativePopulationIndex({first}, table);
  ASSERT_TRUE(one.has_value());
  EXPECT_NEAR(one->r, 2.58709, 1e-4);
  EXPECT_NEAR(one->sigma, 0.032212, 1e-5);
  EXPECT_EQ(one->classes, 7);
  EXPECT_DOUBLE_EQ(one->meteors, 158);

  const auto both = CumulativePopulationIndex({first, second}, table);
  ASSERT_TRUE(both.has_value());
  EXPECT_NEAR(both->r, 2.65794, 1e-4);
  EXPECT_NEAR(both->sigma, 0.066226, 1e-5);
  EXPECT_DOUBLE_EQ(both->meteors, 231);
}

TEST(Population, TooFewUsableClassesGiveNoIndex) {
  const PerceptionTable table = ShippedTable();
  // Four classes hold 3 or more meteors after correction: one short of a fit.
  EXPECT_FALSE(CumulativePopulationIndex(
                   {Distribution(8.0, {{-3, 3}, {-2, 4}, {-1, 5}, {0, 6}, {1, 2}})}, table)
                   .has_value());
  // Nothing at magnitude 0 or brighter: Φ(0) is zero.
  EXPECT_FALSE(CumulativePopulationIndex(
                   {Distribution(6.5, {{1, 5}, {2, 9}, {3, 12}, {4, 15}, {5, 9}})}, table)
                   .has_value());
  EXPECT_FALSE(CumulativePopulationIndex({}, table).has_value());
}

TEST(Population, BadTableRowsNameTheirLine) {
  struct Case { const char* text; const char* where; } cases[] = {
      {"delta_m;probability\n-0.4;0.5\n-0.3;x\n", "t.csv:3: "},
      {"delta_m;probability\n-0.4;0.5\n-0.2;0.6\n", "t.csv:3: "},
      {"delta_m;probability\n-0.4;1.5\n", "t.csv:2: "},
      {"delta_m;probability\n", "t.csv: "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParsePerceptionTable(c.text, "t.csv");
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace talvine::astro
