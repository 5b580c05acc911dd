#pragma once
// ShotgunWeapon: the double-barrelled shotgun. Its shots, pellets and ammunition are the base
// weapon's; its first-person model is moved by code. It fires the right barrel, then the left,
// each from its own muzzle with its own trigger; a spring kicks the gun; the reload is a
// timeline in which the lever turns, the barrels break open, the fired cases fly out, the left
// hand fetches new shells from a pocket, pushes them into the chambers and closes the gun with
// a bump. The arms model only loops its idle clip; the arms IK keeps both hands on their
// targets, the left one riding the barrels.
//
//   auto* gun = slots->add_child(std::make_unique<ShotgunWeapon>("Shotgun"));
//   gun->shotgun = model;   // "Barrels" {"Chamber_R/L", "Muzzle_R/L"}, "Lever", triggers
//   gun->magazine_size = 2;
//   gun->shell_scene = scenes.get("models/weapons/shotgun_shell.glb");
//
// Without "Barrels" the model stays still (an error is logged), a reload completes at once and
// a shot leaves the muzzle where it is. Its reload steps are "open", "eject", "insert" and
// "close". Main thread only.

#include <array>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "scripts/weapon.h"

class ShotgunWeapon : public Weapon {
 public:
  static constexpr double CANCEL_BLEND_TIME = 0.2;  // seconds back to rest after a cancel
  static constexpr double BASE_RELOAD_TIME = 1.9;   // the length the timeline is laid out for
  static constexpr int RIGHT = 0;
  static constexpr int LEFT = 1;

  eng::Weak<eng::Node3D> shotgun;  // the shotgun model, part of the first-person model
  eng::Weak<eng::Node3D> right_hand;
  eng::Weak<eng::Node3D> left_hand;
  eng::Weak<eng::Node3D> right_pole;
  eng::Weak<eng::Node3D> left_pole;
  std::vector<std::string> hidden_arm_meshes{"Object_97", "Object_99"};
  eng::Ref<eng::PackedScene> shell_scene;  // none: no shells are shown
  // Отдача
  float kick_impulse = 1.0f;
  float kick_back = 0.075f;
  float kick_up = 0.018f;
  float kick_pitch_degrees = 14.0f;
  float kick_roll_degrees = 3.0f;
  float spring_stiffness = 200.0f;
  float spring_damping = 21.0f;
  float trigger_pull_degrees = 20.0f;
  // Перезарядка
  float reload_time = 1.9f;
  float open_angle_degrees = 40.0f;
  float lever_angle_degrees = 40.0f;
  eng::Vector3 reload_tilt_degrees{6.0f, 8.0f, 10.0f};
  eng::Vector3 reload_shift{0.02f, -0.03f, -0.03f};
  eng::Vector3 pocket_offset{0.02f, -0.34f, 0.16f};  // from the left hand's rest
  float insert_distance = 0.075f;  // metres behind the chambers where the push starts

  explicit ShotgunWeapon(std::string name = "Shotgun");

  void restock() override;

  // ---- for tests
  bool is_loaded(int barrel) const { return _loaded[barrel]; }
  int get_last_fired() const { return _last_fired; }
  float get_open_amount() const { return _open; }
  float get_kick() const { return _x; }
  eng::Node3D* get_shell(int barrel) const { return _shells[barrel].loaded.get(); }
  eng::Node3D* get_spent_shell(int barrel) const { return _shells[barrel].spent.get(); }

 protected:
  void _setup_view() override;
  void _process(double delta) override;
  void _play_shot() override;
  bool _begin_reload(bool empty) override;
  void _cancel_reload_animation() override;

 private:
  struct Shells {
    eng::Weak<eng::Node3D> loaded;  // "Shell_R" / "Shell_L"
    eng::Weak<eng::Node3D> spent;   // "Spent_R" / "Spent_L"
    float clock = -1.0f;            // the spent shell's flight, -1 when idle
    eng::Transform3D start;         // its chamber's pose at the ejection, in the view's frame
    eng::Vector3 velocity{0.0f};    // m/s, view frame
    eng::Vector3 spin{0.0f};        // rad/s about its own axes
  };
  // What a reload adds to the rest, without the kick.
  struct Pose {
    eng::Vector3 offset{0.0f};
    eng::Vector3 rotation{0.0f};  // radians (pitch, yaw, roll)
    float open = 0.0f;
    float lever = 0.0f;
    eng::Transform3D hand;  // the left hand relative to the barrels at their angle
  };

  eng::Transform3D _barrels_at(float angle_radians) const;
  // The shell pair's frame in the barrels' frame: seated (0) to the start of the push (1).
  eng::Transform3D _shell_pair(float depth) const;
  eng::Transform3D _hold() const;  // the hand on the shell pair, in the pair's frame
  // The left hand's pose and the carry state of the hand timeline at t.
  eng::Transform3D _hand_timeline(float t, float angle_radians, float* carry) const;
  bool _being_loaded(int barrel) const;
  bool _being_emptied(int barrel) const;
  void _eject();
  void _complete_reload();
  void _update_shells(float dt, float carry);
  eng::Transform3D _chamber_pose(int barrel) const;  // in the view's frame
  eng::Transform3D _in_view(const eng::Transform3D& world) const;

  eng::Transform3D _rest;
  eng::Weak<eng::Node3D> _barrels;
  eng::Transform3D _barrels_rest;
  eng::Weak<eng::Node3D> _lever;
  eng::Vector3 _lever_rest{0.0f};
  std::vector<eng::Weak<eng::Node3D>> _triggers;  // "TriggerFront", then "TriggerRear"
  std::vector<eng::Vector3> _trigger_rests;
  std::array<eng::Weak<eng::Node3D>, 2> _chambers;
  std::array<eng::Vector3, 2> _muzzles{};
  eng::Transform3D _hand_rest;
  eng::Transform3D _fore_end;  // the left hand's rest relative to the barrels' rest
  std::array<bool, 2> _loaded{true, true};
  std::array<Shells, 2> _shells;
  bool _has_shells = false;

  float _x = 0.0f;  // the kick
  float _v = 0.0f;
  float _roll_side = 1.0f;
  float _since_shot = 10.0f;
  int _last_fired = RIGHT;
  float _clock = -1.0f;  // the reload's, -1 when idle
  float _length = 1.9f;
  std::vector<int> _to_empty;  // right first
  std::vector<int> _to_load;
  bool _opened = false, _ejected = false, _inserted = false, _closed = false, _bumped = false;
  float _open = 0.0f;  // this frame's open amount, 0..1 and past
  Pose _last;
  Pose _blend;
  float _blend_weight = 0.0f;
};
