// The log reader against logs that something happened to: a power cut and
// the next watch, a clock set back, dates that do not exist, endless or
// binary files, a log given twice, a log saved as UTF-8, wrong line ends;
// and the script reader's bounds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "harness.h"
#include "report/report.h"

namespace talvine::report {
namespace {

using test::ReadFileBytes;
using test::SourcePath;

// The README's example watch: header lines 1-14, records 15-18 (a note, a
// count, two plotted meteors), then the blank line, separator, summary 21-23.
std::string Example() { return ReadFileBytes(SourcePath("docs/examples/perseid.log")); }

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

bool Has(const std::vector<std::string>& warnings, const std::string& start, const std::string& words) {
  for (const std::string& w : warnings)
    if (w.rfind(start, 0) == 0 && w.find(words) != std::string::npos) return true;
  return false;
}

std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const LogFormatError& e) {
    return e.what();
  }
  return "(no error)";
}

// What the next watch leaves after a power cut: the torn line ended with
// CR LF, then its own header.
TEST(LogReaderTorn, ALineCutShortAndEndedByTheNextWatchIsSkippedWithAWarning) {
  const std::string whole = Example();
  struct Case {
    const char* name;
    std::size_t cutAt;        // bytes kept of the first watch
    const char* where;        // the torn line
    std::size_t firstEvents;  // records of the first session
    std::size_t sessions;
  };
  const Case cases[] = {
      {"a record", whole.rfind("00003 ") + 20, "f.log:18:", 3, 2},
      {"the summary's second line", whole.find("    NOMBRE") + 10, "f.log:22:", 4, 2},
      {"the header's name line", whole.find("Fichier") + 11, "f.log:5:", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The next watch, elsewhere (the same header and records would be the same session).
    const std::string bytes = whole.substr(0, c.cutAt) + "\r\n" + Replaced(whole, "Montreal", "Laval");
    const LogReading r = ReadLogText(bytes, "f.log");
    ASSERT_EQ(r.sessions.size(), c.sessions);
    EXPECT_TRUE(Has(r.warnings, c.where, "cut short")) << ::testing::PrintToString(r.warnings);
    EXPECT_EQ(r.sessions.front().events.size(), c.firstEvents);
    EXPECT_TRUE(r.sessions.back().summary.has_value());
    if (c.sessions == 2) {
      EXPECT_FALSE(r.sessions.front().summary.has_value());
    }
  }
  // Cut after the blank line before the summary: nothing torn, nothing to warn of.
  const std::string blank = whole.substr(0, whole.find("\r\n\r\n=====") + 4);
  const LogReading r = ReadLogText(blank + Replaced(whole, "Montreal", "Laval"), "f.log");
  ASSERT_EQ(r.sessions.size(), 2u);
  EXPECT_EQ(r.sessions[0].events.size(), 4u);
  EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
  // A bad line with no new header after it is still an error.
  EXPECT_NE(ErrorOf([&] { ReadLogText(Replaced(whole, "00003 11082024", "00003 1108"), "f.log"); })
                .find("f.log:18: expected a record line"),
            std::string::npos);
}

TEST(LogReaderClock, ABackwardClockIsWarnedOfAndTheMeteorsStayInTheOrderOfTheLog) {
  // Record 3 (line 18) was logged at 21:06:46, 20 s after record 2 at 21:06:26.
  struct Case {
    const char* name;
    const char* time;      // record 3's clock
    const char* words;     // in the warning
    double shift;          // seconds added to record 3
  };
  const Case cases[] = {
      {"exactly one hour back", "200626", "summer time", 3600},
      {"summer time ended between the two", "200646", "summer time", 3600},
      {"set back by six minutes", "210000", "6 min 26 s", 386},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LogReading r = ReadLogText(Replaced(Example(), "210646 18.6110", std::string(c.time) + " 18.6110"), "f.log");
    ASSERT_EQ(r.sessions.size(), 1u);
    EXPECT_TRUE(Has(r.warnings, "f.log:18:", c.words)) << ::testing::PrintToString(r.warnings);
    EXPECT_EQ(Has(r.warnings, "f.log:18:", "summer time"), c.shift == 3600);
    const auto& events = r.sessions[0].events;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].clockShift, 0);
    EXPECT_EQ(events[3].clockShift, c.shift);
  }
  // The analysis takes the shift: 20:06:26 at UT−5, one hour on, is
  // 2024-08-12 02:06:26 UT, 1 723 428 386 s after 1970.
  const std::vector<Shower> table =
      ParseShowerTable(ReadFileBytes(SourcePath("data/showers.csv")), "showers.csv");
  const LogReading r = ReadLogText(Replaced(Example(), "210646 18.6110", "200626 18.6110"), "f.log");
  const NightAnalysis night = AnalyseNight(r.sessions, table, {});
  ASSERT_EQ(night.sessions.at(0).meteors.size(), 2u);
  EXPECT_EQ(night.sessions[0].meteors[1].ut, 1723428386.0);
  EXPECT_LE(night.sessions[0].meteors[0].ut, night.sessions[0].meteors[1].ut);
  // A clock that goes forward needs no warning.
  EXPECT_TRUE(ReadLogText(Example(), "f.log").warnings.empty());
}

