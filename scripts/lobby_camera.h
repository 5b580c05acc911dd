#pragma once
// LobbyCamera: the one camera of the lobby. It rests on the current section's view of the
// active arena and, while resting, leans toward the mouse pointer, a touching finger or the
// tilt of the device, and sways slowly by itself. Between views it flies along a curve that
// rises over obstacles and keeps clear of the lobby fighter; at a battle's start it dives into
// the player's eyes, and on the way back it flies from the player's eyes to the home view.
//
//   camera->ignored_bodies = {player->get_rid()};   // left out of the obstacle rays
//   camera->lobby_fighter = fighter;   camera->weapon_stand = stand;
//   camera->jump_to_view(arena->get_lobby_view("home"));        // a cut
//   co_await camera->go_to_view(arena->get_lobby_view("arsenal"));
//   co_await camera->fly_to(eye->get_global_transform(), eye->fov, 0.8);
//   co_await camera->return_to_view(eye->get_global_transform(), eye->fov, home, 0.8);
//
// A flight replaced by a newer one never completes: the task awaiting it is cancelled (and
// with it every task awaiting that one). The camera observes every input event in the _input
// stage and consumes none. Its per-frame work runs only while it is the viewport's current
// camera; it is never drawn between physics steps. Main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/core/tween.h"
#include "engine/physics/physics_space.h"
#include "engine/scene3d/camera_3d.h"

class LobbyFighter;
class WeaponStand;

class LobbyCamera : public eng::Camera3D {
 public:
  // The mouse acts as this finger while the touch interface is on.
  static constexpr int MOUSE_FINGER = -100;
  // The sixteen samples of a tested path, the fighter's axis and the sampling step on it.
  static constexpr int PATH_SAMPLES = 16;
  static constexpr float FIGHTER_AXIS_HEIGHT = 1.85f;
  static constexpr float FIGHTER_TEST_STEP = 0.25f;

  struct Finger {
    eng::Vector2 start{0.0f};     // window pixels
    eng::Vector2 position{0.0f};  // window pixels
    bool ignored = false;         // no longer steers the view
    std::uint64_t pressed_order = 0;
  };

  // Перелёты между разделами
  float view_flight_time = 0.7f;     // seconds, 0.1 to 3.0
  float arc_lift_per_meter = 0.12f;  // 0 to 1
  float arc_max_lift = 16.0f;        // metres
  bool avoid_obstacles = true;
  float fighter_clearance = 0.9f;  // metres
  // Параллакс
  eng::Vector2 parallax_shift{0.22f, 0.12f};       // metres, sideways and vertical
  eng::Vector2 parallax_turn_degrees{1.6f, 1.0f};  // about the vertical and the sideways axis
  float parallax_smoothing = 2.2f;                 // per second, 0.1 to 20
  float idle_sway = 0.025f;                        // metres
  float idle_sway_period = 9.0f;                   // seconds
  // Параллакс на сенсорном экране
  float touch_strength = 0.6f;      // 0 to 1
  float touch_hold_time = 0.5f;     // seconds, 0 to 3
  float tilt_strength = 1.0f;       // 0 to 1
  float tilt_full_degrees = 14.0f;  // 2 to 45
  float tilt_recenter_time = 3.0f;  // seconds, 0.5 to 20
  // Перелёт к игроку
  float dive_height = 3.0f;           // metres
  float parallax_return_time = 0.6f;  // seconds

  // Set by the game controller; all optional.
  std::vector<eng::PhysicsBodyId> ignored_bodies;
  eng::Weak<WeaponStand> weapon_stand;
  eng::Weak<LobbyFighter> lobby_fighter;

  explicit LobbyCamera(std::string name = "LobbyCamera");
  ~LobbyCamera() override;

  // Cuts to the view at once; nothing for no view.
  void jump_to_view(const eng::Camera3D* view);
  // Flies to the view (a negative duration: view_flight_time), keeping the parallax; returns
  // at once for no view.
  eng::Task<> go_to_view(eng::Weak<eng::Camera3D> view, double duration = -1.0);
  // Flies from where the camera is seen now into `target`, without parallax.
  eng::Task<> fly_to(eng::Transform3D target, float target_fov, double duration);
  // Cuts to `start` and flies to the view without parallax, which then comes back over
  // parallax_return_time; nothing for no view.
  eng::Task<> return_to_view(eng::Transform3D start, float start_fov, eng::Weak<eng::Camera3D> view,
                             double duration);

  // The control point of a flight from a to b rising at least `least_rise`: lifted over the
  // world and the fighter while a path is blocked, up to arc_max_lift.
  eng::Vector3 plan_control_point(const eng::Vector3& a, const eng::Vector3& b,
                                  float least_rise) const;
  // The curve through a, control and b meets neither the world (between its first and last
  // segment) nor the fighter's axis.
  bool is_path_clear(const eng::Vector3& a, const eng::Vector3& control,
                     const eng::Vector3& b) const;

  // ---- read by tests and the lobby
  const eng::Transform3D& get_base_pose() const { return _base; }
  float get_base_fov() const { return _base_fov; }
  float get_parallax_weight() const { return _weight; }
  eng::Vector2 get_cursor() const { return _cursor; }
  bool is_flying() const { return _flight && _flight->is_running(); }
  const std::map<int, Finger>& get_fingers() const { return _fingers; }
  int get_last_finger() const { return _last_finger; }

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _input(const eng::InputEvent& event) override;

 private:
  enum class Easing : std::uint8_t { SINE, CUBIC };
  enum class Parallax : std::uint8_t { KEEP, OFF };

  // The flight's tween, or null for a cut (duration 0 or less).
  eng::Tween* _start_flight(const eng::Transform3D& target, float target_fov, double duration,
                            float least_rise, Parallax parallax, Easing easing);
  void _stop_flight();
  void _flight_step(float t);
  void _apply_pose();
  void _restore_weight(double duration);
  void _reset_touch_parallax();

  eng::Vector2 _cursor_target(double delta);
  bool _parallax_frozen();
  eng::Vector2 _glance_target(double delta);
  eng::Vector2 _tilt_target(double delta);
  // A window point in the unit square (each axis -1 .. 1, y downward); (0, 0) for a
  // degenerate viewport.
  eng::Vector2 _to_unit(const eng::Vector2& window_point) const;
  bool _finger_on_slider() const;
  void _mark_fingers_ignored();

  void _finger_step(int index, bool pressed, const eng::Vector2& position, bool cancelled);
  bool _segment_passes_fighter(const eng::Vector3& from, const eng::Vector3& to) const;

  eng::Transform3D _base;
  float _base_fov = 75.0f;
  float _weight = 1.0f;
  eng::Vector2 _cursor{0.0f};
  double _time = 0.0;

  eng::Transform3D _flight_start;
  eng::Transform3D _flight_end;
  eng::Vector3 _flight_control{0.0f};
  float _flight_start_fov = 75.0f;
  float _flight_end_fov = 75.0f;

  std::map<int, Finger> _fingers;
  int _last_finger = -1;
  std::uint64_t _press_count = 0;
  eng::Vector2 _glance_point{0.0f};
  double _glance_time = 0.0;
  eng::Vector3 _tilt_neutral{0.0f};
  eng::Vector3 _tilt_filtered{0.0f};

  eng::Ref<eng::Tween> _flight;
  eng::Ref<eng::Tween> _weight_tween;
};
