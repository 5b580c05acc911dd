// The match room on a small arena built in code (a floor and one wall), seeded, stepping room
// time: opening and queries, the clock, spawns, players' states, claims, damage and kills,
// bot shots, blasts, joining and leaving. Players are scripted ends on 127.0.0.1 where what
// they are sent matters, bare peer ids where it does not.

#include "scripts/net/net_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "scripts/net/net_grenade.h"
#include "scripts/net/net_nav_islands.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/tests/room_bench.h"

namespace {

using eng::Dictionary;
using eng::LogLevel;
using eng::Transform3D;
using eng::Vector3;
using eng::test::RoomBench;
using Player = RoomBench::Player;
using Slot = NetRoom::Slot;

// Peer ids of players that are never connected: the room seats them, nothing reaches them.
constexpr int OFFLINE_PEER = 1000;

// Packs one player state the way a client would send it. `time` is the sender's own clock, not
// room time, and the room drops a state whose time is not later than the last, so callers have to
// keep raising it. With the defaults the player is alive, standing still, holding weapon 0 and
// facing yaw 0.
eng::ByteArray state(double time, const Vector3& pos, const Vector3& velocity = Vector3(0.0f),
                     int flags = NetProtocol::F_ALIVE, int action = 0, double yaw = 0.0) {
  return NetProtocol::pack_state(time, pos, velocity, yaw, 0.0, flags, action);
}

// The limit itself still counts as near. A NaN coordinate makes the distance NaN and the
// comparison false, so a broken position fails EXPECT_TRUE(near(...)) instead of slipping through.
bool near(const Vector3& a, const Vector3& b, float tolerance = 1e-3f) {
  return glm::distance(a, b) <= tolerance;
}

// Every slot but the listed ones dead, and staying dead.
void leave_alive(RoomBench& b, std::initializer_list<int> keep) {
  // Goes round damage() on purpose: no deaths, kills or score are counted and nothing is sent. The
  // listed slots are just skipped, not revived, so a listed slot that was already dead stays dead.
  for (Slot& s : b.room->slots) {
    if (std::find(keep.begin(), keep.end(), s.index) != keep.end()) continue;
    s.alive = false;
    // The slot and its pawn each hold an alive flag, so both are cleared together. The respawn
    // time of 1e9 s lies far beyond any room time a test reaches.
    s.pawn->set_alive(false);
    s.respawn_at = 1e9;
  }
}

// The last call of a name that reached the player, or null.
const eng::test::Recorder::Call* last(const Player& p, std::string_view name) {
  // The tests run deliver() before they ask, and check the pointer with ASSERT_TRUE wherever the
  // call might be absent, because reading `args` through null would crash the whole test program.
  return p.calls().last(name);
}

// --- Opening and world ---------------------------------------------------------------

TEST(NetRoomOpening, OpensWithTenBotsBakesAndLogsItsLine) {
  RoomBench b;
  NetRoom& room = *b.room;
  EXPECT_EQ(room.get_name(), "Room_fixture_FIX_2345");
  EXPECT_TRUE(room.is_open());
  EXPECT_FALSE(room.failed());
  EXPECT_EQ(room.title(), "fixture");
  EXPECT_EQ(room.size, eng::Vector2i(4, 4));
  ASSERT_TRUE(room.islands);
  std::set<std::string> names;
  for (const Slot& s : room.slots) {
    EXPECT_EQ(s.team, s.index < 5 ? 0 : 1);
    EXPECT_FALSE(s.human);
    EXPECT_TRUE(s.alive);
    EXPECT_TRUE(s.pawn->is_alive());
    EXPECT_TRUE(s.name.starts_with("[БОТ] ")) << s.name;
    names.insert(s.name);
    EXPECT_EQ(s.pawn->get_name(), eng::sprintf("Pawn%d", s.index));
    EXPECT_EQ(s.pawn->slot, s.index);
    // The generation is 1 for a place's first bot and goes up by one when the place changes hands.
    // Grenades remember it, which is how a late blast can tell that its thrower is gone.
    EXPECT_EQ(s.gen, 1);
    EXPECT_EQ(s.outfit, "");
    EXPECT_EQ(s.ping, -1);
  }
  // A set drops duplicates, so ten entries from ten slots prove that no two bots share a name.
  EXPECT_EQ(names.size(), 10u) << "every bot its own call sign";
  EXPECT_EQ(room.spawns.size(), 5u);
  ASSERT_EQ(room.bot_spawns.size(), 5u);
  EXPECT_GE(room.roam_points.size(), 5u);
  EXPECT_LE(room.roam_points.size(), static_cast<std::size_t>(NetRoom::MAX_ROAM_POINTS));
  // A point on the mesh is its own closest point. The 1 cm tolerance leaves room for the mesh
  // surface lying slightly off the floor.
  for (const Transform3D& t : room.bot_spawns)
    EXPECT_TRUE(near(room.closest_point(t.origin), t.origin, 0.01f)) << "on the mesh";
  EXPECT_NEAR(eng::get_euler(room.bot_spawns[0].basis).y, 0.5f, 1e-4f) << "the start's facing";
  // The bake time in the middle of the line differs from run to run, so only the beginning and
  // this tail are compared. The count of exactly 1 below also catches the line being logged twice.
  const std::string tail = eng::sprintf(" мс, точек появления ботов 5 из 5, точек обхода %d.",
                                        static_cast<int>(room.roam_points.size()));
  const auto lines = b.world.logs.texts(LogLevel::PRINT);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) {
                            return l.starts_with("NetRoom «fixture»: сетка ") && l.ends_with(tail);
                          }),
            1);
  for (const Vector3& p : room.roam_points) EXPECT_TRUE(near(room.closest_point(p), p, 0.01f));
  const Vector3 roam = room.random_roam_point();
  // Exact comparison of floats works here because the roam point has to be an element of the list,
  // not a position computed near one.
  EXPECT_NE(std::find(room.roam_points.begin(), room.roam_points.end(), roam),
            room.roam_points.end());
}

// The room opens before its navigation mesh is baked, so the team split has to hold in both
// states: first from spawns found by rays, then again once the mesh is ready. The bake must not
// move a spawn to the other team.
TEST(NetRoomOpening, TeamsSplitTheSpawnsAlongTheLongerAxisBeforeAndAfterTheBake) {
  RoomBench b(eng::test::ROOM_FIXTURE, 7, /*wait_for_navigation=*/false);
  ASSERT_TRUE(b.world.run_until([&] { return b.room->is_open(); }, RoomBench::STEP));
  // Rounding the x coordinates lets whole lists be compared exactly. The order counts too: each
  // team's spawns are expected in ascending x.
  const auto xs = [](const std::vector<Transform3D>& list) {
    std::vector<float> out;
    for (const Transform3D& t : list) out.push_back(std::round(t.origin.x));
    return out;
  };
  EXPECT_FALSE(b.room->nav_ready) << "the bake has only begun";
  // Until the mesh exists the room cannot judge a path, so even a start 50 m up and a goal 1000 m
  // away count as reachable. Code that runs before nav_ready must not read a true here as proof of
  // a path.
  EXPECT_TRUE(b.room->reachable({0, 50, 0}, {1000, -3, 7})) << "anything, before the bake";
  // x spans 65 m, z 50 m: the two lowest x for team 0 ("Спецназ"), the other three for team 1.
  EXPECT_EQ(xs(b.room->team_spawns[0]), (std::vector<float>{-30, -15}));
  // Five spawns do not halve evenly: the first 5 / 2 = 2 in order of x go to team 0 and the
  // remaining 3 to team 1.
  EXPECT_EQ(xs(b.room->team_spawns[1]), (std::vector<float>{10, 25, 35}));
  for (const Slot& s : b.room->slots) {
    EXPECT_NEAR(s.pawn->feet_position().y, 0.0f, 1e-3f) << "on the floor, found by a ray";
    const auto& own = b.room->team_spawns[static_cast<std::size_t>(s.team)];
    EXPECT_TRUE(std::any_of(
        own.begin(), own.end(),
        [&](const Transform3D& t) { return near(t.origin, s.pawn->feet_position(), 0.01f); }))
        << "slot " << s.index << " at one of its team's spawns";
  }
  // The bake gets up to ten seconds to finish, so a slow machine does not fail the test, while a
  // bake that never ends still does.
  ASSERT_TRUE(b.world.run_until([&] { return b.room->nav_ready; }, RoomBench::STEP,
                                std::chrono::milliseconds(10000)));
  EXPECT_EQ(xs(b.room->team_spawns[0]), (std::vector<float>{-30, -15}));
  EXPECT_EQ(xs(b.room->team_spawns[1]), (std::vector<float>{10, 25, 35}));

  // With one spawn, halving would give 1 / 2 = 0 points to team 0. Both teams get the same point
  // instead, so neither is left without a place to appear.
  RoomBench single(eng::test::ROOM_FIXTURE_ONE_SPAWN);
  ASSERT_EQ(single.room->team_spawns[0].size(), 1u);
  ASSERT_EQ(single.room->team_spawns[1].size(), 1u);
  EXPECT_TRUE(near(single.room->team_spawns[1][0].origin, {-30.0f, 0.0f, 20.0f}, 0.01f));
}

TEST(NetRoomOpening, AnArenaThatDoesNotLoadLeavesTheRoomClosedForGood) {
  eng::LogCapture logs;
  eng::SceneTree tree;
  // Code, arena and signal handler are all set before add_child, which takes ownership and lets
  // the room start loading. After the move `made` is empty and the tree owns the room, so the test
  // goes on with the raw pointer.
  auto made = std::make_unique<NetRoom>();
  made->code = "TRV-2345";
  made->setup("tarven", "scenes/arenas/none");
  int changes = 0;
  made->occupancy_changed.connect(nullptr, [&] { ++changes; });
  NetRoom* room = tree.get_root()->add_child(std::move(made));
  for (int i = 0; i < 30; ++i) tree.step(RoomBench::STEP);
  EXPECT_TRUE(logs.contains(LogLevel::ERROR, "NetRoom: нет сцены арены scenes/arenas/none"));
  EXPECT_TRUE(room->failed());
  EXPECT_FALSE(room->is_open());
  EXPECT_FALSE(room->can_matchmake());
  // Failing to load is announced as an occupancy change exactly once in the 30 steps, so listeners
  // learn that the room cannot be offered and are not told again on later steps.
  EXPECT_EQ(changes, 1);
  // A refused join comes back as a dictionary with an "error" text and seats nobody, which is why
  // the player count is checked right after it.
  EXPECT_EQ(room->add_human(5, "Игрок", "field", {}, 0).get_string("error"),
            "Матч «Тарвен» ещё готовится — попробуйте через пару секунд.");
  EXPECT_EQ(room->human_count(), 0);
}

