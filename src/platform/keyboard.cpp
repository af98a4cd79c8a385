// The keyboard queue and the line input of the machine's interpreter.
#include <cmath>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/numbers.h"

namespace talvine {

void PushKey(Platform& pc, std::string key) {
  if (!key.empty()) pc.keyboard.queue.push_back(std::move(key));
}

std::string PollKey(Platform& pc) {
  // Keys arrive only while the program waits, and every wait ends with a
  // new clock sample: a key is read with a fresh sample, and an empty poll
  // (2100 a second while the chart is drawn) needs none.
  if (pc.keyboard.queue.empty()) return {};
  SampleClock(pc);
  std::string key = std::move(pc.keyboard.queue.front());
  pc.keyboard.queue.pop_front();
  return key;
}

void WaitForKey(Platform& pc) {
  while (pc.keyboard.queue.empty()) WaitForInput(pc);
}

namespace {

// Reads one line at the cursor with echo; BACKSPACE takes back a character.
// Extended keys (arrows, function keys) are not part of a typed line.
std::string ReadTypedLine(Platform& pc) {
  std::string line;
  for (;;) {
    std::string key = PollKey(pc);
    if (key.empty()) {
      WaitForInput(pc);
      continue;
    }
    if (key.size() != 1) continue;
    const auto c = static_cast<unsigned char>(key[0]);
    if (c == kKeyEnter) break;
    if (c == kKeyBackspace) {
      if (line.empty()) continue;
      line.pop_back();
      Display& d = pc.display;
      if (d.pendingWrap) {
        d.pendingWrap = false;
      } else if (d.cursorColumn > 1) {
        --d.cursorColumn;
      } else if (d.cursorRow > 1) {
        --d.cursorRow;
        d.cursorColumn = kTextColumns;
      }
      const int row = d.cursorRow, column = d.cursorColumn;
      WriteText(pc, " ");
      SetTextCursor(pc, row, column);
      continue;
    }
    if (c < 32 && c != kKeyTab) continue;  // other control keys are not echoed
    line += key;
    WriteText(pc, key);
  }
  WriteText(pc, "", true);
  return line;
}

}  // namespace

namespace {

std::string Trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// One answer: a comma would make it two, which the interpreter refuses
// ("Redo from start") as it refuses a number it cannot read.
template <typename Readable>
std::string Ask(Platform& pc, std::string_view prompt, Readable readable) {
  for (;;) {
    WriteText(pc, prompt);
    WriteText(pc, "? ");
    const std::string line = Trimmed(ReadTypedLine(pc));
    if (line.find(',') == std::string::npos && readable(line)) return line;
    WriteText(pc, "Redo from start", true);
  }
}

}  // namespace

std::string PromptedInputLine(Platform& pc, std::string_view prompt) {
  WriteText(pc, prompt);
  WriteText(pc, "? ");
  return Trimmed(ReadTypedLine(pc));
}

std::string PromptedInputText(Platform& pc, std::string_view prompt) {
  return Ask(pc, prompt, [](const std::string&) { return true; });
}

float PromptedInputNumber(Platform& pc, std::string_view prompt) {
  return ParseNumber(Ask(pc, prompt, [](const std::string& line) {
    return IsWholeNumber(line) && std::isfinite(ParseNumber(line));
  }));
}

}  // namespace talvine
