// The command line, the working folder, and how a watch's ending becomes an
// exit status.
#include <cerrno>
#include <cmath>
#include <cstdint>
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

#include "astro/astro.h"
#include "frontend/frontend.h"
#include "host/host.h"
#include "host/host_path.h"
#include "identity.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "report/report.h"
#include "study/study.h"
#include "watch/watch.h"

namespace talvine {

namespace {

// ------------------------------------------------------------------ options
// Every option of the watch, in the order the help lists them; the usage
// lines, the help and the parser are all built from this table.

// The usage lines an option is shown in.
enum Form : unsigned { kWindowForm = 1, kHeadlessForm = 2 };

enum class OptionKind {
  Switch,   // no value
  Value,    // the next argument is its value
  Help,     // prints the usage and the help, ends the program
  Version,  // prints the version, ends the program
};

struct OptionRow {
  const char* name;        // "--dir"
  const char* alias;       // a second spelling ("-h"), or nullptr
  OptionKind kind;
  const char* value;       // the value's name in the help ("DIR"), or nullptr
  const char* usageValue;  // the value as the usage line shows it, when it differs
  unsigned forms;          // Form bits
  bool required;           // shown without brackets in its usage line
  const char* help;        // the help's words; "\n" starts a line under the first
  const char* missing;     // the usage error when the value is missing
  // Takes the value (or "" for a switch) into the options: "" when good,
  // otherwise the usage error's words.
  std::string (*take)(Options& options, const std::string& value);
};

// Hours within ±24, the range the site dialog takes for its time offset.
bool ParseOffsetHours(const std::string& text, float& hours) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 24) return false;
  hours = static_cast<float>(value);
  return true;
}

const OptionRow kOptions[] = {
    {"--dir", nullptr, OptionKind::Value, "DIR", nullptr, kWindowForm | kHeadlessForm, false,
     "work in DIR, where \"site.dat\" and the logs are kept", "--dir needs a folder",
     [](Options& o, const std::string& v) { return o.dir = v, std::string(); }},
    {"--no-mouse", nullptr, OptionKind::Switch, nullptr, nullptr, kWindowForm | kHeadlessForm,
     false, "behave as if no mouse were present", nullptr,
     [](Options& o, const std::string&) { return o.noMouse = true, std::string(); }},
    {"--headless", nullptr, OptionKind::Switch, nullptr, nullptr, kHeadlessForm, true,
     "no window: screen, keys and mouse come from a script", nullptr,
     [](Options& o, const std::string&) { return o.headless = true, std::string(); }},
    {"--script", nullptr, OptionKind::Value, "FILE", nullptr, kHeadlessForm, true,
     "the script of a headless run (\"-\" for standard input)", "--script needs a file",
     [](Options& o, const std::string& v) { return o.script = v, std::string(); }},
    {"--clock", nullptr, OptionKind::Value, "TIME", "\"YYYY-MM-DD HH:MM:SS\"", kHeadlessForm, false,
     "local date and time at which a headless run's clock starts,\n"
     "as \"YYYY-MM-DD HH:MM:SS\" (default: now)",
     "--clock needs a date and time",
     [](Options& o, const std::string& v) {
       // Empty means the real clock: a given one must be a date and time.
       if (v.empty()) return std::string("--clock wants \"YYYY-MM-DD HH:MM:SS\", not \"\"");
       return o.clock = v, std::string();
     }},
    {"--host-offset", nullptr, OptionKind::Value, "HOURS", nullptr, kHeadlessForm, false,
     "a headless run's time zone, local time minus universal\n"
     "time, east positive (-24 to 24); the site's offset is\n"
     "checked against it (default: no time zone, no check)",
     "--host-offset needs a number of hours",
     [](Options& o, const std::string& v) {
       float hours = 0;
       if (!ParseOffsetHours(v, hours))
         return "--host-offset wants hours from -24 to 24, not \"" + v + "\"";
       o.hostOffset = hours;
       return std::string();
     }},
    {"--help", "-h", OptionKind::Help, nullptr, nullptr, 0, false, "this text", nullptr, nullptr},
    {"--version", nullptr, OptionKind::Version, nullptr, nullptr, 0, false, "the version", nullptr,
     nullptr},
};

// What each exit status of a watch means, for the help.
struct ExitRow {
  int status;
  const char* meaning;
};
const ExitRow kExitStatuses[] = {
    {kExitDone, "the watch ended"},
    {kExitFailure, "a failure ended it"},
    {kExitUsage, "usage error"},
    {kExitScriptEnded, "the script ran out while the program waited for input"},
};

constexpr std::size_t kHelpNameWidth = 16;  // the option's column in the help
constexpr std::size_t kTextWidth = 79;      // usage and help lines wrap before this

