// The observation log, the counters and rates, the status panel and notes.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace talvine {
namespace {

using test::InScratchFolder;
using test::Machine;
using test::ReadFileBytes;
using test::TestDataPath;
using test::WriteFileBytes;

using Fields = std::array<std::int16_t, 16>;

const std::string kSeparator(73, '=');

double ClockSeconds(const char* text, double fraction = 0) {
  double seconds = 0;
  EXPECT_TRUE(ParseClockText(text, seconds)) << text;
  return seconds + fraction;
}

// Moves the machine's clock and takes a new sample, as a poll would.
void SetClock(Machine& m, const char* text, double fraction = 0) {
  m.host.now = ClockSeconds(text, fraction);
  SampleClock(m.cx->pc);
}

// The start-up site: Montreal.
void UseMontreal(Context& cx) {
  cx.watch.site = SiteSettings{"Zuzuzud", "Montreal", -73.55f, 45.5f, -5.0f, 0.0f};
}

// A site on the prime meridian keeping universal time: at 12:00 on
// 1 January 2000 its sidereal time is 18.697374 h (18:41:50).
void UseGreenwich(Context& cx) {
  cx.watch.site = SiteSettings{"Obs", "Montreal", 0.0f, 51.5f, 0.0f, 0.0f};
}

// Lines of a log, without their CR LF; a last piece without CR LF is kept.
std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A log opened the way the log-name dialog opens it.
class RecordLog : public InScratchFolder {
 protected:
  void OpenLog() { OpenFileOrFail(m.cx->pc, 2, "t.log", FileMode::Append); }
  std::string LogText() { return ReadFileBytes(folder_ / "t.log"); }
  Context& cx() { return *m; }
  Machine m;
};

// ---------------------------------------------------------------------------
// Header

using LogHeader = RecordLog;

TEST_F(LogHeader, MatchesTheExpectedFileByteForByte) {
  UseMontreal(cx());
  cx().watch.logFileName = "11082024.log";
  OpenLog();
  WriteLogHeader(cx().pc, cx().watch.logFileName, cx().watch.site);
  EXPECT_EQ(LogText(), ReadFileBytes(TestDataPath("record/header.log")));
}

TEST_F(LogHeader, AppendingAddsAnEmptyLineAndAFullHeaderAfterThePreviousWatch) {
  const std::string previous = "00003 10082024 233000 21.1234 \r\n\r\n" + kSeparator + "\r\n";
  WriteFileBytes(folder_ / "t.log", previous);
  UseMontreal(cx());
  cx().watch.logFileName = "11082024.log";
  OpenLog();
  WriteLogHeader(cx().pc, cx().watch.logFileName, cx().watch.site);
  EXPECT_EQ(LogText(), previous + ReadFileBytes(TestDataPath("record/header.log")));
}

TEST_F(LogHeader, IsOneWriteAndOneSync) {
  // The file exists already: opening it syncs nothing.
  WriteFileBytes(folder_ / "t.log", "");
  UseMontreal(cx());
  cx().watch.logFileName = "11082024.log";
  OpenLog();
  const HostFileCalls before = HostFileCallCounts();
  WriteLogHeader(cx().pc, cx().watch.logFileName, cx().watch.site);
  const HostFileCalls after = HostFileCallCounts();
  EXPECT_EQ(after.writes - before.writes, 1);
  EXPECT_EQ(after.syncs - before.syncs, 1);
  EXPECT_EQ(LogText(), ReadFileBytes(TestDataPath("record/header.log")));
}

TEST_F(LogHeader, ADiskThatCannotTakeItLeavesTheLogAsItWasAndSaysSoOnce) {
  const std::string previous = "00003 10082024 233000 21.1234 \r\n";
  WriteFileBytes(folder_ / "t.log", previous);
  UseMontreal(cx());
  OpenLog();
  ASSERT_TRUE(SetHostFault("full-at-write:1"));  // half the header goes down, then the disk is full
  try {
    WriteLogHeader(cx().pc, "11082024.log", cx().watch.site);
    ADD_FAILURE() << "written";
  } catch (const PlatformFailure& failure) {
    EXPECT_STREQ(failure.what(), "Disk full: t.log");
  }
  const HostFileCalls before = HostFileCallCounts();
  EXPECT_NO_THROW(CloseAllFiles(cx().pc)) << "nothing of the header is written again";
  SetHostFault("");
  EXPECT_EQ(HostFileCallCounts().writes, before.writes);
  EXPECT_EQ(LogText(), previous);
}

TEST_F(LogHeader, AfterALineCutShortTheHeaderStartsOnALineOfItsOwn) {
  const std::string header = ReadFileBytes(TestDataPath("record/header.log"));
  const struct {
    std::string before, after;
  } cases[] = {
      {"", ""},
      {"00003 10082024 233000 21.1234 \r\n", "00003 10082024 233000 21.1234 \r\n"},
      {"00003 10082024 2330", "00003 10082024 2330\r\n"},
      {"00003 10082024 233000 21.1234 \r", "00003 10082024 233000 21.1234 \r\n"},
      {"unix line\n", "unix line\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Machine fresh;
    WriteFileBytes(folder_ / "t.log", c.before);
    UseMontreal(*fresh);
    OpenFileOrFail(fresh.cx->pc, 2, "t.log", FileMode::Append);
    const HostFileCalls before = HostFileCallCounts();
    WriteLogHeader(fresh.cx->pc, "11082024.log", fresh.cx->watch.site);
    EXPECT_EQ(HostFileCallCounts().writes - before.writes, 1) << "the line end goes with the header";
    CloseAllFiles(fresh.cx->pc);
    EXPECT_EQ(LogText(), c.after + header);
  }
}

TEST_F(LogHeader, SiteValuesFollowTheirColumn25Labels) {
  cx().watch.site = SiteSettings{"Andr\x82", "Mont M\x82gantic", 0.5f, -89.99f, 5.5f, 1500.0f};
  cx().watch.logFileName = "NUIT.log";
  SetClock(m, "2025-01-02 03:04:05");
  OpenLog();
  WriteLogHeader(cx().pc, cx().watch.logFileName, cx().watch.site);
  const std::vector<std::string> lines = LogLines(LogText());
  const std::vector<std::string> expected = {
      "",
      kSeparator,
      "TALVIN v1.0 - Equipe TALVINE v1.0 - voir le README du projet ",
      kSeparator,
      "Fichier registre NUIT.log",
      "Cree le 01-02-2025 a 03:04:05",
      kSeparator,
      "    NOM DE L'OBSERVATEUR: Andr\x82",
      "                    SITE: Mont M\x82gantic",
      "       LONGITUDE (Est +): .5 ",
      "       LATITUDE (Nord +):-89.99 ",
      "DECALAGE HORAIRE (Est +): 5.5 ",
      "            ALTITUDE (m): 1500 ",
      kSeparator,
  };
  EXPECT_EQ(lines, expected);
}

// ---------------------------------------------------------------------------
// Record lines

using LogRecord = RecordLog;

// A record written from the sixteen whole numbers of a line: the first is
// the note code, the count-only code or the origin's azimuth.
void WriteFields(Context& cx, const ClockReading& reading, float siderealHours, const Fields& f,
                 const std::string& text) {
  const std::int16_t number = cx.watch.counters.totalCount;
  if (f[0] == kNoteCode) {
    WriteNoteRecord(cx.pc, number, reading, siderealHours, text);
  } else if (f[0] == kCountOnlyCode) {
    WriteCountOnlyRecord(cx.pc, number, reading, siderealHours);
  } else {
    const SkyPosition origin{f[0], f[1], f[4], f[5], f[6], f[7], f[8], f[9]};
    const SkyPosition end{f[2], f[3], f[10], f[11], f[12], f[13], f[14], f[15]};
    WritePlottedRecord(cx.pc, number, reading, siderealHours, origin, end);
  }
}

struct RecordCase {
  const char* what;
  std::int16_t totalCount;
  ClockReading reading;
  float siderealHours;
  Fields fields;
  std::string text;
  std::string line;
};

TEST_F(LogRecord, EachKindIsWrittenColumnByColumn) {
  const ClockReading example{11, 8, 2024, 21, 5, 9};
  const std::string prefix = "00000 11082024 210509 18.0425 ";
  const std::string longNote(79, 'n');
  const RecordCase cases[] = {
      {"the first meteor counted without a position", 1, example, 18.04255f, {888}, "",
       "00001 11082024 210509 18.0425 "},
      {"a count-only line ignores the other fields and the text", 2, example, 18.04255f,
       {888, 1, 2, 3}, "ignored", "00002 11082024 210509 18.0425 "},
      {"the sidereal fraction is truncated, never carried", 12, {1, 1, 2025, 0, 0, 5}, 5.99996f,
       {888}, "", "00012 01012025 000005 05.9999 "},
      {"the top of the sidereal range and the largest count", 32766, {31, 12, 1999, 23, 59, 59},
       24.0f, {888}, "", "32766 31121999 235959 24.0000 "},
      {"a note before any meteor", 0, example, 18.04255f, {999}, "Nuages au nord",
       prefix + std::string(44, ' ') + "Nuages au nord"},
      {"a note of 79 characters", 0, example, 18.04255f, {999}, longNote,
       prefix + std::string(44, ' ') + longNote},
      {"a plotted meteor", 7, example, 18.04255f,
       {123, 45, 7, -5, 5, 3, 9, -1, 30, 0, 23, 59, 59, 0, 30, 0}, "not written",
       "00007 11082024 210509 18.0425 123 45 007 -5 050309 -013000 235959 0003000"},
      {"a plotted meteor below the horizon", 8, example, 0.00004f,
       {359, -38, 0, -10, 0, 0, 0, -13, 30, 0, 12, 0, 0, 89, 59, 59}, "",
       "00008 11082024 210509 00.0000 359 ## 000 ## 000000 -133000 120000 0895959"},
  };
  OpenLog();
  for (const auto& c : cases) {
    cx().watch.counters.totalCount = c.totalCount;
    WriteFields(cx(), c.reading, c.siderealHours, c.fields, c.text);
  }
  const std::string log = LogText();
  const std::vector<std::string> lines = LogLines(log);
  ASSERT_EQ(lines.size(), std::size(cases));
  ASSERT_EQ(log.substr(log.size() - 2), "\r\n");
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line) << cases[i].what;
  // Count-only 30 (ending in a blank), note of 79: 153, plotted 73 (no trailing blank).
  EXPECT_EQ(lines[0].size(), 30u);
  EXPECT_EQ(lines[5].size(), 153u);
  EXPECT_EQ(lines[6].size(), 73u);
  EXPECT_EQ(lines[4].substr(74), "Nuages au nord");  // column 75 on
}

TEST_F(LogRecord, DeclinationsAreSplitAsHoursToClockGivesThem) {
  // The plotting hands its sexagesimal parts over as HoursToClock splits them.
  struct Case {
    float declination;  // degrees
    const char* field;
  };
  const Case cases[] = {{-0.5f, "-013000"}, {0.5f, "0003000"}, {-12.5f, "-133000"},
                        {12.0f, "0120000"}, {-4.5f, "-053000"}};
  OpenLog();
  for (const auto& c : cases) {
    std::int16_t degrees, minutes, seconds;
    std::string text;
    HoursToClock(c.declination, degrees, minutes, seconds, text);
    Fields f{180, 10, 181, 11, 1, 2, 3, degrees, minutes, seconds, 4, 5, 6, 0, 0, 0};
    WriteFields(cx(), ClockReading{11, 8, 2024, 21, 5, 9}, 18.04255f, f, "");
  }
  const std::vector<std::string> lines = LogLines(LogText());
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].substr(51, 7), cases[i].field) << cases[i].declination;  // columns 52–58
}

