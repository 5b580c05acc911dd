/*
 * Turns a skeleton's skin binds into a base pose once, then rebuilds the fighter on top of it at
 * each pose pass. Preparation caches bone indices, base transforms, foot targets and a palm frame
 * per hand; until it succeeds, a pass changes no bone. A pass then runs from the body outward:
 * base pose, breathing, hips and legs, head look, weapon on the chest, arms, fingers. The order
 * matters because each stage reads the skeleton-space poses the earlier ones left. Solving is done
 * in skeleton space, with model-frame directions converted on the way in.
 */
#include "scripts/fighter_pose.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/anim/skin.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/visual_instance_3d.h"

using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

namespace {

constexpr float kPi = static_cast<float>(eng::PI);

float radians(float degrees) { return static_cast<float>(eng::deg_to_rad(degrees)); }

bool finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The part of v perpendicular to `unit`; right only when `unit` has length 1.
Vector3 without(const Vector3& v, const Vector3& unit) { return v - unit * glm::dot(v, unit); }

}  // namespace

// Indices start at -1, not 0, because 0 is a real bone; the rotation and two-bone helpers skip
// negative indices.
FighterPose::FighterPose(std::string name) : eng::SkeletonModifier3D(std::move(name)) {
  _bones.fill(-1);
  for (auto& side : _finger_bones)
    for (auto& finger : side) finger.fill(-1);
}

// "mixamorig:LeftHandIndex1_34" becomes "LeftHandIndex1", while "Spine1" keeps its digit because
// no underscore stands before it.
std::string_view FighterPose::_short_name(std::string_view name) {
  // Longest forms first: if the bare "mixamorig" were tried before them, a leading ":" or "_"
  // would stay in the name.
  for (std::string_view prefix : {"mixamorig:", "mixamorig_", "mixamorig"}) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  std::size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' &&
         name[name.size() - 1 - digits] <= '9')
    ++digits;
  // A name made of digits alone is left whole; the size test also keeps the index from running
  // below zero.
  if (digits > 0 && digits < name.size() && name[name.size() - 1 - digits] == '_')
    name.remove_suffix(digits + 1);
  return name;
}

// The text is logged before it is moved into the list, since the move may leave it empty.
void FighterPose::_warn_once(std::string text) {
  if (std::find(_warned.begin(), _warned.end(), text) != _warned.end()) return;
  eng::log_warning(text);
  _warned.push_back(std::move(text));
}

// ---- preparation

bool FighterPose::_prepare(eng::Skeleton3D& skeleton) {
  // Global transforms are read below, so the model must be in the tree; otherwise the next pass
  // tries again.
  eng::Node3D* root = model_root.get();
  if (!root || !root->is_inside_tree()) return false;
  // try_emplace keeps the first bone when two shorten to the same name, and leaves the entries of
  // an earlier failed attempt as they are.
  for (int b = 0; b < skeleton.get_bone_count(); ++b)
    _ids.try_emplace(std::string(_short_name(skeleton.get_bone_name(b))), b);
  for (int i = 0; i < BONE_COUNT; ++i) {
    const auto it = _ids.find(std::string(BONES[i]));
    if (it == _ids.end()) {
      _warn_once(eng::sprintf("FighterPose: в скелете нет кости «%s» (ожидается скелет Mixamo).",
                              std::string(BONES[i])));
      return false;
    }
    _bones[i] = it->second;
  }
  _skeleton_in_model =
      root->get_global_transform().affine_inverse() * skeleton.get_global_transform();
  _model_to_skeleton_basis = glm::inverse(_skeleton_in_model.basis);
  // Has to precede the loop below: hand frames and feet are both read from the base pose it fills.
  _cache_bind_pose(skeleton, *root);
  for (Side side : {LEFT, RIGHT}) {
    for (std::size_t f = 0; f < FINGERS.size(); ++f) {
      for (int j = 0; j < 4; ++j) {
        const std::string name = std::string(SIDE_WORDS[side]) + "Hand" + std::string(FINGERS[f]) +
                                 std::to_string(j + 1);
        const auto it = _ids.find(name);
        // Finger bones are optional, so a missing one is recorded as -1 and does not stop
        // preparation. The side's indices must be complete before _hand_frame reads them.
        _finger_bones[side][f][j] = it == _ids.end() ? -1 : it->second;
      }
    }
    _hand_frames[side] = _hand_frame(side);
    _feet[side] = _bind_global(_bone(_side_leg(side, LEFT_FOOT)));
  }
  _prepared = true;
  return true;
}

