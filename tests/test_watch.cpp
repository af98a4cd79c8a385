// Whole watches through the headless scripted run: start-up, the main loop's
// keys, the once-a-second refresh, the end of the watch, and the run's own
// contract (exit statuses, captures, script errors).
#include <png.h>

#include "harness.h"

namespace talvine {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;
using test::kClock;
using test::kLog;
using test::kStart;
using test::RunScript;

class Watch : public test::InScratchFolder {
 protected:
  void SetUp() override {
    InScratchFolder::SetUp();
    UseCatalogue();
  }
  std::string Log() { return ReadFileBytes(kLog); }
};

std::vector<std::uint8_t> ReadPng(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<std::uint8_t> rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

std::array<int, 3> Pixel(const std::vector<std::uint8_t>& rgb, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

TEST_F(Watch, FourEscapesInARowEndTheWatchWithItsSummary) {
  const auto run = RunScript(std::string(kStart) + "wait 2\nkey esc\nwait 120\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string log = Log();
  EXPECT_NE(log.find("Fichier registre 11082024.log\r\n"), std::string::npos);
  EXPECT_NE(log.find("    NOMBRE TOTAL OBSERVE: 0 \r\n"), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 75), std::string(73, '=') + "\r\n") << "the summary closes the log";
  const Platform& pc = run.cx->pc;
  EXPECT_EQ(pc.display.mode, ScreenMode::Text);
  std::string blank;
  for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + "\n";
  EXPECT_EQ(TextDump(pc), blank) << "a cleared text screen";
  EXPECT_EQ(pc.display.foreground, 7);
  EXPECT_EQ(pc.display.palette, kStandardPalette);
}

// The example watch of the README: a note before any meteor, a count
// without position, a meteor plotted with the mouse and one with the arrow
// keys. The expected log was laid out by hand, its values worked out apart.
TEST_F(Watch, TheExampleWatchWritesTheExpectedLogByteForByte) {
  const auto run = RunScript(ReadFileBytes(test::SourcePath("docs/examples/watch.txt")));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadFileBytes("perseid.log"), ReadFileBytes(test::TestDataPath("watch/perseid.log")));
}

TEST_F(Watch, AnyOtherKeyBetweenEscapesStartsTheCountAgain) {
  struct Case {
    const char* keys;
    int escapeCount;
  };
  const Case cases[] = {
      {"key esc\nkey esc\nkey esc\nkey x\nkey esc\n", 1},
      {"key esc\nkey esc\nkey esc\nkey up\n", 0},  // an arrow does nothing else
      {"key esc\nkey esc\nkey esc\nkey ctrl-n\nkey esc\nkey esc\n", 2},
  };
  for (const Case& c : cases) {
    const auto run = RunScript(std::string(kStart) + c.keys + "wait 3\n");
    EXPECT_EQ(run.status, kExitScriptEnded) << "the watch goes on: " << c.keys;
    EXPECT_EQ(run.cx->watch.escapeCount, c.escapeCount) << c.keys;
    EXPECT_EQ(run.errors, "talvine: end of input script\n");
  }
}

TEST_F(Watch, AClickBetweenEscapesPlotsAMeteorAndResetsTheCount) {
  const auto run = RunScript(std::string(kStart) +
                             "key esc\nkey esc\nkey esc\nmouse 406 174\nclick left\n"
                             "click left\nclick left\nwait 1\n");
  EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
  EXPECT_EQ(run.cx->watch.escapeCount, 0);
  EXPECT_EQ(run.cx->watch.counters.totalCount, 1);
  EXPECT_EQ(run.cx->watch.objects.objectClass[2000], kTrailStart) << "the trail is stored";
}

TEST_F(Watch, BackspaceCountsAMeteorWithoutPosition) {
  const auto run = RunScript(std::string(kStart) + "wait 5\nkey backspace\nkey esc\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(Log().find("\r\n00001 11082024 210514 "), std::string::npos) << Log();
  EXPECT_NE(Log().find("    NOMBRE TOTAL OBSERVE: 1 \r\n"), std::string::npos);
}

TEST_F(Watch, TheRefreshShowsEachFinishedChartWithAFreshPanel) {
  const auto run = RunScript(std::string(kStart) +
                             "textdump before.txt\nwait 1\ntextdump first.txt\n"
                             "wait 65\ntextdump later.txt\n");
  EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
  const std::string before = ReadFileBytes("before.txt");
  const std::string first = ReadFileBytes("first.txt");
  const std::string later = ReadFileBytes("later.txt");
  auto row = [](const std::string& dump, int r) { return dump.substr(static_cast<std::size_t>(r - 1) * 81, 80); };
  EXPECT_EQ(row(before, 2).substr(4, 12), "TALVINE v1.0");
  EXPECT_EQ(row(before, 5), std::string(80, ' ')) << "no panel before the first tick";
  EXPECT_EQ(row(first, 5).substr(1, 18), "Date:   08-11-2024");
  EXPECT_EQ(row(first, 6).substr(1, 18), "H.locale: 21:05:10");
  EXPECT_EQ(row(later, 6).substr(1, 18), "H.locale: 21:06:15");
  // The chart follows the sky: each pass is drawn for one second after its reading.
  const WatchState& w = run.cx->watch;
  EXPECT_FLOAT_EQ(w.chartClockReading.second, 15);
  EXPECT_FLOAT_EQ(w.chartSiderealTime,
                  ComputeLocalSiderealTime(11, 8, 2024, 21, 6, 16, -73.55f, -5));
}

TEST_F(Watch, TheFirstChartIsShownInTheNightPaletteAndCtrlNSwitchesToDay) {
  const auto run = RunScript(std::string(kStart) +
                             "screenshot night.png\nkey ctrl-n\nscreenshot day.png\n"
                             "key ctrl-n\nwait 1\n");
  EXPECT_EQ(run.status, kExitScriptEnded) << run.errors;
  int w = 0, h = 0;
  const auto night = ReadPng("night.png", w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 350);
  const auto day = ReadPng("day.png", w, h);
  ASSERT_FALSE(day.empty());
  using Rgb = std::array<int, 3>;
  // The horizon ellipse (attribute 8) touches x = 173 and x = 639 at row 174.
  EXPECT_EQ(Pixel(night, 639, 174), (Rgb{0x55, 0, 0}));
  EXPECT_EQ(Pixel(night, 173, 174), (Rgb{0x55, 0, 0}));
  EXPECT_EQ(Pixel(day, 639, 174), (Rgb{0x55, 0x55, 0x55}));
  // The panel frame (attribute 4) is black at night and red by day.
  EXPECT_EQ(Pixel(night, 0, 100), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(day, 0, 100), (Rgb{0xAA, 0, 0}));
  // The panel background (attribute 0): black, then dark blue-green.
  EXPECT_EQ(Pixel(night, 80, 200), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(day, 80, 200), (Rgb{0, 0x55, 0x55}));
  // Bright stars (attribute 15) show red at night: some are on the chart.
  int red = 0;
  for (int y = 0; y < 350; ++y)
    for (int x = 174; x < 639; ++x) red += Pixel(night, x, y) == Rgb{0xFF, 0, 0};
  EXPECT_GT(red, 50);
  EXPECT_EQ(run.cx->watch.nightPalette, kTrue) << "Ctrl-N twice is night again";
  EXPECT_EQ(run.cx->pc.display.palette[2], 2);
}

TEST_F(Watch, AMissingCatalogueEndsTheProgramAfterTheLogHeader) {
  std::filesystem::remove("yalesta.txt");
  const auto run = RunScript(kStart);
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.errors, "talvine: File not found: yalesta.txt\n");
  EXPECT_NE(TextDump(run.cx->pc).find("File not found: yalesta.txt"), std::string::npos)
      << "the observer sees it too";
  EXPECT_NE(Log().find("Fichier registre 11082024.log"), std::string::npos);
  EXPECT_EQ(Log().find("TEMPS"), std::string::npos);
}

TEST_F(Watch, PointerEventsDuringTheDialogsDoNotKeepTheProgramAwake) {
  // The dialogs read only keys: a mouse move there must not turn their
  // waits into a spin that never reaches the next key.
  const auto run = RunScript(
      "mouse 10 10\nkey O\nmouse 20 20\npress right\nkey O\nmouse 30 30\nkey enter\n"
      "release right\nkey esc\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(run.status, 0) << run.errors;
}

TEST_F(Watch, TheRunsContract) {
  struct Case {
    const char* script;
    int status;
    const char* errors;
  };
  const Case cases[] = {
      {"key N\n", 0, ""},  // the welcome screen's refusal
      {"", kExitScriptEnded, "talvine: end of input script\n"},
      {"key O\njump 3\n", kExitUsage, "talvine: script line 2: unknown command \"jump\"\n"},
      {"# note\n\nkey bogus\n", kExitUsage, "talvine: script line 3: unknown key \"bogus\"\n"},
      {"mouse 3\n", kExitUsage, "talvine: script line 1: mouse wants X Y\n"},
      {"wait soon\n", kExitUsage, "talvine: script line 1: wait wants a number of seconds\n"},
      {"type \xE2\x82\xAC\n", kExitUsage,
       "talvine: script line 1: \"\xE2\x82\xAC\" has a character outside code page 437\n"},
  };
  for (const Case& c : cases) {
    const auto run = RunScript(c.script);
    EXPECT_EQ(run.status, c.status) << c.script;
    EXPECT_EQ(run.errors, c.errors) << c.script;
  }
}

TEST_F(Watch, AScriptThatIsAFolderIsAUsageError) {
  std::filesystem::create_directory("scripts");
  const std::string folder = (folder_ / "scripts").string();
  std::vector<std::string> args = {"talvine", "--headless", "--script", folder};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStderr();
  const int status = RunProgram(static_cast<int>(argv.size()), argv.data(), nullptr);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kExitUsage);
  EXPECT_EQ(errors.substr(0, errors.find('\n') + 1),
            "talvine: cannot read the script " + folder + ": Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists(kLog)) << "no watch ran";
}

TEST_F(Watch, AFullDiskTakesBackTheLastLineSaysSoOnceAndARestartGoesOn) {
  const std::string events = "wait 2\nkey backspace\nwait 2\nkey backspace\nwait 2\nkey backspace\n";
  const std::string end = "key esc\nkey esc\nkey esc\nkey esc\n";
  // Writes: site.dat, the log header, then one per record: the disk fills
  // up in the middle of the second record.
  ASSERT_TRUE(SetHostFault("full-at-write:4"));
  const auto full = RunScript(std::string(kStart) + events + end);
  SetHostFault("");
  EXPECT_EQ(full.status, kExitFailure);
  EXPECT_EQ(full.errors, "talvine: Disk full: 11082024.log\n");
  const std::string cut = Log();
  const std::string header = ReadFileBytes(test::TestDataPath("record/header.log"));
  ASSERT_EQ(cut.substr(0, header.size()), header);
  EXPECT_EQ(cut.substr(header.size()), "00001 11082024 210511 18.5845 \r\n");
  // Space again: the same watch the same evening appends a header and goes on.
  std::filesystem::remove(kLog);
  const auto whole = RunScript(std::string(kStart) + events + end);
  ASSERT_EQ(whole.status, 0) << whole.errors;
  const std::string alone = Log();
  WriteFileBytes(kLog, cut);
  const auto again = RunScript(std::string(kStart) + events + end);
  ASSERT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(Log(), cut + alone);
}

TEST_F(Watch, CapturesAreTheVisibleScreen) {
  const auto run = RunScript("textdump welcome.txt\nscreenshot welcome.png\n");
  EXPECT_EQ(run.status, kExitScriptEnded);
  const std::string dump = ReadFileBytes("welcome.txt");
  int rows = 0;
  std::size_t start = 0;
  for (std::size_t nl; (nl = dump.find('\n', start)) != std::string::npos; start = nl + 1, ++rows) {
    // 80 characters a row, some of them two-byte UTF-8 (é, à, ±).
    std::size_t characters = 0;
    for (std::size_t i = start; i < nl; ++i) characters += (static_cast<unsigned char>(dump[i]) & 0xC0) != 0x80;
    EXPECT_EQ(characters, 80u) << "row " << rows + 1;
  }
  EXPECT_EQ(rows, 25);
  EXPECT_NE(dump.find("Ce logiciel est destiné aux astronomes"), std::string::npos);
  int w = 0, h = 0;
  EXPECT_FALSE(ReadPng("welcome.png", w, h).empty());
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 350);
}

}  // namespace
}  // namespace talvine
