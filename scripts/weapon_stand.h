#pragma once
// WeaponStand: the arsenal's floating display of the selected weapon, before the arsenal view
// and beside the arsenal panel. Every model is fitted to one common size; it turns slowly by
// itself, hovers, and is lit by rim lights that flare while it is turned fast or when its skin
// changes. The mouse turns it on both axes and the wheel zooms it; on a touch screen one
// finger turns it and two zoom it. A chosen weapon swings in and grows to size.
//
//   stand->setup(weapons);                            // one model per weapon (null: none)
//   stand->place_in_view(arena->get_lobby_view("arsenal"));
//   stand->show_weapon(2, /*animate=*/true);
//   stand->set_skin(2, skin);
//   stand->set_shown(true);
//   if (stand->handle_input(event)) ...               // the drag area's events
//
// Children it expects: "Turntable" (turned, tilted, scaled and moved; the models hang below
// it) and any number of lights. Hidden at start; once faded out it does no per-frame work.
// The screen offset and the viewport's size are in canvas units, so the stand keeps its
// place beside the panel at any window size. Main thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/tween.h"

namespace eng {
class Camera3D;
class InputEvent;
class Light3D;
}  // namespace eng

class SlotWeapon;
class WeaponSkin;

class WeaponStand : public eng::Node3D {
 public:
  static constexpr float FLING_LIMIT = 12.0f;  // rad/s
  static constexpr float ZOOM_STEP = 1.08f;    // per wheel notch
  static constexpr float APPEAR_SWING = 1.1f;  // rad the model swings in by
  static constexpr double APPEAR_TIME = 0.45;  // seconds
  static constexpr float SINK = 0.12f;         // metres the model sinks as it fades out

  // Место перед камерой
  float distance = 1.9f;                      // metres, 0.6 to 5.0, unless the view sets one
  eng::Vector2 screen_shift{-160.0f, 12.0f};  // canvas units from the screen's centre, y down
  // Модель
  float model_radius = 0.5f;       // metres: every model fits this sphere
  float model_max_height = 0.42f;  // metres
  float default_yaw = -1.13f;      // rad
  float default_pitch = 0.12f;     // rad
  float idle_spin = 0.3f;          // rad/s when left alone
  float hover_amplitude = 0.012f;  // metres
  float hover_period = 3.4f;       // seconds
  // Вращение мышью
  float drag_sensitivity = 0.0105f;         // rad per pixel
  float follow_sharpness = 12.0f;           // per second
  float spin_damping = 1.6f;                // per second, toward idle_spin
  eng::Vector2 pitch_limit{-0.55f, 0.75f};  // rad
  eng::Vector2 zoom_limit{0.75f, 1.35f};
  // Вращение пальцем
  float touch_drag_sensitivity = 0.0105f;  // rad per pixel
  bool pinch_zoom = true;
  // Контровой свет
  std::vector<eng::Weak<eng::Light3D>> rim_lights;  // light only the display layer and flare
  int display_layer = 4;                            // 1 to 20
  float rim_glint_boost = 0.8f;                     // extra rim energy at full flare
  float rim_glint_speed = 4.0f;                     // rad/s of turning that gives full flare
  // Появление
  float show_time = 0.4f;   // seconds
  float hide_time = 0.28f;  // seconds

  explicit WeaponStand(std::string name = "WeaponStand");
  ~WeaponStand() override;

  // One holder per entry (a null entry gets an empty one, so indices match the list); the
  // weapon selected before is shown again without animation.
  void setup(const std::vector<SlotWeapon*>& weapons);
  // Only that holder shows; an index outside the holders selects none and hides them all.
  void show_weapon(int index, bool animate);
  // Ignored for an index outside the holders or the weapons, or an empty entry.
  void set_skin(int index, eng::Ref<const WeaponSkin> skin);
  // Stands `distance` (or the LobbyView's weapon_distance) before the view, so that its centre
  // shows at screen_shift from the screen's centre; a cut. Nothing without a view.
  void place_in_view(const eng::Camera3D* view);
  void set_shown(bool shown);
  bool is_shown() const { return _shown; }
  // The drag area's events; true when used.
  bool handle_input(const eng::InputEvent& event);
  bool is_dragging() const { return _turning || _pinching; }
  void set_shadows_enabled(bool enabled);

  // ---- read by tests
  eng::Node3D* get_holder(int index) const;
  int get_selected() const { return _selected; }
  float get_yaw() const { return _yaw; }
  float get_yaw_target() const { return _yaw_target; }
  float get_pitch() const { return _pitch; }
  float get_pitch_target() const { return _pitch_target; }
  float get_zoom() const { return _zoom; }
  float get_zoom_target() const { return _zoom_target; }
  float get_spin() const { return _spin; }
  float get_glint() const { return _glint; }
  float get_presence() const { return _presence; }
  float get_appear() const { return _appear; }
  bool is_pinching() const { return _pinching; }
  // The render-layer bits of every geometry of the models.
  std::uint32_t get_layer_mask() const;

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  struct Entry {
    SlotWeapon* weapon = nullptr;  // valid while `node` is
    eng::Weak<eng::Node> node;
    eng::Weak<eng::Node3D> holder;
    SlotWeapon* get() const { return node ? weapon : nullptr; }
  };
  struct RememberedLight {
    eng::Weak<eng::Light3D> light;
    float energy = 1.0f;
    bool shadow = false;
    bool rim = false;
  };

  void _free_holders();
  void _play_appear();
  void _set_presence(float v);
  void _update_lights();
  void _turn(eng::Vector2 motion, float sensitivity);
  void _touch_step(int index, bool pressed, bool cancelled, eng::Vector2 position);
  void _drag_step(int index, eng::Vector2 position);
  float _span() const;

  eng::Weak<eng::Node3D> _turntable;
  std::vector<RememberedLight> _lights;
  std::vector<Entry> _entries;
  int _selected = -1;

  bool _shown = false;
  float _presence = 1.0f;
  float _appear = 1.0f;
  double _time = 0.0;
  eng::Ref<eng::Tween> _presence_tween;
  eng::Ref<eng::Tween> _appear_tween;

  float _glint = 0.0f;
  float _previous_yaw = 0.0f;
  float _previous_pitch = 0.0f;

  bool _turning = false;
  bool _pinching = false;
  float _yaw = 0.0f;
  float _yaw_target = 0.0f;
  float _pitch = 0.0f;
  float _pitch_target = 0.0f;
  float _zoom = 1.0f;
  float _zoom_target = 1.0f;
  float _spin = 0.0f;
  float _drag_speed = 0.0f;
  float _drag_accumulator = 0.0f;
  std::vector<std::pair<int, eng::Vector2>> _touches;  // in the order tracked
  float _pinch_distance = 0.0f;
};
