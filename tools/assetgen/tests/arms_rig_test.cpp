// The first-person arms rig's promises to the arms IK, the grenade's fingers, the weapons'
// clips and cues, the muzzle and the outfits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/assetgen/arms_rig.h"
#include "tools/assetgen/tests/skin_support.h"
#include "tools/assetgen/weapons.h"

namespace {

using assetgen::SkinnedModel;
using eng::Transform3D;
using eng::Vector3;

const SkinnedModel& rig() {
  static const SkinnedModel model = assetgen::build_arms_rig();
  return model;
}
int bone(const std::string& name) { return rig().skeleton.find(name); }
bool descends_from(int b, int ancestor) {
  for (int p = rig().skeleton.bone(b).parent; p >= 0; p = rig().skeleton.bone(p).parent) {
    if (p == ancestor) return true;
  }
  return false;
}
Transform3D rest(const std::string& name) {
  return rig().skeleton.global_rest(rig().skeleton.at(name));
}

struct Arm {
  const char *clavicle, *upper, *lower, *twist3, *twist2, *twist1, *tip, *ctrl, *hand;
};
const Arm kArms[] = {
    {"Arm_R_08", "UpArm_R_09", "Forearm_R_010", "BoneTwist_03.R_011", "BoneTwist_02.R_012",
     "BoneTwist_01.R_013", "BoneTwist_01.R_end_065", "IK_Hand_Cntrl_R_036", "Hand_R_037"},
    {"Arm_L_02", "UpArm_L_03", "Forearm_L_04", "BoneTwist_03.L_05", "BoneTwist_02.L_06",
     "BoneTwist_01.L_07", "BoneTwist_01.L_end_064", "IK_Hand_Cntrl_L_015", "Hand_L_016"},
};

TEST(ArmsRig, ArmChainsAndHandsHaveTheirExactNamesAndParents) {
  for (const Arm& a : kArms) {
    SCOPED_TRACE(a.hand);
    const char* chain[] = {a.clavicle, a.upper, a.lower, a.twist3, a.twist2, a.twist1, a.tip};
    for (int i = 1; i < 7; ++i) {
      ASSERT_GE(bone(chain[i]), 0) << chain[i];
      EXPECT_EQ(rig().skeleton.bone(bone(chain[i])).parent, bone(chain[i - 1])) << chain[i];
    }
    ASSERT_GE(bone(a.ctrl), 0);
    EXPECT_EQ(rig().skeleton.bone(bone(a.hand)).parent, bone(a.ctrl));
    // Moving the shoulder must not move the hand.
    EXPECT_FALSE(descends_from(bone(a.ctrl), bone(a.clavicle)));
    // The wrist point ends the chain exactly where the hand hangs.
    EXPECT_LT(glm::length(rest(a.tip).origin - rest(a.hand).origin), 1e-4f);
  }
}

TEST(ArmsRig, ChainBonesRunAlongTheirPlusYWithATwistReferenceOnX) {
  for (const Arm& a : kArms) {
    const char* chain[] = {a.upper, a.lower, a.twist3, a.twist2, a.twist1, a.tip};
    for (int i = 0; i + 1 < 6; ++i) {
      SCOPED_TRACE(chain[i]);
      const Transform3D t = rest(chain[i]);
      const Vector3 along = glm::normalize(rest(chain[i + 1]).origin - t.origin);
      EXPECT_GT(glm::dot(glm::normalize(t.basis[1]), along), 0.999f);
      EXPECT_LT(std::abs(glm::dot(glm::normalize(t.basis[0]), along)), 1e-3f);
    }
  }
}

// The finger bones that the grenade's grip and hook move.
const char* const kGripFingers[] = {
    "Bone_R.005_039", "Bone_R.006_040", "Bone_R.007_041", "Bone_R.009_043",
    "Bone_R.010_044", "Bone_R.011_045", "Bone_R.013_047", "Bone_R.014_048",
    "Bone_R.015_049", "Bone_R.017_051", "Bone_R.018_052", "Bone_R.019_053",
    "Bone_R.021_055", "Bone_R.022_056", "Bone_L.006_019", "Bone_L.007_020"};

// A finger's rest local pose with the arms IK's bend applied: from the parent's +Y toward +X
// (right-hand bones) or -X (left-hand bones, "Bone_L..."), about the parent's -Z or +Z.
Transform3D bent_local(const std::string& name, float degrees) {
  const float side = name.rfind("Bone_L", 0) == 0 ? -1.0f : 1.0f;
  Transform3D local = rig().skeleton.bone(bone(name)).rest;
  const Vector3 y = local.basis[1];
  const float current = std::atan2(side * y.x, y.y);
  local.basis =
      eng::basis_from_axis_angle({0, 0, -side}, glm::radians(degrees) - current) * local.basis;
  return local;
}

TEST(ArmsRig, FingerBonesLieInTheirParentsPlane) {
  for (const char* name : kGripFingers) {
    SCOPED_TRACE(name);
    ASSERT_GE(bone(name), 0);
    const Transform3D local = rig().skeleton.bone(bone(name)).rest;
    EXPECT_LT(std::abs(local.origin.z), 1e-5f);
    EXPECT_LT(std::abs(local.basis[1].z), 1e-4f);
  }
}

// Bending every joint of a finger by a positive angle makes a fist: the tip comes to the palm.
TEST(ArmsRig, PositiveFingerBendsCloseTheHand) {
  struct Finger {
    const char* hand;
    const char* joints[3];
  };
  const Finger fingers[] = {
      {"Hand_R_037", {"Bone_R.005_039", "Bone_R.006_040", "Bone_R.007_041"}},
      {"Hand_R_037", {"Bone_R.009_043", "Bone_R.010_044", "Bone_R.011_045"}},
      {"Hand_R_037", {"Bone_R.013_047", "Bone_R.014_048", "Bone_R.015_049"}},
      {"Hand_R_037", {"Bone_R.017_051", "Bone_R.018_052", "Bone_R.019_053"}},
      {"Hand_L_016", {"Bone_L.005_018", "Bone_L.006_019", "Bone_L.007_020"}},
      {"Hand_L_016", {"Bone_L.009_022", "Bone_L.010_023", "Bone_L.011_024"}},
  };
  for (const Finger& f : fingers) {
    SCOPED_TRACE(f.joints[0]);
    const bool left = std::string(f.hand) == "Hand_L_016";
    const Transform3D hand = rest(f.hand);
    const Vector3 palm = hand.xform({left ? -0.015f : 0.015f, 0.045f, 0.0f});
    auto tip = [&](float degrees) {
      Transform3D g = rig().skeleton.global_rest(rig().skeleton.bone(bone(f.joints[0])).parent);
      for (const char* joint : f.joints) g = g * bent_local(joint, degrees);
      return g.xform({0, 0.02f, 0});
    };
    auto tip_distance = [&](float degrees) { return glm::length(tip(degrees) - palm); };
    const Vector3 palm_side = hand.basis[0] * (left ? -1.0f : 1.0f);
    EXPECT_LT(tip_distance(80.0f), tip_distance(0.0f) - 0.03f);
    EXPECT_LT(tip_distance(80.0f), 0.06f);
    EXPECT_LT(glm::dot(tip(-30.0f) - hand.origin, palm_side), -0.01f)
        << "a backward bend goes behind the hand";
  }
}

TEST(ArmsRig, ClipsAreNamedAndLongEnoughForTheReloadCues) {
  const SkinnedModel& m = rig();
  auto clip = [&](const char* name) -> const assetgen::Clip* {
    for (const auto& c : m.clips) {
      if (c.name == name) return &c;
    }
    return nullptr;
  };
  ASSERT_TRUE(clip("Rig|AK_Idle"));
  ASSERT_TRUE(clip("Rig|AK_Shot"));
  ASSERT_TRUE(clip("Rig|AK_Reload"));
  ASSERT_TRUE(clip("Rig|AK_Reload_full"));
  EXPECT_TRUE(clip("Rig|AK_Idle")->loop);
  EXPECT_LT(clip("Rig|AK_Shot")->length, 0.5f);
  EXPECT_GT(clip("Rig|AK_Reload")->length, 1.88f);
  EXPECT_GT(clip("Rig|AK_Reload_full")->length, 2.62f);
}

TEST(ArmsRig, WristPointsMeetTheHandsThroughoutEveryClip) {
  const SkinnedModel& m = rig();
  for (const auto& clip : m.clips) {
    for (float t = 0.0f; t <= clip.length; t += clip.length / 37.0f) {
      const assetgen::Pose pose = assetgen::evaluate_clip(m.skeleton, clip, t);
      for (const Arm& a : kArms) {
        const float gap =
            glm::length(pose.global(bone(a.tip)).origin - pose.global(bone(a.hand)).origin);
        EXPECT_LT(gap, 0.004f) << clip.name << " at " << t << " " << a.hand;
      }
    }
  }
}

TEST(ArmsRig, TheMagazineLeavesBetweenTheCuesAndIsSeatedAfter) {
  const SkinnedModel& m = rig();
  for (const auto& clip : m.clips) {
    if (clip.name.find("Reload") == std::string::npos) continue;
    SCOPED_TRACE(clip.name);
    auto off_rifle = [&](float t) {
      const assetgen::Pose pose = assetgen::evaluate_clip(m.skeleton, clip, t);
      const Transform3D in_rifle =
          pose.global(bone("PBody_058")).affine_inverse() * pose.global(bone("PMag_059"));
      return glm::length(in_rifle.origin - m.skeleton.bone(bone("PMag_059")).rest.origin);
    };
    EXPECT_LT(off_rifle(1.0f), 0.002f);
    EXPECT_GT(off_rifle(1.5f), 0.1f);
    EXPECT_LT(off_rifle(2.0f), 0.002f);
    EXPECT_LT(off_rifle(clip.length), 0.002f);
  }
}

TEST(ArmsRig, TheMuzzleOffsetOfTheRifleBoneIsTheBarrelsTip) {
  const SkinnedModel& m = rig();
  const Vector3 muzzle = rest("PBody_058").xform({0.0f, 0.726f, 0.002f});
  const Vector3 barrel = glm::normalize(rest("PBody_058").basis[1]);
  float front = -1e9f;
  for (const auto& part : m.meshes) {
    if (part.name != "Object_97") continue;
    for (int s = 0; s < part.mesh->get_surface_count(); ++s) {
      for (const Vector3& p : part.mesh->surface_get_arrays(s).positions)
        front = std::max(front, glm::dot(p, barrel));
    }
  }
  EXPECT_NEAR(glm::dot(muzzle, barrel), front, 0.003f);
}

TEST(ArmsRig, MeshesAreTheArmsAndTheTwoRifleObjects) {
  const SkinnedModel& m = rig();
  ASSERT_EQ(m.meshes.size(), 3u);
  EXPECT_EQ(m.meshes[0].name, "Arms");
  EXPECT_EQ(m.meshes[1].name, "Object_97");
  EXPECT_EQ(m.meshes[2].name, "Object_99");
  EXPECT_EQ(m.meshes[1].mesh->surface_get_material(0)->resource_name, "ak74m");
  EXPECT_EQ(m.meshes[2].mesh->surface_get_material(0)->resource_name, "ak74m");

  // The outfits split the "arms" surface: triangles whose hand-and-finger weights add up to
  // more than 1.5 become gloves, the rest sleeves. Both must exist.
  const eng::Mesh& arms = *m.meshes[0].mesh;
  ASSERT_EQ(arms.get_surface_count(), 1);
  EXPECT_EQ(arms.surface_get_material(0)->resource_name, "arms");
  const eng::SurfaceArrays& a = arms.surface_get_arrays(0);
  auto hand_weight = [&](int v) {
    float w = 0.0f;
    for (int k = 0; k < 4; ++k) {
      const std::string& n = m.skeleton.bone(a.bones[v * 4 + k]).name;
      if (n.rfind("Hand", 0) == 0 || n.rfind("Bone_", 0) == 0) w += a.weights[v * 4 + k];
    }
    return w;
  };
  int gloves = 0, sleeves = 0;
  for (size_t i = 0; i + 2 < a.indices.size(); i += 3) {
    const float sum =
        hand_weight(a.indices[i]) + hand_weight(a.indices[i + 1]) + hand_weight(a.indices[i + 2]);
    (sum > 1.5f ? gloves : sleeves)++;
  }
  EXPECT_GT(gloves, 100);
  EXPECT_GT(sleeves, 100);
}

const eng::SurfaceArrays& arms_surface() { return rig().meshes[0].mesh->surface_get_arrays(0); }

// Each arm is one skin from the shoulder over the elbow and the forearm's twist bones, and each
// finger one skin over its joints: never a chain of rigid pieces.
TEST(ArmsRig, ArmAndFingerSkinsCrossEveryJointWithBlendedWeights) {
  std::vector<std::pair<std::string, std::string>> joints;
  for (const Arm& a : kArms) {
    const char* chain[] = {a.clavicle, a.upper, a.lower, a.twist3, a.twist2, a.twist1};
    for (int i = 0; i + 1 < 6; ++i) joints.push_back({chain[i], chain[i + 1]});
  }
  for (const char* hand : {"R", "L"}) {
    const int start = std::string(hand) == "R" ? 38 : 17;
    auto name = [&](int n) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "Bone_%s.%03d_%03d", hand, n, start + n - 4);
      return std::string(buffer);
    };
    for (const int first : {4, 8, 12, 16}) {
      for (int k = 0; k < 3; ++k) joints.push_back({name(first + k), name(first + k + 1)});
    }
    joints.push_back({name(20), name(21)});
    joints.push_back({name(21), name(22)});
  }
  for (const auto& [a, b] : joints) {
    ASSERT_GE(bone(a), 0) << a;
    ASSERT_GE(bone(b), 0) << b;
    EXPECT_TRUE(assetgen::test::bridges(arms_surface(), bone(a), bone(b))) << a << " to " << b;
  }
}

