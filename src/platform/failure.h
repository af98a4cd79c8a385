// How the program ends. These unwind from anywhere to the entry point.
#pragma once

#include <stdexcept>

namespace talvine {

// A platform service failed: "File not found: yalesta.txt". Exit status 1.
struct PlatformFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The program ends on its own (end of watch, welcome screen refusal).
struct ProgramEnd {
  int status = 0;
};

// The host has no more input to give (the script ran out). Exit status 3.
struct InputExhausted {};

// The observer asked the program to stop (window closed, SIGINT, SIGTERM);
// raised where the program waits for input.
struct StopRequested {};

}  // namespace talvine
