// The server bot's brain on the room's small arena built in code (a floor and one wall 3 m
// high across x = 0, z from -5 to 5), seeded: the ballistic solver, the spread, turning and the
// fire cone, reloading, target scores, the view, reactions, hits, the hop and slide curves and
// the throw as the slot shows it. The room is stepped without players, so its bots stand still
// and the bot under test thinks by hand after each step.

#include "scripts/net/net_bot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "scripts/net/net_grenade.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/tests/room_bench.h"

namespace {

using eng::Vector3;
using eng::test::RoomBench;
using Slot = NetRoom::Slot;
using Mode = NetBot::Mode;

// Every timed expectation here is counted in these steps, and tolerances such as 0.3 - 20 * STEP
// grow and shrink with it.
constexpr double STEP = RoomBench::STEP;
// Yaws of the four directions (yaw 0 looks along -z).
constexpr double FACING_MINUS_Z = 0.0;
// Yaw grows to the left: looking along +x from the origin gives atan2(-1, 0), which is -90
// degrees.
const double FACING_PLUS_X = -eng::PI / 2;

// Both differences are negated because yaw 0 looks along -z. A target 7.5 m to the left and 13 m
// ahead gives atan2(7.5, 13), about +30 degrees. Equal points give no meaningful direction.
double yaw_toward(const Vector3& from, const Vector3& to) {
  return std::atan2(-(to.x - from.x), -(to.z - from.z));
}

// The fixture room with a brain for every bot; only the listed fighters stay alive.
struct BotBench {
  // The bench has to be declared before the reference below it, since members are initialised in
  // this order and `room` binds to what the bench holds.
  RoomBench b;
  NetRoom& room = *b.room;

  explicit BotBench(std::uint64_t seed = 7) : b(eng::test::ROOM_FIXTURE, seed) {
    for (Slot& s : room.slots) s.bot = eng::make_ref<NetBot>(room, s.index);
  }
  // The cast is unchecked. It holds because the constructor gives each slot a NetBot; for a slot
  // whose brain is gone this would dereference null, which is why stand() tests the pointer first.
  NetBot& bot(int slot) { return static_cast<NetBot&>(*b.slot(slot).bot); }
  Slot& slot(int index) { return b.slot(index); }

