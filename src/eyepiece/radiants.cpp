// Tonight's radiants on the chart: each keyed shower's radiant above the
// horizon as a circle of the association's radius, drawn with the chart
// pass's own projection and rotation so that it turns with the stars, its
// code and letter beside it, and the letters' legend in the upper corners.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "eyepiece/eyepiece.h"
#include "platform/display.h"

namespace talvine {

namespace {

constexpr int kRadiantColour = 13;  // the read-out's attribute, dim in the night palette
constexpr int kCirclePoints = 48;   // segments of a radiant's circle

// Text cells the refresh wipes and the horizon leaves free: the chart's
// columns 23–80. The legend stands in the two upper corners, rows 1–5,
// five cells an entry ("p PER"), left from column 23, right to column 80.
constexpr int kFirstChartColumn = 23;
constexpr int kLegendRows = 5;
constexpr int kLegendLeftColumn = 23;
constexpr int kLegendRightColumn = 76;

using astro::kDegree;

// The chart pixel of a point of the sky (degrees), placed as the pass places
// its stars; false below the horizon.
bool ChartPointOf(double raDegrees, double decDegrees, LatitudeTerms latitude,
                  const SkyRotation& rotation, ChartPoint& point) {
  ObjectTerms o;
  o.rightAscension = static_cast<float>(raDegrees * kDegree);
  o.cosRightAscension = std::cos(static_cast<double>(o.rightAscension));
  o.sinRightAscension = std::sin(static_cast<double>(o.rightAscension));
  const auto declination = static_cast<float>(decDegrees * kDegree);
  o.sinDeclination = std::sin(declination);
  o.sinDecSinLat = o.sinDeclination * latitude.sinLatitude;
  o.cosDecCosLat = std::cos(declination) * latitude.cosLatitude;
  return EquatorialToChartReference(rotation.angle, o, latitude, point);
}

// The circle of `radius` degrees round a radiant, segment by segment where
// both ends are above the horizon; the rightmost and leftmost pixels drawn.
void DrawSkyCircle(Platform& pc, const astro::Vec3& centre, double radius, LatitudeTerms latitude,
                   const SkyRotation& rotation, int& leftX, int& rightX) {
  // Two directions square to the centre and to each other.
  const astro::Vec3 pole{0, 0, 1};
  astro::Vec3 u = astro::Normalized(astro::Cross(centre, pole));
  if (astro::Dot(u, u) == 0) u = {1, 0, 0};  // a radiant at the pole
  const astro::Vec3 v = astro::Cross(centre, u);
  const double c = std::cos(radius * kDegree), s = std::sin(radius * kDegree);
  bool havePrevious = false;
  ChartPoint previous;
  for (int i = 0; i <= kCirclePoints; ++i) {
    const double t = 2 * std::numbers::pi * i / kCirclePoints;
    const astro::Vec3 p{c * centre.x + s * (std::cos(t) * u.x + std::sin(t) * v.x),
                        c * centre.y + s * (std::cos(t) * u.y + std::sin(t) * v.y),
                        c * centre.z + s * (std::cos(t) * u.z + std::sin(t) * v.z)};
    double ra = 0, dec = 0;
    astro::VectorToEquatorial(p, ra, dec);
    ChartPoint point;
    const bool up = ChartPointOf(ra, dec, latitude, rotation, point);
    if (up && havePrevious) DrawLine(pc, previous.x, previous.y, point.x, point.y, kRadiantColour);
    if (up) {
      leftX = std::min(leftX, static_cast<int>(point.x));
      rightX = std::max(rightX, static_cast<int>(point.x));
    }
    havePrevious = up;
    previous = point;
  }
}

// The text cells already written in this pass: row, first and last column.
struct CellRun {
  int row, first, last;
};

bool Fits(int row, int column, const std::string& text) {
  return row >= 1 && row <= kTextRows && column >= kFirstChartColumn &&
         column + static_cast<int>(text.size()) - 1 <= kTextColumns;
}

bool Free(const std::vector<CellRun>& written, int row, int first, int last) {
  return std::none_of(written.begin(), written.end(), [&](const CellRun& r) {
    return r.row == row && r.first <= last && first <= r.last;
  });
}

// Text at a cell when all of it lies in the chart's columns, on its row or,
// where another label stands, on the nearest free row below or above.
void WriteInChart(Platform& pc, std::vector<CellRun>& written, int row, int column,
                  const std::string& text) {
  const int last = column + static_cast<int>(text.size()) - 1;
  for (const int shift : {0, 1, -1, 2, -2}) {
    const int r = row + shift;
    if (!Fits(r, column, text) || !Free(written, r, column, last)) continue;
    SetTextCursor(pc, r, column);
    WriteText(pc, text);
    written.push_back({r, column, last});
    return;
  }
}

std::string LegendEntry(const ShowerKey& k) { return std::string(1, k.letter) + " " + k.code; }

// Sporadic first, then the showers as they chose their letters.
void DrawLegend(Platform& pc, const std::vector<ShowerKey>& keys, std::vector<CellRun>& written) {
  std::vector<const ShowerKey*> order;
  for (const ShowerKey& k : keys)
    if (k.code == astro::kSporadicCode) order.push_back(&k);
  for (const ShowerKey& k : keys)
    if (k.code != astro::kSporadicCode) order.push_back(&k);
  for (std::size_t i = 0; i < order.size() && i < 2 * kLegendRows; ++i) {
    const int row = static_cast<int>(i % kLegendRows) + 1;
    const std::string entry = LegendEntry(*order[i]);
    const int column = i < kLegendRows ? kLegendLeftColumn
                                       : kLegendRightColumn + 5 - static_cast<int>(entry.size());
    WriteInChart(pc, written, row, column, entry);
  }
}

}  // namespace

void DrawRadiants(Platform& pc, const std::vector<astro::Shower>& table,
                  const std::vector<ShowerKey>& keys, LatitudeTerms latitude,
                  const SkyRotation& rotation, double julianDay) {
  SetTextColour(pc, kRadiantColour);
  std::vector<CellRun> written;
  DrawLegend(pc, keys, written);  // first: the labels make way for it
  for (const ShowerKey& k : keys) {
    const auto shower = std::find_if(table.begin(), table.end(),
                                     [&k](const astro::Shower& s) { return s.code == k.code; });
    if (shower == table.end()) continue;  // sporadic
    const auto radiant = astro::RadiantAt(*shower, table, julianDay);
    if (!radiant) continue;
    ChartPoint centre;
    if (!ChartPointOf(radiant->ra, radiant->dec, latitude, rotation, centre)) continue;
    // The association's radius at its smallest, for a meteor near the radiant.
    const double radius = astro::OptimumRadiantDiameter(0) / 2 + radiant->widening;
    int leftX = centre.x, rightX = centre.x;
    DrawSkyCircle(pc, astro::UnitVector(radiant->ra, radiant->dec), radius, latitude, rotation,
                  leftX, rightX);
    // Code and letter on the centre's row, right of the circle, else left of it.
    const std::string label = k.code + " " + std::string(1, k.letter);
    const int row = centre.y / kCellHeight + 1;
    int column = (rightX + 4) / kCellWidth + 2;
    if (column + static_cast<int>(label.size()) - 1 > kTextColumns)
      column = (leftX - 4) / kCellWidth + 1 - static_cast<int>(label.size());
    WriteInChart(pc, written, row, column, label);
  }
}

}  // namespace talvine