// Takes each bone's base transform from the first acceptable skin bind, and from its rest pose
// where there is none. Local and global forms are stored together so that one can reset the
// skeleton and the other serve as a reference.
void FighterPose::_cache_bind_pose(eng::Skeleton3D& skeleton, const eng::Node3D& root) {
  const int count = skeleton.get_bone_count();
  std::vector<Transform3D> bound(count);
  _valid_bind.assign(count, false);
  for (eng::MeshInstance3D* mesh : root.find_children_of_type<eng::MeshInstance3D>(true)) {
    const auto* skin = dynamic_cast<const eng::Skin*>(mesh->skin.get());
    if (!skin) continue;
    for (const eng::Skin::Bind& bind : skin->get_binds()) {
      // A bind names its bone by index or, with a negative index, by name.
      const int bone = bind.bone >= 0 ? bind.bone : skeleton.find_bone(bind.name);
      if (bone < 0 || bone >= count || _valid_bind[bone]) continue;
      // A bind pose maps into the bone's space, so its inverse is the bone's own placement at bind
      // time.
      const Transform3D global = bind.pose.affine_inverse();
      // The determinant is the volume scale: a uniform scale of 1.01 gives about 1.03 and passes,
      // 1.02 gives about 1.06 and is refused, a mirrored basis is negative. A refused bone stays
      // open for a bind from a later skin.
      if (std::abs(glm::determinant(global.basis) - 1.0f) > 0.05f) continue;  // scaled, mirrored
      bound[bone] = global.orthonormalized();
      _valid_bind[bone] = true;
    }
  }
  _base_local.assign(count, Transform3D());
  _base_global.assign(count, Transform3D());
  // One pass is enough only if parents have lower indices than their children, since the parent's
  // global is read here.
  for (int b = 0; b < count; ++b) {
    const int parent = skeleton.get_bone_parent(b);
    const Transform3D parent_global = parent >= 0 ? _base_global[parent] : Transform3D();
    if (_valid_bind[b]) {
      _base_global[b] = bound[b];
      _base_local[b] = parent >= 0 ? parent_global.affine_inverse() * bound[b] : bound[b];
    } else {
      // Without a bind the rest offset hangs from the parent's base pose, so the bone follows a
      // parent that was moved by its bind.
      _base_local[b] = skeleton.get_bone_rest(b);
      _base_global[b] = parent_global * _base_local[b];
    }
  }
}

// Builds the palm axes from knuckle positions, not from the bone's own axes, so they don't depend
// on how the hand bone is oriented. The returned frame stays unusable when the knuckles are
// missing or lie in one line with the wrist.
FighterPose::HandFrame FighterPose::_hand_frame(Side side) {
  const int hand = _bone(_side_bone(side, LEFT_HAND));
  const Transform3D to_hand = _bind_global(hand).affine_inverse();
  // Joint position in hand space, joints counted from 1; a missing bone gives the wrist itself,
  // the zero vector.
  auto p = [&](int finger, int joint) {
    const int bone = _finger_bones[side][finger][joint - 1];
    return bone < 0 ? Vector3(0.0f) : to_hand.xform(_bind_global(bone).origin);
  };
  constexpr int THUMB = 0, INDEX = 1, MIDDLE = 2, PINKY = 4;
  HandFrame frame;
  const bool have = _finger_bones[side][MIDDLE][0] >= 0 && _finger_bones[side][INDEX][0] >= 0 &&
                    _finger_bones[side][PINKY][0] >= 0;
  const Vector3 middle = p(MIDDLE, 1);
  const float reach = glm::length(middle);
  const Vector3 across =
      have && reach > 1e-4f ? without(p(INDEX, 1) - p(PINKY, 1), middle / reach) : Vector3(0.0f);
  if (!have || reach <= 1e-4f || glm::length(across) <= 1e-4f * std::max(reach, 1.0f)) {
    _warn_once(eng::sprintf(
        "FighterPose: у кисти «%s» нет пригодных костей пальцев Middle1, Index1 и Pinky1, эта "
        "рука не ставится на оружие.",
        std::string(SIDE_WORDS[side]) + "Hand"));
    return frame;
  }
  frame.F = middle / reach;
  frame.S = glm::normalize(across);
  frame.N = glm::cross(frame.F, frame.S);
  // The palm side is where the middle finger already bends. If its third joint strays less than 2%
  // of the reach from the straight line, or is missing, the thumb's base decides instead.
  Vector3 t = without(p(MIDDLE, 3) - middle, frame.F);
  if (glm::length(t) < 0.02f * reach) t = without(p(THUMB, 1), frame.F);
  // Flipping N alone can make F, S, N left-handed; _hand_target checks for this and mirrors its
  // own axes to match.
  if (glm::dot(frame.N, t) < 0.0f) frame.N = -frame.N;
  // The palm centre is taken halfway from the wrist to the middle knuckle.
  frame.palm = middle * 0.5f;
  frame.usable = true;
  return frame;
}

