/*
 * Places one NetPawn in a scene tree of its own and checks it from outside, by casting physics
 * rays at it and by reading its reference points. The pawn starts out unhittable; set_alive
 * switches its collision on and off, while set_crouched and set_hop move both the shapes and the
 * points, which have to agree. The last test feeds record() with timed positions and reads back
 * which of them the history keeps. Each test builds a fresh PawnWorld, so no state passes between
 * them.
 */
#include "scripts/net/net_pawn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/physics/physics_space.h"
#include "engine/scene3d/viewport.h"

namespace {

using eng::Vector3;

// A pawn in a world of its own, at (2, 0, 3).
struct PawnWorld {
  // The tree owns the pawn once add_child has taken the unique_ptr; the raw pointer below is valid
  // only as long as this tree lives.
  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  NetPawn* pawn = nullptr;

  PawnWorld() {
    pawn = tree.get_root()->add_child(std::make_unique<NetPawn>("Pawn4"));
    pawn->slot = 4;
    pawn->set_global_position({2.0f, 0.0f, 3.0f});
  }

  // What a horizontal ray along +x at `height` meets near the pawn (mask: fighters only).
  std::optional<eng::RayHit> ray_at(float height) const {
    return eng::get_physics_space(pawn)->intersect_ray({.from = {-5.0f, height, 3.0f},
                                                        .to = {9.0f, height, 3.0f},
                                                        .collision_mask = NetPawn::LAYER});
  }
};

TEST(NetPawn, IsHitOnlyWhileAliveAndTellsItsHeadByTheRaysShape) {
  PawnWorld w;
  EXPECT_FALSE(w.ray_at(1.0f)) << "made without a layer";
  EXPECT_EQ(w.pawn->get_collision_mask(), 0u);
  w.pawn->set_alive(true);
  const auto body = w.ray_at(1.0f);
  const auto head = w.ray_at(1.66f);
  ASSERT_TRUE(body && head);
  EXPECT_EQ(body->collider, w.pawn);
  EXPECT_NEAR(body->position.x, 2.0f - NetPawn::BODY_RADIUS, 1e-3f);
  EXPECT_FALSE(w.pawn->is_head_shape(body->shape));
  EXPECT_TRUE(w.pawn->is_head_shape(head->shape));
  EXPECT_NEAR(head->position.x, 2.0f - NetPawn::HEAD_RADIUS, 1e-3f);
  // Indices below zero, one past the last shape and far beyond it must answer false instead of
  // reaching into the shape list.
  for (const int index : {-1, w.pawn->get_shape_count_total(), 99})
    EXPECT_FALSE(w.pawn->is_head_shape(index)) << index;
  w.pawn->set_alive(false);
  EXPECT_FALSE(w.ray_at(1.0f)) << "the dead are never hit";
  w.pawn->set_alive(true);
  EXPECT_TRUE(w.ray_at(1.0f)) << "hittable again at the next spawn";
}

// The four heights are in world space with the hop already added: a crouched eye at 1.1 m becomes
// 1.4 m with a hop of 0.3.
struct PointsCase {
  bool crouched;
  float hop;
  float eye, chest, head, capsule_top;
};

TEST(NetPawn, ReferencePointsAndShapesFollowCrouchAndHop) {
  const PointsCase cases[] = {
      {false, 0.0f, 1.62f, 1.25f, 1.66f, 1.5f},
      {true, 0.0f, 1.1f, 0.85f, 1.18f, 1.05f},
      {false, 0.3f, 1.92f, 1.55f, 1.96f, 1.8f},
      {true, 0.3f, 1.4f, 1.15f, 1.48f, 1.35f},
  };
  for (const PointsCase& c : cases) {
    PawnWorld w;
    w.pawn->set_alive(true);
    w.pawn->set_crouched(c.crouched);
    w.pawn->set_hop(c.hop);
    SCOPED_TRACE(testing::Message() << "crouched " << c.crouched << " hop " << c.hop);
    const Vector3 base(2.0f, 0.0f, 3.0f);
    EXPECT_NEAR(w.pawn->feet_position().y, c.hop, 1e-5f);
    EXPECT_NEAR(w.pawn->eye_position().y, c.eye, 1e-5f);
    EXPECT_NEAR(w.pawn->chest_position().y, c.chest, 1e-5f);
    EXPECT_NEAR(w.pawn->head_position().y, c.head, 1e-5f);
    EXPECT_NEAR(w.pawn->head_position().x, base.x, 1e-5f);
    // The shapes themselves: the capsule's top and the sphere's centre, seen by rays.
    constexpr float ASIDE = 0.25f;  // off the axis, clear of the head sphere
    const auto down =
        eng::get_physics_space(w.pawn)->intersect_ray({.from = {2.0f, 5.0f, 3.0f + ASIDE},
                                                       .to = {2.0f, -1.0f, 3.0f + ASIDE},
                                                       .collision_mask = NetPawn::LAYER});
    ASSERT_TRUE(down);
    EXPECT_FALSE(w.pawn->is_head_shape(down->shape)) << "beside the head: the capsule";
    // The capsule ends in a half sphere, so a ray beside the axis lands below the top by r -
    // sqrt(r² - ASIDE²). This needs BODY_RADIUS to be larger than ASIDE.
    const float r = NetPawn::BODY_RADIUS;
    EXPECT_NEAR(down->position.y, c.capsule_top - (r - std::sqrt(r * r - ASIDE * ASIDE)), 5e-3f);
    const auto head = w.ray_at(c.head);
    ASSERT_TRUE(head);
    EXPECT_TRUE(w.pawn->is_head_shape(head->shape));
    // Only a ray through the sphere's centre meets it a full radius before the axis; a wrong head
    // height would move the hit closer to x = 2.
    EXPECT_NEAR(head->position.x, 2.0f - NetPawn::HEAD_RADIUS, 1e-3f) << "the sphere's centre";
    EXPECT_FALSE(w.ray_at(c.head + NetPawn::HEAD_RADIUS + 0.02f)) << "nothing above the head";
  }
}

TEST(NetPawn, KeepsSixTenthsOfASecondOfFeetButNeverFewerThanTwo) {
  PawnWorld w;
  EXPECT_EQ(w.pawn->recent_positions(), std::vector<Vector3>{Vector3(2.0f, 0.0f, 3.0f)})
      << "nothing recorded: the feet now";
  w.pawn->set_alive(true);
  // Sample i is taken at i * 0.035 s with x = i, so x tells which samples survive. The last is at
  // 1.05 s and the window reaches back to 0.45 s: sample 13 at 0.455 s stays, sample 12 at 0.42 s
  // goes, leaving 18.
  for (int i = 0; i <= 30; ++i) {
    w.pawn->set_global_position({static_cast<float>(i), 0.0f, 0.0f});
    w.pawn->record(i * 0.035);
  }
  const std::vector<Vector3> kept = w.pawn->recent_positions();
  ASSERT_EQ(kept.size(), 18u) << "1.05 s back to 0.45 s";
  EXPECT_EQ(kept.front().x, 13.0f);
  EXPECT_EQ(kept.back().x, 30.0f) << "oldest first";

  // Recording stops: a late sample drops all but the last two.
  w.pawn->record(5.0);
  EXPECT_EQ(w.pawn->recent_positions().size(), 2u);
  w.pawn->set_hop(0.5f);
  // The pair kept now is the samples of 5.0 and 9.0 s; only the later one was taken with the hop
  // set.
  w.pawn->record(9.0);
  const std::vector<Vector3> last = w.pawn->recent_positions();
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last.back().y, 0.5f) << "the feet with the hop";

  // The history is empty after this, so the current feet are returned. The hop of 0.5 is still in
  // force, which makes y 1.0 + 0.5.
  w.pawn->set_alive(false);
  w.pawn->set_alive(true);
  w.pawn->set_global_position({7.0f, 1.0f, 7.0f});
  EXPECT_EQ(w.pawn->recent_positions(), std::vector<Vector3>{Vector3(7.0f, 1.5f, 7.0f)})
      << "a respawn restarts the history";
}

}  // namespace
