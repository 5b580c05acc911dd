/*
 * Gives an enemy hit boxes that lie along its skeleton's bones, and reactions to being shot.
 * take_hit notes where the shot came from, lets the base class judge it, then passes a hit on to
 * the body and the AI; _play_death later reads that origin to direct the fall. The boxes are built
 * once from BONE_BOXES. After that, poses are copied whenever the skeleton reports an update, and
 * _update_hitboxes places the shapes from those copies, which relies on _bone_poses and _hitboxes
 * having the same order and length.
 */
#include "scripts/mercenary.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/anim/skeleton_3d.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "scripts/fighter_target.h"
#include "scripts/mercenary_ai.h"
#include "scripts/mercenary_body.h"

using eng::Transform3D;
using eng::Vector3;

namespace {

// Shorter bones get no box, as the direction along them comes from a division by their length.
constexpr float MIN_BONE_LENGTH = 0.01f;  // metres
constexpr float ORIGIN_BACK = 10.0f;      // metres back along a shot to its origin
constexpr float CENTRE_HEIGHT = 1.2f;     // a hit without a point is taken here

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// The two shares lengthen a box at its ends: the head's 0.12 on a bone 0.2 m long starts the box
// 0.024 m before the bone. Only the Head row reports the HEAD zone.
const std::array<Mercenary::BoneBox, 13> Mercenary::BONE_BOXES{{
    {"Head", "HeadTop_End", 0.26f, 0.29f, 0.12f, 0.0f, Zone::HEAD},
    {"Neck", "Head", 0.14f, 0.14f, 0.0f, 0.0f, Zone::BODY},
    {"Spine2", "Neck", 0.44f, 0.3f, 0.15f, 0.0f, Zone::BODY},
    {"Spine", "Spine2", 0.36f, 0.26f, 0.0f, 0.0f, Zone::BODY},
    {"Hips", "Spine", 0.38f, 0.26f, 0.9f, 0.0f, Zone::BODY},
    {"LeftArm", "LeftForeArm", 0.14f, 0.14f, 0.1f, 0.0f, Zone::BODY},
    {"RightArm", "RightForeArm", 0.14f, 0.14f, 0.1f, 0.0f, Zone::BODY},
    {"LeftForeArm", "LeftHand", 0.12f, 0.12f, 0.0f, 0.35f, Zone::BODY},
    {"RightForeArm", "RightHand", 0.12f, 0.12f, 0.0f, 0.35f, Zone::BODY},
    {"LeftUpLeg", "LeftLeg", 0.18f, 0.18f, 0.0f, 0.0f, Zone::BODY},
    {"RightUpLeg", "RightLeg", 0.18f, 0.18f, 0.0f, 0.0f, Zone::BODY},
    {"LeftLeg", "LeftFoot", 0.14f, 0.15f, 0.0f, 0.1f, Zone::BODY},
    {"RightLeg", "RightFoot", 0.14f, 0.15f, 0.0f, 0.1f, Zone::BODY},
}};

Mercenary::Mercenary(std::string name) : Enemy(std::move(name)) {}

Mercenary::~Mercenary() = default;

MercenaryBody* Mercenary::get_body() const {
  return dynamic_cast<MercenaryBody*>(get_node("Model"));
}

// ---- hits

HitReport Mercenary::take_hit(float damage, int shape_index, const Vector3& point,
                              const Vector3& direction) {
  if (is_dead) return HitReport{};
  const eng::Node3D* shooter = target.get();
  Vector3 dir = is_finite(direction) ? direction : Vector3(0.0f);
  // Without a usable direction, the line from the target to this fighter stands in for it.
  if (glm::length(dir) < 1e-6f && shooter)
    dir = eng::safe_normalized(get_global_position() - shooter->get_global_position());
  if (glm::length(dir) >= 1e-6f) {
    dir = glm::normalize(dir);
    // The zero vector is the default argument, so it means that no point was given.
    const Vector3 at = point == Vector3(0.0f) || !is_finite(point)
                           ? get_global_position() + Vector3(0.0f, CENTRE_HEIGHT, 0.0f)
                           : point;
    _last_hit_from = at - dir * ORIGIN_BACK;
  } else if (shooter) {
    _last_hit_from = shooter->get_global_position();
  }

  // The origin is stored before this call, so a death that follows from the hit already falls away
  // from this shot.
  const HitReport report = Enemy::take_hit(damage, shape_index, point, dir);
  if (report.result != HitResult::HIT) return report;
  const bool head = report.zone == Zone::HEAD;
  // With the default strengths a body hit of 45 damage flinches at 0.8 * 1.4 = 1.12, since 1.5 is
  // capped, and one of 10 at 0.8 * 0.6 = 0.48. Head hits ignore the damage.
  if (MercenaryBody* body = get_body())
    body->flinch(dir,
                 head ? flinch_head : flinch_body * std::clamp(report.damage / 30.0f, 0.6f, 1.4f));
  if (auto* ai = dynamic_cast<MercenaryAI*>(get_node("AI"))) ai->on_hit(dir, head);
  return report;
}

float Mercenary::_play_death() {
  MercenaryBody* body = get_body();
  if (!body) return 0.0f;
  std::vector<eng::PhysicsBodyId> exclude;
  // The player standing close must neither stop the fall nor catch the rifle.
  if (const eng::CollisionObject3D* collider = FighterTarget::collision_object(target.get()))
    exclude.push_back(collider->get_rid());
  // Before a hit has set it, the origin is infinite; the body then gets no origin at all.
  std::optional<Vector3> from;
  if (is_finite(_last_hit_from)) from = _last_hit_from;
  return body->start_death(from, std::move(exclude));
}

// ---- hit boxes

void Mercenary::_build_hitboxes() {
  MercenaryBody* body = get_body();
  eng::Skeleton3D* skeleton = body ? body->get_skeleton() : nullptr;
  if (!skeleton) {
    // _bone_poses stays empty on this path, which is how _update_hitboxes knows to use the base's
    // version too.
    Enemy::_build_hitboxes();
    return;
  }
  const Transform3D skeleton_world = skeleton->get_global_transform();
  const Vector3 x_axis = eng::safe_normalized(get_global_transform().basis[0]);
  for (const BoneBox& row : BONE_BOXES) {
    const int bone = body->find_bone(row.bone);
    const int tip = body->find_bone(row.tip);
    // Skipping a row is harmless to the pairing, because a box and its pose are both added at the
    // end of the loop.
    if (bone < 0 || tip < 0) continue;
    const Transform3D bone_world = skeleton_world * skeleton->get_bone_global_pose(bone);
    Vector3 a = bone_world.origin;
    Vector3 b = (skeleton_world * skeleton->get_bone_global_pose(tip)).origin;
    const float length = glm::length(b - a);
    if (length < MIN_BONE_LENGTH) continue;
    const Vector3 along = (b - a) / length;
    a -= along * length * row.past_bone;
    b += along * length * row.past_tip;

    // The part of the fighter's x axis that is perpendicular to the bone becomes the width
    // direction. A bone nearly parallel to that axis leaves too little of it, so another
    // perpendicular is taken.
    Vector3 side = x_axis - along * glm::dot(x_axis, along);
    side = glm::length(side) > 0.1f ? glm::normalize(side)
                                    : eng::safe_normalized(glm::cross(along, Vector3(0, 0, -1)));
    const Vector3 depth = eng::safe_normalized(glm::cross(side, along));
    const Vector3 size(row.width * hitbox_scale, glm::length(b - a), row.depth * hitbox_scale);
    const Transform3D box_world(eng::Basis(side, along, depth), (a + b) * 0.5f);

    Hitbox hitbox;
    hitbox.skeleton = skeleton;
    hitbox.bone = bone;
    // The box relative to its bone, so that bone pose * offset gives the box back in any later
    // pose.
    hitbox.offset = bone_world.affine_inverse() * box_world;
    hitbox.zone = row.zone;
    const bool preview = show_hit_zones;
    show_hit_zones = false;  // drawn below, once the box has its exact size
    _finish_hitbox(std::move(hitbox), eng::AABB(-size * 0.5f, size), std::string(row.bone));
    show_hit_zones = preview;
    const Hitbox& made = _hitboxes.back();
    if (eng::CollisionShape3D* shape = made.shape.get())
      shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
    if (show_hit_zones) _add_zone_preview(made);
    _bone_poses.push_back(skeleton->get_bone_global_pose(bone));
  }
  skeleton->skeleton_updated.connect(this, &Mercenary::_on_skeleton_updated);
}

// Copies the poses at the moment the skeleton reports them, so the hit boxes match what was shown
// even if bones are changed afterwards.
void Mercenary::_on_skeleton_updated() {
  const std::size_t n = std::min(_bone_poses.size(), _hitboxes.size());
  for (std::size_t i = 0; i < n; ++i)
    if (const eng::Skeleton3D* skeleton = _hitboxes[i].skeleton.get())
      _bone_poses[i] = skeleton->get_bone_global_pose(_hitboxes[i].bone);
}

void Mercenary::_update_hitboxes() {
  if (_bone_poses.size() != _hitboxes.size()) {
    Enemy::_update_hitboxes();
    return;
  }
  for (std::size_t i = 0; i < _hitboxes.size(); ++i) {
    const Hitbox& hitbox = _hitboxes[i];
    eng::CollisionShape3D* shape = hitbox.shape.get();
    const eng::Skeleton3D* skeleton = hitbox.skeleton.get();
    if (!shape || !skeleton) continue;
    // Orthonormalizing drops any scale of the skeleton, so the shape keeps the size in metres it
    // was built with.
    shape->set_global_transform(
        (skeleton->get_global_transform() * _bone_poses[i] * hitbox.offset).orthonormalized());
  }
}
