// Drawing with Cairo. Each picture is one routine over a Cairo context and a
// box, so the same drawing goes to PNG, SVG and the PDF's pages. Colours
// differ in lightness as well as hue, so that a grey print keeps them apart.
#include "report/drawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "chart/chart.h"
#include "report/fonts.h"
#include "report/imo_csv.h"

namespace talvine::report {

namespace {

using astro::kDegree;
constexpr const char* kFont = kSansFamily;
constexpr const char* kMonoFont = kMonoFamily;

struct Colour {
  double r, g, b;
};

// Showers in the order of the night's codes, then sporadic meteors in grey.
constexpr Colour kShowerColours[] = {
    {0.11, 0.23, 0.55},  // dark blue
    {0.90, 0.62, 0.00},  // orange, light
    {0.00, 0.55, 0.40},  // green, middle
    {0.80, 0.47, 0.65},  // pink, light-middle
    {0.34, 0.71, 0.91},  // sky blue, light
    {0.55, 0.27, 0.07},  // brown, dark
};
constexpr Colour kSporadicColour = {0.55, 0.55, 0.55};
constexpr Colour kInk = {0.0, 0.0, 0.0};
constexpr Colour kFaint = {0.82, 0.82, 0.82};

Colour ColourOf(const NightAnalysis& night, const std::string& code) {
  if (code == kSporadicCode) return kSporadicColour;
  const auto it = std::find(night.codes.begin(), night.codes.end(), code);
  const auto index = static_cast<std::size_t>(it - night.codes.begin());
  return kShowerColours[index % std::size(kShowerColours)];
}

void SetColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void Text(cairo_t* cr, double x, double y, const std::string& text, double size,
          double alignX = 0, bool bold = false, const char* font = kFont) {
  SelectReportFont(cr, font, bold);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_move_to(cr, x - alignX * e.x_advance, y);
  cairo_show_text(cr, text.c_str());
}

// A tick of the time axis, local clock: HH:MM, or HH:MM:SS when intervals
// are shorter than ten minutes.
std::string AxisTickTime(double localSeconds, bool seconds) {
  const CivilTime t = CivilFromSeconds(std::round(localSeconds));
  char text[16];
  if (seconds) std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  else std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
  return text;
}

// A step of 1, 2 or 5 × 10^k giving about `ticks` divisions of `top`.
double NiceStep(double top, int ticks) {
  const double raw = std::max(top / ticks, 1e-9);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) return m * power;
  return 10 * power;
}

// ---------------------------------------------------------------------------
// The rate profile

void DrawRateProfile(cairo_t* cr, double width, double height, const NightAnalysis& night) {
  SetColour(cr, {1, 1, 1});
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  const double left = 60, right = width - (night.options.lm && !night.mainCode.empty() ? 70 : 20);
  const double top = 40, bottom = height - 80;
  SetColour(cr, kInk);
  Text(cr, width / 2, 24, "Meteors per interval (" + ShortNumber(night.options.periodMinutes, 1) +
                              " min), local time", 15, 0.5, true);

  // The time axis spans all sessions; counts per interval are stacked.
  double first = 0, last = 1, offset = 0, maxCount = 1, maxZhr = 0;
  if (!night.sessions.empty()) {
    first = night.sessions.front().start;
    last = night.sessions.front().end;
    offset = night.sessions.front().startLocal - night.sessions.front().start;
  }
  const bool unassigned = night.options.countOnlyCode.empty();
  for (const SessionAnalysis& s : night.sessions) {
    first = std::min(first, s.start);
    last = std::max(last, s.end);
    for (const Interval& i : s.intervals) {
      int n = unassigned ? i.countOnly : 0;
      for (const std::string& code : night.codes) n += i.Number(code, night.options.countOnlyCode);
      maxCount = std::max(maxCount, static_cast<double>(n));
      if (!night.mainCode.empty())
        if (const auto z = i.zhr.at(night.mainCode)) maxZhr = std::max(maxZhr, *z);
    }
  }
  if (last <= first) last = first + 60;
  const auto X = [&](double t) { return left + (right - left) * (t - first) / (last - first); };
  const double countStep = std::max(1.0, NiceStep(maxCount, 5));  // whole meteors
  const double countTop = std::ceil(maxCount / countStep) * countStep;
  const auto Y = [&](double n) { return bottom - (bottom - top) * n / countTop; };

  // Grid and left scale.
  cairo_set_line_width(cr, 1);
  for (double v = 0; v <= countTop + 1e-9; v += countStep) {
    SetColour(cr, kFaint);
    cairo_move_to(cr, left, Y(v));
    cairo_line_to(cr, right, Y(v));
    cairo_stroke(cr);
    SetColour(cr, kInk);
    Text(cr, left - 6, Y(v) + 4, ShortNumber(v, 1), 11, 1);
  }
  cairo_save(cr);
  cairo_translate(cr, 16, (top + bottom) / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  Text(cr, 0, 0, "meteors", 12, 0.5);
  cairo_restore(cr);

  // Bars: one stack per interval.
  for (const SessionAnalysis& s : night.sessions) {
    for (const Interval& i : s.intervals) {
      const double x0 = X(i.start) + 1.5, x1 = std::max(X(i.end) - 1.5, x0 + 1);
      double base = 0;
      for (const std::string& code : night.codes) {
        const int n = i.Number(code, night.options.countOnlyCode);
        if (n == 0) continue;
        SetColour(cr, ColourOf(night, code));
        cairo_rectangle(cr, x0, Y(base + n), x1 - x0, Y(base) - Y(base + n));
        cairo_fill(cr);
        base += n;
      }
      if (unassigned && i.countOnly > 0) {
        // Count-only meteors, shower unknown: an outlined, hatched block.
        const double y0 = Y(base + i.countOnly), y1 = Y(base);
        SetColour(cr, {1, 1, 1});
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_fill_preserve(cr);
        SetColour(cr, kInk);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
        for (double d = -(y1 - y0); d < x1 - x0; d += 6) {
          cairo_move_to(cr, x0 + d, y1);
          cairo_line_to(cr, x0 + d + (y1 - y0), y0);
        }
        cairo_set_line_width(cr, 0.7);
        cairo_stroke(cr);
        cairo_restore(cr);
        cairo_set_line_width(cr, 1);
      }
    }
  }

  // Time axis: ticks at interval starts, local clock.
  SetColour(cr, kInk);
  cairo_move_to(cr, left, bottom);
  cairo_line_to(cr, right, bottom);
  cairo_stroke(cr);
  double lastLabel = -1e9;
  for (const SessionAnalysis& s : night.sessions) {
    std::vector<double> marks;
    for (const Interval& i : s.intervals) marks.push_back(i.start);
    marks.push_back(s.end);
    for (double t : marks) {
      cairo_move_to(cr, X(t), bottom);
      cairo_line_to(cr, X(t), bottom + 5);
      cairo_stroke(cr);
      const bool seconds = night.options.periodMinutes < 10;
      if (X(t) - lastLabel < (seconds ? 60 : 42)) continue;
      Text(cr, X(t), bottom + 18, AxisTickTime(t + offset, seconds), 11, 0.5);
      lastLabel = X(t);
    }
  }

  // The main shower's ZHR, a line with its own scale on the right.
  if (night.options.lm && !night.mainCode.empty()) {
    const double zhrStep = NiceStep(std::max(maxZhr, 1.0), 5);
    const double zhrTop = std::ceil(std::max(maxZhr, 1.0) / zhrStep) * zhrStep;
    const auto Z = [&](double z) { return bottom - (bottom - top) * z / zhrTop; };
    SetColour(cr, kInk);
    for (double v = 0; v <= zhrTop + 1e-9; v += zhrStep)
      Text(cr, right + 6, Z(v) + 4, ShortNumber(v, 1), 11);
    cairo_save(cr);
    cairo_translate(cr, width - 12, (top + bottom) / 2);
    cairo_rotate(cr, std::numbers::pi / 2);
    Text(cr, 0, 0, "ZHR " + night.mainCode, 12, 0.5);
    cairo_restore(cr);
    cairo_set_line_width(cr, 2);
    for (const SessionAnalysis& s : night.sessions) {
      bool drawing = false;
      for (const Interval& i : s.intervals) {
        const auto z = i.zhr.at(night.mainCode);
        const double x = X((i.start + i.end) / 2);
        if (!z) {
          drawing = false;
          continue;
        }
        if (drawing) cairo_line_to(cr, x, Z(*z));
        else cairo_move_to(cr, x, Z(*z));
        drawing = true;
      }
      cairo_stroke(cr);
      for (const Interval& i : s.intervals) {
        if (const auto z = i.zhr.at(night.mainCode)) {
          cairo_new_sub_path(cr);
          cairo_arc(cr, X((i.start + i.end) / 2), Z(*z), 4, 0, 2 * std::numbers::pi);
          SetColour(cr, {1, 1, 1});
          cairo_fill_preserve(cr);
          SetColour(cr, kInk);
          cairo_stroke(cr);
        }
      }
    }
    cairo_set_line_width(cr, 1);
  }

  // Legend under the axis.
  double lx = left;
  const double ly = height - 30;
  auto legendBox = [&](const std::string& label, const Colour& c, bool hatched) {
    SetColour(cr, c);
    cairo_rectangle(cr, lx, ly - 10, 14, 12);
    cairo_fill(cr);
    if (hatched) {
      SetColour(cr, kInk);
      cairo_rectangle(cr, lx, ly - 10, 14, 12);
      cairo_stroke(cr);
    }
    SetColour(cr, kInk);
    Text(cr, lx + 19, ly, label, 12);
    lx += 30 + 8 * label.size();
  };
  for (const std::string& code : night.codes) legendBox(code, ColourOf(night, code), false);
  if (unassigned) legendBox("counted without position", {1, 1, 1}, true);
  if (night.options.lm && !night.mainCode.empty()) {
    SetColour(cr, kInk);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, lx, ly - 4);
    cairo_line_to(cr, lx + 20, ly - 4);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
    Text(cr, lx + 26, ly, "ZHR " + night.mainCode + " (lm " + ShortNumber(*night.options.lm, 2) + ")", 12);
  } else if (!night.options.lm) {
    SetColour(cr, kInk);
    Text(cr, lx, ly, "(no ZHR: --lm not given)", 12);
  }
}

// ---------------------------------------------------------------------------
// The sky map: stereographic, centred on the zenith at the middle of the
// watch, north up and east left, the horizon a circle of radius `radius`.

struct SkyProjection {
  double julianDay = 0, latitude = 0, longitude = 0;
  double cx = 0, cy = 0, radius = 1;
};

// False when the point is more than `below` degrees under the horizon.
bool Project(const SkyProjection& p, double ra, double dec, double& x, double& y, double below = 0) {
  const Horizontal h = EquatorialToHorizontalDeg(ra, dec, p.julianDay, p.latitude, p.longitude);
  if (h.altitude < -below) return false;
  const double zenith = (90.0 - h.altitude) * kDegree;
  const double r = p.radius * std::tan(zenith / 2);  // tan 45° = 1 on the horizon
  x = p.cx - r * std::sin(h.azimuth * kDegree);
  y = p.cy - r * std::cos(h.azimuth * kDegree);
  return true;
}

// A path along the sky through vectors, broken where it leaves the map.
void SkyPath(cairo_t* cr, const SkyProjection& p, const std::vector<Vec3>& points) {
  bool drawing = false;
  for (const Vec3& v : points) {
    double ra, dec, x, y;
    VectorToEquatorial(v, ra, dec);
    if (!Project(p, ra, dec, x, y, 5)) {
      drawing = false;
      continue;
    }
    if (drawing) cairo_line_to(cr, x, y);
    else cairo_move_to(cr, x, y);
    drawing = true;
  }
}

// Points along the great circle from `from`, away from `toward` when
// `angle` < 0, over |angle| degrees.
std::vector<Vec3> GreatCircleArc(const Vec3& from, const Vec3& toward, double angle, int steps) {
  const Vec3 pole = Normalized(Cross(from, toward));
  const Vec3 tangent = Cross(pole, from);  // from → toward
  std::vector<Vec3> points;
  for (int k = 0; k <= steps; ++k) {
    const double a = angle * kDegree * k / steps;
    points.push_back({from.x * std::cos(a) + tangent.x * std::sin(a),
                      from.y * std::cos(a) + tangent.y * std::sin(a),
                      from.z * std::cos(a) + tangent.z * std::sin(a)});
  }
  return points;
}

std::vector<Vec3> SkyCircle(const Vec3& centre, double radiusDegrees, int steps) {
  const Vec3 other = std::fabs(centre.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  const Vec3 u = Normalized(Cross(centre, other));
  const Vec3 w = Cross(centre, u);
  const double c = std::cos(radiusDegrees * kDegree), s = std::sin(radiusDegrees * kDegree);
  std::vector<Vec3> points;
  for (int k = 0; k <= steps; ++k) {
    const double a = 2 * std::numbers::pi * k / steps;
    points.push_back({centre.x * c + s * (u.x * std::cos(a) + w.x * std::sin(a)),
                      centre.y * c + s * (u.y * std::cos(a) + w.y * std::sin(a)),
                      centre.z * c + s * (u.z * std::cos(a) + w.z * std::sin(a))});
  }
  return points;
}

// An arrow's shaft and head as paths; the caller strokes or fills them, so
// that many arrows of one colour make one path each in the SVG and PDF.
void ArrowShaft(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
}
void ArrowHead(cairo_t* cr, double x0, double y0, double x1, double y1) {
  const double a = std::atan2(y1 - y0, x1 - x0), head = 8;
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x1 - head * std::cos(a - 0.4), y1 - head * std::sin(a - 0.4));
  cairo_line_to(cr, x1 - head * std::cos(a + 0.4), y1 - head * std::sin(a + 0.4));
  cairo_close_path(cr);
}
void Arrow(cairo_t* cr, double x0, double y0, double x1, double y1) {
  ArrowShaft(cr, x0, y0, x1, y1);
  cairo_stroke(cr);
  ArrowHead(cr, x0, y0, x1, y1);
  cairo_fill(cr);
}

void DrawSkyMap(cairo_t* cr, double width, double height, const NightAnalysis& night,
                const std::vector<Star>& stars) {
  SetColour(cr, {1, 1, 1});
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  SkyProjection p;
  p.julianDay = JulianDay(night.middle);
  if (!night.sessions.empty()) {
    p.latitude = night.sessions.front().site.latitude;
    p.longitude = night.sessions.front().site.longitude;
  }
  const double legendHeight = 90;
  p.radius = std::min(width, height - legendHeight) / 2 - 30;
  p.cx = width / 2;
  p.cy = 30 + p.radius;

  // Horizon, altitude circles, cardinal points.
  cairo_save(cr);
  cairo_arc(cr, p.cx, p.cy, p.radius, 0, 2 * std::numbers::pi);
  cairo_clip(cr);
  SetColour(cr, kFaint);
  cairo_set_line_width(cr, 1);
  for (double alt : {30.0, 60.0}) {
    cairo_arc(cr, p.cx, p.cy, p.radius * std::tan((90 - alt) * kDegree / 2), 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
  }
  // Stars by magnitude.
  SetColour(cr, kInk);
  for (const Star& s : stars) {
    double x, y;
    if (!Project(p, s.ra, s.dec, x, y)) continue;
    const double r = std::max(0.6, 3.2 - 0.55 * s.magnitude) * p.radius / 400;
    if (r < 1.0) {
      // A faint star is a dot a pixel wide: a square draws the same and
      // writes a quarter of the numbers into the SVG and PDF.
      cairo_rectangle(cr, x - r, y - r, 2 * r, 2 * r);
    } else {
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
    }
  }
  cairo_fill(cr);
  // Active radiants: circles of their association size (the optimum
  // diameter near the radiant, widened for the antihelion source).
  cairo_set_line_width(cr, 1.5);
  for (const Radiant& r : night.radiantsAtMiddle) {
    double x, y;
    if (!Project(p, r.ra, r.dec, x, y)) continue;
    SetColour(cr, r.shower->code == night.mainCode || std::count(night.codes.begin(), night.codes.end(), r.shower->code)
                      ? ColourOf(night, r.shower->code) : Colour{0.45, 0.45, 0.45});
    SkyPath(cr, p, SkyCircle(UnitVector(r.ra, r.dec), OptimumRadiantDiameter(0) / 2 + r.widening, 72));
    cairo_stroke(cr);
    Text(cr, x, y + 4, r.shower->code, 11, 0.5, true);
  }
  // Meteors, shower by shower (sporadic first, underneath): dashed backward
  // extensions to the radiant, then the arrows.
  std::vector<std::string> drawingOrder = night.codes;
  std::rotate(drawingOrder.rbegin(), drawingOrder.rbegin() + 1, drawingOrder.rend());
  for (const std::string& code : drawingOrder) {
    SetColour(cr, ColourOf(night, code));
    std::vector<std::array<double, 4>> arrows;
    for (const SessionAnalysis& s : night.sessions) {
      for (const PlottedMeteor& m : s.meteors) {
        if (m.code != code) continue;
        if (code != kSporadicCode)
          SkyPath(cr, p, GreatCircleArc(m.trail.begin, m.trail.end, -m.fit.distance, 8));
        double x0, y0, x1, y1;
        if (Project(p, m.raBegin, m.decBegin, x0, y0, 10) && Project(p, m.raEnd, m.decEnd, x1, y1, 10))
          arrows.push_back({x0, y0, x1, y1});
      }
    }
    const double dashes[] = {4, 4};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, 2.2);
    for (const auto& a : arrows) ArrowShaft(cr, a[0], a[1], a[2], a[3]);
    cairo_stroke(cr);
    for (const auto& a : arrows) ArrowHead(cr, a[0], a[1], a[2], a[3]);
    cairo_fill(cr);
  }
  // Significant radiants of the trails themselves.
  for (const PeakWithShower& ps : night.peaks) {
    if (!ps.peak.significant) continue;
    double x, y;
    if (!Project(p, ps.peak.ra, ps.peak.dec, x, y, 20)) continue;
    SetColour(cr, kInk);
    cairo_set_line_width(cr, 2.5);
    cairo_move_to(cr, x - 9, y - 9);
    cairo_line_to(cr, x + 9, y + 9);
    cairo_move_to(cr, x - 9, y + 9);
    cairo_line_to(cr, x + 9, y - 9);
    cairo_stroke(cr);
    Text(cr, x + 11, y - 8, std::to_string(ps.peak.count), 12, 0, true);
  }
  cairo_restore(cr);

  SetColour(cr, kInk);
  cairo_set_line_width(cr, 1.5);
  cairo_arc(cr, p.cx, p.cy, p.radius, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  Text(cr, p.cx, p.cy - p.radius - 8, "N", 16, 0.5, true);
  Text(cr, p.cx, p.cy + p.radius + 20, "S", 16, 0.5, true);
  Text(cr, p.cx - p.radius - 8, p.cy + 6, "E", 16, 1, true);
  Text(cr, p.cx + p.radius + 8, p.cy + 6, "W", 16, 0, true);
  const CivilTime ut = CivilFromSeconds(std::round(night.middle));
  char when[64];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d UT", ut.year, ut.month, ut.day, ut.hour, ut.minute);
  Text(cr, 12, 22, std::string("Sky at ") + when, 13, 0, true);

  // Legend.
  double lx = 20, ly = height - legendHeight + 28;
  for (const std::string& code : night.codes) {
    SetColour(cr, ColourOf(night, code));
    cairo_set_line_width(cr, 2.2);
    Arrow(cr, lx, ly - 4, lx + 26, ly - 4);
    SetColour(cr, kInk);
    Text(cr, lx + 32, ly, code, 13);
    lx += 80;
  }
  lx = 20;
  ly += 26;
  SetColour(cr, kInk);
  const double dashes[] = {4, 4};
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, lx, ly - 4);
  cairo_line_to(cr, lx + 26, ly - 4);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  Text(cr, lx + 32, ly, "back to its radiant", 12);
  lx += 180;
  cairo_new_sub_path(cr);
  cairo_arc(cr, lx + 8, ly - 4, 8, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  Text(cr, lx + 22, ly, "active radiant (" + ShortNumber(OptimumRadiantDiameter(0), 0) + "\xC2\xB0)", 12);
  lx += 190;
  cairo_set_line_width(cr, 2.5);
  cairo_move_to(cr, lx + 2, ly - 10);
  cairo_line_to(cr, lx + 14, ly + 2);
  cairo_move_to(cr, lx + 2, ly + 2);
  cairo_line_to(cr, lx + 14, ly - 10);
  cairo_stroke(cr);
  Text(cr, lx + 22, ly, "radiant found in the trails", 12);
}

void Check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + what + ": " + cairo_status_to_string(status));
}

