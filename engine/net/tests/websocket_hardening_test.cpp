// Peers that misbehave on purpose: floods of control frames and fragments both ways, silent
// connections, text frames, broken close frames, connections over the limits, readers that
// stop reading. Each case names what the transport must do about it.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/net/tests/net_test_loop.h"
#include "engine/net/tests/raw_websocket.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_server.h"

namespace eng {
namespace {

using Type = TransportEvent::Type;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test::Opcode;

std::string url_for(std::uint16_t port) { return "ws://127.0.0.1:" + std::to_string(port) + "/"; }

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

enum class Flood : std::uint8_t { PINGS, EMPTY_CONTINUATIONS, ONE_BYTE_FRAGMENTS };

struct FloodCase {
  const char* name;
  Flood kind;
};

// What an attacker writes over and over: about 64 KiB of the flood's frames. The fragment
// floods open one message and never finish it.
std::string flood_batch(Flood kind, bool masked) {
  const std::string one = [&] {
    switch (kind) {
      case Flood::PINGS:
        return test::ws_frame(Opcode::PING, true, "", masked);
      case Flood::EMPTY_CONTINUATIONS:
        return test::ws_frame(Opcode::CONTINUATION, false, "", masked);
      case Flood::ONE_BYTE_FRAGMENTS:
        return test::ws_frame(Opcode::CONTINUATION, false, "x", masked);
    }
    return std::string();
  }();
  std::string batch;
  while (batch.size() < 64 * 1024) batch += one;
  return batch;
}

std::string flood_opening(Flood kind, bool masked) {
  return kind == Flood::PINGS ? std::string() : test::ws_frame(Opcode::BINARY, false, "a", masked);
}

// Writes the flood on its own thread until the other end hangs up or `seconds` pass.
class Attacker {
 public:
  Attacker(int fd, Flood kind, bool masked, double seconds) : fd_(fd) {
    timeval tv{.tv_sec = 0, .tv_usec = 100'000};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    thread_ = std::thread([this, kind, masked, seconds] {
      const std::string batch = flood_batch(kind, masked);
      const auto end = Clock::now() + std::chrono::duration<double>(seconds);
      if (!test::send_all(fd_, flood_opening(kind, masked))) return;
      while (!stop_ && Clock::now() < end) {
        const ssize_t n = ::send(fd_, batch.data(), batch.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        if (n > 0) sent_ += static_cast<std::size_t>(n);
      }
      hung_up_ = true;
    });
  }
  ~Attacker() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  bool hung_up() const { return hung_up_; }
  std::size_t sent() const { return sent_; }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hung_up_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

class ServerUnderFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(ServerUnderFlood, PollsStayShortAndTheAttackerIsCutWhileAGoodClientEchoes) {
  WebSocketServer server;
  std::string error;
  ASSERT_TRUE(server.listen(0, error, "127.0.0.1")) << error;
  WebSocketClient good;
  test::TransportLoop loop;
  loop.add(server);
  loop.add(good);
  ASSERT_TRUE(good.connect(url_for(server.port())));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(good, Type::CONNECTED) == 1; }));

  const int fd = test::tcp_connect(server.port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(test::send_all(fd, test::upgrade_request()));
  ASSERT_TRUE(loop.run_until([&] { return server.peers().size() == 2; }));
  const int attacker_id = server.peers().back();

  const auto start = Clock::now();
  Attacker attacker(fd, GetParam().kind, /*masked=*/true, 3.0);
  double longest_poll = 0;
  double cut_after = -1;
  int echoes = 0;
  int echoes_after_cut = 0;
  auto next_send = Clock::now();
  std::vector<TransportEvent> events;
  while (ms_since(start) < 2500 && (cut_after < 0 || echoes_after_cut < 5)) {
    const auto t = Clock::now();
    events.clear();
    server.poll(events);
    longest_poll = std::max(longest_poll, ms_since(t));
    for (const auto& e : events) {
      if (e.type == Type::MESSAGE) server.send(e.peer, e.data);
      if (e.type == Type::PEER_DISCONNECTED && e.peer == attacker_id) cut_after = ms_since(start);
    }
    events.clear();
    good.poll(events);
    for (const auto& e : events) {
      if (e.type != Type::MESSAGE) continue;
      ++echoes;
      if (cut_after >= 0) ++echoes_after_cut;
    }
    if (Clock::now() >= next_send) {
      next_send += 10ms;
      good.send(SERVER_PEER_ID, std::vector<std::uint8_t>{'e'});
    }
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_LT(longest_poll, 50.0) << "one poll of the server under the flood";
  ASSERT_GE(cut_after, 0) << "the attacker was never cut";
  EXPECT_LT(cut_after, 1000.0);
  EXPECT_EQ(server.stats().cuts, 1u);
  EXPECT_GT(echoes, 0);
  EXPECT_GE(echoes_after_cut, 5) << "the good client keeps its echoes";
  EXPECT_TRUE(good.is_open(SERVER_PEER_ID));
}

// A server that floods the client it accepted, from its own thread.
class FloodingServer {
 public:
  explicit FloodingServer(Flood kind) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, kind] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char c;
      while (request.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) {
        request += c;
      }
      const std::size_t at = request.find("Sec-WebSocket-Key: ");
      const std::string key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
      test::send_all(fd,
                     "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                         test::accept_key(key) + "\r\n\r\n");
      attacker_.emplace(fd, kind, /*masked=*/false, 3.0);
    });
  }
  ~FloodingServer() {
    thread_.join();
    attacker_.reset();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::optional<Attacker> attacker_;
  std::thread thread_;
};

