// The sky chart: the table of stars and stored meteor trails, the catalogue
// loader, object-by-object plotting on the drawing page, and the chart
// screen's furniture and palettes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sky/sky.h"

namespace talvine {

struct Platform;

// The chart's rectangle on the screen, pixels, edges included: what the
// refresh wipes and where the pointer is held while a meteor is plotted.
constexpr int kChartLeft = 173;
constexpr int kChartTop = 0;
constexpr int kChartRight = 639;
constexpr int kChartBottom = 349;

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
  // Cosine and sine of rightAscension, written with it by SetRightAscension,
  // so that a chart pass needs no per-object sine or cosine.
  std::array<double, kObjectSlots> cosRightAscension{};
  std::array<double, kObjectSlots> sinRightAscension{};
};

// A slot's right ascension (radians) with its cosine and sine.
void SetRightAscension(SkyObjectTable& table, int slot, float rightAscension);
ObjectTerms ObjectTermsOf(const SkyObjectTable& table, int slot);

// One catalogue line's fields: "HHMMSS±DDMMmmm" (magnitude in hundredths).
struct CatalogueLine {
  std::int16_t hours = 0, minutes = 0, seconds = 0;
  std::int16_t degrees = 0, arcminutes = 0;
  std::int16_t magnitude = 0;  // hundredths
};
CatalogueLine ParseCatalogueLine(std::string_view line);
std::int16_t MagnitudeClass(std::int16_t magnitudeHundredths);  // 0–5

// The ring of the last 50 stored trails: the next pair to overwrite, and
// whether stored trails are drawn.
struct TrailRing {
  std::int16_t nextPair = 0;      // 0–49
  std::int16_t visible = -1;      // −1 drawn, 0 hidden
};

// Reads the 2000 stars of "yalesta.txt" (the working folder first, then each
// of `folders`) as file 1 and empties the trail slots.
void LoadStarCatalogue(Platform& pc, SkyObjectTable& table, LatitudeTerms latitude,
                       const std::vector<std::string>& folders);
void ApplyPalette(Platform& pc, bool night);
void DrawChartScreen(Platform& pc);  // frame, title and chart background, active page
// One slot drawn on page 1 for the pass's rotation of the sky.
void PlotObject(Platform& pc, const SkyObjectTable& table, LatitudeTerms latitude,
                const SkyRotation& rotation, int slot);
void DrawHorizonOutline(Platform& pc);  // the horizon ellipse on page 1

// Stored trails, radians. Nothing here draws; the next chart pass shows them.
void StoreTrail(SkyObjectTable& table, TrailRing& ring, LatitudeTerms latitude,
                float startRightAscension, float startDeclination, float endRightAscension,
                float endDeclination);
void ClearTrails(SkyObjectTable& table, TrailRing& ring);
void HideTrails(SkyObjectTable& table, TrailRing& ring);
void ShowTrails(SkyObjectTable& table, TrailRing& ring);

}  // namespace talvine
