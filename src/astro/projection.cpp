// The stereographic projection and circles on the sphere.
#include "astro/projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvine::astro {

namespace {

Vec3 Scaled(const Vec3& v, double k) { return {v.x * k, v.y * k, v.z * k}; }
Vec3 Sum(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// East and north unit vectors at a direction (on the tangent plane). At the
// celestial poles east is taken toward RA 90° (x toward RA 0 is "north").
void EastNorth(const Vec3& c, Vec3& east, Vec3& north) {
  const double horizontal = std::hypot(c.x, c.y);
  if (horizontal < 1e-12) {
    east = {0, 1, 0};
    north = Cross(c, east);
    return;
  }
  east = {-c.y / horizontal, c.x / horizontal, 0};
  north = Cross(c, east);
}

}  // namespace

Stereographic MakeStereographic(const Vec3& centre, double limitDegrees) {
  Stereographic map;
  const Vec3 c = Normalized(centre);
  map.centre = (c.x == 0 && c.y == 0 && c.z == 0) ? Vec3{1, 0, 0} : c;
  map.limit = limitDegrees;
  return map;
}

double StereographicRadius(double angleDegrees) { return 2 * std::tan(angleDegrees * kDegree / 2); }

std::optional<PlanePoint> Project(const Stereographic& map, const Vec3& direction) {
  const Vec3 d = Normalized(direction);
  const double cosine = Dot(d, map.centre);
  if (cosine < std::cos(map.limit * kDegree)) return std::nullopt;
  Vec3 east, north;
  EastNorth(map.centre, east, north);
  // Projected from the antipode onto the plane tangent at the centre.
  const double k = 2 / (1 + cosine);
  return PlanePoint{k * Dot(d, east), k * Dot(d, north)};
}

std::vector<Vec3> GreatCircleArc(const Vec3& from, const Vec3& toward, double angle, int steps) {
  const Vec3 pole = Normalized(Cross(from, toward));
  const Vec3 tangent = Cross(pole, from);  // from → toward
  std::vector<Vec3> points;
  points.reserve(static_cast<std::size_t>(steps) + 1);
  for (int k = 0; k <= steps; ++k) {
    const double a = angle * kDegree * k / steps;
    points.push_back(Sum(Scaled(from, std::cos(a)), Scaled(tangent, std::sin(a))));
  }
  return points;
}

std::vector<Vec3> SmallCircle(const Vec3& centre, double radiusDegrees, int steps) {
  const Vec3 other = std::fabs(centre.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  const Vec3 u = Normalized(Cross(centre, other));
  const Vec3 w = Cross(centre, u);
  const double c = std::cos(radiusDegrees * kDegree), s = std::sin(radiusDegrees * kDegree);
  std::vector<Vec3> points;
  points.reserve(static_cast<std::size_t>(steps) + 1);
  for (int k = 0; k <= steps; ++k) {
    const double a = 2 * std::numbers::pi * (k == steps ? 0 : k) / steps;
    const Vec3 around = Sum(Scaled(u, std::cos(a)), Scaled(w, std::sin(a)));
    points.push_back(Sum(Scaled(centre, c), Scaled(around, s)));
  }
  return points;
}

Vec3 Zenith(double julianDay, double latitude, double longitude) {
  return UnitVector(std::fmod(GreenwichSiderealDegrees(julianDay) + longitude + 720.0, 360.0),
                    latitude);
}

Spread SpreadOf(const std::vector<Vec3>& directions) {
  Spread s;
  Vec3 sum;
  for (const Vec3& d : directions) sum = Sum(sum, d);
  const Vec3 mean = Normalized(sum);
  if (mean.x != 0 || mean.y != 0 || mean.z != 0) s.centre = mean;
  for (const Vec3& d : directions) s.radius = std::max(s.radius, AngularDistance(s.centre, d));
  return s;
}

}  // namespace talvine::astro
