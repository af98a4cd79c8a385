// The CSV files: the two that the IMO's Visual Meteor Database imports (one
// row per session, and one row per interval and shower; semicolon-separated)
// and the night's trails (comma-separated). UTF-8, the column names first,
// CR-free LF lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report/night.h"

namespace talvine::report {

struct ImoOptions {
  std::string country;               // must not be empty for the sessions file
  std::optional<int> observerId;     // ≥ 1, or empty
};

// A session's id in both files: its start in UT written as the number
// YYYYMMDDhhmm (2024-08-12 02:05:09 is 202408120205), so that the reports of
// one observer never reuse an id; its rates are numbered from it,
// id × kRatesPerSession + 1, + 2, … in the order of the file.
std::int64_t SessionId(const SessionAnalysis& s);
constexpr std::int64_t kRatesPerSession = 10000;

// The sessions file, or an empty text with the reason in `why`.
std::string ImoSessionsCsv(const NightAnalysis& night, const ImoOptions& options, std::string& why);

// The rates file, or an empty text with the reason in `why` (no limiting
// magnitude; count-only meteors with no shower to give them to; two sessions
// begun in the same minute). A shower gets no row for an interval in which
// its radiant stays below the horizon (the importer refuses such rows); a
// shower whose radiant is up keeps its row when no meteor of it was seen.

std::string ImoRatesCsv(const NightAnalysis& night, const ImoOptions& options, std::string& why);

// trails.csv: one row per plotted meteor — session id, meteor number in its
// log, UT, solar longitude (J2000), right ascension and declination of the
// beginning and the end, shower, and p and D against that shower's radiant
// (empty for sporadic meteors). Degrees throughout.
std::string TrailsCsv(const NightAnalysis& night);

// A number as the files write it: at most `decimals` places, no trailing zeros.
std::string ShortNumber(double value, int decimals);

// UT seconds as "YYYY-MM-DD HH:MM:SS".
std::string UtText(double utSeconds);

}  // namespace talvine::report
