// The battle HUD in a battle on tarven: the real arena, the real player scene with its slots
// and four weapons (rifle, pistol, shotgun, grenade), the enemy spawner with robots and
// juggernauts, the loot spawner with its pickups, the battle mode, the kill series, match
// statistics and rank trackers with a profile, and scenes/hud, driven by key and mouse events
// through the platform input on the virtual clock, with a test OS for the milliseconds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/texture.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "scenes/scenes.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/battle_mode.h"
#include "scripts/combo_banner.h"
#include "scripts/crosshair.h"
#include "scripts/damage_numbers.h"
#include "scripts/enemy.h"
#include "scripts/enemy_ai.h"
#include "scripts/enemy_spawner.h"
#include "scripts/grenade_weapon.h"
#include "scripts/health_bar.h"
#include "scripts/hud.h"
#include "scripts/kill_feed.h"
#include "scripts/kill_streak.h"
#include "scripts/loot_spawner.h"
#include "scripts/match_stats.h"
#include "scripts/mercenary_ai.h"
#include "scripts/mode_hud.h"
#include "scripts/pickup.h"
#include "scripts/player_profile.h"
#include "scripts/radar.h"
#include "scripts/rank_progress.h"
#include "scripts/rank_up_banner.h"
#include "scripts/tests/weapon_world.h"
#include "scripts/xp_popups.h"

namespace {

using eng::Color;
using eng::Key;
using eng::Vector2;
using eng::Vector3;

// The texts a canvas item draws (faces only, not their outlines).
std::vector<std::string> drawn_texts(eng::CanvasItem& item) {
  item.queue_redraw();
  const eng::DrawList& list = item.update_draw_list();
  std::vector<std::string> out;
  for (const eng::DrawCommand& cmd : list.commands())
    if (cmd.type == eng::DrawCommand::Type::TEXT && cmd.outline == 0)
      out.emplace_back(list.text(cmd));
  return out;
}

bool draws(eng::CanvasItem& item, std::string_view text) {
  const std::vector<std::string> all = drawn_texts(item);
  return std::find(all.begin(), all.end(), text) != all.end();
}

class HudBattle : public testing::Test {
 protected:
  void SetUp() override {
    ui.set_base_size({1280, 720});
    ui.set_window_size({1280, 720});
    os.set_ticks_usec(1'000'000'000);
    MercenaryAI::reset_for_tests();
    ArenaNavigation::map_ready = true;  // no mesh: the spawner waits for nothing
    arena = world.scene->get_node_as<Arena>("Tarven");
    arena->set_active(true);
    const eng::Transform3D start = arena->get_player_start();
    world.scene_guns = true;  // the player scene's rifle, pistol, shotgun and grenade
    player = world.spawn(start.origin, eng::get_euler(start.basis).y, [this](Player& p) {
      WeaponSlots* slots = p.weapons.get();
      rifle = slots->get_node_as<Weapon>("Rifle");
      pistol = slots->get_node_as<Weapon>("Pistol");
      shotgun = slots->get_node_as<Weapon>("Shotgun");
      grenade = slots->get_node_as<Weapon>("Grenade");
    });
    ASSERT_TRUE(rifle && pistol && shotgun && grenade);
    eng::SceneRegistry& scenes = eng::SceneRegistry::global();
    register_scenes(scenes);
    profile = eng::make_ref<PlayerProfile>();

    // The battle's nodes, each wired before it becomes ready, as the main scene does.
    auto series = std::make_unique<KillStreak>();
    series->slots = player->weapons;
    streak = world.scene->add_child(std::move(series));
    auto experience = std::make_unique<RankProgress>();
    experience->streak = streak;
    experience->profile = profile;
    ranks = world.scene->add_child(std::move(experience));
    auto statistics = std::make_unique<MatchStats>();
    statistics->slots = player->weapons;
    statistics->streak = streak;
    statistics->ranks = ranks;
    stats = world.scene->add_child(std::move(statistics));
    auto enemies = std::make_unique<EnemySpawner>();
    enemies->auto_start = false;
    enemies->enemy_scene = scenes.get("scenes/enemies/robot");
    enemies->mercenary_scene = scenes.get("scenes/enemies/mercenary");
    enemies->player = player;
    enemies->set_enemy_kind(EnemySpawner::ROBOTS);
    enemies->enemy_sight_range = arena->enemy_sight_range;
    spawner = world.scene->add_child(std::move(enemies));
    spawner->set_spawn_points(arena->get_enemy_spawn_points());
    auto drops = std::make_unique<LootSpawner>();
    drops->enemies = spawner;
    drops->player = player;
    drops->slots = player->weapons;
    drops->health_scene = scenes.get("scenes/pickups/health");
    drops->ammo_scene = scenes.get("scenes/pickups/ammo");
    loot = world.scene->add_child(std::move(drops));
    auto mode = std::make_unique<BattleMode>();
    mode->enemies = spawner;
    mode->player = player;
    mode->slots = player->weapons;
    mode->ranks = ranks;
    mode->juggernaut_scene = scenes.get("scenes/enemies/juggernaut");
    battle = world.scene->add_child(std::move(mode));
    battle->configure(BattleMode::ENDLESS, profile, arena->arena_id);

    register_hud_scene(scenes);
    std::unique_ptr<eng::Node> node = scenes.instantiate("scenes/hud");
    auto* h = static_cast<Hud*>(node.get());
    h->slots = player->weapons;
    h->player = player;
    h->streak = streak;
    h->ranks = ranks;
    h->enemies = spawner;
    h->loot = loot;
    panel = h->get_node_as<ModeHud>("ModeHud");
    panel->battle = battle;
    panel->enemies = spawner;
    // Beside the 3D world, as in the game: canvas items below a 3D node are not drawn.
    hud = static_cast<Hud*>(world.tree.get_root()->add_child(std::move(node)));
    player->weapons->reset(0);
    step();
  }

  void TearDown() override {
    for (const std::string& e : logs.texts(eng::LogLevel::ERROR)) ADD_FAILURE() << e;
    world.tree.set_current_scene(nullptr);
    ArenaNavigation::reset_for_tests();
    MercenaryAI::reset_for_tests();
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.step();
  }
  void run(double seconds) { world.run(seconds); }
  template <class T>
  T* get(const char* path) const {
    return hud->get_node_as<T>(path);
  }
  eng::Camera3D* camera() const { return player->get_node_as<eng::Camera3D>("Head/Camera"); }

  // Markers on the floor `ahead` metres in front of the player and `side` metres to his
  // right, made the spawner's only ones: its enemies stand in his sight.
  void markers_ahead(const std::vector<Vector2>& places) {
    const eng::Transform3D eye = camera()->get_global_transform();
    const Vector3 ahead = glm::normalize(Vector3(-eye.basis[2].x, 0.0f, -eye.basis[2].z));
    const Vector3 right(-ahead.z, 0.0f, ahead.x);
    std::vector<eng::Node3D*> markers;
    for (const Vector2& p : places) {
      auto* m = world.scene->add_child(std::make_unique<eng::Node3D>("Marker"));
      m->set_position(player->get_global_position() + ahead * p.x + right * p.y);
      markers.push_back(m);
    }
    spawner->set_spawn_points(markers);
  }
  // The battle begins in `mode_id` (the player deployed); waits for its first enemies.
  void begin(std::string_view mode_id) {
    battle->configure(mode_id, profile, arena->arena_id);
    hud->clear_hit_effects();
    battle->begin();
    run(0.1);
  }
  std::vector<Enemy*> living() const {
    std::vector<Enemy*> out;
    for (eng::Node* c : spawner->get_children())
      if (auto* e = dynamic_cast<Enemy*>(c); e && e->is_active()) out.push_back(e);
    return out;
  }
  // One mouse motion that turns the view toward a point (the next frame applies it).
  void look_toward(const Vector3& point) {
    const eng::Transform3D eye = camera()->get_global_transform();
    const Vector3 forward = -eye.basis[2];
    const Vector3 want = glm::normalize(point - eye.origin);
    const float yaw = std::atan2(-want.x, -want.z) - std::atan2(-forward.x, -forward.z);
    const float turn = std::remainder(yaw, static_cast<float>(eng::TAU));
    const float pitch =
        std::asin(std::clamp(want.y, -1.0f, 1.0f)) - std::asin(std::clamp(forward.y, -1.0f, 1.0f));
    const float per_pixel = player->mouse_sensitivity;
    world.mouse_motion(Vector2(-turn / per_pixel, -pitch / per_pixel));
  }
  // Turns the view onto a point with the mouse, as a player does (a few small corrections).
  void aim_at(const Vector3& point) {
    for (int i = 0; i < 3; ++i) {
      look_toward(point);
      step();
    }
  }
  static Vector3 chest(const Enemy* e, float height = 1.1f) {
    return e->get_global_position() + Vector3(0.0f, height, 0.0f);
  }
  // The trigger held on an enemy's chest until it falls; whether it fell in time.
  bool shoot_down(Enemy* e, float height = 1.1f, double seconds = 3.0) {
    aim_at(chest(e, height));
    world.button(eng::MouseButton::Left, true);
    const bool fell = world.run_until(
        [&] {
          if (!e->is_dead) look_toward(chest(e, height));  // against the recoil
          return e->is_dead;
        },
        seconds);
    world.button(eng::MouseButton::Left, false);
    step();
    return fell;
  }
  // A target of `health` 4 m ahead of the eye, in the line of fire.
  TestTarget* target_ahead(float health) {
    const eng::Transform3D eye = camera()->get_global_transform();
    auto* t = world.scene->add_child(std::make_unique<TestTarget>("Target"));
    t->health = health;
    t->set_position(eye.origin - eye.basis[2] * 4.0f);
    auto* shape = t->add_child(std::make_unique<eng::CollisionShape3D>("Body"));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(Vector3(0.8f, 0.8f, 0.3f)));
    step();
    return t;
  }
  void click() {
    world.button(eng::MouseButton::Left, true);
    step();
    world.button(eng::MouseButton::Left, false);
    step();
  }
  // A pickup dropped at the player's feet, collected or refused as he stands there.
  Pickup* drop_at_player(Pickup::Kind kind, float amount = 25.0f) {
    Pickup* p = loot->spawn_pickup(kind, player->get_global_position());
    if (p != nullptr) p->amount = amount;
    return p;
  }

