// A match played end to end in one process on the virtual clock: the dedicated server with its
// rooms on the real arenas on 127.0.0.1, and two clients that are the game's Net in trees of
// their own, seated through matchmaking and sending real states. What each client hears is
// what its Net signals.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <tuple>

#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/physics/physics_space.h"
#include "scenes/scenes.h"
#include "scripts/net/net.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/net_room.h"
#include "scripts/net/net_server.h"
#include "scripts/net/tests/net_test_world.h"

namespace {

using eng::Dictionary;
using eng::Vector3;
using eng::test::NetTree;
using eng::test::NetWorld;
using Status = LobbyNetwork::Status;

// A client that plays as the game does: it reports its fighter 30 times a second where it
// stands, goes where the server puts it, and keeps what its Net tells it.
struct Client {
  // Declared before `net`, which is a reference to the Net inside this tree.
  NetTree tree;
  Net& net = *tree.net;
  // Where the client claims to stand. `play` reports it, and a correction or a spawn from the
  // server overwrites it.
  Vector3 at{0.0f};
  std::optional<Vector3> walking_to;
  double speed = 8.0;  // m/s
  // Virtual time of the last report; negative until the first one, which therefore goes out at
  // once and without a walking step.
  double sent_at = -1.0;

  int snapshots = 0;
  std::optional<NetProtocol::Snapshot> last_snapshot;
  std::vector<std::pair<std::string, std::string>> notices;
  // Shooter's slot, weapon and the point aimed at.
  std::vector<std::tuple<int, int, Vector3>> fires;
  // Victim, attacker, amount and headshot; the weapon and offset of the signal are dropped.
  std::vector<std::tuple<int, int, double, bool>> hits;
  // Killer, victim, weapon, headshot and the killer's health.
  std::vector<std::tuple<int, int, int, bool, double>> kills;
  // Amount, health left and the attacker's slot.
  std::vector<std::tuple<double, double, int>> hurts;
  std::vector<Vector3> corrections;
  std::vector<Vector3> spawns;
  std::vector<std::tuple<std::int64_t, int, Vector3, Vector3, double>> grenades;
  std::vector<std::tuple<std::int64_t, int, Vector3>> blasts;
  eng::Array roster;
  Dictionary match;

  // The handlers capture `this`, so a Client must stay at one address for as long as its Net can
  // signal.
  Client() {
    net.snapshot_received.connect([this](const NetProtocol::Snapshot& s) {
      ++snapshots;
      last_snapshot = s;
    });
    net.notice.connect([this](const std::string& text, const std::string& kind) {
      notices.emplace_back(text, kind);
    });
    net.fired.connect([this](int f, int w, const Vector3& to) { fires.emplace_back(f, w, to); });
    net.hit_seen.connect([this](int v, int a, double amount, bool head, int, const Vector3&) {
      hits.emplace_back(v, a, amount, head);
    });
    net.killed.connect([this](int k, int v, int w, bool head, double health) {
      kills.emplace_back(k, v, w, head, health);
    });
    net.hurt.connect([this](double amount, double health, const Vector3&, int by, bool) {
      hurts.emplace_back(amount, health, by);
    });
    // Takes the server's position but keeps `walking_to`, so a corrected client goes on towards
    // its target from there.
    net.corrected.connect([this](const Vector3& p) {
      corrections.push_back(p);
      at = p;
    });
    net.spawned.connect([this](int, const Vector3& p, double) {
      spawns.push_back(p);
      at = p;
      // Without this a respawned client would set off again for the place where it died.
      walking_to.reset();
    });
    net.grenade_thrown.connect(
        [this](std::int64_t id, int by, const Vector3& from, const Vector3& velocity, double fuse) {
          grenades.emplace_back(id, by, from, velocity, fuse);
        });
    net.grenade_exploded.connect(
        [this](std::int64_t id, int by, const Vector3& at) { blasts.emplace_back(id, by, at); });
    net.roster_changed.connect([this](const eng::Array& r) { roster = r; });
    net.match_changed.connect([this](const Dictionary& m) { match = m; });
  }

