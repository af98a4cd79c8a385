// The analysis of a night, from the logs read to the numbers that the
// tables, pictures and files show.
#include "report/night.h"

#include <algorithm>
#include <cmath>

namespace talvine::report {

namespace {

constexpr double kMinimumZhrAltitude = 20.0;  // degrees, as the IMO does
constexpr double kReferenceMagnitude = 6.5;
constexpr double kNearestShowerLimit = 10.0;  // degrees

double JulianDayOf(double utSeconds) { return JulianDay(utSeconds); }

PlottedMeteor MeteorOf(const LogRecord& e, const SiteSettings& site, const std::vector<Shower>& table) {
  PlottedMeteor m;
  m.ut = EventTime(e, site);
  const double jd = JulianDayOf(m.ut);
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

void MakeIntervals(SessionAnalysis& s, double periodSeconds) {
  if (s.end <= s.start) return;
  // A remainder under a second joins the interval before it rather than
  // make one too short to report.
  for (double t = s.start; t < s.end; t += periodSeconds) {
    Interval i;
    i.start = t;
    i.end = t + periodSeconds + 1.0 >= s.end ? s.end : t + periodSeconds;
    i.solarLongitudeMid = SolarLongitudeJ2000(JulianDayOf((i.start + i.end) / 2));
    s.intervals.push_back(i);
    if (i.end >= s.end) break;
  }
}

// The interval holding a moment; moments outside the session go to its ends.
Interval* IntervalAt(SessionAnalysis& s, double t, double periodSeconds) {
  if (s.intervals.empty()) return nullptr;
  const double index = std::floor((t - s.start) / periodSeconds);
  const auto last = static_cast<double>(s.intervals.size() - 1);
  return &s.intervals[static_cast<std::size_t>(std::clamp(index, 0.0, last))];
}

}  // namespace

int Interval::Number(const std::string& code, const std::string& countOnlyCode) const {
  const auto it = plotted.find(code);
  int n = it == plotted.end() ? 0 : it->second;
  if (!countOnlyCode.empty() && code == countOnlyCode) n += countOnly;
  return n;
}

double PopulationIndex(const std::vector<Shower>& table, const std::string& code) {
  for (const Shower& s : table)
    if (s.code == code) return s.populationIndex;
  return 3.0;
}

std::optional<double> ZenithalHourlyRate(int n, double f, double r, double lm, double teffHours,
                                         double radiantAltitude) {
  if (radiantAltitude < kMinimumZhrAltitude || teffHours <= 0) return std::nullopt;
  using astro::kDegree;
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

NightAnalysis AnalyseNight(const std::vector<LoggedSession>& sessions,
                           const std::vector<Shower>& table, const AnalysisOptions& options) {
  NightAnalysis night;
  night.options = options;
  const double period = options.periodMinutes * 60.0;

  // Sessions: their span, their meteors and the showers these belong to.
  std::vector<Trail> trails;
  for (const LoggedSession& log : sessions) {
    SessionAnalysis s;
    s.log = &log;
    const SiteSettings& site = log.header.site;
    s.start = CreationTime(log);
    s.startLocal = s.start + site.timeOffset * 3600.0;
    s.cut = !log.summary;
    if (log.summary) {
      s.end = s.start + std::max(0.0, static_cast<double>(log.summary->elapsedHours)) * 3600.0;
    } else {
      s.end = log.events.empty() ? s.start : std::max(s.start, EventTime(log.events.back().record, site));
    }
    for (const LoggedEvent& event : log.events) {
      const LogRecord& e = event.record;
      if (e.kind == RecordKind::Plotted) {
        s.meteors.push_back(MeteorOf(e, site, table));
        trails.push_back(s.meteors.back().trail);
      } else if (e.kind == RecordKind::CountOnly) {
        ++s.countOnly;
      } else {
        ++s.notes;
      }
    }
    // Intervals and their counts.
    MakeIntervals(s, period);
    for (const PlottedMeteor& m : s.meteors)
      if (Interval* i = IntervalAt(s, m.ut, period)) ++i->plotted[m.code];
    for (const LoggedEvent& e : log.events)
      if (e.record.kind == RecordKind::CountOnly)
        if (Interval* i = IntervalAt(s, EventTime(e.record, site), period)) ++i->countOnly;
    night.sessions.push_back(std::move(s));
  }

  // The showers seen, most meteors first, sporadic last.
  std::map<std::string, int> totals;
  for (const SessionAnalysis& s : night.sessions) {
    for (const PlottedMeteor& m : s.meteors) ++totals[m.code];
    if (!options.countOnlyCode.empty()) totals[options.countOnlyCode] += s.countOnly;
  }
  if (!options.countOnlyCode.empty()) totals.try_emplace(options.countOnlyCode, 0);
  for (const auto& [code, n] : totals)
    if (code != kSporadicCode) night.codes.push_back(code);
  std::stable_sort(night.codes.begin(), night.codes.end(),
                   [&](const std::string& a, const std::string& b) { return totals[a] > totals[b]; });
  if (!night.codes.empty() && totals[night.codes.front()] > 0) night.mainCode = night.codes.front();
  night.codes.push_back(kSporadicCode);

  // Radiant altitude and ZHR per interval and shower.
  for (SessionAnalysis& s : night.sessions) {
    const SiteSettings& h = s.log->header.site;
    for (Interval& i : s.intervals) {
      const double jd = JulianDayOf((i.start + i.end) / 2);
      for (const std::string& code : night.codes) {
        i.zhr[code] = std::nullopt;
        const auto shower = std::find_if(table.begin(), table.end(),
                                         [&](const Shower& x) { return x.code == code; });
        if (shower == table.end()) continue;
        const auto radiant = RadiantAt(*shower, table, jd);
        if (!radiant) continue;
        const double altitude = AltitudeOf(radiant->ra, radiant->dec, jd, h.latitude, h.longitude);
        i.radiantAltitude[code] = altitude;
        if (options.lm)
          i.zhr[code] = ZenithalHourlyRate(i.Number(code, options.countOnlyCode), options.f,
                                           shower->populationIndex, *options.lm, i.Hours(), altitude);
      }
    }
  }

  // The middle of the watch, the showers active then, and the trails' own radiants.
  if (!night.sessions.empty()) {
    double first = night.sessions.front().start, last = night.sessions.front().end;
    for (const SessionAnalysis& s : night.sessions) {
      first = std::min(first, s.start);
      last = std::max(last, s.end);
    }
    night.middle = (first + last) / 2;
  }
  const double middleJd = JulianDayOf(night.middle);
  for (const Shower& s : table)
    if (const auto r = RadiantAt(s, table, middleJd)) night.radiantsAtMiddle.push_back(*r);
  if (!trails.empty()) {
    const SkyGrid grid = MakeSkyGrid();
    for (const RadiantPeak& p : FindPeaks(CountRadiants(trails, grid), grid, trails)) {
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
  return night;
}

}  // namespace talvine::report
