/*
 * Runs WebSocketClient and WebSocketServer against each other over the loopback interface and
 * checks what each end reports. Both ends are driven by one TransportLoop on the test's own
 * thread, so a call such as send() or close() starts something and the test then runs the loop
 * until the matching event has been recorded. The recorded events accumulate, and the counts are
 * compared with running totals. The address parser and the offline transport are tested without a
 * network.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/net/tests/net_test_loop.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_server.h"

namespace eng {
namespace {

using Type = TransportEvent::Type;
using namespace std::chrono_literals;

// Copies the characters without a terminating zero, so "one" is a payload of 3 bytes; the wire
// byte sum further down relies on that.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string url_for(std::uint16_t port, std::string_view path = "/") {
  return "ws://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// Fixes what a parsed address looks like: a missing port becomes 80 or 443 by scheme, the brackets
// of an IPv6 host are dropped, and the target starts with a slash even if the text has only a
// query. Spaces and non-ASCII bytes come out percent-encoded.
TEST(WebSocketUrl, ReadsValidAddresses) {
  struct Case {
    const char* text;
    bool secure;
    const char* host;
    std::uint16_t port;
    const char* target;
  };
  const Case cases[] = {
      {"ws://example.org:7777", false, "example.org", 7777, "/"},
      {"wss://example.org:8443/game/room?x=1", true, "example.org", 8443, "/game/room?x=1"},
      {"ws://127.0.0.1", false, "127.0.0.1", 80, "/"},
      {"wss://host", true, "host", 443, "/"},
      {"ws://[::1]:9000/p", false, "::1", 9000, "/p"},
      {"ws://h:1?q", false, "h", 1, "/?q"},
      {"ws://h:1/my game", false, "h", 1, "/my%20game"},
      {"ws://h:1/\xD0\xB8\xD0\xB3", false, "h", 1, "/%D0%B8%D0%B3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = parse_websocket_url(c.text);
    // The checks below read through the result, so an empty one has to end the test here.
    ASSERT_TRUE(url);
    EXPECT_EQ(url->secure, c.secure);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
  }
}

// The cases sit at the edges of the grammar: the scheme is matched in lower case only, a port lies
// between 1 and 65535, an IPv6 host needs its brackets, and control characters in the path are
// refused, not encoded.
TEST(WebSocketUrl, RefusesMalformedAddresses) {
  for (const char* text : {"",
                           "example.org:7777",
                           "http://example.org:7777",
                           "WS://host:1",
                           "ws://",
                           "ws://:7777",
                           "ws://host:",
                           "ws://host:0",
                           "ws://host:65536",
                           "ws://host:12ab",
                           "ws://host:-1",
                           "ws://ho st:1",
                           "ws://user@host:1",
                           "ws://[::1",
                           "ws://[::1]x",
                           "ws://[nothex]:1",
                           "ws://::1",
                           "ws://host:1/a\tb",
                           "ws://host:1/a\x7f",
                           "wss:///path"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_websocket_url(text));
    // A transport takes one connection attempt, so a fresh client for each text makes sure that
    // the refusal comes from the address and not from an earlier attempt.
    WebSocketClient client;
    EXPECT_FALSE(client.connect(text)) << "a malformed address is refused at once";
  }
}

// Gives each test a listening server that is already in the loop. The loop is declared after the
// server and is therefore destroyed first, while the server it was given still exists.
class WebSocketLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 lets the system pick a free port; tests read the real number back with port().
    ASSERT_TRUE(server.listen(0, error, "127.0.0.1")) << error;
    loop.add(server);
  }

  // Connects a client and waits until both ends report it.
  void connect(WebSocketClient& client, std::string_view path = "/") {
    loop.add(client);
    // Event counts are totals for the whole test. When a second client connects, the server
    // already has one PEER_CONNECTED, so the wait is for 2 and not for 1.
    const int before = loop.count(server, Type::PEER_CONNECTED);
    ASSERT_TRUE(client.connect(url_for(server.port(), path)));
    ASSERT_TRUE(loop.run_until([&] {
      return loop.count(client, Type::CONNECTED) == 1 &&
             loop.count(server, Type::PEER_CONNECTED) == before + 1;
    }));
  }

  // Lists, in order of arrival, the messages that t received from one peer. On the server that is
  // a client's number; on a client it is 1.
  std::vector<std::string> messages_to(Transport& t, int from) {
    std::vector<std::string> out;
    for (const auto& e : loop.events(t)) {
      if (e.type == Type::MESSAGE && e.peer == from) out.emplace_back(e.data.begin(), e.data.end());
    }
    return out;
  }

  WebSocketServer server;
  test::TransportLoop loop;
};

// The order of the connect() calls matters: each waits for the server's report, so a is surely
// peer 2 and b peer 3.
TEST_F(WebSocketLoopback, NumbersClientsFromTwoAndCarriesMessagesBothWays) {
  WebSocketClient a, b;
  connect(a, "/any/path?code=TRV-7K2M");
  connect(b, "/");
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(server.peers(), (std::vector<int>{2, 3}));
  EXPECT_TRUE(server.is_open(2));
  EXPECT_TRUE(a.is_open(SERVER_PEER_ID));
  EXPECT_EQ(a.peers(), std::vector<int>{SERVER_PEER_ID});

  for (const char* m : {"one", "two", "three"}) ASSERT_TRUE(a.send(SERVER_PEER_ID, bytes(m)));
  ASSERT_TRUE(b.send(SERVER_PEER_ID, bytes("from b")));
  ASSERT_TRUE(server.send(3, bytes("to b")));
  ASSERT_TRUE(loop.run_until(
      [&] { return messages_to(server, 2).size() == 3 && messages_to(b, 1).size() == 1; }));
  // The wanted messages are already here; the extra time lets a duplicate or a misdirected message
  // show up before the exact comparisons.
  loop.run_for(50ms);
  EXPECT_EQ(messages_to(server, 2), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(messages_to(server, 3), std::vector<std::string>{"from b"});
  EXPECT_EQ(messages_to(b, 1), std::vector<std::string>{"to b"});
  EXPECT_TRUE(messages_to(a, 1).empty()) << "a message goes to its own peer only";

  EXPECT_FALSE(a.send(3, bytes("x"))) << "a client reaches the server only";
  EXPECT_FALSE(server.send(99, bytes("x")));

  const auto s = server.stats();
  // Three messages from a and one from b. The refused sends do not count as sent, which leaves
  // only "to b".
  EXPECT_EQ(s.messages_received, 4u);
  EXPECT_EQ(s.messages_sent, 1u);
  // Client frames: 2 bytes of header and a 4-byte mask.
  EXPECT_EQ(s.wire_bytes_received, 3u + 3 + 5 + 6 + 4 * 6);
}

TEST_F(WebSocketLoopback, ReportsDisconnectsOnBothEnds) {
  WebSocketClient a, b;
  connect(a);
  connect(b);

  // Closing takes effect locally at once, without a poll; the server learns of it only while the
  // loop runs.
  a.close();
  EXPECT_FALSE(a.is_open(SERVER_PEER_ID));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(server, Type::PEER_DISCONNECTED) == 1; }));
  EXPECT_EQ(loop.first(server, Type::PEER_DISCONNECTED)->peer, 2);
  EXPECT_EQ(loop.count(a, Type::SERVER_DISCONNECTED), 0) << "our own close is not reported";

  server.disconnect_peer(3);
  EXPECT_FALSE(server.is_open(3));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(b, Type::SERVER_DISCONNECTED) == 1; }));
  // Unlike a client's own close(), a kick is reported to the side that made it. The peer stops
  // being open immediately but stays in peers() until this event.
  ASSERT_TRUE(loop.run_until([&] { return loop.count(server, Type::PEER_DISCONNECTED) == 2; }));
  EXPECT_TRUE(server.peers().empty());
  EXPECT_FALSE(b.is_open(SERVER_PEER_ID));
  EXPECT_FALSE(b.send(SERVER_PEER_ID, bytes("late")));
}

TEST_F(WebSocketLoopback, KickDeliversWhatWasQueuedFirst) {
  WebSocketClient a;
  connect(a);
  ASSERT_TRUE(server.send(2, bytes("you are rejected")));
  server.disconnect_peer(2);
  // The peer takes no new messages from the moment of the kick, although the one queued before it
  // is still written out.
  EXPECT_FALSE(server.send(2, bytes("too late")));
  // Waiting for the disconnection, and not for the message, also proves the order: the message
  // must have arrived by the time the connection ends.
  ASSERT_TRUE(loop.run_until([&] { return loop.count(a, Type::SERVER_DISCONNECTED) == 1; }));
  EXPECT_EQ(messages_to(a, 1), std::vector<std::string>{"you are rejected"});
}

TEST_F(WebSocketLoopback, ServerGoingAwayIsReportedToClients) {
  WebSocketClient a;
  connect(a);
  server.close();
  ASSERT_TRUE(loop.run_until([&] { return loop.count(a, Type::SERVER_DISCONNECTED) == 1; }));
  // Only the presence of a reason is checked, not its wording.
  EXPECT_FALSE(loop.first(a, Type::SERVER_DISCONNECTED)->reason.empty());
}

TEST_F(WebSocketLoopback, ResolvesHostNames) {
  WebSocketClient a;
  loop.add(a);
  ASSERT_TRUE(a.connect("ws://localhost:" + std::to_string(server.port()) + "/"));
  EXPECT_TRUE(loop.run_until([&] { return loop.count(a, Type::CONNECTED) == 1; }));
}

TEST_F(WebSocketLoopback, RefusesConnectionsOverTheCap) {
  WebSocketServerSettings settings;
  settings.max_connections = 1;
  WebSocketServer small(settings);
  std::string error;
  ASSERT_TRUE(small.listen(0, error, "127.0.0.1"));
  loop.add(small);
  WebSocketClient a, b;
  loop.add(a);
  loop.add(b);
  ASSERT_TRUE(a.connect(url_for(small.port())));
  // The first client must hold the only place before the second one dials; otherwise either of
  // them could be the one refused.
  ASSERT_TRUE(loop.run_until([&] { return loop.count(a, Type::CONNECTED) == 1; }));
  ASSERT_TRUE(b.connect(url_for(small.port())));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(b, Type::CONNECTION_FAILED) == 1; }));
  EXPECT_EQ(small.peers(), std::vector<int>{2});
}

TEST_F(WebSocketLoopback, CutsAClientThatSendsAnOversizedMessage) {
  WebSocketServerSettings settings;
  settings.max_message_bytes = 1000;
  WebSocketServer small(settings);
  std::string error;
  ASSERT_TRUE(small.listen(0, error, "127.0.0.1"));
  loop.add(small);
  WebSocketClient a;
  loop.add(a);
  ASSERT_TRUE(a.connect(url_for(small.port())));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(a, Type::CONNECTED) == 1; }));

  // The cap is inclusive: 1000 bytes pass and 1001 do not. The client's send() accepts both, so it
  // is the server that enforces the limit and ends the connection.
  ASSERT_TRUE(a.send(SERVER_PEER_ID, std::vector<std::uint8_t>(1000, 7)));
  ASSERT_TRUE(a.send(SERVER_PEER_ID, std::vector<std::uint8_t>(1001, 7)));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(small, Type::PEER_DISCONNECTED) == 1; }));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(a, Type::SERVER_DISCONNECTED) == 1; }));
  EXPECT_EQ(loop.count(small, Type::MESSAGE), 1) << "only the message within the cap arrives";
  EXPECT_FALSE(small.send(2, std::vector<std::uint8_t>(1001, 7)));
}

TEST_F(WebSocketLoopback, CutsAClientThatLetsItsQueuePileUp) {
  WebSocketServerSettings settings;
  settings.max_queued_bytes = 10000;
  WebSocketServer small(settings);
  std::string error;
  ASSERT_TRUE(small.listen(0, error, "127.0.0.1"));
  loop.add(small);
  WebSocketClient a;
  loop.add(a);
  ASSERT_TRUE(a.connect(url_for(small.port())));
  // The test sends from the server, so it waits for the server's report; the client's own
  // CONNECTED would not prove that peer 2 is open here.
  ASSERT_TRUE(loop.run_until([&] { return loop.count(small, Type::PEER_CONNECTED) == 1; }));

  // Until a poll sees the writes done, all of it counts as waiting.
  int accepted = 0;
  while (small.send(2, std::vector<std::uint8_t>(1000, 1))) ++accepted;
  // No poll runs during the loop above, so nothing drains: ten messages of 1000 bytes fill the
  // 10000, and the eleventh is refused and cuts the peer.
  EXPECT_EQ(accepted, 10);
  EXPECT_FALSE(small.is_open(2));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(small, Type::PEER_DISCONNECTED) == 1; }));
  EXPECT_EQ(loop.first(small, Type::PEER_DISCONNECTED)->reason, "send queue overflow");
  EXPECT_TRUE(loop.run_until([&] { return loop.count(a, Type::SERVER_DISCONNECTED) == 1; }));
}

// A plain TCP connection that never says a word.
int open_raw_socket(std::uint16_t port) {
  // The caller owns the returned descriptor and closes it; -1 means that the connection failed.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The system completes a TCP connection to a listening socket by itself, so this blocking call
  // returns although the server is polled on this same thread.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(WebSocketLoopback, CutsConnectionsThatNeverFinishTheHandshake) {
  WebSocketServerSettings settings;
  settings.handshake_timeout = 100ms;
  // With room for one, the silent connection takes the only place, and the client at the end can
  // get in only if that place is given back.
  settings.max_connections = 1;
  WebSocketServer strict(settings);
  std::string error;
  ASSERT_TRUE(strict.listen(0, error, "127.0.0.1"));
  loop.add(strict);

  const int fd = open_raw_socket(strict.port());
  ASSERT_GE(fd, 0);
  loop.run_for(300ms);
  char c = 0;
  // With MSG_DONTWAIT, a connection that is still open and silent gives -1; 0 means that the other
  // side closed it.
  EXPECT_EQ(::recv(fd, &c, 1, MSG_DONTWAIT), 0) << "the silent connection was closed";
  ::close(fd);
  // A connection becomes a peer only when its handshake is done, so this one causes neither event.
  EXPECT_EQ(loop.count(strict, Type::PEER_CONNECTED), 0);
  EXPECT_EQ(loop.count(strict, Type::PEER_DISCONNECTED), 0);

  // Its place is free again.
  WebSocketClient a;
  loop.add(a);
  ASSERT_TRUE(a.connect(url_for(strict.port())));
  EXPECT_TRUE(loop.run_until([&] { return loop.count(a, Type::CONNECTED) == 1; }));
}

TEST_F(WebSocketLoopback, BusyPortFailsWithTheSystemsText) {
  WebSocketServer second;
  std::string error;
  EXPECT_FALSE(second.listen(server.port(), error, "127.0.0.1"));
  // This is the Linux text for EADDRINUSE.
  EXPECT_EQ(error, "Address already in use");
  EXPECT_EQ(second.port(), 0);
}

TEST(WebSocketClientTest, ReportsAFailedConnection) {
  // A port with nobody listening: bind one, take its number, let it go.
  std::uint16_t port = 0;
  {
    // The probe lives only in this block; its destruction frees the port before the client dials
    // it.
    WebSocketServer probe;
    std::string error;
    ASSERT_TRUE(probe.listen(0, error, "127.0.0.1"));
    port = probe.port();
  }
  WebSocketClient client;
  test::TransportLoop loop;
  loop.add(client);
  // True means only that the attempt has begun. A refused connection is reported later, as an
  // event.
  ASSERT_TRUE(client.connect(url_for(port)));
  ASSERT_TRUE(loop.run_until([&] { return loop.count(client, Type::CONNECTION_FAILED) == 1; }));
  EXPECT_EQ(loop.first(client, Type::CONNECTION_FAILED)->reason, "Connection refused");
  EXPECT_EQ(loop.count(client, Type::CONNECTED), 0);
  // A failed attempt is used up as well: trying again takes a new client.
  EXPECT_FALSE(client.connect(url_for(port))) << "one connection attempt per transport";
}

TEST(WebSocketClientTest, UnknownHostFails) {
  WebSocketClient client;
  test::TransportLoop loop;
  loop.add(client);
  // The .invalid domain is reserved and never resolves. A resolver may take a while to give up,
  // hence the longer wait.
  ASSERT_TRUE(client.connect("ws://no-such-host.invalid:7777"));
  ASSERT_TRUE(
      loop.run_until([&] { return loop.count(client, Type::CONNECTION_FAILED) == 1; }, 10000ms));
}

TEST(OfflineTransportTest, GoesNowhere) {
  OfflineTransport offline;
  std::vector<TransportEvent> events;
  // Polling adds no events, so code written for a real transport can run on this one unchanged.
  offline.poll(events);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(offline.send(SERVER_PEER_ID, bytes("x")));
  EXPECT_FALSE(offline.is_open(SERVER_PEER_ID));
  EXPECT_TRUE(offline.peers().empty());
}

}  // namespace
}  // namespace eng
