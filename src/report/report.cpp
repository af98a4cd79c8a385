// The report command: arguments, reading, analysis, the files, the summary.
#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "host/host_path.h"
#include "platform/cp437.h"
#include "report/drawing.h"

namespace talvine::report {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kReportUsage =
    "usage: talvine report [--period MIN] [--lm MAG] [--f F] [--count-only CODE]\n"
    "                      [--country NAME] [--observer-id ID] [--out DIR] LOG...\n";

constexpr double kLongestPeriod = 420;  // minutes: the IMO takes at most 7 h of Teff

bool ReadReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return !in.bad();
}

// The first readable copy of a data file among the folders.
bool ReadDataFile(const std::vector<std::string>& folders, const std::string& name,
                  std::string& bytes, std::string& where) {
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const auto path = HostPath(folder) / name;
    if (ReadFile(path, bytes)) {
      where = HostPathText(path);
      return true;
    }
  }
  return false;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + HostPathText(path));
}

std::string Pad(const std::string& text, std::size_t width, bool right = false) {
  // Width in characters, counting a UTF-8 sequence once.
  std::size_t shown = 0;
  for (unsigned char c : text) shown += (c & 0xC0) != 0x80;
  if (shown >= width) return text;
  const std::string fill(width - shown, ' ');
  return right ? fill + text : text + fill;
}

std::string Degrees(double value, int decimals) { return ShortNumber(value, decimals) + "\xC2\xB0"; }

std::string LocalClock(double localSeconds, bool withDate) {
  const CivilTime t = CivilFromSeconds(std::round(localSeconds));
  char text[32];
  if (withDate)
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
  else
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

std::string SignedDegrees(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%+.1f", value);
  return std::string(text) + "\xC2\xB0";
}

int Usage(std::ostream& errors, const std::string& why) {
  errors << "talvine report: " << why << "\n" << kReportUsage;
  return kExitUsage;
}

}  // namespace

const char* const kReportHelp =
    "Reads logs written by TALVINE and writes, in DIR: rates.png/.svg (meteors per\n"
    "interval and shower, the main shower's ZHR), sky.png/.svg (the trails on an\n"
    "all-sky map), report.pdf (both, with the summary), imo-sessions.csv and\n"
    "imo-rates.csv (for the IMO's Visual Meteor Database). The logs are only read.\n"
    "\n"
    "  --period MIN       interval length in minutes, 1 to 420 (default 60)\n"
    "  --lm MAG           limiting magnitude, 0 to 8: gives ZHR and the rates file\n"
    "  --f F              cloud correction factor, at least 1 (default 1)\n"
    "  --count-only CODE  the shower (IAU code, or SPO) of meteors counted without\n"
    "                     a position; without it they stay unassigned\n"
    "  --country NAME     the site's country, needed by the sessions file\n"
    "  --observer-id ID   the observer's IMO id, a whole number from 1\n"
    "  --out DIR          where to write (default: NAME-report beside the first log)\n"
    "\n"
    "Exit status: 0 written, 1 a log could not be read (nothing written), 2 usage error.\n";

bool ParseReportArguments(const std::vector<std::string>& args, ReportOptions& options, bool& help,
                          std::string& error) {
  help = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string text;
    double number = 0;
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    } else if (arg == "--period") {
      if (!value(text)) return false;
      if (!ReadReal(text, number) || number < 1 || number > kLongestPeriod) {
        error = "--period wants minutes from 1 to 420, not \"" + text + "\"";
        return false;
      }
      options.analysis.periodMinutes = number;
    } else if (arg == "--lm") {
      if (!value(text)) return false;
      if (!ReadReal(text, number) || number < 0 || number > 8) {
        error = "--lm wants a limiting magnitude from 0 to 8, not \"" + text + "\"";
        return false;
      }
      options.analysis.lm = number;
    } else if (arg == "--f") {
      if (!value(text)) return false;
      if (!ReadReal(text, number) || number < 1) {
        error = "--f wants a correction factor of at least 1, not \"" + text + "\"";
        return false;
      }
      options.analysis.f = number;
    } else if (arg == "--count-only") {
      if (!value(text)) return false;
      if (text.size() != 3 || text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
        error = "--count-only wants a shower's IAU code in capitals (PER, GEM, SPO...), not \"" + text + "\"";
        return false;
      }
      options.analysis.countOnlyCode = text;
    } else if (arg == "--country") {
      if (!value(options.imo.country)) return false;
      if (options.imo.country.find_first_not_of(' ') == std::string::npos) {
        error = "--country wants a name";
        return false;
      }
    } else if (arg == "--observer-id") {
      if (!value(text)) return false;
      if (!ReadReal(text, number) || number < 1 || number != std::floor(number) || number > 1e9 ||
          text.find_first_not_of("0123456789") != std::string::npos) {
        error = "--observer-id wants a whole number from 1, not \"" + text + "\"";
        return false;
      }
      options.imo.observerId = static_cast<int>(number);
    } else if (arg == "--out") {
      if (!value(options.outDir)) return false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option: " + arg;
      return false;
    } else {
      options.logs.push_back(arg);
    }
  }
  if (options.logs.empty()) {
    error = "no log to read";
    return false;
  }
  return true;
}

