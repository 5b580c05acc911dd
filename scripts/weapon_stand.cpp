/*
 * Shows one weapon model at a time on a turntable and animates it by chasing targets. Mouse, touch
 * and idle spin change _yaw_target, _pitch_target and _zoom_target; _process eases the displayed
 * values toward them and writes the turntable's transform. Two tweens drive _presence and _appear,
 * which scale the model, and _presence also dims the lights. setup builds one holder per weapon,
 * and the index used by show_weapon and set_skin is the position in that list. _ready has to run
 * before setup, since the holders hang below the turntable it finds.
 */
#include "scripts/weapon_stand.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/input_event.h"
#include "engine/core/log.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/display_model.h"
#include "scripts/lobby_view.h"
#include "scripts/slot_weapon.h"
#include "scripts/weapon_skin.h"

namespace {

using eng::Vector2;
using eng::Vector3;

constexpr std::string_view TURNTABLE = "Turntable";
// The screen the placement assumes when the stand is in no viewport.
constexpr Vector2 DEFAULT_SCREEN{1280.0f, 720.0f};

std::uint32_t display_bit(int layer) { return eng::render_layer_bit(std::clamp(layer, 1, 20)); }

// Empty for a vector that points almost straight up or down, where normalizing the flat part would
// divide by nearly zero.
std::optional<Vector3> horizontal(const Vector3& v) {
  const Vector3 flat(v.x, 0.0f, v.z);
  if (glm::length(flat) < 0.01f) return std::nullopt;
  return glm::normalize(flat);
}

}  // namespace

WeaponStand::WeaponStand(std::string name) : eng::Node3D(std::move(name)) {}

WeaponStand::~WeaponStand() = default;

// The models carry the lowest bit as well as the display bit, while a rim light's cull mask holds
// the display bit alone. Rim lights therefore reach the models but not geometry that has only the
// lowest bit.
std::uint32_t WeaponStand::get_layer_mask() const { return 1u | display_bit(display_layer); }

void WeaponStand::_ready() {
  for (eng::Light3D* light : find_children_of_type<eng::Light3D>()) {
    const bool rim = std::any_of(rim_lights.begin(), rim_lights.end(),
                                 [light](const eng::Weak<eng::Light3D>& r) { return r == light; });
    if (rim) light->light_cull_mask = display_bit(display_layer);
    _lights.push_back({light, light->light_energy, light->shadow_enabled, rim});
  }
  _turntable = dynamic_cast<eng::Node3D*>(find_child(TURNTABLE, /*recursive=*/false));
  if (!_turntable) eng::log_error("WeaponStand: нет узла «Turntable», оружие не показывается.");
  _yaw = _yaw_target = _previous_yaw = default_yaw;
  _pitch = _pitch_target = _previous_pitch = default_pitch;
  // Has to follow the loop above: it sets every light to zero energy, and the loop must remember
  // the original values first. As _shown is still false, it also hides the stand and stops its
  // processing.
  _set_presence(0.0f);
}

// ---- models

eng::Node3D* WeaponStand::get_holder(int index) const {
  if (index < 0 || index >= static_cast<int>(_entries.size())) return nullptr;
  return _entries[static_cast<std::size_t>(index)].holder.get();
}

void WeaponStand::_free_holders() {
  for (Entry& entry : _entries)
    if (eng::Node3D* holder = entry.holder.get()) holder->free();
  _entries.clear();
}

void WeaponStand::setup(const std::vector<SlotWeapon*>& weapons) {
  _free_holders();
  eng::Node3D* turntable = _turntable.get();
  const std::uint32_t mask = get_layer_mask();
  for (SlotWeapon* weapon : weapons) {
    Entry entry;
    entry.weapon = weapon;
    // The weak node reference tells whether the weapon still exists, which the raw pointer cannot;
    // Entry::get relies on it.
    entry.node = dynamic_cast<eng::Node*>(weapon);
    auto holder = std::make_unique<eng::Node3D>("Holder");
    holder->set_visible(false);
    if (weapon != nullptr) {
      std::unique_ptr<eng::Node3D> model = weapon->create_display_model();
      const eng::AABB box = DisplayModel::model_bounds(*model);
      const float radius = std::max(glm::length(box.size) * 0.5f, 0.001f);
      // The tighter of two limits wins. A flat box 0.6 wide and 0.8 tall has a diagonal of 1 and a
      // radius of 0.5: the sphere allows 0.5 / 0.5 = 1, the height 0.42 / 0.8 = 0.525, so s is
      // 0.525.
      const float s =
          std::min(model_radius / radius, model_max_height / std::max(box.size.y, 0.001f));
      // The model's centre on the turntable's origin.
      auto* fit = holder->add_child(std::make_unique<eng::Node3D>("Fit"));
      // The centre is multiplied by s because the basis scales the model before the offset is
      // added.
      fit->set_transform(eng::Transform3D(eng::Basis(s), -box.get_center() * s));
      fit->add_child(std::move(model));
      for (eng::GeometryInstance3D* geometry :
           fit->find_children_of_type<eng::GeometryInstance3D>())
        geometry->layers = mask;
    }
    entry.holder =
        turntable ? turntable->add_child(std::move(holder)) : add_child(std::move(holder));
    _entries.push_back(std::move(entry));
  }
  if (_selected >= 0) show_weapon(_selected, /*animate=*/false);
}

