// Whole matches of server bots, end to end in one process on the virtual clock: the dedicated
// server with its rooms on the real arenas on 127.0.0.1 (bots from the server scene's factory)
// and one client that is the game's Net, first standing in cover, then walking a route of the
// room's roam points. Nine bots fight the match to its end; the client checks what it hears and
// the test watches the room: kills on both sides, grenades thrown and fled, every kill naming
// valid places, every snapshot decoding, no bot ever off the mesh, the room's status lines
// counting the bots' kills and deaths, and the next match after the end phase. The match's
// length and every bot's kills are printed for the notes. Then players come and go: a second
// client takes a bot's place by the room's code and leaves it to a fresh bot that plays on.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/nav/navigation_map.h"
#include "scenes/scenes.h"
#include "scripts/net/net.h"
#include "scripts/net/net_bot.h"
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

bool finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The game's Net playing one fighter: it reports 30 states a second, stands where it is put
// until told to walk, then walks its route leg by leg along the room's paths, and keeps what
// it hears.
struct Walker {
  NetTree tree;
  Net& net = *tree.net;
  Vector3 at{0.0f};
  Vector3 velocity{0.0f};
  bool dead = false;
  double speed = 4.5;  // m/s
  double sent_at = -1.0;
  std::vector<Vector3> route;  // walked in a loop once `walking`
  std::size_t next_stop = 0;
  std::vector<Vector3> leg;  // path corners to the next stop
  bool walking = false;

  int snapshots = 0;
  int bad_snapshots = 0;
  std::vector<std::tuple<int, int, int, bool, double>> kills;
  int grenades_seen = 0;
  Dictionary match;
  std::vector<std::pair<std::string, std::string>> notices;

  Walker() {
    net.snapshot_received.connect([this](const NetProtocol::Snapshot& s) {
      ++snapshots;
      bool good = s.fighters.size() == 10;
      for (const NetProtocol::SnapshotFighter& f : s.fighters)
        good = good && f.slot >= 0 && f.slot < 10 && finite(f.pos) && finite(f.velocity) &&
               std::isfinite(f.yaw) && std::isfinite(f.pitch) && f.health >= 0.0;
      if (!good) ++bad_snapshots;
    });
    net.killed.connect([this](int k, int v, int w, bool head, double health) {
      kills.emplace_back(k, v, w, head, health);
      if (v == net.slot()) dead = true;
    });
    net.spawned.connect([this](int, const Vector3& p, double) {
      at = p;
      dead = false;
      leg.clear();
    });
    net.corrected.connect([this](const Vector3& p) {
      at = p;
      leg.clear();
    });
    net.grenade_thrown.connect(
        [this](std::int64_t, int, const Vector3&, const Vector3&, double) { ++grenades_seen; });
    net.match_changed.connect([this](const Dictionary& m) { match = m; });
    net.notice.connect([this](const std::string& text, const std::string& kind) {
      notices.emplace_back(text, kind);
    });
  }

  void play(eng::NavigationMap& nav) {
    if (net.room().empty()) return;
    const double now = Net::clock();
    if (sent_at >= 0.0 && now - sent_at < 1.0 / NetProtocol::STATE_RATE - 1e-6) return;
    velocity = Vector3(0.0f);
    if (walking && !dead && sent_at >= 0.0 && !route.empty()) {
      if (leg.empty()) leg = nav.get_path(at, route[next_stop]);
      double left = speed * (now - sent_at);
      const Vector3 from = at;
      while (left > 0.0 && !leg.empty()) {
        const Vector3 to = leg.front();
        const double d = glm::distance(at, to);
        if (d <= left) {
          at = to;
          left -= d;
          leg.erase(leg.begin());
        } else {
          at += (to - at) * static_cast<float>(left / d);
          left = 0.0;
        }
      }
      if (leg.empty()) next_stop = (next_stop + 1) % route.size();
      velocity = (at - from) / static_cast<float>(now - sent_at);
    }
    sent_at = now;
    net.send_state(NetProtocol::pack_state(now, at, velocity, 0.0, 0.0, NetProtocol::F_ALIVE,
                                           NetProtocol::pack_action(0)));
  }
};

struct BotMatch {
  NetWorld world;
  NetTree host;
  NetServer* server = nullptr;
  Walker walker;
  Walker guest;  // a second player who comes and goes
  NetRoom* room = nullptr;

