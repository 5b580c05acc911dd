/*
 * Answers process, environment and clock questions from the real system, or from stored values in
 * the test double. Callers go through os(), which reads one atomic pointer and falls back to a
 * lazily built static when it is null; set_os and the scoped override only swap that pointer. Both
 * implementations share the command-line splitter, the tag lookup and the directory creation, so a
 * fake behaves like the real one in those respects.
 */
#include "engine/core/os.h"

#include "engine/core/feature_tags.h"
#if defined(__EMSCRIPTEN__)
#include "engine/core/web_os.h"
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so that a child inherits this process's environment.
extern char** environ;

namespace eng {

namespace {

constexpr const char* kAppDir = "korvane";

// Null means nothing is installed. The release store in set_os pairs with the acquire load in
// os(), so a thread that sees the pointer also sees the object built before it was installed.
std::atomic<OS*> g_installed{nullptr};

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// An empty path passes straight through, so "" still tells the caller that no directory is known.
std::string ensure_dir(const std::string& dir) {
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);  // failure shows when a file is written
  }
  return dir;
}

bool contains(const std::vector<std::string>& list, std::string_view tag) {
  return std::find(list.begin(), list.end(), tag) != list.end();
}

}  // namespace

OS& os() {
  if (OS* installed = g_installed.load(std::memory_order_acquire)) return *installed;
#if defined(__EMSCRIPTEN__)
  static WebOS fallback;
#else
  // Built on the first call that finds nothing installed, so its tick count starts then and not at
  // program start.
  static LinuxOS fallback;
#endif
  return fallback;
}

void set_os(OS* os) { g_installed.store(os, std::memory_order_release); }

OSOverride::OSOverride(OS& replacement) : previous_(g_installed.load()) { set_os(&replacement); }

// Puts back whatever was installed before, so overrides nest as long as they end in reverse order
// of creation.
OSOverride::~OSOverride() { set_os(previous_); }

void split_cmdline(const std::vector<std::string>& all, std::vector<std::string>* args,
                   std::vector<std::string>* user_args) {
  args->clear();
  user_args->clear();
  // Only the first separator counts, and it is dropped: {"-v", "--", "x", "--", "y"} gives args
  // {"-v"} and user args {"x", "--", "y"}. The outputs are cleared before the input is read, so
  // neither may be the same vector as all.
  const auto sep = std::find(all.begin(), all.end(), "--");
  args->assign(all.begin(), sep);
  if (sep != all.end()) user_args->assign(sep + 1, all.end());
}

std::string user_data_dir_from(const std::optional<std::string>& xdg_data_home,
                               const std::optional<std::string>& home) {
  // XDG base directories must be absolute: a relative one is ignored.
  if (xdg_data_home && !xdg_data_home->empty() && xdg_data_home->front() == '/') {
    return (std::filesystem::path(*xdg_data_home) / kAppDir).string();
  }
  if (home && !home->empty()) {
    return (std::filesystem::path(*home) / ".local" / "share" / kAppDir).string();
  }
  return "";
}

// ---------------------------------------------------------------------------------------
// LinuxOS

LinuxOS::LinuxOS(int argc, const char* const* argv, bool dedicated_server_build)
    : start_ns_(steady_ns()) {
  std::vector<std::string> all;
  // Starts at 1 to skip the program's name; with argc 0 the loop never touches argv, which may
  // then be null.
  for (int i = 1; i < argc; ++i) all.emplace_back(argv[i]);
  split_cmdline(all, &args_, &user_args_);
  // The tags are derived from the whole list, including what follows "--".
  features_ = feature_tags(all, dedicated_server_build);
}

bool LinuxOS::has_feature(std::string_view tag) const { return contains(features_, tag); }

std::string LinuxOS::get_user_data_dir() {
  return ensure_dir(user_data_dir_from(get_environment("XDG_DATA_HOME"), get_environment("HOME")));
}

std::optional<std::string> LinuxOS::get_environment(std::string_view name) const {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy. A
  // variable set to nothing yields "", not nullopt.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string LinuxOS::get_executable_path() const {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::int64_t LinuxOS::create_process(const std::string& program,
                                     const std::vector<std::string>& args, std::string* error) {
  // The array borrows the strings' buffers, so program and args must stay unchanged until the
  // spawn returns. It needs the program as element 0 and a null at the end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so the message comes from rc and not from errno.
  if (rc != 0) {
    if (error) *error = program + ": " + std::strerror(rc);
    return -1;
  }
  // Not waited for by the caller; reap it in the background so it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait before the child ends, so EINTR retries. The thread holds
    // only a copy of pid and can outlive this object.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

std::vector<std::string> LinuxOS::get_local_addresses() const {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (const ifaddrs* it = list; it; it = it->ifa_next) {
    // An interface without an address is listed with a null pointer.
    if (!it->ifa_addr) continue;
    char buf[INET6_ADDRSTRLEN] = {};
    const int family = it->ifa_addr->sa_family;
    const void* addr = nullptr;
    if (family == AF_INET) {
      addr = &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
    } else if (family == AF_INET6) {
      addr = &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr;
    } else {
      continue;
    }
    // The buffer is sized for the longer IPv6 text and so fits both families. An address found on
    // several interfaces is kept once.
    if (::inet_ntop(family, addr, buf, sizeof buf) && !contains(out, buf)) out.emplace_back(buf);
  }
  ::freeifaddrs(list);
  return out;
}

std::uint64_t LinuxOS::get_ticks_usec() const {
  return static_cast<std::uint64_t>((steady_ns() - start_ns_) / 1000);
}

// ---------------------------------------------------------------------------------------
// FakeOS

FakeOS::FakeOS() {
  static std::atomic<int> counter{0};
  // The process id separates concurrent test runs and the counter separates fakes within one run.
  // Only the path is made here; the directory appears on the first get_user_data_dir().
  data_dir_ = (std::filesystem::temp_directory_path() /
               ("korvane_fake_os_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                  .string();
}

FakeOS::~FakeOS() {
  if (owns_data_dir_) {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(data_dir_, ec);
  }
}

bool FakeOS::has_feature(std::string_view tag) const { return contains(features_, tag); }

std::string FakeOS::get_user_data_dir() { return ensure_dir(data_dir_); }

void FakeOS::set_environment(const std::string& name, std::optional<std::string> value) {
  if (value) {
    env_[name] = std::move(*value);
  } else {
    env_.erase(name);
  }
}

std::optional<std::string> FakeOS::get_environment(std::string_view name) const {
  const auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

std::int64_t FakeOS::create_process(const std::string& program,
                                    const std::vector<std::string>& args, std::string* error) {
  // A scripted failure is not recorded in started_.
  if (!process_failure_.empty()) {
    if (error) *error = process_failure_;
    return -1;
  }
  started_.push_back({program, args});
  // The size is taken after the push, so the first fake id is 1001.
  return 1000 + static_cast<std::int64_t>(started_.size());
}

}  // namespace eng
