/*
 * Checks the table of remote calls against a hand-written list of what each call should be, then
 * sends the same list through a real WebSocket connection on the loopback interface and compares
 * what the handlers got. Both ends run in the test's own thread, and waiting means polling them in
 * turn until a condition holds or time runs out. A client has to be connected before the server
 * can address it, because its peer id comes from the server's side. For the handshake a transport
 * that only stores bytes takes the place of the sockets, so that the exact wire form can be
 * compared. A client with a smaller table of its own then shows that the greeting and the refusal
 * are understood across versions.
 */
#include "scripts/net/net_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/net/websocket_client.h"
#include "engine/net/websocket_server.h"
#include "scripts/net/net_protocol.h"
#include "scripts/net/tests/net_recorder.h"

using eng::Array;
using eng::ByteArray;
using eng::CallFrom;
using eng::Delivery;
using eng::Dictionary;
using eng::Int32Array;
using eng::RemoteCalls;
using eng::SERVER_PEER_ID;
using eng::Variant;
using eng::Vector3;

namespace {

using namespace std::chrono_literals;
using eng::test::Recorder;

// An endpoint and its remote calls on one end of a real connection.
struct End {
  // The recorder is declared first because the calls keep working on it: it is built before them
  // and destroyed after them.
  Recorder recorder;
  // The table is made for NetCalls, so the recorder is passed as that base, and its overrides
  // receive the calls.
  RemoteCalls rpc{NetCalls::table(), static_cast<NetCalls&>(recorder)};
};

class NetCallsLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    auto transport = std::make_unique<eng::WebSocketServer>();
    std::string error;
    // Port 0 lets the system pick a free one, so test runs side by side do not collide.
    ASSERT_TRUE(transport->listen(0, error, "127.0.0.1")) << error;
    // The port has to be read here, before the transport is moved into the calls and this pointer
    // becomes empty.
    port = transport->port();
    server.rpc.set_transport(std::move(transport));
    server.rpc.peer_connected.connect([this](int peer) { peers.push_back(peer); });
  }

  // Connects a client's calls to the server; the client's peer id on the server.
  int connect(RemoteCalls& rpc) {
    auto transport = std::make_unique<eng::WebSocketClient>();
    EXPECT_TRUE(transport->connect("ws://127.0.0.1:" + std::to_string(port)));
    rpc.set_transport(std::move(transport));
    bool up = false;
    rpc.connected_to_server.connect([&up] { up = true; });
    // Counted before any polling, so that a client joining after others is recognised by the list
    // growing and not by its being non-empty.
    const std::size_t known = peers.size();
    // Both sides have to agree: the client may learn that it is connected before the server has
    // announced the peer, or the other way round.
    EXPECT_TRUE(run_until([&] { return up && peers.size() > known; }, {&rpc}));
    // A failed expectation does not stop this function, so a failure returns 0 and the caller's
    // check for an id of at least 2 ends the test.
    return peers.size() > known ? peers.back() : 0;
  }

  bool run_until(const std::function<bool()>& done, std::vector<RemoteCalls*> ends,
                 std::chrono::milliseconds timeout = 3000ms) {
    // The list of ends is a copy, so adding the server here does not affect the caller, who names
    // only the clients.
    ends.push_back(&server.rpc);
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds returns true without
    // polling. The timeout turns a lost message into a failed test instead of one that hangs.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      for (RemoteCalls* rpc : ends) rpc->poll();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::uint16_t port = 0;
  std::vector<int> peers;
  End server;
};

// What each call is declared as, with arguments to send; distinct values per position, so
// that a swapped pair of arguments shows.
struct Expected {
  const char* name;
  CallFrom from;
  Delivery delivery;
  int channel;
  Array args;
};

