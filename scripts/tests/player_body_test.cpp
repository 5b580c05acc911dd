// PlayerBody in the player scene on the fixture arena, with test weapons showing the generated
// display guns: the first-person view mode, the held copies and their holds, shots, outfits and
// skins, the muzzle search, and the death seen from the body.

#include "scripts/player_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/log.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/fighter_outfits.h"
#include "scripts/fighter_pose.h"
#include "scripts/player_body_pose.h"
#include "scripts/tests/body_pose_access.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/test_weapon.h"

namespace {

using Access = PlayerBodyPoseTestAccess;
using body_test::kDeg;
using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

void add_weapons(Player& p) {
  WeaponSlots* slots = p.weapons.get();
  slots->add_child(make_test_gun("Rifle", "rifle"));
  slots->add_child(make_test_gun("Pistol", "pistol"));
  slots->add_child(make_test_gun("Shotgun", "shotgun"));
  slots->add_child(make_test_grenade());
}

class PlayerBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = world.spawn({-3, 0, 8}, 0.0f, add_weapons);
    body = static_cast<PlayerBody*>(p->player_body.get());
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->get_pose(), nullptr);
    p->weapons->reset(0);
    p->set_body_shown(true);
    world.step();
  }
  TestWeapon& weapon(int i) { return *static_cast<TestWeapon*>(p->weapons->get_child(i)); }
  PlayerBodyPose& pose() { return *body->get_pose(); }
  // A camera of the test's, made current `distance` metres behind the eye.
  eng::Camera3D* watch_from(float distance) {
    p->set_view_active(false);
    if (!camera) camera = world.scene->add_child(std::make_unique<eng::Camera3D>("Watcher"));
    camera->set_global_position(p->get_eye_position() + Vector3(0.0f, 0.0f, distance));
    camera->make_current();
    return camera;
  }
  // Whether a mesh belongs to one of the held copies.
  bool in_holder(const eng::Node* mesh) const {
    for (int i = 0; i < 4; ++i)
      if (const eng::Node3D* h = body->get_holder(i); h && h->is_ancestor_of(mesh)) return true;
    return false;
  }

  PlayerWorld world;
  Player* p = nullptr;
  PlayerBody* body = nullptr;
  eng::Camera3D* camera = nullptr;
};

TEST_F(PlayerBodyTest, IsBuiltFromTheFighterWithShadowCopiesAndAPose) {
  eng::Node3D* model = body->get_model();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->get_name(), "Model");
  EXPECT_EQ(body->get_pose()->get_name(), "PlayerBodyPose");
  EXPECT_TRUE(body->get_pose()->is_ready());
  const eng::Node* flash = body->get_flash();
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->get_name(), "Flash");
  // Every body mesh on layer 6 with a shadow copy beside it.
  int meshes = 0;
  for (eng::MeshInstance3D* m : model->find_children_of_type<eng::MeshInstance3D>()) {
    EXPECT_EQ(m->layers, 1u << 5) << m->get_name();
    if (m->get_name().ends_with("Shadow") ||
        !m->get_parent()->find_child(m->get_name() + "Shadow", false))
      continue;
    ++meshes;
    auto* shadow = m->get_parent()->get_node_as<eng::MeshInstance3D>(m->get_name() + "Shadow");
    EXPECT_EQ(shadow->cast_shadow, eng::ShadowCasting::ShadowsOnly);
  }
  EXPECT_GE(meshes, 1);
  // The body's eye is the player's: the model is scaled by 1.65 / 1.615.
  EXPECT_NEAR(eng::get_scale(model->get_transform().basis).x, 1.65f / 1.615f, 1e-5f);
}

