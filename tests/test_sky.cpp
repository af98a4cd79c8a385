// Sidereal time and the chart geometry.
#include <gtest/gtest.h>

#include "harness.h"

#include <cmath>
#include <cstdint>
#include <string>


namespace talvine {
namespace {

constexpr double kDegree = M_PI / 180.0;

// Sidereal time folded into [0, 24) for comparisons across the 24 h seam.
double HoursDifference(double a, double b) {
  double d = std::fmod(a - b, 24.0);
  if (d > 12) d -= 24;
  if (d < -12) d += 24;
  return d;
}

double AngleDifference(double a, double b) {
  double d = std::fmod(a - b, 2 * M_PI);
  if (d > M_PI) d -= 2 * M_PI;
  if (d < -M_PI) d += 2 * M_PI;
  return d;
}

// ---------------------------------------------------------------------------
// Local sidereal time

struct SiderealCase {
  float day, month, year, hour, minute, second, longitude, offset;
  double hours;    // as stated
  int decimals;    // digits stated after the point
  const char* clock;
};

TEST(ComputeLocalSiderealTime, MatchesTheStatedValues) {
  const SiderealCase cases[] = {
      {1, 1, 2000, 12, 0, 0, 0, 0, 18.697374, 6, "18:41:50"},
      {1, 1, 2000, 0, 0, 0, 0, 0, 6.66452, 5, "06:39:52"},
      {13, 12, 1999, 23, 0, 0, -73.55f, -5, 4.58936, 5, "04:35:21"},
      // 20 h 04 min 03.9 s: the clock text floors the seconds.
      {12, 8, 2024, 22, 30, 0, -73.55f, -5, 20.0677, 4, "20:04:03"},
  };
  for (const auto& c : cases) {
    const float lst = ComputeLocalSiderealTime(c.day, c.month, c.year, c.hour, c.minute,
                                               c.second, c.longitude, c.offset);
    const double scale = std::pow(10.0, c.decimals);
    EXPECT_NEAR(lst, c.hours, 0.5 / scale + 2e-5) << c.day << "/" << c.month << "/" << c.year;
    // The single-precision value shows the stated digits.
    EXPECT_EQ(std::nearbyint(lst * scale), std::nearbyint(c.hours * scale)) << lst;
    std::int16_t h, m, s;
    std::string text;
    HoursToClock(lst, h, m, s, text);
    EXPECT_EQ(text, c.clock);
  }
}

// Greenwich mean sidereal time at 0 h UT of a Julian Date, hours in [0, 24).
double ReferenceSidereal0h(double julianDate) {
  const double t = (julianDate - 2451545.0) / 36525.0;
  return std::fmod(6.697374558 + 2400.051336 * t + 0.000025862 * t * t, 24.0);
}

TEST(ComputeLocalSiderealTime, CountsGregorianDaysIncludingLeapDays) {
  // Calendar dates and the Julian Date of their 0 h UT. One day off moves the
  // sidereal time by 0.0657 h; single precision far from 2000 costs < 0.002 h.
  struct Case {
    float day, month, year;
    double julianDate;
  };
  const Case cases[] = {
      {1, 1, 2000, 2451544.5},  {28, 2, 2000, 2451602.5}, {1, 3, 2000, 2451604.5},
      {31, 12, 1999, 2451543.5}, {13, 12, 1999, 2451525.5}, {12, 8, 2024, 2460534.5},
      {29, 2, 2024, 2460369.5}, {31, 12, 2023, 2460309.5}, {28, 2, 1900, 2415078.5},
      {1, 3, 1900, 2415079.5},  {1, 1, 1970, 2440587.5},   {1, 3, 2100, 2488128.5},
      {29, 2, 1600, 2305506.5},
  };
  for (const auto& c : cases) {
    const float lst = ComputeLocalSiderealTime(c.day, c.month, c.year, 0, 0, 0, 0, 0);
    EXPECT_NEAR(HoursDifference(lst, ReferenceSidereal0h(c.julianDate)), 0.0, 0.005)
        << c.day << "/" << c.month << "/" << c.year;
  }
}

TEST(ComputeLocalSiderealTime, IsContinuousAcrossDayBoundariesAndUnits) {
  // Pairs of readings that name the same instant at the same site.
  struct Pair {
    float a[8];
    float b[8];
  };
  const Pair pairs[] = {
      // Universal hours past midnight are not moved to the next date.
      {{13, 12, 1999, 23, 0, 0, -73.55f, -5}, {14, 12, 1999, 4, 0, 0, -73.55f, 0}},
      // Universal hours before midnight likewise.
      {{1, 3, 2000, 1, 0, 0, 30, 3}, {29, 2, 2000, 22, 0, 0, 30, 0}},
      // A second of 60 is the next minute; 90 minutes are an hour and a half.
      {{5, 8, 2024, 7, 2, 69, 10, 2}, {5, 8, 2024, 7, 3, 9, 10, 2}},
      {{5, 8, 2024, 7, 90, 0, 10, 2}, {5, 8, 2024, 8, 30, 0, 10, 2}},
      // The last day of a month and day 0 of the next.
      {{31, 1, 2024, 12, 0, 0, 0, 0}, {0, 2, 2024, 12, 0, 0, 0, 0}},
  };
  for (const auto& p : pairs) {
    const float la = ComputeLocalSiderealTime(p.a[0], p.a[1], p.a[2], p.a[3], p.a[4], p.a[5],
                                              p.a[6], p.a[7]);
    const float lb = ComputeLocalSiderealTime(p.b[0], p.b[1], p.b[2], p.b[3], p.b[4], p.b[5],
                                              p.b[6], p.b[7]);
    EXPECT_NEAR(HoursDifference(la, lb), 0.0, 1e-4) << p.a[0] << "/" << p.a[1] << " " << p.a[3];
  }
}

TEST(ComputeLocalSiderealTime, AdvancesWithTimeAndLongitude) {
  // One solar hour is 1.002737909 sidereal hours.
  const float a = ComputeLocalSiderealTime(5, 8, 2024, 1, 0, 0, 0, 0);
  const float b = ComputeLocalSiderealTime(5, 8, 2024, 2, 0, 0, 0, 0);
  EXPECT_NEAR(HoursDifference(b, a), 1.002737909, 1e-4);
  // Fifteen degrees east is one hour later.
  const float east = ComputeLocalSiderealTime(5, 8, 2024, 1, 0, 0, 15, 0);
  EXPECT_NEAR(HoursDifference(east, a), 1.0, 1e-4);
  // An offset of one hour east means one hour less of universal time.
  const float ahead = ComputeLocalSiderealTime(5, 8, 2024, 1, 0, 0, 0, 1);
  EXPECT_NEAR(HoursDifference(a, ahead), 1.002737909, 1e-4);
}

TEST(ComputeLocalSiderealTime, AFractionalDayMovesOnlyTheZeroHourTerm) {
  // The fraction enters the Julian Date, and the 0 h expression grows by
  // 2400.051336 / 36525 h per day; the rotation of the day comes from the
  // hour, minute and second alone.
  const double perDay = 2400.051336 / 36525;
  const float whole = ComputeLocalSiderealTime(1, 1, 2000, 0, 0, 0, 0, 0);
  for (float fraction : {0.25f, 0.5f, 0.75f}) {
    const float lst = ComputeLocalSiderealTime(1 + fraction, 1, 2000, 0, 0, 0, 0, 0);
    EXPECT_NEAR(lst - whole, fraction * perDay, 2e-6) << fraction;
  }
}

TEST(ComputeLocalSiderealTime, FoldsIntoAboveZeroUpToTwentyFour) {
  // Step the longitude one float at a time across the longitudes where the
  // sum lands on 0, 24 and 48 h: the result stays in (0, 24] and a sum of
  // exactly a multiple of 24 shows as 24, never 0.
  const float base = ComputeLocalSiderealTime(1, 1, 2000, 0, 0, 0, 0, 0);
  for (double target : {0.0, 24.0, 48.0}) {
    float longitude = static_cast<float>((target - base) * 15.0);
    for (int i = 0; i < 40; ++i) longitude = std::nextafter(longitude, -1e9f);
    bool sawTwentyFour = false;
    for (int i = 0; i < 80; ++i) {
      const float lst = ComputeLocalSiderealTime(1, 1, 2000, 0, 0, 0, longitude, 0);
      EXPECT_GT(lst, 0.0f) << longitude;
      EXPECT_LE(lst, 24.0f) << longitude;
      if (lst == 24.0f) sawTwentyFour = true;
      longitude = std::nextafter(longitude, 1e9f);
    }
    EXPECT_TRUE(sawTwentyFour) << "target " << target;
  }
}

// ---------------------------------------------------------------------------
// Inverse trigonometry with guards

TEST(ArcSinArcCos, GuardArgumentsAtOrBeyondOne) {
  struct Case {
    float x;
    float arcSin, arcCos;
  };
  const Case cases[] = {
      {1.0f, kHalfPi, 0.0f},       {-1.0f, -kHalfPi, kPi},
      {1.0000001f, kHalfPi, 0.0f}, {-1.0000001f, -kHalfPi, kPi},
      {3.0f, kHalfPi, 0.0f},       {-2.0f, -kHalfPi, kPi},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArcSin(c.x), c.arcSin) << c.x;
    EXPECT_EQ(ArcCos(c.x), c.arcCos) << c.x;
  }
  EXPECT_EQ(ArcSin(0.0f), 0.0f);
}

TEST(ArcSinArcCos, AgreeWithTheLibraryInsideTheRange) {
  for (float x : {-0.99999994f, -0.9f, -0.5f, -0.1f, 0.0f, 0.3f, 0.70710677f, 0.99f,
                  0.99999994f}) {
    EXPECT_NEAR(ArcSin(x), std::asin(static_cast<double>(x)), 2e-7) << x;
    // π/2 in single precision is 4e-8 above the true value.
    EXPECT_NEAR(ArcCos(x), std::acos(static_cast<double>(x)), 3e-7) << x;
  }
}

// ---------------------------------------------------------------------------
// Equatorial to horizontal

struct Site {
  float sinLatitude, cosLatitude;
};

Site SiteAt(double latitudeDegrees) {
  const float lat = static_cast<float>(latitudeDegrees * kDegree);
  return {std::sin(lat), std::cos(lat)};
}

// Independent altitude and azimuth (0 north, π/2 east) from the astronomical
// triangle, in double.
void ReferenceHorizontal(double hourAngle, double declination, double latitude,
                         double& altitude, double& azimuth) {
  altitude = std::asin(std::sin(latitude) * std::sin(declination) +
                       std::cos(latitude) * std::cos(declination) * std::cos(hourAngle));
  azimuth = std::atan2(-std::cos(declination) * std::sin(hourAngle),
                       std::sin(declination) * std::cos(latitude) -
                           std::cos(declination) * std::cos(hourAngle) * std::sin(latitude));
  if (azimuth < 0) azimuth += 2 * M_PI;
}

bool ToHorizontal(double hourAngle, double declination, const Site& site, float& altitude,
                  float& azimuth) {
  const float dec = static_cast<float>(declination);
  const float sinDec = std::sin(dec), cosDec = std::cos(dec);
  return EquatorialToHorizontal(static_cast<float>(hourAngle), sinDec, sinDec * site.sinLatitude,
                                cosDec * site.cosLatitude, site.sinLatitude, site.cosLatitude,
                                altitude, azimuth);
}

TEST(EquatorialToHorizontal, AgreesWithTheAstronomicalTriangle) {
  struct Case {
    double hourAngleHours, declinationDegrees, latitudeDegrees;
  };
  const Case cases[] = {
      {0, 20, 45.5},    {0, 60, 45.5},    {0, 89, 45.5},   {-3, 10, 45.5},  {3, 10, 45.5},
      {-6, 40, 45.5},   {6, 40, 45.5},    {11, 80, 45.5},  {-11, 80, 45.5}, {2, -20, -33.9},
      {-4, -60, -33.9}, {1, 5, 0},        {-1, -5, 0},     {30, 10, 45.5},  {-27, 10, 45.5},
  };
  for (const auto& c : cases) {
    const Site site = SiteAt(c.latitudeDegrees);
    double refAltitude, refAzimuth;
    ReferenceHorizontal(c.hourAngleHours * M_PI / 12, c.declinationDegrees * kDegree,
                        c.latitudeDegrees * kDegree, refAltitude, refAzimuth);
    float altitude = -9, azimuth = -9;
    ASSERT_TRUE(ToHorizontal(c.hourAngleHours * M_PI / 12, c.declinationDegrees * kDegree, site,
                             altitude, azimuth))
        << c.hourAngleHours << " " << c.declinationDegrees;
    EXPECT_NEAR(altitude, refAltitude, 1e-5) << c.hourAngleHours << " " << c.declinationDegrees;
    EXPECT_NEAR(AngleDifference(azimuth, refAzimuth), 0.0, 1e-4)
        << c.hourAngleHours << " " << c.declinationDegrees;
    EXPECT_GE(azimuth, 0.0f);
    EXPECT_LE(azimuth, kTwoPi);
  }
}

TEST(EquatorialToHorizontal, LeavesObjectsOnOrBelowTheHorizonAlone) {
  const Site site = SiteAt(45.5);
  struct Case {
    float hourAngle, sinDeclination, sinDecSinLat, cosDecCosLat;
  };
  const Case cases[] = {
      {0.0f, -0.70710677f, -0.5f, 0.5f},   // culminates exactly on the horizon: sin alt = 0
      {0.0f, 0.0f, 0.0f, 0.0f},            // sin alt = 0
      {kPi, -0.5f, -0.35f, 0.6f},          // lower culmination, below
      {12.0f, -0.9f, -0.64f, 0.3f},        // far below whatever the hour angle
  };
  for (const auto& c : cases) {
    float altitude = 123, azimuth = 456;
    EXPECT_FALSE(EquatorialToHorizontal(c.hourAngle, c.sinDeclination, c.sinDecSinLat,
                                        c.cosDecCosLat, site.sinLatitude, site.cosLatitude,
                                        altitude, azimuth));
    EXPECT_EQ(altitude, 123);
    EXPECT_EQ(azimuth, 456);
  }
  float altitude = 0, azimuth = 0;
  EXPECT_TRUE(EquatorialToHorizontal(0.0f, -0.70710677f, -0.4999f, 0.5f, site.sinLatitude,
                                     site.cosLatitude, altitude, azimuth));
  EXPECT_GT(altitude, 0.0f);
}

TEST(EquatorialToHorizontal, PutsAnObjectAtTheZenithOnTheChartCentre) {
  // Declination 30° at latitude 30°, on the meridian: sin alt is exactly 1.
  float altitude = 0, azimuth = -1;
  ASSERT_TRUE(EquatorialToHorizontal(0.0f, 0.5f, 0.25f, 0.75f, 0.5f, 0.8660254f, altitude,
                                     azimuth));
  EXPECT_NEAR(altitude, M_PI / 2, 1e-6);
  EXPECT_TRUE(std::isfinite(azimuth));
  float u, v;
  ChartPoint point;
  HorizontalToChart(altitude, azimuth, u, v, point);
  EXPECT_EQ(point.x, 406);
  EXPECT_EQ(point.y, 174);
}

// ---------------------------------------------------------------------------
// Chart projection

TEST(HorizontalToChart, PlacesTheZenithAndTheCardinalPoints) {
  struct Case {
    float altitude, azimuth;
    int x, y;
  };
  const Case cases[] = {
      {kHalfPi, 0.0f, 406, 174},          {kHalfPi, 2.0f, 406, 174},
      {kHalfPi, 5.0f, 406, 174},          {0.0f, 0.0f, 406, 0},           // north up
      {0.0f, kHalfPi, 173, 174},          // east left
      {0.0f, kPi, 406, 348},              // south down
      {0.0f, 3 * kPi / 2, 639, 174},      // west right
      {kHalfPi / 2, 0.0f, 406, 87},       // halfway up, north
      {kHalfPi / 2, kPi, 406, 261},
  };
  for (const auto& c : cases) {
    float u = 9, v = 9;
    ChartPoint point;
    HorizontalToChart(c.altitude, c.azimuth, u, v, point);
    EXPECT_EQ(point.x, c.x) << c.altitude << " " << c.azimuth;
    EXPECT_EQ(point.y, c.y) << c.altitude << " " << c.azimuth;
    // The offsets are in horizon units: distance 1 − altitude × 2/π.
    EXPECT_NEAR(std::hypot(u, v), 1.0 - c.altitude * 2 / M_PI, 1e-6);
  }
}

TEST(ChartPixels, RoundToTheNearestWithHalvesToEven) {
  struct Case {
    float offset;
    int x, y;
  };
  const Case cases[] = {
      {0.0f, 406, 174},   {1.0f, 639, 0},    {-1.0f, 173, 348},
      {0.5f, 522, 87},    // 522.5 goes to 522
      {-0.5f, 290, 261},  // 289.5 goes to 290
      {0.25f, 464, 130},  // 464.25; 130.5 goes to 130
      {-0.25f, 348, 218}, // 347.75; 217.5 goes to 218
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChartPixelX(c.offset), c.x) << c.offset;
    EXPECT_EQ(ChartPixelY(c.offset), c.y) << c.offset;
  }
}

