/*
 * Drives a weapon through a small simulated world and checks its trigger, ammunition, shot and
 * bullet-hole behaviour. A test builds a world with a weapon in it, usually through a fixture that
 * also records the weapon's signals against a step counter. It then either feeds mouse and key
 * input and advances the world step by step, or calls the shot routine directly to look at one
 * shot alone. Results are read from the signal record, the weapon's public state, the calls noted
 * by targets and the nodes left in the scene. Worlds are built anew for each case, so no
 * ammunition, cooldown or holes carry over.
 */
#include "scripts/weapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/decal.h"
#include "scripts/arena.h"
#include "scripts/tests/weapon_world.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::Vector3;

// The signals of one weapon, in the order they came.
struct SignalLog {
  // Holds plain text so that a test can compare a whole sequence at once, order included. The
  // texts are built in watch(), and the expected strings in the tests must match them exactly.
  std::vector<std::string> lines;
  std::vector<int> shot_steps;  // the step of every `fired`
  int step = 0;

  // The handlers capture `this` and stay connected to the weapon, so a watched log must keep its
  // address for as long as the weapon can emit.
  void watch(Weapon& w) {
    w.fired.connect([this] {
      lines.push_back("fired");
      shot_steps.push_back(step);
    });
    w.dry_fired.connect([this] { lines.push_back("dry"); });
    w.out_of_ammo.connect([this] { lines.push_back("out"); });
    w.reloaded.connect([this] { lines.push_back("reloaded"); });
    w.reserve_changed.connect([this](int r) { lines.push_back(eng::sprintf("reserve %d", r)); });
    w.reload_step.connect([this](std::string_view s) { lines.push_back(std::string(s)); });
    w.hit_confirmed.connect([this](bool killed, bool head, float damage, const Vector3&) {
      lines.push_back(eng::sprintf("hit %s %s %s", killed ? "killed" : "alive",
                                   head ? "head" : "body", eng::float_to_text(damage)));
    });
  }
  // Counts whole-line matches: "reserve 90" does not count "reserve 9", and a hit line needs its
  // full text with the damage.
  int count(const std::string& line) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
};

// A weapon in the world with its signals logged, the step counted.
struct Range {
  WeaponWorld w;
  ShootingWeapon* gun = nullptr;
  SignalLog log;

  // `before` carries settings that must shape the weapon's start: with magazine_size 3 the trigger
  // test gets exactly three shots. The log is attached after add_weapon() returns, so signals
  // emitted while the weapon is being added are not recorded.
  explicit Range(const std::function<void(ShootingWeapon&)>& before = {}) {
    gun = w.add_weapon<ShootingWeapon>("Rifle", before);
    log.watch(*gun);
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      // Counted before the world moves, so a shot in the first step is logged as step 1. A direct
      // _shoot() before any step would be logged as step 0.
      ++log.step;
      w.step();
    }
  }
};

// ---- the trigger

TEST(WeaponTrigger, AnAutomaticWeaponHeldFiresOnEverySixthStep) {
  Range r;
  r.w.fire(true);
  // Sixty steps are one second. Six steps between shots make 0.1 s, or 600 shots per minute, so
  // ten shots leave 20 of 30 cartridges.
  r.step(60);
  const std::vector<int> expected{1, 7, 13, 19, 25, 31, 37, 43, 49, 55};
  EXPECT_EQ(r.log.shot_steps, expected);
  EXPECT_EQ(r.gun->ammo, 20);
  EXPECT_EQ(r.gun->get_save_id(), "rifle");
}

TEST(WeaponTrigger, APressShorterThanAStepStillFiresOnce) {
  Range r([](Weapon& w) { w.automatic = false; });
  r.w.fire(true);
  // Press and release both arrive before a step runs. A weapon that merely asked whether the
  // button is down during its step would miss this press.
  r.w.fire(false);
  r.step(30);
  EXPECT_EQ(r.log.shot_steps, std::vector<int>{1});
  EXPECT_EQ(r.gun->ammo, 29);
}

