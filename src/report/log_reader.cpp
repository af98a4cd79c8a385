// The log read back line by line, a block of the file at a time, each line
// checked against the layout the writer gives it. Numbers in the header and summary are read as the
// machine's interpreter reads them; record fields are fixed-width integers.
#include "report/log_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>

#include "host/host.h"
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
  std::string text;  // code page 437, without its CR LF
  int number = 0;    // from 1
};

std::string At(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

[[noreturn]] void Fail(const std::string& file, int line, const std::string& expected,
                       std::string_view found) {
  std::string shown = Cp437ToUtf8(found.substr(0, 60));
  if (found.size() > 60) shown += "…";
  throw LogFormatError(file + ":" + std::to_string(line) + ": expected " + expected +
                       ", found \"" + shown + "\"");
}

// A day of the calendar: 31 February is not one.
bool DateExists(int year, int month, int day) {
  int y, m, d;
  CivilDate(DaysSince1970(year, month, day), y, m, d);
  return y == year && m == month && d == day;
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
      c.second > 59 || !DateExists(c.year, c.month, c.day))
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

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int more = 0;
    char32_t c = 0, least = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, c = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + more >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      c = (c << 6) | (n & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A number for a message: 6 significant digits.
std::string ShortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// "2 h 5 min 3 s" of a whole number of seconds.
std::string Duration(double seconds) {
  const auto s = static_cast<long long>(std::llround(seconds));
  std::string text;
  if (s >= 3600) text += std::to_string(s / 3600) + " h ";
  if (s >= 60) text += std::to_string(s / 60 % 60) + " min ";
  return text + std::to_string(s % 60) + " s";
}

// Where the bytes come from, a block at a time: the count put in `into`
// (at most `room`), 0 at the end.
using ReadBlock = std::function<std::size_t(char* into, std::size_t room)>;
constexpr std::size_t kBlock = 1 << 16;

// The file's lines one at a time, each bounded by kLongestLogLine and ended
// by CR LF; the text in code page 437 whatever the file's encoding. Holds
// at most a block and a line of the file.
class LineSource {
 public:
  LineSource(const std::string& file, ReadBlock read, std::vector<std::string>& warnings)
      : file_(file), read_(std::move(read)), warnings_(warnings) {}

  // The next whole line; false at the end, where a last piece without CR LF
  // is left in Torn().
  bool Next(Line& line) {
    if (done_) return false;
    for (;;) {
      const std::size_t end = buffer_.find_first_of("\r\n", scan_);
      if (end != std::string::npos && (buffer_[end] == '\n' || end + 1 < buffer_.size() || ended_)) {
        if (end - start_ > kLongestLogLine) FailLength();
        if (buffer_[end] == '\n') FailLineEnd(end, "LF");
        if (end + 1 == buffer_.size()) break;  // a CR that ends the file: its LF never came
        if (buffer_[end + 1] != '\n') FailLineEnd(end, "CR");
        line.number = ++number_;
        line.text = Decode(std::string_view(buffer_).substr(start_, end - start_), line.number);
        start_ = scan_ = end + 2;
        return true;
      }
      scan_ = end == std::string::npos ? buffer_.size() : end;
      if (scan_ - start_ > kLongestLogLine) FailLength();
      if (ended_) break;
      Fill();
    }
    done_ = true;
    torn_ = buffer_.substr(start_);
    return false;
  }

  const std::string& Torn() const { return torn_; }
  int TornLine() const { return number_ + 1; }
  bool Empty() const { return number_ == 0 && torn_.empty(); }

 private:
  void Fill() {
    buffer_.erase(0, start_);
    scan_ -= start_;
    start_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kBlock);
    const std::size_t got = read_(buffer_.data() + had, kBlock);
    buffer_.resize(had + got);
    if (got == 0) ended_ = true;
  }

  // Bytes no text holds: the file is not a log at all.
  void FailIfBinary(std::size_t end) const {
    for (std::size_t i = start_; i < end; ++i) {
      const auto b = static_cast<unsigned char>(buffer_[i]);
      if (b < 0x20 && b != '\t') {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", b);
        throw LogFormatError(At(file_, number_ + 1) + "binary data (a byte " + hex + " in column " +
                             std::to_string(i - start_ + 1) + "), not the text of a log");
      }
    }
  }

  [[noreturn]] void FailLength() const {
    FailIfBinary(std::min(buffer_.size(), start_ + kLongestLogLine));
    throw LogFormatError(At(file_, number_ + 1) + "a line longer than " +
                         std::to_string(kLongestLogLine) + " bytes: not a line of a log");
  }

  [[noreturn]] void FailLineEnd(std::size_t end, const char* ending) const {
    FailIfBinary(end);
    throw LogFormatError(At(file_, number_ + 1) + "the line ends with " + ending +
                         " alone; a log's lines end with CR LF (were the line ends changed by an "
                         "editor or a file transfer?)");
  }

  // Code page 437 as the watch writes it, unless the first line that is
  // not ASCII is valid UTF-8: then the file was saved by an editor as UTF-8,
  // and is read so from there on.
  std::string Decode(std::string_view raw, int number) {
    if (IsAscii(raw)) return std::string(raw);
    if (encoding_ == Encoding::Unknown) {
      encoding_ = IsUtf8(raw) ? Encoding::Utf8 : Encoding::Cp437;
      if (encoding_ == Encoding::Utf8)
        warnings_.push_back(At(file_, number) +
                            "the text is UTF-8 (saved by an editor?), not the code page 437 the "
                            "watch writes; read as UTF-8");
    }
    if (encoding_ == Encoding::Cp437) return std::string(raw);
    if (!IsUtf8(raw))
      throw LogFormatError(At(file_, number) + "not UTF-8, unlike the lines before it: the file "
                                               "mixes two encodings");
    std::string cp437;
    if (!Utf8ToCp437(raw, cp437))
      warnings_.push_back(At(file_, number) + "characters outside code page 437 left out");
    return cp437;
  }

  enum class Encoding { Unknown, Cp437, Utf8 };

  const std::string& file_;
  ReadBlock read_;
  std::vector<std::string>& warnings_;
  std::string buffer_;
  std::size_t start_ = 0;  // the line being read
  std::size_t scan_ = 0;   // where its end is looked for next
  bool ended_ = false;     // nothing more to read
  bool done_ = false;
  int number_ = 0;         // lines given so far
  std::string torn_;
  Encoding encoding_ = Encoding::Unknown;
};

// A line that does not read and is followed by a new header: the torn end
// of a watch cut short, which the next watch ended before its header.
struct TornLine {
  int number = 0;
};

// FNV-1a, 64 bits, over a session's lines.
void Mix(std::uint64_t& hash, std::string_view text) {
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  hash = (hash ^ 0xFF) * 0x100000001b3ULL;  // the line's end
}
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ULL;

// The reading of one file: the lines ahead, and what is built.
class Reader {
 public:
  Reader(LineSource& source, const std::string& file, LogReading& out)
      : source_(source), file_(file), out_(out) {}

  void ReadAll() {
    if (AtEnd()) {
      if (source_.Empty()) throw LogFormatError(file_ + ": the file is empty, not a log");
      Fail(file_, 1, "a log header", source_.Torn());
    }
    while (!AtEnd()) ReadSession();
  }

 private:
  const Line* Peek(std::size_t ahead = 0) {
    while (ahead_.size() <= ahead) {
      Line line;
      if (!source_.Next(line)) return nullptr;
      ahead_.push_back(std::move(line));
    }
    return &ahead_[ahead];
  }
  bool AtEnd() { return !Peek(); }

  // The next line, which must exist (the caller looked).
  Line Take() {
    Peek();
    Line line = std::move(ahead_.front());
    ahead_.pop_front();
    return line;
  }

  // A new session's header starts `ahead` lines on.
  bool NewHeaderAt(std::size_t ahead) {
    const Line* blank = Peek(ahead);
    const Line* separator = Peek(ahead + 1);
    const Line* credit = Peek(ahead + 2);
    return blank && separator && credit && blank->text == FixedHeaderLines()[0] &&
           separator->text == kLogSeparator && credit->text == CreditLine();
  }

  // A line taken that must read: otherwise the torn end of a session (when
  // a new header follows it) or an error.
  void Expect(bool ok, const Line& line, const std::string& expected) {
    if (ok) return;
    if (NewHeaderAt(0)) throw TornLine{line.number};
    Fail(file_, line.number, expected, line.text);
  }

  // The header's lines in order. Returns false when the file ends inside it.
  bool ReadHeader(LoggedSession& s) {
    LogHeader& h = s.header;
    CivilTime& created = s.created;
    struct Step {
      std::string expected;
      std::function<bool(std::string_view)> read;
    };
    static const std::string kCreation = "\"Cree le mm-dd-yyyy a hh:mm:ss\" (a date that exists)";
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
        {kCreation, [&h, &created](std::string_view t) { return ReadCreation(t, h, created); }},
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
      if (AtEnd()) return false;
      const Line line = Take();
      Expect(step.read(line.text), line, step.expected);
      Mix(hash_, line.text);
    }
    return true;
  }

  // After the records' blank line and separator: the summary's lines, and
  // its elapsed time against the records' span (seconds, header to last).
  void ReadSummary(LoggedSession& s, double span) {
    LogSummary summary;
    const std::pair<std::string_view, float*> rows[] = {{kLogElapsedLabel, &summary.elapsedHours},
                                                        {kLogTotalLabel, &summary.total},
                                                        {kLogRateLabel, &summary.meanRate}};
    int elapsedLine = 0;
    for (const auto& [label, into] : rows) {
      if (AtEnd()) return;
      const Line line = Take();
      Expect(ReadNumberAfter(line.text, label, *into), line,
             "the summary line \"" + std::string(label) + " NUMBER\"");
      if (into == &summary.elapsedHours) elapsedLine = line.number;
    }
    const double elapsed = summary.elapsedHours * 3600.0;
    if (!(std::fabs(elapsed - span) <= kElapsedTolerance))
      throw LogFormatError(At(file_, elapsedLine) + "the session's elapsed time, " +
                           ShortNumber(summary.elapsedHours) + " h, is more than " +
                           Duration(kElapsedTolerance) + " from its records' " + Duration(span) +
                           " (header to last record)");
    if (AtEnd()) return;
    const Line line = Take();
    Expect(line.text == kLogSeparator, line, "the separator line ending the summary");
    s.summary = summary;
  }

  // A record's clock against the one before it: backward steps are warned
  // of and counted in the records' shift, so that the session runs forward.
  void FollowClock(LoggedEvent& e, double creation, double& previous, double& shift) {
    const LogRecord& r = e.record;
    if (!DateExists(r.year, r.month, r.day))
      throw LogFormatError(At(file_, e.line) + "the date " + std::to_string(r.day) + "/" +
                           std::to_string(r.month) + "/" + std::to_string(r.year) +
                           " (day/month/year) does not exist");
    const double clock = SecondsSince1970(CivilTime{r.year, r.month, r.day, r.hour, r.minute, r.second});
    if (clock < previous) {
      const double back = previous - clock;
      const bool summer = back <= kSummerTimeChange && back > kSummerTimeChange - kSummerTimeMargin;
      shift += summer ? kSummerTimeChange : back;
      out_.warnings.push_back(
          At(file_, e.line) + "the clock goes back " + Duration(back) +
          (summer ? " (summer time ended?); the records from here are taken " + Duration(kSummerTimeChange) + " later"
                  : "; the records from here are taken " + Duration(back) + " later") +
          ", in the order of the log");
    }
    if (std::fabs(clock - creation) > kLongestSession || clock + shift - creation > kLongestSession)
      throw LogFormatError(At(file_, e.line) + "the record's clock is more than " +
                           Duration(kLongestSession) + " from its header's");
    previous = clock;
    e.clockShift = shift;
  }

  void ReadRecords(LoggedSession& s) {
    const double creation = SecondsSince1970(s.created);
    double previous = creation, shift = 0;
    while (!AtEnd()) {
      if (Peek()->text.empty()) {
        // The end of the records: a summary, or (after a cut) a new header.
        if (NewHeaderAt(0)) return;  // a new session; this one was cut
        if (NewHeaderAt(1)) {         // cut after the blank line before its summary
          Take();
          return;
        }
        Take();
        if (AtEnd()) return;
        const Line separator = Take();
        Expect(separator.text == kLogSeparator, separator, "the separator line after an empty line");
        if (AtEnd()) return;
        ReadSummary(s, previous - creation);
        return;
      }
      const Line line = Take();
      LoggedEvent e;
      e.line = line.number;
      // Only what the writer writes: the values formatted again give the line
      // ("-0" or a blank for a digit would read as a number but are no record).
      Expect(ReadRecord(line.text, e.record) && FormatLogRecord(e.record) == line.text, line,
             "a record line (number, date DDMMYYYY, time HHMMSS, sidereal time HH.hhhh, then "
             "a plotted meteor's positions, a note from column 75, or nothing)");
      FollowClock(e, creation, previous, shift);
      Mix(hash_, line.text);
      s.events.push_back(std::move(e));
    }
  }

  void ReadSession() {
    LoggedSession s;
    s.file = file_;
    s.firstLine = Peek()->number;
    hash_ = kHashStart;
    bool header = false;
    try {
      header = ReadHeader(s);
      if (!header) {
        out_.warnings.push_back(At(file_, s.firstLine) +
                                "the file ends inside a header; that session is left out");
        return;
      }
      ReadRecords(s);
    } catch (const TornLine& torn) {
      out_.warnings.push_back(At(file_, torn.number) +
                              "a line cut short (the watch stopped while writing it, and the next "
                              "watch ended it); skipped");
      if (!header) {
        out_.warnings.push_back(At(file_, s.firstLine) + "that session's header is cut short; it is left out");
        return;
      }
    }
    s.fingerprint = hash_;
    out_.sessions.push_back(std::move(s));
  }

  LineSource& source_;
  const std::string& file_;
  LogReading& out_;
  std::deque<Line> ahead_;
  std::uint64_t hash_ = kHashStart;  // of the session's header and record lines so far
};

