// The dedicated server binary's match rooms as a player meets them: the real korvane-server on
// a free port prints a room code in its banner, and the game's Net joins by that code and plays
// for a few seconds: states go up, snapshots come down, nothing is corrected.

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

#include "scripts/net/net.h"
#include "scripts/net/tests/net_test_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using eng::Dictionary;
using eng::Vector3;

// The server binary with its standard output read as it comes; ended with the test.
class Server {
 public:
  // Forks and runs the server with its standard output going into a pipe; standard error stays the
  // test's own. The parent closes its copy of the write end, so that end of file can arrive once
  // the server is gone, and makes the read end non-blocking, without which wait_for could hang
  // past its limit.
  explicit Server(std::uint16_t port) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    // In the child, exec replaces the whole process. If it fails, _exit leaves at once with 127,
    // without running the test program's exit handlers in the copy.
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
  // Waits for the child after the signal, so no zombie process is left behind.
  ~Server() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_);
  }
  // The first match of the pattern in what the server printed, within the limit; "" for none.
  std::string wait_for(const std::regex& pattern, std::chrono::milliseconds limit = 20s) {
    const auto end = Clock::now() + limit;
    std::smatch found;
    while (Clock::now() < end) {
      // Reads until the pipe is empty for now. A letter split between two chunks is whole again in
      // text_, where the search takes place.
      char chunk[4096];
      ssize_t n;
      while ((n = ::read(out_, chunk, sizeof chunk)) > 0) text_.append(chunk, std::size_t(n));
      // Searches everything printed so far, so a line that came during an earlier wait still
      // matches. A pattern with a group gives the group, such as the room code alone; one without
      // gives the whole match.
      if (std::regex_search(text_, found, pattern)) return found.size() > 1 ? found[1] : found[0];
      std::this_thread::sleep_for(5ms);
    }
    return {};
  }
  const std::string& text() const { return text_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

// Binding to port 0 lets the system pick a free port, getsockname tells which, and closing the
// socket releases it for the server to bind.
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

TEST(RoomBinary, APlayerJoinsByTheBannersCodeAndTradesStatesAndSnapshots) {
  const std::uint16_t port = free_port();
  Server server(port);
  const std::string code =
      server.wait_for(std::regex("  Тарвен — код (TRV-[0-9A-Z]{4}), приглашение: korvane://join/"));
  ASSERT_FALSE(code.empty()) << server.text();
  ASSERT_FALSE(server.wait_for(std::regex("NetRoom «Тарвен»: сетка [0-9]+ полигонов")).empty())
      << server.text();

  eng::test::NetTree game;
  game.tree.use_real_clock(true);
  Net& net = *game.net;
  int snapshots = 0;
  std::optional<NetProtocol::Snapshot> last;
  int corrections = 0;
  // Both handlers are connected before the network is, so that no early snapshot or correction is
  // missed. The snapshot is copied, because it is looked at long after the handler returns.
  net.snapshot_received.connect([&](const NetProtocol::Snapshot& s) {
    ++snapshots;
    last = s;
  });
  net.corrected.connect([&](const Vector3&) { ++corrections; });
  auto last_step = Clock::now();
  // Advances the tree by the time really passed since the last step, since the server on the other
  // side runs on the real clock.
  const auto step = [&] {
    const auto now = Clock::now();
    game.tree.step(std::chrono::duration<double>(now - last_step).count());
    last_step = now;
    std::this_thread::sleep_for(2ms);
  };
  const auto run_until = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) step();
    // Asked once more after the loop, so a condition met by the very last step counts even if the
    // limit has passed.
    return done();
  };

  net.connect_to("ws://127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(run_until([&] { return net.status() == LobbyNetwork::Status::ONLINE; }, 10s));
  eng::Task<Dictionary> request = net.request_join(code, "Игрок", "field", {}, 1);
  // The reply arrives only while the tree is stepped, so the request is polled here and its result
  // taken once it is done.
  ASSERT_TRUE(run_until([&] { return request.is_done(); }, 10s));
  const Dictionary reply = request.result();
  ASSERT_FALSE(reply.has("error")) << reply.get_string("error");
  EXPECT_EQ(reply.get_string("code"), code);
  EXPECT_EQ(reply.get_string("room"), "tarven");
  const Vector3 at = reply.get("position").get_vector3();

  // Three seconds of play, standing at the spawn and turning.
  const auto start = Clock::now();
  // Snapshots that came while joining are left out of the rate measured below.
  const int before = snapshots;
  double yaw = 0.0;
  // Set a second back, so the first state goes out in the first pass.
  auto sent = Clock::now() - 1s;
  while (Clock::now() - start < 3s) {
    if (Clock::now() - sent >= 33ms) {
      sent = Clock::now();
      yaw += 0.05;
      // The position stays where the server put the player and only the yaw changes, which gives
      // the server nothing to correct.
      net.send_state(NetProtocol::pack_state(Net::clock(), at, Vector3(0.0f), yaw, 0.0,
                                             NetProtocol::F_ALIVE, NetProtocol::pack_action(0)));
    }
    step();
  }
  // Three seconds at about 30 a second make some 90 snapshots; the bounds leave room for timing on
  // a busy machine.
  EXPECT_GT(snapshots - before, 75) << "about 30 snapshots a second";
  EXPECT_LT(snapshots - before, 100);
  EXPECT_EQ(corrections, 0);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->fighters.size(), 10u);
  const NetProtocol::SnapshotFighter* own = last->fighter(net.slot());
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->flags & NetProtocol::F_HUMAN);
  EXPECT_LT(glm::distance(own->pos, at), 0.01f);
  // About 90 states of 0.05 turn the player by some 4.5 radians. The newest snapshot trails the
  // last state sent, and 0.3 allows for six such steps.
  EXPECT_NEAR(own->yaw, std::fmod(yaw, eng::TAU), 0.3) << "the server took the turning states";
  // The seat was a bot's before the join: ten fighters are there throughout, and the log counts
  // one of them as a live player.
  EXPECT_FALSE(server
                   .wait_for(std::regex("NetRoom «Тарвен»: игрок Игрок \\(peer [0-9]+\\) занял "
                                        "место [0-9] вместо \\[БОТ\\] .+ — живых 1 из 10\\."))
                   .empty())
      << server.text();
}

}  // namespace