  eng::LogCapture logs;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  PlayerWorld world{make_tarven()};
  eng::CanvasViewport ui{world.tree};
  Arena* arena = nullptr;
  Player* player = nullptr;
  Weapon* rifle = nullptr;
  Weapon* pistol = nullptr;
  Weapon* shotgun = nullptr;
  Weapon* grenade = nullptr;
  eng::Ref<PlayerProfile> profile;
  KillStreak* streak = nullptr;
  RankProgress* ranks = nullptr;
  MatchStats* stats = nullptr;
  EnemySpawner* spawner = nullptr;
  LootSpawner* loot = nullptr;
  BattleMode* battle = nullptr;
  ModeHud* panel = nullptr;
  Hud* hud = nullptr;
};

TEST_F(HudBattle, StartsWithItsCardsTheFirstSlotLitAndEveryWidgetShowing) {
  ASSERT_EQ(hud->get_slot_cards().size(), 4u);
  const auto panels = hud->get_slot_panels();
  for (size_t i = 0; i < panels.size(); ++i)
    EXPECT_EQ(panels[i]->get_name(), eng::sprintf("Slot%d", static_cast<int>(i) + 1));
  EXPECT_EQ(get<eng::Label>("Slots/Slot1/Column/Header/Title")->get_text(),
            eng::to_upper(rifle->weapon_name));
  EXPECT_EQ(get<eng::Label>("Slots/Slot3/Column/Header/Title")->get_text(),
            eng::to_upper(shotgun->weapon_name));
  EXPECT_EQ(get<eng::TextureRect>("Slots/Slot2/Column/Icon")->get_texture(), pistol->icon);
  EXPECT_TRUE(pistol->icon);
  EXPECT_FLOAT_EQ(hud->get_slot_cards()[0].weight, 1.0f);
  for (size_t i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(hud->get_slot_cards()[i].weight, 0.0f);
  EXPECT_EQ(hud->get_slot_cards()[3].pips.size(), static_cast<size_t>(grenade->reserve_max));
  EXPECT_FALSE(hud->get_slot_cards()[3].icon.get());
  EXPECT_EQ(get<eng::Label>("Ammo")->get_text(),
            eng::sprintf("%d / %d", rifle->magazine_size, rifle->reserve_start));
  EXPECT_EQ(get<eng::Label>("Health/Column/Value/Current")->get_text(), "100");
  EXPECT_EQ(get<eng::Label>("Health/Column/Value/Max")->get_text(), "/ 100");
  EXPECT_EQ(get<eng::Label>("Kills")->get_text(), "Убийства: 0");
  EXPECT_TRUE(get<Crosshair>("Crosshair")->is_visible());
  EXPECT_TRUE(get<eng::Control>("Health")->is_visible());
  EXPECT_TRUE(get<eng::Control>("Radar")->is_visible());
  EXPECT_FALSE(get<eng::Control>("Kills")->is_visible()) << "a mode panel is there";
  EXPECT_FALSE(get<eng::Control>("DamageVignette")->is_visible());
  EXPECT_EQ(get<Crosshair>("Crosshair")->get_flash_color(), hud->hit_color);
  EXPECT_TRUE(draws(*panel, "БЕСКОНЕЧНЫЙ БОЙ  ·  РЕКОРД 0"));

  // Without the battle's input the battle widgets hide; the health card too.
  world.display.mouse_set_mode(eng::MouseMode::Visible);
  step();
  EXPECT_FALSE(get<Crosshair>("Crosshair")->is_visible());
  EXPECT_FALSE(get<eng::Control>("Health")->is_visible());
  EXPECT_FALSE(get<eng::Control>("Slots")->is_visible());
  EXPECT_FALSE(get<eng::Control>("ModeHud")->is_visible());
}

TEST_F(HudBattle, ARifleKillOfARobotMarksNumbersRowsThePlateAndExperience) {
  markers_ahead({{6.0f, 0.0f}});
  spawner->enemy_count = 1;
  begin(BattleMode::ENDLESS);
  ASSERT_EQ(living().size(), 1u);
  Enemy* robot = living()[0];
  auto* numbers = get<DamageNumbers>("DamageNumbers");
  auto* mark = get<Crosshair>("Crosshair");
  // The radar shows it straight ahead once the view is on it.
  aim_at(chest(robot));
  auto* radar = get<Radar>("Radar");
  const auto dots = [&](float radius) {
    std::vector<Vector2> out;
    radar->queue_redraw();
    const eng::DrawList& list = radar->update_draw_list();
    for (const eng::DrawCommand& c : list.commands())
      if (c.type == eng::DrawCommand::Type::CIRCLE && std::abs(c.radius - radius) < 1e-3f)
        out.push_back(c.center - radar->get_size() * 0.5f);
    return out;
  };
  const std::vector<Vector2> enemy_dots = dots(radar->enemy_dot);
  ASSERT_EQ(enemy_dots.size(), 1u);
  EXPECT_LT(std::abs(enemy_dots[0].x), 2.0f);
  EXPECT_LT(enemy_dots[0].y, -10.0f);
  EXPECT_TRUE(dots(radar->pickup_dot).empty());
  // The trigger held until the robot falls: three rounds of 35.
  ASSERT_TRUE(shoot_down(robot));
  EXPECT_EQ(streak->best_streak, 1);
  EXPECT_EQ(spawner->kills, 1);
  // The kill mark: full flash, the crosshair swollen; the plate's main line pops.
  EXPECT_FLOAT_EQ(mark->get_flash(), 1.0f);
  EXPECT_GT(mark->get_scale().x, 1.3f);
  EXPECT_GT(panel->get_pop(), 0.9f);
  EXPECT_TRUE(draws(*panel, "Убийства: 1"));
  EXPECT_TRUE(draws(*panel, "БЕСКОНЕЧНЫЙ БОЙ  ·  РЕКОРД 1"));
  // A number for every hit, the last at the point that killed: "35".
  ASSERT_GE(numbers->get_numbers().size(), 3u);
  const DamageNumbers::Number& last = numbers->get_numbers().back();
  EXPECT_EQ(last.label.get()->get_text(), "35");
  EXPECT_TRUE(last.label.get()->is_visible());
  EXPECT_LT(glm::distance(last.point, chest(robot)), 0.8f);
  // A feed row: the player, the rifle's icon, the robot.
  auto* feed = get<KillFeed>("KillFeed");
  ASSERT_EQ(feed->get_rows().size(), 1u);
  eng::PanelContainer* row = feed->get_rows()[0].panel.get();
  EXPECT_EQ(row->get_node_as<eng::Label>("Line/Killer")->get_text(), "Игрок");
  EXPECT_EQ(row->get_node_as<eng::TextureRect>("Line/Weapon")->get_texture(), rifle->icon);
  EXPECT_EQ(row->get_node_as<eng::Label>("Line/Victim")->get_text(), "Робот");
  // Experience: "+10 XP" for a body kill.
  auto* popups = get<XpPopups>("XpPopups");
  ASSERT_EQ(popups->get_entries().size(), 1u);
  EXPECT_EQ(popups->get_entries()[0].text, "+10 XP");
  // The mark fades out over its last 0.06 s of 0.3 s.
  run(0.27);
  EXPECT_LT(mark->get_flash(), 1.0f);
  run(0.05);
  EXPECT_NEAR(mark->get_flash(), 0.0f, 1e-6f);
  EXPECT_NEAR(mark->get_scale().x, 1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(panel->get_pop(), 0.0f);
  EXPECT_EQ(get<eng::Label>("Ammo")->get_text(),
            eng::sprintf("%d / %d", rifle->ammo, rifle->reserve));
  EXPECT_LT(rifle->ammo, rifle->magazine_size);
  // The dead robot left the radar; what it dropped lies there now.
  EXPECT_TRUE(dots(radar->enemy_dot).empty());
  EXPECT_EQ(dots(radar->pickup_dot).size(), 1u);
}

TEST_F(HudBattle, AHitThatDoesNotKillMarksBrieflyAndAnAimedCrosshairFades) {
  target_ahead(500.0f);
  click();
  auto* mark = get<Crosshair>("Crosshair");
  EXPECT_FLOAT_EQ(mark->get_flash(), 1.0f);
  EXPECT_NEAR(mark->get_scale().x, 1.0f, 1e-3f) << "no kill pop";
  run(0.15);
  EXPECT_NEAR(mark->get_flash(), 0.0f, 1e-6f);
  // Fully aimed: 20 % opacity; a hit brings the mark back to full strength.
  world.button(eng::MouseButton::Right, true);
  run(0.5);
  ASSERT_GT(player->weapons->aim_amount, 0.99f);
  EXPECT_NEAR(mark->get_modulate().a, 0.2f, 0.01f);
  hud->show_net_hit(12.0f, false, Vector3(0.0f, 1.0f, -3.0f));
  step();
  EXPECT_FLOAT_EQ(mark->get_modulate().a, 1.0f);
}

TEST_F(HudBattle, AHitTakenShowsAtOnceHoldsTheTrailAndPushesTheVignetteToItsSide) {
  auto* bar = get<HealthBar>("Health/Column/Bar");
  const eng::Transform3D eye =
      player->get_node_as<eng::Camera3D>("Head/Camera")->get_global_transform();
  const Vector3 right_of_me = eye.origin + eye.basis[0] * 5.0f;  // the camera's right
  player->take_damage(30.0f, right_of_me);
  step();
  EXPECT_FLOAT_EQ(bar->get_value(), 0.7f);
  EXPECT_FLOAT_EQ(bar->get_trail(), 1.0f);
  EXPECT_EQ(get<eng::Label>("Health/Column/Value/Current")->get_text(), "70");
  EXPECT_GT(hud->get_damage_direction().x, 0.75f);
  EXPECT_NEAR(std::abs(hud->get_damage_direction().y), 0.0f, 0.1f);
  auto* vignette = get<eng::ColorRect>("DamageVignette");
  EXPECT_TRUE(vignette->is_visible());
  const eng::ShaderParam* direction = vignette->get_material()->get_shader_parameter("direction");
  ASSERT_NE(direction, nullptr);
  EXPECT_GT(std::get<Vector2>(*direction).x, 0.0f);
  run(0.3);
  EXPECT_FLOAT_EQ(bar->get_trail(), 1.0f) << "the trail waits 0.35 s";
  run(0.1);
  EXPECT_LT(bar->get_trail(), 1.0f);
  EXPECT_GT(bar->get_trail(), 0.9f);
  run(0.35);
  EXPECT_FLOAT_EQ(bar->get_trail(), 0.7f) << "drained at 0.9 a second";
  run(0.5);
  EXPECT_FALSE(vignette->is_visible()) << "the flash is over and health is not low";

  // Low health: the vignette beats, the value turns light red; a gain shows no trail.
  player->take_damage(50.0f);
  run(1.0);
  EXPECT_TRUE(vignette->is_visible());
  EXPECT_GT(std::get<float>(*vignette->get_material()->get_shader_parameter("low_health")), 0.2f);
  EXPECT_EQ(get<eng::Label>("Health/Column/Value/Current")->get_theme_color("font_color"),
            Color(1.0f, 0.45f, 0.4f));
  player->heal(60.0f);
  step();
  EXPECT_FLOAT_EQ(bar->get_trail(), bar->get_value());
}

TEST_F(HudBattle, ARobotOnTheRightHitsAndTheVignetteLeansToItsSide) {
  markers_ahead({{0.5f, 4.0f}});
  spawner->enemy_count = 1;
  begin(BattleMode::ENDLESS);
  ASSERT_EQ(living().size(), 1u);
  ASSERT_TRUE(world.run_until([&] { return player->health < player->max_health; }, 20.0));
  EXPECT_GT(hud->get_damage_direction().x, 0.5f) << "from the right";
  EXPECT_TRUE(get<eng::ColorRect>("DamageVignette")->is_visible());
  EXPECT_LT(get<HealthBar>("Health/Column/Bar")->get_value(), 1.0f);
  EXPECT_FLOAT_EQ(get<HealthBar>("Health/Column/Bar")->get_trail(), 1.0f);
}

TEST_F(HudBattle, TheGameControllersCallsReachTheirWidgets) {
  hud->set_crosshair_style(Color(1.0f, 0.24f, 0.2f), 0.5f, 0.4f);
  auto* mark = get<Crosshair>("Crosshair");
  EXPECT_EQ(mark->get_color(), Color(1.0f, 0.24f, 0.2f));
  EXPECT_FLOAT_EQ(mark->get_size_scale(), 0.5f);
  EXPECT_FLOAT_EQ(mark->get_opacity(), 0.4f);
  // The killer's name of offline rows and the victim's of the enemy kind.
  hud->player_name = "Сокол";
  hud->set_victim_name("Наёмник");
  target_ahead(30.0f);
  click();
  auto* feed = get<KillFeed>("KillFeed");
  ASSERT_EQ(feed->get_rows().size(), 1u);
  eng::PanelContainer* row = feed->get_rows()[0].panel.get();
  EXPECT_EQ(row->get_node_as<eng::Label>("Line/Killer")->get_text(), "Сокол");
  EXPECT_EQ(row->get_node_as<eng::Label>("Line/Victim")->get_text(), "Наёмник");
  // The reset between battles empties the feed and the numbers, keeps the network record.
  hud->set_net_info(NetInfo{.title = "Склад", .humans = 1});
  hud->clear_hit_effects();
  EXPECT_TRUE(feed->get_rows().empty());
  EXPECT_TRUE(get<DamageNumbers>("DamageNumbers")->get_numbers().empty());
  EXPECT_TRUE(panel->get_net_info().has_value());
}

TEST_F(HudBattle, SlotKeysMoveTheHighlightAndTheAmmunitionPops) {
  world.tap(Key::Num2);
  run(0.6);
  ASSERT_EQ(player->weapons->selected, 1);
  const auto& cards = hud->get_slot_cards();
  EXPECT_FLOAT_EQ(cards[0].weight, 0.0f);
  EXPECT_FLOAT_EQ(cards[1].weight, 1.0f);
  EXPECT_FLOAT_EQ(cards[1].panel.get()->get_modulate().a, 1.0f);
  EXPECT_FLOAT_EQ(cards[0].panel.get()->get_modulate().a, 0.5f);
  EXPECT_FLOAT_EQ(cards[1].panel.get()->get_scale().x, 1.05f);
  EXPECT_TRUE(cards[1].style->border_color.is_equal_approx(hud->slot_accent));
  // Mid-way the highlight is on both cards.
  world.tap(Key::Num3);
  step(4);
  EXPECT_GT(cards[2].weight, 0.2f);
  EXPECT_LT(cards[2].weight, 1.0f);
  EXPECT_GT(cards[1].weight, 0.0f);
  run(0.6);
  EXPECT_FLOAT_EQ(cards[2].weight, 1.0f);
  EXPECT_EQ(get<eng::Label>("Ammo")->get_text(),
            eng::sprintf("%d / %d", shotgun->ammo, shotgun->reserve));
}

TEST_F(HudBattle, TheLastGrenadeDimsItsCardAndAnEmptySlotIsRefused) {
  player->invulnerable = true;  // the blasts land far off, but the test is not about them
  const Hud::SlotCard& card = hud->get_slot_cards()[3];
  ASSERT_EQ(grenade->reserve, 3);  // of 5
  EXPECT_FLOAT_EQ(card.panel.get()->get_modulate().a, 0.5f);
  EXPECT_FLOAT_EQ(card.pips[2].get()->get_modulate().a, 0.78f);
  EXPECT_FLOAT_EQ(card.pips[3].get()->get_modulate().a, 0.2f);
  // Every grenade thrown, long, one after the other.
  WeaponSlots* slots = player->weapons.get();
  world.tap(Key::Num4);
  ASSERT_TRUE(world.run_until([&] { return slots->held == 3 && !slots->is_switching(); }, 2.0));
  EXPECT_EQ(get<eng::Label>("Ammo")->get_text(), "3 гранаты");
  for (int left = 2; left >= 0; --left) {
    click();
    ASSERT_TRUE(world.run_until([&] { return grenade->reserve == left; }, 3.0)) << left;
    if (left > 0) {
      ASSERT_TRUE(world.run_until(
          [&] {
            return static_cast<GrenadeWeapon*>(grenade)->get_phase() == GrenadeWeapon::Phase::IDLE;
          },
          3.0));
    }
  }
  // The rifle comes back; the grenade's card dims to 55 % with every pip empty.
  ASSERT_TRUE(world.run_until([&] { return slots->held == 0 && !slots->is_switching(); }, 3.0));
  run(0.3);
  EXPECT_FLOAT_EQ(card.panel.get()->get_modulate().a, 0.5f * 0.55f);
  for (const auto& pip : card.pips) EXPECT_FLOAT_EQ(pip.get()->get_modulate().a, 0.2f);
  hud->clear_hints();
  world.tap(Key::Num4);
  step();
  ASSERT_EQ(hud->get_hints().size(), 1u);
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "Гранат нет");

  // An ammunition pack at his feet: rounds for the rifle in hand and two grenades; the hint
  // counts the grenades with the word alone, the last full pip flashes, the card brightens.
  hud->clear_hints();
  const int reserve = rifle->reserve;
  drop_at_player(Pickup::Kind::AMMO);
  ASSERT_TRUE(world.run_until([&] { return grenade->reserve == 2; }, 3.0));
  step();
  ASSERT_EQ(hud->get_hints().size(), 2u);
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "+2 гранаты");
  EXPECT_EQ(hud->get_hints()[1].label.get()->get_text(), "+Патроны");
  EXPECT_GT(rifle->reserve, reserve);
  EXPECT_GT(card.pips[1].get()->get_modulate().r, 1.5f);
  EXPECT_FLOAT_EQ(card.pips[0].get()->get_modulate().r, 1.0f);
  EXPECT_FLOAT_EQ(card.panel.get()->get_modulate().a, 0.5f);
  // A second grenade pack while that hint lives refreshes it in place.
  drop_at_player(Pickup::Kind::AMMO);
  ASSERT_TRUE(world.run_until([&] { return grenade->reserve == 4; }, 3.0));
  step();
  std::vector<const Hud::Hint*> grenade_hints;
  for (const Hud::Hint& h : hud->get_hints())
    if (h.key == "grenade_pickup") grenade_hints.push_back(&h);
  ASSERT_EQ(grenade_hints.size(), 1u);
  EXPECT_EQ(grenade_hints[0]->label.get()->get_text(), "+2 гранаты");
  EXPECT_LT(grenade_hints[0]->age, 0.1) << "restarted";
}

TEST(HudTexts, GrenadeCounts) {
  const struct {
    int count;
    const char* text;
  } cases[] = {{0, "Нет гранат"},  {-2, "Нет гранат"}, {1, "1 граната"},    {2, "2 гранаты"},
               {4, "4 гранаты"},   {5, "5 гранат"},    {11, "11 гранат"},   {14, "14 гранат"},
               {21, "21 граната"}, {22, "22 гранаты"}, {111, "111 гранат"}, {101, "101 граната"}};
  for (const auto& c : cases) EXPECT_EQ(Hud::grenade_count_text(c.count), c.text) << c.count;
}

TEST_F(HudBattle, PickupsAndRefusalsShowHintsAndTheSameRefusalWaitsFiveSeconds) {
  int refusals = 0;
  loot->refused.connect([&](Pickup::Kind) { ++refusals; });
  // Hurt, then a health pack of 24.2: "+25 HP" in the heal colour.
  player->take_damage(30.0f);
  drop_at_player(Pickup::Kind::HEALTH, 24.2f);
  ASSERT_TRUE(world.run_until([&] { return !hud->get_hints().empty(); }, 3.0));
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "+25 HP");
  EXPECT_EQ(get<eng::Label>("Health/Column/Value/Current")->get_text(), "95");
  run(1.6);
  ASSERT_TRUE(hud->get_hints().empty()) << "a hint lives 1.5 s";

