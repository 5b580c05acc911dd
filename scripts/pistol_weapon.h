#pragma once
// PistolWeapon: the pistol. It shoots like the base weapon; its first-person model is moved by
// code: a spring kicks the gun, the slide flies back and returns (or stays locked back after
// the last cartridge), the hammer falls and is re-cocked, the trigger is pulled and released,
// and a timeline drops the magazine, brings the left hand down and up with a new one, seats it
// with a bump and, after an empty magazine, releases the slide. The arms model only loops its
// idle clip; the arms IK keeps both hands on their targets, the left one moved by the reload.
//
//   auto* pistol = slots->add_child(std::make_unique<PistolWeapon>("Pistol"));
//   pistol->pistol = model;        // children "Slide", "Hammer", "Trigger", "Magazine", "Muzzle"
//   pistol->left_hand = marker;    // in a frame aligned with the model
//
// Missing parts are simply not moved. Its reload steps are "mag_out", "mag_in" and, on an
// empty reload, "slide". Main thread only.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "scripts/weapon.h"

class PistolWeapon : public Weapon {
 public:
  static constexpr double CANCEL_BLEND_TIME = 0.2;  // seconds back to rest after a cancel

  eng::Weak<eng::Node3D> pistol;  // the pistol model, part of the first-person model
  eng::Weak<eng::Node3D> right_hand;
  eng::Weak<eng::Node3D> left_hand;
  eng::Weak<eng::Node3D> right_pole;
  eng::Weak<eng::Node3D> left_pole;
  std::vector<std::string> hidden_arm_meshes{"Object_97", "Object_99"};
  // Отдача
  float kick_impulse = 1.0f;
  float kick_back = 0.05f;  // metres backward per unit of kick
  float kick_up = 0.012f;   // metres upward per unit of kick
  float kick_pitch_degrees = 11.0f;
  float kick_roll_degrees = 2.5f;  // to a random side per shot
  float spring_stiffness = 260.0f;
  float spring_damping = 26.0f;
  // Затвор, курок, спуск
  float slide_travel = 0.034f;  // metres
  float slide_back_time = 0.035f;
  float slide_return_time = 0.075f;
  float hammer_fall_degrees = 22.0f;
  float trigger_pull_degrees = 16.0f;
  // Перезарядка
  float reload_time = 1.6f;        // slide forward
  float reload_empty_time = 1.9f;  // slide locked back
  eng::Vector3 reload_tilt_degrees{12.0f, 4.0f, -30.0f};
  eng::Vector3 reload_shift{-0.01f, 0.04f, -0.07f};
  eng::Vector3 magazine_axis{0.0f, 0.981355f, -0.192204f};  // into the grip; unit at set-up
  float hand_drop = 0.3f;  // metres the left hand goes down for a magazine

  explicit PistolWeapon(std::string name = "Pistol");

  void restock() override;

  // ---- for tests
  bool is_slide_locked() const { return _slide_locked; }
  float get_slide_offset() const { return _slide_offset(); }
  float get_kick() const { return _x; }

 protected:
  void _setup_view() override;
  void _process(double delta) override;
  void _play_shot() override;
  bool _begin_reload(bool empty) override;
  void _cancel_reload_animation() override;

 private:
  // What a reload adds to the rest pose, without the kick.
  struct Pose {
    eng::Vector3 offset{0.0f};
    eng::Vector3 rotation{0.0f};  // radians (pitch, yaw, roll)
    eng::Vector3 hand{0.0f};
    float magazine = 0.0f;
  };

  float _slide_offset() const;
  float _hammer_degrees(float slide) const;
  void _update_pose(float dt);

  eng::Transform3D _rest;
  eng::Weak<eng::Node3D> _slide;
  eng::Weak<eng::Node3D> _hammer;
  eng::Weak<eng::Node3D> _trigger;
  eng::Weak<eng::Node3D> _magazine;
  eng::Vector3 _slide_rest{0.0f};
  eng::Vector3 _hammer_rest{0.0f};
  eng::Vector3 _trigger_rest{0.0f};
  eng::Vector3 _magazine_rest{0.0f};
  eng::Vector3 _hand_rest{0.0f};
  eng::Vector3 _axis{0.0f, 1.0f, 0.0f};

  float _x = 0.0f;  // the kick
  float _v = 0.0f;  // its velocity
  float _roll_side = 1.0f;
  float _since_shot = 10.0f;    // τ, which the slide release also sets
  float _trigger_time = 10.0f;  // time since the last shot, for the trigger alone
  bool _slide_locked = false;
  float _clock = -1.0f;  // the reload's, -1 when idle
  float _length = 0.0f;
  bool _empty_reload = false;
  bool _mag_out_done = false;
  bool _mag_in_done = false;
  bool _slide_step_done = false;
  int _bumps = 0;
  Pose _last;   // the last reload pose
  Pose _blend;  // the cancel blend's copy of it
  float _blend_weight = 0.0f;
};