  void play() {
    if (net.room().empty()) return;
    // As often as the game sends (the transport cuts a peer flooding it with frames).
    const double now = Net::clock();
    // With rounds of 1/60 s and 30 reports a second, every second round sends. The 1e-6 keeps
    // rounding from pushing a report that is just due into the next round.
    if (sent_at >= 0.0 && now - sent_at < 1.0 / NetProtocol::STATE_RATE - 1e-6) return;
    if (walking_to && sent_at >= 0.0) {
      const Vector3 to = *walking_to - at;
      const float step = static_cast<float>(speed * (now - sent_at));
      // The last step lands exactly on the target, which lets the test compare with `==`. At 8 m/s
      // and 1/30 s between reports a step is about 0.27 m. A zero distance takes the first branch,
      // so `normalize` never gets a zero vector.
      at = glm::length(to) <= step ? *walking_to : at + glm::normalize(to) * step;
    }
    sent_at = now;
    net.send_state(NetProtocol::pack_state(now, at, Vector3(0.0f), 0.0, 0.0, NetProtocol::F_ALIVE,
                                           NetProtocol::pack_action(0)));
  }
  // The slot is the index into the roster, so a roster must have arrived first. The reference is
  // good until the next `roster_changed` replaces the array.
  const Dictionary& roster_entry(int slot) const {
    return roster[static_cast<std::size_t>(slot)].get_dictionary();
  }
};

struct Match {
  NetWorld world;
  NetTree host;
  NetServer* server = nullptr;
  // Not owned: every client seated here has to outlive the last round, since `round` calls each of
  // them.
  std::vector<Client*> clients;

  Match() {
    NetServer::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());  // the room is the server's match factory
    NetRoom::reset_for_tests();  // bots stand still: the players' flow alone (bots fight elsewhere)
    auto root = std::make_unique<NetServer>();
    // Port 0 lets the system choose a free port; `url` asks for the one it got.
    root->port = 0;
    root->listen_address = "127.0.0.1";
    server = static_cast<NetServer*>(host.tree.set_current_scene(std::move(root)));
    world.add(host.tree);
    // Steps the world once without passing time, before the test reads the server's matches or its
    // port.
    world.step(0.0);
  }
  // Runs before the members are destroyed, so the resets happen while the server's tree still
  // exists. They keep this test's settings from reaching the next one.
  ~Match() {
    NetServer::reset_for_tests();
    NetRoom::reset_for_tests();
  }

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(host.net->server_port()); }

  // Rounds of `dt` seconds until `done`, every client playing in each.
  bool run_until(const std::function<bool()>& done, double dt = 1.0 / 60.0,
                 double real_seconds = 20.0) {
    // The limit is real time, so a stalled connection ends the wait even though the virtual clock
    // keeps moving.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(real_seconds * 1000));
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      round(dt);
    }
    return true;
  }
  void run_for(double seconds, double dt = 1.0 / 60.0) {
    // The slack stops an extra round when the sum of the steps falls just short: 0.5 s at 1/60 s
    // is 30 rounds, not 31.
    for (double t = 0.0; t < seconds - 1e-9; t += dt) round(dt);
  }
  // The virtual clock runs at most this much faster than the real one, so that no end sends
  // more frames in a real second than the transport lets a peer send.
  static constexpr double SPEEDUP = 25.0;

  void round(double dt) {
    // Clients go first, so that what they send is already on its way when the world steps.
    for (Client* c : clients) c->play();
    world.step(dt);
    // A round of 1/60 s adds about 0.67 ms of real time to the schedule, and one of 0.1 s adds 4
    // ms.
    paced_ += std::chrono::microseconds(static_cast<std::int64_t>(dt / SPEEDUP * 1e6));
    const auto now = std::chrono::steady_clock::now();
    if (paced_ < now - std::chrono::milliseconds(100)) paced_ = now;  // a slow round: no catch-up
    // Sleeps at least 200 µs even when behind schedule, so rounds never follow each other without
    // a pause.
    std::this_thread::sleep_until(std::max(paced_, now + std::chrono::microseconds(200)));
  }
  std::chrono::steady_clock::time_point paced_ = std::chrono::steady_clock::now();

  // Connects, asks for a match and returns the reply. It uses EXPECT because ASSERT cannot return
  // from a function with a result; if the request never finishes, the caller gets an empty
  // dictionary.
  Dictionary seat(Client& c, const std::string& name) {
    world.add(c.tree.tree);
    clients.push_back(&c);
    c.net.connect_to(url());
    EXPECT_TRUE(run_until([&] { return c.net.status() == Status::ONLINE; }));
    eng::Task<Dictionary> request =
        c.net.request_match("tarven", name, "urban", {{"rifle", "crimson_pulse"}}, 3);
    EXPECT_TRUE(run_until([&] { return request.is_done(); }));
    if (!request.is_done()) return {};
    const Dictionary reply = request.result();
    // Starts the client where the server seated it; reports from the origin would look like a
    // jump.
    c.at = reply.get("position").get_vector3();
    return reply;
  }
  // Reaches into the server's own room, so the test can compare its state with what the clients
  // heard. Null if no match has the code or it is not a NetRoom.
  NetRoom* room_of(const Client& c) const {
    return dynamic_cast<NetRoom*>(server->match_by_code(c.net.room_code()));
  }
};