TEST(ChartPixels, OffsetsInvertThePixelFunctions) {
  for (int x = 0; x < kScreenWidth; ++x) EXPECT_EQ(ChartPixelX(ChartOffsetX(x)), x);
  for (int y = 0; y < kScreenHeight; ++y) EXPECT_EQ(ChartPixelY(ChartOffsetY(y)), y);
  EXPECT_EQ(ChartOffsetX(639), 1.0f);
  EXPECT_EQ(ChartOffsetX(173), -1.0f);
  EXPECT_EQ(ChartOffsetY(0), 1.0f);
  EXPECT_EQ(ChartOffsetY(348), -1.0f);
}

TEST(ChartAngle, CountsCounterClockwiseFromTheRight) {
  struct Case {
    int x, y;
    float angle;
  };
  const Case cases[] = {
      {406, 174, 0.0f},   {406, 0, kHalfPi},  {173, 174, kPi},
      {639, 174, 0.0f},   {406, 348, -kHalfPi},
  };
  for (const auto& c : cases) EXPECT_EQ(ChartAngle(c.x, c.y), c.angle) << c.x << "," << c.y;

  // Diagonals of the unit square in horizon units.
  EXPECT_NEAR(ChartAngle(639, 0), M_PI / 4, 1e-6);
  EXPECT_NEAR(ChartAngle(173, 0), 3 * M_PI / 4, 1e-6);
  EXPECT_NEAR(ChartAngle(173, 348), 5 * M_PI / 4, 1e-6);
  EXPECT_NEAR(ChartAngle(639, 348), -M_PI / 4, 1e-6);
}

