// The loot spawner and its pickups with the real player, its guns and the real pickup scenes.

#include <gtest/gtest.h>

#include <cmath>

#include "scripts/grenade_weapon.h"
#include "scripts/loot_spawner.h"
#include "scripts/pickup.h"
#include "scripts/tests/enemy_world.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::Vector3;

// Puts the loot spawner and its pickups into a small physics world and checks what drops, where it
// lands, who receives it and when it goes. LootWorld builds the floor, the player with his guns
// and the spawner, and turns the spawner's two signals into `picked` and `refusals`. The Loot
// tests set health and reserves, drop a pickup, step the world and compare those records. The
// Pickup tests do without the spawner and put one pickup scene straight into an EnemyWorld. Time
// moves only through step(), counted here as 60 frames to the second.
class LootWorld : public EnemyWorld {
 public:
  // The scene owns the spawner and the player's slots hold the guns; these pointers only borrow
  // them.
  LootSpawner* loot = nullptr;
  Weapon* rifle = nullptr;
  Weapon* grenade = nullptr;
  std::vector<std::string> picked;  // "kind amount weapon"
  int refusals = 0;

  LootWorld() {
    add_box({0.0f, -0.5f, 0.0f}, {60.0f, 1.0f, 60.0f});
    scene_guns = true;
    spawn({0.0f, 0.0f, 0.0f}, 0.0f);  // the player scene's rifle, pistol, shotgun and grenade
    slots()->reset(0);
    rifle = dynamic_cast<Weapon*>(slots()->weapons.at(0));
    grenade = dynamic_cast<GrenadeWeapon*>(slots()->weapons.at(3));
    // The ammunition table below rests on these two numbers: with 1 grenade a pack gives 2, with 4
    // it gives 1, with 5 nothing.
    grenade->reserve_max = 5;
    grenade->ammo_pack_amount = 2;
    auto l = std::make_unique<LootSpawner>();
    // The spawner gets its player, slots and scenes before add_child(), so they are in place when
    // it enters the tree.
    l->player = player;
    l->slots = slots();
    l->health_scene = eng::SceneRegistry::global().get("scenes/pickups/health");
    l->ammo_scene = eng::SceneRegistry::global().get("scenes/pickups/ammo");
    loot = scene->add_child(std::move(l));
    loot->picked_up.connect(scene, [this](Pickup::Kind kind, float amount, Weapon* w) {
      // The amount is cut to a whole number, and "-" stands for a signal without a gun, so 25
      // health reads "health 25 -".
      picked.push_back(std::string(kind == Pickup::Kind::HEALTH ? "health " : "ammo ") +
                       std::to_string(static_cast<int>(amount)) + " " +
                       (w ? w->get_name() : std::string("-")));
    });
    loot->refused.connect(scene, [this](Pickup::Kind) { ++refusals; });
    step(2);
  }
  // A pickup popping from an enemy beside the player's feet, stepped until it hovers.
  Pickup* drop_at_feet(Pickup::Kind kind) {
    Pickup* p = loot->spawn_pickup(kind, {0.3f, 0.0f, 0.0f});
    // Gives up after 120 frames, 2 s, and skips the wait when nothing was spawned; the caller then
    // gets the null.
    for (int i = 0; i < 120 && p && p->get_phase() == Pickup::Phase::POP; ++i) step();
    return p;
  }
};

TEST(Loot, KindsAreWeightedTowardWhatThePlayerLacks) {
  const struct {
    const char* what;
    // 0.001 stays above zero while practically all the health is missing.
    float health;
    // A negative reserve also empties the magazine: -30 becomes reserve 0 and ammo 0.
    int reserve;
    // The shares are weights over their sum: 1.95 against 0.35 makes 2.3, so about 0.85 health for
    // the hurt player and 0.15 for the one without ammunition.
    double health_share;
  } table[] = {{"nothing missing", 100.0f, 90, 0.5},
               {"no health, a full gun", 0.001f, 90, 1.95 / 2.3},
               {"full health, an empty gun", 100.0f, -30, 0.35 / 2.3}};
  for (const auto& row : table) {
    LootWorld world;
    world.player->health = row.health;
    world.rifle->reserve = std::max(row.reserve, 0);
    if (row.reserve < 0) world.rifle->ammo = 0;
    world.loot->get_random().set_seed(7);
    int health = 0;
    const int draws = 4000;
    for (int i = 0; i < draws; ++i) health += world.loot->choose_kind() == Pickup::Kind::HEALTH;
    // Over 4000 draws the standard deviation is at most 0.008, so 0.025 leaves about three of
    // them; the fixed seed makes the result repeatable.
    EXPECT_NEAR(static_cast<double>(health) / draws, row.health_share, 0.025) << row.what;
  }
}

