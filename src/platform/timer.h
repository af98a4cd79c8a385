// Refresh timer: one periodic handler that runs only at the program's safe
// points (ServeRefreshTimer), never while suspended; ticks missed while
// suspended run once, at the first safe point after the resume.
#pragma once

#include <functional>

namespace talvine {

struct Platform;

struct RefreshTimer {
  bool started = false;
  bool suspended = true;
  bool inHandler = false;
  double interval = 1;  // seconds
  double nextDue = 0;   // clock time of the next tick
  std::function<void()> handler;
};

void RefreshTimerStart(Platform& pc, int intervalSeconds, std::function<void()> handler);
void RefreshTimerSuspend(Platform& pc);
void RefreshTimerResume(Platform& pc);
void ServeRefreshTimer(Platform& pc);  // a safe point: runs the handler when due
double RefreshTimerDeadline(const Platform& pc);  // next tick, or +∞

}  // namespace talvine
