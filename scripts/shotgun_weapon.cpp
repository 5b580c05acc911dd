/*
 * Animates a two-barrel gun in code by adding a recoil spring and a reload timeline to rest poses
 * captured once in _setup_view. Firing and reloading only change state: the loaded flags, the
 * spring's velocity, the reload clock and the lists of barrels to empty and to load. _process then
 * turns that state into one additive pose per frame and applies it to the model, barrels, lever,
 * triggers and left hand. Shells are placed last, because they read the global transforms of the
 * barrels and the hand. A cancelled reload fades out from the last pose it showed.
 */
#include "scripts/shotgun_weapon.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/node3d.h"
#include "scripts/arms_ik.h"
#include "scripts/gun_timeline.h"
#include "scripts/viewmodel.h"

namespace {

using T = GunTimeline;

// Indexed by RIGHT (0) and LEFT (1), so this order must match those constants; the letters
// complete the names of chamber, muzzle and shell nodes.
constexpr const char* SIDES[2] = {"R", "L"};
// Turns impulse times stiffness into spring velocity: with the default 1.0 and 200 a shot adds 24
// before the recoil scale.
constexpr float KICK_SCALE = 0.12f;
constexpr float CLOSING_BUMP = 5.5f;
constexpr float CHAMBER_INSET = 0.0008f;  // metres along the chamber's z
constexpr float PAIR_LIFT = 0.012f;       // the shells start their push this much higher
constexpr float POCKET_TURN_DEGREES = 35.0f;
constexpr float HOLD_TURN_DEGREES = -25.0f;
constexpr eng::Vector3 HOLD_OFFSET{0.012f, -0.05f, 0.085f};  // the hand on the shell pair
constexpr float SPENT_PULL = 0.012f;                         // metres a fired case is drawn out
constexpr float SPENT_PULL_TIME = 0.05f;                     // seconds of that pull, then it flies
constexpr float SPENT_FLIGHT_TIME = 0.7f;                    // seconds until it is gone
constexpr float SPENT_GRAVITY = 4.5f;                        // half the fall's acceleration, m/s²

float degrees_to_radians(float d) { return d * static_cast<float>(eng::PI) / 180.0f; }

eng::Vector3 radians(const eng::Vector3& degrees) {
  return {degrees_to_radians(degrees.x), degrees_to_radians(degrees.y),
          degrees_to_radians(degrees.z)};
}

bool contains(const std::vector<int>& list, int barrel) {
  return std::find(list.begin(), list.end(), barrel) != list.end();
}

}  // namespace

ShotgunWeapon::ShotgunWeapon(std::string name) : Weapon(std::move(name)) {}

