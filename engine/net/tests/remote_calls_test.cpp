/*
 * Exercises the call table, the checks on sending and receiving, and the delivery of calls between
 * peers. Recorder supplies a full table whose handlers write down what reached them, so a test
 * compares recorded calls and counters with what it sent. The first groups run on a FakeTransport,
 * where arrivals are scripted and queue sizes are set by hand; the later ones use real WebSocket
 * transports on the loopback address. On either kind nothing arrives until poll runs, so tests
 * poll first and then look. raw_call builds messages that skip the sender's checks, which is how
 * the receiving side gets tested alone.
 */
#include "engine/net/remote_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "engine/core/log.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_server.h"

namespace eng {
namespace {

using namespace std::chrono_literals;

// An endpoint with the game's whole protocol, recording every call that reaches it.
class Recorder {
 public:
  // Holds the arguments as the handler received them, turned back into Variants, so a comparison
  // covers decoding and the invoker's conversions as well.
  struct Call {
    std::string name;
    int sender;
    Array args;
  };
  std::vector<Call> calls;

  // Returns copies in arrival order, so the result stays valid when later calls make the vector
  // grow.
  std::vector<Call> named(std::string_view name) const {
    std::vector<Call> out;
    for (const auto& c : calls) {
      if (c.name == name) out.push_back(c);
    }
    return out;
  }

  void c_hello(int s, int version) { record("c_hello", s, version); }
  // Reference parameters need no table entries of their own: the argument traits strip const and
  // &, so this string reads as a plain std::string.
  void c_find_match(int s, const std::string& map, const std::string& name,
                    const std::string& outfit, const Dictionary& skins, int rank) {
    record("c_find_match", s, map, name, outfit, skins, rank);
  }
  void c_join(int s, const std::string& room, const std::string& name, const std::string& outfit,
              const Dictionary& skins, int rank) {
    record("c_join", s, room, name, outfit, skins, rank);
  }
  void c_leave(int s) { record("c_leave", s); }
  void c_state(int s, const ByteArray& state) { record("c_state", s, state); }
  void c_fire(int s, int weapon, const Vector3& to) { record("c_fire", s, weapon, to); }
  void c_hit(int s, int target, double damage, bool head, int weapon, const Vector3& offset) {
    record("c_hit", s, target, damage, head, weapon, offset);
  }
  void c_grenade(int s, const Vector3& start, const Vector3& velocity, bool long_throw, int ping) {
    record("c_grenade", s, start, velocity, long_throw, ping);
  }
  void c_ping(int s, double client_time, int last_ping) {
    record("c_ping", s, client_time, last_ping);
  }
  void s_welcome(int s, const Dictionary& info) { record("s_welcome", s, info); }
  void s_status(int s, const Dictionary& info) { record("s_status", s, info); }
  void s_rejected(int s, const std::string& reason) { record("s_rejected", s, reason); }
  void s_join_failed(int s, const std::string& reason) { record("s_join_failed", s, reason); }
  void s_pong(int s, double client_time, double server_clock) {
    record("s_pong", s, client_time, server_clock);
  }
  void s_joined(int s, const Dictionary& info) { record("s_joined", s, info); }
  void s_match(int s, const Dictionary& info) { record("s_match", s, info); }
  void s_roster(int s, const Array& roster) { record("s_roster", s, roster); }
  void s_pings(int s, const Int32Array& pings) { record("s_pings", s, pings); }
  void s_snapshot(int s, const ByteArray& snapshot) { record("s_snapshot", s, snapshot); }
  void s_notice(int s, const std::string& text, const std::string& kind) {
    record("s_notice", s, text, kind);
  }
  void s_fire(int s, int slot, int weapon, const Vector3& to) {
    record("s_fire", s, slot, weapon, to);
  }
  void s_hit(int s, int victim, int attacker, double amount, bool head, int weapon,
             const Vector3& offset) {
    record("s_hit", s, victim, attacker, amount, head, weapon, offset);
  }
  // The id is a 64-bit parameter, so any wire integer fits it, while the int parameters beside it
  // also get a range check.
  void s_grenade(int s, std::int64_t id, int thrower, const Vector3& start, const Vector3& velocity,
                 double fuse) {
    record("s_grenade", s, id, thrower, start, velocity, fuse);
  }
  void s_explode(int s, std::int64_t id, int thrower, const Vector3& at) {
    record("s_explode", s, id, thrower, at);
  }
  void s_kill(int s, int killer, int victim, int weapon, bool head, double killer_health) {
    record("s_kill", s, killer, victim, weapon, head, killer_health);
  }
  void s_hurt(int s, double amount, double health, const Vector3& from, int attacker, bool head) {
    record("s_hurt", s, amount, health, from, attacker, head);
  }
  void s_spawn(int s, int slot, const Vector3& position, double yaw) {
    record("s_spawn", s, slot, position, yaw);
  }
  void s_correct(int s, const Vector3& position) { record("s_correct", s, position); }

