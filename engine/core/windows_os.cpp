// Built only for Windows (the MinGW-w64 check of the tests compiles it); see windows_os.h.

#include "engine/core/windows_os.h"

#ifndef _WIN32
#error "windows_os.cpp is the Windows form of the OS calls: build it for Windows only"
#endif

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace eng::windows {

namespace {

// Converts in two calls: the first, without a buffer, returns the length and the second fills the
// string. The explicit size keeps a terminator out of the count. Empty text leaves early because
// the API treats a zero length as an error.
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// For UTF-8 output the last two arguments, the default character and its flag, have to be null.
std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The text is copied before the system's buffer is released. With no message for the code, 5
  // would read "error 5".
  std::wstring text = n ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  return narrow(text);
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds
// blanks or quotes, backslashes doubled before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument must be quoted too, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows. One before a quote becomes three: two for
    // the backslash itself, one to escape the quote.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote comes next, so trailing backslashes are doubled to keep them from escaping
  // it.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::string os_name() { return "Windows"; }

std::string executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means truncation; a smaller one is the length without its
    // terminator.
    if (n < path.size()) {
      path.resize(n);
      return narrow(path);
    }
    path.resize(path.size() * 2);  // cut short: try a longer buffer
  }
}

std::string user_data_dir() {
  wchar_t* folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder))) {
    // The call's output pointer is to be freed on failure as well; null is accepted.
    CoTaskMemFree(folder);
    return {};
  }
  std::wstring dir = std::wstring(folder) + L"\\Korvane";
  CoTaskMemFree(folder);
  CreateDirectoryW(dir.c_str(), nullptr);  // already there is fine
  return narrow(dir);
}

std::int64_t create_process(const std::string& program, const std::vector<std::string>& args,
                            std::string* error) {
  std::wstring line;
  // No separate application name is passed, so Windows takes the program from the first token.
  // Quoting keeps a path with blanks whole.
  append_quoted(line, widen(program));
  for (const std::string& arg : args) {
    line += L' ';
    append_quoted(line, widen(arg));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The command line buffer may be written to by the call: a copy of our own.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info)) {
    if (error) *error = system_message(GetLastError());
    return -1;
  }
  // An id is an unsigned 32-bit value, so widening keeps it distinct from -1.
  const auto id = static_cast<std::int64_t>(info.dwProcessId);
  // Closing both handles avoids a leak and leaves the started process running.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);  // not waited for
  return id;
}

}  // namespace eng::windows
