/*
 * Runs a NetServer on a loopback port inside a simulated world and checks what its clients, its
 * log and its matches see. The real match is replaced by TestMatch, whose occupancy, age and
 * failure state a test sets by hand, so pool decisions follow from known numbers. ServerWorld
 * wires the factory, the command line, the server scene and the scripted clients together, and the
 * tests then alternate between sending a call and stepping the world until a result shows. The
 * factory and the options are process-wide or read at start, so they have to be set before the
 * server joins the scene tree. A table of pool scenarios shares one parameterised test; start-up
 * options, the game-side client and transport reports have tests of their own.
 */
#include "scripts/net/net_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/core/text.h"

#include "engine/net/tests/raw_websocket.h"
#include "scripts/net/net.h"
#include "scripts/net/tests/net_test_world.h"

namespace {

using eng::Dictionary;
using eng::SERVER_PEER_ID;
using eng::test::NetTree;
using eng::test::NetWorld;
using eng::test::ScriptedEnd;

// A match for the pool only: what it answers is set by the test.
class TestMatch final : public eng::Node, public NetPoolMatch {
 public:
  // Non-owning list of live instances: the constructor adds the object and the destructor erases
  // it, so no pointer here outlives its match.
  static inline std::vector<TestMatch*> made;

  TestMatch() : eng::Node("TestMatch") { made.push_back(this); }
  ~TestMatch() override { std::erase(made, this); }

  std::string map;
  bool open = true;
  // Overrides open: a broken match reports is_open() as false even while open is still true.
  bool broken = false;
  // False: occupied and too close to its end to take newcomers by matchmaking.
  bool long_left = true;
  // Seconds the match claims to have stood empty. It does not advance with the clock; a test sets
  // it, and empty_time() reports 0 instead while anyone is seated.
  double empty = 0.0;
  std::map<int, std::string> humans;  // peer → name
  std::map<int, int> pings;
  // Names of the gameplay calls in arrival order. The payloads are dropped, so a test can check
  // routing and order but not contents.
  std::vector<std::string> routed;

  // Replaces the whole roster, including real clients seated earlier, with n placeholders keyed -1
  // to -n. The signal tells listeners about the change; editing humans directly would leave them
  // uninformed.
  void set_humans(int n) {
    humans.clear();
    for (int i = 0; i < n; ++i) humans[-1 - i] = "сидит";
    occupancy_changed.emit();
  }

  void setup(const std::string& map_id, const std::string&) override { map = map_id; }
  std::string title() const override { return NetProtocol::room_title(map); }
  std::string room_id() const override { return map; }
  bool is_open() const override { return open && !broken; }
  bool failed() const override { return broken; }
  int human_count() const override { return static_cast<int>(humans.size()); }
  double empty_time() const override { return humans.empty() ? empty : 0.0; }
  // An empty match qualifies whatever long_left says. With 4 humans and long_left false the result
  // is false; with 0 humans it is true as long as the match is open.
  bool can_matchmake() const override {
    return is_open() && human_count() < NetProtocol::MAX_FIGHTERS && (humans.empty() || long_left);
  }
  // Checks openness but neither capacity nor long_left, which is how a join by code can enter a
  // match that can_matchmake() turns down. The slot is the head count after insertion minus one:
  // joining 4 seated players gives slot 4. A refusal is a dictionary with an "error" key and
  // leaves the roster untouched.
  Dictionary add_human(int peer, const std::string& name, const std::string&, const Dictionary&,
                       int) override {
    if (!is_open())
      return {{"error",
               eng::sprintf("Матч «%s» ещё готовится — попробуйте через пару секунд.", title())}};
    humans[peer] = name;
    occupancy_changed.emit();
    return {{"slot", human_count() - 1}, {"room", map}, {"name", name}};
  }
  // Erasing an unknown peer changes nothing, yet the signal is still emitted.
  void remove_human(int peer) override {
    humans.erase(peer);
    occupancy_changed.emit();
  }
  void set_ping(int peer, int ms) override { pings[peer] = ms; }
  void apply_state(int, const eng::ByteArray&) override { routed.push_back("state"); }
  void relay_fire(int, int, const eng::Vector3&) override { routed.push_back("fire"); }
  void claim_hit(int, int, double, bool, int, const eng::Vector3&) override {
    routed.push_back("hit");
  }
  void claim_grenade(int, const eng::Vector3&, const eng::Vector3&, bool, int) override {
    routed.push_back("grenade");
  }
};

// Members are destroyed in reverse order, so the clients go first, then the scene tree, then the
// world that steps them. The server pointer is borrowed from the tree, which owns the node.
struct ServerWorld {
  NetWorld world;
  NetTree tree;
  NetServer* server = nullptr;
  std::vector<std::unique_ptr<ScriptedEnd>> clients;

