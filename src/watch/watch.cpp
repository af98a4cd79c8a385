// The watch: start-up in its fixed order, the main loop that draws the chart
// one object per pass between the observer's keys, the once-a-second
// refresh that shows each finished chart, and the end of the watch.
#include <cmath>

#include "watch/watch.h"

namespace talvine {

namespace {

constexpr char kEscape = 27;

// The three commands that take over the screen and the keyboard run with
// the refresh suspended.
template <typename Command>
void WithRefreshSuspended(Context& cx, Command command) {
  RefreshTimerSuspend(cx.pc);
  command(cx);
  RefreshTimerResume(cx.pc);
}

void CarryOutCommand(Context& cx, const std::string& key) {
  WatchState& w = cx.watch;
  if (key.size() != 1) return;  // extended keys only reset the escape count
  switch (key[0]) {
    case ' ': WithRefreshSuspended(cx, PlotMeteor); break;
    case 8: WithRefreshSuspended(cx, CountWithoutPosition); break;
    case 13: WithRefreshSuspended(cx, EnterNote); break;
    case 14:  // Ctrl-N
      w.nightPalette = static_cast<std::int16_t>(~w.nightPalette);
      ApplyPalette(cx);
      break;
    case 18: ClearTrails(cx); break;  // Ctrl-R
    case 22:                          // Ctrl-V
      if (w.trailsVisible) HideTrails(cx);
      else ShowTrails(cx);
      break;
    case kEscape:
      if (++w.escapeCount >= 4) EndWatch(cx);
      break;
    default: break;
  }
}

}  // namespace

void RunWatch(Context& cx) {
  WatchState& w = cx.watch;
  SetStartValues(cx);
  WelcomeScreen(cx);
  SiteDialog(cx);
  w.latitudeRadians = w.site.latitude * 6.283186f / 360;
  w.sinLatitude = std::sin(w.latitudeRadians);
  w.cosLatitude = std::cos(w.latitudeRadians);
  LogNameDialog(cx);
  // From here on the log is open: a stop asked by the observer ends the
  // watch properly, summary included.
  try {
    MouseSetup(cx);
    LoadStarCatalogue(cx);
    StartCounters(cx);
    StartChart(cx);
    MainLoop(cx);
  } catch (const StopRequested&) {
    EndWatch(cx);
  }
}

void SetStartValues(Context& cx) {
  WatchState& w = cx.watch;
  w.site.observerName = "Zuzuzud";
  w.site.siteName = "Montreal";
  w.site.longitude = -73.55f;
  w.site.latitude = 45.5f;
  w.site.timeOffset = -5;
  w.lastObjectIndex = kObjectSlots - 1;
  w.refreshInterval = 1;
  w.trailsVisible = kTrue;
  w.nightPalette = kTrue;
}

void StartChart(Context& cx) {
  WatchState& w = cx.watch;
  Platform& pc = cx.pc;
  SetScreenMode(pc, ScreenMode::Graphics, 1, 0);
  ClearScreen(pc);
  ApplyPalette(cx);
  DrawChartScreen(cx);
  // The first chart is drawn whole, for the clock as read.
  w.chartClockReading = ReadClock(cx);
  w.chartSiderealTime = SiderealTimeOfReading(cx, w.chartClockReading);
  w.chartSiderealAngle = w.chartSiderealTime * 3.141593f / 12;
  for (w.nextObjectIndex = w.lastObjectIndex; w.nextObjectIndex >= 0; --w.nextObjectIndex)
    PlotObject(cx, w.nextObjectIndex);
  DrawHorizonOutline(cx);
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
  MousePoll(cx, w.mainMouseState);
  if (w.mainMouseState.leftReleased) w.keyText = " ";  // a click plots a meteor
  bool busy = false;
  if (!w.keyText.empty()) {
    busy = true;
    if (w.keyText != std::string(1, kEscape)) w.escapeCount = 0;
    CarryOutCommand(cx, w.keyText);
  }
  if (w.nextObjectIndex > -1) {
    busy = true;
    PlotObject(cx, w.nextObjectIndex);
    --w.nextObjectIndex;
  }
  return busy;
}

void RefreshChart(Context& cx) {
  WatchState& w = cx.watch;
  Platform& pc = cx.pc;
  RefreshTimerSuspend(pc);
  if (w.nextObjectIndex == -1) {
    DrawHorizonOutline(cx);
    SetScreenMode(pc, ScreenMode::Graphics, 1, 0);
    DrawStatusPanel(cx);
    CopyPage(pc, 1, 0);
    DrawLine(pc, 173, 0, 639, 349, 1, LineShape::FilledBox);  // wipe the chart for the next pass
    w.nextObjectIndex = w.lastObjectIndex;
    w.chartClockReading = ReadClock(cx);
    // The next pass is drawn for the sky one interval from now.
    w.chartSiderealTime = SiderealTimeOfReading(cx, w.chartClockReading, w.refreshInterval);
    w.chartSiderealAngle = w.chartSiderealTime * 3.141593f / 12;
  }
  RefreshTimerResume(pc);
}

void EndWatch(Context& cx) {
  Platform& pc = cx.pc;
  RefreshTimerSuspend(pc);
  SetScreenMode(pc, ScreenMode::Text);
  ClearScreen(pc);
  WriteWatchSummary(cx);
  ResetPalette(pc);
  SetTextColour(pc, 7);
  throw ProgramEnd{0};
}

}  // namespace talvine