// Captures every rest pose before anything moves, since later frames are computed from these rests
// and not from the previous frame. Without barrels it stops before the shells are made, and
// _process then animates nothing either.
void ShotgunWeapon::_setup_view() {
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
  eng::Node3D* model = shotgun.get();
  if (model != nullptr) {
    _rest = model->get_transform();
    _barrels = dynamic_cast<eng::Node3D*>(model->find_child("Barrels"));
    _lever = dynamic_cast<eng::Node3D*>(model->find_child("Lever"));
    // The order matters: a trigger's index in the list is compared with the last fired barrel, so
    // the front one goes with the right barrel and the rear one with the left.
    for (const char* name : {"TriggerFront", "TriggerRear"}) {
      if (auto* trigger = dynamic_cast<eng::Node3D*>(model->find_child(name))) {
        _triggers.emplace_back(trigger);
        _trigger_rests.push_back(trigger->get_rotation());
      }
    }
  }
  eng::Node3D* barrels = _barrels.get();
  if (barrels == nullptr) {
    eng::log_error("ShotgunWeapon: в модели нет узла Barrels.");
    return;
  }
  _barrels_rest = barrels->get_transform();
  if (const eng::Node3D* lever = _lever.get()) _lever_rest = lever->get_rotation();
  for (int i = 0; i < 2; ++i) {
    _chambers[i] = barrels->get_node_as<eng::Node3D>(std::string("Chamber_") + SIDES[i]);
    if (const auto* m = barrels->get_node_as<eng::Node3D>(std::string("Muzzle_") + SIDES[i]))
      _muzzles[i] = m->get_position();
  }
  if (const eng::Node3D* hand = left_hand.get()) _hand_rest = hand->get_transform();
  // Expresses the hand's rest in the barrels' frame, so multiplying any opened barrel pose by it
  // gives a hand that rides along; at angle 0 it gives back the hand's rest. The two local
  // transforms are combined directly, so they must share a parent frame.
  _fore_end = _barrels_rest.affine_inverse() * _hand_rest;
  if (eng::Node3D* m = muzzle.get()) {
    // As a child of the barrels the muzzle swings with them, and _play_shot can move it by setting
    // a barrel-local position.
    m->reparent(barrels);
    m->set_transform(eng::Transform3D(_muzzles[RIGHT]));
  }

  eng::Node3D* v = view.get();
  if (!shell_scene || v == nullptr) return;
  // The type is checked while the node is still owned here, so an unsuitable scene root is
  // destroyed without entering the view, and the later static_cast holds.
  auto add_shell = [&](const std::string& name) -> eng::Node3D* {
    std::unique_ptr<eng::Node> node = shell_scene->instantiate();
    if (dynamic_cast<eng::Node3D*>(node.get()) == nullptr) return nullptr;
    node->set_name(name);
    return static_cast<eng::Node3D*>(v->add_child(std::move(node)));
  };
  for (int i = 0; i < 2; ++i) {
    eng::Node3D* loaded = add_shell(std::string("Shell_") + SIDES[i]);
    eng::Node3D* spent = add_shell(std::string("Spent_") + SIDES[i]);
    // Leaving early keeps _has_shells false, which turns _eject and _update_shells into no-ops.
    if (loaded == nullptr || spent == nullptr) return;
    spent->hide();
    _shells[i].loaded = loaded;
    _shells[i].spent = spent;
  }
  _has_shells = true;
  if (const auto* viewmodel = dynamic_cast<const Viewmodel*>(v->get_parent())) {
    for (const Shells& s : _shells) viewmodel->prepare_meshes(s.loaded.get());
    for (const Shells& s : _shells) viewmodel->prepare_meshes(s.spent.get());
  }
}

// Turns the barrels about their own x axis with the origin fixed, so that origin acts as the
// hinge. The angle is in radians, and a positive one opens.
eng::Transform3D ShotgunWeapon::_barrels_at(float angle) const {
  return {_barrels_rest.basis * eng::basis_from_axis_angle(eng::VECTOR3_RIGHT, -angle),
          _barrels_rest.origin};
}

// Centres the frame on the chambers being loaded: the midpoint for two shells, the chamber itself
// for one. With nothing to load it falls back to the right chamber, which also avoids dividing by
// zero. At depth 1 the default offset is 0.075 back and 0.012 up.
eng::Transform3D ShotgunWeapon::_shell_pair(float depth) const {
  eng::Vector3 sum(0.0f);
  int count = 0;
  for (const int barrel : _to_load) {
    if (const eng::Node3D* c = _chambers[barrel].get()) {
      sum += c->get_position();
      ++count;
    }
  }
  if (count == 0) {
    if (const eng::Node3D* c = _chambers[RIGHT].get()) sum = c->get_position();
    count = 1;
  }
  return eng::Transform3D(sum / static_cast<float>(count) +
                          eng::Vector3(0.0f, PAIR_LIFT * depth, insert_distance * depth));
}

eng::Transform3D ShotgunWeapon::_hold() const {
  return {eng::basis_from_axis_angle(eng::VECTOR3_RIGHT, degrees_to_radians(HOLD_TURN_DEGREES)) *
              _fore_end.basis,
          HOLD_OFFSET};
}

