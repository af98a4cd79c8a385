// The report's output files on the host's file system: POSIX
// (output_files_posix.cpp) or Windows (output_files_win.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace talvine::report {

// The new output is written in TARGET.partial-XXXXXX beside the target, the
// X's replaced by letters and digits that make a new name.
constexpr const char* kPartialSuffix = ".partial-XXXXXX";

// A file's identity on its disk: device and inode, or volume and file index.
struct FileId {
  std::uint64_t volume = 0, file = 0;
  bool operator==(const FileId&) const = default;
};
// False when the file cannot be looked at; `ofLink`: a link's own identity.
bool FileIdentity(const std::filesystem::path& path, bool ofLink, FileId& id);

// A new file: created here and now, never an existing name nor a link.
// Throws std::runtime_error when it cannot be written whole.
void WriteText(const std::filesystem::path& path, const std::string& text);

// Fills a new folder beside `target` through `fill`, then puts it in the
// target's place (the old folder goes). Throws std::runtime_error.
void ReplaceFolder(const std::filesystem::path& target,
                   const std::function<void(const std::filesystem::path&)>& fill);

}  // namespace talvine::report
