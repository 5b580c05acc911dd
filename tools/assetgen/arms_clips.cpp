// The rifle's clips on the arms rig: idle sway, the shot's kick, and the two reloads whose
// magazine and bolt moments fall on the weapon's reload cues (1.15 s out, 1.88 s in, 2.5 s bolt
// back, 2.62 s released). Every frame poses the rifle and the hands, then bends both arm
// chains (with their forearm twist) so that each wrist point meets its hand.

#include <cmath>
#include <optional>
#include <vector>

#include "tools/assetgen/arms_layout.h"

namespace assetgen {

namespace {

using namespace arms;

constexpr float kFps = 30.0f;

struct ArmBones {
  int upper, lower, tip, ctrl;
  int twist[3];
  Vector3 pole;
};

struct Bones {
  int rifle, magazine, bolt;
  ArmBones right, left;
  explicit Bones(const RigSkeleton& sk)
      : rifle(sk.at(kRifleBone)),
        magazine(sk.at(kMagazineBone)),
        bolt(sk.at(kBoltBone)),
        right(arm(sk, kRight, layout().right_pole)),
        left(arm(sk, kLeft, layout().left_pole)) {}
  static ArmBones arm(const RigSkeleton& sk, const ArmNames& n, const Vector3& pole) {
    return {sk.at(n.upper),
            sk.at(n.lower),
            sk.at(n.tip),
            sk.at(n.ctrl),
            {sk.at(n.twist[0]), sk.at(n.twist[1]), sk.at(n.twist[2])},
            pole};
  }
};

// What a clip moves; everything else follows from it.
struct RigState {
  Transform3D rifle_offset;              // in the rifle's own frame, about the grip point
  std::optional<Transform3D> left_hand;  // in the rifle's frame; none: on the guard
  bool magazine_in_hand = false;
  float bolt_back = 0.0f;  // metres
};

Transform3D rotation(const Vector3& axis, float degrees) {
  return {eng::basis_from_axis_angle(glm::normalize(axis), glm::radians(degrees)), Vector3(0)};
}

// The hand on its target, the chain bent to it, and the forearm twisted like the hand (a
// third per twist bone, each carrying the next).
void place_arm(Pose& pose, const ArmBones& a, const Transform3D& hand) {
  pose.set_global(a.ctrl, hand);
  pose.solve_two_bone(a.upper, a.lower, a.tip, hand.origin, a.pole);
  const Transform3D last = pose.global(a.twist[2]);
  const Vector3 axis = glm::normalize(last.basis[1]);
  const Vector3 fx = glm::normalize(last.basis[0] - axis * glm::dot(last.basis[0], axis));
  Vector3 hx = hand.basis[0] - axis * glm::dot(hand.basis[0], axis);
  if (glm::dot(hx, hx) < 1e-8f) return;
  hx = glm::normalize(hx);
  const float twist = std::atan2(glm::dot(glm::cross(fx, hx), axis), glm::dot(fx, hx));
  for (const int bone : a.twist) {
    pose.rotate_global(bone, pose.global(bone).basis[1], twist / 3.0f);
  }
  pose.set_global(a.ctrl, hand);  // the hand hangs under its control bone, not the arm
}

void apply(const Bones& b, const RigState& st, Pose& pose) {
  const Layout& l = layout();
  const RigSkeleton& sk = pose.skeleton();
  const Transform3D rifle = l.rifle * st.rifle_offset;
  const Transform3D follow = rifle * l.rifle.affine_inverse();  // carries what rides the rifle
  pose.set_global(b.rifle, follow * sk.global_rest(b.rifle));
  pose.local(b.bolt).origin =
      sk.bone(b.bolt).rest.origin - Vector3(0, st.bolt_back, 0);  // +Y runs to the muzzle

  const Transform3D left = st.left_hand ? rifle * *st.left_hand : follow * l.left_hand;
  place_arm(pose, b.right, follow * l.right_hand);
  place_arm(pose, b.left, left);
}

// ---- left hand poses for the reloads, in the rifle's frame

struct ReloadPoses {
  Transform3D guard, near_magazine, magazine, away, below_well, near_handle, handle, handle_back,
      let_go;
  Transform3D magazine_in_hand;  // the magazine bone relative to the gripping hand
};

ReloadPoses reload_poses(const RigSkeleton& sk) {
  const Layout& l = layout();
  ReloadPoses r;
  const Transform3D to_rifle = l.rifle.affine_inverse();
  r.guard = to_rifle * l.left_hand;
  // Palm on the magazine's left side, fingers round its front.
  r.magazine =
      arms_hand_pose(HandSide::Left, {-0.016f, -0.07f, -0.11f}, {1, 0, 0}, {0.2f, -0.55f, -0.8f});
  r.near_magazine = r.magazine.translated({-0.03f, -0.02f, 0.03f});
  r.away = r.magazine.translated({-0.12f, -0.35f, 0.1f});
  r.below_well = r.magazine.translated({0, -0.07f, 0.015f});
  // Over the top to the charging handle on the right.
  r.handle = arms_hand_pose(HandSide::Left, {0.046f, 0.09f, -0.12f}, {-1, 0, 0}, {0, 0.3f, -0.95f});
  r.near_handle = r.handle.translated({0.03f, 0.03f, -0.02f});
  r.handle_back = r.handle.translated({0, 0, 0.07f});
  r.let_go = r.handle_back.translated({0.04f, 0.04f, -0.02f});
  const Transform3D magazine_rest = to_rifle * sk.global_rest(sk.at(kMagazineBone));
  r.magazine_in_hand = r.magazine.affine_inverse() * magazine_rest;
  return r;
}

struct Key {
  float time;
  Transform3D pose;
};

// Eased from key to key; held before the first and after the last.
Transform3D along(const std::vector<Key>& keys, float t) {
  if (t <= keys.front().time) return keys.front().pose;
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    if (t <= keys[i + 1].time) {
      const float w = eng::smoothstep(keys[i].time, keys[i + 1].time, t);
      return keys[i].pose.interpolate_with(keys[i + 1].pose, w);
    }
  }
  return keys.back().pose;
}

Clip reload_clip(const RigSkeleton& sk, const Bones& b, bool empty) {
  const ReloadPoses p = reload_poses(sk);
  const float length = empty ? 2.9f : 2.2f;
  std::vector<Key> keys = {{0.0f, p.guard},     {0.3f, p.guard},       {0.75f, p.near_magazine},
                           {0.95f, p.magazine}, {1.12f, p.magazine},   {1.42f, p.away},
                           {1.52f, p.away},     {1.74f, p.below_well}, {1.88f, p.magazine},
                           {1.95f, p.magazine}};
  if (empty) {
    keys.insert(keys.end(), {{2.2f, p.near_handle},
                             {2.38f, p.handle},
                             {2.5f, p.handle_back},
                             {2.62f, p.handle_back},
                             {2.7f, p.let_go},
                             {2.88f, p.guard}});
  } else {
    keys.insert(keys.end(), {{2.12f, p.guard}});
  }
  const auto pose_at = [&, keys, length, empty](float t, Pose& pose) {
    RigState st;
    // The rifle rolls its top to the left and lifts, showing the magazine well.
    const float tilt =
        eng::smoothstep(0.0f, 0.35f, t) * (1.0f - eng::smoothstep(length - 0.32f, length, t));
    st.rifle_offset = Transform3D(Vector3(-0.03f, -0.02f, 0.02f) * tilt) *
                      rotation({0, 0, 1}, 20.0f * tilt) * rotation({1, 0, 0}, 8.0f * tilt);
    st.left_hand = along(keys, t);
    // The magazine leaves the well with the hand at the cue and is seated again at the next.
    st.magazine_in_hand = t >= 1.13f && t < 1.88f;
    if (empty) {
      st.bolt_back = 0.07f * (t < 2.62f ? eng::smoothstep(2.38f, 2.5f, t)
                                        : 1.0f - eng::smoothstep(2.62f, 2.67f, t));
    }
    apply(b, st, pose);
    if (st.magazine_in_hand) {
      const Transform3D hand = pose.global(pose.skeleton().at(kLeft.ctrl));
      pose.set_global(b.magazine, hand * p.magazine_in_hand);
    }
  };
  return sample_clip(sk, empty ? "Rig|AK_Reload_full" : "Rig|AK_Reload", length, false, kFps,
                     pose_at);
}

}  // namespace

