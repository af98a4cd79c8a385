// Host files through POSIX calls: open, read, write all, sync, close.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host.h"

namespace talvine {

int HostOpenFile(const std::string& path, HostOpenMode mode, int& fd) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case HostOpenMode::Read: flags |= O_RDONLY; break;
    case HostOpenMode::Truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case HostOpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return errno ? errno : EIO;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return EISDIR;
  }
  return 0;
}

int HostReadSome(int fd, char* into, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, into, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    got = static_cast<std::size_t>(n);
    return 0;
  }
}

int HostWriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int HostSync(int fd) {
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

int HostClose(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace talvine
