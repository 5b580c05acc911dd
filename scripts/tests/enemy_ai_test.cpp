// The robot's brain in small worlds with the real player and the real robot scene: the
// shooting tokens through every way out, the punch, robots without navigation, sight lost
// and regained, the target switched off, and the free push of a stranded robot and of one held
// against a wall by another in its way.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "scripts/enemy_bolt.h"
#include "scripts/tests/enemy_world.h"

namespace {

constexpr float PI_F = static_cast<float>(eng::PI);

// Robots whose brains take every draw from `seed` and need exactly 2.5 s of sight per bolt.
std::function<void(Enemy&)> steady_robot(std::uint64_t seed) {
  return [seed](Enemy& robot) {
    auto* ai = robot.get_node_as<EnemyAI>("AI");
    ai->get_random().set_seed(seed);
    ai->sight_time_jitter = 0.0f;
  };
}

EnemyAI* ai_of(Enemy* robot) { return robot ? robot->get_node_as<EnemyAI>("AI") : nullptr; }

// Every brain ever made in a test, alive or not.
class TokenWatch {
 public:
  void add(EnemyAI* ai) { _ais.emplace_back(ai); }
  // The count equals the live holders and never exceeds two.
  void check(const char* when) {
    int holders = 0;
    for (const eng::Weak<EnemyAI>& ai : _ais)
      if (ai && ai->holds_token()) ++holders;
    EXPECT_EQ(EnemyAI::get_token_count(), holders) << when;
    EXPECT_LE(holders, 2) << when;
    ++checks;
  }
  std::vector<EnemyAI*> live() const {
    std::vector<EnemyAI*> out;
    for (const eng::Weak<EnemyAI>& ai : _ais)
      if (ai) out.push_back(ai.get());
    return out;
  }
  int checks = 0;

 private:
  std::vector<eng::Weak<EnemyAI>> _ais;
};

// A robot world: a floor, the player at the origin (hits shake him but take no health), and
// no navigation mesh, so robots stand where they are put.
struct RobotYard {
  EnemyWorld world;
  Player* player = nullptr;
  TokenWatch tokens;

  RobotYard() {
    world.add_box({0, -0.5f, 0}, {60, 1, 60});
    player = world.spawn_player({0, 0, 0});
    player->invulnerable = true;
    world.step();
  }
  Enemy* robot(const eng::Vector3& at, std::uint64_t seed,
               const std::function<void(Enemy&)>& also = {}) {
    Enemy* r = world.add_robot(at, player, PI_F, [&](Enemy& e) {
      steady_robot(seed)(e);
      if (also) also(e);
    });
    tokens.add(ai_of(r));
    return r;
  }
  // Steps, checking the tokens after every frame, until `done` or `seconds` pass.
  bool run_until(const std::function<bool()>& done, double seconds, const char* what) {
    const int frames = static_cast<int>(seconds * 60.0 + 0.5);
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      world.step();
      tokens.check(what);
    }
    return done();
  }
  // The first live brain that starts a charge from now on.
  EnemyAI* charging(double seconds, const char* what) {
    std::vector<std::pair<eng::Weak<EnemyAI>, EnemyAI::State>> before;
    for (EnemyAI* ai : tokens.live()) before.emplace_back(ai, ai->state);
    EnemyAI* found = nullptr;
    run_until(
        [&] {
          for (EnemyAI* ai : tokens.live()) {
            EnemyAI::State was = EnemyAI::State::WAKING;
            for (const auto& [seen, state] : before)
              if (seen == ai) was = state;
            if (ai->state == EnemyAI::State::CHARGE && was != EnemyAI::State::CHARGE &&
                ai->get_held_bolt())
              found = ai;
          }
          before.clear();
          for (EnemyAI* ai : tokens.live()) before.emplace_back(ai, ai->state);
          return found != nullptr;
        },
        seconds, what);
    return found;
  }
};