// ---- per frame

void FighterPose::_process_modification(double delta) {
  eng::Skeleton3D* skeleton = get_skeleton();
  if (!skeleton) return;
  if (!_prepared && !_prepare(*skeleton)) return;
  _time += delta;
  if (use_base_pose) {
    // Resetting the bones, fingers included, keeps the turns added below from piling up from frame
    // to frame.
    for (int b = 0; b < static_cast<int>(_base_local.size()); ++b)
      skeleton->set_bone_pose(b, _base_local[b]);
    _breathe(*skeleton);
    _stand(*skeleton);
  }
  _look_at_camera(*skeleton, delta);
  eng::Node3D* holder = weapon.get();
  if (!holder || !hold) return;
  // The chest offset depends on the hold alone, so it is rebuilt when the hold's value changes,
  // not when another weapon node is assigned.
  if (!_attached || *_attached != *hold) {
    _attached = hold;
    _attach_weapon();
  }
  const Transform3D W = skeleton->get_bone_global_pose(_bone(SPINE2)) * _weapon_in_chest;
  // This is a local transform in the model frame, which is why the weapon must be a direct child
  // of the model root.
  holder->set_transform(_skeleton_in_model * W);
  for (Side side : {RIGHT, LEFT}) {
    const std::optional<HandGrip>& grip =
        side == RIGHT ? std::optional<HandGrip>(hold->right) : hold->left;
    // The left grip may be absent; that arm then keeps the pose it already has.
    if (!grip) continue;
    const std::optional<Transform3D> target = _hand_target(side, *grip, W);
    if (!target) continue;
    _solve_arm(*skeleton, side, *target);
    const FingerCurls& own = side == RIGHT ? hold->curl_right : hold->curl_left;
    // A side's own curl set wins; the shared one steps in only when the side's set is empty.
    _curl_fingers(*skeleton, side, !own.empty() || !hold->curl ? own : *hold->curl);
  }
}

Vector3 FighterPose::_axis_to_skeleton(const Vector3& model_axis) const {
  return eng::safe_normalized(_model_to_skeleton_basis * model_axis);
}

void FighterPose::_rotate_global(eng::Skeleton3D& skeleton, int bone, const Vector3& axis,
                                 float angle) {
  // Written as a negated comparison so that a NaN angle is dropped too.
  if (bone < 0 || !(std::abs(angle) >= 1e-6f)) return;
  Transform3D pose = skeleton.get_bone_global_pose(bone);
  pose.basis = eng::basis_from_axis_angle(axis, angle) * pose.basis;
  skeleton.set_bone_global_pose(bone, pose);
}

// Adds small sine turns to the spine and shoulders. Chest degrees are split evenly over two bones:
// with 1.6, each turns 0.8 at the peak, and the minus sign leans the chest back on the inhale.
void FighterPose::_breathe(eng::Skeleton3D& skeleton) {
  const float inhale =
      std::sin(2.0f * kPi * static_cast<float>(_time) / std::max(breath_period, 0.1f));
  const float sway = std::sin(2.0f * kPi * static_cast<float>(_time) / std::max(sway_period, 0.1f));
  const Vector3 side = _axis_to_skeleton({1.0f, 0.0f, 0.0f});
  const Vector3 up = _axis_to_skeleton({0.0f, 1.0f, 0.0f});
  const Vector3 forward = _axis_to_skeleton({0.0f, 0.0f, 1.0f});
  _rotate_global(skeleton, _bone(SPINE), up, radians(0.6f * sway_degrees * sway));
  _rotate_global(skeleton, _bone(SPINE), forward, radians(0.5f * sway_degrees * sway));
  _rotate_global(skeleton, _bone(SPINE1), side, radians(-0.5f * breath_chest_degrees * inhale));
  _rotate_global(skeleton, _bone(SPINE2), side, radians(-0.5f * breath_chest_degrees * inhale));
  // Maps the sine from -1..1 to 0..1, so shoulders only rise from the base pose, between 0 and 2.2
  // degrees by default. The opposite signs below raise both sides.
  const float lift = breath_shoulder_degrees * (0.5f * inhale + 0.5f);
  _rotate_global(skeleton, _bone(LEFT_SHOULDER), forward, radians(lift));
  _rotate_global(skeleton, _bone(RIGHT_SHOULDER), forward, radians(-lift));
}

