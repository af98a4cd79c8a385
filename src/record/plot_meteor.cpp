// Meteor plotting: the observer marks a trail's origin and end on the chart
// with the mouse or the arrow keys while a read-out follows the pointer; the
// trail is then drawn, stored, counted and logged with both ends.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "chart/chart.h"
#include "mouse/mouse.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "text/text.h"
#include "record/record.h"
#include "sky/sky.h"

namespace talvine {

namespace {

constexpr int kReadoutColour = 13;
constexpr int kTrailColour = 4;
constexpr int kRubberBandColour = 14;

// The steps of plotting one meteor. A click or SPACE moves to the next;
// OriginMarked and EndMarked last one pass each, and every pass from
// Committing on commits.
enum class PlotStep : std::int16_t {
  ChoosingOrigin,
  OriginMarked,
  ChoosingEnd,
  EndMarked,
  Committing,
};

PlotStep Next(PlotStep step) {
  return step == PlotStep::Committing ? step
                                      : static_cast<PlotStep>(static_cast<std::int16_t>(step) + 1);
}

// One meteor being plotted, and the pieces of the watch it changes.
struct Plot {
  Platform& pc;
  const SiteSettings& site;
  LatitudeTerms latitude;
  SkyObjectTable& objects;
  TrailRing& trails;
  Counters& counters;