TEST(RobotTokens, ThreeRobotsShareTwoTokensThroughEveryWayOut) {
  RobotYard yard;
  // Charges long enough that sight, sensed every 0.15 s, is lost 0.5 s before one ends.
  const auto long_charge = [](Enemy& e) { e.get_node_as<EnemyAI>("AI")->charge_time = 1.2f; };
  Enemy* a = yard.robot({-3, 0, -10}, 1, long_charge);
  Enemy* b = yard.robot({0, 0, -10}, 2, long_charge);
  Enemy* c = yard.robot({3, 0, -10}, 3, long_charge);
  const std::vector<EnemyAI*> three{ai_of(a), ai_of(b), ai_of(c)};

  // Two charge; the third keeps chasing.
  ASSERT_TRUE(yard.run_until([] { return EnemyAI::get_token_count() == 2; }, 6.0, "first charges"));
  EnemyAI* waiting = nullptr;
  for (EnemyAI* ai : three)
    if (!ai->holds_token()) waiting = ai;
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->state, EnemyAI::State::CHASE);
  yard.run_until([] { return false; }, 0.2, "both charging");
  EXPECT_FALSE(waiting->holds_token());

  // Launch: the thrower gives its token back and the third takes it within a step.
  EnemyAI* thrower = nullptr;
  ASSERT_TRUE(yard.run_until(
      [&] {
        for (EnemyAI* ai : three)
          if (ai->state == EnemyAI::State::THROW && !ai->holds_token()) thrower = ai;
        return thrower != nullptr;
      },
      2.0, "launch"));
  yard.world.step();
  yard.world.step();
  yard.tokens.check("after the launch");
  EXPECT_TRUE(waiting->holds_token());
  // The thrower leaves the throw while the third still charges: nothing more is given back.
  ASSERT_TRUE(yard.run_until([&] { return thrower->state == EnemyAI::State::RECOVER; }, 1.0,
                             "the throw ends"));
  EXPECT_TRUE(waiting->holds_token());
  EXPECT_EQ(waiting->state, EnemyAI::State::CHARGE);

  // Sight lost for 0.5 s mid-charge: the charge ends, the token and the bolt go.
  EnemyAI* blind = yard.charging(8.0, "before sight is lost");
  ASSERT_NE(blind, nullptr);
  eng::StaticBody3D* wall = yard.world.add_box({0, 1.5f, -5}, {30, 3, 0.5f}, 1, "Wall");
  ASSERT_TRUE(
      yard.run_until([&] { return blind->state == EnemyAI::State::CHASE; }, 0.8, "sight lost"));
  EXPECT_FALSE(blind->holds_token());
  EXPECT_EQ(blind->get_held_bolt(), nullptr);
  EXPECT_EQ(blind->seen_time, 0.0f);
  wall->set_position({0, 1.5f, 100});

  // Death mid-charge.
  EnemyAI* killed = yard.charging(8.0, "before the death");
  ASSERT_NE(killed, nullptr);
  const eng::Weak<EnemyBolt> dropped(killed->get_held_bolt());
  killed->get_enemy()->take_hit(1000.0f, -1);
  yard.tokens.check("killed mid-charge");
  EXPECT_FALSE(killed->holds_token());
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(dropped->is_finished());  // fizzling

  // Freed mid-charge.
  yard.robot({-6, 0, -10}, 4, long_charge);
  EnemyAI* freed = yard.charging(8.0, "before the free");
  ASSERT_NE(freed, nullptr);
  freed->get_enemy()->queue_free();
  yard.world.step();
  yard.tokens.check("freed mid-charge");

  // Vanishing mid-charge: frozen, it keeps its token until it is freed with it.
  yard.robot({6, 0, -10}, 5, long_charge);
  EnemyAI* vanished = yard.charging(8.0, "before the vanish");
  ASSERT_NE(vanished, nullptr);
  const eng::Weak<EnemyAI> weak_vanished(vanished);
  vanished->get_enemy()->vanish(0.3f);
  ASSERT_TRUE(yard.run_until([&] { return !weak_vanished; }, 1.0, "vanishing"));

  // The target switched off: every robot goes idle and gives its token back.
  EnemyAI* idle = yard.charging(8.0, "before the target stops");
  ASSERT_NE(idle, nullptr);
  yard.player->set_process(false);
  yard.world.step();
  yard.tokens.check("target off");
  for (EnemyAI* ai : yard.tokens.live()) {
    EXPECT_EQ(ai->state, EnemyAI::State::IDLE);
    EXPECT_FALSE(ai->holds_token());
    EXPECT_EQ(ai->get_held_bolt(), nullptr);
  }
  yard.player->set_process(true);
  yard.world.step();
  for (EnemyAI* ai : yard.tokens.live()) EXPECT_EQ(ai->state, EnemyAI::State::CHASE);
  EXPECT_GT(yard.tokens.checks, 300);
}

