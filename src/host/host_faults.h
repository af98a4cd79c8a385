// Inside the host layer: the test hooks shared by its POSIX and Windows
// sides, which count writes and syncs and strike the injected failure.
#pragma once

#include <cstddef>

namespace talvine {

// Ends this process at once, as a power cut would (SIGKILL on POSIX,
// TerminateProcess on Windows): no buffer is flushed, no destructor runs.
[[noreturn]] void HostKillThisProcess();

// Counts a sync; the injected crash happens instead of the Nth.
void HostBeforeSync();
// Counts a HostWriteWhole call.
void HostCountWrite();

// What the next low-level write of `size` bytes does under the injected
// failure; `firstOfCall` for the first write of a HostWriteWhole call.
enum class HostWriteFault {
  None,          // writes as asked
  HalfThenFail,  // writes the first half, then the disk is full
  Fail,          // the disk is full: nothing written (ENOSPC)
  HalfThenKill,  // writes the first half, then the process is killed
};
HostWriteFault HostNextWriteFault(std::size_t size, bool firstOfCall);

}  // namespace talvine
