// The sky chart: the table of stars and stored meteor trails, the catalogue
// loader, object-by-object plotting on the drawing page, and the chart
// screen's furniture and palettes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace talvine {

struct Context;

constexpr int kStarCount = 2000;
constexpr int kFirstTrailSlot = 2000;
constexpr int kObjectSlots = 2100;  // 0–1999 stars, 2000–2099 fifty trail pairs
constexpr int kTrailPairs = 50;

// ObjectClass codes. 0–5 are star magnitude classes, brightest first.
constexpr std::int16_t kTrailStart = -1;
constexpr std::int16_t kTrailEnd = -2;
constexpr std::int16_t kHiddenTrailStart = -98;
constexpr std::int16_t kEmptyTrailSlot = -99;

// Everything the chart draws, as parallel arrays indexed by slot.
struct SkyObjectTable {
  std::array<float, kObjectSlots> rightAscension{};  // radians, 0 … 2π
  std::array<float, kObjectSlots> declination{};     // radians, −π/2 … π/2
  std::array<std::int16_t, kObjectSlots> objectClass{};
  std::array<float, kObjectSlots> sinDeclination{};
  std::array<float, kObjectSlots> sinDecSinLat{};
  std::array<float, kObjectSlots> cosDecCosLat{};
};

// One catalogue line's fields: "HHMMSS±DDMMmmm" (magnitude in hundredths).
struct CatalogueLine {
  std::int16_t hours = 0, minutes = 0, seconds = 0;
  std::int16_t degrees = 0, arcminutes = 0;
  std::int16_t magnitude = 0;  // hundredths
};
CatalogueLine ParseCatalogueLine(std::string_view line);
std::int16_t MagnitudeClass(std::int16_t magnitudeHundredths);  // 0–5

// Reads the 2000 stars of "yalesta.txt" (from the working folder, else the
// copy installed beside the program) and empties the trail slots.
void LoadStarCatalogue(Context& cx);
void ApplyPalette(Context& cx);      // night or day, by nightPalette
void DrawChartScreen(Context& cx);   // frame, title and chart background, active page
void PlotObject(Context& cx, int slot);  // one slot on page 1, for chartSiderealAngle
void DrawHorizonOutline(Context& cx);    // the horizon ellipse on page 1

// The ring of the last 50 stored trails (radians).
void StoreTrail(Context& cx, float startRightAscension, float startDeclination,
                float endRightAscension, float endDeclination);
void ClearTrails(Context& cx);
void HideTrails(Context& cx);
void ShowTrails(Context& cx);

}  // namespace talvine
