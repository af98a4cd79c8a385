// One slot of the sky object table drawn on the drawing page (page 1) for
// the current pass's rotation of the sky: a star glyph that grows with its
// brightness, or a stored trail as a line between its two ends.
#include <cstdint>

#include "chart/chart.h"
#include "platform/display.h"
#include "sky/sky.h"

namespace talvine {

namespace {

constexpr int kBright = 15;  // colour attributes
constexpr int kFaint = 7;
constexpr int kFaintest = 8;
constexpr int kTrail = 8;

// The slot's chart pixel when it stands above the horizon.
bool SlotPoint(Platform& pc, const SkyObjectTable& t, LatitudeTerms latitude,
               const SkyRotation& rotation, int slot, ChartPoint& point) {
  if (EquatorialToChart(rotation, ObjectTermsOf(t, slot), latitude, point) ==
      Placement::BelowHorizon)
    return false;
  // Drawing goes to page 1 even when the last drawing (a meteor being
  // plotted) left page 0 active.
  SetScreenMode(pc, ScreenMode::Graphics, 1, 0);
  return true;
}

}  // namespace

void PlotObject(Platform& pc, const SkyObjectTable& table, LatitudeTerms latitude,
                const SkyRotation& rotation, int slot) {
  if (slot < 0 || slot >= kObjectSlots) return;
  ChartPoint p;
  if (!SlotPoint(pc, table, latitude, rotation, slot, p)) return;
  switch (table.objectClass[static_cast<std::size_t>(slot)]) {
    case 5: PlotPoint(pc, p.x, p.y, kFaintest); break;
    case 4: PlotPoint(pc, p.x, p.y, kFaint); break;
    case 3: PlotPoint(pc, p.x, p.y, kBright); break;
    case 2:  // a 2 × 2 block, P at its lower left
      PlotPoint(pc, p.x, p.y, kBright);
      PlotPoint(pc, 1, 0, kBright, true);
      PlotPoint(pc, 0, -1, kBright, true);
      PlotPoint(pc, -1, 0, kBright, true);
      break;
    case 1:
      DrawCircle(pc, p.x, p.y, 1, kBright, 1.0f);
      PlotPoint(pc, p.x, p.y, kBright);
      break;
    case 0:
      DrawCircle(pc, p.x, p.y, 1, kBright, 1.0f);
      DrawCircle(pc, p.x + 1, p.y, 1, kBright, 1.0f);
      break;
    case kTrailStart: {
      // Drawn only when its end (the next slot) is up too.
      ChartPoint end;
      if (slot + 1 < kObjectSlots && SlotPoint(pc, table, latitude, rotation, slot + 1, end))
        DrawLine(pc, end.x, end.y, p.x, p.y, kTrail);
      break;
    }
    default: break;  // trail ends, hidden and empty trail slots
  }
}

}  // namespace talvine
