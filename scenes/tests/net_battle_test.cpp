// A network battle end to end: the client scene joins the dedicated server's match on tarven
// (in one process on 127.0.0.1, the virtual clock), aims at a bot with mouse motion and fires
// (the shot relayed, the hit claimed and judged by the server), sees the kill in its feed, is
// killed by the bots, reads the death panel count down and respawns at the server's point,
// holds Tab for the scoreboard, hears another player join, watches a bot's grenade fly and
// burst, and loses the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene3d/label_3d.h"
#include "scenes/tests/net_battle.h"
#include "scripts/grenade.h"
#include "scripts/kill_feed.h"

namespace {

using eng::Dictionary;
using eng::Vector3;

const KillFeed& kill_feed(const NetBattle& b) { return *b.hud->get_node_as<KillFeed>("KillFeed"); }

TEST(NetBattle, APlayerJoinsFightsTheBotsDiesRespawnsAndReadsTheScoreboard) {
  NetBattle b;
  const Dictionary reply = b.join("Алый");
  ASSERT_FALSE(reply.empty());
  ASSERT_FALSE(reply.has("error")) << reply.get_string("error");
  const int me = b.match->my_slot;
  ASSERT_TRUE(b.match->active);
  EXPECT_EQ(b.match->room_title, "Тарвен");
  EXPECT_EQ(b.match->human_count(), 1);
  EXPECT_LT(glm::distance(b.player->get_global_position(), reply.get("position").get_vector3()),
            0.3f)
      << "the player stands where the server put it";

  // Every other place is drawn as a remote fighter.
  ASSERT_TRUE(b.run_until([&] { return b.living_fighters().size() == 9; }, 10.0));
  for (NetFighter* f : b.living_fighters()) {
    EXPECT_FALSE(f->human);
    EXPECT_EQ(f->team_mate, NetProtocol::team_of(f->slot) == NetProtocol::team_of(me));
    EXPECT_EQ(f->get_tag()->text, f->fighter_name);
  }

  // The fight: mouse motion aims at the nearest enemy bot and the button fires.
  NetGunner gunner(b);
  ASSERT_TRUE(b.run_until([&] { return b.match->kills >= 1; }, 240.0, [&] { gunner.step(); }))
      << "the player killed nobody";
  gunner.stop();
  EXPECT_GT(b.hud->get_hit_remaining(), 0.2) << "the kill marker, as the kill came";
  NetRoom* room = b.room();
  ASSERT_NE(room, nullptr);
  EXPECT_GE(room->slots[std::size_t(me)].kills, 1) << "the server judged the claims";
  const KillFeed& feed = kill_feed(b);
  const auto mine = std::find_if(feed.get_rows().begin(), feed.get_rows().end(),
                                 [&](const KillFeed::Row& r) { return r.color == feed.accent; });
  EXPECT_NE(mine, feed.get_rows().end()) << "a row of the player's kill";
  EXPECT_GE(b.count_heard("hit_kill"), 1);
  EXPECT_GE(b.streak->best_streak, 1);

  // Killed by the bots: the death panel counts down and the server respawns the player.
  std::optional<Vector3> spawned_at;
  b.net->spawned.connect(b.match, [&](int slot, const Vector3& at, double) {
    if (slot == me) spawned_at = at;
  });
  // The player holds fire and stands where the bots roam.
  ASSERT_TRUE(b.run_until([&] { return b.player->is_dead; }, 300.0))
      << "the bots never killed the player";
  EXPECT_TRUE(b.feed->is_death_shown());
  const std::string title = b.feed->death_title();
  EXPECT_TRUE(title.starts_with("Вас ликвидировал ") || title == "Вы погибли") << title;
  std::vector<std::string> countdown;
  ASSERT_TRUE(b.run_until([&] { return !b.player->is_dead; }, 6.0,
                          [&] {
                            const std::string text = b.feed->countdown_text();
                            if (b.feed->is_death_shown() &&
                                (countdown.empty() || countdown.back() != text))
                              countdown.push_back(text);
                          }));
  ASSERT_GE(countdown.size(), 3u);
  EXPECT_EQ(countdown[0], "Возрождение через 3");
  EXPECT_EQ(countdown[1], "Возрождение через 2");
  EXPECT_EQ(countdown[2], "Возрождение через 1");
  EXPECT_EQ(std::count(countdown.begin(), countdown.end(), "Возрождение через 0"), 0);
  EXPECT_FALSE(b.feed->is_death_shown());
  ASSERT_TRUE(spawned_at);
  EXPECT_LT(glm::distance(b.player->get_global_position(), *spawned_at), 0.3f);
  EXPECT_EQ(b.player->health, b.player->max_health);
  EXPECT_GE(b.match->deaths, 1);

  // Tab held opens the scoreboard.
  b.world.hold(eng::Key::Tab);
  b.run(0.3);
  EXPECT_TRUE(b.feed->is_scoreboard_open());
  EXPECT_EQ(b.feed->get_scoreboard_opacity(), 1.0f);
  const std::vector<NetFeed::Row> rows = b.feed->scoreboard_rows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().team, NetProtocol::team_of(me)) << "the own team first";
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.human; }), 1);
  b.world.release(eng::Key::Tab);
  b.run(0.3);
  EXPECT_FALSE(b.feed->is_scoreboard_open());
}

