// The log read back line by line, each line checked against the layout the
// writer gives it. Numbers in the header and summary are read as the
// machine's interpreter reads them; record fields are fixed-width integers.
#include "report/log_reader.h"

#include <cctype>
#include <functional>

#include "platform/cp437.h"
#include "platform/numbers.h"

namespace talvine::report {

namespace {

// The header's fixed lines (empty line, separator, credit, separator) are
// taken from the writer itself.
const std::vector<std::string>& FixedHeaderLines() {
  static const std::vector<std::string> lines = FormatLogHeader(LogHeader{});
  return lines;
}
const std::string& CreditLine() { return FixedHeaderLines()[2]; }
constexpr std::size_t kRecordPrefix = 30;  // number, date, time, sidereal time
constexpr std::size_t kNoteColumn = 74;    // a note's text from column 75

struct Line {
  std::string_view text;
  int number = 0;  // from 1
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& expected,
                       std::string_view found) {
  std::string shown = Cp437ToUtf8(found.substr(0, 60));
  if (found.size() > 60) shown += "…";
  throw LogFormatError(file + ":" + std::to_string(line) + ": expected " + expected +
                       ", found \"" + shown + "\"");
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Digits only, exactly the field's width.
bool ReadDigits(std::string_view text, std::size_t at, std::size_t width, int& value) {
  if (at + width > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// A fixed-width signed field as FormatPadded writes it: zeros, or "-" then
// zeros; or all "#", a value too wide for the field (an altitude of −10° or
// less, outside the horizon). Only its overflow is known: it reads as the
// nearest such value, −10^(width−1), which the writer writes as "#" again.
bool ReadSigned(std::string_view text, std::size_t at, std::size_t width, std::int16_t& value) {
  if (at + width > text.size() || width == 0) return false;
  if (text.substr(at, width).find_first_not_of('#') == std::string_view::npos) {
    int overflow = 1;
    for (std::size_t i = 1; i < width; ++i) overflow *= 10;
    value = static_cast<std::int16_t>(-overflow);
    return true;
  }
  const bool negative = text[at] == '-';
  int magnitude = 0;
  if (negative ? width < 2 || !ReadDigits(text, at + 1, width - 1, magnitude)
               : !ReadDigits(text, at, width, magnitude))
    return false;
  value = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
  return true;
}

bool ReadNumberAfter(std::string_view line, std::string_view label, float& value) {
  if (!StartsWith(line, label)) return false;
  const std::string_view rest = line.substr(label.size());
  if (rest.empty() || !IsWholeNumber(rest)) return false;
  value = ParseNumber(rest);
  return true;
}

// "Cree le mm-dd-yyyy a hh:mm:ss": the texts kept as written, the values read.
bool ReadCreation(std::string_view line, LogHeader& h, CivilTime& created) {
  const std::size_t at = kLogCreatedPrefix.size();
  if (line.size() != at + 10 + kLogCreatedJoin.size() + 8 || !StartsWith(line, kLogCreatedPrefix))
    return false;
  const std::string_view date = line.substr(at, 10);
  const std::string_view time = line.substr(at + 10 + kLogCreatedJoin.size());
  if (line.substr(at + 10, kLogCreatedJoin.size()) != kLogCreatedJoin) return false;
  CivilTime& c = created;
  if (!ReadDigits(date, 0, 2, c.month) || date[2] != '-' || !ReadDigits(date, 3, 2, c.day) ||
      date[5] != '-' || !ReadDigits(date, 6, 4, c.year) || !ReadDigits(time, 0, 2, c.hour) ||
      time[2] != ':' || !ReadDigits(time, 3, 2, c.minute) || time[5] != ':' ||
      !ReadDigits(time, 6, 2, c.second))
    return false;
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour > 23 || c.minute > 59 ||
      c.second > 59)
    return false;
  h.dateText = std::string(date);
  h.timeText = std::string(time);
  return true;
}

// "035 39 072 30 003524 0631911 234715 0330347": azimuth and altitude of both
// ends, then right ascension and declination of both ends.
bool ReadPlotted(std::string_view t, LogRecord& e) {
  if (t.size() != 43) return false;
  for (std::size_t gap : {3u, 6u, 10u, 13u, 20u, 28u, 35u})
    if (t[gap] != ' ') return false;
  SkyPosition& b = e.origin;
  SkyPosition& f = e.end;
  return ReadSigned(t, 0, 3, b.azimuth) && ReadSigned(t, 4, 2, b.altitude) &&
         ReadSigned(t, 7, 3, f.azimuth) && ReadSigned(t, 11, 2, f.altitude) &&
         ReadSigned(t, 14, 2, b.raHours) && ReadSigned(t, 16, 2, b.raMinutes) &&
         ReadSigned(t, 18, 2, b.raSeconds) && ReadSigned(t, 21, 3, b.decDegrees) &&
         ReadSigned(t, 24, 2, b.decArcminutes) && ReadSigned(t, 26, 2, b.decArcseconds) &&
         ReadSigned(t, 29, 2, f.raHours) && ReadSigned(t, 31, 2, f.raMinutes) &&
         ReadSigned(t, 33, 2, f.raSeconds) && ReadSigned(t, 36, 3, f.decDegrees) &&
         ReadSigned(t, 39, 2, f.decArcminutes) && ReadSigned(t, 41, 2, f.decArcseconds);
}

// "00002 11082024 210626 18.6055 " and what follows it.
bool ReadRecord(std::string_view t, LogRecord& e) {
  int n, d, mo, y, hh, mi, s, lh, lf;
  if (t.size() < kRecordPrefix || !ReadDigits(t, 0, 5, n) || t[5] != ' ' ||
      !ReadDigits(t, 6, 2, d) || !ReadDigits(t, 8, 2, mo) || !ReadDigits(t, 10, 4, y) ||
      t[14] != ' ' || !ReadDigits(t, 15, 2, hh) || !ReadDigits(t, 17, 2, mi) ||
      !ReadDigits(t, 19, 2, s) || t[21] != ' ' || !ReadDigits(t, 22, 2, lh) || t[24] != '.' ||
      !ReadDigits(t, 25, 4, lf) || t[29] != ' ')
    return false;
  if (d < 1 || d > 31 || mo < 1 || mo > 12 || hh > 23 || mi > 59 || s > 59 || n > 32767) return false;
  e.number = static_cast<std::int16_t>(n);
  e.day = static_cast<std::int16_t>(d);
  e.month = static_cast<std::int16_t>(mo);
  e.year = static_cast<std::int16_t>(y);
  e.hour = static_cast<std::int16_t>(hh);
  e.minute = static_cast<std::int16_t>(mi);
  e.second = static_cast<std::int16_t>(s);
  e.siderealHours = static_cast<std::int16_t>(lh);
  e.siderealTenThousandths = static_cast<std::int16_t>(lf);
  const std::string_view rest = t.substr(kRecordPrefix);
  if (rest.empty()) {
    e.kind = RecordKind::CountOnly;
    return true;
  }
  if (t.size() >= kNoteColumn &&
      rest.substr(0, kNoteColumn - kRecordPrefix).find_first_not_of(' ') == std::string_view::npos) {
    e.kind = RecordKind::Note;
    e.note = std::string(t.substr(kNoteColumn));
    return true;
  }
  e.kind = RecordKind::Plotted;
  return ReadPlotted(rest, e);
}

// Splits the bytes at CR LF; a last piece without CR LF is reported as torn.
std::vector<Line> SplitLines(std::string_view bytes, std::string_view& torn, int& tornLine) {
  std::vector<Line> lines;
  std::size_t start = 0;
  int number = 1;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string_view::npos;
       start = end + 2, ++number)
    lines.push_back({bytes.substr(start, end - start), number});
  torn = bytes.substr(start);
  tornLine = number;
  return lines;
}

// The reading of one file: the lines, where we are, and what is built.
class Reader {
 public:
  Reader(std::vector<Line> lines, const std::string& file, LogReading& out)
      : lines_(std::move(lines)), file_(file), out_(out) {}

  void ReadAll() {
    if (lines_.empty()) Fail(file_, 1, "a log header", "");
    while (next_ < lines_.size()) ReadSession();
  }

 private:
  bool AtEnd() const { return next_ >= lines_.size(); }
  const Line& Peek(std::size_t ahead = 0) const { return lines_[next_ + ahead]; }
  bool Has(std::size_t ahead) const { return next_ + ahead < lines_.size(); }

  // The next line, which must exist unless the session may be cut here.
  const Line* Take(const std::string& expected) {
    if (AtEnd()) {
      cut_ = true;
      return nullptr;
    }
    (void)expected;
    return &lines_[next_++];
  }

  void Expect(bool ok, const Line& line, const std::string& expected) {
    if (!ok) Fail(file_, line.number, expected, line.text);
  }

  // The header's lines in order. Returns false when the file ends inside it.
  bool ReadHeader(LoggedSession& s) {
    LogHeader& h = s.header;
    CivilTime& created = s.created;
    struct Step {
      std::string expected;
      std::function<bool(std::string_view)> read;
    };
    const std::vector<Step> steps = {
        {"an empty line before the header", [](std::string_view t) { return t == FixedHeaderLines()[0]; }},
        {"the separator line", [](std::string_view t) { return t == kLogSeparator; }},
        {"the credit line \"" + CreditLine() + "\"", [](std::string_view t) { return t == CreditLine(); }},
        {"the separator line", [](std::string_view t) { return t == kLogSeparator; }},
        {"\"Fichier registre NAME\"",
         [&h](std::string_view t) {
           if (!StartsWith(t, kLogNamePrefix)) return false;
           h.logFileName = std::string(t.substr(kLogNamePrefix.size()));
           return true;
         }},
        {"\"Cree le mm-dd-yyyy a hh:mm:ss\"", [&h, &created](std::string_view t) { return ReadCreation(t, h, created); }},
        {"the separator line", [](std::string_view t) { return t == kLogSeparator; }},
        {"the observer's name line",
         [&h](std::string_view t) {
           if (!StartsWith(t, kLogObserverLabel)) return false;
           h.site.observerName = std::string(t.substr(kLogObserverLabel.size()));
           return true;
         }},
        {"the site line",
         [&h](std::string_view t) {
           if (!StartsWith(t, kLogSiteLabel)) return false;
           h.site.siteName = std::string(t.substr(kLogSiteLabel.size()));
           return true;
         }},
        {"the longitude line", [&h](std::string_view t) { return ReadNumberAfter(t, kLogLongitudeLabel, h.site.longitude); }},
        {"the latitude line", [&h](std::string_view t) { return ReadNumberAfter(t, kLogLatitudeLabel, h.site.latitude); }},
        {"the time offset line", [&h](std::string_view t) { return ReadNumberAfter(t, kLogOffsetLabel, h.site.timeOffset); }},
        {"the altitude line", [&h](std::string_view t) { return ReadNumberAfter(t, kLogAltitudeLabel, h.site.altitude); }},
        {"the separator line", [](std::string_view t) { return t == kLogSeparator; }},
    };
    for (const Step& step : steps) {
      const Line* line = Take(step.expected);
      if (!line) return false;
      Expect(step.read(line->text), *line, step.expected);
    }
    return true;
  }

  // After the records' blank line and separator: the summary's lines.
  void ReadSummary(LoggedSession& s) {
    LogSummary summary;
    const std::pair<std::string_view, float*> rows[] = {{kLogElapsedLabel, &summary.elapsedHours},
                                                        {kLogTotalLabel, &summary.total},
                                                        {kLogRateLabel, &summary.meanRate}};
    for (const auto& [label, into] : rows) {
      const Line* line = Take("summary");
      if (!line) return;
      Expect(ReadNumberAfter(line->text, label, *into), *line,
             "the summary line \"" + std::string(label) + " NUMBER\"");
    }
    const Line* line = Take("separator");
    if (!line) return;
    Expect(line->text == kLogSeparator, *line, "the separator line ending the summary");
    s.summary = summary;
  }

  void ReadSession() {
    LoggedSession s;
    s.file = file_;
    s.firstLine = Peek().number;
    cut_ = false;
    if (!ReadHeader(s)) {
      out_.warnings.push_back(file_ + ":" + std::to_string(s.firstLine) +
                              ": the file ends inside a header; that session is left out");
      return;
    }
    while (!AtEnd()) {
      const Line& line = Peek();
      if (line.text.empty()) {
        // The end of the records: a summary, or (after a cut) a new header.
        if (!Has(1)) {
          ++next_;
          break;
        }
        Expect(Peek(1).text == kLogSeparator, Peek(1), "the separator line after an empty line");
        if (!Has(2)) {
          next_ += 2;
          break;
        }
        if (Peek(2).text == CreditLine()) break;  // a new session; this one was cut
        next_ += 2;
        ReadSummary(s);
        break;
      }
      LoggedEvent e;
      e.line = line.number;
      // Only what the writer writes: the values formatted again give the line
      // ("-0" or a blank for a digit would read as a number but are no record).
      Expect(ReadRecord(line.text, e.record) && FormatLogRecord(e.record) == line.text, line,
             "a record line (number, date DDMMYYYY, time HHMMSS, sidereal time HH.hhhh, then "
             "a plotted meteor's positions, a note from column 75, or nothing)");
      s.events.push_back(std::move(e));
      ++next_;
    }
    out_.sessions.push_back(std::move(s));
  }

  std::vector<Line> lines_;
  const std::string& file_;
  LogReading& out_;
  std::size_t next_ = 0;
  bool cut_ = false;
};

}  // namespace

LogReading ReadLogText(std::string_view bytes, const std::string& fileName) {
  LogReading reading;
  std::string_view torn;
  int tornLine = 0;
  std::vector<Line> lines = SplitLines(bytes, torn, tornLine);
  if (!torn.empty())
    reading.warnings.push_back(fileName + ":" + std::to_string(tornLine) +
                               ": the last line has no CR LF (torn when the watch stopped); skipped");
  Reader(std::move(lines), fileName, reading).ReadAll();
  return reading;
}

}  // namespace talvine::report