// Moves the hips, then bends both legs so the feet stay at their base placement. With the defaults
// the sideways offset swings between 0.027 and 0.043 model units.
void FighterPose::_stand(eng::Skeleton3D& skeleton) {
  const float sway = std::sin(2.0f * kPi * static_cast<float>(_time) / std::max(sway_period, 0.1f));
  const Vector3 offset(-(stance_shift + stance_sway * sway), -stance_drop, 0.0f);
  Transform3D hips = skeleton.get_bone_global_pose(_bone(HIPS));
  // The basis is applied unnormalized on purpose: it converts the offset's length from model units
  // as well as its direction.
  hips.origin += _model_to_skeleton_basis * offset;
  skeleton.set_bone_global_pose(_bone(HIPS), hips);
  for (Side side : {LEFT, RIGHT}) {
    const Vector3 outward(side == LEFT ? 1.0f : -1.0f, 0.0f, 0.0f);
    const int foot = _bone(_side_leg(side, LEFT_FOOT));
    _two_bone(skeleton, _bone(_side_leg(side, LEFT_UP_LEG)), _bone(_side_leg(side, LEFT_LEG)), foot,
              _feet[side].origin, Vector3(0.0f, 0.0f, 1.0f) + 0.15f * outward);
    // The foot inherited the shin's new rotation; writing its whole base transform sets the sole
    // back as it was.
    skeleton.set_bone_global_pose(foot, _feet[side]);
  }
}

// Places the middle joint by the law of cosines, then aims each segment by the shortest arc, which
// adds no twist of its own. With a = b = 0.4 and a goal 0.64 away, cos_a is 0.8 and sin_a 0.6, so
// the joint lies 0.32 along the goal line and 0.24 toward the pole.
void FighterPose::_two_bone(eng::Skeleton3D& skeleton, int upper, int lower, int tip,
                            const Vector3& goal, const Vector3& pole) const {
  if (upper < 0 || lower < 0 || tip < 0 || !finite(goal)) return;
  const Vector3 root = skeleton.get_bone_global_pose(upper).origin;
  const Vector3 joint = skeleton.get_bone_global_pose(lower).origin;
  const Vector3 end = skeleton.get_bone_global_pose(tip).origin;
  const float a = glm::length(joint - root);
  const float b = glm::length(end - joint);
  // Under 1e-4 a segment counts as none, which also keeps the reach range below from
  // turning inside out.
  if (a < 1e-4f || b < 1e-4f) return;
  const Vector3 to_goal = goal - root;
  const float distance = glm::length(to_goal);
  if (!(distance >= 1e-5f)) return;
  const float d = std::clamp(distance, std::abs(a - b) + 0.0001f, a + b - 0.0001f);
  const Vector3 u = to_goal / distance;
  Vector3 v = without(_model_to_skeleton_basis * pole, u);
  // A pole along the goal line gives no bend direction; a perpendicular built from the model's X
  // axis replaces it.
  if (glm::dot(v, v) < 1e-10f) v = glm::cross(u, _model_to_skeleton_basis * Vector3(1, 0, 0));
  v = eng::safe_normalized(v);
  const float cos_a = std::clamp((a * a + d * d - b * b) / (2.0f * a * d), -1.0f, 1.0f);
  const float sin_a = std::sqrt(std::max(0.0f, 1.0f - cos_a * cos_a));
  const Vector3 new_joint = root + a * (u * cos_a + v * sin_a);

  Transform3D up = skeleton.get_bone_global_pose(upper);
  up.basis = glm::mat3_cast(eng::shortest_arc(joint - root, new_joint - root)) * up.basis;
  skeleton.set_bone_global_pose(upper, up);

  Transform3D low = skeleton.get_bone_global_pose(lower);
  // Read again because turning the upper bone carried the tip along; the earlier `end` is out of
  // date.
  const Vector3 tip_now = skeleton.get_bone_global_pose(tip).origin;
  low.basis =
      glm::mat3_cast(eng::shortest_arc(tip_now - low.origin, goal - low.origin)) * low.basis;
  skeleton.set_bone_global_pose(lower, low);
}

