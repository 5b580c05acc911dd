#pragma once
// A skeleton as the generator authors it, poses of it, and clips sampled from pose functions.
// The models are written through the engine's glTF writer; this is only the authoring form:
// bones listed parent first, rests local to the parent.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace assetgen {

using eng::Quaternion;
using eng::Transform3D;
using eng::Vector3;

struct RigBone {
  std::string name;
  int parent = -1;
  Transform3D rest;  // local to the parent
};

class RigSkeleton {
 public:
  // Appends a bone; the parent must already exist (or -1).
  int add(std::string name, int parent, const Transform3D& rest);
  // Appends a bone whose global rest is `global` (the parent's global rest must be rigid).
  int add_global(std::string name, int parent, const Transform3D& global);
  int find(std::string_view name) const;  // -1 when missing
  // find() that must succeed (a generator bug otherwise).
  int at(std::string_view name) const;

  int size() const { return static_cast<int>(bones_.size()); }
  const RigBone& bone(int i) const { return bones_[i]; }
  const std::vector<RigBone>& bones() const { return bones_; }

  Transform3D global_rest(int bone) const;
  // The bind poses (skeleton space to bone space): the inverted global rests.
  std::vector<Transform3D> bind_poses() const;

 private:
  std::vector<RigBone> bones_;
};

// Local transforms of every bone; starts at the rest.
class Pose {
 public:
  explicit Pose(const RigSkeleton& skeleton);

  const RigSkeleton& skeleton() const { return *skeleton_; }
  Transform3D& local(int bone) { return local_[bone]; }
  const Transform3D& local(int bone) const { return local_[bone]; }
  Transform3D global(int bone) const;
  // Sets the bone's skeleton-space transform; its children keep their local transforms.
  void set_global(int bone, const Transform3D& global);
  // Turns a bone in skeleton space about its own origin.
  void rotate_global(int bone, const Vector3& axis, float angle);

  // Two-bone chain upper -> lower -> tip: turns upper and lower so that tip's origin lands
  // on `goal` (or points at it, stretched, when out of reach), the middle joint bending toward
  // `pole` (a point). Skeleton space.
  void solve_two_bone(int upper, int lower, int tip, const Vector3& goal, const Vector3& pole);

 private:
  const RigSkeleton* skeleton_;
  std::vector<Transform3D> local_;
};

struct BoneTrack {
  int bone = -1;
  std::vector<float> times;
  std::vector<Vector3> positions;     // empty when the position never leaves the rest
  std::vector<Quaternion> rotations;  // empty when the rotation never leaves the rest
};

struct Clip {
  std::string name;
  float length = 1.0f;
  bool loop = false;
  std::vector<BoneTrack> tracks;
};

// Samples `pose_at(t, pose)` (which edits a pose starting from the rest) at `fps` from 0 to
// `length` inclusive; keeps tracks only for bones that move or leave their rest.
Clip sample_clip(const RigSkeleton& skeleton, std::string name, float length, bool loop, float fps,
                 const std::function<void(float, Pose&)>& pose_at);

// A clip's local pose of every bone at time t (keys interpolated linearly, rotations slerped).
Pose evaluate_clip(const RigSkeleton& skeleton, const Clip& clip, float t);

}  // namespace assetgen
