// The mercenary's brain in small worlds without navigation, driving a test body through its
// interface, with the real player and the real sound node: bursts, the magazine and the
// reload with its cues, the gun tokens through every way out, the juggernaut, reactions to
// hits.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scripts/audio/game_audio.h"
#include "scripts/enemy_tracer.h"
#include "scripts/tests/enemy_world.h"
#include "scripts/tests/test_soldier.h"

namespace {

// Steps mercenary brains frame by frame in small worlds and checks their shooting, reloading,
// sharing of guns, reactions to hits and loss of sight. MercYard supplies the floor, the player
// and enemies whose brains are seeded and adjusted by a setup callback. The tests compare mode,
// phase and shot count before and after a step to date each change. Gun tokens are counted in
// static state shared by all brains, so it is reset around each test. The last test bakes a
// navigation mesh and builds its own world without MercYard.
constexpr float PI_F = static_cast<float>(eng::PI);

// The loudness in the game's own table, so the cue test follows changes made there. An unknown id
// gives 0.
float level_of(std::string_view id) {
  for (const GameAudio::SoundLevel& level : GameAudio::LEVELS)
    if (level.id == id) return level.db;
  return 0.0f;
}

std::function<void(Enemy&)> seeded(std::uint64_t seed,
                                   const std::function<void(MercenaryAI&)>& also = {}) {
  // Copies the seed and the callback, because the returned function outlives the arguments it was
  // made from.
  return [seed, also](Enemy& e) {
    MercenaryAI* ai = merc_ai(&e);
    ai->get_random().set_seed(seed);
    // Runs after the seeding, so a test can override any of the brain's settings.
    if (also) also(*ai);
  };
}

// A yard without navigation: a floor and the player at the origin, who takes hits unharmed.
template <class World>
struct MercYard {
  // Must stay declared before `world`, which refers to this object or to the world inside it;
  // members are built in this order.
  World holder;
  EnemyWorld& world;
  Player* player = nullptr;

  MercYard() : world(world_of(holder)) {
    register_test_mercenaries();
    // Drops tokens counted by an earlier test, which would otherwise leave too few guns here.
    MercenaryAI::reset_for_tests();
    world.add_box({0, -0.5f, 0}, {80, 1, 80});
    player = world.spawn_player({0, 0, 0});
    // Hits still raise `damaged`, which the burst test counts, but the player does not die in a
    // long fight.
    player->invulnerable = true;
    world.step();
  }
  ~MercYard() { MercenaryAI::reset_for_tests(); }
  // The overloads let one template hold either world: an EnemyWorld is returned as it is, a
  // HearingWorld gives the one inside it.
  static EnemyWorld& world_of(EnemyWorld& w) { return w; }
  static EnemyWorld& world_of(HearingWorld& h) { return h.world; }

