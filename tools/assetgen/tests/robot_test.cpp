// The robot's promises to the enemy and its AI: the hand bone, a head part, the clips, and
// ground speeds that match the AI's playback-speed rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/gltf.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "tools/assetgen/robot.h"
#include "tools/assetgen/tests/test_support.h"

namespace {

using eng::Vector3;

const assetgen::SkinnedModel& robot() {
  static const assetgen::SkinnedModel model = assetgen::build_robot();
  return model;
}

TEST(Robot, HasTheBoltHandAndAHeadPart) {
  EXPECT_GE(robot().skeleton.find("Palm2.R"), 0);
  bool head = false;
  for (const auto& m : robot().meshes) {
    if (eng::to_lower(m.name).find("head") == std::string::npos) continue;
    head = true;
    // Rigid on the head bone, so its hit box is the head's.
    const eng::SurfaceArrays& a = m.mesh->surface_get_arrays(0);
    EXPECT_EQ(robot().skeleton.bone(a.bones[0]).name, "Head");
  }
  EXPECT_TRUE(head);
  // Every other part is rigid on one bone too: one hit box per part.
  for (const auto& m : robot().meshes) {
    SCOPED_TRACE(m.name);
    int first = -1;
    for (int s = 0; s < m.mesh->get_surface_count(); ++s) {
      const eng::SurfaceArrays& a = m.mesh->surface_get_arrays(s);
      for (size_t v = 0; v < a.positions.size(); ++v) {
        EXPECT_EQ(a.weights[v * 4], 1.0f);
        if (first < 0) first = a.bones[v * 4];
        EXPECT_EQ(a.bones[v * 4], first);
      }
    }
  }
}

struct Triangle {
  Vector3 a, b, c;
};

// How far short of `target` a ray from `from` toward it meets the first triangle: 0 when it
// reaches the target (or passes it) untouched.
float stop_short(const std::vector<Triangle>& triangles, const Vector3& from,
                 const Vector3& target) {
  const float length = glm::length(target - from);
  const Vector3 dir = (target - from) / length;
  float nearest = length;
  for (const Triangle& t : triangles) {
    // Moller-Trumbore, both faces.
    const Vector3 e1 = t.b - t.a, e2 = t.c - t.a, p = glm::cross(dir, e2);
    const float det = glm::dot(e1, p);
    if (std::abs(det) < 1e-12f) continue;
    const Vector3 s = from - t.a;
    const float u = glm::dot(s, p) / det;
    if (u < 0.0f || u > 1.0f) continue;
    const Vector3 q = glm::cross(s, e1);
    const float v = glm::dot(dir, q) / det;
    if (v < 0.0f || u + v > 1.0f) continue;
    const float hit = glm::dot(e2, q) / det;
    if (hit >= 0.0f && hit < nearest) nearest = hit;
  }
  return length - nearest;
}

// Directions spread evenly over the sphere.
std::vector<Vector3> sphere_directions(int count) {
  std::vector<Vector3> out;
  const float golden = static_cast<float>(eng::PI) * (3.0f - std::sqrt(5.0f));
  for (int i = 0; i < count; ++i) {
    const float y = 1.0f - 2.0f * (i + 0.5f) / count, r = std::sqrt(1.0f - y * y);
    out.push_back({r * std::cos(golden * i), y, r * std::sin(golden * i)});
  }
  return out;
}

// Through the engine: the file's clips played on its skeleton.
class RobotFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    std::unique_ptr<eng::Node3D> model =
        eng::load_gltf(assetgen::test::asset_path("models/robot.glb"), &error);
    ASSERT_TRUE(model) << error;
    model_ = tree_.get_root()->add_child(std::move(model));
    player_ = model_->find_child_of_type<eng::AnimationPlayer>();
    skeleton_ = model_->find_child_of_type<eng::Skeleton3D>();
    ASSERT_TRUE(player_);
    ASSERT_TRUE(skeleton_);
  }
  Vector3 at(const char* bone) const {
    return skeleton_->get_bone_global_pose(skeleton_->find_bone(bone)).origin;
  }
  double length(const char* clip) const { return player_->get_animation(clip)->get_length(); }

  // Mean forward velocity of a foot over the samples where it is planted (within 5 mm of
  // its lowest), relative to the model.
  float planted_speed(const char* clip, const char* foot) {
    player_->play(clip);
    const double len = length(clip);
    constexpr int kSamples = 240;
    std::vector<Vector3> p;
    for (int i = 0; i <= kSamples; ++i) {
      player_->seek(len * i / kSamples, true);
      p.push_back(at(foot));
    }
    float lowest = 1e9f;
    for (const Vector3& q : p) lowest = std::min(lowest, q.y);
    double sum = 0.0;
    int n = 0;
    for (int i = 0; i < kSamples; ++i) {
      if (p[i].y > lowest + 0.005f || p[i + 1].y > lowest + 0.005f) continue;
      sum += (p[i + 1].z - p[i].z) / (len / kSamples);
      ++n;
    }
    EXPECT_GT(n, kSamples / 4) << "planted for a good part of the cycle";
    return n ? static_cast<float>(sum / n) : 0.0f;
  }

  // The triangles of the named meshes in the skeleton's present pose (skeleton space).
  std::vector<Triangle> posed_triangles(const std::vector<std::string>& names) const {
    std::vector<Triangle> out;
    int found = 0;
    for (const eng::Node* child : skeleton_->get_children()) {
      const auto* mi = dynamic_cast<const eng::MeshInstance3D*>(child);
      if (!mi || std::find(names.begin(), names.end(), mi->get_name()) == names.end()) continue;
      ++found;
      const auto* skin = dynamic_cast<const eng::Skin*>(mi->skin.get());
      if (!skin) continue;
      std::vector<eng::Transform3D> bind_to_pose;
      for (int i = 0; i < skin->get_bind_count(); ++i) {
        int bone = skin->get_bind_bone(i);
        if (bone < 0) bone = skeleton_->find_bone(skin->get_bind_name(i));
        bind_to_pose.push_back(skeleton_->get_bone_global_pose(bone) * skin->get_bind_pose(i));
      }
      for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
        const eng::SurfaceArrays& a = mi->get_mesh()->surface_get_arrays(s);
        std::vector<Vector3> posed(a.positions.size(), Vector3(0));
        for (size_t v = 0; v < a.positions.size(); ++v) {
          for (int k = 0; k < 4; ++k) {
            const float w = a.weights[v * 4 + k];
            if (w > 0.0f) posed[v] += w * bind_to_pose[a.bones[v * 4 + k]].xform(a.positions[v]);
          }
        }
        for (size_t i = 0; i + 2 < a.indices.size(); i += 3)
          out.push_back({posed[a.indices[i]], posed[a.indices[i + 1]], posed[a.indices[i + 2]]});
      }
    }
    EXPECT_EQ(found, static_cast<int>(names.size())) << "meshes missing";
    return out;
  }

  eng::SceneTree tree_;
  eng::Node* model_ = nullptr;
  eng::AnimationPlayer* player_ = nullptr;
  eng::Skeleton3D* skeleton_ = nullptr;
};