TEST_F(LogRecord, CountWithoutPositionCountsFirstAndShowsNothing) {
  UseGreenwich(cx());
  SetClock(m, "2000-01-01 11:00:00");
  StartCounters(cx().watch.counters, SecondsOfDay(cx().pc));
  SetClock(m, "2000-01-01 12:00:00");
  OpenLog();
  const std::uint64_t screenChanges = cx().pc.display.changes;
  CountWithoutPosition(cx().pc, cx().watch.site, cx().watch.counters);
  CountWithoutPosition(cx().pc, cx().watch.site, cx().watch.counters);
  EXPECT_EQ(LogText(), "00001 01012000 120000 18.6973 \r\n"
                       "00002 01012000 120000 18.6973 \r\n");
  const Counters& c = cx().watch.counters;
  EXPECT_EQ(c.totalCount, 2);
  EXPECT_EQ(c.hourCount, 2);
  EXPECT_EQ(c.minuteCount, 2);
  EXPECT_EQ(c.tenMinuteCount, 2);
  EXPECT_EQ(c.lastMeteorSeconds, 43200.0f);
  EXPECT_EQ(cx().pc.display.changes, screenChanges);
}

// ---------------------------------------------------------------------------
// Summary

using WatchSummary = RecordLog;

TEST_F(WatchSummary, WritesElapsedHoursTotalAndRateThenClosesEveryFile) {
  struct Case {
    const char* start;
    const char* end;
    int meteors;
    const char* elapsed;
    const char* total;
    const char* rate;
  };
  const Case cases[] = {
      {"2024-08-11 21:00:00", "2024-08-11 23:27:00", 43, " 2.45 ", " 43 ", " 17.55102 "},
      {"2024-08-11 21:00:00", "2024-08-11 21:00:00", 5, " 0 ", " 5 ", " 0 "},
      {"2024-08-11 23:50:00", "2024-08-12 00:10:00", 1, " .3333333 ", " 1 ", " 3 "},
  };
  for (const auto& c : cases) {
    Machine fresh;
    Platform& pc = fresh.cx->pc;
    SetClock(fresh, c.start);
    StartCounters((*fresh).watch.counters, SecondsOfDay((*fresh).pc));
    for (int i = 0; i < c.meteors; ++i) CountMeteor((*fresh).watch.counters, SecondsOfDay((*fresh).pc));
    SetClock(fresh, c.end);
    std::filesystem::remove(folder_ / "t.log");
    OpenFileOrFail(pc, 2, "t.log", FileMode::Append);
    OpenFileOrFail(pc, 3, "other.txt", FileMode::Write);
    WriteWatchSummary((*fresh).pc, (*fresh).watch.counters, SecondsOfDay((*fresh).pc));
    EXPECT_EQ(LogText(), "\r\n" + kSeparator + "\r\n" +
                             " TEMPS EOULE SESSION (h):" + c.elapsed + "\r\n" +
                             "    NOMBRE TOTAL OBSERVE:" + c.total + "\r\n" +
                             "      TAUX HORAIRE MOYEN:" + c.rate + "\r\n" + kSeparator + "\r\n")
        << c.start << " to " << c.end;
    EXPECT_LT(pc.files.files[2].fd, 0);
    EXPECT_LT(pc.files.files[3].fd, 0);
  }
}

