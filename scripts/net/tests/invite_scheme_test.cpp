/*
 * Runs invite scheme registration against a fake OS and checks what it leaves behind: a .reg file,
 * a started reg import process and a marker file holding the executable's path. Each test sets up
 * the OS, calls register_for_user and compares the outcome with those files and the recorded
 * processes. Order matters within a test, because the marker and the process list carry over
 * between calls.
 */
#include "scripts/net/invite_scheme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/os.h"

namespace {

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps the BOM and CRLF bytes intact for the golden comparison; a file that cannot
  // be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path golden(std::string_view name) {
  return std::filesystem::path(KORVANE_NET_TEST_DATA) / std::string(name);
}

struct Windows {
  eng::FakeOS os;
  std::filesystem::path dir;
  Windows() {
    os.set_name("Windows");
    os.set_executable_path("C:/Games/Korvane/korvane.exe");
    dir = os.get_user_data_dir();
  }
  std::string marker() const { return read_file(dir / "url_scheme.txt"); }
};

TEST(InviteScheme, RegistersOnceForAPlaceAndAgainWhenMoved) {
  Windows w;
  EXPECT_EQ(InviteScheme::register_for_user(w.os), InviteScheme::Outcome::REGISTERED);
  EXPECT_EQ(read_file(w.dir / "url_scheme.reg"), read_file(golden("url_scheme.reg")))
      << "BOM, UTF-16LE, CRLF, doubled backslashes";
  ASSERT_EQ(w.os.started_processes().size(), 1u);
  EXPECT_EQ(w.os.started_processes()[0].program, "reg");
  const std::string reg_path = (w.dir / "url_scheme.reg").string();
  std::string backslashed = reg_path;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  EXPECT_EQ(w.os.started_processes()[0].args, (std::vector<std::string>{"import", backslashed}));
  EXPECT_EQ(w.marker(), "C:\\Games\\Korvane\\korvane.exe") << "undoubled, no line end";

  // The marker still matches the executable's path, so the process count stays at 1; the move to
  // D: below raises it to 2.
  EXPECT_EQ(InviteScheme::register_for_user(w.os), InviteScheme::Outcome::ALREADY_REGISTERED);
  EXPECT_EQ(w.os.started_processes().size(), 1u);

  w.os.set_executable_path("D:/Spiele/Korvane 2/korvane.exe");
  EXPECT_EQ(InviteScheme::register_for_user(w.os), InviteScheme::Outcome::REGISTERED);
  EXPECT_EQ(w.os.started_processes().size(), 2u);
  EXPECT_EQ(w.marker(), "D:\\Spiele\\Korvane 2\\korvane.exe");
}

TEST(InviteScheme, AnImportThatCannotStartLeavesNoMarker) {
  Windows w;
  w.os.set_process_failure("not found");
  EXPECT_EQ(InviteScheme::register_for_user(w.os), InviteScheme::Outcome::NOT_STARTED);
  EXPECT_FALSE(std::filesystem::exists(w.dir / "url_scheme.txt"));
  // An empty message lets processes start again; with no marker left by the failed try, the same
  // path registers now.
  w.os.set_process_failure("");
  EXPECT_EQ(InviteScheme::register_for_user(w.os), InviteScheme::Outcome::REGISTERED)
      << "tried again at the next start";
}

TEST(InviteScheme, NothingOnLinuxOrFromTheBuildTree) {
  eng::FakeOS linux_os;
  linux_os.set_executable_path("C:/Games/Korvane/korvane.exe");
  EXPECT_EQ(InviteScheme::register_for_user(linux_os), InviteScheme::Outcome::NOT_WINDOWS);
  EXPECT_TRUE(std::filesystem::is_empty(linux_os.get_user_data_dir()));

  Windows w;
  const std::filesystem::path build = w.dir / "build";
  std::filesystem::create_directories(build / "apps" / "korvane");
  // The cache file lies two levels above the executable's folder, so the build tree has to be
  // recognised from a parent directory. The temporary stream closes at the end of this statement,
  // putting the file on disk before the call.
  std::ofstream(build / "CMakeCache.txt") << "# CMake\n";
  w.os.set_executable_path((build / "apps" / "korvane" / "korvane.exe").string());
  EXPECT_EQ(InviteScheme::register_for_user(w.os), InviteScheme::Outcome::BUILD_TREE);
  EXPECT_TRUE(w.os.started_processes().empty());
}

}  // namespace
