// The eyepiece's keys: the shower table and tonight's letters, the last
// meteor's details as the observer answers, the details file, and the
// confirmation on the chart's bottom row.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "eyepiece/eyepiece.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace talvine {

namespace {

constexpr char kShowerTableName[] = "showers.csv";
// The table is about 3 KB; anything past this is not the table.
constexpr std::size_t kLargestShowerTable = 1 << 20;

// The confirmation: bottom row, from the chart's first column past the
// strip the refresh does not wipe, at most as wide as the corner the horizon
// leaves free (columns 23–39 end left of the ellipse's lowest arc).
constexpr int kConfirmationRow = 25;
constexpr int kConfirmationColumn = 23;
constexpr std::size_t kConfirmationWidth = 17;
// The read-out's attribute: dim red in the night palette.
constexpr int kEyepieceColour = 13;

// "N°" in code page 437.
constexpr std::string_view kNumberSign = "N\xF8";

DetailRecord DetailsOf(const LogRecord& r) {
  DetailRecord d;
  d.number = r.number;
  d.day = r.day;
  d.month = r.month;
  d.year = r.year;
  d.hour = r.hour;
  d.minute = r.minute;
  d.second = r.second;
  return d;
}

double JulianDayOfCivil(int year, int month, int day, int hour, int minute, int second,
                        float timeOffset, double laterSeconds) {
  const astro::CivilTime local{year, month, day, hour, minute, second};
  return astro::JulianDay(
      astro::LocalToUniversal(astro::SecondsSince1970(local) + laterSeconds, timeOffset));
}

// Shown with the page on the screen as the active one, then back.
void OnShownPage(Platform& pc, const EyepieceState& e) {
  const int active = pc.display.activePage;
  const int visible = pc.display.visiblePage;
  SetScreenMode(pc, ScreenMode::Graphics, visible, visible);
  DrawConfirmation(pc, e);
  SetScreenMode(pc, ScreenMode::Graphics, active, visible);
}

void WriteDetails(Platform& pc, EyepieceState& e, const std::string& logFileName,
                  const DetailRecord& r) {
  // Opened at the first answer: a watch without one leaves no details file.
  if (!e.detailsOpen) {
    OpenFileOrFail(pc, kDetailsFile, DetailsFileName(logFileName), FileMode::Append);
    e.detailsOpen = true;
  }
  WriteFileText(pc, kDetailsFile, FormatDetailRecord(r), true);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<astro::Shower> LoadShowerTable(const std::vector<std::string>& folders) {
  std::vector<std::string> places = {kShowerTableName};
  for (const std::string& folder : folders)
    if (!folder.empty()) places.push_back(folder + "/" + kShowerTableName);
  for (const std::string& path : places) {
    std::string text;
    if (ReadWholeFile(path, text, kLargestShowerTable) != 0) continue;
    try {
      return astro::ParseShowerTable(text, path);
    } catch (const std::runtime_error&) {
      return {};  // a broken table: magnitudes only
    }
  }
  return {};
}

double JulianDayOfReading(const ClockReading& reading, float timeOffset, double laterSeconds) {
  return JulianDayOfCivil(static_cast<int>(reading.year), static_cast<int>(reading.month),
                          static_cast<int>(reading.day), static_cast<int>(reading.hour),
                          static_cast<int>(reading.minute), static_cast<int>(reading.second),
                          timeOffset, laterSeconds);
}

std::vector<ShowerKey> AssignShowerKeys(const std::vector<astro::Shower>& table,
                                        double julianDay) {
  std::vector<const astro::Shower*> active;
  for (const astro::Shower& s : table)
    if (astro::RadiantAt(s, table, julianDay)) active.push_back(&s);
  std::stable_sort(active.begin(), active.end(),
                   [](const astro::Shower* a, const astro::Shower* b) {
                     return a->zhr.value_or(0) > b->zhr.value_or(0);
                   });
  std::vector<std::string> codes;
  for (const astro::Shower* s : active) codes.push_back(s->code);
  codes.emplace_back(astro::kSporadicCode);

  std::vector<ShowerKey> keys;
  std::string taken;
  const auto free = [&taken](char c) {
    return IsLetter(c) && taken.find(LowerCase(c)) == std::string::npos;
  };
  for (const std::string& code : codes) {
    char letter = 0;
    for (const char c : code)
      if (free(c)) {
        letter = LowerCase(c);
        break;
      }
    for (char c = 'a'; letter == 0 && c <= 'z'; ++c)
      if (free(c)) letter = c;
    if (letter == 0) continue;  // more than 26: the rest have no key
    taken.push_back(letter);
    keys.push_back({letter, code});
  }
  return keys;
}

void TakeRecordedMeteor(EyepieceState& e, const LogRecord& record, const SiteSettings& site,
                        const std::vector<astro::Shower>& table) {
  DetailRecord d = DetailsOf(record);
  if (record.kind == RecordKind::Plotted && !table.empty()) {
    // The report's rule, on the values the log holds.
    const double jd = JulianDayOfCivil(record.year, record.month, record.day, record.hour,
                                       record.minute, record.second, site.timeOffset, 0);
    const astro::Trail trail =
        astro::MakeTrail(RightAscensionDegrees(record.origin), DeclinationDegrees(record.origin),
                         RightAscensionDegrees(record.end), DeclinationDegrees(record.end));
    const astro::Association a =
        astro::Associate(trail, astro::CandidateRadiants(table, jd, site.latitude, site.longitude));
    d.shower = a.shower ? a.shower->code : astro::kSporadicCode;
    d.source = ShowerSource::Rule;
  }
  e.lastMeteor = d;
  e.minusPending = false;
}

bool TakeDetailKey(Platform& pc, EyepieceState& e, const std::vector<ShowerKey>& keys,
                   const std::string& logFileName, char key, bool minusBefore) {
  if (!e.lastMeteor) return false;
  DetailRecord d = *e.lastMeteor;
  if (key == '-') {
    e.minusPending = true;
    return false;
  }
  if (key >= '0' && key <= '9') {
    const int digit = key - '0';
    if (minusBefore) d.magnitude = -digit;
    else if (digit <= kFaintestMagnitude) d.magnitude = digit;
    else return false;
  } else if (IsLetter(key)) {
    const auto it = std::find_if(keys.begin(), keys.end(),
                                 [key](const ShowerKey& k) { return k.letter == LowerCase(key); });
    if (it == keys.end()) return false;
    d.shower = it->code;
    d.source = ShowerSource::Key;
  } else {
    return false;
  }
  // On the disk before the observer is told.
  WriteDetails(pc, e, logFileName, d);
  e.lastMeteor = d;
  Confirm(pc, e, ConfirmationText(d));
  return true;
}

std::string ConfirmationText(const DetailRecord& d) {
  std::string text = std::string(kNumberSign) + std::to_string(d.number) + " :";
  if (d.magnitude)
    text += std::string(" ") + (*d.magnitude < 0 ? "-" : "+") + std::to_string(std::abs(*d.magnitude));
  if (!d.shower.empty()) text += " " + d.shower;
  return text;
}

void Confirm(Platform& pc, EyepieceState& e, const std::string& text) {
  e.confirmation = text;
  e.confirmationUntil = ClockNow(pc) + kConfirmationSeconds;
  OnShownPage(pc, e);
}

void DrawConfirmation(Platform& pc, const EyepieceState& e) {
  if (e.confirmation.empty() || ClockNow(pc) >= e.confirmationUntil) return;
  std::string text = e.confirmation.substr(0, kConfirmationWidth);
  text.resize(kConfirmationWidth, ' ');  // over a longer one shown before
  SetTextColour(pc, kEyepieceColour);
  SetTextCursor(pc, kConfirmationRow, kConfirmationColumn);
  WriteText(pc, text);
}

}  // namespace talvine
