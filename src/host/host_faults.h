// Inside the host layer, shared by its POSIX and Windows sides: the test
// hooks, which count writes and syncs and strike the injected failure; and
// the names of new files of its own.
#pragma once

#include <cstddef>
#include <string>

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

// `stem` followed by six letters and digits chosen at random; a new file
// is tried under that many names before giving up.
std::string HostUniqueName(const std::string& stem);
constexpr int kHostUniqueNameTries = 100;

}  // namespace talvine
