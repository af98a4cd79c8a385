// Reading the logs TALVINE writes: the mirror of the log writer. One file may
// hold several sessions (a reused log name appends a new header); each is
// read on its own. Text stays in code page 437, as in the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvine::report {

// One position of a plotted meteor's end, whole units as logged.
struct LoggedPosition {
  std::int16_t azimuth = 0, altitude = 0;                  // degrees
  std::int16_t raHours = 0, raMinutes = 0, raSeconds = 0;  // right ascension
  std::int16_t decDegrees = 0, decArcminutes = 0, decArcseconds = 0;  // dec = d + m/60 + s/3600
};

enum class EventKind { Note, CountOnly, Plotted };

// One record line: its whole-number fields as written, local date and time.
struct LoggedEvent {
  EventKind kind = EventKind::CountOnly;
  std::int32_t number = 0;  // meteors counted so far, this one included
  std::int16_t day = 1, month = 1, year = 2000;
  std::int16_t hour = 0, minute = 0, second = 0;
  std::int16_t siderealHours = 0, siderealTenThousandths = 0;  // local sidereal time
  LoggedPosition begin, end;  // plotted meteors only
  std::string note;           // notes only, code page 437
  int line = 0;               // line number in its file, from 1
};

struct LoggedHeader {
  std::string logName;                    // after "Fichier registre "
  std::int16_t createdMonth = 1, createdDay = 1, createdYear = 2000;  // local
  std::int16_t createdHour = 0, createdMinute = 0, createdSecond = 0;
  std::string observer, site;             // code page 437
  float longitude = 0;   // degrees, east positive
  float latitude = 0;    // degrees, north positive
  float timeOffset = 0;  // hours, local minus universal (east positive)
  float altitude = 0;    // metres
};

struct LoggedSummary {
  float elapsedHours = 0, total = 0, meanRate = 0;
};

struct LoggedSession {
  std::string file;  // the name used in messages
  int firstLine = 0;
  LoggedHeader header;
  std::vector<LoggedEvent> events;
  std::optional<LoggedSummary> summary;  // empty when the session was cut
};

struct LogReading {
  std::vector<LoggedSession> sessions;
  std::vector<std::string> warnings;  // "FILE:LINE: what", for the observer
};

// A line that is neither part of a log nor its torn end: "FILE:LINE: expected …".
struct LogFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a whole log file's bytes. `fileName` names the file in messages.
// A session without its summary is kept (cut at its last complete line); a
// last line without CR LF is skipped with a warning; anything else that does
// not parse throws LogFormatError.
LogReading ReadLogText(std::string_view bytes, const std::string& fileName);

// Right ascension and declination of a logged position, degrees.
double RightAscensionDegrees(const LoggedPosition& p);
double DeclinationDegrees(const LoggedPosition& p);

}  // namespace talvine::report