// A point `distance` m from `from` on open floor, with a clear line at eye height between them.
std::optional<Vector3> open_point(const NetRoom& room, const Vector3& from, float distance) {
  const eng::PhysicsSpace* space = eng::get_physics_space(&room);
  // Tries 16 directions 22.5° apart and takes the first that fits. With i = 4 and 6 m, for
  // example, the guess lies 6 m along +z.
  for (int i = 0; i < 16; ++i) {
    const float a = static_cast<float>(i * eng::TAU / 16);
    const Vector3 guess = from + Vector3(std::cos(a), 0.0f, std::sin(a)) * distance;
    const Vector3 to = room.closest_point(guess);
    // A snap of more than 0.3 m means the guess was off the mesh, in a wall or past an edge, and
    // the point would no longer be at the distance asked for.
    if (glm::distance(to, guess) > 0.3f) continue;
    bool clear = true;
    // Three rays from eye height to low, middle and head height at the target; one blocked ray
    // rejects the point. The shots below aim 1.2 m up, inside that span.
    for (const float h : {0.6f, 1.25f, 1.6f})
      clear = clear && !space->intersect_ray({.from = from + Vector3(0.0f, 1.62f, 0.0f),
                                              .to = to + Vector3(0.0f, h, 0.0f),
                                              .collision_mask = 1});
    if (clear) return to;
  }
  return std::nullopt;
}

