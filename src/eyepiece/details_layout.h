// The details file "NAME.mag" beside the log "NAME.log": one line per answer
// given at the eyepiece, the meteor's magnitude and shower. Pure: values in,
// lines out (without their CR LF), and back. The watch writes these lines
// and the report reads them; a line read is taken only when it formats back
// to itself, so that the two cannot drift.
//
// "00012 11082024 210626 -2 PER touche": the meteor's number, date and time
// as in its log record, its magnitude (+0 … +7, -1 … -9, "?" for none), its
// shower's IAU code ("SPO" sporadic, "?" none) and where the shower came
// from: "regle" the association rule, "touche" the observer's key, "aucune".
// A later line for the same meteor replaces an earlier one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvine {

// The details file is file number 3 of the machine while the watch runs.
constexpr int kDetailsFile = 3;
// "NAME.mag" for the log "NAME.log".
constexpr std::string_view kDetailsExtension = ".mag";
constexpr std::string_view kLogExtension = ".log";

// The magnitudes the keys give: +0 … +7, and −1 … −9 after "-".
constexpr int kFaintestMagnitude = 7;
constexpr int kBrightestMagnitude = -9;

enum class ShowerSource { None, Rule, Key };

struct DetailRecord {
  std::int16_t number = 0;  // as in the log record: the meteor's count
  std::int16_t day = 0, month = 0, year = 0;
  std::int16_t hour = 0, minute = 0, second = 0;
  std::optional<int> magnitude;  // kBrightestMagnitude … kFaintestMagnitude
  std::string shower;            // IAU code, "SPO", or empty for none
  ShowerSource source = ShowerSource::None;
};

// The details file's name for a log's name: ".log" becomes ".mag"; a name
// without ".log" gets ".mag" added.
std::string DetailsFileName(const std::string& logFileName);

std::string FormatDetailRecord(const DetailRecord& record);
// The record of a line, or none when the line is not one FormatDetailRecord writes.
std::optional<DetailRecord> ParseDetailRecord(std::string_view line);

}  // namespace talvine
