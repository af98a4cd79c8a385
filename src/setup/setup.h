// The set-up dialogs: the welcome screen, the observing site, the log name,
// and the single-line text entry that two of them share.
#pragma once

#include <string>

#include "sky/site.h"

namespace talvine {

struct Context;
struct Platform;

// The set-up screens' colours, on black: labels and explanations in red,
// values and answers in light red; the title band light red on red.
constexpr int kSetupLabelColour = 4;
constexpr int kSetupValueColour = 12;
constexpr int kSetupBackground = 0;
constexpr int kBannerBackground = 4;

void WelcomeScreen(Platform& pc);   // returns only when the observer goes on
void DrawTitleBanner(Platform& pc); // the six-row title band
void SiteDialog(Context& cx);
void LogNameDialog(Context& cx);    // names and opens the log, writes its header
// One line of at most maxLength keys at (row, column); "" for ESC.
void LineEditor(Platform& pc, std::string& text, int row, int column, int maxLength);

}  // namespace talvine