template <typename Draw>
void WritePngAndSvg(const std::string& path, int width, int height, Draw draw) {
  cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(png);
  draw(cr, width, height);
  cairo_destroy(cr);
  const cairo_status_t pngStatus = cairo_surface_write_to_png(png, (path + ".png").c_str());
  cairo_surface_destroy(png);
  Check(pngStatus, path + ".png");

  cairo_surface_t* svg = cairo_svg_surface_create((path + ".svg").c_str(), width, height);
  cr = cairo_create(svg);
  draw(cr, width, height);
  cairo_destroy(cr);
  cairo_surface_finish(svg);
  const cairo_status_t svgStatus = cairo_surface_status(svg);
  cairo_surface_destroy(svg);
  Check(svgStatus, path + ".svg");
}

constexpr int kRatesWidth = 1000, kRatesHeight = 560;
constexpr int kSkyWidth = 900, kSkyHeight = 990;

}  // namespace

std::vector<Star> ParseStars(std::string_view text) {
  std::vector<Star> stars;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 14) continue;
    const CatalogueLine c = ParseCatalogueLine(line);
    stars.push_back({15.0 * (c.hours + c.minutes / 60.0 + c.seconds / 3600.0),
                     c.degrees + c.arcminutes / 60.0, c.magnitude / 100.0});
  }
  return stars;
}