  // The slot and its pawn each carry an alive flag, and both are set together so that they agree.
  // The respawn time of 1e9 lies far beyond any test's clock, so a fighter taken out here does not
  // come back halfway through and become a target.
  void keep_alive(std::initializer_list<int> keep) {
    for (Slot& s : room.slots) {
      const bool kept = std::find(keep.begin(), keep.end(), s.index) != keep.end();
      s.alive = kept;
      s.pawn->set_alive(kept);
      s.respawn_at = 1e9;
    }
  }
  // Puts a fighter at `feet` facing `yaw`; a bot's brain starts afresh there.
  NetBot* stand(int index, const Vector3& feet, double yaw = 0.0) {
    Slot& s = slot(index);
    b.place(s, feet);
    s.yaw = yaw;
    if (!s.bot) return nullptr;
    // The reset comes last, when the slot already has its new place and yaw. It touches this
    // slot's brain alone: moving slot 5 leaves what slot 0's bot remembers of it, which the tests
    // of lost and regained targets rely on.
    bot(index).reset();
    return &bot(index);
  }
  // One room step (grenades fly, time passes), then one step of the bot's thinking.
  void think(NetBot& brain, int steps = 1) {
    // The room goes first, so the brain decides on the time and positions after the step. A
    // grenade released by the brain therefore has not flown yet when the test looks at it.
    for (int i = 0; i < steps; ++i) {
      b.steps(1);
      brain.think(STEP);
    }
  }
  // The bot looks now, in one step of its thinking.
  void look(NetBot& brain) {
    // Clearing the timer makes the next look due at once. The room is not stepped, so its clock
    // stands still and a time set by hand stays exact, but the brain does spend one STEP of its
    // own timers.
    brain.sight.look_left = 0.0;
    brain.think(STEP);
  }
};

// --- Grenade ballistics --------------------------------------------------------------------

TEST(NetBotThrows, TheSolverMeetsItsPointWithinTheFuseAndRefusesWhatItCannot) {
  BotBench w;
  w.keep_alive({0});
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  // The feet are read back from the pawn, so the cases are measured from where the bot really
  // stands after being placed.
  const Vector3 feet = w.slot(0).pawn->get_global_position();
  struct SolveCase {
    const char* what;
    float ahead, up;
    bool lob;
    std::optional<double> speed;  // none: refused
    double angle_min, angle_max;  // degrees above the horizon
  };
  const SolveCase cases[] = {
      {"direct, 26 m ahead and 6 m up: capped at 20 m/s, the flatter arc", 26, 6, false, 20.0, 34.0,
       36.0},
      {"direct, 12 m on one floor: 32 degrees", 12, 0, false, std::nullopt, 31.99, 32.01},
      {"lob, 20 m on one floor: 45 degrees", 20, 0, true, std::nullopt, 44.99, 45.01},
      {"lob, 24 m on one floor: flies longer than 1.8 s", 24, 0, true, std::nullopt, 0, 0},
      {"too near: under 2 m once cut", 2, 0, false, std::nullopt, 0, 0},
      {"40 m up: no arc reaches", 10, 40, false, std::nullopt, 0, 0},
  };
  for (const SolveCase& c : cases) {
    // Ahead is along -z, the way the bot faces. With the feet at (10, 0, 30), the case 26 m ahead
    // and 6 m up aims at (10, 6, 4).
    const Vector3 point = feet + Vector3(0.0f, c.up, -c.ahead);
    const auto solution = bot.solve_throw(point, c.lob);
    // An angle_max of zero marks a refusal. An empty speed alone does not: the 12 m direct case
    // and the 20 m lob leave it empty too, and there it just means that the speed is not compared.
    const bool refused = c.angle_max == 0.0;
    ASSERT_EQ(solution.has_value(), !refused) << c.what;
    if (refused) continue;
    const Vector3 v = solution->velocity;
    const double speed = glm::length(v);
    const double across = std::hypot(v.x, v.z);
    const double angle = eng::rad_to_deg(std::atan2(v.y, across));
    EXPECT_GE(angle, c.angle_min) << c.what;
    EXPECT_LE(angle, c.angle_max) << c.what;
    if (c.speed) {
      EXPECT_NEAR(speed, *c.speed, 1e-3) << c.what;
    }
    // The flag follows from the speed alone: exactly 12 m/s would still be a short throw, and the
    // capped 20 m/s one is long.
    EXPECT_EQ(solution->long_throw, speed > 12.0) << c.what;
    // It flies toward the point, and (aimed at 0.86 of the way, 0.1 m high) comes down there
    // before the fuse runs out.
    const Vector3 start = bot.hand_point();
    const Vector3 along = glm::normalize(Vector3(point.x - start.x, 0.0f, point.z - start.z));
    EXPECT_NEAR(glm::dot(glm::normalize(Vector3(v.x, 0.0f, v.z)), along), 1.0, 1e-5) << c.what;
    // The same cut explains the near refusal in the table: 0.86 × 2 m is 1.72 m measured from the
    // feet, which is under the 2 m minimum.
    const double dx = 0.86 * std::hypot(point.x - start.x, point.z - start.z);
    // Nothing slows the grenade sideways in this model, so the flight time is the distance over
    // the constant horizontal speed. That time then goes into the height formula below.
    const double t = dx / across;
    EXPECT_LE(t, 1.8) << c.what;
    const double height = start.y + v.y * t - 0.5 * NetProtocol::GRENADE_GRAVITY * t * t;
    EXPECT_NEAR(height, point.y + 0.1, 1e-3) << c.what;
  }
}

TEST(NetBotThrows, AWallInTheFirstTwoMetresRefusesTheThrow) {
  BotBench w;
  w.keep_alive({0});
  // 1.5 m before the wall's face, looking across it; the way back is open.
  NetBot& bot = *w.stand(0, {-2.0f, 0.0f, 0.0f}, FACING_PLUS_X);
  // Both arcs are tried because a lob leaves more steeply than a direct throw, and neither may
  // pass the check near the hand. A refused try_throw must also change nothing, which the two
  // checks after the loop confirm.
  for (const bool lob : {false, true}) {
    EXPECT_FALSE(bot.solve_throw({12.0f, 0.0f, 0.0f}, lob)) << "over the wall, lob " << lob;
    EXPECT_FALSE(bot.try_throw({12.0f, 0.0f, 0.0f}, lob));
  }
  EXPECT_FALSE(bot.is_throwing());
  EXPECT_EQ(w.slot(0).grenades, 1) << "no grenade spent on a refused throw";
  // The spot is the same and so is the distance: from x = -2 both 12 and -16 are 14 m away. Reach
  // therefore cannot be the cause of the refusals above, and the wall is what makes the
  // difference.
  w.stand(0, {-2.0f, 0.0f, 0.0f}, -FACING_PLUS_X);
  EXPECT_TRUE(bot.solve_throw({-16.0f, 0.0f, 0.0f}, false)) << "away from the wall";
}

// The slot while a bot throws, every step: the weapon, the phase and the long-throw flag.
struct ThrowRecord {
  double t;
  int weapon, phase;
  bool long_throw;
  std::size_t grenades_live;
};

TEST(NetBotThrows, TheSlotShowsTheGrenadeThroughTheThrowsPhasesUntilItIsOver) {
  BotBench w;
  w.keep_alive({0});
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  Slot& self = w.slot(0);
  self.primary = NetProtocol::WEAPON_SHOTGUN;
  const Vector3 feet = self.pawn->get_global_position();
  const Vector3 far = feet + Vector3(0.0f, 0.0f, -18.0f);
  ASSERT_TRUE(bot.try_throw(far, /*lob=*/false));
  // The grenade is taken from the slot as the throw starts, not at the release 1.135 s later.
  EXPECT_EQ(self.grenades, 0);

  std::vector<ThrowRecord> seen;
  std::optional<Vector3> released_velocity;
  std::optional<NetBot::ThrowSolution> solved;
  // The run has to pass 1.86 s, so that the return to the shotgun is recorded, and has to end
  // while the grenade is still live, because one is expected in each step after the release.
  for (int i = 1; i <= 130; ++i) {
    w.think(bot);
    const std::vector<NetGrenade*> live = w.room.live_grenades();
    if (!live.empty() && !released_velocity) {
      released_velocity = live.front()->velocity;
      // Solved in the very step of the release, from where the hand is now. The comparison further
      // down shows that the bot throws with a solution for this moment and not with one kept from
      // the start.
      solved = bot.solve_throw(far, false);
      EXPECT_EQ(live.front()->thrower_slot, 0);
      EXPECT_LT(glm::distance(live.front()->get_global_position(), bot.hand_point()), 1e-4f)
          << "from the hand";
    }
    seen.push_back({i * STEP, self.weapon, self.grenade_phase, self.long_throw, live.size()});
  }
  // Steps that end within a hair of a boundary may show either side of it.
  const auto at_boundary = [](double t) {
    return std::any_of(NetBot::THROW_TIMELINE.begin(), NetBot::THROW_TIMELINE.end(),
                       [t](const NetBot::ThrowStage& s) { return std::abs(t - s.from) < 1e-6; });
  };
  for (const ThrowRecord& r : seen) {
    if (at_boundary(r.t)) continue;
    if (r.t < 1.86) {
      EXPECT_EQ(r.weapon, NetProtocol::WEAPON_GRENADE) << r.t;
      // This compares the slot with the bot's own timeline. The timeline itself is pinned to
      // literal times after the loop, so a wrong table cannot pass by agreeing with itself.
      EXPECT_EQ(r.phase, NetBot::throw_phase_at(r.t)) << r.t;
    } else {
      EXPECT_EQ(r.weapon, NetProtocol::WEAPON_SHOTGUN) << "its gun again at " << r.t;
      EXPECT_EQ(r.phase, GrenadeThrowState::IDLE) << r.t;
    }
    EXPECT_EQ(r.grenades_live, r.t >= NetBot::THROW_RELEASE_AT ? 1u : 0u) << r.t;
    EXPECT_TRUE(r.long_throw) << "the first throw shows long; 18 m needs a long one";
  }
  struct PhaseAt {
    double t;
    GrenadeThrowState::Phase phase;
  };
  // A stage begins exactly at its time: 0.29 is still DRAW and 0.3 is already PULL. The release at
  // 1.135 s falls inside SWING, which lasts from 1.06 to 1.46.
  for (const PhaseAt& p : {PhaseAt{0.0, GrenadeThrowState::DRAW},
                           {0.29, GrenadeThrowState::DRAW},
                           {0.3, GrenadeThrowState::PULL},
                           {0.64, GrenadeThrowState::WINDUP},
                           {0.94, GrenadeThrowState::COCKED},
                           {1.06, GrenadeThrowState::SWING},
                           {1.45, GrenadeThrowState::SWING},
                           {1.46, GrenadeThrowState::HIDDEN},
                           {1.86, GrenadeThrowState::IDLE}})
    EXPECT_EQ(NetBot::throw_phase_at(p.t), p.phase) << p.t;
  EXPECT_NEAR(NetBot::THROW_RELEASE_AT, 1.135, 1e-6);
  ASSERT_TRUE(released_velocity);
  ASSERT_TRUE(solved);
  EXPECT_LT(glm::distance(*released_velocity, solved->velocity), 1e-4f) << "solved again";
  // The timer has already run down in the steps recorded after the throw's end, so up to 20 steps
  // are allowed off the 0.3 s.
  EXPECT_GE(bot.firing.shot_timer, 0.3 - 20 * STEP) << "the first shot after it waits";
  EXPECT_FALSE(bot.try_throw(far, false)) << "one grenade a life";

  // A short throw shows as one from its release on.
  self.grenades = 1;
  // The loop below waits for the bot's own release flag, because the grenade of the first throw
  // may still be among the live ones. If the throw ended without a release, is_throwing() would
  // stop the loop.
  ASSERT_TRUE(bot.try_throw(feet + Vector3(0.0f, 0.0f, -10.0f), false));
  while (bot.is_throwing() && !bot.grenade.released) w.think(bot);
  EXPECT_FALSE(self.long_throw);
}

TEST(NetBotThrows, ASolutionLostBeforeTheReleaseThrowsAtSixteenMetresASecondAnyway) {
  BotBench w;
  w.keep_alive({0});
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  const Vector3 feet = w.slot(0).pawn->get_global_position();
  ASSERT_TRUE(bot.try_throw(feet + Vector3(0.0f, 0.0f, -15.0f), false));
  w.think(bot, 30);
  // The change has to come after try_throw, which would refuse such a point, and before the
  // release, when the bot solves again. The new target is about 70.7 m away on the flat.
  bot.grenade.target = feet + Vector3(-50.0f, 0.0f, -50.0f);  // out of any arc's reach now
  ASSERT_FALSE(bot.solve_throw(bot.grenade.target, false));
  while (w.room.live_grenades().empty() && bot.is_throwing()) w.think(bot);
  ASSERT_EQ(w.room.live_grenades().size(), 1u);
  const Vector3 v = w.room.live_grenades().front()->velocity;
  // The fallback has a fixed speed and a fixed elevation of 0.6 rad, about 34 degrees, so it rises
  // at 16 × sin 0.6, near 9 m/s, and covers about 13.2 m/s across. Only its heading comes from the
  // target.
  EXPECT_NEAR(glm::length(v), 16.0, 1e-4);
  EXPECT_NEAR(std::atan2(v.y, std::hypot(v.x, v.z)), 0.6, 1e-5);
  // The target lies equally far along -x and -z from the feet, while the throw starts at the hand.
  // The 0.02 rad allows for that small offset.
  EXPECT_NEAR(std::atan2(v.x, v.z), std::atan2(-1.0, -1.0), 0.02) << "toward the kept target";
  EXPECT_TRUE(w.slot(0).long_throw);
}

// --- Aim -------------------------------------------------------------------------------

TEST(NetBotAim, TheSpreadGrowsWithDistanceSpeedAndTheBurstAndByStance) {
  BotBench w;
  w.keep_alive({0, 5});
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  Slot& self = w.slot(0);
  self.primary = NetProtocol::WEAPON_RIFLE;
  // Accuracy differs from bot to bot and divides the whole spread, so each expected value is
  // divided by it too and the test does not depend on the seed. A higher accuracy means a tighter
  // spread.
  const double acc = bot.accuracy;
  EXPECT_GE(acc, 0.85);
  EXPECT_LE(acc, 1.15);
  // The arguments are the distance, the target's speed and the shots already fired in the burst.
  // At 20 m the base is 2.2 + 1.8 = 4 degrees; the speed and burst terms are added to that before
  // any factor.
  EXPECT_NEAR(bot.spread(20.0, 0.0, 0), 4.0 / acc, 1e-9) << "2.2 + 0.09 × 20";
  EXPECT_NEAR(bot.spread(20.0, 0.0, 4), 5.6 / acc, 1e-9) << "the fifth shot, + 4 × 0.4";
  EXPECT_NEAR(bot.spread(20.0, 4.0, 0), 5.4 / acc, 1e-9) << "+ 0.35 per m/s";
  // From here on each factor is tried alone and undone before the next, since they multiply the
  // whole sum: crouching turns 4 degrees into 3.2, a hop into 7.2.
  self.pawn->set_crouched(true);
  EXPECT_NEAR(bot.spread(20.0, 0.0, 0), 0.8 * 4.0 / acc, 1e-9) << "crouched";
  self.pawn->set_crouched(false);
  self.pawn->set_hop(0.3f);
  EXPECT_NEAR(bot.spread(20.0, 0.0, 0), 1.8 * 4.0 / acc, 1e-9) << "in a hop";
  self.pawn->set_hop(0.04f);
  EXPECT_NEAR(bot.spread(20.0, 0.0, 0), 4.0 / acc, 1e-9) << "a hop below 5 cm does not count";
  self.pawn->set_hop(0.0f);
  self.primary = NetProtocol::WEAPON_PISTOL;
  EXPECT_NEAR(bot.spread(20.0, 0.0, 0), 0.75 * 4.0 / acc, 1e-9) << "the pistol's factor";
  // The rifle has to be back before the next part, where a rifle bot is expected to chase.
  self.primary = NetProtocol::WEAPON_RIFLE;

  // A target 30 m ahead is chased by a rifle bot, and the spread of a chase is 1.6 times.
  w.stand(5, {10.0f, 0.0f, 0.0f});
  w.look(bot);
  // The values above were taken with no target. The chase factor comes from the mode, so the mode
  // has to be certain before the spread is compared: 1.6 × 4 is 6.4 degrees before accuracy.
  ASSERT_EQ(bot.target(), 5);
  ASSERT_EQ(bot.mode(), Mode::CHASE);
  EXPECT_NEAR(bot.spread(20.0, 0.0, 0), 1.6 * 4.0 / acc, 1e-9);
}

TEST(NetBotAim, APlayerReportingAnAbsurdSpeedLeavesTheSpreadFiniteAndSmall) {
  BotBench w;
  const RoomBench::Player p = w.b.connect();
  Slot& human = w.b.join(p);
  Slot& self = w.b.enemy_of(human);
  w.keep_alive({self.index, human.index});
  self.primary = NetProtocol::WEAPON_RIFLE;
  NetBot& bot = *w.stand(self.index, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  const Vector3 at{10.0f, 0.0f, 10.0f};
  w.b.place(human, at);
  w.b.steps(5);
  // The velocity goes in through the same packed state that a client sends. A component of 1e30 is
  // a valid float, but its square is too large for one and becomes infinity, which would carry on
  // into the spread.
  w.room.apply_state(p.peer,
                     NetProtocol::pack_state(1.0, at, {1e30f, 0.0f, -1e30f}, 0.0, 0.0,
                                             NetProtocol::F_ALIVE, NetProtocol::pack_action(0)));
  w.look(bot);
  ASSERT_EQ(bot.target(), human.index);
  // The speed is read from the slot, as the room has stored it, and not from the numbers sent.
  const double speed = std::hypot(human.velocity.x, human.velocity.z);
  const double degrees = bot.spread(20.0, speed, 0);
  ASSERT_TRUE(std::isfinite(degrees));
  // At 14 m/s the sum is 2.2 + 1.8 + 4.9 = 8.9 degrees before accuracy. The lower limit that
  // follows makes sure that a large speed is cut down and not dropped to zero.
  EXPECT_LE(degrees, (2.2 + 0.09 * 20.0 + 0.35 * 14.0) / bot.accuracy + 1e-6)
      << "no faster than a player can run";
  EXPECT_GT(degrees, 4.0 / bot.accuracy) << "the reported speed still counts";
}

TEST(NetBotAim, TurnsAtALimitedRateAndFiresOnlyWithinTheCone) {
  // The turn is 9 times the angle left per second, capped at 7.5 rad/s. For 30 degrees (0.52 rad)
  // that is 4.7 rad/s, below the cap; for 150 degrees (2.62 rad) it would be 23.6, so the cap
  // decides.
  for (const double offset : {30.0, 150.0}) {
    BotBench w;
    w.keep_alive({0, 5});
    const Vector3 at{10.0f, 0.0f, 25.0f};
    w.slot(0).primary = NetProtocol::WEAPON_RIFLE;
    NetBot& bot = *w.stand(0, at, FACING_MINUS_Z);
    w.stand(5, at + Vector3(-7.5f, 0.0f, -13.0f));  // 15 m away, 30 degrees to the left
    const Vector3 target = w.slot(5).pawn->get_global_position();
    // Protection keeps the target alive under fire, so the fight lasts through all the steps
    // below.
    w.slot(5).protected_until = 1e9;
    // The bot sees it, reacts and fires its first shot.
    for (int i = 0; i < 120 && bot.firing.ammo == 30; ++i) w.think(bot);
    ASSERT_LT(bot.firing.ammo, 30) << "it fires once it has reacted";
    ASSERT_EQ(bot.target(), 5);

    // Turned away by `offset`, it turns back and holds its fire until within 10 degrees.
    const auto toward = [&] { return yaw_toward(w.slot(0).pawn->get_global_position(), target); };
    bot.firing.aim_yaw = eng::wrap_angle(toward() + eng::deg_to_rad(offset));
    // With no wait left between shots, the fire cone is what holds the bot back at first, not its
    // rate of fire.
    bot.firing.shot_timer = 0.0;
    int shots = 0;
    for (int i = 0; i < 90; ++i) {
      const double before = bot.firing.aim_yaw;
      const double left = std::abs(eng::angle_difference(before, toward()));
      const int ammo = bot.firing.ammo;
      w.think(bot);
      const double turned = std::abs(eng::angle_difference(before, bot.firing.aim_yaw));
      EXPECT_LE(turned, 7.5 * STEP + 1e-9) << offset << " step " << i;
      if (i == 0) {
        EXPECT_NEAR(turned, std::min(left * 9.0 * STEP, 7.5 * STEP), 0.01) << offset;
      }
      const double off_aim =
          eng::rad_to_deg(std::abs(eng::angle_difference(bot.firing.aim_yaw, toward())));
      // A shot shows as a drop in ammunition. A reload raises the count and so is not taken for
      // one. The half degree over the 10 covers the bearing being measured after the bot's own
      // step.
      if (bot.firing.ammo < ammo) {
        ++shots;
        EXPECT_LE(off_aim, 10.5) << "a shot off the cone at step " << i;
      }
    }
    EXPECT_GT(shots, 0) << "it fires again once it has turned";
    EXPECT_EQ(w.slot(0).yaw, bot.firing.aim_yaw) << "the slot shows the aim";
  }
}

TEST(NetBotAim, ReloadsBelowAThirdWithoutATargetAndOnlyWhenEmptyWithOne) {
  struct ReloadCase {
    int gun;
    bool target;
    int ammo;
    bool reloads;
  };
  // The limit is strict and applies without a target: gun 0 keeps 10 rounds and reloads at 9. With
  // a target a single round left is still kept for firing, and only zero starts a reload.
  const ReloadCase cases[] = {
      {0, false, 10, false}, {0, false, 9, true}, {0, true, 1, false},  {0, true, 0, true},
      {1, false, 2, false},  {1, false, 1, true}, {2, false, 1, false}, {2, false, 0, true},
      {2, true, 1, false},   {2, true, 0, true},
  };
  for (const ReloadCase& c : cases) {
    BotBench w;
    w.keep_alive({0, 5});
    w.slot(0).primary = c.gun;
    NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
    // The enemy stands 10 m away at a right angle to the view, outside what the bot sees by
    // itself. A target therefore comes only from the on_hit below, in the cases that ask for one.
    w.stand(5, {20.0f, 0.0f, 30.0f});
    if (c.target) bot.on_hit(5);
    bot.firing.ammo = c.ammo;
    w.think(bot);
    EXPECT_EQ(bot.firing.reloading, c.reloads) << "gun " << c.gun << " ammo " << c.ammo;
    EXPECT_EQ(w.slot(0).reloading, c.reloads);
    if (!c.reloads) continue;
    const double time = NetRoom::BOT_WEAPONS[static_cast<std::size_t>(c.gun)].reload;
    // One step has already gone by since the reload began. Two steps fewer than its length must
    // leave it running and three more must end it, which brackets the end without depending on how
    // the steps round.
    w.think(bot, static_cast<int>(std::floor(time / STEP)) - 2);
    EXPECT_TRUE(bot.firing.reloading) << "still at " << time - STEP;
    w.think(bot, 3);
    EXPECT_FALSE(bot.firing.reloading);
    EXPECT_EQ(bot.firing.ammo, NetRoom::BOT_WEAPONS[static_cast<std::size_t>(c.gun)].magazine);
  }
}

TEST(NetBotAim, AShotgunBotReloadsAfterItsTwoShots) {
  BotBench w;
  w.keep_alive({0, 5});
  w.slot(0).primary = NetProtocol::WEAPON_SHOTGUN;
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  w.stand(5, {10.0f, 0.0f, 22.0f});
  // A protected target survives both shots. If it died the bot would have no target, and an empty
  // gun in a fight is what this test is about.
  w.slot(5).protected_until = 1e9;
  for (int i = 0; i < 300 && !bot.firing.reloading; ++i) w.think(bot);
  EXPECT_TRUE(bot.firing.reloading);
  EXPECT_EQ(bot.firing.ammo, 0);
}

// --- Sight and targets -------------------------------------------------------------------

TEST(NetBotSight, SeesAheadWithinRangeNoticesNearOnesBehindAndAnAttackerForAWhile) {
  struct ViewCase {
    const char* what;
    Vector3 offset;                 // from the bot, which looks along -z
    std::optional<double> hit_ago;  // the enemy hit it this long before the look
    bool seen;
  };
  // Neighbouring cases enclose each limit: the half angle of view lies between 60 and 70 degrees,
  // the distance noticed behind between 6 and 10 m, and the alert after a hit between 1.4 and 1.6
  // s. The offsets at an angle are 10 m long: 8.66 to the side and 5 ahead make 60 degrees.
  const ViewCase cases[] = {
      {"10 m ahead", {0, 0, -10}, std::nullopt, true},
      {"10 m behind", {0, 0, 10}, std::nullopt, false},
      {"6 m behind", {0, 0, 6}, std::nullopt, true},
      {"10 m at 60 degrees", {-8.66f, 0, -5}, std::nullopt, true},
      {"10 m at 70 degrees", {-9.4f, 0, -3.42f}, std::nullopt, false},
      {"75 m ahead, out of range", {0, 0, -75}, std::nullopt, false},
      {"10 m behind, just hit by it", {0, 0, 10}, 0.0, true},
      {"10 m behind, hit 1.4 s ago", {0, 0, 10}, 1.4, true},
      {"10 m behind, hit 1.6 s ago", {0, 0, 10}, 1.6, false},
  };
  for (const ViewCase& c : cases) {
    BotBench w;
    w.keep_alive({0, 5});
    NetBot& bot = *w.stand(0, {10.0f, 0.0f, 38.0f}, FACING_MINUS_Z);
    w.stand(5, w.slot(0).pawn->get_global_position() + c.offset);
    if (c.hit_ago) {
      bot.on_hit(5);
      EXPECT_EQ(bot.target(), 5) << c.what;
      EXPECT_EQ(bot.mode(), Mode::SEARCH) << "a roaming bot searches for its attacker";
      // The clock is moved by hand instead of stepping, so the bot has no chance to turn toward
      // its attacker or look around in the meantime.
      w.room.time += *c.hit_ago;
      bot.firing.aim_yaw = FACING_MINUS_Z;  // still looking away
    }
    w.look(bot);
    EXPECT_EQ(bot.sight.target_visible, c.seen) << c.what;
    // A hit gives the bot its target even when the look then finds nothing, so the case 1.6 s
    // after the hit keeps target 5 while it is not visible.
    EXPECT_EQ(bot.target(), c.seen || c.hit_ago ? 5 : -1) << c.what;
  }

  // At 6 m straight ahead both the view and the near distance would let the bot notice the enemy,
  // so only the wall between them can explain the missing target.
  BotBench w;
  w.keep_alive({0, 5});
  NetBot& bot = *w.stand(0, {-3.0f, 0.0f, 0.0f}, FACING_PLUS_X);
  w.stand(5, {3.0f, 0.0f, 0.0f});
  w.look(bot);
  EXPECT_EQ(bot.target(), -1) << "6 m ahead but behind the wall";
}

TEST(NetBotSight, TheCurrentTargetCountsAtLittleMoreThanHalfItsDistance) {
  struct ScoreCase {
    float target_distance;  // the current target, straight ahead
    int chosen;             // with another enemy 20 m ahead-left
  };
  // The lowest score wins. The current target at 30 m counts as 16.5 and is kept against 20; at 40
  // m it counts as 22 and loses. The other enemy is 6 m to the side and 19.08 m ahead, which makes
  // 20 m.
  for (const ScoreCase c : {ScoreCase{30.0f, 5}, ScoreCase{40.0f, 6}}) {
    BotBench w;
    w.keep_alive({0, 5, 6});
    NetBot& bot = *w.stand(0, {10.0f, 0.0f, 36.0f}, FACING_MINUS_Z);
    w.stand(5, {10.0f, 0.0f, 36.0f - c.target_distance});
    w.stand(6, {4.0f, 0.0f, 36.0f - 19.08f});
    // The hit makes slot 5 the current target without a look, so the look that follows is the
    // first to weigh the two enemies.
    bot.on_hit(5);
    w.look(bot);
    EXPECT_EQ(bot.target(), c.chosen) << c.target_distance << " × 0.55 against 20";
  }
  BotBench w;
  w.keep_alive({0, 5, 6});
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 36.0f}, FACING_MINUS_Z);
  w.stand(5, {10.0f, 0.0f, 6.0f});
  w.stand(6, {4.0f, 0.0f, 36.0f - 19.08f});
  w.look(bot);
  EXPECT_EQ(bot.target(), 6) << "without a target the nearest";
}

