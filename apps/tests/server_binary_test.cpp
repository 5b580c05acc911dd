// The dedicated server as a player's game and an operator meet it: the real binary on a free
// port, the game's Net in a test tree, and misbehaving peers beside them.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/tests/server_process.h"
#include "engine/core/text.h"
#include "engine/net/tests/raw_websocket.h"
#include "scripts/net/net.h"
#include "scripts/net/tests/net_recorder.h"
#include "scripts/net/tests/net_test_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using eng::Dictionary;
using eng::SERVER_PEER_ID;
using Status = LobbyNetwork::Status;

using server_test::free_port;
using server_test::ServerProcess;

// Real time for every tree and end: the binary runs on the real clock.
class RealWorld {
 public:
  // Keeps only a pointer, so the tree must still exist whenever the world is stepped.
  void add(eng::SceneTree& tree) {
    tree.use_real_clock(true);
    trees_.push_back(&tree);
  }
  void add(eng::test::ScriptedEnd& end) { ends_.push_back(&end); }
  // The condition is checked before the clock and before each step, so one that already holds
  // returns at once without stepping. False means the limit ran out first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > end) return false;
      step();
    }
    return true;
  }
  void step() {
    const auto now = Clock::now();
    // One delta for all trees. The first step covers the time since this object was made, which in
    // the fixture below includes the server's start.
    const double delta = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    for (eng::SceneTree* t : trees_) t->step(delta);
    // A scripted end has no tree to drive it, so its messages and its disconnect signal come only
    // from this poll.
    for (eng::test::ScriptedEnd* e : ends_) e->rpc.poll();
    std::this_thread::sleep_for(2ms);
  }

 private:
  std::vector<eng::SceneTree*> trees_;
  std::vector<eng::test::ScriptedEnd*> ends_;
  Clock::time_point last_ = Clock::now();
};

// Gives each test its own server on its own port. The server is declared before the world and so
// outlives it, and a test's local game is gone before either.
class ServerBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    port = free_port();
    // An optional, because the port is not known until SetUp; the process is stopped when the
    // fixture goes.
    server.emplace(std::vector<std::string>{"--port=" + std::to_string(port)});
    // The banner is the sign that the port is open. Connecting earlier could be refused, and a
    // failed assertion here keeps the test body from running.
    ASSERT_TRUE(server->wait_for_output("запущен")) << server->out() << server->err();
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port); }

  std::uint16_t port = 0;
  std::optional<ServerProcess> server;
  RealWorld world;
};

TEST_F(ServerBinary, PrintsItsBannerAndWelcomesTheGamesNet) {
  EXPECT_NE(server->out().find(eng::sprintf(
                "Сервер «Тарвен» v4 запущен: ws://0.0.0.0:%d, режим 5 на 5, карты: Тарвен, "
                "Склады, до 16 матчей.",
                port)),
            std::string::npos)
      << server->out();
  eng::test::NetTree game;
  world.add(game.tree);
  game.net->connect_to(url());
  // The server's welcome has arrived once online() holds something; the rooms are read from it
  // below.
  ASSERT_TRUE(world.run_until([&] { return !game.net->online().empty(); }));
  EXPECT_EQ(game.net->status(), Status::ONLINE);
  const eng::Variant* found = game.net->online().find("rooms");
  ASSERT_NE(found, nullptr);
  const auto* rooms = found->get_if<Dictionary>();
  ASSERT_NE(rooms, nullptr);
  EXPECT_TRUE(rooms->has("tarven"));
  EXPECT_TRUE(rooms->has("warehouse"));
  EXPECT_EQ(rooms->find("tarven")->get_if<Dictionary>()->get_string("title"), "Тарвен");
  // The value is negative until a first ping has been answered, so this waits for a full round
  // trip.
  ASSERT_TRUE(world.run_until([&] { return game.net->ping_ms() >= 0; }));
  EXPECT_TRUE(server->wait_for_output("Подключился клиент 2 — онлайн 1."));
}

TEST_F(ServerBinary, AnOldVersionIsRefusedAndCutHalfASecondLater) {
  eng::test::ScriptedEnd old;
  world.add(old);
  ASSERT_TRUE(old.connect(port));
  // The hello may go out only after the connection has opened.
  ASSERT_TRUE(world.run_until([&] { return old.rpc.transport().is_open(SERVER_PEER_ID); }));
  bool cut = false;
  Clock::time_point cut_at;
  // The time is taken inside the handler, during the poll that notices the cut, and not after the
  // wait below has returned.
  old.rpc.server_disconnected.connect(nullptr, [&](const std::string&) {
    cut = true;
    cut_at = Clock::now();
  });
  // Announces version 3 to a server of version 4. Both numbers come back in the refusal text.
  old.rpc.send(SERVER_PEER_ID, "c_hello", std::int64_t{3});
  ASSERT_TRUE(world.run_until([&] { return old.recorder.count("s_rejected") == 1; }));
  const auto refused_at = Clock::now();
  EXPECT_EQ(*old.recorder.find("s_rejected")->args[0].get_if<std::string>(),
            "Версия игры (3) не совпадает с сервером (4) — обновите игру");
  ASSERT_TRUE(world.run_until([&] { return cut; }));
  const double after = std::chrono::duration<double>(cut_at - refused_at).count();
  // Both moments are seen by polling, so the half second is given a margin on each side. The lower
  // bound matters as well: the peer has to have time to read why it was refused before the line
  // closes.
  EXPECT_GT(after, 0.35);
  EXPECT_LT(after, 0.9);
}