  // At full health every pack is refused; the hint shows once per 5 s of the clock.
  player->heal(100.0f);
  const auto refused_once_more = [&] {
    const int before = refusals;
    drop_at_player(Pickup::Kind::HEALTH);
    return world.run_until([&] { return refusals > before; }, 3.0);
  };
  ASSERT_TRUE(refused_once_more());
  ASSERT_EQ(hud->get_hints().size(), 1u);
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "Здоровье полное");
  run(1.6);
  os.advance_usec(4'999'000);
  ASSERT_TRUE(refused_once_more());
  EXPECT_TRUE(hud->get_hints().empty()) << "4.999 s: still cooling down";
  // Another refusal's key is independent: full ammunition.
  rifle->reserve = rifle->reserve_max;
  grenade->reserve = grenade->reserve_max;
  const int before = refusals;
  drop_at_player(Pickup::Kind::AMMO);
  ASSERT_TRUE(world.run_until([&] { return refusals > before; }, 3.0));
  ASSERT_EQ(hud->get_hints().size(), 1u);
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "Запас полон");
  os.advance_usec(1'000);
  ASSERT_TRUE(refused_once_more());
  ASSERT_EQ(hud->get_hints().size(), 2u) << "5.0 s: shown again";
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "Здоровье полное");
  // The reset forgets the cooldowns.
  hud->clear_hit_effects();
  EXPECT_TRUE(hud->get_hints().empty());
  ASSERT_TRUE(refused_once_more());
  EXPECT_EQ(hud->get_hints().size(), 1u);

  // Hints stack under the centre, a fifth pushes the oldest out, each lives 1.5 s.
  hud->clear_hints();
  for (const char* text : {"А", "Б", "В", "Г", "Д"}) hud->show_hint(text, hud->heal_color);
  EXPECT_EQ(hud->get_hints().size(), 4u);
  EXPECT_EQ(hud->get_hints().back().label.get()->get_text(), "Б");
  run(1.0);
  EXPECT_NEAR(hud->get_hints()[0].place, 58.0f, 0.5f);
  EXPECT_NEAR(hud->get_hints()[3].place, 154.0f, 0.5f);
  run(0.5 + 1.0 / 60.0);
  EXPECT_TRUE(hud->get_hints().empty());
}