  Enemy* merc(const eng::Vector3& at, std::uint64_t seed, bool juggernaut = false,
              const std::function<void(MercenaryAI&)>& also = {}) {
    return world.add_enemy(juggernaut ? "test/juggernaut" : "test/mercenary", at, player, PI_F,
                           seeded(seed, also));
  }
  void step() {
    // A HearingWorld has to be advanced by its own step(), not by that of the world within, for
    // its list of heard sounds to go with the frames.
    if constexpr (std::is_same_v<World, HearingWorld>)
      holder.step();
    else
      world.step();
  }
};

// Shot times grouped into bursts: a gap of more than 0.3 s starts a new one.
std::vector<std::vector<double>> bursts_of(const std::vector<double>& shots) {
  // Each shot is compared with the one before it, not with the first of its burst: 1.0, 1.1, 1.2,
  // 2.0 gives {1.0, 1.1, 1.2} and {2.0}. The times must rise; no shots give no bursts.
  std::vector<std::vector<double>> out;
  for (double t : shots) {
    if (out.empty() || t - out.back().back() > 0.3) out.emplace_back();
    out.back().push_back(t);
  }
  return out;
}

TEST(MercenaryAI, WithoutNavigationItStandsAndFightsInBurstsThenReloadsWithThreeCues) {
  MercYard<HearingWorld> yard;
  Enemy* merc = yard.merc({2, 0, -15}, 21);
  MercenaryAI* ai = merc_ai(merc);
  TestSoldier* body = soldier_of(merc);
  int damaged = 0;
  yard.player->damaged.connect(yard.player, [&](float amount, std::optional<eng::Vector3>) {
    EXPECT_FLOAT_EQ(amount, 4.0f);
    ++damaged;
  });
  std::vector<double> shots;
  double reload_start = -1.0, reload_end = -1.0, engaged_at = -1.0;
  bool reloading_seen = false;
  for (int frame = 0; frame < 60 * 30; ++frame) {
    // The state before the step is kept so that a shot or a change of mode can be dated to this
    // frame.
    const int before = body->shots;
    const MercenaryAI::Mode mode = ai->mode;
    yard.step();
    const double now = (frame + 1) / 60.0;
    for (int i = before; i < body->shots; ++i) shots.push_back(now);
    if (mode != MercenaryAI::Mode::ENGAGE && ai->mode == MercenaryAI::Mode::ENGAGE &&
        engaged_at < 0)
      engaged_at = now;
    if (mode != MercenaryAI::Mode::RELOAD && ai->mode == MercenaryAI::Mode::RELOAD)
      reload_start = now;
    if (mode == MercenaryAI::Mode::RELOAD && ai->mode != MercenaryAI::Mode::RELOAD)
      reload_end = now;
    if (ai->mode == MercenaryAI::Mode::RELOAD) reloading_seen |= body->reloading;
    ASSERT_FALSE(ai->is_strafing()) << "no side-steps without a navigation mesh";
  }
  EXPECT_TRUE(eng::is_equal_approx(merc->get_global_position(), eng::Vector3(2, 0, -15), 1e-3));
  ASSERT_GT(engaged_at, 0.0);
  EXPECT_LT(engaged_at, 1.3 + 0.3) << "woke and saw the player within 22 m";

  // The first magazine: bursts of 3 to 5 (the last one cut by the empty magazine), 0.1 s apart.
  ASSERT_GE(shots.size(), 30u);
  const std::vector<double> first(shots.begin(), shots.begin() + 30);
  const auto bursts = bursts_of(first);
  for (std::size_t b = 0; b < bursts.size(); ++b) {
    // The last burst has no lower limit, since the magazine may run out after its first shot.
    if (b + 1 < bursts.size()) {
      EXPECT_GE(bursts[b].size(), 3u);
      EXPECT_LE(bursts[b].size(), 5u);
    }
    for (std::size_t i = 1; i < bursts[b].size(); ++i) {
      // At 60 frames a second 0.1 s is 6 frames; 5 or 7 frames, 0.083 and 0.117 s, still fit
      // within these limits.
      EXPECT_GE(bursts[b][i] - bursts[b][i - 1], 0.08 - 1e-9);
      EXPECT_LE(bursts[b][i] - bursts[b][i - 1], 0.12 + 1e-9);
    }
  }
  // 0.85 s is the shortest first aim; 0.02 allows for a frame of rounding.
  EXPECT_GT(shots.front() - engaged_at, 0.85 - 0.02) << "the first aim";

  // The reload: 0.2 s after the 30th shot, 2.4 s long, three cues heard 1.2 m above it.
  ASSERT_GT(reload_start, 0.0);
  EXPECT_NEAR(reload_start - first.back(), 0.2, 0.05);
  ASSERT_GT(reload_end, 0.0);
  EXPECT_NEAR(reload_end - reload_start, 2.4, 0.03);
  EXPECT_TRUE(reloading_seen);
  EXPECT_FALSE(body->reloading);
  EXPECT_GT(shots.size(), 30u) << "fighting again after the reload";
  // The shots after the first 30 came out of the second magazine, so with 40 fired 20 rounds are
  // left. This holds as long as the second one has not been emptied too.
  EXPECT_EQ(ai->get_rounds(), 30 - static_cast<int>(shots.size() - 30));
  const char* cues[] = {"ak_mag_out", "ak_mag_in", "ak_bolt_release"};
  for (const char* cue : cues) {
    ASSERT_EQ(yard.holder.count(cue), 1) << cue;
    for (const HeardSound& sound : yard.holder.heard) {
      if (sound.id != cue) continue;
      EXPECT_TRUE(eng::is_equal_approx(sound.at, eng::Vector3(2, 1.2f, -15), 1e-3));
      // The cues play 3 dB below their level in the table.
      EXPECT_FLOAT_EQ(sound.volume_db, level_of(cue) - 3.0f);
      EXPECT_FLOAT_EQ(sound.unit_size, 3.0f);
      EXPECT_FLOAT_EQ(sound.max_distance, 30.0f);
    }
  }
  int shot_sounds = 0;
  for (const HeardSound& sound : yard.holder.heard) {
    if (sound.id != "merc_shot") continue;
    ++shot_sounds;
    EXPECT_FLOAT_EQ(sound.unit_size, 9.0f);
    EXPECT_FLOAT_EQ(sound.max_distance, 170.0f);
  }
  // One sound for each shot, with none lost or doubled.
  EXPECT_EQ(shot_sounds, static_cast<int>(shots.size()));
  EXPECT_GT(damaged, 5) << "its tracers reach the player";
}

TEST(MercenaryAI, CueTimesFollowTheReloadTime) {
  MercYard<HearingWorld> yard;
  Enemy* merc = yard.merc({0, 0, -12}, 22, false, [](MercenaryAI& ai) {
    // Three rounds and bursts of three: the first burst empties the magazine and the reload comes
    // early.
    ai.magazine_size = 3;
    ai.burst_shots = {3, 3};
    // Twice the 2.4 s measured in the test above, so cues at fixed times would miss the expected
    // ones.
    ai.reload_time = 4.8f;
  });
  MercenaryAI* ai = merc_ai(merc);
  double start = -1.0;
  std::vector<std::pair<std::string, double>> cues;
  for (int frame = 0; frame < 60 * 10 && (start < 0 || cues.size() < 3); ++frame) {
    const MercenaryAI::Mode mode = ai->mode;
    // Remembers how many sounds were known, so that only those of this frame are looked at.
    const std::size_t heard = yard.holder.heard.size();
    yard.step();
    const double now = (frame + 1) / 60.0;
    // Set before the cues are read, so one heard in the frame that starts the reload is timed from
    // 0.
    if (mode != MercenaryAI::Mode::RELOAD && ai->mode == MercenaryAI::Mode::RELOAD) start = now;
    // rfind() with position 0 can match only at the start, which makes it a prefix test; shots and
    // other sounds are passed over.
    for (std::size_t i = heard; i < yard.holder.heard.size(); ++i)
      if (yard.holder.heard[i].id.rfind("ak_", 0) == 0)
        cues.emplace_back(yard.holder.heard[i].id, now - start);
  }
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0].first, "ak_mag_out");
  EXPECT_NEAR(cues[0].second, 0.7, 1.0 / 60.0 + 1e-6);
  EXPECT_EQ(cues[1].first, "ak_mag_in");
  EXPECT_NEAR(cues[1].second, 2.6, 1.0 / 60.0 + 1e-6);
  EXPECT_EQ(cues[2].first, "ak_bolt_release");
  EXPECT_NEAR(cues[2].second, 3.8, 1.0 / 60.0 + 1e-6);
}