std::vector<Clip> build_arms_clips(const RigSkeleton& sk) {
  const Bones b(sk);
  std::vector<Clip> clips;
  clips.push_back(sample_clip(sk, "Rig|AK_Idle", 3.0f, true, kFps, [&](float t, Pose& pose) {
    // A slow breathing sway that closes on itself at the loop.
    const float w = 2.0f * static_cast<float>(eng::PI) * t / 3.0f;
    RigState st;
    st.rifle_offset =
        Transform3D(Vector3(0.0025f * std::sin(w), 0.003f * std::sin(2.0f * w + 0.5f), 0.0f)) *
        rotation({1, 0, 0}, 0.5f * std::sin(w));
    apply(b, st, pose);
  }));
  clips.push_back(sample_clip(sk, "Rig|AK_Shot", 0.28f, false, 60.0f, [&](float t, Pose& pose) {
    // Straight back and up at once, then settling.
    const float kick = (t < 0.025f ? t / 0.025f : std::exp(-(t - 0.025f) / 0.05f)) *
                       (1.0f - eng::smoothstep(0.2f, 0.28f, t));
    RigState st;
    st.rifle_offset =
        Transform3D(Vector3(0.0f, 0.006f, 0.04f) * kick) * rotation({1, 0, 0}, 5.0f * kick);
    apply(b, st, pose);
  }));
  clips.push_back(reload_clip(sk, b, false));
  clips.push_back(reload_clip(sk, b, true));
  return clips;
}

}  // namespace assetgen
