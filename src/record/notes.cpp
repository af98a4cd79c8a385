// A typed note: stamped when ENTER was pressed, typed on the bottom band of
// the visible page, logged as a note record. An empty line or ESC
// cancels and writes nothing.
#include <string>

#include "platform/display.h"
#include "record/record.h"
#include "sky/sky.h"
#include "text/text.h"

namespace talvine {

namespace {

constexpr int kNoteLength = 79;  // keys

}  // namespace

void EnterNote(Platform& pc, const SiteSettings& site, const Counters& counters) {

  // The note keeps the time it was started at, however long the typing.
  const ClockReading reading = ReadClock(pc);
  const float lst = SiderealTimeOfReading(site, reading);
  const std::string time = FloorPadded(reading.hour, 2) + ":" + FloorPadded(reading.minute, 2) + ":" +
                           FloorPadded(reading.second, 2);
  const std::string date = FloorPadded(reading.day, 2) + "/" + FloorPadded(reading.month, 2) + "/" +
                           FloorPadded(reading.year, 4);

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
  LineEditor(pc, text, 25, 1, kNoteLength);
  DrawLine(pc, 0, 308, 639, 349, 0, LineShape::FilledBox);

  if (text.empty()) return;
  WriteNoteRecord(pc, counters.totalCount, reading, lst, text);
}

}  // namespace talvine