TEST(NetBotSight, ATargetSeenAgainIsAnsweredSoonerAfterASecondThanAfterThree) {
  struct AgainCase {
    double hidden;
    double min, max;
  };
  // After a short absence the reaction is drawn from its own range, 0.15 to 0.3 s. After a long
  // one it is 0.7 of a full reaction of 0.55 to 0.95 s, which gives 0.385 to 0.665 s.
  for (const AgainCase c : {AgainCase{1.0, 0.15, 0.3}, AgainCase{3.0, 0.7 * 0.55, 0.7 * 0.95}}) {
    double least = 1e9, most = 0.0;
    for (int trial = 0; trial < 20; ++trial) {
      // Each trial has its own seed, since one seed would repeat the same draw twenty times and
      // the spread between least and most would be zero.
      BotBench w(100 + static_cast<std::uint64_t>(trial));
      w.keep_alive({0, 5});
      NetBot& bot = *w.stand(0, {-10.0f, 0.0f, 0.0f}, FACING_PLUS_X);
      // The line of sight from z = 0 to z = 12 crosses x = 0 at z = 6, one metre past the wall's
      // end at z = 5. With the enemy at z = 0 it runs into the wall instead.
      w.stand(5, {10.0f, 0.0f, 12.0f});
      w.look(bot);
      ASSERT_TRUE(bot.sight.target_visible);
      ASSERT_GE(bot.firing.reaction_left, 0.55 - STEP) << "a new target: a full reaction";
      w.stand(5, {10.0f, 0.0f, 0.0f});  // behind the wall
      w.look(bot);
      ASSERT_FALSE(bot.sight.target_visible);
      ASSERT_EQ(bot.mode(), Mode::SEARCH);
      // Moving only the clock keeps the bot in its search with the same target. Thinking through
      // these seconds could let it walk into view or give up.
      w.room.time += c.hidden;
      w.stand(5, {10.0f, 0.0f, 12.0f});
      w.look(bot);
      ASSERT_TRUE(bot.sight.target_visible);
      ASSERT_EQ(bot.target(), 5);
      const double reaction = bot.firing.reaction_left + STEP;  // the step's own share spent
      least = std::min(least, reaction);
      most = std::max(most, reaction);
    }
    EXPECT_GE(least, c.min - 1e-9) << c.hidden << " s out of sight";
    EXPECT_LE(most, c.max + 1e-9) << c.hidden << " s out of sight";
    EXPECT_GT(most - least, 0.3 * (c.max - c.min)) << "drawn, not fixed";
  }
}

