// The observing site: read from "site.dat", shown, confirmed or asked again
// with range checks, saved, and the latitude limited for the sky computations.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "setup/setup.h"

namespace talvine {

namespace {

const char* const kSiteFile = "site.dat";
constexpr int kSiteFileNumber = 1;

// Opens "site.dat" as file 1 with the open-error trap: a failed open only
// leaves its nonzero code in fileErrorCode. True when the file is open.
bool OpenSiteFile(Platform& pc, FileMode mode, std::int16_t& fileErrorCode) {
  fileErrorCode = 0;
  const int code = OpenFile(pc, kSiteFileNumber, kSiteFile, mode);
  // Only zero or nonzero matters; error numbers are small and positive.
  if (code != 0) fileErrorCode = static_cast<std::int16_t>(code > 0 && code <= 32767 ? code : 1);
  return fileErrorCode == 0;
}

void LoadSite(Platform& pc, SiteSettings& s, std::int16_t& fileErrorCode) {
  if (OpenSiteFile(pc, FileMode::Read, fileErrorCode)) {
    // File order; a missing item ends the program (not trapped).
    s.siteName = ReadItem(pc, kSiteFileNumber);
    s.longitude = ReadNumberItem(pc, kSiteFileNumber);
    s.latitude = ReadNumberItem(pc, kSiteFileNumber);
    s.timeOffset = ReadNumberItem(pc, kSiteFileNumber);
    s.altitude = ReadNumberItem(pc, kSiteFileNumber);
    s.observerName = ReadItem(pc, kSiteFileNumber);
  }
  CloseFile(pc, kSiteFileNumber);
}


// A label in 4 on 0, then its value in 12 on 0 (the colour stays 12).
void WriteLabel(Platform& pc, const char* label, const std::string& value) {
  SetTextColour(pc, kSetupLabelColour, kSetupBackground);
  WriteText(pc, label);
  SetTextColour(pc, kSetupValueColour, kSetupBackground);
  WriteText(pc, value);
}

void ShowSite(Platform& pc, const SiteSettings& s) {
  DrawTitleBanner(pc);
  SetTextCursor(pc, 8, 26);
  WriteLabel(pc, "Observateur: ", s.observerName);
  WriteText(pc, "", true);
  SetTextCursor(pc, 9, 26);
  SetTextColour(pc, kSetupValueColour, kSetupBackground);
  WriteText(pc, std::string(13, ' ') + s.siteName, true);  // under the observer's name
  SetTextCursor(pc, 11, 26);
  WriteLabel(pc, "Long.:", NumberText(s.longitude));
  WriteLabel(pc, "  Lat.:", NumberText(s.latitude));
  WriteText(pc, "", true);
  SetTextCursor(pc, 12, 26);
  WriteLabel(pc, "Altitude:", NumberText(s.altitude));
  WriteText(pc, "m", true);
  SetTextCursor(pc, 13, 26);
  WriteLabel(pc, "D\x82" "calage horaire: ", NumberText(s.timeOffset));
  WriteText(pc, "", true);
  SetTextCursor(pc, 15, 18);
  SetTextColour(pc, kSetupValueColour, kSetupBackground);
  WriteText(pc, "Est-ce que ces informations sont exactes (O/N)?", true);
}


// The bottom row, below the questions: where a refused name is said so.
constexpr int kRefusalRow = 25;

// Blanks from `column` to the end of each row from `first` to `last`.
void BlankRows(Platform& pc, int first, int last, int column) {
  for (int row = first; row <= last; ++row) {
    SetTextCursor(pc, row, column);
    WriteText(pc, std::string(static_cast<std::size_t>(kTextColumns - column + 1), ' '));
  }
}

// A name, asked at its place until it holds no comma: "site.dat" keeps its
// items apart with commas, so such a name would read back split. The
// refusal shows on the bottom row and the question is asked again in place,
// so the questions below it stay where they are.
std::string AskText(Platform& pc, int row, int colour, const char* prompt) {
  for (bool refused = false;; refused = true) {
    SetTextCursor(pc, row, 10);
    SetTextColour(pc, colour, kSetupBackground);
    std::string answer = PromptedInputLine(pc, prompt);
    const int lastRowUsed = std::max(row, pc.display.cursorRow - 1);  // a long answer wraps
    if (answer.find(',') == std::string::npos) {
      if (refused) BlankRows(pc, kRefusalRow, kRefusalRow, 1);
      return answer;
    }
    BlankRows(pc, row, std::min(lastRowUsed, kRefusalRow - 1), 1);
    SetTextCursor(pc, kRefusalRow, 10);
    WriteText(pc, "Redo from start");
  }
}

constexpr float kAny = std::numeric_limits<float>::infinity();

// Asked at the same place until lowest ≤ value ≤ highest; an out-of-range
// answer stays in the variable meanwhile.
void AskNumber(Platform& pc, int row, int colour, const char* prompt, float lowest,
               float highest, float& value) {
  do {
    SetTextCursor(pc, row, 10);
    SetTextColour(pc, colour, kSetupBackground);
    value = PromptedInputNumber(pc, prompt);
  } while (!(value >= lowest && value <= highest));
}

void AskSite(Platform& pc, SiteSettings& s) {
  constexpr int kLabel = kSetupLabelColour, kValue = kSetupValueColour;
  s.observerName = AskText(pc, 18, kLabel, "Quel est votre nom");
  s.siteName = AskText(pc, 19, kValue, "D'o\x97" " observez-vous (Nom du site)");
  AskNumber(pc, 21, kLabel, "Quelle est la longitude de ce site (Positif vers l'est)", -360, 360,
            s.longitude);
  AskNumber(pc, 22, kValue, "Quelle est la latitude de ce site (Positif vers le nord)", -90, 90,
            s.latitude);
  AskNumber(pc, 23, kLabel, "Quel est le d\x82" "calage horaire de ce site", -24, 24,
            s.timeOffset);
  AskNumber(pc, 24, kLabel, "Quelle est l'altitude de ce site (en m\x8A" "tres)", -kAny, kAny,
            s.altitude);
}

}  // namespace

// "site.dat" is written anew beside the old file and renamed over it at the
// close: a crash while saving leaves the old site or the new one, whole.
void SaveSite(Platform& pc, const SiteSettings& s, std::int16_t& fileErrorCode) {
  if (OpenSiteFile(pc, FileMode::Write, fileErrorCode)) {
    WriteFileText(pc, kSiteFileNumber, s.siteName, true);
    WriteFileText(pc, kSiteFileNumber, NumberText(s.longitude), true);
    WriteFileText(pc, kSiteFileNumber, NumberText(s.latitude), true);
    WriteFileText(pc, kSiteFileNumber, NumberText(s.timeOffset), true);
    WriteFileText(pc, kSiteFileNumber, NumberText(s.altitude), true);
    WriteFileText(pc, kSiteFileNumber, s.observerName, true);
  }
  CloseFile(pc, kSiteFileNumber);
}

char WaitForYesNo(Platform& pc) {
  for (;;) {
    const std::string key = PollKey(pc);
    if (key.empty()) {
      WaitForInput(pc, kNoDeadline);
      continue;
    }
    if (key.size() != 1) continue;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    if (c == 'O' || c == 'N') return c;
  }
}

void SiteDialog(Platform& pc, SiteSettings& site, std::int16_t& fileErrorCode) {
  SetScreenMode(pc, ScreenMode::Text);
  ClearScreen(pc);
  LoadSite(pc, site, fileErrorCode);
  for (;;) {
    ShowSite(pc, site);
    if (WaitForYesNo(pc) == 'O') break;
    AskSite(pc, site);
    ClearScreen(pc);
  }
  // Saved after every confirmation, then limited: the file keeps up to ±90.
  SaveSite(pc, site, fileErrorCode);
  float& latitude = site.latitude;
  if (latitude > 89.99f) latitude = 89.99f;
  if (latitude < -89.99f) latitude = -89.99f;
}

}  // namespace talvine
