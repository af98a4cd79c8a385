// The details file's lines, the last answer of each meteor kept.
#include "report/details.h"

namespace talvine::report {

MeteorKey KeyOf(const LogRecord& r) {
  return {r.number, r.year, r.month, r.day, r.hour, r.minute, r.second};
}

MeteorKey KeyOf(const DetailRecord& r) {
  return {r.number, r.year, r.month, r.day, r.hour, r.minute, r.second};
}

DetailsReading ReadDetailsText(std::string_view bytes, const std::string& fileName) {
  DetailsReading reading;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    ++lineNumber;
    const std::size_t end = bytes.find("\r\n", start);
    const std::string where = fileName + ":" + std::to_string(lineNumber) + ": ";
    if (end == std::string_view::npos) {
      reading.warnings.push_back(where +
                                 "the last line has no CR LF (cut when the watch stopped); skipped");
      break;
    }
    const std::string_view line = bytes.substr(start, end - start);
    start = end + 2;
    const auto record = ParseDetailRecord(line);
    if (!record) {
      reading.warnings.push_back(where + "not a line of magnitude and shower (cut by a crash?); skipped");
      continue;
    }
    reading.latest[KeyOf(*record)] = *record;
    ++reading.lines;
  }
  return reading;
}

}  // namespace talvine::report