// A joint turns `child` about the pivot bone's origin against `parent`; the limbs run from the
// pivot toward the two end bones. Looking at the pivot from any side away from the limbs, the
// first surface must stay well short of it: a gap would let the view in to the pivot.
struct JointCase {
  const char* pivot;
  const char* parent_end;
  const char* child_end;
  std::vector<std::string> meshes;  // node names: the scene tree turns "." into "_"
};

TEST_F(RobotFile, JointsStayClosedThroughEveryClip) {
  const JointCase joints[] = {
      {"UpperLeg.L", "Hips", "LowerLeg.L", {"Pelvis", "UpperLeg_L"}},
      {"UpperLeg.R", "Hips", "LowerLeg.R", {"Pelvis", "UpperLeg_R"}},
      {"LowerLeg.L", "UpperLeg.L", "Foot.L", {"UpperLeg_L", "LowerLeg_L"}},
      {"LowerLeg.R", "UpperLeg.R", "Foot.R", {"UpperLeg_R", "LowerLeg_R"}},
      {"Foot.L", "LowerLeg.L", "Toe.L", {"LowerLeg_L", "Foot_L"}},
      {"Foot.R", "LowerLeg.R", "Toe.R", {"LowerLeg_R", "Foot_R"}},
      {"Torso", "Hips", "Chest", {"Pelvis", "Abdomen"}},
      {"UpperArm.L", "Shoulder.L", "LowerArm.L", {"Chest", "Shoulder_L", "UpperArm_L"}},
      {"UpperArm.R", "Shoulder.R", "LowerArm.R", {"Chest", "Shoulder_R", "UpperArm_R"}},
      {"LowerArm.L", "UpperArm.L", "Palm1.L", {"UpperArm_L", "LowerArm_L"}},
      {"LowerArm.R", "UpperArm.R", "Palm1.R", {"UpperArm_R", "LowerArm_R"}},
  };
  constexpr float kView = 0.4f;       // metres from the pivot the rays start
  constexpr float kLimbCone = 0.82f;  // cos 35 degrees: rays along a limb are left out
  constexpr float kKeptShare = 0.6f;  // of the rest's clearance, in every frame
  const std::vector<Vector3> directions = sphere_directions(100);

  // The least clearance over the directions that leave both limbs, in the present pose.
  auto clearance = [&](const JointCase& j) {
    const std::vector<Triangle> triangles = posed_triangles(j.meshes);
    const Vector3 pivot = at(j.pivot);
    const Vector3 parent = glm::normalize(at(j.parent_end) - pivot),
                  child = glm::normalize(at(j.child_end) - pivot);
    float least = kView;
    for (const Vector3& d : directions) {
      if (glm::dot(d, parent) > kLimbCone || glm::dot(d, child) > kLimbCone) continue;
      least = std::min(least, stop_short(triangles, pivot + d * kView, pivot));
    }
    return least;
  };

  std::vector<float> rest;
  for (const JointCase& j : joints) {
    rest.push_back(clearance(j));
    EXPECT_GT(rest.back(), 0.03f) << j.pivot << ": the joint is solid at rest";
  }
  for (const char* clip : {"Idle", "Walking", "Running", "Punch", "Death"}) {
    skeleton_->reset_bone_poses();  // bones a clip leaves alone stand at rest
    player_->play(clip);
    constexpr int kFrames = 10;
    for (int f = 0; f <= kFrames; ++f) {
      const double t = length(clip) * f / kFrames;
      player_->seek(t, true);
      for (size_t i = 0; i < std::size(joints); ++i) {
        const float c = clearance(joints[i]);
        EXPECT_GT(c, kKeptShare * rest[i]) << joints[i].pivot << " opens in " << clip << " at " << t
                                           << " s (rest " << rest[i] << " m)";
      }
    }
  }
}

