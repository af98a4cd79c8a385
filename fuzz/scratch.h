// A scratch working folder for the fuzz targets that read files, on a
// memory file system where there is one (the site dialog syncs what it saves).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace talvine::fuzz {

inline void EnterScratchFolder(const char* target) {
  static bool entered = false;
  if (entered) return;
  entered = true;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
  const std::filesystem::path folder =
      base / ("talvine-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
}

}  // namespace talvine::fuzz