TEST(NetRoomQueries, SightLinesStopAtWallsAndTheBotRowFollowsThePrimaryGun) {
  RoomBench b;
  NetRoom& room = *b.room;
  Slot& s = b.slot(0);
  b.place(s, {3.0f, 0.0f, 0.0f});
  // The pawn stands at x = 3 and the eye at x = -3, with the wall around x = 0 between them. The
  // next two eyes keep x and change one coordinate each, z = 20 to look round the end and y = 6 to
  // look over the top.
  EXPECT_FALSE(room.can_see({-3.0f, 1.6f, 0.0f}, *s.pawn)) << "behind the wall";
  EXPECT_TRUE(room.can_see({-3.0f, 1.6f, 20.0f}, *s.pawn)) << "past its end";
  EXPECT_TRUE(room.can_see({-3.0f, 6.0f, 0.0f}, *s.pawn)) << "over the top";
  // Pairs of a slot's primary gun and the expected table row. Values outside the table are clamped
  // to its ends: 7 gives row 2 and -1 gives row 0. Addresses are compared, so it has to be that
  // very row and not one with equal numbers.
  for (const auto& [primary, row] : {std::pair{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 0}}) {
    s.primary = primary;
    EXPECT_EQ(&room.bot_weapon(0), &NetRoom::BOT_WEAPONS[static_cast<std::size_t>(row)]);
  }
}

// --- Clock and phases -----------------------------------------------------------------

TEST(NetRoomClock, StandsFrozenWithoutPlayersAndTheFirstJoinStartsAFreshMatch) {
  RoomBench b;
  NetRoom& room = *b.room;
  const double time = room.time;
  const double empty = room.empty_time();
  b.steps(120);
  // 120 steps of 1/60 s make 2 s. Room time and the empty time run on without players, while the
  // match clock stands still at its full length and no match has been counted yet.
  EXPECT_NEAR(room.time - time, 2.0, 1e-6);
  EXPECT_NEAR(room.empty_time() - empty, 2.0, 1e-6);
  EXPECT_EQ(room.phase_left, NetProtocol::MATCH_TIME);
  EXPECT_EQ(room.match_number, 0);
  room.team_score = {5, 7};
  b.slot(3).alive = false;
  b.slot(3).pawn->set_alive(false);
  // A respawn time of 0 is long past, so in a running match this bot would return on the next
  // step. Only the freeze keeps it dead through the 30 steps.
  b.slot(3).respawn_at = 0.0;
  b.steps(30);
  EXPECT_FALSE(b.slot(3).alive) << "nobody respawns in a frozen room";

  b.room->add_human(OFFLINE_PEER, "Игрок", "field", {}, 0);
  // The first player does not enter the frozen state as it stands: joining raises the match number
  // from 0 to 1, wipes the 5:7 set above and revives slot 3, all before the next step.
  EXPECT_EQ(room.match_number, 1);
  EXPECT_EQ(room.team_score, (std::array<int, 2>{0, 0}));
  for (const Slot& s : room.slots) EXPECT_TRUE(s.alive) << s.index;
  b.steps(60);
  EXPECT_NEAR(room.phase_left, NetProtocol::MATCH_TIME - 1.0, 1e-6) << "runs with a player";
  EXPECT_EQ(room.empty_time(), 0.0);
  EXPECT_TRUE(
      b.world.logs.contains(LogLevel::PRINT, "NetRoom «fixture» (FIX-2345): матч 1 начался."));
}

TEST(NetRoomClock, AKillToTheLimitEndsTheMatchOnTheNextStepAndTwelveSecondsLaterANewOneBegins) {
  RoomBench b;
  const Player p = b.connect();
  b.join(p);
  NetRoom& room = *b.room;
  // Fighters fresh from a spawn are protected and damage() ignores them, so protection is lifted
  // before any damage a test wants to land.
  b.unprotect();
  // Slots 1, 6 and 7 are sure to be bots here: with every bot alive on zero kills a join takes the
  // lowest place of its team, which is 0 or 5.
  Slot& killer = b.slot(6);
  room.team_score[1] = 59;
  // The arguments are victim, attacker, amount, headshot, weapon and the point the shot came from.
  // 500 is far above full health, so this kills outright and takes team 1 from 59 to the limit of
  // 60.
  room.damage(1, killer.index, 500.0, false, 0, killer.pawn->eye_position());
  EXPECT_EQ(room.team_score[1], 60);
  EXPECT_EQ(room.phase, NetProtocol::PHASE_LIVE) << "ends at the next step";
  b.steps(1);
  EXPECT_EQ(room.phase, NetProtocol::PHASE_ENDED);
  EXPECT_EQ(room.winner, 1);
  EXPECT_TRUE(b.world.logs.contains(
      LogLevel::PRINT, "NetRoom «fixture» (FIX-2345): матч 1 окончен, 0:60, победа: Наёмники."));
  b.deliver();
  const auto* info = last(p, "s_match");
  ASSERT_TRUE(info);
  const Dictionary& match = *info->args[0].get_if<Dictionary>();
  EXPECT_EQ(match.get_int("phase"), NetProtocol::PHASE_ENDED);
  EXPECT_EQ(match.get_int("winner"), 1);
  EXPECT_EQ(match.get("score"), eng::Variant(eng::Array{0, 60}));
  EXPECT_EQ(match.get_int("limit"), 60);
  EXPECT_EQ(match.get_int("number"), 1);

  // The end phase: no damage, the dead stay dead.
  b.unprotect();
  // Slot 7 and slot 0 are enemies and protection has just been lifted, so neither the team rule
  // nor protection can explain the unchanged health. Only the end phase is left to refuse the
  // damage.
  const double before = b.slot(7).health;
  room.damage(7, 0, 10.0, false, 0, {});
  EXPECT_EQ(b.slot(7).health, before);
  // Five seconds is more than the 3 s respawn time, so slot 1 would be back by now if respawns
  // still ran in the end phase.
  b.steps(60 * 5);
  EXPECT_FALSE(b.slot(1).alive);
  // 300 + 417 = 717 steps are 11.95 s, just short of the 12 s end phase, and the 5 steps below
  // bring it to 722, or 12.03 s. The few steps of slack on each side absorb rounding in the summed
  // step times.
  b.steps(60 * 7 - 3);  // 11.95 s into the end phase
  EXPECT_EQ(room.phase, NetProtocol::PHASE_ENDED);
  b.steps(5);
  EXPECT_EQ(room.phase, NetProtocol::PHASE_LIVE);
  EXPECT_EQ(room.match_number, 2);
  EXPECT_EQ(room.team_score, (std::array<int, 2>{0, 0}));
  EXPECT_TRUE(b.slot(1).alive);
  b.deliver();
  const auto* notice = last(p, "s_notice");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->args[0].get_string(), "Новый матч · fixture · до 60 убийств");
  EXPECT_EQ(notice->args[1].get_string(), "join");
  EXPECT_EQ(p.calls().count("s_spawn"), 1) << "the new match spawns the player";
}

TEST(NetRoomClock, TimeRunningOutAtAnEqualScoreIsADraw) {
  RoomBench b;
  b.room->add_human(OFFLINE_PEER, "Игрок", "field", {}, 0);
  b.room->team_score = {30, 30};
  // 0.01 s is less than one step of 1/60 s, so a single step runs the clock out.
  b.room->phase_left = 0.01;
  b.steps(1);
  EXPECT_EQ(b.room->phase, NetProtocol::PHASE_ENDED);
  EXPECT_EQ(b.room->winner, -1);
  // Exact equality holds because the end time is set afresh: the part of the step that overshot
  // the match clock is not taken off it.
  EXPECT_EQ(b.room->phase_left, NetProtocol::MATCH_END_TIME);
  EXPECT_TRUE(b.world.logs.contains(LogLevel::PRINT,
                                    "NetRoom «fixture» (FIX-2345): матч 1 окончен, 30:30, ничья."));
}

TEST(NetRoomClock, AnEndPhaseLeftByEveryoneFreezesAndTheNextPlayerStartsANewMatch) {
  RoomBench b;
  NetRoom& room = *b.room;
  room.add_human(OFFLINE_PEER, "Игрок", "field", {}, 0);
  room.phase_left = 0.01;
  b.steps(1);
  ASSERT_EQ(room.phase, NetProtocol::PHASE_ENDED);
  b.steps(60);
  const double left = room.phase_left;
  room.remove_human(OFFLINE_PEER);
  // A full minute passes, five times the 12 s end phase. The phase and the time left must both
  // stand still, since with nobody in the room the clock is frozen in the end phase just as in a
  // live one.
  b.steps(60 * 60);
  EXPECT_EQ(room.phase, NetProtocol::PHASE_ENDED);
  EXPECT_EQ(room.phase_left, left);
  EXPECT_TRUE(room.can_matchmake()) << "an open room without players is always offered";
  room.add_human(OFFLINE_PEER + 1, "Игрок", "field", {}, 0);
  EXPECT_EQ(room.phase, NetProtocol::PHASE_LIVE);
  // The new player is not put into the rest of the old end phase. The join itself starts match 2,
  // without waiting for the remaining 11 s to run down.
  EXPECT_EQ(room.match_number, 2);
}

// Each condition is tried with the others satisfied, so a failure points at one rule. The
// one-minute limit is exclusive: 61 s left is still offered and exactly 60 s is not.
TEST(NetRoomClock, MatchmakingSkipsTheLastMinuteTheEndPhaseAndAFullRoom) {
  RoomBench b;
  NetRoom& room = *b.room;
  EXPECT_TRUE(room.can_matchmake());
  room.add_human(OFFLINE_PEER, "Игрок", "field", {}, 0);
  room.phase_left = 61.0;
  EXPECT_TRUE(room.can_matchmake());
  room.phase_left = 60.0;
  EXPECT_FALSE(room.can_matchmake());
  // The time is put back well above a minute, so that only the phase can be the reason for the
  // refusal that follows.
  room.phase_left = 300.0;
  room.phase = NetProtocol::PHASE_ENDED;
  EXPECT_FALSE(room.can_matchmake());
  room.phase = NetProtocol::PHASE_LIVE;
  // Starts at 1 because one player is already seated, which makes ten in all. The join after that
  // is the eleventh and gets the error text instead of a place.
  for (int i = 1; i < NetProtocol::MAX_FIGHTERS; ++i)
    room.add_human(OFFLINE_PEER + i, "Игрок", "field", {}, 0);
  EXPECT_EQ(room.human_count(), 10);
  EXPECT_FALSE(room.can_matchmake());
  EXPECT_EQ(room.add_human(OFFLINE_PEER + 20, "Игрок", "field", {}, 0).get_string("error"),
            "Комната «fixture» заполнена: 10 из 10 живых игроков.");
}

// --- Respawns and spawn choice ---------------------------------------------------------