// ---------------------------------------------------------------------------
// Counters

TEST(Counters, StartValuesTakeTheClockOnce) {
  Machine m;
  SetClock(m, "2024-08-11 21:05:09", 0.25);
  Counters& c = m.cx->watch.counters;
  c.hourSlot = 5;
  c.minuteSlot = 5;
  c.previousHourCount = 9;
  StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
  EXPECT_EQ(c.watchStartSeconds, 75909.25f);
  EXPECT_EQ(c.lastMeteorSeconds, 75909.25f);
  EXPECT_EQ(c.hourSlot, -1);
  EXPECT_EQ(c.minuteSlot, -1);
  EXPECT_EQ(c.previousHourCount, 0);
}

TEST(Counters, CountMeteorMovesEveryCountAndWrapsTheModuloOnes) {
  struct Case {
    std::int16_t before, ten;            // the three modulo counts, the ten-minute sum
    std::int16_t after, tenAfter;
  };
  const Case cases[] = {
      {0, 0, 1, 1},
      {41, 17, 42, 18},
      {32766, 32766, 0, 32767},  // 32766 is followed by 0; the sum has no modulo
      {32765, 32767, 32766, 32767},  // the sum stops at 32767 rather than turning negative
  };
  for (const auto& k : cases) {
    Machine m;
    SetClock(m, "2024-08-11 21:05:09");
    StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
    Counters& c = m.cx->watch.counters;
    c.totalCount = c.hourCount = c.minuteCount = k.before;
    c.tenMinuteCount = k.ten;
    SetClock(m, "2024-08-11 21:07:10", 0.5);
    CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
    EXPECT_EQ(c.totalCount, k.after) << k.before;
    EXPECT_EQ(c.hourCount, k.after) << k.before;
    EXPECT_EQ(c.minuteCount, k.after) << k.before;
    EXPECT_EQ(c.tenMinuteCount, k.tenAfter) << k.ten;
    EXPECT_EQ(c.lastMeteorSeconds, 76030.5f);
    EXPECT_EQ(c.watchStartSeconds, 75909.0f);
  }
}

