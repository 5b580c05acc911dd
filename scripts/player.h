#pragma once
// Player: the fighter the user steers, the root of scenes/player, a character body that
// slides along what it meets. Movement (walking, jumping with coyote time and a jump buffer,
// a held crouch with a headroom test, the slide, floor snapping, the fall respawn) runs in the
// fixed step; the look (mouse and touch, recoil, shake), the head and both cameras (the
// first-person camera in "Head", the third-person camera kept clear of walls, the orbiting
// death camera) are placed every frame from the body's interpolated position. It also holds
// the health, dies and respawns, and offers the fighter target that enemies, pickups and the
// network match act on.
//
//   auto player = eng::SceneRegistry::global().instantiate("scenes/player");
//   p->set_spawn(arena->get_player_start());   // stands on the floor there, full health
//   p->take_damage(30.0f, enemy_eye);          // health_changed, damaged (and died at 0)
//   p->get_aim_transform(5);                   // where shots start, along its -z
//
// The scene gives "Head" (its camera child gets "ViewModel"), the collision node
// "CollisionShape" with the standing capsule, and sets `weapons`, `third_person_camera` and
// optionally `player_body`; all three are optional. The body node itself is never turned: the
// yaw lives in the look. Signals are emitted synchronously, a lethal hit giving
// health_changed, damaged, then slide_ended(true) when sliding, then died, before take_damage
// returns. Reads the actions "move_*", "jump", "crouch" (per physics tick) and "toggle_view".
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/noise.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/physics/collision_object_3d.h"
#include "scripts/audio/player_motion.h"

namespace eng {
class Camera3D;
class CapsuleShape3D;
class SphereShape3D;
}  // namespace eng

class FighterOutfit;
class PlayerFullBody;
class WeaponSlots;

class Player : public eng::CharacterBody3D, public PlayerMotion {
 public:
  static constexpr float FLOOR_SNAP = 0.5f;    // metres
  static constexpr float STEP_HEIGHT = 0.42f;  // metres: 0.4 m steps yes, 1 m cover no

  // Обзор
  float eye_height = 1.65f;           // standing eye height above the feet, metres
  float step_smoothing = 18.0f;       // rate of the head following a step up (0: none), 0..60
  float mouse_sensitivity = 0.0025f;  // radians per pixel of mouse motion
  float touch_look_degrees = 140.0f;  // turn of a swipe over the touch area's height
  float look_smoothing = 20.0f;       // rate of the view following its targets (0: none)
  float max_pitch_degrees = 85.0f;
  // Движение
  float move_speed = 5.5f;       // m/s
  float ground_control = 14.0f;  // 1/s
  float air_control = 3.0f;      // 1/s
  float jump_height = 1.2f;      // metres
  float gravity = 18.0f;         // m/s²
  float max_slope_degrees = 50.0f;
  float coyote_time = 0.1f;          // seconds
  float jump_buffer_time = 0.12f;    // seconds
  float fall_respawn_depth = 50.0f;  // metres below the spawn
  // Присед
  float crouch_height = 1.25f;  // top of the crouched capsule above the feet
  float crouch_eye_height = 1.1f;
  float crouch_speed = 2.6f;          // m/s
  float crouch_camera_speed = 12.0f;  // 1..40
  // Подкат
  float slide_min_speed_fraction = 0.8f;
  float slide_forward_input = 0.5f;
  float slide_duration = 0.7f;   // seconds
  float slide_speed = 10.5f;     // m/s at the start
  float slide_end_speed = 3.0f;  // m/s at the end
  float slide_falloff = 1.6f;    // exponent of the speed curve, 0.5..4
  float slide_eye_height = 0.75f;
  float slide_camera_speed = 9.0f;  // 1..40
  float slide_steer = 1.1f;         // radians per second at full side input
  float slide_cooldown = 0.3f;      // seconds
  float slide_fov_kick = 6.0f;      // degrees at full slide
  float slide_camera_roll = 1.8f;   // degrees at full slide
  // Гибель
  float death_eye_height = 0.45f;
  float death_fall_time = 0.85f;  // seconds
  float death_roll_degrees = 26.0f;
  // Прицеливание
  eng::Weak<WeaponSlots> weapons;
  bool aim_scale_sensitivity = true;
  // Отдача
  float recoil_snap = 35.0f;      // 1/s
  float recoil_recovery = 10.0f;  // 1/s
  // Тряска камеры при уроне
  eng::Vector3 shake_angles_degrees{2.0f, 2.0f, 3.0f};  // pitch, yaw, roll at full trauma
  float shake_base = 0.2f;
  float shake_per_damage = 0.02f;
  float shake_decay = 1.8f;  // trauma per second
  float shake_frequency = 18.0f;
  // Тело и вид от 3-го лица
  eng::Weak<PlayerFullBody> player_body;
  eng::Weak<eng::Camera3D> third_person_camera;
  eng::Vector3 third_person_offset{0.62f, 0.15f, 2.1f};  // from the eye: right, up, behind
  eng::Vector3 third_person_aim_offset{0.55f, 0.06f, 1.25f};
  float view_switch_time = 0.25f;     // seconds (0: instant), 0..2
  float camera_margin = 0.2f;         // radius of the wall-test sphere, metres
  float camera_recover_speed = 4.0f;  // m/s
  // Камера гибели
  eng::Vector3 death_camera_offset{0.9f, 2.3f, 2.6f};  // right, up, behind the focus
  float death_camera_time = 1.3f;                      // seconds of the flight into the death view
  float death_camera_drift_degrees = 4.0f;             // degrees per second
  // Здоровье
  float max_health = 100.0f;
  bool invulnerable = false;  // hits shake and are reported but take no health