// Every mercenary brain ever made in a test, alive or not.
class GunWatch {
 public:
  void add(MercenaryAI* ai) { _ais.emplace_back(ai); }
  // Compares the shared count with the brains that really hold a token. One that left without
  // giving its token back would make the count larger than the number of holders.
  void check(const char* when) {
    int holders = 0;
    for (const eng::Weak<MercenaryAI>& ai : _ais)
      if (ai && ai->holds_gun_token()) ++holders;
    EXPECT_EQ(MercenaryAI::get_gun_count(), holders) << when;
    EXPECT_LE(holders, 2) << when;
    for (const eng::Weak<MercenaryAI>& ai : _ais) {
      if (ai && ai->juggernaut) {
        EXPECT_FALSE(ai->holds_gun_token()) << when;
      }
    }
  }
  // Leaves out juggernauts and freed brains. The raw pointers are good only until a step frees one
  // of them, so the list is built anew for each search.
  std::vector<MercenaryAI*> live() const {
    std::vector<MercenaryAI*> out;
    for (const eng::Weak<MercenaryAI>& ai : _ais)
      if (ai && !ai->juggernaut) out.push_back(ai.get());
    return out;
  }

 private:
  // Weak, because the test frees brains while they are being watched.
  std::vector<eng::Weak<MercenaryAI>> _ais;
};