// Two sessions with the same lines: header and records.
bool SameSession(const LoggedSession& a, const LoggedSession& b) {
  if (a.fingerprint != b.fingerprint || a.events.size() != b.events.size() ||
      FormatLogHeader(a.header) != FormatLogHeader(b.header))
    return false;
  for (std::size_t i = 0; i < a.events.size(); ++i)
    if (FormatLogRecord(a.events[i].record) != FormatLogRecord(b.events[i].record)) return false;
  return true;
}

// The sessions taken so far, by fingerprint → index in the reading.
using SessionIndex = std::multimap<std::uint64_t, std::size_t>;

// A session, unless the reading has it already: then a warning, and the
// summary when only the new copy has one.
void TakeOnce(LogReading& into, SessionIndex& seen, LoggedSession s) {
  const auto [first, last] = seen.equal_range(s.fingerprint);
  const auto twin = std::find_if(first, last, [&](const auto& entry) {
    return SameSession(into.sessions[entry.second], s);
  });
  if (twin == last) {
    seen.emplace(s.fingerprint, into.sessions.size());
    into.sessions.push_back(std::move(s));
    return;
  }
  LoggedSession& kept = into.sessions[twin->second];
  into.warnings.push_back(At(s.file, s.firstLine) + "the same session (same header and records) as " +
                          kept.file + ":" + std::to_string(kept.firstLine) + "; taken once");
  if (!kept.summary) kept.summary = s.summary;
}