TEST(NetBotSight, HitsFromEnemiesAlertItAndOthersAreIgnored) {
  BotBench w;
  w.keep_alive({0, 1, 5, 6});
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  w.stand(1, {2.0f, 0.0f, 30.0f});
  w.stand(5, {10.0f, 0.0f, 38.0f});
  w.stand(6, {10.0f, 0.0f, 10.0f});
  // In order: nobody, the bot itself, a fighter of its own team and a number past the ten slots.
  // None of them may set a target or raise the alert, whose negative time stands for never.
  for (const int ignored : {-1, 0, 1, 12}) {
    bot.on_hit(ignored);
    EXPECT_EQ(bot.target(), -1) << ignored;
    EXPECT_LT(bot.sight.alerted_until, 0.0) << ignored;
  }
  w.slot(6).alive = false;
  bot.on_hit(6);
  EXPECT_EQ(bot.target(), -1) << "a dead attacker";
  w.slot(6).alive = true;

  bot.on_hit(5);
  EXPECT_EQ(bot.target(), 5);
  EXPECT_EQ(bot.mode(), Mode::SEARCH);
  // No step has been thought since the hit, so the drawn reaction of 0.25 to 0.45 s is compared as
  // it is, without adding a STEP back.
  EXPECT_LE(bot.firing.reaction_left, 0.45);
  EXPECT_GE(bot.firing.reaction_left, 0.25);
  EXPECT_NEAR(bot.sight.alerted_until, w.room.time + 1.5, 1e-9);
  EXPECT_TRUE(bot.is_fighting());
  w.look(bot);
  ASSERT_TRUE(bot.sight.target_visible) << "8 m behind, alerted";
  bot.on_hit(6);
  EXPECT_EQ(bot.target(), 5) << "it keeps the target it sees";

  bot.on_target_lost();
  EXPECT_EQ(bot.target(), -1);
  EXPECT_EQ(bot.mode(), Mode::ROAM);
  EXPECT_FALSE(bot.is_fighting());
  EXPECT_FALSE(w.slot(0).pawn->is_crouched());
}

