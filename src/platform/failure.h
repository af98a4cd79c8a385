// How the program ends: its exit statuses, and what unwinds from anywhere to
// the entry point.
#pragma once

#include <stdexcept>

namespace talvine {

// Exit statuses of the watch, the report and the study.
constexpr int kExitDone = 0;         // the watch ended; the report was written
constexpr int kExitFailure = 1;      // a failure ended the watch; a log or a study's file could not be read
constexpr int kExitUsage = 2;        // the command line (or the script) is wrong
constexpr int kExitScriptEnded = 3;  // the script ran out while the watch waited for input

// A platform service failed: "File not found: yalesta.txt". kExitFailure.
struct PlatformFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The program ends on its own (end of watch, welcome screen refusal).
struct ProgramEnd {
  int status = 0;
};

// The host has no more input to give (the script ran out). kExitScriptEnded.
struct InputExhausted {};

// The observer asked the program to stop (window closed, SIGINT, SIGTERM);
// raised where the program waits for input.
struct StopRequested {};

}  // namespace talvine