TEST(NetRoomSpawns, TheDeadComeBackAtTheFirstStepThreeSecondsLaterProtected) {
  RoomBench b;
  const Player p = b.connect();
  Slot& player = b.join(p);
  NetRoom& room = *b.room;
  b.unprotect();
  Slot& bot = b.enemy_of(player);
  for (Slot* victim : {&player, &bot}) {
    SCOPED_TRACE(victim->human ? "player" : "bot");
    // An attacker of -1 means nobody is to blame, so neither the team rule nor a kill credit comes
    // into it.
    room.damage(victim->index, -1, 500.0, false, 0, {});
    ASSERT_FALSE(victim->alive);
    const double died = room.time;
    EXPECT_EQ(victim->respawn_at, died + NetProtocol::RESPAWN_TIME);
    int steps = 0;
    // The bound of 1000 steps, over 16 s, keeps a respawn that never comes from hanging the test;
    // the checks below would then fail instead.
    while (!victim->alive && steps < 1000) {
      b.steps(1);
      ++steps;
    }
    EXPECT_GE(room.time, died + 3.0 - 1e-9);
    // Together with the line above this allows exactly one step: not before the three seconds are
    // up, and not a step late. The 1e-9 covers rounding from adding up many step times.
    EXPECT_LT(room.time, died + 3.0 + RoomBench::STEP);
    EXPECT_EQ(victim->health, 100.0);
    EXPECT_TRUE(victim->pawn->is_alive());
    // The loop stops at the very step of the respawn, so the whole protection is still ahead: 2.5
    // s for a player and 1 s for a bot.
    EXPECT_NEAR(victim->protected_until - room.time, victim->human ? 2.5 : 1.0, 1e-9);
    const double health = victim->health;
    room.damage(victim->index, -1, 10.0, false, 0, {});
    EXPECT_EQ(victim->health, health) << "protected";
  }
  b.deliver();
  const auto* spawn = last(p, "s_spawn");
  ASSERT_TRUE(spawn);
  EXPECT_EQ(spawn->args[0].get_int(), player.index);
  EXPECT_TRUE(near(spawn->args[1].get_vector3(), player.pawn->feet_position()));
  EXPECT_DOUBLE_EQ(spawn->args[2].get_float(), player.yaw);
}

// Scores of 5, 3 and -15 are set up, and 200 respawns show which points get chosen. The first two
// lie within 3 of the best (5 - 3 = 2) and share the choice at random, while the third is 20
// behind and must never come up.
TEST(NetRoomSpawns, SpawnsAtOneOfThePointsWithinThreeOfTheBestScore) {
  RoomBench b;
  NetRoom& room = *b.room;
  room.add_human(OFFLINE_PEER, "Игрок", "field", {}, 0);
  Slot& me = *room.slot_of_peer(OFFLINE_PEER);
  Slot& enemy = b.enemy_of(me);
  // With everyone else dead, no mate or second enemy can add to the scores, so they depend on one
  // distance and one sight line.
  leave_alive(b, {me.index, enemy.index});
  b.place(enemy, {-30.0f, 0.0f, -30.0f});
  const std::vector<Vector3> points{{10, 0, -30}, {8, 0, -30}, {-10, 0, -30}};
  room.team_spawns[static_cast<std::size_t>(me.team)].clear();
  for (const Vector3& p : points)
    room.team_spawns[static_cast<std::size_t>(me.team)].emplace_back(eng::Basis(1.0f), p);
  // 40, 38 and 20 m from the enemy, each in its sight: 40 − 35, 38 − 35, 20 − 35.
  EXPECT_DOUBLE_EQ(room.spawn_safety(points[0], me.index), 5.0);
  EXPECT_DOUBLE_EQ(room.spawn_safety(points[1], me.index), 3.0);
  EXPECT_DOUBLE_EQ(room.spawn_safety(points[2], me.index), -15.0);
  std::map<int, int> chosen;
  for (int i = 0; i < 200; ++i) {
    me.alive = false;
    me.pawn->set_alive(false);
    // The respawn time is set to the present, so the next step brings the player back and each
    // round costs one step instead of three seconds.
    me.respawn_at = room.time;
    b.steps(1);
    ASSERT_TRUE(me.alive);
    ++chosen[static_cast<int>(std::round(me.pawn->feet_position().x))];
  }
  EXPECT_EQ(chosen.size(), 2u);
  // An even choice gives about 100 of 200 to each point, with a standard deviation of about 7. The
  // bound of 70 lies four deviations below that, yet still catches a choice that strongly favours
  // one point.
  EXPECT_GT(chosen[10], 70);
  EXPECT_GT(chosen[8], 70);
  EXPECT_EQ(chosen.count(-10), 0u);
}

TEST(NetRoomSpawns, NearEnemiesAndMatesInTheWayCostTheirScore) {
  RoomBench b;
  NetRoom& room = *b.room;
  Slot& me = b.slot(0);
  Slot& enemy = b.enemy_of(me);
  Slot& mate = b.mate_of(me);
  const Vector3 point(20.0f, 0.0f, -10.0f);
  leave_alive(b, {me.index});
  // With no living enemy to measure a distance to, the score is 60. The deductions checked below
  // for mates start from this value.
  EXPECT_DOUBLE_EQ(room.spawn_safety(point, me.index), 60.0) << "nobody near";
  enemy.alive = true;
  b.place(enemy, point + Vector3(2.0f, 0.0f, 0.0f));
  // 2 m away, in sight and in the crowd, closer than 2.5 m: 2 − 35 − 6 − 100.
  EXPECT_DOUBLE_EQ(room.spawn_safety(point, me.index), -139.0);
  enemy.alive = false;
  mate.alive = true;
  b.place(mate, point + Vector3(0.0f, 0.0f, 1.1f));
  // 60 - 40 = 20 at 1.1 m, and the full 60 again at 1.3 m, so the two places bracket the 1.2 m
  // limit. A mate matters only when it blocks the spot.
  EXPECT_DOUBLE_EQ(room.spawn_safety(point, me.index), 20.0) << "a mate within 1.2 m: − 40";
  b.place(mate, point + Vector3(0.0f, 0.0f, 1.3f));
  EXPECT_DOUBLE_EQ(room.spawn_safety(point, me.index), 60.0) << "a mate counts for nothing else";
  enemy.alive = true;
  b.place(enemy, {-5.0f, 0.0f, 0.0f});  // behind the wall from a point east of it
  // The enemy is 8 m away and costs 6 for being close by, but the 35 for being seen is not taken
  // because the wall cuts the line. Without the wall the score would be -33.
  EXPECT_DOUBLE_EQ(room.spawn_safety({3.0f, 0.0f, 0.0f}, me.index), 8.0 - 6.0) << "unseen";
}

// --- Players' states -----------------------------------------------------------------

TEST(NetRoomStates, AfterASpawnThePlayerMustFirstArriveThere) {
  RoomBench b;
  const Player p = b.connect();
  Slot& s = b.join(p);
  NetRoom& room = *b.room;
  const Vector3 spawn = s.pawn->get_global_position();
  const Vector3 off = spawn + Vector3(5.0f, 0.0f, 0.0f);
  // One second after the spawn the player may not have received its new position yet. A state from
  // elsewhere is therefore ignored without a correction, and the pawn stays at the spawn.
  b.steps(60);
  room.apply_state(p.peer, state(10.0, off));
  b.deliver();
  EXPECT_EQ(p.calls().count("s_correct"), 0) << "still on the way";
  EXPECT_TRUE(near(s.pawn->get_global_position(), spawn));
  // Now 150 steps, 2.5 s, have passed since the join, and the same kind of state is answered with
  // a correction. The waiting time ends somewhere between the two checks.
  b.steps(90);
  room.apply_state(p.peer, state(10.1, off));
  b.deliver();
  ASSERT_EQ(p.calls().count("s_correct"), 1);
  EXPECT_TRUE(near(last(p, "s_correct")->args[0].get_vector3(), spawn));
  room.apply_state(p.peer, state(10.2, off));
  b.deliver();
  EXPECT_EQ(p.calls().count("s_correct"), 1) << "a second correction only a second later";
  // 61 steps are just over a second, enough for the room to repeat a correction that the client
  // may have missed. The state 0.1 s later on the client's clock, sent without a room step
  // between, got none.
  b.steps(61);
  room.apply_state(p.peer, state(10.3, off));
  b.deliver();
  EXPECT_EQ(p.calls().count("s_correct"), 2);
  // The player need not report the exact point: 2 m away counts as arrived, for it may have moved
  // before the state was sent, while the 5 m used above does not. Arriving clears expect_position,
  // and normal step checks take over.
  const Vector3 arrived = spawn + Vector3(2.0f, 0.0f, 0.0f);
  room.apply_state(p.peer, state(10.4, arrived));
  EXPECT_TRUE(near(s.pawn->get_global_position(), arrived));
  EXPECT_FALSE(s.expect_position);
}

// One move from a common start and whether the room should take it. `move` is an offset, so the
// fall to -79.9 m is measured from a start at height 0.
struct StepCase {
  const char* name;
  Vector3 move;
  bool accepted;
};

TEST(NetRoomStates, EachStepIsJudgedAgainstSpeedAndClimbLimits) {
  // Sideways the limit is 14 m/s times the time passed plus 1 m of slack: for 1/30 s that is 0.47
  // + 1 = 1.47 m, so 1.4 m passes and 1.6 m does not. Rises are limited on their own, between 1.4
  // and 1.6 m here, and falls only by the lowest height of -80 m.
  const StepCase cases[] = {
      {"1.4 m sideways in 1/30 s", {1.4f, 0.0f, 0.0f}, true},
      {"1.6 m sideways", {0.0f, 0.0f, 1.6f}, false},
      {"a rise of 1.4 m", {0.0f, 1.4f, 0.0f}, true},
      {"a rise of 1.6 m", {0.0f, 1.6f, 0.0f}, false},
      {"a fall to -79.9 m", {0.0f, -79.9f, 0.0f}, true},
      {"below -80 m", {0.0f, -80.5f, 0.0f}, false},
  };
  RoomBench b;
  const Player p = b.connect();
  Slot& s = b.join(p);
  NetRoom& room = *b.room;
  b.steps(10);
  double t = 50.0;
  const Vector3 start(20.0f, 0.0f, -10.0f);
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    b.place(s, start);
    // A state at the start point first gives the move a known position and time to be measured
    // from. It also counts as the arrival the room waits for after a refused case.
    room.apply_state(p.peer, state(t += 1.0 / 30.0, start));
    ASSERT_TRUE(near(s.pawn->get_global_position(), start));
    // Two steps are 1/30 s of room time, the same as the client time added below. Both clocks have
    // to advance, because a move is also judged by how much room time has passed.
    b.steps(2);
    const int corrections = p.calls().count("s_correct");
    room.apply_state(p.peer, state(t += 1.0 / 30.0, start + c.move));
    b.deliver();
    EXPECT_EQ(near(s.pawn->get_global_position(), start + c.move), c.accepted);
    // Cases two and four are refused only eight steps apart and still bring one correction each,
    // so the pause of a second between corrections does not carry over once the player has arrived
    // again.
    EXPECT_EQ(p.calls().count("s_correct"), corrections + (c.accepted ? 0 : 1));
    if (!c.accepted) {
      EXPECT_TRUE(near(last(p, "s_correct")->args[0].get_vector3(), start)) << "back where it was";
      EXPECT_TRUE(s.expect_position && near(*s.expect_position, start));
    }
    b.steps(2);
  }

  SCOPED_TRACE("order and pauses");
  b.place(s, start);
  room.apply_state(p.peer, state(t += 1.0 / 30.0, start));
  const Vector3 far = start + Vector3(0.5f, 0.0f, 0.0f);
  // Uses `t` unchanged and then `t - 1.0`, both without advancing it. Half a metre would easily
  // pass the speed limit, so the time order alone is the reason the pawn does not move.
  room.apply_state(p.peer, state(t, far));
  EXPECT_TRUE(near(s.pawn->get_global_position(), start)) << "a repeated time is ignored";
  room.apply_state(p.peer, state(t - 1.0, far));
  EXPECT_TRUE(near(s.pawn->get_global_position(), start)) << "so is a late one";
  // Three seconds pass on both clocks. The interval is cut to 1 s, which allows 14 + 1 = 15 m: the
  // 14.9 m below passes, and the 15.1 m after another such pause does not.
  b.steps(180);
  room.apply_state(p.peer, state(t += 3.0, start + Vector3(14.9f, 0.0f, 0.0f)));
  EXPECT_TRUE(near(s.pawn->get_global_position(), start + Vector3(14.9f, 0.0f, 0.0f)))
      << "a 3 s pause counts as 1 s: 14 m + 1 m";
  b.steps(180);
  room.apply_state(p.peer, state(t += 3.0, start + Vector3(14.9f + 15.1f, 0.0f, 0.0f)));
  EXPECT_TRUE(near(s.pawn->get_global_position(), start + Vector3(14.9f, 0.0f, 0.0f)));
}

