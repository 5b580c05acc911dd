// The player's full body on tarven, driven by key and mouse events: it walks, crouches, turns to
// third person, switches guns and aims with both hands on the grips; shot with its back to a
// wall it topples forward, away from the wall, and its rifle comes to rest on the floor, also
// after one long frame; the respawn stands it up armed.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/player_body.h"
#include "scripts/player_body_pose.h"
#include "scripts/tests/body_pose_access.h"

namespace {

using Access = PlayerBodyPoseTestAccess;
using eng::Key;
using eng::Transform3D;
using eng::Vector3;

class BodyOnTarven : public ::testing::Test {
 protected:
  void SetUp() override {
    body = static_cast<PlayerBody*>(p->player_body.get());
    ASSERT_NE(body, nullptr);
    p->set_body_shown(true);
    world.step();
  }
  PlayerBodyPose& pose() { return *body->get_pose(); }
  // Both hands hold the held gun's hip grips within a centimetre.
  void expect_hands_on_grips(const char* what) {
    const eng::Skeleton3D& sk = *body->get_model()->find_child_of_type<eng::Skeleton3D>();
    const HoldRecord& hip = *pose().hip_hold;
    const Transform3D holder = body->get_holder(body->get_held_index())->get_transform();
    EXPECT_LT(Access::hold_error(pose(), sk, true, hip.right, hip.right.point, holder), 0.01f)
        << what;
    EXPECT_LT(Access::hold_error(pose(), sk, false, *hip.left, hip.left->point, holder), 0.01f)
        << what;
  }
  eng::PhysicsSpace& space() { return *eng::get_physics_space(p); }
  // The floor's height under a point.
  float floor_at(const Vector3& at) {
    eng::RayQuery ray{
        .from = at + Vector3(0, 1.0f, 0), .to = at - Vector3(0, 3.0f, 0), .collision_mask = 1};
    const std::optional<eng::RayHit> hit = space().intersect_ray(ray);
    return hit ? hit->position.y : -100.0f;
  }
  // Stands the player 0.8 m from a wall near the start, facing away from it. The wall's
  // normal, or none.
  std::optional<Vector3> back_to_a_wall() {
    const Vector3 start = p->get_global_position();
    for (int i = 0; i < 16; ++i) {
      const float a = static_cast<float>(i) * static_cast<float>(eng::TAU) / 16.0f;
      const Vector3 dir(std::cos(a), 0.0f, std::sin(a));
      eng::RayQuery ray{.from = start + Vector3(0, 0.9f, 0),
                        .to = start + Vector3(0, 0.9f, 0) + dir * 25.0f,
                        .collision_mask = 1};
      const std::optional<eng::RayHit> hit = space().intersect_ray(ray);
      if (!hit || std::abs(hit->normal.y) > 0.1f) continue;
      const Vector3 n = glm::normalize(Vector3(hit->normal.x, 0.0f, hit->normal.z));
      const Vector3 spot = Vector3(hit->position.x, start.y, hit->position.z) + n * 0.8f;
      // Free ahead for the fall (2.5 m at both heights) and a tall wall behind.
      bool clear = true;
      for (float h : {0.35f, 0.9f, 1.6f}) {
        eng::RayQuery ahead{.from = spot + Vector3(0, h, 0),
                            .to = spot + Vector3(0, h, 0) + n * 2.5f,
                            .collision_mask = 1};
        clear = clear && !space().intersect_ray(ahead);
      }
      eng::RayQuery behind{.from = spot + Vector3(0, 0.35f, 0),
                           .to = spot + Vector3(0, 0.35f, 0) - n * 1.5f,
                           .collision_mask = 1};
      if (!clear || !space().intersect_ray(behind) || std::abs(floor_at(spot) - start.y) > 0.05f)
        continue;
      const float yaw = std::atan2(-n.x, -n.z);
      p->set_spawn(Transform3D(eng::basis_from_euler({0.0f, yaw, 0.0f}), spot));
      world.run(0.3);
      return n;
    }
    return std::nullopt;
  }