// At 300 shots per minute the cooldown is 12 steps; a semi-automatic press made while it runs
// waits in the click buffer for 0.12 s.
TEST(WeaponTrigger, APressDuringTheCooldownFiresWhenItEndsWithinTheBuffer) {
  struct Case {
    int steps_before_end;
    bool fires;
  };
  // The buffer of 0.12 s is 7.2 steps at 60 steps per second. A press 6 or 7 steps before the
  // cooldown ends is still remembered at step 13 (7 / 60 = 0.117 s), while one 9 steps before has
  // waited 0.15 s and is dropped.
  for (const Case c : {Case{6, true}, Case{7, true}, Case{9, false}}) {
    SCOPED_TRACE(c.steps_before_end);
    Range r([](Weapon& w) {
      w.automatic = false;
      w.fire_rate = 300.0f;
    });
    r.w.fire(true);
    r.w.fire(false);
    // With 7 steps before the end, five steps run here, the press is seen in step 6, and the
    // cooldown from step 1 ends at step 13, seven steps later.
    r.step(12 - c.steps_before_end);  // the first shot at step 1
    r.w.fire(true);
    r.w.fire(false);
    r.step(30);
    const std::vector<int> expected = c.fires ? std::vector<int>{1, 13} : std::vector<int>{1};
    EXPECT_EQ(r.log.shot_steps, expected);
  }
}

TEST(WeaponTrigger, HoldingThroughTheLastCartridgeClicksOnceThenAFreshPressReloadsOrIsOut) {
  for (const int reserve : {90, 0}) {
    SCOPED_TRACE(reserve);
    Range r([reserve](Weapon& w) {
      w.magazine_size = 3;
      w.reserve_start = reserve;
    });
    r.w.fire(true);
    // Three cartridges go at steps 1, 7 and 13. Step 18 is the last one of the third cooldown, so
    // the empty click must not have come yet.
    r.step(18);
    EXPECT_EQ(r.log.shot_steps, (std::vector<int>{1, 7, 13}));
    EXPECT_EQ(r.log.count("dry"), 0);
    r.step(1);  // when the fourth shot would have been due
    EXPECT_EQ(r.log.count("dry"), 1);
    // Another second of holding adds no second click and starts no reload, even with 90 in
    // reserve. Both need the trigger to be released and pressed again.
    r.step(60);
    EXPECT_EQ(r.log.count("dry"), 1);
    EXPECT_FALSE(r.gun->is_reloading);
    r.w.fire(false);
    r.step(1);
    // Clears the earlier shots and click so the comparison below sees just what the fresh press
    // causes. The click comes first in both cases, and "out" follows it when there is no reserve
    // to load from.
    r.log.lines.clear();
    r.w.fire(true);
    r.step(1);
    if (reserve > 0) {
      EXPECT_EQ(r.log.lines, std::vector<std::string>{"dry"});
      EXPECT_TRUE(r.gun->is_reloading);
    } else {
      EXPECT_EQ(r.log.lines, (std::vector<std::string>{"dry", "out"}));
      EXPECT_FALSE(r.gun->is_reloading);
    }
  }
}

// hold_fire() blocks the press that is already down, not the weapon: the release by itself fires
// nothing, and the next press fires in its first step.
TEST(WeaponTrigger, AfterHoldFireAHeldTriggerWaitsForANewPress) {
  Range r;
  r.w.fire(true);
  r.step(3);
  ASSERT_EQ(r.log.shot_steps.size(), 1u);
  r.gun->hold_fire();
  r.step(60);
  EXPECT_EQ(r.log.shot_steps.size(), 1u);
  r.w.fire(false);
  r.step(1);
  EXPECT_EQ(r.log.shot_steps.size(), 1u);
  r.w.fire(true);
  r.step(1);
  EXPECT_EQ(r.log.shot_steps.size(), 2u);
}

// The press that comes together with switching to a weapon must not fire it, nor linger in the
// click buffer and fire later. The twenty quiet steps check the second part; the next press then
// works as usual.
TEST(WeaponTrigger, APressInTheFirstLiveStepOfAnActivatedWeaponIsIgnored) {
  Range r([](Weapon& w) { w.automatic = false; });
  r.gun->set_active(false);
  r.step(2);
  r.gun->set_active(true);
  r.w.fire(true);
  r.w.fire(false);
  r.step(20);
  EXPECT_TRUE(r.log.shot_steps.empty());
  r.w.fire(true);
  r.w.fire(false);
  r.step(1);
  EXPECT_EQ(r.log.shot_steps.size(), 1u);
}

TEST(WeaponTrigger, InputOffAndOnWhileHeldWaitsForARelease) {
  Range r;
  r.w.fire(true);
  r.step(3);
  ASSERT_EQ(r.log.shot_steps.size(), 1u);
  // A visible cursor turns weapon input off while the button stays down. Capturing the mouse again
  // must not count as a new press, so the automatic weapon stays silent until a real release and
  // press.
  r.w.world.display.mouse_set_mode(eng::MouseMode::Visible);
  r.step(30);
  r.w.world.display.mouse_set_mode(eng::MouseMode::Captured);
  r.step(30);
  EXPECT_EQ(r.log.shot_steps.size(), 1u);
  r.w.fire(false);
  r.step(1);
  r.w.fire(true);
  r.step(1);
  EXPECT_EQ(r.log.shot_steps.size(), 2u);
}

