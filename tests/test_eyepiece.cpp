// At the eyepiece: the details file's lines, tonight's shower letters, and
// whole scripted watches with magnitude, shower and radiant keys, whose log,
// site.dat and screens must be those of the same watch without the keys.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "astro/astro.h"
#include "astro/showers.h"
#include "eyepiece/details_layout.h"
#include "eyepiece/eyepiece.h"
#include "harness.h"

namespace talvine {
namespace {

using test::ReadFileBytes;
using test::RunScript;

// ---------------------------------------------------------------------------
// The details file's lines.

TEST(DetailsLayout, EachAnswerIsOneLineOfSixFields) {
  struct Case {
    DetailRecord record;
    const char* line;
  };
  DetailRecord plotted{2, 11, 8, 2024, 21, 6, 26, -2, "SPO", ShowerSource::Rule};
  DetailRecord counted{1, 11, 8, 2024, 21, 5, 41, 3, "", ShowerSource::None};
  DetailRecord keyed{12345, 1, 12, 2026, 0, 0, 9, std::nullopt, "PER", ShowerSource::Key};
  DetailRecord faintest{7, 31, 1, 1999, 23, 59, 59, 7, "KCG", ShowerSource::Key};
  DetailRecord brightest{8, 31, 1, 1999, 23, 59, 59, -9, "SPO", ShowerSource::Key};
  DetailRecord zero{9, 31, 1, 1999, 23, 59, 59, 0, "", ShowerSource::None};
  const Case cases[] = {
      {plotted, "00002 11082024 210626 -2 SPO regle"},
      {counted, "00001 11082024 210541 +3 ? aucune"},
      {keyed, "12345 01122026 000009 ? PER touche"},
      {faintest, "00007 31011999 235959 +7 KCG touche"},
      {brightest, "00008 31011999 235959 -9 SPO touche"},
      {zero, "00009 31011999 235959 +0 ? aucune"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FormatDetailRecord(c.record), c.line);
    const auto back = ParseDetailRecord(c.line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(FormatDetailRecord(*back), c.line);
    EXPECT_EQ(back->number, c.record.number);
    EXPECT_EQ(back->magnitude, c.record.magnitude);
    EXPECT_EQ(back->shower, c.record.shower);
    EXPECT_EQ(back->source, c.record.source);
    EXPECT_EQ(back->year, c.record.year);
    EXPECT_EQ(back->second, c.record.second);
  }
}

TEST(DetailsLayout, ATornLineOrOneTheWriterNeverWritesIsNotTaken) {
  const std::string whole = "00002 11082024 210626 -2 SPO regle";
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(ParseDetailRecord(whole.substr(0, n)).has_value()) << "a torn line";
  }
  for (const char* line : {
           "00002 11082024 210626 +8 SPO regle",    // no class +8
           "00002 11082024 210626 -10 SPO regle",   // nor −10
           "00002 11082024 210626 2 SPO regle",     // the sign is always written
           "00002 11082024 210626 -2 spo regle",    // codes are upper case
           "00002 11082024 210626 -2 SPO  regle",   // one blank between fields
           "00002 11082024 210626 -2 SPO regle ",   // and none after
           "00002 11082024 210626 -2 SPO cle",      // a source the writer never writes
           "0002 11082024 210626 -2 SPO regle",     // a number of four digits
           "40000 11082024 210626 -2 SPO regle",    // beyond the counter's range
           "00002 1108202 4210626 -2 SPO regle",
           "00002 11082024 210626 -2 SPO regle\r",  // the line end is not part of it
       }) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(ParseDetailRecord(line).has_value());
  }
}

TEST(DetailsLayout, TheDetailsFileStandsBesideTheLog) {
  EXPECT_EQ(DetailsFileName("perseid.log"), "perseid.mag");
  EXPECT_EQ(DetailsFileName("11082024.log"), "11082024.mag");
  EXPECT_EQ(DetailsFileName("nuit"), "nuit.mag");
  EXPECT_EQ(DetailsFileName(".log"), ".log.mag");
}

// ---------------------------------------------------------------------------
// Tonight's letters.

std::vector<astro::Shower> Table(const std::string& rows) {
  return astro::ParseShowerTable("code;name;start;end;peak;ra;dec;dra;ddec;v;r;zhr\n" + rows,
                                 "test.csv");
}

std::string Keys(const std::vector<ShowerKey>& keys) {
  std::string text;
  for (const ShowerKey& k : keys) text += std::string(1, k.letter) + "=" + k.code + " ";
  return text;
}

TEST(ShowerKeys, TheStrongestShowerChoosesFirstAndSporadicLast) {
  // Active all year unless said otherwise; ZHR 10, 5, 1, and none.
  const auto table = Table(
      "BAA;b;01-01;12-31;06-01;10;10;;;30;2.5;1\n"
      "AAA;a;01-01;12-31;06-01;10;10;;;30;2.5;10\n"
      "ABB;ab;01-01;12-31;06-01;10;10;;;30;2.5;5\n"
      "OFF;off;02-01;02-02;02-01;10;10;;;30;2.5;100\n"
      "SOP;s;01-01;12-31;06-01;10;10;;;30;2.5;\n");
  // 2024-06-01 00:00 UT.
  const double jd = astro::JulianDay(1717200000.0);
  // AAA takes a; ABB's a is taken, so b; BAA's b and a are taken, so the
  // alphabet's first free letter, c; SOP (no ZHR) s; sporadic: s taken, p.
  EXPECT_EQ(Keys(AssignShowerKeys(table, jd)), "a=AAA b=ABB c=BAA s=SOP p=SPO ");
  EXPECT_EQ(Keys(AssignShowerKeys({}, jd)), "s=SPO ") << "without a table, sporadic only";
}

TEST(ShowerKeys, ThePerseidNightOfTheShippedTable) {
  const auto table =
      astro::ParseShowerTable(ReadFileBytes(test::SourcePath("data/showers.csv")), "showers.csv");
  // 2024-08-12 02:05:09 UT, the example watch's start.
  const double jd = astro::JulianDay(1723428309.0);
  // The table's showers active on 12 August, by ZHR: PER 150, SDA 25, CAP 5,
  // ANT 4, KCG 3, ERI (no ZHR); the antihelion source rests while no Taurid
  // branch is active.
  EXPECT_EQ(Keys(AssignShowerKeys(table, jd)), "p=PER s=SDA c=CAP a=ANT k=KCG e=ERI o=SPO ");
}

// ---------------------------------------------------------------------------
// Whole watches.

class Eyepiece : public test::InScratchFolder {
 protected:
  void SetUp() override {
    InScratchFolder::SetUp();
    UseCatalogue();
    std::filesystem::copy_file(test::SourcePath("data/showers.csv"), folder_ / "showers.csv");
  }
  static std::string ExampleWatch() {
    return ReadFileBytes(test::SourcePath("docs/examples/watch.txt"));
  }
  // The example watch with lines inserted after the first line `after`.
  static std::string Insert(std::string script, const std::string& after,
                            const std::string& lines) {
    const auto at = script.find(after);
    EXPECT_NE(at, std::string::npos) << after;
    return script.insert(at + after.size(), lines);
  }
};

constexpr const char* kEnd = "key esc\nkey esc\nkey esc\nkey esc\n";

// Row 25 of a text dump (UTF-8).
std::string BottomRow(const std::string& dump) {
  std::istringstream lines(dump);
  std::string row;
  for (int r = 0; r < 25; ++r) std::getline(lines, row);
  return row;
}

// The README's example watch with every kind of answer: the log, site.dat and
// the screen after the confirmations have gone are those of the watch
// without them, and the details file holds each answer as it was given.
TEST_F(Eyepiece, AnswersLeaveTheLogAndTheScreensAsTheyWereAndGoBesideTheLog) {
  const std::string plain = ExampleWatch();
  // Everything up to the ESC keys that end it.
  const std::string before = plain.substr(0, plain.find("wait 5\n") + 7);
  const std::string capture = "screenshot end.png\ntextdump end.txt\n";
  std::string keyed = Insert(before, "refresh.\nwait 2\n", "key 4\n");
  keyed = Insert(keyed, "key backspace\n", "key 3\ntextdump first.txt\nkey P\n");
  keyed = Insert(keyed, "mouse 260 140\nclick left\n", "key 8\ntype -2\nkey -\nkey x\n");
  keyed = Insert(keyed, "key left\nkey space\n", "key 0\nkey s\n");
  // A digit between ESC keys starts their count again.
  keyed += capture + "key esc\nkey esc\nkey esc\nkey 7\n" + kEnd;

  const auto without = RunScript(before + capture + kEnd);
  ASSERT_EQ(without.status, 0) << without.errors;
  const std::string log = ReadFileBytes("perseid.log");
  const std::string site = ReadFileBytes("site.dat");
  const std::string screen = ReadFileBytes("end.png");
  const std::string text = ReadFileBytes("end.txt");
  EXPECT_FALSE(std::filesystem::exists("perseid.mag")) << "no answer, no details file";
  std::filesystem::remove("perseid.log");
  std::filesystem::remove("site.dat");

  const auto with = RunScript(keyed);
  ASSERT_EQ(with.status, 0) << with.errors;
  EXPECT_EQ(ReadFileBytes("perseid.log"), log);
  EXPECT_EQ(log, ReadFileBytes(test::TestDataPath("watch/perseid.log")));
  EXPECT_EQ(ReadFileBytes("site.dat"), site);
  EXPECT_EQ(ReadFileBytes("end.txt"), text);
  EXPECT_TRUE(ReadFileBytes("end.png") == screen) << "the last screen, pixel for pixel";
  // Meteor 1 counted at 21:05:41, 2 plotted at 21:06:26 (sporadic: the
  // southern δ-Aquariid radiant is 0.6° off its path, but the meteor moves
  // toward it), 3 plotted at 21:06:46 (8.8° from the Perseid radiant, 44.6°
  // back, where the rule allows 9.6°). The 4 before any meteor, the 8, and
  // the x after "-" (no shower has x tonight) give nothing.
  EXPECT_EQ(ReadFileBytes("perseid.mag"),
            "00001 11082024 210541 +3 ? aucune\r\n"
            "00001 11082024 210541 +3 PER touche\r\n"
            "00002 11082024 210626 -2 SPO regle\r\n"
            "00003 11082024 210646 +0 PER regle\r\n"
            "00003 11082024 210646 +0 SDA touche\r\n"
            "00003 11082024 210646 +7 SDA touche\r\n");
  // The confirmation, at once on the bottom row from column 23.
  EXPECT_EQ(BottomRow(ReadFileBytes("first.txt")),
            std::string(22, ' ') + "N\u00B01 : +3" + std::string(50, ' '));
}

TEST_F(Eyepiece, AConfirmationStaysAFewSecondsAndGoesAtTheNextRefreshAfter) {
  const auto run = RunScript(std::string(test::kStart) +
                             "wait 2\nkey backspace\nkey -\nkey 3\ntextdump 0.txt\nwait 3\n"
                             "textdump 3.txt\nwait 2\ntextdump 5.txt\n" + kEnd);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto bottom = [](const std::string& dump) { return BottomRow(dump); };
  const std::string shown = std::string(22, ' ') + "N\u00B01 : -3" + std::string(50, ' ');
  EXPECT_EQ(bottom(ReadFileBytes("0.txt")), shown);
  EXPECT_EQ(bottom(ReadFileBytes("3.txt")), shown);
  EXPECT_EQ(bottom(ReadFileBytes("5.txt")), std::string(80, ' '));
  EXPECT_EQ(ReadFileBytes("11082024.mag"), "00001 11082024 210511 -3 ? aucune\r\n");
}

TEST_F(Eyepiece, WithoutTheShowerTableMagnitudesAreStillTaken) {
  std::filesystem::remove("showers.csv");
  const auto run = RunScript(std::string(test::kStart) +
                             "wait 2\nkey backspace\nkey p\nkey 5\nkey ctrl-e\nwait 2\n" + kEnd);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadFileBytes("11082024.mag"), "00001 11082024 210511 +5 ? aucune\r\n");
}

