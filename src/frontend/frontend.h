// The two front ends: the headless scripted run and the window. Both run the
// same watch on the same emulated machine; they differ in where time and
// input come from.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "platform/failure.h"

namespace talvine {

struct Context;

struct Options {
  bool headless = false;
  std::string script;        // path, or "-" for standard input
  std::string clock;         // "YYYY-MM-DD HH:MM:SS"; empty for the real clock
  std::optional<float> hostOffset;  // a headless run's time zone, hours east; none by default
  bool noMouse = false;
  std::string dir;           // working folder for "site.dat" and the logs
  std::string programFolder; // where the program itself lives
};

using WindowRunner = int (*)(Context& cx, const Options& options);

// The whole program: arguments, folder, front end. `window` is null when the
// program was built without one.
int RunProgram(int argc, char** argv, WindowRunner window);

// "YYYY-MM-DD HH:MM:SS" as local clock seconds since 1970-01-01; false when
// the text is not such a date and time.
bool ParseClockText(const std::string& text, double& seconds);

// A scripted watch on a fresh context; `errors` receives what goes to
// standard error. `hostOffset` is the time zone its clock reports (hours,
// east positive); without one the site's offset is never checked. Used by
// the program and by the tests.
int RunHeadless(Context& cx, const std::string& scriptText, double startClock,
                const std::string& scriptFolder, std::ostream& errors,
                std::optional<float> hostOffset = std::nullopt);

// A script's text from a stream, read a line at a time, each line at most
// kLongestItem bytes and checked as it comes: "" when every line reads,
// otherwise the first problem ("script line 1: longer than 4096 bytes"),
// and nothing more is read.
std::string ReadScript(std::istream& in, std::string& text);

// The first problem of a script without running it ("script line 3:
// unknown key \"bogus\""), or "" when every line reads.
std::string ScriptProblem(const std::string& scriptText);

// Runs the watch on a prepared machine and turns its ending into an exit
// status; a platform failure is shown on the screen and written to `errors`.
int RunWatchToEnd(Context& cx, std::ostream& errors);

}  // namespace talvine
