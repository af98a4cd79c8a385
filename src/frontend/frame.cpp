// Changed rows and their conversion to the window's pixels. Between two
// frames of an idle watch only the panel's clock rows change (28 of 350), so
// comparing one byte per pixel and converting only those rows keeps a
// frame's cost to a small part of a whole one.
#include "frontend/frame.h"

#include <algorithm>
#include <cstring>

namespace talvine {

std::vector<RowRun> TakeChangedRows(const ScreenAttributes& now,
                                    const std::array<std::uint8_t, 16>& palette,
                                    ShownFrame& shown) {
  std::vector<RowRun> runs;
  if (!shown.valid || palette != shown.palette) {
    shown.attributes = now;
    shown.palette = palette;
    shown.valid = true;
    runs.push_back({0, kScreenHeight});
    return runs;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* row = &now[static_cast<std::size_t>(y) * kScreenWidth];
    std::uint8_t* old = &shown.attributes[static_cast<std::size_t>(y) * kScreenWidth];
    if (std::memcmp(row, old, kScreenWidth) == 0) continue;
    std::memcpy(old, row, kScreenWidth);
    if (!runs.empty() && runs.back().end == y)
      runs.back().end = y + 1;
    else
      runs.push_back({y, y + 1});
  }
  return runs;
}

std::array<std::uint32_t, 16> PaletteWords(const std::array<std::uint8_t, 16>& palette) {
  std::array<std::uint32_t, 16> words{};
  for (int a = 0; a < 16; ++a) {
    const auto rgb = DisplayColourRgb(palette[static_cast<std::size_t>(a)]);
    words[static_cast<std::size_t>(a)] =
        std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
  }
  return words;
}

void ConvertRows(const ScreenAttributes& attributes, const std::array<std::uint32_t, 16>& words,
                 RowRun rows, int scaleX, int scaleY, void* out, int pitch) {
  auto* bytes = static_cast<std::uint8_t*>(out);
  const std::size_t rowBytes = static_cast<std::size_t>(kScreenWidth) * scaleX * 4;
  for (int y = rows.first; y < rows.end; ++y) {
    const std::uint8_t* in = &attributes[static_cast<std::size_t>(y) * kScreenWidth];
    auto* first = reinterpret_cast<std::uint32_t*>(bytes);
    std::uint32_t* word = first;
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint32_t colour = words[in[x] & 15];
      for (int k = 0; k < scaleX; ++k) *word++ = colour;
    }
    bytes += pitch;
    // The row's copies below it.
    for (int k = 1; k < scaleY; ++k, bytes += pitch) std::memcpy(bytes, first, rowBytes);
  }
}

}  // namespace talvine