void WriteRateProfile(const NightAnalysis& night, const std::string& path) {
  WritePngAndSvg(path, kRatesWidth, kRatesHeight,
                 [&](cairo_t* cr, double w, double h) { DrawRateProfile(cr, w, h, night); });
}

void WriteSkyMap(const NightAnalysis& night, const std::vector<Star>& stars, const std::string& path) {
  WritePngAndSvg(path, kSkyWidth, kSkyHeight,
                 [&](cairo_t* cr, double w, double h) { DrawSkyMap(cr, w, h, night, stars); });
}

void WriteReportPdf(const NightAnalysis& night, const std::vector<Star>& stars,
                    const std::vector<std::string>& summaryLines, const std::string& path) {
  constexpr double kPageWidth = 595.28, kPageHeight = 841.89;  // A4, points
  constexpr double kMargin = 36;
  cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(pdf);

  // Page 1: the summary, as many lines as fit above the rate profile.
  const double chartWidth = kPageWidth - 2 * kMargin;
  const double chartHeight = chartWidth * kRatesHeight / kRatesWidth;
  const double textBottom = kPageHeight - kMargin - chartHeight - 12;
  const double lineHeight = 9.2;
  const auto fitting = static_cast<std::size_t>((textBottom - kMargin) / lineHeight);
  SetColour(cr, kInk);
  for (std::size_t k = 0; k < summaryLines.size() && k < fitting; ++k) {
    const bool more = k + 1 == fitting && summaryLines.size() > fitting;
    Text(cr, kMargin, kMargin + lineHeight * (k + 1),
         more ? "… (the whole table is in summary.txt and imo-rates.csv)" : summaryLines[k], 7.2,
         0, false, kMonoFont);
  }
  cairo_save(cr);
  cairo_translate(cr, kMargin, kPageHeight - kMargin - chartHeight);
  cairo_scale(cr, chartWidth / kRatesWidth, chartHeight / kRatesHeight);
  DrawRateProfile(cr, kRatesWidth, kRatesHeight, night);
  cairo_restore(cr);
  cairo_show_page(cr);

  // Page 2: the sky map, as wide as the page allows.
  const double scale = std::min(chartWidth / kSkyWidth, (kPageHeight - 2 * kMargin) / kSkyHeight);
  cairo_save(cr);
  cairo_translate(cr, (kPageWidth - kSkyWidth * scale) / 2, kMargin);
  cairo_scale(cr, scale, scale);
  DrawSkyMap(cr, kSkyWidth, kSkyHeight, night, stars);
  cairo_restore(cr);
  cairo_show_page(cr);

  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  const cairo_status_t status = cairo_surface_status(pdf);
  cairo_surface_destroy(pdf);
  Check(status, path);
}

}  // namespace talvine::report