void WeaponStand::show_weapon(int index, bool animate) {
  const bool known = index >= 0 && index < static_cast<int>(_entries.size());
  _selected = known ? index : -1;
  for (std::size_t i = 0; i < _entries.size(); ++i)
    if (eng::Node3D* holder = _entries[i].holder.get())
      holder->set_visible(static_cast<int>(i) == _selected);
  if (known && animate) _play_appear();
}

void WeaponStand::set_skin(int index, eng::Ref<const WeaponSkin> skin) {
  if (index < 0 || index >= static_cast<int>(_entries.size())) return;
  const Entry& entry = _entries[static_cast<std::size_t>(index)];
  SlotWeapon* weapon = entry.get();
  if (weapon == nullptr) return;
  weapon->apply_skin(entry.holder.get(), skin.get());
  // Full flare at once; _process then lets it fade. A hidden stand or an unselected weapon gets
  // none.
  if (_shown && index == _selected) _glint = 1.0f;
}

// ---- place

void WeaponStand::place_in_view(const eng::Camera3D* view) {
  if (view == nullptr) return;
  // Any scale on the view is removed, so that `d` stays a true distance along its axis.
  const eng::Transform3D eye = view->get_global_transform().orthonormalized();
  float d = distance;
  if (const auto* marker = dynamic_cast<const LobbyView*>(view);
      marker && marker->weapon_distance > 0.0f)
    d = marker->weapon_distance;
  const eng::Viewport* viewport = eng::Viewport::find_for(this);
  const Vector2 screen =
      glm::max(viewport ? viewport->get_visible_rect_size() : DEFAULT_SCREEN, Vector2(1.0f));
  const float tan_v = std::tan(eng::deg_to_rad(view->fov) * 0.5f);
  const float tan_h = tan_v * screen.x / screen.y;
  // Offset as a fraction of the half screen, y flipped because canvas y runs down. On 1280 x 720
  // the default shift gives -160 / 640 = -0.25 and -12 / 360 = -0.033.
  const Vector2 ndc(screen_shift.x / (screen.x * 0.5f), -screen_shift.y / (screen.y * 0.5f));
  const Vector3 x = eye.basis[0], y = eye.basis[1], z = eye.basis[2];
  // At depth d the view is tan_h * d wide to each side. With a 90 degree fov at 16:9 and d = 1.9,
  // -0.25 moves the stand 0.25 * 1.778 * 1.9 = 0.84 to the left.
  const Vector3 position = eye.origin - z * d + x * (ndc.x * tan_h * d) + y * (ndc.y * tan_v * d);
  // The direction from the eye to the stand, made level. If that is vertical the view's own
  // heading is used, and a fixed forward if that is vertical too.
  const Vector3 away =
      horizontal(position - eye.origin).value_or(horizontal(-z).value_or(eng::VECTOR3_FORWARD));
  // Upright, its -z away from the viewer.
  set_global_transform(eng::Transform3D(eng::basis_looking_at(away), position));
  reset_physics_interpolation();
}

// ---- showing

void WeaponStand::set_shown(bool shown) {
  if (shown == _shown) return;
  _shown = shown;
  if (shown) {
    set_visible(true);
    set_process(true);
    _play_appear();
  } else {
    _turning = _pinching = false;
    _touches.clear();
  }
  // The old tween goes first, or both would write _presence. The new one starts from the current
  // value, so hiding at 0.6 fades from 0.6, still over the full hide_time.
  if (_presence_tween) _presence_tween->kill();
  _presence_tween = create_tween();
  _presence_tween->set_trans(eng::Tween::Trans::SINE).set_ease(eng::Tween::Ease::IN_OUT);
  _presence_tween->tween_method(
      this, [this](float v) { _set_presence(v); }, _presence, shown ? 1.0f : 0.0f,
      shown ? show_time : hide_time);
}

