// The log's lines from their values.
#include <cmath>

#include "identity.h"
#include "platform/numbers.h"
#include "text/text.h"
#include "record/log_layout.h"
#include "sky/sky.h"

namespace talvine {

namespace {

std::string Field(std::int16_t value, int width) { return FormatPadded(value, width); }

// "035 39 072 30 003524 0631911 234715 0330347": azimuth and altitude of
// both ends, then right ascension (h m s) and declination (° ' ") of both.
std::string TrailFields(const SkyPosition& a, const SkyPosition& b) {
  return Field(a.azimuth, 3) + " " + Field(a.altitude, 2) + " " + Field(b.azimuth, 3) + " " +
         Field(b.altitude, 2) + " " + Field(a.raHours, 2) + Field(a.raMinutes, 2) +
         Field(a.raSeconds, 2) + " " + Field(a.decDegrees, 3) + Field(a.decArcminutes, 2) +
         Field(a.decArcseconds, 2) + " " + Field(b.raHours, 2) + Field(b.raMinutes, 2) +
         Field(b.raSeconds, 2) + " " + Field(b.decDegrees, 3) + Field(b.decArcminutes, 2) +
         Field(b.decArcseconds, 2);
}

}  // namespace

double RightAscensionDegrees(const SkyPosition& p) {
  return 15.0 * (p.raHours + p.raMinutes / 60.0 + p.raSeconds / 3600.0);
}

double DeclinationDegrees(const SkyPosition& p) {
  return p.decDegrees + p.decArcminutes / 60.0 + p.decArcseconds / 3600.0;
}

LogRecord MakeLogRecord(std::int16_t number, const ClockReading& reading, float siderealHours,
                        RecordKind kind) {
  LogRecord r;
  r.number = number;
  r.kind = kind;
  r.day = FloorToInt16(reading.day);
  r.month = FloorToInt16(reading.month);
  r.year = FloorToInt16(reading.year);
  r.hour = FloorToInt16(reading.hour);
  r.minute = FloorToInt16(reading.minute);
  r.second = FloorToInt16(reading.second);
  const double lst = siderealHours;
  const double lstHours = std::floor(lst);
  r.siderealHours = FloorToInt16(lstHours);
  r.siderealTenThousandths = FloorToInt16((lst - lstHours) * 10000.0);
  return r;
}

std::string FormatLogRecord(const LogRecord& r) {
  // Columns 1–30: number, date, time, sidereal time.
  std::string line = Field(r.number, 5) + " " + Field(r.day, 2) + Field(r.month, 2) +
                     Field(r.year, 4) + " " + Field(r.hour, 2) + Field(r.minute, 2) +
                     Field(r.second, 2) + " " + Field(r.siderealHours, 2) + "." +
                     Field(r.siderealTenThousandths, 4) + " ";
  switch (r.kind) {
    case RecordKind::Note: line += std::string(44, ' ') + r.note; break;  // from column 75
    case RecordKind::Plotted: line += TrailFields(r.origin, r.end); break;
    case RecordKind::CountOnly: break;
  }
  return line;
}

std::vector<std::string> FormatLogHeader(const LogHeader& h) {
  const std::string separator(kLogSeparator);
  return {"",
          separator,
          // The credit line: "TALVIN v1.0 - ", author, " v1.0 - ", contact, blank.
          "TALVIN v1.0 - " + std::string(kAuthorName) + " v1.0 - " + std::string(kAuthorContact) +
              " ",
          separator,
          std::string(kLogNamePrefix) + h.logFileName,
          std::string(kLogCreatedPrefix) + h.dateText + std::string(kLogCreatedJoin) + h.timeText,
          separator,
          std::string(kLogObserverLabel) + h.site.observerName,
          std::string(kLogSiteLabel) + h.site.siteName,
          std::string(kLogLongitudeLabel) + NumberText(h.site.longitude),
          std::string(kLogLatitudeLabel) + NumberText(h.site.latitude),
          std::string(kLogOffsetLabel) + NumberText(h.site.timeOffset),
          std::string(kLogAltitudeLabel) + NumberText(h.site.altitude),
          separator};
}

std::vector<std::string> FormatLogSummary(const LogSummary& s) {
  const std::string separator(kLogSeparator);
  return {"",
          separator,
          std::string(kLogElapsedLabel) + NumberText(s.elapsedHours),
          std::string(kLogTotalLabel) + NumberText(s.total),
          std::string(kLogRateLabel) + NumberText(s.meanRate),
          separator};
}

}  // namespace talvine