TEST(Loot, AtMost14PickupsLieOnTheGroundAndAWallKeepsADropAtTheFeet) {
  LootWorld world;
  std::vector<Pickup*> made;
  // All 14 lie more than 14 m from the player at the origin, so none is taken while they are being
  // counted.
  for (int i = 0; i < 14; ++i)
    made.push_back(world.loot->spawn_pickup(Pickup::Kind::AMMO, {10.0f + i, 0.0f, 10.0f}));
  // Taken while the pickup still exists; it turns false when the node is freed, when made[0] may
  // no longer be read.
  const eng::Weak<Pickup> oldest(made[0]);
  EXPECT_EQ(world.loot->get_pickups().size(), 14u);
  made[3]->collect();  // collecting ones do not count
  EXPECT_EQ(world.loot->get_pickups().size(), 13u);
  // The first spawn fills the collected one's place, 13 to 14. The second would make 15, so
  // made[0] starts to vanish, and a vanishing pickup does not count either.
  world.loot->spawn_pickup(Pickup::Kind::AMMO, {5.0f, 0.0f, 20.0f});
  world.loot->spawn_pickup(Pickup::Kind::HEALTH, {6.0f, 0.0f, 20.0f});
  EXPECT_EQ(world.loot->get_pickups().size(), 14u);
  EXPECT_EQ(made[0]->get_phase(), Pickup::Phase::VANISH) << "the oldest makes room";
  EXPECT_EQ(made[1]->get_phase(), Pickup::Phase::POP);
  world.step(30);
  EXPECT_FALSE(oldest) << "freed once shrunk";

  world.add_box({0.0f, 1.0f, -9.7f}, {6.0f, 2.0f, 0.1f});  // a wall between the enemy and us
  const Vector3 feet(0.0f, 0.0f, -10.0f);
  // The wall's near face is 0.25 m ahead and the shortest throw is 0.6 m, so a throw straight at
  // the player would cross it; the landing point falls back to the feet on each of ten calls.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(world.loot->landing_point(feet + Vector3(0.0f, 1.15f, 0.0f), feet), feet);
  const Vector3 open(-9.0f, 0.0f, -10.0f);
  const Vector3 landed = world.loot->landing_point(open + Vector3(0.0f, 1.15f, 0.0f), open);
  const float d = glm::length(landed - open);
  EXPECT_GE(d, 0.6f - 1e-4f);
  EXPECT_LE(d, 1.1f + 1e-4f);
  // A positive dot product means less than 90 degrees off the direction to the player, who stands
  // at the origin.
  EXPECT_GT(glm::dot(landed - open, -open), 0.0f) << "toward the player";
}

TEST(Loot, AFullPlayerIsRefusedOnceAndOfferedAgainEvery300MillisecondsUntilHurt) {
  LootWorld world;
  Pickup* p = world.drop_at_feet(Pickup::Kind::HEALTH);
  ASSERT_NE(p, nullptr);
  world.step();
  EXPECT_EQ(world.refusals, 1);
  EXPECT_TRUE(p->is_refused());
  // One second holds three more offers at 0.3 s, and none of them may raise the count.
  world.step(60);
  EXPECT_EQ(world.refusals, 1) << "one refusal report per pickup";
  EXPECT_TRUE(p->is_collectable());
  world.player->take_damage(30.0f);
  int frames = 0;
  // The limit of 60 frames turns a pickup that is never taken into a failed check instead of an
  // endless loop.
  while (p->is_collectable() && frames < 60) {
    world.step();
    ++frames;
  }
  // 0.3 s is 18 frames, plus one for the step in which the offer lands.
  EXPECT_LE(frames, 19) << "offered again within 0.3 s";
  EXPECT_EQ(world.picked, std::vector<std::string>{"health 25 -"});
  // 100 - 30 + 25 = 95.
  EXPECT_FLOAT_EQ(world.player->health, 95.0f);
}

TEST(Loot, AmmunitionGoesToTheGunInHandOrTheLastGunAndThenTheGrenades) {
  const struct {
    const char* what;
    // The rifle takes up to 60 and stops at 240: from 90 it gets the full 60, from 200 only 40.
    int rifle_reserve, grenades;
    bool grenade_in_hand;
    std::vector<std::string> picked;
    int refusals;
  } table[] = {
      {"rifle short, grenades full", 90, 5, false, {"ammo 60 Rifle"}, 0},
      {"rifle full, grenades short", 240, 1, false, {"ammo 2 Grenade"}, 0},
      {"both short: the gun first", 200, 4, false, {"ammo 40 Rifle", "ammo 1 Grenade"}, 0},
      {"the grenade in hand: the last gun", 90, 5, true, {"ammo 60 Rifle"}, 0},
      {"both full", 240, 5, false, {}, 1},
  };
  for (const auto& row : table) {
    LootWorld world;
    if (row.grenade_in_hand) {
      world.slots()->force_select(3);
      world.step(60);
      ASSERT_EQ(world.slots()->held, 3) << row.what;
    }
    world.rifle->reserve = row.rifle_reserve;
    world.grenade->reserve = row.grenades;
    Pickup* p = world.drop_at_feet(Pickup::Kind::AMMO);
    world.step(2);
    // Comparing the whole list checks the order as well: the gun is served before the grenades.
    EXPECT_EQ(world.picked, row.picked) << row.what;
    EXPECT_EQ(world.refusals, row.refusals) << row.what;
    EXPECT_EQ(p->is_leaving(), row.refusals == 0) << row.what;
  }
}