TEST(NetRoomStates, AClientClockRunningAheadBuysNoSpeed) {
  RoomBench b;
  const Player p = b.connect();
  Slot& s = b.join(p);
  NetRoom& room = *b.room;
  b.steps(10);
  Vector3 at(20.0f, 0.0f, -10.0f);
  b.place(s, at);
  double t = 100.0;
  room.apply_state(p.peer, state(t, at));
  // A second of its own clock per state, 30 states a second of room time, 14.9 m each: a
  // clamped interval alone would let it pass at about 450 m/s.
  int moved = 0;
  // Two steps of room time allow 14 / 30 + 1 = 1.47 m, however much time the client claims, so
  // each of the ten 14.9 m jumps has to be refused.
  for (int i = 0; i < 10; ++i) {
    b.steps(2);
    // A refusal leaves the room waiting for the player at the old place. Clearing that makes the
    // next state go through the speed check again, instead of being treated as a late arrival.
    s.expect_position.reset();
    const Vector3 before = s.pawn->get_global_position();
    room.apply_state(p.peer, state(t += 1.0, before + Vector3(14.9f, 0.0f, 0.0f)));
    if (!near(s.pawn->get_global_position(), before)) ++moved;
  }
  EXPECT_EQ(moved, 0);
  b.deliver();
  EXPECT_EQ(p.calls().count("s_correct"), 10);
  // The same clock, honest steps: what room time allows still passes.
  for (int i = 0; i < 10; ++i) {
    b.steps(2);
    s.expect_position.reset();
    const Vector3 before = s.pawn->get_global_position();
    room.apply_state(p.peer, state(t += 1.0, before + Vector3(1.4f, 0.0f, 0.0f)));
    // 1.4 m per 1/30 s of room time is within the 1.47 m allowed. A client whose clock runs fast
    // is therefore not punished as long as its real movement is honest.
    EXPECT_TRUE(near(s.pawn->get_global_position(), before + Vector3(1.4f, 0.0f, 0.0f))) << i;
  }
}

TEST(NetRoomStates, TakesFlagsAndFacingAndCutsTheReportedVelocity) {
  RoomBench b;
  const Player p = b.connect();
  Slot& s = b.join(p);
  NetRoom& room = *b.room;
  b.steps(10);
  const Vector3 at(20.0f, 0.0f, -10.0f);
  b.place(s, at);
  const int flags = NetProtocol::F_ALIVE | NetProtocol::F_SLIDE | NetProtocol::F_AIR |
                    NetProtocol::F_AIM | NetProtocol::F_RELOAD;
  // The reported velocity has a horizontal length of 500, from 300 and 400. It is scaled down to
  // 14 in the same direction, giving 14 * 0.6 and 14 * 0.8, while the fall of 500 is cut to 60 on
  // its own.
  room.apply_state(p.peer, state(1.0, at, {300.0f, -500.0f, 400.0f}, flags,
                                 NetProtocol::pack_action(3, 4, true), 1.25));
  EXPECT_TRUE(near(s.velocity, {14.0f * 0.6f, -60.0f, 14.0f * 0.8f}, 1e-3f));
  EXPECT_TRUE(s.sliding && s.air && s.aiming && s.reloading);
  EXPECT_TRUE(s.pawn->is_crouched()) << "a slide crouches the pawn";
  EXPECT_EQ(s.weapon, 3);
  EXPECT_EQ(s.grenade_phase, 4);
  EXPECT_TRUE(s.long_throw);
  EXPECT_NEAR(s.yaw, 1.25, 1e-6);
  b.steps(2);
  // 3e38 fits in a float but its square overflows to infinity, so a plain length and division
  // would spoil the result. The cut has to give a finite velocity of length 14 even then.
  room.apply_state(p.peer, state(1.04, at, {3e38f, 0.0f, 3e38f}, NetProtocol::F_ALIVE,
                                 NetProtocol::pack_action(2, 4)));
  EXPECT_TRUE(std::isfinite(s.velocity.x) && std::isfinite(s.velocity.z));
  EXPECT_NEAR(std::hypot(s.velocity.x, s.velocity.z), 14.0f, 1e-3f);
  // Weapon 2 is sent with throw phase 4. The phase was kept above with weapon 3 but has to become
  // 0 here, or others would be shown a throw from someone holding a gun.
  EXPECT_EQ(s.grenade_phase, 0) << "a throw phase only with the grenade";
  EXPECT_FALSE(s.pawn->is_crouched());

  b.unprotect();
  room.damage(s.index, -1, 500.0, false, 0, {});
  ASSERT_FALSE(s.alive);
  b.steps(2);
  // For the dead only the movement is ignored: yaw and weapon still follow the state, while the
  // metre sideways, which a living player would be allowed, does not move the pawn.
  room.apply_state(
      p.peer, state(1.1, at + Vector3(1.0f, 0.0f, 0.0f), {}, 0, NetProtocol::pack_action(1), 2.0));
  EXPECT_NEAR(s.yaw, 2.0, 1e-6) << "the dead still turn";
  EXPECT_EQ(s.weapon, 1);
  EXPECT_TRUE(near(s.pawn->get_global_position(), at)) << "but stay where they fell";
  // Three bytes are too few for a packed state. The call has to return without touching anything,
  // and so must the one from a peer without a slot.
  room.apply_state(p.peer, {1, 2, 3});
  room.apply_state(OFFLINE_PEER, state(2.0, at));  // no slot: nothing
}

// --- Relayed shots --------------------------------------------------------------------

TEST(NetRoomShots, AShotGoesToTheOthersWithinTheBudgetAndEndsWithinReach) {
  RoomBench b;
  const Player a = b.connect();
  const Player c = b.connect();
  Slot& shooter = b.join(a);
  b.join(c);
  NetRoom& room = *b.room;
  b.place(shooter, {0.0f, 0.0f, 20.0f});
  const Vector3 eye = shooter.pawn->eye_position();
  // The offset is 5e30 long, and its square does not fit in a float. The direction must still come
  // out as (0.6, 0, -0.8), so that the end lands at 220 m on the same line.
  room.relay_fire(a.peer, 7, eye + Vector3(3e30f, 0.0f, -4e30f));
  b.deliver();
  ASSERT_EQ(c.calls().count("s_fire"), 1);
  EXPECT_EQ(a.calls().count("s_fire"), 0) << "never echoed to the shooter";
  const auto& fire = c.calls().last("s_fire")->args;
  EXPECT_EQ(fire[0].get_int(), shooter.index);
  EXPECT_EQ(fire[1].get_int(), 2) << "the weapon clamped to a gun";
  EXPECT_EQ(shooter.weapon, 2);
  EXPECT_TRUE(near(fire[2].get_vector3(), eye + Vector3(0.6f, 0.0f, -0.8f) * 220.0f, 0.01f))
      << "a tracer end 1e30 m away is brought to 220 m along the same line";
  room.relay_fire(a.peer, 0, eye + Vector3(0.0f, 0.0f, -30.0f));
  b.deliver();
  EXPECT_TRUE(
      near(c.calls().last("s_fire")->args[2].get_vector3(), eye + Vector3(0.0f, 0.0f, -30.0f)))
      << "a near end as it came";

  // Two shots were relayed above, so 18 of these 25 use up the budget of 20 and the rest are
  // dropped silently.
  for (int i = 0; i < 25; ++i) room.relay_fire(a.peer, 0, eye + Vector3(0.0f, 0.0f, -10.0f));
  room.relay_fire(a.peer, 0, {std::nanf(""), 0.0f, 0.0f});
  b.deliver();
  EXPECT_EQ(c.calls().count("s_fire"), 20) << "20 at once, two of them above";
  // A second refills the budget before the phase changes, so the 21st relay shows that the end
  // phase does not stop shots from being shown, although damage is off by then.
  b.steps(60);
  room.phase = NetProtocol::PHASE_ENDED;
  room.relay_fire(a.peer, 0, eye + Vector3(0.0f, 0.0f, -10.0f));
  b.deliver();
  EXPECT_EQ(c.calls().count("s_fire"), 21) << "refilled, and relayed in the end phase too";
}

// --- Hit claims ----------------------------------------------------------------------

struct ClaimWorld {
  RoomBench b;
  Player p;
  Slot* attacker = nullptr;
  Slot* victim = nullptr;
  // Attacker and victim stand 10 m apart on the same side of the wall, in plain sight. The second
  // that follows is longer than the 0.6 s the room looks back for a sight line, so their places
  // before the move no longer count. Protection is lifted last, after those steps.
  ClaimWorld() {
    p = b.connect();
    attacker = &b.join(p);
    victim = &b.enemy_of(*attacker);
    b.place(*attacker, {10.0f, 0.0f, -20.0f});
    b.place(*victim, {10.0f, 0.0f, -30.0f});
    b.steps(60);
    b.unprotect();
  }
  // Claims go in by peer id, so the room itself looks up who is attacking. The offset is where the
  // hit landed relative to the victim; 1.2 m up is also what the room puts in when a claimed
  // offset is too far out.
  void claim_at(int target, double amount, bool head = false, int weapon = 0,
                Vector3 offset = Vector3(0.0f, 1.2f, 0.0f)) {
    b.room->claim_hit(p.peer, target, amount, head, weapon, offset);
  }
  void claim(double amount) { claim_at(victim->index, amount); }
};

TEST(NetRoomClaims, ABudgetOfTwentyFiveClaimsRefillsInASecond) {
  ClaimWorld w;
  for (int i = 0; i < 30; ++i) w.claim(1.0);
  // Of 30 claims of 1 damage 25 pass: 100 - 25 = 75. They are sent within one step, so nothing
  // refills between them. After a second another 25 pass and leave 50.
  EXPECT_DOUBLE_EQ(w.victim->health, 75.0);
  w.b.steps(60);
  for (int i = 0; i < 30; ++i) w.claim(1.0);
  EXPECT_DOUBLE_EQ(w.victim->health, 50.0);
}

