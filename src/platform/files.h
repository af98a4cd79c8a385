// Sequential text files by number (1–15). Lines end CR LF; every line
// written reaches the disk (flushed and synced) before the call returns.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace talvine {

struct Platform;

enum class FileMode { Read, Write, Append };

struct OpenedFile {
  int fd = -1;
  FileMode mode = FileMode::Read;
  std::string name;
  std::string buffer;     // read: what is not consumed yet; write: the line so far
  bool atEnd = false;     // read: nothing more in the file
};

struct FileTable {
  std::array<OpenedFile, 16> files;
};

// 0 when opened; otherwise a nonzero error number (nothing is opened).
// `shownName`, when given, is the name the machine's messages use for the
// file (a file found in another folder keeps the name the observer knows).
int OpenFile(Platform& pc, int number, const std::string& name, FileMode mode,
             const std::string& shownName = {});
// The same, failing with the machine's message when the open fails.
void OpenFileOrFail(Platform& pc, int number, const std::string& name, FileMode mode);
// The next item: up to a comma or a line end, outer blanks dropped.
// Past the end: fails with "Input past end of file: NAME".
std::string ReadItem(Platform& pc, int number);
void WriteFileText(Platform& pc, int number, std::string_view text, bool lineEnd = false);
void CloseFile(Platform& pc, int number);  // closing an unopened number is harmless
void CloseAllFiles(Platform& pc);

// The machine's own words for a failed file service.
std::string FileErrorMessage(int errorNumber, const std::string& name);

}  // namespace talvine
