// The three battle modes played on tarven through mouse and key events, with the test doing
// the game controller's part; the mercenaries of the real spawner on both arenas.

#include <gtest/gtest.h>

#include <cmath>

#include "scenes/tests/battle_fixture.h"
#include "scripts/mercenary.h"
#include "scripts/mercenary_body.h"
#include "scripts/pickup.h"

namespace {

using eng::Vector3;

TEST(BattleOnTarven, WavesThroughTheBossOfWaveFiveThenADeathToTheSummaryAndTheSavedRecord) {
  BattleFixture battle("tarven");
  battle.start(BattleMode::WAVES);
  Gunner gunner(battle);
  bool boss_down = false;
  int boss_waves = 0;
  battle.mode->announced.connect(battle.mode, [&](std::string_view kind, std::string_view,
                                                  std::string_view, std::string_view, double) {
    boss_down |= kind == "boss_down";
    boss_waves += kind == "boss_wave";
  });
  ASSERT_TRUE(gunner.play_until([&] { return boss_down; }, 600.0))
      << "wave " << battle.mode->wave << ", remaining " << battle.mode->remaining();
  EXPECT_EQ(battle.mode->wave, 5);
  EXPECT_EQ(boss_waves, 1);
  EXPECT_GE(battle.spawner->kills, 4 + 5 + 6 + 7 + 1);
  EXPECT_GT(gunner.shots_pressed, 0);
  // Heard: four waves started, cleared and counted down from 3 (the boss's own wave is cleared
  // too when the boss fell last), the boss's alarm and its fall, and every death.
  EXPECT_EQ(battle.heard_count("wave_start"), 4);
  EXPECT_EQ(battle.heard_count("wave_clear"), battle.mode->in_break ? 5 : 4);
  EXPECT_EQ(battle.heard_count("countdown"), 4 * 3);
  EXPECT_EQ(battle.heard_count("boss_alarm"), 1);
  EXPECT_EQ(battle.heard_count("stage_up"), 1);
  EXPECT_EQ(battle.heard_count("merc_death"), battle.spawner->kills);

  // The death: the player stops fighting with little health left.
  battle.player->health = 10.0f;
  ASSERT_TRUE(battle.world.run_until([&] { return battle.player->is_dead; }, 120.0));
  EXPECT_FALSE(battle.mode->running);
  const int wave = battle.mode->wave;
  const BattleMode::ResultSummary r = battle.mode->result_summary(battle.spawner->kills, 0.0);
  EXPECT_EQ(r.kicker, "БОЙ ОКОНЧЕН  ·  ВОЛНЫ ШТУРМА");
  EXPECT_EQ(r.title, "ВЫ ПОГИБЛИ");
  EXPECT_EQ(r.caption, "ДОШЛИ ДО ВОЛНЫ");
  EXPECT_EQ(r.value, std::to_string(wave));
  EXPECT_EQ(r.record, "Новый рекорд!");
  EXPECT_TRUE(r.highlight);
  EXPECT_EQ(battle.saves, wave) << "a save at every wave that raised the record";

  PlayerProfile saved;
  saved.load_from_disk();
  EXPECT_EQ(saved.get_best_wave("tarven"), wave);
}

TEST(BattleOnTarven, TheArmsRaceThroughFiveStagesToTheVictoryWithItsTimeSaved) {
  BattleFixture battle("tarven");
  battle.start(BattleMode::ARMS);
  EXPECT_TRUE(battle.slots->manual_locked);
  Gunner gunner(battle);
  int throws = 0;
  int blast_kills = 0;
  auto* grenade = dynamic_cast<GrenadeWeapon*>(battle.slots->weapons[3]);
  ASSERT_NE(grenade, nullptr);
  grenade->thrown.connect(grenade, [&throws](bool) { ++throws; });
  grenade->hit_confirmed.connect(grenade, [&blast_kills](bool killed, bool, float, eng::Vector3) {
    blast_kills += killed;
  });
  int won = 0;
  double seconds = 0.0;
  battle.mode->won.connect(battle.mode, [&](double s, bool) {
    ++won;
    seconds = s;
  });
  std::vector<int> held_by_stage(5, -1);
  ASSERT_TRUE(gunner.play_until(
      [&] {
        if (battle.mode->stage < 5 && held_by_stage[std::size_t(battle.mode->stage)] < 0 &&
            !battle.slots->is_switching())
          held_by_stage[std::size_t(battle.mode->stage)] = battle.slots->held;
        return won > 0;
      },
      600.0))
      << "stage " << battle.mode->stage << " kills " << battle.mode->stage_kills << " throws "
      << throws;
  EXPECT_EQ(held_by_stage, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_FALSE(battle.slots->manual_locked);
  // Counted by kills, not throws: one blast may take two of them.
  EXPECT_GE(blast_kills, battle.mode->kills_per_stage) << "the grenade stage's kills were thrown";
  EXPECT_TRUE(battle.mode->finished);
  EXPECT_EQ(battle.saves, 1);
  PlayerProfile saved;
  saved.load_from_disk();
  EXPECT_DOUBLE_EQ(saved.get_best_arms_time("tarven"), seconds);
  const BattleMode::ResultSummary r = battle.mode->result_summary(0, 0.0);
  EXPECT_TRUE(r.victory);
  EXPECT_EQ(r.value, BattleMode::format_race_time(seconds));
  EXPECT_EQ(r.record, "Новый рекорд!  Первое прохождение");
  battle.mode->end();
  EXPECT_FALSE(battle.slots->manual_locked);
  for (SlotWeapon* w : battle.slots->weapons)
    EXPECT_FALSE(dynamic_cast<Weapon*>(w)->infinite_reserve);
}

TEST(BattleOnTarven, EndlessToADeathWithAnEmptyPauseSummary) {
  BattleFixture battle("tarven");
  battle.start(BattleMode::ENDLESS);
  Gunner gunner(battle);
  battle.world.tap(eng::Key::Num2);  // the pistol for a while, then the rifle again
  ASSERT_TRUE(gunner.play_until([&] { return battle.spawner->kills >= 2; }, 300.0));
  EXPECT_EQ(battle.slots->held, 1);
  battle.world.tap(eng::Key::Num1);
  ASSERT_TRUE(gunner.play_until([&] { return battle.spawner->kills >= 6; }, 300.0));
  EXPECT_EQ(battle.slots->held, 0);
  battle.world.run(battle.spawner->respawn_delay + 0.5);
  EXPECT_EQ(battle.spawner->alive_count(), battle.spawner->enemy_count)
      << "killed enemies come back";
  EXPECT_FALSE(battle.mode->pause_summary(battle.spawner->kills));
  battle.player->health = 10.0f;
  ASSERT_TRUE(battle.world.run_until([&] { return battle.player->is_dead; }, 120.0));
  EXPECT_FALSE(battle.mode->running);
  const auto r = battle.mode->result_summary(battle.spawner->kills, battle.mode->elapsed);
  EXPECT_EQ(r.kicker, "БОЙ ОКОНЧЕН  ·  БЕСКОНЕЧНЫЙ");
  EXPECT_FALSE(r.caption);
  EXPECT_EQ(battle.saves, 0) << "the kill record is the game controller's";
}

// The shotgun stage's third kill falls to a single pellet of a shot: the race moves on to the
// grenade in the middle of that shot, and the rest of the shot plays out on a weapon just put
// away.
TEST(BattleOnTarven, AShotgunPelletThatEndsTheStageSwitchesWeaponsMidShot) {
  BattleFixture battle("tarven");
  battle.spawner->respawn_delay = 0.2f;
  battle.start(BattleMode::ARMS);
  ASSERT_TRUE(battle.world.run_until([&] { return !battle.living().empty(); }, 20.0));
  // Two stages and two kills of the third by other hands.
  while (battle.mode->stage < 2 || battle.mode->stage_kills < 2) {
    ASSERT_TRUE(battle.world.run_until([&] { return !battle.living().empty(); }, 10.0));
    Enemy* e = battle.living().front();
    e->take_hit(1000.0f, -1);
  }
  ASSERT_TRUE(battle.world.run_until(
      [&] { return battle.slots->held == 2 && !battle.slots->is_switching(); }, 5.0));
  auto* shotgun = dynamic_cast<Weapon*>(battle.slots->get_held_weapon());
  ASSERT_NE(shotgun, nullptr);
  ASSERT_GT(shotgun->pellets, 1);

  // The last one stands still in the open, five metres ahead, at one point of health.
  ASSERT_TRUE(battle.world.run_until([&] { return !battle.living().empty(); }, 10.0));
  Enemy* last = battle.living().front();
  last->get_node("AI")->set_process_mode(eng::Node::ProcessMode::DISABLED);
  Player& p = *battle.player;
  const Vector3 ahead = -p.get_global_transform().basis[2];
  const Vector3 at =
      p.get_global_position() + glm::normalize(Vector3(ahead.x, 0.0f, ahead.z)) * 5.0f;
  last->set_global_position(at);
  last->reset_physics_interpolation();
  last->health = 1.0f;
  battle.world.step();
  battle.world.step();

  int confirmed = 0, kills_confirmed = 0, fired = 0;
  shotgun->hit_confirmed.connect(shotgun, [&](bool killed, bool, float, Vector3) {
    ++confirmed;
    kills_confirmed += killed;
  });
  shotgun->fired.connect(shotgun, [&] { ++fired; });
  const int kills = battle.spawner->kills;
  const int ammo = shotgun->ammo;
  const Vector3 chest = at + Vector3(0.0f, 1.2f, 0.0f);
  for (int i = 0; i < 3; ++i) {
    const Vector3 to = chest - p.get_eye_position();
    const float turn = eng::angle_difference(p.get_look_yaw(), std::atan2(-to.x, -to.z));
    const float lift =
        std::atan2(to.y, glm::length(Vector3(to.x, 0.0f, to.z))) - p.get_view_pitch();
    battle.world.mouse_motion({-turn / p.mouse_sensitivity, -lift / p.mouse_sensitivity});
    battle.world.step();
  }
  battle.world.button(eng::MouseButton::Left, true);
  ASSERT_TRUE(battle.world.run_until([&] { return fired > 0; }, 1.0)) << "the shot went off";
  battle.world.button(eng::MouseButton::Left, false);

  EXPECT_TRUE(last->is_dead);
  EXPECT_EQ(battle.spawner->kills, kills + 1) << "one death for the whole shot";
  EXPECT_EQ(confirmed, 1) << "one confirmation per target and shot";
  EXPECT_EQ(kills_confirmed, 1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(shotgun->ammo, ammo - 1);
  EXPECT_EQ(battle.mode->stage, 3);
  EXPECT_EQ(battle.mode->stage_kills, 0);
  ASSERT_TRUE(battle.world.run_until(
      [&] { return battle.slots->held == 3 && !battle.slots->is_switching(); }, 3.0))
      << "the grenade comes up";
  EXPECT_FALSE(shotgun->active);
  EXPECT_FALSE(shotgun->is_reloading);
}

class MercenariesOnArenas : public ::testing::TestWithParam<const char*> {};

// Mercenaries of the real spawner come at a player at "PlayerStart" and shoot him; one killed
// from behind falls face down with its rifle flying back; a health pickup walked into heals.
TEST_P(MercenariesOnArenas, TheyShootHimFallAndDropLoot) {
  BattleFixture battle(GetParam());
  int hurt = 0;
  battle.player->damaged.connect(battle.player, [&hurt](float, std::optional<Vector3>) { ++hurt; });
  battle.start(BattleMode::ENDLESS);
  ASSERT_TRUE(battle.world.run_until([&] { return hurt >= 3; }, 60.0)) << "no shots reached him";
  ASSERT_FALSE(battle.living().empty());

  // One with open floor ahead of it, so that it has room to fall on its face.
  const auto room_ahead = [&](const Enemy* e) {
    const Vector3 facing = -e->get_global_transform().basis[2];
    const eng::PhysicsSpace* space = eng::get_physics_space(e);
    for (float height : {0.35f, 0.9f}) {
      const Vector3 from = e->get_global_position() + Vector3(0.0f, height, 0.0f);
      eng::RayQuery ray{.from = from, .to = from + facing * 2.2f, .collision_mask = 1};
      if (space->intersect_ray(ray)) return false;
    }
    return true;
  };
  Mercenary* merc = nullptr;
  ASSERT_TRUE(battle.world.run_until(
      [&] {
        for (Enemy* e : battle.living())
          if (auto* m = dynamic_cast<Mercenary*>(e); m && room_ahead(m)) merc = m;
        return merc != nullptr;
      },
      30.0));
  const Vector3 facing = -merc->get_global_transform().basis[2];
  const Vector3 chest = merc->get_global_position() + Vector3(0.0f, 1.3f, 0.0f);
  battle.loot->base_weight = 1.0f;
  battle.player->health = 30.0f;               // the loot leans to health
  merc->take_hit(1000.0f, -1, chest, facing);  // a shot in the back
  MercenaryBody* body = merc->get_body();
  EXPECT_EQ(body->get_fall().get_fall_side(), 1) << "face down when shot from behind";
  const Vector3 rifle_at = body->get_holder()->get_global_position();
  battle.world.run(1.2);
  const Vector3 moved = body->get_holder()->get_global_position() - rifle_at;
  EXPECT_LT(glm::dot(moved, facing), -0.2f) << "the rifle flies back, away from the fall";
  EXPECT_TRUE(body->has_landed());

  // The drop pops out; the player turns to it and walks in.
  battle.player->invulnerable = true;
  std::vector<Pickup*> pickups = battle.loot->get_pickups();
  ASSERT_FALSE(pickups.empty());
  Pickup* pickup = pickups.back();
  if (pickup->kind != Pickup::Kind::HEALTH)
    pickup = battle.loot->spawn_pickup(Pickup::Kind::HEALTH, merc->get_global_position());
  const float before = battle.player->health;
  Gunner walker(battle);
  bool healed = false;
  const eng::Weak<Pickup> drop(pickup);
  for (int frame = 0; frame < 60 * 30 && !healed && drop; ++frame) {
    walker.walk_step(drop->get_global_position());
    healed = battle.player->health > before;
  }
  walker.stop_walking();
  EXPECT_TRUE(healed);
}

// A player where none can reach or see him: a stranded mercenary is moved after 10 s.
TEST_P(MercenariesOnArenas, AStrandedMercenaryIsRelocated) {
  BattleFixture battle(GetParam());
  // A platform high above the start, off the navigation mesh, hiding him from below.
  const Vector3 start = battle.arena->get_player_start().origin;
  auto* roof = battle.world.scene->add_child(std::make_unique<eng::StaticBody3D>("Roof"));
  auto* shape = roof->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
  shape->set_shape(eng::make_ref<eng::BoxShape3D>(Vector3(8.0f, 1.0f, 8.0f)));
  roof->set_position(start + Vector3(0.0f, 30.0f, 0.0f));
  battle.player->set_global_position(start + Vector3(0.0f, 31.0f, 0.0f));
  battle.player->reset_physics_interpolation();
  battle.spawner->enemy_count = 3;
  battle.start(BattleMode::ENDLESS);
  double first = -1.0;
  for (int frame = 0; frame < 60 * 40 && first < 0.0; ++frame) {
    battle.world.step();
    for (eng::Node* child : battle.spawner->get_children())
      if (auto* e = dynamic_cast<Enemy*>(child); e && e->is_vanishing() && !e->is_dead) {
        first = frame / 60.0;
        break;
      }
  }
  ASSERT_GE(first, 0.0) << "no mercenary was moved in 40 s";
  EXPECT_GE(first, 10.0) << "only after 10 s stranded";
  EXPECT_EQ(battle.spawner->kills, 0);
}

INSTANTIATE_TEST_SUITE_P(BothArenas, MercenariesOnArenas, ::testing::Values("tarven", "warehouse"));

}  // namespace