TEST(NetRoomClaims, ChecksCostTheBudgetOnlyOnceTheyPassTheFreeOnes) {
  ClaimWorld w;
  NetRoom& room = *w.b.room;
  const double full = w.attacker->hit_budget;
  Slot& mate = w.b.mate_of(*w.attacker);
  // Every claim in this block is refused for something that costs nothing to check: a mate,
  // oneself, a slot past the end, a negative slot, a grenade, a NaN amount. The budget must stay
  // exactly as it was.
  w.claim_at(mate.index, 10.0);
  w.claim_at(w.attacker->index, 10.0);
  w.claim_at(10, 10.0);
  w.claim_at(-5, 10.0);
  w.claim_at(w.victim->index, 10.0, false, 3);  // grenades are never claimed
  w.claim(std::nan(""));
  EXPECT_EQ(w.attacker->hit_budget, full) << "refused before the budget";
  EXPECT_EQ(mate.health, 100.0);

  w.claim(-5.0);
  // The budget can be compared exactly because no step runs between the claims and so nothing
  // refills. A negative amount costs a claim like any other, but it must not heal the victim.
  EXPECT_EQ(w.attacker->hit_budget, full - 1.0) << "-5 passes the checks";
  EXPECT_EQ(w.victim->health, 100.0) << "and deals nothing";

  // The attacker stands at z = -20, so z = 210 puts the victim 230 m away. Range is checked after
  // the budget is charged, so this claim costs one as well and deals nothing.
  w.b.place(*w.victim, {10.0f, 0.0f, 210.0f});  // 230 m away
  w.claim(10.0);
  EXPECT_EQ(w.attacker->hit_budget, full - 2.0);
  EXPECT_EQ(w.victim->health, 100.0);
  w.b.place(*w.victim, {10.0f, 0.0f, -30.0f});

  w.b.steps(60);
  // Both claimed numbers are out of bounds. The amount of 999 is cut to 260 for a headshot with
  // weapon 2, and the 50 m offset is replaced by the usual 1.2 m up, so the others are not shown a
  // hit far from the body.
  w.claim_at(w.victim->index, 999.0, true, 2, {50.0f, 0.0f, 0.0f});
  EXPECT_FALSE(w.victim->alive) << "260 dealt";
  w.b.deliver();
  const auto* hit = last(w.p, "s_hit");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->args[0].get_int(), w.victim->index);
  EXPECT_EQ(hit->args[1].get_int(), w.attacker->index);
  EXPECT_DOUBLE_EQ(hit->args[2].get_float(), 260.0);
  EXPECT_TRUE(hit->args[3].get_bool());
  EXPECT_EQ(hit->args[4].get_int(), 2);
  EXPECT_TRUE(near(hit->args[5].get_vector3(), {0.0f, 1.2f, 0.0f})) << "a 50 m offset";

  const double budget = w.attacker->hit_budget;
  w.claim(10.0);
  EXPECT_EQ(w.attacker->hit_budget, budget) << "the dead are never claimed";
  Slot& other = w.b.slot(w.victim->index == 9 ? 8 : 9);
  room.phase = NetProtocol::PHASE_ENDED;
  w.claim_at(other.index, 10.0);
  EXPECT_EQ(w.attacker->hit_budget, budget) << "nor anyone in the end phase";
}

// A shooter sees the victim a little in the past, so the room accepts a claim if there was a clear
// line at some moment within the last 0.6 s. The victim is moved behind the wall and claimed
// twice, once inside that window and once after it.
TEST(NetRoomClaims, AVictimSeenWithinTheLastSixTenthsOfASecondCounts) {
  ClaimWorld w;
  w.b.place(*w.attacker, {8.0f, 0.0f, 0.0f});
  w.b.place(*w.victim, {-3.0f, 0.0f, 10.0f});  // past the wall's end: in the open
  w.b.steps(60);
  w.b.place(*w.victim, {-3.0f, 0.0f, 0.0f});  // behind the wall
  // 18 steps are 0.3 s, inside the window, so 10 damage lands. With the 30 steps further down the
  // victim has been hidden for 48 steps, 0.8 s, and the same claim deals nothing.
  w.b.steps(18);
  w.claim(10.0);
  EXPECT_DOUBLE_EQ(w.victim->health, 90.0) << "hidden for 0.3 s";
  w.b.steps(30);
  w.claim(10.0);
  EXPECT_DOUBLE_EQ(w.victim->health, 90.0) << "hidden for 0.8 s";
}

// --- Damage and kills ------------------------------------------------------------------

TEST(NetRoomDamage, TellsTheVictimItsHurtAndEveryoneElseTheHit) {
  RoomBench b;
  const Player a = b.connect();
  const Player c = b.connect();
  Slot& pa = b.join(a, "Алый");
  Slot& pc = b.join(c, "Синий");
  NetRoom& room = *b.room;
  b.unprotect();
  Slot& bot = b.enemy_of(pa);
  const Vector3 from = bot.pawn->eye_position();
  room.damage(pa.index, bot.index, 30.0, true, 1, from, {0.1f, 1.5f, 0.0f});
  b.deliver();
  // The victim is sent s_hurt with the amount, the health left, where the shot came from, the
  // attacker and the headshot flag. The others get s_hit instead. A player must not receive both
  // for one hit, hence the zero counts.
  ASSERT_EQ(a.calls().count("s_hurt"), 1);
  EXPECT_EQ(a.calls().count("s_hit"), 0);
  const auto& hurt = a.calls().last("s_hurt")->args;
  EXPECT_DOUBLE_EQ(hurt[0].get_float(), 30.0);
  EXPECT_DOUBLE_EQ(hurt[1].get_float(), 70.0);
  EXPECT_TRUE(near(hurt[2].get_vector3(), from));
  EXPECT_EQ(hurt[3].get_int(), bot.index);
  EXPECT_TRUE(hurt[4].get_bool());
  ASSERT_EQ(c.calls().count("s_hit"), 1);
  EXPECT_EQ(c.calls().count("s_hurt"), 0);
  const auto& hit = c.calls().last("s_hit")->args;
  EXPECT_EQ(hit[0].get_int(), pa.index);
  EXPECT_DOUBLE_EQ(hit[2].get_float(), 30.0);
  EXPECT_TRUE(near(hit[5].get_vector3(), {0.1f, 1.5f, 0.0f}));
  EXPECT_EQ(pc.health, 100.0);

  const double health = pa.health;
  room.damage(pa.index, b.mate_of(pa).index, 30.0, false, 0, {});
  EXPECT_EQ(pa.health, health) << "no team damage";
  pa.protected_until = room.time + 1.0;
  room.damage(pa.index, bot.index, 30.0, false, 0, {});
  EXPECT_EQ(pa.health, health) << "protected";
  room.damage(pa.index, bot.index, 0.0, false, 0, {});
  // The three calls refused above, by a mate, under protection and with no damage, must be silent
  // as well as harmless: both counts are still at the 1 of the first hit.
  b.deliver();
  EXPECT_EQ(a.calls().count("s_hurt"), 1);
  EXPECT_EQ(c.calls().count("s_hit"), 1);
}

TEST(NetRoomDamage, AKillCountsForTheKillerAndTellsEveryoneTheKillersHealth) {
  RoomBench b;
  const Player p = b.connect();
  Slot& watcher = b.join(p);
  NetRoom& room = *b.room;
  b.unprotect();
  Slot& killer = b.enemy_of(watcher);
  Slot& victim = b.enemy_of(killer);
  // A health other than 100 makes sure that the 70 found in s_kill below really is the killer's
  // own, and not a default.
  killer.health = 70.0;
  const int score = room.team_score[static_cast<std::size_t>(killer.team)];
  room.damage(victim.index, killer.index, 150.0, true, 2, killer.pawn->eye_position());
  EXPECT_FALSE(victim.alive);
  EXPECT_FALSE(victim.pawn->is_alive());
  EXPECT_EQ(victim.health, 0.0);
  EXPECT_EQ(victim.deaths, 1);
  EXPECT_EQ(killer.kills, 1);
  // 10 for the kill and 5 more for the headshot.
  EXPECT_EQ(killer.xp, 15);
  EXPECT_EQ(room.team_score[static_cast<std::size_t>(killer.team)], score + 1);
  b.deliver();
  const auto* kill = last(p, "s_kill");
  ASSERT_TRUE(kill);
  EXPECT_EQ(kill->args[0].get_int(), killer.index);
  EXPECT_EQ(kill->args[1].get_int(), victim.index);
  EXPECT_EQ(kill->args[2].get_int(), 2);
  EXPECT_TRUE(kill->args[3].get_bool());
  EXPECT_DOUBLE_EQ(kill->args[4].get_float(), 70.0);
  const auto* hit = last(p, "s_hit");
  ASSERT_TRUE(hit);
  EXPECT_DOUBLE_EQ(hit->args[2].get_float(), 150.0) << "the amount dealt, not what was left";
  // The roster does not leave with the kill itself but on the next step, so the count is taken
  // before stepping and has to rise by exactly one.
  const int rosters = p.calls().count("s_roster");
  b.steps(1);
  b.deliver();
  ASSERT_EQ(p.calls().count("s_roster"), rosters + 1) << "the roster goes out again";
  const eng::Array& entries = *last(p, "s_roster")->args[0].get_if<eng::Array>();
  EXPECT_EQ(entries[static_cast<std::size_t>(killer.index)].get_dictionary().get_int("kills"), 1);

  struct KillerCase {
    const char* name;
    int attacker;
    bool attacker_dead;
    double shown;
  };
  Slot& other = b.mate_of(killer);
  // The second argument leaves out the first victim, which is dead by now, and so picks another
  // bot of the same team.
  Slot& target = b.bot_of_team(victim.team, victim.index);
  // The health sent with a kill has two special values: 0 for a killer that is itself dead, as
  // with a grenade that bursts after its thrower fell, and -1 when there is no killer at all.
  const KillerCase cases[] = {{"a dead killer", other.index, true, 0.0},
                              {"no killer", -1, false, -1.0}};
  for (const KillerCase& c : cases) {
    b.unprotect();
    target.alive = true;
    target.pawn->set_alive(true);
    target.health = 100.0;
    // Only the slot's flag is cleared, while its health keeps its old value. The 0 in the message
    // therefore has to come from the killer being dead, not from the health number.
    if (c.attacker_dead) other.alive = false;
    room.damage(target.index, c.attacker, 200.0, false, 0, {});
    b.deliver();
    EXPECT_DOUBLE_EQ(last(p, "s_kill")->args[4].get_float(), c.shown) << c.name;
    EXPECT_EQ(last(p, "s_kill")->args[0].get_int(), c.attacker) << c.name;
  }
}

