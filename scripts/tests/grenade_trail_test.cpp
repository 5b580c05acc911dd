// The smoke trail: points by distance in flight and by time at rest, their rise and ageing,
// the ribbon's widths and opacities, the cap on points, and the trail's end after its source.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/viewport.h"
#include "scripts/grenade_trail.h"

namespace {

using eng::Vector3;

constexpr double FRAME = 1.0 / 60.0;

// The trail reads its source through get_smoke_point, so the tests move `point` directly and leave
// the node's own transform alone.
class TestSource : public eng::Node3D, public SmokeSource {
 public:
  using eng::Node3D::Node3D;
  Vector3 point{0.0f};
  Vector3 get_smoke_point() const override { return point; }
};

class TrailTest : public ::testing::Test {
 protected:
  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  eng::Node* scene = tree.set_current_scene(std::make_unique<eng::Node3D>("World"));
  eng::Camera3D* camera = nullptr;
  TestSource* source = scene->add_child(std::make_unique<TestSource>("Grenade"));
  eng::Weak<GrenadeTrail> trail;

  void SetUp() override {
    camera = scene->add_child(std::make_unique<eng::Camera3D>("Camera"));
    camera->set_position({0.0f, 1.0f, 6.0f});
  }

  // `before` runs ahead of add_child because the trail lays its first point as it enters the tree.
  // The fixed seed makes the random drift repeatable. `trail` is weak and turns null once the
  // trail frees itself; a second call aims it at the new trail while the earlier one stays in the
  // scene.
  GrenadeTrail* add_trail(const std::function<void(GrenadeTrail&)>& before = {}) {
    auto t = std::make_unique<GrenadeTrail>();
    t->source = source;
    t->get_random().set_seed(3);
    if (before) before(*t);
    trail = scene->add_child(std::move(t));
    return trail.get();
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tree.step(FRAME);
  }
  // Null means the trail is gone or its mesh has no surface. The pointer leads into the trail's
  // own mesh, so fetch it again after a step.
  const eng::SurfaceArrays* ribbon() const {
    const GrenadeTrail* t = trail.get();
    if (t == nullptr || t->get_mesh()->get_surface_count() == 0) return nullptr;
    return &t->get_mesh()->surface_get_arrays(0);
  }
};

TEST_F(TrailTest, StandsAtTheWorldOriginInTheGrenadesGroupWithItsTint) {
  auto* parent = scene->add_child(std::make_unique<eng::Node3D>("Moved"));
  parent->set_position({5.0f, 2.0f, 1.0f});
  auto t = std::make_unique<GrenadeTrail>();
  t->source = source;
  t->color = eng::Color(0.5f, 0.6f, 0.7f);
  GrenadeTrail* placed = parent->add_child(std::move(t));
  // The parent stands at (5, 2, 1), yet the trail must sit at the origin: its points are world
  // positions, and an inherited offset would draw the smoke away from the grenade.
  EXPECT_TRUE(placed->get_global_transform().is_equal_approx(eng::Transform3D()));
  EXPECT_FALSE(placed->is_physics_interpolated());
  EXPECT_EQ(placed->cast_shadow, eng::ShadowCasting::Off);
  EXPECT_TRUE(placed->is_in_group("grenades"));
  EXPECT_EQ(placed->get_point_count(), 1) << "the first point at the source";
  EXPECT_EQ(std::get<eng::Color>(placed->get_material()->get_shader_parameter("tint")),
            eng::Color(0.5f, 0.6f, 0.7f));
  EXPECT_EQ(placed->get_material()->shader, GrenadeTrail::shader()) << "one shader for all";
}

TEST_F(TrailTest, InFlightAPointEveryFrameThatRisesAndAges) {
  add_trail();
  for (int i = 0; i < 60; ++i) {
    source->point += Vector3(0.2f, 0.0f, 0.0f);  // 12 m/s
    step();
  }
  // A second of flight: 0.85 s of points, one per frame.
  EXPECT_NEAR(trail->get_point_count(), 51, 1);
  // Expired points still count toward the path: 60 frames of 0.2 m make 12 m, while the 51 or so
  // living points span about 10 m.
  EXPECT_NEAR(trail->get_path_length(), 12.0f, 0.01f);
  for (const Vector3& v : trail->get_velocities()) {
    // The rise is 0.16 m/s scaled by 0.7 to 1.2, give or take 0.3 of the 0.05 m/s drift, so it
    // lies between 0.097 and 0.207 m/s.
    EXPECT_GE(v.y, 0.16f * 0.7f - 0.3f * 0.05f - 1e-6f);
    EXPECT_LE(v.y, 0.16f * 1.2f + 0.3f * 0.05f + 1e-6f);
    EXPECT_LE(std::abs(v.x), 0.05f + 1e-6f);
    EXPECT_LE(std::abs(v.z), 0.05f + 1e-6f);
  }
  for (const float age : trail->get_ages()) EXPECT_LT(age, 0.85f);

  // The ribbon: two vertices a point (the head is the newest point), widening with age.
  const eng::SurfaceArrays* r = ribbon();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->vertex_count(), 2u * trail->get_point_count());
  const std::size_t n = r->vertex_count();
  EXPECT_NEAR(glm::distance(r->positions[n - 1], r->positions[n - 2]), 0.016f, 1e-4f);
  EXPECT_NEAR(r->colors[n - 1].a, 0.45f, 1e-4f) << "a new point, its path faded in";
  EXPECT_GT(glm::distance(r->positions[0], r->positions[1]), 0.06f) << "an old point is wide";
  EXPECT_LE(glm::distance(r->positions[0], r->positions[1]), 0.075f + 1e-4f);
  // Opacity falls as (1 - age / 0.85) to the power 1.6. A point 50 frames old has about 2 % of its
  // life left, which gives roughly 0.002 of the full 0.45.
  EXPECT_LT(r->colors[0].a, 0.45f * 0.01f) << "and faded";
  EXPECT_EQ(r->uvs[0].x, 0.0f);
  EXPECT_EQ(r->uvs[1].x, 1.0f);
  EXPECT_NEAR(r->uvs[n - 1].y, trail->get_path_length(), 1e-4f) << "along: the path length";

