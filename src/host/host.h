// The thin layer between the emulated machine and the computer it runs on:
// the real clock and the host's file system (POSIX). Nothing here knows the
// machine; the machine's devices call these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvine {

// This computer's local civil time now, seconds since 1970-01-01 00:00.
double HostLocalClockNow();
// This computer's local time minus universal time now, from its time zone
// (summer time included): hours, east positive.
float HostLocalUtcOffsetNow();

// Files by descriptor. Every call returns 0 or a positive errno value.
enum class HostOpenMode { Read, Truncate, Append };
int HostOpenFile(const std::string& path, HostOpenMode mode, int& fd);  // refuses folders
int HostReadSome(int fd, char* into, std::size_t size, std::size_t& got);  // got 0 at the end
int HostWriteAll(int fd, std::string_view bytes);  // ENOSPC when the disk takes nothing
int HostSync(int fd);                              // file systems without sync count as done
int HostClose(int fd);

}  // namespace talvine
