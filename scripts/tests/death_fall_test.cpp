// DeathFall in a small walled yard: the side a body falls to, the topple and its rebound, the
// dropped weapon's flight, landing and rest, and the reset.

#include "scripts/death_fall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/random.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/viewport.h"
#include "scripts/player_body_pose.h"
#include "scripts/tests/body_fixture.h"

namespace {

using body_test::kDeg;
using body_test::kFrame;
using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

// A floor at height 0 and walls on demand; a body standing at the origin facing +Z (its
// forward), its model scaled by 1.02, holding a weapon node.
class Yard {
 public:
  Yard() : tree_(std::make_unique<eng::Viewport>()) {
    add_box({0.0f, -0.1f, 0.0f}, {40.0f, 0.2f, 40.0f});
    body_ = tree_.get_root()->add_child(std::make_unique<eng::Node3D>("Body"));
    model_ = body_->add_child(std::make_unique<eng::Node3D>("Model"));
    model_->set_scale(Vector3(kScale));
    holder_ = model_->add_child(std::make_unique<eng::Node3D>("Held"));
    holder_->set_position({-0.13f, 1.2f, 0.36f});
  }

  static constexpr float kScale = 1.02f;

  eng::StaticBody3D* add_box(const Vector3& centre, const Vector3& size, uint32_t layer = 1) {
    auto* wall = tree_.get_root()->add_child(std::make_unique<eng::StaticBody3D>("Wall"));
    wall->set_collision_layer(layer);
    wall->set_position(centre);
    auto* shape = wall->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
    return wall;
  }
  // A wall across the body's forward (+1) or back (-1), `distance` away, `height` tall.
  void wall(float side, float distance = 1.2f, float height = 2.5f, float bottom = 0.0f) {
    add_box({0.0f, bottom + height / 2.0f, side * distance}, {4.0f, height, 0.2f});
  }

  eng::Node3D& body() { return *body_; }
  eng::Node3D& model() { return *model_; }
  eng::Node3D& holder() { return *holder_; }
  DeathFall::Parts parts(PlayerBodyPose* pose = nullptr) {
    return {*body_, *model_, kScale, pose, holder_};
  }
  // Runs the fall for `seconds` in frames of `step`.
  void run(DeathFall& fall, double seconds, double step = kFrame, PlayerBodyPose* pose = nullptr) {
    for (double t = 0.0; t < seconds - 1e-9; t += step) {
      tree_.step(step);
      fall.update(step, parts(pose));
    }
  }

