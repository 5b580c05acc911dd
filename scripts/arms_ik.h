#pragma once
// ArmsIK: the first-person arms' skeleton modifier. After the weapon's clip has set the rig's
// bones in a frame, it pulls the hands onto grip markers with the elbows toward pole markers,
// draws the shoulders and elbows in while the weapon is aimed down its sights, shrinks the left
// arm away when that hand has no grip, and bends single finger bones to given angles.
//
//   auto ik = std::make_unique<ArmsIK>("ArmsIK");
//   ik->right_target = right_hand_marker;      // world placement = the wanted hand placement
//   ik->right_pole = right_pole_marker;        // the elbow bends toward this point
//   ik->left_target = left_hand_marker;        // none: the left arm is hidden (hide_left_arm)
//   skeleton->add_child(std::move(ik));
//   ik->aim_weight = aim;                      // every frame, by the weapon
//
// The rig's bones are found by their exact names (ARMS); a missing one (other than a twist
// bone) is logged once per name and leaves both arms as the clip posed them, retried every
// frame. Edits last for the frame they are made in. The aim shifts need the view's current
// camera. Main thread only.

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/skeleton_3d.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {
class Camera3D;
}

class ArmsIK : public eng::SkeletonModifier3D {
 public:
  struct ArmBones {
    std::string_view clavicle;  // moved for the shoulder aim shift
    std::string_view upper;
    std::string_view lower;
    std::string_view tip;   // the wrist point at the end of the twist chain
    std::string_view ctrl;  // the hand's parent: the hand is placed by placing it
    std::string_view hand;
    std::array<std::string_view, 3> twist;  // elbow to wrist
  };
  enum Arm : int { R = 0, L = 1 };
  static constexpr std::array<ArmBones, 2> ARMS{{
      {"Arm_R_08",
       "UpArm_R_09",
       "Forearm_R_010",
       "BoneTwist_01.R_end_065",
       "IK_Hand_Cntrl_R_036",
       "Hand_R_037",
       {"BoneTwist_03.R_011", "BoneTwist_02.R_012", "BoneTwist_01.R_013"}},
      {"Arm_L_02",
       "UpArm_L_03",
       "Forearm_L_04",
       "BoneTwist_01.L_end_064",
       "IK_Hand_Cntrl_L_015",
       "Hand_L_016",
       {"BoneTwist_03.L_05", "BoneTwist_02.L_06", "BoneTwist_01.L_07"}},
  }};

  eng::Weak<eng::Node3D> right_target;
  eng::Weak<eng::Node3D> right_pole;
  eng::Weak<eng::Node3D> left_target;
  eng::Weak<eng::Node3D> left_pole;
  bool hide_left_arm = true;  // whenever left_target is none
  // Прицеливание: in the camera's frame (x right, y up, -z ahead); zero means no shift.
  eng::Vector3 right_shoulder_aim{0.0f};  // where the upper arm's root goes at full aim
  eng::Vector3 left_shoulder_aim{0.0f};
  eng::Vector3 right_elbow_shift{0.0f};  // added to the elbow's pole point at full aim
  eng::Vector3 left_elbow_shift{0.0f};

  float aim_weight = 0.0f;  // 0..1, scales both aim shifts
  // Exact bone name → bend in degrees; finger_weight 0..1 says how far they go.
  std::unordered_map<std::string, float> finger_pose;
  float finger_weight = 0.0f;

  explicit ArmsIK(std::string name = "ArmsIK");

 protected:
  void _process_modification(double delta) override;

 private:
  struct Cached {
    int clavicle = -1, upper = -1, lower = -1, tip = -1, ctrl = -1, hand = -1;
    std::array<int, 3> twist{-1, -1, -1};
  };

  bool _cache_bones(const eng::Skeleton3D& skeleton);
  void _update_arm(eng::Skeleton3D& skeleton, Arm arm, eng::Node3D* target, eng::Node3D* pole,
                   const eng::Vector3& shoulder_aim, const eng::Vector3& elbow_shift,
                   const eng::Camera3D* camera, const eng::Transform3D& to_skeleton);
  void _solve_pose(eng::Skeleton3D& skeleton, const Cached& arm, const eng::Transform3D& target,
                   const eng::Vector3& pole_point) const;
  float _twist_angle(const eng::Skeleton3D& skeleton, const Cached& arm,
                     const eng::Basis& hand_rotation) const;
  void _distribute_twist(eng::Skeleton3D& skeleton, const Cached& arm, float angle) const;
  void _bend_fingers(eng::Skeleton3D& skeleton);

  std::array<Cached, 2> _bones;
  bool _resolved = false;
  std::unordered_map<std::string, int> _finger_ids;
  std::vector<std::string> _warned;  // missing bones already logged
};