TEST(NetRoomEndToEnd, TwoPlayersJoinFightAndPlayTheMatchToItsEnd) {
  Match m;
  for (NetPoolMatch* match : m.server->matches()) {
    auto* room = dynamic_cast<NetRoom*>(match);
    ASSERT_TRUE(room) << "the server's matches are rooms";
  }
  ASSERT_EQ(m.server->matches().size(), 2u);
  EXPECT_NE(eng::get_physics_space(dynamic_cast<NetRoom*>(m.server->matches()[0])),
            eng::get_physics_space(dynamic_cast<NetRoom*>(m.server->matches()[1])))
      << "a world of its own for each match";

  // --- Join --------------------------------------------------------------------------
  Client a;
  const Dictionary joined = m.seat(a, "Алый");
  ASSERT_FALSE(joined.has("error")) << joined.get_string("error");
  std::vector<std::string> keys;
  for (const auto& entry : joined) keys.push_back(entry.key.as_string());
  // Compares ordered vectors, so the order of the keys counts as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"slot", "room", "title", "name", "position", "yaw",
                                            "roster", "replaced", "team", "match_state", "code"}));
  NetRoom* room = m.room_of(a);
  ASSERT_TRUE(room);
  EXPECT_EQ(joined.get_string("code"), room->code);
  EXPECT_EQ(joined.get_string("room"), "tarven");
  EXPECT_EQ(joined.get_string("title"), "Тарвен");
  const eng::Variant roster = joined.get("roster");
  ASSERT_EQ(roster.get_array().size(), 10u);
  int bots = 0;
  for (const eng::Variant& e : roster.get_array())
    bots += e.get_dictionary().get_string("name").starts_with("[БОТ] ");
  // Ten seats, one of them now held by the player.
  EXPECT_EQ(bots, 9);
  const int slot_a = a.net.slot();

  Client b;
  const Dictionary joined_b = m.seat(b, "Синий");
  ASSERT_EQ(joined_b.get_string("code"), room->code) << "the fullest match";
  const int slot_b = b.net.slot();
  EXPECT_NE(a.net.team(), b.net.team());
  ASSERT_TRUE(m.run_until([&] { return !a.notices.empty(); }));
  EXPECT_EQ(a.notices.back().first,
            eng::sprintf("Игрок Синий вступил в бой за команду «%s» (заменил бота)",
                         NetProtocol::team_name(b.net.team())));
  EXPECT_EQ(a.notices.back().second, "join");
  EXPECT_TRUE(b.notices.empty());

  // --- Snapshots ---------------------------------------------------------------------
  m.run_for(0.5);
  const int before = a.snapshots;
  m.run_for(1.0);
  // A tolerance of one, as a snapshot can fall on either side of the window's edges.
  EXPECT_NEAR(a.snapshots - before, 30, 1) << "30 snapshots a second";
  ASSERT_TRUE(a.last_snapshot);
  ASSERT_EQ(a.last_snapshot->fighters.size(), 10u);
  const NetProtocol::SnapshotFighter* own = a.last_snapshot->fighter(slot_a);
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->flags & NetProtocol::F_HUMAN);
  EXPECT_LT(glm::distance(own->pos, a.at), 0.5f) << "the server took its states";

  // --- A step no runner makes is corrected ---------------------------------------------
  const Vector3 stood = a.at;
  // Twelve metres within one report is some 360 m/s, against the 8 m/s the client walks at. The
  // `corrected` handler then puts `at` back, so the walk below starts from a place the server
  // accepts.
  a.at += Vector3(12.0f, 0.0f, 0.0f);
  ASSERT_TRUE(m.run_until([&] { return !a.corrections.empty(); }));
  EXPECT_LT(glm::distance(a.corrections.back(), stood), 0.3f);

  // --- Meet in the open ----------------------------------------------------------------
  ASSERT_TRUE(m.run_until([&] { return room->nav_ready; }));
  const Vector3 hub = room->closest_point(room->spawns[0].origin);
  const std::optional<Vector3> beside = open_point(*room, hub, 6.0f);
  ASSERT_TRUE(beside);
  a.walking_to = hub;
  b.walking_to = *beside;
  ASSERT_TRUE(m.run_until([&] { return a.at == hub && b.at == *beside; }));
  m.run_for(3.0);  // past the spawn protection, and seen for longer than the history
  // Arriving on the client is not enough: the server's own pawn must stand there before shots and
  // hits are claimed against it.
  ASSERT_LT(glm::distance(room->slots[static_cast<std::size_t>(slot_b)].pawn->get_global_position(),
                          *beside),
            0.01f);

  // --- A shot goes to the other client, not back ------------------------------------------
  a.net.send_fire(0, *beside + Vector3(0.0f, 1.2f, 0.0f));
  ASSERT_TRUE(m.run_until([&] { return !b.fires.empty(); }));
  EXPECT_EQ(std::get<0>(b.fires.back()), slot_a);
  EXPECT_LT(glm::distance(std::get<2>(b.fires.back()), *beside + Vector3(0.0f, 1.2f, 0.0f)), 0.01f);
  // Leaves time for a shot wrongly sent back to arrive; checked at once, the list would be empty
  // either way.
  m.run_for(0.2);
  EXPECT_TRUE(a.fires.empty());

  // --- A claim hurts the victim; the rest see the hit --------------------------------------
  a.net.send_hit(slot_b, 30.0, false, 0, Vector3(0.0f, 1.2f, 0.0f));
  // The two messages go to different clients and may arrive in different rounds, so the wait
  // covers both.
  ASSERT_TRUE(m.run_until([&] { return !b.hurts.empty() && !a.hits.empty(); }));
  // From full health, 100 - 30 leaves 70.
  EXPECT_EQ(b.hurts.back(), std::make_tuple(30.0, 70.0, slot_a));
  EXPECT_EQ(a.hits.back(), std::make_tuple(slot_b, slot_a, 30.0, false));
  EXPECT_TRUE(b.hits.empty()) << "the victim gets its hurt, not the hit";

  // --- A kill: both told, the roster and the score follow ------------------------------
  for (int i = 0; i < 3; ++i) a.net.send_hit(slot_b, 30.0, false, 0, Vector3(0.0f, 1.2f, 0.0f));
  ASSERT_TRUE(m.run_until([&] { return !a.kills.empty() && !b.kills.empty(); }));
  EXPECT_EQ(a.kills.back(), std::make_tuple(slot_a, slot_b, 0, false, 100.0));
  EXPECT_EQ(b.kills.back(), a.kills.back());
  // The roster and the score arrive apart from the kill itself. Checking for two scores also makes
  // the lookup by team below valid.
  ASSERT_TRUE(m.run_until([&] {
    return !a.roster.empty() && a.roster_entry(slot_a).get_int("kills") == 1 &&
           a.match.get("score").get_array().size() == 2;
  }));
  EXPECT_EQ(a.roster_entry(slot_a).get_int("xp"), 10);
  EXPECT_EQ(a.roster_entry(slot_b).get_int("deaths"), 1);
  const eng::Variant score = a.match.get("score");
  EXPECT_EQ(score.get_array()[static_cast<std::size_t>(a.net.team())].get_int(), 1);
  ASSERT_TRUE(m.run_until([&] { return !b.spawns.empty(); })) << "back three seconds later";

  // --- A grenade: the others see it thrown, everyone hears it burst ------------------------
  const Vector3 hand = a.at + Vector3(0.2f, 1.5f, 0.0f);
  // About 6 m/s towards the open point and 4 m/s upwards. The direction is defined because `a`
  // stands at the hub, 6 m from that point.
  const Vector3 lob = glm::normalize(*beside - a.at) * 6.0f + Vector3(0.0f, 4.0f, 0.0f);
  a.net.send_grenade(hand, lob, /*long_throw=*/false);
  ASSERT_TRUE(m.run_until([&] { return !b.grenades.empty(); }));
  EXPECT_EQ(std::get<1>(b.grenades.back()), slot_a);
  EXPECT_LT(glm::distance(std::get<2>(b.grenades.back()), hand), 0.01f);
  EXPECT_LT(glm::distance(std::get<3>(b.grenades.back()), lob), 0.01f);
  EXPECT_EQ(std::get<4>(b.grenades.back()), NetProtocol::GRENADE_FUSE);
  // The id ties the burst to its throw; the thrower, who gets no throw message, is checked by it
  // as well.
  const std::int64_t id = std::get<0>(b.grenades.back());
  ASSERT_TRUE(m.run_until([&] { return !a.blasts.empty() && !b.blasts.empty(); }));
  EXPECT_TRUE(a.grenades.empty()) << "the thrower shows its own";
  EXPECT_EQ(std::get<0>(a.blasts.back()), id);
  EXPECT_EQ(std::get<1>(b.blasts.back()), slot_a);
  EXPECT_LT(glm::distance(std::get<2>(a.blasts.back()), *beside), 6.0f)
      << "near where it was lobbed";

  // --- The match runs out on time, 12 s of end phase, then a new match ------------------------
  const double started = Net::clock() - (NetProtocol::MATCH_TIME - room->phase_left);
  // Steps of 0.1 s need fewer rounds for a long wait, and the real limit is raised to 120 s. The
  // 0.3 s tolerance below is three such steps.
  ASSERT_TRUE(m.run_until([&] { return a.match.get_int("phase") == NetProtocol::PHASE_ENDED; }, 0.1,
                          120.0));
  EXPECT_NEAR(Net::clock() - started, NetProtocol::MATCH_TIME, 0.3);
  EXPECT_EQ(a.match.get_int("winner"), a.net.team());
  const double ended = Net::clock();
  // Old notices stay in the list, so only a growing count shows that a new one came.
  const std::size_t notices = a.notices.size();
  ASSERT_TRUE(m.run_until([&] { return a.notices.size() > notices; }, 0.1));
  EXPECT_NEAR(Net::clock() - ended, NetProtocol::MATCH_END_TIME, 0.3);
  EXPECT_EQ(a.notices.back(), std::make_pair(std::string("Новый матч · Тарвен · до 60 убийств"),
                                             std::string("join")));
  ASSERT_TRUE(m.run_until([&] { return a.match.get_int("number") == 2; }));
  EXPECT_EQ(a.match.get_int("phase"), NetProtocol::PHASE_LIVE);

  // --- A leave brings a new bot and its notice --------------------------------------------
  b.net.leave_room();
  ASSERT_TRUE(m.run_until([&] { return a.notices.back().second == "leave"; }));
  // The server picks the bot's name, so the test reads it from the slot and expects the same name
  // in the notice and the roster.
  const std::string bot = room->slots[static_cast<std::size_t>(slot_b)].name;
  EXPECT_TRUE(bot.starts_with("[БОТ] "));
  EXPECT_EQ(a.notices.back().first, "Игрок Синий покинул бой — его место занял " + bot);
  ASSERT_TRUE(m.run_until([&] { return !a.roster_entry(slot_b).get_bool("human"); }));
  EXPECT_EQ(a.roster_entry(slot_b).get_string("name"), bot);
  EXPECT_EQ(room->human_count(), 1);
}

}  // namespace
