#pragma once
// The first-person arms rig shared by every weapon view: both arms with their forearm twist
// bones, the hands hanging under their control bones (not under the arms), finger bones
// that bend about their parent's Z, and the rifle ("Object_97", "Object_99", material
// "ak74m", muzzle bone "PBody_058") with its idle, shot and reload clips.
//
// Frame: the camera's, in metres: x right, y up, -z ahead, the eye at the origin.
// Bone frames: every bone's +Y runs along it; the arm chains' +X is the twist reference;
// a right-hand bone's +X faces the palm side and a left-hand bone's -X does, so that fingers
// bend from +Y toward +X (right) or -X (left). Rest pose = bind pose = the rifle's idle hold.

#include "tools/assetgen/model.h"

namespace assetgen {

enum class HandSide { Right, Left };

// The hand bone's pose (rig frame) that lays the palm on a surface: `contact` is the point
// under the palm's centre, `palm_normal` points from the palm into the surface, `fingers`
// is where the straight fingers point.
Transform3D arms_hand_pose(HandSide side, const Vector3& contact, const Vector3& palm_normal,
                           const Vector3& fingers);

// Where the weapon views put the pistol and the shotgun in the rig's frame (the hands reach
// their grips from there).
Transform3D first_person_pistol_place();
Transform3D first_person_shotgun_place();

// The grenade's view in the rig's frame. `holder` carries the held grenade (scaled by
// `model_scale`, upright, its lever on +x, its pin pointing at the eye); `right_hand` is the
// right hand's grip round the body in holder's frame, so that it follows the holder through
// the throw's key poses; `left_hand` is where the left hand starts, low on the left beside the
// holder (same parent); the poles are where the elbows bend toward. The key poses of the throw
// and the hand that hooks the ring are tuned to this place (the reach is tested).
struct GrenadeViewPlace {
  Transform3D holder;
  float model_scale = 1.15f;
  Transform3D right_hand;
  Transform3D left_hand;
  Vector3 right_pole;
  Vector3 left_pole;
};
GrenadeViewPlace first_person_grenade_place();

SkinnedModel build_arms_rig();

}  // namespace assetgen