TEST(Pickup, TheCylinderPopHoverBlinkAndReentry) {
  EnemyWorld world;
  world.add_box({0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
  auto* player = world.scene->add_child(std::make_unique<eng::Node3D>("Feet"));
  player->set_position({0.0f, 0.0f, 0.0f});  // standing on the landing spot
  auto node = eng::SceneRegistry::global().instantiate("scenes/pickups/health");
  auto* p = static_cast<Pickup*>(world.scene->add_child(std::move(node)));
  p->player = player;
  int reached = 0;
  p->reached.connect(world.scene, [&reached](Pickup*) { ++reached; });
  p->drop({0.0f, 1.15f, 0.0f}, {0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(p->get_hover_point().y, 0.45f, 1e-4f);
  // 0.7 is the fall from 1.15 to the hover height of 0.45, which gives 0.492 s, between the 20 and
  // 40 frames stepped below.
  EXPECT_NEAR(p->get_pop_duration(), 0.45f + 0.06f * 0.7f, 1e-4f);
  world.step(20);
  EXPECT_EQ(reached, 0) << "not during the pop";
  world.step(20);
  EXPECT_EQ(p->get_phase(), Pickup::Phase::HOVER);
  EXPECT_EQ(reached, 1) << "the moment it settles";

  // Distance is measured flat: {1, -1, 1} is 1.41 m away on the ground and inside, though 1.73 m
  // in space. In height the feet may be about 0.6 m above the hover point or 2.4 m below it.
  const struct {
    Vector3 feet;
    bool within;
  } cylinder[] = {{{1.4f, 0.0f, 0.0f}, true},   {{1.6f, 0.0f, 0.0f}, false},
                  {{0.0f, 1.05f, 0.0f}, true},  {{0.0f, 1.1f, 0.0f}, false},
                  {{0.0f, -1.95f, 0.0f}, true}, {{0.0f, -2.0f, 0.0f}, false},
                  {{1.0f, -1.0f, 1.0f}, true}};
  for (const auto& row : cylinder) {
    player->set_position(row.feet);
    EXPECT_EQ(p->player_within(1.5f), row.within) << row.feet.x << " " << row.feet.y;
  }
  // Out within the margin and back: no new report; past 2 m and back: one.
  player->set_position({1.9f, 0.0f, 0.0f});
  world.step(3);
  player->set_position({0.0f, 0.0f, 0.0f});
  world.step(3);
  EXPECT_EQ(reached, 1);
  player->set_position({2.1f, 0.0f, 0.0f});
  world.step(3);
  player->set_position({0.0f, 0.0f, 0.0f});
  world.step(3);
  EXPECT_EQ(reached, 2);

  // The last 5 s blink, quicker toward the end, then it shrinks away.
  player->set_position({10.0f, 0.0f, 0.0f});
  while (p->get_age() < 15.0f) world.step();
  // Counts the changes from clear to dim. `dim` starts false on each call, so a call that begins
  // in a dim moment counts that one too.
  const auto blinks = [&](double seconds) {
    int count = 0;
    bool dim = false;
    for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
      world.step();
      const bool now = p->get_body_transparency() > 0.5f;
      if (now && !dim) ++count;
      dim = now;
    }
    return count;
  };
  const int early = blinks(1.0);
  while (p->get_age() < 19.0f) world.step();
  // 0.95 s from age 19 ends just before age 20, so the pickup still exists when the weak handle is
  // taken.
  const int late = blinks(0.95);
  EXPECT_GE(early, 2);
  EXPECT_LE(early, 3);
  EXPECT_GE(late, 5);
  EXPECT_LE(late, 7);
  const eng::Weak<Pickup> handle(p);
  world.step(30);
  EXPECT_FALSE(handle);
}

TEST(Pickup, OnePlacedByHandSettlesWhereItWasPut) {
  EnemyWorld world;
  world.add_box({0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});
  auto node = eng::SceneRegistry::global().instantiate("scenes/pickups/ammo");
  // Read before the move; the pointer stays good because only the ownership passes to the scene.
  auto* p = static_cast<Pickup*>(node.get());
  p->set_position({3.0f, 0.2f, -2.0f});
  world.scene->add_child(std::move(node));
  world.step(3);
  EXPECT_EQ(p->get_phase(), Pickup::Phase::HOVER);
  EXPECT_NEAR(p->get_hover_point().x, 3.0f, 1e-4f);
  EXPECT_NEAR(p->get_hover_point().y, p->hover_height, 1e-4f) << "over the floor below it";
  EXPECT_NEAR(p->get_hover_point().z, -2.0f, 1e-4f);
  const Vector3 at = p->get_global_position();
  EXPECT_NEAR(at.x, 3.0f, 1e-4f);
  EXPECT_NEAR(at.z, -2.0f, 1e-4f);
}

}  // namespace