TEST_F(HudBattle, ARankUpWaitsForAModeBannerAndSlidesTheSeriesBannerFirst) {
  auto* mode = get<ModeHud>("ModeHud");
  auto* rank = get<RankUpBanner>("RankUp");
  auto* combo = get<ComboBanner>("Combo");
  // During a mode banner: held; two rank-ups show only the later rank, after the banner.
  mode->show_banner("wave", "ВОЛНЫ ШТУРМА", "ВОЛНА 1", "Противников: 4", 2.0);
  ranks->rank_up.emit(1);
  ranks->rank_up.emit(2);
  step();
  EXPECT_FALSE(rank->is_showing());
  EXPECT_EQ(hud->get_pending_rank(), 2);
  run(2.4);
  EXPECT_FALSE(rank->is_showing());
  run(0.1);
  EXPECT_TRUE(rank->is_showing());
  EXPECT_EQ(rank->rank, 2);
  // A rank-up banner cut off by a mode banner comes back afterwards.
  mode->show_banner("wave_clear", "ВОЛНА 1", "ВОЛНА ПРОЙДЕНА", "Здоровье полное", 0.6);
  EXPECT_FALSE(rank->is_showing());
  EXPECT_EQ(hud->get_pending_rank(), 2);
  run(1.2);
  EXPECT_TRUE(rank->is_showing());
  hud->clear_hit_effects();
  EXPECT_FALSE(rank->is_showing());
  EXPECT_EQ(hud->get_pending_rank(), -1);

  // During a series: the series banner slides down 104 pixels over 0.18 s, then the rank.
  const auto top = [&] {
    world.step(0);  // the frame's layout places the banners where the HUD put them
    ui.update_layout();
    return combo->get_position().y;
  };
  const float rest = top();
  EXPECT_FLOAT_EQ(rest, hud->get_combo_rest());
  EXPECT_FLOAT_EQ(rest, 100.0f) << "where the scene puts it";
  combo->show_combo(2);
  step();
  ranks->rank_up.emit(3);
  step();
  EXPECT_FALSE(rank->is_showing());
  EXPECT_GT(top(), rest);
  EXPECT_LT(top(), rest + 104.0f);
  run(0.2);
  EXPECT_TRUE(rank->is_showing());
  EXPECT_FLOAT_EQ(top(), rest + 104.0f);
  // The mode banner finishes the series banner and clears the rank (kept pending).
  mode->show_banner("boss_wave", "ВОЛНЫ ШТУРМА  ·  ВОЛНА БОССА", "ВОЛНА 5", "Идёт Джаггернаут!",
                    2.6);
  EXPECT_TRUE(combo->is_leaving());
  EXPECT_EQ(hud->get_pending_rank(), 3);
}

