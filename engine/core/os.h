#pragma once
// OS: the operating-system services the game uses, behind an interface so tests can fake
// them. Code reaches the current one through os():
//
//   if (os().has_feature("mobile")) ...
//   const std::string dir = os().get_user_data_dir();     // created on demand
//   for (const std::string& a : os().get_cmdline_user_args()) ...   // after "--"
//
// main() installs the real one:  LinuxOS real(argc, argv, /*dedicated_server_build=*/false);
//                                set_os(&real);
// and a test swaps in a fake:    FakeOS fake;  fake.set_features({"mobile"});
//                                OSOverride use(fake);
// Without set_os, os() is a real LinuxOS with no arguments.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The address of the page the program runs in, in a browser: the parts of its location
// ("https:", "example.org", "https://example.org:8443", "/play/", "?join=...").
struct PageLocation {
  std::string protocol;
  std::string hostname;
  std::string origin;
  std::string pathname;
  std::string search;
};

class OS {
 public:
  virtual ~OS() = default;

  // "Linux" or "Windows".
  virtual std::string get_name() const = 0;
  // The arguments after the program's name and before a "--" separator.
  virtual const std::vector<std::string>& get_cmdline_args() const = 0;
  // The arguments after the first "--" separator.
  virtual const std::vector<std::string>& get_cmdline_user_args() const = 0;
  // Feature tags: "pc", "linux", "mobile", "web", "web_android", "web_ios",
  // "dedicated_server" (see feature_tags.h).
  virtual bool has_feature(std::string_view tag) const = 0;
  virtual std::vector<std::string> get_features() const = 0;
  // The per-user data directory, created when missing: $XDG_DATA_HOME/korvane, else
  // ~/.local/share/korvane. A failure to create it surfaces when a file is written there.
  virtual std::string get_user_data_dir() = 0;
  virtual std::optional<std::string> get_environment(std::string_view name) const = 0;
  virtual std::string get_executable_path() const = 0;
  // Starts a program (looked up in PATH when it has no slash) with an argument vector and no
  // shell, without waiting for it. The process id, or -1 with the reason in *error.
  virtual std::int64_t create_process(const std::string& program,
                                      const std::vector<std::string>& args,
                                      std::string* error = nullptr) = 0;
  // The computer's IPv4 and IPv6 addresses in the order the system lists them (loopback
  // included).
  virtual std::vector<std::string> get_local_addresses() const = 0;
  // Monotonic microseconds since this OS object was made.
  virtual std::uint64_t get_ticks_usec() const = 0;
  std::uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }
  // The page's address when the program runs in a web page; empty everywhere else.
  virtual std::optional<PageLocation> get_page_location() const { return std::nullopt; }
};

OS& os();
// Installs the OS that os() returns (nullptr restores the default real one). Not owned.
void set_os(OS* os);

// Swaps in an OS for one scope (tests).
class OSOverride {
 public:
  explicit OSOverride(OS& replacement);
  ~OSOverride();
  OSOverride(const OSOverride&) = delete;
  OSOverride& operator=(const OSOverride&) = delete;

 private:
  OS* previous_;
};

// Splits a command line (without the program's name) at the first "--".
void split_cmdline(const std::vector<std::string>& all, std::vector<std::string>* args,
                   std::vector<std::string>* user_args);
// The data directory for an environment lookup: $XDG_DATA_HOME/korvane when XDG_DATA_HOME
// is an absolute path, else $HOME/.local/share/korvane; "" when neither is known.
std::string user_data_dir_from(const std::optional<std::string>& xdg_data_home,
                               const std::optional<std::string>& home);

class LinuxOS : public OS {
 public:
  LinuxOS() : LinuxOS(0, nullptr, false) {}
  LinuxOS(int argc, const char* const* argv, bool dedicated_server_build);

  std::string get_name() const override { return "Linux"; }
  const std::vector<std::string>& get_cmdline_args() const override { return args_; }
  const std::vector<std::string>& get_cmdline_user_args() const override { return user_args_; }
  bool has_feature(std::string_view tag) const override;
  std::vector<std::string> get_features() const override { return features_; }
  std::string get_user_data_dir() override;
  std::optional<std::string> get_environment(std::string_view name) const override;
  std::string get_executable_path() const override;
  std::int64_t create_process(const std::string& program, const std::vector<std::string>& args,
                              std::string* error = nullptr) override;
  std::vector<std::string> get_local_addresses() const override;
  std::uint64_t get_ticks_usec() const override;

 private:
  std::vector<std::string> args_;
  std::vector<std::string> user_args_;
  std::vector<std::string> features_;
  std::int64_t start_ns_;
};

// A scriptable OS for tests: every answer is a field set by the test; started processes
// are recorded instead of run.
class FakeOS : public OS {
 public:
  struct StartedProcess {
    std::string program;
    std::vector<std::string> args;
  };

  FakeOS();
  // Removes the default data directory (never one set by the test).
  ~FakeOS() override;

  void set_name(std::string name) { name_ = std::move(name); }
  // Takes a whole command line (without the program's name) and splits it at "--".
  void set_cmdline(const std::vector<std::string>& all) { split_cmdline(all, &args_, &user_args_); }
  void set_features(std::vector<std::string> features) { features_ = std::move(features); }
  void set_user_data_dir(std::string dir) {
    data_dir_ = std::move(dir);
    owns_data_dir_ = false;
  }
  void set_environment(const std::string& name, std::optional<std::string> value);
  void set_executable_path(std::string path) { exe_ = std::move(path); }
  void set_local_addresses(std::vector<std::string> addresses) {
    addresses_ = std::move(addresses);
  }
  void set_ticks_usec(std::uint64_t ticks) { ticks_ = ticks; }
  void set_page_location(std::optional<PageLocation> page) { page_ = std::move(page); }
  void advance_usec(std::uint64_t delta) { ticks_ += delta; }
  // Makes create_process fail with this reason (empty: succeed).
  void set_process_failure(std::string reason) { process_failure_ = std::move(reason); }
  const std::vector<StartedProcess>& started_processes() const { return started_; }

  std::string get_name() const override { return name_; }
  const std::vector<std::string>& get_cmdline_args() const override { return args_; }
  const std::vector<std::string>& get_cmdline_user_args() const override { return user_args_; }
  bool has_feature(std::string_view tag) const override;
  std::vector<std::string> get_features() const override { return features_; }
  // The directory set by the test (default: a fresh one under the system's temp directory),
  // created on demand like the real one.
  std::string get_user_data_dir() override;
  std::optional<std::string> get_environment(std::string_view name) const override;
  std::string get_executable_path() const override { return exe_; }
  std::int64_t create_process(const std::string& program, const std::vector<std::string>& args,
                              std::string* error = nullptr) override;
  std::vector<std::string> get_local_addresses() const override { return addresses_; }
  std::uint64_t get_ticks_usec() const override { return ticks_; }
  std::optional<PageLocation> get_page_location() const override { return page_; }

 private:
  std::string name_ = "Linux";
  std::vector<std::string> args_;
  std::vector<std::string> user_args_;
  std::vector<std::string> features_{"pc", "linux"};
  std::string data_dir_;
  bool owns_data_dir_ = true;
  std::map<std::string, std::string, std::less<>> env_;
  std::string exe_ = "/opt/korvane/korvane";
  std::vector<std::string> addresses_{"127.0.0.1", "::1"};
  std::uint64_t ticks_ = 0;
  std::string process_failure_;
  std::vector<StartedProcess> started_;
  std::optional<PageLocation> page_;
};

}  // namespace eng