void WeaponStand::_play_appear() {
  _appear = 0.0f;
  // Only the displayed yaw is set back; the target stays, so _process swings the model into the
  // direction it would have had anyway.
  _yaw = _yaw_target - APPEAR_SWING;
  if (_appear_tween) _appear_tween->kill();
  _appear_tween = create_tween();
  // Eases out past 1 a little before settling.
  _appear_tween->set_trans(eng::Tween::Trans::BACK).set_ease(eng::Tween::Ease::OUT);
  _appear_tween->tween_method(
      this, [this](float v) { _appear = v; }, 0.0f, 1.0f, APPEAR_TIME);
}

void WeaponStand::_set_presence(float v) {
  _presence = v;
  _update_lights();
  // The _shown test matters at the start of a fade-in, when the value is also near zero but the
  // stand must stay visible and processing.
  if (v <= 0.001f && !_shown) {
    set_visible(false);
    set_process(false);
  }
}

void WeaponStand::_update_lights() {
  for (const RememberedLight& remembered : _lights) {
    eng::Light3D* light = remembered.light.get();
    if (light == nullptr) continue;
    float energy = remembered.energy * _presence;
    // A rim light of energy 2 at full presence, with a boost of 0.8 and a glint of 0.5, gives 2 *
    // 1.4 = 2.8.
    if (remembered.rim) energy *= 1.0f + rim_glint_boost * _glint;
    light->light_energy = energy;
  }
}

void WeaponStand::set_shadows_enabled(bool enabled) {
  for (const RememberedLight& remembered : _lights)
    if (eng::Light3D* light = remembered.light.get())
      light->shadow_enabled = enabled && remembered.shadow;
}

// ---- input

bool WeaponStand::handle_input(const eng::InputEvent& event) {
  if (!_shown) return false;
  if (const auto* touch = event.as<eng::InputEventScreenTouch>()) {
    _touch_step(touch->index, touch->pressed, touch->canceled, touch->position);
    return true;
  }
  if (const auto* drag = event.as<eng::InputEventScreenDrag>()) {
    _drag_step(drag->index, drag->position);
    return true;
  }
  // Mouse events made from touches are reported as used but ignored, as the touch events already
  // turned the model.
  if (event.emulated &&
      (event.as<eng::InputEventMouseButton>() || event.as<eng::InputEventMouseMotion>()))
    return true;
  if (const auto* button = event.as<eng::InputEventMouseButton>()) {
    switch (button->button_index) {
      case eng::MouseButton::Left:
        _turning = button->pressed;
        if (button->pressed)
          _drag_speed = _drag_accumulator = 0.0f;
        else
          _spin = std::clamp(_drag_speed, -FLING_LIMIT, FLING_LIMIT);
        return true;
      case eng::MouseButton::WheelUp:
      case eng::MouseButton::WheelDown:
        if (!button->pressed) return false;
        // From 1.0 three notches up give about 1.26; the fourth would give 1.36 and stops at the
        // default limit of 1.35.
        _zoom_target =
            std::clamp(button->button_index == eng::MouseButton::WheelUp ? _zoom_target * ZOOM_STEP
                                                                         : _zoom_target / ZOOM_STEP,
                       zoom_limit.x, zoom_limit.y);
        return true;
      default:
        return false;
    }
  }
  if (const auto* motion = event.as<eng::InputEventMouseMotion>()) {
    if (!_turning) return false;
    _turn(motion->relative, drag_sensitivity);
    return true;
  }
  return false;
}

void WeaponStand::_turn(Vector2 motion, float sensitivity) {
  _yaw_target += motion.x * sensitivity;
  // Collects the yaw moved since the last frame, from which _process measures the drag speed for a
  // fling. Pitch is left out, so a fling spins about one axis only.
  _drag_accumulator += motion.x * sensitivity;
  _pitch_target =
      std::clamp(_pitch_target + motion.y * sensitivity * 0.6f, pitch_limit.x, pitch_limit.y);
}