TEST(LogReaderRefusals, ImpossibleDatesEndlessClocksAndElapsedTimesNameTheLine) {
  const std::string whole = Example();
  struct Case {
    const char* name;
    std::string bytes;
    const char* where;
    const char* words;
  };
  const Case cases[] = {
      {"31 February in a record", Replaced(whole, "00002 11082024", "00002 31022024"), "f.log:17:",
       "does not exist"},
      {"29 February 2023", Replaced(whole, "00002 11082024", "00002 29022023"), "f.log:17:", "does not exist"},
      {"30 February in the header", Replaced(whole, "08-11-2024", "02-30-2024"), "f.log:6:", "a date that exists"},
      {"a summary of 10^30 hours", Replaced(whole, "2.833333E-02", "1E+30"), "f.log:21:", "elapsed time"},
      {"a summary of 26 hours for a few minutes", Replaced(whole, "2.833333E-02", "26"), "f.log:21:",
       "elapsed time"},
      {"a record years after its header", Replaced(whole, "00002 11082024", "00002 11082099"), "f.log:17:",
       "from its header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string what = ErrorOf([&] { ReadLogText(c.bytes, "f.log"); });
    EXPECT_EQ(what.rfind(c.where, 0), 0u) << what;
    EXPECT_NE(what.find(c.words), std::string::npos) << what;
  }
  // 29 February 2024 exists; an elapsed time within a day of the records is kept.
  std::string leap = Replaced(Replaced(whole, "08-11-2024", "02-29-2024"), "2.833333E-02", "20");
  for (std::size_t at; (at = leap.find("11082024")) != std::string::npos;) leap.replace(at, 8, "29022024");
  EXPECT_NO_THROW(ReadLogText(leap, "f.log"));
}

TEST(LogReaderText, Utf8IsReadAsUtf8AndTheLineEndsAreNamed) {
  // "Zoé" and the note's "dégagé … couchée" as an editor saves them in UTF-8
  // (é is C3 A9); code page 437 has é at 82.
  std::string utf8 = Replaced(Example(), "Zuzuzud", "Zo\xC3\xA9");
  for (std::size_t at; (at = utf8.find('\x82')) != std::string::npos;) utf8.replace(at, 1, "\xC3\xA9");
  const LogReading r = ReadLogText(utf8, "f.log");
  ASSERT_EQ(r.sessions.size(), 1u);
  EXPECT_EQ(r.sessions[0].header.site.observerName, "Zo\x82");
  EXPECT_EQ(r.sessions[0].events[0].record.note, "Ciel d\x82gag\x82, lune couch\x82" "e.");
  EXPECT_TRUE(Has(r.warnings, "f.log:8:", "UTF-8")) << ::testing::PrintToString(r.warnings);
  // Code page 437 as written: no warning, the bytes kept.
  EXPECT_TRUE(ReadLogText(Example(), "f.log").warnings.empty());

  struct Case {
    const char* name;
    std::string bytes;
    const char* words;
  };
  std::string lf = Example(), cr = Example();
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
  for (std::size_t at; (at = cr.find("\r\n")) != std::string::npos;) cr.replace(at, 2, "\r");
  const Case cases[] = {
      {"LF only", lf, "f.log:1: the line ends with LF alone"},
      {"CR only", cr, "f.log:1: the line ends with CR alone"},
      {"a line of 5000 bytes", Example() + std::string(5000, 'x') + "\r\n", "f.log:25: a line longer than 4096"},
      {"zeros", std::string(10000, '\0'), "f.log:1: binary data"},
      {"nothing", "", "f.log: the file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string what = ErrorOf([&] { ReadLogText(c.bytes, "f.log"); });
    EXPECT_EQ(what.rfind(c.words, 0), 0u) << what;
  }
}

TEST(LogReaderTwice, ASessionMetTwiceIsTakenOnce) {
  const std::string whole = Example();
  const LogReading inOne = ReadLogText(whole + whole, "f.log");
  EXPECT_EQ(inOne.sessions.size(), 1u);
  EXPECT_TRUE(Has(inOne.warnings, "f.log:25:", "same session")) << ::testing::PrintToString(inOne.warnings);
  // The same records under another header are another session.
  EXPECT_EQ(ReadLogText(whole + Replaced(whole, "Montreal", "Laval"), "f.log").sessions.size(), 2u);
  // A copy cut before its summary has the same header and records: taken
  // once, with the summary of the whole one.
  const std::string noSummary = whole.substr(0, whole.find("\r\n\r\n=====") + 2);
  const LogReading cutFirst = ReadLogText(noSummary + whole, "f.log");
  ASSERT_EQ(cutFirst.sessions.size(), 1u);
  EXPECT_TRUE(cutFirst.sessions[0].summary.has_value());
}

using LogReaderFiles = test::InScratchFolder;

TEST_F(LogReaderFiles, FilesAreStreamedBoundedAndNamedInTheirMessages) {
  {
    std::ofstream("night.log", std::ios::binary) << Example();
  }
  const LogReading twice = ReadLogFiles({"night.log", "night.log"});
  EXPECT_EQ(twice.sessions.size(), 1u);
  EXPECT_TRUE(Has(twice.warnings, "night.log:1:", "same session (same header and records) as night.log:1"))
      << ::testing::PrintToString(twice.warnings);
  EXPECT_EQ(ReadLogFile("night.log").sessions.at(0).events.size(), 4u);

  std::filesystem::create_symlink("/dev/zero", "zero.log");
  std::filesystem::create_directory("folder.log");
  {
    std::ofstream long_("long.log", std::ios::binary);
    long_ << std::string(1 << 20, 'a');
  }
  struct Case {
    const char* path;
    std::string words;
  };
  const Case cases[] = {
      {"zero.log", "zero.log:1: binary data"},
      {"long.log", "long.log:1: a line longer than 4096"},
      {"folder.log", "folder.log: a folder, not a log"},
      {"missing.log", std::string("missing.log: cannot open: ") + std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string what = ErrorOf([&] { ReadLogFile(c.path); });
    EXPECT_EQ(what.rfind(c.words, 0), 0u) << what;
  }
  // Random bytes are refused at once, whatever they hold.
  EXPECT_NE(ErrorOf([] { ReadLogFile("/dev/urandom"); }), "(no error)");

  // The command: a clear message and status 1.
  for (const char* path : {"zero.log", "/dev/urandom"}) {
    SCOPED_TRACE(path);
    std::ostringstream out, errors;
    EXPECT_EQ(RunReport({path, "--out", "out"}, out, errors, {SourcePath("data")}), 1);
    EXPECT_EQ(errors.str().rfind(std::string("talvine report: ") + path + ":", 0), 0u) << errors.str();
  }
}

TEST(ScriptReading, LinesAreBoundedAndAnUnknownCommandIsQuotedByItsStart) {
  struct Case {
    const char* name;
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"a line of 5000 bytes", "key a\n" + std::string(5000, 'w') + "\n", "script line 2: longer than 4096 bytes"},
      {"no line end at all", std::string(100000, '\0'), "script line 1: longer than 4096 bytes"},
      {"binary", std::string("\x01\x02\x03 x\n", 6), "script line 1: unknown command \"???\""},
      {"a long unknown command", std::string(3000, 'z') + " 1\n",
       "script line 1: unknown command \"zzzzzzzzzzzzzzzzzzzzzzzz…\""},
      {"a good script", "key a\nwait 2\n# done\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    std::string text;
    EXPECT_EQ(ReadScript(in, text), c.problem);
    if (c.problem.empty()) {
      EXPECT_EQ(text, c.text);
    }
  }
  // An endless stream stops at its first line.
  std::ifstream zero("/dev/zero", std::ios::binary);
  std::string text;
  EXPECT_EQ(ReadScript(zero, text), "script line 1: longer than 4096 bytes");
  EXPECT_EQ(ScriptProblem(std::string(3000, 'z')), "script line 1: unknown command \"zzzzzzzzzzzzzzzzzzzzzzzz…\"");
}

}  // namespace
}  // namespace talvine::report
