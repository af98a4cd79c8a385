// Sky time and coordinates: the clock reading, the local sidereal time, and
// the geometry between equatorial coordinates, the horizon and chart pixels.
//
// Angles are radians unless named otherwise. Azimuth: 0 north, π/2 east,
// π south, 3π/2 west. Altitude: 0 on the horizon, π/2 at the zenith.
// The chart: zenith at pixel (406, 174), horizon an ellipse of radii 233
// (across) and 174 (down); north up, east LEFT.
#pragma once

#include <cstdint>

#include "sky/site.h"

namespace talvine {

struct Platform;

// Angle constants, single precision, used as written.
constexpr float kPi = 3.141593f;
constexpr float kTwoPi = 6.283186f;
constexpr float kHalfPi = 1.5707965f;
constexpr float kTwoOverPi = 0.6366198f;

// The local date and time of day as read from the clock texts, in this order.
struct ClockReading {
  float day = 0, month = 0, year = 0;      // 1–31, 1–12, with century
  float hour = 0, minute = 0, second = 0;  // 0–23, 0–59, 0–59
};

// The chart's zenith and horizon, pixels: the horizon is an ellipse of these
// radii round the zenith.
constexpr int kZenithX = 406;
constexpr int kZenithY = 174;
constexpr int kHorizonRadiusX = 233;
constexpr int kHorizonRadiusY = 174;

// The site's latitude as the sky routines use it, single precision.
struct LatitudeTerms {
  float radians = 0;
  float sinLatitude = 0;
  float cosLatitude = 0;
};
// From degrees (north positive): degrees × 6.283186 / 360, then sine and cosine.
LatitudeTerms LatitudeTermsOf(float latitudeDegrees);

// A pixel of the graphics screen: column and row.
struct ChartPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// Reads the time text then the date text of one clock sample.
ClockReading ReadClock(Platform& pc);

// Local sidereal time in hours, in (0, 24], for a local date and time, the
// site longitude (degrees, east positive) and the time offset (hours, local
// minus universal). Any hour, minute or second value is accepted (a second
// of 60 is the next minute).
float ComputeLocalSiderealTime(float day, float month, float year, float hour, float minute,
                               float second, float longitude, float timeOffset);

// The same for a clock reading at the watch's site, `laterSeconds` after it.
float SiderealTimeOfReading(const SiteSettings& site, const ClockReading& reading,
                            float laterSeconds = 0);

// The chart's rotation for a sidereal time: hours × π / 12 in single
// precision, radians.
float ChartSiderealAngle(float siderealHours);

float ArcSin(float x);  // −π/2 … π/2; arguments at or beyond ±1 are guarded
float ArcCos(float x);  // 0 … π

// Altitude and azimuth of an object from its hour angle (sidereal time minus
// right ascension, radians, any range) and its precomputed declination terms.
// Returns false, leaving altitude and azimuth untouched, when the object is
// not above the horizon (sin altitude ≤ 0).
bool EquatorialToHorizontal(float hourAngle, float sinDeclination, float sinDecSinLat,
                            float cosDecCosLat, float sinLatitude, float cosLatitude,
                            float& altitude, float& azimuth);

// Zenithal equidistant projection: offsets (u right, v up, 1 on the horizon)
// and the pixel.
void HorizontalToChart(float altitude, float azimuth, float& u, float& v, ChartPoint& point);

// The sky's rotation for one chart pass: the chart's sidereal angle (radians,
// single precision, as ChartSiderealAngle gives it) with its cosine and sine,
// taken once per pass.
struct SkyRotation {
  float angle = 0;
  double cosAngle = 1;
  double sinAngle = 0;
};
SkyRotation SkyRotationOf(float siderealAngle);

// What the chart keeps of one object: its right ascension (radians) with the
// cosine and sine of that single-precision value, and its declination terms
// for the site's latitude.
struct ObjectTerms {
  float rightAscension = 0;
  double cosRightAscension = 1;
  double sinRightAscension = 0;
  float sinDeclination = 0;
  float sinDecSinLat = 0;
  float cosDecCosLat = 0;
};

// The object's chart pixel for a pass, by EquatorialToHorizontal then
// HorizontalToChart at the hour angle (rotation angle − right ascension,
// single precision). False, leaving the point untouched, below the horizon.
bool EquatorialToChartReference(float siderealAngle, const ObjectTerms& object,
                                LatitudeTerms latitude, ChartPoint& point);

enum class Placement {
  BelowHorizon,       // on or below the horizon: nothing to draw
  Placed,             // placed from the pass's rotation, without per-object sines
  PlacedByReference,  // too near a rounding edge: EquatorialToChartReference placed it
};
// The same pixel as EquatorialToChartReference, always, without a call to a
// trigonometric function: the horizon test and every single-precision value
// up to the azimuth's cosine are the reference's own; the altitude comes
// from a table, the azimuth's sine and cosine from that cosine; and where
// the result lies within 1/256 pixel of a rounding edge (the reference's own
// rounding moves it by under 1/7000 pixel) the reference decides.
Placement EquatorialToChart(const SkyRotation& rotation, const ObjectTerms& object,
                            LatitudeTerms latitude, ChartPoint& point);

std::int16_t ChartPixelX(float u);  // 233 u + 406, nearest, halves to even
std::int16_t ChartPixelY(float v);  // 174 − 174 v, nearest, halves to even
float ChartOffsetX(int x);          // (x − 406) / 233
float ChartOffsetY(int y);          // (174 − y) / 174
float ChartRadius(int x, int y);    // distance from the zenith, horizon units
float ChartAngle(int x, int y);     // polar angle, 0 right (west), π/2 up; −π/2 … 3π/2

// Right ascension (0 … 2π] and declination under a pixel, for a sidereal time
// in hours. Every pixel, inside the horizon or not, gives coordinates.
void PixelToEquatorial(int x, int y, float siderealHours, float sinLatitude,
                       float cosLatitude, float& rightAscension, float& declination);

}  // namespace talvine
