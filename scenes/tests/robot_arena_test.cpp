// Robots on the real arenas with the real player: from the far spawn markers they wake, find
// their way to a player standing at the player start or on the second level, punch and throw
// bolts; a player 3 m away is punched, never shot; without a navigation mesh they stand, turn
// and still throw; the player kills one with his rifle through mouse events; a grenade blast
// reaches them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/nav/navigation_map.h"
#include "engine/physics/physics_space.h"
#include "scenes/tests/arena_fight.h"
#include "scripts/grenade_weapon.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

namespace {

// What the player took: punches (20 from a robot's position + 1.2 m) and bolts (10).
struct Blows {
  int punches = 0;
  int bolts = 0;
  double first_punch = -1.0;
  double first_bolt = -1.0;
};

void listen(ArenaFight& fight, Blows& blows, const double& clock) {
  fight.player->damaged.connect(fight.player,
                                [&blows, &clock](float amount, std::optional<eng::Vector3>) {
                                  if (amount == 20.0f) {
                                    if (blows.punches++ == 0) blows.first_punch = clock;
                                  } else if (amount == 10.0f) {
                                    if (blows.bolts++ == 0) blows.first_bolt = clock;
                                  } else {
                                    ADD_FAILURE() << "unexpected damage " << amount;
                                  }
                                });
}

struct StandCase {
  const char* arena;
  bool upstairs;  // the player stands at a spawn marker of the second level
};

class RobotsOnArenas : public ::testing::TestWithParam<StandCase> {};

// From the three farthest ground markers, every robot reaches the player and punches, and
// bolts are thrown, all within 40 s.
TEST_P(RobotsOnArenas, RobotsFromFarMarkersFindAndFightAStandingPlayer) {
  const StandCase& c = GetParam();
  ArenaFight fight(c.arena);
  ASSERT_NE(fight.arena, nullptr);
  ASSERT_TRUE(ArenaNavigation::map_ready);
  eng::Transform3D stand = fight.arena->get_player_start();
  if (c.upstairs) {
    const std::vector<eng::Vector3> upper = fight.upper_markers();
    ASSERT_FALSE(upper.empty());
    stand.origin = upper.front();
  }
  Player* player = fight.spawn_player(stand);
  player->invulnerable = true;
  ASSERT_NEAR(player->get_global_position().y, stand.origin.y, 0.05f);
  double clock = 0.0;
  Blows blows;
  listen(fight, blows, clock);
  const std::vector<eng::Vector3> far = fight.far_ground_markers(stand.origin);
  ASSERT_GE(far.size(), 3u);
  std::vector<Enemy*> robots;
  std::vector<double> reached(3, -1.0);
  // Seeded brains: wakes, sensing and throws are drawn alike on every run. With these draws the
  // last robot on the warehouse floor comes up behind the other two, already punching, and its
  // avoidance holds it against the edge of the mesh beside them until its free push.
  for (int i = 0; i < 3; ++i)
    robots.push_back(fight.add_enemy("scenes/enemies/robot", far[i], [i](Enemy& robot) {
      robot.get_node_as<EnemyAI>("AI")->get_random().set_seed(static_cast<std::uint64_t>(4 + i));
    }));
  const float start_distance = glm::distance(far[2], stand.origin);
  for (int frame = 0; frame < 60 * 40; ++frame) {
    fight.world.step();
    clock = (frame + 1) / 60.0;
    for (int i = 0; i < 3; ++i) {
      const eng::Vector3 at = robots[i]->get_global_position();
      eng::Vector3 offset = at - player->get_global_position();
      const bool level = std::abs(offset.y) < 1.4f;
      offset.y = 0.0f;
      if (reached[i] < 0.0 && level && glm::length(offset) <= 2.1f) reached[i] = clock;
    }
    if (blows.punches >= 3 && blows.bolts >= 1 &&
        std::all_of(reached.begin(), reached.end(), [](double t) { return t >= 0.0; }))
      break;
  }
  for (int i = 0; i < 3; ++i) EXPECT_GE(reached[i], 0.0) << "robot " << i << " never got there";
  EXPECT_GE(blows.punches, 3);
  EXPECT_GE(blows.bolts, 1);
  RecordProperty("start_distance_m", std::to_string(start_distance));
  RecordProperty("first_punch_s", std::to_string(blows.first_punch));
  RecordProperty("first_bolt_s", std::to_string(blows.first_bolt));
  std::printf(
      "[ %s%s ] farthest start %.1f m; reached at %.1f / %.1f / %.1f s; first punch %.1f s, "
      "first bolt %.1f s\n",
      c.arena, c.upstairs ? " upstairs" : "", start_distance, reached[0], reached[1], reached[2],
      blows.first_punch, blows.first_bolt);
}

INSTANTIATE_TEST_SUITE_P(Arenas, RobotsOnArenas,
                         ::testing::Values(StandCase{"tarven", false}, StandCase{"tarven", true},
                                           StandCase{"warehouse", false},
                                           StandCase{"warehouse", true}),
                         [](const ::testing::TestParamInfo<StandCase>& info) {
                           return std::string(info.param.arena) +
                                  (info.param.upstairs ? "Upstairs" : "AtTheStart");
                         });

TEST(RobotsOnArenas, APlayerThreeMetresAwayOnTheSameLevelIsPunchedNeverShot) {
  ArenaFight fight("tarven");
  const eng::Transform3D start = fight.arena->get_player_start();
  Player* player = fight.spawn_player(start);
  player->invulnerable = true;
  double clock = 0.0;
  Blows blows;
  listen(fight, blows, clock);
  const eng::Vector3 forward = -start.basis[2];
  Enemy* robot = fight.add_enemy("scenes/enemies/robot", start.origin + forward * 3.0f);
  auto* ai = robot->get_node_as<EnemyAI>("AI");
  for (int frame = 0; frame < 60 * 15; ++frame) {
    fight.world.step();
    clock = (frame + 1) / 60.0;
    ASSERT_NE(ai->state, EnemyAI::State::CHARGE) << "at " << clock << " s";
  }
  EXPECT_EQ(blows.bolts, 0);
  EXPECT_GE(blows.punches, 3);
  EXPECT_GT(ai->seen_time, 3.5f) << "it saw the player long enough to shoot from farther away";
}

TEST(RobotsOnArenas, WithoutANavigationMeshRobotsStandTurnAndStillThrow) {
  ArenaFight fight("tarven", /*bake=*/false);
  const eng::Transform3D start = fight.arena->get_player_start();
  Player* player = fight.spawn_player(start);
  player->invulnerable = true;
  double clock = 0.0;
  Blows blows;
  listen(fight, blows, clock);
  // The markers within sight of the player start, facing away from him.
  std::vector<Enemy*> robots;
  std::vector<eng::Vector3> places;
  for (const eng::Vector3& at : fight.markers_by_distance(start.origin, /*farthest_first=*/false)) {
    if (glm::distance(at, start.origin) > 35.0f || robots.size() == 2) continue;
    eng::RayQuery line;
    line.from = at + eng::Vector3(0, 1.7f, 0);
    line.to = player->get_eye_position();
    line.collision_mask = 1;
    if (eng::get_physics_space(player)->intersect_ray(line)) continue;
    Enemy* robot = fight.add_enemy("scenes/enemies/robot", at);
    robot->set_global_basis(
        eng::basis_from_euler({0.0f, eng::get_euler(robot->get_global_basis()).y + 3.0f, 0.0f}));
    robots.push_back(robot);
    places.push_back(at);
  }
  ASSERT_FALSE(robots.empty());
  fight.run(12.0);
  EXPECT_FALSE(ArenaNavigation::map_ready);
  EXPECT_GE(blows.bolts, 1);
  for (std::size_t i = 0; i < robots.size(); ++i) {
    const eng::Vector3 at = robots[i]->get_global_position();
    EXPECT_NEAR(at.x, places[i].x, 1e-3);
    EXPECT_NEAR(at.z, places[i].z, 1e-3);
    eng::Vector3 toward = player->get_global_position() - at;
    toward.y = 0.0f;
    EXPECT_GT(glm::dot(-robots[i]->get_global_basis()[2], glm::normalize(toward)), 0.99f);
  }
}

}  // namespace

