// Shared test fixtures: a fresh watch context, a scratch working folder, and
// whole scripted watches run in-process through the headless front end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "capture/png.h"
#include "chart/chart.h"
#include "frontend/frontend.h"
#include "host/host.h"
#include "mouse/mouse.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/numbers.h"
#include "platform/timer.h"
#include "text/text.h"
#include "record/record.h"
#include "setup/setup.h"
#include "sky/sky.h"
#include "watch/watch.h"

namespace talvine::test {

// The start of a whole scripted watch: the welcome screen, the site dialog
// and the log name answered (the default name at the default clock); the
// chart follows.
constexpr const char* kStart = "key O\nkey O\nkey enter\n";
constexpr const char* kLog = "11082024.log";
constexpr const char* kClock = "2024-08-11 21:05:09";

// The shipped catalogue, and the small fixtures under tests/data.
inline std::string SourcePath(const std::string& relative) {
  return std::string(TALVINE_SOURCE_DIR) + "/" + relative;
}
inline std::string TestDataPath(const std::string& relative) {
  return std::string(TALVINE_TEST_DATA) + "/" + relative;
}

inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A fresh context whose machine runs on a ManualHost at a fixed clock.
struct Machine {
  std::unique_ptr<Context> cx = std::make_unique<Context>();
  ManualHost host;
  explicit Machine(const char* clock = "2024-08-11 21:05:09") {
    double seconds = 0;
    ParseClockText(clock, seconds);
    host.now = seconds;
    PowerOn(cx->pc, host);
  }
  Context& operator*() { return *cx; }
};

// A scratch folder that becomes the working folder for the test's duration.
class InScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("talvine-test-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
               std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    if (!HasFailure()) std::filesystem::remove_all(folder_);
  }
  // Puts a copy of a catalogue (default: the shipped one) in the folder.
  void UseCatalogue(const std::string& source = SourcePath("data/yalesta.txt")) {
    std::filesystem::copy_file(source, folder_ / "yalesta.txt",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::path folder_;
  std::filesystem::path previous_;
};

struct ScriptRun {
  int status = -1;
  std::string errors;  // what went to standard error
  std::unique_ptr<Context> cx;  // the machine as the run left it
};

// Runs a scripted watch in the current folder. Relative capture paths in the
// script are taken in the current folder too. `hostOffset` is the time zone
// of the run's clock (hours east), as --host-offset gives it.
inline ScriptRun RunScript(const std::string& script, const char* clock = kClock,
                           bool noMouse = false, std::optional<float> hostOffset = std::nullopt) {
  ScriptRun run;
  run.cx = std::make_unique<Context>();
  run.cx->pc.mouse.present = !noMouse;
  double start = 0;
  EXPECT_TRUE(ParseClockText(clock, start)) << clock;
  std::ostringstream errors;
  run.status = RunHeadless(*run.cx, script, start, std::filesystem::current_path().string(), errors,
                           hostOffset);
  run.errors = errors.str();
  return run;
}

}  // namespace talvine::test
