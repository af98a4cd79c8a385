// The log's layout, the study's contract: the header block, the record line
// of each event and the summary, every text and column fixed. Pure: values
// in, lines out (code page 437, without their CR LF). The writer and the
// report's reader both hold to these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sky/site.h"

namespace talvine {

struct ClockReading;

// The log is file number 2 of the machine while the watch runs.
constexpr int kLogFile = 2;

// Codes of a record's first field that are not an azimuth (0–359).
constexpr std::int16_t kNoteCode = 999;
constexpr std::int16_t kCountOnlyCode = 888;

// The header's and summary's framing: 73 "=".
constexpr std::string_view kLogSeparator =
    "=========================================================================";
constexpr std::string_view kLogNamePrefix = "Fichier registre ";
// "Cree le mm-dd-yyyy a hh:mm:ss".
constexpr std::string_view kLogCreatedPrefix = "Cree le ";
constexpr std::string_view kLogCreatedJoin = " a ";
// Labels end in column 25 with their colon; names follow a blank, numbers
// follow as the interpreter prints them (sign position first).
constexpr std::string_view kLogObserverLabel = "    NOM DE L'OBSERVATEUR: ";
constexpr std::string_view kLogSiteLabel = "                    SITE: ";
constexpr std::string_view kLogLongitudeLabel = "       LONGITUDE (Est +):";
constexpr std::string_view kLogLatitudeLabel = "       LATITUDE (Nord +):";
constexpr std::string_view kLogOffsetLabel = "DECALAGE HORAIRE (Est +):";
constexpr std::string_view kLogAltitudeLabel = "            ALTITUDE (m):";
constexpr std::string_view kLogElapsedLabel = " TEMPS EOULE SESSION (h):";
constexpr std::string_view kLogTotalLabel = "    NOMBRE TOTAL OBSERVE:";
constexpr std::string_view kLogRateLabel = "      TAUX HORAIRE MOYEN:";

// One end of a plotted trail as the log writes it: the chart position in
// whole degrees and the sky coordinates split sexagesimally.
struct SkyPosition {
  std::int16_t azimuth = 0;   // 0–359, 0 north, 90 east
  std::int16_t altitude = 0;  // 90 at the zenith, negative outside the horizon
  std::int16_t raHours = 0, raMinutes = 0, raSeconds = 0;
  std::int16_t decDegrees = 0, decArcminutes = 0, decArcseconds = 0;
};

// Right ascension and declination of a logged position, degrees: what the
// watch and the report give the shower association.
double RightAscensionDegrees(const SkyPosition& p);
double DeclinationDegrees(const SkyPosition& p);  // degrees + arcminutes/60 + arcseconds/3600

enum class RecordKind { Note, CountOnly, Plotted };

// One record line's values, all whole numbers as written.
struct LogRecord {
  std::int16_t number = 0;  // meteors counted so far, this one included
  std::int16_t day = 0, month = 0, year = 0;
  std::int16_t hour = 0, minute = 0, second = 0;
  std::int16_t siderealHours = 0;            // 0–24
  std::int16_t siderealTenThousandths = 0;   // 0–9999, truncated
  RecordKind kind = RecordKind::CountOnly;
  SkyPosition origin, end;  // plotted meteors only
  std::string note;         // notes only, CP437
};

// The record's time fields from a clock reading and its sidereal time
// (hours), by floors of the exact values: 5.99996 h is 05.9999, never 06.0000.
LogRecord MakeLogRecord(std::int16_t number, const ClockReading& reading, float siderealHours,
                        RecordKind kind);
// "00002 11082024 210626 18.6055 035 39 072 30 003524 0631911 234715 0330347".
std::string FormatLogRecord(const LogRecord& record);

// The header block written when a log is opened (the first line is empty).
struct LogHeader {
  std::string logFileName;  // with ".log"
  std::string dateText;     // "mm-dd-yyyy"
  std::string timeText;     // "hh:mm:ss"
  SiteSettings site;
};
std::vector<std::string> FormatLogHeader(const LogHeader& header);

// The summary block written when the watch ends (the first line is empty).
struct LogSummary {
  float elapsedHours = 0;
  float total = 0;
  float meanRate = 0;  // meteors per hour
};
std::vector<std::string> FormatLogSummary(const LogSummary& summary);

}  // namespace talvine