std::vector<std::string> SummaryLines(const NightAnalysis& night) {
  std::vector<std::string> lines;
  const AnalysisOptions& o = night.options;
  int plotted = 0, countOnly = 0, notes = 0;
  for (const SessionAnalysis& s : night.sessions) {
    plotted += static_cast<int>(s.meteors.size());
    countOnly += s.countOnly;
    notes += s.notes;
  }
  lines.push_back("TALVINE report: " + std::to_string(night.sessions.size()) + " session(s), " +
                  std::to_string(plotted + countOnly) + " meteors (" + std::to_string(plotted) +
                  " plotted, " + std::to_string(countOnly) + " counted without position), " +
                  std::to_string(notes) + " note(s)");
  lines.push_back("Showers: a plotted meteor belongs to an active shower whose radiant is up, when its");
  lines.push_back("backward extension passes within the IMO's optimum radiant radius; the log holds");
  lines.push_back("no angular velocity, so velocity is not a criterion.");
  if (countOnly > 0)
    lines.push_back(o.countOnlyCode.empty()
                        ? "Meteors counted without position: unassigned (--count-only CODE gives them a shower)."
                        : "Meteors counted without position: given to " + o.countOnlyCode + ".");
  lines.push_back(o.lm ? "ZHR with lm " + ShortNumber(*o.lm, 2) + ", F " + ShortNumber(o.f, 2) +
                             "; \"-\" where the radiant is under 20\xC2\xB0."
                       : "No ZHR: the limiting magnitude (--lm MAG) was not given.");

  int number = 1;
  for (const SessionAnalysis& s : night.sessions) {
    const SiteSettings& h = s.log->header.site;
    const double offset = h.timeOffset * 3600.0;
    lines.push_back("");
    lines.push_back("Session " + std::to_string(number++) + ": " + s.log->file + " (line " +
                    std::to_string(s.log->firstLine) + "), observer " + Cp437ToUtf8(h.observerName) +
                    ", site " + Cp437ToUtf8(h.siteName) + " (" + ShortNumber(std::fabs(h.latitude), 4) + "\xC2\xB0 " + (h.latitude < 0 ? "S" : "N") +
                    ", " + ShortNumber(std::fabs(h.longitude), 4) + "\xC2\xB0 " +
                    (h.longitude < 0 ? "W" : "E") + ", " + ShortNumber(h.altitude, 1) + " m)");
    lines.push_back("  " + LocalClock(s.start + offset, true) + " to " + LocalClock(s.end + offset, false) +
                    " local (UT " + (h.timeOffset >= 0 ? "+" : "") + ShortNumber(h.timeOffset, 2) +
                    " h), " + ShortNumber((s.end - s.start) / 3600.0, 2) + " h" +
                    (s.cut ? "; CUT: the log has no summary, the session ends at its last record"
                           : ""));
    lines.push_back("  " + std::to_string(s.meteors.size()) + " plotted, " +
                    std::to_string(s.countOnly) + " without position, " + std::to_string(s.notes) +
                    " note(s); solar longitude (J2000) " +
                    Degrees(SolarLongitudeJ2000(JulianDay(s.start)), 2) + " to " +
                    Degrees(SolarLongitudeJ2000(JulianDay(s.end)), 2));
    // The interval table.
    std::string head = "  " + Pad("local time", 19) + Pad("Teff h", 8) + Pad("sol.long", 9);
    for (const std::string& code : night.codes)
      head += code == kSporadicCode || !o.lm ? Pad(code, 6, true) : Pad(code, 6, true) + Pad("ZHR", 7, true);
    const bool unassigned = o.countOnlyCode.empty() && s.countOnly > 0;
    if (unassigned) head += Pad("no pos.", 9, true);
    lines.push_back(head);
    for (const Interval& i : s.intervals) {
      std::string row = "  " + Pad(LocalClock(i.start + offset, false) + "-" +
                                   LocalClock(i.end + offset, false).substr(0, 8), 19) +
                        Pad(ShortNumber(i.Hours(), 3), 8) + Pad(ShortNumber(i.solarLongitudeMid, 2), 9);
      for (const std::string& code : night.codes) {
        row += Pad(std::to_string(i.Number(code, o.countOnlyCode)), 6, true);
        if (code != kSporadicCode && o.lm) {
          const auto z = i.zhr.at(code);
          row += Pad(z ? ShortNumber(*z, 1) : "-", 7, true);
        }
      }
      if (unassigned) row += Pad(std::to_string(i.countOnly), 9, true);
      lines.push_back(row);
    }
  }

  lines.push_back("");
  lines.push_back("Radiants in the trails (1\xC2\xB0 grid; chance = the most trails that any point takes");
  lines.push_back("when every trail is reversed; significant when P(N >= count) < 0.001 for a Poisson law");
  lines.push_back("of that mean):");
  if (night.peaks.empty()) lines.push_back("  none: no point fits 3 trails or more");
  for (const PeakWithShower& ps : night.peaks) {
    const RadiantPeak& p = ps.peak;
    char probability[32];
    std::snprintf(probability, sizeof probability, "%.2g", p.probability);
    lines.push_back("  RA " + Pad(Degrees(p.ra, 1), 7, true) + "  Dec " + Pad(SignedDegrees(p.dec), 7, true) +
                    "  " + Pad(std::to_string(p.count), 4, true) + " trails, chance " +
                    Pad(ShortNumber(p.chance, 1), 4) + " P " + Pad(probability, 9) +
                    (p.significant ? "SIGNIFICANT" : "not significant") +
                    (ps.nearestCode.empty() ? std::string()
                                            : ", " + ps.nearestCode + " radiant " +
                                                  Degrees(ps.nearestDistance, 1) + " away"));
  }
  return lines;
}

