// The synthetic night's geometry on unit vectors, then each meteor's record
// through the log's own layout routines.
#include "synthetic_night.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include "record/log_layout.h"

namespace talvine::test {

namespace {

using namespace talvine::astro;

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kLowestEnd = 10;                 // degrees of altitude
constexpr double kNearest = 10, kFarthest = 60;   // the beginning from the radiant, degrees
constexpr double kShortest = 5, kLongest = 30;    // trail length, degrees
constexpr int kAttempts = 100000;

// A point `angle`° from `from` in the direction `toward` (a unit tangent).
Vec3 Along(const Vec3& from, const Vec3& toward, double angle) {
  const double a = angle * kDegree;
  return Normalized({from.x * std::cos(a) + toward.x * std::sin(a),
                     from.y * std::cos(a) + toward.y * std::sin(a),
                     from.z * std::cos(a) + toward.z * std::sin(a)});
}

// A random tangent direction at a point.
Vec3 RandomTangent(const Vec3& at, std::mt19937& random) {
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
  const Vec3 other = std::fabs(at.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  const Vec3 u = Normalized(Cross(at, other)), w = Cross(at, u);
  const double a = angle(random);
  return {u.x * std::cos(a) + w.x * std::sin(a), u.y * std::cos(a) + w.y * std::sin(a),
          u.z * std::cos(a) + w.z * std::sin(a)};
}

// A plotting error: the point moved by a normal error of `rms`° in all (two
// components of rms/√2).
Vec3 Scatter(const Vec3& v, double rms, std::mt19937& random) {
  std::normal_distribution<double> error(0, rms / std::sqrt(2.0));
  return Along(v, RandomTangent(v, random), std::hypot(error(random), error(random)));
}

// A point uniform over the sphere.
Vec3 AnyPoint(std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double z = 2 * unit(random) - 1, phi = 2 * std::numbers::pi * unit(random);
  return {std::sqrt(1 - z * z) * std::cos(phi), std::sqrt(1 - z * z) * std::sin(phi), z};
}

double Altitude(const Vec3& v, double jd, const SyntheticNight& night) {
  double ra, dec;
  VectorToEquatorial(v, ra, dec);
  return AltitudeOf(ra, dec, jd, night.latitude, night.longitude);
}

// Splits a value the way the writer does: floor of the whole, then floors of
// the minutes and seconds of what remains (negative values count northward).
void Sexagesimal(double value, std::int16_t& whole, std::int16_t& minutes, std::int16_t& seconds) {
  const double w = std::floor(value);
  const double fraction = value - w;
  const double m = std::floor(fraction * 60.0);
  whole = static_cast<std::int16_t>(w);
  minutes = static_cast<std::int16_t>(m);
  seconds = static_cast<std::int16_t>(std::floor(fraction * 3600.0 - m * 60.0));
}

SkyPosition PositionAt(const Vec3& v, double jd, const SyntheticNight& night) {
  double ra, dec;
  VectorToEquatorial(v, ra, dec);
  const Horizontal h = EquatorialToHorizontalDeg(ra, dec, jd, night.latitude, night.longitude);
  SkyPosition p;
  p.azimuth = static_cast<std::int16_t>(static_cast<int>(std::floor(h.azimuth)) % 360);
  p.altitude = static_cast<std::int16_t>(std::floor(h.altitude));
  Sexagesimal(ra / 15.0, p.raHours, p.raMinutes, p.raSeconds);
  Sexagesimal(dec, p.decDegrees, p.decArcminutes, p.decArcseconds);
  return p;
}

}  // namespace

std::string SyntheticLog(const SyntheticNight& night) {
  std::mt19937 random(night.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const double startLocal = SecondsSince1970(night.start);
  // Each meteor's radiant: an index into the showers, or −1 for sporadic.
  std::vector<int> source;
  for (std::size_t s = 0; s < night.showers.size(); ++s)
    source.insert(source.end(), static_cast<std::size_t>(night.showers[s].meteors), static_cast<int>(s));
  source.insert(source.end(), static_cast<std::size_t>(night.sporadic), -1);
  std::shuffle(source.begin(), source.end(), random);
  const int total = static_cast<int>(source.size());

  char date[16], clock[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", night.start.month, night.start.day, night.start.year);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", night.start.hour, night.start.minute, night.start.second);
  std::vector<std::string> lines = FormatLogHeader(
      {"synth.log", date, clock,
       SiteSettings{"Synthese", "Montreal", static_cast<float>(night.longitude),
                    static_cast<float>(night.latitude), static_cast<float>(night.offset), 0}});
  for (int k = 0; k < total; ++k) {
    const double local = startLocal + night.hours * 3600.0 * (k + 0.5) / total;
    const double jd = JulianDay(LocalToUniversal(local, night.offset));
    Vec3 begin, end;
    for (int attempt = 0;; ++attempt) {
      if (attempt == kAttempts) throw std::runtime_error("synthetic night: a radiant stays too low");
      const int s = source[static_cast<std::size_t>(k)];
      const Vec3 radiant = s >= 0 ? UnitVector(night.showers[static_cast<std::size_t>(s)].ra,
                                               night.showers[static_cast<std::size_t>(s)].dec)
                                  : AnyPoint(random);
      if (s < 0 && Altitude(radiant, jd, night) < 0) continue;  // a sporadic radiant is up
      const Vec3 direction = RandomTangent(radiant, random);
      const double d = kNearest + (kFarthest - kNearest) * unit(random);
      const double length = kShortest + (kLongest - kShortest) * unit(random);
      begin = Scatter(Along(radiant, direction, d), night.scatter, random);
      end = Scatter(Along(radiant, direction, d + length), night.scatter, random);
      if (Altitude(begin, jd, night) >= kLowestEnd && Altitude(end, jd, night) >= kLowestEnd) break;
    }
    const CivilTime t = CivilFromSeconds(local);
    LogRecord r;
    r.kind = RecordKind::Plotted;
    r.number = static_cast<std::int16_t>(k + 1);
    r.day = static_cast<std::int16_t>(t.day);
    r.month = static_cast<std::int16_t>(t.month);
    r.year = static_cast<std::int16_t>(t.year);
    r.hour = static_cast<std::int16_t>(t.hour);
    r.minute = static_cast<std::int16_t>(t.minute);
    r.second = static_cast<std::int16_t>(t.second);
    const double lst = std::fmod(GreenwichSiderealDegrees(jd) + night.longitude + 720.0, 360.0) / 15.0;
    r.siderealHours = static_cast<std::int16_t>(std::floor(lst));
    r.siderealTenThousandths = static_cast<std::int16_t>(std::floor((lst - std::floor(lst)) * 10000));
    r.origin = PositionAt(begin, jd, night);
    r.end = PositionAt(end, jd, night);
    lines.push_back(FormatLogRecord(r));
  }
  for (const std::string& l : FormatLogSummary(
           {static_cast<float>(night.hours), static_cast<float>(total), static_cast<float>(total / night.hours)}))
    lines.push_back(l);
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace talvine::test