TEST_F(ServerBinary, ASecondServerOnThePortSaysSoAndEndsWithOne) {
  // The fixture's server already holds this port, so the second one cannot open it and has to end
  // by itself.
  ServerProcess second({"--port=" + std::to_string(port)});
  // wait_exit reads both pipes once more after the end, so the last lines are there for the checks
  // below.
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_NE(
      second.out().find(eng::sprintf("Сервер не запущен: порт %d занят или недоступен.", port)),
      std::string::npos)
      << second.out();
  EXPECT_NE(second.err().find(eng::sprintf(
                "NetServer: не удалось открыть порт %d (Address already in use)", port)),
            std::string::npos)
      << second.err();
}

TEST(ServerBinaryOptions, ABadOptionEndsWithTwo) {
  ServerProcess bad({"--idle=0", "--port=" + std::to_string(free_port())});
  // A different code from the 1 of a busy port, so a script that starts the server can tell bad
  // options from a failed start.
  EXPECT_EQ(bad.wait_exit(), 2);
  EXPECT_NE(bad.err().find("--idle=0"), std::string::npos) << bad.err();
  EXPECT_EQ(bad.out().find("запущен"), std::string::npos) << "nothing listened";
}

TEST_F(ServerBinary, FloodingAndSilentPeersAreCutWhileAPlayerKeepsItsPongs) {
  eng::test::NetTree game;
  world.add(game.tree);
  game.net->connect_to(url());
  ASSERT_TRUE(world.run_until([&] { return !game.net->online().empty(); }));
  int pongs = 0;
  // Runs inside the world's step on the test's own thread, so the counter needs no atomic, unlike
  // the two values shared with the flooding thread.
  game.net->ping_changed.connect(game.net, [&](int) { ++pongs; });

  // This peer asks for the WebSocket upgrade and then sends nothing more; the other asks for the
  // same and then sends without a pause.
  const int silent = eng::test::tcp_connect(port);
  ASSERT_TRUE(eng::test::send_all(silent, eng::test::upgrade_request()));
  const int flooder = eng::test::tcp_connect(port);
  ASSERT_TRUE(eng::test::send_all(flooder, eng::test::upgrade_request()));
  const auto start = Clock::now();
  std::atomic<bool> stop{false};
  std::atomic<double> flood_cut_after{-1.0};
  // Sending can block while the server is slow to read, so the flood has a thread of its own and
  // the game goes on being stepped here.
  std::thread flood([&] {
    const std::string ping = eng::test::ws_frame(eng::test::Opcode::PING, true, "", true);
    // Many small ping frames are joined into one batch of at least 32 KB, so a single send carries
    // a great number of messages.
    std::string batch;
    while (batch.size() < 32 * 1024) batch += ping;
    while (!stop && eng::test::send_all(flooder, batch)) {
    }
    // Sending ends either by the cut or by the stop flag. Only the first is recorded, so -1
    // remains if the server never cut the flooder.
    if (!stop) flood_cut_after = std::chrono::duration<double>(Clock::now() - start).count();
  });
  std::string silent_got;
  // The wait for the silent peer also keeps the game running for some ten seconds, the time in
  // which the pongs are counted. Its limit of 14 s lies beyond the 12 s allowed below, so a late
  // cut is told apart from none.
  const bool silent_cut =
      world.run_until([&] { return !eng::test::read_available(silent, silent_got); }, 14s);
  stop = true;
  // Joined before the result is read and before the socket is closed, as the thread uses both.
  flood.join();
  const double silent_after = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(flood_cut_after, 0.0) << "the flooder was never cut";
  EXPECT_LT(flood_cut_after, 1.5);
  EXPECT_TRUE(silent_cut);
  EXPECT_GT(silent_after, 9.0) << "silence is allowed for 10 s";
  EXPECT_LT(silent_after, 12.0);
  EXPECT_GE(pongs, 8) << "the player's pings went on through the flood";
  EXPECT_EQ(game.net->status(), Status::ONLINE);
  ::close(silent);
  ::close(flooder);
}

#ifdef KORVANE_CLIENT_BINARY
// SDL drivers that do not exist: a client that tries to open a window or a sound device says
// it could not.
const std::vector<std::pair<std::string, std::string>> NO_DRIVERS{{"SDL_VIDEODRIVER", "bogus"},
                                                                  {"SDL_AUDIODRIVER", "bogus"}};

// The first run is the control: the client started as a game with drivers that do not exist
// complains about the window and the sound. Only because of that do the missing complaints of the
// second run, with --server, show that it never tried to open either.
TEST(ClientAsServer, OpensNoWindowNorSoundAndServesTheGame) {
  ServerProcess plain({"--quit-after=2"}, KORVANE_CLIENT_BINARY, NO_DRIVERS);
  EXPECT_EQ(plain.wait_exit(30s), 0);
  EXPECT_NE(plain.err().find("Окно не открылось"), std::string::npos) << plain.err();
  EXPECT_NE(plain.err().find("звук не открылся"), std::string::npos) << plain.err();

  const std::uint16_t port = free_port();
  ServerProcess server({"--server", "--port=" + std::to_string(port)}, KORVANE_CLIENT_BINARY,
                       NO_DRIVERS);
  ASSERT_TRUE(server.wait_for_output("запущен", 30s)) << server.out() << server.err();
  RealWorld world;
  eng::test::NetTree game;
  world.add(game.tree);
  game.net->connect_to("ws://127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(world.run_until([&] { return !game.net->online().empty(); }));
  EXPECT_EQ(game.net->status(), Status::ONLINE);
  // err() returns only what has been read so far, so the pipes are emptied first. Otherwise a
  // complaint printed since the banner could be overlooked.
  server.read();
  EXPECT_EQ(server.err().find("Окно не открылось"), std::string::npos) << server.err();
  EXPECT_EQ(server.err().find("звук не открылся"), std::string::npos) << server.err();
}
#endif

}  // namespace
