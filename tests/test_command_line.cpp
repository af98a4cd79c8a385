// The watch's command line: the usage and the help built from its table of
// options, and the errors each option gives.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/frontend.h"

namespace talvine {
namespace {

// What one run yields: its exit status and everything it wrote to standard output and standard
// error.
struct Outcome {
  int status = -1;
  std::string out, errors;
};

// Puts "talvine" in front as argv[0] and points argv into the strings of words. words is a local
// copy that is not resized afterwards, so those pointers stay valid through the call.
Outcome RunWith(std::vector<std::string> words) {
  words.insert(words.begin(), "talvine");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  const WindowRunner window = [](Context&, const Options&) { return 42; };
  Outcome o;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  o.status = RunProgram(static_cast<int>(argv.size()), argv.data(), window);
  o.errors = testing::internal::GetCapturedStderr();
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

// Laid out by hand: what an observer reads from talvine --help.
constexpr const char* kUsageText =
    "usage: talvine [--dir DIR] [--no-mouse]\n"
    "       talvine --headless --script FILE [--dir DIR] [--no-mouse]\n"
    "               [--clock \"YYYY-MM-DD HH:MM:SS\"] [--host-offset HOURS]\n"
    "       talvine report [OPTION]... LOG...\n"
    "       talvine study import|list|profile|r [OPTION]...\n";

// Printed on --help after the usage and one blank line. Test 244 compares the whole text exactly,
// so any change to an option's wording must be made here too.
constexpr const char* kHelpText =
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
    "talvine study: many observers' nights in one database, a shower's activity\n"
    "profile and population index (talvine study --help).\n"
    "\n"
    "Exit status: 0 the watch ended, 1 a failure ended it, 2 usage error,\n"
    "3 the script ran out while the program waited for input.\n";

// Both spellings must exit 0, write the usage, a blank line and the help to standard output, and
// write nothing to standard error.
TEST(CommandLine, TheHelpListsEveryOptionAndEveryExitStatus) {
  for (const char* spelling : {"--help", "-h"}) {
    SCOPED_TRACE(spelling);
    const Outcome o = RunWith({spelling});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, std::string(kUsageText) + "\n" + kHelpText);
    EXPECT_EQ(o.errors, "");
  }
  // The first option ends the parse: what follows is not looked at.
  EXPECT_EQ(RunWith({"--help", "--bogus"}).status, 0);
  const Outcome v = RunWith({"--version"});
  EXPECT_EQ(v.status, 0);
  // rfind with a start of 0 can only match at position 0, so this checks that the version line
  // begins with "talvine ".
  EXPECT_EQ(v.out.rfind("talvine ", 0), 0u) << v.out;
}

// Every mistake exits with kExitUsage and writes nothing to standard output. Standard error gets
// "talvine: ", the message, a newline and the usage. The cases include a single-dash spelling,
// missing values, an empty clock, an impossible date (30 February), an offset out of range,
// --headless without a script, and headless-only options used without --headless.
TEST(CommandLine, EachMistakeIsNamedAndFollowedByTheUsage) {
  const struct {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown argument: --bogus"},
      {{"-dir", "x"}, "unknown argument: -dir"},
      {{"--dir"}, "--dir needs a folder"},
      {{"--headless", "--script"}, "--script needs a file"},
      {{"--headless", "--script", "s.txt", "--clock"}, "--clock needs a date and time"},
      {{"--headless", "--script", "s.txt", "--clock", ""},
       "--clock wants \"YYYY-MM-DD HH:MM:SS\", not \"\""},
      {{"--headless", "--script", "s.txt", "--clock", "2024-02-30 21:00:00"},
       "--clock wants \"YYYY-MM-DD HH:MM:SS\", not \"2024-02-30 21:00:00\""},
      {{"--headless", "--script", "s.txt", "--host-offset"}, "--host-offset needs a number of hours"},
      {{"--headless", "--script", "s.txt", "--host-offset", "25"},
       "--host-offset wants hours from -24 to 24, not \"25\""},
      {{"--headless"}, "--headless needs --script FILE"},
      {{"--clock", "2024-08-11 21:00:00"}, "--script, --clock and --host-offset go with --headless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const Outcome o = RunWith(c.words);
    EXPECT_EQ(o.status, kExitUsage);
    EXPECT_EQ(o.errors, "talvine: " + std::string(c.error) + "\n" + kUsageText);
    EXPECT_EQ(o.out, "");
  }
}

TEST(CommandLine, ASwitchAloneOpensTheWindow) {
  EXPECT_EQ(RunWith({}).status, 42);
  EXPECT_EQ(RunWith({"--no-mouse"}).status, 42);
}

}  // namespace
}  // namespace talvine
