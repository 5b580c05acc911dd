/*
 * Poses two arms with a two-bone solver on top of the animated skeleton. Each call resolves the
 * bone indexes if that is still to be done, then takes the right arm and the left through
 * _update_arm(), which shifts the shoulder, picks a hand goal and an elbow hint and passes them to
 * _solve_pose(). The solver places the hand, bends the elbow and spreads the wrist's roll over the
 * twist bones. Finger bends come last. All positions are in skeleton space, so world placements go
 * through to_skeleton first.
 */
#include "scripts/arms_ik.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"

using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

namespace {

bool finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The part of v at right angles to unit, which must have length 1: (3, 4, 0) without (1, 0, 0) is
// (0, 4, 0).
Vector3 without(const Vector3& v, const Vector3& unit) { return v - unit * glm::dot(v, unit); }

// Multiplying on the left turns the bone about skeleton-space axes, and the untouched origin keeps
// its joint in place.
void turn_global(eng::Skeleton3D& skeleton, int bone, const eng::Quaternion& rotation) {
  Transform3D pose = skeleton.get_bone_global_pose(bone);
  pose.basis = glm::mat3_cast(rotation) * pose.basis;
  skeleton.set_bone_global_pose(bone, pose);
}

}  // namespace

ArmsIK::ArmsIK(std::string name) : eng::SkeletonModifier3D(std::move(name)) {}

// Indexes gather in a local array and reach _bones only when both arms are complete, so a failed
// lookup never leaves a half-filled rig in use.
bool ArmsIK::_cache_bones(const eng::Skeleton3D& skeleton) {
  std::array<Cached, 2> found;
  for (Arm arm : {R, L}) {
    const ArmBones& names = ARMS[arm];
    Cached& c = found[arm];
    const std::pair<std::string_view, int*> required[] = {
        {names.clavicle, &c.clavicle}, {names.upper, &c.upper}, {names.lower, &c.lower},
        {names.tip, &c.tip},           {names.ctrl, &c.ctrl},   {names.hand, &c.hand}};
    for (const auto& [name, slot] : required) {
      *slot = skeleton.find_bone(name);
      if (*slot >= 0) continue;
      const std::string text = eng::sprintf("ArmsIK: в скелете нет кости «%s».", std::string(name));
      if (std::find(_warned.begin(), _warned.end(), text) == _warned.end()) {
        eng::log_warning(text);
        _warned.push_back(text);
      }
      return false;
    }
    for (std::size_t i = 0; i < names.twist.size(); ++i)
      c.twist[i] = skeleton.find_bone(names.twist[i]);
  }
  _bones = found;
  _resolved = true;
  return true;
}

void ArmsIK::_process_modification(double /*delta*/) {
  eng::Skeleton3D* skeleton = get_skeleton();
  if (!skeleton) return;
  if (!_resolved && !_cache_bones(*skeleton)) return;
  const eng::Viewport* viewport = eng::Viewport::find_for(this);
  const eng::Camera3D* camera = viewport ? viewport->get_camera_3d() : nullptr;
  const Transform3D to_skeleton = skeleton->get_global_transform().affine_inverse();
  _update_arm(*skeleton, R, right_target.get(), right_pole.get(), right_shoulder_aim,
              right_elbow_shift, camera, to_skeleton);
  _update_arm(*skeleton, L, left_target.get(), left_pole.get(), left_shoulder_aim, left_elbow_shift,
              camera, to_skeleton);
  // Runs after the arm update so that nothing rewrites these scales; a tiny scale instead of zero
  // keeps the bone matrices invertible.
  if (!left_target && hide_left_arm) {
    skeleton->set_bone_pose_scale(_bones[L].upper, Vector3(0.0001f));
    skeleton->set_bone_pose_scale(_bones[L].ctrl, Vector3(0.0001f));
  }
  if (finger_weight > 0.0f && !finger_pose.empty()) _bend_fingers(*skeleton);
}