 private:
  eng::SceneTree tree_;
  eng::Node3D* body_ = nullptr;
  eng::Node3D* model_ = nullptr;
  eng::Node3D* holder_ = nullptr;
};

TEST(DeathFall, TheSideFollowsTheShotAndTheRoom) {
  enum Walls { NONE, BEHIND, AHEAD, BOTH, LOW_BEHIND, HIGH_BEAM_BEHIND };
  struct Case {
    const char* name;
    std::optional<Vector3> from;  // where the killing shot came from
    Walls walls;
    int side;
  };
  const Vector3 behind(0.3f, 1.5f, -6.0f), front(0.0f, 1.5f, 6.0f), side(6.0f, 1.5f, 0.5f);
  const Case cases[] = {
      {"from behind, open", behind, NONE, 1},
      {"from behind, wall behind", behind, BEHIND, 1},
      {"from behind, wall ahead", behind, AHEAD, -1},
      {"from behind, walled in", behind, BOTH, 0},
      {"from the front, open", front, NONE, -1},
      {"from the front, back to a wall", front, BEHIND, 1},
      {"from the front, wall ahead", front, AHEAD, -1},
      {"from the front, walled in", front, BOTH, 0},
      {"from the side, open", side, NONE, -1},
      {"from the side, back to a wall", side, BEHIND, 1},
      {"from the side, walled in", side, BOTH, 0},
      {"unknown, open", std::nullopt, NONE, -1},
      {"unknown, back to a wall", std::nullopt, BEHIND, 1},
      {"unknown, walled in", std::nullopt, BOTH, 0},
      {"from the front, low wall behind", front, LOW_BEHIND, 1},
      {"from the front, beam above the rays", front, HIGH_BEAM_BEHIND, -1},
  };
  for (const Case& c : cases) {
    Yard yard;
    if (c.walls == BEHIND || c.walls == BOTH) yard.wall(-1.0f);
    if (c.walls == AHEAD || c.walls == BOTH) yard.wall(1.0f);
    if (c.walls == LOW_BEHIND) yard.wall(-1.0f, 1.8f, 0.5f);
    if (c.walls == HIGH_BEAM_BEHIND) yard.wall(-1.0f, 1.0f, 0.5f, 1.2f);
    DeathFall fall;
    EXPECT_EQ(fall.choose_side(yard.body(), c.from), c.side) << c.name;
  }
}

TEST(DeathFall, TheSideTurnsWithTheBodyAndIgnoresExcludedColliders) {
  Yard yard;
  // Turned a quarter: its forward is +X; a wall on -X is behind it.
  yard.body().set_rotation({0.0f, static_cast<float>(eng::PI / 2), 0.0f});
  yard.add_box({-1.0f, 1.0f, 0.0f}, {0.2f, 2.0f, 4.0f});
  DeathFall fall;
  EXPECT_EQ(fall.choose_side(yard.body(), Vector3(5.0f, 1.5f, 0.0f)), 1);
  // The fighter's own collider ahead of it is not seen.
  eng::StaticBody3D* own = yard.add_box({0.5f, 1.0f, 0.0f}, {0.2f, 2.0f, 0.2f});
  EXPECT_EQ(fall.choose_side(yard.body(), Vector3(5.0f, 1.5f, 0.0f)), 0);
  fall.exclude = {own->get_rid()};
  EXPECT_EQ(fall.choose_side(yard.body(), Vector3(5.0f, 1.5f, 0.0f)), 1);
  // Outside a tree there is always room.
  eng::Node3D loose;
  EXPECT_EQ(fall.choose_side(loose, std::nullopt), -1);
}

TEST(DeathFall, TheToppleReachesTheFloorRebouncesAndLies) {
  for (int side : {1, -1}) {
    Yard yard;
    yard.wall(static_cast<float>(-side));  // leaves only the wanted side free
    DeathFall fall;
    PlayerBodyPose pose;
    fall.start(yard.body(), std::nullopt, &pose);
    ASSERT_EQ(fall.get_fall_side(), side);
    EXPECT_EQ(pose.death_time, 0.0f);
    EXPECT_EQ(pose.death_fall, static_cast<float>(side));
    struct Sample {
      double t;
      float angle_deg;
      float tolerance;
    };
    // Upright until 0.22 s, 88 degrees at 1.0 s, a rebound of about 6 degrees, back by 1.3 s.
    const Sample samples[] = {{0.2, 0.0f, 1e-4f}, {0.61, 88.0f * 0.25f, 0.2f},
                              {1.0, 88.0f, 0.3f}, {1.15, 82.4f, 0.3f},
                              {1.3, 88.0f, 0.1f}, {2.0, 88.0f, 1e-3f}};
    constexpr double kStep = 0.01;
    double t = 0.0;
    float lowest = 90.0f;
    for (const Sample& s : samples) {
      while (t < s.t - 1e-9) {
        yard.run(fall, kStep, kStep, &pose);
        t += kStep;
        if (t > 1.0) lowest = std::min(lowest, fall.get_angle() / kDeg);
      }
      EXPECT_NEAR(fall.get_angle() / kDeg, s.angle_deg, s.tolerance) << side << " at " << s.t;
      EXPECT_NEAR(pose.death_lie, fall.get_angle() / (88.0f * kDeg), 1e-5f);
    }
    EXPECT_NEAR(lowest, 82.0f, 0.7f);
    EXPECT_NEAR(pose.death_time, 2.0f, 0.02f);
    // The model lies along its fall: its up axis points along the body's forward times the side,
    // and a body on its back is raised 0.1 m.
    const Transform3D m = yard.model().get_transform();
    EXPECT_NEAR(eng::get_scale(m.basis).x, Yard::kScale, 1e-5f);
    const Vector3 up = glm::normalize(m.basis[1]);
    EXPECT_GT(up.z * static_cast<float>(side), std::cos(3.0f * kDeg));
    const Vector3 pivot = side > 0 ? Vector3(0, 0, 0.14f) : Vector3(0, 0.1f, -0.1f);
    const Vector3 pivot_in_model = side > 0 ? Vector3(0, 0, 0.14f) : Vector3(0, 0, -0.1f);
    EXPECT_LT(glm::length(m.xform(pivot_in_model / Yard::kScale) - pivot), 1e-4f);
  }
}

TEST(DeathFall, AWalledInBodyCrumplesInPlace) {
  Yard yard;
  yard.wall(1.0f);
  yard.wall(-1.0f);
  DeathFall fall;
  fall.start(yard.body(), std::nullopt);
  yard.run(fall, 1.5);
  EXPECT_EQ(fall.get_fall_side(), 0);
  EXPECT_EQ(fall.get_lie(), 0.0f);
  EXPECT_TRUE(yard.model().get_transform().is_equal_approx(
      Transform3D(eng::basis_from_scale(Vector3(Yard::kScale)), Vector3(0.0f))));
}

TEST(DeathFall, TheWeaponGoesOnlyFromAShownHolderAndFliesToTheRuleSide) {
  struct Case {
    const char* name;
    DeathFall::DropBase base;
    int side;       // the fall side
    float along_z;  // the sign of the drop's heading along the body's +Z
  };
  for (const Case& c : {Case{"player, forward fall", DeathFall::DropBase::BEHIND, 1, 1.0f},
                        Case{"player, backward fall", DeathFall::DropBase::BEHIND, -1, -1.0f},
                        Case{"player, crumpling", DeathFall::DropBase::BEHIND, 0, -1.0f},
                        Case{"mercenary, forward fall", DeathFall::DropBase::FACING, 1, -1.0f},
                        Case{"mercenary, backward fall", DeathFall::DropBase::FACING, -1, 1.0f},
                        Case{"mercenary, crumpling", DeathFall::DropBase::FACING, 0, 1.0f}}) {
    Yard yard;
    if (c.side >= 0) yard.wall(-1.0f, 1.5f);
    if (c.side <= 0) yard.wall(1.0f, 1.5f);
    eng::RandomNumberGenerator rng(7);
    DeathFall fall(&rng);
    fall.drop_base = c.base;
    PlayerBodyPose pose;
    pose.weapon = &yard.holder();
    yard.holder().hide();
    fall.start(yard.body(), std::nullopt, &pose);
    ASSERT_EQ(fall.get_fall_side(), c.side) << c.name;
    yard.run(fall, 0.3, kFrame, &pose);
    EXPECT_EQ(fall.get_dropped(), nullptr) << c.name;  // hidden: the hand is empty
    EXPECT_FALSE(pose.weapon_dropped);
    yard.holder().show();  // shown later: dropped then
    const Vector3 at_drop = yard.holder().get_global_position();
    yard.run(fall, kFrame, kFrame, &pose);
    ASSERT_EQ(fall.get_dropped(), &yard.holder()) << c.name;
    EXPECT_TRUE(pose.weapon_dropped);
    EXPECT_EQ(pose.weapon.get(), nullptr);
    EXPECT_TRUE(yard.holder().is_set_as_top_level());
    yard.run(fall, 0.15, kFrame, &pose);
    const Vector3 flown = yard.holder().get_global_position() - at_drop;
    EXPECT_GT(flown.z * c.along_z, 0.1f) << c.name;
  }
}

TEST(DeathFall, TheDroppedWeaponLandsAndLiesOnItsSide) {
  struct Case {
    const char* name;
    double frame;  // seconds per frame after the drop
    float floor;   // height of the floor under it
  };
  for (const Case& c :
       {Case{"at 60 frames a second", kFrame, 0.0f}, Case{"one half-second frame", 0.5, 0.0f},
        Case{"onto a raised floor", kFrame, 0.3f}}) {
    Yard yard;
    if (c.floor > 0.0f) yard.add_box({0.0f, c.floor - 0.1f, 0.0f}, {10.0f, 0.2f, 10.0f});
    yard.wall(1.0f);  // falls backward, the weapon follows it
    yard.holder().set_rotation({0.2f, 0.3f, 0.1f});
    eng::RandomNumberGenerator rng(3);
    DeathFall fall(&rng);
    fall.start(yard.body(), std::nullopt);
    yard.run(fall, 0.21);
    ASSERT_NE(fall.get_dropped(), nullptr) << c.name;
    yard.run(fall, c.frame, c.frame);  // the long frame, if any
    yard.run(fall, 2.0);
    EXPECT_TRUE(fall.is_settled()) << c.name;
    const Transform3D rest = yard.holder().get_global_transform();
    // Within the physics ray's tolerance against a box (a few tenths of a millimetre).
    EXPECT_NEAR(rest.origin.y, c.floor + 0.035f, 1e-3f) << c.name;
    // On its side: the holder's x axis along the floor's normal, its barrel level.
    EXPECT_GT(std::abs(glm::normalize(rest.basis[0]).y), 0.9999f) << c.name;
    EXPECT_NEAR(rest.basis[2].y, 0.0f, 1e-4f) << c.name;
    EXPECT_NEAR(eng::get_scale(rest.basis).x, Yard::kScale, 1e-4f);
  }
}

TEST(DeathFall, ResetStandsTheBodyUpArmedAndASecondStartChangesNothing) {
  Yard yard;
  DeathFall fall;
  PlayerBodyPose pose;
  pose.weapon = &yard.holder();
  fall.start(yard.body(), std::nullopt, &pose);
  yard.run(fall, 0.5, kFrame, &pose);
  fall.start(yard.body(), Vector3(0.0f, 1.0f, -5.0f), &pose);  // ignored: already dying
  EXPECT_EQ(fall.get_fall_side(), -1);
  EXPECT_NEAR(fall.get_death_time(), 0.5f, 1e-4f);
  yard.run(fall, 1.5, kFrame, &pose);
  ASSERT_NE(fall.get_dropped(), nullptr);

  fall.reset(yard.parts(&pose));
  EXPECT_FALSE(fall.is_dying());
  EXPECT_EQ(fall.get_dropped(), nullptr);
  EXPECT_FALSE(yard.holder().is_set_as_top_level());
  EXPECT_TRUE(yard.holder().get_transform().is_equal_approx(Transform3D()));
  EXPECT_EQ(yard.holder().get_parent(), &yard.model());
  EXPECT_EQ(pose.death_time, -1.0f);
  EXPECT_EQ(pose.death_lie, 0.0f);
  EXPECT_FALSE(pose.weapon_dropped);
  EXPECT_TRUE(yard.model().get_transform().is_equal_approx(
      Transform3D(eng::basis_from_scale(Vector3(Yard::kScale)), Vector3(0.0f))));
  // A new death falls and drops again.
  pose.weapon = &yard.holder();
  fall.start(yard.body(), std::nullopt, &pose);
  yard.run(fall, 0.25, kFrame, &pose);
  EXPECT_EQ(fall.get_dropped(), &yard.holder());
}

}  // namespace
