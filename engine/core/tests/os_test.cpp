/*
 * Exercises the operating system layer twice: through LinuxOS against the real process,
 * environment and file system, and through FakeOS, which answers with what a test has set. The
 * real tests change global state such as environment variables and temporary files, so they put
 * back or remove what later tests could trip over. FakeOS is installed through OSOverride, which
 * redirects os() for the length of a scope.
 */
#include "engine/core/os.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace eng {
namespace {

namespace fs = std::filesystem;

TEST(OS, CommandLineSplitsAtTheFirstSeparator) {
  const char* argv[] = {"korvane", "--server", "--port=9000", "--", "korvane://join/X", "--", "y"};
  // The count of 7 includes the program name, which is in neither list. The first "--" divides
  // engine arguments from user arguments and is dropped; the second one is passed on as a user
  // argument.
  LinuxOS real(7, argv, false);
  EXPECT_EQ(real.get_cmdline_args(), (std::vector<std::string>{"--server", "--port=9000"}));
  EXPECT_EQ(real.get_cmdline_user_args(),
            (std::vector<std::string>{"korvane://join/X", "--", "y"}));
  EXPECT_TRUE(real.has_feature("pc"));
  EXPECT_FALSE(real.has_feature("dedicated_server"));

  const char* server_argv[] = {"korvane-server", "--feature-tags=mobile"};
  // The last argument marks a dedicated server and replaces the "pc" feature. Tags from
  // --feature-tags come on top of that.
  LinuxOS server(2, server_argv, true);
  EXPECT_TRUE(server.has_feature("dedicated_server"));
  EXPECT_TRUE(server.has_feature("mobile"));
  EXPECT_FALSE(server.has_feature("pc"));
}

TEST(OS, UserDataDirFollowsXdgThenHome) {
  EXPECT_EQ(user_data_dir_from("/data", "/home/u"), "/data/korvane");
  // The first argument counts if it is an absolute path. Unset, empty or relative, it gives way to
  // .local/share under the home directory, and with no home either the result is empty.
  EXPECT_EQ(user_data_dir_from(std::nullopt, "/home/u"), "/home/u/.local/share/korvane");
  EXPECT_EQ(user_data_dir_from("", "/home/u"), "/home/u/.local/share/korvane");
  EXPECT_EQ(user_data_dir_from("relative/path", "/home/u"), "/home/u/.local/share/korvane");
  EXPECT_EQ(user_data_dir_from(std::nullopt, std::nullopt), "");
}

TEST(OS, RealDataDirIsCreatedOnDemand) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path base = fs::temp_directory_path() / ("korvane_os_" + std::to_string(::getpid()));
  fs::remove_all(base);
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate what getenv returned. Afterwards `old`
  // serves just to tell whether the variable was set at all, so that an unset one is unset again.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", base.c_str(), 1);
  LinuxOS real;
  // Asking for the path is what creates the directory; `base` was removed above.
  const std::string dir = real.get_user_data_dir();
  EXPECT_EQ(dir, (base / "korvane").string());
  EXPECT_TRUE(fs::is_directory(dir));
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  fs::remove_all(base);
}

TEST(OS, RealServices) {
  LinuxOS real;
  EXPECT_TRUE(fs::exists(real.get_executable_path()));
  EXPECT_EQ(real.get_environment("KORVANE_SURELY_UNSET_VARIABLE"), std::nullopt);
  ::setenv("KORVANE_OS_TEST", "значение", 1);
  EXPECT_EQ(real.get_environment("KORVANE_OS_TEST"), "значение");
  const auto addresses = real.get_local_addresses();
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
  const std::uint64_t t0 = real.get_ticks_usec();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // sleep_for waits at least the time given, so 2 ms can't show up as fewer than 2000 µs. There is
  // no upper limit, since a busy machine may sleep longer.
  EXPECT_GE(real.get_ticks_usec() - t0, 2000u);

  // A process gets its arguments verbatim (no shell): the file name holds a blank and a quote.
  const fs::path marker =
      fs::temp_directory_path() / ("korvane os \"marker\" " + std::to_string(::getpid()));
  fs::remove(marker);
  std::string error;
  EXPECT_GT(real.create_process("touch", {marker.string()}, &error), 0) << error;
  // The child process runs on its own, so the file may appear later. This waits up to 200 times 10
  // ms, about two seconds.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(marker));
  fs::remove(marker);
  EXPECT_EQ(real.create_process("korvane-no-such-program", {}, &error), -1);
  EXPECT_NE(error.find("korvane-no-such-program"), std::string::npos);
}

TEST(OS, FakeAnswersWhatTheTestSetAndOverrideRestores) {
  OS* const before = &os();
  // Declared outside the block so that the path can still be checked once the fake is gone.
  std::string dir;
  {
    FakeOS fake;
    fake.set_cmdline({"--port=1", "--", "invite"});
    fake.set_features({"mobile", "web_android"});
    fake.set_environment("HOME", "/home/test");
    fake.set_process_failure("");
    // Declared after the fake and therefore destroyed before it, so os() never refers to a dead
    // object.
    OSOverride use(fake);
    EXPECT_EQ(&os(), &fake);
    EXPECT_EQ(os().get_cmdline_args(), (std::vector<std::string>{"--port=1"}));
    EXPECT_EQ(os().get_cmdline_user_args(), (std::vector<std::string>{"invite"}));
    EXPECT_TRUE(os().has_feature("web_android"));
    EXPECT_FALSE(os().has_feature("pc"));
    EXPECT_EQ(os().get_environment("HOME"), "/home/test");
    dir = os().get_user_data_dir();
    EXPECT_TRUE(fs::is_directory(dir));
    // The fake reports a positive process id and records the call with its arguments.
    EXPECT_GT(os().create_process("reg", {"import", "C:\\x.reg"}), 0);
    // Stops the test here if nothing was recorded, as the next line reads element 0.
    ASSERT_EQ(fake.started_processes().size(), 1u);
    EXPECT_EQ(fake.started_processes()[0].args, (std::vector<std::string>{"import", "C:\\x.reg"}));
    fake.set_process_failure("denied");
    std::string error;
    EXPECT_EQ(os().create_process("reg", {}, &error), -1);
    EXPECT_EQ(error, "denied");
  }
  EXPECT_EQ(&os(), before);
  EXPECT_FALSE(fs::exists(dir));  // the fake's own directory is cleaned up
}

}  // namespace
}  // namespace eng
