// The report against real files: logs read back and written again byte for
// byte, cut and torn logs, synthetic nights written as logs for the radiant
// search, the IMO's CSV files, and the command's options.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <map>
#include <set>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "report/report.h"

namespace talvine::report {
namespace {

using test::InScratchFolder;
using test::ReadFileBytes;
using test::RunScript;
using test::SourcePath;
using test::TestDataPath;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The log again, from the values read, with the writer's own formatting.
std::string Rewrite(const LogReading& reading) {
  std::vector<std::string> lines;
  for (const LoggedSession& s : reading.sessions) {
    for (const std::string& l : FormatLogHeader(s.header)) lines.push_back(l);
    for (const LoggedEvent& e : s.events) lines.push_back(FormatLogRecord(e.record));
    if (s.summary)
      for (const std::string& l : FormatLogSummary(*s.summary)) lines.push_back(l);
  }
  return Crlf(lines);
}

// ---------------------------------------------------------------------------
// Reading

using ReportReader = InScratchFolder;

TEST_F(ReportReader, ScriptedWatchesRoundTripByteForByte) {
  struct Case {
    const char* name;
    std::string script;
    int runs;  // the script again appends a session to the same log (its meteors later)
  };
  const std::string example = ReadFileBytes(SourcePath("docs/examples/watch.txt"));
  const std::string keys = std::string(test::kStart) +
                           "wait 3\nkey space\nkey left\nkey left\nkey up\nkey space\nkey down\n"
                           "key down\nkey down\nkey right\nkey space\nwait 61\nkey backspace\n"
                           "key enter\ntype Nuage à l'est, 30 % du ciel.\nkey enter\nwait 7\n"
                           "key space\nkey tab\nkey right\nkey space\nkey down\nkey space\nwait 2\n"
                           "key esc\nkey esc\nkey esc\nkey esc\n";
  const Case cases[] = {{"the README's example", example, 1},
                        {"arrow-key plots, a count, an accented note", keys, 1},
                        {"two sessions in one log", keys, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_ / "log");
    std::filesystem::create_directories(folder_ / "log");
    std::filesystem::current_path(folder_ / "log");
    UseCatalogue();
    std::filesystem::copy_file(SourcePath("data/yalesta.txt"), folder_ / "log" / "yalesta.txt",
                               std::filesystem::copy_options::overwrite_existing);
    // A second run differs from the first (else it is the same session, taken once).
    for (int run = 0; run < c.runs; ++run)
      ASSERT_EQ(RunScript(run == 0 ? c.script : "wait 30\n" + c.script).status, 0);
    std::string name;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().extension() == ".log") name = entry.path().filename().string();
    ASSERT_FALSE(name.empty());
    const std::string bytes = ReadFileBytes(name);
    const LogReading reading = ReadLogText(bytes, name);
    EXPECT_TRUE(reading.warnings.empty());
    ASSERT_EQ(reading.sessions.size(), static_cast<std::size_t>(c.runs));
    EXPECT_TRUE(reading.sessions.back().summary.has_value());
    EXPECT_EQ(Rewrite(reading), bytes);
    std::filesystem::current_path(folder_);
  }
}

TEST(ReportReaderValues, TheExampleLogsValues) {
  const LogReading r = ReadLogText(ReadFileBytes(SourcePath("docs/examples/perseid.log")), "perseid.log");
  ASSERT_EQ(r.sessions.size(), 1u);
  const LoggedSession& s = r.sessions[0];
  EXPECT_EQ(s.header.site.siteName, "Montreal");
  EXPECT_FLOAT_EQ(s.header.site.longitude, -73.55f);
  EXPECT_FLOAT_EQ(s.header.site.timeOffset, -5.0f);
  EXPECT_EQ(s.created.month, 8);
  EXPECT_EQ(s.created.day, 11);
  EXPECT_EQ(s.created.second, 9);
  ASSERT_EQ(s.events.size(), 4u);
  EXPECT_EQ(s.events[0].record.kind, RecordKind::Note);
  EXPECT_EQ(s.events[1].record.kind, RecordKind::CountOnly);
  const LogRecord& m = s.events[2].record;
  EXPECT_EQ(m.kind, RecordKind::Plotted);
  EXPECT_EQ(s.events[2].line, 17);
  EXPECT_EQ(m.origin.azimuth, 35);
  EXPECT_EQ(m.end.altitude, 30);
  EXPECT_NEAR(RightAscensionDegrees(m.origin), 15 * (35 / 60.0 + 24 / 3600.0), 1e-9);
  EXPECT_NEAR(DeclinationDegrees(m.end), 33 + 3 / 60.0 + 47 / 3600.0, 1e-9);
  ASSERT_TRUE(s.summary);
  EXPECT_FLOAT_EQ(s.summary->total, 3.0f);
}

TEST(ReportReaderValues, NegativeDeclinationsCountTheirMinutesNorthward) {
  // −6° 42′ 00″ as the writer splits −5.3°: floor −6, then 42′ northward.
  SkyPosition p;
  p.decDegrees = -6;
  p.decArcminutes = 42;
  EXPECT_NEAR(DeclinationDegrees(p), -5.3, 1e-9);
}

TEST(ReportReaderValues, CutAndTornLogs) {
  const std::string whole = ReadFileBytes(SourcePath("docs/examples/perseid.log"));
  const std::size_t summary = whole.find("\r\n\r\n=====") + 2;  // the summary's empty line
  const std::size_t lastRecord = whole.rfind("00003 ");
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t events;
    bool cut;
    bool warning;
  };
  const Case cases[] = {
      {"whole", whole, 4, false, false},
      {"no summary", whole.substr(0, summary), 4, true, false},
      {"summary half written", whole.substr(0, whole.find("    NOMBRE")), 4, true, false},
      {"the last record torn", whole.substr(0, lastRecord + 20), 3, true, true},
      {"a torn summary line", whole.substr(0, whole.find("    NOMBRE") + 10), 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LogReading r = ReadLogText(c.bytes, "perseid.log");
    ASSERT_EQ(r.sessions.size(), 1u);
    EXPECT_EQ(r.sessions[0].events.size(), c.events);
    EXPECT_EQ(!r.sessions[0].summary, c.cut);
    ASSERT_EQ(r.warnings.size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_EQ(r.warnings[0].rfind("perseid.log:", 0), 0u) << r.warnings[0];
    }
  }
  // The torn record is line 18; the warning names it.
  EXPECT_EQ(ReadLogText(whole.substr(0, lastRecord + 20), "perseid.log").warnings[0].substr(0, 15),
            "perseid.log:18:");
}

TEST(ReportReaderValues, ACutSessionFollowedByANewHeaderIsTwoSessions) {
  const std::string whole = ReadFileBytes(SourcePath("docs/examples/perseid.log"));
  const std::string cut = whole.substr(0, whole.find("\r\n\r\n=====") + 2);
  // The next watch elsewhere: a session of its own (the same header and
  // records again would be the same session, taken once).
  const std::string next = whole.substr(0, whole.find("Montreal")) + "Laval" +
                           whole.substr(whole.find("Montreal") + 8);
  const LogReading r = ReadLogText(cut + next, "perseid.log");
  ASSERT_EQ(r.sessions.size(), 2u);
  EXPECT_FALSE(r.sessions[0].summary);
  EXPECT_TRUE(r.sessions[1].summary);
  EXPECT_EQ(r.sessions[1].firstLine, 19);
  EXPECT_EQ(Rewrite(r), cut + next);
}

TEST(ReportReaderValues, ErrorsNameTheFileTheLineAndWhatWasExpected) {
  const std::string whole = ReadFileBytes(SourcePath("docs/examples/perseid.log"));
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = whole;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* where;
    const char* expected;
  };
  const Case cases[] = {
      {"a letter in a record", replaced("00002 11082024", "00002 11O82024"), "f.log:17:", "a record line"},
      {"a record cut short", replaced("234715 0330347", "234715"), "f.log:17:", "a record line"},
      {"a month 13", replaced("11082024 210626", "11132024 210626"), "f.log:17:", "a record line"},
      {"a minus zero the writer never writes", replaced("072 30 003524", "072 -0 003524"), "f.log:17:",
       "a record line"},
      {"a bad latitude", replaced(" 45.5 ", " 45,5 "), "f.log:11:", "the latitude line"},
      {"a bad creation date", replaced("08-11-2024", "08/11/2024"), "f.log:6:", "Cree le"},
      {"another credit line", replaced("TALVIN v1.0", "TALVIN v2.0"), "f.log:3:", "the credit line"},
      {"a bad summary", replaced(" 105.8824 ", " lots "), "f.log:23:", "TAUX HORAIRE MOYEN"},
      {"not a log", "hello\r\nworld\r\n", "f.log:1:", "an empty line"},
      {"LF line ends", "\n=====\n", "f.log:1:", "ends with LF alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadLogText(c.bytes, "f.log");
      ADD_FAILURE() << "no error";
    } catch (const LogFormatError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(c.where, 0), 0u) << what;
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
  }
}