  // Order matters: leftovers of an earlier test are reset first, then the factory and arguments
  // are put in place, and after that the server enters the tree. The final zero-length step lets
  // start-up work run without moving the simulated time.
  explicit ServerWorld(bool with_factory = true, std::vector<std::string> args = {}) {
    NetServer::reset_for_tests();
    if (with_factory) NetServer::set_match_factory([] { return std::make_unique<TestMatch>(); });
    world.os.set_cmdline(args);
    auto root = std::make_unique<NetServer>();
    // Port 0 lets the system pick a free port, so tests do not collide; the port actually bound is
    // read back through server_port().
    root->port = 0;
    root->listen_address = "127.0.0.1";
    server = static_cast<NetServer*>(tree.tree.set_current_scene(std::move(root)));
    world.add(tree.tree);
    world.step(0.0);
  }
  // The factory is static and would otherwise leak into the next test. This body runs before the
  // members are destroyed, so the factory is already reset when the tree is torn down.
  ~ServerWorld() { NetServer::reset_for_tests(); }

  // Keeps the order of matches(); the cases rely on a newly made match coming after the older ones
  // when they index the result. The cast is valid because the installed factory makes nothing but
  // TestMatch.
  std::vector<TestMatch*> of_map(std::string_view map) const {
    std::vector<TestMatch*> out;
    for (NetPoolMatch* m : server->matches()) {
      auto* t = static_cast<TestMatch*>(m);
      if (t->map == map) out.push_back(t);
    }
    return out;
  }

  // A client through its handshake; greeted unless told not to.
  ScriptedEnd& client(std::int64_t version = NetProtocol::VERSION, bool hello = true) {
    // Held by pointer so that references returned earlier survive growth of the vector; one case
    // keeps three clients at once.
    clients.push_back(std::make_unique<ScriptedEnd>());
    ScriptedEnd& c = *clients.back();
    c.connect(static_cast<std::uint16_t>(tree.net->server_port()));
    world.add(c);
    // Taken before the world is stepped, so the wait below ends when both sides agree: the client
    // sees an open link and the server has counted one more peer.
    const int before = server->peer_count();
    EXPECT_TRUE(world.run_until(
        [&] { return c.rpc.transport().is_open(SERVER_PEER_ID) && server->peer_count() > before; },
        0.0));
    if (hello) {
      c.rpc.send(SERVER_PEER_ID, "c_hello", version);
      // Either reply ends the wait, which lets the same helper serve a client whose version is
      // refused.
      EXPECT_TRUE(world.run_until(
          [&] { return c.recorder.count("s_welcome") + c.recorder.count("s_rejected") > 0; }, 0.0));
    }
    return c;
  }