// Eases a yaw and pitch toward the target and adds them to whatever pose the head has. A target
// straight to the left gives 90 degrees, clamped to 28 and weighted by 0.45 to 12.6.
void FighterPose::_look_at_camera(eng::Skeleton3D& skeleton, double delta) {
  eng::Vector2 goal(0.0f);
  eng::Node3D* target = look_target.get();
  if (target && target->is_inside_tree() && look_weight > 0.0f) {
    const Vector3 head = skeleton.get_bone_global_pose(_bone(HEAD)).origin;
    const Vector3 at =
        skeleton.get_global_transform().affine_inverse().xform(target->get_global_position());
    // A target on the head itself gives no direction: look straight ahead.
    if (glm::length(at - head) > 1e-4f) {
      // Normalized after the change to the model frame, so the skeleton's scale has no effect. Yaw
      // is 0 along +Z and grows toward +X.
      const Vector3 d = glm::normalize(_skeleton_in_model.basis * (at - head));
      const float limit = radians(look_limit_degrees);
      goal.x = std::clamp(std::atan2(d.x, d.z), -limit, limit) * look_weight;
      goal.y = std::clamp(std::asin(std::clamp(d.y, -1.0f, 1.0f)), -0.5f * limit, 0.5f * limit) *
               look_weight;
    }
  }
  // Also runs without a target: the goal is then zero and the head drifts back instead of
  // snapping.
  _look += (goal - _look) * static_cast<float>(eng::smooth_weight(3.0, delta));
  const Vector3 up = _axis_to_skeleton({0.0f, 1.0f, 0.0f});
  const Vector3 side = _axis_to_skeleton({1.0f, 0.0f, 0.0f});
  // Neck and head take half each, adding up to the full angle. Pitch is negated because a positive
  // turn about +X tips the face down.
  for (Bone b : {NECK, HEAD}) {
    _rotate_global(skeleton, _bone(b), up, 0.5f * _look.x);
    _rotate_global(skeleton, _bone(b), side, -0.5f * _look.y);
  }
}

// Measures the hold's model-frame placement against the base-pose chest, not the current one. With
// the chest in its base pose the weapon therefore sits exactly where the hold puts it, and
// otherwise it follows the chest.
void FighterPose::_attach_weapon() {
  const Transform3D in_skeleton = _skeleton_in_model.affine_inverse() * _attached->weapon;
  _weapon_in_chest = _bind_global(_bone(SPINE2)).affine_inverse() * in_skeleton;
}

std::optional<Transform3D> FighterPose::_hand_target(Side side, const HandGrip& grip,
                                                     const Transform3D& W) const {
  const HandFrame& frame = _hand_frames[side];
  if (!frame.usable) return std::nullopt;
  const Basis& B = W.basis;
  const Vector3 along = B * grip.fingers;
  if (!(glm::length(along) > 1e-6f)) return std::nullopt;
  const Vector3 f = glm::normalize(along);
  // Fingers along the thumb side give no hand rotation: that arm is left alone.
  const Vector3 thumb = B * grip.thumb_side;
  const Vector3 across = without(thumb, f);
  if (!(glm::length(across) > 1e-4f * glm::length(thumb))) return std::nullopt;
  const Vector3 s = glm::normalize(across);
  Vector3 n = glm::cross(f, s);
  // Gives the wanted axes the same handedness as the hand's frame; otherwise R below would be a
  // reflection, not a rotation.
  if (glm::dot(glm::cross(frame.F, frame.S), frame.N) < 0.0f) n = -n;
  const Basis wanted(f, s, n);
  const Basis have(frame.F, frame.S, frame.N);
  // Both bases are orthonormal, so the transpose serves as the inverse: R carries F, S, N onto f,
  // s, n.
  const Basis R = wanted * glm::transpose(have);
  const float scale = glm::length(B[0]);
  const Vector3 point = W.xform(grip.point);
  // Solves for the wrist: the palm centre ends up at the grip point, moved back along the palm
  // normal by the depth. Depth is in weapon units, hence the scale, read from the first axis
  // alone.
  return Transform3D(R, point - n * (grip.depth * scale) - R * frame.palm);
}

