// The after-the-watch report: reading logs back, the Sun, shower
// association, the radiant search, ZHR, the IMO's CSV files, the command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "report/report.h"

namespace talvine::report {
namespace {

using test::ReadFileBytes;
using test::SourcePath;
using test::TestDataPath;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

double Ut(int y, int mo, int d, int h, int mi, int s = 0) {
  return SecondsSince1970(CivilTime{y, mo, d, h, mi, s});
}

std::vector<Shower> ShippedShowers() {
  return ParseShowerTable(ReadFileBytes(SourcePath("data/showers.csv")), "showers.csv");
}

// ---------------------------------------------------------------------------
// The Sun

TEST(ReportSun, LongitudeOfDateAtPublishedEquinoxesAndSolstices) {
  struct Case {
    double ut;
    double longitude;
  };
  // Instants of the equinoxes and solstices (UT, to the minute).
  const Case cases[] = {
      {Ut(2000, 3, 20, 7, 35), 0},    {Ut(2024, 3, 20, 3, 6), 0},
      {Ut(2024, 6, 20, 20, 51), 90},  {Ut(2024, 9, 22, 12, 44), 180},
      {Ut(2024, 12, 21, 9, 20), 270}, {Ut(2023, 12, 22, 3, 27), 270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UtText(c.ut));
    const double lambda = SolarLongitudeOfDate(JulianDay(c.ut));
    const double diff = std::remainder(lambda - c.longitude, 360.0);
    EXPECT_NEAR(diff, 0.0, 0.01) << lambda;
  }
}

TEST(ReportSun, MeeusWorkedExampleApparentLongitude) {
  // Meeus, example 25.a: 1992 October 13.0 TD, apparent λ = 199.90895°.
  EXPECT_NEAR(SolarLongitudeOfDate(2448908.5), 199.90895, 0.001);
}

TEST(ReportSun, J2000LongitudeIsLessThePrecessionSince2000) {
  // At the 2024 March equinox the equinox of date has moved 24.2 years of
  // 0.01397°: the J2000 longitude is 359.662°, and 0 at the 2000 equinox.
  EXPECT_NEAR(SolarLongitudeJ2000(JulianDay(Ut(2024, 3, 20, 3, 6))), 359.662, 0.01);
  EXPECT_NEAR(std::remainder(SolarLongitudeJ2000(JulianDay(Ut(2000, 3, 20, 7, 35))), 360.0), 0.0, 0.01);
  // The Perseids' 2024 maximum, published at λ☉ 140.0–140.1° (J2000), 12 August 13–16 h UT.
  const double perseids = SolarLongitudeJ2000(JulianDay(Ut(2024, 8, 12, 14, 30)));
  EXPECT_GT(perseids, 139.95);
  EXPECT_LT(perseids, 140.15);
}

TEST(ReportSun, LocalTimeBecomesUniversalWithTheEastPositiveOffset) {
  // Montreal (offset −5): 21:05:09 local is 02:05:09 UT the next day.
  EXPECT_EQ(UtText(LocalToUniversal(Ut(2024, 8, 11, 21, 5, 9), -5)), "2024-08-12 02:05:09");
  EXPECT_EQ(UtText(LocalToUniversal(Ut(2024, 8, 11, 1, 0, 0), 2)), "2024-08-10 23:00:00");
}

TEST(ReportSky, AltitudeOfAStarMatchesMeeusExample13b) {
  // Meeus example 13.b: Venus at RA 347.3193°, Dec −6.7199° from Washington
  // (38.9214° N, 77.0656° W) on 1987 April 10, 19:21:00 UT: altitude 15.12°.
  const double jd = JulianDay(Ut(1987, 4, 10, 19, 21));
  EXPECT_NEAR(AltitudeOf(347.3193, -6.719892, jd, 38.921389, -77.065556), 15.1249, 0.01);
}

// ---------------------------------------------------------------------------
// Association

// A trail on the great circle at p° from a radiant at RA 0, Dec 0, its ends
// at D = dBegin and dEnd from the radiant.
Trail TrailAt(double p, double dBegin, double dEnd) {
  const auto point = [p](double d) {
    const double delta = std::acos(std::cos(d * kDegree) / std::cos(p * kDegree));
    // The circle's point nearest the radiant is (cos p, 0, −sin p); moving
    // along it by δ.
    const double t = -3.14159265358979323846 / 2 + delta;
    return Vec3{-std::cos(p * kDegree) * std::sin(t), std::cos(t), std::sin(p * kDegree) * std::sin(t)};
  };
  Trail t;
  t.begin = point(dBegin);
  t.end = point(dEnd);
  t.pole = Normalized(Cross(t.begin, t.end));
  return t;
}

TEST(ReportAssociation, TableOfCases) {
  Shower a, b;
  a.code = "AAA";
  b.code = "BBB";
  const Radiant origin{&a, 0, 0, 0};
  const double offRa = 0, offDec = -11;  // 6° beyond the nearest point of a p = 5° trail
  struct Case {
    const char* name;
    Trail trail;
    std::vector<Radiant> radiants;
    const char* expected;  // code, or SPO
  };
  const Case cases[] = {
      {"pointing away, on the line", TrailAt(0, 20, 30), {origin}, "AAA"},
      {"the same trail reversed", TrailAt(0, 30, 20), {origin}, "SPO"},
      {"p = 7° at D = 20°, allowance 7.5°", TrailAt(7, 20, 30), {origin}, "AAA"},
      {"p = 8° at D = 20°, allowance 7.5°", TrailAt(8, 20, 30), {origin}, "SPO"},
      {"D = 80°, p = 11° within 11.5°", TrailAt(11, 80, 88), {origin}, "AAA"},
      {"D = 80°, p = 12° beyond 11.5°", TrailAt(12, 80, 88), {origin}, "SPO"},
      {"D = 95°: too far", TrailAt(0, 95, 100), {origin}, "SPO"},
      {"two showers, the one nearer its line wins",
       TrailAt(5, 20, 30), {origin, Radiant{&b, 0, -5, 0}}, "BBB"},
      {"two showers, the nearer relative to its allowance wins",
       TrailAt(5, 20, 30), {Radiant{&b, offRa, offDec, 0}, origin}, "AAA"},
      // AAA: p = 6° of 7.5° allowed (0.8); BBB, 1° north of AAA so 7° from
      // the line, widened by 7.5° to about 15° (0.47). The smallest p alone
      // would choose AAA.
      {"two showers, the smaller p loses to the smaller p relative to its allowance",
       TrailAt(6, 20, 30), {origin, Radiant{&b, 0, 1, 7.5}}, "BBB"},
      {"a widened allowance takes a trail the plain one misses",
       TrailAt(12, 20, 30), {Radiant{&a, 0, 0, 7.5}}, "AAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Association r = Associate(c.trail, c.radiants);
    EXPECT_EQ(r.shower ? r.shower->code : std::string("SPO"), c.expected);
  }
}

TEST(ReportAssociation, OptimumDiameterFollowsTheImoTable) {
  const std::pair<double, double> knots[] = {{0, 14},  {15, 14}, {22.5, 15.5}, {30, 17},
                                             {40, 18.5}, {50, 20}, {70, 23},   {90, 23}};
  for (const auto& [d, diameter] : knots) {
    SCOPED_TRACE(d);
    EXPECT_NEAR(OptimumRadiantDiameter(d), diameter, 1e-9);
  }
}

TEST(ReportAssociation, OnlyActiveRadiantsAboveTheHorizonAreCandidates) {
  const auto table = ShippedShowers();
  const auto codes = [&](double ut, double latitude, double longitude) {
    std::set<std::string> out;
    for (const Radiant& r : CandidateRadiants(table, JulianDay(ut), latitude, longitude))
      out.insert(r.shower->code);
    return out;
  };
  // 12 August 02:00 UT: the Perseids are up from Montreal, never from 60° S.
  EXPECT_TRUE(codes(Ut(2024, 8, 12, 2, 0), 45.5, -73.55).count("PER"));
  EXPECT_FALSE(codes(Ut(2024, 8, 12, 2, 0), -60, -73.55).count("PER"));
  // Out of season: no Perseids in March.
  EXPECT_FALSE(codes(Ut(2024, 3, 12, 2, 0), 45.5, -73.55).count("PER"));
  // The antihelion source rests while the Taurids fly (October), not in August.
  const auto& ant = *std::find_if(table.begin(), table.end(), [](const Shower& s) { return s.code == "ANT"; });
  EXPECT_TRUE(RadiantAt(ant, table, JulianDay(Ut(2024, 8, 12, 2, 0))).has_value());
  EXPECT_FALSE(RadiantAt(ant, table, JulianDay(Ut(2024, 10, 15, 2, 0))).has_value());
  // Its centre: 192° of ecliptic longitude from the Sun, on the ecliptic.
  const auto r = RadiantAt(ant, table, JulianDay(Ut(2024, 3, 20, 3, 6)));
  ASSERT_TRUE(r);
  // At the March equinox λ☉ = 0: ecliptic longitude 192°, which is RA 191.03°, Dec −4.74°.
  EXPECT_NEAR(r->ra, 191.03, 0.05);
  EXPECT_NEAR(r->dec, -4.74, 0.05);
  EXPECT_NEAR(r->widening, 7.5, 1e-12);
}

TEST(ReportAssociation, ARadiantDriftsWithTheSolarLongitude) {
  const auto table = ShippedShowers();
  const Shower& per = *std::find_if(table.begin(), table.end(), [](const Shower& s) { return s.code == "PER"; });
  // Ten days before the peak date, near aphelion the Sun gains 0.958° a day:
  // λ is 9.58° less, so RA 48 − 1.39 × 9.58 = 34.68°, Dec 58 − 0.22 × 9.58 = 55.89°.
  const auto r = RadiantAt(per, table, JulianDay(Ut(2024, 8, 2, 0, 0)));
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->ra, 34.68, 0.03);
  EXPECT_NEAR(r->dec, 55.89, 0.03);
}

TEST(ReportSky, HighestAltitudeOverAnInterval) {
  const double jd = JulianDay(Ut(2024, 12, 22, 12, 0));
  const double day = 1.0;
  // Over a whole day every point crosses the meridian: 90° − |φ − δ|.
  EXPECT_NEAR(HighestAltitude(100, 20, jd, jd + day, 45.5, -73.55), 64.5, 1e-9);
  // The Ursids' radiant from Sydney stays 18.87° under the horizon at best.
  EXPECT_NEAR(HighestAltitude(217, 75, jd, jd + day, -33.87, 151.21), -18.87, 1e-9);
  // Two hours around the lower culmination (hour angle 180°): highest at the
  // ends, hour angle 180° ∓ 15.041° (one hour of sidereal turn).
  const double latitude = 45.5, dec = 30, longitude = -73.55;
  const double ra = std::fmod(GreenwichSiderealDegrees(jd) + longitude - 180 + 720, 360);
  const double hour = 1.0 / 24;
  const double phi = latitude * kDegree, delta = dec * kDegree;
  const double expected =
      std::asin(std::sin(phi) * std::sin(delta) +
                std::cos(phi) * std::cos(delta) * std::cos((180 - 15.041) * kDegree)) / kDegree;
  EXPECT_NEAR(HighestAltitude(ra, dec, jd - hour, jd + hour, latitude, longitude), expected, 0.01);
}

// ---------------------------------------------------------------------------
// ZHR

TEST(ReportRates, ZhrWorkedByHand) {
  // 10 meteors, F 1.2, r 2.2, lm 6.0, Teff 0.5 h, radiant 30° high:
  // 10 × 1.2 × 2.2^0.5 / (0.5 × 0.5) = 12 × 1.4832397 / 0.25 = 71.19551.
  const auto zhr = ZenithalHourlyRate(10, 1.2, 2.2, 6.0, 0.5, 30);
  ASSERT_TRUE(zhr);
  EXPECT_NEAR(*zhr, 71.19551, 1e-4);
  EXPECT_FALSE(ZenithalHourlyRate(10, 1.2, 2.2, 6.0, 0.5, 19.9));
  EXPECT_TRUE(ZenithalHourlyRate(10, 1.2, 2.2, 6.0, 0.5, 20.0));
}

}  // namespace
}  // namespace talvine::report
