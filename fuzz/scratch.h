// A scratch working folder for the fuzz targets that read files, on a
// memory file system where there is one (the site dialog syncs what it
// saves); removed when the fuzzer ends normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace talvine::fuzz {

inline std::filesystem::path& ScratchFolder() {
  static std::filesystem::path folder;
  return folder;
}

inline void EnterScratchFolder(const char* target) {
  if (!ScratchFolder().empty()) return;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
  ScratchFolder() = base / ("talvine-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(ScratchFolder());
  std::filesystem::current_path(ScratchFolder());
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(ScratchFolder(), error);
  });
}

}  // namespace talvine::fuzz
