#pragma once
// Opens the body pose's gait and reaction state to the body suites (a friend of the pose).

#include <string>

#include "engine/anim/skeleton_3d.h"
#include "engine/core/math.h"
#include "scripts/player_body_pose.h"
#include "scripts/tests/body_fixture.h"

// Reads the pose's gait and reaction state.
struct PlayerBodyPoseTestAccess {
  static float phase(const PlayerBodyPose& p) { return p._phase; }
  static float duty(const PlayerBodyPose& p) { return p._duty; }
  static float half(const PlayerBodyPose& p) { return p._half; }
  static float move(const PlayerBodyPose& p) { return p._move; }
  static float run(const PlayerBodyPose& p) { return p._run; }
  static float air(const PlayerBodyPose& p) { return p._air; }
  static float hips_yaw(const PlayerBodyPose& p) { return p._hips_yaw; }
  static float kick(const PlayerBodyPose& p) { return p._kick; }
  static float cadence(const PlayerBodyPose& p) {
    return eng::lerp(eng::lerp(p.walk_cadence, p.run_cadence, p._run), p.crouch_cadence, p.crouch);
  }
  static eng::Vector3 dir(const PlayerBodyPose& p) { return p._dir; }
  static float flinch_power(const PlayerBodyPose& p) { return p._flinch_power; }
  static float flinch_time(const PlayerBodyPose& p) { return p._flinch_t; }

  // How far the hand's hold point (palm centre pushed out by the grip's depth) is from where
  // `grip` at `point` on a holder placed at `holder` (model frame) wants it, model units.
  static float hold_error(const PlayerBodyPose& p, const eng::Skeleton3D& sk, bool right,
                          const HandGrip& grip, const eng::Vector3& point,
                          const eng::Transform3D& holder) {
    const FighterPose::HandFrame& frame =
        p._hand_frames[right ? FighterPose::RIGHT : FighterPose::LEFT];
    const eng::Transform3D H =
        p.skeleton_in_model() *
        sk.get_bone_global_pose(sk.find_bone(right ? "RightHand" : "LeftHand"));
    const eng::Vector3 n = eng::orthonormalized(H.basis) * frame.N;
    return glm::length(H.xform(frame.palm) + n * grip.depth - holder.xform(point));
  }
  // The bend of a finger joint from its base pose, in the hand's frame, degrees.
  static float knuckle_bend(const PlayerBodyPose& p, const eng::Skeleton3D& sk, const char* bone) {
    const int b = sk.find_bone(bone);
    const int next = sk.get_bone_children(b)[0];
    const int hand = sk.find_bone(std::string(bone).starts_with("Left") ? "LeftHand" : "RightHand");
    const eng::Vector3 now =
        sk.get_bone_global_pose(next).origin - sk.get_bone_global_pose(b).origin;
    const eng::Vector3 base = p._base_global[next].origin - p._base_global[b].origin;
    return eng::angle_between(glm::inverse(sk.get_bone_global_pose(hand).basis) * now,
                              glm::inverse(p._base_global[hand].basis) * base) /
           body_test::kDeg;
  }
};