void ArmsIK::_update_arm(eng::Skeleton3D& skeleton, Arm arm, eng::Node3D* target, eng::Node3D* pole,
                         const Vector3& shoulder_aim, const Vector3& elbow_shift,
                         const eng::Camera3D* camera, const Transform3D& to_skeleton) {
  const Cached& c = _bones[arm];
  const bool aiming = aim_weight > 0.0f && camera;
  // Read before the clavicle moves, as this is the placement the hand returns to when it has no
  // target.
  const Transform3D animated_hand = skeleton.get_bone_global_pose(c.hand);
  bool moved = false;
  if (aiming && shoulder_aim != eng::VECTOR3_ZERO) {
    const Vector3 goal = to_skeleton.xform(camera->get_global_transform().xform(shoulder_aim));
    Transform3D clavicle = skeleton.get_bone_global_pose(c.clavicle);
    // The clavicle covers the gap between the upper arm's root and the goal, scaled by the weight:
    // a 0.10 m gap at weight 0.5 moves it 0.05 m.
    clavicle.origin += (goal - skeleton.get_bone_global_pose(c.upper).origin) * aim_weight;
    skeleton.set_bone_global_pose(c.clavicle, clavicle);
    moved = true;
  }
  Vector3 shift(0.0f);
  if (aiming && elbow_shift != eng::VECTOR3_ZERO) {
    const Basis view = eng::orthonormalized(camera->get_global_transform().basis);
    shift = to_skeleton.basis * (view * elbow_shift * aim_weight);
    moved = true;
  }
  if (target) {
    Transform3D goal = to_skeleton * target->get_global_transform();
    goal.basis = eng::orthonormalized(goal.basis);
    const Vector3 pole_point = pole ? to_skeleton.xform(pole->get_global_position())
                                    : skeleton.get_bone_global_pose(c.lower).origin;
    _solve_pose(skeleton, c, goal, pole_point + shift);
  } else if (moved) {
    // The hand stays where the clip put it while the shoulder and elbow shift.
    const Transform3D goal(eng::orthonormalized(animated_hand.basis), animated_hand.origin);
    _solve_pose(skeleton, c, goal, skeleton.get_bone_global_pose(c.lower).origin + shift);
  }
}

void ArmsIK::_solve_pose(eng::Skeleton3D& skeleton, const Cached& arm, const Transform3D& target,
                         const Vector3& pole_point) const {
  if (!finite(target.origin) || !finite(target.basis[0]) || !finite(target.basis[1]) ||
      !finite(target.basis[2]) || !finite(pole_point))
    return;
  // The clip's own roll has to be measured before any bone is moved, because only the change from
  // it is added at the end.
  const float animated_twist =
      _twist_angle(skeleton, arm, skeleton.get_bone_global_pose(arm.hand).basis);
  // The hand's global pose is its parent's times its local pose, so undoing the local pose here
  // lands the hand exactly on the target.
  skeleton.set_bone_global_pose(arm.ctrl,
                                target * skeleton.get_bone_pose(arm.hand).affine_inverse());

  const Vector3 shoulder = skeleton.get_bone_global_pose(arm.upper).origin;
  const Vector3 elbow = skeleton.get_bone_global_pose(arm.lower).origin;
  const Vector3 wrist = skeleton.get_bone_global_pose(arm.tip).origin;
  const float a = glm::length(elbow - shoulder);
  const float b = glm::length(wrist - elbow);
  // Under 1e-4 a segment counts as none, which also keeps the reach range from turning
  // inside out; the hand still sits on its target.
  if (a < 1e-4f || b < 1e-4f) return;
  const Vector3 to_target = target.origin - shoulder;
  const float distance = glm::length(to_target);
  if (!(distance >= 1e-5f)) return;
  // Keeps the triangle solvable: segments of 0.30 and 0.25 allow 0.0501 to 0.5499, so a target
  // 0.70 away gives an almost straight arm.
  const float d = std::clamp(distance, std::abs(a - b) + 0.0001f, a + b - 0.0001f);
  const Vector3 u = to_target / distance;
  Vector3 v = without(pole_point - shoulder, u);
  // The pole lies on the shoulder-target line and gives no side to bend to, so take a
  // perpendicular built from an axis that is not nearly parallel to u.
  if (glm::dot(v, v) < 1e-10f)
    v = glm::cross(u, std::abs(u.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0));
  v = eng::safe_normalized(v);
  // Law of cosines for the shoulder angle. With a 0.30, b 0.25 and d 0.40, cos_a is 0.781 and
  // sin_a 0.624, which puts the elbow 0.234 along u and 0.187 along v.
  const float cos_a = std::clamp((a * a + d * d - b * b) / (2.0f * a * d), -1.0f, 1.0f);
  const float sin_a = std::sqrt(std::max(0.0f, 1.0f - cos_a * cos_a));
  const Vector3 new_elbow = shoulder + a * (u * cos_a + v * sin_a);
  turn_global(skeleton, arm.upper, eng::shortest_arc(elbow - shoulder, new_elbow - shoulder));

  // Read again, because turning the upper arm has carried the forearm along.
  const Vector3 elbow_now = skeleton.get_bone_global_pose(arm.lower).origin;
  const Vector3 wrist_now = skeleton.get_bone_global_pose(arm.tip).origin;
  turn_global(skeleton, arm.lower,
              eng::shortest_arc(wrist_now - elbow_now, target.origin - elbow_now));

  // Wrapped so that the roll goes the short way: from -170 to 170 degrees is a turn of -20, not
  // 340.
  const float add = static_cast<float>(
      eng::wrap_angle(_twist_angle(skeleton, arm, target.basis) - animated_twist));
  _distribute_twist(skeleton, arm, add);
}