// The held copies: fitted to their lengths, held in their stances, only the held one shown.
TEST_F(PlayerBodyTest, EveryWeaponHasACopyInItsStance) {
  struct Case {
    int slot;
    const char* stance;
    const char* holder;
    float length;  // model units; 0: none
  };
  for (const Case& c :
       {Case{0, "rifle", "HeldRifle", 0.94f}, Case{1, "pistol", "HeldPistol", 0.27f},
        Case{2, "shotgun", "HeldShotgun", 0.62f}, Case{3, "grenade", "HeldGrenade", 0.0f}}) {
    eng::Node3D* holder = body->get_holder(c.slot);
    ASSERT_NE(holder, nullptr) << c.stance;
    EXPECT_EQ(holder->get_name(), c.holder);
    EXPECT_EQ(holder->get_parent(), body->get_model());
    if (c.length > 0.0f) {
      EXPECT_NEAR(DisplayModel::model_bounds(*holder).size.z, c.length, 1e-3f) << c.stance;
    } else {
      // The built grenade, at its own size, on the body's layer.
      ASSERT_NE(holder->find_child("F1"), nullptr);
      EXPECT_NEAR(DisplayModel::model_bounds(*holder).size.y, 0.112f, 0.003f);
      const auto* part = holder->get_node_as<eng::VisualInstance3D>("F1/Body");
      ASSERT_NE(part, nullptr);
      EXPECT_EQ(part->layers,
                body->get_holder(0)->find_children_of_type<eng::VisualInstance3D>(true)[0]->layers);
    }
    p->weapons->force_select(c.slot);
    world.run(1.0);
    ASSERT_EQ(body->get_held_index(), c.slot);
    EXPECT_EQ(pose().stance, c.stance);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(body->get_holder(i)->is_visible(), i == c.slot) << c.stance;
    EXPECT_EQ(pose().weapon.get(), c.length > 0.0f ? holder : nullptr);
    EXPECT_EQ(pose().grenade_node.get(), c.length > 0.0f ? nullptr : holder);
    EXPECT_EQ(pose().hip_hold.has_value(), c.length > 0.0f);
  }
}

TEST_F(PlayerBodyTest, TheViewModeFollowsTheCameraDistance) {
  struct Case {
    float distance;
    bool dying;
    bool shadows;
    bool first_person;
    float back;  // the push-back looking level, standing
  };
  const Case cases[] = {
      {0.3f, false, true, true, 0.12f},  {0.6f, false, true, false, 0.06f},
      {1.0f, false, true, false, 0.0f},  {0.3f, false, false, true, 0.12f},
      {1.0f, false, false, false, 0.0f}, {0.3f, true, true, false, 0.0f},
  };
  for (const Case& c : cases) {
    if (c.dying && !p->is_dead) p->take_damage(1000.0f);
    body->set_shadows_enabled(c.shadows);
    watch_from(c.distance);
    world.step();
    EXPECT_EQ(body->is_first_person(), c.first_person) << c.distance;
    // The body stands behind the feet by the push-back, facing the player's yaw.
    const Transform3D at = body->get_global_transform();
    const Vector3 behind = p->get_visual_feet() - at.origin;
    if (!c.dying) {
      EXPECT_NEAR(glm::length(behind), c.back, 2e-3f) << c.distance;
    }
    const eng::ShadowCasting cast = c.shadows ? eng::ShadowCasting::On : eng::ShadowCasting::Off;
    const eng::Skeleton3D* sk = body->get_model()->find_child_of_type<eng::Skeleton3D>();
    for (eng::MeshInstance3D* m : body->get_model()->find_children_of_type<eng::MeshInstance3D>()) {
      if (in_holder(m)) {
        EXPECT_EQ(m->cast_shadow, c.first_person ? eng::ShadowCasting::ShadowsOnly : cast)
            << m->get_name();
        continue;
      }
      if (m->get_name().ends_with("Shadow")) {
        EXPECT_EQ(m->is_visible(), c.first_person && c.shadows) << c.distance;
        continue;
      }
      EXPECT_EQ(m->cast_shadow, c.first_person ? eng::ShadowCasting::Off : cast) << m->get_name();
      // The first-person skin collapses the head, neck, shoulders, eyes, arms and hands.
      const auto* skin = static_cast<const eng::Skin*>(m->skin.get());
      ASSERT_NE(skin, nullptr);
      for (int i = 0; i < skin->get_bind_count(); ++i) {
        const std::string_view name =
            FighterPose::_short_name(sk->get_bone_name(skin->get_bind_bone(i)));
        const bool upper = name.starts_with("Head") || name.starts_with("Neck") ||
                           name.ends_with("Shoulder") || name.ends_with("Eye") ||
                           name.find("Arm") != std::string_view::npos ||
                           name.find("Hand") != std::string_view::npos;
        const float scale = eng::get_scale(skin->get_bind_pose(i).basis).x;
        EXPECT_NEAR(scale, c.first_person && upper ? 0.001f : 1.0f,
                    c.first_person && upper ? 1e-6f : 1e-3f)
            << name;
      }
    }
  }
}