TEST(NetBotSight, TheTargetsDeathSendsItRoamingOnTheSameStep) {
  BotBench w;
  w.keep_alive({0, 5});
  w.slot(0).primary = NetProtocol::WEAPON_RIFLE;
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  w.stand(5, {10.0f, 0.0f, 15.0f});
  w.look(bot);
  ASSERT_EQ(bot.mode(), Mode::FIGHT);
  w.b.unprotect();
  // The bot does not think between this call and the checks, so the change of target and mode can
  // only come from the room telling it.
  w.room.damage(5, -1, 500.0, false, 0, Vector3(0.0f));
  EXPECT_FALSE(w.slot(5).alive);
  EXPECT_EQ(bot.target(), -1) << "the room tells it at once";
  EXPECT_EQ(bot.mode(), Mode::ROAM);

  // A target that just stops living is dropped by the bot's own step too.
  w.stand(5, {10.0f, 0.0f, 15.0f});
  w.slot(5).alive = true;
  w.slot(5).pawn->set_alive(true);
  w.look(bot);
  ASSERT_EQ(bot.target(), 5);
  // Clearing the flag directly goes around the room's damage, so nobody tells the bot. It has to
  // notice in its own next step, and that one step must also give it a goal and move it.
  w.slot(5).alive = false;
  const Vector3 before = w.slot(0).pawn->get_global_position();
  bot.think(STEP);
  EXPECT_EQ(bot.target(), -1);
  EXPECT_EQ(bot.mode(), Mode::ROAM);
  EXPECT_TRUE(bot.move.goal) << "and takes a roam goal";
  EXPECT_GT(glm::distance(w.slot(0).pawn->get_global_position(), before), 0.0f) << "and moves";
}

