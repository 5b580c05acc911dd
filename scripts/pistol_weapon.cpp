/*
 * Poses the pistol from a few clocks and one spring. _play_shot(), _begin_reload(),
 * _cancel_reload_animation() and restock() only set state; _update_pose() turns it into transforms
 * on each frame with a positive delta. It sums two layers, the spring's kick and the reload or
 * cancel pose, and writes them relative to the rest poses stored by _setup_view(), so no drift
 * builds up. One shot clock drives slide and hammer, a separate one the trigger.
 */
#include "scripts/pistol_weapon.h"

#include <cmath>

#include "engine/anim/skeleton_3d.h"
#include "engine/core/node3d.h"
#include "scripts/arms_ik.h"
#include "scripts/gun_timeline.h"

namespace {

using T = GunTimeline;

// Timeline of a reload, seconds from its start.
constexpr float TILT_IN = 0.28f;
// Only the tilt-out depends on the reload's length; other steps have fixed times. A length under
// 1.22 s, or 1.5 s for an empty reload, could end before the magazine is seated or the slide
// released.
constexpr float TILT_OUT = 0.32f;  // before the end
constexpr float MAG_OUT_AT = 0.2f;
constexpr float OLD_MAG_FALLS = 0.26f;
constexpr float NEW_MAG_FROM = 0.74f;
constexpr float HAND_DOWN_FROM = 0.18f, HAND_DOWN_TO = 0.5f;
constexpr float HAND_UP_TO = 1.12f, HAND_SEAT_TO = 1.22f;
constexpr float SEAT_PUSH = 0.035f;  // metres of the last push home
constexpr float MAG_IN_AT = 1.16f;
constexpr float BUMP_AT = 1.22f;
constexpr float SLIDE_STEP_AT = 1.48f;
constexpr float SLIDE_RELEASE_AT = 1.5f;
constexpr float SEAT_BUMP = 3.5f;
constexpr float RELEASE_BUMP = 5.0f;
constexpr float KICK_SCALE = 0.11f;
constexpr float FALL_GRAVITY = 7.5f;  // of the dropped magazine, metres/s² along the grip

float degrees_to_radians(float d) { return d * static_cast<float>(eng::PI) / 180.0f; }

eng::Vector3 radians(const eng::Vector3& degrees) {
  return {degrees_to_radians(degrees.x), degrees_to_radians(degrees.y),
          degrees_to_radians(degrees.z)};
}

}  // namespace

PistolWeapon::PistolWeapon(std::string name) : Weapon(std::move(name)) {}

void PistolWeapon::_setup_view() {
  _hide_meshes(arms.get(), hidden_arm_meshes);
  _loop_idle();
  eng::Node3D* rig = arms.get();
  if (auto* skeleton = rig ? rig->find_child_of_type<eng::Skeleton3D>() : nullptr) {
    auto ik = std::make_unique<ArmsIK>("ArmsIK");
    ik->right_target = right_hand;
    ik->right_pole = right_pole;
    ik->left_target = left_hand;
    ik->left_pole = left_pole;
    _add_arms_ik(*skeleton, std::move(ik));
  }
  eng::Node3D* model = pistol.get();
  if (model != nullptr) {
    // Later poses build on the rest values read here, so the model must still be unposed.
    _rest = model->get_transform();
    _slide = model->get_node_as<eng::Node3D>("Slide");
    _hammer = model->get_node_as<eng::Node3D>("Hammer");
    _trigger = model->get_node_as<eng::Node3D>("Trigger");
    _magazine = model->get_node_as<eng::Node3D>("Magazine");
    if (const eng::Node3D* n = _slide.get()) _slide_rest = n->get_position();
    if (const eng::Node3D* n = _hammer.get()) _hammer_rest = n->get_rotation();
    if (const eng::Node3D* n = _trigger.get()) _trigger_rest = n->get_rotation();
    if (const eng::Node3D* n = _magazine.get()) _magazine_rest = n->get_position();
  }
  if (const eng::Node3D* hand = left_hand.get()) _hand_rest = hand->get_position();
  _axis = eng::safe_normalized(magazine_axis, eng::Vector3(0.0f, 1.0f, 0.0f));
  // The flash sits at the pistol's own muzzle.
  eng::Node3D* point = model ? model->get_node_as<eng::Node3D>("Muzzle") : nullptr;
  if (eng::Node3D* m = muzzle.get(); m != nullptr && point != nullptr) {
    m->reparent(point);
    m->set_transform(eng::Transform3D());
  }
}