TEST(MercenaryTokens, ThreeMercenariesShareTwoGunsThroughEveryWayOutAndTheJuggernautTakesNone) {
  MercYard<EnemyWorld> yard;
  GunWatch guns;
  for (int i = 0; i < 3; ++i) guns.add(merc_ai(yard.merc({-4.0f + 4.0f * i, 0, -15}, 30 + i)));
  Enemy* boss = yard.merc({8, 0, -15}, 39, /*juggernaut=*/true);
  guns.add(merc_ai(boss));
  TestSoldier* boss_body = soldier_of(boss);

  // Asks before each step and once more at the end, so success on the last frame counts. The token
  // rules are checked after each step, which covers the waits as well as the events.
  const auto run_until = [&](const std::function<bool()>& done, double seconds, const char* what) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      if (done()) return true;
      yard.step();
      guns.check(what);
    }
    return done();
  };
  // Finds a mercenary that is firing with a token right now, or null when the time runs out. The
  // result of run_until() is not needed, since `found` tells the same.
  const auto bursting = [&](double seconds, const char* what) -> MercenaryAI* {
    MercenaryAI* found = nullptr;
    run_until(
        [&] {
          for (MercenaryAI* ai : guns.live())
            if (ai->phase == MercenaryAI::Phase::BURST && ai->holds_gun_token()) found = ai;
          return found != nullptr;
        },
        seconds, what);
    return found;
  };

  // Two fire; the third keeps aiming; the juggernaut fires too.
  ASSERT_TRUE(run_until([] { return MercenaryAI::get_gun_count() == 2; }, 5.0, "two guns"));
  const int boss_shots = boss_body->shots;
  MercenaryAI* third = nullptr;
  // With three mercenaries and two tokens, exactly one is left without.
  for (MercenaryAI* ai : guns.live())
    if (!ai->holds_gun_token()) third = ai;
  ASSERT_NE(third, nullptr);
  // A condition that is never true makes this a plain wait of 0.3 s with the checks still running.
  run_until([] { return false; }, 0.3, "the third waits");
  EXPECT_EQ(third->phase, MercenaryAI::Phase::AIM);
  EXPECT_LE(third->get_countdown(), 0.0f) << "ready, but refused a gun";
  ASSERT_TRUE(run_until([&] { return third->holds_gun_token(); }, 4.0,
                        "the third takes a freed gun after a recovery"));
  ASSERT_TRUE(run_until([&] { return boss_body->shots > boss_shots; }, 4.0, "the boss fires"));

  // Leaving the fight mid-recovery: a wall hides the player for 0.9 s.
  MercenaryAI* hidden = bursting(6.0, "before the wall");
  ASSERT_NE(hidden, nullptr);
  // 40 m wide and between z -15 and the player, so it blocks the sight of the whole group and not
  // just of `hidden`.
  eng::StaticBody3D* wall = yard.world.add_box({0, 1.5f, -8}, {40, 3, 0.5f}, 1, "Wall");
  ASSERT_TRUE(run_until([&] { return hidden->mode == MercenaryAI::Mode::ADVANCE; }, 2.5,
                        "the fight is lost"));
  EXPECT_FALSE(hidden->holds_gun_token());
  // Moves the wall out of the way, so that the next search finds a burst again.
  wall->set_position({0, 1.5f, 200});

  // Death, free and vanish in a burst.
  MercenaryAI* killed = bursting(8.0, "before the death");
  ASSERT_NE(killed, nullptr);
  // No step follows before the check: the token has to come back within the hit itself.
  killed->get_enemy()->take_hit(1000.0f, -1);
  guns.check("killed mid-burst");
  EXPECT_FALSE(killed->holds_gun_token());

  MercenaryAI* freed = bursting(8.0, "before the free");
  ASSERT_NE(freed, nullptr);
  freed->get_enemy()->queue_free();
  // queue_free() is carried out later, so a step has to pass. `freed` is not read after this.
  yard.step();
  guns.check("freed mid-burst");

  // One was killed and one freed, which leaves a single mercenary; this one makes two again.
  guns.add(merc_ai(yard.merc({-8, 0, -15}, 35)));
  MercenaryAI* vanished = bursting(8.0, "before the vanish");
  ASSERT_NE(vanished, nullptr);
  // The raw pointer dies with the vanishing enemy, so the wait asks the weak handle.
  const eng::Weak<MercenaryAI> weak(vanished);
  vanished->get_enemy()->vanish(0.3f);
  ASSERT_TRUE(run_until([&] { return !weak; }, 1.0, "vanishing"));
  guns.check("after the vanish");
}

