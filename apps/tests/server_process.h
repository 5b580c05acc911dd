#pragma once
// A server binary (KORVANE_SERVER_BINARY unless another is named) as a child process, its
// standard output and error read as they come, stopped (SIGTERM, then SIGKILL) when the
// object goes.
//
//   const std::uint16_t port = server_test::free_port();
//   server_test::ServerProcess server({"--port=" + std::to_string(port)}, KORVANE_SERVER_BINARY);
//   ASSERT_TRUE(server.wait_for_output("запущен"));

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace server_test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A child process with its standard output and error read as they come.
class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& args,
                         const char* binary = KORVANE_SERVER_BINARY,
                         const std::vector<std::pair<std::string, std::string>>& env = {}) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(binary)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(binary, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    ::fcntl(err_, F_SETFL, O_NONBLOCK);
  }
  ~ServerProcess() {
    if (!exit_code_) {
      // A server that does not end on SIGTERM must not hold the test: killed after 5 s.
      ::kill(pid_, SIGTERM);
      if (!wait_exit(5s)) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
      }
    }
    ::close(out_);
    ::close(err_);
  }

  void read() {
    for (auto [fd, into] : {std::pair{out_, &stdout_}, std::pair{err_, &stderr_}}) {
      char chunk[4096];
      ssize_t n;
      while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        into->append(chunk, static_cast<std::size_t>(n));
    }
  }
  bool wait_for_output(std::string_view fragment, std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      read();
      if (stdout_.find(fragment) != std::string::npos) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // The exit code once the process has ended by itself within the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (!exit_code_ && Clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(5ms);
    }
    read();
    return exit_code_;
  }
  const std::string& out() const { return stdout_; }
  const std::string& err() const { return stderr_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string stdout_;
  std::string stderr_;
  std::optional<int> exit_code_;
};

inline std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace server_test