TEST(NetBattle, AnotherPlayersJoinABotsGrenadeAndALostServerReachTheClient) {
  NetBattle b;
  ASSERT_FALSE(b.join("Алый").has("error"));
  const int me = b.match->my_slot;

  // Another player joins: its notice.
  eng::test::NetTree other;
  b.clock.add(other.tree);
  other.net->connect_to(b.url());
  ASSERT_TRUE(
      b.run_until([&] { return other.net->status() == LobbyNetwork::Status::ONLINE; }, 10.0));
  eng::Task<Dictionary> seat =
      other.net->request_join(b.net->room_code(), "Синий", "desert", {}, 1);
  ASSERT_TRUE(b.run_until([&] { return seat.is_done(); }, 30.0));
  ASSERT_FALSE(seat.result().has("error")) << seat.result().get_string("error");
  ASSERT_TRUE(b.run_until([&] { return !b.feed->get_notices().empty(); }, 5.0));
  EXPECT_TRUE(b.feed->get_notices().front().text.starts_with("Игрок Синий вступил в бой"))
      << b.feed->get_notices().front().text;
  EXPECT_EQ(b.feed->get_notices().front().color, b.feed->join_color);
  ASSERT_TRUE(b.run_until([&] { return b.match->human_count() == 2; }, 5.0));

  // The player's shots reach the other player through the server.
  int relayed = 0;
  other.net->fired.connect(b.match, [&](int slot, int, const Vector3&) { relayed += slot == me; });
  NetGunner gunner(b);
  ASSERT_TRUE(b.run_until([&] { return relayed > 0; }, 60.0, [&] { gunner.step(); }))
      << "no shot of the player was relayed";
  gunner.stop();

  // A bot's grenade: unseen at first, shown once the fighter has thrown it as drawn, gone at
  // its blast, which is heard once.
  struct Thrown {
    std::int64_t id;
    double at;
  };
  std::optional<Thrown> thrown;
  std::optional<double> blast_at;
  std::optional<Vector3> blast_point;
  double t = 0.0;
  int explosions_at_blast = -1;
  b.net->grenade_thrown.connect(
      b.match, [&](std::int64_t id, int by, const Vector3&, const Vector3&, double) {
        if (!thrown && by != me) thrown = Thrown{id, t};
      });
  b.net->grenade_exploded.connect(b.match, [&](std::int64_t id, int, const Vector3& at) {
    if (thrown && id == thrown->id && !blast_at) {
      blast_at = t;
      blast_point = at;
      explosions_at_blast = b.count_heard("explosion", at, 0.5f);
    }
  });
  std::optional<double> shown_at;
  bool shown_after_blast = false;
  ASSERT_TRUE(b.run_until([&] { return blast_at.has_value(); }, 400.0,
                          [&] {
                            t += NetBattle::FRAME;
                            if (!thrown) return;
                            const bool shown = b.match->get_grenade(thrown->id) != nullptr;
                            if (shown && !shown_at) shown_at = t;
                            if (shown && blast_at) shown_after_blast = true;
                          }))
      << "no bot threw a grenade";
  ASSERT_TRUE(shown_at) << "the bot's grenade was never shown";
  // Shown after the interpolation delay, less half the ping: as the bot's hand lets go.
  EXPECT_GE(*shown_at - thrown->at, 0.05);
  EXPECT_LE(*shown_at - thrown->at, NetProtocol::MAX_INTERP_DELAY + 2 * NetBattle::FRAME);
  b.run(2.0);
  EXPECT_FALSE(shown_after_blast);
  EXPECT_EQ(b.match->get_grenade(thrown->id), nullptr);
  EXPECT_EQ(b.count_heard("explosion", *blast_point, 0.5f) - explosions_at_blast, 1)
      << "it bursts once";

  // The server goes away.
  std::vector<std::string> lost;
  b.match->connection_lost.connect(b.match, [&](const std::string& r) { lost.push_back(r); });
  // As the server's process ends: its scene goes, then its network service and sockets.
  b.host.tree.set_current_scene(nullptr);
  b.host.net->free();
  ASSERT_TRUE(b.run_until([&] { return !lost.empty(); }, 10.0));
  b.run(1.0);
  EXPECT_EQ(lost, std::vector<std::string>{"Связь с сервером потеряна"});
  EXPECT_FALSE(b.match->active);
  EXPECT_FALSE(b.feed->is_visible());
  EXPECT_TRUE(b.living_fighters().empty() || b.living_fighters().front()->is_vanishing());
}

}  // namespace