TEST(MercenaryAI, HitsWakeASleeperAndSlowAndKnockTheAimButNotTheJuggernauts) {
  MercYard<EnemyWorld> yard;
  // A sleeper hit wakes on the next step.
  Enemy* sleeper = yard.merc({0, 0, -12}, 41, false, [](MercenaryAI& ai) {
    // Five seconds of sleep, so being awake after six frames can only come from the hit.
    ai.wake_delay = {5, 5};
  });
  yard.world.step(5);
  merc_ai(sleeper)->on_hit({0, 0, 1}, false);
  yard.world.step();
  EXPECT_EQ(merc_ai(sleeper)->mode, MercenaryAI::Mode::ADVANCE);

  // In its first aim: 0.15 s more per hit, and counted down at 40 % while slowed.
  ASSERT_TRUE(yard.world.run_until(
      [&] { return merc_ai(sleeper)->mode == MercenaryAI::Mode::ENGAGE; }, 2.0));
  MercenaryAI* ai = merc_ai(sleeper);
  yard.world.step(10);  // turned to face the player
  ASSERT_EQ(ai->phase, MercenaryAI::Phase::AIM);
  // Both values are read before the hit, since the checks measure the change it makes.
  const float countdown = ai->get_countdown();
  const eng::Vector3 aim = ai->get_aim_point();
  ai->on_hit({0, 0, 1}, /*headshot=*/true);
  EXPECT_NEAR(ai->get_countdown(), countdown + 0.15f, 1e-5);
  EXPECT_FLOAT_EQ(ai->get_hit_slowdown(), 0.3f);
  EXPECT_GT(glm::distance(ai->get_aim_point(), aim), 0.0f);
  // The aim point may be knocked by about 0.54 m at most.
  EXPECT_LE(glm::distance(ai->get_aim_point(), aim), 0.35f * std::sqrt(2.36f) + 1e-4f);
  yard.world.step(6);  // 0.1 s, slowed
  // Six frames are 0.1 s; at 40 % the countdown loses only 0.04 s.
  EXPECT_NEAR(ai->get_countdown(), countdown + 0.15f - 0.4f * 0.1f, 0.01f);
  ai->on_hit({0, 0, 1}, false);
  // About 0.2 s of the first slowdown is left by now. The body hit brings it to 0.22 and does not
  // add up to 0.42.
  EXPECT_FLOAT_EQ(ai->get_hit_slowdown(), 0.22f);

  // The juggernaut ignores hits in its aim.
  Enemy* boss = yard.merc({6, 0, -12}, 42, true);
  ASSERT_TRUE(
      yard.world.run_until([&] { return merc_ai(boss)->mode == MercenaryAI::Mode::ENGAGE; }, 3.0));
  MercenaryAI* boss_ai = merc_ai(boss);
  yard.world.step(10);
  if (boss_ai->phase == MercenaryAI::Phase::AIM) {
    const float before = boss_ai->get_countdown();
    boss_ai->on_hit({0, 0, 1}, true);
    // Neither longer aiming nor slowing, even for a headshot.
    EXPECT_FLOAT_EQ(boss_ai->get_countdown(), before);
    EXPECT_FLOAT_EQ(boss_ai->get_hit_slowdown(), 0.0f);
  }
}

