/*
 * Registers the game's invite link scheme for the current Windows user, without touching
 * machine-wide keys. The program path becomes registry script text, then UTF-16 bytes in a file in
 * the user data folder, which the system's reg tool is started to import. A marker file beside it
 * holds the path last registered, so an unchanged path ends early and a moved program registers
 * again.
 */
#include "scripts/net/invite_scheme.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "engine/core/os.h"
#include "engine/core/text.h"
#include "scripts/net/net_protocol.h"

namespace {

std::string with_backslashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Backslash is the escape character inside quoted .reg strings: C:\a must be written C:\\a.
std::string doubled_backslashes(std::string_view path) {
  std::string out;
  for (const char c : path) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

// Low byte first whatever the host's byte order: 0x041F becomes 1F 04.
void append_utf16le(std::string& out, char16_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

}  // namespace

// Expects backslashes already in the path. The escaped quotes around it keep a path with spaces
// one argument, and %1 receives the clicked link.
std::string InviteScheme::registry_text(std::string_view program_path) {
  const std::string p = doubled_backslashes(program_path);
  const std::string key =
      eng::sprintf("HKEY_CURRENT_USER\\Software\\Classes\\%s", NetProtocol::INVITE_SCHEME);
  const std::vector<std::string> lines{
      "Windows Registry Editor Version 5.00",
      "",
      "[" + key + "]",
      "@=\"URL:Korvane\"",
      "\"URL Protocol\"=\"\"",
      "",
      "[" + key + "\\DefaultIcon]",
      "@=\"\\\"" + p + "\\\",0\"",
      "",
      "[" + key + "\\shell\\open\\command]",
      "@=\"\\\"" + p + "\\\" \\\"%1\\\"\"",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string InviteScheme::registry_file_bytes(std::string_view program_path) {
  // The byte order mark, FF FE, announces little-endian UTF-16.
  std::string out = "\xFF\xFE";
  for (const char32_t c : eng::utf8_decode(registry_text(program_path))) {
    // Beyond 16 bits a character needs a surrogate pair: U+1F600 leaves 0xF600, giving D83D then
    // DE00.
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      append_utf16le(out, static_cast<char16_t>(0xD800 + (v >> 10)));
      append_utf16le(out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      append_utf16le(out, static_cast<char16_t>(c));
    }
  }
  return out;
}

bool InviteScheme::runs_from_build_tree(std::string_view executable_path) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(std::string(executable_path)).parent_path();
  while (!dir.empty()) {
    // With the error code, a folder that can't be examined counts as having no cache file instead
    // of throwing.
    if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return true;
    // A root folder is its own parent, so without this the climb would never end.
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  return false;
}

InviteScheme::Outcome InviteScheme::register_for_user(eng::OS& os) {
  if (os.get_name() != "Windows") return Outcome::NOT_WINDOWS;
  const std::string executable = os.get_executable_path();
  if (runs_from_build_tree(executable)) return Outcome::BUILD_TREE;
  const std::string program = with_backslashes(executable);

  const std::filesystem::path dir(os.get_user_data_dir());
  const std::filesystem::path marker = dir / std::string(MARKER_FILE);
  {
    std::ifstream in(marker, std::ios::binary);
    const std::string held{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.is_open() && held == program) return Outcome::ALREADY_REGISTERED;
  }

  const std::filesystem::path file = dir / std::string(REGISTRY_FILE);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return Outcome::NOT_WRITTEN;
    const std::string bytes = registry_file_bytes(program);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings buffered write errors to light before the import starts; the block then
    // closes the file for reg to read.
    if (!out.flush()) return Outcome::NOT_WRITTEN;
  }
  if (os.create_process("reg", {"import", with_backslashes(file.string())}) < 0) {
    return Outcome::NOT_STARTED;
  }
  // Written last, so a failed start leaves the old marker and the next call tries again.
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << program;
  return out ? Outcome::REGISTERED : Outcome::NOT_WRITTEN;
}
