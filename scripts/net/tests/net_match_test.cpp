// The client's match: the interpolation of remote fighters on synthetic snapshot streams, the
// local states it sends, and how the server's events reach the kill feed, the death panel,
// the local player, the grenades, the scoreboard and the HUD. A client seated on a scripted
// server; the virtual clock is the fake OS clock, which the Net's own clock reads.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/grenade.h"
#include "scripts/grenade_weapon.h"
#include "scripts/mode_hud.h"
#include "scripts/net/tests/match_world.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::Color;
using eng::Dictionary;
using eng::Vector3;
using match_test::alive;
using match_test::FRAME;
using match_test::join_reply;
using match_test::match_state;
using match_test::MatchWorld;

// The seat that join_reply() gives the local player; its own kills, deaths, spawns and ping are
// told apart by this slot number.
constexpr int ME = 2;  // team 0
constexpr int ENEMY = 5;
constexpr int PLAYER_B = 7;  // "Синий", team 1

// ---- interpolation --------------------------------------------------------------------------

// Thirty snapshots a second of one fighter walking along +x at `speed`, each `late` seconds
// old on arrival; `extra(k)` adds lateness to the k-th. Runs `seconds`, calling `each` every
// frame.
void stream(MatchWorld& w, double seconds, float speed, double late,
            const std::function<double(int)>& extra = {}, const std::function<void()>& each = {}) {
  // Counts snapshots, not frames, so a pattern given through `extra` is laid out in snapshots.
  int k = 0;
  // The added 0.5 rounds to the nearest whole frame, so that a quotient just below 180 still gives
  // 180 frames, and with them 90 snapshots, for 3 s.
  const int frames = static_cast<int>(seconds / FRAME + 0.5);
  for (int i = 0; i < frames; ++i) {
    if (i % 2 == 0) {
      const double ago = late + (extra ? extra(k) : 0.0);
      // The position is taken from the snapshot's own time, not from its arrival, so lateness
      // never bends the path: x = speed * server time throughout. At server time 2.00 with `late`
      // 0.04 the entry is stamped 1.96 and, at 3 m/s, stands at x = 5.88.
      const double time = w.service->server_time() - ago;
      w.snapshot(ago, {alive(ENEMY, Vector3(speed * static_cast<float>(time), 0.0f, -10.0f),
                             Vector3(speed, 0.0f, 0.0f))});
      ++k;
    }
    w.step();
    if (each) each();
  }
}

// Lateness that is the same for each snapshot is not jitter: 0.04 s of it must show up as lateness
// alone and leave the delay at its floor.
TEST(NetMatchInterpolation, EvenSnapshotsKeepTheFloorDelayAndDrawThePathExactly) {
  MatchWorld w;
  w.join();
  double worst = 0.0;
  int frame = 0;
  stream(w, 3.0, 3.0f, 0.04, {}, [&] {
    // The short circuit raises `frame` only once the fighter exists, so the first 19 frames with a
    // fighter are left out of the error.
    const NetFighter* f = w.match->get_fighter(ENEMY);
    // Until the render time reaches the first snapshot, that one stands alone.
    if (!f || ++frame < 20) return;
    // The moment being drawn lies the interpolation delay behind the server's clock; as stream()
    // walks the fighter at x = 3 * time, the right place is known without looking at any snapshot.
    const double render = w.service->server_time() - w.match->get_interp_delay();
    worst = std::max(worst, std::abs(f->get_global_position().x - 3.0 * render));
  });
  EXPECT_DOUBLE_EQ(w.match->get_interp_delay(), NetProtocol::INTERP_DELAY);
  EXPECT_LT(w.match->get_jitter(), 1e-6);
  EXPECT_NEAR(w.match->get_lateness(), 0.04, 1e-6);
  EXPECT_LT(worst, 0.01) << "a steady walk is drawn where it was, 0.1 s ago";
  EXPECT_LE(w.match->get_snapshots().size(), 32u) << "about one second is kept";
}

// Covers both ends of the adaptation: what target a measured jitter leads to, and how slowly the
// delay in use may move towards it.
TEST(NetMatchInterpolation, AJitterOfFiftyMillisecondsRaisesTheDelayAtATenthPerSecond) {
  MatchWorld w;
  w.join();
  // Blocks of six snapshots on time and nine 0.1 s later (of which six arrive in order):
  // half of what is kept is 0.1 s later than the other half, 0.05 s off their middle.
  double before = w.match->get_interp_delay();
  // Counts the frames in which the climb was checked, so the test can't pass with the expectation
  // inside the callback never reached.
  int climbing = 0;
  // At each change from on time to late, the first three late snapshots carry times 0.067, 0.033
  // and 0 s before the newest one kept, so they are not newer and are dropped. The other six of
  // the nine are kept, which evens them out with the six on time.
  stream(
      w, 3.0, 2.0f, 0.03, [](int k) { return k % 15 < 6 ? 0.0 : 0.1; },
      [&] {
        // Below its target, the delay climbs 0.1 s per second of frames.
        const double now = w.match->get_interp_delay(), target = w.match->get_target_delay();
        // Looks only at frames where a whole step of about 0.0017 s still fits below the target;
        // the last, shorter step and any later movement would not match the fixed rate.
        if (before + 0.1 * FRAME <= target) {
          EXPECT_NEAR(now - before, 0.1 * FRAME, 1e-9);
          ++climbing;
        }
        before = now;
      });
  EXPECT_GT(climbing, 30) << "it climbed for more than half a second";
  EXPECT_NEAR(w.match->get_jitter(), 0.05, 0.01);
  // 0.067 + 0.125 gives about 0.192 s. From the floor of 0.1 s, at 0.1 s per second, that takes a
  // little over 0.9 s, so the delay has time to arrive within the 3 s of the stream.
  const double aim = 2.0 / 30.0 + 0.125;
  EXPECT_NEAR(w.match->get_target_delay(), aim, 0.025);
  EXPECT_NEAR(w.match->get_interp_delay(), w.match->get_target_delay(), 0.01);
}