  // Sends the request without waiting for a reply. Pair it with answer(), or step the world by
  // hand to check that nothing comes back.
  void find(ScriptedEnd& c, std::string map = "tarven") {
    c.rpc.send(SERVER_PEER_ID, "c_find_match", map, "Игрок", "field", Dictionary{}, 0);
  }
  void join(ScriptedEnd& c, std::string key) {
    c.rpc.send(SERVER_PEER_ID, "c_join", key, "Игрок", "field", Dictionary{}, 0);
  }
  // The answer to a place request: the code it was seated in, or the refusal's text.
  std::string answer(ScriptedEnd& c, double seconds_per_round = 0.0) {
    // Counts replies already received so that an earlier one is not mistaken for the new one. Call
    // this before the reply arrives: one recorded beforehand is part of the count, and the wait
    // would go on for another.
    const int before = c.recorder.count("s_joined") + c.recorder.count("s_join_failed");
    EXPECT_TRUE(world.run_until(
        [&] { return c.recorder.count("s_joined") + c.recorder.count("s_join_failed") > before; },
        seconds_per_round, std::chrono::milliseconds(5000)));
    const auto& last = c.recorder.calls.back();
    if (last.name == "s_joined") return last.args[0].get_if<Dictionary>()->get_string("code");
    return last.args[0].get_if<std::string>() ? *last.args[0].get_if<std::string>() : "";
  }
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The args go to the server's command line and default to none.
struct PoolCase {
  const char* name;
  std::function<void(ServerWorld&)> run;
  std::vector<std::string> args = {};
};

const PoolCase POOL_CASES[] = {
    {"OneSparePerMapAtStartThenTheFullestMatchTakesTheRequest",
     [](ServerWorld& w) {
       ASSERT_EQ(w.of_map("tarven").size(), 1u);
       ASSERT_EQ(w.of_map("warehouse").size(), 1u);
       w.of_map("tarven")[0]->set_humans(3);
       w.world.run_for(1.1);
       ASSERT_EQ(w.of_map("tarven").size(), 2u) << "a new spare for the occupied map";
       w.of_map("tarven")[1]->set_humans(5);
       w.world.run_for(1.1);
       ASSERT_EQ(w.of_map("tarven").size(), 3u);
       auto& c = w.client();
       // Three matches now hold 3, 5 and 0 players and all of them take newcomers, so the choice
       // rests on the head count alone.
       w.find(c);
       EXPECT_EQ(w.answer(c), w.of_map("tarven")[1]->code) << "the one with 5 players";
       // Must be an ASSERT: the next line dereferences begin(), which is invalid on an empty map.
       ASSERT_EQ(w.of_map("tarven")[1]->pings.size(), 1u);
       EXPECT_EQ(w.of_map("tarven")[1]->pings.begin()->second, -1) << "no ping known yet";
     }},
    {"AMatchNearItsEndIsNotMatchmadeButItsCodeStillSeats",
     [](ServerWorld& w) {
       TestMatch* ending = w.of_map("tarven")[0];
       ending->set_humans(4);
       ending->long_left = false;
       w.world.run_for(1.1);
       auto& c = w.client();
       w.find(c);
       EXPECT_NE(w.answer(c), ending->code);
       // This is the client's second request, so the answer is awaited with 0.1 s per round; with
       // zero-length rounds the spacing between requests would not run out.
       w.join(c, " " + eng::to_lower(ending->code) + " ");
       EXPECT_EQ(w.answer(c, 0.1), ending->code) << "trimmed and upper-cased";
       EXPECT_EQ(ending->human_count(), 5);
     }},
    {"ACodeOfAMatchStillLoadingWaitsUntilItOpens",
     [](ServerWorld& w) {
       TestMatch* loading = w.of_map("warehouse")[0];
       loading->open = false;
       auto& c = w.client();
       w.join(c, loading->code);
       // Neither a seat nor a refusal may come during these 3 s, which shows that the request is
       // held rather than answered early.
       w.world.run_for(3.0, 0.5);
       EXPECT_EQ(c.recorder.count("s_joined") + c.recorder.count("s_join_failed"), 0);
       loading->open = true;
       EXPECT_EQ(w.answer(c), loading->code);
       // The second client covers the other outcome: the match stays shut, so its request ends in
       // a refusal. Half-second rounds carry the clock through the wait.
       auto& d = w.client();
       loading->open = false;
       w.join(d, loading->code);
       EXPECT_EQ(w.answer(d, 0.5), "Все матчи заняты — попробуйте ещё раз через минуту");
     }},
    {"AnyMapWhileEveryOccupiedMatchEndsGoesToASpare",
     [](ServerWorld& w) {
       // Both maps get 6 players and no time left, so can_matchmake() is false for each even
       // though places remain.
       for (TestMatch* m : {w.of_map("tarven")[0], w.of_map("warehouse")[0]}) {
         m->set_humans(6);
         m->long_left = false;
       }
       w.world.run_for(1.1);
       auto& c = w.client();
       w.find(c, "any");
       const std::string code = w.answer(c);
       // The newcomer is the one player there, so the chosen match was empty before; an ending one
       // would have shown 7.
       EXPECT_EQ(w.server->match_by_code(code)->human_count(), 1) << "an empty spare";
     }},
    {"ASurplusSpareClosesOnlyAfterItsEmptyTime",
     [](ServerWorld& w) {
       TestMatch* first = w.of_map("tarven")[0];
       first->set_humans(2);
       w.world.run_for(1.1);
       TestMatch* spare = w.of_map("tarven")[1];
       first->set_humans(0);  // the last player left: two spares now
       // Sits exactly on the limit. The comparison is strict: 45 leaves the spare open, and 46
       // below closes it.
       spare->empty = 45.0;
       w.world.run_for(1.1);
       EXPECT_EQ(w.of_map("tarven").size(), 2u) << "45 s is not more than 45 s";
       spare->empty = 46.0;
       // Both matches are empty now, aged 46 s and 1 s. One spare has to stay, and the younger one
       // does. After the next run spare refers to a closed match, so the checks use first.
       first->empty = 1.0;
       w.world.run_for(1.1);
       ASSERT_EQ(w.of_map("tarven").size(), 1u);
       EXPECT_EQ(w.of_map("tarven")[0], first) << "the spare that had aged is closed";
       EXPECT_TRUE(w.world.logs.contains_fragment(eng::LogLevel::PRINT, "закрыт: пустой 46 с"));
     }},
    {"AtTheRoomLimitNoMatchIsMadeAndARequestWaitsForOneThatTakesNewcomers",
     [](ServerWorld& w) {
       // --max-rooms=1 is raised to the two maps: both exist, none more may be made.
       TestMatch* t = w.of_map("tarven")[0];
       // Ten players fill the match, so 10 < MAX_FIGHTERS fails and matchmaking has nowhere to go
       // on this map.
       t->set_humans(10);
       w.world.run_for(1.1);
       EXPECT_EQ(w.server->matches().size(), 2u);
       EXPECT_EQ(w.server->status_info().get_int("max"), 2 * NetProtocol::MAX_FIGHTERS);
       auto& c = w.client();
       w.find(c);
       w.world.run_for(2.0, 0.5);
       EXPECT_EQ(c.recorder.count("s_joined"), 0);
       // Dropping to 9 frees one place. The pending request is then served without being sent
       // again.
       t->set_humans(9);
       EXPECT_EQ(w.answer(c), t->code);
     },
     {"--max-rooms=1"}},
    {"ARequestSoonAfterThePreviousWaitsOutTheSpacing",
     [](ServerWorld& w) {
       auto& c = w.client();
       w.find(c);
       const std::string first = w.answer(c);
       const double asked = Net::clock();
       w.find(c, "warehouse");
       const std::string second = w.answer(c, 0.1);
       // The clock is read after the first request was sent, so the measured span can fall
       // slightly short of the full spacing; the 0.15 s slack absorbs that.
       EXPECT_GE(Net::clock() - asked, NetServer::REQUEST_SPACING - 0.15);
       EXPECT_EQ(second, w.of_map("warehouse")[0]->code);
       EXPECT_EQ(w.server->match_by_code(first)->human_count(), 0) << "taken out of the first";
     }},
    {"AMapWhoseArenaFailedIsAnsweredAtOnceAndGetsNoOtherMatch",
     [](ServerWorld& w) {
       w.of_map("tarven")[0]->broken = true;
       // Long enough for the pool to react more than once; the log check at the end of the case
       // then proves that the failure is reported a single time.
       w.world.run_for(2.1);
       EXPECT_EQ(w.of_map("tarven").size(), 1u);
       auto& c = w.client();
       w.find(c);
       EXPECT_EQ(w.answer(c), "На сервере нет комнаты «Тарвен»");
       // The broken map does not spoil a request for any map: it goes to the warehouse match, the
       // one still open.
       w.find(c, "any");
       EXPECT_EQ(w.answer(c, 0.1), w.of_map("warehouse")[0]->code);
       const auto lines = w.world.logs.texts(eng::LogLevel::PRINT);
       EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                               [](const std::string& t) {
                                 return t.find("не загрузилась") != std::string::npos;
                               }),
                 1);
     }},
    {"AnUnknownCodeIsRefusedWithTheTextAsSent",
     [](ServerWorld& w) {
       auto& c = w.client();
       // The refusal quotes the text with its outer spaces trimmed but its case kept, although
       // codes are matched in upper case.
       w.join(c, "  zzz-1234 ");
       EXPECT_EQ(w.answer(c), "На сервере нет комнаты «zzz-1234»");
       w.join(c, "TRV-9999");  // a closed match of a known map: another of that map
       EXPECT_EQ(w.answer(c, 0.1), w.of_map("tarven")[0]->code);
     }},
    {"RequestsBeforeTheGreetingAreIgnored",
     [](ServerWorld& w) {
       auto& c = w.client(NetProtocol::VERSION, /*hello=*/false);
       w.find(c);
       w.world.run_for(1.0);
       EXPECT_EQ(c.recorder.count("s_joined") + c.recorder.count("s_join_failed"), 0);
     }},
    {"AnOtherVersionIsRefusedAndCutHalfASecondLater",
     [](ServerWorld& w) {
       // The expected text spells out both versions, 3 from the client and 4 from the server, so
       // it has to be edited whenever VERSION changes.
       auto& c = w.client(3);
       ASSERT_EQ(c.recorder.count("s_rejected"), 1);
       EXPECT_EQ(*c.recorder.find("s_rejected")->args[0].get_if<std::string>(),
                 "Версия игры (3) не совпадает с сервером (4) — обновите игру");
       const double refused = Net::clock();
       // Rounds of 0.02 s keep the overshoot below the 0.05 s tolerance of the next check.
       ASSERT_TRUE(w.world.run_until([&] { return w.server->peer_count() == 0; }, 0.02));
       EXPECT_NEAR(Net::clock() - refused, NetServer::REJECT_DELAY, 0.05);
     }},
    {"SilentAndUngreetedPeersAreCutOncePingsKeepAPeerInNoMatch",
     [](ServerWorld& w) {
       auto& pinger = w.client();
       auto& shooter = w.client();
       auto& mute = w.client(NetProtocol::VERSION, /*hello=*/false);
       // Thirty-one seconds pass the 30 s silence limit. The mute peer pings but never greets, so
       // it is cut after 10 s. The shooter has greeted, yet its shots from outside a match do not
       // count as a sign of life, so it is cut for silence. The pinger alone stays.
       for (int second = 0; second < 31; ++second) {
         pinger.rpc.send(SERVER_PEER_ID, "c_ping", Net::clock(), 20);
         mute.rpc.send(SERVER_PEER_ID, "c_ping", Net::clock(), 20);
         shooter.rpc.send(SERVER_PEER_ID, "c_fire", 0, eng::Vector3(0.0f));
         w.world.run_for(1.0, 0.25);
       }
       ASSERT_TRUE(w.world.run_until([&] { return w.server->peer_count() == 1; }, 0.1));
       EXPECT_TRUE(pinger.rpc.transport().is_open(SERVER_PEER_ID));
       const auto lines = w.world.logs.texts(eng::LogLevel::PRINT);
       const auto count = [&](std::string_view fragment) {
         return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
           return l.find(fragment) != std::string::npos;
         });
       };
       EXPECT_EQ(count("молчит 30 с — отключаем."), 1);
       EXPECT_EQ(count("не поздоровался за 10 с — отключаем."), 1);
       // Of 31 pings sent, more than 25 must be answered; the margin allows for replies still on
       // their way.
       EXPECT_GT(pinger.recorder.count("s_pong"), 25);
     }},
    {"StatusGoesOutOncePerIntervalAndAtMostEveryQuarterSecondUnderChanges",
     [](ServerWorld& w) {
       auto& c = w.client();
       const int before = c.recorder.count("s_status");
       // Three quiet seconds should bring about three broadcasts; one either way depends on where
       // the interval stood at the start.
       w.world.run_for(3.0, 0.05);
       EXPECT_NEAR(c.recorder.count("s_status") - before, 3, 1);
       const int busy = c.recorder.count("s_status");
       for (int i = 0; i < 40; ++i) {  // a change every 50 ms for 2 s
         w.of_map("tarven")[0]->set_humans(i % 3);
         w.world.run_for(0.05, 0.05);
       }
       w.world.run_for(0.2, 0.05);
       // The loop and its tail last 2.2 s, and 2.2 / 0.25 = 8.8, hence at most 9 broadcasts. At
       // least 5 shows that changes trigger extra ones, since the plain one-second interval would
       // give about 2.
       EXPECT_LE(c.recorder.count("s_status") - busy, 9);
       EXPECT_GE(c.recorder.count("s_status") - busy, 5);
       const Dictionary info = *c.recorder.last("s_status")->args[0].get_if<Dictionary>();
       // The last change, i = 39, leaves 39 % 3 = 0 placeholders, so this 1 is the connected
       // client, who sits in no match.
       EXPECT_EQ(info.get_int("online"), 1);
       // The default limit of 16 matches times 10 fighters each.
       EXPECT_EQ(info.get_int("max"), 160);
     }},
    {"CallsOfASeatedPlayerReachItsMatchOthersAreDropped",
     [](ServerWorld& w) {
       auto& c = w.client();
       // Sent before the client has a seat. Calls on one connection arrive in order, so this one
       // is handled first and must not add a fifth entry to routed.
       c.rpc.send(SERVER_PEER_ID, "c_fire", 0, eng::Vector3(0.0f));
       w.find(c);
       const std::string code = w.answer(c);
       auto* match = static_cast<TestMatch*>(w.server->match_by_code(code));
       // One call of each kind; comparing the whole vector below checks both the routing and the
       // order.
       c.rpc.send(SERVER_PEER_ID, "c_state", NetProtocol::pack_state(0, {}, {}, 0, 0, 1, 0));
       c.rpc.send(SERVER_PEER_ID, "c_fire", 0, eng::Vector3(0.0f));
       c.rpc.send(SERVER_PEER_ID, "c_hit", 3, 10.0, false, 0, eng::Vector3(0.0f));
       c.rpc.send(SERVER_PEER_ID, "c_grenade", eng::Vector3(0.0f), eng::Vector3(1.0f), false, 20);
       ASSERT_TRUE(w.world.run_until([&] { return match->routed.size() == 4; }, 0.0));
       EXPECT_EQ(match->routed, (std::vector<std::string>{"state", "fire", "hit", "grenade"}));
       c.rpc.send(SERVER_PEER_ID, "c_leave");
       ASSERT_TRUE(w.world.run_until([&] { return match->human_count() == 0; }, 0.0));
     }},
};

