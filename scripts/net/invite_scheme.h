#pragma once
// InviteScheme: makes a click on a "korvane://join/..." link start this program on Windows,
// for the current user: a registry import file in the per-user data directory, handed to the
// system's `reg import`, and a marker file with the program's path, so that it is done again
// only when the program has moved. Plain code on the OS interface; it does nothing on any
// other system and nothing when the program runs from its build tree (a folder above the
// executable holds CMakeCache.txt: a developer's build should not claim the scheme).
//
//   InviteScheme::register_for_user(eng::os());   // Net, at every start of a client
//
// Nothing is reported: a file that cannot be written leaves no marker and is tried again at
// the next start. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace eng {
class OS;
}

class InviteScheme {
 public:
  InviteScheme() = delete;

  static constexpr std::string_view MARKER_FILE = "url_scheme.txt";
  static constexpr std::string_view REGISTRY_FILE = "url_scheme.reg";

  enum class Outcome : std::uint8_t {
    NOT_WINDOWS,
    BUILD_TREE,
    ALREADY_REGISTERED,  // the marker holds this program's path
    NOT_WRITTEN,         // the import file could not be written
    NOT_STARTED,         // `reg` could not be started
    REGISTERED,
  };

  static Outcome register_for_user(eng::OS& os);

  // The import file's text for a program path with backslashes (lines joined by CR LF).
  static std::string registry_text(std::string_view program_path);
  // The file as written: the UTF-16 little-endian byte-order mark, then the text in UTF-16LE.
  static std::string registry_file_bytes(std::string_view program_path);
  // A folder at or above the executable's holds a CMake cache.
  static bool runs_from_build_tree(std::string_view executable_path);
};