TEST(NetMatchInterpolation, WhenSnapshotsStopFightersRunOnForATenthOfASecondTwiceThenStand) {
  MatchWorld w;
  w.join();
  stream(w, 1.0, 3.0f, 0.0);
  // Kept by reference through the loop below, which sends no snapshot, so this stays the newest
  // one the fighter is drawn from.
  const NetProtocol::Snapshot& last = w.match->get_snapshots().back();
  const float last_x = last.fighters.front().pos.x;
  const NetFighter* f = w.match->get_fighter(ENEMY);
  ASSERT_NE(f, nullptr);
  std::vector<std::pair<double, float>> path;  // (render time past the newest, x)
  for (int i = 0; i < 60; ++i) {
    w.step();
    // The first value starts out negative, because the render time still trails the newest
    // snapshot by the delay; it passes zero when interpolation runs out of data and extrapolation
    // takes over.
    path.emplace_back(w.service->server_time() - w.match->get_interp_delay() - last.time,
                      f->get_global_position().x);
  }
  // A steady walk: drawn on its line up to 0.2 s past the newest snapshot, then still.
  for (const auto& [past, x] : path) {
    // One formula covers all three stretches: past = -0.05 gives a point 0.15 m before the last
    // one, past = 0.1 gives 0.3 m beyond it, and past = 0.5 is held at 0.2, which gives 0.6 m.
    const double run = std::min(past, NetProtocol::MAX_EXTRAPOLATION);
    EXPECT_NEAR(x, last_x + 3.0f * static_cast<float>(run), 2e-3f) << past;
  }
  // Makes sure that the samples reach well beyond the extrapolation limit; otherwise the
  // standstill checked next would not have been observed.
  EXPECT_GT(path.back().first, 0.5);
  EXPECT_NEAR(path.back().second, last_x + 0.6f, 1e-3f) << "it stands 0.6 m on";
}

TEST(NetMatchInterpolation, AFiveMetreJumpIsDrawnAtOnceAndNeverInBetween) {
  MatchWorld w;
  w.join();
  for (int i = 0; i < 60; ++i) {
    // Fifteen snapshots at x = 0 are followed by fifteen at x = 5, with no entry between them, so
    // any other x on screen could only come from blending the two.
    if (i % 2 == 0)
      w.snapshot(
          0.0, {alive(ENEMY, i < 30 ? Vector3(0.0f, 0.0f, -10.0f) : Vector3(5.0f, 0.0f, -10.0f))});
    w.step();
    if (const NetFighter* f = w.match->get_fighter(ENEMY)) {
      const float x = f->get_global_position().x;
      EXPECT_TRUE(std::abs(x) < 1e-3f || std::abs(x - 5.0f) < 1e-3f) << "frame " << i << " x " << x;
    }
  }
  EXPECT_NEAR(w.match->get_fighter(ENEMY)->get_global_position().x, 5.0f, 1e-3f);

  // A short step is smoothed.
  bool between = false;
  // Five snapshots repeat x = 5 and the sixth moves to 8. The 3 m step lies under the jump
  // distance, so here the drawn x must pass through the middle.
  for (int i = 0; i < 40; ++i) {
    if (i % 2 == 0) w.snapshot(0.0, {alive(ENEMY, Vector3(i < 10 ? 5.0f : 8.0f, 0.0f, -10.0f))});
    w.step();
    const float x = w.match->get_fighter(ENEMY)->get_global_position().x;
    // The margins of 0.2 m keep the two resting places, 5 and 8, from counting as a point in
    // between.
    between = between || (x > 5.2f && x < 7.8f);
  }
  EXPECT_TRUE(between) << "3 m is interpolated";
}

// A body that is dying must not be revived or moved to the spawn point: death and return use two
// separate fighters for one slot, and for a while both exist.
TEST(NetMatchInterpolation, ADeadThenLivingSlotGetsANewFighterWhileTheOldBodyFalls) {
  MatchWorld w;
  w.join();
  const auto frames = [&](int n, const NetProtocol::SnapshotFighter& f) {
    for (int i = 0; i < n; ++i) {
      if (i % 2 == 0) w.snapshot(0.0, {f});
      w.step();
    }
  };
  frames(40, alive(ENEMY, Vector3(0.0f, 0.0f, -10.0f)));
  NetFighter* first = w.match->get_fighter(ENEMY);
  ASSERT_NE(first, nullptr);
  NetProtocol::SnapshotFighter dead = alive(ENEMY, Vector3(0.0f, 0.0f, -10.0f));
  // Clears the alive bit but keeps the slot in the snapshot, so this is the death of a fighter
  // still being reported, not one that dropped out of the stream.
  dead.flags = 0;
  frames(20, dead);
  EXPECT_TRUE(first->is_dead);
  // The match may free the old fighter during the frames below; a weak handle can then be asked
  // whether it still exists, where `first` alone could not.
  const eng::Weak<NetFighter> old(first);
  // The respawn is more than 18 m from the body, so even a brief glide between the two places
  // would break the distance check.
  frames(20, alive(ENEMY, Vector3(12.0f, 0.0f, 4.0f)));
  NetFighter* second = w.match->get_fighter(ENEMY);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->is_dead);
  EXPECT_LT(glm::distance(second->get_global_position(), Vector3(12.0f, 0.0f, 4.0f)), 1e-3f)
      << "at its respawn, no glide";
  ASSERT_TRUE(old.get()) << "the old body is still falling";
  EXPECT_TRUE(old.get()->get_body()->is_dying());
  // The slot must keep giving the new fighter even while the old one is still in the scene.
  EXPECT_EQ(w.match->get_fighter(ENEMY), second);
}

