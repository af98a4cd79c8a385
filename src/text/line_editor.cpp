// Bounded one-line text entry at a fixed place of the screen, in text or
// graphics mode: ENTER accepts, BACKSPACE takes back one key, ESC cancels.
#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "text/text.h"

namespace talvine {

void LineEditor(Platform& pc, std::string& text, int row, int column, int maxLength) {
  text.clear();
  std::int16_t keyCount = 0;  // keys accepted, 0 … maxLength
  SetTextCursor(pc, row, column);
  WriteText(pc, std::string(static_cast<std::size_t>(maxLength > 0 ? maxLength : 0), ' '));
  for (;;) {
    // The underscore marks where the next key goes, while there is room.
    SetTextCursor(pc, row, column + keyCount);
    if (keyCount != maxLength) WriteText(pc, "_");
    std::string key;
    while ((key = PollKey(pc)).empty()) WaitForInput(pc, kNoDeadline);

    if (key == std::string(1, kKeyEnter)) return;
    if (key == std::string(1, kKeyBackspace)) {
      if (keyCount > 0) {
        SetTextCursor(pc, row, column + keyCount - 1);
        WriteText(pc, " ");
        if (keyCount != maxLength) WriteText(pc, " ");  // the underscore after it
        --keyCount;
        // An extended key is two characters for one key: cutting to the key
        // count may leave half of such a pair behind.
        if (text.size() > static_cast<std::size_t>(keyCount)) text.resize(keyCount);
      }
      continue;
    }
    if (key == std::string(1, kKeyEscape)) {
      text.clear();
      return;
    }
    // Any other key, extended keys included (NUL and scan code), is one key.
    if (keyCount < maxLength) {
      ++keyCount;
      SetTextCursor(pc, row, column + keyCount - 1);
      WriteText(pc, key);
      text += key;
    }
  }
}

}  // namespace talvine