  ClockReading reading;       // the meteor's time: the moment plotting began
  float siderealHours = 0;    // of that moment
  PlotStep step = PlotStep::ChoosingOrigin;
  std::int16_t arrowStep = 10;  // pixels per arrow key: 10 or 1
  std::int16_t originX = 0, originY = 0;
  SkyPosition origin, end;
};

// INT(θ × 180 / π + 270) mod 360, in single precision step by step.
std::int16_t WholeAzimuth(int x, int y) {
  const float theta = ChartAngle(x, y);
  float degrees = theta * 180.0f;
  degrees = degrees / kPi;
  degrees = degrees + 270.0f;
  const int whole = static_cast<int>(std::floor(degrees));
  return static_cast<std::int16_t>(((whole % 360) + 360) % 360);
}

// INT(90 − 90 × ρ).
std::int16_t WholeAltitude(int x, int y) {
  float scaled = 90.0f * ChartRadius(x, y);
  scaled = 90.0f - scaled;
  return RoundToInt16(std::floor(scaled));
}

SkyPosition PositionOf(int x, int y, float rightAscension, float declination) {
  SkyPosition p;
  p.azimuth = WholeAzimuth(x, y);
  p.altitude = WholeAltitude(x, y);
  std::string text;
  float raHours = rightAscension * 12.0f;
  raHours = raHours / kPi;
  HoursToClock(raHours, p.raHours, p.raMinutes, p.raSeconds, text);
  float decDegrees = declination * 180.0f;
  decDegrees = decDegrees / kPi;
  HoursToClock(decDegrees, p.decDegrees, p.decArcminutes, p.decArcseconds, text);
  return p;
}

// 17 blanks over rows 17–24 from column 2, on the drawing page.
void ClearReadout(Platform& pc) {
  for (int row = 17; row <= 24; ++row) {
    SetTextCursor(pc, row, 2);
    WriteText(pc, std::string(17, ' '));
  }
}

// Three rows from `firstRow`, column 3: title, RA and Dec (no seconds), Az and Alt.
void WriteReadout(Platform& pc, int firstRow, const char* title, const SkyPosition& p) {
  SetTextCursor(pc, firstRow, 3);
  WriteText(pc, title, true);
  SetTextCursor(pc, firstRow + 1, 3);
  WriteText(pc, " " + FormatPadded(p.raHours, 2) + "h" + FormatPadded(p.raMinutes, 2) + "' " +
                    FormatPadded(p.decDegrees, 3) + "\xF8" + FormatPadded(p.decArcminutes, 2) + "'",
            true);
  SetTextCursor(pc, firstRow + 2, 3);
  WriteText(pc, "Az:" + FormatPadded(p.azimuth, 3) + "\xF8" " " + "Alt:" +
                    FormatPadded(p.altitude, 3) + "\xF8",
            true);
}

void WriteOriginReadout(Platform& pc, const SkyPosition& p) {
  SetTextColour(pc, kReadoutColour);
  WriteReadout(pc, 17, "    Origine:", p);
}

// In the colour the origin read-out set.
void WriteEndReadout(Platform& pc, const SkyPosition& p) {
  WriteReadout(pc, 21, "      Fin:", p);
}

void DrawOnPage(Platform& pc, int page) { SetScreenMode(pc, ScreenMode::Graphics, page, 0); }

// The pointer held to the chart, the reticle shown, on the page on the screen.
void StartPlotting(Platform& pc) {
  DrawOnPage(pc, 0);
  MouseReset(pc);
  MouseDefineCursor(pc);
  MouseSetHorizontalRange(pc, kChartLeft, kChartRight);
  MouseSetVerticalRange(pc, kChartTop, kChartBottom);
  MouseShowCursor(pc);
}

// TAB switches the arrows' step; an arrow moves the pointer. The driver
// keeps the pointer inside its ranges; the next poll sees the move.
void MovePointerByKey(Platform& pc, const std::string& key, int x, int y, std::int16_t& arrowStep) {
  if (key == std::string(1, kKeyTab)) arrowStep = arrowStep == 10 ? 1 : 10;
  else if (key == ExtendedKey(kScanRight)) MouseSetPosition(pc, x + arrowStep, y);
  else if (key == ExtendedKey(kScanLeft)) MouseSetPosition(pc, x - arrowStep, y);
  else if (key == ExtendedKey(kScanUp)) MouseSetPosition(pc, x, y - arrowStep);
  else if (key == ExtendedKey(kScanDown)) MouseSetPosition(pc, x, y + arrowStep);
}

// ESC or a right click: while choosing the origin, plotting ends with
// nothing counted or written (true); while choosing the end, back to the
// screen as it was when the origin was marked, with a fresh status panel.
bool StepBack(Plot& plot) {
  Platform& pc = plot.pc;
  if (plot.step == PlotStep::ChoosingOrigin) {
    ClearReadout(pc);
    MouseHideCursor(pc);
    CopyPage(pc, 0, 1);
    return true;
  }
  if (plot.step == PlotStep::ChoosingEnd) {
    DrawOnPage(pc, 1);
    DrawStatusPanel(pc, plot.site, plot.counters);
    CopyPage(pc, 1, 0);
    DrawOnPage(pc, 0);
    MouseShowCursor(pc);
    plot.step = PlotStep::ChoosingOrigin;
  }
  return false;
}

void MarkOrigin(Platform& pc, Plot& plot, int x, int y, const SkyPosition& position) {
  plot.originX = static_cast<std::int16_t>(x);
  plot.originY = static_cast<std::int16_t>(y);
  plot.origin = position;
  MouseHideCursor(pc);
  CopyPage(pc, 0, 1);  // the background for the rubber band and the end read-out
  plot.step = PlotStep::ChoosingEnd;
}

// The rubber band from the origin to the pointer, and the end read-out.
void FollowEnd(Platform& pc, const Plot& plot, int x, int y, const SkyPosition& position) {
  CopyPage(pc, 1, 0);  // erases the previous line and end read-out
  DrawOnPage(pc, 0);
  DrawLine(pc, plot.originX, plot.originY, x, y, kRubberBandColour);
  WriteEndReadout(pc, position);
}

// The trail is stored, and drawn when trails are shown.
void MarkEnd(Plot& plot, int x, int y, float rightAscension, float declination,
             const SkyPosition& position) {
  Platform& pc = plot.pc;
  plot.end = position;
  ClearReadout(pc);
  float originRightAscension = 0, originDeclination = 0;
  PixelToEquatorial(plot.originX, plot.originY, plot.siderealHours, plot.latitude.sinLatitude,
                    plot.latitude.cosLatitude, originRightAscension, originDeclination);
  StoreTrail(plot.objects, plot.trails, plot.latitude, originRightAscension, originDeclination,
             rightAscension, declination);
  if (plot.trails.visible) {
    DrawLine(pc, plot.originX, plot.originY, x, y, kTrailColour);
    CopyPage(pc, 0, 1);
  } else {
    CopyPage(pc, 1, 0);  // removes the rubber band
    ClearReadout(pc);
    CopyPage(pc, 0, 1);
  }
  plot.step = PlotStep::Committing;
}

// Counted and logged once with both ends.
LogRecord Commit(const Plot& plot) {
  CountMeteor(plot.counters, SecondsOfDay(plot.pc));
  MouseHideCursor(plot.pc);
  return WritePlottedRecord(plot.pc, plot.counters.totalCount, plot.reading, plot.siderealHours,
                     plot.origin, plot.end);
}

}  // namespace

std::optional<LogRecord> PlotMeteor(Platform& pc, const SiteSettings& site,
                                    LatitudeTerms latitude, SkyObjectTable& objects,
                                    TrailRing& trails, Counters& counters,
                                    MousePollMemory& pointerMemory) {
  Plot plot{pc, site, latitude, objects, trails, counters};
  plot.reading = ReadClock(pc);
  plot.siderealHours = SiderealTimeOfReading(site, plot.reading);
  StartPlotting(pc);

  MouseState pointer;
  for (;;) {
    MousePoll(pc, pointerMemory, pointer);
    const std::string key = PollKey(pc);
    const int x = pointer.x, y = pointer.y;
    if (pointer.leftReleased || key == " ") plot.step = Next(plot.step);
    MovePointerByKey(pc, key, x, y, plot.arrowStep);
    if ((pointer.rightReleased || key == std::string(1, kKeyEscape)) && StepBack(plot))
      return std::nullopt;

    float rightAscension = 0, declination = 0;
    PixelToEquatorial(x, y, plot.siderealHours, latitude.sinLatitude, latitude.cosLatitude,
                      rightAscension, declination);
    const auto position = [&] { return PositionOf(x, y, rightAscension, declination); };
    switch (plot.step) {
      case PlotStep::ChoosingOrigin:
        if (pointer.moved) WriteOriginReadout(pc, position());
        break;
      case PlotStep::OriginMarked: MarkOrigin(pc, plot, x, y, position()); break;
      case PlotStep::ChoosingEnd:
        if (pointer.moved) FollowEnd(pc, plot, x, y, position());
        break;
      case PlotStep::EndMarked:
        MarkEnd(plot, x, y, rightAscension, declination, position());
        break;
      case PlotStep::Committing:
        // A click or SPACE read in this pass changes nothing: the meteor is
        // still counted and logged once.
        return Commit(plot);
    }

    // Nothing happened in this pass: sleep until the next key or mouse
    // event (the refresh is suspended, so there is no deadline). The marking
    // steps and the commit always go on to the next pass at once.
    const bool idle = key.empty() && !pointer.moved && !pointer.leftReleased &&
                      !pointer.rightReleased;
    if (idle && (plot.step == PlotStep::ChoosingOrigin || plot.step == PlotStep::ChoosingEnd))
      WaitForInput(pc);
  }
}

}  // namespace talvine
