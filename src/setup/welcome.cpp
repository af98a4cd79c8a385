// The title band of the set-up screens, and the welcome screen that says
// what the program is for, shows the running clock and asks to go on.
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "identity.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "setup/setup.h"

namespace talvine {

namespace {

// A text centred in a full 80-column row (CP437, one byte per character).
std::string Centred(std::string_view text) {
  const std::size_t left = (kTextColumns - text.size()) / 2;
  const std::size_t right = kTextColumns - text.size() - left;
  return std::string(left, ' ') + std::string(text) + std::string(right, ' ');
}

// A line written in pieces, each in its own foreground colour on black.
struct Piece {
  int colour;
  const char* text;
};

template <std::size_t N>
void WritePieces(Platform& pc, int row, int column, const Piece (&pieces)[N]) {
  SetTextCursor(pc, row, column);
  for (const Piece& p : pieces) {
    SetTextColour(pc, p.colour, kSetupBackground);
    WriteText(pc, p.text);
  }
  WriteText(pc, "", true);
}

}  // namespace

void DrawTitleBanner(Platform& pc) {
  SetTextColour(pc, kSetupValueColour, kBannerBackground);
  WriteText(pc, std::string(kTextColumns, ' '), true);
  // Rows 2–5 fill their row exactly, so each next one starts on the row below.
  const std::string title = std::string(kProgramName) + " v" + std::string(kProgramVersion);
  WriteText(pc, std::string(35, ' ') + title + std::string(kTextColumns - 35 - title.size(), ' '));
  WriteText(pc, Centred(std::string(kCreditTitle)));
  WriteText(pc, Centred("Journal d'observation des pluies de m\x82" "t\x82" "ores"));
  WriteText(pc, Centred("Logiciel libre - voir le README du projet"));
  WriteText(pc, std::string(kTextColumns, ' '), true);
}

void WelcomeScreen(Platform& pc) {
  SetScreenMode(pc, ScreenMode::Text);
  ClearScreen(pc);
  DrawTitleBanner(pc);

  SetTextColour(pc, kSetupLabelColour, kSetupBackground);
  const struct {
    int row;
    const char* text;
  } lines[] = {
      {9, "Ce logiciel est destin\x82" " aux astronomes"},
      {10, "amateurs d\x82" "sirant participer \x85" " une \x82" "tude"},
      {11, "statistique des pluies de m\x82" "t\x82" "ores."},
      {13, "Consultez le site web de l'auteur pour"},
      {14, "plus de d\x82" "tails et pour les instructions."},
      {16, "Assurez-vous que la date et l'heure de"},
      {17, "votre syst\x8A" "me sont bien ajust\x82" "es. Pour le"},
      {18, "bon fonctionnement de l'\x82" "tude, l'heure"},
  };
  for (const auto& line : lines) {
    SetTextCursor(pc, line.row, 21);
    WriteText(pc, line.text, true);
  }
  WritePieces(pc, 19, 21,
              {{kSetupLabelColour, "doit \x88" "tre "}, {kSetupValueColour, "synchronis\x82" "e"}, {kSetupLabelColour, " \x85" " "},
               {kSetupValueColour, "\xF1" "1 s"}, {kSetupLabelColour, "."}});
  WritePieces(pc, 23, 23,
              {{kSetupLabelColour, "Voulez-vous poursuivre ( "}, {kSetupValueColour, "O"}, {kSetupLabelColour, " / "}, {kSetupValueColour, "N"}, {kSetupLabelColour, " ) ?"}});
  SetTextColour(pc, kSetupValueColour);

  // The clock runs until a key comes; it is written once more on the pass
  // that read the key. Between passes the machine sleeps to the next second.
  std::string key;
  for (;;) {
    key = PollKey(pc);
    SetTextCursor(pc, 21, 30);
    WriteText(pc, DateText(pc) + " " + TimeText(pc));
    if (!key.empty()) break;
    WaitForInput(pc, std::floor(ClockNow(pc)) + 1);
  }
  if (key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) == 'O') return;

  // Refusal: the closing steps of the end of the watch, without a summary.
  SetScreenMode(pc, ScreenMode::Text);
  ClearScreen(pc);
  ResetPalette(pc);
  SetTextColour(pc, 7);
  throw ProgramEnd{0};
}

}  // namespace talvine