TEST(NetMatchInterpolation, LateRepeatedAndBrokenSnapshotsAreDropped) {
  MatchWorld w;
  w.join();
  w.step();
  const double now = w.service->server_time();
  // Emits with an absolute time, because w.snapshot() takes an age; equal, older and NaN stamps
  // can be given exactly this way.
  const auto emit = [&](double time, std::vector<NetProtocol::SnapshotFighter> fighters) {
    w.service->snapshot_received.emit(NetProtocol::Snapshot{.time = time, .fighters = fighters});
  };
  // Each entry carries a different position, so the one that was kept can be recognised by its
  // value: only the 1 may remain.
  emit(now - 0.05, {alive(ENEMY, Vector3(1.0f))});
  emit(now - 0.05, {alive(ENEMY, Vector3(2.0f))});  // the same time
  emit(now - 0.08, {alive(ENEMY, Vector3(3.0f))});  // older
  // Comparisons with NaN are false both ways, so a plain test for an older time would let this one
  // through, and every later time would then compare false against it.
  emit(NAN, {alive(ENEMY, Vector3(4.0f))});
  ASSERT_EQ(w.match->get_snapshots().size(), 1u);
  EXPECT_EQ(w.match->get_snapshots().back().fighters.front().pos, Vector3(1.0f));
  // Slot 200 lies outside the ten-place roster, and slot 6 comes with a NaN coordinate. They share
  // a snapshot with a good entry to show that bad entries are dropped one by one, not the whole
  // snapshot with them.
  NetProtocol::SnapshotFighter far_slot = alive(200, Vector3(0.0f));
  NetProtocol::SnapshotFighter nowhere = alive(6, Vector3(NAN, 0.0f, 0.0f));
  emit(now - 0.01, {far_slot, nowhere, alive(8, Vector3(2.0f, 0.0f, 2.0f))});
  ASSERT_EQ(w.match->get_snapshots().size(), 2u);
  ASSERT_EQ(w.match->get_snapshots().back().fighters.size(), 1u) << "only usable entries kept";
  // Runs past the interpolation delay, so that whatever was kept has had time to become a fighter.
  w.run(0.5);
  EXPECT_EQ(w.match->get_fighter(6), nullptr);
  EXPECT_NE(w.match->get_fighter(8), nullptr);
  EXPECT_EQ(w.match->get_fighter(ME), nullptr) << "the own slot is never a remote fighter";
}

TEST(NetMatchSending, AStateGoesOutEverySecondStepAt60HzAndEveryStepAt20Hz) {
  MatchWorld w;
  w.join();
  struct Case {
    double rate;
    // 0 means that the gap is not constant and is left unchecked: at 45 Hz, thirty states a second
    // fall on two steps out of three.
    int every;  // steps between two states
  };
  for (const Case& c :
       {Case{60.0, 2}, Case{20.0, 1}, Case{120.0, 4}, Case{30.0, 1}, Case{45.0, 0}}) {
    w.match->begin(join_reply());  // the send timer starts at 0
    std::vector<int> sent_at;
    for (int i = 0; i < static_cast<int>(c.rate) * 2; ++i) {
      const int before = w.match->get_states_sent();
      // Drives the physics step directly with the chosen delta, so the rate under test does not
      // depend on the frame length of the test world.
      NetMatchTestAccess::physics_step(*w.match, 1.0 / c.rate);
      if (w.match->get_states_sent() > before) sent_at.push_back(i);
    }
    EXPECT_EQ(sent_at.front(), 0) << c.rate << " Hz: the first step sends";
    // Two seconds of steps send thirty states a second (one per step below that rate), give
    // or take the first.
    EXPECT_NEAR(static_cast<double>(sent_at.size()), 2.0 * std::min(c.rate, 30.0), 1.0)
        << c.rate << " Hz";
    // Starts at the gap between the second and third state; the one after the very first send is
    // left out, as the count above also allows for it.
    for (std::size_t k = 2; c.every > 0 && k < sent_at.size(); ++k)
      EXPECT_EQ(sent_at[k] - sent_at[k - 1], c.every) << c.rate << " Hz, state " << k;
  }
}

// Reads the state as the server gets it, packed, sent and unpacked again, and compares it with
// what the player is really doing.
TEST(NetMatchSending, TheStateCarriesThePlayersPlaceFlagsAndHeldWeapon) {
  MatchWorld w;
  w.join();
  w.player->teleport_to({3.0f, 0.0f, -2.0f});
  w.world.hold(eng::Key::C);
  w.run(0.5);
  const int before = w.server.recorder.count("c_state");
  // Waits for three states more than there were, so the one unpacked below was sent with the
  // crouch already taken and is not left over from before.
  ASSERT_TRUE(w.wait_for_call("c_state", before + 3));
  auto state =
      NetProtocol::unpack_state(w.server.recorder.last("c_state")->args[0].get_byte_array());
  ASSERT_TRUE(state);
  EXPECT_LT(glm::distance(state->pos, Vector3(3.0f, 0.0f, -2.0f)), 0.05f);
  EXPECT_TRUE(state->flags & NetProtocol::F_ALIVE);
  EXPECT_TRUE(state->flags & NetProtocol::F_CROUCH);
  EXPECT_FALSE(state->flags & NetProtocol::F_AIR);
  EXPECT_EQ(state->weapon(), NetProtocol::WEAPON_RIFLE);
  w.world.release(eng::Key::C);

  // The grenade in hand: its code with the throw's phase and the long-throw bit.
  WeaponSlots* slots = w.player->weapons.get();
  slots->force_select(3);
  // Gives the switch time to finish; the assertion after it makes sure the grenade is really in
  // hand before its state is compared.
  w.run(1.0);
  ASSERT_EQ(NetMatch::net_weapon(slots->get_held_weapon()), NetProtocol::WEAPON_GRENADE);
  const int now = w.server.recorder.count("c_state");
  ASSERT_TRUE(w.wait_for_call("c_state", now + 2));
  state = NetProtocol::unpack_state(w.server.recorder.last("c_state")->args[0].get_byte_array());
  ASSERT_TRUE(state);
  const GrenadeThrowState throw_state = *slots->get_held_weapon()->get_throw_state();
  // Weapon, throw phase and long-throw bit share one byte, so it is compared whole with a byte
  // packed from the live throw state.
  EXPECT_EQ(state->action, NetProtocol::pack_action(NetProtocol::WEAPON_GRENADE, throw_state.phase,
                                                    throw_state.long_throw));
}

