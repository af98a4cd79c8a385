// Inside the host layer's Windows side: text between the program's UTF-8 and
// the UTF-16 of the Windows API.
#pragma once

#include <string>

namespace talvine {

// False when `utf8` is not valid UTF-8 (the Windows API would get another name).
bool HostWidePath(const std::string& utf8, std::wstring& wide);
// Unpaired surrogates become U+FFFD.
std::string HostUtf8(const std::wstring& wide);

}  // namespace talvine