// --- Hops and slides ---------------------------------------------------------------------

TEST(NetBotMoves, TheHopArcAndTheSlideSpeedCurve) {
  struct Point {
    double at, value;
  };
  // The arc is a parabola over 0.55 s with its top of 0.5 m at 0.275 s. A quarter of the way in it
  // is 4 × 0.5 × 0.25 × 0.75 = 0.375 m, and past the end it stays at 0.
  for (const Point p :
       {Point{0.0, 0.0}, {0.1375, 0.375}, {0.275, 0.5}, {0.4125, 0.375}, {0.55, 0.0}, {0.7, 0.0}})
    EXPECT_NEAR(NetBot::hop_lift(p.at), p.value, 1e-12) << "hop at " << p.at;
  // The speed falls from 9.5 to 3 m/s as 3 + 6.5 × (left / 0.7)^1.6, so half the time left gives
  // about 5.1 m/s. The share is held between 0 and 1; a negative one raised to 1.6 would not be a
  // number.
  for (const Point p : {Point{0.7, 9.5},
                        {0.35, 3.0 + 6.5 * std::pow(0.5, 1.6)},
                        {0.0, 3.0},
                        {1.0, 9.5},
                        {-0.1, 3.0}})
    EXPECT_NEAR(NetBot::slide_speed(p.at), p.value, 1e-12) << "slide with " << p.at << " left";
}

