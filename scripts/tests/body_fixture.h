#pragma once
// Shared by the body suites: the generated fighter, arms rig and display guns read from the
// asset root into a scene tree driven by a virtual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "engine/anim/gltf.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "scripts/display_model.h"
#include "scripts/fighter_pose.h"

namespace body_test {

constexpr double kFrame = 1.0 / 60.0;
constexpr float kDeg = static_cast<float>(eng::PI / 180.0);

inline std::unique_ptr<eng::Node3D> load_model(const std::string& relative) {
  std::string error;
  std::unique_ptr<eng::Node3D> model = eng::load_gltf(eng::asset_path(relative), &error);
  EXPECT_TRUE(model) << relative << ": " << error;
  return model;
}

// The first bone whose short name is `short_name`, or -1.
inline int find_short(const eng::Skeleton3D& skeleton, std::string_view short_name) {
  for (int b = 0; b < skeleton.get_bone_count(); ++b)
    if (FighterPose::_short_name(skeleton.get_bone_name(b)) == short_name) return b;
  return -1;
}

inline bool finite(const eng::Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool finite(const eng::Transform3D& t) {
  return finite(t.origin) && finite(t.basis[0]) && finite(t.basis[1]) && finite(t.basis[2]);
}

// The angle between two directions, degrees.
inline float degrees_between(const eng::Vector3& a, const eng::Vector3& b) {
  return eng::angle_between(a, b) / kDeg;
}

// A fighter model standing at the origin of a tree, with a pose of type P on its skeleton.
template <class P>
class Fighter {
 public:
  explicit Fighter(std::unique_ptr<eng::Node3D> model = load_model("models/fighter.glb")) {
    stage_ = tree_.get_root()->add_child(std::make_unique<eng::Node3D>("Stage"));
    model_ = stage_->add_child(std::move(model));
    skeleton_ = model_->find_child_of_type<eng::Skeleton3D>();
    auto pose = std::make_unique<P>();
    pose->model_root = model_;
    pose_ = skeleton_ ? skeleton_->add_child(std::move(pose)) : nullptr;
  }

  eng::SceneTree& tree() { return tree_; }
  eng::Node3D& stage() { return *stage_; }
  eng::Node3D& model() { return *model_; }
  eng::Skeleton3D& skeleton() { return *skeleton_; }
  P& pose() { return *pose_; }
  const P& pose() const { return *pose_; }

  void step(int frames = 1, double delta = kFrame) {
    for (int i = 0; i < frames; ++i) tree_.step(delta);
  }
  // A bone's place in the model frame (the model root's space), its rotation without the
  // skeleton's scale.
  eng::Transform3D in_model(int bone) const {
    return (model_->get_global_transform().affine_inverse() * skeleton_->get_global_transform() *
            skeleton_->get_bone_global_pose(bone))
        .orthonormalized();
  }
  eng::Transform3D in_model(std::string_view short_name) const {
    return in_model(find_short(*skeleton_, short_name));
  }
  eng::Transform3D in_world(std::string_view short_name) const {
    return (skeleton_->get_global_transform() *
            skeleton_->get_bone_global_pose(find_short(*skeleton_, short_name)))
        .orthonormalized();
  }
  // A display gun under a holder that is a direct child of the model, fitted to `length`.
  eng::Node3D* hold_gun(const std::string& file, float length, float* fit = nullptr) {
    auto holder = std::make_unique<eng::Node3D>("Holder");
    auto* fit_node = holder->add_child(std::make_unique<eng::Node3D>("Fit"));
    std::unique_ptr<eng::Node3D> gun = load_model(file);
    const float depth = DisplayModel::model_bounds(*gun).size.z;
    const float k = length / std::max(depth, 0.001f);
    fit_node->set_scale(eng::Vector3(k));
    fit_node->add_child(std::move(gun));
    if (fit) *fit = k;
    return model_->add_child(std::move(holder));
  }

 private:
  eng::SceneTree tree_;
  eng::Node3D* stage_ = nullptr;
  eng::Node3D* model_ = nullptr;
  eng::Skeleton3D* skeleton_ = nullptr;
  P* pose_ = nullptr;
};

}  // namespace body_test
