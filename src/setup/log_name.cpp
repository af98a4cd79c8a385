// The log's name: typed (at most 8 keys) or the date as DDMMYYYY, with
// ".log" appended; the log is opened for appending and its header written.
#include <cerrno>
#include <cmath>
#include <string>

#include "watch/watch.h"

namespace talvine {

namespace {

// The typed name becomes a path: a folder separator or a control byte
// (NUL and the scan code of an extended key included) cannot be part of it.
bool IsUsableFileName(const std::string& name) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == '/' || c == '\\') return false;
  }
  return true;
}

// Day, month and year of the clock, cut to whole numbers: 7 March 2001 is "07032001".
std::string DefaultLogName(Context& cx) {
  const ClockReading r = ReadClock(cx);
  auto whole = [](float value) { return RoundToInt16(std::floor(value)); };
  return FormatPadded(whole(r.day), 2) + FormatPadded(whole(r.month), 2) +
         FormatPadded(whole(r.year), 4);
}

}  // namespace

void LogNameDialog(Context& cx) {
  Platform& pc = cx.pc;
  WatchState& w = cx.watch;
  SetScreenMode(pc, ScreenMode::Text);
  ClearScreen(pc);
  DrawTitleBanner(cx);

  SetTextCursor(pc, 12, 5);
  SetTextColour(pc, 12, 0);
  WriteText(pc, "Quel est le nom que vous d\x82" "sirez donner au fichier registre (.log) ?", true);
  SetTextCursor(pc, 13, 8);
  SetTextColour(pc, 4, 0);
  WriteText(pc, "C'est dans ce fichier que seront enregistr\x82" "es vos observations.", true);

  const std::string defaultName = DefaultLogName(cx);
  SetTextCursor(pc, 15, 3);
  SetTextColour(pc, 12, 0);
  WriteText(pc, "Note: ");
  SetTextColour(pc, 4, 0);
  WriteText(pc, "Si vous n'entrez aucun nom, le fichier par d\x82" "faut sera: ");
  SetTextColour(pc, 12, 0);
  WriteText(pc, defaultName + ".log", true);

  SetTextCursor(pc, 19, 17);
  SetTextColour(pc, 4, 0);
  WriteText(pc, "Huit (8) carat\x8A" "res maximum ");
  SetTextColour(pc, 12, 0);
  WriteText(pc, ">", true);

  std::string typed;
  LineEditor(cx, typed, 19, 45, 8);  // in 12 on 0
  w.logFileName = (typed.empty() ? defaultName : typed) + ".log";

  // A name the file system cannot take ends the program like a failed open,
  // before anything is created or opened.
  if (!IsUsableFileName(w.logFileName))
    throw PlatformFailure(FileErrorMessage(EINVAL, w.logFileName));
  OpenFileOrFail(pc, 2, w.logFileName, FileMode::Append);
  WriteLogHeader(cx);
}

}  // namespace talvine
