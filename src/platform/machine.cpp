// Switching the machine on, and waiting for input without spinning.
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/machine.h"

namespace talvine {

void PowerOn(Platform& pc, Host& host) {
  pc.host = &host;
  SampleClock(pc);
  pc.display.mode = ScreenMode::Graphics;  // so that the text mode below is a change
  SetScreenMode(pc, ScreenMode::Text);
}

bool HasPendingInput(const Platform& pc) {
  return !pc.keyboard.queue.empty() || pc.mouse.eventPending || pc.stopRequested;
}

void WaitForInput(Platform& pc, double deadline) {
  if (pc.stopRequested) throw StopRequested{};
  // A mouse event the program let pass without reading the mouse (a dialog
  // that reads only keys) does not keep it from sleeping.
  if (pc.mouse.eventSeen) pc.mouse.eventPending = false;
  if (!HasPendingInput(pc) && pc.host) {
    if (deadline > ClockNow(pc)) {
      pc.host->Present(pc);
      pc.host->Wait(pc, deadline);
    }
  }
  pc.mouse.eventSeen = pc.mouse.eventPending;
  SampleClock(pc);
  if (pc.stopRequested) throw StopRequested{};
}

void ManualHost::Wait(Platform& pc, double deadline) {
  if (HasPendingInput(pc)) return;
  if (deadline == kNoDeadline) throw InputExhausted{};
  now = deadline;
}

}  // namespace talvine
