// Fixed-width numbers: FormatPadded and HoursToClock.
#include <gtest/gtest.h>

#include "harness.h"

#include <cstdint>
#include <string>


namespace talvine {
namespace {

TEST(FormatPadded, ZeroPadsToTheWidthOrFillsWithHashes) {
  struct Case {
    std::int16_t value;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {5, 2, "05"},       {0, 2, "00"},         {12, 3, "012"},     {123, 2, "##"},
      {-5, 2, "-5"},      {-5, 3, "-05"},       {-13, 2, "##"},     {-13, 3, "-13"},
      {-32768, 6, "-32768"}, {32767, 4, "####"}, {32767, 5, "32767"}, {-32768, 5, "#####"},
      {0, 1, "0"},        {-1, 1, "#"},         {7, 6, "000007"},   {-7, 6, "-00007"},
  };
  for (const auto& c : cases) {
    const std::string text = FormatPadded(c.value, c.width);
    EXPECT_EQ(text, c.text) << c.value << " in " << c.width;
    EXPECT_EQ(text.size(), static_cast<std::size_t>(c.width));
  }
}

TEST(HoursToClock, FloorsTheExactValueIntoHoursMinutesSeconds) {
  struct Case {
    float hours;
    std::int16_t whole, minutes, seconds;
    const char* text;
  };
  const Case cases[] = {
      {12.5f, 12, 30, 0, "12:30:00"},
      {0.0f, 0, 0, 0, "00:00:00"},
      {0.7f, 0, 41, 59, "00:41:59"},  // the float is just below 0.7
      {23.99999f, 23, 59, 59, "23:59:59"},
      {100.0f, 100, 0, 0, "##:00:00"},
      {-4.5f, -5, 30, 0, "-5:30:00"},
      {-12.5f, -13, 30, 0, "##:30:00"},
      {0.25f, 0, 15, 0, "00:15:00"},
      {0.4375f, 0, 26, 15, "00:26:15"},   // exactly 26 min 15 s: no second lost
      {-0.0625f, -1, 56, 15, "-1:56:15"},
      {1.0f / 3, 0, 20, 0, "00:20:00"},   // a hair above 1/3
      {18.697374f, 18, 41, 50, "18:41:50"},
      {45.5f, 45, 30, 0, "45:30:00"},
      {-73.55f, -74, 26, 59, "##:26:59"},  // −73.55 in single is a hair below −73.55
  };
  for (const auto& c : cases) {
    std::int16_t whole = 99, minutes = 99, seconds = 99;
    std::string text = "unchanged";
    const float hours = c.hours;
    HoursToClock(hours, whole, minutes, seconds, text);
    EXPECT_EQ(whole, c.whole) << c.hours;
    EXPECT_EQ(minutes, c.minutes) << c.hours;
    EXPECT_EQ(seconds, c.seconds) << c.hours;
    EXPECT_EQ(text, c.text) << c.hours;
  }
}

TEST(HoursToClock, MinutesAndSecondsStayWithinTheClockFace) {
  // Across a day of values in single precision, nothing rolls over to 60 and
  // nothing goes negative, and the parts add back to within a second.
  for (int i = 0; i < 24 * 3600 * 4; i += 7) {
    const float hours = static_cast<float>(i) / 14400.0f;
    std::int16_t whole, minutes, seconds;
    std::string text;
    HoursToClock(hours, whole, minutes, seconds, text);
    ASSERT_GE(minutes, 0);
    ASSERT_LT(minutes, 60);
    ASSERT_GE(seconds, 0);
    ASSERT_LT(seconds, 60);
    // Whole seconds, and the value in seconds: both exact in double.
    const double back = whole * 3600.0 + minutes * 60.0 + seconds;
    const double exact = static_cast<double>(hours) * 3600.0;
    ASSERT_LE(back, exact) << hours;
    ASSERT_GT(back + 1.0, exact) << hours;
  }
}

}  // namespace
}  // namespace talvine
