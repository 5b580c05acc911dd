#pragma once
// Inside the arms rig: its bone names and rest layout, shared by the skeleton and the clips.

#include <array>
#include <string>

#include "tools/assetgen/arms_rig.h"

namespace assetgen::arms {

struct ArmNames {
  const char* clavicle;
  const char* upper;
  const char* lower;
  std::array<const char*, 3> twist;  // elbow to wrist
  const char* tip;                   // the wrist point at the end of the twist chain
  const char* ctrl;
  const char* hand;
  const char* finger_prefix;  // "Bone_R" / "Bone_L"
  int finger_suffix_start;    // glTF-style running number of the first finger bone
};

inline constexpr ArmNames kRight{"Arm_R_08",
                                 "UpArm_R_09",
                                 "Forearm_R_010",
                                 {"BoneTwist_03.R_011", "BoneTwist_02.R_012", "BoneTwist_01.R_013"},
                                 "BoneTwist_01.R_end_065",
                                 "IK_Hand_Cntrl_R_036",
                                 "Hand_R_037",
                                 "Bone_R",
                                 38};
inline constexpr ArmNames kLeft{"Arm_L_02",
                                "UpArm_L_03",
                                "Forearm_L_04",
                                {"BoneTwist_03.L_05", "BoneTwist_02.L_06", "BoneTwist_01.L_07"},
                                "BoneTwist_01.L_end_064",
                                "IK_Hand_Cntrl_L_015",
                                "Hand_L_016",
                                "Bone_L",
                                17};

inline constexpr const char* kRoot = "Root";
inline constexpr const char* kRifleBone = "PBody_058";
inline constexpr const char* kMagazineBone = "PMag_059";
inline constexpr const char* kBoltBone = "PBolt_060";
// The muzzle in the rifle bone's frame (the weapon's default muzzle offset).
inline constexpr Vector3 kMuzzleInRifleBone{0.0f, 0.726f, 0.002f};

// "Bone_R.005_039": Blender number n (4..22) and the running suffix.
std::string finger_bone(const ArmNames& arm, int n);

// The rest layout, in the rig's frame.
struct Layout {
  Transform3D rifle;       // the rifle model's frame (grip point origin, barrel -Z)
  Transform3D right_hand;  // hand bones on the grip and on the guard
  Transform3D left_hand;
  Vector3 right_shoulder, left_shoulder;  // roots of the upper arms
  Vector3 right_pole, left_pole;          // points the elbows bend toward
};
const Layout& layout();

}  // namespace assetgen::arms