TEST(NetBotMoves, ASlideRunningWhenAFightBeginsEndsAndTheBotFires) {
  BotBench w;
  w.keep_alive({0, 5});
  w.slot(0).primary = NetProtocol::WEAPON_RIFLE;
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  w.stand(5, {10.0f, 0.0f, 15.0f});
  w.slot(5).protected_until = 1e9;
  // The slide is set up by hand as if it had begun before the enemy came into view, with its full
  // time left and the crouch that goes with it.
  bot.move.slide_left = NetBot::SLIDE_TIME;
  w.slot(0).pawn->set_crouched(true);
  w.look(bot);
  ASSERT_EQ(bot.mode(), Mode::FIGHT);
  ASSERT_TRUE(w.slot(0).sliding);
  // The cast drops any fraction of a step, and the extra step makes sure that the slide's time has
  // fully run out. The cool-down may already have lost up to two steps when it is checked.
  w.think(bot, static_cast<int>(NetBot::SLIDE_TIME / STEP) + 1);
  EXPECT_FALSE(bot.is_sliding()) << "the slide ends in a fight too";
  EXPECT_FALSE(w.slot(0).sliding);
  EXPECT_GE(bot.move.slide_cooldown, 3.0 - 2 * STEP) << "and its cool-down begins";
  w.think(bot, 120);
  EXPECT_LT(bot.firing.ammo, 30) << "a bot that slid into a fight shoots";
}