TEST(ChartRadius, MeasuresInHorizonUnits) {
  struct Case {
    int x, y;
    double radius;
  };
  const Case cases[] = {
      {406, 174, 0.0}, {406, 0, 1.0},       {639, 174, 1.0},     {173, 174, 1.0},
      {406, 348, 1.0}, {639, 0, M_SQRT2},   {522, 174, 116.0 / 233}, {406, 261, 0.5},
  };
  for (const auto& c : cases) EXPECT_NEAR(ChartRadius(c.x, c.y), c.radius, 1e-6);
}

// ---------------------------------------------------------------------------
// Pixel to equatorial

TEST(PixelToEquatorial, ChartCentreIsTheZenith) {
  for (double latitude : {45.5, -33.9, 0.0, 80.0}) {
    for (float sidereal : {0.5f, 6.0f, 13.25f, 23.9f}) {
      const Site site = SiteAt(latitude);
      float ra = -1, dec = -1;
      PixelToEquatorial(406, 174, sidereal, site.sinLatitude, site.cosLatitude, ra, dec);
      EXPECT_NEAR(dec, latitude * kDegree, 1e-5) << latitude << " " << sidereal;
      EXPECT_NEAR(AngleDifference(ra, sidereal * M_PI / 12), 0.0, 2e-3)
          << latitude << " " << sidereal;
    }
  }
}