  // The virtual clock runs at most this much faster than the real one, and slower while the
  // fight is loud: each client takes no more messages in a real second than its transport
  // lets a peer send (it cuts a server that floods it).
  static constexpr double SPEEDUP = 40.0;
  static constexpr double MESSAGES_PER_SECOND = 600.0;
  std::chrono::steady_clock::time_point paced = std::chrono::steady_clock::now();
  std::array<std::uint64_t, 2> traffic{};

  BotMatch() {
    NetServer::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());  // rooms, and bots from the server scene
    auto root = std::make_unique<NetServer>();
    root->port = 0;
    root->listen_address = "127.0.0.1";
    server = static_cast<NetServer*>(host.tree.set_current_scene(std::move(root)));
    world.add(host.tree);
    world.add(walker.tree.tree);
    world.add(guest.tree.tree);
    world.step(0.0);
  }
  ~BotMatch() {
    NetServer::reset_for_tests();
    NetRoom::reset_for_tests();
  }

  void round(double dt = 1.0 / 60.0) {
    if (room) {
      walker.play(*room->get_nav_map());
      guest.play(*room->get_nav_map());
    }
    world.step(dt);
    double messages = 0.0;
    for (std::size_t i = 0; i < 2; ++i) {
      const eng::TransportStats stats = (i == 0 ? walker : guest).net.transport_stats();
      const std::uint64_t heard = stats.messages_received + stats.messages_sent;
      messages = std::max(messages, heard >= traffic[i] ? double(heard - traffic[i]) : 0.0);
      traffic[i] = heard;
    }
    const double pause = std::max(dt / SPEEDUP, messages / MESSAGES_PER_SECOND);
    paced += std::chrono::microseconds(static_cast<std::int64_t>(pause * 1e6));
    const auto now = std::chrono::steady_clock::now();
    if (paced < now - std::chrono::milliseconds(50)) paced = now - std::chrono::milliseconds(50);
    std::this_thread::sleep_until(std::max(paced, now + std::chrono::microseconds(100)));
  }
  bool run_until(const std::function<bool()>& done, double real_seconds = 20.0) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(real_seconds * 1000));
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      round();
    }
    return true;
  }
  // Runs `seconds` of the room's clock.
  bool run_for(double seconds) {
    const double until = room->time + seconds;
    return run_until([&] { return room->time >= until; }, 10.0 + seconds);
  }
  // Connects a player and seats it by map (or by room code): the join reply.
  Dictionary seat(Walker& who, const std::string& map_or_code, const std::string& name) {
    who.net.connect_to("ws://127.0.0.1:" + std::to_string(host.net->server_port()));
    EXPECT_TRUE(run_until([&] { return who.net.status() == Status::ONLINE; }));
    eng::Task<Dictionary> request = room ? who.net.request_join(map_or_code, name, "urban", {}, 1)
                                         : who.net.request_match(map_or_code, name, "field", {}, 2);
    EXPECT_TRUE(run_until([&] { return request.is_done(); }));
    if (!request.is_done()) return {};
    const Dictionary reply = request.result();
    who.at = reply.get("position").get_vector3();
    room = dynamic_cast<NetRoom*>(server->match_by_code(walker.net.room_code()));
    return reply;
  }
  Dictionary seat(const std::string& map) { return seat(walker, map, "Ходок"); }
};

// The bot places' kills and deaths as the room's status lines so far give them: the sums of
// each line, in order.
struct BotTally {
  int kills = 0;
  int deaths = 0;
};
std::vector<BotTally> bot_tallies_by_status_line(const eng::LogCapture& logs, const NetRoom& room) {
  std::vector<BotTally> sums;
  const std::string head = eng::sprintf("NetRoom «%s» (%s): матч", room.title(), room.code);
  for (const eng::LogEntry& e : logs.entries()) {
    if (!e.text.starts_with(head) || e.text.find(", счёт ") == std::string::npos) continue;
    BotTally sum;
    for (std::size_t at = e.text.find(NetProtocol::BOT_PREFIX); at != std::string::npos;
         at = e.text.find(NetProtocol::BOT_PREFIX, at + 1)) {
      const std::size_t slash = e.text.find('/', at);
      const std::size_t space = e.text.rfind(' ', slash);
      sum.kills += std::stoi(e.text.substr(space + 1, slash - space - 1));
      sum.deaths += std::stoi(e.text.substr(slash + 1));
    }
    sums.push_back(sum);
  }
  return sums;
}

