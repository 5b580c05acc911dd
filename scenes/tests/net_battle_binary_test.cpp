// The client scene against the real korvane-server binary on a free loopback port, in real
// time: it joins the match on tarven, draws the nine bots, aims at them with the mouse and
// fires until the server judges a kill of the player's, reads that on the scoreboard, and
// hears the server stop.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "scenes/tests/net_battle.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The server binary with its standard output read as it comes; ended with the test.
class ServerProcess {
 public:
  explicit ServerProcess(std::uint16_t port) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      const std::string port_arg = "--port=" + std::to_string(port);
      ::execl(KORVANE_SERVER_BINARY, KORVANE_SERVER_BINARY, port_arg.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~ServerProcess() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_);
    pid_ = -1;
  }
  // Whether the server printed the pattern within the limit.
  bool wait_for(const std::regex& pattern, std::chrono::milliseconds limit = 30s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      char chunk[4096];
      ssize_t n;
      while ((n = ::read(out_, chunk, sizeof chunk)) > 0) text_.append(chunk, std::size_t(n));
      if (std::regex_search(text_, pattern)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  const std::string& text() const { return text_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

std::uint16_t free_port() {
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

TEST(NetBattleBinary, TheClientSceneJoinsTheServerBinaryFightsItsBotsAndHearsItStop) {
  const std::uint16_t port = free_port();
  ServerProcess process(port);
  ASSERT_TRUE(process.wait_for(std::regex("NetRoom «Тарвен»: сетка [0-9]+ полигонов")))
      << process.text();

  NetBattle b("ws://127.0.0.1:" + std::to_string(port));
  const eng::Dictionary reply = b.join("Алый");
  ASSERT_FALSE(reply.has("error")) << reply.get_string("error");
  EXPECT_EQ(reply.get_string("room"), "tarven");
  const int me = b.match->my_slot;
  ASSERT_TRUE(b.run_until([&] { return b.living_fighters().size() == 9; }, 10.0));

  // The server's verdicts on the player's claims come back as its hits and kills.
  int judged = 0;
  b.net->hit_seen.connect(b.match, [&](int, int attacker, double, bool, int, const eng::Vector3&) {
    judged += attacker == me ? 1 : 0;
  });
  NetGunner gunner(b);
  ASSERT_TRUE(b.run_until([&] { return b.match->kills >= 1; }, 90.0, [&] { gunner.step(); }))
      << "no kill judged in 90 s";
  gunner.stop();
  EXPECT_GT(judged, 0);
  b.match->toggle_scoreboard();
  ASSERT_TRUE(b.run_until(
      [&] {
        for (const NetFeed::Row& row : b.feed->scoreboard_rows())
          if (row.slot == me && row.kills >= 1) return true;
        return false;
      },
      5.0))
      << "the roster counts the kill";
  EXPECT_TRUE(b.feed->is_scoreboard_open());

  std::vector<std::string> lost;
  b.match->connection_lost.connect(b.match, [&](const std::string& r) { lost.push_back(r); });
  process.stop();
  ASSERT_TRUE(b.run_until([&] { return !lost.empty(); }, 10.0));
  EXPECT_EQ(lost.front(), "Связь с сервером потеряна");
  EXPECT_FALSE(b.match->active);
}

}  // namespace