TEST(WeaponTrigger, AnInactiveWeaponNeitherFiresNorReloads) {
  Range r;
  // A partly empty magazine makes a reload possible, so the refusal below can come only from the
  // weapon being inactive. The same key starts a reload once it is active again.
  r.gun->ammo = 10;
  r.gun->set_active(false);
  r.w.fire(true);
  r.w.world.tap(eng::Key::R);
  r.step(30);
  EXPECT_TRUE(r.log.shot_steps.empty());
  EXPECT_FALSE(r.gun->is_reloading);
  r.gun->set_active(true);
  r.w.world.tap(eng::Key::R);
  r.step(1);
  EXPECT_TRUE(r.gun->is_reloading);
}

TEST(WeaponTrigger, AWeaponWithoutAnAnimationPlayerNeverFires) {
  // Declared before the world so that it is already capturing when the weapon is added and the
  // error may be logged.
  eng::LogCapture logs;
  WeaponWorld w;
  auto* gun = w.add_weapon<ShootingWeapon>("Rifle", {}, std::make_unique<eng::Node3D>("Arms"));
  w.fire(true);
  w.step(30);
  EXPECT_EQ(gun->ammo, 30);
  EXPECT_TRUE(logs.contains_fragment(eng::LogLevel::ERROR, "Weapon: в модели рук нет"));
}

TEST(WeaponTrigger, RatesAndPelletCountsOutOfRangeAreKeptInIt) {
  struct Case {
    float fire_rate;
    int pellets;
    double cooldown;
    size_t rays;
  };
  for (const Case c :
       {Case{0.0f, 0, 60.0, 1}, Case{-5.0f, 50, 60.0, 32}, Case{600.0f, 3, 0.1, 3}}) {
    SCOPED_TRACE(eng::sprintf("%s/min, %d pellets", eng::float_to_text(c.fire_rate), c.pellets));
    Range r([&](Weapon& w) {
      w.fire_rate = c.fire_rate;
      w.pellets = c.pellets;
      w.spread_degrees = 3.0f;
    });
    EXPECT_EQ(r.w.logs.contains_fragment(eng::LogLevel::ERROR, "скорострельность"),
              c.fire_rate <= 0.0f);
    // At 3 m a spread of 3 degrees strays about 0.16 m, far inside the 1.5 m half-width, so the
    // number of calls on the target equals the number of rays cast.
    TestTarget* t = r.w.add_target("T", WeaponWorld::EYE + Vector3(0, 0, -3), {3, 3, 0.1f});
    t->health = 1e9f;
    // Bypasses the trigger, and the cooldown and ammunition do not hold it back. Other tests rely
    // on this to fire up to 200 shots without a step in between.
    r.gun->_shoot();
    EXPECT_EQ(t->calls.size(), c.rays);
    EXPECT_NEAR(r.gun->get_cooldown(), c.cooldown, 1e-9);
  }
}

// ---- ammunition

TEST(WeaponAmmunition, AReloadMovesWhatTheMagazineAndTheReserveAllow) {
  struct Case {
    int ammo, reserve;
    bool infinite;
    int ammo_after, reserve_after;
  };
  // The load is the smaller of the free magazine space and the reserve: 10/90 moves 20, 10/5 moves
  // 5. An infinite reserve is not reduced but still limits the load, so 0/5 gives 5 rounds and
  // keeps 5.
  for (const Case c : {Case{10, 90, false, 30, 70}, Case{10, 5, false, 15, 0},
                       Case{0, 90, true, 30, 90}, Case{0, 5, true, 5, 5}}) {
    SCOPED_TRACE(eng::sprintf("%d/%d%s", c.ammo, c.reserve, c.infinite ? " infinite" : ""));
    Range r;
    r.gun->ammo = c.ammo;
    r.gun->reserve = c.reserve;
    r.gun->infinite_reserve = c.infinite;
    r.gun->reload();
    EXPECT_TRUE(r.gun->is_reloading);
    r.step(200);  // 2.9 s clips at most
    EXPECT_FALSE(r.gun->is_reloading);
    EXPECT_EQ(r.gun->ammo, c.ammo_after);
    EXPECT_EQ(r.gun->reserve, c.reserve_after);
    EXPECT_EQ(r.log.count("reloaded"), 1);
    // The reserve is announced once even when it is infinite and its number has not changed.
    EXPECT_EQ(r.log.count(eng::sprintf("reserve %d", c.reserve_after)), 1);
  }
}