TEST(MercenaryAI, AHitInABurstCutsItToOneMoreShotFourTimesInTen) {
  MercYard<EnemyWorld> yard;
  Enemy* merc = yard.merc({0, 0, -12}, 51, false, [](MercenaryAI& ai) {
    // Everything else that could change a burst is switched off: the length is fixed at five, the
    // magazine does not run out, and there are no side-steps or crouches.
    ai.burst_shots = {5, 5};
    ai.magazine_size = 100000;
    ai.strafe_chance = 0.0f;
    ai.crouch_chance = 0.0f;
  });
  MercenaryAI* ai = merc_ai(merc);
  TestSoldier* body = soldier_of(merc);
  int bursts = 0, cut = 0;
  MercenaryAI::Phase last = ai->phase;
  int burst_start_shots = 0;
  bool hit_this_burst = false;
  for (int frame = 0; frame < 60 * 200 && bursts < 60; ++frame) {
    yard.world.step();
    if (ai->phase == MercenaryAI::Phase::BURST && last != MercenaryAI::Phase::BURST) {
      burst_start_shots = body->shots;
      hit_this_burst = false;
    }
    // Hits once in each burst, right after its first shot.
    if (ai->phase == MercenaryAI::Phase::BURST && !hit_this_burst &&
        body->shots == burst_start_shots + 1) {
      ai->on_hit({0, 0, 1}, false);
      hit_this_burst = true;
    }
    if (last == MercenaryAI::Phase::BURST && ai->phase != MercenaryAI::Phase::BURST) {
      ++bursts;
      const int fired = body->shots - burst_start_shots;
      // An uncut burst fires all five; a cut one has the shot before the hit and one more, two in
      // all.
      EXPECT_TRUE(fired == 5 || fired == 2) << fired;
      if (fired == 2) ++cut;
    }
    last = ai->phase;
  }
  ASSERT_GE(bursts, 60);
  // 40 % of 60 is 24 and the standard deviation about 3.8, so 12 either way leaves room for
  // chance.
  EXPECT_GT(cut, 60 * 0.4 - 12);
  EXPECT_LT(cut, 60 * 0.4 + 12);
}

TEST(MercenaryAI, AFailedSideStepTogglesTheCrouchAfterMostBursts) {
  // Without a navigation mesh every side-step is refused, so 55 % + 30 % of the bursts toggle
  // the crouch; a reload crouches a standing mercenary half the time.
  MercYard<EnemyWorld> yard;
  Enemy* merc =
      yard.merc({0, 0, -12}, 61, false, [](MercenaryAI& ai) { ai.magazine_size = 100000; });
  MercenaryAI* ai = merc_ai(merc);
  int bursts = 0, toggles = 0;
  bool crouched = ai->is_crouched();
  MercenaryAI::Phase last = ai->phase;
  for (int frame = 0; frame < 60 * 300 && bursts < 100; ++frame) {
    yard.world.step();
    // Only the frame that goes from burst to recovery counts. `crouched` is renewed each frame, so
    // the comparison spans that one step.
    if (last == MercenaryAI::Phase::BURST && ai->phase == MercenaryAI::Phase::RECOVER) {
      ++bursts;
      if (ai->is_crouched() != crouched) ++toggles;
    }
    crouched = ai->is_crouched();
    last = ai->phase;
  }
  ASSERT_GE(bursts, 100);
  // 85 toggles are expected in 100 bursts, with a standard deviation of about 3.6; both limits lie
  // more than three of those away.
  EXPECT_GT(toggles, 70);
  EXPECT_LT(toggles, 97);
  // Shots fired crouched are written to the body as crouch 1.
  const std::vector<float>& crouches = soldier_of(merc)->crouches;
  EXPECT_TRUE(std::count(crouches.begin(), crouches.end(), 1.0f) > 0);
  EXPECT_TRUE(std::count(crouches.begin(), crouches.end(), 0.0f) > 0);
}

