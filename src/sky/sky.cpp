// Local sidereal time, and the geometry between equatorial coordinates, the
// horizon and the all-sky chart. Each step is evaluated in double and its
// result kept in single precision, so values match the chart's stored reals.
#include <array>
#include <cmath>
#include <cstdint>

#include "astro/astro.h"
#include "platform/numbers.h"
#include "sky/sky.h"

namespace talvine {

namespace {

constexpr int kCentreX = kZenithX;
constexpr int kCentreY = kZenithY;
constexpr double kRadiusX = kHorizonRadiusX;
constexpr double kRadiusY = kHorizonRadiusY;

double Sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

// Steps shared by EquatorialToHorizontal and EquatorialToChart, so that both
// reach the very same single-precision values.

// Sine of the altitude: sin δ sin φ + cos δ cos φ cos H.
float AltitudeSine(float sinDecSinLat, float cosDecCosLat, double cosHourAngle) {
  return static_cast<float>(sinDecSinLat + static_cast<double>(cosDecCosLat) * cosHourAngle);
}

// Cosine of the altitude from its sine (s < 1).
float AltitudeCosine(float s) { return static_cast<float>(std::sqrt(1.0 - static_cast<double>(s) * s)); }

float AltitudeOf(float s, float c) { return static_cast<float>(std::atan(static_cast<double>(s) / c)); }

// Cosine of the azimuth: (sin δ − sin h sin φ) / (cos h cos φ).
float AzimuthCosine(float sinDeclination, float s, float c, float sinLatitude,
                    float cosLatitude) {
  return static_cast<float>((sinDeclination - static_cast<double>(s) * sinLatitude) /
                            (static_cast<double>(c) * cosLatitude));
}

// Distance from the zenith on the chart, horizon units: 1 − altitude × 2/π.
float ChartDistance(float altitude) {
  return static_cast<float>(1.0 - static_cast<double>(altitude) * kTwoOverPi);
}

}  // namespace

float ComputeLocalSiderealTime(float day, float month, float year, float hour, float minute,
                               float second, float longitude, float timeOffset) {
  const double d = day, m = month, y = year;

  // Julian Date from the Gregorian day count; the day begins at noon.
  const double wholeDay = std::floor(d);
  double dayFraction = d - wholeDay - 0.5;
  const double termA = -std::floor(7.0 * (y + std::floor((m + 9.0) / 12.0)) / 4.0);
  const double shift = Sign(m - 9.0) * std::floor(std::fabs(m - 9.0) / 7.0);  // −1 Jan, Feb
  const double termB = -std::floor((3.0 * std::floor(std::floor(y + shift) / 100.0) + 3.0) / 4.0);
  auto dayNumber = static_cast<std::int32_t>(std::nearbyint(
      termA + std::floor(275.0 * m / 9.0) + wholeDay + termB + 1721029.0 + 367.0 * y));
  if (dayFraction < 0) {
    dayFraction += 1.0;
    --dayNumber;
  }
  const double julianDate = dayNumber + dayFraction;

  // Mean sidereal time at Greenwich, 0 h UT (hours), then at the site.
  const float daysSinceEpoch = static_cast<float>(julianDate - astro::kJulianDayJ2000);
  const float centuries = static_cast<float>(static_cast<double>(daysSinceEpoch) / 36525.0);
  const double c = centuries;
  const float sidereal0h =
      static_cast<float>(6.697374558 + 2400.051336 * c + 0.000025862 * c * c);
  const double universalHours = (static_cast<double>(hour) - timeOffset) +
                                static_cast<double>(minute) / 60.0 +
                                static_cast<double>(second) / 3600.0;
  const float s = static_cast<float>(sidereal0h + universalHours * 1.002737909 +
                                     static_cast<double>(longitude) / 15.0);

  // Into (0, 24]: an exact multiple of 24 gives 24.
  return static_cast<float>(s + 24.0 * std::floor((24.0 - s) / 24.0));
}

LatitudeTerms LatitudeTermsOf(float latitudeDegrees) {
  LatitudeTerms t;
  t.radians = latitudeDegrees * 6.283186f / 360;
  t.sinLatitude = std::sin(t.radians);
  t.cosLatitude = std::cos(t.radians);
  return t;
}

float ChartSiderealAngle(float siderealHours) { return siderealHours * kPi / 12; }

float ArcSin(float x) {
  const double xd = x;
  const double rest = 1.0 - xd * xd;
  if (rest <= 0) return static_cast<float>(Sign(xd) * kHalfPi);
  return static_cast<float>(std::atan(xd / std::sqrt(rest)));
}

float ArcCos(float x) {
  const double xd = x;
  const double rest = 1.0 - xd * xd;
  if (rest <= 0) return xd > 0 ? 0.0f : kPi;
  return static_cast<float>(kHalfPi - std::atan(xd / std::sqrt(rest)));
}

bool EquatorialToHorizontal(float hourAngle, float sinDeclination, float sinDecSinLat,
                            float cosDecCosLat, float sinLatitude, float cosLatitude,
                            float& altitude, float& azimuth) {
  const double h = hourAngle;
  const float s = AltitudeSine(sinDecSinLat, cosDecCosLat, std::cos(h));
  if (s <= 0) return false;  // on the horizon counts as below

  const double rest = 1.0 - static_cast<double>(s) * s;
  if (rest <= 0) {
    // At the zenith (s = 1, or just over by rounding) the azimuth is
    // undefined and the division below would be by zero; any azimuth maps
    // to the chart centre, so take north.
    altitude = kHalfPi;
    azimuth = 0;
    return true;
  }
  const float c = AltitudeCosine(s);
  const float alt = AltitudeOf(s, c);
  float az = ArcCos(AzimuthCosine(sinDeclination, s, c, sinLatitude, cosLatitude));
  if (std::sin(h) > 0) az = static_cast<float>(static_cast<double>(kTwoPi) - az);  // west
  altitude = alt;
  azimuth = az;
  return true;
}

void HorizontalToChart(float altitude, float azimuth, float& u, float& v, ChartPoint& point) {
  const float r = ChartDistance(altitude);
  const double a = azimuth;
  u = static_cast<float>(-static_cast<double>(r) * std::sin(a));  // east is left
  v = static_cast<float>(static_cast<double>(r) * std::cos(a));   // north is up
  point.x = ChartPixelX(u);
  point.y = ChartPixelY(v);
}

SkyRotation SkyRotationOf(float siderealAngle) {
  const double a = siderealAngle;
  return SkyRotation{siderealAngle, std::cos(a), std::sin(a)};
}

bool EquatorialToChartReference(float siderealAngle, const ObjectTerms& o,
                                LatitudeTerms latitude, ChartPoint& point) {
  const float hourAngle = siderealAngle - o.rightAscension;
  float altitude = 0, azimuth = 0;
  if (!EquatorialToHorizontal(hourAngle, o.sinDeclination, o.sinDecSinLat, o.cosDecCosLat,
                              latitude.sinLatitude, latitude.cosLatitude, altitude, azimuth))
    return false;
  float u = 0, v = 0;
  HorizontalToChart(altitude, azimuth, u, v, point);
  return true;
}

namespace {

// How far the sine of the altitude, before its rounding to single precision,
// may lie from the reference's: both are within about 1e-15 of the exact
// value; past 1e-12 of a rounding edge they round alike.
constexpr double kSineSlack = 1e-12;
// The same for the sign of the hour angle's sine.
constexpr double kSignSlack = 1e-12;
// The reference rounds the altitude (≤ 6e-8 rad) and the distance from the
// zenith (≤ 3e-8), the azimuth (≤ 1.2e-7 rad), its west mirror (≤ 2.4e-7 rad)
// and the offset u (≤ 3e-8): ≤ 5.5e-7 in horizon units, under 1/7000 pixel
// at 233 pixels to the horizon; the table's arcsine adds under 4e-9. Away
// from a rounding edge by more than this margin, both round to the same pixel.
constexpr double kPixelMargin = 1.0 / 256;

// The reference's angles are single-precision: its azimuth is
// kHalfPi − arcsin x = arccos x + kQuarterOffset, and the west mirror
// kTwoPi − azimuth = 2π + kTurnOffset − azimuth. Their sines and cosines to
// second order (the offsets are under 1e-6 rad).
constexpr double kQuarterOffset = static_cast<double>(kHalfPi) - 1.5707963267948966;
constexpr double kTurnOffset = static_cast<double>(kTwoPi) - 6.283185307179586;
constexpr double kCosQuarterOffset = 1 - kQuarterOffset * kQuarterOffset / 2;
constexpr double kSinQuarterOffset = kQuarterOffset;
constexpr double kCosTurnOffset = 1 - kTurnOffset * kTurnOffset / 2;
constexpr double kSinTurnOffset = kTurnOffset;

// Arcsine on [0, 0.7072] (just past sin 45°) from a table of 64 steps: the
// value and the next three terms of its Taylor series at each step; what the
// series leaves out is under 4e-9 rad (half a step is 0.0056, the fourth
// derivative at most 96).
struct ArcSineStep {
  double value, first, second, third;  // f, f′, f″/2, f‴/6
};
constexpr int kArcSineSteps = 64;
constexpr double kArcSineRange = 0.7072;
constexpr double kArcSineStep = kArcSineRange / kArcSineSteps;

const std::array<ArcSineStep, kArcSineSteps + 1> kArcSineTable = [] {
  std::array<ArcSineStep, kArcSineSteps + 1> table{};
  for (int k = 0; k <= kArcSineSteps; ++k) {
    const double p = k * kArcSineStep;
    const double g = 1 / std::sqrt(1 - p * p);  // f′
    table[static_cast<std::size_t>(k)] = {std::asin(p), g, p * g * g * g / 2,
                                          (1 + 2 * p * p) * g * g * g * g * g / 6};
  }
  return table;
}();

double TableArcSine(double a) {
  const int k = static_cast<int>(a * (1 / kArcSineStep) + 0.5);
  const ArcSineStep& t = kArcSineTable[static_cast<std::size_t>(k)];
  const double d = a - k * kArcSineStep;
  return t.value + d * (t.first + d * (t.second + d * t.third));
}

// Altitude (radians) from its sine and cosine (both ≥ 0): the arcsine of the
// smaller, which stays where the table is.
double AltitudeFromSineCosine(float s, float c) {
  return s <= c ? TableArcSine(s) : 1.5707963267948966 - TableArcSine(c);
}

bool RoundsAlike(double value, double slack) {
  return static_cast<float>(value - slack) == static_cast<float>(value + slack);
}

// The nearest pixel to `pixel` (0 … 640) when every value within
// kPixelMargin of it rounds there too; −1 when a rounding edge is that near.
int NearestClearPixel(double pixel) {
  const int whole = static_cast<int>(pixel);  // pixel ≥ 0: its floor
  const double fraction = pixel - whole;
  if (fraction < 0.5 - kPixelMargin) return whole;
  if (fraction > 0.5 + kPixelMargin) return whole + 1;
  return -1;
}

}  // namespace

Placement EquatorialToChart(const SkyRotation& rotation, const ObjectTerms& o,
                            LatitudeTerms latitude, ChartPoint& point) {
  auto reference = [&] {
    return EquatorialToChartReference(rotation.angle, o, latitude, point)
               ? Placement::PlacedByReference
               : Placement::BelowHorizon;
  };
  // The reference's hour angle is the single-precision difference; `lost` is
  // what that rounding took off the exact difference (≤ 2.4e-7 rad).
  const float hourAngle = rotation.angle - o.rightAscension;
  const double lost = (static_cast<double>(rotation.angle) - o.rightAscension) - hourAngle;
  // Cosine and sine of the exact difference, then of the rounded one.
  const double cosExact =
      rotation.cosAngle * o.cosRightAscension + rotation.sinAngle * o.sinRightAscension;
  const double sinExact =
      rotation.sinAngle * o.cosRightAscension - rotation.cosAngle * o.sinRightAscension;
  const double cosLost = 1 - lost * lost / 2;
  const double cosH = cosExact * cosLost + sinExact * lost;
  const double sum = o.sinDecSinLat + static_cast<double>(o.cosDecCosLat) * cosH;
  if (sum < -kSineSlack) return Placement::BelowHorizon;  // the reference's sum is negative too
  if (!RoundsAlike(sum, kSineSlack)) return reference();
  const float s = static_cast<float>(sum);  // the reference's own value
  if (s <= 0) return Placement::BelowHorizon;
  const double sinH = sinExact * cosLost - cosExact * lost;
  // At the zenith, and where the hour angle's sign is in doubt, the reference decides.
  if (1.0 - static_cast<double>(s) * s <= 0 || std::fabs(sinH) <= kSignSlack) return reference();

  const float c = AltitudeCosine(s);
  const double r = 1.0 - AltitudeFromSineCosine(s, c) * kTwoOverPi;
  const float cosA = AzimuthCosine(o.sinDeclination, s, c, latitude.sinLatitude,
                                   latitude.cosLatitude);
  if (!(std::fabs(cosA) < 1)) return reference();  // on the meridian the reference clamps
  const double sinA = std::sqrt(1.0 - static_cast<double>(cosA) * cosA);  // sine of arccos
  double cosAz = cosA * kCosQuarterOffset - sinA * kSinQuarterOffset;
  double sinAz = sinA * kCosQuarterOffset + cosA * kSinQuarterOffset;
  if (sinH > 0) {  // west
    const double mirroredCos = kCosTurnOffset * cosAz + kSinTurnOffset * sinAz;
    const double mirroredSin = kSinTurnOffset * cosAz - kCosTurnOffset * sinAz;
    cosAz = mirroredCos;
    sinAz = mirroredSin;
  }
  const int x = NearestClearPixel(kRadiusX * (-r * sinAz) + kCentreX);
  const int y = NearestClearPixel(kCentreY - kRadiusY * (r * cosAz));
  if (x < 0 || y < 0) return reference();
  point.x = static_cast<std::int16_t>(x);
  point.y = static_cast<std::int16_t>(y);
  return Placement::Placed;
}

std::int16_t ChartPixelX(float u) { return RoundToInt16(kRadiusX * u + kCentreX); }

std::int16_t ChartPixelY(float v) { return RoundToInt16(kCentreY - kRadiusY * v); }

float ChartOffsetX(int x) { return static_cast<float>((x - kCentreX) / kRadiusX); }

float ChartOffsetY(int y) { return static_cast<float>((kCentreY - y) / kRadiusY); }

float ChartRadius(int x, int y) {
  const double u = ChartOffsetX(x);
  const double v = ChartOffsetY(y);
  return static_cast<float>(std::sqrt(u * u + v * v));
}

float ChartAngle(int x, int y) {
  const float u = ChartOffsetX(x);
  const float rho = ChartRadius(x, y);
  if (rho == 0) return 0;
  float theta = ArcSin(static_cast<float>(static_cast<double>(ChartOffsetY(y)) / rho));
  if (u < 0) theta = static_cast<float>(static_cast<double>(kPi) - theta);
  return theta;
}

void PixelToEquatorial(int x, int y, float siderealHours, float sinLatitude,
                       float cosLatitude, float& rightAscension, float& declination) {
  const float theta = ChartAngle(x, y);
  // Azimuth counted from north towards the west, radians.
  const float a = static_cast<float>(static_cast<double>(kHalfPi) - theta);
  // Altitude, radians; negative outside the horizon ellipse.
  const float h = static_cast<float>(static_cast<double>(kHalfPi) -
                                     static_cast<double>(ChartRadius(x, y)) * kHalfPi);
  const double sinH = std::sin(static_cast<double>(h));
  const float sinDec = static_cast<float>(sinH * sinLatitude +
                                          std::cos(static_cast<double>(h)) *
                                              std::cos(static_cast<double>(a)) * cosLatitude);
  const float dec = ArcSin(sinDec);
  // Right ascension minus sidereal time, 0 … 2π.
  float t = ArcCos(static_cast<float>((sinH - static_cast<double>(sinDec) * sinLatitude) /
                                      (std::cos(static_cast<double>(dec)) * cosLatitude)));
  if (std::sin(static_cast<double>(a)) > 0) t = static_cast<float>(static_cast<double>(kTwoPi) - t);
  float ra = static_cast<float>(static_cast<double>(siderealHours) * kPi / 12.0 + t);
  if (ra > kTwoPi) ra = static_cast<float>(static_cast<double>(ra) - kTwoPi);
  rightAscension = ra;
  declination = dec;
}

}  // namespace talvine