  // ---- public state
  float eye_velocity = 0.0f;     // m/s of the eye offset, up positive
  bool controls_enabled = true;  // movement, crouch and jump input (the game controller)
  bool is_dead = false;
  float health = 100.0f;
  float base_fov = 75.0f;  // degrees; the first-person camera's at start-up
  float touch_sensitivity = 1.0f;
  bool third_person = false;  // the wanted view
  // Set just before a lethal hit: the death view turns toward it.
  std::optional<eng::Vector3> death_look_at;

  // ---- signals
  eng::Signal<float, float> health_changed;                 // (health, max_health)
  eng::Signal<float, std::optional<eng::Vector3>> damaged;  // (amount asked, origin)
  eng::Signal<float> healed;                                // (gained)
  eng::Signal<> died;
  eng::Signal<> slide_started;
  eng::Signal<bool> slide_ended;   // (interrupted)
  eng::Signal<bool> view_changed;  // (third_person), only from toggle_view

  explicit Player(std::string name = "Player");
  ~Player() override;

  // ---- movement queries
  bool is_crouching() const { return _crouched; }  // also while sliding
  bool is_sliding() const { return _sliding; }
  float get_slide_amount() const { return _slide_amount; }  // 0..1, eased in and out
  eng::Vector3 get_slide_direction() const { return _slide_direction; }
  // 0 standing .. 1 at the crouched eye height (a slide too); 0 when dead.
  float get_crouch_amount() const;
  float get_eye_offset() const { return _eye_offset; }
  // The interpolated body position of the last frame, at the smoothed height.
  eng::Vector3 get_visual_feet() const { return _visual_feet; }
  // On the floor, or frozen (not processing), so a body shown meanwhile stands.
  bool is_body_grounded() const;
  // The network match's correction: there at once, standing still, no glide.
  void teleport_to(const eng::Vector3& position);

  // What the sound node hears of the movement.
  State motion() const override;

  // ---- look and views
  void add_recoil(float pitch_degrees, float yaw_degrees);
  void add_shake(float strength, float gain = 1.0f);
  void set_base_fov(float value);
  void toggle_view();
  void set_third_person(bool value, bool instant = false);
  void set_view_active(bool active);
  eng::Camera3D* get_view_camera() const;
  eng::Camera3D* get_camera() const { return _camera.get(); }
  eng::Transform3D get_aim_transform(std::uint32_t mask = eng::ALL_LAYERS) const;
  float get_look_yaw() const;  // yaw + recoil yaw, radians
  float get_body_yaw() const { return _yaw; }
  float get_view_pitch() const;  // pitch + recoil pitch, clamped, radians
  float get_third_person_blend() const { return _blend; }
  float get_trauma() const { return _trauma; }  // 0..1, what the shake grows with
  float get_shake_gain() const { return _shake_gain; }

