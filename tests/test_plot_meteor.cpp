// Meteor plotting through whole watches: the read-out under the pointer, the
// arrow keys, stepping back with ESC or a right click, the commit, the trail
// on the chart and in the ring, and the record line in the log.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace talvine {
namespace {

using test::ReadFileBytes;
using test::kClock;
using test::kLog;
using test::kStart;
using test::RunScript;

const std::string kEscape(1, '\x1b');

class PlotMeteorWatch : public test::InScratchFolder {
 protected:
  void SetUp() override {
    InScratchFolder::SetUp();
    UseCatalogue();
  }
};

// The record lines of the log: a five-digit number and a blank first.
std::vector<std::string> Records(const std::string& log) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 2;
    if (line.size() < 30 || line[5] != ' ') continue;
    if (line.substr(0, 5).find_first_not_of("0123456789") == std::string::npos) records.push_back(line);
  }
  return records;
}

std::vector<std::string> PlottedRecords() {
  std::vector<std::string> plotted;
  for (const std::string& r : Records(ReadFileBytes(kLog)))
    if (r.size() == 73) plotted.push_back(r);
  return plotted;
}

// A plotted record's fields, by their columns.
std::string OriginAzAlt(const std::string& r) { return r.substr(30, 6); }  // "aaa hh"
std::string EndAzAlt(const std::string& r) { return r.substr(37, 6); }
std::string OriginRaDec(const std::string& r) { return r.substr(44, 14); }
std::string EndRaDec(const std::string& r) { return r.substr(59, 14); }

// Characters written on a graphics page from (row, column), blanks where none.
std::string PageText(const Platform& pc, int page, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    const char ch = static_cast<char>(pc.display.pages[page].chars[(row - 1) * kTextColumns + (c - 1)]);
    text += ch == 0 ? ' ' : ch;
  }
  return text;
}

int PixelAt(const Platform& pc, int page, int x, int y) {
  return pc.display.pages[page].pixels[y * kScreenWidth + x];
}

// Rows 17–24, columns 2–18: no lit pixel and no character.
bool ReadoutBlank(const Platform& pc, int page) {
  for (int y = 16 * kCellHeight; y < 24 * kCellHeight; ++y)
    for (int x = kCellWidth; x < 18 * kCellWidth; ++x)
      if (PixelAt(pc, page, x, y) != 0) return false;
  for (int row = 17; row <= 24; ++row)
    if (PageText(pc, page, row, 2, 17) != std::string(17, ' ')) return false;
  return true;
}

// Pixels of an attribute right of the left panel.
int CountInChart(const Platform& pc, int page, int attribute) {
  int n = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 161; x < kScreenWidth; ++x) n += PixelAt(pc, page, x, y) == attribute;
  return n;
}

// A host whose input comes in steps, each of which may press several keys
// and buttons at once; it fails a run whose program polls on and on
// without ever waiting.
struct StepHost : Host {
  using Step = std::function<void(Platform&)>;
  double now = 0;
  std::deque<Step> steps;
  long clockReadsSinceWait = 0;
  double Now() override {
    if (++clockReadsSinceWait > 200000) throw PlatformFailure("busy loop: no wait for input");
    return now;
  }
  void Wait(Platform& pc, double) override {
    clockReadsSinceWait = 0;
    if (HasPendingInput(pc)) return;
    if (steps.empty()) throw InputExhausted{};
    Step step = std::move(steps.front());
    steps.pop_front();
    step(pc);
  }
};

StepHost::Step Keys(std::vector<std::string> keys) {
  return [keys](Platform& pc) {
    for (const std::string& k : keys) PushKey(pc, k);
  };
}

struct StepRun {
  int status = -1;
  std::string errors;
  std::unique_ptr<Context> cx;
};