// Works in phases on the normalised clock: grip until 0.3, down to the pocket by 0.58, wait until
// 0.72, up behind the chambers by 1.05, push until 1.28, back to the grip by 1.48. The carry value
// tells _update_shells where new shells are: -1 not yet in the hand, 0 to 1 in the hand, 2 seated.
// Shells appear at 0.62, while the hand rests at the pocket.
eng::Transform3D ShotgunWeapon::_hand_timeline(float t, float angle, float* carry) const {
  const eng::Transform3D barrels = _barrels_at(angle);
  const eng::Transform3D grip = barrels * _fore_end;
  const eng::Transform3D pocket(
      eng::basis_from_axis_angle(eng::VECTOR3_RIGHT, degrees_to_radians(POCKET_TURN_DEGREES)) *
          _hand_rest.basis,
      _hand_rest.origin + pocket_offset);
  const eng::Transform3D group = barrels * _shell_pair(0.0f);
  const eng::Transform3D approach = barrels * _shell_pair(1.0f);
  const eng::Transform3D hold = _hold();
  if (t < 0.3f) {
    *carry = -1.0f;
    return grip;
  }
  if (t < 0.58f) {
    *carry = -1.0f;
    return grip.interpolate_with(pocket, T::smooth(0.3f, 0.58f, t));
  }
  if (t < 0.72f) {
    *carry = t < 0.62f ? -1.0f : 0.0f;
    return pocket;
  }
  if (t < 1.05f) {
    *carry = 0.0f;
    return pocket.interpolate_with(approach * hold, T::smooth(0.72f, 1.05f, t));
  }
  if (t < 1.28f) {
    const float k = T::ease_in(1.05f, 1.28f, t);
    *carry = k;
    // The pair's frame is interpolated first and the hold applied afterwards, so the hand stays
    // rigid relative to the shells throughout the push.
    return approach.interpolate_with(group, k) * hold;
  }
  *carry = 2.0f;
  if (t < 1.48f) return (group * hold).interpolate_with(grip, T::smooth(1.28f, 1.48f, t));
  return grip;
}

void ShotgunWeapon::_play_shot() {
  // Right goes first; left is chosen whenever right is already spent.
  const int barrel = _loaded[RIGHT] ? RIGHT : LEFT;
  _loaded[barrel] = false;
  _last_fired = barrel;
  // Without barrels there is no muzzle point: the muzzle stays where it is.
  if (eng::Node3D* m = muzzle.get(); m != nullptr && _barrels.get() != nullptr)
    m->set_position(_muzzles[barrel]);
  // The shot adds velocity rather than displacement, so a second shot builds on whatever motion
  // the first has left.
  _v += kick_impulse * spring_stiffness * KICK_SCALE * get_recoil_scale();
  _roll_side = _rng.randf() < 0.5f ? -1.0f : 1.0f;
  _since_shot = 0.0f;
}

bool ShotgunWeapon::_begin_reload(bool) {
  // Without barrels nothing would ever run the timeline: the reload completes at once.
  if (_barrels.get() == nullptr) return false;
  // Both lists start with the right barrel, and the load list is a prefix of the empty list. With
  // both barrels fired and a reserve of 1, they become {0, 1} and {0}: two cases fly out, but only
  // the right chamber is refilled.
  _to_empty.clear();
  for (const int barrel : {RIGHT, LEFT})
    if (!_loaded[barrel]) _to_empty.push_back(barrel);
  const auto count =
      static_cast<size_t>(std::clamp(reserve, 0, static_cast<int>(_to_empty.size())));
  _to_load.assign(_to_empty.begin(), _to_empty.begin() + static_cast<std::ptrdiff_t>(count));
  _length = reload_time;
  _clock = 0.0f;
  _opened = _ejected = _inserted = _closed = _bumped = false;
  // Drops any fade left from a cancelled reload, as the timeline now owns the pose.
  _blend_weight = 0.0f;
  return true;
}

void ShotgunWeapon::_complete_reload() {
  // Going idle first makes _being_loaded and _being_emptied false from here on.
  _clock = -1.0f;
  // The magazine's count decides which barrels hold a cartridge: a pickup during the reload
  // may load more barrels than the reserve promised at its start.
  const int taken = _finish_reload();
  for (int i = 0; i < std::min(taken, static_cast<int>(_to_empty.size())); ++i)
    _loaded[_to_empty[i]] = true;
}