TEST(NetRoomDamage, OwnGrenadesKillWithoutCreditAndCombosPayWithinFourSeconds) {
  RoomBench b;
  const Player p = b.connect();
  b.join(p);
  NetRoom& room = *b.room;
  b.unprotect();
  Slot& self = b.bot_of_team(0);
  const auto score = room.team_score;
  // Damage to oneself is the exception to the team rule: it kills and counts as a death, but
  // brings no kill, no experience and no point for either team.
  room.damage(self.index, self.index, 200.0, false, NetProtocol::WEAPON_GRENADE, {});
  EXPECT_FALSE(self.alive);
  EXPECT_EQ(self.deaths, 1);
  EXPECT_EQ(self.kills, 0);
  EXPECT_EQ(self.xp, 0);
  EXPECT_EQ(room.team_score, score);
  b.deliver();
  EXPECT_EQ(last(p, "s_kill")->args[0].get_int(), self.index) << "its own killer";

  struct ComboCase {
    int steps_between;
    bool head;
    int xp;
  };
  // 234 steps are 3.9 s and 246 steps are 4.1 s, on either side of the 4 s limit. The first kill
  // pays 10. The second pays 10, plus 20 if it came in time, plus 5 for a headshot, so 10 + 35 is
  // the most.
  const ComboCase cases[] = {
      {234, false, 10 + 30}, {234, true, 10 + 35}, {246, false, 10 + 10}, {246, true, 10 + 15}};
  Slot& killer = b.bot_of_team(1);
  Slot& first = b.bot_of_team(0);
  Slot& second = b.bot_of_team(0, first.index);
  for (const ComboCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps_between << " steps, head " << c.head);
    killer.xp = 0;
    // Pushes the last kill far into the past. Otherwise the first kill of a case could count as a
    // combo with the second kill of the case before.
    killer.last_kill_at = -100.0;
    for (Slot* v : {&first, &second}) {
      // The steps between the two kills may bring bots back with fresh protection, so it is lifted
      // again right before each hit.
      b.unprotect();
      v->alive = true;
      v->pawn->set_alive(true);
      v->health = 100.0;
      room.damage(v->index, killer.index, 200.0, v == &second && c.head, 0, {});
      if (v == &first) b.steps(c.steps_between);
    }
    EXPECT_EQ(killer.xp, c.xp);
  }
}

// --- Bot shots -------------------------------------------------------------------------

struct ShotWorld {
  RoomBench b;
  Player p;
  Slot* shooter = nullptr;
  Slot* victim = nullptr;
  ShotWorld() {
    p = b.connect();
    b.join(p);
    shooter = &b.bot_of_team(0);
    victim = &b.bot_of_team(1);
    // Everyone else is lined up at z = 35, far from the lane that runs from the shooter at z = -10
    // towards -z, so no other pawn gets in the way of a test shot.
    for (Slot& s : b.room->slots)
      if (&s != shooter && &s != victim) b.place(s, {-35.0f + s.index, 0.0f, 35.0f});
    b.place(*shooter, {20.0f, 0.0f, -10.0f});
    b.unprotect();
  }
  // A shot at the victim standing `distance` m ahead along -z, at a height above its feet.
  double shoot(float distance, float height, double spread = 0.0) {
    // The victim is revived and put back to full health for every shot, so each call measures one
    // shot on its own.
    b.place(*victim, {20.0f, 0.0f, -10.0f - distance});
    victim->alive = true;
    victim->pawn->set_alive(true);
    victim->health = 100.0;
    b.room->bot_shoot(shooter->index, victim->pawn->feet_position() + Vector3(0.0f, height, 0.0f),
                      spread);
    // A kill is reported as 100, because the health left does not say how much was dealt beyond
    // it. The values the tests compare all stay below that.
    return victim->alive ? 100.0 - victim->health : 100.0;
  }
};

TEST(NetRoomBotShots, ARifleOrPistolHitDealsItsRowsDamageAndTwiceAtTheHead) {
  struct GunCase {
    int primary;
    double body, head;
  };
  // Damage depends on `primary`, which picks the row of the bot's gun, while `weapon` is what the
  // others are told in s_fire. Both are set so that the two agree.
  for (const GunCase& c : {GunCase{0, 15.0, 30.0}, GunCase{1, 30.0, 60.0}}) {
    ShotWorld w;
    w.shooter->primary = c.primary;
    w.shooter->weapon = c.primary;
    EXPECT_DOUBLE_EQ(w.shoot(10.0f, 1.0f), c.body);
    EXPECT_DOUBLE_EQ(w.shoot(10.0f, NetPawn::HEAD_STAND), c.head);
    // This miss comes last on purpose: the s_fire read below is then the one of a shot that struck
    // nothing and ends at full range.
    EXPECT_DOUBLE_EQ(w.shoot(10.0f, 2.5f), 0.0) << "over the head";
    w.b.deliver();
    const auto* fire = last(w.p, "s_fire");
    ASSERT_TRUE(fire);
    EXPECT_EQ(fire->args[0].get_int(), w.shooter->index);
    EXPECT_EQ(fire->args[1].get_int(), c.primary);
    EXPECT_EQ(w.p.calls().count("s_fire"), 3) << "every shot, hit or not";
    const Vector3 end = fire->args[2].get_vector3();
    EXPECT_NEAR(glm::distance(end, w.shooter->pawn->eye_position()), 160.0f, 0.01f)
        << "a miss ends 160 m out";
  }
}

TEST(NetRoomBotShots, ShotgunPelletsFallOffWithDistance) {
  ShotWorld w;
  w.shooter->primary = 2;
  w.shooter->weapon = 2;
  double most = 0.0;
  for (int i = 0; i < 20; ++i) {
    const double dealt = w.shoot(5.0f, 0.8f);
    // Pellets that hit are either all at full damage or not counted, so at 5 m the damage has to
    // be a whole multiple of 9.3. The most possible is nine of them: 9 * 9.3 = 83.7.
    const double pellets = dealt / 9.3;
    EXPECT_NEAR(pellets, std::round(pellets), 1e-6) << "whole pellets of 9.3";
    most = std::max(most, dealt);
  }
  EXPECT_NEAR(most, 83.7, 1e-6) << "all nine in the body at 5 m";
  double least = 1e9;
  for (int i = 0; i < 60; ++i) {
    const double dealt = w.shoot(19.0f, 0.8f);
    // A shot where every pellet missed deals 0 and is left out. Over 60 shots the smallest
    // remaining damage should be that of a single pellet, about two thirds of the 9.3 it deals
    // close up.
    if (dealt > 0.0) least = std::min(least, dealt);
  }
  EXPECT_GT(least, 6.2) << "one pellet at 19 m, halfway down the falloff";
  EXPECT_LT(least, 6.45);
}

TEST(NetRoomBotShots, AMatesPawnStopsTheShot) {
  ShotWorld w;
  Slot& mate = w.b.mate_of(*w.shooter);
  // Two metres ahead of the shooter, in line with the victim that shoot() puts 6 m away at z =
  // -16.
  w.b.place(mate, {20.0f, 0.0f, -12.0f});
  EXPECT_DOUBLE_EQ(w.shoot(6.0f, 1.0f), 0.0);
  EXPECT_EQ(mate.health, 100.0) << "and the team rule spares it";
  w.b.deliver();
  const Vector3 end = last(w.p, "s_fire")->args[2].get_vector3();
  // The shot flies towards -z, so the side facing the shooter has the larger z. The end must lie
  // between the mate's centre and one body radius in front of it, not behind the mate or at the
  // victim.
  EXPECT_GT(end.z, -12.0f) << "the shot ends on the mate's near side";
  EXPECT_LT(end.z, -12.0f + NetPawn::BODY_RADIUS + 0.01f);
}

// --- Blasts --------------------------------------------------------------------------

struct BlastWorld {
  RoomBench b;
  Player p;
  Slot* thrower = nullptr;
  Slot* victim = nullptr;
  BlastWorld() {
    p = b.connect();
    thrower = &b.join(p);
    victim = &b.enemy_of(*thrower);
    // Everyone stands 2 m apart along z = 35, well out of reach of the blasts in these tests, so
    // only the fighters a test places by hand can be hurt.
    for (Slot& s : b.room->slots) b.place(s, {-35.0f + 2.0f * s.index, 0.0f, 35.0f});
    b.unprotect();
    // The victim can take several blasts in a row without dying, so each call measures the full
    // damage as a difference in health. At 100 a blast of 150 would be cut off by death.
    victim->health = 1000.0;
  }
  double blast_at(const Vector3& at, const Vector3& victim_feet, int gen_offset = 0) {
    b.place(*victim, victim_feet);
    const double before = victim->health;
    // The blast names its thrower by slot and generation together. An offset of -1 stands for a
    // grenade thrown by whoever held the place before.
    b.room->blast(7, thrower->index, thrower->gen + gen_offset, at);
    return before - victim->health;
  }
};

TEST(NetRoomBlasts, DamageFallsWithDistanceAndWithTheLinesAWallCuts) {
  BlastWorld w;
  // The nearest point of the body is 0.45 m above the feet, so the distance along the floor is the
  // other side of a right triangle: the root of 1.96 - 0.2025, about 1.33 m. At that range the
  // full 150 is dealt.
  const float aside = std::sqrt(1.4f * 1.4f - 0.45f * 0.45f);  // body segment 1.4 m away
  EXPECT_NEAR(w.blast_at({20.0f, 0.0f, 20.0f}, {20.0f + aside, 0.0f, 20.0f}), 150.0, 1e-3);
  EXPECT_DOUBLE_EQ(w.b.room->blast_exposure({20.0f, 0.0f, 20.0f}, {21.0f, 0.0f, 20.0f}), 1.0);
  // On the wall's top, 0.3 m from its edge: only the line to the head passes over the edge.
  const Vector3 on_wall(0.2f, eng::test::WALL_HEIGHT, 0.0f);
  const float reach = std::sqrt(4.45f * 4.45f - 1.45f * 1.45f);  // 4 m after the allowance
  const Vector3 below(0.2f + reach, 0.0f, 0.0f);
  EXPECT_DOUBLE_EQ(w.b.room->blast_exposure(on_wall, below), 0.6);
  // The open line to the head is worth 0.6 of the exposure. Uncovered, the damage at this distance
  // would be 82.5, and 82.5 * 0.6 = 49.5.
  EXPECT_NEAR(w.blast_at(on_wall, below), 49.5, 0.05);
  EXPECT_EQ(w.blast_at({-1.5f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}), 0.0) << "behind the wall";
  EXPECT_EQ(w.blast_at({20.0f, 0.0f, 20.0f}, {27.5f, 0.0f, 20.0f}), 0.0) << "beyond 7 m";
  w.b.deliver();
  const auto* explode = last(w.p, "s_explode");
  ASSERT_TRUE(explode) << "the thrower is told too";
  EXPECT_EQ(explode->args[0].get_int(), 7);
  EXPECT_EQ(explode->args[1].get_int(), w.thrower->index);
  // blast_at() ran four times, and two of those blasts hurt nobody. Each one is announced all the
  // same, while blast_exposure() only calculates and sends nothing.
  EXPECT_EQ(w.p.calls().count("s_explode"), 4);
  EXPECT_TRUE(w.b.world.logs.contains(LogLevel::PRINT,
                                      "NetRoom «fixture»: граната Игрок задела бойцов: 1."));
}

TEST(NetRoomBlasts, AGrenadeWhoseThrowerLeftHurtsEveryoneAndCreditsNoOne) {
  BlastWorld w;
  Slot& mate = w.b.mate_of(*w.thrower);
  w.b.place(mate, {20.0f, 0.0f, 21.0f});
  mate.health = 100.0;
  // The victim is far away, so the mate 1 m from the blast is the one to watch. The generation
  // matches, so the thrower is known and the team rule protects the mate.
  EXPECT_EQ(w.blast_at({20.0f, 0.0f, 20.0f}, {40.0f, 0.0f, 40.0f}), 0.0);
  EXPECT_EQ(mate.health, 100.0) << "the thrower's mates are spared";
  w.b.place(*w.victim, {20.0f, 0.0f, 19.0f});
  w.victim->health = 100.0;
  // Same blast, but the generation is one behind the slot's. The room then treats it as having no
  // thrower: no team is spared, nobody gets the kills, and s_kill carries -1 for the killer.
  w.b.room->blast(8, w.thrower->index, w.thrower->gen - 1, {20.0f, 0.0f, 20.0f});
  EXPECT_FALSE(mate.alive) << "the place changed hands: no thrower";
  EXPECT_FALSE(w.victim->alive);
  EXPECT_EQ(w.thrower->kills, 0);
  EXPECT_EQ(w.b.room->team_score, (std::array<int, 2>{0, 0}));
  EXPECT_TRUE(
      w.b.world.logs.contains(LogLevel::PRINT, "NetRoom «fixture»: граната ? задела бойцов: 2."));
  w.b.deliver();
  EXPECT_EQ(last(w.p, "s_kill")->args[0].get_int(), -1);
}

