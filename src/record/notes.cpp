// A typed note: stamped when ENTER was pressed, typed on the bottom band of
// the visible page, logged as a record of code 999. An empty line or ESC
// cancels and writes nothing.
#include <cmath>

#include "watch/watch.h"

namespace talvine {

namespace {

constexpr int kNoteLength = 79;  // keys
constexpr std::int16_t kNoteCode = 999;

std::string Padded(float value, int width) {
  return FormatPadded(RoundToInt16(std::floor(value)), width);
}

}  // namespace

void EnterNote(Context& cx) {
  Platform& pc = cx.pc;

  // The note keeps the time it was started at, however long the typing.
  const ClockReading reading = ReadClock(cx);
  const float lst = SiderealTimeOfReading(cx, reading);
  const std::string time = Padded(reading.hour, 2) + ":" + Padded(reading.minute, 2) + ":" +
                           Padded(reading.second, 2);
  const std::string date = Padded(reading.day, 2) + "/" + Padded(reading.month, 2) + "/" +
                           Padded(reading.year, 4);

  // Prompt on the bottom band (pixel rows 307–349) of the page on the screen.
  SetScreenMode(pc, ScreenMode::Graphics, 0, 0);
  DrawLine(pc, 0, 307, 639, 307, 4);
  DrawLine(pc, 0, 308, 639, 349, 0, LineShape::FilledBox);
  SetTextColour(pc, 13);
  SetTextCursor(pc, 23, 1);
  WriteText(pc, "                Ce message sera not\x82 \x85 " + time + ", le " + date + ".");
  SetTextCursor(pc, 24, 1);
  WriteText(pc, " Inscrivez votre message ci-dessous. Un message vide ou <ESC> annule l'action.");
  SetTextColour(pc, 10);
  std::string text;
  LineEditor(cx, text, 25, 1, kNoteLength);
  DrawLine(pc, 0, 308, 639, 349, 0, LineShape::FilledBox);

  if (text.empty()) return;
  std::array<std::int16_t, 16> fields{};
  fields[0] = kNoteCode;
  WriteLogRecord(cx, reading, lst, fields, text);
}

}  // namespace talvine