  TarvenPlayer t;
  Player* p = t.player;
  PlayerWorld& world = t.world;
  PlayerBody* body = nullptr;
};

TEST_F(BodyOnTarven, WalksCrouchesAndHoldsEachGunWithBothHandsInThirdPerson) {
  // First person: the camera is in the eyes.
  EXPECT_TRUE(body->is_first_person());
  world.tap(Key::V);
  world.run(0.6);
  EXPECT_FALSE(body->is_first_person());
  EXPECT_EQ(pose().stance, "rifle");
  expect_hands_on_grips("rifle standing");

  world.hold(Key::W);
  world.run(1.0);
  EXPECT_GT(Access::move(pose()), 0.99f);
  EXPECT_GT(Access::run(pose()), 0.5f);  // 5.5 m/s is a run
  // The body follows the player, its feet under the player's feet.
  EXPECT_LT(glm::length(body->get_global_position() - p->get_visual_feet()), 0.01f);
  world.release(Key::W);
  world.hold(Key::C);
  world.run(0.8);
  EXPECT_NEAR(pose().crouch, 1.0f, 1e-3f);
  expect_hands_on_grips("rifle crouched");
  world.release(Key::C);
  world.run(0.6);

  struct Switch {
    Key key;
    const char* stance;
  };
  for (const Switch& s :
       {Switch{Key::Num2, "pistol"}, Switch{Key::Num3, "shotgun"}, Switch{Key::Num1, "rifle"}}) {
    world.tap(s.key);
    world.run(1.0);
    EXPECT_EQ(pose().stance, s.stance);
    EXPECT_TRUE(body->get_holder(body->get_held_index())->is_visible()) << s.stance;
    expect_hands_on_grips(s.stance);
  }
  // Looking up with the mouse pitches the aim; aiming brings the gun to the shoulder.
  world.mouse_motion({0.0f, -200.0f});
  world.button(eng::MouseButton::Right, true);
  world.run(0.6);
  EXPECT_NEAR(pose().aim_pitch, p->get_view_pitch(), 1e-5f);
  EXPECT_GT(pose().aim_pitch, 0.3f);
  EXPECT_NEAR(pose().aim, 1.0f, 1e-3f);
  expect_hands_on_grips("rifle aimed up");
}

TEST_F(BodyOnTarven, ShotWithItsBackToAWallItToplesForwardAndTheRifleRestsOnTheFloor) {
  const std::optional<Vector3> away = back_to_a_wall();
  ASSERT_TRUE(away) << "a wall near the start of tarven";
  const Vector3 feet = p->get_global_position();
  const float floor = floor_at(feet);
  // The shot comes from the front.
  p->take_damage(1000.0f, feet + *away * 6.0f + Vector3(0, 1.5f, 0));
  ASSERT_TRUE(p->is_dead);
  const float chest_before = glm::dot(body->get_death_focus() - feet, *away);  // the chest then
  EXPECT_EQ(body->get_fall().get_fall_side(), 1);
  world.run(1.5);
  // Lying face down, away from the wall: the chest is well out from where it stood.
  EXPECT_GT(glm::dot(body->get_death_focus() - feet, *away), chest_before + 0.6f);
  EXPECT_LT(body->get_death_focus().y - floor, 0.5f);
  world.run(1.0);
  eng::Node3D* rifle = body->get_fall().get_dropped();
  ASSERT_NE(rifle, nullptr);
  EXPECT_TRUE(body->get_fall().is_settled());
  const Vector3 rest = rifle->get_global_position();
  EXPECT_NEAR(rest.y - floor_at(rest), 0.035f, 0.002f);

  p->respawn();
  world.run(0.5);
  EXPECT_FALSE(body->get_fall().is_dying());
  EXPECT_EQ(rifle->get_parent(), body->get_model());
  EXPECT_TRUE(rifle->is_visible());
  EXPECT_EQ(pose().weapon.get(), rifle);
  EXPECT_NEAR(glm::normalize(body->get_model()->get_global_transform().basis[1]).y, 1.0f, 1e-5f);
  world.tap(Key::V);
  world.run(0.6);
  expect_hands_on_grips("after the respawn");
}

TEST_F(BodyOnTarven, ADeathWithOneHalfSecondFrameStillLandsTheWeapon) {
  p->take_damage(1000.0f);
  world.run(0.25);
  ASSERT_NE(body->get_fall().get_dropped(), nullptr);
  world.step(0.5);
  world.run(1.0);
  eng::Node3D* rifle = body->get_fall().get_dropped();
  EXPECT_TRUE(body->get_fall().is_settled());
  const Vector3 rest = rifle->get_global_position();
  EXPECT_NEAR(rest.y - floor_at(rest), 0.035f, 0.002f);
}

}  // namespace
