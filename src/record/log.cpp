// The observation log: the header block when the watch starts, one record
// line per meteor or note, and the summary at the end. Every line reaches
// the disk before the program goes on; the header and the summary go as one
// block each (one write, one sync: a sync costs from half a millisecond to
// tens of milliseconds on a disk).
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "record/record.h"
#include "sky/sky.h"

namespace talvine {

namespace {

LogRecord WriteRecord(Platform& pc, const LogRecord& record) {
  WriteFileText(pc, kLogFile, FormatLogRecord(record), true);
  return record;
}

}  // namespace

void WriteLogHeader(Platform& pc, const std::string& logFileName, const SiteSettings& site) {
  LogHeader header;
  header.logFileName = logFileName;
  header.dateText = DateText(pc);
  header.timeText = TimeText(pc);
  header.site = site;
  WriteFileLines(pc, kLogFile, FormatLogHeader(header));
}

void WriteNoteRecord(Platform& pc, std::int16_t number, const ClockReading& reading,
                     float siderealHours, const std::string& text) {
  LogRecord r = MakeLogRecord(number, reading, siderealHours, RecordKind::Note);
  r.note = text;
  WriteRecord(pc, r);
}

LogRecord WriteCountOnlyRecord(Platform& pc, std::int16_t number, const ClockReading& reading,
                               float siderealHours) {
  return WriteRecord(pc, MakeLogRecord(number, reading, siderealHours, RecordKind::CountOnly));
}

LogRecord WritePlottedRecord(Platform& pc, std::int16_t number, const ClockReading& reading,
                             float siderealHours, const SkyPosition& origin,
                             const SkyPosition& end) {
  LogRecord r = MakeLogRecord(number, reading, siderealHours, RecordKind::Plotted);
  r.origin = origin;
  r.end = end;
  return WriteRecord(pc, r);
}

void WriteWatchSummary(Platform& pc, const Counters& c, float now) {
  LogSummary summary;
  summary.elapsedHours = SecondsSinceWatchStart(c, now) / 3600;
  summary.total = c.totalCount;
  summary.meanRate = MeanHourlyRate(c, now);
  WriteFileLines(pc, kLogFile, FormatLogSummary(summary));
  CloseAllFiles(pc);
}

LogRecord CountWithoutPosition(Platform& pc, const SiteSettings& site, Counters& counters) {
  // Counted first, so that the record carries its own number.
  CountMeteor(counters, SecondsOfDay(pc));
  const ClockReading reading = ReadClock(pc);
  return WriteCountOnlyRecord(pc, counters.totalCount, reading,
                              SiderealTimeOfReading(site, reading));
}

}  // namespace talvine
