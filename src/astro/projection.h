// Maps of the celestial sphere: the stereographic projection (it keeps
// shapes: a circle on the sky stays a circle on the map), and great and small
// circles sampled as points for drawing. Angles in degrees; the plane's
// units are those of a sphere of radius 1 (the map's centre at 0, 0; a
// point 90° away at distance 2).
#pragma once

#include <optional>
#include <vector>

#include "astro/astro.h"

namespace talvine::astro {

// A stereographic map centred on a direction, north up: x grows toward the
// east and y toward the north at the centre (a sky map shows east on the
// left, so a picture draws x to the left). Points farther than `limit`
// degrees from the centre are not mapped (180° itself maps to infinity).
struct Stereographic {
  Vec3 centre{1, 0, 0};
  double limit = 150;  // degrees from the centre
};
struct PlanePoint {
  double x = 0, y = 0;
};
// `centre` is normalised here; near the celestial poles north is the
// direction of increasing declination along the centre's meridian.
Stereographic MakeStereographic(const Vec3& centre, double limitDegrees);
std::optional<PlanePoint> Project(const Stereographic& map, const Vec3& direction);
// Distance from the centre on the plane of a point `angle` degrees away: 2 tan(angle / 2).
double StereographicRadius(double angleDegrees);

// Points along the great circle through `from` toward `toward`, over `angle`
// degrees (negative: away from `toward`), `steps` + 1 points from `from`.
std::vector<Vec3> GreatCircleArc(const Vec3& from, const Vec3& toward, double angle, int steps);

// The small circle `radius` degrees around `centre`, `steps` + 1 points, the
// last equal to the first.
std::vector<Vec3> SmallCircle(const Vec3& centre, double radiusDegrees, int steps);

// The direction of the sky's zenith at a UT instant (Julian day) from a site
// (latitude, longitude east positive): the horizon is the small circle of
// 90° around it.
Vec3 Zenith(double julianDay, double latitude, double longitude);

// The mean direction of a set of directions and the largest angle (degrees)
// from it to any of them; the mean is (1, 0, 0) for an empty or balanced set.
struct Spread {
  Vec3 centre{1, 0, 0};
  double radius = 0;
};
Spread SpreadOf(const std::vector<Vec3>& directions);

}  // namespace talvine::astro