  static const RemoteCallTable<Recorder>& calls_table() {
    using D = Delivery;
    using F = CallFrom;
    // Static because RemoteCalls keeps a reference to its table, not a copy; a local table would
    // be gone while the object still used it.
    static const auto table =
        RemoteCallTable<Recorder>()
            .add<&Recorder::c_hello>("c_hello", D::RELIABLE, 0, F::CLIENT)
            .add<&Recorder::c_find_match>("c_find_match", D::RELIABLE, 0, F::CLIENT)
            .add<&Recorder::c_join>("c_join", D::RELIABLE, 0, F::CLIENT)
            .add<&Recorder::c_leave>("c_leave", D::RELIABLE, 0, F::CLIENT)
            .add<&Recorder::c_state>("c_state", D::UNRELIABLE_ORDERED, 1, F::CLIENT)
            .add<&Recorder::c_fire>("c_fire", D::UNRELIABLE_ORDERED, 2, F::CLIENT)
            .add<&Recorder::c_hit>("c_hit", D::RELIABLE, 0, F::CLIENT)
            .add<&Recorder::c_grenade>("c_grenade", D::RELIABLE, 0, F::CLIENT)
            .add<&Recorder::c_ping>("c_ping", D::UNRELIABLE, 0, F::CLIENT)
            .add<&Recorder::s_welcome>("s_welcome", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_rejected>("s_rejected", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_status>("s_status", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_pong>("s_pong", D::UNRELIABLE, 0, F::SERVER)
            .add<&Recorder::s_joined>("s_joined", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_join_failed>("s_join_failed", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_match>("s_match", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_roster>("s_roster", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_pings>("s_pings", D::UNRELIABLE_ORDERED, 3, F::SERVER)
            .add<&Recorder::s_snapshot>("s_snapshot", D::UNRELIABLE_ORDERED, 1, F::SERVER)
            .add<&Recorder::s_notice>("s_notice", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_fire>("s_fire", D::UNRELIABLE_ORDERED, 2, F::SERVER)
            .add<&Recorder::s_hit>("s_hit", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_grenade>("s_grenade", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_explode>("s_explode", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_kill>("s_kill", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_hurt>("s_hurt", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_spawn>("s_spawn", D::RELIABLE, 0, F::SERVER)
            .add<&Recorder::s_correct>("s_correct", D::RELIABLE, 0, F::SERVER);
    return table;
  }

 private:
  template <class... A>
  void record(const char* name, int sender, const A&... args) {
    // Wraps each argument in its own Variant, so an int is stored as the 64-bit wire integer and a
    // container stays one element of the list.
    calls.push_back({name, sender, Array{Variant(args)...}});
  }
};

// A raw message as a peer could put it on the wire: any id, any arguments.
ByteArray raw_call(std::string_view name, const Array& args) {
  // The name need not be in any table, since the id is computed from its text alone; that lets a
  // test forge unknown calls as well as forbidden ones.
  const std::uint16_t id = remote_call_wire_id(name);
  // The low byte goes first, matching what receive reads: an id of 0x1234 would travel as 0x34,
  // 0x12.
  ByteArray out{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)};
  // Encoding appends after the two id bytes, so the result has the same layout as the one
  // send_array builds.
  EXPECT_TRUE(encode_variant(args, out));
  return out;
}

TEST(RemoteCallTable, DeclaresTheWholeProtocol) {
  const auto& table = Recorder::calls_table();
  // add leaves out a call whose name or id is already taken, so 28 entries from 28 add calls show
  // that none collided.
  EXPECT_EQ(table.size(), 28u) << "no two names share a wire id";
  const RemoteCallInfo* hit = table.info("c_hit");
  ASSERT_TRUE(hit);
  using T = Variant::Type;
  // The sender is not part of the list: c_hit takes six parameters, and five of them travel. Its
  // int parameters appear as INT and its double as FLOAT.
  EXPECT_EQ(hit->args, (std::vector<T>{T::INT, T::FLOAT, T::BOOL, T::INT, T::VECTOR3}));
  EXPECT_EQ(hit->from, CallFrom::CLIENT);
  const RemoteCallInfo* snapshot = table.info("s_snapshot");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->delivery, Delivery::UNRELIABLE_ORDERED);
  EXPECT_EQ(snapshot->channel, 1);
  EXPECT_EQ(snapshot->from, CallFrom::SERVER);
  EXPECT_TRUE(table.info("c_leave")->args.empty());
  EXPECT_FALSE(table.info("c_nothing"));
}

TEST(RemoteCallTable, LeavesOutARepeatedName) {
  LogCapture logs;
  // The second add pairs the taken name with c_leave, which has no arguments, so the single
  // argument found below shows that the first entry stayed in place.
  const auto table =
      RemoteCallTable<Recorder>()
          .add<&Recorder::c_hello>("c_hello", Delivery::RELIABLE, 0, CallFrom::CLIENT)
          .add<&Recorder::c_leave>("c_hello", Delivery::RELIABLE, 0, CallFrom::CLIENT);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.info("c_hello")->args.size(), 1u);
  EXPECT_EQ(logs.count(LogLevel::ERROR), 1u);
}

// A transport under the test's hand: what is sent is kept, what arrives is scripted.
class FakeTransport final : public Transport {
 public:
  explicit FakeTransport(bool server) : server_(server) {}
  bool is_server() const override { return server_; }
  // Moves the scripted events out and empties the queue, so each one is handed over once and a
  // second poll brings nothing new.
  void poll(std::vector<TransportEvent>& events) override {
    for (auto& e : incoming) events.push_back(std::move(e));
    incoming.clear();
  }
  bool send(int peer, std::span<const std::uint8_t> message) override {
    // A closed peer refuses the message before it is stored, so sent holds just what the transport
    // accepted.
    if (!is_open(peer)) return false;
    sent.push_back({peer, ByteArray(message.begin(), message.end())});
    return true;
  }
  // Mirrors the id scheme: on a server clients start at 2, on a client the server is the sole
  // peer. Sending from a client to peer 3 would fail here too.
  bool is_open(int peer) const override { return server_ ? peer >= 2 : peer == SERVER_PEER_ID; }
  std::size_t queued_bytes(int) const override { return queued; }
  void disconnect_peer(int) override {}
  void close() override {}
  std::vector<int> peers() const override { return {}; }
  TransportStats stats() const override { return {}; }

  // Nothing runs at this point; the message waits in incoming until the next poll. The sender id
  // is whatever the test claims, with no check that such a peer is open.
  void deliver(int peer, ByteArray bytes) {
    incoming.push_back(
        {.type = TransportEvent::Type::MESSAGE, .peer = peer, .data = std::move(bytes)});
  }

  struct Sent {
    int peer;
    ByteArray bytes;
  };
  std::vector<Sent> sent;
  std::deque<TransportEvent> incoming;
  // One figure stands for every peer's unsent bytes. Tests set it directly, and sending does not
  // raise it.
  std::size_t queued = 0;

 private:
  bool server_;
};

class RemoteCallsFake : public ::testing::Test {
 protected:
  FakeTransport& install(bool server) {
    auto t = std::make_unique<FakeTransport>(server);
    // The reference stays good after the move because ownership changes hands while the object
    // stays where it is. It ends when rpc gets another transport.
    FakeTransport& ref = *t;
    rpc.set_transport(std::move(t));
    return ref;
  }

  // Declared before rpc, which keeps a pointer to it, so the endpoint is built first and destroyed
  // last.
  Recorder endpoint;
  RemoteCalls rpc{Recorder::calls_table(), endpoint};
};

TEST_F(RemoteCallsFake, DropsAndCountsWhatDoesNotFit) {
  FakeTransport& server = install(true);
  struct Case {
    const char* what;
    ByteArray bytes;
    // A pointer to a member lets each row name the counter it should raise, and the loop reads
    // that counter from both snapshots.
    std::uint64_t RemoteCallStats::*counter;
  };
  // The rows follow the order of checks in receive. Two bytes are enough for a header, so the
  // second row gets past the size check and fails on decoding an empty payload. An INT for a FLOAT
  // is mismatched here, because widening happens on the sending side alone.
  const Case cases[] = {
      {"empty", {}, &RemoteCallStats::malformed},
      {"header only", {1, 2}, &RemoteCallStats::malformed},
      {"unknown call", raw_call("c_teleport", {1}), &RemoteCallStats::unknown},
      {"too few arguments", raw_call("c_hello", {}), &RemoteCallStats::mismatched},
      {"too many arguments", raw_call("c_hello", {4, 4}), &RemoteCallStats::mismatched},
      {"text for an integer", raw_call("c_hello", {"4"}), &RemoteCallStats::mismatched},
      {"float for an integer", raw_call("c_hello", {4.0}), &RemoteCallStats::mismatched},
      {"integer beyond int", raw_call("c_hello", {std::int64_t{1} << 40}),
       &RemoteCallStats::mismatched},
      {"integer for a float", raw_call("c_ping", {1, -1}), &RemoteCallStats::mismatched},
      {"array for a dictionary", raw_call("c_find_match", {"any", "Игрок", "field", Array{}, 0}),
       &RemoteCallStats::mismatched},
      {"server call from a client", raw_call("s_notice", {"Игрок вошёл", "join"}),
       &RemoteCallStats::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy taken before each delivery, so the check is for a rise of exactly one whatever
    // earlier rows added to the same counter.
    const RemoteCallStats before = rpc.stats();
    server.deliver(2, c.bytes);
    rpc.poll();
    EXPECT_EQ(rpc.stats().*c.counter, before.*c.counter + 1);
  }
  // Arguments must come as one array.
  ByteArray not_array{0, 0};
  // The payload decodes well but is a Dictionary, not an Array. The two zero bytes reserve room
  // for the id, which is filled in afterwards.
  ASSERT_TRUE(encode_variant(Dictionary{}, not_array));
  const std::uint16_t id = remote_call_wire_id("c_leave");
  not_array[0] = static_cast<std::uint8_t>(id);
  not_array[1] = static_cast<std::uint8_t>(id >> 8);
  server.deliver(2, not_array);
  rpc.poll();
  // Three in all: the empty message, the bare header and this one.
  EXPECT_EQ(rpc.stats().malformed, 3u);
  EXPECT_TRUE(endpoint.calls.empty()) << "nothing that failed reached the endpoint";
  EXPECT_EQ(rpc.stats().received, 0u);

  // The same calls, well formed, do run.
  server.deliver(5, raw_call("c_hello", {4}));
  server.deliver(6, raw_call("c_find_match", {"any", "Игрок", "field", Dictionary{}, 3}));
  rpc.poll();
  ASSERT_EQ(endpoint.calls.size(), 2u);
  EXPECT_EQ(endpoint.calls[0].sender, 5);
  EXPECT_EQ(endpoint.calls[0].args, Array{4});
  EXPECT_EQ(endpoint.calls[1].sender, 6);
  // Index 4 is the fifth argument, the rank, because the sender is recorded apart from the
  // arguments.
  EXPECT_EQ(endpoint.calls[1].args[4], Variant(3));
}

TEST_F(RemoteCallsFake, ClientRunsServerCallsFromTheServerOnly) {
  FakeTransport& client = install(false);
  client.deliver(SERVER_PEER_ID, raw_call("s_correct", {Vector3(1.0f, 2.0f, 3.0f)}));
  client.deliver(SERVER_PEER_ID, raw_call("c_leave", {}));    // a client's call, on a client
  // The call itself is one a client accepts, so the sender id of 7 is the sole reason for the
  // refusal.
  client.deliver(7, raw_call("s_correct", {Vector3(0.0f)}));  // not from the server
  rpc.poll();
  ASSERT_EQ(endpoint.calls.size(), 1u);
  EXPECT_EQ(endpoint.calls[0].name, "s_correct");
  EXPECT_EQ(endpoint.calls[0].sender, SERVER_PEER_ID);
  EXPECT_EQ(rpc.stats().refused, 2u);
}

TEST_F(RemoteCallsFake, SendChecksTheCallAgainstTheTable) {
  FakeTransport& client = install(false);
  LogCapture logs;
  // The second argument is the integer 25 where the table has FLOAT. It is widened before
  // encoding, so the bytes match those of a raw call built with 25.0.
  EXPECT_TRUE(rpc.send(SERVER_PEER_ID, "c_hit", 3, 25, true, 1, Vector3(0.0f, 1.6f, 0.0f)))
      << "an integer for a float is taken";
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].bytes, raw_call("c_hit", {3, 25.0, true, 1, Vector3(0.0f, 1.6f, 0.0f)}));
  EXPECT_EQ(logs.count(LogLevel::ERROR), 0u);

  struct Case {
    const char* what;
    bool sent;
  };
  // The sends happen while this array is being filled, in the order written, so all six have
  // finished before the loop looks at the results.
  const Case cases[] = {
      {"unknown", rpc.send(SERVER_PEER_ID, "c_teleport", 1)},
      {"wrong type", rpc.send(SERVER_PEER_ID, "c_hello", "4")},
      {"wrong count", rpc.send(SERVER_PEER_ID, "c_hello")},
      {"server call from a client", rpc.send(SERVER_PEER_ID, "s_correct", Vector3(0.0f))},
      {"to another client", rpc.send(3, "c_hello", 4)},
      {"not carried", rpc.send_array(SERVER_PEER_ID, "c_state", {ByteArray(70 * 1024)})},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.sent) << c.what;
  // Each of the six refusals logs one error. That includes the oversized byte array, which passes
  // the type check and the queue check and fails in encoding.
  EXPECT_EQ(logs.count(LogLevel::ERROR), std::size(cases));
  EXPECT_EQ(client.sent.size(), 1u);
}

TEST_F(RemoteCallsFake, DropsUnreliableCallsWhileTheQueueIsBackedUp) {
  FakeTransport& server = install(true);
  rpc.unreliable_queue_limit = 1000;
  // One byte over the limit: 1001 > 1000 drops both unreliable kinds, and each drop is counted
  // without an error being logged.
  server.queued = 1001;
  EXPECT_FALSE(rpc.send(2, "s_snapshot", ByteArray(269)));
  EXPECT_FALSE(rpc.send(2, "s_pong", 1.0, 2.0));
  EXPECT_TRUE(rpc.send(2, "s_notice", "Игрок вошёл", "join")) << "reliable calls still queue";
  EXPECT_EQ(rpc.stats().dropped_unreliable, 2u);
  // Exactly at the limit is not over it, so the same snapshot now goes out. With the earlier
  // notice that makes two messages sent.
  server.queued = 1000;
  EXPECT_TRUE(rpc.send(2, "s_snapshot", ByteArray(269)));
  EXPECT_EQ(server.sent.size(), 2u);
  EXPECT_EQ(rpc.stats().sent, 2u);
}

// A handler that drops the connection: what the old transport still had is not run.
class Dropper {
 public:
  // Filled in after construction, because RemoteCalls needs the endpoint before it exists itself.
  // It must be set before the first poll that can run the handler.
  RemoteCalls* rpc = nullptr;
  int seen = 0;
  void s_rejected(int, const std::string&) {
    ++seen;
    // Runs inside poll and destroys the transport that delivered this very call. poll goes on
    // reading from its own event list, then sees the new generation and stops.
    rpc->set_transport(nullptr);
  }
  static const RemoteCallTable<Dropper>& table() {
    static const auto t = RemoteCallTable<Dropper>().add<&Dropper::s_rejected>(
        "s_rejected", Delivery::RELIABLE, 0, CallFrom::SERVER);
    return t;
  }
};

TEST(RemoteCallsTransportSwap, StopsAtTheSwap) {
  Dropper dropper;
  RemoteCalls rpc(Dropper::table(), dropper);
  dropper.rpc = &rpc;
  auto fake = std::make_unique<FakeTransport>(false);
  // Both calls sit in the same batch, so one poll fetches them together. The second is already out
  // of the transport when the first handler swaps it.
  fake->deliver(SERVER_PEER_ID, raw_call("s_rejected", {"a"}));
  fake->deliver(SERVER_PEER_ID, raw_call("s_rejected", {"b"}));
  rpc.set_transport(std::move(fake));
  bool failed = false;
  rpc.server_disconnected.connect([&](const std::string&) { failed = true; });
  rpc.poll();
  EXPECT_EQ(dropper.seen, 1);
  EXPECT_FALSE(rpc.transport().is_open(SERVER_PEER_ID)) << "offline now";
  // The batch was cleared at the end of the first poll, so the second call does not come back and
  // the count stays at one.
  rpc.poll();
  EXPECT_EQ(dropper.seen, 1);
  // Replacing a transport emits no server_disconnected; code that swaps it has to do its own
  // cleanup.
  EXPECT_FALSE(failed);
}

// A real server and two real clients on 127.0.0.1.
class RemoteCallsLoopback : public ::testing::Test {
 protected:
  struct Peer {
    Recorder endpoint;
    RemoteCalls rpc{Recorder::calls_table(), endpoint};
    std::vector<std::string> events;
    // The handlers capture this, so a Peer has to stay at its address. RemoteCalls cannot be
    // copied, which also keeps Peer from being copied or moved.
    Peer() {
      rpc.peer_connected.connect(
          [this](int id) { events.push_back("connected " + std::to_string(id)); });
      rpc.peer_disconnected.connect(
          [this](int id) { events.push_back("disconnected " + std::to_string(id)); });
      rpc.connected_to_server.connect([this] { events.push_back("up"); });
      rpc.connection_failed.connect([this](const std::string&) { events.push_back("failed"); });
      rpc.server_disconnected.connect([this](const std::string&) { events.push_back("down"); });
    }
    // Events are kept for the whole test, so this asks whether something has happened at any time,
    // not whether it is the current state.
    bool saw(std::string_view e) const {
      return std::find(events.begin(), events.end(), e) != events.end();
    }
  };

  void SetUp() override {
    auto transport = std::make_unique<WebSocketServer>();
    std::string error;
    // Port 0 asks the system for a free port. The number is read back before the transport is
    // moved into rpc, since the clients need it for their address.
    ASSERT_TRUE(transport->listen(0, error, "127.0.0.1")) << error;
    port = transport->port();
    server.rpc.set_transport(std::move(transport));
    // The clients connect one after the other, and each wait ends before the next begins. That
    // fixes a as peer 2 and b as peer 3, which the tests rely on.
    connect(a, "connected 2");
    connect(b, "connected 3");
  }

  void connect(Peer& client, std::string_view server_event) {
    auto transport = std::make_unique<WebSocketClient>();
    ASSERT_TRUE(transport->connect("ws://127.0.0.1:" + std::to_string(port) + "/join/TRV-7K2M"));
    client.rpc.set_transport(std::move(transport));
    // Waits for both sides, because the client can see the connection come up in a different poll
    // from the one in which the server reports it.
    ASSERT_TRUE(run_until([&] { return client.saw("up") && server.saw(server_event); }));
  }

  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before polling, so one that already holds returns at once without
    // moving any messages.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // All three ends are driven from this one thread, so their handlers never run at the same
      // time and the recorders need no locks.
      for (Peer* p : {&server, &a, &b}) p->rpc.poll();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  void run_for(std::chrono::milliseconds span) {
    run_until([] { return false; }, span);
  }

  std::uint16_t port = 0;
  Peer server, a, b;
};

TEST_F(RemoteCallsLoopback, CallsCarryTheSendersId) {
  Dictionary skins{{"rifle", "crimson_pulse"}, {"pistol", "factory"}, {"shotgun", "factory"}};
  ASSERT_TRUE(a.rpc.send(SERVER_PEER_ID, "c_hello", 4));
  ASSERT_TRUE(b.rpc.send(SERVER_PEER_ID, "c_hello", 3));
  ASSERT_TRUE(b.rpc.send(SERVER_PEER_ID, "c_find_match", "any", "Игрок", "urban", skins, 7));
  ASSERT_TRUE(run_until([&] { return server.endpoint.calls.size() == 3; }));
  const auto hellos = server.endpoint.named("c_hello");
  ASSERT_EQ(hellos.size(), 2u);
  for (const auto& h : hellos) {
    // Compared by sender, because the order in which two connections reach the server is not
    // fixed. Peer 2 is a, which sent 4; peer 3 is b, which sent 3.
    EXPECT_EQ(h.args, Array{h.sender == 2 ? 4 : 3}) << "sender " << h.sender;
  }
  const auto find = server.endpoint.named("c_find_match");
  ASSERT_EQ(find.size(), 1u);
  EXPECT_EQ(find[0].sender, 3);
  EXPECT_EQ(find[0].args, (Array{"any", "Игрок", "urban", skins, 7}));

  // The server answers one client; the other hears nothing.
  Array roster;
  for (int slot = 0; slot < 10; ++slot) {
    roster.emplace_back(Dictionary{{"name", "[БОТ] Сокол"}, {"human", slot == 3}, {"kills", slot}});
  }
  ASSERT_TRUE(server.rpc.send(3, "s_roster", roster));
  ASSERT_TRUE(server.rpc.send(3, "s_pings", Int32Array{-1, 42, 9999}));
  ASSERT_TRUE(run_until([&] { return b.endpoint.calls.size() == 2; }));
  // Keeps polling after b has its calls, so that one wrongly sent to a would have time to arrive
  // before the check for none.
  run_for(30ms);
  EXPECT_TRUE(a.endpoint.calls.empty());
  EXPECT_EQ(b.endpoint.calls[0].name, "s_roster") << "in the order sent";
  EXPECT_EQ(b.endpoint.calls[0].sender, SERVER_PEER_ID);
  // The outer Array is the argument list and the roster is its single element; comparing with the
  // roster itself would test ten arguments instead of one.
  EXPECT_EQ(b.endpoint.calls[0].args, Array{Variant(roster)});
  EXPECT_EQ(b.endpoint.calls[1].args, Array{Variant(Int32Array{-1, 42, 9999})});
}

TEST_F(RemoteCallsLoopback, AClientCannotMakeServerCallsOnAnotherClient) {
  LogCapture logs;
  // The call fails on direction before the peer matters, as the next line shows by addressing the
  // server. Both are logged as mistakes and nothing reaches the wire.
  EXPECT_FALSE(a.rpc.send(3, "s_notice", "Вас выгнали", "leave")) << "a client reaches peer 1 only";
  EXPECT_FALSE(a.rpc.send(SERVER_PEER_ID, "s_notice", "Вас выгнали", "leave"));
  EXPECT_EQ(logs.count(LogLevel::ERROR), 2u);

  // Forged on the wire, it is refused by the server and goes no further.
  ASSERT_TRUE(
      a.rpc.transport().send(SERVER_PEER_ID, raw_call("s_notice", {"Вас выгнали", "leave"})));
  // Acts as a marker. It follows the forged call on the same ordered connection, so once it has
  // run, the server has already dealt with the forgery.
  ASSERT_TRUE(a.rpc.transport().send(SERVER_PEER_ID, raw_call("c_leave", {})));
  ASSERT_TRUE(run_until([&] { return server.endpoint.calls.size() == 1; }));
  run_for(30ms);
  EXPECT_EQ(server.rpc.stats().refused, 1u);
  EXPECT_TRUE(b.endpoint.calls.empty());
  EXPECT_TRUE(server.endpoint.named("s_notice").empty());
}

TEST_F(RemoteCallsLoopback, AWrongTypedCallIsDropped) {
  ASSERT_TRUE(a.rpc.transport().send(SERVER_PEER_ID, raw_call("c_fire", {0, "туда"})));
  // The well-formed call comes second and shows two things: the bad one before it has been
  // processed, and a mismatch does not end the connection.
  ASSERT_TRUE(a.rpc.transport().send(SERVER_PEER_ID, raw_call("c_fire", {0, Vector3(1.0f)})));
  ASSERT_TRUE(run_until([&] { return server.endpoint.calls.size() == 1; }));
  run_for(30ms);
  EXPECT_EQ(server.rpc.stats().mismatched, 1u);
  EXPECT_EQ(server.endpoint.calls[0].args, (Array{0, Vector3(1.0f)}));
}

TEST_F(RemoteCallsLoopback, DisconnectsAreReportedOnBothEnds) {
  // Closes the client's end directly through its transport; the server learns of it in a later
  // poll and reports the id that a had.
  a.rpc.transport().close();
  ASSERT_TRUE(run_until([&] { return server.saw("disconnected 2"); }));
  server.rpc.transport().disconnect_peer(3);
  ASSERT_TRUE(run_until([&] { return b.saw("down") && server.saw("disconnected 3"); }));
  // The call matches the table and its direction, so this false comes from the transport, whose
  // connection has ended.
  EXPECT_FALSE(b.rpc.send(SERVER_PEER_ID, "c_leave"));
  EXPECT_FALSE(a.saw("down")) << "a close of our own is not reported";
}

TEST_F(RemoteCallsLoopback, UnreliableCallsGiveWayToABackedUpQueue) {
  server.rpc.unreliable_queue_limit = 4096;
  // Until the next poll the socket's completions are not counted, so this sits queued.
  ASSERT_TRUE(server.rpc.send(2, "s_join_failed", std::string(8000, 'x')));
  // The 8000 bytes of text queued just before are above the 4096 limit, so this call is dropped.
  // The reliable one after it joins the same queue regardless.
  EXPECT_FALSE(server.rpc.send(2, "s_snapshot", ByteArray(269)));
  EXPECT_TRUE(server.rpc.send(2, "s_correct", Vector3(0.0f)));
  EXPECT_EQ(server.rpc.stats().dropped_unreliable, 1u);
  // Two calls reach a, the long text and the correction. The dropped snapshot is not kept for
  // later, so waiting for three would time out.
  ASSERT_TRUE(run_until([&] { return a.endpoint.calls.size() == 2; }));
  EXPECT_TRUE(server.rpc.send(2, "s_snapshot", ByteArray(269))) << "the queue has drained";
}

TEST(RemoteCallsConnect, FailureIsReported) {
  Recorder endpoint;
  RemoteCalls rpc(Recorder::calls_table(), endpoint);
  std::uint16_t port = 0;
  {
    // Borrows a free port number and gives it up again when the block ends, so that nothing should
    // be listening there when the client tries it.
    WebSocketServer probe;
    std::string error;
    ASSERT_TRUE(probe.listen(0, error, "127.0.0.1"));
    port = probe.port();
  }
  auto transport = std::make_unique<WebSocketClient>();
  // Returns true although nobody answers, since the attempt has merely begun. The failure comes
  // later as an event from poll.
  ASSERT_TRUE(transport->connect("ws://127.0.0.1:" + std::to_string(port)));
  rpc.set_transport(std::move(transport));
  std::string reason;
  // Connecting after set_transport loses nothing, because signals are emitted from poll and the
  // first poll is still to come.
  rpc.connection_failed.connect([&](const std::string& r) { reason = r; });
  const auto end = std::chrono::steady_clock::now() + 3s;
  // The reason doubles as the finished flag, so the loop ends on the first non-empty text or after
  // three seconds.
  while (reason.empty() && std::chrono::steady_clock::now() < end) {
    rpc.poll();
    std::this_thread::sleep_for(1ms);
  }
  // The text is the system's own wording for a refused connection, so a timeout fails here with an
  // empty string.
  EXPECT_EQ(reason, "Connection refused");
}

}  // namespace
}  // namespace eng
