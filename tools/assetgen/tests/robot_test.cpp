// The robot's promises to the enemy and its AI: the hand bone, a head part, the clips, and
// ground speeds that match the AI's playback-speed rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/anim/animation_player.h"
#include "engine/anim/gltf.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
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

  eng::SceneTree tree_;
  eng::Node* model_ = nullptr;
  eng::AnimationPlayer* player_ = nullptr;
  eng::Skeleton3D* skeleton_ = nullptr;
};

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