// The wire codes follow the order of the weapon slots, and both directions must agree: code to
// weapon and back gives the same code. No weapon in hand is sent as the rifle, while an unknown
// code such as 7 gives no weapon at all.
TEST(NetMatch, NetWeaponGivesTheWireCodeOfEveryLocalWeapon) {
  MatchWorld w;
  const WeaponSlots* slots = w.player->weapons.get();
  ASSERT_EQ(slots->weapons.size(), 4u);
  const int expected[] = {0, 1, 2, 3};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(NetMatch::net_weapon(slots->weapons[i]), expected[i])
        << slots->weapons[i]->get_save_id();
  EXPECT_EQ(NetMatch::net_weapon(nullptr), NetProtocol::WEAPON_RIFLE);
  for (int code = 0; code < 4; ++code)
    EXPECT_EQ(NetMatch::net_weapon(w.match->local_weapon(code)), code);
  EXPECT_EQ(w.match->local_weapon(7), nullptr);
}

// ---- the server's events ----------------------------------------------------------------

// The killer and victim labels of the newest kill-feed row, with their colours.
struct FeedRow {
  std::string killer, victim;
  Color killer_color, victim_color, frame;
};
// Reads the labels from the row's nodes and not from the event, so it sees what the player would
// see. Gives nothing when there is no feed or no row yet.
std::optional<FeedRow> newest_row(const MatchWorld& w) {
  const KillFeed* feed = w.kill_feed();
  if (!feed || feed->get_rows().empty()) return std::nullopt;
  // New rows are put at the front, so the first is the latest.
  const KillFeed::Row& row = feed->get_rows().front();
  FeedRow out;
  out.frame = row.color;
  const eng::Node* line = row.panel.get()->get_node("Line");
  // A row without a killer has no such label; `killer` then stays empty and its colour unset.
  if (const auto* k = line->get_node_as<eng::Label>("Killer")) {
    out.killer = k->get_text();
    out.killer_color = k->get_theme_color("font_color");
  }
  const auto* v = line->get_node_as<eng::Label>("Victim");
  out.victim = v->get_text();
  out.victim_color = v->get_theme_color("font_color");
  return out;
}

TEST(NetMatchEvents, KillsTellTheFeedWhoWasInvolvedInTheRightTints) {
  MatchWorld w;
  w.join();
  // Two rows of the table kill the local player, so it has to come back in between; this handler
  // puts it at the point the match signals.
  w.match->local_respawned.connect([&](const Vector3& at, double yaw) {
    w.player->set_spawn(eng::Transform3D(eng::basis_from_euler({0.0f, float(yaw), 0.0f}), at));
  });
  const KillFeed& feed = *w.kill_feed();
  const Color mate = NetFighter::MATE_TAG_COLOR, enemy = NetFighter::ENEMY_TAG_COLOR;
  struct Case {
    const char* what;
    int killer, victim;
    const char* killer_name;  // "" : no killer label
    const char* victim_name;
    Color killer_tint, victim_tint, frame;
    // Running totals over the whole table, so the order of the rows matters. The player's own
    // grenade adds a death and no kill, taking 1 and 1 to 1 and 2.
    int kills, deaths;  // the local counts after it
  };
  const Case cases[] = {
      {"two others", PLAYER_B, 3, "Синий", "[БОТ] Волк", enemy, mate, feed.neutral_color, 0, 0},
      {"the player kills", ME, 6, "Алый", "[БОТ] Рысь", w.match->self_color, enemy, feed.accent, 1,
       0},
      {"the player is killed", 6, ME, "[БОТ] Рысь", "Алый", enemy, w.match->self_color,
       feed.death_color, 1, 1},
      {"no killer any more", -1, 3, "", "[БОТ] Волк", enemy, mate, feed.neutral_color, 1, 1},
      {"the player's own grenade", ME, ME, "", "Алый", w.match->self_color, w.match->self_color,
       feed.death_color, 1, 2},
  };
  for (const Case& c : cases) {
    if (w.player->is_dead) w.service->spawned.emit(ME, Vector3(0.0f), 0.0);
    w.step();
    w.service->killed.emit(c.killer, c.victim, NetProtocol::WEAPON_RIFLE, false, 50.0);
    const std::optional<FeedRow> row = newest_row(w);
    ASSERT_TRUE(row) << c.what;
    EXPECT_EQ(row->killer, c.killer_name) << c.what;
    EXPECT_EQ(row->victim, c.victim_name) << c.what;
    // With no killer label there is no colour to compare, so the killer tint given in those rows
    // is not used.
    if (*c.killer_name) {
      EXPECT_EQ(row->killer_color, c.killer_tint) << c.what;
    }
    EXPECT_EQ(row->victim_color, c.victim_tint) << c.what;
    EXPECT_EQ(row->frame, c.frame) << c.what;
    EXPECT_EQ(w.match->kills, c.kills) << c.what;
    EXPECT_EQ(w.match->deaths, c.deaths) << c.what;
  }
  // The HUD plate must have followed the match's own counters to the same final totals.
  const std::optional<NetInfo>& plate = w.hud->get_node_as<ModeHud>("ModeHud")->get_net_info();
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->kills, 1);
  EXPECT_EQ(plate->deaths, 2);
}

TEST(NetMatchEvents, ALocalKillCountsForTheSeriesAndMarksAndSoundsOnce) {
  MatchWorld w;
  w.join();
  int series = 0;
  w.streak->kill.connect([&](Weapon*, bool head, int length) {
    EXPECT_TRUE(head);
    series = length;
  });
  // Drops what was heard during the join, so that the count below covers the two kills alone.
  w.heard.clear();
  w.service->killed.emit(ME, 6, NetProtocol::WEAPON_RIFLE, true, 80.0);
  w.service->killed.emit(ME, 8, NetProtocol::WEAPON_RIFLE, true, 80.0);
  w.step();
  EXPECT_EQ(series, 2);
  EXPECT_EQ(w.count_heard("hit_kill"), 2) << "one for each kill";
  EXPECT_GT(w.hud->get_hit_remaining(), 0.2) << "the kill marker";
  w.service->killed.emit(6, 8, NetProtocol::WEAPON_RIFLE, true, 80.0);
  EXPECT_EQ(series, 2) << "another's kill is not the player's series";
  EXPECT_EQ(w.match->kills, 2);
}

