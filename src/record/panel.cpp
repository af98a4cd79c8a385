// The status panel: text rows 4–15, columns 2–20, of the left side of the
// graphics screen. Every row from 5 on is 18 characters wide, so rows that
// are not cleared leave nothing stale behind. Drawing it is also what moves
// the hour and minute counts on (CurrentHourCount, RotateMinuteRing).
#include <cmath>
#include <cstdint>

#include "platform/clock.h"
#include "platform/display.h"
#include "text/text.h"
#include "record/record.h"
#include "sky/sky.h"

namespace talvine {

namespace {

constexpr int kColumn = 2;
constexpr int kGreen = 10;
constexpr int kMagenta = 13;
constexpr int kSiteNameWidth = 17;

// Starts a row that is first blanked over 19 columns.
void ClearedRow(Platform& pc, int row) {
  SetTextCursor(pc, row, kColumn);
  WriteText(pc, std::string(19, ' '));
  SetTextCursor(pc, row, kColumn);
}

void Row(Platform& pc, int row, const std::string& text) {
  SetTextCursor(pc, row, kColumn);
  WriteText(pc, text);
}

// Whole part (width) and tenth, both truncated: "02.4", "000017.5". A whole
// part beyond the 16-bit range fills both fields with "#".
std::string WholeAndTenth(double value, int width) {
  const double whole = std::floor(value);
  if (whole > 32767 || whole < -32768) return std::string(width, '#') + ".#";
  const auto tenth = static_cast<std::int16_t>(std::floor((value - whole) * 10));
  return FormatPadded(static_cast<std::int16_t>(whole), width) + "." + FormatPadded(tenth, 1);
}

}  // namespace

void DrawStatusPanel(Platform& pc, const SiteSettings& site, Counters& c) {
  const ClockReading reading = ReadClock(pc);
  const float lst = SiderealTimeOfReading(site, reading);
  const float now = SecondsOfDay(pc);

  SetTextColour(pc, kGreen);
  Row(pc, 4, site.siteName.substr(0, kSiteNameWidth));
  Row(pc, 5, "Date:   " + DateText(pc));
  SetTextColour(pc, kMagenta);
  Row(pc, 6, "H.locale: " + TimeText(pc));
  SetTextColour(pc, kGreen);
  std::int16_t lstHours, lstMinutes, lstSeconds;
  std::string lstText;
  HoursToClock(lst, lstHours, lstMinutes, lstSeconds, lstText);
  Row(pc, 7, "H.Sid\x82r.: " + lstText);

  // Time since the last meteor (since the start before the first one):
  // minutes and seconds, truncated; under a day, so the minutes fit.
  const double sinceMeteor = SecondsSinceLastMeteor(c, now);
  const auto minutes = static_cast<std::int16_t>(std::floor(sinceMeteor / 60));
  const auto seconds = static_cast<std::int16_t>(static_cast<long>(std::floor(sinceMeteor)) % 60);
  Row(pc, 9, "     dT : " + FormatPadded(minutes, 4) + "'" + FormatPadded(seconds, 2) + "\"");

  // This clock hour and the one before; 23 h shows as 23h-24h.
  const auto hour = static_cast<std::int16_t>(std::floor(reading.hour));
  const auto nextHour = static_cast<std::int16_t>(hour + 1);
  const auto previousHour = static_cast<std::int16_t>(hour == 0 ? 23 : hour - 1);
  ClearedRow(pc, 10);
  const std::int16_t hourCount = CurrentHourCount(c, now);  // may rotate the hour
  WriteText(pc, FormatPadded(hour, 2) + "h-" + FormatPadded(nextHour, 2) + "h :    " +
                    FormatPadded(hourCount, 5));
  ClearedRow(pc, 11);
  WriteText(pc, FormatPadded(previousHour, 2) + "h-" + FormatPadded(hour, 2) + "h :  " +
                    FormatPadded(c.previousHourCount, 5) + "/h");

  RotateMinuteRing(c, now);
  ClearedRow(pc, 12);
  WriteText(pc, "Dans la min.: " + FormatPadded(c.minuteCount, 4));
  ClearedRow(pc, 13);
  WriteText(pc, "En 10': " + FormatPadded(c.tenMinuteCount, 4) + "(" +
                    FormatPadded(c.previousTenMinuteCount, 4) + ")");

  // Elapsed watch time in hours and tenths (under 24 h).
  const float elapsedHours = SecondsSinceWatchStart(c, now) / 3600;
  Row(pc, 14, "Total:");
  SetTextColour(pc, kMagenta);
  WriteText(pc, FormatPadded(c.totalCount, 5));
  SetTextColour(pc, kGreen);
  WriteText(pc, "(" + WholeAndTenth(elapsedHours, 2) + "h)");

  // Mean rate, meteors per hour, truncated to a tenth; 32768/h and more
  // (many meteors in the first second) shows as "######.#".
  const float rate = MeanHourlyRate(c, now);
  ClearedRow(pc, 15);
  WriteText(pc, "Taux \xE6: " + WholeAndTenth(rate, 6) + "/h");
}

}  // namespace talvine