// --- Grenades ------------------------------------------------------------------------

struct ThrowWorld {
  RoomBench b;
  Player a;
  Player c;
  Slot* thrower = nullptr;
  Vector3 eye;
  ThrowWorld() {
    a = b.connect();
    c = b.connect();
    thrower = &b.join(a);
    b.join(c);
    b.place(*thrower, {20.0f, 0.0f, -10.0f});
    // Read after place(), since the room measures how far a throw starts from the eye at its
    // present position.
    eye = thrower->pawn->eye_position();
  }
  void claim(Vector3 from, Vector3 velocity = {0.0f, 4.0f, -10.0f}, int ping = 0) {
    b.room->claim_grenade(a.peer, from, velocity, /*long_throw=*/true, ping);
  }
  // Takes the last entry of the live list as the latest throw, and gives null when no grenade is
  // in the air.
  NetGrenade* newest() const {
    const std::vector<NetGrenade*> live = b.room->live_grenades();
    return live.empty() ? nullptr : live.back();
  }
};

TEST(NetRoomGrenades, AThrowIsCheckedThenFliesOnTheServerAndGoesToTheOthers) {
  ThrowWorld w;
  NetRoom& room = *w.b.room;
  const Vector3 hand = w.eye + Vector3(0.3f, -0.2f, -0.5f);
  w.claim(hand);
  ASSERT_EQ(room.live_grenades().size(), 1u);
  // A life starts with three grenades, and an accepted throw takes one.
  EXPECT_EQ(w.thrower->grenades, 2);
  EXPECT_TRUE(w.thrower->long_throw);
  NetGrenade& g = *w.newest();
  EXPECT_EQ(g.get_name(), "Grenade1");
  EXPECT_EQ(g.id, 1);
  EXPECT_EQ(g.thrower_slot, w.thrower->index);
  EXPECT_EQ(g.thrower_gen, w.thrower->gen);
  EXPECT_FALSE(g.visual);
  EXPECT_EQ(g.collision_mask, 1u) << "through the pawns";
  EXPECT_FLOAT_EQ(g.fuse_left(), 2.0f) << "no ping, no catch-up";
  w.b.deliver();
  EXPECT_EQ(w.a.calls().count("s_grenade"), 0) << "the thrower shows its own";
  ASSERT_EQ(w.c.calls().count("s_grenade"), 1);
  const auto& thrown = w.c.calls().last("s_grenade")->args;
  EXPECT_EQ(thrown[0].get_int(), 1);
  EXPECT_EQ(thrown[1].get_int(), w.thrower->index);
  EXPECT_TRUE(near(thrown[2].get_vector3(), hand));
  EXPECT_TRUE(near(thrown[3].get_vector3(), {0.0f, 4.0f, -10.0f}));
  EXPECT_DOUBLE_EQ(thrown[4].get_float(), 2.0);

  // 30 steps are 0.5 s, under the 0.6 s that must lie between throws. The refused claim does not
  // restart the wait: 7 steps more, 37 in all or 0.62 s after the first throw, and the next is
  // taken.
  w.b.steps(30);
  w.claim(hand);
  EXPECT_EQ(room.live_grenades().size(), 1u) << "0.5 s after the last: refused";
  w.b.steps(7);
  w.claim(hand);
  EXPECT_EQ(room.live_grenades().size(), 2u) << "0.6 s after: taken";
  w.b.steps(37);
  w.claim(hand);
  EXPECT_EQ(w.thrower->grenades, 0);
  // Waits out the pause between throws again, so that the empty stock is the only reason left to
  // refuse the fourth throw.
  w.b.steps(37);
  w.claim(hand);
  EXPECT_EQ(room.live_grenades().size(), 3u) << "no fourth grenade in a life";
  w.b.deliver();
  EXPECT_EQ(w.c.calls().count("s_grenade"), 3);

  // The first bursts two seconds after its throw, heard by both.
  const Vector3 first = g.get_global_position();
  // 30 + 7 + 37 + 37 = 111 steps have passed since the first throw. These ten bring it to 121, one
  // step beyond the 2 s fuse, while the later two grenades are still in the air.
  w.b.steps(120 - 111 + 1);
  w.b.deliver();
  ASSERT_EQ(w.a.calls().count("s_explode"), 1);
  EXPECT_EQ(w.c.calls().count("s_explode"), 1);
  const auto& burst = w.a.calls().last("s_explode")->args;
  EXPECT_EQ(burst[0].get_int(), 1);
  EXPECT_EQ(burst[1].get_int(), w.thrower->index);
  EXPECT_LT(glm::distance(burst[2].get_vector3(), first), 0.5f);
  EXPECT_EQ(room.live_grenades().size(), 2u);
}

TEST(NetRoomGrenades, ThrowsFarFromTheEyeOrTooFastAreRefusedAndPingsRunTheFlightAhead) {
  ThrowWorld w;
  NetRoom& room = *w.b.room;
  // Each of the three throws breaks one rule: 3.5 m from the eye, 33 m/s, and a velocity with NaN
  // in it. NaN needs a check of its own, since comparing it with a limit is false either way.
  w.claim(w.eye + Vector3(3.5f, 0.0f, 0.0f));
  w.claim(w.eye, {0.0f, 0.0f, -33.0f});
  w.claim(w.eye, {0.0f, std::nanf(""), -3.0f});
  EXPECT_TRUE(room.live_grenades().empty());
  EXPECT_EQ(w.thrower->grenades, 3) << "a refused throw keeps the grenade";
  struct PingCase {
    int ping;
    float ahead;
  };
  // The flight is run ahead by half the ping, but at most 0.2 s: 300 ms gives 0.15 s, while 800 ms
  // would give 0.4 s and is cut. That much of the 2 s fuse is already gone when the grenade
  // appears.
  for (const PingCase& c : {PingCase{300, 0.15f}, PingCase{800, 0.2f}}) {
    // 40 steps are 0.67 s, longer than the pause required between throws, so the second case is
    // not refused for coming too soon.
    w.b.steps(40);
    w.claim(w.eye + Vector3(0.0f, 0.0f, -0.4f), {0.0f, 2.0f, -31.9f}, c.ping);
    ASSERT_TRUE(w.newest());
    EXPECT_NEAR(w.newest()->fuse_left(), 2.0f - c.ahead, 1e-4f) << c.ping << " ms";
    EXPECT_LT(w.newest()->get_global_position().z, w.eye.z - 0.4f - 31.9f * c.ahead + 0.2f)
        << "already on its way";
  }
}

TEST(NetRoomGrenades, AGrenadeFallingOutOfTheWorldVanishesWithoutABlastAndLeavesTheTable) {
  ThrowWorld w;
  NetRoom& room = *w.b.room;
  // Starts beside the floor and drops at 30 m/s or more, so the 0.2 s of catch-up carry it at
  // least 6 m down from -59.9 m, past the bottom of the world, before throw_grenade() has even
  // returned.
  NetGrenade* lost = room.throw_grenade(w.thrower->index, {45.0f, -59.9f, 0.0f},
                                        {0.0f, -30.0f, 0.0f}, /*catch_up=*/0.2);
  ASSERT_TRUE(lost);
  EXPECT_FALSE(lost->is_live()) << "gone during its catch-up";
  EXPECT_TRUE(room.live_grenades().empty());
  // The lost grenade is missing from the live list at once, but its entry in the room's table is
  // cleared only by the next step. The 3 s that follow outlast the fuse and show that no blast
  // comes later.
  w.b.steps(1);
  EXPECT_EQ(room.tracked_grenades(), 0u);
  w.b.steps(180);
  w.b.deliver();
  EXPECT_EQ(w.a.calls().count("s_explode"), 0);
}

TEST(NetRoomGrenades, LiveGrenadesNearASpawnCostFiftyEach) {
  ThrowWorld w;
  NetRoom& room = *w.b.room;
  const Vector3 point(-20.0f, 0.0f, 30.0f);
  // Taken before any grenade lies there, so the check below depends only on the difference and not
  // on where the bots happen to stand.
  const double clear = room.spawn_safety(point, w.thrower->index);
  // throw_grenade() is called directly, past the checks of claim_grenade(), so three can be thrown
  // at once without the pause. Having no velocity, they drop where they are: 1 m, 8 m and 9.5 m
  // from the point.
  for (const float dx : {1.0f, -8.0f, 9.5f})
    room.throw_grenade(w.thrower->index, point + Vector3(dx, 0.1f, 0.0f), Vector3(0.0f));
  w.b.steps(10);
  ASSERT_EQ(room.live_grenades().size(), 3u);
  EXPECT_DOUBLE_EQ(room.spawn_safety(point, w.thrower->index), clear - 100.0)
      << "two within 9 m, the third beyond";
}

// --- Joining, leaving, bot identities ----------------------------------------------------

TEST(NetRoomJoining, PlayersJoinTheTeamWithFewerPlayersThenTheLowerScore) {
  RoomBench b;
  NetRoom& room = *b.room;
  const auto team_of_join = [&](int peer) {
    return room.add_human(peer, "Игрок", "field", {}, 0).get_int("team");
  };
  // Eight joins, each to the team with fewer players, have to end at four and four. Only with such
  // a tie does the score decide the ninth.
  for (int i = 0; i < 8; ++i) team_of_join(OFFLINE_PEER + i);
  std::array<int, 2> counts{0, 0};
  for (const Slot& s : room.slots) counts[static_cast<std::size_t>(s.team)] += s.human;
  ASSERT_EQ(counts, (std::array<int, 2>{4, 4}));
  room.team_score = {10, 12};
  EXPECT_EQ(team_of_join(OFFLINE_PEER + 8), 0) << "the lower score";

  RoomBench c;
  for (int i = 0; i < 7; ++i) c.room->add_human(OFFLINE_PEER + i, "Игрок", "field", {}, 0);
  counts = {0, 0};
  for (const Slot& s : c.room->slots) counts[static_cast<std::size_t>(s.team)] += s.human;
  const int fewer = counts[0] < counts[1] ? 0 : 1;
  // Seven players split four and three. The smaller team gets the far higher score, so a rule that
  // looked at the score first would send the next player to the other side.
  c.room->team_score[static_cast<std::size_t>(fewer)] = 50;
  EXPECT_EQ(c.room->add_human(OFFLINE_PEER + 7, "Игрок", "field", {}, 0).get_int("team"), fewer)
      << "fewer players, whatever the score";
}

