// At the eyepiece: right after a meteor is recorded the observer gives its
// magnitude (a digit, or "-" and a digit) and, for a meteor counted without a
// position, its shower (one letter per shower active tonight); a plotted
// meteor's shower is found at once by the association rule. Each answer is
// written beside the log in "NAME.mag" and confirmed on the chart's bottom
// row. On request the chart shows tonight's radiants with their letters.
// Nothing here writes the log or draws anything unless a key asks for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "astro/showers.h"
#include "eyepiece/details_layout.h"
#include "record/log_layout.h"
#include "sky/site.h"
#include "sky/sky.h"

namespace talvine {

struct Platform;

// The shower table "showers.csv", looked for in the working folder, then in
// each of `folders`. Empty when it is missing or unreadable: the watch then
// takes magnitudes only.
std::vector<astro::Shower> LoadShowerTable(const std::vector<std::string>& folders);

// The universal time of a local clock reading at a site's time offset (hours,
// east positive), `laterSeconds` after it, as a Julian day.
double JulianDayOfReading(const ClockReading& reading, float timeOffset, double laterSeconds = 0);

// One letter per shower active at the start of the watch, and one for
// sporadic meteors. A shower takes the first letter of its IAU code that is
// still free, else the code's next letter, else the first free letter of the
// alphabet; the strongest showers (peak ZHR) choose first, sporadic last.
struct ShowerKey {
  char letter = 0;       // lower case; its upper case is the same key
  std::string code;      // IAU code, or "SPO"
};
std::vector<ShowerKey> AssignShowerKeys(const std::vector<astro::Shower>& table,
                                        double julianDay);

// What the eyepiece keeps between keys.
struct EyepieceState {
  std::optional<DetailRecord> lastMeteor;  // the last meteor recorded, as taken so far
  bool minusPending = false;               // "-" waits for its digit
  bool detailsOpen = false;                // the details file is open as kDetailsFile
  bool radiantsShown = false;              // off at start
  std::string confirmation;                // CP437, on the bottom row while shown
  double confirmationUntil = 0;            // clock time it stays until
};

// How long an answer stays confirmed on the bottom row, seconds; it is gone
// at the first refresh after that.
constexpr double kConfirmationSeconds = 4;

// A meteor just recorded: it becomes the one the keys answer for. A plotted
// meteor's shower is found by the association rule (sporadic when no active
// radiant takes it); nothing is written until a key is pressed.
void TakeRecordedMeteor(EyepieceState& e, const LogRecord& record, const SiteSettings& site,
                        const std::vector<astro::Shower>& table);

// A main-loop key that no command takes. A magnitude or a shower for the last
// meteor is written to the details file (whole and synced, as the log's lines
// are) and then confirmed on the screen; true when the key gave an answer.
// `minusBefore`: the key before this one was "-".
bool TakeDetailKey(Platform& pc, EyepieceState& e, const std::vector<ShowerKey>& keys,
                   const std::string& logFileName, char key, bool minusBefore);

// The confirmation's text for a meteor's details: "N°12 : -2 PER".
std::string ConfirmationText(const DetailRecord& record);
// Shows a confirmation now, on the page on the screen, for kConfirmationSeconds.
void Confirm(Platform& pc, EyepieceState& e, const std::string& text);
// At a refresh, on the drawing page: the confirmation while it lasts.
void DrawConfirmation(Platform& pc, const EyepieceState& e);

// At the end of a chart pass, on the drawing page, for the pass's clock
// reading and rotation: each keyed shower's radiant above the horizon as a
// circle of its association radius with its code and letter, and the letters'
// legend in the chart's upper corners.
void DrawRadiants(Platform& pc, const std::vector<astro::Shower>& table,
                  const std::vector<ShowerKey>& keys, LatitudeTerms latitude,
                  const SkyRotation& rotation, double julianDay);

}  // namespace talvine
