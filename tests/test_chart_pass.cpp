// The chart pass places every object from the pass's rotation of the sky
// (EquatorialToChart); it must land each one on exactly the pixel that
// EquatorialToHorizontal then HorizontalToChart give, for every site and
// clock, and say "below the horizon" exactly when they do.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace talvine {
namespace {

// Latitudes, degrees: the poles and just off them, the equator and both
// sides of it, the polar circles, and sites in between.
constexpr std::array<float, 15> kLatitudes = {-90.0f, -89.99f, -66.56f, -45.5f, -33.87f,
                                               -0.01f, 0.0f,    0.01f,   12.3f,  45.5f,
                                               51.48f, 64.13f,  78.22f,  89.99f, 90.0f};

// Tallies of how the objects were placed, so that a test can tell that both
// the quick way and the reference's way were taken.
struct Tally {
  long below = 0, placed = 0, byReference = 0;
};

// Compares one object both ways; false (with a message) when they differ.
::testing::AssertionResult SamePixel(const SkyRotation& rotation, const ObjectTerms& object,
                                     LatitudeTerms latitude, Tally& tally) {
  ChartPoint expected{-1, -1}, actual{-1, -1};
  const bool up = EquatorialToChartReference(rotation.angle, object, latitude, expected);
  const Placement placement = EquatorialToChart(rotation, object, latitude, actual);
  switch (placement) {
    case Placement::BelowHorizon: ++tally.below; break;
    case Placement::Placed: ++tally.placed; break;
    case Placement::PlacedByReference: ++tally.byReference; break;
  }
  const bool placed = placement != Placement::BelowHorizon;
  if (up == placed && (!up || (expected.x == actual.x && expected.y == actual.y)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "angle " << rotation.angle << " ra " << object.rightAscension << " sinDec "
         << object.sinDeclination << " latitude " << latitude.radians << ": reference "
         << (up ? "(" + std::to_string(expected.x) + ", " + std::to_string(expected.y) + ")"
                : std::string("below"))
         << ", pass "
         << (placed ? "(" + std::to_string(actual.x) + ", " + std::to_string(actual.y) + ")"
                    : std::string("below"));
}

// The chart's sidereal angles of a spread of clocks: every 2 h 13 min 17 s
// over four years of dates at several longitudes, plus the ends of the range.
std::vector<float> ClockAngles() {
  std::vector<float> angles = {ChartSiderealAngle(24.0f), ChartSiderealAngle(1e-6f),
                               ChartSiderealAngle(12.0f), ChartSiderealAngle(6.0f)};
  const float longitudes[] = {-73.55f, 2.35f, 139.69f};
  int step = 0;
  for (float year = 2023; year <= 2026; ++year)
    for (float month = 1; month <= 12; month += 2)
      for (float day = 1; day <= 28; day += 7, ++step) {
        const float longitude = longitudes[step % 3];
        const float hour = static_cast<float>((step * 2) % 24);
        const float minute = static_cast<float>((step * 13) % 60);
        const float second = static_cast<float>((step * 17) % 60);
        angles.push_back(ChartSiderealAngle(ComputeLocalSiderealTime(
            day, month, year, hour, minute, second, longitude, -5)));
      }
  return angles;
}

class ChartPass : public test::InScratchFolder {
 protected:
  void SetUp() override {
    InScratchFolder::SetUp();
    UseCatalogue();
  }
  test::Machine machine_;
};

TEST_F(ChartPass, EveryCatalogueStarLandsOnTheReferencePixelAtEverySiteAndClock) {
  Context& cx = *machine_;
  const std::vector<float> angles = ClockAngles();
  ASSERT_GE(angles.size(), 100u);
  Tally tally;
  long failures = 0;
  for (const float degrees : kLatitudes) {
    SCOPED_TRACE(degrees);
    const LatitudeTerms latitude = LatitudeTermsOf(degrees);
    LoadStarCatalogue(cx.pc, cx.watch.objects, latitude, cx.catalogueFolders);
    for (const float angle : angles) {
      const SkyRotation rotation = SkyRotationOf(angle);
      for (int slot = 0; slot < kStarCount && failures < 10; ++slot) {
        const auto same = SamePixel(rotation, ObjectTermsOf(cx.watch.objects, slot), latitude, tally);
        if (!same) ++failures;
        EXPECT_TRUE(same);
      }
    }
  }
  // Both ways were taken, and the quick one nearly always.
  const long up = tally.placed + tally.byReference;
  EXPECT_GT(tally.below, 0);
  EXPECT_GT(tally.byReference, 0);
  EXPECT_GT(tally.placed, up * 95 / 100);
}

// Stored trails can be anywhere: positions drawn at random, with the hard
// places added on purpose (the zenith, on and just off the meridian, the
// horizon, right ascensions at 0 and 2π).
TEST(ChartPassObjects, AnyPositionLandsOnTheReferencePixel) {
  std::mt19937 random(20240811);
  std::uniform_real_distribution<float> turn(0.0f, kTwoPi);
  std::uniform_real_distribution<float> declination(-kHalfPi, kHalfPi);
  std::uniform_int_distribution<std::size_t> site(0, kLatitudes.size() - 1);
  Tally tally;
  long failures = 0;
  auto check = [&](float angle, float rightAscension, float dec, LatitudeTerms latitude) {
    SkyObjectTable table;
    SetRightAscension(table, 0, rightAscension);
    const float sinDec = std::sin(dec);
    table.sinDeclination[0] = sinDec;
    table.sinDecSinLat[0] = sinDec * latitude.sinLatitude;
    table.cosDecCosLat[0] = std::cos(dec) * latitude.cosLatitude;
    const auto same = SamePixel(SkyRotationOf(angle), ObjectTermsOf(table, 0), latitude, tally);
    if (!same) ++failures;
    EXPECT_TRUE(same);
  };
  for (int i = 0; i < 200000 && failures < 10; ++i) {
    const LatitudeTerms latitude = LatitudeTermsOf(kLatitudes[site(random)]);
    const float angle = turn(random);
    switch (i % 7) {
      case 0: check(angle, turn(random), declination(random), latitude); break;
      case 1: check(angle, angle, declination(random), latitude); break;  // on the meridian
      case 2: check(angle, angle, latitude.radians, latitude); break;     // at the zenith
      case 3: {  // near the horizon: 90° from the zenith along a random hour angle
        const float dec = latitude.radians - kHalfPi + declination(random) * 1e-3f;
        check(angle, turn(random), dec, latitude);
        break;
      }
      case 4: check(angle, i % 2 ? 0.0f : kTwoPi, declination(random), latitude); break;
      case 5:  // just off the meridian, below the pole: the hour angle near π
      case 6: {  // and just off it, above the pole
        const float offset = (turn(random) - kPi) * (i % 3 ? 1e-4f : 1e-6f);
        float ra = angle + offset + (i % 7 == 5 ? kPi : 0.0f);
        if (ra > kTwoPi) ra -= kTwoPi;
        check(angle, ra, declination(random), latitude);
        break;
      }
    }
  }
  EXPECT_GT(tally.placed, 0);
  EXPECT_GT(tally.byReference, 0);
  EXPECT_GT(tally.below, 0);
}

// The table keeps each right ascension's cosine and sine with it, whoever
// writes it: the loader, the trail store, SetRightAscension.
TEST_F(ChartPass, EveryWriterKeepsTheRightAscensionTermsWithIt) {
  Context& cx = *machine_;
  SkyObjectTable& t = cx.watch.objects;
  const LatitudeTerms latitude = LatitudeTermsOf(45.5f);
  LoadStarCatalogue(cx.pc, t, latitude, cx.catalogueFolders);
  StoreTrail(t, cx.watch.trails, latitude, 0.25f, 0.5f, 6.0f, -0.25f);
  SetRightAscension(t, 2099, 3.0f);
  for (int slot : {0, 1, 999, 1999, 2000, 2001, 2099}) {
    SCOPED_TRACE(slot);
    const ObjectTerms o = ObjectTermsOf(t, slot);
    EXPECT_EQ(o.cosRightAscension, std::cos(static_cast<double>(o.rightAscension)));
    EXPECT_EQ(o.sinRightAscension, std::sin(static_cast<double>(o.rightAscension)));
  }
  EXPECT_EQ(t.rightAscension[2001], 6.0f);
  EXPECT_EQ(t.rightAscension[2099], 3.0f);
}

}  // namespace
}  // namespace talvine
