// Pictures of the looks on the generated models, drawn by the real renderer. Each test
// asserts what must hold; the pictures are looked at by hand (test artifacts).

#include <gtest/gtest.h>

#include "engine/anim/scene_copy.h"
#include "engine/core/log.h"
#include "scripts/tests/looks_fixture.h"
#include "scripts/tests/looks_stage.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::LogLevel;
using eng::Ref;
using eng::Vector3;
using looks_test::color_distance;
using looks_test::LookStage;
using looks_test::mean_color;

struct DisplayGun {
  const char* name;
  const char* model;
  const char* material;
};

const DisplayGun kGuns[] = {
    {"rifle", "models/weapons/rifle_display.glb", "ak74m"},
    {"pistol", "models/weapons/pistol_display.glb", "deagle"},
    {"shotgun", "models/weapons/shotgun_display.glb", "shotgun"},
};

// The box around every mesh of a model, in the model's frame.
eng::AABB model_box(eng::Node3D& model) {
  eng::AABB box;
  bool first = true;
  for (eng::MeshInstance3D* mi : model.find_children_of_type<eng::MeshInstance3D>(true)) {
    const eng::AABB b = mi->get_transform().xform(mi->get_aabb());
    box = first ? b : box.merge(b);
    first = false;
  }
  return box;
}

class LooksRender : public testing::Test {
 protected:
  void SetUp() override { WeaponSkins::reset_for_tests(); }
  void TearDown() override { WeaponSkins::reset_for_tests(); }
  eng::LogCapture logs_{/*echo=*/true};
};

// Each display gun four times, top to bottom: factory, carbon, crimson, gold.
TEST_F(LooksRender, EveryDisplayGunInEverySkin) {
  for (const DisplayGun& gun : kGuns) {
    LookStage stage;
    ASSERT_TRUE(stage.ready());
    auto model = looks_test::load_model(gun.model);
    ASSERT_TRUE(model);
    const eng::AABB box = model_box(*model);
    const float length = box.size.z;
    const float row = std::max(box.size.y * 1.15f, length * 0.3f);
    std::vector<eng::Node3D*> copies;
    for (int i = 0; i < WeaponSkins::count(); ++i) {
      auto copy = eng::duplicate_subtree(*model);
      auto* node =
          stage.add(std::unique_ptr<eng::Node3D>(static_cast<eng::Node3D*>(copy.release())));
      node->set_position(
          {0.0f, 0.3f + row * static_cast<float>(WeaponSkins::count() - 1 - i), 0.0f});
      WeaponSkins::apply(node, WeaponSkins::ALL[static_cast<size_t>(i)].get(), {gun.material});
      copies.push_back(node);
    }
    const Vector3 centre(0.0f, 0.3f + row * 1.5f + box.position.y + box.size.y * 0.5f,
                         box.position.z + length * 0.5f);
    const float distance = (row * 4.0f) / (2.0f * std::tan(eng::deg_to_rad(20.0f))) * 1.1f;
    stage.look_from(centre + Vector3(distance, distance * 0.2f, distance * 0.1f), centre);
    const Ref<eng::Image> shot = stage.shoot(std::string("skins_") + gun.name + ".png");
    ASSERT_TRUE(shot);

    // Each row's gun body differs from the factory row's.
    std::vector<eng::Color> rows;
    for (eng::Node3D* node : copies) {
      const eng::Vector2i at =
          stage.pixel_of(node->get_position() + Vector3(0, 0.02f, -length * 0.05f));
      rows.push_back(mean_color(*shot, at.x - 40, at.y - 6, at.x + 40, at.y + 6));
    }
    for (size_t i = 1; i < rows.size(); ++i)
      EXPECT_GT(color_distance(rows[i], rows[0]), 0.06f) << gun.name << " skin " << i;
  }
  EXPECT_EQ(logs_.count(LogLevel::ERROR), 0u);
}

}  // namespace