void WeaponStand::_touch_step(int index, bool pressed, bool cancelled, Vector2 position) {
  const bool was_turning = _turning;
  const auto tracked = std::find_if(_touches.begin(), _touches.end(),
                                    [index](const auto& t) { return t.first == index; });
  if (pressed && !cancelled) {
    // Finger 0 going down drops touches whose release did not arrive. The list is searched again
    // below because clearing it invalidates `tracked`.
    if (index == 0) _touches.clear();  // a new gesture
    const auto again = std::find_if(_touches.begin(), _touches.end(),
                                    [index](const auto& t) { return t.first == index; });
    if (again != _touches.end())
      again->second = position;
    else
      _touches.emplace_back(index, position);
  } else {
    if (tracked == _touches.end()) return;
    _touches.erase(tracked);
  }
  const std::size_t n = _touches.size();
  _pinching = pinch_zoom && n >= 2;
  _turning = n == 1 || (n >= 2 && !pinch_zoom);
  // Measured anew whenever a finger is added or lifted, so the zoom does not jump when the pair
  // changes.
  if (_pinching) _pinch_distance = _span();
  // Also reached when a pinch loses one finger: the remaining one starts turning with no speed
  // carried over.
  if (_turning && !was_turning) {
    _drag_speed = _drag_accumulator = 0.0f;
  } else if (was_turning && n == 0) {
    // A cancelled touch gives no fling; the spin restarts from 0 and eases up to idle_spin.
    _spin = cancelled ? 0.0f : std::clamp(_drag_speed, -FLING_LIMIT, FLING_LIMIT);
  } else if (n >= 2) {
    _drag_speed = _drag_accumulator = 0.0f;
  }
}

void WeaponStand::_drag_step(int index, Vector2 position) {
  const auto tracked = std::find_if(_touches.begin(), _touches.end(),
                                    [index](const auto& t) { return t.first == index; });
  if (tracked == _touches.end()) return;
  const Vector2 old = std::exchange(tracked->second, position);
  if (_pinching) {
    const float span = _span();
    // Fingers that spread from 200 to 220 multiply the zoom by 1.1. Spans of 1 or less are
    // skipped, as the ratio would explode or collapse the zoom.
    if (_pinch_distance > 1.0f && span > 1.0f)
      _zoom_target = std::clamp(_zoom_target * span / _pinch_distance, zoom_limit.x, zoom_limit.y);
    _pinch_distance = span;
  } else if (_turning) {
    _turn(position - old, touch_drag_sensitivity);
  }
}

float WeaponStand::_span() const {
  if (_touches.size() < 2) return 0.0f;
  return glm::distance(_touches[0].second, _touches[1].second);
}

// ---- the frame

void WeaponStand::_process(double delta) {
  const float dt = static_cast<float>(delta);
  _time += delta;
  if (_pinching) {
    _drag_accumulator = 0.0f;
  } else if (_turning) {
    // A running average over frames: 0.105 rad in a 0.02 s frame is 5.25 rad/s, which lifts the
    // speed from 0 to 1.84, then to 3.03 if repeated. Holding still feeds in zeros, so a pause
    // before release weakens the fling.
    _drag_speed += (_drag_accumulator / std::max(dt, 0.001f) - _drag_speed) * 0.35f;
    _drag_accumulator = 0.0f;
  } else {
    // A fling settles to the idle speed; the stand never stops.
    _spin += (idle_spin - _spin) * eng::smooth_weight(spin_damping, dt);
    _yaw_target += _spin * dt;
  }
  const float follow = eng::smooth_weight(follow_sharpness, dt);
  _yaw += (_yaw_target - _yaw) * follow;
  _pitch += (_pitch_target - _pitch) * follow;
  _zoom += (_zoom_target - _zoom) * eng::smooth_weight(8.0f, dt);

  if (eng::Node3D* turntable = _turntable.get()) {
    // The swing-in grows the model from 0.82 of its size to 1, while presence scales it down to
    // nothing.
    const float grow = (0.82f + 0.18f * _appear) * _presence;
    // Yaw acts first and pitch second, so the tilt stays about the stand's own x axis whichever
    // way the model has been turned.
    const eng::Basis turn = eng::basis_from_axis_angle(eng::VECTOR3_RIGHT, _pitch) *
                            eng::basis_from_axis_angle(eng::VECTOR3_UP, _yaw);
    const double bob = std::sin(_time * eng::TAU / std::max(hover_period, 0.01f)) * hover_amplitude;
    turntable->set_transform(
        eng::Transform3D(turn * eng::Basis(std::max(_zoom * grow, 0.001f)),
                         Vector3(0.0f, static_cast<float>(bob) - (1.0f - _presence) * SINK, 0.0f)));
  }

  // Measured on the displayed angles, so flings and the swing-in flare the rim lights too. Idle
  // spin at 0.3 rad/s gives a target of only 0.3 / 4 = 0.075.
  const float turn_speed =
      (std::abs(_yaw - _previous_yaw) + std::abs(_pitch - _previous_pitch)) / std::max(dt, 0.001f);
  _previous_yaw = _yaw;
  _previous_pitch = _pitch;
  const float target = std::clamp(turn_speed / std::max(rim_glint_speed, 0.01f), 0.0f, 1.0f);
  // Flares rise faster than they fade, with a rate of 10 against 3.
  _glint += (target - _glint) * eng::smooth_weight(target > _glint ? 10.0f : 3.0f, dt);
  _update_lights();
}
