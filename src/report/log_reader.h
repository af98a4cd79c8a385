// Reading the logs TALVINE writes: the mirror of the log writer. One file may
// hold several sessions (a reused log name appends a new header); each is
// read on its own. Text stays in code page 437, as in the file. The values
// are those the writer's layout (record/log_layout.h) formats, so a line read
// and formatted again is the same line.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "record/log_layout.h"
#include "astro/astro.h"

namespace talvine::report {

// The sky and the shower table live in astro/, shared with the watch.
using namespace talvine::astro;

// One record line as the writer's values, and where it was read.
struct LoggedEvent {
  LogRecord record;
  int line = 0;  // line number in its file, from 1
  // Seconds added to the record's clock so that the session's times run
  // forward in the order of the log: after the clock went back (summer time
  // ended: 3600; set back by hand: by as much as it went back), 0 otherwise.
  double clockShift = 0;
};

struct LoggedSession {
  std::string file;  // the name used in messages
  int firstLine = 0;
  LogHeader header;                   // as FormatLogHeader takes it
  CivilTime created;                  // the header's date and time, local
  std::vector<LoggedEvent> events;
  std::optional<LogSummary> summary;  // empty when the session was cut
  // A hash of the header's and the records' lines: a session met twice is
  // found by it (and then compared in full).
  std::uint64_t fingerprint = 0;
};

struct LogReading {
  std::vector<LoggedSession> sessions;
  std::vector<std::string> warnings;  // "FILE:LINE: what", for the observer
};

// A line that is neither part of a log nor its torn end: "FILE:LINE: expected …".
struct LogFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The longest line read, in bytes without its CR LF: the bound the watch
// puts on the lines it reads. A longer one is no line of a log.
inline constexpr std::size_t kLongestLogLine = kLongestItem;
// A summary's elapsed time may differ from the span of its session's
// records (header to last record) by this much, seconds.
inline constexpr double kElapsedTolerance = 86400;
// A record's clock lies within this much of its header's, seconds, counted
// forward in the order of the log: more is a clock that is wrong, not a watch.
inline constexpr double kLongestSession = 7 * 86400;
// The clock going back by one hour, or by up to this much less (the records
// on either side of the change are some time apart), seconds, is taken for
// the end of summer time.
inline constexpr double kSummerTimeChange = 3600;
inline constexpr double kSummerTimeMargin = 600;

// Reads a whole log file's bytes. `fileName` names the file in messages.
// A session without its summary is kept (cut at its last complete line); a
// last line without CR LF, or a line cut short and ended by the next watch
// before its header, is skipped with a warning; anything else that does not
// parse throws LogFormatError. Text that is valid UTF-8 (and not ASCII) is
// read as UTF-8, with a warning, and kept in code page 437.
LogReading ReadLogText(std::string_view bytes, const std::string& fileName);

// The same, streamed from a file (its path names it): the file is read a
// block at a time and never held whole. A file that cannot be opened, a
// folder, or a line longer than kLongestLogLine throws LogFormatError.
LogReading ReadLogFile(const std::string& path);

// Every log of a report, in order. A session met twice (the same header and
// the same records, in one file or two) is taken once, with a warning.
LogReading ReadLogFiles(const std::vector<std::string>& paths);

// Right ascension and declination of a logged position, degrees.
double RightAscensionDegrees(const SkyPosition& p);
double DeclinationDegrees(const SkyPosition& p);  // degrees + arcminutes/60 + arcseconds/3600

}  // namespace talvine::report
