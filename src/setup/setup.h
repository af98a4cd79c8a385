// The set-up dialogs: the welcome screen, the observing site and the log name.
#pragma once

#include <string>

#include <cstdint>

#include "sky/site.h"

namespace talvine {

struct Platform;

// The set-up screens' colours, on black: labels and explanations in red,
// values and answers in light red; the title band light red on red.
constexpr int kSetupLabelColour = 4;
constexpr int kSetupValueColour = 12;
constexpr int kSetupBackground = 0;
constexpr int kBannerBackground = 4;

void WelcomeScreen(Platform& pc);   // returns only when the observer goes on
void DrawTitleBanner(Platform& pc); // the six-row title band
// Shows the site from "site.dat" (or `site` as it is when the file cannot
// be opened: fileErrorCode then holds the open's error), asks again until
// it is confirmed, and saves it.
void SiteDialog(Platform& pc, SiteSettings& site, std::int16_t& fileErrorCode);
// Names the log, opens it as file kLogFile and writes its header.
void LogNameDialog(Platform& pc, const SiteSettings& site, std::string& logFileName);

}  // namespace talvine