// The roam point that the fewest other roam points see: cover.
Vector3 cover_point(const NetRoom& room) {
  Vector3 best = room.roam_points.front();
  int fewest = 1 << 30;
  const eng::PhysicsSpace* space = eng::get_physics_space(&room);
  for (const Vector3& p : room.roam_points) {
    int seen = 0;
    for (const Vector3& q : room.roam_points)
      seen += !space->intersect_ray({.from = q + Vector3(0.0f, 1.62f, 0.0f),
                                     .to = p + Vector3(0.0f, 1.25f, 0.0f),
                                     .collision_mask = 1});
    if (seen < fewest) {
      fewest = seen;
      best = p;
    }
  }
  return best;
}

class NetBotMatch : public testing::TestWithParam<NetProtocol::Room> {};

TEST_P(NetBotMatch, NineBotsAndAPlayerPlayAMatchToItsEndAndTheNextOneBegins) {
  const NetProtocol::Room& map = GetParam();
  BotMatch m;
  const Dictionary joined = m.seat(std::string(map.id));
  ASSERT_FALSE(joined.has("error")) << joined.get_string("error");
  ASSERT_TRUE(m.room);
  NetRoom& room = *m.room;
  ASSERT_TRUE(m.run_until([&] { return room.nav_ready; }));
  for (const NetRoom::Slot& s : room.slots)
    ASSERT_EQ(s.human, s.index == m.walker.net.slot()) << "nine bots";
  for (const NetRoom::Slot& s : room.slots) {
    if (s.human) continue;
    ASSERT_TRUE(dynamic_cast<NetBot*>(s.bot.get())) << "each with a brain";
  }

  // In cover for a minute, then around the roam points.
  Walker& w = m.walker;
  w.route.push_back(cover_point(room));
  w.walking = true;
  const int first_match = room.match_number;
  const double began = room.time;
  const int snapshots_before = w.snapshots;
  bool routed = false;

  int fled = 0;
  std::array<bool, 10> fleeing{};
  float worst_off_mesh = 0.0f;
  std::array<double, 3> metres{};  // walked by bots: ground floor, upper level, between
  ASSERT_TRUE(m.run_until(
      [&] {
        if (!routed && room.time - began > 60.0) {
          w.route.clear();
          for (std::size_t i = 0; i < room.roam_points.size(); i += 6)
            w.route.push_back(room.roam_points[i]);
          w.next_stop = 0;
          w.leg.clear();
          routed = true;
        }
        for (NetRoom::Slot& s : room.slots) {
          if (s.human || !s.alive || !s.bot) continue;
          const auto& bot = static_cast<const NetBot&>(*s.bot);
          if (bot.is_fleeing() && !fleeing[static_cast<std::size_t>(s.index)]) ++fled;
          fleeing[static_cast<std::size_t>(s.index)] = bot.is_fleeing();
          const Vector3 at = s.pawn->get_global_position();
          worst_off_mesh = std::max(worst_off_mesh, glm::distance(room.closest_point(at), at));
          const double run = glm::length(s.velocity) / 60.0;
          metres[at.y < 0.5f ? 0 : at.y > 2.5f ? 1 : 2] += run;
        }
        return room.phase == NetProtocol::PHASE_ENDED;
      },
      300.0))
      << "the match ends within 600 s of virtual time; at " << room.time - began << " s, players "
      << room.human_count();
  const double length = room.time - began;
  EXPECT_LE(length, NetProtocol::MATCH_TIME + 0.1);
  const bool by_score = room.team_score[0] >= NetProtocol::SCORE_LIMIT ||
                        room.team_score[1] >= NetProtocol::SCORE_LIMIT;
  EXPECT_TRUE(by_score || length >= NetProtocol::MATCH_TIME - 0.1);

  std::string per_bot;
  for (const NetRoom::Slot& s : room.slots)
    per_bot += eng::sprintf(" %d:%s%d/%d", s.index, s.human ? "(игрок) " : "", s.kills, s.deaths);
  std::printf(
      "[ bots ] %s: match over after %.1f s of virtual time, %s, score %d:%d; kills/deaths by "
      "place:%s; grenades %d, flights %d; bots walked %.0f m below, %.0f m above, %.0f m between\n",
      std::string(map.id).c_str(), length, by_score ? "score limit" : "time", room.team_score[0],
      room.team_score[1], per_bot.c_str(), w.grenades_seen, fled, metres[0], metres[1], metres[2]);

  // The room's status line every 30 s shows the bots' kills and deaths growing.
  const std::vector<BotTally> tallies = bot_tallies_by_status_line(m.world.logs, room);
  ASSERT_GE(tallies.size(), static_cast<std::size_t>(length / 30.0) - 1);
  for (std::size_t i = 1; i < tallies.size(); ++i) {
    EXPECT_GE(tallies[i].kills, tallies[i - 1].kills) << "line " << i;
    EXPECT_GE(tallies[i].deaths, tallies[i - 1].deaths) << "line " << i;
  }
  EXPECT_GT(tallies.back().kills, tallies.front().kills);
  EXPECT_GT(tallies.back().deaths, tallies.front().deaths);

  // What the client heard.
  ASSERT_TRUE(m.run_until([&] { return w.match.get_int("phase") == NetProtocol::PHASE_ENDED; }));
  std::array<int, 2> kills_by_team{0, 0};
  for (const auto& [killer, victim, weapon, head, health] : w.kills) {
    EXPECT_GE(killer, -1);
    EXPECT_LT(killer, 10);
    EXPECT_GE(victim, 0);
    EXPECT_LT(victim, 10);
    EXPECT_GE(weapon, 0);
    EXPECT_LE(weapon, NetProtocol::WEAPON_GRENADE);
    if (killer >= 0 && killer != victim) {
      EXPECT_NE(NetProtocol::team_of(killer), NetProtocol::team_of(victim)) << "no team kills";
      ++kills_by_team[static_cast<std::size_t>(NetProtocol::team_of(killer))];
    }
  }
  EXPECT_GT(kills_by_team[0], 0);
  EXPECT_GT(kills_by_team[1], 0);
  EXPECT_GT(w.grenades_seen, 0) << "bots throw grenades";
  EXPECT_GT(fled, 0) << "and run from them";
  EXPECT_LT(worst_off_mesh, 0.05f) << "no bot ever stands off the mesh";
  EXPECT_GT(metres[1], 20.0) << "bots go up to the upper level";
  EXPECT_EQ(w.bad_snapshots, 0);
  EXPECT_NEAR(w.snapshots - snapshots_before, length * NetProtocol::SNAPSHOT_RATE,
              0.01 * length * NetProtocol::SNAPSHOT_RATE + 3)
      << "every snapshot arrives and decodes";
  EXPECT_EQ(w.net.call_stats().malformed + w.net.call_stats().mismatched, 0u);
  const int winner = room.team_score[0] > room.team_score[1]   ? 0
                     : room.team_score[1] > room.team_score[0] ? 1
                                                               : -1;
  EXPECT_EQ(w.match.get_int("winner"), winner);

  // The end phase: bots stand still; then the next match.
  std::vector<Vector3> stood;
  for (const NetRoom::Slot& s : room.slots) stood.push_back(s.pawn->get_global_position());
  ASSERT_TRUE(m.run_until([&] { return room.phase_left < NetProtocol::MATCH_END_TIME / 2; }));
  for (const NetRoom::Slot& s : room.slots) {
    if (s.human) continue;
    EXPECT_EQ(s.pawn->get_global_position(), stood[static_cast<std::size_t>(s.index)])
        << "bot " << s.index;
  }
  ASSERT_TRUE(m.run_until([&] { return room.match_number == first_match + 1; }));
  EXPECT_NEAR(room.time - began - length, NetProtocol::MATCH_END_TIME, 0.1);
  EXPECT_EQ(room.phase, NetProtocol::PHASE_LIVE);
  EXPECT_EQ(room.team_score, (std::array<int, 2>{0, 0}));
  ASSERT_TRUE(m.run_until([&] { return !w.notices.empty() && w.notices.back().second == "join"; }));
  EXPECT_EQ(w.notices.back().first,
            eng::sprintf("Новый матч · %s · до 60 убийств", std::string(map.title)));
  const double restarted = room.time;
  ASSERT_TRUE(m.run_until(
      [&] { return room.time - restarted > 20.0 || room.team_score[0] + room.team_score[1] > 0; }));
  int moving = 0;
  for (const NetRoom::Slot& s : room.slots) moving += !s.human && glm::length(s.velocity) > 0.5f;
  EXPECT_GT(moving + room.team_score[0] + room.team_score[1], 0) << "the bots play on";
}