// Both the table check and the round trip compare their counts with this list, so a call added to
// the protocol has to be added here as well. The kind of each literal matters too: 25.0 declares a
// real number and 25 an integer.
std::vector<Expected> whole_protocol() {
  using D = Delivery;
  constexpr CallFrom C = CallFrom::CLIENT, S = CallFrom::SERVER;
  const Dictionary skins{
      {"rifle", "crimson_pulse"}, {"pistol", "factory"}, {"shotgun", "gold_standard"}};
  const Dictionary status{{"online", 3},
                          {"max", 160},
                          {"rooms", Dictionary{{"tarven", Dictionary{{"title", "Тарвен"},
                                                                     {"code", "TRV-7K2M"},
                                                                     {"humans", 2},
                                                                     {"bots", 8},
                                                                     {"matches", 1}}}}}};
  const Dictionary match{{"phase", 0},  {"left", 431.5}, {"score", Array{12, 9}},
                         {"limit", 60}, {"number", 2},   {"winner", -1}};
  // Ten rows with one human, in slot 6, give the nested case: an array of dictionaries that hold
  // further dictionaries. The names are Cyrillic, so text beyond ASCII has to survive the trip.
  Array roster;
  for (int slot = 0; slot < 10; ++slot) {
    roster.emplace_back(Dictionary{{"name", slot == 6 ? "Игрок" : "[БОТ] Сокол"},
                                   {"human", slot == 6},
                                   {"team", NetProtocol::team_of(slot)},
                                   {"outfit", ""},
                                   {"skins", skins},
                                   {"kills", slot},
                                   {"deaths", 1},
                                   {"rank", 2},
                                   {"xp", 40}});
  }
  const Dictionary joined{{"slot", 6},
                          {"room", "tarven"},
                          {"title", "Тарвен"},
                          {"name", "Игрок"},
                          {"position", Vector3(3.0f, 0.5f, -8.0f)},
                          {"yaw", 1.25},
                          {"roster", roster},
                          {"replaced", "[БОТ] Гром"},
                          {"team", 1},
                          {"match_state", match},
                          {"code", "TRV-7K2M"}};
  // State and snapshot travel as plain byte arrays. To the call layer they are opaque, and the
  // round trip compares them byte for byte.
  const ByteArray state =
      NetProtocol::pack_state(12.5, Vector3(1.0f, 2.0f, 3.0f), Vector3(0.5f), 0.7, -0.2,
                              NetProtocol::F_ALIVE, NetProtocol::pack_action(1));
  std::vector<NetProtocol::SnapshotFighter> fighters(10);
  for (int slot = 0; slot < 10; ++slot) fighters[slot].slot = slot;
  const ByteArray snapshot = NetProtocol::pack_snapshot(99.0, fighters);
  // The calls with ordered but unreliable delivery use channels 1 to 3, the rest channel 0. The
  // ping time 1234.000125 needs double precision: a float would round it to about 1234.000122 and
  // the comparison would fail.
  return {
      {"c_hello", C, D::RELIABLE, 0, {NetProtocol::VERSION}},
      {"c_find_match", C, D::RELIABLE, 0, {"any", "Игрок", "urban", skins, 3}},
      {"c_join", C, D::RELIABLE, 0, {"TRV-7K2M", "Ночной Волк", "phantom", skins, 7}},
      {"c_leave", C, D::RELIABLE, 0, {}},
      {"c_state", C, D::UNRELIABLE_ORDERED, 1, {state}},
      {"c_fire", C, D::UNRELIABLE_ORDERED, 2, {2, Vector3(10.0f, 1.5f, -4.0f)}},
      {"c_hit", C, D::RELIABLE, 0, {8, 33.5, true, 1, Vector3(0.1f, 1.6f, 0.0f)}},
      {"c_grenade",
       C,
       D::RELIABLE,
       0,
       {Vector3(1.0f, 1.6f, 2.0f), Vector3(0.0f, 4.0f, -12.0f), true, 48}},
      {"c_ping", C, D::UNRELIABLE, 0, {1234.000125, -1}},
      {"s_welcome", S, D::RELIABLE, 0, {status}},
      {"s_rejected",
       S,
       D::RELIABLE,
       0,
       {"Версия игры (3) не совпадает с сервером (4) — обновите игру"}},
      {"s_status", S, D::RELIABLE, 0, {status}},
      {"s_pong", S, D::UNRELIABLE, 0, {1234.000125, 5678.5}},
      {"s_joined", S, D::RELIABLE, 0, {joined}},
      {"s_join_failed", S, D::RELIABLE, 0, {"Все матчи заняты — попробуйте ещё раз через минуту"}},
      {"s_match", S, D::RELIABLE, 0, {match}},
      {"s_roster", S, D::RELIABLE, 0, {roster}},
      {"s_pings",
       S,
       D::UNRELIABLE_ORDERED,
       3,
       {Int32Array{-1, 42, 9999, -1, 7, -1, 120, -1, -1, 3}}},
      {"s_snapshot", S, D::UNRELIABLE_ORDERED, 1, {snapshot}},
      {"s_notice", S, D::RELIABLE, 0, {"«Игрок» вошёл в матч", "join"}},
      {"s_fire", S, D::UNRELIABLE_ORDERED, 2, {4, 0, Vector3(-3.0f, 1.0f, 9.0f)}},
      {"s_hit", S, D::RELIABLE, 0, {7, -1, 150.0, false, 3, Vector3(0.0f, 0.9f, 0.2f)}},
      {"s_grenade",
       S,
       D::RELIABLE,
       0,
       {17, 2, Vector3(1.0f), Vector3(0.0f, 5.0f, 9.0f), NetProtocol::GRENADE_FUSE}},
      {"s_explode", S, D::RELIABLE, 0, {17, 2, Vector3(4.0f, 0.1f, 6.0f)}},
      {"s_kill", S, D::RELIABLE, 0, {3, 8, 2, true, 64.0}},
      {"s_hurt", S, D::RELIABLE, 0, {25.0, 75.0, Vector3(0.0f, 1.6f, 0.0f), 9, false}},
      {"s_spawn", S, D::RELIABLE, 0, {6, Vector3(12.0f, 0.0f, -3.0f), 3.14}},
      {"s_correct", S, D::RELIABLE, 0, {Vector3(12.0f, 0.0f, -3.0f)}},
  };
}