TEST(NetRoomJoining, DeadBotsAreTakenFirstThenTheFewestKillsThenTheLowestPlace) {
  RoomBench b;
  NetRoom& room = *b.room;
  // The first join starts a match and brings everyone to life, so the dead bot and the kills are
  // set up after it; done earlier they would be wiped.
  const int first_team =
      static_cast<int>(room.add_human(OFFLINE_PEER, "Игрок", "field", {}, 0).get_int("team"));
  const int team = 1 - first_team;  // the next player goes there: fewer players
  const int base = team * NetProtocol::TEAM_SIZE;
  for (int i = 0; i < 5; ++i) b.slot(base + i).kills = 0;
  // The dead bot has the most kills of its team and is not in the lowest place, so it can be
  // chosen only because being dead outranks both other rules.
  Slot& dead = b.slot(base + 3);
  dead.alive = false;
  dead.kills = 5;
  b.slot(base + 1).kills = 0;
  EXPECT_EQ(room.add_human(OFFLINE_PEER + 1, "Игрок", "field", {}, 0).get_int("slot"), base + 3);

  RoomBench c;
  const int t = 1 - static_cast<int>(
                        c.room->add_human(OFFLINE_PEER, "Игрок", "field", {}, 0).get_int("team"));
  const int first = t * NetProtocol::TEAM_SIZE;
  // Two dead bots with equal kills are left in places 4 and 2, so the lowest place has to decide,
  // whichever of them died first.
  for (const int i : {4, 2}) {
    c.slot(first + i).alive = false;
    c.slot(first + i).kills = 1;
  }
  c.slot(first).kills = 3;
  EXPECT_EQ(c.room->add_human(OFFLINE_PEER + 1, "Игрок", "field", {}, 0).get_int("slot"),
            first + 2);
}

TEST(NetRoomJoining, TheJoinReplyAndTheNoticesTellWhoCameAndWhoLeft) {
  RoomBench b;
  const Player a = b.connect();
  const Player c = b.connect();
  NetRoom& room = *b.room;
  Slot& first = b.join(a, "Игрок");
  // The name comes with spaces and a tab around it. It is trimmed first, and since that gives the
  // same name the first player has, a number is added: "Игрок (2)".
  const Dictionary reply =
      room.add_human(c.peer, "  Игрок\t", "desert", {{"rifle", "gold_standard"}}, 12);
  ASSERT_FALSE(reply.has("error"));
  const std::vector<std::string> keys{"slot", "room",   "title",    "name", "position",
                                      "yaw",  "roster", "replaced", "team", "match_state"};
  // Comparing the list of keys in order checks both that none is missing or extra and that their
  // order stays the same.
  std::vector<std::string> got;
  for (const auto& e : reply) got.push_back(e.key.as_string());
  EXPECT_EQ(got, keys);
  Slot& second = b.slot(static_cast<int>(reply.get_int("slot")));
  EXPECT_EQ(reply.get_string("name"), "Игрок (2)");
  EXPECT_EQ(reply.get_string("room"), "fixture");
  EXPECT_EQ(reply.get_int("team"), second.team);
  EXPECT_NE(second.team, first.team);
  EXPECT_TRUE(reply.get_string("replaced").starts_with("[БОТ] "));
  EXPECT_TRUE(near(reply.get("position").get_vector3(), second.pawn->get_global_position()));
  // The rank of 12 is cut to the highest, 7, and the -3 further down becomes 0.
  EXPECT_EQ(second.rank, 7);
  EXPECT_EQ(second.outfit, "desert");
  EXPECT_EQ(second.skins.get_string("rifle"), "gold_standard");
  // Only a rifle skin was sent. A weapon the client left out gets "factory", so the others always
  // have a full set to show.
  EXPECT_EQ(second.skins.get_string("pistol"), "factory");
  EXPECT_EQ(reply.get("match_state").get_dictionary().get_int("number"), 1);
  // The value is kept in a variable of its own because `roster` is a reference into it and is used
  // well past this statement.
  const eng::Variant roster_value = reply.get("roster");
  const eng::Array& roster = roster_value.get_array();
  ASSERT_EQ(roster.size(), 10u);
  int bots = 0;
  for (const eng::Variant& e : roster) {
    const Dictionary& d = e.get_dictionary();
    EXPECT_EQ(d.size(), 9u);
    if (!d.get_bool("human")) {
      ++bots;
      EXPECT_TRUE(d.get_string("name").starts_with("[БОТ] "));
      EXPECT_EQ(d.get_string("outfit"), "");
      EXPECT_EQ(d.get("skins").get_dictionary().size(), 3u);
    }
  }
  EXPECT_EQ(bots, 8);
  b.deliver();
  const auto* joined = last(a, "s_notice");
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->args[0].get_string(),
            eng::sprintf("Игрок Игрок (2) вступил в бой за команду «%s» (заменил бота)",
                         NetProtocol::team_name(second.team)));
  EXPECT_EQ(joined->args[1].get_string(), "join");
  EXPECT_EQ(c.calls().count("s_notice"), 0) << "not to the newcomer";
  EXPECT_TRUE(b.world.logs.contains(
      LogLevel::PRINT,
      eng::sprintf("NetRoom «fixture»: игрок Игрок (2) (peer %d) занял место %d вместо %s — живых "
                   "2 из 10.",
                   c.peer, second.index, reply.get_string("replaced"))));

  room.remove_human(c.peer);
  b.deliver();
  const auto* left = last(a, "s_notice");
  EXPECT_EQ(left->args[0].get_string(),
            "Игрок Игрок (2) покинул бой — его место занял " + second.name);
  EXPECT_EQ(left->args[1].get_string(), "leave");
  EXPECT_TRUE(b.world.logs.contains(
      LogLevel::PRINT, eng::sprintf("NetRoom «fixture»: игрок Игрок (2) вышел, место %d занял %s "
                                    "— живых 1 из 10.",
                                    second.index, second.name)));
  // A player could pass for a bot by putting the bot prefix in its name, so the prefix is stripped
  // and the rest is kept.
  const Dictionary third = room.add_human(OFFLINE_PEER, "[БОТ] Сокол", "", {}, -3);
  EXPECT_EQ(third.get_string("name"), "Сокол") << "never shown as a bot";
  EXPECT_EQ(room.slot_of_peer(OFFLINE_PEER)->rank, 0);
}

TEST(NetRoomJoining, APlayerLeavingWhileDeadLeavesALivingBotWithAFreshName) {
  RoomBench b;
  NetRoom& room = *b.room;
  room.add_human(OFFLINE_PEER, "Игрок", "field", {}, 0);
  Slot& s = *room.slot_of_peer(OFFLINE_PEER);
  b.unprotect();
  room.damage(s.index, -1, 500.0, false, 0, {});
  ASSERT_FALSE(s.alive);
  // The bot that takes over must not inherit the death: it is alive at full health at once,
  // without waiting for the respawn. The generation goes up by one, so grenades of the player who
  // left no longer count as this slot's.
  const int gen = s.gen;
  room.remove_human(OFFLINE_PEER);
  EXPECT_FALSE(s.human);
  EXPECT_TRUE(s.alive);
  EXPECT_EQ(s.health, 100.0);
  EXPECT_EQ(s.gen, gen + 1);
  EXPECT_EQ(room.slot_of_peer(OFFLINE_PEER), nullptr);
  room.remove_human(OFFLINE_PEER);  // unknown now: nothing

  // Places changing hands again and again: the bots' names stay each their own.
  for (int i = 0; i < 40; ++i) {
    // Each round seats a player in an empty room and hands the place back to a new bot. A name
    // drawn without looking at the nine others would sooner or later repeat within 40 rounds.
    room.add_human(OFFLINE_PEER + i, "Игрок", "field", {}, 0);
    room.remove_human(OFFLINE_PEER + i);
    std::set<std::string> names;
    for (const Slot& slot : room.slots) names.insert(slot.name);
    ASSERT_EQ(names.size(), 10u) << "round " << i;
  }
}

TEST(NetRoomJoining, PingsAreClampedAndBotsShowNone) {
  RoomBench b;
  NetRoom& room = *b.room;
  room.add_human(OFFLINE_PEER, "Игрок", "field", {}, 0);
  Slot& s = *room.slot_of_peer(OFFLINE_PEER);
  // Pairs of the reported ping and the one shown: 45 passes as it is, 20000 is cut to 9999, and a
  // negative one becomes -1, the same value bots have.
  for (const auto& [ms, shown] : {std::pair{45, 45}, {20000, 9999}, {-50, -1}}) {
    room.set_ping(OFFLINE_PEER, ms);
    EXPECT_EQ(s.ping, shown);
    const eng::Int32Array pings = room.pings();
    ASSERT_EQ(pings.size(), 10u);
    for (const Slot& slot : room.slots)
      EXPECT_EQ(pings[static_cast<std::size_t>(slot.index)], slot.human ? shown : -1);
  }
  room.set_ping(OFFLINE_PEER + 5, 30);  // not in the room: nothing
}

TEST(NetRoomJoining, BotsDrawRanksGunsAndSkinsByTheirWeights) {
  RoomBench b;
  NetRoom& room = *b.room;
  std::map<int, int> ranks;
  std::map<int, int> guns;
  int factory = 0;
  int skins = 0;
  constexpr int BOTS = 600;
  // A player who joins and leaves at once makes the room draw a new bot for that place, so each
  // round gives one sample of rank, gun and skins. The slot number is kept from the reply, because
  // the peer no longer leads to a slot once it has left.
  for (int i = 0; i < BOTS; ++i) {
    const int slot =
        static_cast<int>(room.add_human(OFFLINE_PEER + i, "Игрок", "field", {}, 0).get_int("slot"));
    room.remove_human(OFFLINE_PEER + i);
    const Slot& bot = b.slot(slot);
    ++ranks[bot.rank];
    ++guns[bot.primary];
    for (const std::string_view key : NetProtocol::WEAPON_SKIN_KEYS) {
      const std::string id = bot.skins.get_string(key);
      EXPECT_NE(std::find(NetProtocol::SKINS.begin(), NetProtocol::SKINS.end(), id),
                NetProtocol::SKINS.end())
          << id;
      factory += id == NetProtocol::SKINS[0];
      ++skins;
    }
  }
  // Asked with count() before the loop below, since reading a map with [] adds the entry it does
  // not find.
  EXPECT_EQ(ranks.count(7), 0u) << "never the last rank";
  // With 600 samples the share of a rank varies by at most about 0.02 as a standard deviation, so
  // 0.05 is loose enough for chance and still tight enough to notice a wrong weight.
  for (std::size_t r = 0; r < NetRoom::BOT_RANK_WEIGHTS.size(); ++r)
    EXPECT_NEAR(ranks[static_cast<int>(r)] / double(BOTS), NetRoom::BOT_RANK_WEIGHTS[r], 0.05) << r;
  EXPECT_NEAR(guns[0] / double(BOTS), 0.55, 0.06);
  EXPECT_NEAR(guns[1] / double(BOTS), 0.2, 0.05);
  EXPECT_NEAR(guns[2] / double(BOTS), 0.25, 0.05);
  // The first skin with 0.4, else any of the four: 0.4 + 0.6 / 4.
  EXPECT_NEAR(factory / double(skins), 0.55, 0.04);
}

}  // namespace