// Checks what the death sets up and also its order: the camera target has to be known before the
// damage lands, as the damage is what kills.
TEST(NetMatchEvents, TheDeathRecordNamesAKnownKillerAndTurnsTheDeathCameraToIt) {
  MatchWorld w;
  w.join();
  // One second of snapshots, so the killer stands drawn in the scene when the kill arrives and has
  // a place to look at.
  for (int i = 0; i < 30; ++i) {
    w.snapshot(0.0, {alive(PLAYER_B, Vector3(0.0f, 0.0f, -12.0f))});
    w.step(2);
  }
  ASSERT_NE(w.match->get_fighter(PLAYER_B), nullptr);
  std::vector<std::string> died;
  w.match->local_died.connect([&](const std::string& killer) { died.push_back(killer); });
  // What the player knows of the lethal hit while it takes it.
  std::optional<Vector3> look, origin;
  float amount = 0.0f;
  // Copies the camera target from inside the damage signal; a look at it after the emit could not
  // tell whether it was set before the hit or after.
  w.player->damaged.connect([&](float a, std::optional<Vector3> from) {
    amount = a;
    origin = from;
    look = w.player->death_look_at;
  });
  w.service->killed.emit(PLAYER_B, ME, NetProtocol::WEAPON_SHOTGUN, true, 37.2);
  EXPECT_TRUE(w.player->is_dead);
  ASSERT_TRUE(look);
  EXPECT_LT(glm::distance(*look, Vector3(0.0f, 1.45f, -12.0f)), 1e-3f);
  EXPECT_EQ(origin, look) << "the hit comes from the killer";
  EXPECT_FLOAT_EQ(amount, 1100.0f) << "its health and 1000 more";
  const NetFeed::DeathRecord& r = w.feed->get_death();
  EXPECT_EQ(r.killer, "Синий");
  EXPECT_EQ(r.tint, NetFighter::ENEMY_TAG_COLOR);
  EXPECT_EQ(r.weapon, NetProtocol::WEAPON_SHOTGUN);
  // Wire code 2 is the shotgun, so the panel must show the very icon of the local weapon with that
  // code.
  EXPECT_EQ(r.icon.get(), dynamic_cast<Weapon*>(w.match->local_weapon(2))->icon.get());
  EXPECT_TRUE(r.headshot);
  EXPECT_DOUBLE_EQ(r.killer_health, 37.2);
  EXPECT_DOUBLE_EQ(r.max_health, 100.0);
  EXPECT_FALSE(r.self);
  EXPECT_EQ(w.feed->get_respawn_left(), NetProtocol::RESPAWN_TIME);
  EXPECT_EQ(died, std::vector<std::string>{"Синий"});

  // A killer whose place changed hands: no name, no camera turn.
  w.service->spawned.emit(ME, Vector3(0.0f), 0.0);
  // Nothing in this test answers the respawn signal, so the player is brought back by hand.
  w.player->respawn();
  // Cleared so that the target of the first death can't be mistaken for one set by the second.
  w.player->death_look_at.reset();
  w.service->killed.emit(-1, ME, NetProtocol::WEAPON_GRENADE, false, -1.0);
  EXPECT_TRUE(w.player->is_dead);
  // Both still held the first killer's place; they are empty only because the second hit ran the
  // handler again and brought neither.
  EXPECT_FALSE(look);
  EXPECT_FALSE(origin);
  EXPECT_EQ(w.feed->get_death().killer, "");
  EXPECT_EQ(w.feed->death_title(), "Вы погибли");
  EXPECT_EQ(died.back(), "");
}

TEST(NetMatchEvents, TheServersHealthOnlyEverTakesTheLocalHealthDown) {
  MatchWorld w;
  w.join();
  struct Case {
    double reported;
    float health;
  };
  // The cases build on each other from 100 health. The reported health counts, not the damage of
  // 10: 70 is taken over, 90 and NaN change nothing, 69.5 lowers it again, and -20 stops at 0 and
  // kills.
  for (const Case& c : {Case{70.0, 70.0f}, Case{90.0, 70.0f}, Case{NAN, 70.0f}, Case{69.5, 69.5f},
                        Case{-20.0, 0.0f}}) {
    w.service->hurt.emit(10.0, c.reported, Vector3(0.0f, 1.6f, -8.0f), ENEMY, false);
    EXPECT_EQ(w.player->health, c.health) << c.reported;
  }
  EXPECT_TRUE(w.player->is_dead);
  w.service->hurt.emit(10.0, -50.0, Vector3(0.0f), ENEMY, false);
  EXPECT_EQ(w.player->health, 0.0f) << "nothing once dead";
}