class Pool : public ::testing::TestWithParam<PoolCase> {};

TEST_P(Pool, Behaves) {
  // Every case gets a fresh server and world, so nothing carries over between them. The listening
  // check stops a case whose server did not start before its body runs.
  ServerWorld w(true, GetParam().args);
  ASSERT_TRUE(w.server->is_listening());
  GetParam().run(w);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pool, ::testing::ValuesIn(POOL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetServerStart, BadOptionsEndTheRunWithCodeTwoBeforeListening) {
  struct Bad {
    const char* arg;
    const char* line;
  };
  // Each option is tried alone and must produce its exact error line. The values cover text in
  // place of a number, numbers just or far outside the range, an empty value, and a fraction where
  // a whole number is required. For the bot options -1 is still allowed, so -2 and 1.5 are used.
  const Bad cases[] = {
      {"--port=abc", "NetServer: неверное значение --port=abc: нужно целое число от 0 до 65535."},
      {"--port=70000",
       "NetServer: неверное значение --port=70000: нужно целое число от 0 до 65535."},
      {"--idle=0", "NetServer: неверное значение --idle=0: нужно число секунд не меньше 5."},
      {"--idle=", "NetServer: неверное значение --idle=: нужно число секунд не меньше 5."},
      {"--max-rooms=-1",
       "NetServer: неверное значение --max-rooms=-1: нужно целое число не меньше 0."},
      {"--empty-timeout=-3",
       "NetServer: неверное значение --empty-timeout=-3: нужно число секунд не меньше 0."},
      {"--bot-damage=-2",
       "NetServer: неверное значение --bot-damage=-2: нужно число не меньше −1."},
      {"--bot-grenades=1.5",
       "NetServer: неверное значение --bot-grenades=1.5: нужно целое число не меньше −1."},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.arg);
    // The bad option is read during construction, so the error, the quit request and the exit code
    // can be checked without further stepping.
    ServerWorld w(true, {c.arg});
    EXPECT_TRUE(w.world.logs.contains(eng::LogLevel::ERROR, c.line));
    EXPECT_FALSE(w.server->is_listening());
    EXPECT_TRUE(w.tree.tree.is_quit_requested());
    EXPECT_EQ(w.tree.tree.get_exit_code(), 2);
    EXPECT_TRUE(w.server->matches().empty()) << "nothing opened";
  }
}

