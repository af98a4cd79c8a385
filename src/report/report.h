// `talvine report`: reads one or more logs and writes, beside them, the
// night's pictures, a PDF and the IMO's CSV files, with a summary on
// standard output. It never writes to a log.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "report/imo_csv.h"
#include "report/night.h"

namespace talvine::report {

struct ReportOptions {
  AnalysisOptions analysis;
  ImoOptions imo;
  std::string outDir;              // empty: NAME-report beside the first log
  std::vector<std::string> logs;
  std::vector<std::string> dataFolders;  // where showers.csv and yalesta.txt are looked for
};

// Parses the arguments after "report". Returns false with the reason in
// `error` on a bad option or value; `help` is set for --help.
bool ParseReportArguments(const std::vector<std::string>& args, ReportOptions& options, bool& help,
                          std::string& error);

// The summary's lines (UTF-8): per session the watch and its intervals with
// each shower's count and ZHR, then the radiants found in the trails.
std::vector<std::string> SummaryLines(const NightAnalysis& night);

// The whole command. Exit status: 0 done, 1 a log or data file could not be
// read or an output not written, 2 usage error.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& errors,
              const std::vector<std::string>& dataFolders);

extern const char* const kReportHelp;

}  // namespace talvine::report