void PistolWeapon::_play_shot() {
  // Added, not assigned, so quick shots build on the motion left over. The defaults give 1 × 260 ×
  // 0.11 = 28.6 at a recoil scale of 1.
  _v += kick_impulse * spring_stiffness * KICK_SCALE * get_recoil_scale();
  _roll_side = _rng.randf() < 0.5f ? -1.0f : 1.0f;
  _since_shot = 0.0f;
  _trigger_time = 0.0f;
  if (ammo <= 0) _slide_locked = true;
}

float PistolWeapon::_slide_offset() const {
  const float tau = _since_shot;
  // 0 is forward, 1 fully back. Halfway through the 0.035 s stroke the slide is already at 0.82.
  // The lock is tested afterwards, so the last shot still shows the stroke.
  if (tau < slide_back_time) return 1.0f - std::pow(1.0f - tau / slide_back_time, 2.5f);
  if (_slide_locked) return 1.0f;
  return 1.0f - T::smooth(0.0f, 1.0f, (tau - slide_back_time) / slide_return_time);
}

float PistolWeapon::_hammer_degrees(float slide) const {
  const float cocked = 0.3f * hammer_fall_degrees;
  // A shot puts the hammer at -22° at once and the slide's travel cocks it to 6.6°. Both branches
  // give 6.6° at slide 1, so the change is smooth.
  if (_since_shot < slide_back_time) return eng::lerp(-hammer_fall_degrees, cocked, slide);
  return cocked * slide;
}

bool PistolWeapon::_begin_reload(bool empty) {
  _empty_reload = empty && _slide_locked;
  _length = _empty_reload ? reload_empty_time : reload_time;
  _clock = 0.0f;
  _mag_out_done = _mag_in_done = _slide_step_done = false;
  _bumps = 0;
  // A cancel blend left unfinished would otherwise resume once this reload ends.
  _blend_weight = 0.0f;
  return true;
}

void PistolWeapon::_cancel_reload_animation() {
  _clock = -1.0f;
  _bumps = 0;
  // The gun glides back from the last reload pose. The lock is untouched, so a cancel before the
  // release keeps the slide back.
  _blend = _last;
  _blend_weight = 1.0f;
}

void PistolWeapon::restock() {
  Weapon::restock();
  _slide_locked = false;
  _since_shot = _trigger_time = 10.0f;
  _x = _v = 0.0f;
  _blend_weight = 0.0f;
}

void PistolWeapon::_process(double delta) {
  _update_presentation(delta);
  if (delta <= 0.0) return;
  _update_pose(static_cast<float>(delta));
}