TEST_F(RobotFile, HasTheClipsTheEnemyAndItsAiPlay) {
  for (const char* clip : {"Idle", "Walking", "Running", "Punch", "Death"}) {
    ASSERT_TRUE(player_->has_animation(clip)) << clip;
    EXPECT_GT(length(clip), 0.3) << clip;
  }
  EXPECT_GT(length("Punch"), assetgen::kRobotPunchHitTime + 0.2);
  EXPECT_NEAR(length("Death"), 1.2, 0.3);
}

TEST_F(RobotFile, PlantedFeetSlideBackAtTheWalkAndRunGroundSpeeds) {
  for (const char* foot : {"Foot.L", "Foot.R"}) {
    SCOPED_TRACE(foot);
    // The robot faces +Z, so a planted foot moves toward -Z.
    EXPECT_NEAR(planted_speed("Walking", foot), -assetgen::kRobotWalkSpeed,
                0.05f * assetgen::kRobotWalkSpeed);
    EXPECT_NEAR(planted_speed("Running", foot), -assetgen::kRobotRunSpeed,
                0.05f * assetgen::kRobotRunSpeed);
  }
}

TEST_F(RobotFile, TheBlowLandsAtTheHitTimeAndTheBodyEndsOnTheFloor) {
  player_->play("Punch");
  float best = -1e9f;
  double best_time = 0.0;
  for (double t = 0.0; t <= length("Punch"); t += 1.0 / 60.0) {
    player_->seek(t, true);
    if (at("Palm2.R").z > best) best = at("Palm2.R").z, best_time = t;
  }
  EXPECT_NEAR(best_time, assetgen::kRobotPunchHitTime, 0.03);
  EXPECT_GT(best, 0.5f) << "the fist reaches well ahead of the body";

  player_->play("Death");
  player_->seek(length("Death"), true);
  EXPECT_LT(at("Head").y, 0.5f);
  EXPECT_LT(at("Chest").y, 0.5f);
}

}  // namespace