TEST_F(PlayerBodyTest, ThePushBackGrowsLookingDown) {
  world.mouse_motion({0.0f, 2000.0f});  // far down: the pitch stops at its limit
  world.run(0.5);
  ASSERT_LT(p->get_view_pitch(), -80.0f * kDeg);
  watch_from(0.0f);
  world.step();
  ASSERT_TRUE(body->is_first_person());
  EXPECT_NEAR(glm::length(p->get_visual_feet() - body->get_global_position()), 0.28f, 2e-3f);
}

// Two set-ups, one shot of a weapon that is not in hand: no kick, no flash.
TEST_F(PlayerBodyTest, ASecondSetupLeavesNoStaleShotHandler) {
  watch_from(3.0f);
  world.step();
  // The slots' order changes between the set-ups: slot 0's old handler would now stand for
  // the weapon in slot 1.
  std::swap(p->weapons->weapons[0], p->weapons->weapons[1]);
  body->setup(*p, p->weapons.get());
  ASSERT_EQ(body->get_held_index(), p->weapons->held);
  world.run(0.5);
  ASSERT_EQ(Access::kick(pose()), 0.0f);
  ASSERT_EQ(p->weapons->held, 0);
  ASSERT_EQ(pose().stance, "pistol");
  weapon(0).fired.emit();  // the rifle, now in slot 1
  EXPECT_EQ(Access::kick(pose()), 0.0f);
  EXPECT_FALSE(body->get_flash()->is_visible());
  weapon(1).fired.emit();  // the pistol, in hand
  EXPECT_EQ(Access::kick(pose()), 1.0f);
  EXPECT_TRUE(body->get_flash()->is_visible());
  // The flash stands just beyond the held copy's muzzle.
  const eng::Node3D* holder = body->get_holder(p->weapons->held);
  const Vector3 tip = holder->get_global_transform().xform(PlayerBody::_muzzle_point(*holder) +
                                                           Vector3(0.0f, 0.0f, -0.06f));
  EXPECT_LT(glm::length(body->get_flash()->get_global_position() - tip), 1e-4f);
  world.run(0.1);
  EXPECT_FALSE(body->get_flash()->is_visible());
}

TEST_F(PlayerBodyTest, ShotsKickAndFlashOnlyWhenTheyShould) {
  struct Case {
    const char* name;
    bool first_person;
    bool dying;
    bool kick, flash;
  };
  for (const Case& c :
       {Case{"third person", false, false, true, true},
        Case{"first person", true, false, true, false}, Case{"dying", false, true, false, false}}) {
    if (c.dying) p->take_damage(1000.0f);
    watch_from(c.first_person ? 0.0f : 3.0f);
    world.run(0.3);
    const float kick_before = Access::kick(pose());
    weapon(0).fired.emit();
    EXPECT_EQ(Access::kick(pose()) > kick_before, c.kick) << c.name;
    EXPECT_EQ(body->get_flash()->is_visible(), c.flash) << c.name;
  }
}

