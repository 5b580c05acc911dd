/*
 * Holds a bone hierarchy, poses it, and turns posed motion into keyed clips and back. RigSkeleton
 * stores rest transforms relative to the parent; a Pose starts as a copy of them and is edited
 * through global transforms that are converted back to local ones. `sample_clip` calls a posing
 * function at even steps and keeps tracks just for bones that leave their rest, and
 * `evaluate_clip` lays those tracks over the rest pose again.
 */
#include "tools/assetgen/rig.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace assetgen {

int RigSkeleton::add(std::string name, int parent, const Transform3D& rest) {
  // A parent must be added before its children, which also rules out cycles in the walks up the
  // chain. A negative parent marks a root.
  assert(parent < size());
  bones_.push_back({std::move(name), parent, rest});
  return size() - 1;
}

int RigSkeleton::add_global(std::string name, int parent, const Transform3D& global) {
  const Transform3D local = parent < 0 ? global : global_rest(parent).inverse() * global;
  return add(std::move(name), parent, local);
}

int RigSkeleton::find(std::string_view name) const {
  for (int i = 0; i < size(); ++i) {
    if (bones_[i].name == name) return i;
  }
  return -1;
}

int RigSkeleton::at(std::string_view name) const {
  const int i = find(name);
  if (i < 0) {
    // A string_view need not end in a zero, hence the explicit length.
    std::fprintf(stderr, "assetgen: no bone %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return i;
}

Transform3D RigSkeleton::global_rest(int bone) const {
  Transform3D t = bones_[bone].rest;
  for (int p = bones_[bone].parent; p >= 0; p = bones_[p].parent) t = bones_[p].rest * t;
  return t;
}

std::vector<Transform3D> RigSkeleton::bind_poses() const {
  std::vector<Transform3D> binds;
  binds.reserve(bones_.size());
  // Each bind takes a point from the skeleton's frame into the bone's rest frame, in bone index
  // order.
  for (int i = 0; i < size(); ++i) binds.push_back(global_rest(i).affine_inverse());
  return binds;
}

// The pose keeps a pointer, so the skeleton must outlive it, and bones added later have no entry
// in `local_`.
Pose::Pose(const RigSkeleton& skeleton) : skeleton_(&skeleton) {
  for (const RigBone& b : skeleton.bones()) local_.push_back(b.rest);
}

Transform3D Pose::global(int bone) const {
  Transform3D t = local_[bone];
  for (int p = skeleton_->bone(bone).parent; p >= 0; p = skeleton_->bone(p).parent)
    t = local_[p] * t;
  return t;
}

void Pose::set_global(int bone, const Transform3D& g) {
  const int parent = skeleton_->bone(bone).parent;
  // Only this bone's local transform changes, so its descendants move along with it. Set parents
  // before children, or a later parent change shifts the child off its goal.
  local_[bone] = parent < 0 ? g : global(parent).affine_inverse() * g;
}

void Pose::rotate_global(int bone, const Vector3& axis, float angle) {
  Transform3D g = global(bone);
  // Multiplying on the left makes `axis` a direction in the skeleton's frame; the bone's origin
  // stays put.
  g.basis = eng::basis_from_axis_angle(glm::normalize(axis), angle) * g.basis;
  set_global(bone, g);
}

namespace {

// Turns `bone` about its origin by the shortest arc taking direction `from` onto `to`.
void turn_onto(Pose& pose, int bone, const Vector3& from, const Vector3& to) {
  // A zero-length direction cannot be normalized, so the bone keeps its pose.
  if (glm::dot(from, from) < 1e-12f || glm::dot(to, to) < 1e-12f) return;
  Transform3D g = pose.global(bone);
  g.basis =
      eng::basis_from_quat(eng::shortest_arc(glm::normalize(from), glm::normalize(to))) * g.basis;
  pose.set_global(bone, g);
}

}  // namespace

void Pose::solve_two_bone(int upper, int lower, int tip, const Vector3& goal, const Vector3& pole) {
  const Vector3 root = global(upper).origin, joint = global(lower).origin, end = global(tip).origin;
  const float a = glm::length(joint - root), b = glm::length(end - joint);
  if (a < 1e-5f || b < 1e-5f) return;
  // Keeps the triangle solvable: a goal out of reach leaves the limb almost straight, pointing at
  // it.
  const float d = eng::clamp(glm::length(goal - root), std::abs(a - b) + 1e-4f, a + b - 1e-4f);
  const Vector3 u = glm::normalize(goal - root);
  // Just the part of the pole direction square to the goal line steers the bend. If nothing is
  // left, an axis not close to that line supplies a side.
  Vector3 v = (pole - root) - u * glm::dot(pole - root, u);
  if (glm::dot(v, v) < 1e-10f)
    v = glm::cross(u, std::abs(u.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0));
  v = glm::normalize(v);
  const float cos_a = eng::clamp((a * a + d * d - b * b) / (2.0f * a * d), -1.0f, 1.0f);
  const Vector3 new_joint = root + a * (u * cos_a + v * std::sqrt(1.0f - cos_a * cos_a));
  turn_onto(*this, upper, joint - root, new_joint - root);
  // The first turn has moved the lower bone and the tip, so both are read afresh.
  const Vector3 lower_at = global(lower).origin;
  turn_onto(*this, lower, global(tip).origin - lower_at, goal - lower_at);
}

Clip sample_clip(const RigSkeleton& skeleton, std::string name, float length, bool loop, float fps,
                 const std::function<void(float, Pose&)>& pose_at) {
  // Counts intervals, not keys: 0.5 s at 30 fps gives 15 intervals and 16 samples, both ends
  // included.
  const int frames = std::max(1, static_cast<int>(std::lround(length * fps)));
  std::vector<Pose> samples;
  std::vector<float> times;
  for (int f = 0; f <= frames; ++f) {
    const float t = length * f / frames;
    // Each sample starts from rest, so `pose_at` cannot build on the previous frame.
    Pose pose(skeleton);
    pose_at(t, pose);
    samples.push_back(std::move(pose));
    times.push_back(t);
  }
  Clip clip{std::move(name), length, loop, {}};
  for (int b = 0; b < skeleton.size(); ++b) {
    const Transform3D& rest = skeleton.bone(b).rest;
    bool moves_position = false, moves_rotation = false;
    for (const Pose& p : samples) {
      moves_position |= glm::length(p.local(b).origin - rest.origin) > 1e-5f;
      moves_rotation |= !eng::is_equal_approx(p.local(b).basis, rest.basis, 1e-5);
    }
    if (!moves_position && !moves_rotation) continue;
    BoneTrack track{b, times, {}, {}};
    Quaternion previous{1, 0, 0, 0};
    for (const Pose& p : samples) {
      if (moves_position) track.positions.push_back(p.local(b).origin);
      if (moves_rotation) {
        // Orthonormalizing drops scale, so a rotation track carries none.
        Quaternion q = eng::quat_from_basis(eng::orthonormalized(p.local(b).basis));
        // Keep neighbouring keys in one hemisphere so that interpolation takes the short way.
        if (glm::dot(q, previous) < 0.0f) q = -q;
        previous = q;
        track.rotations.push_back(q);
      }
    }
    clip.tracks.push_back(std::move(track));
  }
  return clip;
}

Pose evaluate_clip(const RigSkeleton& skeleton, const Clip& clip, float t) {
  Pose pose(skeleton);
  for (const BoneTrack& track : clip.tracks) {
    // Finds the last key at or before `t`, then blends toward the next. With keys at 0, 0.1 and
    // 0.2, t = 0.15 gives k = 1 and w = 0.5; past the end, both indices meet and the last key
    // holds. `clip.loop` is not read, so the caller wraps the time.
    size_t k = 0;
    while (k + 1 < track.times.size() && track.times[k + 1] <= t) ++k;
    const size_t next = std::min(k + 1, track.times.size() - 1);
    const float span = track.times[next] - track.times[k];
    const float w = span > 0.0f ? eng::clamp((t - track.times[k]) / span, 0.0f, 1.0f) : 0.0f;
    Transform3D& local = pose.local(track.bone);
    if (!track.positions.empty())
      local.origin = glm::mix(track.positions[k], track.positions[next], w);
    if (!track.rotations.empty())
      local.basis = eng::basis_from_quat(eng::slerp(track.rotations[k], track.rotations[next], w));
  }
  return pose;
}

}  // namespace assetgen