// Freezes the last reload pose as the start of the fade. The loaded flags stay as they were, so
// fired barrels remain fired, and cases already in the air finish their flight on their own
// clocks. The loaded shell models are shown again because the ejection may have hidden them.
void ShotgunWeapon::_cancel_reload_animation() {
  _clock = -1.0f;
  _blend = _last;
  _blend_weight = 1.0f;
  for (Shells& s : _shells)
    if (eng::Node3D* n = s.loaded.get()) n->show();
  _to_empty.clear();
  _to_load.clear();
}

void ShotgunWeapon::restock() {
  Weapon::restock();
  _loaded = {true, true};
  // Any value beyond 0.16 s leaves the triggers fully released.
  _since_shot = 10.0f;
  _x = _v = 0.0f;
  _blend_weight = 0.0f;
  _ejected = false;
  _to_empty.clear();
  _to_load.clear();
  for (Shells& s : _shells) {
    s.clock = -1.0f;
    if (eng::Node3D* n = s.spent.get()) n->hide();
    if (eng::Node3D* n = s.loaded.get()) n->show();
  }
}

bool ShotgunWeapon::_being_loaded(int barrel) const {
  return _clock >= 0.0f && contains(_to_load, barrel);
}

bool ShotgunWeapon::_being_emptied(int barrel) const {
  return _clock >= 0.0f && contains(_to_empty, barrel);
}