namespace {

// The player turns toward a robot coming at him with the mouse and holds the fire button:
// the real rifle's rays reach its hit shapes and it dies.
TEST(RobotsOnArenas, ThePlayerKillsARobotWithHisRifleThroughMouseEvents) {
  ArenaFight fight("tarven");
  const eng::Transform3D start = fight.arena->get_player_start();
  Player* player = fight.spawn_player(start);
  player->invulnerable = true;
  auto* rifle = dynamic_cast<Weapon*>(player->weapons->get_child(0));
  ASSERT_NE(rifle, nullptr);
  ASSERT_EQ(rifle->get_save_id(), "rifle");

  // A robot 10 m away, off to one side, with the square clear between.
  eng::NavigationMap* map = eng::get_navigation_map(player);
  std::optional<eng::Vector3> spot;
  for (const float degrees : {30.0f, -30.0f, 20.0f, -20.0f, 40.0f, -40.0f}) {
    const eng::Vector3 along = eng::rotated(-start.basis[2], eng::VECTOR3_UP,
                                            static_cast<float>(eng::deg_to_rad(degrees)));
    const eng::Vector3 at = map->get_closest_point(start.origin + along * 10.0f);
    eng::RayQuery line;
    line.from = at + eng::Vector3(0, 1.5f, 0);
    line.to = player->get_eye_position();
    line.collision_mask = 1;
    if (std::abs(at.y - start.origin.y) < 0.2f &&
        !eng::get_physics_space(player)->intersect_ray(line)) {
      spot = at;
      break;
    }
  }
  ASSERT_TRUE(spot);
  Enemy* robot = fight.add_enemy("scenes/enemies/robot", *spot);
  int deaths = 0;
  robot->died.connect(robot, [&deaths](Enemy*) { ++deaths; });
  bool killed_confirmed = false;
  rifle->hit_confirmed.connect(
      rifle, [&](bool killed, bool, float, eng::Vector3) { killed_confirmed |= killed; });
  const eng::Weak<Enemy> weak(robot);

  // Turn toward it: the mouse's x by the yaw left to turn at the player's sensitivity.
  eng::Vector3 toward = *spot - player->get_global_position();
  const float wanted = std::atan2(-toward.x, -toward.z);
  const float turn = eng::angle_difference(player->get_look_yaw(), wanted);
  fight.world.mouse_motion({-turn / player->mouse_sensitivity, 0.0f});
  fight.run(0.4);
  fight.world.button(eng::MouseButton::Left, true);
  ASSERT_TRUE(fight.world.run_until([&] { return weak && weak->is_dead; }, 4.0))
      << "health left " << (weak ? weak->health : -1.0f);
  fight.world.button(eng::MouseButton::Left, false);
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(killed_confirmed);
  EXPECT_LT(rifle->ammo, rifle->magazine_size);
  // The corpse lies for its clip and fades, then it is gone.
  ASSERT_TRUE(fight.world.run_until([&] { return !weak; }, 4.0));
}

// A grenade blast in the square reaches the robots through their whole-body hit (no shape):
// the near one dies, the farther one is hurt and flashes, a dead one is passed over.
TEST(RobotsOnArenas, AGrenadeBlastKillsTheNearRobotHurtsTheFartherAndSkipsTheDead) {
  ArenaFight fight("tarven");
  const eng::Transform3D start = fight.arena->get_player_start();
  Player* player = fight.spawn_player(start);
  player->invulnerable = true;
  auto* grenade = fight.world.scene->add_child(std::make_unique<GrenadeWeapon>("Grenade"));
  const eng::Vector3 side = glm::normalize(glm::cross(-start.basis[2], eng::VECTOR3_UP));
  const eng::Vector3 at = start.origin - start.basis[2] * 8.0f + eng::Vector3(0, 0.05f, 0);
  const auto still = [](Enemy& e) {
    e.get_node("AI")->set_process_mode(eng::Node::ProcessMode::DISABLED);
  };
  Enemy* near = fight.add_enemy("scenes/enemies/robot", at + side * 1.5f, still);
  Enemy* far = fight.add_enemy("scenes/enemies/robot", at - side * 5.0f, still);
  Enemy* dead = fight.add_enemy("scenes/enemies/robot", at + side * 3.0f, still);
  fight.run(0.5);
  dead->take_hit(1000.0f, -1);
  int dead_hits = 0;
  dead->died.connect(dead, [&dead_hits](Enemy*) { ++dead_hits; });
  std::vector<bool> kills;
  grenade->hit_confirmed.connect(grenade, [&](bool killed, bool headshot, float, eng::Vector3) {
    EXPECT_FALSE(headshot);
    kills.push_back(killed);
  });
  int hits = -1;
  grenade->exploded.connect(grenade, [&](eng::Vector3, int n) { hits = n; });
  grenade->explode_at(at);
  EXPECT_EQ(hits, 2);
  ASSERT_EQ(kills.size(), 2u);
  EXPECT_TRUE(near->is_dead);
  EXPECT_FALSE(far->is_dead);
  EXPECT_LT(far->health, far->max_health);
  EXPECT_GT(far->get_hit_flash(), 0.0f);
  EXPECT_EQ(kills[0] + kills[1], 1);
  EXPECT_EQ(dead_hits, 0);
}

}  // namespace
