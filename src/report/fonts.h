// The report's typefaces, DejaVu Sans and DejaVu Sans Mono, and how a Cairo
// context is given one: through fontconfig (fonts_fontconfig.cpp), or from
// the font files shipped beside the program where there is no fontconfig,
// as on Windows (fonts_file.cpp).
#pragma once

#include <cairo.h>

namespace talvine::report {

constexpr const char* kSansFamily = "DejaVu Sans";
constexpr const char* kMonoFamily = "DejaVu Sans Mono";

// Sets the font face of `cr`: `family` is one of the two above.
void SelectReportFont(cairo_t* cr, const char* family, bool bold);

}  // namespace talvine::report