// The forearm's outline runs smoothly from the elbow to the wrist, at rest and however far the
// clips twist it: the twist spreads over the skin instead of bulging at each twist bone.
TEST(ArmsRig, ForearmOutlinesRunSmoothlyThroughEveryClip) {
  const SkinnedModel& m = rig();
  const eng::SurfaceArrays& a = arms_surface();
  const std::vector<Transform3D> binds = m.skeleton.bind_poses();
  for (const auto& clip : m.clips) {
    for (int f = 0; f <= 6; ++f) {
      const float t = clip.length * f / 6.0f;
      const assetgen::Pose pose = assetgen::evaluate_clip(m.skeleton, clip, t);
      std::vector<Transform3D> skinning;
      for (int b = 0; b < m.skeleton.size(); ++b) skinning.push_back(pose.global(b) * binds[b]);
      std::vector<Vector3> posed(a.positions.size(), Vector3(0));
      for (size_t v = 0; v < a.positions.size(); ++v) {
        for (int k = 0; k < 4; ++k)
          posed[v] += a.weights[v * 4 + k] * skinning[a.bones[v * 4 + k]].xform(a.positions[v]);
      }
      for (const Arm& arm : kArms) {
        SCOPED_TRACE(clip.name + " at " + std::to_string(t) + " " + arm.hand);
        // The sleeve: vertices on the forearm's bones and on no hand or finger bone.
        const int forearm[] = {bone(arm.lower), bone(arm.twist3), bone(arm.twist2),
                               bone(arm.twist1)};
        std::vector<bool> keep(a.positions.size());
        for (size_t v = 0; v < keep.size(); ++v) {
          float on_forearm = 0.0f, on_hand = 0.0f;
          for (const int b : forearm) on_forearm += assetgen::test::weight_of(a, v, b);
          for (int k = 0; k < 4; ++k) {
            const std::string& n = m.skeleton.bone(a.bones[v * 4 + k]).name;
            if (n.rfind("Hand", 0) == 0 || n.rfind("Bone_", 0) == 0)
              on_hand += a.weights[v * 4 + k];
          }
          keep[v] = on_forearm > 0.0f && on_hand == 0.0f;
        }
        const Vector3 elbow = pose.global(bone(arm.lower)).origin,
                      wrist = pose.global(bone(arm.tip)).origin;
        const Vector3 dir = glm::normalize(wrist - elbow);
        const Vector3 from = elbow + dir * 0.03f, to = wrist - dir * 0.035f;
        const int stations = static_cast<int>(glm::length(to - from) / 0.005f) + 1;
        const std::vector<float> outline =
            assetgen::test::outline_along(posed, a.indices, keep, from, to, stations);
        for (const float r : outline) ASSERT_GT(r, 0.02f) << "the sleeve surrounds the forearm";
        EXPECT_LT(assetgen::test::worst_kink(outline, 2), 0.0015f);
      }
    }
  }
}

