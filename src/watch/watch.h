// Watch control: the start-up sequence, the main loop and its command keys,
// the periodic refresh and the end of the watch.
#pragma once

#include "watch/state.h"

namespace talvine {

// The program entry: start-up, then the main loop. Ends only by throwing
// ProgramEnd (or a failure).
void RunWatch(Context& cx);
void SetStartValues(WatchState& w);
void StartChart(Context& cx);   // graphics screen, first chart, timer
void MainLoop(Context& cx);
bool MainLoopPass(Context& cx); // one pass; false when it had nothing to do
void RefreshChart(Context& cx);
void EndWatch(Context& cx);

}  // namespace talvine
