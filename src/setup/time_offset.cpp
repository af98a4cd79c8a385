// The site's time offset checked against the computer's time zone. Universal
// time, the sidereal time, the chart and every right ascension in the log
// come from the local clock minus the site's offset: an offset kept from
// before a change to or from summer time turns the sky by 15° an hour.
#include <cmath>
#include <string>

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "setup/setup.h"

namespace talvine {

namespace {

// Offsets closer than a minute agree (hours).
constexpr float kOffsetTolerance = 1.0f / 60.0f;

// The screen's texts: rows 1–6 are the title band; the two offsets stand
// on rows 10 and 11, each label followed by its value.
struct Line {
  int row, column, colour;
  const char* text;
};
constexpr Line kLines[] = {
    {8, 10, kSetupValueColour,
     "Le d\x82" "calage horaire du site n'est pas celui de l'ordinateur."},
    {13, 10, kSetupLabelColour,
     "Une heure d'\x82" "cart tourne le ciel de 15\xF8" ": la carte et les"},
    {14, 10, kSetupLabelColour,
     "ascensions droites du registre seraient fausses (changement d'heure?)."},
    {16, 10, kSetupValueColour,
     "Utiliser le d\x82" "calage de l'ordinateur pour cette session (O/N)?"},
    {18, 10, kSetupLabelColour,
     "O: il sert pour cette session et il est enregistr\x82" " dans site.dat."},
    {19, 10, kSetupLabelColour, "N: la session garde le d\x82" "calage du site."},
};
constexpr int kSiteOffsetRow = 10;
constexpr int kHostOffsetRow = 11;
constexpr int kOffsetColumn = 26;

void WriteOffset(Platform& pc, int row, const char* label, float hours) {
  SetTextCursor(pc, row, kOffsetColumn);
  SetTextColour(pc, kSetupLabelColour, kSetupBackground);
  WriteText(pc, label);
  SetTextColour(pc, kSetupValueColour, kSetupBackground);
  WriteText(pc, NumberText(hours), true);
}

void ShowOffsets(Platform& pc, float siteOffset, float hostOffset) {
  SetScreenMode(pc, ScreenMode::Text);
  ClearScreen(pc);
  DrawTitleBanner(pc);
  for (const Line& line : kLines) {
    SetTextCursor(pc, line.row, line.column);
    SetTextColour(pc, line.colour, kSetupBackground);
    WriteText(pc, line.text, true);
  }
  WriteOffset(pc, kSiteOffsetRow, "Site (site.dat):  ", siteOffset);
  WriteOffset(pc, kHostOffsetRow, "Ordinateur:       ", hostOffset);
}

}  // namespace

void TimeOffsetCheck(Platform& pc, SiteSettings& site, std::optional<float> hostOffset,
                     std::int16_t& fileErrorCode) {
  if (!hostOffset || std::fabs(*hostOffset - site.timeOffset) <= kOffsetTolerance) return;
  ShowOffsets(pc, site.timeOffset, *hostOffset);
  if (WaitForYesNo(pc) != 'O') return;
  site.timeOffset = *hostOffset;
  // Saved as the site dialog saves it, the latitude as this watch uses it (±89.99 at most).
  SaveSite(pc, site, fileErrorCode);
}

}  // namespace talvine