TEST(NetServerStart, WithoutAMatchFactoryNoMatchOpensAndRequestsFailAfterTheWait) {
  ServerWorld w(false);
  EXPECT_EQ(w.world.logs.count(eng::LogLevel::WARNING), 1u);
  // Gives the pool several seconds in which it could try to open matches again; the warning count
  // must not grow.
  w.world.run_for(3.0, 0.5);
  EXPECT_EQ(w.world.logs.count(eng::LogLevel::WARNING), 1u) << "logged once";
  auto& c = w.client();
  const Dictionary info = *c.recorder.find("s_welcome")->args[0].get_if<Dictionary>();
  const Dictionary rooms = *info.get("rooms").get_if<Dictionary>();
  EXPECT_EQ(rooms.size(), 2u) << "both maps, with no code";
  w.find(c);
  // Read before the world is stepped again, so the difference covers the whole time the request
  // was held. Without a match to seat the player, the refusal comes after 15 s or later.
  const double asked = Net::clock();
  EXPECT_EQ(w.answer(c, 0.5), "Все матчи заняты — попробуйте ещё раз через минуту");
  EXPECT_GE(Net::clock() - asked, 15.0);
}

TEST(NetServerAndGame, TheGamesNetIsSeatedThroughThePoolAndInvitesToItsMatch) {
  ServerWorld w;
  NetTree game;
  // The game's tree joins the same world as the server's, so one loop steps both ends of the
  // connection.
  w.world.add(game.tree);
  game.net->connect_to("ws://127.0.0.1:" + std::to_string(w.tree.net->server_port()));
  // A non-empty online() means that server information has reached the game; the invite link below
  // needs the match code.
  ASSERT_TRUE(w.world.run_until([&] { return !game.net->online().empty(); }, 0.0));
  TestMatch* tarven = w.of_map("tarven")[0];
  EXPECT_NE(game.net->invite_link("tarven").find(tarven->code), std::string::npos)
      << "the spare that matchmaking would choose";

  // The request completes over later steps, so result() is read after is_done() has turned true.
  auto request = game.net->request_match("tarven", "Сокол", "urban", {{"rifle", "gold_standard"}});
  ASSERT_TRUE(w.world.run_until([&] { return request.is_done(); }, 0.0));
  EXPECT_EQ(request.result().get_string("code"), tarven->code);
  EXPECT_EQ(game.net->room(), "tarven");
  EXPECT_EQ(game.net->room_code(), tarven->code);
  ASSERT_EQ(tarven->humans.size(), 1u);
  EXPECT_EQ(tarven->humans.begin()->second, "Сокол");
  EXPECT_NE(game.net->invite_link().find(tarven->code), std::string::npos) << "its own match";

  // Leaving the match and dropping the connection are checked apart: first the seat empties, then
  // the server's peer count falls to zero.
  game.net->leave_room();
  ASSERT_TRUE(w.world.run_until([&] { return tarven->humans.empty(); }, 0.0));
  game.net->disconnect_from_server();
  ASSERT_TRUE(w.world.run_until([&] { return w.server->peer_count() == 0; }, 0.0));
  EXPECT_EQ(game.net->status(), LobbyNetwork::Status::OFFLINE);
}