TEST_P(ServerUnderFlood, AClientFloodedByItsServerCutsIt) {
  FloodingServer evil(GetParam().kind);
  WebSocketClient client;
  ASSERT_TRUE(client.connect(url_for(evil.port())));
  std::vector<TransportEvent> events;
  const auto start = Clock::now();
  double longest_poll = 0;
  double cut_after = -1;
  while (ms_since(start) < 2500 && cut_after < 0) {
    const auto t = Clock::now();
    client.poll(events);
    longest_poll = std::max(longest_poll, ms_since(t));
    for (const auto& e : events) {
      if (e.type == Type::SERVER_DISCONNECTED) cut_after = ms_since(start);
    }
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_LT(longest_poll, 50.0) << "one poll of the client under the flood";
  ASSERT_GE(cut_after, 0) << "the flooding server was never cut";
  EXPECT_LT(cut_after, 1000.0);
  EXPECT_EQ(client.stats().cuts, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Floods, ServerUnderFlood,
    ::testing::Values(FloodCase{"Pings", Flood::PINGS},
                      FloodCase{"EmptyContinuations", Flood::EMPTY_CONTINUATIONS},
                      FloodCase{"OneByteFragments", Flood::ONE_BYTE_FRAGMENTS}),
    [](const auto& info) { return std::string(info.param.name); });

// A server with small limits, and a raw client connected to it through its handshake.
class Misbehaving : public ::testing::Test {
 protected:
  void start(WebSocketServerSettings settings) {
    server = std::make_unique<WebSocketServer>(settings);
    std::string error;
    ASSERT_TRUE(server->listen(0, error, "127.0.0.1")) << error;
    loop.add(*server);
  }

  // A raw connection through the handshake; returns the socket and keeps the response.
  int raw_upgraded(std::string* response = nullptr) {
    const int fd = test::tcp_connect(server->port());
    EXPECT_GE(fd, 0);
    test::send_all(fd, test::upgrade_request());
    std::string got;
    loop.run_until([&] {
      test::read_available(fd, got);
      return got.find("\r\n\r\n") != std::string::npos;
    });
    if (response) *response = got.substr(0, got.find("\r\n\r\n") + 4);
    return fd;
  }

  // Reads the frames after the handshake until the server's close frame arrives; its code,
  // or -1.
  int close_code_on(int fd) {
    std::string got;
    std::optional<int> code;
    loop.run_until([&] {
      test::read_available(fd, got);
      code = test::find_close_code(got);
      return code.has_value();
    });
    return code.value_or(-1);
  }

  std::unique_ptr<WebSocketServer> server;
  test::TransportLoop loop;
};

TEST_F(Misbehaving, AnUpgradedConnectionThatStaysSilentIsCut) {
  start({.idle_timeout = 200ms});
  const int fd = raw_upgraded();
  ASSERT_TRUE(loop.run_until([&] { return loop.count(*server, Type::PEER_CONNECTED) == 1; }));
  const auto t = Clock::now();
  ASSERT_TRUE(loop.run_until([&] { return loop.count(*server, Type::PEER_DISCONNECTED) == 1; }));
  EXPECT_GE(ms_since(t), 150.0);
  EXPECT_EQ(server->stats().timeouts, 1u);

  // One that speaks now and then is kept.
  WebSocketClient talker;
  loop.add(talker);
  ASSERT_TRUE(talker.connect(url_for(server->port())));
  for (int i = 0; i < 8; ++i) {
    loop.run_for(60ms);
    talker.send(SERVER_PEER_ID, std::vector<std::uint8_t>{1});
  }
  EXPECT_TRUE(talker.is_open(SERVER_PEER_ID));
  EXPECT_EQ(server->stats().timeouts, 1u);
  ::close(fd);
}

TEST_F(Misbehaving, ConnectionsOverTheLimitsGetA503AndTheClientSaysServerFull) {
  start({.max_connections = 3, .max_connections_per_address = 2});
  std::string response;
  const int a = raw_upgraded(&response);
  EXPECT_TRUE(response.starts_with("HTTP/1.1 101")) << response;
  EXPECT_EQ(response.find("Boost"), std::string::npos) << "no library name in " << response;
  const int b = raw_upgraded();
  const int third = raw_upgraded(&response);
  EXPECT_TRUE(response.starts_with("HTTP/1.1 503")) << "a third from one address: " << response;

  // Another address still gets in, until the server's own cap.
  const int other = test::tcp_connect(server->port(), "127.0.0.2");
  ASSERT_GE(other, 0);
  test::send_all(other, test::upgrade_request());
  ASSERT_TRUE(loop.run_until([&] { return server->peers().size() == 3; }));

  WebSocketClient late;
  loop.add(late);
  ASSERT_TRUE(late.connect(url_for(server->port())));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(late, Type::CONNECTION_FAILED) == 1; }));
  EXPECT_EQ(loop.first(late, Type::CONNECTION_FAILED)->reason, SERVER_FULL_REASON);
  EXPECT_EQ(server->stats().connections_refused, 2u);
  for (const int fd : {a, b, third, other}) ::close(fd);
}

