// The watch: start-up in its fixed order, the main loop that draws the chart
// one object per pass between the observer's keys, the once-a-second
// refresh that shows each finished chart, and the end of the watch.
#include <string>
#include <utility>

#include "chart/chart.h"
#include "eyepiece/eyepiece.h"
#include "mouse/mouse.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/timer.h"
#include "record/record.h"
#include "setup/setup.h"
#include "sky/sky.h"
#include "watch/watch.h"

namespace talvine {

namespace {

// The three commands that take over the screen and the keyboard run with
// the refresh suspended.
template <typename Command>
void WithRefreshSuspended(Platform& pc, Command command) {
  RefreshTimerSuspend(pc);
  command(pc);
  RefreshTimerResume(pc);
}

// A plotted meteor's shower is told at once while the radiants are shown.
void PlotAndTell(Context& cx) {
  WatchState& w = cx.watch;
  std::optional<LogRecord> plotted;
  WithRefreshSuspended(cx.pc, [&w, &plotted](Platform& pc) {
    plotted = PlotMeteor(pc, w.site, w.latitude, w.objects, w.trails, w.counters, w.mousePollMemory);
  });
  if (!plotted) return;
  TakeRecordedMeteor(w.eyepiece, *plotted, w.site, w.showers);
  if (w.eyepiece.radiantsShown && !w.showers.empty())
    Confirm(cx.pc, w.eyepiece, ConfirmationText(*w.eyepiece.lastMeteor));
}

void CarryOutCommand(Context& cx, const std::string& key) {
  WatchState& w = cx.watch;
  // "-" stands for the next key only.
  const bool minusBefore = std::exchange(w.eyepiece.minusPending, false);
  if (key.size() != 1) return;  // extended keys only reset the escape count
  switch (key[0]) {
    case ' ': PlotAndTell(cx); break;
    case kKeyBackspace:
      WithRefreshSuspended(cx.pc, [&w](Platform& pc) {
        TakeRecordedMeteor(w.eyepiece, CountWithoutPosition(pc, w.site, w.counters), w.site,
                           w.showers);
      });
      break;
    case kKeyEnter:
      WithRefreshSuspended(cx.pc, [&w](Platform& pc) { EnterNote(pc, w.site, w.counters); });
      break;
    case kKeyCtrlN:
      w.nightPalette = static_cast<std::int16_t>(~w.nightPalette);
      ApplyPalette(cx.pc, w.nightPalette != kFalse);
      break;
    case kKeyCtrlR: ClearTrails(w.objects, w.trails); break;
    case kKeyCtrlV:
      if (w.trails.visible) HideTrails(w.objects, w.trails);
      else ShowTrails(w.objects, w.trails);
      break;
    case kKeyCtrlE: w.eyepiece.radiantsShown = !w.eyepiece.radiantsShown; break;
    case kKeyEscape:
      if (++w.escapeCount >= 4) EndWatch(cx);
      break;
    default:
      // Digits, "-" and letters: a magnitude or a shower for the last meteor.
      TakeDetailKey(cx.pc, w.eyepiece, w.showerKeys, w.logFileName, key[0], minusBefore);
      break;
  }
}

// A new chart pass, drawn for the site's sky `laterSeconds` after the clock
// reading taken now.
void BeginChartPass(Context& cx, float laterSeconds) {
  WatchState& w = cx.watch;
  w.chartClockReading = ReadClock(cx.pc);
  w.chartSiderealTime = SiderealTimeOfReading(w.site, w.chartClockReading, laterSeconds);
  // The sky's rotation, once per pass; each object is placed from it.
  w.chartRotation = SkyRotationOf(ChartSiderealAngle(w.chartSiderealTime));
  w.nextObjectIndex = w.lastObjectIndex;
}

void PlotNextObject(Context& cx) {
  WatchState& w = cx.watch;
  PlotObject(cx.pc, w.objects, w.latitude, w.chartRotation, w.nextObjectIndex);
  --w.nextObjectIndex;
}

}  // namespace

void RunWatch(Context& cx) {
  WatchState& w = cx.watch;
  SetStartValues(w);
  WelcomeScreen(cx.pc);
  SiteDialog(cx.pc, w.site, w.fileErrorCode);
  TimeOffsetCheck(cx.pc, w.site, HostUtcOffsetHours(cx.pc), w.fileErrorCode);
  // From here on the clock runs in the watch's offset: summer time beginning
  // or ending on the computer moves neither the log's times nor the sky.
  HoldClockOffset(cx.pc, w.site.timeOffset);
  w.latitude = LatitudeTermsOf(w.site.latitude);
  LogNameDialog(cx.pc, w.site, w.logFileName);
  // From here on the log is open: a stop asked by the observer ends the
  // watch properly, summary included.
  try {
    MouseSetup(cx.pc);
    LoadStarCatalogue(cx.pc, w.objects, w.latitude, cx.catalogueFolders);
    w.showers = LoadShowerTable(cx.catalogueFolders);
    StartCounters(w.counters, SecondsOfDay(cx.pc));
    StartChart(cx);
    MainLoop(cx);
  } catch (const StopRequested&) {
    EndWatch(cx);
  }
}

void SetStartValues(WatchState& w) {
  w.site.observerName = "Zuzuzud";
  w.site.siteName = "Montreal";
  w.site.longitude = -73.55f;
  w.site.latitude = 45.5f;
  w.site.timeOffset = -5;
  w.lastObjectIndex = kObjectSlots - 1;
  w.refreshInterval = 1;
  w.trails.visible = kTrue;
  w.nightPalette = kTrue;
}

void StartChart(Context& cx) {
  WatchState& w = cx.watch;
  Platform& pc = cx.pc;
  SetScreenMode(pc, ScreenMode::Graphics, 1, 0);
  ClearScreen(pc);
  ApplyPalette(pc, w.nightPalette != kFalse);
  DrawChartScreen(pc);
  // The first chart is drawn whole, for the clock as read.
  BeginChartPass(cx, 0);
  // Tonight's letters, from the showers active as the chart starts.
  w.showerKeys = AssignShowerKeys(
      w.showers, JulianDayOfReading(w.chartClockReading, w.site.timeOffset));
  while (w.nextObjectIndex >= 0) PlotNextObject(cx);
  DrawHorizonOutline(pc);
  CopyPage(pc, 1, 0);
  RefreshTimerStart(pc, w.refreshInterval, [&cx] { RefreshChart(cx); });
  RefreshTimerResume(pc);
}

void MainLoop(Context& cx) {
  for (;;) {
    // With the chart pass complete and nothing pressed, nothing is left to
    // do until the next tick or the next key or click.
    if (!MainLoopPass(cx)) WaitForInput(cx.pc, RefreshTimerDeadline(cx.pc));
  }
}

bool MainLoopPass(Context& cx) {
  WatchState& w = cx.watch;
  ServeRefreshTimer(cx.pc);
  w.keyText = PollKey(cx.pc);
  MousePoll(cx.pc, w.mousePollMemory, w.mainMouseState);
  if (w.mainMouseState.leftReleased) w.keyText = " ";  // a click plots a meteor
  bool busy = false;
  if (!w.keyText.empty()) {
    busy = true;
    if (w.keyText != std::string(1, kKeyEscape)) w.escapeCount = 0;
    CarryOutCommand(cx, w.keyText);
  }
  if (w.nextObjectIndex > -1) {
    busy = true;
    PlotNextObject(cx);
  }
  return busy;
}

void RefreshChart(Context& cx) {
  WatchState& w = cx.watch;
  Platform& pc = cx.pc;
  RefreshTimerSuspend(pc);
  if (w.nextObjectIndex == -1) {
    if (w.eyepiece.radiantsShown) {
      SetScreenMode(pc, ScreenMode::Graphics, 1, 0);
      DrawRadiants(pc, w.showers, w.showerKeys, w.latitude, w.chartRotation,
                   JulianDayOfReading(w.chartClockReading, w.site.timeOffset,
                                      w.refreshInterval));
    }
    DrawHorizonOutline(pc);
    SetScreenMode(pc, ScreenMode::Graphics, 1, 0);
    DrawStatusPanel(pc, w.site, w.counters);
    DrawConfirmation(pc, w.eyepiece);
    CopyPage(pc, 1, 0);
    // Wipe the chart for the next pass, drawn for the sky one interval from now.
    DrawLine(pc, kChartLeft, kChartTop, kChartRight, kChartBottom, 1, LineShape::FilledBox);
    BeginChartPass(cx, w.refreshInterval);
  }
  RefreshTimerResume(pc);
}

void EndWatch(Context& cx) {
  Platform& pc = cx.pc;
  RefreshTimerSuspend(pc);
  SetScreenMode(pc, ScreenMode::Text);
  ClearScreen(pc);
  WriteWatchSummary(pc, cx.watch.counters, SecondsOfDay(pc));
  ResetPalette(pc);
  SetTextColour(pc, 7);
  throw ProgramEnd{0};
}

}  // namespace talvine