int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& errors,
              const std::vector<std::string>& dataFolders) {
  ReportOptions options;
  bool help = false;
  std::string error;
  if (!ParseReportArguments(args, options, help, error)) return Usage(errors, error);
  if (help) {
    out << kReportUsage << "\n" << kReportHelp;
    return kExitDone;
  }

  // The data: the shower table is needed, the star catalogue only for the map.
  std::string text, where;
  if (!ReadDataFile(dataFolders, "showers.csv", text, where)) {
    errors << "talvine report: cannot find showers.csv (looked beside the program and in the data folder)\n";
    return kExitFailure;
  }
  std::vector<Shower> table;
  try {
    table = ParseShowerTable(text, where);
  } catch (const std::runtime_error& e) {
    errors << "talvine report: " << e.what() << "\n";
    return kExitFailure;
  }
  const std::string& code = options.analysis.countOnlyCode;
  if (!code.empty() && code != kSporadicCode &&
      std::none_of(table.begin(), table.end(), [&](const Shower& s) { return s.code == code; }))
    return Usage(errors, "--count-only " + code + ": no such shower in showers.csv");
  std::vector<Star> stars;
  if (ReadDataFile(dataFolders, "yalesta.txt", text, where)) stars = ParseStars(text);
  else errors << "talvine report: yalesta.txt not found; the sky map has no stars\n";

  // The logs, all read before anything is written.
  std::vector<LoggedSession> sessions;
  for (const std::string& log : options.logs) {
    std::string bytes;
    if (!ReadFile(HostPath(log), bytes)) {
      errors << "talvine report: cannot read " << log << "\n";
      return kExitFailure;
    }
    try {
      LogReading reading = ReadLogText(bytes, log);
      for (const std::string& w : reading.warnings) errors << "talvine report: warning: " << w << "\n";
      for (LoggedSession& s : reading.sessions) sessions.push_back(std::move(s));
    } catch (const LogFormatError& e) {
      errors << "talvine report: " << e.what() << "\n";
      return kExitFailure;
    }
  }
  if (sessions.empty()) {
    errors << "talvine report: no complete session header in " << options.logs.front() << "\n";
    return kExitFailure;
  }

  const NightAnalysis night = AnalyseNight(sessions, table, options.analysis);
  const std::vector<std::string> summary = SummaryLines(night);

  // The outputs, in a folder beside the first log unless told otherwise.
  std::filesystem::path dir = HostPath(options.outDir);
  if (dir.empty()) {
    const std::filesystem::path first = HostPath(options.logs.front());
    std::filesystem::path folder = first.stem();
    folder += "-report";
    dir = first.parent_path() / folder;
  }
  std::vector<std::string> written, notWritten;
  try {
    std::filesystem::create_directories(dir);
    WriteRateProfile(night, HostPathText(dir / "rates"));
    written.insert(written.end(), {"rates.png", "rates.svg"});
    WriteSkyMap(night, stars, HostPathText(dir / "sky"));
    written.insert(written.end(), {"sky.png", "sky.svg"});
    WriteReportPdf(night, stars, summary, HostPathText(dir / "report.pdf"));
    written.push_back("report.pdf");
    std::string why;
    const std::string sessionsCsv = ImoSessionsCsv(night, options.imo, why);
    if (sessionsCsv.empty()) notWritten.push_back(why);
    else {
      WriteText(dir / "imo-sessions.csv", sessionsCsv);
      written.push_back("imo-sessions.csv");
    }
    why.clear();
    const std::string ratesCsv = ImoRatesCsv(night, options.imo, why);
    if (ratesCsv.empty()) notWritten.push_back(why);
    else {
      WriteText(dir / "imo-rates.csv", ratesCsv);
      written.push_back("imo-rates.csv");
    }
  } catch (const std::exception& e) {
    errors << "talvine report: " << e.what() << "\n";
    return kExitFailure;
  }

  for (const std::string& line : summary) out << line << "\n";
  out << "\nWritten in " << HostPathText(dir) << ":";
  for (const std::string& name : written) out << " " << name;
  out << "\n";
  for (const std::string& why : notWritten) out << why << "\n";
  return kExitDone;
}

}  // namespace talvine::report
