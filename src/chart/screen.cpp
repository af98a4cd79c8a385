// The watch screen's fixed furniture: the panel frame and title on the
// left, the chart background on the right, the horizon ellipse over each
// finished chart, and the night and day palettes.
#include <cstdint>
#include <string>

#include "chart/chart.h"
#include "platform/display.h"
#include "identity.h"

namespace talvine {

namespace {

// The outline is drawn as a circle of the horizon's radius across, squeezed
// to 233 × 0.745 ≈ 174 pixels down.
constexpr float kHorizonAspect = 0.745f;

struct PaletteEntry {
  int attribute;
  int colour;  // display colour 0–63
};

// Set in this order; attribute 2 keeps what it has.
constexpr PaletteEntry kNightPalette[] = {
    {0, 0},  {1, 0},   {3, 3},   {4, 0},   {5, 5},   {6, 6},   {7, 20}, {8, 32},
    {9, 9},  {10, 32}, {11, 11}, {12, 12}, {13, 20}, {14, 14}, {15, 36},
};

// Over the standard palette.
constexpr PaletteEntry kDayPalette[] = {{0, 24}, {1, 0}, {13, 31}};

}  // namespace

void ApplyPalette(Platform& pc, bool night) {
  if (night) {
    for (const PaletteEntry& e : kNightPalette) SetPaletteEntry(pc, e.attribute, e.colour);
  } else {
    ResetPalette(pc);
    for (const PaletteEntry& e : kDayPalette) SetPaletteEntry(pc, e.attribute, e.colour);
  }
}

void DrawChartScreen(Platform& pc) {
  DrawLine(pc, 0, 0, 639, 349, 0, LineShape::FilledBox);    // page background
  DrawLine(pc, 0, 28, 160, 28, 4);                          // rule under the title
  DrawLine(pc, 161, 0, 639, 349, 1, LineShape::FilledBox);  // chart background
  SetTextColour(pc, 10);
  SetTextCursor(pc, 1, 2);
  WriteText(pc, kCreditTitle);
  SetTextCursor(pc, 2, 5);
  WriteText(pc, std::string(kProgramName) + " v" + std::string(kProgramVersion));
  DrawLine(pc, 0, 0, 160, 349, 4, LineShape::Box);  // panel frame
}

void DrawHorizonOutline(Platform& pc) {
  SetScreenMode(pc, ScreenMode::Graphics, 1, 0);
  DrawCircle(pc, kZenithX, kZenithY, kHorizonRadiusX, 8, kHorizonAspect);
}

}  // namespace talvine
