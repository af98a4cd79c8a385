// The observation log, file number 2: the header block when the watch
// starts, one record line per meteor or note, and the summary at the end.
// The study's tools read this file: every text and column is fixed.
#include <cmath>

#include "watch/watch.h"

namespace talvine {

namespace {

constexpr int kLogFile = 2;

// 73 "=".
const std::string kSeparator(73, '=');

// The credit line: "TALVIN v1.0 - ", author, " v1.0 - ", contact, blank.
constexpr const char* kAuthorName = "Equipe TALVINE";
constexpr const char* kAuthorContact = "voir le README du projet";

// Codes of the first record field that are not an azimuth (0–359).
constexpr std::int16_t kNoteCode = 999;
constexpr std::int16_t kCountOnlyCode = 888;

void WriteLine(Context& cx, const std::string& text) {
  WriteFileText(cx.pc, kLogFile, text, true);
}

// The floor of a clock or date value, for a fixed-width field.
std::int16_t Floor16(double value) { return RoundToInt16(std::floor(value)); }

}  // namespace

void WriteLogHeader(Context& cx) {
  const WatchState& w = cx.watch;
  WriteLine(cx, "");
  WriteLine(cx, kSeparator);
  WriteLine(cx, std::string("TALVIN v1.0 - ") + kAuthorName + " v1.0 - " + kAuthorContact + " ");
  WriteLine(cx, kSeparator);
  WriteLine(cx, "Fichier registre " + w.logFileName);
  const std::string date = DateText(cx.pc);  // "mm-dd-yyyy"
  const std::string time = TimeText(cx.pc);  // "hh:mm:ss"
  WriteLine(cx, "Cree le " + date + " a " + time);
  WriteLine(cx, kSeparator);
  // Labels end in column 25 with their colon.
  WriteLine(cx, "    NOM DE L'OBSERVATEUR: " + w.site.observerName);
  WriteLine(cx, "                    SITE: " + w.site.siteName);
  WriteLine(cx, "       LONGITUDE (Est +):" + NumberText(w.site.longitude));
  WriteLine(cx, "       LATITUDE (Nord +):" + NumberText(w.site.latitude));
  WriteLine(cx, "DECALAGE HORAIRE (Est +):" + NumberText(w.site.timeOffset));
  WriteLine(cx, "            ALTITUDE (m):" + NumberText(w.site.altitude));
  WriteLine(cx, kSeparator);
}

void WriteLogRecord(Context& cx, const ClockReading& reading, float siderealHours,
                    const std::array<std::int16_t, 16>& fields, const std::string& text) {
  // Columns 1–30: number, date, time, sidereal time (hours, then ten-thousandths
  // truncated, so 5.99996 h is 05.9999, never 06.0000).
  const double lst = siderealHours;
  const double lstHours = std::floor(lst);
  std::string line = FormatPadded(cx.watch.counters.totalCount, 5) + " " +
                     FormatPadded(Floor16(reading.day), 2) +
                     FormatPadded(Floor16(reading.month), 2) +
                     FormatPadded(Floor16(reading.year), 4) + " " +
                     FormatPadded(Floor16(reading.hour), 2) +
                     FormatPadded(Floor16(reading.minute), 2) +
                     FormatPadded(Floor16(reading.second), 2) + " " +
                     FormatPadded(Floor16(lstHours), 2) + "." +
                     FormatPadded(Floor16((lst - lstHours) * 10000.0), 4) + " ";
  if (fields[0] == kNoteCode) {
    line += std::string(44, ' ') + text;  // the note from column 75
  } else if (fields[0] != kCountOnlyCode) {
    // A plotted meteor: azimuth and altitude of both ends, then right
    // ascension (h m s) and declination (° ' ") of both ends.
    const auto f = [&fields](int index, int width) { return FormatPadded(fields[index], width); };
    line += f(0, 3) + " " + f(1, 2) + " " + f(2, 3) + " " + f(3, 2) + " " +
            f(4, 2) + f(5, 2) + f(6, 2) + " " + f(7, 3) + f(8, 2) + f(9, 2) + " " +
            f(10, 2) + f(11, 2) + f(12, 2) + " " + f(13, 3) + f(14, 2) + f(15, 2);
  }
  WriteLine(cx, line);
}

void CountWithoutPosition(Context& cx) {
  CountMeteor(cx);  // first, so that the record carries its own number
  const ClockReading reading = ReadClock(cx);
  const float lst = SiderealTimeOfReading(cx, reading);
  std::array<std::int16_t, 16> fields{};
  fields[0] = kCountOnlyCode;
  WriteLogRecord(cx, reading, lst, fields, "");
}

void WriteWatchSummary(Context& cx) {
  const float hours = SecondsSinceWatchStart(cx) / 3600;
  const float total = cx.watch.counters.totalCount;
  const float rate = MeanHourlyRate(cx);
  WriteLine(cx, "");
  WriteLine(cx, kSeparator);
  WriteLine(cx, " TEMPS EOULE SESSION (h):" + NumberText(hours));
  WriteLine(cx, "    NOMBRE TOTAL OBSERVE:" + NumberText(total));
  WriteLine(cx, "      TAUX HORAIRE MOYEN:" + NumberText(rate));
  WriteLine(cx, kSeparator);
  CloseAllFiles(cx.pc);
}

}  // namespace talvine
