// DisplayModel: the bounds of a display model and the transforms inside it.

#include "scripts/display_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/node3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/tests/body_fixture.h"

namespace {

using eng::Transform3D;
using eng::Vector3;

TEST(DisplayModel, BoundsUniteEveryMeshThroughItsPlaceInTheRoot) {
  eng::Node3D root("Gun");
  EXPECT_EQ(DisplayModel::model_bounds(root), eng::AABB());  // no mesh: empty at the origin

  auto* holder = root.add_child(std::make_unique<eng::Node3D>("Holder"));
  holder->set_transform(Transform3D(eng::basis_from_scale(Vector3(2.0f)), {0.0f, 0.0f, -1.0f}));
  // A plain node between adds nothing of its own.
  auto* plain = holder->add_child(std::make_unique<eng::Node>("Group"));
  auto* barrel = plain->add_child(std::make_unique<eng::MeshInstance3D>("Barrel"));
  barrel->set_mesh(eng::make_mesh(eng::box_arrays({0.1f, 0.1f, 0.5f})));
  barrel->set_position({0.0f, 0.0f, -0.25f});
  auto* grip = root.add_child(std::make_unique<eng::MeshInstance3D>("Grip"));
  grip->set_mesh(eng::make_mesh(eng::box_arrays({0.1f, 0.2f, 0.1f})));
  root.add_child(std::make_unique<eng::MeshInstance3D>("NoMesh"));

  const Transform3D in_root = DisplayModel::_transform_in(root, *barrel);
  EXPECT_TRUE(in_root.is_equal_approx(holder->get_transform() * barrel->get_transform()));
  EXPECT_TRUE(DisplayModel::_transform_in(root, root).is_equal_approx(Transform3D()));

  const eng::AABB box = DisplayModel::model_bounds(root);
  EXPECT_TRUE(eng::is_equal_approx(box.position, Vector3(-0.1f, -0.1f, -2.0f)));
  EXPECT_TRUE(eng::is_equal_approx(box.get_end(), Vector3(0.1f, 0.1f, 0.05f)));
}

// The generated display guns are as deep as their bodies' fit factors say.
TEST(DisplayModel, GeneratedGunsHaveTheirNominalDepths) {
  struct Gun {
    const char* file;
    float length, fit;
  };
  for (const Gun& g : {Gun{"models/weapons/rifle_display.glb", 0.94f, 0.75f},
                       Gun{"models/weapons/pistol_display.glb", 0.27f, 1.0f},
                       Gun{"models/weapons/shotgun_display.glb", 0.62f, 0.9f}}) {
    std::unique_ptr<eng::Node3D> gun = body_test::load_model(g.file);
    ASSERT_TRUE(gun);
    EXPECT_NEAR(g.length / DisplayModel::model_bounds(*gun).size.z, g.fit, 0.01f) << g.file;
  }
}

}  // namespace
