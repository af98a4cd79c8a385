// The set-up dialogs: the welcome screen, the observing site, the log name,
// and the single-line text entry that two of them share.
#pragma once

#include <string>

namespace talvine {

struct Context;

// Who observes and from where; kept in "site.dat".
struct SiteSettings {
  std::string observerName;  // CP437
  std::string siteName;      // CP437
  float longitude = 0;       // degrees, east positive
  float latitude = 0;        // degrees, north positive; ±89.99 once the dialog ends
  float timeOffset = 0;      // hours, local time minus universal time
  float altitude = 0;        // metres
};

void WelcomeScreen(Context& cx);   // returns only when the observer goes on
void DrawTitleBanner(Context& cx); // the six-row title band
void SiteDialog(Context& cx);
void LogNameDialog(Context& cx);   // names and opens the log, writes its header
// One line of at most maxLength keys at (row, column); "" for ESC.
void LineEditor(Context& cx, std::string& text, int row, int column, int maxLength);

}  // namespace talvine
