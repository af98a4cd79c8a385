// The command line, the working folder, and how a watch's ending becomes an
// exit status.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "frontend/frontend.h"
#include "host/host.h"
#include "host/host_path.h"
#include "identity.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "report/report.h"
#include "watch/watch.h"

namespace talvine {

namespace {

constexpr const char* kUsage =
    "usage: talvine [--dir DIR] [--no-mouse]\n"
    "       talvine --headless --script FILE [--clock \"YYYY-MM-DD HH:MM:SS\"] [--host-offset HOURS]\n"
    "                        [--no-mouse] [--dir DIR]\n"
    "       talvine report [--period MIN] [--lm MAG] [--f F] [--count-only CODE]\n"
    "                      [--country NAME] [--observer-id ID] [--out DIR] LOG...\n";

constexpr const char* kHelp =
    "TALVINE: an interactive logbook for a meteor watch.\n"
    "\n"
    "  --dir DIR       work in DIR, where \"site.dat\" and the logs are kept\n"
    "  --no-mouse      behave as if no mouse were present\n"
    "  --headless      no window: screen, keys and mouse come from a script\n"
    "  --script FILE   the script of a headless run (\"-\" for standard input)\n"
    "  --clock TIME    local date and time at which a headless run's clock starts,\n"
    "                  as \"YYYY-MM-DD HH:MM:SS\" (default: now)\n"
    "  --host-offset HOURS  a headless run's time zone, local time minus universal\n"
    "                  time, east positive (-24 to 24); the site's offset is\n"
    "                  checked against it (default: no time zone, no check)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "talvine report: after the watch, pictures, a PDF and the IMO's CSV files\n"
    "from one or more logs (talvine report --help).\n"
    "\n"
    "Exit status: 0 the watch ended, 1 a failure ended it, 2 usage error,\n"
    "3 the script ran out while the program waited for input.\n";

// Hours within ±24, the range the site dialog takes for its time offset.
bool ParseOffsetHours(const std::string& text, float& hours) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 24) return false;
  hours = static_cast<float>(value);
  return true;
}

int UsageError(const std::string& what) {
  std::cerr << "talvine: " << what << "\n" << kUsage;
  return kExitUsage;
}

// Puts the failure's words on the text screen, where the observer looks.
void ShowFailure(Context& cx, const std::string& message) {
  Platform& pc = cx.pc;
  if (pc.display.mode != ScreenMode::Text) SetScreenMode(pc, ScreenMode::Text);
  SetTextColour(pc, 7, 0);
  if (pc.display.cursorColumn != 1 || pc.display.pendingWrap) WriteText(pc, "", true);
  WriteText(pc, message, true);
}

}  // namespace

bool ParseClockText(const std::string& text, double& seconds) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &used) != 6 ||
      static_cast<std::size_t>(used) != text.size())
    return false;
  if (year < 1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59 ||
      hour < 0 || minute < 0 || second < 0)
    return false;
  int y = 0, m = 0, d = 0;
  CivilFromDays(DaysFromCivil(year, month, day), y, m, d);
  if (d != day) return false;  // 31 April and the like
  seconds = static_cast<double>(DaysFromCivil(year, month, day)) * 86400.0 + hour * 3600 +
            minute * 60 + second;
  return true;
}

int RunWatchToEnd(Context& cx, std::ostream& errors) {
  int status = kExitDone;
  try {
    RunWatch(cx);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const PlatformFailure& failure) {
    ShowFailure(cx, failure.what());
    errors << "talvine: " << Cp437ToUtf8(failure.what()) << "\n";
    status = kExitFailure;
  } catch (const StopRequested&) {
    // Asked to stop before the log was opened: nothing to close but the program.
    status = kExitDone;
  } catch (const InputExhausted&) {
    errors << "talvine: end of input script\n";
    status = kExitScriptEnded;
  }
  try {
    CloseAllFiles(cx.pc);
  } catch (const PlatformFailure& failure) {
    errors << "talvine: " << Cp437ToUtf8(failure.what()) << "\n";
    if (status == kExitDone) status = kExitFailure;
  }
  return status;
}

int RunProgram(int argc, char** argv, WindowRunner window) {
  if (argc >= 2 && std::string(argv[1]) == "report")
    return report::RunReport(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr,
                             {HostProgramFolder(), TALVINE_DATA_DIR});
  Options options;
  bool haveClock = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << "\n" << kHelp;
      return kExitDone;
    } else if (arg == "--version") {
      std::cout << "talvine " << kProgramVersion << "\n";
      return kExitDone;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--no-mouse") {
      options.noMouse = true;
    } else if (arg == "--script") {
      if (!value(options.script)) return UsageError("--script needs a file");
    } else if (arg == "--clock") {
      if (!value(options.clock)) return UsageError("--clock needs a date and time");
      haveClock = true;
    } else if (arg == "--host-offset") {
      std::string text;
      float hours = 0;
      if (!value(text)) return UsageError("--host-offset needs a number of hours");
      if (!ParseOffsetHours(text, hours))
        return UsageError("--host-offset wants hours from -24 to 24, not \"" + text + "\"");
      options.hostOffset = hours;
    } else if (arg == "--dir") {
      if (!value(options.dir)) return UsageError("--dir needs a folder");
    } else {
      return UsageError("unknown argument: " + arg);
    }
  }
  double startClock = 0;
  if (haveClock && !ParseClockText(options.clock, startClock))
    return UsageError("--clock wants \"YYYY-MM-DD HH:MM:SS\", not \"" + options.clock + "\"");
  if (options.headless && options.script.empty()) return UsageError("--headless needs --script FILE");
  if (!options.headless && (!options.script.empty() || haveClock || options.hostOffset))
    return UsageError("--script, --clock and --host-offset go with --headless");

  // The script is read, and its relative paths resolved, before moving to --dir.
  std::string scriptText;
  const std::string startFolder = HostCurrentFolder();
  if (options.headless) {
    std::ostringstream text;
    if (options.script == "-") {
      text << std::cin.rdbuf();
    } else {
      // A folder opens like a file but reads as nothing: refused by name.
      std::error_code error;
      if (std::filesystem::is_directory(HostPath(options.script), error))
        return UsageError("cannot read the script " + options.script + ": " + std::strerror(EISDIR));
      std::ifstream file(HostPath(options.script), std::ios::binary);
      if (!file) return UsageError("cannot read the script " + options.script + ": " + std::strerror(errno));
      text << file.rdbuf();
    }
    scriptText = text.str();
  }
  options.programFolder = HostProgramFolder();
  if (!options.dir.empty())
    if (const int error = HostChangeFolder(options.dir); error != 0)
      return UsageError("cannot work in " + options.dir + ": " + std::strerror(error));

  auto cx = std::make_unique<Context>();
  cx->catalogueFolders = {options.programFolder, TALVINE_DATA_DIR};
  cx->pc.mouse.present = !options.noMouse;
  if (options.headless)
    return RunHeadless(*cx, scriptText, haveClock ? startClock : HostLocalClockNow(), startFolder,
                       std::cerr, options.hostOffset);
  if (!window) {
    std::cerr << "talvine: this build has no window; run a watch with --headless --script FILE\n";
    return kExitUsage;
  }
  return window(*cx, options);
}

}  // namespace talvine