TEST(NetBotMoves, AFightingBotHopsNowAndThenAndTheSlotShowsItInTheAir) {
  BotBench w;
  w.keep_alive({0, 5});
  w.slot(0).primary = NetProtocol::WEAPON_RIFLE;
  NetBot& bot = *w.stand(0, {10.0f, 0.0f, 30.0f}, FACING_MINUS_Z);
  w.stand(5, {10.0f, 0.0f, 15.0f});
  w.slot(5).protected_until = 1e9;
  int hops = 0;
  float highest = 0.0f;
  bool was_hopping = false;
  // At sixty steps a second this is three minutes. A pause averages 4.25 s and the tries about 10
  // s more until one succeeds, so some 12 or 13 hops are likely; the limits of 4 and 40 leave
  // ample room for chance.
  for (int i = 0; i < 3 * 60 * 60; ++i) {
    w.think(bot);
    if (bot.is_hopping() && !was_hopping) ++hops;
    was_hopping = bot.is_hopping();
    highest = std::max(highest, w.slot(0).pawn->get_hop());
    // The slot counts as in the air from 1 cm up, a lower limit than the 5 cm from which a hop
    // widens the spread.
    EXPECT_EQ(w.slot(0).air, w.slot(0).pawn->get_hop() > 0.01f);
  }
  ASSERT_EQ(bot.mode(), Mode::FIGHT);
  EXPECT_GE(hops, 4) << "one try a second after a pause of 2.5 to 6 s, one in ten hops";
  EXPECT_LE(hops, 40);
  EXPECT_NEAR(highest, 0.5f, 0.01f);
}

}  // namespace