TEST_F(HudBattle, AWaveWithItsBossBannersTheBarsTrailAndARankHeldUntilTheBannersEnd) {
  player->invulnerable = true;
  markers_ahead({{7.0f, 0.0f}});
  battle->boss_every = 1;  // the first wave is a boss wave: the juggernaut alone
  battle->boss_health = 140.0f;
  battle->break_time = 1.0;
  auto* rank = get<RankUpBanner>("RankUp");
  std::vector<std::string> banners;  // the kinds shown, in order
  panel->banner_shown.connect([&] { banners.push_back(panel->get_banner()->kind); });
  begin(BattleMode::WAVES);
  ASSERT_TRUE(panel->get_banner());
  EXPECT_EQ(panel->get_banner()->kind, "boss_wave");
  EXPECT_TRUE(draws(*panel, "ВОЛНА 1"));
  EXPECT_TRUE(draws(*panel, "ВОЛНЫ ШТУРМА  ·  ВОЛНА БОССА"));
  EXPECT_TRUE(draws(*panel, "ВОЛНА 1  ·  БОСС")) << "the plate's kicker";
  EXPECT_TRUE(draws(*panel, "Осталось: 1 из 1"));
  ASSERT_EQ(living().size(), 1u);
  Enemy* boss = living()[0];
  ASSERT_EQ(panel->get_boss_enemy(), boss);
  run(0.4);
  EXPECT_FLOAT_EQ(panel->get_cover(), 1.0f);
  EXPECT_FLOAT_EQ(panel->get_top_inset(), 52.0f);
  EXPECT_TRUE(draws(*panel, "ДЖАГГЕРНАУТ"));
  EXPECT_TRUE(draws(*panel, "140 / 140"));

  // One round: the bar drops at once, the pale trail waits 0.35 s and then drains.
  aim_at(chest(boss, 1.25f));
  click();
  ASSERT_LT(panel->get_boss().shown, 140.0f);
  EXPECT_FLOAT_EQ(panel->get_boss().trail, 140.0f);
  EXPECT_GT(panel->get_boss().flash, 0.8f);
  run(0.3);
  EXPECT_FLOAT_EQ(panel->get_boss().trail, 140.0f);
  run(0.3);
  EXPECT_LT(panel->get_boss().trail, 140.0f);
  EXPECT_GE(panel->get_boss().trail, panel->get_boss().shown);

  // Down: "ПОВЕРЖЕН", its banner and at once the cleared wave's (the boss was the wave), and a
  // rank (the boss's experience) held back.
  ASSERT_TRUE(shoot_down(boss, 1.25f));
  EXPECT_TRUE(draws(*panel, "ПОВЕРЖЕН"));
  EXPECT_EQ(banners, (std::vector<std::string>{"boss_wave", "boss_down", "wave_clear"}));
  EXPECT_EQ(profile->get_rank(), 1);
  EXPECT_FALSE(rank->is_showing());
  EXPECT_EQ(hud->get_pending_rank(), 1);
  // The break counts down, the next wave is announced: the rank waits through every banner
  // and shows as soon as none is up.
  ASSERT_TRUE(battle->in_break);
  EXPECT_EQ(panel->get_banner()->kind, "wave_clear");
  EXPECT_TRUE(draws(*panel, "СЛЕДУЮЩАЯ ВОЛНА ЧЕРЕЗ 1"));
  EXPECT_TRUE(draws(*panel, "Передышка  ·  1"));
  bool shown_under_a_banner = false;
  ASSERT_TRUE(world.run_until(
      [&] {
        shown_under_a_banner |= rank->is_showing() && panel->is_banner_showing();
        return rank->is_showing();
      },
      12.0));
  EXPECT_FALSE(shown_under_a_banner);
  EXPECT_EQ(rank->rank, 1);
  EXPECT_GE(battle->wave, 2);
  EXPECT_EQ(banners.back(), "boss_wave");
  // The dead boss's bar went; the second wave's boss, 40 % stronger, has its own.
  EXPECT_FALSE(panel->get_boss().dead);
  EXPECT_TRUE(draws(*panel, "196 / 196"));
}