// The pistol and the shotgun hold both hands on their markers: from the rig's shoulders the
// arms must reach them where the views put those guns.
TEST(ArmsRig, HandsReachThePistolAndShotgunMarkers) {
  struct Case {
    const char* gun;
    assetgen::ModelNode model;
    Transform3D place;
  };
  const Case cases[] = {
      {"pistol", assetgen::build_pistol(), assetgen::first_person_pistol_place()},
      {"shotgun", assetgen::build_shotgun(), assetgen::first_person_shotgun_place()}};
  for (const Case& c : cases) {
    for (const auto& [marker, arm] :
         {std::pair{"right_hand", kArms[0]}, std::pair{"left_hand", kArms[1]}}) {
      SCOPED_TRACE(std::string(c.gun) + " " + marker);
      const assetgen::ModelNode* target = c.model.find(marker);
      ASSERT_TRUE(target);
      const Vector3 wrist = (c.place * target->transform).origin;
      const float reach = glm::length(rest(arm.upper).origin - rest(arm.lower).origin) +
                          glm::length(rest(arm.lower).origin - rest(arm.tip).origin);
      EXPECT_LT(glm::length(wrist - rest(arm.upper).origin), reach - 0.01f);
    }
  }
}

// The grenade's view: the right hand reaches its grip at every key pose of the throw (the
// holder's rest turned and moved by each, as the grenade weapon applies them), and the left hand
// reaches the ring with the point of its hook when it takes hold, 0.15 s into the pull; that
// point lies in the crook of the left index finger curled for the hook (62° and 48°).
TEST(ArmsRig, HandsReachTheGrenadeAtEveryKeyPoseAndTheHookTakesTheRing) {
  const assetgen::GrenadeViewPlace place = assetgen::first_person_grenade_place();
  struct KeyPose {
    const char* name;
    Vector3 offset, degrees;
  };
  const KeyPose poses[] = {
      {"rest", {0, 0, 0}, {0, 0, 0}},
      {"present", {-0.015f, 0.02f, 0.0f}, {0.0f, -15.0f, 6.0f}},
      {"gather long", {0.11f, -0.02f, 0.07f}, {10.0f, -35.0f, -6.0f}},
      {"cock long", {0.15f, 0.12f, 0.13f}, {48.0f, -48.0f, 10.0f}},
      {"release long", {0.03f, 0.107f, -0.1f}, {65.3f, 78.4f, -116.0f}},
      {"follow long", {-0.12f, -0.25f, 0.0f}, {-21.4f, 48.3f, 151.8f}},
      {"gather short", {0.06f, -0.03f, 0.05f}, {-6.0f, -10.0f, 14.0f}},
      {"cock short", {0.07f, -0.12f, 0.11f}, {14.0f, -6.0f, 24.0f}},
      {"release short", {0.0f, 0.012f, -0.05f}, {-37.7f, -15.3f, 6.3f}},
      {"follow short", {-0.03f, 0.017f, -0.04f}, {-6.3f, -12.0f, 10.7f}},
  };
  auto posed = [&](const KeyPose& k) {
    const eng::Basis turn = eng::basis_from_euler(glm::radians(k.degrees));
    return Transform3D(turn * place.holder.basis, place.holder.origin + k.offset);
  };
  auto reach = [](const Arm& arm) {
    return glm::length(rest(arm.upper).origin - rest(arm.lower).origin) +
           glm::length(rest(arm.lower).origin - rest(arm.tip).origin);
  };
  const Vector3 right_shoulder = rest(kArms[0].upper).origin;
  for (const KeyPose& k : poses) {
    SCOPED_TRACE(k.name);
    const Vector3 wrist = (posed(k) * place.right_hand).origin;
    const float d = glm::length(wrist - right_shoulder);
    EXPECT_LT(d, reach(kArms[0]) - 0.01f);
    EXPECT_GT(d, 0.12f) << "not folded onto the shoulder";
  }

  // The ring's lowest point on the grenade 0.15 s into the pull (the present pose blended in
  // by a smooth step over 0.2 s), the model scaled in the holder.
  const float s = 0.75f, w = s * s * (3.0f - 2.0f * s);
  const eng::Quaternion q = glm::slerp(eng::Quaternion(1, 0, 0, 0),
                                       eng::quat_from_euler(glm::radians(poses[1].degrees)), w);
  const Transform3D holder(eng::basis_from_quat(q) * place.holder.basis,
                           place.holder.origin + poses[1].offset * w);
  const Transform3D hook(eng::Basis(1.0f), Vector3(0.0012f, 0.0626f, 0.0172f));
  const Transform3D tilt(eng::basis_from_axis_angle({1, 0, 0}, glm::radians(-18.0f)), Vector3(0));
  const Transform3D hang(eng::basis_from_axis_angle({1, 0, 0}, glm::radians(90.0f)),
                         Vector3(0.0f, -0.0102f, 0.0f));
  const Transform3D model = holder * Transform3D(eng::Basis(place.model_scale), Vector3(0));
  const Vector3 ring = (model * hook * tilt * hang).xform({0.0f, 0.0f, 0.0102f});
  const Vector3 back = glm::normalize(Vector3(-0.15f, 0.9f, 0.4f));
  Vector3 fingers(0.85f, 0.25f, -0.45f);
  fingers = glm::normalize(fingers - back * glm::dot(fingers, back));
  const eng::Basis hand_basis(back, fingers, glm::cross(back, fingers));
  const Vector3 hook_point(-0.044f, 0.101f, -0.028f);
  const Vector3 left_wrist = ring - hand_basis * hook_point;
  const float left = glm::length(left_wrist - rest(kArms[1].upper).origin);
  EXPECT_LT(left, reach(kArms[1]) - 0.01f);
  EXPECT_GT(left, 0.12f);
  EXPECT_LT(glm::length(place.left_hand.origin - rest(kArms[1].upper).origin),
            reach(kArms[1]) - 0.01f)
      << "the left hand's start";

  // The hook point in the crook of the curled index: within a finger's thickness of both its
  // middle and its end joint, on the palm's side of the finger's root.
  const Transform3D hand = rest("Hand_L_016");
  const Transform3D root = rig().skeleton.global_rest(bone("Bone_L.005_018"));
  const Transform3D middle = root * bent_local("Bone_L.006_019", 62.0f);
  const Transform3D end = middle * bent_local("Bone_L.007_020", 48.0f);
  const Vector3 p = hand.xform(hook_point);
  auto to_segment = [](const Vector3& x, const Vector3& a, const Vector3& b) {
    return glm::length(x - eng::closest_point_on_segment(x, a, b));
  };
  EXPECT_LT(to_segment(p, middle.origin, end.origin), 0.016f);
  EXPECT_LT(to_segment(p, end.origin, end.xform({0, 0.021f, 0})), 0.016f);
  EXPECT_GT(to_segment(p, middle.origin, end.origin), 0.004f) << "inside, not in the finger";
}

}  // namespace
