// The report's typefaces by name, found by fontconfig among the system's fonts.
#include "report/fonts.h"

namespace talvine::report {

void SelectReportFont(cairo_t* cr, const char* family, bool bold) {
  cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

}  // namespace talvine::report