TEST_F(HudBattle, ARankReachedInASeriesSlidesTheSeriesBannerDownFirst) {
  player->invulnerable = true;
  profile->add_xp(55);  // three kills and a double: 10 + 10 + 20 + 10 pass 100 on the third
  markers_ahead({{6.0f, -1.6f}, {6.0f, 0.0f}, {6.0f, 1.6f}});
  spawner->enemy_count = 3;
  begin(BattleMode::ENDLESS);
  ASSERT_EQ(living().size(), 3u);
  auto* rank = get<RankUpBanner>("RankUp");
  auto* combo = get<ComboBanner>("Combo");
  const auto top = [&] {
    world.step(0);  // the frame's layout places the banners where the HUD put them
    ui.update_layout();
    return combo->get_position().y;
  };
  const float rest = top();
  EXPECT_FLOAT_EQ(rest, hud->get_combo_rest());
  const std::vector<Enemy*> robots = living();
  ASSERT_TRUE(shoot_down(robots[0]));
  ASSERT_TRUE(shoot_down(robots[1]));
  EXPECT_TRUE(combo->is_showing());
  EXPECT_EQ(combo->get_count(), 2);
  ASSERT_TRUE(shoot_down(robots[2]));
  EXPECT_EQ(profile->get_rank(), 1);
  // The rank waits while the series banner slides 104 pixels down over 0.18 s.
  EXPECT_FALSE(rank->is_showing());
  EXPECT_EQ(hud->get_pending_rank(), 1);
  EXPECT_GT(top(), rest);
  EXPECT_LT(top(), rest + 104.0f);
  run(0.2);
  EXPECT_TRUE(rank->is_showing());
  EXPECT_EQ(rank->rank, 1);
  EXPECT_FLOAT_EQ(top(), rest + 104.0f);
  EXPECT_EQ(combo->get_count(), 3);
  EXPECT_EQ(get<KillFeed>("KillFeed")->get_rows().size(), 3u);
}