TEST(Counters, ElapsedTimesAllowForOneMidnight) {
  struct Case {
    const char* from;
    const char* to;
    double toFraction;
    float seconds;
  };
  const Case cases[] = {
      {"2024-08-11 21:05:09", "2024-08-11 21:05:09", 0, 0},
      {"2024-08-11 21:05:09", "2024-08-11 21:06:08", 0.5, 59.5f},
      {"2024-08-11 23:50:00", "2024-08-12 00:10:00", 0, 1200},
      {"2024-08-11 10:00:00", "2024-08-11 09:59:59", 0, 86399},  // clock set back
  };
  for (const auto& k : cases) {
    Machine m;
    SetClock(m, k.from);
    StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
    EXPECT_EQ(SecondsSinceLastMeteor((*m).watch.counters, SecondsOfDay((*m).pc)), 0.0f);  // before the first meteor: from the start
    SetClock(m, k.to, k.toFraction);
    EXPECT_EQ(SecondsSinceWatchStart((*m).watch.counters, SecondsOfDay((*m).pc)), k.seconds) << k.from << " to " << k.to;
    EXPECT_EQ(SecondsSinceLastMeteor((*m).watch.counters, SecondsOfDay((*m).pc)), k.seconds) << k.from << " to " << k.to;

    // The last meteor's time is a baseline of its own.
    Machine n;
    SetClock(n, "2024-08-11 12:00:00");
    StartCounters((*n).watch.counters, SecondsOfDay((*n).pc));
    SetClock(n, k.from);
    CountMeteor((*n).watch.counters, SecondsOfDay((*n).pc));
    SetClock(n, k.to, k.toFraction);
    EXPECT_EQ(SecondsSinceLastMeteor((*n).watch.counters, SecondsOfDay((*n).pc)), k.seconds) << k.from << " to " << k.to;
  }
}

TEST(Counters, MeanHourlyRateIsSinglePrecisionAndZeroAtTheStart) {
  struct Case {
    int meteors;
    double elapsed;  // seconds
    float rate;
  };
  const Case cases[] = {
      {5, 0, 0},                           // the very second the watch started
      {43, 8820, 43 * 3600.0f / 8820.0f},  // 17.55102
      {1, 1200, 3},
      {2, 0.25, 28800},
  };
  for (const auto& k : cases) {
    Machine m;
    SetClock(m, "2024-08-11 21:00:00");
    StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
    for (int i = 0; i < k.meteors; ++i) CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
    SetClock(m, "2024-08-11 21:00:00", k.elapsed);
    EXPECT_EQ(MeanHourlyRate((*m).watch.counters, SecondsOfDay((*m).pc)), k.rate) << k.meteors << " in " << k.elapsed << " s";
  }
}

TEST(Counters, RateUsesTheTotalAsKept) {
  Machine m;
  SetClock(m, "2024-08-11 21:00:00");
  StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
  m.cx->watch.counters.totalCount = 32766;
  SetClock(m, "2024-08-11 22:00:00");
  EXPECT_EQ(MeanHourlyRate((*m).watch.counters, SecondsOfDay((*m).pc)), 32766.0f);
  CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  EXPECT_EQ(m.cx->watch.counters.totalCount, 0);
  EXPECT_EQ(MeanHourlyRate((*m).watch.counters, SecondsOfDay((*m).pc)), 0.0f);
}