// Bends the arm with the elbow pointing down, outward and slightly back, then shares the hand's
// roll between forearm and wrist.
void FighterPose::_solve_arm(eng::Skeleton3D& skeleton, Side side,
                             const Transform3D& target) const {
  const Vector3 outward(side == LEFT ? 1.0f : -1.0f, 0.0f, 0.0f);
  const int arm = _bone(_side_bone(side, LEFT_ARM));
  const int forearm = _bone(_side_bone(side, LEFT_FOREARM));
  const int hand = _bone(_side_bone(side, LEFT_HAND));
  _two_bone(skeleton, arm, forearm, hand, target.origin,
            0.55f * outward + Vector3(0.0f, -0.8f, 0.0f) + Vector3(0.0f, 0.0f, -0.35f));
  const Transform3D fore = skeleton.get_bone_global_pose(forearm);
  const Vector3 axis = eng::safe_normalized(target.origin - fore.origin);
  if (axis != eng::VECTOR3_ZERO) {
    // The hand's skeleton-space basis as it hangs from the solved forearm, before the target is
    // applied.
    const Basis H = fore.basis * skeleton.get_bone_pose(hand).basis;
    // If the hand needs 90 degrees of roll, the forearm takes 45 and the wrist the rest. The axis
    // runs through the target position, so a hand that reached it is not shifted.
    _rotate_global(skeleton, forearm, axis, 0.5f * _twist_about(H, target.basis, axis));
  }
  // Must come last, since the forearm's turn would carry the hand off its target rotation.
  skeleton.set_bone_global_pose(hand, target);
}

// With the axis along +Z, a first axis on +X and the other on +Y give +90 degrees.
float FighterPose::_twist_about(const Basis& a, const Basis& b, const Vector3& axis) {
  const Vector3 pa = without(a[0], axis);
  const Vector3 pb = without(b[0], axis);
  if (glm::length(pa) < 1e-4f || glm::length(pb) < 1e-4f) return 0.0f;
  const Vector3 na = glm::normalize(pa), nb = glm::normalize(pb);
  return std::atan2(glm::dot(glm::cross(na, nb), axis), glm::dot(na, nb));
}

// Needs the hand's final pose, so it runs after _solve_arm. Joints turn from the knuckle outward
// and each turn carries the later ones: angles of 40, 30 and 20 turn the last segment by 90 in
// all.
void FighterPose::_curl_fingers(eng::Skeleton3D& skeleton, Side side,
                                const FingerCurls& curl) const {
  if (curl.empty()) return;
  const HandFrame& frame = _hand_frames[side];
  if (!frame.usable) return;
  const Basis hand =
      eng::orthonormalized(skeleton.get_bone_global_pose(_bone(_side_bone(side, LEFT_HAND))).basis);
  const Vector3 n = eng::safe_normalized(hand * frame.N);
  const Vector3 s = eng::safe_normalized(hand * frame.S);
  for (int f = 0; f < static_cast<int>(FINGERS.size()); ++f) {
    const Vector3* angles = curl.find(static_cast<FingerCurls::Finger>(f));
    if (!angles) continue;
    // The thumb closes across the palm, toward the little finger, as well as toward the palm
    // normal.
    const Vector3 toward = f == 0 ? eng::safe_normalized(n - 0.6f * s) : n;
    // One bend axis for the whole finger, taken across its first segment: once a finger is
    // curled past the palm normal, an axis taken anew at each joint would turn over and bend
    // the next joint backward.
    std::optional<Vector3> axis;
    for (int k = 0; k < 3; ++k) {
      const int joint = _finger_bones[side][f][k];
      const int next = _finger_bones[side][f][k + 1];
      // The next joint only supplies a direction, so the fourth bone is never turned; a gap in the
      // chain skips that joint alone.
      if (joint < 0 || next < 0) continue;
      if (!axis) {
        const Vector3 dir = eng::safe_normalized(skeleton.get_bone_global_pose(next).origin -
                                                 skeleton.get_bone_global_pose(joint).origin);
        const Vector3 across = glm::cross(dir, toward);
        // The finger already points along its closing direction, so no bend axis exists and it is
        // left as it is.
        if (glm::dot(across, across) < 1e-8f) break;
        axis = glm::normalize(across);
      }
      const float angle = (*angles)[k];
      if (std::abs(angle) >= 0.01f) _rotate_global(skeleton, joint, *axis, radians(angle));
    }
  }
}
