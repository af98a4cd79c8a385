// The window's picture of the machine's screen: which pixel rows changed
// since the frame last shown, and those rows turned into the window's 32-bit
// pixels, enlarged by whole numbers. Nothing here knows the window library.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace talvine {

// The picture last shown: attributes and the palette that coloured them.
struct ShownFrame {
  ScreenAttributes attributes{};
  std::array<std::uint8_t, 16> palette{};
  bool valid = false;  // false until a first picture is taken
};

// Pixel rows [first, end), 0–350.
struct RowRun {
  int first = 0;
  int end = 0;
};

// Compares the picture now (attributes and palette) with the one last shown,
// row by row, makes it the one shown, and returns the runs of rows that
// differ: every row when nothing was shown yet or the palette changed.
std::vector<RowRun> TakeChangedRows(const ScreenAttributes& now,
                                    const std::array<std::uint8_t, 16>& palette,
                                    ShownFrame& shown);

// The 16 attributes as 0x00RRGGBB words through a palette.
std::array<std::uint32_t, 16> PaletteWords(const std::array<std::uint8_t, 16>& palette);

// Rows `rows` of `attributes` as words, each pixel `scaleX` wide and each row
// `scaleY` high (1–16), written from the top left of `out` (the enlarged
// picture's row rows.first × scaleY), rows `pitch` bytes apart.
void ConvertRows(const ScreenAttributes& attributes, const std::array<std::uint32_t, 16>& words,
                 RowRun rows, int scaleX, int scaleY, void* out, int pitch);

}  // namespace talvine
