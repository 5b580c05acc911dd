// The battle HUD on tarven: the real arena, the real player scene with its slots and four
// weapons (rifle, pistol, shotgun, grenade), the kill series and rank trackers with a profile,
// robots and scenes/hud, driven by key and mouse events through the platform input on the
// virtual clock, with a test OS for the milliseconds.

#include <gtest/gtest.h>

#include <cmath>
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
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "scenes/scenes.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/arena.h"
#include "scripts/combo_banner.h"
#include "scripts/crosshair.h"
#include "scripts/enemy.h"
#include "scripts/grenade_weapon.h"
#include "scripts/damage_numbers.h"
#include "scripts/health_bar.h"
#include "scripts/hud.h"
#include "scripts/kill_feed.h"
#include "scripts/kill_streak.h"
#include "scripts/mode_hud.h"
#include "scripts/player_profile.h"
#include "scripts/rank_progress.h"
#include "scripts/rank_up_banner.h"
#include "scripts/tests/weapon_world.h"
#include "scripts/xp_popups.h"

namespace {

using eng::Color;
using eng::Key;
using eng::Vector2;
using eng::Vector3;

class HudBattle : public testing::Test {
 protected:
  void SetUp() override {
    ui.set_base_size({1280, 720});
    ui.set_window_size({1280, 720});
    os.set_ticks_usec(1'000'000'000);
    auto* arena = world.scene->get_node_as<Arena>("Tarven");
    arena->set_active(true);
    const eng::Transform3D start = arena->get_player_start();
    world.scene_guns = true;  // the player scene's rifle, pistol and shotgun
    player = world.spawn(start.origin, eng::get_euler(start.basis).y, [this](Player& p) {
      WeaponSlots* slots = p.weapons.get();
      rifle = slots->get_node_as<Weapon>("Rifle");
      pistol = slots->get_node_as<Weapon>("Pistol");
      shotgun = slots->get_node_as<Weapon>("Shotgun");
      grenade = slots->get_node_as<Weapon>("Grenade");
    });
    ASSERT_TRUE(rifle && pistol && shotgun && grenade);
    // The trackers subscribe when they become ready: their references first.
    auto series = std::make_unique<KillStreak>();
    series->slots = player->weapons;
    streak = world.scene->add_child(std::move(series));
    auto experience = std::make_unique<RankProgress>();
    experience->streak = streak;
    experience->profile = eng::make_ref<PlayerProfile>();
    ranks = world.scene->add_child(std::move(experience));
    register_hud_scene(eng::SceneRegistry::global());
    std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate("scenes/hud");
    auto* h = static_cast<Hud*>(node.get());
    h->slots = player->weapons;
    h->player = player;
    h->streak = streak;
    h->ranks = ranks;
    // Beside the 3D world, as in the game: canvas items below a 3D node are not drawn.
    hud = static_cast<Hud*>(world.tree.get_root()->add_child(std::move(node)));
    player->weapons->reset(0);
    step();
  }

  void TearDown() override {
    for (const std::string& e : logs.texts(eng::LogLevel::ERROR)) ADD_FAILURE() << e;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.step();
  }
  void run(double seconds) { world.run(seconds); }
  template <class T>
  T* get(const char* path) const {
    return hud->get_node_as<T>(path);
  }
  // A robot 5 m ahead, with no one to fight; the view pitched down onto its chest.
  Enemy* robot_ahead() {
    register_scenes(eng::SceneRegistry::global());
    const eng::Transform3D eye = camera()->get_global_transform();
    const Vector3 ahead = glm::normalize(Vector3(-eye.basis[2].x, 0.0f, -eye.basis[2].z));
    std::unique_ptr<eng::Node> node =
        eng::SceneRegistry::global().instantiate("scenes/enemies/robot");
    auto* robot = static_cast<Enemy*>(node.get());
    robot->set_position(player->get_global_position() + ahead * 5.0f);
    world.scene->add_child(std::move(node));
    robot->reset_physics_interpolation();
    world.mouse_motion(Vector2(0.0f, 40.0f));  // 0.1 rad down: from the eye to the chest
    run(0.5);
    return robot;
  }
  eng::Camera3D* camera() const { return player->get_node_as<eng::Camera3D>("Head/Camera"); }
  // A target of `health` 4 m ahead of the eye, in the line of fire.
  TestTarget* target_ahead(float health) {
    const eng::Transform3D eye =
        player->get_node_as<eng::Camera3D>("Head/Camera")->get_global_transform();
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

  eng::LogCapture logs;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  PlayerWorld world{make_tarven()};
  eng::CanvasViewport ui{world.tree};
  Player* player = nullptr;
  Weapon* rifle = nullptr;
  Weapon* pistol = nullptr;
  Weapon* shotgun = nullptr;
  Weapon* grenade = nullptr;
  KillStreak* streak = nullptr;
  RankProgress* ranks = nullptr;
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

  // Without the battle's input the battle widgets hide; the health card too.
  world.display.mouse_set_mode(eng::MouseMode::Visible);
  step();
  EXPECT_FALSE(get<Crosshair>("Crosshair")->is_visible());
  EXPECT_FALSE(get<eng::Control>("Health")->is_visible());
  EXPECT_FALSE(get<eng::Control>("Slots")->is_visible());
}

TEST_F(HudBattle, ARifleKillOfARobotMarksNumbersRowsAndExperience) {
  Enemy* robot = robot_ahead();
  auto* numbers = get<DamageNumbers>("DamageNumbers");
  auto* mark = get<Crosshair>("Crosshair");
  // The trigger held until the robot falls: three rounds of 35.
  world.button(eng::MouseButton::Left, true);
  ASSERT_TRUE(world.run_until([&] { return robot->is_dead; }, 1.0));
  world.button(eng::MouseButton::Left, false);
  step();
  EXPECT_EQ(streak->best_streak, 1);
  // The kill mark: full flash, the crosshair swollen.
  EXPECT_FLOAT_EQ(mark->get_flash(), 1.0f);
  EXPECT_GT(mark->get_scale().x, 1.3f);
  // A number for every hit, the last at the point that killed: "35".
  ASSERT_GE(numbers->get_numbers().size(), 3u);
  const DamageNumbers::Number& last = numbers->get_numbers().back();
  EXPECT_EQ(last.label.get()->get_text(), "35");
  EXPECT_TRUE(last.label.get()->is_visible());
  EXPECT_LT(glm::distance(last.point, robot->get_global_position() + Vector3(0.0f, 1.1f, 0.0f)),
            0.8f);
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
  EXPECT_EQ(get<eng::Label>("Ammo")->get_text(),
            eng::sprintf("%d / %d", rifle->ammo, rifle->reserve));
  EXPECT_LT(rifle->ammo, rifle->magazine_size);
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
  const Hud::SlotCard& card = hud->get_slot_cards()[3];
  step();
  ASSERT_EQ(grenade->reserve, 3);  // of 5
  EXPECT_FLOAT_EQ(card.panel.get()->get_modulate().a, 0.5f);
  EXPECT_FLOAT_EQ(card.pips[2].get()->get_modulate().a, 0.78f);
  EXPECT_FLOAT_EQ(card.pips[3].get()->get_modulate().a, 0.2f);
  grenade->reserve = 0;
  step();
  EXPECT_FLOAT_EQ(card.panel.get()->get_modulate().a, 0.5f * 0.55f);
  for (const auto& pip : card.pips) EXPECT_FLOAT_EQ(pip.get()->get_modulate().a, 0.2f);
  world.tap(Key::Num4);
  step();
  ASSERT_EQ(hud->get_hints().size(), 1u);
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "Гранат нет");
  // A pickup brings a grenade back: the last full pip flashes, the hint reads the word alone.
  grenade->reserve = 1;
  hud->on_picked_up(Hud::PickupKind::AMMO, 1.0f, grenade);
  step();
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "+1 граната");
  EXPECT_GT(card.pips[0].get()->get_modulate().r, 1.5f);
  hud->on_picked_up(Hud::PickupKind::AMMO, 2.0f, grenade);
  step();
  EXPECT_EQ(hud->get_hints().size(), 2u) << "the grenade hint is refreshed in place";
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "+2 гранаты");
}

