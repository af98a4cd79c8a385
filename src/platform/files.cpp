// Sequential text files by number, as the machine's interpreter keeps them:
// read item by item, written line by line with CR LF. A line written to a
// file reaches the disk (written and synced) before the call returns, so
// that nothing recorded is lost to a crash or a power cut.
#include <cerrno>

#include "host/host.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace talvine {

namespace {

OpenedFile& Slot(Platform& pc, int number) {
  if (number < 1 || number >= static_cast<int>(pc.files.files.size()))
    throw PlatformFailure("Bad file number");
  return pc.files.files[static_cast<std::size_t>(number)];
}

OpenedFile& OpenSlot(Platform& pc, int number, FileMode mode) {
  OpenedFile& f = Slot(pc, number);
  if (f.fd < 0) throw PlatformFailure("Bad file number");
  if ((mode == FileMode::Read) != (f.mode == FileMode::Read))
    throw PlatformFailure("Bad file mode: " + f.name);
  return f;
}

void FailOn(int error, const OpenedFile& f) {
  if (error != 0) throw PlatformFailure(FileErrorMessage(error, f.name));
}

// Writes what the line holds so far and makes it durable.
void Flush(OpenedFile& f) {
  if (f.buffer.empty()) return;
  FailOn(HostWriteAll(f.fd, f.buffer), f);
  f.buffer.clear();
  FailOn(HostSync(f.fd), f);
}

// Reads more of the file into the buffer; false at the end.
bool Fill(OpenedFile& f) {
  if (f.atEnd) return false;
  char chunk[4096];
  std::size_t got = 0;
  FailOn(HostReadSome(f.fd, chunk, sizeof chunk, got), f);
  if (got == 0) {
    f.atEnd = true;
    return false;
  }
  f.buffer.append(chunk, got);
  return true;
}

}  // namespace

std::string FileErrorMessage(int errorNumber, const std::string& name) {
  // The interpreter's own words for what went wrong.
  const char* words = "Device I/O error";
  switch (errorNumber) {
    case ENOENT: words = "File not found"; break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: words = "Bad file name"; break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: words = "Path/File access error"; break;
    case ENOSPC:
    case EDQUOT: words = "Disk full"; break;
    case EMFILE:
    case ENFILE: words = "Too many files"; break;
    default: break;
  }
  return std::string(words) + ": " + name;
}

int OpenFile(Platform& pc, int number, const std::string& name, FileMode mode,
             const std::string& shownName) {
  OpenedFile& f = Slot(pc, number);
  if (f.fd >= 0) return EBUSY;  // "File already open"
  // Names are code page 437, as the program keeps its texts; the host's file
  // system takes them as UTF-8. A NUL cannot be part of a host path.
  if (name.empty() || name.find('\0') != std::string::npos) return EINVAL;
  const std::string path = Cp437ToUtf8(name);
  const HostOpenMode hostMode = mode == FileMode::Read    ? HostOpenMode::Read
                               : mode == FileMode::Write ? HostOpenMode::Truncate
                                                         : HostOpenMode::Append;
  int fd = -1;
  if (const int error = HostOpenFile(path, hostMode, fd); error != 0) return error;
  f = OpenedFile{};
  f.fd = fd;
  f.mode = mode;
  f.name = shownName.empty() ? name : shownName;
  return 0;
}

void OpenFileOrFail(Platform& pc, int number, const std::string& name, FileMode mode) {
  const int code = OpenFile(pc, number, name, mode);
  if (code != 0) throw PlatformFailure(FileErrorMessage(code, name));
}

std::string ReadItem(Platform& pc, int number) {
  OpenedFile& f = OpenSlot(pc, number, FileMode::Read);
  // Blanks before the item are dropped; an empty line is an empty item.
  for (;;) {
    const std::size_t start = f.buffer.find_first_not_of(" \t");
    if (start != std::string::npos) {
      f.buffer.erase(0, start);
      break;
    }
    f.buffer.clear();
    if (!Fill(f)) throw PlatformFailure("Input past end of file: " + f.name);
  }
  // The item runs to a comma or a line end (or the end of the file).
  std::size_t end = 0;
  for (;;) {
    end = f.buffer.find_first_of(",\r\n", end);
    if (end != std::string::npos) break;
    end = f.buffer.size();
    if (!Fill(f)) break;
  }
  std::string item = f.buffer.substr(0, end);
  std::size_t next = end;
  if (next < f.buffer.size()) {
    // One separator is used up: a comma, or a line end (CR LF or LF).
    if (f.buffer[next] == '\r') {
      ++next;
      if (next == f.buffer.size()) Fill(f);
      if (next < f.buffer.size() && f.buffer[next] == '\n') ++next;
    } else {
      ++next;
    }
  }
  f.buffer.erase(0, next);
  while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
  return item;
}

void WriteFileText(Platform& pc, int number, std::string_view text, bool lineEnd) {
  OpenedFile& f = OpenSlot(pc, number, FileMode::Write);
  f.buffer.append(text);
  if (lineEnd) {
    f.buffer.append("\r\n");
    Flush(f);
  }
}

void CloseFile(Platform& pc, int number) {
  OpenedFile& f = Slot(pc, number);
  if (f.fd < 0) return;
  if (f.mode != FileMode::Read) {
    try {
      Flush(f);
    } catch (...) {
      HostClose(f.fd);
      f = OpenedFile{};
      throw;
    }
  }
  const int fd = f.fd;
  const std::string name = f.name;
  f = OpenedFile{};
  if (const int error = HostClose(fd); error != 0) throw PlatformFailure(FileErrorMessage(error, name));
}

void CloseAllFiles(Platform& pc) {
  for (int n = 1; n < static_cast<int>(pc.files.files.size()); ++n) CloseFile(pc, n);
}

}  // namespace talvine

