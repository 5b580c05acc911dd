#pragma once
// A world for the weapons' headless tests: a viewport tree with the game's input (mouse
// captured, events through the input map, the virtual clock), a camera at the eye looking
// along -z, box walls on layer 1 and box targets on layer 3 that answer hits like an enemy:
// a body shape and optionally a head shape above it (zone HEAD, damage × 2), health, IGNORED
// once dead, every call recorded.
//
//   WeaponWorld w;
//   auto* rifle = w.add_weapon<ShootingWeapon>("Rifle");   // a minimal arms model, ready
//   TestTarget* t = w.add_target("T", {0, 1.5f, -5}, {1, 1, 0.2f});
//   w.press_fire(); w.step();

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "scripts/hit_report.h"
#include "scripts/tests/player_world.h"
#include "scripts/weapon.h"

// A struck collider that answers like an enemy.
class TestTarget : public eng::AnimatableBody3D, public HitTarget {
 public:
  struct Call {
    float damage;
    int shape;
    eng::Vector3 point;
    eng::Vector3 direction;
  };
  explicit TestTarget(std::string name) : eng::AnimatableBody3D(std::move(name)) {
    set_collision_layer(4);
    set_collision_mask(0);
  }
  float health = 100.0f;
  std::vector<Call> calls;

  HitReport take_hit(float amount, int shape_index, const eng::Vector3& point,
                     const eng::Vector3& direction) override {
    calls.push_back({amount, shape_index, point, direction});
    HitReport report;
    if (is_dead) return report;
    const eng::CollisionShape3D* owner = get_shape_owner(shape_index);
    report.zone =
        owner != nullptr && owner->get_meta("zone").get_int() == 1 ? Zone::HEAD : Zone::BODY;
    report.damage = report.zone == Zone::HEAD ? amount * 2.0f : amount;
    health -= report.damage;
    report.result = HitResult::HIT;
    if (health <= 0.0f) {
      is_dead = true;
      report.result = HitResult::KILLED;
    }
    return report;
  }
};

// A weapon whose shot the tests can call without the trigger.
template <class Base = Weapon>
class Shooting : public Base {
 public:
  using Base::_reload_step;
  using Base::_shoot;
  using Base::Base;
};
using ShootingWeapon = Shooting<Weapon>;

// An arms model holding only an AnimationPlayer with the given clips (name, seconds).
inline std::unique_ptr<eng::Node3D> make_clip_arms(
    const std::vector<std::pair<std::string, double>>& clips) {
  auto arms = std::make_unique<eng::Node3D>("Arms");
  auto* player = arms->add_child(std::make_unique<eng::AnimationPlayer>());
  for (const auto& [name, length] : clips) {
    auto clip = eng::make_ref<eng::Animation>();
    clip->set_length(length);
    player->add_animation(name, clip);
  }
  return arms;
}

inline std::vector<std::pair<std::string, double>> rifle_clips() {
  return {{"Rig|AK_Idle", 3.0},
          {"Rig|AK_Shot", 0.28},
          {"Rig|AK_Reload", 2.2},
          {"Rig|AK_Reload_full", 2.9}};
}

// A scene whose instances are a plain 3D node of that name (impact effects, holes).
inline eng::Ref<eng::PackedScene> make_marker_scene(const std::string& name) {
  return eng::make_ref<eng::PackedScene>(
      "test/" + name, [name] { return std::make_unique<eng::Node3D>(name); }, eng::Dictionary{});
}

class WeaponWorld {
 public:
  static constexpr eng::Vector3 EYE{0.0f, 1.5f, 0.0f};

  eng::LogCapture logs;  // the rigs' set-up lines stay off the console
  PlayerWorld world{nullptr};
  eng::Camera3D* camera = nullptr;
  eng::Node* holder = nullptr;  // the weapons' parent

  WeaponWorld() {
    camera = world.scene->add_child(std::make_unique<eng::Camera3D>("Camera"));
    camera->set_position(EYE);
    holder = world.scene->add_child(std::make_unique<eng::Node>("Weapons"));
  }

  // A weapon under `holder` with a view holding `arms` (a minimal rifle rig by default),
  // set up by `before` and then made ready.
  template <class W = ShootingWeapon>
  W* add_weapon(const std::string& name, const std::function<void(W&)>& before = {},
                std::unique_ptr<eng::Node3D> arms = make_clip_arms(rifle_clips())) {
    auto weapon = std::make_unique<W>(name);
    weapon->camera = camera;
    auto* view = camera->add_child(std::make_unique<eng::Node3D>(name + "View"));
    weapon->view = view;
    if (arms) weapon->arms = view->add_child(std::move(arms));
    weapon->get_random().set_seed(7);
    if (before) before(*weapon);
    return static_cast<W*>(holder->add_child(std::move(weapon)));
  }

  eng::StaticBody3D* add_wall(const std::string& name, const eng::Vector3& center,
                              const eng::Vector3& size, eng::Node* parent = nullptr) {
    auto* wall =
        (parent ? parent : world.scene)->add_child(std::make_unique<eng::StaticBody3D>(name));
    wall->set_position(center);
    auto* shape = wall->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
    return wall;
  }

  // A target whose body box is centred at `center`; with `head`, a head box of the same
  // width sits on top of it.
  TestTarget* add_target(const std::string& name, const eng::Vector3& center,
                         const eng::Vector3& size, bool head = false) {
    auto* target = world.scene->add_child(std::make_unique<TestTarget>(name));
    target->set_position(center);
    auto* body = target->add_child(std::make_unique<eng::CollisionShape3D>("Body"));
    body->set_shape(eng::make_ref<eng::BoxShape3D>(size));
    if (head) {
      auto* h = target->add_child(std::make_unique<eng::CollisionShape3D>("Head"));
      h->set_shape(eng::make_ref<eng::BoxShape3D>(size));
      h->set_position({0.0f, size.y, 0.0f});
      h->set_meta("zone", 1);
    }
    return target;
  }

  void fire(bool pressed) { world.button(eng::MouseButton::Left, pressed); }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.step();
  }
};