TEST(WeaponAmmunition, AReloadThatIsNotAllowedDoesNothing) {
  struct Case {
    const char* what;
    std::function<void(Weapon&)> set;
  };
  const Case cases[] = {
      {"full magazine", [](Weapon&) {}},
      {"empty reserve", [](Weapon& w) { w.ammo = 3, w.reserve = 0; }},
      {"inactive", [](Weapon& w) { w.ammo = 3, w.set_active(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Range r;
    c.set(*r.gun);
    const int ammo = r.gun->ammo, reserve = r.gun->reserve;
    r.gun->reload();
    EXPECT_FALSE(r.gun->is_reloading);
    // Runs longer than any reload, so one that had started unseen would show up here as moved
    // cartridges or a "reloaded" signal.
    r.step(200);
    EXPECT_EQ(r.gun->ammo, ammo);
    EXPECT_EQ(r.gun->reserve, reserve);
    EXPECT_EQ(r.log.count("reloaded"), 0);
  }
  // During a reload: the running one goes on alone.
  Range r;
  r.gun->ammo = 3;
  r.gun->reload();
  r.step(30);
  // Asked half a second into the reload. A call that queued another reload would give a second
  // "reloaded" within the steps that follow.
  r.gun->reload();
  r.step(200);
  EXPECT_EQ(r.log.count("reloaded"), 1);
  EXPECT_EQ(r.gun->ammo, 30);
}

TEST(WeaponAmmunition, ACancelledReloadKeepsTheCartridges) {
  for (const bool by_switch : {false, true}) {
    SCOPED_TRACE(by_switch ? "set_active(false)" : "cancel_reload");
    Range r;
    r.gun->ammo = 4;
    r.gun->reload();
    // One second in, the reload is still under way. After cancelling, 4 and 90 must stand at once
    // and after 200 more steps, which shows that no completion left over from the cancelled reload
    // arrives late.
    r.step(60);
    if (by_switch) {
      r.gun->set_active(false);
    } else {
      r.gun->cancel_reload();
    }
    EXPECT_FALSE(r.gun->is_reloading);
    r.step(200);
    EXPECT_EQ(r.gun->ammo, 4);
    EXPECT_EQ(r.gun->reserve, 90);
    EXPECT_EQ(r.log.count("reloaded"), 0);
  }
}

// The reserve is capped at 240 and the return value is what was really taken: 200 + 60 adds 40. A
// full reserve, zero or a negative amount adds 0, changes nothing and emits no signal.
TEST(WeaponAmmunition, AddReserveFillsOnlyTheFreeSpace) {
  struct Case {
    int reserve, amount, added;
  };
  for (const Case c :
       {Case{90, 60, 60}, Case{200, 60, 40}, Case{240, 60, 0}, Case{90, -5, 0}, Case{90, 0, 0}}) {
    SCOPED_TRACE(eng::sprintf("%d + %d", c.reserve, c.amount));
    Range r;
    r.gun->reserve = c.reserve;
    EXPECT_EQ(r.gun->add_reserve(c.amount), c.added);
    EXPECT_EQ(r.gun->reserve, c.reserve + c.added);
    EXPECT_EQ(r.log.count(eng::sprintf("reserve %d", c.reserve + c.added)), c.added > 0 ? 1 : 0);
    EXPECT_EQ(r.gun->get_reserve_space(), 240 - c.reserve - c.added);
  }
}

TEST(WeaponAmmunition, RestockRefillsAndForgetsTheShotState) {
  Range r;
  r.gun->ammo = 0;
  r.gun->reserve = 12;
  r.gun->reload();
  // Fired in the middle of the reload with an empty magazine, so restock() has a running reload, a
  // cooldown and a flash to clear at the same moment.
  r.gun->_shoot();  // a cooldown and a flash
  r.gun->restock();
  EXPECT_EQ(r.gun->ammo, 30);
  EXPECT_EQ(r.gun->reserve, 90);
  EXPECT_FALSE(r.gun->is_reloading);
  // Compared exactly, since restock() sets these to zero and no step has run that could have
  // counted them down.
  EXPECT_EQ(r.gun->get_cooldown(), 0.0);
  EXPECT_EQ(r.gun->get_flash_time(), 0.0f);
  EXPECT_EQ(r.log.count("reserve 90"), 1);
}

// ---- the road of a shot

// Four targets round the line of fire at 5 m, one per quadrant, with a hair of gap at the
// axes: a shot of four pellets with a spread puts one pellet in each quadrant, right-up first,
// then counter-clockwise. The right half is one target ("Right"), the left-up quadrant a head
// ("Head"), the left-down one already dead ("Dead").
struct Quadrants {
  Range r{[](Weapon& w) {
    w.pellets = 4;
    w.spread_degrees = 10.0f;
    w.impact_scene = make_marker_scene("Impact");
    w.bullet_hole_scene = make_marker_scene("Hole");
  }};
  TestTarget* right = nullptr;
  TestTarget* head = nullptr;
  TestTarget* dead = nullptr;

  // At 5 m a spread of 10 degrees reaches about 0.88 m from the centre, well inside targets that
  // extend to 2 m. `right_health` decides whether the first 35-damage pellet kills the right
  // target.
  explicit Quadrants(float right_health = 100.0f) {
    const Vector3 at = WeaponWorld::EYE + Vector3(0, 0, -5);
    right = r.w.add_target("Right", at + Vector3(1.01f, 0, 0), {2, 4, 0.1f});
    right->health = right_health;
    head = r.w.add_target("Head", at + Vector3(-1.01f, 1.01f, 0), {2, 2, 0.1f});
    // The zone is stored on the collision shape, not on the target. Value 1 makes a strike count
    // as a head hit, which doubles the damage from 35 to 70.
    head->get_shape_owner(0)->set_meta("zone", 1);
    dead = r.w.add_target("Dead", at + Vector3(-1.01f, -1.01f, 0), {2, 2, 0.1f});
    dead->is_dead = true;
  }
  int count_named(const std::string& name) const {
    int n = 0;
    // rfind(name, 0) == 0 holds only when the child's name starts with `name`, so several copies
    // count even if their names carry a suffix.
    for (eng::Node* c : r.w.world.scene->get_children()) n += c->get_name().rfind(name, 0) == 0;
    return n;
  }
};

// Pellets 0 and 3 strike the right target, 1 the head and 2 the dead one. Damage is summed per
// target, so the right one gets a single report of 70, ahead of the head because it was struck
// first. The dead target is called but never reported.
TEST(WeaponShot, EachTargetIsReportedOnceInTheOrderFirstStruckBeforeFired) {
  struct Case {
    float right_health;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Both right-hand pellets count: 35 + 35.
      {100.0f, {"hit alive body 70.0", "hit alive head 70.0", "fired"}},
      // The first kills; the fourth strikes a dead target and adds nothing.
      {30.0f, {"hit killed body 35.0", "hit alive head 70.0", "fired"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right_health);
    Quadrants q(c.right_health);
    std::vector<Vector3> points;
    q.r.gun->hit_confirmed.connect(
        [&](bool, bool, float, const Vector3& point) { points.push_back(point); });
    q.r.gun->_shoot();
    EXPECT_EQ(q.r.log.lines, c.expected);
    // Two calls in both cases: a pellet is handed to the target even after an earlier one has
    // killed it, and just the report leaves it out.
    ASSERT_EQ(q.right->calls.size(), 2u);
    ASSERT_EQ(q.head->calls.size(), 1u);
    ASSERT_EQ(q.dead->calls.size(), 1u);
    // The first counted pellet's point; the direction given is the pellet's.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], q.right->calls[0].point);
    EXPECT_GT(q.right->calls[0].point.y, WeaponWorld::EYE.y);  // right-up: the first sector
    EXPECT_LT(q.right->calls[1].point.y, WeaponWorld::EYE.y);
    EXPECT_NEAR(glm::length(q.right->calls[0].direction), 1.0f, 1e-5f);
    EXPECT_EQ(q.right->calls[0].damage, 35.0f);
    // Every pellet that reached a target made an impact there, none a hole.
    EXPECT_EQ(q.count_named("Impact"), 4);
    EXPECT_EQ(q.count_named("Hole"), 0);
    EXPECT_EQ(q.r.gun->ammo, 29);
  }
}

TEST(WeaponShot, APelletOnADeadTargetLeavesOnlyAnImpact) {
  Range r([](Weapon& w) {
    w.impact_scene = make_marker_scene("Impact");
    w.bullet_hole_scene = make_marker_scene("Hole");
  });
  // The box is 0.1 m thick, so its near face lies 0.05 m in front of its centre, and the impact
  // belongs at z = -4 + 0.05 + 0.02 = -3.93.
  TestTarget* t = r.w.add_target("T", WeaponWorld::EYE + Vector3(0, 0, -4), {1, 1, 0.1f});
  t->is_dead = true;
  r.gun->_shoot();
  EXPECT_EQ(r.log.lines, std::vector<std::string>{"fired"});
  const auto* impact = r.w.world.scene->get_node_as<eng::Node3D>("Impact");
  ASSERT_NE(impact, nullptr);
  // 2 cm off the face toward the shooter, up along the normal.
  EXPECT_NEAR(impact->get_global_position().z, -4.0f + 0.05f + 0.02f, 1e-4f);
  EXPECT_TRUE(eng::is_equal_approx(impact->get_global_basis()[1], Vector3(0, 0, 1), 1e-5));
  EXPECT_EQ(r.w.world.scene->get_node("Hole"), nullptr);
}

// The factor is 1 up to `start`, falls in a straight line to `floor` at `end` and stays there. For
// 10..30 with floor 0.4, 20 m is halfway: 1 - 0.5 * 0.6 = 0.7, so 35 becomes 24.5.
TEST(WeaponShot, DamageFallsOffWithDistance) {
  struct Case {
    float start, end, floor, distance, factor;
  };
  const Case cases[] = {
      {0, 0, 1, 100, 1},  // the default: full damage everywhere
      {10, 30, 0.4f, 5, 1},     {10, 30, 0.4f, 20, 0.7f},
      {10, 30, 0.4f, 30, 0.4f}, {10, 30, 0.4f, 80, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(eng::sprintf("%s..%s at %s", eng::float_to_text(c.start),
                              eng::float_to_text(c.end), eng::float_to_text(c.distance)));
    Range r([&](Weapon& w) {
      w.falloff_start = c.start;
      w.falloff_end = c.end;
      w.falloff_min = c.floor;
    });
    // The target's face at exactly `distance` from the eye.
    TestTarget* t =
        r.w.add_target("T", WeaponWorld::EYE + Vector3(0, 0, -c.distance - 0.05f), {1, 1, 0.1f});
    r.gun->_shoot();
    ASSERT_EQ(t->calls.size(), 1u);
    EXPECT_NEAR(t->calls[0].damage, 35.0f * c.factor, 1e-3f);
  }
}

// Several pellets share the circle equally: ten get 36 degrees each, counter-clockwise from the
// right, between 0.2 and 1 times the spread (1.2 to 6 degrees here). A lone bullet may land
// anywhere in the disc, its centre included.
TEST(WeaponShot, PelletsFallOneInEachSectorWithinTheRingAndASingleBulletInTheDisc) {
  for (const int pellets : {10, 7, 1}) {
    SCOPED_TRACE(pellets);
    Range r([pellets](Weapon& w) {
      w.pellets = pellets;
      w.spread_degrees = 6.0f;
    });
    TestTarget* t = r.w.add_target("T", WeaponWorld::EYE + Vector3(0, 0, -3), {4, 4, 0.1f});
    t->health = 1e9f;
    // A fixed seed makes the samples the same on each run, so the range checks at the end cannot
    // pass or fail by chance.
    r.gun->get_random().set_seed(11);
    const int shots = pellets == 1 ? 200 : 20;
    for (int shot = 0; shot < shots; ++shot) r.gun->_shoot();
    ASSERT_EQ(t->calls.size(), static_cast<size_t>(shots * pellets));
    const float s = eng::deg_to_rad(6.0f);
    float nearest = 1.0f, farthest = 0.0f;
    for (size_t k = 0; k < t->calls.size(); ++k) {
      const Vector3& d = t->calls[k].direction;
      // Rounding can push the component of a unit vector slightly past 1, where acos gives NaN;
      // the clamp prevents that.
      const float angle = std::acos(std::clamp(-d.z, -1.0f, 1.0f));
      nearest = std::min(nearest, angle);
      farthest = std::max(farthest, angle);
      EXPECT_LE(angle, s + 1e-4f);
      if (pellets > 1) {
        EXPECT_GE(angle, 0.2f * s - 1e-4f);
        // Calls arrive shot by shot and in pellet order, so the remainder is the pellet's index.
        // With ten pellets, k = 23 is pellet 3 of the third shot, in the sector from 108 to 144
        // degrees. This holds because the size check above proved that no pellet missed.
        const int i = static_cast<int>(k % pellets);
        float bearing = std::atan2(d.y, d.x);
        // atan2 gives -pi..pi while sectors run from 0 to 2 pi, so a pellet straight down moves
        // from -90 to 270 degrees.
        if (bearing < 0.0f) bearing += 2.0f * static_cast<float>(eng::PI);
        const float sector = 2.0f * static_cast<float>(eng::PI) / pellets;
        EXPECT_GE(bearing, sector * i - 1e-4f) << k;
        EXPECT_LE(bearing, sector * (i + 1) + 1e-4f) << k;
      }
    }
    // The ring and the disc are used, not just a line of them.
    if (pellets == 1) {
      EXPECT_LT(nearest, 0.2f * s);
    }
    EXPECT_GT(farthest, 0.9f * s);
  }
}

// Two separate worlds with the same seed must give bit-equal directions: the vectors are compared
// without a tolerance, so the order and number of random draws in a shot matter.
TEST(WeaponShot, TheSameSeedGivesTheSameSpread) {
  std::vector<Vector3> runs[2];
  for (auto& seen : runs) {
    Range r([](Weapon& w) {
      w.pellets = 5;
      w.spread_degrees = 8.0f;
    });
    TestTarget* t = r.w.add_target("T", WeaponWorld::EYE + Vector3(0, 0, -3), {4, 4, 0.1f});
    t->health = 1e9f;
    r.gun->get_random().set_seed(1234);
    r.gun->_shoot();
    for (const auto& c : t->calls) seen.push_back(c.direction);
  }
  ASSERT_EQ(runs[0].size(), 5u);
  EXPECT_EQ(runs[0], runs[1]);
}

TEST(WeaponShot, ARayThatMeetsNothingDoesNothing) {
  Range r([](Weapon& w) {
    w.impact_scene = make_marker_scene("Impact");
    w.bullet_hole_scene = make_marker_scene("Hole");
    w.max_distance = 10.0f;
  });
  // The wall's near face is 11.9 m away, beyond the 10 m reach. The shot still emits `fired`, but
  // leaves neither an impact nor a hole.
  r.w.add_wall("Far", WeaponWorld::EYE + Vector3(0, 0, -12), {4, 4, 0.2f});
  r.gun->_shoot();
  EXPECT_EQ(r.log.lines, std::vector<std::string>{"fired"});
  EXPECT_EQ(r.w.world.scene->get_node("Impact"), nullptr);
  EXPECT_EQ(r.w.world.scene->get_node("Hole"), nullptr);
}

// ---- bullet holes

eng::Ref<eng::PackedScene> decal_scene() {
  return eng::make_ref<eng::PackedScene>(
      "test/hole",
      [] {
        auto d = std::make_unique<eng::Decal>("Hole");
        // The base size that the weapon varies: the limits tested below, 0.08 and 0.125, are 0.8
        // and 1.25 times this.
        d->size = {0.1f, 0.1f, 0.1f};
        return d;
      },
      eng::Dictionary{});
}

TEST(WeaponHoles, AHoleLiesOnTheSurfaceFacingTheShooterAtAVariedSize) {
  Range r([](Weapon& w) { w.bullet_hole_scene = decal_scene(); });
  r.w.add_wall("Wall", WeaponWorld::EYE + Vector3(0, 0, -6), {4, 4, 0.2f});
  for (int i = 0; i < 12; ++i) r.gun->_shoot();
  EXPECT_EQ(r.gun->get_bullet_hole_count(), 12);
  float smallest = 1.0f, largest = 0.0f;
  for (eng::Node* n : r.w.world.scene->get_children()) {
    auto* d = dynamic_cast<eng::Decal*>(n);
    if (d == nullptr) continue;
    // The wall is 0.2 m thick and centred at -6, so its face is at -5.9. A hole lies on the face
    // itself, unlike an impact, which stands 2 cm off it.
    EXPECT_NEAR(d->get_global_position().z, -5.9f, 1e-4f);
    EXPECT_TRUE(eng::is_equal_approx(d->get_global_basis()[1], Vector3(0, 0, 1), 1e-5));
    // Width and depth are scaled by the same factor, so the mark keeps its proportions.
    EXPECT_NEAR(d->size.x, d->size.z, 1e-6f);
    smallest = std::min(smallest, d->size.x);
    largest = std::max(largest, d->size.x);
  }
  EXPECT_GE(smallest, 0.08f - 1e-6f);
  EXPECT_LE(largest, 0.125f + 1e-6f);
  EXPECT_GT(largest - smallest, 0.01f);
}

TEST(WeaponHoles, EachWeaponKeepsItsOwnNewestHoles) {
  WeaponWorld w;
  w.add_wall("Wall", WeaponWorld::EYE + Vector3(0, 0, -6), {4, 4, 0.2f});
  auto holes = [](Weapon& g) {
    g.bullet_hole_scene = decal_scene();
    g.max_bullet_holes = 100;
  };
  auto* a = w.add_weapon<ShootingWeapon>("A", holes);
  auto* b = w.add_weapon<ShootingWeapon>("B", holes);
  a->magazine_size = b->magazine_size = 1000;
  for (int i = 0; i < 100; ++i) a->_shoot();
  for (int i = 0; i < 5; ++i) b->_shoot();
  auto decals = [&] { return w.world.scene->find_children_of_type<eng::Decal>().size(); };
  w.step();
  EXPECT_EQ(decals(), 105u);
  const std::vector<eng::Decal*> first = w.world.scene->find_children_of_type<eng::Decal>();
  // Weapon A fired first, so the first decal found is its oldest. The weak reference reads as null
  // once the decal is deleted, where a plain pointer would dangle.
  eng::Weak<eng::Decal> oldest = first.front();
  a->_shoot();  // the 101st: the oldest goes
  // The replaced hole is checked after a step, which gives the world time to delete it. The total
  // stays 105: A drops one for the one it adds, and B's five are untouched.
  w.step();
  EXPECT_EQ(decals(), 105u);
  EXPECT_EQ(oldest.get(), nullptr);
  EXPECT_EQ(a->get_bullet_hole_count(), 100);
  EXPECT_EQ(b->get_bullet_hole_count(), 5);
}

// The mend: a hole belongs to the arena whose surface it marks, so it is shown and hidden with
// that arena and never prints onto another that takes its place.
TEST(WeaponHoles, AHoleGoesUnderTheArenaOfTheStruckSurface) {
  Range r([](Weapon& w) { w.bullet_hole_scene = decal_scene(); });
  auto* first = r.w.world.scene->add_child(std::make_unique<Arena>("First"));
  auto* second = r.w.world.scene->add_child(std::make_unique<Arena>("Second"));
  second->set_position({0, 0, -2});  // the holes keep their world place under a moved arena
  // The wall sits one level below the arena, so finding the hole's owner takes a walk up through
  // the ancestors and not just a look at the direct parent.
  auto* map = first->add_child(std::make_unique<eng::Node3D>("Map"));
  r.w.add_wall("Wall", WeaponWorld::EYE + Vector3(0, 0, -6), {4, 4, 0.2f}, map);
  r.gun->_shoot();
  ASSERT_EQ(first->find_children_of_type<eng::Decal>().size(), 1u);
  // Besides hiding the hole, this takes the first wall out of the line of fire. Its face at -5.9
  // would otherwise stop the next shot before the second arena's wall.
  first->set_active(false);
  EXPECT_FALSE(first->find_children_of_type<eng::Decal>()[0]->is_visible_in_tree());

  r.w.add_wall("Wall", WeaponWorld::EYE + Vector3(0, 0, -6), {4, 4, 0.2f}, second);
  r.gun->_shoot();
  const std::vector<eng::Decal*> in_second = second->find_children_of_type<eng::Decal>();
  ASSERT_EQ(in_second.size(), 1u);
  // The wall's -6 is local to an arena standing at -2, so its centre is at -8 and its face at
  // -7.9. A hole placed without regard to the arena's offset would end up 2 m away from it.
  EXPECT_NEAR(in_second[0]->get_global_position().z, -7.9f, 1e-4f);
  // A surface outside every arena: the scene's root.
  r.w.add_wall("Loose", WeaponWorld::EYE + Vector3(0, 0, -4), {4, 4, 0.2f});
  // The loose wall's face at -3.9 is nearer than the second arena's wall, so this ray meets it
  // first.
  r.gun->_shoot();
  EXPECT_NE(r.w.world.scene->get_node_as<eng::Decal>("Hole"), nullptr);
}

TEST(WeaponHoles, BasisFromANormalHasItsUpAlongTheNormal) {
  for (const Vector3& n : {Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(0, -1, 0),
                           glm::normalize(Vector3(1, 2, 3)), Vector3(1, 0, 0)}) {
    const eng::Basis b = Weapon::_basis_from_normal(n);
    EXPECT_TRUE(eng::is_equal_approx(b[1], n, 1e-6));
    // A determinant of 1 means that the axes are not mirrored or scaled; with the zero dot product
    // below, the hole is neither flipped nor skewed.
    EXPECT_NEAR(glm::determinant(b), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(b[0], b[2]), 0.0f, 1e-6f);
  }
  // The guide is the world's up unless the normal is nearly vertical.
  EXPECT_TRUE(eng::is_equal_approx(Weapon::_basis_from_normal({0, 0, 1})[0], Vector3(1, 0, 0)));
  // With a vertical normal the world's up is parallel to it and their cross product is zero, so no
  // side axis could be made. Another guide is needed, and the expected side axis is what the
  // world's X crossed with the normal gives.
  EXPECT_TRUE(eng::is_equal_approx(Weapon::_basis_from_normal({0, 1, 0})[0], Vector3(0, 0, 1)));
}

}  // namespace