const OptionRow* FindOption(const std::string& arg) {
  for (const OptionRow& row : kOptions)
    if (arg == row.name || (row.alias && arg == row.alias)) return &row;
  return nullptr;
}

// Words (or groups of words kept together) joined into lines no longer than
// kTextWidth, the lines after the first indented by `indent` spaces.
std::string Wrap(const std::vector<std::string>& words, std::size_t indent) {
  std::string text, line;
  for (const std::string& word : words) {
    if (!line.empty() && line.size() + 1 + word.size() > kTextWidth) {
      text += line + "\n";
      line = std::string(indent, ' ');
    }
    if (!line.empty() && line.back() != ' ') line += ' ';
    line += word;
  }
  return text + line + "\n";
}

// One usage line: the program, the required options, then the others in brackets.
std::string UsageLine(const char* lead, unsigned form) {
  std::vector<std::string> words = {lead};
  for (const bool required : {true, false})
    for (const OptionRow& row : kOptions) {
      if (!(row.forms & form) || row.required != required) continue;
      std::string word = row.name;
      if (row.value) word += std::string(" ") + (row.usageValue ? row.usageValue : row.value);
      words.push_back(required ? word : "[" + word + "]");
    }
  return Wrap(words, std::strlen(lead) + 1);
}

std::string Usage() {
  return UsageLine("usage: talvine", kWindowForm) + UsageLine("       talvine", kHeadlessForm) +
         "       talvine report [OPTION]... LOG...\n"
         "       talvine study import|list|profile|r [OPTION]...\n";
}

std::string Help() {
  std::string text = "TALVINE: an interactive logbook for a meteor watch.\n\n";
  for (const OptionRow& row : kOptions) {
    std::string name = row.name;
    if (row.value) name += std::string(" ") + row.value;
    // A name wider than its column keeps two blanks before the words.
    name += name.size() < kHelpNameWidth ? std::string(kHelpNameWidth - name.size(), ' ') : "  ";
    std::string words = row.help;
    for (std::size_t at = 0; (at = words.find('\n', at)) != std::string::npos; at += 1 + 2 + kHelpNameWidth)
      words.insert(at + 1, std::string(2 + kHelpNameWidth, ' '));
    text += "  " + name + words + "\n";
  }
  text +=
      "\n"
      "talvine report: after the watch, pictures, a PDF and the IMO's CSV files\n"
      "from one or more logs (talvine report --help).\n"
      "talvine study: many observers' nights in one database, a shower's activity\n"
      "profile and population index (talvine study --help).\n\n";
  // A status and its meaning stay on one line.
  std::vector<std::string> words = {"Exit status:"};
  for (const ExitRow& row : kExitStatuses)
    words.push_back(std::to_string(row.status) + " " + row.meaning +
                    (&row == std::end(kExitStatuses) - 1 ? "." : ","));
  return text + Wrap(words, 0);
}

int UsageError(const std::string& what) {
  std::cerr << "talvine: " << what << "\n" << Usage();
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
  const std::int64_t days = astro::DaysSince1970(year, month, day);
  astro::CivilDate(days, y, m, d);
  if (d != day) return false;  // 31 April and the like
  seconds = static_cast<double>(days) * 86400.0 + hour * 3600 + minute * 60 + second;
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
  // The study: its own verbs and options (src/study/).
  if (argc >= 2 && std::string(argv[1]) == "study")
    return study::RunStudy(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr,
                           {HostProgramFolder(), TALVINE_DATA_DIR});
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionRow* row = FindOption(arg);
    if (!row) return UsageError("unknown argument: " + arg);
    switch (row->kind) {
      case OptionKind::Help: std::cout << Usage() << "\n" << Help(); return kExitDone;
      case OptionKind::Version: std::cout << "talvine " << kProgramVersion << "\n"; return kExitDone;
      case OptionKind::Switch:
      case OptionKind::Value: {
        std::string value;
        if (row->kind == OptionKind::Value) {
          if (i + 1 >= argc) return UsageError(row->missing);
          value = argv[++i];
        }
        if (const std::string error = row->take(options, value); !error.empty()) return UsageError(error);
        break;
      }
    }
  }
  const bool haveClock = !options.clock.empty();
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
    std::string problem;
    if (options.script == "-") {
      problem = ReadScript(std::cin, scriptText);
    } else {
      // A folder opens like a file but reads as nothing: refused by name.
      std::error_code error;
      if (std::filesystem::is_directory(HostPath(options.script), error))
        return UsageError("cannot read the script " + options.script + ": " + std::strerror(EISDIR));
      std::ifstream file(HostPath(options.script), std::ios::binary);
      if (!file) return UsageError("cannot read the script " + options.script + ": " + std::strerror(errno));
      problem = ReadScript(file, scriptText);
    }
    if (!problem.empty()) {
      std::cerr << "talvine: " << problem << "\n";
      return kExitUsage;
    }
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
