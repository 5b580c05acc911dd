#pragma once
// A battle on tarven played by touch alone: the real arena, the real player scene with its
// rifle, pistol, shotgun and grenade, the kill series and rank trackers and scenes/hud with its
// touch controls; fingers scripted on the fake display and delivered through the platform
// input, the mouse never captured, the virtual clock with a test OS that moves with it.
//
//   TEST_F(TouchBattle, ...) { down(0, stick(0, 0)); drag(0, stick(0, -1)); run(0.5); }

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "scenes/scenes.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/arena.h"
#include "scripts/enemy.h"
#include "scripts/grenade_weapon.h"
#include "scripts/hud.h"
#include "scripts/kill_streak.h"
#include "scripts/mode_hud.h"
#include "scripts/player_profile.h"
#include "scripts/rank_progress.h"
#include "scripts/touch_controls.h"

class TouchBattle : public testing::Test {
 public:  // the cases' lambdas reach in through a reference
  using Pad = TouchControls::Pad;

  void SetUp() override {
    os.set_ticks_usec(1'000'000'000);
    auto* arena = world.scene->get_node_as<Arena>("Tarven");
    arena->set_active(true);
    const eng::Transform3D start = arena->get_player_start();
    world.scene_guns = true;
    player = world.spawn(start.origin, eng::get_euler(start.basis).y, [this](Player& p) {
      grenade = p.weapons->get_node_as<GrenadeWeapon>("Grenade");
      rifle = p.weapons->get_node_as<Weapon>("Rifle");
    });
    ASSERT_TRUE(grenade && rifle);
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
    hud = static_cast<Hud*>(world.tree.get_root()->add_child(std::move(node)));
    touch = hud->get_node_as<TouchControls>("TouchControls");
    ASSERT_NE(touch, nullptr);
    // A touch battle: the pointer is free, the touch interface on, the battle taking input.
    world.display.mouse_set_mode(eng::MouseMode::Visible);
    GameInput::set_mobile_ui(mobile_ui);
    GameInput::battle = true;
    player->weapons->reset(0);
    step();
    ui.update_layout();
    step();
  }
  void TearDown() override {
    for (const std::string& e : logs.texts(eng::LogLevel::ERROR)) ADD_FAILURE() << e;
  }

  void step(double seconds = PlayerWorld::FRAME) {
    os.advance_usec(static_cast<std::uint64_t>(std::llround(seconds * 1e6)));
    world.tree.step(seconds);
  }
  void run(double seconds) {
    const int n = static_cast<int>(seconds / PlayerWorld::FRAME + 0.5);
    for (int i = 0; i < n; ++i) step();
  }
  bool run_until(const std::function<bool()>& done, double seconds) {
    const int n = static_cast<int>(seconds / PlayerWorld::FRAME + 0.5);
    for (int i = 0; i < n && !done(); ++i) step();
    return done();
  }
  void down(int finger, eng::Vector2 at) {
    world.display.script_input(eng::InputEventScreenTouch(finger, true, at));
    step();
  }
  void drag(int finger, eng::Vector2 at) {
    world.display.script_input(eng::InputEventScreenDrag(finger, at, eng::Vector2(0.0f)));
    step();
  }
  void up(int finger, eng::Vector2 at) {
    world.display.script_input(eng::InputEventScreenTouch(finger, false, at));
    step();
  }
  // A swipe on the look area in steps of at most 0.05 screen heights.
  void swipe(int finger, eng::Vector2 from, eng::Vector2 by) {
    down(finger, from);
    const int steps = std::max(1, static_cast<int>(std::ceil(glm::length(by) / 36.0f)));
    for (int i = 1; i <= steps; ++i) drag(finger, from + by * (static_cast<float>(i) / steps));
    up(finger, from + by);
  }
  eng::Vector2 stick(float dx, float dy) const {
    return touch->get_stick_center() + eng::Vector2(dx, dy) * touch->get_stick_radius();
  }
  eng::Vector2 pad(Pad p) const { return touch->get_pad_center(p); }
  eng::Vector2 card(int index) const {
    const eng::PanelContainer* panel = hud->get_slot_panels()[static_cast<size_t>(index)];
    return touch->to_local(panel->get_global_rect().get_center());
  }
  static bool pressed(const char* action) { return eng::Input::get().is_action_pressed(action); }
  float speed() const { return glm::length(eng::Vector2(player->velocity.x, player->velocity.z)); }
  // A robot 5 m ahead; the view swiped down onto its chest.
  Enemy* robot_ahead() {
    const eng::Transform3D eye =
        player->get_node_as<eng::Camera3D>("Head/Camera")->get_global_transform();
    const eng::Vector3 ahead = glm::normalize(eng::Vector3(-eye.basis[2].x, 0.0f, -eye.basis[2].z));
    std::unique_ptr<eng::Node> node =
        eng::SceneRegistry::global().instantiate("scenes/enemies/robot");
    auto* robot = static_cast<Enemy*>(node.get());
    robot->set_position(player->get_global_position() + ahead * 5.0f);
    world.scene->add_child(std::move(node));
    robot->reset_physics_interpolation();
    // 0.1 rad down at 140° a screen height: 0.041 heights.
    swipe(5, eng::Vector2(800.0f, 200.0f), eng::Vector2(0.0f, 0.0409f * 720.0f));
    run(0.5);
    return robot;
  }

  // The profile's touch interface setting the battle starts with.
  int mobile_ui = GameInput::ON;

  eng::LogCapture logs;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  PlayerWorld world{make_tarven()};
  eng::CanvasViewport ui{world.tree};
  Player* player = nullptr;
  Weapon* rifle = nullptr;
  GrenadeWeapon* grenade = nullptr;
  KillStreak* streak = nullptr;
  RankProgress* ranks = nullptr;
  Hud* hud = nullptr;
  TouchControls* touch = nullptr;
};