TEST(PixelToEquatorial, CardinalPointsOfTheHorizon) {
  // At 45.5°N with sidereal time 6 h (π/2 rad): north horizon is declination
  // 90 − 45.5 below the pole on the meridian, south is −44.5° on the meridian,
  // east and west are on the equator six hours from the meridian.
  const Site site = SiteAt(45.5);
  struct Case {
    int x, y;
    double ra, dec;
  };
  const Case cases[] = {
      {406, 0, M_PI / 2 + M_PI, 44.5 * kDegree},  // north, below the pole
      {406, 348, M_PI / 2, -44.5 * kDegree},      // south
      {173, 174, M_PI, 0.0},                      // east: rising, RA ahead of LST
      {639, 174, 0.0, 0.0},                       // west: setting
  };
  for (const auto& c : cases) {
    float ra = -1, dec = -1;
    PixelToEquatorial(c.x, c.y, 6.0f, site.sinLatitude, site.cosLatitude, ra, dec);
    EXPECT_NEAR(dec, c.dec, 1e-4) << c.x << "," << c.y;
    EXPECT_NEAR(AngleDifference(ra, c.ra), 0.0, 1e-3) << c.x << "," << c.y;
  }
}

TEST(PixelToEquatorial, GivesCoordinatesForEveryPixelOfTheScreen) {
  const Site site = SiteAt(45.5);
  const double latitude = 45.5 * kDegree;
  const float sidereal = 20.0677f;
  for (int y = 0; y < kScreenHeight; y += 1) {
    for (int x = 0; x < kScreenWidth; x += 1) {
      float ra = -1, dec = -9;
      PixelToEquatorial(x, y, sidereal, site.sinLatitude, site.cosLatitude, ra, dec);
      ASSERT_TRUE(std::isfinite(ra) && std::isfinite(dec)) << x << "," << y;
      ASSERT_GT(ra, 0.0f) << x << "," << y;
      ASSERT_LE(ra, kTwoPi) << x << "," << y;
      ASSERT_LE(std::fabs(dec), kHalfPi) << x << "," << y;
      if ((x % 37 == 0 && y % 29 == 0) || (x == 639 && y == 0)) {
        // The coordinates lie at the pixel's altitude, also outside the
        // horizon (where it may pass below −π/2: compare sines).
        double altitude, azimuth;
        ReferenceHorizontal(sidereal * M_PI / 12 - ra, dec, latitude, altitude, azimuth);
        EXPECT_NEAR(std::sin(altitude), std::sin((1 - ChartRadius(x, y)) * M_PI / 2), 1e-3)
            << x << "," << y;
      }
    }
  }
  EXPECT_LT((1 - ChartRadius(639, 0)) * M_PI / 2, 0.0);
}

