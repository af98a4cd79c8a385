// talvine-watch.exe, what the Start menu's entry runs on Windows: starts a
// watch in the observer's Documents\Météores folder (made when missing),
// with talvine.exe from the same folder as this program, and no console.
#include <string>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {

// The folder of the observer's site file and logs, in Documents.
constexpr const wchar_t* kWatchFolder = L"Météores";
constexpr const wchar_t* kProgram = L"talvine.exe";

void Complain(const std::wstring& what) {
  ::MessageBoxW(nullptr, what.c_str(), L"TALVINE", MB_OK | MB_ICONERROR);
}

// The folder of this launcher, with its final backslash.
std::wstring OwnFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  PWSTR documents = nullptr;
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &documents))) {
    Complain(L"The Documents folder cannot be found.");
    return 1;
  }
  const std::wstring folder = std::wstring(documents) + L"\\" + kWatchFolder;
  ::CoTaskMemFree(documents);
  if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    Complain(L"The folder " + folder + L" cannot be made.");
    return 1;
  }
  const std::wstring program = OwnFolder() + kProgram;
  // Quoted: both paths may hold spaces.
  std::wstring commandLine = L"\"" + program + L"\" --dir \"" + folder + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, folder.c_str(), &startup, &process)) {
    Complain(L"TALVINE cannot be started: " + program);
    return 1;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}