TEST(NetCallsTable, DeclaresEveryCallWithItsDelivery) {
  const auto& table = NetCalls::table();
  const std::vector<Expected> expected = whole_protocol();
  // Wire ids have only 16 bits, so two names could end up with the same one. The count shows that
  // none was lost that way.
  EXPECT_EQ(table.size(), expected.size()) << "no call is left out for a clash of wire ids";
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const eng::RemoteCallInfo* info = table.info(e.name);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->from, e.from);
    EXPECT_EQ(info->delivery, e.delivery);
    EXPECT_EQ(info->channel, e.channel);
    std::vector<Variant::Type> types;
    // The expected types are taken from the sample arguments, so the list states each signature
    // once and the round trip uses the same values.
    for (const Variant& a : e.args) types.push_back(a.type());
    EXPECT_EQ(info->args, types);
    EXPECT_EQ(std::string_view(e.name).starts_with("c_"), e.from == CallFrom::CLIENT);
  }
}

TEST_F(NetCallsLoopback, EveryCallReachesItsHandlerTyped) {
  End client;
  const int client_id = connect(client.rpc);
  // Ends the test here if the connection failed, since connect() then returns 0 and there is
  // nobody to send the server's calls to.
  ASSERT_GE(client_id, 2);

  const std::vector<Expected> expected = whole_protocol();
  for (const Expected& e : expected) {
    const bool from_client = e.from == CallFrom::CLIENT;
    RemoteCalls& sender = from_client ? client.rpc : server.rpc;
    EXPECT_TRUE(sender.send_array(from_client ? SERVER_PEER_ID : client_id, e.name, e.args))
        << e.name;
  }
  ASSERT_TRUE(run_until(
      [&] {
        // The wait ends at the expected number or above it, and the exact comparison afterwards
        // catches a call that was delivered twice.
        return server.recorder.calls.size() + client.recorder.calls.size() >= expected.size();
      },
      {&client.rpc}));
  EXPECT_EQ(server.recorder.calls.size() + client.recorder.calls.size(), expected.size());
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const bool from_client = e.from == CallFrom::CLIENT;
    const Recorder& receiver = from_client ? server.recorder : client.recorder;
    // Looked up by name and not by position, because the calls go out with different deliveries
    // and channels and their order of arrival is not what is tested.
    const Recorder::Call* call = receiver.find(e.name);
    ASSERT_TRUE(call) << "never reached its handler";
    // The server sees the peer id that it gave the client, while the client sees the server's
    // fixed id. Handlers depend on this to know who is calling.
    EXPECT_EQ(call->sender, from_client ? client_id : SERVER_PEER_ID);
    EXPECT_EQ(call->args, e.args);
  }
  EXPECT_EQ(server.rpc.stats().received + client.rpc.stats().received, expected.size());
}

