// Writing the Visual Meteor Database's CSV files.
#include "report/imo_csv.h"

#include <cmath>
#include <cstdio>

#include "platform/cp437.h"

namespace talvine::report {

namespace {

constexpr const char* kSessionColumns =
    "session id;observer id;actual observer name;latitude;longitude;elevation;city;country";
constexpr const char* kRateColumns =
    "rate id;user id;obs session id;start date;end date;ra;decl;teff;f;lm;shower;method;number";

// A field quoted when it holds the separator, a quote or a line end.
std::string Field(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Longitude within −180 … 180 (286.45 east is −73.55).
double SignedLongitude(double longitude) {
  double l = std::fmod(longitude, 360.0);
  if (l > 180.0) l -= 360.0;
  if (l < -180.0) l += 360.0;
  return l;
}

}  // namespace

std::string ShortNumber(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string UtText(double utSeconds) {
  const CivilTime t = CivilFromSeconds(std::round(utSeconds));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::string ImoSessionsCsv(const NightAnalysis& night, const ImoOptions& options, std::string& why) {
  if (options.country.empty()) {
    why = "imo-sessions.csv not written: the country is missing (--country NAME)";
    return "";
  }
  std::string out = std::string(kSessionColumns) + "\n";
  int id = 1;
  for (const SessionAnalysis& s : night.sessions) {
    const SiteSettings& h = s.log->header.site;
    const std::string city = Trimmed(Cp437ToUtf8(h.siteName));
    if (city.empty()) {
      why = "imo-sessions.csv not written: the site of session " + std::to_string(id) +
            " has no name (the city must be set)";
      return "";
    }
    out += std::to_string(id++) + ";" +
           (options.observerId ? std::to_string(*options.observerId) : "") + ";" +
           Field(Trimmed(Cp437ToUtf8(h.observerName))) + ";" + ShortNumber(h.latitude, 4) + ";" +
           ShortNumber(SignedLongitude(h.longitude), 4) + ";" +
           ShortNumber(h.altitude / 1000.0, 4) + ";" + Field(city) + ";" +
           Field(options.country) + "\n";
  }
  return out;
}

std::string ImoRatesCsv(const NightAnalysis& night, const ImoOptions& options, std::string& why) {
  if (!night.options.lm) {
    why = "imo-rates.csv not written: the limiting magnitude is missing (--lm MAG)";
    return "";
  }
  int countOnly = 0;
  for (const SessionAnalysis& s : night.sessions) countOnly += s.countOnly;
  if (countOnly > 0 && night.options.countOnlyCode.empty()) {
    why = "imo-rates.csv not written: " + std::to_string(countOnly) +
          " meteor(s) were counted without a position; --count-only CODE says which shower they "
          "belong to";
    return "";
  }
  std::string out = std::string(kRateColumns) + "\n";
  const std::string user = options.observerId ? std::to_string(*options.observerId) : "";
  int rateId = 1, sessionId = 1;
  for (const SessionAnalysis& s : night.sessions) {
    for (const Interval& i : s.intervals) {
      for (const std::string& code : night.codes) {
        out += std::to_string(rateId++) + ";" + user + ";" + std::to_string(sessionId) + ";" +
               UtText(i.start) + ";" + UtText(i.end) + ";;;" + ShortNumber(i.Hours(), 4) + ";" +
               ShortNumber(night.options.f, 2) + ";" + ShortNumber(*night.options.lm, 2) + ";" +
               code + ";visual;" + std::to_string(i.Number(code, night.options.countOnlyCode)) +
               "\n";
      }
    }
    ++sessionId;
  }
  return out;
}

}  // namespace talvine::report
