// DisplayModel: the bounds of a display model and the transforms inside it.

#include "scripts/display_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/node3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/material.h"
#include "scripts/tests/body_fixture.h"
#include "scripts/weapon.h"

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

namespace {

// A display scene of a gun with a barrel, a sleeve, a glove and a skinned part.
eng::Ref<eng::PackedScene> gun_scene() {
  return eng::make_ref<eng::PackedScene>(
      "test/gun",
      [] {
        auto root = std::make_unique<eng::Node3D>("GunModel");
        auto* body = root->add_child(std::make_unique<eng::Node3D>("Body"));
        body->set_position({0.0f, 0.1f, 0.0f});
        auto* barrel = body->add_child(std::make_unique<eng::MeshInstance3D>("Barrel"));
        barrel->set_mesh(eng::make_mesh(eng::box_arrays({0.05f, 0.05f, 0.6f})));
        barrel->set_position({0.0f, 0.0f, -0.3f});
        auto* sleeve = root->add_child(std::make_unique<eng::Node3D>("Left_SLEEVE"));
        sleeve->add_child(std::make_unique<eng::MeshInstance3D>("Cloth"))
            ->set_mesh(eng::make_mesh(eng::box_arrays()));
        auto glove = eng::make_ref<eng::StandardMaterial3D>();
        glove->resource_name = "Перчатки";
        root->add_child(std::make_unique<eng::MeshInstance3D>("Grip"))
            ->set_mesh(eng::make_mesh(eng::box_arrays(), glove));
        return root;
      },
      eng::Dictionary());
}

TEST(WeaponDisplayModel, MeshesOnlyWithoutTheArmsTurnedAsTheSceneSays) {
  Weapon rifle("Rifle");
  rifle.weapon_name = "AK-74M";
  // Without a display scene: an empty root named after the weapon.
  std::unique_ptr<eng::Node3D> empty = rifle.create_display_model();
  EXPECT_EQ(empty->get_name(), "AK-74M");
  EXPECT_EQ(empty->get_child_count(), 0);

  rifle.display_scene = gun_scene();
  rifle.display_rotation_degrees = {0.0f, 180.0f, 0.0f};
  std::unique_ptr<eng::Node3D> model = rifle.create_display_model();
  const std::vector<eng::MeshInstance3D*> meshes =
      model->find_children_of_type<eng::MeshInstance3D>();
  ASSERT_EQ(meshes.size(), 1u);  // the sleeve (by its node) and the glove (by its material) go
  EXPECT_EQ(meshes[0]->get_name(), "Barrel");
  // The barrel keeps its place in the scene, turned half a turn: now along +z.
  const Transform3D at = DisplayModel::_transform_in(*model, *meshes[0]);
  EXPECT_TRUE(eng::is_equal_approx(at.origin, Vector3(0.0f, 0.1f, 0.3f), 1e-5));
  EXPECT_NEAR(Weapon::model_bounds(*model).size.z, 0.6f, 1e-5f);

  // A list of meshes keeps only those; an empty pattern list hides nothing.
  rifle.display_meshes = {"Grip"};
  rifle.display_hidden_parts.clear();
  const std::unique_ptr<eng::Node3D> grip_only = rifle.create_display_model();
  const auto only = grip_only->find_children_of_type<eng::MeshInstance3D>();
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0]->get_name(), "Grip");
}

}  // namespace