TEST(Counters, FirstDrawingRotatesTheHourAndTheRing) {
  Machine m;
  SetClock(m, "2024-08-11 21:05:09");
  StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
  CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  Counters& c = m.cx->watch.counters;
  EXPECT_EQ(CurrentHourCount((*m).watch.counters, SecondsOfDay((*m).pc)), 0);
  EXPECT_EQ(c.previousHourCount, 2);
  EXPECT_EQ(c.hourSlot, 21);
  RotateMinuteRing((*m).watch.counters, SecondsOfDay((*m).pc));
  EXPECT_EQ(c.minuteSlot, 5);  // minute 1265 of the day
  EXPECT_EQ(c.minuteRing, (std::array<std::int16_t, 10>{0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(c.minuteCount, 0);
  EXPECT_EQ(c.tenMinuteCount, 2);
  EXPECT_EQ(c.previousTenMinuteCount, 2);

  // Later in the same hour: no rotation, the count goes on.
  SetClock(m, "2024-08-11 21:59:59", 0.99);
  CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  EXPECT_EQ(CurrentHourCount((*m).watch.counters, SecondsOfDay((*m).pc)), 1);
  EXPECT_EQ(c.previousHourCount, 2);
}

TEST(Counters, HourRotatesLazilyAndAcrossMidnight) {
  Machine m;
  SetClock(m, "2024-08-11 23:10:00");
  StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
  Counters& c = m.cx->watch.counters;
  EXPECT_EQ(CurrentHourCount((*m).watch.counters, SecondsOfDay((*m).pc)), 0);
  for (int i = 0; i < 7; ++i) CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  SetClock(m, "2024-08-11 23:59:59", 0.99);
  EXPECT_EQ(CurrentHourCount((*m).watch.counters, SecondsOfDay((*m).pc)), 7);
  // A meteor after midnight but before the next drawing counts in hour 23.
  SetClock(m, "2024-08-12 00:00:00", 0.5);
  CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  SetClock(m, "2024-08-12 00:00:01");
  EXPECT_EQ(CurrentHourCount((*m).watch.counters, SecondsOfDay((*m).pc)), 0);
  EXPECT_EQ(c.previousHourCount, 8);
  EXPECT_EQ(c.hourSlot, 0);
  EXPECT_EQ(CurrentHourCount((*m).watch.counters, SecondsOfDay((*m).pc)), 0);  // no second rotation in the same hour
  EXPECT_EQ(c.previousHourCount, 8);
}

TEST(Counters, MinuteRingClosesTheLastSlotWithItsLateMeteors) {
  Machine m;
  SetClock(m, "2024-08-11 12:05:00");
  StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
  Counters& c = m.cx->watch.counters;
  c.minuteSlot = 5;  // last rotation at 12:05
  c.minuteRing = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
  c.tenMinuteCount = 11;
  SetClock(m, "2024-08-11 12:05:30");
  for (int i = 0; i < 3; ++i) CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  SetClock(m, "2024-08-11 12:05:59", 0.99);
  RotateMinuteRing((*m).watch.counters, SecondsOfDay((*m).pc));  // same slot: nothing moves
  EXPECT_EQ(c.minuteCount, 3);
  EXPECT_EQ(c.tenMinuteCount, 14);
  SetClock(m, "2024-08-11 12:06:00");
  RotateMinuteRing((*m).watch.counters, SecondsOfDay((*m).pc));
  EXPECT_EQ(c.minuteSlot, 6);
  EXPECT_EQ(c.minuteRing, (std::array<std::int16_t, 10>{1, 1, 1, 1, 1, 1, 1, 1, 2, 3}));
  EXPECT_EQ(c.minuteCount, 0);
  EXPECT_EQ(c.tenMinuteCount, 13);          // the oldest minute dropped
  EXPECT_EQ(c.previousTenMinuteCount, 14);  // the three included
}

TEST(Counters, MinuteRingDoesNotRotateAfterExactlyTenMinutes) {
  Machine m;
  SetClock(m, "2024-08-11 12:06:00");
  StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
  Counters& c = m.cx->watch.counters;
  RotateMinuteRing((*m).watch.counters, SecondsOfDay((*m).pc));  // the first rotation, slot 6
  SetClock(m, "2024-08-11 12:09:00");
  CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  SetClock(m, "2024-08-11 12:16:00");
  RotateMinuteRing((*m).watch.counters, SecondsOfDay((*m).pc));
  EXPECT_EQ(c.minuteSlot, 6);
  EXPECT_EQ(c.minuteCount, 2);
  EXPECT_EQ(c.minuteRing, (std::array<std::int16_t, 10>{}));
  EXPECT_EQ(c.tenMinuteCount, 2);
  // The next drawing in another minute closes both meteors into one entry.
  SetClock(m, "2024-08-11 12:17:00");
  RotateMinuteRing((*m).watch.counters, SecondsOfDay((*m).pc));
  EXPECT_EQ(c.minuteSlot, 7);
  EXPECT_EQ(c.minuteRing, (std::array<std::int16_t, 10>{0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(c.minuteCount, 0);
  EXPECT_EQ(c.tenMinuteCount, 2);
  EXPECT_EQ(c.previousTenMinuteCount, 2);
}

// ---------------------------------------------------------------------------
// Status panel

// A machine showing the drawing page, so that TextDump sees the panel.
struct PanelMachine : Machine {
  explicit PanelMachine(const char* clock = "2024-08-11 21:05:09") : Machine(clock) {
    SetScreenMode(cx->pc, ScreenMode::Graphics, 1, 1);
    UseMontreal(*cx);
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    const std::string dump = TextDump(cx->pc);
    for (std::size_t start = 0, end; (end = dump.find('\n', start)) != std::string::npos;
         start = end + 1)
      rows.push_back(dump.substr(start, end - start));
    return rows;
  }
  std::string Row(int row) { return Rows().at(row - 1); }
};

// A whole screen row as TextDump shows it, from its CP437 text.
std::string ScreenRow(const std::string& cp437) {
  return Cp437ToUtf8(cp437 + std::string(80 - cp437.size(), ' '));
}

// The attributes painted in one text cell of a graphics page.
std::set<int> CellColours(const Platform& pc, int page, int row, int column) {
  std::set<int> colours;
  for (int y = (row - 1) * kCellHeight; y < row * kCellHeight; ++y)
    for (int x = (column - 1) * kCellWidth; x < column * kCellWidth; ++x)
      colours.insert(pc.display.pages[page].pixels[y * kScreenWidth + x]);
  return colours;
}

TEST(StatusPanel, DrawsEveryRowInPlaceAndClearsOnlyTheClearedRows) {
  PanelMachine m("2000-01-01 09:33:00");
  Context& cx = *m;
  UseGreenwich(cx);
  StartCounters(cx.watch.counters, SecondsOfDay(cx.pc));
  SetClock(m, "2000-01-01 10:00:00");
  for (int i = 0; i < 40; ++i) CountMeteor(cx.watch.counters, SecondsOfDay(cx.pc));
  SetClock(m, "2000-01-01 11:58:00");
  DrawStatusPanel(cx.pc, cx.watch.site, cx.watch.counters);  // the first drawing: both rotations
  SetClock(m, "2000-01-01 11:58:20", 0.4);
  for (int i = 0; i < 3; ++i) CountMeteor(cx.watch.counters, SecondsOfDay(cx.pc));
  // Stale characters over the panel's columns 1–20.
  for (int row = 4; row <= 15; ++row) {
    SetTextCursor(cx.pc, row, 1);
    WriteText(cx.pc, std::string(20, 'X'));
  }
  SetTextColour(cx.pc, 7);
  SetClock(m, "2000-01-01 12:00:00");  // 2.45 h of watch, 99.6 s after the last meteor
  DrawStatusPanel(cx.pc, cx.watch.site, cx.watch.counters);

  std::vector<std::string> expected(25, ScreenRow(""));
  expected[3] = ScreenRow("XMontrealXXXXXXXXXXX");
  expected[4] = ScreenRow("XDate:   01-01-2000X");
  expected[5] = ScreenRow("XH.locale: 12:00:00X");
  expected[6] = ScreenRow("XH.Sid\x82r.: 18:41:50X");
  expected[7] = ScreenRow("XXXXXXXXXXXXXXXXXXXX");
  expected[8] = ScreenRow("X     dT : 0001'39\"X");
  expected[9] = ScreenRow("X12h-13h :    00000 ");
  expected[10] = ScreenRow("X11h-12h :  00003/h ");
  expected[11] = ScreenRow("XDans la min.: 0000 ");
  expected[12] = ScreenRow("XEn 10': 0043(0043) ");
  expected[13] = ScreenRow("XTotal:00043(02.4h)X");
  expected[14] = ScreenRow("XTaux \xE6: 000017.5/h ");
  EXPECT_EQ(m.Rows(), expected);

  // Colours: the local time and the total in 13, the rest in 10; 10 at the end.
  const Platform& pc = cx.pc;
  EXPECT_EQ(CellColours(pc, 1, 6, 2), (std::set<int>{0, 13}));  // H
  EXPECT_EQ(CellColours(pc, 1, 7, 2), (std::set<int>{0, 10}));  // H
  EXPECT_EQ(CellColours(pc, 1, 14, 2), (std::set<int>{0, 10}));  // T
  EXPECT_EQ(CellColours(pc, 1, 14, 8), (std::set<int>{0, 13}));   // 0 of 00043
  EXPECT_EQ(CellColours(pc, 1, 14, 12), (std::set<int>{0, 13}));  // 3
  EXPECT_EQ(CellColours(pc, 1, 14, 13), (std::set<int>{0, 10}));  // (
  EXPECT_EQ(pc.display.foreground, 10);
  EXPECT_EQ(CellColours(pc, 0, 6, 2), (std::set<int>{0}));  // page 0 untouched
}

TEST(StatusPanel, FirstDrawingShowsZeroForThePreviousHourAndTenMinutes) {
  PanelMachine m;
  StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
  SetClock(m, "2024-08-11 21:06:00");
  DrawStatusPanel((*m).pc, (*m).watch.site, (*m).watch.counters);
  EXPECT_EQ(m.Row(10), ScreenRow(" 21h-22h :    00000 "));
  EXPECT_EQ(m.Row(11), ScreenRow(" 20h-21h :  00000/h "));
  EXPECT_EQ(m.Row(13), ScreenRow(" En 10': 0000(0000) "));
  EXPECT_EQ(m.Row(9), ScreenRow("      dT : 0000'51\""));  // from the start of the watch
}

TEST(StatusPanel, HourRowsAroundMidnight) {
  struct Case {
    const char* clock;
    const char* current;
    const char* previous;
  };
  const Case cases[] = {
      {"2024-08-12 00:00:00", "00h-01h", "23h-00h"},
      {"2024-08-12 00:59:59", "00h-01h", "23h-00h"},
      {"2024-08-11 23:00:00", "23h-24h", "22h-23h"},
      {"2024-08-11 23:59:59", "23h-24h", "22h-23h"},
      {"2024-08-11 09:30:00", "09h-10h", "08h-09h"},
  };
  for (const auto& c : cases) {
    PanelMachine m(c.clock);
    StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
    DrawStatusPanel((*m).pc, (*m).watch.site, (*m).watch.counters);
    EXPECT_EQ(m.Row(10).substr(1, 7), c.current) << c.clock;
    EXPECT_EQ(m.Row(11).substr(1, 7), c.previous) << c.clock;
  }
}

TEST(StatusPanel, MeteorAfterTheHourButBeforeTheDrawingShowsAsPreviousHour) {
  PanelMachine m("2024-08-11 21:30:00");
  StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
  DrawStatusPanel((*m).pc, (*m).watch.site, (*m).watch.counters);
  CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  SetClock(m, "2024-08-11 22:00:10");
  CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
  SetClock(m, "2024-08-11 22:00:20");
  DrawStatusPanel((*m).pc, (*m).watch.site, (*m).watch.counters);
  EXPECT_EQ(m.Row(10), ScreenRow(" 22h-23h :    00000 "));
  EXPECT_EQ(m.Row(11), ScreenRow(" 21h-22h :  00002/h "));
}

TEST(StatusPanel, TimeSinceTheLastMeteorInMinutesAndSeconds) {
  struct Case {
    const char* meteor;  // empty: no meteor yet, from the start at 21:00:00
    const char* drawing;
    double fraction;
    const char* row;
  };
  const Case cases[] = {
      {"2024-08-11 21:10:00", "2024-08-11 21:10:59", 0.6, "     dT : 0000'59\""},
      {"2024-08-11 21:10:00", "2024-08-11 21:11:00", 0.0, "     dT : 0001'00\""},
      {"2024-08-11 21:10:00", "2024-08-11 22:11:01", 0.0, "     dT : 0061'01\""},
      {"2024-08-11 23:59:30", "2024-08-12 00:00:30", 0.0, "     dT : 0001'00\""},
      {"", "2024-08-11 21:02:03", 0.0, "     dT : 0002'03\""},
  };
  for (const auto& c : cases) {
    PanelMachine m("2024-08-11 21:00:00");
    StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
    if (*c.meteor) {
      SetClock(m, c.meteor);
      CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
    }
    SetClock(m, c.drawing, c.fraction);
    DrawStatusPanel((*m).pc, (*m).watch.site, (*m).watch.counters);
    EXPECT_EQ(m.Row(9), ScreenRow(std::string(" ") + c.row)) << c.drawing;
  }
}

TEST(StatusPanel, LongSiteNameShowsItsFirst17Characters) {
  PanelMachine m;
  m.cx->watch.site.siteName = "Mont M\x82gantic Observ.";  // 20 characters
  StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
  DrawStatusPanel((*m).pc, (*m).watch.site, (*m).watch.counters);
  EXPECT_EQ(m.Row(4), ScreenRow(" Mont M\x82gantic Obs"));
}

TEST(StatusPanel, RateTooWideForItsFieldShowsHashes) {
  struct Case {
    int meteors;
    double elapsed;  // seconds
    const char* row;
  };
  const Case cases[] = {
      {0, 0, " Taux \xE6: 000000.0/h"},
      {4, 0.5, " Taux \xE6: 028800.0/h"},
      {91, 10, " Taux \xE6: 032760.0/h"},
      {92, 10, " Taux \xE6: ######.#/h"},   // 33120/h
      {10, 0.5, " Taux \xE6: ######.#/h"},  // 72000/h
  };
  for (const auto& c : cases) {
    PanelMachine m("2024-08-11 21:00:00");
    StartCounters((*m).watch.counters, SecondsOfDay((*m).pc));
    for (int i = 0; i < c.meteors; ++i) CountMeteor((*m).watch.counters, SecondsOfDay((*m).pc));
    SetClock(m, "2024-08-11 21:00:00", c.elapsed);
    DrawStatusPanel((*m).pc, (*m).watch.site, (*m).watch.counters);
    EXPECT_EQ(m.Row(15), ScreenRow(c.row)) << c.meteors << " in " << c.elapsed << " s";
    EXPECT_EQ(m.Row(14).substr(0, 19), " Total:" + FormatPadded(c.meteors, 5) + "(00.0h)");
  }
}

// ---------------------------------------------------------------------------
// Notes

// A host on which keys are typed one at a time, each when the program waits,
// the clock moving on by `secondsPerKey` before each; the screen is kept as
// it stood at each wait.
struct TypingHost : ManualHost {
  std::deque<std::string> keys;
  double secondsPerKey = 0;
  std::vector<std::string> screens;
  void Wait(Platform& pc, double) override {
    screens.push_back(TextDump(pc));
    if (keys.empty()) throw InputExhausted{};
    now += secondsPerKey;
    PushKey(pc, keys.front());
    keys.pop_front();
  }
};

struct NoteMachine {
  std::unique_ptr<Context> cx = std::make_unique<Context>();
  TypingHost host;
  explicit NoteMachine(const char* clock) {
    host.now = ClockSeconds(clock);
    PowerOn(cx->pc, host);
    UseGreenwich(*cx);
    // As the watch leaves it: the chart drawn on page 1, page 0 shown.
    SetScreenMode(cx->pc, ScreenMode::Graphics, 1, 0);
    OpenFileOrFail(cx->pc, 2, "t.log", FileMode::Append);
  }
  std::string Row(int row, std::size_t screen) {
    const std::string& dump = host.screens.at(screen);
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) start = dump.find('\n', start) + 1;
    return dump.substr(start, dump.find('\n', start) - start);
  }
};

using EnterNoteTest = InScratchFolder;

TEST_F(EnterNoteTest, ShowsThePromptAndLogsTheNoteWithItsStartingTime) {
  NoteMachine m("2000-01-01 12:00:00");
  m.cx->watch.counters.totalCount = 12;
  m.host.keys = {"N", "u", "a", "g", "e", "s", "\r"};
  m.host.secondsPerKey = 10;
  EnterNote((*m.cx).pc, (*m.cx).watch.site, (*m.cx).watch.counters);

  ASSERT_FALSE(m.host.screens.empty());
  EXPECT_EQ(m.Row(23, 0),
            ScreenRow("                Ce message sera not\x82 \x85 12:00:00, le 01/01/2000."));
  EXPECT_EQ(m.Row(24, 0),
            ScreenRow(" Inscrivez votre message ci-dessous. Un message vide ou <ESC> annule l'action."));
  EXPECT_EQ(m.Row(25, 0), ScreenRow("_"));
  EXPECT_EQ(m.Row(25, 6), ScreenRow("Nuages_"));

  // Typed over 70 s; the record keeps the moment ENTER was pressed.
  EXPECT_EQ(ReadFileBytes("t.log"),
            "00012 01012000 120000 18.6973 " + std::string(44, ' ') + "Nuages\r\n");
  EXPECT_EQ(m.cx->watch.counters.totalCount, 12);

  // Page 0 shown and drawn on: the red separator, a black band below it.
  const Display& d = m.cx->pc.display;
  EXPECT_EQ(d.activePage, 0);
  EXPECT_EQ(d.visiblePage, 0);
  const auto& pixels = d.pages[0].pixels;
  for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(pixels[307 * kScreenWidth + x], 4) << x;
  for (int y = 308; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(pixels[y * kScreenWidth + x], 0) << x << "," << y;
  // The prompt and the typed text are gone.
  const std::string dump = TextDump(m.cx->pc);
  EXPECT_EQ(dump.substr(dump.size() - 3 * 81), ScreenRow("") + "\n" + ScreenRow("") + "\n" +
                                                   ScreenRow("") + "\n");
}

TEST_F(EnterNoteTest, EmptyLineOrEscapeWritesNothing) {
  const std::vector<std::vector<std::string>> typings = {
      {"\r"},
      {"\x1b"},
      {"n", "u", "a", "g", "e", "\x1b"},
      {"n", "\b", "\r"},
  };
  for (const auto& keys : typings) {
    NoteMachine m("2024-08-11 21:05:09");
    m.host.keys.assign(keys.begin(), keys.end());
    WriteFileText(m.cx->pc, 2, "before", true);
    EnterNote((*m.cx).pc, (*m.cx).watch.site, (*m.cx).watch.counters);
    EXPECT_TRUE(m.host.keys.empty());
    EXPECT_EQ(ReadFileBytes("t.log"), "before\r\n") << keys.size() << " keys";
    CloseAllFiles(m.cx->pc);
    std::filesystem::remove("t.log");
  }
}

TEST_F(EnterNoteTest, NoteCrossingMidnightKeepsItsStartingTimeAndDate) {
  NoteMachine m("2024-08-11 23:59:58");
  m.host.keys = {"f", "i", "n", "\r"};
  m.host.secondsPerKey = 1;
  EnterNote((*m.cx).pc, (*m.cx).watch.site, (*m.cx).watch.counters);
  EXPECT_EQ(DateText(m.cx->pc), "08-12-2024");  // the clock did pass midnight
  const std::string log = ReadFileBytes("t.log");
  EXPECT_EQ(log.substr(0, 22), "00000 11082024 235958 ");
  EXPECT_EQ(log.substr(30), std::string(44, ' ') + "fin\r\n");
  EXPECT_EQ(m.Row(23, 0),
            ScreenRow("                Ce message sera not\x82 \x85 23:59:58, le 11/08/2024."));
}

// ---------------------------------------------------------------------------
// A whole watch: header, a count, a note and the summary, in one file.

class WholeWatchLog : public InScratchFolder {};

TEST_F(WholeWatchLog, HeaderRecordsAndSummaryFollowEachOther) {
  UseCatalogue();
  // Welcome, site and log name answered at 21:05:09; a count 5 s later, a
  // note at once, and the end of the watch half an hour after the start.
  const auto run = test::RunScript(
      "key O\nkey O\nkey enter\nwait 5\nkey backspace\nkey enter\ntype Nuages\nkey enter\n"
      "wait 1795\nkey esc\nkey esc\nkey esc\nkey esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string header = ReadFileBytes(TestDataPath("record/header.log"));
  const std::string log = ReadFileBytes(folder_ / "11082024.log");
  ASSERT_EQ(log.substr(0, header.size()), header);
  const std::vector<std::string> lines = LogLines(log.substr(header.size()));
  ASSERT_EQ(lines.size(), 8u) << log;
  const std::string& count = lines[0];
  ASSERT_EQ(count.size(), 30u);
  EXPECT_EQ(count.substr(0, 22), "00001 11082024 210514 ");
  for (const int column : {22, 23, 25, 26, 27, 28}) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(count[column]))) << count;
  EXPECT_EQ(count.substr(24, 1) + count.substr(29), ". ");
  EXPECT_EQ(lines[1], count + std::string(44, ' ') + "Nuages");
  const std::vector<std::string> summary = {
      "", kSeparator, " TEMPS EOULE SESSION (h): .5 ", "    NOMBRE TOTAL OBSERVE: 1 ",
      "      TAUX HORAIRE MOYEN: 2 ", kSeparator};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), summary);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

}  // namespace
}  // namespace talvine