void PistolWeapon::_update_pose(float dt) {
  _since_shot += dt;
  _trigger_time += dt;
  T::spring_step(dt, spring_stiffness, spring_damping, _x, _v);

  Pose kick;
  kick.offset = {0.0f, kick_up * _x, kick_back * _x};
  kick.rotation = {degrees_to_radians(kick_pitch_degrees) * _x, 0.0f,
                   degrees_to_radians(kick_roll_degrees) * _x * _roll_side};
  Pose add;  // the reload's or the cancel blend's part
  bool magazine_shown = true;
  float slide = _slide_offset();

  if (_clock >= 0.0f) {
    _clock += dt;
    const float t = _clock, length = _length;
    const float tilt =
        T::smooth(0.0f, TILT_IN, t) * (1.0f - T::smooth(length - TILT_OUT, length, t));
    add.offset = reload_shift * tilt;
    add.rotation = radians(reload_tilt_degrees) * tilt;
    // The flag with `>=` fires the step once per reload, even if a long frame jumps past its time.
    if (t >= MAG_OUT_AT && !_mag_out_done) {
      _mag_out_done = true;
      _reload_step("mag_out");
    }
    // Down is complete at 0.5 s, before up starts at 0.74 s. With a 0.3 m drop the hand rises
    // 0.265 m by 1.12 s and the last 0.035 m by 1.22 s, so depth reaches 0 just as the bump is
    // due.
    const float down = T::smooth(HAND_DOWN_FROM, HAND_DOWN_TO, t) * hand_drop;
    const float up = T::ease_out(NEW_MAG_FROM, HAND_UP_TO, t) * (hand_drop - SEAT_PUSH) +
                     T::ease_in(HAND_UP_TO, HAND_SEAT_TO, t) * SEAT_PUSH;
    const float depth = t >= NEW_MAG_FROM ? down - up : down;
    if (t >= OLD_MAG_FALLS && t < NEW_MAG_FROM) {
      // The old magazine falls out along the grip until it is out of sight.
      const float f = t - OLD_MAG_FALLS;
      // Passes the 0.3 m limit after about 0.28 s of falling and is hidden from then on.
      add.magazine = -(0.012f + 0.5f * FALL_GRAVITY * f * f);
      magazine_shown = add.magazine > -0.3f;
    } else if (t >= NEW_MAG_FROM) {
      add.magazine = -depth;  // the new one rides in the hand
      // Hidden at full depth; it appears once the hand has risen 2 cm.
      magazine_shown = depth < hand_drop - 0.02f;
    }
    add.hand = -_axis * depth + eng::Vector3(-0.04f, 0.0f, 0.0f) * (depth / hand_drop);
    if (t >= MAG_IN_AT && !_mag_in_done) {
      _mag_in_done = true;
      _reload_step("mag_in");
    }
    if (t >= BUMP_AT && _bumps == 0) {
      _bumps = 1;
      _v += SEAT_BUMP;
    }
    if (_empty_reload) {
      if (t >= SLIDE_STEP_AT && !_slide_step_done) {
        _slide_step_done = true;
        _reload_step("slide");
      }
      if (t >= SLIDE_RELEASE_AT && _bumps == 1) {
        _bumps = 2;
        _slide_locked = false;
        _v += RELEASE_BUMP;
        // The last shot is long past, so unlocking alone would snap the slide shut. From here only
        // the return stroke plays and the hammer follows without falling; the trigger has its own
        // clock and stays still.
        _since_shot = slide_back_time;  // the slide runs forward from fully back
        slide = _slide_offset();
      }
    }
    _last = add;
    if (t >= length) {
      // Cleared first, so a reload begun inside _finish_reload() would keep its own clock.
      _clock = -1.0f;
      _finish_reload();
    }
  } else if (_blend_weight > 0.0f) {
    _blend_weight = std::max(0.0f, _blend_weight - dt / static_cast<float>(CANCEL_BLEND_TIME));
    const float g = T::smooth(0.0f, 1.0f, _blend_weight);
    add.offset = _blend.offset * g;
    add.rotation = _blend.rotation * g;
    add.hand = _blend.hand * g;
    add.magazine = _blend.magazine * g;
  }

  if (eng::Node3D* model = pistol.get()) {
    model->set_transform(_rest *
                         eng::Transform3D(eng::basis_from_euler(kick.rotation + add.rotation),
                                          kick.offset + add.offset));
  }
  if (eng::Node3D* n = _slide.get())
    n->set_position(_slide_rest + eng::Vector3(0, 0, slide_travel * slide));
  if (eng::Node3D* n = _hammer.get())
    n->set_rotation(_hammer_rest + eng::Vector3(degrees_to_radians(_hammer_degrees(slide)), 0, 0));
  if (eng::Node3D* n = _trigger.get()) {
    // Fully pulled for the first 0.05 s after a shot, released by 0.16 s.
    const float pull = 1.0f - T::smooth(0.05f, 0.16f, _trigger_time);
    n->set_rotation(_trigger_rest +
                    eng::Vector3(-degrees_to_radians(trigger_pull_degrees) * pull, 0, 0));
  }
  if (eng::Node3D* n = _magazine.get()) {
    n->set_position(_magazine_rest + _axis * add.magazine);
    n->set_visible(magazine_shown);
  }
  if (eng::Node3D* hand = left_hand.get()) hand->set_position(_hand_rest + add.hand);
}