// The wire form of the handshake, as every version has sent it and must go on sending it:
// the call's 16-bit id (little-endian), then its arguments as one array.
ByteArray hello_bytes(std::uint8_t version) {
  // The id 0x3E59 goes low byte first. Zigzag doubles a number that is not negative, so version 4
  // is the byte 8 and version 63 the byte 126; 64 would give 128, which no longer fits this
  // single-byte form.
  return {0x59, 0x3E,                                     // "c_hello"
          9,    1,                                        // an array of one value
          3,    static_cast<std::uint8_t>(version * 2)};  // an integer (zigzag, below 64 here)
}
ByteArray rejected_bytes(std::string_view reason) {
  // The length counts bytes, not letters. The refusal used in these tests has 59 characters but
  // takes 103 bytes in UTF-8, still under the 128 that one length byte allows here.
  ByteArray out{0xBA, 0x79,                                       // "s_rejected"
                9,    1,                                          // an array of one value
                5,    static_cast<std::uint8_t>(reason.size())};  // a text of < 128 bytes
  for (const char c : reason) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

// A transport that only keeps what is sent and hands over what a test puts in.
class Capture final : public eng::Transport {
 public:
  explicit Capture(bool server) : server_(server) {}
  bool is_server() const override { return server_; }
  void poll(std::vector<eng::TransportEvent>& events) override {
    // The events are moved out and the list is cleared, so each message is handed over exactly
    // once, at the first poll after deliver().
    for (auto& e : incoming) events.push_back(std::move(e));
    incoming.clear();
  }
  bool send(int, std::span<const std::uint8_t> message) override {
    // The bytes are copied, because the span only points into the sender's buffer and says nothing
    // of how long that lives.
    sent.emplace_back(message.begin(), message.end());
    return true;
  }
  // Reporting each peer as open with nothing queued gives the calls no reason to hold back or drop
  // a message.
  bool is_open(int) const override { return true; }
  std::size_t queued_bytes(int) const override { return 0; }
  void disconnect_peer(int) override {}
  void close() override {}
  std::vector<int> peers() const override { return {}; }
  eng::TransportStats stats() const override { return {}; }

  void deliver(int peer, ByteArray bytes) {
    incoming.push_back(
        {.type = eng::TransportEvent::Type::MESSAGE, .peer = peer, .data = std::move(bytes)});
  }

  std::vector<ByteArray> sent;
  std::vector<eng::TransportEvent> incoming;

 private:
  bool server_;
};

TEST(NetCallsHandshake, KeepsItsWireForm) {
  End client;
  auto capture = std::make_unique<Capture>(false);
  // The reference is taken before ownership moves to the calls. It stays usable as long as they
  // keep this transport, which here is to the end of the test.
  Capture& wire = *capture;
  client.rpc.set_transport(std::move(capture));
  ASSERT_TRUE(client.rpc.send(SERVER_PEER_ID, "c_hello", 4));
  ASSERT_EQ(wire.sent.size(), 1u);
  EXPECT_EQ(wire.sent[0], hello_bytes(4));

  const std::string reason = "Версия игры (3) не совпадает с сервером (4) — обновите игру";
  // Delivering only queues the message; the handler runs in the poll on the next line. The bytes
  // are written out by hand, so reading is tested apart from writing.
  wire.deliver(SERVER_PEER_ID, rejected_bytes(reason));
  client.rpc.poll();
  ASSERT_TRUE(client.recorder.find("s_rejected"));
  EXPECT_EQ(client.recorder.find("s_rejected")->args, Array{reason});

  End server;
  auto server_capture = std::make_unique<Capture>(true);
  Capture& server_wire = *server_capture;
  server.rpc.set_transport(std::move(server_capture));
  // The server side is checked in both directions too: it reads a greeting of version 3, which is
  // not its own, and writes the refusal in the same bytes that the client read above.
  server_wire.deliver(2, hello_bytes(3));
  server.rpc.poll();
  ASSERT_TRUE(server.recorder.find("c_hello"));
  EXPECT_EQ(server.recorder.find("c_hello")->args, Array{3});
  ASSERT_TRUE(server.rpc.send(2, "s_rejected", reason));
  ASSERT_EQ(server_wire.sent.size(), 1u);
  EXPECT_EQ(server_wire.sent[0], rejected_bytes(reason));
}

// A client of another version: a table that shares only the handshake with ours, and a
// call of its own that this server does not know.
class OldClient {
 public:
  std::vector<std::string> rejected;
  int welcomed = 0;
  void s_rejected(int, const std::string& reason) { rejected.push_back(reason); }
  void s_welcome(int, const Dictionary&) { ++welcomed; }
  // This client only sends the two calls, but the table needs a handler for each entry, so their
  // bodies stay empty.
  void c_hello(int, int) {}
  void c_taunt(int, const std::string&) {}
  static const eng::RemoteCallTable<OldClient>& table() {
    // The unknown call is added first and the order differs from a plain handshake table. If ids
    // came from the position in the table, the greeting would be misread; the test passes only
    // while they do not depend on it.
    static const auto t =
        eng::RemoteCallTable<OldClient>()
            .add<&OldClient::c_taunt>("c_taunt", Delivery::RELIABLE, 0, CallFrom::CLIENT)
            .add<&OldClient::c_hello>("c_hello", Delivery::RELIABLE, 0, CallFrom::CLIENT)
            .add<&OldClient::s_rejected>("s_rejected", Delivery::RELIABLE, 0, CallFrom::SERVER)
            .add<&OldClient::s_welcome>("s_welcome", Delivery::RELIABLE, 0, CallFrom::SERVER);
    return t;
  }
};

TEST_F(NetCallsLoopback, AClientOfAnotherVersionIsToldWhy) {
  OldClient old;
  RemoteCalls old_rpc(OldClient::table(), old);
  const int id = connect(old_rpc);
  ASSERT_GE(id, 2);
  // The unknown call goes first, and both are reliable on channel 0. Once the greeting has arrived
  // the other has been dealt with, so the count of unknown calls can be checked without a further
  // wait.
  ASSERT_TRUE(old_rpc.send(SERVER_PEER_ID, "c_taunt", "привет"));
  ASSERT_TRUE(old_rpc.send(SERVER_PEER_ID, "c_hello", 3));
  ASSERT_TRUE(run_until([&] { return server.recorder.find("c_hello") != nullptr; }, {&old_rpc}));
  EXPECT_EQ(server.recorder.find("c_hello")->args, Array{3});
  EXPECT_EQ(server.recorder.find("c_hello")->sender, id);
  EXPECT_EQ(server.rpc.stats().unknown, 1u) << "its own call is dropped, not misread";

  // Calls it does not know come first; the greeting and the refusal still get through.
  const std::string reason = "Версия игры (3) не совпадает с сервером (4) — обновите игру";
  ASSERT_TRUE(server.rpc.send(id, "s_snapshot", NetProtocol::pack_snapshot(1.0, {})));
  // The extra key stands for something added to the status in a later version. It must neither
  // break the reading nor stop the refusal that follows.
  ASSERT_TRUE(
      server.rpc.send(id, "s_welcome", Dictionary{{"online", 1}, {"a_later_key", Array{}}}));
  ASSERT_TRUE(server.rpc.send(id, "s_rejected", reason));
  ASSERT_TRUE(run_until([&] { return !old.rejected.empty(); }, {&old_rpc}));
  EXPECT_EQ(old.welcomed, 1) << "a status with keys it does not know still reads";
  EXPECT_EQ(old.rejected, std::vector<std::string>{reason});
  EXPECT_EQ(old_rpc.stats().unknown, 1u);

  // A version number of any size is read, so that it can be refused in words.
  End client;
  const int newer = connect(client.rpc);
  // 1 << 40 does not fit into 32 bits. If the number were cut, it would arrive as 0, and an
  // unreadable greeting would leave the client without an answer.
  ASSERT_TRUE(client.rpc.send(SERVER_PEER_ID, "c_hello", std::int64_t{1} << 40));
  // The first recorded call is the old client's greeting, so the newer client's is the second, at
  // index 1.
  ASSERT_TRUE(run_until([&] { return server.recorder.calls.size() == 2; }, {&client.rpc}));
  EXPECT_EQ(server.recorder.calls[1].sender, newer);
  EXPECT_EQ(server.recorder.calls[1].args, Array{std::int64_t{1} << 40});
}

}  // namespace