// Where the chart shows a point of the sky, worked out apart: altitude and
// azimuth in double precision, then the zenithal equidistant projection
// (zenith at (406, 174), horizon radii 233 across and 174 down, north up,
// east left).
void ExpectedPixel(double ra, double dec, double ut, double& x, double& y) {
  const auto h = astro::EquatorialToHorizontalDeg(ra, dec, astro::JulianDay(ut), 45.5, -73.55);
  const double rho = (90 - h.altitude) / 90;
  const double az = h.azimuth * std::numbers::pi / 180;
  x = 406 - 233 * rho * std::sin(az);
  y = 174 - 174 * rho * std::cos(az);
}

TEST_F(Eyepiece, TheRadiantsTurnWithTheSkyAndCtrlETakesThemAway) {
  const std::string start = std::string(test::kStart) + "wait 2\n";
  const auto plain = RunScript(start + "wait 2\nwait 900\nwait 2\nscreenshot off.png\n" + kEnd);
  ASSERT_EQ(plain.status, 0) << plain.errors;
  const std::string off = ReadFileBytes("off.png");
  const auto run = RunScript(start + "key ctrl-e\nwait 2\ntextdump early.txt\nwait 900\n"
                                     "textdump late.txt\nkey ctrl-e\nwait 2\nscreenshot off.png\n" +
                             kEnd);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(ReadFileBytes("off.png") == off) << "hidden again, the chart is the original's";

  // The Perseid radiant, drift applied from 0 h UT of its peak date
  // (2024-08-12 00:00 UT, 1723420800 s).
  const astro::Shower* per = nullptr;
  const auto table =
      astro::ParseShowerTable(ReadFileBytes(test::SourcePath("data/showers.csv")), "showers.csv");
  for (const auto& s : table)
    if (s.code == "PER") per = &s;
  ASSERT_NE(per, nullptr);
  struct Case {
    const char* dump;
    double ut;  // the chart's moment: 21:05:09 local, −5 h, plus the waits
  };
  for (const Case c : {Case{"early.txt", 1723428309.0 + 4}, Case{"late.txt", 1723428309.0 + 904}}) {
    SCOPED_TRACE(c.dump);
    const double shift = astro::SolarLongitudeJ2000(astro::JulianDay(c.ut)) -
                         astro::SolarLongitudeJ2000(astro::JulianDay(1723420800.0));
    double x = 0, y = 0;
    ExpectedPixel(per->ra + per->dra * shift, per->dec + per->ddec * shift, c.ut, x, y);
    std::istringstream dump(ReadFileBytes(c.dump));
    std::string line;
    int row = 0, labelRow = 0, labelColumn = 0;
    while (std::getline(dump, line)) {
      ++row;
      if (const auto at = line.find("PER p"); at != std::string::npos) {
        labelRow = row;
        labelColumn = static_cast<int>(at) + 1;
      }
    }
    // The label stands on the radiant's text row, right of its circle
    // (7° round the radiant: about 18 pixels across).
    EXPECT_EQ(labelRow, static_cast<int>(y) / 14 + 1) << "y " << y;
    EXPECT_GT((labelColumn - 1) * 8, x + 10) << "x " << x;
    EXPECT_LT((labelColumn - 1) * 8, x + 40) << "x " << x;
  }
}

}  // namespace
}  // namespace talvine
