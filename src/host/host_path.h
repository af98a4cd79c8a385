// Paths between the program's UTF-8 and std::filesystem, whose own encoding
// is the host's: the same bytes on POSIX, UTF-16 on Windows (where a plain
// std::string would be read in the ANSI code page, which cannot hold every
// name).
#pragma once

#include <filesystem>
#include <string>

namespace talvine {

inline std::filesystem::path HostPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string HostPathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace talvine
