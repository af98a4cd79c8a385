// The report's pictures, drawn with Cairo: the rate profile and the all-sky
// map, each as PNG and SVG, and both with the summary in one PDF.
#pragma once

#include <string>
#include <vector>

#include "report/night.h"

namespace talvine::report {

// A star of the catalogue, degrees and magnitude.
struct Star {
  double ra = 0, dec = 0, magnitude = 0;
};

// Stars from the catalogue's text ("HHMMSS±DDMMmmm" lines).
std::vector<Star> ParseStars(std::string_view catalogueText);

// Writes `path` + ".png" and `path` + ".svg". Throws std::runtime_error when
// a file cannot be written.
void WriteRateProfile(const NightAnalysis& night, const std::string& path);
void WriteSkyMap(const NightAnalysis& night, const std::vector<Star>& stars, const std::string& path);
// The magnitude distributions (report/magnitude_picture.h), when the night has magnitudes.
void WriteMagnitudePicture(const NightAnalysis& night, const std::string& path);

// Page 1: the summary's lines and the rate profile; page 2: the sky map;
// page 3, when the night has magnitudes: their distributions.
void WriteReportPdf(const NightAnalysis& night, const std::vector<Star>& stars,
                    const std::vector<std::string>& summaryLines, const std::string& path);

}  // namespace talvine::report