// ---------------------------------------------------------------------------
// Synthetic nights, written as real logs

struct Site {
  double latitude = 45.5, longitude = -73.55, offset = -5;
};

// Splits a value the way the writer does: floor of the whole, then floors of
// the minutes and seconds of what remains (negative values count northward).
void Sexagesimal(double value, std::int16_t& whole, std::int16_t& minutes, std::int16_t& seconds) {
  const double w = std::floor(value);
  const double fraction = value - w;
  const double m = std::floor(fraction * 60.0);
  whole = static_cast<std::int16_t>(w);
  minutes = static_cast<std::int16_t>(m);
  seconds = static_cast<std::int16_t>(std::floor(fraction * 3600.0 - m * 60.0));
}

SkyPosition PositionAt(const Vec3& v, double jd, const Site& site) {
  double ra, dec;
  VectorToEquatorial(v, ra, dec);
  const Horizontal h = EquatorialToHorizontalDeg(ra, dec, jd, site.latitude, site.longitude);
  SkyPosition p;
  p.azimuth = static_cast<std::int16_t>(std::floor(h.azimuth)) % 360;
  p.altitude = static_cast<std::int16_t>(std::floor(h.altitude));
  Sexagesimal(ra / 15.0, p.raHours, p.raMinutes, p.raSeconds);
  Sexagesimal(dec, p.decDegrees, p.decArcminutes, p.decArcseconds);
  return p;
}

