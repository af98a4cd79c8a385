// Reading the logs TALVINE writes: the mirror of the log writer. One file may
// hold several sessions (a reused log name appends a new header); each is
// read on its own. Text stays in code page 437, as in the file. The values
// are those the writer's layout (record/log_layout.h) formats, so a line read
// and formatted again is the same line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "record/log_layout.h"
#include "astro/astro.h"

namespace talvine::report {

// The sky and the shower table live in astro/, shared with the watch.
using namespace talvine::astro;

// One record line as the writer's values, and where it was read.
struct LoggedEvent {
  LogRecord record;
  int line = 0;  // line number in its file, from 1
};

struct LoggedSession {
  std::string file;  // the name used in messages
  int firstLine = 0;
  LogHeader header;                   // as FormatLogHeader takes it
  CivilTime created;                  // the header's date and time, local
  std::vector<LoggedEvent> events;
  std::optional<LogSummary> summary;  // empty when the session was cut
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

// RightAscensionDegrees and DeclinationDegrees of a logged position: with
// the log's layout (record/log_layout.h), shared with the watch.

}  // namespace talvine::report