// Signed angle about the last twist bone's Y axis from that bone's X axis to the hand's. It is
// zero when the bone is missing or a direction vanishes.
float ArmsIK::_twist_angle(const eng::Skeleton3D& skeleton, const Cached& arm,
                           const Basis& hand_rotation) const {
  const int last = arm.twist.back();
  if (last < 0) return 0.0f;
  const Basis bone = skeleton.get_bone_global_pose(last).basis;
  const Vector3 axis = eng::safe_normalized(bone[1]);
  const Vector3 fx = eng::safe_normalized(without(bone[0], axis));
  const Vector3 hx = without(hand_rotation[0], axis);
  if (axis == eng::VECTOR3_ZERO || fx == eng::VECTOR3_ZERO || glm::dot(hx, hx) < 1e-8f) return 0.0f;
  const Vector3 h = glm::normalize(hx);
  return std::atan2(glm::dot(glm::cross(fx, h), axis), glm::dot(fx, h));
}

// Splits the roll evenly, 30 degrees into three turns of 10, so the forearm's skin does not take
// it all at the wrist. The negated comparison also turns away a NaN angle.
void ArmsIK::_distribute_twist(eng::Skeleton3D& skeleton, const Cached& arm, float angle) const {
  if (arm.twist.front() < 0 || !(std::abs(angle) >= 0.0001f)) return;
  const float share = angle / static_cast<float>(arm.twist.size());
  for (int bone : arm.twist) {
    if (bone < 0) continue;
    const Vector3 axis = eng::safe_normalized(skeleton.get_bone_global_pose(bone).basis[1]);
    if (axis == eng::VECTOR3_ZERO) continue;
    turn_global(skeleton, bone, glm::angleAxis(share, axis));
  }
}

void ArmsIK::_bend_fingers(eng::Skeleton3D& skeleton) {
  for (const auto& [name, degrees] : finger_pose) {
    auto it = _finger_ids.find(name);
    // A failed lookup is stored too, so a missing name is searched for only once.
    if (it == _finger_ids.end()) it = _finger_ids.emplace(name, skeleton.find_bone(name)).first;
    const int bone = it->second;
    if (bone < 0) continue;
    const float side = name.starts_with("Bone_L") ? -1.0f : 1.0f;
    const eng::Quaternion q = skeleton.get_bone_pose_rotation(bone);
    const Vector3 y = q * Vector3(0.0f, 1.0f, 0.0f);
    // How far the bone's Y axis leans from its parent's Y, mirrored for the left hand. A finger at
    // 20 degrees with 60 wanted and weight 0.5 turns by 20 and ends at 40.
    const float bend = std::atan2(side * y.x, y.y);
    const float turn = (static_cast<float>(eng::deg_to_rad(degrees)) - bend) * finger_weight;
    skeleton.set_bone_pose_rotation(bone, glm::angleAxis(turn, Vector3(0.0f, 0.0f, -side)) * q);
  }
}