TEST_F(HudBattle, PickupHintsAndRefusalCooldowns) {
  hud->on_picked_up(Hud::PickupKind::HEALTH, 24.2f, nullptr);
  hud->on_picked_up(Hud::PickupKind::AMMO, 60.0f, rifle);
  ASSERT_EQ(hud->get_hints().size(), 2u);
  EXPECT_EQ(hud->get_hints()[1].label.get()->get_text(), "+25 HP");
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "+Патроны");
  hud->clear_hints();

  hud->on_refused(Hud::PickupKind::HEALTH);
  ASSERT_EQ(hud->get_hints().size(), 1u);
  EXPECT_EQ(hud->get_hints()[0].label.get()->get_text(), "Здоровье полное");
  hud->clear_hints();
  os.advance_usec(4'999'000);
  hud->on_refused(Hud::PickupKind::HEALTH);
  EXPECT_TRUE(hud->get_hints().empty()) << "4.999 s: still cooling down";
  hud->on_refused(Hud::PickupKind::AMMO);  // another key is independent
  EXPECT_EQ(hud->get_hints().size(), 1u);
  os.advance_usec(1'000);
  hud->on_refused(Hud::PickupKind::HEALTH);
  EXPECT_EQ(hud->get_hints().size(), 2u) << "5.0 s: shown again";
  // The reset forgets the cooldowns.
  hud->clear_hit_effects();
  hud->on_refused(Hud::PickupKind::AMMO);
  EXPECT_EQ(hud->get_hints().size(), 1u);

  // Hints stack under the centre, a fifth pushes the oldest out, each lives 1.5 s.
  for (const char* text : {"А", "Б", "В", "Г"}) hud->show_hint(text, hud->heal_color);
  EXPECT_EQ(hud->get_hints().size(), 4u);
  EXPECT_EQ(hud->get_hints().back().label.get()->get_text(), "А");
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
  // An enemy with a name renames the default victim; one without leaves it.
  hud->on_enemy_died("Наёмник");
  hud->on_enemy_died("");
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