TEST(RobotTokens, ABoltFreedByTheStopWhileItsRobotVanishesLeavesNothingBehind) {
  RobotYard yard;
  yard.robot({0, 0, -10}, 7);
  EnemyAI* ai = yard.charging(6.0, "charging");
  ASSERT_NE(ai, nullptr);
  const eng::Weak<EnemyAI> weak(ai);
  // What the battle's stop does: the enemies vanish over a time, the bolts go at once.
  ai->get_enemy()->vanish(0.4f);
  for (eng::Node* bolt : yard.world.tree.get_nodes_in_group("enemy_bolts")) bolt->queue_free();
  yard.world.step();
  EXPECT_TRUE(yard.world.tree.get_nodes_in_group("enemy_bolts").empty());
  EXPECT_EQ(ai->get_held_bolt(), nullptr);
  yard.run_until([&] { return !weak; }, 1.0, "vanishing");
  EXPECT_FALSE(weak);
  EXPECT_EQ(EnemyAI::get_token_count(), 0);
}

TEST(RobotAI, WithoutNavigationRobotsStandTurnToThePlayerAndStillThrow) {
  RobotYard yard;
  // Facing away from the player.
  Enemy* robot = yard.world.add_robot({4, 0, -9}, yard.player, 0.0f, steady_robot(11));
  int bolts = 0;
  const eng::ConnectionId counting =
      yard.player->damaged.connect(yard.player, [&](float amount, std::optional<eng::Vector3>) {
        EXPECT_FLOAT_EQ(amount, 10.0f);
        ++bolts;
      });
  yard.world.run(1.5);
  const eng::Vector3 toward = glm::normalize(eng::Vector3(-4, 0, 9));
  const eng::Vector3 forward = -robot->get_global_basis()[2];
  EXPECT_GT(glm::dot(forward, toward), 0.99f);
  // Wake (up to 1.3 s), 2.5 s of sight, 0.6 s of charge, 0.26 s into the throw, 0.45 s of flight.
  yard.world.run(5.0);
  EXPECT_GE(bolts, 1);
  EXPECT_TRUE(eng::is_equal_approx(robot->get_global_position(), eng::Vector3(4, 0, -9), 1e-3));

  // Reached, it punches: once per punch, 20 from its chest height.
  int punches = 0;
  yard.player->damaged.disconnect(counting);
  yard.player->damaged.connect(yard.player, [&](float amount, std::optional<eng::Vector3> from) {
    if (amount != 20.0f) return;
    ++punches;
    ASSERT_TRUE(from);
    EXPECT_TRUE(
        eng::is_equal_approx(*from, robot->get_global_position() + eng::Vector3(0, 1.2f, 0)));
  });
  yard.player->teleport_to({4, 0, -7.6f});
  yard.world.run(2.0);
  EXPECT_GE(punches, 2);
  EXPECT_TRUE(eng::is_equal_approx(robot->get_global_position(), eng::Vector3(4, 0, -9), 1e-3));
}

TEST(RobotAI, ARobotWithoutABoltSceneOnlyPunches) {
  RobotYard yard;
  Enemy* robot = yard.world.add_robot({0, 0, -6}, yard.player, PI_F, [](Enemy& e) {
    steady_robot(12)(e);
    e.get_node_as<EnemyAI>("AI")->bolt_scene = nullptr;
  });
  EnemyAI* ai = ai_of(robot);
  yard.world.run(6.0);
  EXPECT_FALSE(ai->holds_token());
  EXPECT_NE(ai->state, EnemyAI::State::CHARGE);
  EXPECT_TRUE(yard.world.tree.get_nodes_in_group("enemy_bolts").empty());
  EXPECT_GE(ai->seen_time, 5.0f);
}

TEST(RobotAI, ATargetHiddenBrieflyKeepsTheChargeAndLongerEndsIt) {
  for (const double hidden : {0.25, 0.7}) {
    RobotYard yard;
    // A longer charge, so that sight is lost well before it ends (sight is sensed every 0.15 s).
    yard.robot({0, 0, -10}, 13, [](Enemy& e) { e.get_node_as<EnemyAI>("AI")->charge_time = 1.2f; });
    EnemyAI* ai = yard.charging(6.0, "charging");
    ASSERT_NE(ai, nullptr);
    eng::StaticBody3D* wall = yard.world.add_box({0, 1.5f, -5}, {10, 3, 0.5f}, 1, "Wall");
    yard.world.run(hidden);
    wall->set_position({0, 1.5f, 100});
    const bool kept =
        yard.run_until([&] { return ai->state == EnemyAI::State::THROW; }, 1.0, "after hiding");
    EXPECT_EQ(kept, hidden < 0.5) << hidden;
  }
}

