// The periodic timer event. Ticks fall due on the clock every `interval`
// seconds from the start; the handler runs only at safe points the program
// chooses, never while suspended, and ticks missed meanwhile run once.
#include <cmath>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/timer.h"

namespace talvine {

void RefreshTimerStart(Platform& pc, int intervalSeconds, std::function<void()> handler) {
  RefreshTimer& t = pc.timer;
  t.started = true;
  t.suspended = true;
  t.interval = intervalSeconds < 1 ? 1 : intervalSeconds;
  t.nextDue = ClockNow(pc) + t.interval;
  t.handler = std::move(handler);
}

void RefreshTimerSuspend(Platform& pc) { pc.timer.suspended = true; }

void RefreshTimerResume(Platform& pc) { pc.timer.suspended = false; }

void ServeRefreshTimer(Platform& pc) {
  RefreshTimer& t = pc.timer;
  if (!t.started || t.suspended || t.inHandler || ClockNow(pc) < t.nextDue) return;
  // Every tick up to now counts as one: the next one is the first still ahead.
  const double behind = std::floor((ClockNow(pc) - t.nextDue) / t.interval) + 1;
  t.nextDue += behind * t.interval;
  t.inHandler = true;
  try {
    t.handler();
  } catch (...) {
    t.inHandler = false;
    throw;
  }
  t.inHandler = false;
}

double RefreshTimerDeadline(const Platform& pc) {
  const RefreshTimer& t = pc.timer;
  return t.started && !t.suspended ? t.nextDue : kNoDeadline;
}

}  // namespace talvine