TEST(NetMatchEvents, ARosterChangeReplacesOnlyTheFightersWhoseLookChanged) {
  MatchWorld w;
  w.join();
  for (int i = 0; i < 30; ++i) {
    w.snapshot(0.0, {alive(5, Vector3(0.0f, 0.0f, -8.0f)), alive(6, Vector3(2.0f, 0.0f, -8.0f)),
                     alive(7, Vector3(4.0f, 0.0f, -8.0f)), alive(8, Vector3(6.0f, 0.0f, -8.0f))});
    w.step(2);
  }
  // Indexed by slot, so places outside 5 to 8 stay null.
  NetFighter* before[10] = {};
  for (int s = 5; s <= 8; ++s) ASSERT_NE(before[s] = w.match->get_fighter(s), nullptr) << s;
  eng::Array roster = match_test::roster();
  roster[5] = match_test::entry(5, "[БОТ] Шторм", false, "", /*kills=*/4);  // only the score
  roster[6] = match_test::entry(6, "Новый", true, "phantom");               // a player took it
  Dictionary skins = roster[7].get_dictionary();
  skins.set("skins", Dictionary{{"rifle", "crimson_pulse"}});
  roster[7] = skins;  // a new skin
  w.service->roster_changed.emit(roster);
  EXPECT_EQ(w.match->get_fighter(5), before[5]);
  EXPECT_EQ(w.match->get_fighter(8), before[8]);
  // No step has run since the roster changed: the slots are empty at once, while the old fighters
  // are still there and only beginning to vanish.
  EXPECT_EQ(w.match->get_fighter(6), nullptr);
  EXPECT_EQ(w.match->get_fighter(7), nullptr);
  EXPECT_TRUE(before[6]->is_vanishing());
  EXPECT_TRUE(before[7]->is_vanishing());
  EXPECT_EQ(w.feed->roster[5].get_dictionary().get_int("kills"), 4);
  // A fresh snapshot makes the match build slots 6 and 7 anew, and this time from the changed
  // roster entries.
  w.snapshot(0.0, {alive(6, Vector3(2.0f, 0.0f, -8.0f)), alive(7, Vector3(4.0f, 0.0f, -8.0f))});
  w.run(0.3);
  ASSERT_NE(w.match->get_fighter(6), nullptr);
  EXPECT_EQ(w.match->get_fighter(6)->fighter_name, "Новый");
  EXPECT_TRUE(w.match->get_fighter(6)->human);
  EXPECT_EQ(w.match->get_fighter(7)->skins.get_string("rifle"), "crimson_pulse");
}

// Grenades: how many display grenades stand under the match node.
int display_grenades(const MatchWorld& w) {
  int n = 0;
  for (const eng::Node* child : w.match->get_children())
    n += dynamic_cast<const Grenade*>(child) && child->get_name().starts_with("NetGrenade") ? 1 : 0;
  return n;
}

TEST(NetMatchEvents, ARemoteGrenadeShowsAfterTheDelayAndBurstsOnce) {
  MatchWorld w;
  w.join();
  const Vector3 start(0.0f, 1.5f, -10.0f);
  // A speed of about 500 m/s is far beyond what a throw can reach, which puts the limit on
  // incoming launches to the test.
  w.service->grenade_thrown.emit(11, ENEMY, start, Vector3(0.0f, 2.0f, 500.0f), 2.0);
  EXPECT_TRUE(w.match->is_grenade_known(11));
  EXPECT_EQ(display_grenades(w), 0) << "it waits to leave the hand as drawn";
  w.run(0.05);
  EXPECT_EQ(display_grenades(w), 0);
  // By now 0.13 s have passed since the throw, more than the delay of 0.1 s with which remote
  // fighters are drawn; at 0.05 s it was still too early.
  w.run(0.08);
  ASSERT_EQ(display_grenades(w), 1);
  Grenade* g = w.match->get_grenade(11);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->get_name(), "NetGrenade11");
  EXPECT_EQ(g->collision_mask, 1u);
  EXPECT_LE(glm::length(g->velocity), NetProtocol::GRENADE_MAX_SPEED + 1e-3) << "a fling is cut";
  // The throw gave a fuse of 2 s, so the display starts with 5 s; at most 0.13 s of that can have
  // burned.
  EXPECT_GT(g->fuse, 4.5f) << "its fuse plus 3 s: the server's blast ends it";
  w.heard.clear();
  w.service->grenade_exploded.emit(11, ENEMY, Vector3(0.0f, 0.2f, -3.0f));
  EXPECT_FALSE(w.match->is_grenade_known(11));
  w.step();
  EXPECT_EQ(display_grenades(w), 0);
  EXPECT_EQ(w.count_heard("explosion"), 1);
  EXPECT_GT(w.player->get_trauma(), 0.3f) << "a blast 3 m away shakes the camera";
  w.run(2.0);
  EXPECT_EQ(w.count_heard("explosion"), 1) << "once";
}

TEST(NetMatchEvents, ABlastBeforeItsDisplayIsShownOnceAndItsGrenadeNever) {
  MatchWorld w;
  w.join();
  w.heard.clear();
  w.service->grenade_thrown.emit(4, ENEMY, Vector3(0.0f, 1.5f, -10.0f), Vector3(0.0f, 2.0f, 8.0f),
                                 2.0);
  w.service->grenade_exploded.emit(4, ENEMY, Vector3(0.0f, 0.2f, -40.0f));
  // Keeps the highest count of any frame, so a grenade that flashed up for one frame and went
  // again would still be noticed.
  int most = 0;
  for (int i = 0; i < 60; ++i) {
    w.step();
    most = std::max(most, display_grenades(w));
  }
  EXPECT_EQ(most, 0);
  EXPECT_EQ(w.count_heard("explosion"), 1);
  EXPECT_FLOAT_EQ(w.player->get_trauma(), 0.0f) << "40 m away: no shake";

  // The player's own grenade is seen as the local one: its server blast is not shown again.
  w.heard.clear();
  // Only the thrower's slot differs in kind from the blasts above: 3 m away it would be loud and
  // clear if it were shown.
  w.service->grenade_exploded.emit(5, ME, Vector3(0.0f, 0.2f, -3.0f));
  w.step(5);
  EXPECT_EQ(w.count_heard("explosion"), 0);
}

// Grenade numbers repeat from match to match, so a wait left over from the last one must be told
// apart by more than its number.
TEST(NetMatchEvents, AGrenadeWaitOfAnEarlierMatchNeitherShowsNorHidesOneOfTheNext) {
  MatchWorld w;
  w.join();
  const Vector3 old_start(-6.0f, 1.5f, -10.0f), new_start(6.0f, 1.5f, -10.0f);
  // The last match: one grenade still waiting, and one whose blast came first.
  w.service->grenade_thrown.emit(1, ENEMY, old_start, Vector3(0.0f, 1.0f, 4.0f), 2.0);
  w.service->grenade_thrown.emit(2, ENEMY, old_start, Vector3(0.0f, 1.0f, 4.0f), 2.0);
  w.service->grenade_exploded.emit(2, ENEMY, old_start);
  // No step runs between the end and the new beginning, so the delay of the old throw has not
  // passed yet and would come due during the new match.
  w.match->end();
  w.match->begin(join_reply());
  // The next match numbers its grenades from 1 again.
  w.service->grenade_thrown.emit(1, PLAYER_B, new_start, Vector3(0.0f, 1.0f, 4.0f), 2.0);
  w.service->grenade_thrown.emit(2, PLAYER_B, new_start, Vector3(0.0f, 1.0f, 4.0f), 2.0);
  w.run(0.2);
  EXPECT_EQ(display_grenades(w), 2) << "both of this match's, no phantom";
  for (const std::int64_t id : {1, 2}) {
    const Grenade* g = w.match->get_grenade(id);
    ASSERT_NE(g, nullptr) << id;
    // The old and new starts are 12 m apart, while a grenade at about 4.1 m/s covers some 0.8 m in
    // 0.2 s; 1.5 m thus leaves room for the flight but not for the wrong throw.
    EXPECT_LT(glm::distance(g->get_global_position(), new_start), 1.5f) << id;
  }
}

