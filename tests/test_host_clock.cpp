// The host's clock across a change of the computer's time zone: its local
// time jumps an hour, the watch's clock runs on. The zones are POSIX rules
// given in TZ, so no zone files are needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "host/host.h"

namespace talvine {
namespace {

// TZ set for one test, and put back after it.
class ZoneRule {
 public:
  explicit ZoneRule(const char* rule) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~ZoneRule() {
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  ZoneRule(const ZoneRule&) = delete;
  ZoneRule& operator=(const ZoneRule&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Montreal's rule: −5 h, summer time (−4 h) from the second Sunday of March
// at 02:00 to the first Sunday of November at 02:00.
constexpr const char* kMontreal = "EST5EDT,M3.2.0/2,M11.1.0/2";

TEST(HostWatchClock, RunsOnInTheWatchsOffsetWhenTheComputersZoneChanges) {
  ZoneRule zone(kMontreal);
  struct Case {
    const char* what;
    double change;        // UT seconds since 1970 of the zone's change
    float offsetBefore, offsetAfter;
  };
  const Case cases[] = {
      // 2024-11-03 06:00 UT: 02:00 summer time becomes 01:00.
      {"summer time ends", 1730613600.0, -4, -5},
      // 2024-03-10 07:00 UT: 02:00 becomes 03:00 summer time.
      {"summer time begins", 1710054000.0, -5, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double before = c.change - 600.5, after = c.change + 600.25;
    EXPECT_EQ(HostLocalUtcOffsetAt(before), c.offsetBefore);
    EXPECT_EQ(HostLocalUtcOffsetAt(after), c.offsetAfter);
    // The computer's local clock jumps by the hour.
    EXPECT_DOUBLE_EQ(HostLocalClockAt(before), before + c.offsetBefore * 3600.0);
    EXPECT_DOUBLE_EQ(HostLocalClockAt(after), after + c.offsetAfter * 3600.0);

    // Until the watch holds an offset, its clock is the local clock.
    HostWatchClock clock;
    EXPECT_DOUBLE_EQ(clock.At(before), HostLocalClockAt(before));
    // Held at the offset of the watch's start, it runs on: 1200.75 s apart
    // as universal time, and the local time it showed before the change.
    clock.offsetHours = c.offsetBefore;
    EXPECT_DOUBLE_EQ(clock.At(before), HostLocalClockAt(before));
    EXPECT_DOUBLE_EQ(clock.At(after) - clock.At(before), 1200.75);
    EXPECT_DOUBLE_EQ(clock.At(after), after + c.offsetBefore * 3600.0);
    // Held at a half-hour offset east (a site's, kept by the observer).
    clock.offsetHours = 5.5f;
    EXPECT_DOUBLE_EQ(clock.At(after), after + 19800.0);
  }
}

TEST(HostWatchClock, NowIsUniversalTimePlusTheHeldOffset) {
  ZoneRule zone(kMontreal);
  HostWatchClock clock;
  clock.offsetHours = -4;
  const double universal = HostUniversalClockNow();
  const double shown = clock.Now();
  // Read one after the other: the clock moves on by a little, never back.
  EXPECT_GE(shown - (universal - 4 * 3600.0), 0.0);
  EXPECT_LT(shown - (universal - 4 * 3600.0), 60.0);
}

}  // namespace
}  // namespace talvine
