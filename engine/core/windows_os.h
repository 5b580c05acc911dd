#pragma once
// The Windows form of the OS calls the invite-scheme registration stands on: the system's
// name, the executable's path, the per-user data directory and starting a program without
// waiting. There is no Windows build yet: windows_os.cpp is compiled by the MinGW-w64 check
// of the test run (windows_os_compiles) so that it cannot rot unseen; a Windows build's OS
// answers those four calls with these.
//
// Paths and texts are UTF-8; the system's wide strings are converted at the boundary.

#include <cstdint>
#include <string>
#include <vector>

namespace eng::windows {

// "Windows".
std::string os_name();
// The running program's full path (backslashes, as the system gives it).
std::string executable_path();
// %APPDATA%\Korvane, created when missing; "" when the system knows no such folder.
std::string user_data_dir();
// Starts `program` (searched along PATH when it has no folder) with `args`, each quoted as
// the C runtime splits them again, without a console window and without waiting. The process
// id, or -1 with the system's reason in *error.
std::int64_t create_process(const std::string& program, const std::vector<std::string>& args,
                            std::string* error = nullptr);

}  // namespace eng::windows