INSTANTIATE_TEST_SUITE_P(Maps, NetBotMatch, testing::ValuesIn(NetProtocol::ROOMS),
                         [](const testing::TestParamInfo<NetProtocol::Room>& info) {
                           return std::string(info.param.id);
                         });

TEST(NetBotPlaces, PlayersTakeBotPlacesAndLeaveThemToFreshBotsThatPlayOn) {
  BotMatch m;
  ASSERT_FALSE(m.seat("tarven").has("error"));
  ASSERT_TRUE(m.room);
  NetRoom& room = *m.room;
  ASSERT_TRUE(m.run_until([&] { return room.nav_ready; }));
  ASSERT_TRUE(m.run_for(20.0));

  std::array<const NetBotBrain*, 10> brains{};
  std::array<int, 10> gens{};
  for (const NetRoom::Slot& s : room.slots) {
    brains[static_cast<std::size_t>(s.index)] = s.bot.get();
    gens[static_cast<std::size_t>(s.index)] = s.gen;
  }

  // A second player comes by the room's code: it takes one bot's place, and that brain goes.
  const Dictionary joined = m.seat(m.guest, m.walker.net.room_code(), "Гость");
  ASSERT_FALSE(joined.has("error")) << joined.get_string("error");
  const int taken = m.guest.net.slot();
  ASSERT_GE(taken, 0);
  const NetRoom::Slot& place = room.slots[static_cast<std::size_t>(taken)];
  EXPECT_TRUE(place.human);
  EXPECT_FALSE(place.bot) << "no brain plays a player's place";
  EXPECT_TRUE(brains[static_cast<std::size_t>(taken)]) << "it was a bot's";
  EXPECT_EQ(place.gen, gens[static_cast<std::size_t>(taken)] + 1);
  EXPECT_EQ(room.human_count(), 2);
  for (const NetRoom::Slot& s : room.slots) {
    if (s.human) continue;
    EXPECT_EQ(s.bot.get(), brains[static_cast<std::size_t>(s.index)])
        << "the other bots keep their brains: " << s.index;
  }
  ASSERT_TRUE(m.run_for(30.0));

  // It leaves: a fresh bot holds the place at once and plays.
  m.guest.net.leave_room();
  ASSERT_TRUE(m.run_until([&] { return !place.human; }));
  EXPECT_EQ(place.gen, gens[static_cast<std::size_t>(taken)] + 2);
  ASSERT_TRUE(dynamic_cast<const NetBot*>(place.bot.get()));
  EXPECT_TRUE(place.name.starts_with(NetProtocol::BOT_PREFIX)) << place.name;
  EXPECT_TRUE(place.alive);
  const Vector3 from = place.pawn->get_global_position();
  float farthest = 0.0f;
  ASSERT_TRUE(m.run_until(
      [&] {
        if (place.alive)
          farthest = std::max(farthest, glm::distance(place.pawn->get_global_position(), from));
        return farthest > 5.0f;
      },
      30.0))
      << "the new bot walks off";

  // The last player leaves: the room is bots only and they stand still.
  m.walker.net.leave_room();
  ASSERT_TRUE(m.run_until([&] { return room.human_count() == 0; }));
  for (const NetRoom::Slot& s : room.slots) EXPECT_TRUE(dynamic_cast<const NetBot*>(s.bot.get()));
  std::vector<Vector3> stood;
  for (const NetRoom::Slot& s : room.slots) stood.push_back(s.pawn->get_global_position());
  const double empty_before = room.empty_time();
  ASSERT_TRUE(m.run_for(5.0));
  for (const NetRoom::Slot& s : room.slots) {
    EXPECT_EQ(s.pawn->get_global_position(), stood[static_cast<std::size_t>(s.index)])
        << "bot " << s.index << " without players";
  }
  EXPECT_NEAR(room.empty_time() - empty_before, 5.0, 0.1);
}

}  // namespace
