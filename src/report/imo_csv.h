// The two CSV files that the IMO's Visual Meteor Database imports: one row
// per session, and one row per interval and shower. Semicolon-separated,
// UTF-8, the column names first, CR-free LF lines.
#pragma once

#include <optional>
#include <string>

#include "report/night.h"

namespace talvine::report {

struct ImoOptions {
  std::string country;               // must not be empty for the sessions file
  std::optional<int> observerId;     // ≥ 1, or empty
};

// The sessions file, or an empty text with the reason in `why`.
std::string ImoSessionsCsv(const NightAnalysis& night, const ImoOptions& options, std::string& why);

// The rates file, or an empty text with the reason in `why` (no limiting
// magnitude; count-only meteors with no shower to give them to).
std::string ImoRatesCsv(const NightAnalysis& night, const ImoOptions& options, std::string& why);

// A number as the files write it: at most `decimals` places, no trailing zeros.
std::string ShortNumber(double value, int decimals);

// UT seconds as "YYYY-MM-DD HH:MM:SS".
std::string UtText(double utSeconds);

}  // namespace talvine::report
