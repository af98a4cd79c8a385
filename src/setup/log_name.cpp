// The log's name: typed (at most 8 keys) or the date as DDMMYYYY, with
// ".log" appended; the log is opened for appending and its header written.
#include <cerrno>
#include <string>

#include "platform/display.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "text/text.h"
#include "record/record.h"
#include "setup/setup.h"
#include "sky/sky.h"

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
std::string DefaultLogName(Platform& pc) {
  const ClockReading r = ReadClock(pc);
  return FloorPadded(r.day, 2) + FloorPadded(r.month, 2) + FloorPadded(r.year, 4);
}

}  // namespace

void LogNameDialog(Platform& pc, const SiteSettings& site, std::string& logFileName) {
  SetScreenMode(pc, ScreenMode::Text);
  ClearScreen(pc);
  DrawTitleBanner(pc);

  SetTextCursor(pc, 12, 5);
  SetTextColour(pc, kSetupValueColour, kSetupBackground);
  WriteText(pc, "Quel est le nom que vous d\x82" "sirez donner au fichier registre (.log) ?", true);
  SetTextCursor(pc, 13, 8);
  SetTextColour(pc, kSetupLabelColour, kSetupBackground);
  WriteText(pc, "C'est dans ce fichier que seront enregistr\x82" "es vos observations.", true);

  const std::string defaultName = DefaultLogName(pc);
  SetTextCursor(pc, 15, 3);
  SetTextColour(pc, kSetupValueColour, kSetupBackground);
  WriteText(pc, "Note: ");
  SetTextColour(pc, kSetupLabelColour, kSetupBackground);
  WriteText(pc, "Si vous n'entrez aucun nom, le fichier par d\x82" "faut sera: ");
  SetTextColour(pc, kSetupValueColour, kSetupBackground);
  WriteText(pc, defaultName + ".log", true);

  SetTextCursor(pc, 19, 17);
  SetTextColour(pc, kSetupLabelColour, kSetupBackground);
  WriteText(pc, "Huit (8) carat\x8A" "res maximum ");
  SetTextColour(pc, kSetupValueColour, kSetupBackground);
  WriteText(pc, ">", true);

  std::string typed;
  LineEditor(pc, typed, 19, 45, 8);  // in the value colour
  logFileName = (typed.empty() ? defaultName : typed) + ".log";

  // A name the file system cannot take ends the program like a failed open,
  // before anything is created or opened.
  if (!IsUsableFileName(logFileName))
    throw PlatformFailure(FileErrorMessage(EINVAL, logFileName));
  OpenFileOrFail(pc, kLogFile, logFileName, FileMode::Append);
  WriteLogHeader(pc, logFileName, site);
}

}  // namespace talvine