TEST_F(HudBattle, TheArmsRaceLocksTheSlotsFillsThePipsAndMovesOnToThePistol) {
  player->invulnerable = true;
  markers_ahead({{6.0f, -1.6f}, {6.0f, 0.0f}, {6.0f, 1.6f}});
  spawner->enemy_count = 3;
  begin(BattleMode::ARMS);
  EXPECT_EQ(panel->get_banner()->title, "ЭТАП 1 ИЗ 5");
  EXPECT_TRUE(draws(*panel, "ГОНКА ВООРУЖЕНИЙ  ·  ЭТАП 1 ИЗ 5"));
  EXPECT_TRUE(draws(*panel, eng::to_upper(rifle->weapon_name)));
  EXPECT_TRUE(draws(*panel, "ЛУЧШЕЕ  —"));
  step();
  EXPECT_EQ(get<eng::Label>("Ammo")->get_text(), eng::sprintf("%d / ∞", rifle->ammo));
  // The race changes the weapons itself: a slot key only says so, once per 5 s.
  world.tap(Key::Num2);
  step();
  ASSERT_FALSE(hud->get_hints().empty());
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "Оружие меняется само");
  world.tap(Key::Num3);
  step();
  EXPECT_EQ(hud->get_hints().size(), 1u);
  EXPECT_EQ(player->weapons->selected, 0);

  const std::vector<Enemy*> robots = living();
  ASSERT_TRUE(shoot_down(robots[0]));
  ASSERT_TRUE(shoot_down(robots[1]));
  EXPECT_EQ(battle->stage_kills, 2);
  EXPECT_GT(panel->get_pop(), 0.5f);
  ASSERT_TRUE(shoot_down(robots[2]));
  // The third kill: stage two with the pistol, the highlight on its card, a new banner.
  EXPECT_EQ(battle->stage, 1);
  EXPECT_EQ(panel->get_banner()->title, "ЭТАП 2 ИЗ 5");
  EXPECT_TRUE(draws(*panel, "ГОНКА ВООРУЖЕНИЙ  ·  ЭТАП 2 ИЗ 5"));
  EXPECT_TRUE(draws(*panel, eng::to_upper(pistol->weapon_name)));
  run(1.0);
  EXPECT_EQ(player->weapons->held, 1);
  EXPECT_FLOAT_EQ(hud->get_slot_cards()[1].weight, 1.0f);
  EXPECT_FLOAT_EQ(hud->get_slot_cards()[0].weight, 0.0f);
  EXPECT_EQ(get<eng::Label>("Ammo")->get_text(), eng::sprintf("%d / ∞", pistol->ammo));
  EXPECT_GT(battle->elapsed, 1.0);
  EXPECT_TRUE(draws(*panel, BattleMode::format_race_time(battle->elapsed)));
}

TEST_F(HudBattle, WithoutAModePanelTheKillCounterShowsAndPopsAndRanksAreNeverHeld) {
  std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate("scenes/hud");
  auto* bare = static_cast<Hud*>(node.get());
  bare->get_node("ModeHud")->free();
  bare->slots = player->weapons;
  bare->player = player;
  bare->streak = streak;
  bare->ranks = ranks;
  bare->enemies = spawner;
  bare->set_name("BareHud");
  world.tree.get_root()->add_child(std::move(node));
  step();
  auto* kills = bare->get_node_as<eng::Label>("Kills");
  EXPECT_TRUE(kills->is_visible());
  markers_ahead({{20.0f, 0.0f}});
  Enemy* robot = spawner->spawn_enemy();
  ASSERT_NE(robot, nullptr);
  robot->take_hit(1000.0f, -1);
  step();
  EXPECT_EQ(kills->get_text(), "Убийства: 1");
  EXPECT_GT(kills->get_scale().x, 1.2f);
  run(0.3);
  EXPECT_FLOAT_EQ(kills->get_scale().x, 1.0f);
  // A mode's banner on the other HUD's panel holds nothing back here.
  panel->show_banner("wave", "ВОЛНЫ ШТУРМА", "ВОЛНА 1", "Противников: 4", 2.0);
  ranks->rank_up.emit(2);
  EXPECT_TRUE(bare->get_node_as<RankUpBanner>("RankUp")->is_showing());
  EXPECT_FALSE(get<RankUpBanner>("RankUp")->is_showing());
}

TEST_F(HudBattle, FadeOutThenInThenOutHidesTheLayerOnceAtTheEnd) {
  hud->fade_in(0.35);
  EXPECT_FLOAT_EQ(hud->get_fader_alpha(), 0.0f);
  run(0.4);
  EXPECT_FLOAT_EQ(hud->get_fader_alpha(), 1.0f);

  int hidden = 0;
  hud->visibility_changed.connect([&] { hidden += !hud->is_visible(); });
  eng::Task<> first = hud->fade_out(0.35);
  // While leaving, the battle's widgets stay although the battle takes no input.
  world.display.mouse_set_mode(eng::MouseMode::Visible);
  run(0.2);
  EXPECT_TRUE(hud->is_visible());
  EXPECT_TRUE(get<Crosshair>("Crosshair")->is_visible());
  EXPECT_LT(hud->get_fader_alpha(), 1.0f);
  hud->fade_in(0.35);  // takes over: the first fade-out never hides the layer
  EXPECT_FLOAT_EQ(hud->get_fader_alpha(), 0.0f);
  EXPECT_TRUE(first.is_cancelled());
  run(0.2);
  eng::Task<> second = hud->fade_out(0.35);
  run(0.3);
  EXPECT_TRUE(hud->is_visible());
  EXPECT_EQ(hidden, 0);
  run(0.1);
  EXPECT_FALSE(hud->is_visible());
  EXPECT_EQ(hidden, 1);
  EXPECT_FLOAT_EQ(hud->get_fader_alpha(), 1.0f);
  EXPECT_FALSE(hud->is_leaving());
  run(1.0);
  EXPECT_EQ(hidden, 1);
}