// A point `angle`° from `from` in the direction `toward` (a unit tangent).
Vec3 Along(const Vec3& from, const Vec3& toward, double angle) {
  const double a = angle * kDegree;
  return Normalized({from.x * std::cos(a) + toward.x * std::sin(a),
                     from.y * std::cos(a) + toward.y * std::sin(a),
                     from.z * std::cos(a) + toward.z * std::sin(a)});
}

// A random tangent direction at a point.
Vec3 RandomTangent(const Vec3& at, std::mt19937& random) {
  std::uniform_real_distribution<double> angle(0, 2 * 3.14159265358979323846);
  const Vec3 other = std::fabs(at.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  const Vec3 u = Normalized(Cross(at, other)), w = Cross(at, u);
  const double a = angle(random);
  return {u.x * std::cos(a) + w.x * std::sin(a), u.y * std::cos(a) + w.y * std::sin(a),
          u.z * std::cos(a) + w.z * std::sin(a)};
}

// A visual plot's error: the point moved by a normal error of 2° RMS.
Vec3 Scatter(const Vec3& v, std::mt19937& random) {
  std::normal_distribution<double> error(0, 2.0 / std::sqrt(2.0));
  return Along(v, RandomTangent(v, random), std::hypot(error(random), error(random)));
}

struct Night {
  int showerMeteors = 0, sporadicMeteors = 0;
  double radiantRa = 0, radiantDec = 0;
  unsigned seed = 1;
};

// A three-hour watch from 22:00 local on 2024-03-05 (no strong shower then),
// meteors at even times, both ends at least 10° above the horizon.
std::string SyntheticLog(const Night& night) {
  const Site site;
  std::mt19937 random(night.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const CivilTime start{2024, 3, 5, 22, 0, 0};
  const double startLocal = SecondsSince1970(start);
  const int total = night.showerMeteors + night.sporadicMeteors;
  const Vec3 radiant = UnitVector(night.radiantRa, night.radiantDec);
  std::vector<std::string> lines = FormatLogHeader(
      {"synth.log", "03-05-2024", "22:00:00",
       SiteSettings{"Synthese", "Montreal", static_cast<float>(site.longitude),
                    static_cast<float>(site.latitude), static_cast<float>(site.offset), 0}});
  // Meteors of both kinds, shuffled in time.
  std::vector<bool> fromShower(static_cast<std::size_t>(total), false);
  for (int k = 0; k < night.showerMeteors; ++k) fromShower[static_cast<std::size_t>(k)] = true;
  std::shuffle(fromShower.begin(), fromShower.end(), random);
  for (int k = 0; k < total; ++k) {
    const double local = startLocal + 10800.0 * (k + 0.5) / total;
    const double jd = JulianDay(LocalToUniversal(local, site.offset));
    Vec3 begin, end;
    for (;;) {
      if (fromShower[static_cast<std::size_t>(k)]) {
        const Vec3 direction = RandomTangent(radiant, random);
        const double d = 15 + 35 * unit(random), length = 8 + 12 * unit(random);
        begin = Scatter(Along(radiant, direction, d), random);
        end = Scatter(Along(radiant, direction, d + length), random);
      } else {
        // Anywhere on the sky, any direction.
        const double z = 2 * unit(random) - 1, phi = 2 * 3.14159265358979323846 * unit(random);
        begin = {std::sqrt(1 - z * z) * std::cos(phi), std::sqrt(1 - z * z) * std::sin(phi), z};
        end = Along(begin, RandomTangent(begin, random), 8 + 12 * unit(random));
      }
      double ra, dec;
      VectorToEquatorial(begin, ra, dec);
      const double altBegin = AltitudeOf(ra, dec, jd, site.latitude, site.longitude);
      VectorToEquatorial(end, ra, dec);
      if (altBegin > 10 && AltitudeOf(ra, dec, jd, site.latitude, site.longitude) > 10) break;
    }
    LogRecord r;
    r.kind = RecordKind::Plotted;
    r.number = static_cast<std::int16_t>(k + 1);
    const CivilTime t = CivilFromSeconds(local);
    r.day = static_cast<std::int16_t>(t.day);
    r.month = static_cast<std::int16_t>(t.month);
    r.year = static_cast<std::int16_t>(t.year);
    r.hour = static_cast<std::int16_t>(t.hour);
    r.minute = static_cast<std::int16_t>(t.minute);
    r.second = static_cast<std::int16_t>(t.second);
    const double lst = std::fmod(GreenwichSiderealDegrees(jd) + site.longitude + 360.0, 360.0) / 15.0;
    r.siderealHours = static_cast<std::int16_t>(std::floor(lst));
    r.siderealTenThousandths = static_cast<std::int16_t>(std::floor((lst - std::floor(lst)) * 10000));
    r.origin = PositionAt(begin, jd, site);
    r.end = PositionAt(end, jd, site);
    lines.push_back(FormatLogRecord(r));
  }
  for (const std::string& l : FormatLogSummary({3.0f, static_cast<float>(total), total / 3.0f}))
    lines.push_back(l);
  return Crlf(lines);
}

std::vector<PeakWithShower> PeaksOf(const std::string& log) {
  static const std::vector<Shower> table =
      ParseShowerTable(ReadFileBytes(SourcePath("data/showers.csv")), "showers.csv");
  const LogReading reading = ReadLogText(log, "synth.log");
  return AnalyseNight(reading.sessions, table, {}).peaks;
}

TEST(ReportRadiantSearch, OneRadiantAmongSporadicMeteorsIsFoundAndSignificant) {
  // RA 150°, Dec +20° is high in the south on a March evening.
  const std::pair<double, double> radiants[] = {{150, 20}, {200, 50}};
  for (const auto& [ra, dec] : radiants) {
    SCOPED_TRACE(ra);
    const std::string log = SyntheticLog({30, 30, ra, dec, 7});
    const auto peaks = PeaksOf(log);
    ASSERT_FALSE(peaks.empty());
    const RadiantPeak& top = peaks.front().peak;
    EXPECT_LT(AngularDistance(UnitVector(top.ra, top.dec), UnitVector(ra, dec)), 3.0)
        << top.ra << " " << top.dec;
    EXPECT_TRUE(top.significant) << top.count << " over " << top.chance;
  }
}

TEST(ReportRadiantSearch, SporadicNightsRarelyShowASignificantPeak) {
  int nightsWithAPeak = 0;
  for (unsigned seed = 100; seed < 120; ++seed) {
    const auto peaks = PeaksOf(SyntheticLog({0, 60, 0, 0, seed}));
    for (const PeakWithShower& p : peaks)
      if (p.peak.significant) {
        ++nightsWithAPeak;
        break;
      }
  }
  EXPECT_LE(nightsWithAPeak, 1);
}

TEST(ReportRadiantSearch, PoissonTailAgainstHandValues) {
  // P(N ≥ 1 | 2) = 1 − e^−2; P(N ≥ 3 | 1) = 1 − e^−1 (1 + 1 + 1/2).
  EXPECT_NEAR(PoissonTail(1, 2.0), 1 - std::exp(-2.0), 1e-12);
  EXPECT_NEAR(PoissonTail(3, 1.0), 1 - std::exp(-1.0) * 2.5, 1e-12);
  EXPECT_DOUBLE_EQ(PoissonTail(0, 5.0), 1.0);
  // Far in the tail: P(N ≥ 30 | 2) = e^−2 2^30 / 30! (1 + 2/31 + 4/(31·32) + …)
  // = 5.47839e-25 × 1.068807 = 5.8553e-25.
  EXPECT_NEAR(PoissonTail(30, 2.0) / 5.8553e-25, 1.0, 0.001);
}

// ---------------------------------------------------------------------------
// The IMO's CSV files and the command

using ReportCommand = InScratchFolder;

std::vector<std::string> DataFolders() { return {SourcePath("data")}; }

int RunCommand(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr) {
  std::ostringstream o, e;
  const int status = RunReport(args, o, e, DataFolders());
  if (out) *out = o.str();
  if (err) *err = e.str();
  return status;
}

// The importer's rules for a file: the columns by name, then each row's
// types and ranges. Returns the rows it would reject, with the reason.
std::vector<std::string> ImporterRejects(const std::string& text, bool rates) {
  std::vector<std::string> rejects;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  const auto split = [](const std::string& l) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream s(l);
    while (std::getline(s, field, ';')) f.push_back(field);
    if (!l.empty() && l.back() == ';') f.push_back("");
    return f;
  };
  const std::vector<std::string> columns = split(line);
  const std::vector<std::string> wanted =
      rates ? std::vector<std::string>{"rate id", "user id", "obs session id", "start date",
                                       "end date", "ra", "decl", "teff", "f", "lm", "shower",
                                       "method", "number"}
            : std::vector<std::string>{"session id", "observer id", "actual observer name",
                                       "latitude", "longitude", "elevation", "city", "country"};
  if (columns != wanted) return {"columns: " + line};
  std::set<long> ids;
  const auto real = [](const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0';
  };
  const auto whole = [](const std::string& s, long& v) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stol(s);
    return true;
  };
  const auto date = [](const std::string& s, double& seconds) {
    CivilTime t;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &t.year, &t.month, &t.day, &t.hour,
                    &t.minute, &t.second) != 6 || s.size() != 19)
      return false;
    seconds = SecondsSince1970(t);
    return true;
  };
  while (std::getline(in, line)) {
    const auto f = split(line);
    std::map<std::string, std::string> row;
    if (f.size() != wanted.size()) {
      rejects.push_back("fields: " + line);
      continue;
    }
    for (std::size_t i = 0; i < f.size(); ++i) row[wanted[i]] = f[i];
    long id = 0, other = 0;
    double v = 0, start = 0, end = 0;
    std::string why;
    if (!whole(row[wanted[0]], id) || id < 1 || !ids.insert(id).second) why = "id";
    if (rates) {
      if (!row["user id"].empty() && (!whole(row["user id"], other) || other < 1)) why = "user id";
      if (!whole(row["obs session id"], other) || other < 1) why = "session id";
      if (!date(row["start date"], start) || !date(row["end date"], end) || end < start ||
          end - start > 0.49 * 86400)
        why = "period";
      if (!real(row["teff"], v) || v <= 0 || v > 7) why = "teff";
      if (!real(row["f"], v) || v < 1) why = "f";
      if (!real(row["lm"], v) || v < 0 || v > 8) why = "lm";
      if (!row["ra"].empty() || !row["decl"].empty()) why = "ra/decl";
      const std::string& s = row["shower"];
      if (s.size() != 3 || s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
        why = "shower";
      if (row["method"] != "visual") why = "method";
      if (!whole(row["number"], other)) why = "number";
    } else {
      if (!row["observer id"].empty() && (!whole(row["observer id"], other) || other < 1)) why = "observer id";
      if (!real(row["latitude"], v) || v < -90 || v > 90) why = "latitude";
      if (!real(row["longitude"], v) || v < -180 || v > 180) why = "longitude";
      if (!real(row["elevation"], v)) why = "elevation";
      if (row["city"].empty()) why = "city";
      if (row["country"].empty()) why = "country";
    }
    if (!why.empty()) rejects.push_back(why + ": " + line);
  }
  return rejects;
}