// A whole watch: welcome, site and log name answered, then `steps`.
StepRun RunSteps(std::vector<StepHost::Step> steps) {
  StepHost host;
  ParseClockText(kClock, host.now);
  for (const char* k : {"O", "O", "\r"}) host.steps.push_back(Keys({k}));
  for (auto& s : steps) host.steps.push_back(std::move(s));
  StepRun run;
  run.cx = std::make_unique<Context>();
  PowerOn(run.cx->pc, host);
  std::ostringstream errors;
  run.status = RunWatchToEnd(*run.cx, errors);
  run.errors = errors.str();
  run.cx->pc.host = nullptr;
  return run;
}

// ---------------------------------------------------------------------------

TEST_F(PlotMeteorWatch, SpaceSpaceWithoutMovingLogsOnePixelAsOriginAndEnd) {
  struct Case {
    const char* move;  // in state 0, before the origin
    const char* azAlt;
  };
  const Case cases[] = {
      {"", "045 ##"},                  // the range puts the pointer at (173, 0): altitude −38
      {"mouse 300 120\n", "055 40"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(kLog);
    const auto run = RunScript(std::string(kStart) + "key space\n" + c.move + "key space\nkey space\n");
    EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
    const auto records = PlottedRecords();
    ASSERT_EQ(records.size(), 1u) << c.move;
    const std::string& r = records[0];
    EXPECT_EQ(r.substr(0, 6), "00001 ");
    EXPECT_EQ(OriginAzAlt(r), c.azAlt) << r;
    EXPECT_EQ(EndAzAlt(r), c.azAlt) << r;
    EXPECT_EQ(OriginRaDec(r), EndRaDec(r)) << r;
    const WatchState& w = run.cx->watch;
    EXPECT_EQ(w.counters.totalCount, 1);
    EXPECT_EQ(w.objects.objectClass[2000], kTrailStart);
    EXPECT_EQ(w.objects.objectClass[2001], kTrailEnd);
    EXPECT_EQ(w.objects.rightAscension[2000], w.objects.rightAscension[2001]);
    EXPECT_EQ(w.objects.declination[2000], w.objects.declination[2001]);
    EXPECT_LT(run.cx->pc.mouse.showCount, 0) << "the pointer is hidden on leaving";
    EXPECT_EQ(run.cx->pc.display.activePage, 0) << "page 0 stays the drawing page";
  }
}

TEST_F(PlotMeteorWatch, TheReadoutShowsThePointersPosition) {
  struct Case {
    const char* move;
    const char* azAlt;  // row 19 from column 3
  };
  const Case cases[] = {
      {"", "Az:045\xF8" " Alt:-38\xF8"},  // (173, 0), outside the horizon
      {"mouse 406 174\n", "Az:270\xF8" " Alt:090\xF8"},  // the zenith
      {"mouse 406 0\n", "Az:000\xF8" " Alt:000\xF8"},    // north
      {"mouse 173 174\n", "Az:090\xF8" " Alt:000\xF8"},  // east is left
      {"mouse 406 348\n", "Az:180\xF8" " Alt:000\xF8"},  // south
  };
  for (const Case& c : cases) {
    const auto run = RunScript(std::string(kStart) + "key space\n" + c.move);
    EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
    const Platform& pc = run.cx->pc;
    EXPECT_EQ(PageText(pc, 0, 17, 3, 12), "    Origine:") << c.move;
    EXPECT_EQ(PageText(pc, 0, 19, 3, 16), c.azAlt) << c.move;
    EXPECT_EQ(pc.display.visiblePage, 0);
    EXPECT_EQ(pc.mouse.showCount, 0) << "the reticle is shown while choosing the origin";
    // Every lit pixel of the read-out is in colour 13.
    int lit = 0;
    for (int y = 16 * kCellHeight; y < 19 * kCellHeight; ++y)
      for (int x = 2 * kCellWidth; x < 19 * kCellWidth; ++x)
        if (const int a = PixelAt(pc, 0, x, y); a != 0) {
          ++lit;
          ASSERT_EQ(a, 13) << x << "," << y;
        }
    EXPECT_GT(lit, 0);
  }
}

TEST_F(PlotMeteorWatch, AtTheZenithTheReadoutShowsTheSiderealTimeAndTheLatitude) {
  const auto run = RunScript(std::string(kStart) + "key space\nmouse 406 174\n");
  EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
  // Right ascension = local sidereal time of the start: 2024-08-11 21:05:09
  // at UTC−5 is JD 2460534.58691 UT, Greenwich mean sidereal time 352.3108°
  // (the IAU 1982 expression), less 73.55° of west longitude: 278.7608°,
  // 18.5841 h, 18h35'. Declination = the site latitude, 45°30', to within
  // the last arcminute.
  const std::string row = PageText(run.cx->pc, 0, 18, 3, 15);
  const std::string ra = " 18h35' ";
  EXPECT_TRUE(row == ra + "045\xF8" "30'" || row == ra + "045\xF8" "29'") << row;
}

TEST_F(PlotMeteorWatch, ArrowKeysMoveThePointerByTheStepThatTabToggles) {
  struct Case {
    const char* keys;  // in state 0
    int x, y;
  };
  const Case cases[] = {
      {"mouse 406 174\nkey tab\nkey right\nkey right\nkey right\n", 409, 174},
      {"mouse 406 174\nkey tab\nkey right\nkey right\nkey right\nkey tab\nkey right\n", 419, 174},
      {"mouse 406 174\nkey left\nkey up\nkey down\nkey down\n", 396, 184},
      {"mouse 639 100\nkey right\n", 639, 100},
      {"mouse 635 100\nkey right\n", 639, 100},
      {"key up\nkey left\n", 173, 0},  // from (173, 0)
      {"mouse 300 345\nkey down\n", 300, 349},
  };
  for (const Case& c : cases) {
    const auto run = RunScript(std::string(kStart) + "key space\n" + c.keys);
    EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
    EXPECT_EQ(run.cx->pc.mouse.x, c.x) << c.keys;
    EXPECT_EQ(run.cx->pc.mouse.y, c.y) << c.keys;
    // The read-out follows, as if the mouse had been moved there.
    const auto direct = RunScript(std::string(kStart) + "key space\nmouse " + std::to_string(c.x) + " " +
                                  std::to_string(c.y) + "\n");
    for (int row = 17; row <= 19; ++row)
      EXPECT_EQ(PageText(run.cx->pc, 0, row, 2, 17), PageText(direct.cx->pc, 0, row, 2, 17))
          << c.keys << " row " << row;
  }
}

TEST_F(PlotMeteorWatch, EscapeOrRightClickWhileChoosingTheOriginLeavesWithNothingRecorded) {
  for (const char* back : {"key esc\n", "click right\n"}) {
    std::filesystem::remove(kLog);
    // BACKSPACE afterwards shows that the main loop has the keyboard again.
    const auto run = RunScript(std::string(kStart) + "key space\nmouse 300 120\n" + back + "key backspace\n");
    EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
    const auto records = Records(ReadFileBytes(kLog));
    ASSERT_EQ(records.size(), 1u) << back;
    EXPECT_EQ(records[0].size(), 30u) << "only the count without position: " << records[0];
    const WatchState& w = run.cx->watch;
    EXPECT_EQ(w.counters.totalCount, 1) << back;
    EXPECT_EQ(w.objects.objectClass[2000], kEmptyTrailSlot) << back;
    EXPECT_EQ(w.escapeCount, 0) << "the ESC was plotting's: " << back;
    const Platform& pc = run.cx->pc;
    EXPECT_TRUE(ReadoutBlank(pc, 0)) << back;
    EXPECT_TRUE(ReadoutBlank(pc, 1)) << back;
    EXPECT_LT(pc.mouse.showCount, 0) << back;
  }
}

TEST_F(PlotMeteorWatch, EscapeWhileChoosingTheEndForgetsTheOrigin) {
  const std::string toEnd = std::string(kStart) + "key space\nmouse 300 120\nkey space\nmouse 330 150\n";
  {
    const auto run = RunScript(toEnd + "textdump before.txt\nkey esc\n");
    EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
    const std::string before = ReadFileBytes("before.txt");
    EXPECT_NE(before.find("Fin:"), std::string::npos) << "the end read-out was shown:\n" << before;
    const Platform& pc = run.cx->pc;
    EXPECT_EQ(pc.mouse.showCount, 0) << "the reticle is back";
    EXPECT_EQ(PageText(pc, 0, 17, 3, 12), "    Origine:") << "the screen as the origin left it";
    for (int row = 21; row <= 23; ++row) EXPECT_EQ(PageText(pc, 0, row, 2, 17), std::string(17, ' '));
    EXPECT_EQ(CountInChart(pc, 0, 14), 0) << "no yellow line";
    EXPECT_EQ(PageText(pc, 0, 4, 2, 8), "Montreal") << "a fresh status panel";
    EXPECT_EQ(pc.display.pages[0].pixels, pc.display.pages[1].pixels);
    EXPECT_EQ(pc.display.activePage, 0);
    EXPECT_EQ(pc.display.visiblePage, 0);
    EXPECT_TRUE(PlottedRecords().empty());
  }
  {
    // A new origin and end: the record has the new origin, (350, 200).
    const auto run = RunScript(toEnd + "key esc\nmouse 350 200\nkey space\nmouse 360 210\nkey space\n");
    EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
    const auto records = PlottedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(OriginAzAlt(records[0]), "121 64") << records[0];
  }
  {
    // A second step back leaves.
    std::filesystem::remove(kLog);
    const auto run = RunScript(toEnd + "click right\nkey esc\n");
    EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
    EXPECT_TRUE(PlottedRecords().empty());
    EXPECT_EQ(run.cx->watch.counters.totalCount, 0);
    EXPECT_EQ(run.cx->watch.objects.objectClass[2000], kEmptyTrailSlot);
    EXPECT_LT(run.cx->pc.mouse.showCount, 0);
    EXPECT_TRUE(ReadoutBlank(run.cx->pc, 0));
    EXPECT_TRUE(ReadoutBlank(run.cx->pc, 1));
  }
}

TEST_F(PlotMeteorWatch, InputReadAsTheEndIsMarkedOrInTheCommitPassRecordsOnce) {
  using Step = StepHost::Step;
  struct Case {
    const char* what;
    bool originFirst;  // the origin is marked before the step
    Step step;
  };
  const Case cases[] = {
      {"left click in the commit pass", true,
       [](Platform& pc) {
         HostMouseClick(pc, 0);
         PushKey(pc, " ");
       }},
      {"right click in the commit pass", true,
       [](Platform& pc) {
         HostMouseClick(pc, 1);
         PushKey(pc, " ");
       }},
      {"SPACE in the commit pass", true, Keys({" ", " "})},
      {"ESC in the commit pass", true, Keys({" ", kEscape})},
      {"right click with the end", false,
       [](Platform& pc) {
         HostMouseClick(pc, 1);
         Keys({" ", " "})(pc);
       }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(kLog);
    std::vector<Step> steps = {Keys({" "})};
    if (c.originFirst) steps.push_back(Keys({" "}));
    steps.push_back(c.step);
    const auto run = RunSteps(steps);
    EXPECT_EQ(run.status, kExitScriptEnded) << c.what << ": " << run.errors;
    EXPECT_EQ(PlottedRecords().size(), 1u) << c.what;
    const WatchState& w = run.cx->watch;
    EXPECT_EQ(w.counters.totalCount, 1) << c.what;
    EXPECT_EQ(w.objects.objectClass[2000], kTrailStart) << c.what;
    EXPECT_EQ(w.objects.objectClass[2002], kEmptyTrailSlot) << "one trail: " << c.what;
    EXPECT_EQ(w.escapeCount, 0) << c.what;
    EXPECT_LT(run.cx->pc.mouse.showCount, 0) << "no second plotting began: " << c.what;
    EXPECT_TRUE(run.cx->pc.keyboard.queue.empty()) << c.what;
  }
}

TEST_F(PlotMeteorWatch, TheTrailIsDrawnWhenTrailsAreShownAndStoredHiddenOtherwise) {
  for (bool hidden : {false, true}) {
    const auto run = RunScript(std::string(kStart) + (hidden ? "key ctrl-v\n" : "") +
                               "key space\nmouse 300 120\nkey space\nmouse 330 150\nkey space\n");
    EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
    EXPECT_EQ(PlottedRecords().size(), 1u);
    const WatchState& w = run.cx->watch;
    EXPECT_EQ(w.objects.objectClass[2000], hidden ? kHiddenTrailStart : kTrailStart);
    EXPECT_EQ(w.objects.objectClass[2001], kTrailEnd);
    const Platform& pc = run.cx->pc;
    for (int page = 0; page < 2; ++page) {
      EXPECT_TRUE(ReadoutBlank(pc, page)) << "hidden " << hidden << " page " << page;
      EXPECT_EQ(CountInChart(pc, page, 14), 0) << "no yellow line: hidden " << hidden << " page " << page;
      if (hidden) {
        EXPECT_EQ(CountInChart(pc, page, 4), 0) << "nothing drawn at once, page " << page;
      } else {
        for (int x : {300, 315, 330})
          EXPECT_EQ(PixelAt(pc, page, x, x - 180), 4) << "the trail in colour 4, page " << page;
      }
    }
    std::filesystem::remove(kLog);
  }
}

TEST_F(PlotMeteorWatch, TheRecordCarriesTheTimeAtWhichPlottingBegan) {
  // A count without position just before plotting gives the time and the
  // sidereal time of that moment; the meteor, marked a minute and a half
  // later, carries the same.
  const auto run = RunScript(std::string(kStart) +
                             "wait 5\nkey backspace\nkey space\nwait 60\nmouse 300 120\n"
                             "key space\nwait 30\nmouse 330 150\nkey space\n");
  EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
  const auto records = Records(ReadFileBytes(kLog));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].substr(15, 6), "210514");
  EXPECT_EQ(records[1].size(), 73u);
  EXPECT_EQ(records[1].substr(0, 5), "00002");
  EXPECT_EQ(records[1].substr(5, 25), records[0].substr(5, 25)) << records[1];
}