TEST(RobotAI, AStrandedRobotPushesStraightOnForTheUnstickTime) {
  EnemyWorld world;
  auto* map = world.scene->add_child(std::make_unique<eng::Node3D>("Map"));
  world.add_box({0, -0.5f, 0}, {20, 1, 20}, 1, "Floor", map);
  ASSERT_TRUE(world.bake(map));
  // The player on the mesh; the robot on a ledge of its own 2.5 m outside the mesh's edge
  // (10 m minus the agent's radius), where every move is clamped away.
  world.add_box({0, -0.5f, 14}, {4, 1, 4});
  Player* player = world.spawn_player({0, 0, 0});
  player->invulnerable = true;
  Enemy* robot = world.add_robot({0, 0, 12.5f}, player, PI_F, steady_robot(14));
  EnemyAI* ai = ai_of(robot);
  ASSERT_TRUE(world.run_until([&] { return ai->state == EnemyAI::State::CHASE; }, 2.0));
  const eng::Vector3 start = robot->get_global_position();
  world.run(0.7);
  EXPECT_LT(glm::distance(robot->get_global_position(), start), 0.01f) << "clamped in place";
  ASSERT_TRUE(world.run_until(
      [&] { return glm::distance(robot->get_global_position(), start) > 0.05f; }, 0.4));
  const eng::Vector3 pushed_from = robot->get_global_position();
  world.run(0.6);
  const eng::Vector3 travel = robot->get_global_position() - pushed_from;
  EXPECT_GT(-travel.z, 1.0f) << "straight on toward the player";
  EXPECT_LT(std::abs(travel.x), 0.2f);
}

// Walking beside a wall, a robot meets another standing between it and the player: avoidance
// leans it to its right, into the wall, where the move clamp holds it, and it buzzes a
// centimetre to and fro every step, quick by each move, going nowhere. That is being stuck:
// the free push takes it on and it punches.
TEST(RobotAI, ARobotPressedIntoAWallByAnotherInItsWayIsPushedOnAndPunches) {
  EnemyWorld world;
  auto* map = world.scene->add_child(std::make_unique<eng::Node3D>("Map"));
  world.add_box({0, -0.5f, 0}, {20, 1, 20}, 1, "Floor", map);
  // Its face at x = 0.5: the mesh's edge runs 5 cm to the right of the robot's line.
  world.add_box({1.5f, 1.0f, 4.0f}, {2, 2, 4}, 1, "Wall", map);
  ASSERT_TRUE(world.bake(map));
  Player* player = world.spawn_player({0, 0, 0});
  player->invulnerable = true;
  world.add_robot({0, 0, 1.6f}, player, 0.0f, [](Enemy& e) {
    e.get_node("AI")->set_process_mode(eng::Node::ProcessMode::DISABLED);
  });
  Enemy* robot = world.add_robot({0, 0, 7}, player, 0.0f, [](Enemy& e) {
    steady_robot(3)(e);
    e.get_node_as<EnemyAI>("AI")->bolt_scene = {};
  });
  EnemyAI* ai = ai_of(robot);
  int punches = 0;
  player->damaged.connect(player, [&](float amount, std::optional<eng::Vector3>) {
    punches += amount == 20.0f ? 1 : 0;
  });
  // Buzzing: chasing, each move quick, yet within 2 cm of where it stood half a second ago.
  std::vector<eng::Vector3> track;
  double buzzed = 0.0;
  for (int frame = 0; frame < 60 * 12 && punches == 0; ++frame) {
    world.step();
    track.push_back(robot->get_global_position());
    if (track.size() > 30 && ai->state == EnemyAI::State::CHASE &&
        ai->get_measured_speed() > 0.3f &&
        glm::distance(track.back(), track[track.size() - 31]) < 0.02f)
      buzzed += 1.0 / 60.0;
  }
  EXPECT_GT(buzzed, 0.1) << "it never was held against the wall";
  EXPECT_GE(punches, 1) << "stuck " << glm::length(robot->get_global_position()) << " m away";
}

}  // namespace