  // ---- health and the fighter target
  void take_damage(float amount, std::optional<eng::Vector3> from = std::nullopt);
  float heal(float amount);  // the health gained
  eng::Vector3 get_eye_position() const;
  eng::Vector3 get_chest_position() const;
  void set_spawn(const eng::Transform3D& spawn);
  void respawn(bool restore_health = true);
  void set_body_shown(bool shown);
  void set_body_shadows(bool enabled);
  void set_body_outfit(eng::Ref<const FighterOutfit> outfit);
  void refresh_body_skins();

 protected:
  void _ready() override;
  void _physics_process(double delta) override;
  void _process(double delta) override;
  void _unhandled_input(const eng::InputEvent& event) override;

 private:
  struct DeathView {
    eng::Transform3D start;
    float start_fov = 75.0f;
    float time = 0.0f;
    eng::Vector3 forward{0.0f, 0.0f, -1.0f};
    std::optional<eng::Vector3> killer;
    float reach = -1.0f;  // -1: unset
  };

  // ---- movement (player_movement.cpp)
  void _setup_crouch();
  void _update_crouch(bool on_floor);
  bool _can_start_slide(const eng::Vector2& input) const;
  void _start_slide();
  void _update_slide(float dt, bool on_floor, const eng::Vector2& input);
  void _deflect_slide();
  void _end_slide(bool interrupted);
  void _walk(float dt, bool on_floor, const eng::Vector2& input);
  void _put_capsule(bool crouched);
  void _shift_body(float dy);
  bool _has_room(float dy) const;
  eng::Vector3 _floor_under(const eng::Vector3& point) const;
  eng::Vector3 _facing() const;
  void _update_eye_offset(double delta);
  void _place_eye(double delta, bool teleport);
  // ---- look and views (player_view.cpp)
  void _setup_view();
  void _turn(float dx, float dy);
  float _zoom() const;
  void _apply_fov();
  eng::Vector3 _shake_offset() const;
  void _place_head();
  void _update_third_person(double delta, bool snap);
  void _update_death_camera(double delta);
  float _clearance(const eng::Vector3& from, const eng::Vector3& to) const;
  void _sync_camera();
  // ---- life (player.cpp)
  void _reset_health();
  void _die();
  PlayerFullBody* _body() const;

  eng::Weak<eng::Node3D> _head;
  eng::Weak<eng::Camera3D> _camera;
  eng::Weak<eng::CollisionShape3D> _collision;

  // Movement state.
  float _coyote = 0.0f;
  float _jump_buffer = 0.0f;
  eng::Transform3D _spawn;
  bool _crouched = false;
  bool _sliding = false;
  float _slide_time = 0.0f;
  eng::Vector3 _slide_direction{0.0f, 0.0f, -1.0f};
  float _slide_cooldown_left = 0.0f;
  float _slide_air_time = 0.0f;
  float _slide_amount = 0.0f;
  float _eye_offset = 1.65f;
  float _smoothed_height = 0.0f;
  eng::Vector3 _visual_feet{0.0f};
  eng::Vector3 _eye_point{0.0f};
  float _crouch_drop = 0.0f;
  float _tick_shift = 0.0f;
  eng::Ref<eng::CapsuleShape3D> _standing_capsule;
  eng::Ref<eng::CapsuleShape3D> _crouched_capsule;
  float _standing_center = 0.9f;
  float _crouched_center = 0.9f;
  eng::Ref<eng::CapsuleShape3D> _headroom_shape;
  float _headroom_center = 0.9f;

  // Look state.
  float _yaw = 0.0f;
  float _pitch = 0.0f;
  float _target_yaw = 0.0f;
  float _target_pitch = 0.0f;
  eng::Vector2 _recoil{0.0f};  // pitch, yaw, radians
  eng::Vector2 _recoil_target{0.0f};
  float _trauma = 0.0f;
  float _shake_gain = 1.0f;
  double _shake_time = 0.0;
  eng::SimplexNoise _shake_noise;
  float _death_roll_sign = 1.0f;

  // View state.
  float _blend = 0.0f;
  float _reach = -1.0f;  // -1: unset
  bool _view_active = false;
  DeathView _death;
  eng::Ref<eng::SphereShape3D> _wall_sphere;

  // Life.
  std::optional<eng::Vector3> _last_hit;
  float _death_time = 0.0f;
  float _eye_at_death = 0.0f;
};