void ShotgunWeapon::_process(double delta) {
  _update_presentation(delta);
  eng::Node3D* barrels = _barrels.get();
  if (delta <= 0.0 || barrels == nullptr) return;
  const auto dt = static_cast<float>(delta);
  _since_shot += dt;
  T::spring_step(dt, spring_stiffness, spring_damping, _x, _v);

  const eng::Vector3 kick_offset{0.0f, kick_up * _x, kick_back * _x};
  const eng::Vector3 kick_rotation{degrees_to_radians(kick_pitch_degrees) * _x, 0.0f,
                                   degrees_to_radians(kick_roll_degrees) * _x * _roll_side};
  const float full_open = degrees_to_radians(open_angle_degrees);
  Pose add;
  bool has_hand = false;
  eng::Transform3D hand;
  float carry = -1.0f;

  if (_clock >= 0.0f) {
    _clock += dt;
    // Rescales elapsed time to the 1.9 s layout, so every threshold below holds for any reload
    // length: with a length of 3.8 s, a clock of 1.9 s gives t = 0.95. A zero length jumps
    // straight to the end.
    const float t = _length > 0.0f ? _clock * static_cast<float>(BASE_RELOAD_TIME) / _length
                                   : static_cast<float>(BASE_RELOAD_TIME);
    const float tilt = T::smooth(0.0f, 0.26f, t) * (1.0f - T::smooth(1.52f, 1.9f, t));
    add.offset = reload_shift * tilt;
    add.rotation = radians(reload_tilt_degrees) * tilt;
    // The lever starts at 0.04, ahead of the barrels at 0.12, and returns only from 1.6, after
    // they have shut at 1.58.
    add.lever = T::ease_out(0.04f, 0.14f, t) * (1.0f - T::smooth(1.6f, 1.7f, t));
    add.open =
        T::back(std::clamp((t - 0.12f) / 0.22f, 0.0f, 1.0f)) * (1.0f - T::ease_in(1.48f, 1.58f, t));
    // Each step is latched by its flag and tested in timeline order, so a long frame that skips
    // several thresholds still runs each of them once and in sequence.
    if (t >= 0.04f && !_opened) {
      _opened = true;
      _reload_step("open");
    }
    if (t >= 0.3f && !_ejected) {
      _ejected = true;
      // The cases take their start pose before the barrels are moved for this frame, so it is the
      // chambers' pose as last applied.
      _eject();
      if (!_to_empty.empty()) _reload_step("eject");
    }
    if (t >= 1.2f && !_inserted) {
      _inserted = true;
      if (!_to_load.empty()) _reload_step("insert");
    }
    if (t >= 1.56f && !_closed) {
      _closed = true;
      _reload_step("close");
    }
    if (t >= 1.58f && !_bumped) {
      _bumped = true;
      // Uses the same spring as the shots, so the jolt of closing settles like a small kick.
      _v += CLOSING_BUMP;
    }
    // A listener may have cancelled the reload meanwhile.
    if (_clock >= 0.0f) {
      hand = _hand_timeline(t, add.open * full_open, &carry);
      has_hand = true;
      _last = add;
      // Stored relative to the barrels, so that after a cancel the hand can follow them as they
      // close.
      _last.hand = _barrels_at(add.open * full_open).affine_inverse() * hand;
      // By now tilt, opening and lever have all returned to zero, so a finished reload needs no
      // fade.
      if (t >= static_cast<float>(BASE_RELOAD_TIME)) _complete_reload();
    }
  } else if (_blend_weight > 0.0f) {
    // The weight falls linearly over 0.2 s, so a 0.05 s frame takes it from 1 to 0.75, and
    // smoothing then eases both ends. The hand slides to the fore-end while the barrels swing
    // shut.
    _blend_weight = std::max(0.0f, _blend_weight - dt / static_cast<float>(CANCEL_BLEND_TIME));
    const float g = T::smooth(0.0f, 1.0f, _blend_weight);
    add.offset = _blend.offset * g;
    add.rotation = _blend.rotation * g;
    add.open = _blend.open * g;
    add.lever = _blend.lever * g;
    const eng::Transform3D b = _barrels_at(add.open * full_open);
    hand = (b * _fore_end).interpolate_with(b * _blend.hand, g);
    has_hand = true;
  }

  _open = add.open;
  if (eng::Node3D* model = shotgun.get()) {
    // Multiplying on the right of the rest applies kick and reload motion in the model's own
    // resting frame.
    model->set_transform(_rest *
                         eng::Transform3D(eng::basis_from_euler(kick_rotation + add.rotation),
                                          kick_offset + add.offset));
  }
  barrels->set_transform(_barrels_at(add.open * full_open));
  if (eng::Node3D* lever = _lever.get()) {
    lever->set_rotation(
        _lever_rest +
        eng::Vector3(0.0f, degrees_to_radians(lever_angle_degrees) * add.lever, 0.0f));
  }
  // Holds the trigger fully pulled for 0.04 s after a shot and lets it return by 0.16 s.
  const float pull = 1.0f - T::smooth(0.04f, 0.16f, _since_shot);
  for (size_t i = 0; i < _triggers.size(); ++i) {
    eng::Node3D* trigger = _triggers[i].get();
    if (trigger == nullptr) continue;
    const bool fired = static_cast<int>(i) == _last_fired;
    trigger->set_rotation(
        _trigger_rests[i] +
        eng::Vector3(fired ? -degrees_to_radians(trigger_pull_degrees) * pull : 0.0f, 0.0f, 0.0f));
  }
  if (eng::Node3D* h = left_hand.get())
    h->set_transform(has_hand ? hand : _barrels_at(add.open * full_open) * _fore_end);
  _update_shells(dt, carry);
}

// Shell nodes are children of the view, so their local transforms must be in this frame.
eng::Transform3D ShotgunWeapon::_in_view(const eng::Transform3D& world) const {
  const eng::Node3D* v = view.get();
  return v ? v->get_global_transform().affine_inverse() * world : world;
}

// Callers must make sure the barrels exist, since the fallback dereferences them; _process checks
// this before reaching either user. The z axis is normalised so that model scale does not change
// the inset.
eng::Transform3D ShotgunWeapon::_chamber_pose(int barrel) const {
  const eng::Node3D* chamber = _chambers[barrel].get();
  if (chamber == nullptr) return _in_view(_barrels.get()->get_global_transform());
  const eng::Transform3D at = chamber->get_global_transform();
  return _in_view({at.basis, at.origin + eng::safe_normalized(at.basis[2]) * CHAMBER_INSET});
}

