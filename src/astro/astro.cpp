// Time and the Sun after Meeus, Astronomical Algorithms (2nd ed.), chapters
// 7, 12, 22 and 25 (low accuracy), in double precision.
#include "astro/astro.h"

#include <cmath>

namespace talvine::astro {

namespace {

double Wrap360(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  return r >= 360.0 ? 0.0 : r;
}

// Julian centuries since J2000.0.
double Centuries(double julianDay) { return (julianDay - kJulianDayJ2000) / 36525.0; }

// The Sun's true geometric longitude, equinox of date (Meeus 25.2–25.4).
double TrueSolarLongitude(double julianDay) {
  const double t = Centuries(julianDay);
  const double l0 = 280.46646 + t * (36000.76983 + t * 0.0003032);
  const double m = (357.52911 + t * (35999.05029 - t * 0.0001537)) * kDegree;
  const double c = (1.914602 - t * (0.004817 + t * 0.000014)) * std::sin(m) +
                   (0.019993 - t * 0.000101) * std::sin(2 * m) + 0.000289 * std::sin(3 * m);
  return l0 + c;
}

}  // namespace

std::int64_t DaysSince1970(int year, int month, int day) {
  // Days from civil, counting years from March so that leap days fall last.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilDate(std::int64_t days, int& year, int& month, int& day) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

double SecondsSince1970(const CivilTime& t) {
  return static_cast<double>(DaysSince1970(t.year, t.month, t.day)) * 86400.0 + t.hour * 3600.0 +
         t.minute * 60.0 + t.second;
}

CivilTime CivilFromSeconds(double seconds) {
  const double whole = std::floor(seconds);
  const auto days = static_cast<std::int64_t>(std::floor(whole / 86400.0));
  auto rest = static_cast<std::int64_t>(whole - static_cast<double>(days) * 86400.0);
  CivilTime t;
  CivilDate(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  rest %= 3600;
  t.minute = static_cast<int>(rest / 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

double SolarLongitudeOfDate(double julianDay) {
  // Apparent: nutation in longitude and aberration (Meeus 25.8).
  const double t = Centuries(julianDay);
  const double omega = (125.04 - 1934.136 * t) * kDegree;
  return Wrap360(TrueSolarLongitude(julianDay) - 0.00569 - 0.00478 * std::sin(omega));
}

double SolarLongitudeJ2000(double julianDay) {
  const double years = (julianDay - kJulianDayJ2000) / 365.25;
  return Wrap360(TrueSolarLongitude(julianDay) - 0.01397 * years);
}

double MeanObliquity(double julianDay) {
  const double t = Centuries(julianDay);
  return 23.439291111 - t * (0.013004167 + t * (1.6389e-7 - t * 5.0361e-7));
}

// How far the sky turns in a day of mean solar time, degrees.
constexpr double kSiderealDegreesPerDay = 360.98564736629;

double GreenwichSiderealDegrees(double julianDay) {
  const double d = julianDay - kJulianDayJ2000;
  const double t = d / 36525.0;
  return Wrap360(280.46061837 + kSiderealDegreesPerDay * d + t * t * (0.000387933 - t / 38710000.0));
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Normalized(const Vec3& v) {
  const double n = std::sqrt(Dot(v, v));
  if (n == 0) return v;
  return {v.x / n, v.y / n, v.z / n};
}

Vec3 UnitVector(double raDegrees, double decDegrees) {
  const double a = raDegrees * kDegree, d = decDegrees * kDegree;
  return {std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
}

void VectorToEquatorial(const Vec3& v, double& raDegrees, double& decDegrees) {
  raDegrees = Wrap360(std::atan2(v.y, v.x) / kDegree);
  decDegrees = std::atan2(v.z, std::hypot(v.x, v.y)) / kDegree;
}

double AngularDistance(const Vec3& a, const Vec3& b) {
  // atan2 of |a × b| and a · b keeps small angles exact.
  const Vec3 c = Cross(a, b);
  return std::atan2(std::sqrt(Dot(c, c)), Dot(a, b)) / kDegree;
}

void EclipticToEquatorial(double longitude, double latitude, double obliquity, double& ra,
                          double& dec) {
  const double l = longitude * kDegree, b = latitude * kDegree, e = obliquity * kDegree;
  ra = Wrap360(std::atan2(std::sin(l) * std::cos(e) - std::tan(b) * std::sin(e), std::cos(l)) /
               kDegree);
  dec = std::asin(std::sin(b) * std::cos(e) + std::cos(b) * std::sin(e) * std::sin(l)) / kDegree;
}

Horizontal EquatorialToHorizontalDeg(double raDegrees, double decDegrees, double julianDay,
                                     double latitude, double longitude) {
  const double h = (GreenwichSiderealDegrees(julianDay) + longitude - raDegrees) * kDegree;
  const double d = decDegrees * kDegree, p = latitude * kDegree;
  const double sinAlt = std::sin(p) * std::sin(d) + std::cos(p) * std::cos(d) * std::cos(h);
  Horizontal out;
  out.altitude = std::asin(std::fmax(-1.0, std::fmin(1.0, sinAlt))) / kDegree;
  // Azimuth from the north through the east.
  const double y = -std::cos(d) * std::sin(h);
  const double x = std::sin(d) * std::cos(p) - std::cos(d) * std::sin(p) * std::cos(h);
  out.azimuth = Wrap360(std::atan2(y, x) / kDegree);
  return out;
}

double AltitudeOf(double raDegrees, double decDegrees, double julianDay, double latitude,
                  double longitude) {
  return EquatorialToHorizontalDeg(raDegrees, decDegrees, julianDay, latitude, longitude).altitude;
}

double HighestAltitude(double raDegrees, double decDegrees, double firstJulianDay,
                       double lastJulianDay, double latitude, double longitude) {
  const double atEnds = std::fmax(AltitudeOf(raDegrees, decDegrees, firstJulianDay, latitude, longitude),
                                  AltitudeOf(raDegrees, decDegrees, lastJulianDay, latitude, longitude));
  // The hour angle at the first instant, 0 … 360, and how far it turns until the last.
  const double hourAngle = Wrap360(GreenwichSiderealDegrees(firstJulianDay) + longitude - raDegrees);
  const double turn = kSiderealDegreesPerDay * (lastJulianDay - firstJulianDay);
  const bool transits = hourAngle == 0 || hourAngle + turn >= 360.0;
  return transits ? std::fmax(atEnds, 90.0 - std::fabs(latitude - decDegrees)) : atEnds;
}

}  // namespace talvine::astro
