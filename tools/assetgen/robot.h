#pragma once
// The robot enemy: a walker of rounded plates on ball joints that stay closed in every clip,
// one rigid skinned mesh per limb (each becomes one hit box; the head's mesh is named "Head"),
// the hand bone "Palm2.R" that carries the energy bolt, and the clips "Idle", "Walking",
// "Running", "Punch" and "Death". Metres, +Y up, facing +Z like the fighters (the enemy turns
// its model to its own forward, -Z), origin between the feet. The clips walk on the spot: the planted foot slides back at the clip's
// ground speed, which the robot's AI matches by the playback speed.

#include "tools/assetgen/model.h"

namespace assetgen {

inline constexpr float kRobotWalkSpeed = 1.5f;  // m/s at playback speed 1
inline constexpr float kRobotRunSpeed = 2.7f;
inline constexpr float kRobotPunchHitTime = 0.26f;  // the blow lands (and a bolt leaves the hand)

SkinnedModel build_robot();

}  // namespace assetgen
