// The analysis of a night, from the logs read to the numbers that the
// tables, pictures and files show.
#include "report/night.h"

#include <algorithm>
#include <cmath>

namespace talvine::report {

namespace {

constexpr double kReferenceMagnitude = 6.5;
constexpr double kNearestShowerLimit = 10.0;  // degrees
using astro::kDegree;

const Shower* FindShower(const std::vector<Shower>& table, const std::string& code) {
  const auto it = std::find_if(table.begin(), table.end(), [&](const Shower& s) { return s.code == code; });
  return it == table.end() ? nullptr : &*it;
}

// A plotted record in UT and degrees, given to its shower.
PlottedMeteor MeteorOf(const LoggedEvent& event, const SiteSettings& site,
                       const std::vector<Shower>& table) {
  const LogRecord& e = event.record;
  PlottedMeteor m;
  m.number = e.number;
  m.ut = EventTime(e, site) + event.clockShift;
  const double jd = JulianDay(m.ut);
  m.solarLongitude = SolarLongitudeJ2000(jd);
  m.raBegin = RightAscensionDegrees(e.origin);
  m.decBegin = DeclinationDegrees(e.origin);
  m.raEnd = RightAscensionDegrees(e.end);
  m.decEnd = DeclinationDegrees(e.end);
  m.trail = MakeTrail(m.raBegin, m.decBegin, m.raEnd, m.decEnd);
  const auto candidates = CandidateRadiants(table, jd, site.latitude, site.longitude);
  const Association a = Associate(m.trail, candidates);
  m.code = a.shower ? a.shower->code : kSporadicCode;
  m.fit = a.fit;
  return m;
}

// Where a session was read, its site, and when it began and ended: at the
// summary's elapsed time, or at its last record when it was cut.
SessionAnalysis SessionSpan(const LoggedSession& log) {
  SessionAnalysis s;
  s.file = log.file;
  s.firstLine = log.firstLine;
  s.site = log.header.site;
  s.start = CreationTime(log);
  s.startLocal = s.start + s.site.timeOffset * 3600.0;
  s.cut = !log.summary;
  if (log.summary)
    s.end = s.start + std::max(0.0, static_cast<double>(log.summary->elapsedHours)) * 3600.0;
  else
    s.end = log.events.empty() ? s.start
                               : std::max(s.start, EventTime(log.events.back().record, s.site) +
                                                       log.events.back().clockShift);
  return s;
}

// The session's plotted meteors with their showers; its count-only meteors and notes counted.
void SortEvents(SessionAnalysis& s, const LoggedSession& log, const std::vector<Shower>& table) {
  for (const LoggedEvent& event : log.events) {
    const LogRecord& e = event.record;
    if (e.kind == RecordKind::Plotted) s.meteors.push_back(MeteorOf(event, s.site, table));
    else if (e.kind == RecordKind::CountOnly) ++s.countOnly;
    else ++s.notes;
  }
}

// The interval holding a moment; moments outside the session go to its ends.
Interval* IntervalAt(SessionAnalysis& s, double t) {
  if (s.intervals.empty()) return nullptr;
  const auto after = std::upper_bound(s.intervals.begin(), s.intervals.end(), t,
                                      [](double x, const Interval& i) { return x < i.start; });
  return after == s.intervals.begin() ? &s.intervals.front() : &*(after - 1);
}

// Each interval's plotted meteors per shower, and its count-only meteors.
void CountPerInterval(SessionAnalysis& s, const LoggedSession& log) {
  for (const PlottedMeteor& m : s.meteors)
    if (Interval* i = IntervalAt(s, m.ut)) ++i->plotted[m.code];
  for (const LoggedEvent& e : log.events)
    if (e.record.kind == RecordKind::CountOnly)
      if (Interval* i = IntervalAt(s, EventTime(e.record, s.site) + e.clockShift)) ++i->countOnly;
}

// The showers seen, most meteors first, sporadic last; the main shower.
void RankShowers(NightAnalysis& night) {
  const std::string& countOnlyCode = night.options.countOnlyCode;
  std::map<std::string, int> totals;
  for (const SessionAnalysis& s : night.sessions) {
    for (const PlottedMeteor& m : s.meteors) ++totals[m.code];
    if (!countOnlyCode.empty()) totals[countOnlyCode] += s.countOnly;
  }
  if (!countOnlyCode.empty()) totals.try_emplace(countOnlyCode, 0);
  for (const auto& [code, n] : totals)
    if (code != kSporadicCode) night.codes.push_back(code);
  std::stable_sort(night.codes.begin(), night.codes.end(),
                   [&](const std::string& a, const std::string& b) { return totals[a] > totals[b]; });
  if (!night.codes.empty() && totals[night.codes.front()] > 0) night.mainCode = night.codes.front();
  night.codes.push_back(kSporadicCode);
}

// Per interval and shower seen: the radiant's altitude at the middle, the
// highest it rises, and the ZHR.
void RadiantsPerInterval(NightAnalysis& night, const std::vector<Shower>& table) {
  const AnalysisOptions& o = night.options;
  for (SessionAnalysis& s : night.sessions) {
    for (Interval& i : s.intervals) {
      const double jd = JulianDay((i.start + i.end) / 2);
      for (const std::string& code : night.codes) {
        i.zhr[code] = std::nullopt;
        const Shower* shower = FindShower(table, code);
        if (!shower) continue;
        const auto radiant = RadiantAt(*shower, table, jd);
        if (!radiant) continue;
        const double altitude = AltitudeOf(radiant->ra, radiant->dec, jd, s.site.latitude, s.site.longitude);
        i.radiantAltitude[code] = altitude;
        i.highestRadiantAltitude[code] = HighestAltitude(radiant->ra, radiant->dec, JulianDay(i.start),
                                                         JulianDay(i.end), s.site.latitude, s.site.longitude);
        if (o.lm)
          i.zhr[code] = ZenithalHourlyRate(i.Number(code, o.countOnlyCode), o.f, shower->populationIndex,
                                           *o.lm, i.Hours(), altitude);
      }
    }
  }
}

// The middle of the whole watch, and the showers active then.
void WatchMiddle(NightAnalysis& night, const std::vector<Shower>& table) {
  if (!night.sessions.empty()) {
    double first = night.sessions.front().start, last = night.sessions.front().end;
    for (const SessionAnalysis& s : night.sessions) {
      first = std::min(first, s.start);
      last = std::max(last, s.end);
    }
    night.middle = (first + last) / 2;
  }
  const double middleJd = JulianDay(night.middle);
  for (const Shower& s : table)
    if (const auto r = RadiantAt(s, table, middleJd)) night.radiantsAtMiddle.push_back(*r);
}

// The radiants of the night's own trails, each with the known shower nearest to it.
void SearchRadiants(NightAnalysis& night) {
  std::vector<Trail> trails;
  std::vector<Vec3> zeniths;  // the site's zenith at each trail's time
  for (const SessionAnalysis& s : night.sessions)
    for (const PlottedMeteor& m : s.meteors) {
      trails.push_back(m.trail);
      zeniths.push_back(UnitVector(GreenwichSiderealDegrees(JulianDay(m.ut)) + s.site.longitude,
                                   s.site.latitude));
    }
  if (trails.empty()) return;
  const SkyGrid grid = MakeSkyGrid();
  for (const RadiantPeak& p : FindPeaks(CountRadiants(trails, grid), grid, trails, zeniths)) {
    PeakWithShower ps{p, "", 0};
    double best = kNearestShowerLimit;
    for (const Radiant& r : night.radiantsAtMiddle) {
      const double d = AngularDistance(UnitVector(p.ra, p.dec), UnitVector(r.ra, r.dec));
      if (d <= best) {
        best = d;
        ps.nearestCode = r.shower->code;
        ps.nearestDistance = d;
      }
    }
    night.peaks.push_back(ps);
  }
}

}  // namespace

int Interval::Number(const std::string& code, const std::string& countOnlyCode) const {
  const auto it = plotted.find(code);
  int n = it == plotted.end() ? 0 : it->second;
  if (!countOnlyCode.empty() && code == countOnlyCode) n += countOnly;
  return n;
}

bool Interval::Watchable(const std::string& code) const {
  if (code == kSporadicCode) return true;
  const auto it = highestRadiantAltitude.find(code);
  return it != highestRadiantAltitude.end() && it->second > 0;
}

std::optional<double> ZenithalHourlyRate(int n, double f, double r, double lm, double teffHours,
                                         double radiantAltitude) {
  if (radiantAltitude < kMinimumZhrAltitude || teffHours <= 0) return std::nullopt;
  return n * f * std::pow(r, kReferenceMagnitude - lm) /
         (teffHours * std::sin(radiantAltitude * kDegree));
}

double CreationTime(const LoggedSession& s) {
  return LocalToUniversal(SecondsSince1970(s.created), s.header.site.timeOffset);
}

double EventTime(const LogRecord& e, const SiteSettings& site) {
  const CivilTime local{e.year, e.month, e.day, e.hour, e.minute, e.second};
  return LocalToUniversal(SecondsSince1970(local), site.timeOffset);
}

std::vector<Interval> CutIntervals(double start, double end, double periodSeconds) {
  std::vector<Interval> out;
  for (double t = start; end - t >= kClockResolution; t = out.back().end) {
    Interval i;
    i.start = t;
    const double rest = end - (t + periodSeconds);  // what a whole period leaves
    const bool shortRestJoins = rest < kShortestRemainder && end - t <= kLongestInterval;
    i.end = rest <= 0 || shortRestJoins ? end : t + periodSeconds;
    i.solarLongitudeMid = SolarLongitudeJ2000(JulianDay((i.start + i.end) / 2));
    out.push_back(i);
  }
  return out;
}

NightAnalysis AnalyseNight(const std::vector<LoggedSession>& sessions,
                           const std::vector<Shower>& table, const AnalysisOptions& options) {
  NightAnalysis night;
  night.options = options;
  for (const LoggedSession& log : sessions) {
    SessionAnalysis s = SessionSpan(log);
    SortEvents(s, log, table);
    s.intervals = CutIntervals(s.start, s.end, options.periodMinutes * 60.0);
    CountPerInterval(s, log);
    night.sessions.push_back(std::move(s));
  }
  RankShowers(night);
  RadiantsPerInterval(night, table);
  WatchMiddle(night, table);
  SearchRadiants(night);
  return night;
}

}  // namespace talvine::report