// The pixel of a point of the sky, reckoned apart from the chart routines:
// the astronomical triangle in double, then the chart's layout — the zenith
// at (406, 174), the horizon 233 pixels across and 174 up and down, north
// up, east left, distance from the zenith proportional to the zenith angle.
void ReferencePixel(double hourAngle, double declination, double latitude, int& x, int& y) {
  double altitude, azimuth;
  ReferenceHorizontal(hourAngle, declination, latitude, altitude, azimuth);
  const double r = 1 - altitude / (M_PI / 2);
  x = static_cast<int>(std::lround(406 - 233 * r * std::sin(azimuth)));
  y = static_cast<int>(std::lround(174 - 174 * r * std::cos(azimuth)));
}

TEST(PixelToEquatorial, PlacesAndReadsBackTheSkyToWithinAPixel) {
  const Site site = SiteAt(45.5);
  const double latitude = 45.5 * kDegree;
  const float sidereal = 5.0f;
  struct Star {
    double raHours, decDegrees;
  };
  const Star stars[] = {
      {5.0, 45.5},  {5.0, 20.0},  {2.0, 30.0},  {8.0, 30.0},   {10.5, 60.0}, {23.5, 70.0},
      {6.5, -10.0}, {3.2, 5.0},   {17.0, 85.0}, {0.5, 40.0},   {7.9, -25.0}, {12.0, 50.0},
  };
  for (const auto& star : stars) {
    SCOPED_TRACE(std::to_string(star.raHours) + " h " + std::to_string(star.decDegrees) + "°");
    const double ra = star.raHours * M_PI / 12, dec = star.decDegrees * kDegree;
    int x = 0, y = 0;
    ReferencePixel((sidereal - star.raHours) * M_PI / 12, dec, latitude, x, y);
    ASSERT_TRUE(x >= 173 && x <= 639 && y >= 0 && y <= 348) << x << "," << y;
    // The chart puts the star there too, give or take the rounding of single
    // precision.
    float altitude, azimuth, u, v;
    ASSERT_TRUE(ToHorizontal((sidereal - star.raHours) * M_PI / 12, dec, site, altitude, azimuth));
    ChartPoint point;
    HorizontalToChart(altitude, azimuth, u, v, point);
    EXPECT_LE(std::abs(point.x - x), 1) << point.x << " against " << x;
    EXPECT_LE(std::abs(point.y - y), 1) << point.y << " against " << y;
    float raBack, decBack;
    PixelToEquatorial(x, y, sidereal, site.sinLatitude, site.cosLatitude, raBack, decBack);
    // Angular separation on the sky between where the star is and the
    // coordinates read back from its pixel: a pixel is about 0.0067 rad
    // across near the zenith, 0.009 rad up and down.
    const double cosSeparation =
        std::sin(dec) * std::sin(decBack) +
        std::cos(dec) * std::cos(decBack) * std::cos(ra - static_cast<double>(raBack));
    const double separation = std::acos(std::min(1.0, cosSeparation));
    EXPECT_LT(separation, 0.01) << "at " << x << "," << y;
  }
}

}  // namespace
}  // namespace talvine