TEST_F(ReportCommand, TheExampleWatchsCsvFilesMatchTheFilesLaidOutByHand) {
  std::filesystem::copy_file(SourcePath("docs/examples/perseid.log"), "perseid.log");
  std::string out;
  ASSERT_EQ(RunCommand({"perseid.log", "--lm", "6.2", "--count-only", "PER", "--country", "Canada"}, &out), 0);
  for (const char* name : {"imo-sessions.csv", "imo-rates.csv"}) {
    SCOPED_TRACE(name);
    const std::string written = ReadFileBytes(folder_ / "perseid-report" / name);
    EXPECT_EQ(written, ReadFileBytes(TestDataPath(std::string("report/perseid-") + name)));
    EXPECT_EQ(ImporterRejects(written, std::string(name) == "imo-rates.csv"), std::vector<std::string>{});
  }
  for (const char* name : {"rates.png", "rates.svg", "sky.png", "sky.svg", "report.pdf"})
    EXPECT_GT(std::filesystem::file_size(folder_ / "perseid-report" / name), 1000u) << name;
  // The log was only read.
  EXPECT_EQ(ReadFileBytes("perseid.log"), ReadFileBytes(SourcePath("docs/examples/perseid.log")));
}

TEST_F(ReportCommand, ALongSyntheticNightPassesTheImportersRules) {
  test::WriteFileBytes("synth.log", SyntheticLog({40, 40, 150, 20, 3}));
  ASSERT_EQ(RunCommand({"synth.log", "--lm", "5.8", "--f", "1.15", "--period", "25", "--country", "Canada",
                 "--observer-id", "4321", "--out", "out"}), 0);
  const std::string rates = ReadFileBytes(folder_ / "out" / "imo-rates.csv");
  const std::string sessions = ReadFileBytes(folder_ / "out" / "imo-sessions.csv");
  EXPECT_EQ(ImporterRejects(rates, true), std::vector<std::string>{});
  EXPECT_EQ(ImporterRejects(sessions, false), std::vector<std::string>{});
  // Three hours from 03:00 UT in 25-minute intervals: seven, and a 5-minute rest.
  EXPECT_NE(rates.find(";2024-03-06 05:30:00;2024-03-06 05:55:00;;;0.4167;1.15;5.8;"), std::string::npos) << rates;
  EXPECT_NE(rates.find(";2024-03-06 05:55:00;2024-03-06 06:00:00;;;0.0833;1.15;5.8;"), std::string::npos) << rates;
  EXPECT_EQ(rates.find(";1;2024-03-06 06:00:00;"), std::string::npos) << rates;
  EXPECT_NE(sessions.find("1;4321;Synthese;45.5;-73.55;0;Montreal;Canada"), std::string::npos) << sessions;
}