LogReading ReadLines(const std::string& fileName, ReadBlock read) {
  LogReading raw;
  LineSource source(fileName, std::move(read), raw.warnings);
  Reader(source, fileName, raw).ReadAll();
  if (!source.Torn().empty())
    raw.warnings.push_back(At(fileName, source.TornLine()) +
                           "the last line has no CR LF (torn when the watch stopped); skipped");
  LogReading reading;
  reading.warnings = std::move(raw.warnings);
  SessionIndex seen;
  for (LoggedSession& s : raw.sessions) TakeOnce(reading, seen, std::move(s));
  return reading;
}

}  // namespace

LogReading ReadLogText(std::string_view bytes, const std::string& fileName) {
  return ReadLines(fileName, [bytes](char* into, std::size_t room) mutable {
    const std::size_t n = std::min(room, bytes.size());
    std::memcpy(into, bytes.data(), n);
    bytes.remove_prefix(n);
    return n;
  });
}

LogReading ReadLogFile(const std::string& path) {
  // Through the host layer: UTF-8 names on every host.
  int fd = -1;
  if (const int error = HostOpenFile(path, HostOpenMode::Read, fd); error != 0)
    throw LogFormatError(path + (error == EISDIR ? std::string(": a folder, not a log")
                                                 : ": cannot open: " + std::string(std::strerror(error))));
  struct Closer {
    int fd;
    ~Closer() { HostClose(fd); }
  } closer{fd};
  return ReadLines(path, [fd, &path](char* into, std::size_t room) {
    std::size_t got = 0;
    if (const int error = HostReadSome(fd, into, room, got); error != 0)
      throw LogFormatError(path + ": cannot read: " + std::strerror(error));
    return got;
  });
}

LogReading ReadLogFiles(const std::vector<std::string>& paths) {
  LogReading all;
  SessionIndex seen;
  for (const std::string& path : paths) {
    LogReading one = ReadLogFile(path);
    for (std::string& w : one.warnings) all.warnings.push_back(std::move(w));
    for (LoggedSession& s : one.sessions) TakeOnce(all, seen, std::move(s));
  }
  return all;
}

}  // namespace talvine::report