TEST_F(HudBattle, InTheNetworkModeSeriesKillsMakeNoRowAndRowsComeFromTheMatch) {
  hud->net_mode = true;
  target_ahead(30.0f);
  click();
  auto* feed = get<KillFeed>("KillFeed");
  EXPECT_TRUE(feed->get_rows().empty());
  hud->add_net_kill("Игрок", rifle, true, "Волк", Color(1, 1, 1), Color(1.0f, 0.42f, 0.32f),
                    KillFeed::INVOLVED_KILLER);
  ASSERT_EQ(feed->get_rows().size(), 1u);
  EXPECT_DOUBLE_EQ(feed->get_rows()[0].life, 6.5);
  hud->show_kill_marker(true);
  step();
  EXPECT_TRUE(get<eng::Label>("Headshot")->is_visible());
  EXPECT_GT(get<Crosshair>("Crosshair")->get_scale().x, 1.3f);
  // A dead enemy with a name renames the default victim; one without leaves it.
  markers_ahead({{20.0f, -4.0f}, {20.0f, 4.0f}});
  Enemy* named = spawner->spawn_enemy();
  Enemy* nameless = spawner->spawn_enemy();
  ASSERT_TRUE(named && nameless);
  named->display_name = "Наёмник";
  nameless->display_name = "";
  named->take_hit(1000.0f, -1);
  EXPECT_EQ(feed->victim_name, "Наёмник");
  nameless->take_hit(1000.0f, -1);
  EXPECT_EQ(feed->victim_name, "Наёмник");
  hud->set_victim_name("Робот");
  EXPECT_EQ(feed->victim_name, "Робот");
}

// Server numbers arrive unchecked: what reaches the screen must still be sound.
TEST_F(HudBattle, ServerNumbersThatMakeNoSenseShowAsSoundOnes) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct HitCase {
    const char* what;
    float damage;
    Vector3 point;
    bool number;
  } hits[] = {
      {"a plain hit", 18.0f, {0.0f, 1.5f, -40.0f}, true},
      {"damage NaN", nan, {0.0f, 1.5f, -40.0f}, false},
      {"damage infinite", inf, {0.0f, 1.5f, -40.0f}, false},
      {"point NaN", 18.0f, {nan, 1.5f, -40.0f}, false},
      {"point infinite", 18.0f, {0.0f, -inf, -40.0f}, false},
      {"damage beyond the int range", 3e38f, {0.0f, 1.5f, -40.0f}, true},
  };
  auto* numbers = get<DamageNumbers>("DamageNumbers");
  auto* mark = get<Crosshair>("Crosshair");
  for (const HitCase& c : hits) {
    SCOPED_TRACE(c.what);
    numbers->clear();
    run(0.5);
    hud->show_net_hit(c.damage, false, c.point);
    step();
    EXPECT_FLOAT_EQ(mark->get_flash(), 1.0f) << "the mark always shows";
    EXPECT_EQ(numbers->get_numbers().size(), c.number ? 1u : 0u);
  }
  EXPECT_EQ(numbers->get_numbers().back().label.get()->get_text(), "2147483647");

  struct InfoCase {
    const char* what;
    NetInfo info;
    const char* kicker;  // prefix of the kicker line
    const char* line;    // the main line ("" for a team's score)
  };
  const auto team = [](int t, double left, int phase, std::array<int, 2> score) {
    return NetInfo::Team{.team = t, .score = score, .left = left, .phase = phase, .limit = 50};
  };
  const InfoCase infos[] = {
      {"counts below 0 read 0",
       {.title = "Т", .kills = -3, .deaths = -1, .humans = -2, .bots = -7},
       "СЕТЕВОЙ БОЙ  ·  Т  ·  0 ИГРОКОВ + 0 БОТОВ",
       "Убийства: 0   ·   Смерти: 0"},
      {"a team outside 0..1 is no team",
       {.title = "Т", .kills = 2, .humans = 1, .bots = 9, .team = team(2, 30.0, 0, {1, 2})},
       "СЕТЕВОЙ БОЙ  ·  Т  ·  1 ИГРОК + 9 БОТОВ",
       "Убийства: 2   ·   Смерти: 0"},
      {"a negative team is no team",
       {.title = "Т", .humans = 1, .team = team(-5, 30.0, 0, {1, 2})},
       "СЕТЕВОЙ БОЙ  ·  Т  ·  1 ИГРОК + 0 БОТОВ",
       "Убийства: 0   ·   Смерти: 0"},
      {"a clock of NaN counts 0",
       {.title = "Т", .humans = 1, .team = team(0, std::nan(""), 0, {3, 4})},
       "5 НА 5  ·  Т  ·  0:00  ·  1 ИГРОК + 0 БОТОВ",
       "3 : 4"},
      {"an infinite pause counts 0",
       {.title = "Т",
        .humans = 1,
        .team = team(1, std::numeric_limits<double>::infinity(), 1, {3, 4})},
       "НОВЫЙ МАТЧ ЧЕРЕЗ 0 С  ·  1 ИГРОК + 0 БОТОВ",
       "4 : 3"},
      {"a huge clock",
       {.title = "Т", .humans = 1, .team = team(0, 1e300, 0, {-4, 2})},
       "5 НА 5  ·  Т  ·  35791394:07  ·  1 ИГРОК + 0 БОТОВ",
       "0 : 2"},
  };
  auto* mode = get<ModeHud>("ModeHud");
  for (const InfoCase& c : infos) {
    SCOPED_TRACE(c.what);
    hud->set_net_info(c.info);
    mode->queue_redraw();
    const eng::DrawList& list = mode->update_draw_list();
    std::vector<std::string> shown;
    for (const eng::DrawCommand& cmd : list.commands())
      if (cmd.type == eng::DrawCommand::Type::TEXT && cmd.outline == 0)
        shown.emplace_back(list.text(cmd));
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(c.kicker)), shown.end())
        << testing::PrintToString(shown);
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(c.line)), shown.end())
        << testing::PrintToString(shown);
  }
  hud->set_net_info(std::nullopt);
  EXPECT_FALSE(mode->get_net_info().has_value());
}

}  // namespace
