// The emulated PC that TALVINE runs on: display, keyboard, mouse driver,
// clock, refresh timer and numbered files, with the Host that feeds it.
//
// Both front ends (the window and the headless scripted run) drive the same
// in-memory machine; they differ only in the Host that feeds it input and time.
#pragma once

#include <limits>
#include <optional>

#include "platform/display.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/timer.h"

namespace talvine {

struct Platform;

// ---------------------------------------------------------------------------
// Waiting. The program calls this wherever it has nothing else to do; it
// returns at the next key or mouse event, or at the deadline (clock time).

constexpr double kNoDeadline = std::numeric_limits<double>::infinity();
bool HasPendingInput(const Platform& pc);
void WaitForInput(Platform& pc, double deadline = kNoDeadline);

// ---------------------------------------------------------------------------
// The host: where time and input come from, and where the screen goes.

struct Host {
  virtual ~Host() = default;
  // Local civil time now, seconds since 1970-01-01 00:00.
  virtual double Now() = 0;
  // Local civil time minus universal time now, hours (east positive, as the
  // site's time offset); none when the host's clock has no time zone.
  virtual std::optional<float> UtcOffsetHours() { return std::nullopt; }
  // From now on the clock shows universal time plus `hours` (east positive,
  // the offset the watch uses), whatever the computer's zone does later. A
  // host whose clock has no zone (a script, a test) keeps its clock as it is.
  virtual void HoldUtcOffset(float /*hours*/) {}
  // Blocks until input arrives (fed through PushKey, HostMouse…) or the
  // clock reaches `deadline`. Throws InputExhausted when no more can come.
  virtual void Wait(Platform& pc, double deadline) = 0;
  // The visible screen may have changed.
  virtual void Present(Platform&) {}
};

// A host for tests and tools: time moves only by hand or to the deadline of a
// wait; waiting with nothing queued and no deadline ends the input.
struct ManualHost : Host {
  double now = 0;
  std::optional<float> utcOffsetHours;  // none unless a test gives one
  double Now() override { return now; }
  std::optional<float> UtcOffsetHours() override { return utcOffsetHours; }
  void Wait(Platform& pc, double deadline) override;
};

struct Platform {
  Display display;
  Keyboard keyboard;
  MouseDriver mouse;
  RefreshTimer timer;
  FileTable files;
  double clockSample = 0;
  // Set by the host when the observer asks to stop (window closed, SIGTERM).
  bool stopRequested = false;
  Host* host = nullptr;
};

// A machine switched on: text mode, standard palette, host attached.
void PowerOn(Platform& pc, Host& host);

}  // namespace talvine