TEST(NetMatchEvents, TheFirstMatchInfoAndEveryNewMatchZeroTheCounters) {
  MatchWorld w;
  Dictionary reply = join_reply();
  // Without a match state in the reply the client joins not knowing the match number, and kills
  // are counted before one arrives.
  reply.erase("match_state");
  w.join(reply);
  w.service->killed.emit(ME, 6, 0, false, 90.0);
  w.service->killed.emit(6, ME, 0, false, 90.0);
  ASSERT_EQ(w.match->kills, 1);
  ASSERT_EQ(w.match->deaths, 1);
  w.service->match_changed.emit(match_state(1));
  EXPECT_EQ(w.match->kills, 0) << "the stored number starts absent";
  EXPECT_EQ(w.match->deaths, 0);
  w.service->killed.emit(ME, 6, 0, false, 90.0);
  // The number is the same, so the counters stay, yet the time left is still taken over.
  w.service->match_changed.emit(match_state(1, NetProtocol::PHASE_LIVE, 300.0));
  EXPECT_EQ(w.match->kills, 1) << "the same match";
  EXPECT_DOUBLE_EQ(w.match->match_left, 300.0);
  w.service->match_changed.emit(Dictionary{});
  EXPECT_DOUBLE_EQ(w.match->match_left, 300.0) << "an empty one is ignored";
  w.service->match_changed.emit(match_state(2));
  EXPECT_EQ(w.match->kills, 0);
}

TEST(NetMatchEvents, TheMatchEndOpensTheBoardAndTheNextLiveMatchClosesIt) {
  MatchWorld w;
  w.join();
  const ModeHud* mode = w.hud->get_node_as<ModeHud>("ModeHud");
  w.run(1.5);
  ASSERT_TRUE(mode->get_net_info() && mode->get_net_info()->team);
  // Pushed as the whole seconds change: the clock shows 9:59 now.
  EXPECT_LE(mode->get_net_info()->team->left, 599.0);
  // The clock rounds up to whole seconds: 598.5 reads as 599, or 9:59, just as 61.2 reads as 62,
  // or 1:02, below.
  EXPECT_GT(mode->get_net_info()->team->left, 598.5);
  EXPECT_EQ(mode->get_net_info()->team->score, (std::array<int, 2>{3, 5}));
  EXPECT_EQ(mode->clock_text(61.2), "1:02") << "the plate reads the scoreboard's clock";
  Dictionary ended = match_state(1, NetProtocol::PHASE_ENDED, 12.0);
  // The local player sits in team 0, so a win for team 1 must give the heading of a defeat.
  ended.set("winner", 1);
  w.service->match_changed.emit(ended);
  EXPECT_TRUE(w.feed->is_match_ended());
  EXPECT_TRUE(w.feed->is_scoreboard_open());
  EXPECT_EQ(w.feed->scoreboard_heading(), "Поражение  ·  3 : 5");
  EXPECT_EQ(mode->get_net_info()->team->phase, NetProtocol::PHASE_ENDED);
  w.service->match_changed.emit(match_state(2));
  EXPECT_FALSE(w.feed->is_match_ended());
  EXPECT_FALSE(w.feed->is_scoreboard_open());
}

TEST(NetMatchEvents, RespawnsCorrectionsNoticesAndShotsOfTheOwnSlot) {
  MatchWorld w;
  w.join();
  std::vector<Vector3> respawns;
  w.match->local_respawned.connect([&](const Vector3& at, double) { respawns.push_back(at); });
  w.service->killed.emit(6, ME, 0, false, 90.0);
  ASSERT_TRUE(w.feed->is_death_shown());
  // Neither this nor the broken point may count as the player's return; only the valid spawn of
  // its own slot signals and takes the death panel away.
  w.service->spawned.emit(6, Vector3(9.0f), 0.0);
  w.service->spawned.emit(ME, Vector3(NAN), 0.0);
  EXPECT_TRUE(respawns.empty()) << "another's slot and a broken point";
  w.service->spawned.emit(ME, Vector3(4.0f, 0.0f, 4.0f), 1.0);
  ASSERT_EQ(respawns.size(), 1u);
  EXPECT_EQ(respawns[0], Vector3(4.0f, 0.0f, 4.0f));
  EXPECT_FALSE(w.feed->is_death_shown());

  w.service->corrected.emit(Vector3(-3.0f, 0.0f, 5.0f));
  EXPECT_LT(glm::distance(w.player->get_global_position(), Vector3(-3.0f, 0.0f, 5.0f)), 1e-3f);
  // A correction also stops the player, since its old speed would carry it off the corrected
  // place.
  EXPECT_EQ(w.player->velocity, Vector3(0.0f));

  w.service->notice.emit("Игрок Синий вступил в бой", "join");
  ASSERT_EQ(w.feed->get_notices().size(), 1u);
  EXPECT_EQ(w.feed->get_notices()[0].color, w.feed->join_color);
}