TEST(NetServerStart, TheTransportsCutsArePrintedAtMostOnceAMinute) {
  ServerWorld w;
  const auto port = static_cast<std::uint16_t>(w.tree.net->server_port());
  // Uses a bare socket instead of a client: it upgrades to WebSocket and then sends a text frame,
  // which the server counts as a violation and cuts. Waiting for cuts > 0 matters, because
  // peer_count() is also 0 before the connection is accepted. The caller gets the descriptor and
  // has to close it.
  const auto send_text = [&] {
    const int fd = eng::test::tcp_connect(port);
    eng::test::send_all(fd, eng::test::upgrade_request());
    eng::test::send_all(fd, eng::test::ws_frame(eng::test::Opcode::TEXT, true, "hi", true));
    EXPECT_TRUE(w.world.run_until(
        [&] { return w.tree.net->transport_stats().cuts > 0 && w.server->peer_count() == 0; },
        0.0));
    return fd;
  };
  const auto reports = [&] {
    const auto lines = w.world.logs.texts(eng::LogLevel::PRINT);
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with("Сеть за минуту:"); });
  };
  const int a = send_text();
  w.world.run_for(30.0, 1.0);
  EXPECT_EQ(reports(), 0) << "not before the minute is over";
  // 30 + 31 = 61 s in total, just past the one-minute mark.
  w.world.run_for(31.0, 1.0);
  EXPECT_EQ(reports(), 1);
  EXPECT_TRUE(w.world.logs.contains(eng::LogLevel::PRINT,
                                    "Сеть за минуту: отказано в подключении 0, отключено по "
                                    "тайм-ауту 0, за нарушения 1."));
  // Another full minute without new cuts, so the number of reports stays at 1.
  w.world.run_for(61.0, 1.0);
  EXPECT_EQ(reports(), 1) << "a quiet minute prints nothing";
  ::close(a);
}

TEST(NetServerStart, BotOptionsReachEveryMatchAndTheBannerNamesTheMaps) {
  ServerWorld w(true, {"--bot-damage=0.5", "--bot-grenades=0"});
  for (NetPoolMatch* m : w.server->matches()) {
    EXPECT_EQ(m->bot_damage, 0.5);
    EXPECT_EQ(m->bot_grenades, 0);
  }
  const auto lines = w.world.logs.texts(eng::LogLevel::PRINT);
  // Two lines for the matches opened, one banner and one line per map. It is an ASSERT because the
  // checks below index into the vector.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("Матч TRV-")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("Матч SKL-")) << lines[1];
  // The port comes from server_port() because the system picked it. The version and the match
  // limit are written out, so changing either means editing this text.
  EXPECT_EQ(lines[2], eng::sprintf("Сервер «Тарвен» v4 запущен: ws://127.0.0.1:%d, режим 5 на 5, "
                                   "карты: Тарвен, Склады, до 16 матчей.",
                                   w.tree.net->server_port()));
  EXPECT_TRUE(lines[3].starts_with("  Тарвен — код TRV-")) << lines[3];
  EXPECT_NE(lines[3].find("приглашение: korvane://join/TRV-"), std::string::npos);
}

}  // namespace
