// PNG files: 8-bit RGB pixels written with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvine {

// Writes `width` × `height` RGB pixels (3 bytes each, rows top down) as a PNG
// file; false when the size does not match or the file cannot be written.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgb,
              int width, int height);

}  // namespace talvine
