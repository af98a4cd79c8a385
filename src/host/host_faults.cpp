// The host layer's test hooks: how many writes and syncs were made, and the
// failure injected on purpose (TALVINE_TEST_HOST_FAULT, see host.h); and the
// random names of new files.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "host/host.h"
#include "host/host_faults.h"

namespace talvine {

namespace {

enum class FaultKind { None, KillAtSync, KillAtWrite, FullAtWrite };

struct FaultState {
  HostFileCalls calls;
  FaultKind kind = FaultKind::None;
  long at = 0;  // the call (counted from 1) where the fault strikes
};

// "kill-at-sync:N" and the like; false when the text is not one of them.
bool ParseFault(const std::string& text, FaultKind& kind, long& n) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  char* end = nullptr;
  n = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (n <= 0 || end == text.c_str() + colon + 1 || *end != '\0') return false;
  const std::string name = text.substr(0, colon);
  if (name == "kill-at-sync") kind = FaultKind::KillAtSync;
  else if (name == "kill-at-write") kind = FaultKind::KillAtWrite;
  else if (name == "full-at-write") kind = FaultKind::FullAtWrite;
  else return false;
  return true;
}

FaultState& Faults() {
  static FaultState state = [] {
    FaultState s;
#ifdef TALVINE_HOST_FAULTS
    // Builds made for the tests only: the program installed for observers
    // never reads it.
    const char* spec = std::getenv("TALVINE_TEST_HOST_FAULT");
    if (spec && !ParseFault(spec, s.kind, s.at)) s.kind = FaultKind::None;
#endif
    return s;
  }();
  return state;
}

}  // namespace

void HostBeforeSync() {
  FaultState& f = Faults();
  ++f.calls.syncs;
  if (f.kind == FaultKind::KillAtSync && f.calls.syncs == f.at) HostKillThisProcess();
}

void HostCountWrite() { ++Faults().calls.writes; }

HostWriteFault HostNextWriteFault(std::size_t size, bool firstOfCall) {
  const FaultState& f = Faults();
  if (f.kind == FaultKind::FullAtWrite && f.calls.writes >= f.at)
    return firstOfCall && f.calls.writes == f.at && size > 1 ? HostWriteFault::HalfThenFail
                                                             : HostWriteFault::Fail;
  if (f.kind == FaultKind::KillAtWrite && f.calls.writes == f.at) return HostWriteFault::HalfThenKill;
  return HostWriteFault::None;
}

HostFileCalls HostFileCallCounts() { return Faults().calls; }

std::string HostUniqueName(const std::string& stem) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr int kNameLetters = 6;
  // Seeded apart in each process: the device's randomness and the clock.
  static std::mt19937_64 pick{std::random_device{}() ^
                              static_cast<std::uint64_t>(
                                  std::chrono::steady_clock::now().time_since_epoch().count())};
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::string name = stem;
  for (int k = 0; k < kNameLetters; ++k) name += kLetters[letter(pick)];
  return name;
}

bool SetHostFault(const std::string& fault) {
  FaultState& f = Faults();
  f.kind = FaultKind::None;
  if (fault.empty()) return true;
  FaultKind kind = FaultKind::None;
  long n = 0;
  if (!ParseFault(fault, kind, n)) return false;
  // Counted from now on.
  f.kind = kind;
  f.at = (kind == FaultKind::KillAtSync ? f.calls.syncs : f.calls.writes) + n;
  return true;
}

}  // namespace talvine