  // Slower than the spacing, the head follows the newest point: transparent, and the newest
  // point at 60 % of its opacity.
  source->point += Vector3(0.01f, 0.0f, 0.0f);
  // One frame of 1 cm is short of both the spacing and the smouldering interval, so no point is
  // laid and the head becomes an extra pair of vertices.
  step();
  r = ribbon();
  ASSERT_EQ(r->vertex_count(), 2u * (trail->get_point_count() + 1));
  const std::size_t m = r->vertex_count();
  EXPECT_FLOAT_EQ(r->colors[m - 1].a, 0.0f) << "the head";
  // The last two vertices are the head, so m - 3 belongs to the newest point. One frame old, it
  // has 0.45 × 0.969 × 0.6, about 0.26.
  EXPECT_NEAR(r->colors[m - 3].a,
              0.45f * std::pow(1.0f - trail->get_ages().back() / 0.85f, 1.6f) * 0.6f, 1e-4f);
}

TEST_F(TrailTest, SmokeFadesInOverTheFirstMetresOfPath) {
  add_trail();
  source->point += Vector3(0.05f, 0.0f, 0.0f);
  step();
  const eng::SurfaceArrays* r = ribbon();
  ASSERT_NE(r, nullptr);
  for (std::size_t i = 0; i + 2 < r->vertex_count(); ++i)
    EXPECT_LT(r->colors[i].a, 0.45f * 0.01f) << "within 5 cm of the throw";
}

TEST_F(TrailTest, AtRestAThinColumnOfAboutSeventeenPoints) {
  source->point = {1.0f, 0.03f, 0.0f};
  add_trail();
  // Two seconds outlast the 0.85 s life, so the count has settled: a point about every 0.05 s
  // leaves 17 alive.
  step(120);
  EXPECT_NEAR(trail->get_point_count(), 17, 1);
  for (std::size_t i = 0; i < trail->get_positions().size(); ++i) {
    const float age = trail->get_ages()[i];
    const Vector3& p = trail->get_positions()[i];
    EXPECT_GE(p.y - 0.03f, age * (0.112f - 0.015f) - 1e-4f);
    EXPECT_LE(p.y - 0.03f, age * (0.192f + 0.015f) + 1e-4f);
    EXPECT_LE(glm::distance(eng::Vector2(p.x, p.z), eng::Vector2(1.0f, 0.0f)), age * 0.071f + 1e-4f)
        << "a thin column";
  }
}

TEST_F(TrailTest, AfterTheSourceGoesTheSmokeRisesFadesAndTheTrailFreesItself) {
  add_trail();
  for (int i = 0; i < 30; ++i) {
    source->point += Vector3(0.0f, 0.0f, -0.2f);
    step();
  }
  const int before = trail->get_point_count();
  const float newest_y = trail->get_positions().back().y;
  source->queue_free();
  step();
  // The oldest of the 31 points is about 0.52 s old here, still inside its 0.85 s life.
  EXPECT_EQ(trail->get_point_count(), before) << "no new point, none expired yet";
  EXPECT_GT(trail->get_positions().back().y, newest_y) << "it rises";
  // Starts at 1 for the step already taken; the limit of 120 keeps a trail that fails to free
  // itself from hanging the test.
  int frames = 1;
  while (trail.get() != nullptr && frames < 120) {
    step();
    ++frames;
  }
  EXPECT_EQ(trail.get(), nullptr);
  EXPECT_LE(frames, static_cast<int>(0.85 / FRAME) + 2) << "within the points' life";
}

TEST_F(TrailTest, ATrailWhoseSourceIsAlreadyGoneFreesItselfInItsFirstFrame) {
  source->queue_free();
  step();
  auto t = std::make_unique<GrenadeTrail>();
  t->source = eng::Weak<eng::Node>();
  trail = scene->add_child(std::move(t));
  EXPECT_EQ(trail->get_point_count(), 0);
  step();
  EXPECT_EQ(trail.get(), nullptr);
}

TEST_F(TrailTest, WithoutACameraNothingIsDrawnButPointsAreStillAdded) {
  camera->queue_free();
  step();
  add_trail();
  for (int i = 0; i < 10; ++i) {
    source->point += Vector3(0.2f, 0.0f, 0.0f);
    step();
  }
  EXPECT_EQ(trail->get_point_count(), 11);
  EXPECT_EQ(ribbon(), nullptr);
}

TEST_F(TrailTest, KeepsAtMostItsPointsAndSpacesThemWhenSlow) {
  add_trail([](GrenadeTrail& t) {
    t.max_points = 20;
    t.life = 10.0f;
  });
  // Forty steps would leave 41 points, and a 10 s life expires none of them, so the cap alone
  // brings the count to 20.
  for (int i = 0; i < 40; ++i) {
    source->point += Vector3(0.1f, 0.0f, 0.0f);
    step();
  }
  EXPECT_EQ(trail->get_point_count(), 20);

  // 1 cm per frame: a point every fourth frame (0.04 m apart), sooner only when smouldering.
  add_trail([](GrenadeTrail& t) { t.smolder_interval = 1.0f; });
  for (int i = 0; i < 40; ++i) {
    source->point += Vector3(0.01f, 0.0f, 0.0f);
    step();
  }
  EXPECT_NEAR(trail->get_point_count(), 1 + 40 / 4, 1);
}

}  // namespace
