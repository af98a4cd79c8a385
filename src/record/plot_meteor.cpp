// Meteor plotting: the observer marks a trail's origin and end on the chart
// with the mouse or the arrow keys while a read-out follows the pointer; the
// trail is then drawn, stored, counted and logged with both ends.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "watch/watch.h"

namespace talvine {

namespace {

constexpr char kTab = 9;
constexpr char kEscape = 27;
constexpr int kScanUp = 72, kScanLeft = 75, kScanRight = 77, kScanDown = 80;

// The chart rectangle the pointer is confined to, pixels.
constexpr int kChartLeft = 173, kChartRight = 639, kChartTop = 0, kChartBottom = 349;

constexpr int kReadoutColour = 13;
constexpr int kTrailColour = 4;
constexpr int kRubberBandColour = 14;

// Plot states: 0 choosing the origin, 1 origin just marked, 2 choosing the
// end, 3 end just marked, 4 and above committing.
constexpr std::int16_t kChoosingOrigin = 0;
constexpr std::int16_t kOriginMarked = 1;
constexpr std::int16_t kChoosingEnd = 2;
constexpr std::int16_t kEndMarked = 3;
constexpr std::int16_t kCommitting = 4;

// Whole-degree position of a pixel and its sky coordinates split sexagesimally.
struct SkyPosition {
  std::int16_t azimuth = 0;   // 0–359, 0 north, 90 east
  std::int16_t altitude = 0;  // 90 at the zenith, negative outside the horizon
  std::int16_t raHours = 0, raMinutes = 0, raSeconds = 0;
  std::int16_t decDegrees = 0, decArcminutes = 0, decArcseconds = 0;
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

}  // namespace

void PlotMeteor(Context& cx) {
  WatchState& w = cx.watch;
  Platform& pc = cx.pc;

  // The meteor's time is the moment plotting begins.
  const ClockReading reading = ReadClock(cx);
  const float siderealHours =
      SiderealTimeOfReading(cx, reading);
  DrawOnPage(pc, 0);

  MouseReset(cx);
  MouseDefineCursor(cx);
  MouseSetHorizontalRange(cx, kChartLeft, kChartRight);
  MouseSetVerticalRange(cx, kChartTop, kChartBottom);
  MouseShowCursor(cx);

  std::int16_t plotState = kChoosingOrigin;
  std::int16_t arrowStep = 10;  // pixels per arrow key: 10 or 1
  MouseState pointer;
  std::int16_t originX = 0, originY = 0;
  SkyPosition origin, end;

  for (;;) {
    MousePoll(cx, pointer);
    const std::string key = PollKey(pc);
    const int x = pointer.x, y = pointer.y;

    if (pointer.leftReleased || key == " ") ++plotState;

    // The driver keeps the pointer inside its ranges; the next poll sees the move.
    if (key == std::string(1, kTab)) arrowStep = arrowStep == 10 ? 1 : 10;
    else if (key == ExtendedKey(kScanRight)) MouseSetPosition(cx, x + arrowStep, y);
    else if (key == ExtendedKey(kScanLeft)) MouseSetPosition(cx, x - arrowStep, y);
    else if (key == ExtendedKey(kScanUp)) MouseSetPosition(cx, x, y - arrowStep);
    else if (key == ExtendedKey(kScanDown)) MouseSetPosition(cx, x, y + arrowStep);

    if (pointer.rightReleased || key == std::string(1, kEscape)) {
      if (plotState == kChoosingOrigin) {
        ClearReadout(pc);
        MouseHideCursor(cx);
        CopyPage(pc, 0, 1);
        return;  // nothing counted or written
      }
      if (plotState == kChoosingEnd) {
        // Back to the screen as it was when the origin was marked, with a
        // fresh status panel.
        DrawOnPage(pc, 1);
        DrawStatusPanel(cx);
        CopyPage(pc, 1, 0);
        DrawOnPage(pc, 0);
        MouseShowCursor(cx);
        plotState = kChoosingOrigin;
      }
    }

    float rightAscension = 0, declination = 0;
    PixelToEquatorial(x, y, siderealHours, w.sinLatitude, w.cosLatitude, rightAscension,
                      declination);

    switch (plotState) {
      case kChoosingOrigin:
        if (pointer.moved) WriteOriginReadout(pc, PositionOf(x, y, rightAscension, declination));
        break;
      case kOriginMarked:
        originX = pointer.x;
        originY = pointer.y;
        origin = PositionOf(x, y, rightAscension, declination);
        MouseHideCursor(cx);
        CopyPage(pc, 0, 1);  // the background for the rubber band and the end read-out
        plotState = kChoosingEnd;
        break;
      case kChoosingEnd:
        if (pointer.moved) {
          CopyPage(pc, 1, 0);  // erases the previous line and end read-out
          DrawOnPage(pc, 0);
          DrawLine(pc, originX, originY, x, y, kRubberBandColour);
          WriteEndReadout(pc, PositionOf(x, y, rightAscension, declination));
        }
        break;
      case kEndMarked: {
        end = PositionOf(x, y, rightAscension, declination);
        ClearReadout(pc);
        float originRightAscension = 0, originDeclination = 0;
        PixelToEquatorial(originX, originY, siderealHours, w.sinLatitude, w.cosLatitude,
                          originRightAscension, originDeclination);
        StoreTrail(cx, originRightAscension, originDeclination, rightAscension, declination);
        if (w.trailsVisible) {
          DrawLine(pc, originX, originY, x, y, kTrailColour);
          CopyPage(pc, 0, 1);
        } else {
          CopyPage(pc, 1, 0);  // removes the rubber band
          ClearReadout(pc);
          CopyPage(pc, 0, 1);
        }
        plotState = kCommitting;
        break;
      }
      default: {
        // Committing. A click or SPACE read in this pass raised the state
        // past 4; the meteor is still counted and logged once.
        CountMeteor(cx);
        MouseHideCursor(cx);
        const std::array<std::int16_t, 16> fields = {
            origin.azimuth,    origin.altitude,      end.azimuth,         end.altitude,
            origin.raHours,    origin.raMinutes,     origin.raSeconds,    origin.decDegrees,
            origin.decArcminutes, origin.decArcseconds, end.raHours,      end.raMinutes,
            end.raSeconds,     end.decDegrees,       end.decArcminutes,   end.decArcseconds};
        WriteLogRecord(cx, reading, siderealHours, fields, "");
        return;
      }
    }

    // Nothing happened in this pass: sleep until the next key or mouse
    // event (the refresh is suspended, so there is no deadline). States 1,
    // 3 and 4 always go on to the next pass at once.
    const bool idle = key.empty() && !pointer.moved && !pointer.leftReleased &&
                      !pointer.rightReleased;
    if (idle && (plotState == kChoosingOrigin || plotState == kChoosingEnd)) WaitForInput(pc);
  }
}

}  // namespace talvine