TEST_F(PlayerBodyTest, OutfitsDressTheBodyAndItsShadowAndSkinsPaintTheGuns) {
  body->set_outfit(FighterOutfits::get_outfit("desert"));
  EXPECT_EQ(body->get_outfit(), FighterOutfits::get_outfit("desert"));
  int dressed = 0;
  for (eng::MeshInstance3D* m : body->get_model()->find_children_of_type<eng::MeshInstance3D>())
    if (m->skin) {
      EXPECT_TRUE(m->has_meta(FighterOutfits::META_FACTORY)) << m->get_name();
      ++dressed;
    }
  EXPECT_GE(dressed, 2);  // the body and its shadow copy
  const int before[4] = {weapon(0).skins_applied, weapon(1).skins_applied, weapon(2).skins_applied,
                         weapon(3).skins_applied};
  body->refresh_skins();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(weapon(i).skins_applied, before[i] + 1);
  EXPECT_EQ(weapon(3).skins_applied, before[3]);  // the grenade is never painted
}

TEST(PlayerBodyMuzzle, TheFrontTrianglesOrTheFrontFaceOfTheBounds) {
  eng::Node3D gun("Gun");
  auto* barrel = gun.add_child(std::make_unique<eng::MeshInstance3D>("Barrel"));
  barrel->set_mesh(eng::make_mesh(eng::box_arrays({0.04f, 0.04f, 0.5f})));
  barrel->set_position({0.01f, 0.05f, -0.25f});
  auto* grip = gun.add_child(std::make_unique<eng::MeshInstance3D>("Grip"));
  grip->set_mesh(eng::make_mesh(eng::box_arrays({0.03f, 0.12f, 0.05f})));
  // The barrel's front face: its four corners, whatever the triangles.
  EXPECT_TRUE(
      eng::is_equal_approx(PlayerBody::_muzzle_point(gun), Vector3(0.01f, 0.05f, -0.5f), 1e-5));

  // A point far ahead that no triangle uses: the bounds reach it, no corner is near it.
  eng::SurfaceArrays arrays = eng::box_arrays({0.04f, 0.04f, 0.04f});
  arrays.positions.push_back({0.0f, 0.2f, -2.0f});
  for (auto* v : {&arrays.normals}) v->push_back({0, 0, 1});
  if (!arrays.tangents.empty()) arrays.tangents.push_back({1, 0, 0, 1});
  if (!arrays.uvs.empty()) arrays.uvs.push_back({0, 0});
  auto* stray = gun.add_child(std::make_unique<eng::MeshInstance3D>("Stray"));
  stray->set_mesh(eng::make_mesh(std::move(arrays)));
  const eng::AABB box = DisplayModel::model_bounds(gun);
  ASSERT_NEAR(box.position.z, -2.0f, 1e-5f);
  EXPECT_TRUE(eng::is_equal_approx(PlayerBody::_muzzle_point(gun),
                                   Vector3(box.get_center().x, box.get_center().y, -2.0f), 1e-5));

  // The generated rifle: its muzzle on the barrel's axis at the front.
  std::unique_ptr<eng::Node3D> rifle = body_test::load_model("models/weapons/rifle_display.glb");
  const Vector3 muzzle = PlayerBody::_muzzle_point(*rifle);
  const eng::AABB rifle_box = DisplayModel::model_bounds(*rifle);
  EXPECT_LT(muzzle.z, rifle_box.position.z + 0.02f * rifle_box.size.z);
  EXPECT_NEAR(muzzle.x, 0.0f, 0.01f);
}