TEST_F(ReportCommand, MissingSettingsLeaveTheirFileUnwrittenAndSaySo) {
  std::filesystem::copy_file(SourcePath("docs/examples/perseid.log"), "perseid.log");
  std::string out;
  ASSERT_EQ(RunCommand({"perseid.log", "--out", "a"}, &out), 0);
  EXPECT_FALSE(std::filesystem::exists("a/imo-sessions.csv"));
  EXPECT_FALSE(std::filesystem::exists("a/imo-rates.csv"));
  EXPECT_NE(out.find("--country NAME"), std::string::npos) << out;
  EXPECT_NE(out.find("--lm MAG"), std::string::npos) << out;
  ASSERT_EQ(RunCommand({"perseid.log", "--out", "b", "--lm", "6"}, &out), 0);
  EXPECT_FALSE(std::filesystem::exists("b/imo-rates.csv"));
  EXPECT_NE(out.find("1 meteor(s) were counted without a position; --count-only CODE"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists("b/report.pdf"));
}

TEST_F(ReportCommand, UsageErrorsAndUnreadableLogs) {
  std::filesystem::copy_file(SourcePath("docs/examples/perseid.log"), "perseid.log");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{}, 2, "no log"},
      {{"--lm", "9", "perseid.log"}, 2, "--lm"},
      {{"--lm", "-1", "perseid.log"}, 2, "--lm"},
      {{"--f", "0.5", "perseid.log"}, 2, "--f"},
      {{"--period", "0", "perseid.log"}, 2, "--period"},
      {{"--period", "421", "perseid.log"}, 2, "--period"},
      {{"--observer-id", "0", "perseid.log"}, 2, "--observer-id"},
      {{"--observer-id", "1.5", "perseid.log"}, 2, "--observer-id"},
      {{"--count-only", "per", "perseid.log"}, 2, "--count-only"},
      {{"--count-only", "XYZ", "perseid.log"}, 2, "no such shower"},
      {{"--frobnicate", "perseid.log"}, 2, "unknown option"},
      {{"--lm"}, 2, "needs a value"},
      {{"missing.log"}, 1, "missing.log: cannot open: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::string err;
    EXPECT_EQ(RunCommand(c.args, nullptr, &err), c.status);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  EXPECT_FALSE(std::filesystem::exists("perseid-report"));
}

TEST_F(ReportCommand, ABadLineStopsEverythingWithItsPlace) {
  std::string log = ReadFileBytes(SourcePath("docs/examples/perseid.log"));
  log.replace(log.find("00003 "), 6, "0000x ");
  test::WriteFileBytes("bad.log", log);
  std::filesystem::copy_file(SourcePath("docs/examples/perseid.log"), "good.log");
  std::string err;
  EXPECT_EQ(RunCommand({"good.log", "bad.log"}, nullptr, &err), 1);
  EXPECT_NE(err.find("bad.log:18: expected a record line"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists("good-report"));
}

TEST_F(ReportCommand, ACutSessionIsReportedAndEndsAtItsLastRecord) {
  const std::string whole = ReadFileBytes(SourcePath("docs/examples/perseid.log"));
  test::WriteFileBytes("cut.log", whole.substr(0, whole.find("\r\n\r\n=====") + 2));
  std::string out;
  ASSERT_EQ(RunCommand({"cut.log", "--lm", "6.2", "--count-only", "PER", "--country", "Canada"}, &out), 0);
  EXPECT_NE(out.find("CUT"), std::string::npos) << out;
  // The last record is at 21:06:46 local, 02:06:46 UT.
  EXPECT_NE(ReadFileBytes("cut-report/imo-rates.csv").find("2024-08-12 02:05:09;2024-08-12 02:06:46;"),
            std::string::npos);
}

}  // namespace
}  // namespace talvine::report
