// Local sidereal time, and the geometry between equatorial coordinates, the
// horizon and the all-sky chart. Each step is evaluated in double and its
// result kept in single precision, so values match the chart's stored reals.
#include <cmath>
#include <cstdint>

#include "platform/numbers.h"
#include "sky/sky.h"

namespace talvine {

namespace {

constexpr int kCentreX = kZenithX;
constexpr int kCentreY = kZenithY;
constexpr double kRadiusX = kHorizonRadiusX;
constexpr double kRadiusY = kHorizonRadiusY;

double Sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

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
  const float daysSinceEpoch = static_cast<float>(julianDate - 2451545.0);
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
  const float s = static_cast<float>(sinDecSinLat + static_cast<double>(cosDecCosLat) * std::cos(h));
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
  const float c = static_cast<float>(std::sqrt(rest));
  const float alt = static_cast<float>(std::atan(static_cast<double>(s) / c));
  float az = ArcCos(static_cast<float>((sinDeclination - static_cast<double>(s) * sinLatitude) /
                                       (static_cast<double>(c) * cosLatitude)));
  if (std::sin(h) > 0) az = static_cast<float>(static_cast<double>(kTwoPi) - az);  // west
  altitude = alt;
  azimuth = az;
  return true;
}

void HorizontalToChart(float altitude, float azimuth, float& u, float& v, ChartPoint& point) {
  const float r = static_cast<float>(1.0 - static_cast<double>(altitude) * kTwoOverPi);
  const double a = azimuth;
  u = static_cast<float>(-static_cast<double>(r) * std::sin(a));  // east is left
  v = static_cast<float>(static_cast<double>(r) * std::cos(a));   // north is up
  point.x = ChartPixelX(u);
  point.y = ChartPixelY(v);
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