TEST_F(Misbehaving, BadFramesGetTheirCloseCodes) {
  struct Case {
    const char* name;
    std::string frame;
    int code;
  };
  const Case cases[] = {
      {"text message", test::ws_frame(Opcode::TEXT, true, "hello", true), 1003},
      {"message over 64 KiB", test::ws_frame(Opcode::BINARY, true, std::string(65537, 'x'), true),
       1009},
      // Beast checks a close reason's UTF-8 inside its read and answers 1002, not 1007; the
      // connection ends either way, and telling them apart would mean parsing frames twice.
      {"close reason not UTF-8", test::ws_close_frame(1000, "\xC3\x28", true), 1002},
  };
  start({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = raw_upgraded();
    test::send_all(fd, c.frame);
    EXPECT_EQ(close_code_on(fd), c.code);
    ::close(fd);
  }
  EXPECT_EQ(server->stats().cuts, 1u) << "the text message is cut by us, the others by the codec";
}

// A client that never reads: sends go on until the transport gives up on it.
TEST_F(Misbehaving, AClientThatStopsReadingIsCutSoonAfterTheCap) {
  start({});
  const int fd = raw_upgraded();
  ASSERT_TRUE(loop.run_until([&] { return server->peers().size() == 1; }));
  const int id = server->peers().front();
  std::size_t accepted = 0;
  const std::vector<std::uint8_t> chunk(4096, 7);
  loop.run_until(
      [&] {
        for (int i = 0; i < 16 && server->send(id, chunk); ++i) accepted += chunk.size();
        return !server->is_open(id);
      },
      10s);
  EXPECT_FALSE(server->is_open(id));
  // The cap is 1 MiB; what the kernel holds on top of it is bounded by the send buffer.
  EXPECT_LT(accepted, 1536u * 1024) << "bytes taken before the cut";
  ::close(fd);
}

TEST_F(Misbehaving, APeerThatOnlyGetsDroppableMessagesIsCutWhenTheyGoStale) {
  start({.max_queue_age = 300ms});
  const int fd = raw_upgraded();
  ASSERT_TRUE(loop.run_until([&] { return server->peers().size() == 1; }));
  const int id = server->peers().front();
  const std::vector<std::uint8_t> snapshot(269, 3);
  // As the remote calls do with unreliable messages: nothing more while 16 KiB wait.
  const bool cut = loop.run_until(
      [&] {
        if (server->queued_bytes(id) < 16 * 1024) server->send(id, snapshot);
        return !server->is_open(id);
      },
      5s);
  EXPECT_TRUE(cut);
  EXPECT_EQ(server->stats().cuts, 1u);
  ::close(fd);
}

TEST(WebSocketListen, BindsTheAddressGiven) {
  WebSocketServer local;
  std::string error;
  ASSERT_TRUE(local.listen(0, error, "127.0.0.2")) << error;
  const int there = test::tcp_connect(local.port(), nullptr, "127.0.0.2");
  EXPECT_GE(there, 0);
  const int elsewhere = test::tcp_connect(local.port(), nullptr, "127.0.0.1");
  EXPECT_LT(elsewhere, 0) << "only the address given listens";
  ::close(there);

  WebSocketServer nowhere;
  EXPECT_FALSE(nowhere.listen(0, error, "not-an-address"));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace eng