TEST(NetMatchEvents, TheOpenScoreboardGetsWhoIsDeadAndTheOwnPing) {
  MatchWorld w;
  w.join();
  for (int i = 0; i < 30; ++i) {
    w.snapshot(0.0, {alive(5, Vector3(0.0f, 0.0f, -8.0f))});
    w.step(2);
  }
  // The server's pong: a round trip of 45 ms.
  const double now = Net::clock();
  // Both stamps lie on the clock that the client reads: the ping left 45 ms ago and was answered
  // halfway. The value is read back and not fixed at 45, as time may pass until the reply is
  // handled.
  w.server.rpc.send(w.peer, "s_pong", now - 0.045, now - 0.0225);
  ASSERT_TRUE(w.net.run_until([&] { return w.service->ping_ms() >= 0; }));
  const int ping = w.service->ping_ms();
  // Two entries for ten places: the rest must be filled with -1, and the own place with the ping
  // the client measured itself.
  w.service->pings_changed.emit(eng::Int32Array{-1, -1});  // too short, and old
  w.run(0.3);
  EXPECT_TRUE(w.feed->dead.empty()) << "nothing is gathered while the board is closed";
  w.match->toggle_scoreboard();
  w.run(0.3);
  EXPECT_TRUE(w.feed->is_scoreboard_open());
  EXPECT_FALSE(w.feed->dead.at(5));
  EXPECT_TRUE(w.feed->dead.at(6)) << "no living fighter";
  // The own slot has no remote fighter either, so it must not be taken for dead by the rule that
  // applies to slot 6.
  EXPECT_FALSE(w.feed->dead.at(ME));
  ASSERT_EQ(w.feed->pings.size(), 10u) << "grown to the roster";
  EXPECT_EQ(w.feed->pings[ME], ping);
  EXPECT_EQ(w.feed->pings[7], -1);
  w.match->toggle_scoreboard();
  EXPECT_FALSE(w.feed->show_scoreboard);
}

TEST(NetMatchSending, AClickSendsTheShotsEndAndAThrowItsLaunch) {
  MatchWorld w;
  // The box is 1 m deep around z = -6.5, so its near face stands at z = -6, where the shot is
  // expected to end.
  w.world.add_box({0.0f, 1.5f, -6.5f}, {6.0f, 3.0f, 1.0f});  // a wall 6 m ahead
  w.join();
  w.run(0.5);
  w.world.button(eng::MouseButton::Left, true);
  ASSERT_TRUE(w.wait_for_call("c_fire"));
  // Let go as soon as the first shot is out; a held trigger could fire again and spoil the count
  // of one at the end.
  w.world.button(eng::MouseButton::Left, false);
  const auto* fire = w.server.recorder.find("c_fire");
  EXPECT_EQ(fire->args[0].get_int(), NetProtocol::WEAPON_RIFLE);
  EXPECT_NEAR(fire->args[1].get_vector3().z, -6.0f, 0.05f) << "where the ray met the wall";

  w.world.tap(eng::Key::Num4);
  w.run(1.0);
  w.world.button(eng::MouseButton::Left, true);
  w.run(0.2);
  w.world.button(eng::MouseButton::Left, false);
  ASSERT_TRUE(w.wait_for_call("c_grenade"));
  const auto* thrown = w.server.recorder.find("c_grenade");
  EXPECT_TRUE(thrown->args[2].get_bool()) << "a long throw";
  EXPECT_LE(glm::length(thrown->args[1].get_vector3()), NetProtocol::GRENADE_MAX_SPEED + 1e-3);
  // The same button was used for the throw, so the count of shots must not have moved since the
  // rifle fired.
  EXPECT_EQ(w.server.recorder.count("c_fire"), 1) << "a throw is no shot";
}

TEST(NetMatch, BeginAndEndSwitchTheGrenadeToShowOnlyAndBack) {
  MatchWorld w;
  auto* grenade = dynamic_cast<GrenadeWeapon*>(w.player->weapons.get()->weapons[3]);
  ASSERT_NE(grenade, nullptr);
  w.join();
  // During a match the server decides on damage, so the local grenade is there to be seen only,
  // and its launch is kept within the speed the protocol allows.
  EXPECT_EQ(grenade->grenade_collision_mask, 1u);
  EXPECT_FALSE(grenade->deal_damage);
  EXPECT_FLOAT_EQ(grenade->max_launch_speed, NetProtocol::GRENADE_MAX_SPEED);
  for (int i = 0; i < 20; ++i) {
    w.snapshot(0.0, {alive(5, Vector3(0.0f, 0.0f, -8.0f))});
    w.step(2);
  }
  NetFighter* f = w.match->get_fighter(5);
  ASSERT_NE(f, nullptr);
  w.match->end();
  EXPECT_FALSE(w.match->active);
  // Everything that begin() changed on the weapon has to be put back, or grenades outside a match
  // would go on doing no damage.
  EXPECT_EQ(grenade->grenade_collision_mask, Grenade::COLLISION_MASK);
  EXPECT_TRUE(grenade->deal_damage);
  EXPECT_EQ(grenade->max_launch_speed, 0.0f);
  EXPECT_TRUE(f->is_vanishing());
  EXPECT_FALSE(w.feed->is_visible());
  EXPECT_EQ(w.match->my_team, -1);
  ASSERT_TRUE(w.wait_for_call("c_leave"));
  // The service still emits, but the match must no longer listen; otherwise a late event would
  // kill the player after leaving.
  w.service->killed.emit(6, ME, 0, false, 90.0);
  EXPECT_FALSE(w.player->is_dead) << "nothing reaches a match that ended";
}

TEST(NetMatch, ALostConnectionEndsTheMatchOnceWithTheReason) {
  MatchWorld w;
  w.join();
  std::vector<std::string> reasons;
  w.match->connection_lost.connect([&](const std::string& r) { reasons.push_back(r); });
  w.server.rpc.transport().close();
  ASSERT_TRUE(w.net.run_until([&] { return !reasons.empty(); }));
  // Runs on after the first report, so that a second one would have time to arrive; the comparison
  // with a list of one entry then shows it.
  w.run(0.5);
  EXPECT_EQ(reasons, std::vector<std::string>{"Связь с сервером потеряна"});
  EXPECT_FALSE(w.match->active);
  EXPECT_FALSE(w.feed->is_visible());
}

}  // namespace