TEST_F(PlayerBodyTest, TheHoldsAreTheStancesOverTheLobbysGrips) {
  // Every hip and aimed hold of the three guns puts both hands on their grips within 1 cm.
  for (int slot : {0, 1, 2}) {
    p->weapons->force_select(slot);
    world.run(1.0);
    for (float aim : {0.0f, 1.0f}) {
      // The aim blend comes from the slots each frame; hold it by aiming.
      if (aim > 0.0f) world.button(eng::MouseButton::Right, true);
      world.run(0.6);
      ASSERT_NEAR(pose().aim, aim, 1e-3f);
      const eng::Skeleton3D& sk = *body->get_model()->find_child_of_type<eng::Skeleton3D>();
      const HoldRecord& hip = *pose().hip_hold;
      const Transform3D holder = body->get_holder(slot)->get_transform();
      EXPECT_LT(Access::hold_error(pose(), sk, true, hip.right, hip.right.point, holder), 0.01f)
          << slot << " aim " << aim;
      EXPECT_LT(Access::hold_error(pose(), sk, false, *hip.left, hip.left->point, holder), 0.01f)
          << slot << " aim " << aim;
      if (aim > 0.0f) world.button(eng::MouseButton::Right, false);
    }
  }
}

TEST_F(PlayerBodyTest, TheDeathFocusFollowsTheChestAndARespawnRestoresEverything) {
  watch_from(3.0f);
  world.step();
  p->take_damage(1000.0f, p->get_global_position() + Vector3(0.0f, 1.0f, -5.0f));
  EXPECT_TRUE(body->get_fall().is_dying());
  world.run(2.0);
  const Vector3 focus = body->get_death_focus();
  EXPECT_LT(focus.y, 0.6f);  // lying
  // The weapon fell and switching does nothing until the respawn.
  ASSERT_NE(body->get_fall().get_dropped(), nullptr);
  p->weapons->force_select(1);
  world.run(0.5);
  EXPECT_EQ(pose().stance, "rifle");
  p->respawn();
  world.run(1.0);
  EXPECT_FALSE(body->get_fall().is_dying());
  EXPECT_EQ(body->get_held_index(), p->weapons->held);
  EXPECT_EQ(pose().weapon.get(), body->get_holder(p->weapons->held));
  EXPECT_FALSE(body->get_holder(0)->is_set_as_top_level());
  EXPECT_EQ(pose().death_time, -1.0f);
  EXPECT_NEAR(eng::get_scale(body->get_model()->get_transform().basis).x, 1.65f / 1.615f, 1e-5f);
  EXPECT_TRUE(eng::is_equal_approx(body->get_model()->get_transform().origin, Vector3(0.0f)));
}

}  // namespace

namespace {

// A model without a skeleton: one warning, held copies built but never shown, no pose.
TEST(PlayerBodyWithoutASkeleton, WarnsOnceAndStaysIdle) {
  eng::LogCapture logs;
  PlayerWorld world;
  Player* p = world.spawn({-3, 0, 8}, 0.0f, [](Player& q) {
    add_weapons(q);
    auto* body = static_cast<PlayerBody*>(q.player_body.get());
    body->model_scene = eng::make_ref<eng::PackedScene>(
        "test/statue",
        [] {
          auto root = std::make_unique<eng::Node3D>("Statue");
          root->add_child(std::make_unique<eng::MeshInstance3D>("Stone"))
              ->set_mesh(eng::make_mesh(eng::box_arrays({0.5f, 1.8f, 0.3f})));
          return root;
        },
        eng::Dictionary());
  });
  auto* body = static_cast<PlayerBody*>(p->player_body.get());
  EXPECT_TRUE(logs.contains(eng::LogLevel::WARNING, "PlayerBody: в модели нет скелета."));
  EXPECT_EQ(body->get_pose(), nullptr);
  p->weapons->reset(0);
  p->set_body_shown(true);
  world.run(0.5);
  ASSERT_NE(body->get_holder(0), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(body->get_holder(i)->is_visible());
  p->take_damage(1000.0f);
  world.run(1.0);
  p->respawn();
  world.run(0.2);
  EXPECT_EQ(logs.count(eng::LogLevel::WARNING), 1u);
}

}  // namespace