// Swaps the loaded model for the spent one in each emptied barrel, including those that get no new
// shell. Velocity and spin are drawn at random per case, and the left one drifts less sideways.
void ShotgunWeapon::_eject() {
  if (!_has_shells) return;
  for (const int barrel : _to_empty) {
    Shells& s = _shells[barrel];
    s.start = _chamber_pose(barrel);
    const float side = barrel == RIGHT ? 1.0f : 0.7f;
    s.velocity = {_rng.randf_range(0.05f, 0.35f) * side, _rng.randf_range(0.9f, 1.15f),
                  _rng.randf_range(0.55f, 0.8f)};
    s.spin = {_rng.randf_range(6.0f, 10.0f), _rng.randf_range(-3.0f, 3.0f),
              _rng.randf_range(-2.0f, 2.0f)};
    s.clock = 0.0f;
    if (eng::Node3D* n = s.spent.get()) n->show();
    if (eng::Node3D* n = s.loaded.get()) n->hide();
  }
}

void ShotgunWeapon::_update_shells(float dt, float carry) {
  if (!_has_shells) return;
  const eng::Node3D* barrels = _barrels.get();
  const eng::Transform3D seated = _in_view(barrels->get_global_transform() * _shell_pair(0.0f));
  eng::Transform3D carried = seated;
  // Undoing the hold turns the hand's pose back into the shell pair's frame.
  if (const eng::Node3D* hand = left_hand.get(); hand != nullptr && carry >= 0.0f && carry < 2.0f)
    carried = _in_view(hand->get_global_transform() * _hold().affine_inverse());
  const bool reloading = _clock >= 0.0f;
  for (int barrel = 0; barrel < 2; ++barrel) {
    Shells& s = _shells[barrel];
    if (eng::Node3D* shell = s.loaded.get()) {
      const eng::Transform3D chamber = _chamber_pose(barrel);
      if (_being_loaded(barrel) && carry < 0.0f) {
        shell->set_transform(chamber);
        shell->set_visible(!_ejected);  // the fired case until it flies, then nothing
      } else if (_being_loaded(barrel) && carry < 2.0f) {
        // Applies to the chamber pose the rigid motion that takes the seated pair to the carried
        // one, so two shells keep their spacing. When both frames coincide this reduces to the
        // chamber pose and the shell seats without a jump.
        shell->set_transform(carried * seated.affine_inverse() * chamber);
        shell->show();
      } else {
        // A barrel that is emptied but gets no new shell looks empty only while the reload runs;
        // outside a reload the model is shown whether or not the barrel is loaded.
        shell->set_transform(chamber);
        shell->set_visible(
            !(reloading && _ejected && _being_emptied(barrel) && !_being_loaded(barrel)));
      }
    }
    eng::Node3D* spent = s.spent.get();
    if (spent == nullptr || s.clock < 0.0f) continue;
    s.clock += dt;
    if (s.clock > SPENT_FLIGHT_TIME) {
      s.clock = -1.0f;
      spent->hide();
      continue;
    }
    // The path is computed from the start pose and total time, not accumulated, so it does not
    // depend on frame rate. At a clock of 0.25 s the case has been drawn out 0.012 and has flown
    // for 0.2 s, falling 4.5 * 0.04 = 0.18 below its straight path.
    const float pull = SPENT_PULL * std::min(s.clock / SPENT_PULL_TIME, 1.0f);
    const float f = std::max(s.clock - SPENT_PULL_TIME, 0.0f);
    const eng::Vector3 at = s.start.origin + eng::safe_normalized(s.start.basis[2]) * pull +
                            s.velocity * f + eng::Vector3(0.0f, -SPENT_GRAVITY * f * f, 0.0f);
    spent->set_transform({s.start.basis * eng::basis_from_euler(s.spin * f), at});
    spent->show();
  }
}
