// Numbers in free text: NumberText, ParseNumber, IsWholeNumber, RoundToInt16.
#include <gtest/gtest.h>

#include "harness.h"

#include <cmath>
#include <cstdint>
#include <string>


namespace talvine {
namespace {

struct TextCase {
  float value;
  const char* text;
};

TEST(NumberText, WritesSignDigitsAndTrailingBlank) {
  const TextCase cases[] = {
      {-73.55f, "-73.55 "},
      {45.5f, " 45.5 "},
      {-5.0f, "-5 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {100.5f, " 100.5 "},
      {1234567.0f, " 1234567 "},   // seven digits before the point: still plain
      {9999999.0f, " 9999999 "},
      {1000000.0f, " 1000000 "},   // trailing zeros of a whole number stay
      {123.4567f, " 123.4567 "},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, DropsTheZeroBeforeThePointAndKeepsPlainDownToTheSeventhPlace) {
  const TextCase cases[] = {
      {0.0005f, " .0005 "},
      {-1e-3f, "-.001 "},
      {0.01f, " .01 "},
      {0.1f, " .1 "},
      {1e-7f, " .0000001 "},       // its only digit stands at 10^-7
      {0.1234567f, " .1234567 "},  // last digit at 10^-7
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, RoundsTheExactBinaryValueHalfUpToSevenDigits) {
  const TextCase cases[] = {
      {0.7f, " .7 "},             // 0.699999988… rounds up to .7000000
      {89.99f, " 89.99 "},        // 89.98999786…
      {12345678.0f, " 1.234568E+07 "},
      {99999995.0f, " 9.999999E+07 "},  // the float is 99999992
      {1e38f, " 1E+38 "},         // 9.99999968e37 carries into a new digit
      {16777217.0f, " 1.677722E+07 "},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, UsesExponentFormWhenPlainWouldNeedMoreDigits) {
  const TextCase cases[] = {
      {1e8f, " 1E+08 "},
      {1e7f, " 1E+07 "},             // eight digits before the point
      {1e-8f, " 1E-08 "},
      {1.2e-7f, " 1.2E-07 "},        // last digit at 10^-8
      {1.5e-8f, " 1.5E-08 "},
      {205.0f / 3600, " 5.694444E-02 "},  // seven digits, the last at 10^-8
      {-2.5e-9f, "-2.5E-09 "},
      {1.4e-45f, " 1.401298E-45 "},  // the smallest subnormal
      {3.4028235e38f, " 3.402823E+38 "},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, ReadsBackToTheSameFloatWhenSevenDigitsSuffice) {
  // Values written to "site.dat" and read again come back unchanged.
  for (float v : {-73.55f, 45.5f, -5.0f, 0.0f, 89.99f, -89.99f, 0.0005f, 1e8f, 1234567.0f,
                  1.5e-8f, 12.25f}) {
    EXPECT_EQ(ParseNumber(NumberText(v)), v) << NumberText(v);
  }
}

struct ParseCase {
  const char* text;
  float value;
};

TEST(ParseNumber, ReadsDecimalNumbersAsFarAsTheyGo) {
  const ParseCase cases[] = {
      {"45.5", 45.5f},   {" -73.55", -73.55f}, {"+5", 5.0f},      {"1E+08", 1e8f},
      {"1.5e3", 1500.0f}, {"2.5D-2", 0.025f},  {"4d1", 40.0f},    {"12abc", 12.0f},
      {"abc", 0.0f},      {"", 0.0f},          {".5", 0.5f},      {"-", 0.0f},
      {"07", 7.0f},       {"2024", 2024.0f},   {"-17", -17.0f},   {" 5", 5.0f},
      {"1 2", 12.0f},     {"45,5", 45.0f},     {"\t-1 . 2 5", -1.25f},
      {"1.2.3", 1.2f},    {"3E", 3.0f},        {"3E+", 3.0f},     {"E5", 0.0f},
      {"0.7", 0.7f},      {"16777217", 16777216.0f},  // nearest float
      {"1E-50", 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, ReadsHexadecimalAsASignedWord) {
  const ParseCase cases[] = {
      {"&HFEFF", -257.0f},
      {"&h0100      ' 0000000100000000", 256.0f},
      {"&HFF", 255.0f},
      {"&h7fff", 32767.0f},
      {"&H8000", -32768.0f},
      {"&HFFFF", -1.0f},
      {"&H", 0.0f},
      {"&HG1", 0.0f},
      {"  &H1A", 26.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, FailsWithOverflowBeyondSinglePrecision) {
  EXPECT_EQ(ParseNumber("3.4E38"), 3.4e38f);
  for (const char* text : {"1E39", "-1D40", "1E999999"}) {
    try {
      ParseNumber(text);
      ADD_FAILURE() << text << " did not fail";
    } catch (const PlatformFailure& e) {
      EXPECT_STREQ(e.what(), "Overflow") << text;
    }
  }
}

TEST(IsWholeNumber, AcceptsOnlyTextThatParseNumberReadsCompletely) {
  struct Case {
    const char* text;
    bool whole;
  };
  const Case cases[] = {
      {"-5", true},     {" 45.5 ", true}, {"1E3", true},   {"&HFF", true},  {"", true},
      {"   ", true},    {"1 2", true},    {".5", true},    {"5.", true},    {"+7", true},
      {"\t-73.55\t", true}, {"2D-3", true},
      {"45,5", false},  {"abc", false},   {"12abc", false}, {"1.2.3", false}, {"-", false},
      {".", false},     {"&H", false},    {"&HFFG", false}, {"1E39", false}, {"5-", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWholeNumber(c.text), c.whole) << '"' << c.text << '"';
}

TEST(RoundToInt16, RoundsHalvesToEven) {
  struct Case {
    double value;
    std::int16_t result;
  };
  const Case cases[] = {
      {0.5, 0},       {1.5, 2},         {2.5, 2},        {-0.5, 0},     {-1.5, -2},
      {-2.5, -2},     {2.4999, 2},      {2.5001, 3},     {-7.6, -8},    {32767.4, 32767},
      {-32768.5, -32768}, {-32768.0, -32768}, {522.5, 522}, {289.5, 290},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToInt16(c.value), c.result) << c.value;
}

TEST(RoundToInt16, FailsWithOverflowOutsideTheWordRange) {
  for (double v : {32767.5, 32768.0, -32768.51, -40000.0, 1e10, std::nan("")}) {
    try {
      RoundToInt16(v);
      ADD_FAILURE() << v << " did not fail";
    } catch (const PlatformFailure& e) {
      EXPECT_STREQ(e.what(), "Overflow") << v;
    }
  }
}

}  // namespace
}  // namespace talvine
