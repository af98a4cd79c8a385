// Keyboard. A key is one CP437 character (Ctrl-A … Ctrl-Z are 1–26) or NUL
// followed by a scan code.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace talvine {

struct Platform;

// Keys as the program reads them: control characters, and the scan codes
// that follow NUL for the keys that have no character.
constexpr char kKeyBackspace = 8;
constexpr char kKeyTab = 9;
constexpr char kKeyEnter = 13;
constexpr char kKeyEscape = 27;
constexpr char kKeyCtrlE = 5;   // show or hide tonight's radiants ("essaims")
constexpr char kKeyCtrlN = 14;  // night or day palette
constexpr char kKeyCtrlR = 18;  // forget the stored trails
constexpr char kKeyCtrlV = 22;  // hide or show the stored trails

constexpr int kScanF1 = 59;  // F1 … F10 are 59 … 68
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPageUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPageDown = 81;
constexpr int kScanInsert = 82;
constexpr int kScanDelete = 83;

struct Keyboard {
  std::deque<std::string> queue;
};

inline std::string ExtendedKey(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

std::string PollKey(Platform& pc);  // never waits; "" when none
void WaitForKey(Platform& pc);      // the key stays queued
// Writes the prompt and "? ", echoes a typed line (BACKSPACE edits), ends it.
// A comma makes two answers: the answer is refused with "Redo from start"
// and the prompt again on the next row.
std::string PromptedInputText(Platform& pc, std::string_view prompt);
// The same, taking the line as typed, commas and all (outer blanks dropped).
std::string PromptedInputLine(Platform& pc, std::string_view prompt);
// The same for a number: an unreadable answer gets "Redo from start" and the
// prompt again on the next row.
float PromptedInputNumber(Platform& pc, std::string_view prompt);

// Front ends: a key pressed on the host.
void PushKey(Platform& pc, std::string key);

}  // namespace talvine
