// The report's typefaces from the DejaVu font files shipped in the program's
// folder, read with FreeType: for a Cairo without fontconfig (Windows).
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstring>
#include <string>

#include "host/host.h"
#include "report/fonts.h"

namespace talvine::report {

namespace {

struct FontFile {
  const char* family;
  bool bold;
  const char* file;  // in the program's folder
};
constexpr std::array<FontFile, 4> kFontFiles{{
    {kSansFamily, false, "DejaVuSans.ttf"},
    {kSansFamily, true, "DejaVuSans-Bold.ttf"},
    {kMonoFamily, false, "DejaVuSansMono.ttf"},
    {kMonoFamily, true, "DejaVuSansMono-Bold.ttf"},
}};

// The whole file, through the host layer (UTF-8 names on every host); empty
// when it cannot be read.
std::string ReadWhole(const std::string& path) {
  int fd = -1;
  if (HostOpenFile(path, HostOpenMode::Read, fd) != 0) return {};
  std::string bytes;
  char chunk[65536];
  std::size_t got = 0;
  while (HostReadSome(fd, chunk, sizeof chunk, got) == 0 && got > 0) bytes.append(chunk, got);
  HostClose(fd);
  return bytes;
}

// One face per file, loaded at its first use and kept for the program's
// life (FreeType reads the bytes in place); null when it cannot be loaded.
cairo_font_face_t* FaceOf(std::size_t index) {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  static std::array<std::string, kFontFiles.size()> bytes;
  static std::array<cairo_font_face_t*, kFontFiles.size()> faces{};
  static std::array<bool, kFontFiles.size()> tried{};
  if (tried[index] || !library) return faces[index];
  tried[index] = true;
  bytes[index] = ReadWhole(HostProgramFolder() + "/" + kFontFiles[index].file);
  FT_Face face = nullptr;
  if (bytes[index].empty() ||
      FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes[index].data()),
                         static_cast<FT_Long>(bytes[index].size()), 0, &face) != 0)
    return nullptr;
  faces[index] = cairo_ft_font_face_create_for_ft_face(face, 0);
  return faces[index];
}

}  // namespace

void SelectReportFont(cairo_t* cr, const char* family, bool bold) {
  for (std::size_t i = 0; i < kFontFiles.size(); ++i) {
    if (std::strcmp(kFontFiles[i].family, family) != 0 || kFontFiles[i].bold != bold) continue;
    if (cairo_font_face_t* face = FaceOf(i)) {
      cairo_set_font_face(cr, face);
      // On pictures, what Debian's fontconfig asks for by default, so that
      // text is drawn as on Linux: slight hinting, grey antialiasing. SVG
      // and PDF keep Cairo's unhinted outlines, as on Linux.
      if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) return;
      cairo_font_options_t* options = cairo_font_options_create();
      cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
      cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
      cairo_set_font_options(cr, options);
      cairo_font_options_destroy(options);
      return;
    }
  }
  // A file missing: Cairo's own choice, which may draw no text.
  cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

}  // namespace talvine::report