TEST_F(PlotMeteorWatch, WithoutAMouseSpaceSpaceLogsTheTopLeftCorner) {
  // The key that ends "Mouse not found" starts plotting; the pointer reads
  // (0, 0) throughout and the arrows do nothing.
  const auto run = RunScript(std::string(kStart) + "key space\nkey right\nkey space\nkey down\nkey space\n",
                             kClock, true);
  EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
  const auto records = PlottedRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(OriginAzAlt(records[0]), "060 ##") << records[0];
  EXPECT_EQ(EndAzAlt(records[0]), "060 ##") << records[0];
  EXPECT_EQ(OriginRaDec(records[0]), EndRaDec(records[0]));
  const WatchState& w = run.cx->watch;
  EXPECT_EQ(w.objects.objectClass[2000], kTrailStart);
  EXPECT_EQ(w.objects.rightAscension[2000], w.objects.rightAscension[2001]);
  EXPECT_EQ(w.objects.declination[2000], w.objects.declination[2001]);
  EXPECT_TRUE(ReadoutBlank(run.cx->pc, 0)) << "the pointer never moved: no read-out";
}

TEST_F(PlotMeteorWatch, PlottingWaitsForInputWhenNothingHappens) {
  // Steps that only let time pass: each idle pass must wait, in both
  // choosing states, or the host reports a busy loop.
  StepHost::Step idle = [](Platform& pc) { pc.host->Now(); };
  auto later = [](double seconds) {
    return [seconds](Platform& pc) { static_cast<StepHost*>(pc.host)->now += seconds; };
  };
  const auto run = RunSteps({Keys({" "}), later(30), idle, Keys({" "}), later(30), idle,
                             [](Platform& pc) { HostMouseMove(pc, 400, 200); }, idle, Keys({" "})});
  EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
  EXPECT_EQ(run.errors, "talvine: end of input script\n");
  const auto records = PlottedRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].substr(15, 6), "210509");
}

}  // namespace
}  // namespace talvine
