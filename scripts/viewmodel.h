#pragma once
// Viewmodel: the node "ViewModel", child of the player's first-person camera and parent of
// every weapon's first-person model. Each frame it moves that group relative to the camera:
// breathing, the walking bob, inertia when the view turns, a lag when the eye height changes,
// the dip and roll of bringing the sights up, the slide tilt, the raise at a battle's start
// and the lowered (holster) pose of a weapon switch. At full aim it puts the held weapon's
// sight exactly on the weapon's aim target before the eye.
//
//   camera->add_child(std::make_unique<Viewmodel>());   // "ViewModel", placed at its rest
//   viewmodel->lower_weapon(0.22);                       // the slots: a switch begins
//   if (viewmodel->get_holster() >= 1.0f) ...            // fully down: swap
//
// Its first-person meshes cast no shadow, draw only on `render_layers` and draw with their own
// field of view and a compressed depth (prepare_meshes), so the hands neither stretch with the
// camera's zoom nor poke into walls. It reads the player it belongs to (the nearest Player
// above it): without one, 5 m/s full speed, no floor contact, no slide and no eye lag.
// Runs its frame at priority 10: after the slots (-1) and the player (0), before the body (20).
// Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"

namespace eng {
class Camera3D;
class Node;
}  // namespace eng

class Player;

class Viewmodel : public eng::Node3D {
 public:
  static constexpr int PROCESS_PRIORITY = 10;

  // Отрисовка
  float viewmodel_fov = 60.0f;      // degrees, the field of view of first-person meshes
  float z_clip_scale = 0.7f;        // depth compression of first-person meshes toward the camera
  std::uint32_t render_layers = 2;  // render-layer bits of first-person meshes (layer 2)
  // Дыхание
  float breath_rate = 0.22f;                     // cycles per second
  eng::Vector2 breath_amount{0.0012f, 0.0035f};  // side and vertical sway, metres
  float breath_tilt_degrees = 0.35f;
  // Покачивание при ходьбе
  float bob_rate = 1.35f;                   // cycles per second at full walking speed
  eng::Vector2 bob_amount{0.011f, 0.009f};  // side and vertical, metres
  float bob_roll_degrees = 0.9f;
  // Инерция при поворотах
  float sway_shift = 0.0045f;  // metres per radian per second of turning
  float sway_max_shift = 0.025f;
  float sway_tilt_degrees = 0.9f;  // degrees per radian per second of turning
  float sway_max_tilt_degrees = 4.0f;
  float sway_smoothing = 7.0f;  // 1/s, of the turn rate and of the eye-height rate
  // Присед
  float crouch_lag = 0.006f;  // metres per m/s of eye-height change
  float crouch_max_lag = 0.018f;
  float crouch_tilt_degrees = 0.5f;  // degrees per m/s of eye-height change
  float crouch_max_tilt_degrees = 2.0f;
  // Подкат
  float slide_roll_degrees = 14.0f;
  eng::Vector3 slide_offset{-0.012f, -0.022f, 0.015f};
  eng::Vector3 slide_pivot{0.06f, -0.12f, -0.28f};  // the roll's pivot, in this node's frame
  float slide_aim_scale = 0.3f;                     // part of the slide tilt kept at full aim
  // Подъём оружия
  float raise_time = 0.6f;           // seconds
  float raise_drop = 0.22f;          // metres below at the start
  float raise_tilt_degrees = 30.0f;  // pitch down at the start (roll: 0.35 of it)
  // Смена оружия
  float holster_drop = 0.24f;
  float holster_tilt_degrees = 32.0f;
  float holster_roll_degrees = 12.0f;
  float holster_side = 0.03f;
  // Прицеливание
  float aim_motion_scale = 0.25f;  // part of breath, bob, sway and eye lag kept at full aim
  float aim_dip = 0.012f;          // metres, half-way through bringing the sights up
  float aim_roll_degrees = 5.0f;

  explicit Viewmodel(std::string name = "ViewModel");

  // The weapon comes up from below over raise_time.
  void play_raise();
  // The holster value travels to 1 (lowered) / 0 (raised), a full travel taking `duration` s.
  void lower_weapon(double duration);
  void raise_weapon(double duration);
  // Holster value and goal at once, clamped to 0..1.
  void set_holster(float value);
  float get_holster() const { return _holster; }
  void reset_holster();
  // The slots, every frame: the aim blend, the held weapon's sight (or none) and where the
  // sight goes at full aim, in the camera's frame.
  void set_aim(float amount, eng::Weak<eng::Node3D> sight, const eng::Transform3D& target);
  // Every mesh at or below root: no shadow, `render_layers`, and each standard material
  // replaced by a copy drawn with viewmodel_fov and z_clip_scale (other materials kept).
  void prepare_meshes(eng::Node* root) const;

  float get_aim_amount() const { return _aim; }

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  // The camera's world yaw and pitch.
  eng::Vector2 _look_angles() const;
  eng::Transform3D _aim_pose() const;
  eng::Transform3D _slide_tilt(float amount) const;

  eng::Transform3D _rest;
  eng::Weak<Player> _player;
  eng::Weak<eng::Camera3D> _camera;
  double _time = 0.0;
  float _bob_phase = 0.0f;
  float _move_weight = 0.0f;
  eng::Vector2 _previous_look{0.0f};  // yaw, pitch
  eng::Vector2 _look_rate{0.0f};      // yaw, pitch, radians per second
  float _eye_rate = 0.0f;             // m/s
  float _raise = 0.0f;
  float _holster = 0.0f;
  float _holster_goal = 0.0f;
  double _holster_time = 0.25;
  float _aim = 0.0f;
  eng::Weak<eng::Node3D> _sight;
  eng::Transform3D _aim_target{eng::Basis(1.0f), eng::Vector3(0.0f, 0.0f, -0.4f)};
};