TEST(MercenaryAI, ATargetHiddenBrieflyEndsABurstAndLongerEndsTheFight) {
  MercYard<EnemyWorld> yard;
  Enemy* merc = yard.merc({0, 0, -12}, 71, false, [](MercenaryAI& ai) {
    ai.burst_shots = {5, 5};
    // Five shots at 0.3 s take 1.2 s. The burst must end within 0.6 s of the wall going up, so its
    // natural end cannot pass for the loss of sight.
    ai.shot_interval = 0.3f;  // a long burst, so that it is still running when sight goes
  });
  MercenaryAI* ai = merc_ai(merc);
  TestSoldier* body = soldier_of(merc);
  ASSERT_TRUE(yard.world.run_until(
      [&] { return ai->phase == MercenaryAI::Phase::BURST && body->shots == 1; }, 4.0));
  eng::StaticBody3D* wall = yard.world.add_box({0, 1.5f, -6}, {10, 3, 0.5f}, 1, "Wall");
  ASSERT_TRUE(yard.world.run_until([&] { return ai->phase != MercenaryAI::Phase::BURST; }, 0.6));
  EXPECT_LT(body->shots, 5) << "cut short";
  // A short loss of sight ends the burst but not the fight.
  EXPECT_EQ(ai->mode, MercenaryAI::Mode::ENGAGE);
  // Hidden for 0.9 s outside the burst: it advances again.
  ASSERT_TRUE(yard.world.run_until([&] { return ai->mode == MercenaryAI::Mode::ADVANCE; }, 2.0));
  // Going back to the advance must hand the token on, or the others would be short of a gun.
  EXPECT_FALSE(ai->holds_gun_token());
  wall->set_position({0, 0, 300});
}

TEST(MercenaryAI, AMercenaryThatCannotReachThePlayerFightsFromAsFarAsItSees) {
  // Its floor ends 26 m short of the player's platform, which no path reaches.
  EnemyWorld world;
  register_test_mercenaries();
  MercenaryAI::reset_for_tests();
  auto* map = world.scene->add_child(std::make_unique<eng::Node3D>("Map"));
  // Both boxes hang under `map`, the node that is baked, so each gets walkable ground with no link
  // between them.
  world.add_box({0, -0.5f, 0}, {12, 1, 12}, 1, "Floor", map);
  world.add_box({0, 1.5f, -32}, {4, 3, 4}, 1, "Platform", map);
  ASSERT_TRUE(world.bake(map));
  Player* player = world.spawn_player({0, 3, -32});
  player->invulnerable = true;
  Enemy* merc = world.add_enemy("test/mercenary", {0, 0, 4}, player, 0.0f, seeded(81));
  MercenaryAI* ai = merc_ai(merc);
  float engaged_at = -1.0f;
  for (int frame = 0; frame < 60 * 20 && engaged_at < 0; ++frame) {
    const MercenaryAI::Mode before = ai->mode;
    world.step();
    if (before != MercenaryAI::Mode::ENGAGE && ai->mode == MercenaryAI::Mode::ENGAGE) {
      // Measured on the ground, because the player stands 3 m higher.
      eng::Vector3 offset = player->get_global_position() - merc->get_global_position();
      offset.y = 0.0f;
      engaged_at = glm::length(offset);
    }
  }
  EXPECT_TRUE(ai->is_stranded());
  // The floor ends at z -6 and the player is at -32, 26 m away. The lower limit is beyond the 22 m
  // of an ordinary fight, so engaging here comes from being stranded.
  EXPECT_GT(engaged_at, 24.0f);
  EXPECT_LT(engaged_at, 28.0f);
  world.run(3.0);
  EXPECT_GT(soldier_of(merc)->shots, 0);
  // There is no MercYard here to reset the shared tokens, so the test does it at both ends.
  MercenaryAI::reset_for_tests();
}

}  // namespace
