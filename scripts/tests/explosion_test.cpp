// The explosion effect from its scene: the ground test, the layers it builds, their timelines,
// the scorch's hold and fade, its lifetime, the class-wide cache; and the impact sparks' end.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/decal.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/particles_3d.h"
#include "engine/scene3d/viewport.h"
#include "scenes/scenes.h"
#include "scripts/explosion.h"
#include "scripts/impact_sparks.h"

namespace {

using eng::Vector3;

// Time moves in these fixed steps alone, so an effect's age is a whole number of frames: six steps
// make 0.1 s.
constexpr double FRAME = 1.0 / 60.0;

// Each test gets its own tree, world and static ground, bursts effects into it and steps time by
// hand. Nothing ages between two calls to tree.step, which is what lets the tests compare exact
// values.
class ExplosionTest : public ::testing::Test {
 protected:
  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  // This initialiser already calls tree, so tree has to stay declared above it: members are built
  // in declaration order. The tree owns the node and scene merely points at it.
  eng::Node* scene = tree.set_current_scene(std::make_unique<eng::Node3D>("World"));

  void SetUp() override {
    // Explosions keep materials in a class-wide cache. Clearing it before and after each test
    // stops a material made by one test from satisfying the checks of another.
    Explosion::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());
    // A floor 0.5 m thick with its top at y 0, and two ramps far away: 45° and 70°.
    add_box("Floor", {0.0f, -0.25f, 0.0f}, {40.0f, 0.5f, 40.0f});
    // The y of a tilted surface's normal is the cosine of its tilt: 0.71 at 45° and 0.34 at 70°.
    // The ground test below expects at least 0.5, so the ramps sit on either side of that limit.
    // Both stand far beyond the floor's edge at x 20.
    add_box("Gentle", {100.0f, 0.0f, 0.0f}, {6.0f, 0.2f, 6.0f}, 45.0f);
    add_box("Steep", {200.0f, 0.0f, 0.0f}, {6.0f, 0.2f, 6.0f}, 70.0f);
  }
  void TearDown() override { Explosion::reset_for_tests(); }

  void add_box(const char* name, const Vector3& at, const Vector3& size, float tilt = 0.0f) {
    auto* body = scene->add_child(std::make_unique<eng::StaticBody3D>(name));
    body->set_transform(
        eng::Transform3D(eng::basis_from_axis_angle(eng::VECTOR3_BACK, eng::deg_to_rad(tilt)), at));
    auto* shape = body->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
  }

  // Places one effect at a world position. The raw pointer is taken before ownership moves to the
  // scene and stays usable until the effect is freed. `before` runs while the node is still
  // outside the tree, so what it changes is in place when the effect builds its layers on
  // entering.
  Explosion* burst(const Vector3& at, const std::function<void(Explosion&)>& before = {}) {
    std::unique_ptr<eng::Node> node =
        eng::SceneRegistry::global().instantiate("scenes/effects/explosion");
    auto* e = dynamic_cast<Explosion*>(node.get());
    EXPECT_NE(e, nullptr);
    e->set_as_top_level(true);
    e->set_position(at);
    if (before) before(*e);
    return static_cast<Explosion*>(scene->add_child(std::move(node)));
  }

  // Frames until `seconds` have passed since now.
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest frame, where a bare cast could drop one to floating-point
    // error. For example 0.11 s is 6.6 frames and runs 7.
    const int n = static_cast<int>(seconds / FRAME + 0.5);
    for (int i = 0; i < n; ++i) tree.step(FRAME);
  }
};

TEST_F(ExplosionTest, OnOrJustAboveTheGroundItAddsRingDustAndScorch) {
  struct Case {
    const char* where;
    Vector3 at;
    bool ground;
  };
  // The heights bracket the reach of the ground test between 1.55 m and 2 m. Above the steep ramp
  // the surface is only about 0.7 m down, well within reach, so it is the tilt that rejects it.
  const Case cases[] = {
      {"1 m above the floor", {0.0f, 1.0f, 0.0f}, true},
      {"on the floor", {5.0f, 0.032f, 0.0f}, true},
      {"1.55 m above", {-5.0f, 1.55f, 0.0f}, true},
      {"2 m above", {0.0f, 2.0f, 5.0f}, false},
      {"over a 45° slope", {100.0f, 1.0f, 0.0f}, true},
      {"over a 70° slope", {200.0f, 1.0f, 0.0f}, false},
      {"in open air", {0.0f, 30.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Explosion* e = burst(c.at);
    EXPECT_TRUE(e->is_in_group("explosions"));
    EXPECT_EQ(e->is_on_ground(), c.ground);
    EXPECT_EQ(e->get_ring() != nullptr, c.ground);
    EXPECT_EQ(e->get_scorch() != nullptr, c.ground);
    EXPECT_EQ(e->has_node("Dust"), c.ground);
    // On the ground the effect has to outlive its scorch, which is gone at 18 s; without one it
    // ends at 4.5 s.
    EXPECT_DOUBLE_EQ(e->get_lifetime(), c.ground ? 18.5 : 4.5);
    // These seven layers don't depend on the ground, so they are expected in every case.
    for (const char* layer : {"Light", "Flash", "Fire", "Sparks", "Embers", "Smoke", "Wave"})
      EXPECT_TRUE(e->has_node(layer)) << layer;
    if (c.ground) {
      EXPECT_GE(e->get_ground_normal().y, 0.5f);
      // The ring lies on the ground: its up axis along the normal, 3 cm off it.
      const eng::Transform3D ring = e->get_ring()->get_global_transform();
      // The ring is scaled to its size, so its up axis is normalised before the comparison, and
      // the length of another axis then gives the scale, 6.5. The scorch below keeps its size in a
      // field, and its axis is compared as it is.
      EXPECT_NEAR(glm::dot(glm::normalize(ring.basis[1]), e->get_ground_normal()), 1.0f, 1e-5f);
      EXPECT_NEAR(glm::length(ring.basis[0]), 6.5f, 1e-4f);
      // Projecting the offset on the normal measures the height above the surface at any tilt,
      // where a difference in y would be right on level floor only.
      EXPECT_NEAR(glm::dot(ring.origin - e->get_ground_point(), e->get_ground_normal()), 0.03f,
                  1e-4f);
      const eng::Decal* scorch = e->get_scorch();
      ASSERT_NE(scorch, nullptr);
      EXPECT_EQ(scorch->cull_mask, 1u) << "world surfaces only";
      EXPECT_EQ(scorch->size, Vector3(4.6f, 1.0f, 4.6f));
      EXPECT_NEAR(glm::dot(scorch->get_global_transform().basis[1], e->get_ground_normal()), 1.0f,
                  1e-5f);
    }
    // Freed at once, so that the next case starts without this effect in the world.
    e->free();
  }
}

// No frame is stepped here, so these are the values the timelines give at age 0. With k = 1 and
// sin 0 = 0 the light is 16 × 0.9 = 14.4, and the flash starts at 4.2 × 0.35 = 1.47.
TEST_F(ExplosionTest, StartsAtNinetyPercentLightAndAThirdOfTheFlash) {
  Explosion* e = burst({0.0f, 1.0f, 0.0f});
  ASSERT_NE(e->get_light(), nullptr);
  EXPECT_NEAR(e->get_light()->light_energy, 16.0f * 0.9f, 1e-4f);
  EXPECT_NEAR(e->get_light()->omni_range, 15.0f, 1e-4f);
  EXPECT_TRUE(e->get_light()->shadow_enabled);
  EXPECT_NEAR(e->get_flash()->get_scale().x, 4.2f * 0.35f, 1e-4f);
  EXPECT_NEAR(e->get_wave()->get_scale().x, 0.4f, 1e-5f);
}

TEST_F(ExplosionTest, EachLayerPlaysItsTimelineAndIsRemovedAtItsEnd) {
  Explosion* e = burst({0.0f, 1.0f, 0.0f});
  // Reads a float from the material on the mesh's first surface. std::get throws if the parameter
  // is unset or holds another type, so a misspelt name fails the test.
  auto param = [](eng::MeshInstance3D* m, const char* name) {
    auto* material =
        dynamic_cast<eng::ShaderMaterial*>(m->get_mesh()->surface_get_material(0).get());
    return std::get<float>(material->get_shader_parameter(name));
  };
  auto flash_alpha = [&] {
    auto* m = dynamic_cast<eng::StandardMaterial3D*>(
        e->get_flash()->get_mesh()->surface_get_material(0).get());
    return m->albedo_color.a;
  };
  run(0.1);
  const double t = e->get_age();
  EXPECT_NEAR(t, 0.1, 1e-9);
  EXPECT_NEAR(e->get_flash()->get_scale().x, 4.2f, 1e-4f) << "fully grown at 0.1 s";
  // The flash fades over 0.2 s, so at 0.1 s a is 0.5 and its square is 0.25.
  EXPECT_NEAR(flash_alpha(), 0.25f, 1e-4f) << "a² at half its fade";
  // The wave lives 0.32 s, so p is 0.3125 here: its fade is 0.6875² ≈ 0.47 and its scale about
  // 4.41 on the way from 0.4 to 7.
  const float p = 0.1f / 0.32f;
  EXPECT_NEAR(param(e->get_wave(), "fade"), (1 - p) * (1 - p), 1e-4f);
  EXPECT_NEAR(e->get_wave()->get_scale().x, 0.4f + 6.6f * (1.0f - std::pow(1.0f - p, 2.5f)), 1e-4f);
  const float q = 0.1f / 0.55f;
  EXPECT_NEAR(param(e->get_ring(), "progress"), 1.0f - std::pow(1.0f - q, 2.2f), 1e-4f);
  EXPECT_NEAR(param(e->get_ring(), "fade"), 1.0f - q, 1e-4f);
  const float k = 1.0f - 0.1f / 0.55f;
  // The sine is a flicker of up to a tenth of the peak around 0.9, with its angle in radians. At
  // 0.1 s k is about 0.82, sin 9 about 0.41, and the energy about 10.1.
  EXPECT_NEAR(e->get_light()->light_energy, 16.0f * k * k * (0.9f + 0.1f * std::sin(90.0f * 0.1f)),
              1e-3f);
  EXPECT_NEAR(e->get_light()->omni_range, 15.0f * (0.75f + 0.25f * k), 1e-4f);

  // Each of these runs ends just past one layer's end: 0.2 s for the flash, 0.32 s for the wave,
  // 0.55 s for the light and the ring. The getters must turn null once their nodes are removed.
  run(0.11);  // 0.21 s
  EXPECT_EQ(e->get_flash(), nullptr);
  EXPECT_NE(e->get_wave(), nullptr);
  run(0.12);  // 0.33 s
  EXPECT_EQ(e->get_wave(), nullptr);
  EXPECT_NE(e->get_light(), nullptr);
  EXPECT_NE(e->get_ring(), nullptr);
  run(0.24);  // 0.57 s
  EXPECT_EQ(e->get_light(), nullptr);
  EXPECT_EQ(e->get_ring(), nullptr);
  EXPECT_FALSE(e->has_node("Light"));
  EXPECT_TRUE(e->has_node("Fire")) << "the emitters stay";
}

TEST_F(ExplosionTest, TheScorchHoldsTwelveSecondsFadesBySixAndTheEffectEndsAtEighteenAndAHalf) {
  // The effect frees itself during a step, so the test holds a weak reference, which then reads as
  // null where a raw pointer would dangle.
  eng::Weak<Explosion> e = burst({0.0f, 0.5f, 0.0f});
  struct Mark {
    double at;
    float opacity;
  };
  // After the 12 s hold the opacity is 1 − (t − 12) / 6, so 15 s gives 0.5 and 17.4 s gives 0.1.
  // All the marks fall on whole frames, which keeps rounding from adding up.
  const Mark marks[] = {{1.0, 1.0f}, {11.9, 1.0f}, {15.0, 0.5f}, {17.4, 0.1f}, {18.0, 0.0f}};
  double now = 0.0;
  for (const Mark& m : marks) {
    run(m.at - now);
    now = m.at;
    ASSERT_NE(e.get(), nullptr) << m.at;
    EXPECT_NEAR(e->get_scorch()->modulate.a, m.opacity, 0.002f) << m.at;
    EXPECT_NEAR(e->get_scorch()->emission_energy, 2.5f * std::exp(-1.1f * m.at), 1e-3f);
  }
  run(0.45);
  EXPECT_NE(e.get(), nullptr);
  run(0.1);
  EXPECT_EQ(e.get(), nullptr) << "gone at 18.5 s";

  eng::Weak<Explosion> air = burst({0.0f, 10.0f, 0.0f});
  run(4.45);
  EXPECT_NE(air.get(), nullptr);
  run(0.1);
  EXPECT_EQ(air.get(), nullptr) << "gone at 4.5 s";
}

TEST_F(ExplosionTest, ExplosionsShareTheirParticleMaterialsButEachFlashFadesOnItsOwn) {
  Explosion* a = burst({0.0f, 1.0f, 0.0f});
  // Three frames set the two effects apart in age; without them both flashes would show the same
  // alpha and the last checks would prove nothing.
  run(0.05);
  Explosion* b = burst({3.0f, 1.0f, 0.0f});
  for (const char* layer : {"Fire", "Sparks", "Embers", "Smoke", "Dust"}) {
    SCOPED_TRACE(layer);
    const auto* pa = a->get_node_as<eng::Particles3D>(layer);
    const auto* pb = b->get_node_as<eng::Particles3D>(layer);
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pa->draw_pass_1->surface_get_material(0), pb->draw_pass_1->surface_get_material(0));
    EXPECT_TRUE(pa->one_shot);
    EXPECT_EQ(pa->fixed_fps, 60);
  }
  for (const char* key : {"fire", "smoke", "dust"})
    EXPECT_NE(Explosion::cached_material(key), nullptr);
  const auto* smoke =
      dynamic_cast<const eng::StandardMaterial3D*>(Explosion::cached_material("smoke").get());
  EXPECT_EQ(smoke->shading_mode, eng::StandardMaterialSettings::ShadingMode::PerVertex);
  EXPECT_FLOAT_EQ(smoke->proximity_fade_distance, 0.6f);
  // The ring's progress and fade are parameters of its material, so two rings on one material
  // would move in step. The noise texture doesn't change with age and can be shared.
  EXPECT_EQ(a->get_ring()->get_mesh()->surface_get_material(0) ==
                b->get_ring()->get_mesh()->surface_get_material(0),
            false);
  const auto* ring = dynamic_cast<const eng::ShaderMaterial*>(
      a->get_ring()->get_mesh()->surface_get_material(0).get());
  EXPECT_EQ(std::get<eng::Ref<eng::Texture2D>>(ring->get_shader_parameter("noise_tex")),
            Explosion::noise_texture());
  EXPECT_EQ(Explosion::noise_texture()->get_size(), eng::Vector2i(128, 128));

  auto alpha = [](Explosion* e) {
    return dynamic_cast<eng::StandardMaterial3D*>(
               e->get_flash()->get_mesh()->surface_get_material(0).get())
        ->albedo_color.a;
  };
  EXPECT_NE(alpha(a), alpha(b));
  EXPECT_FLOAT_EQ(alpha(b), 1.0f);
  // At 0.05 s a quarter of the 0.2 s fade has passed, leaving 0.75² = 0.5625.
  EXPECT_NEAR(alpha(a), 0.75f * 0.75f, 1e-4f);
}

TEST_F(ExplosionTest, WithoutItsShadersOrScorchTextureThoseLayersAreLeftOut) {
  Explosion* e = burst({0.0f, 1.0f, 0.0f}, [](Explosion& x) {
    x.wave_shader = nullptr;
    x.ring_shader = nullptr;
    x.scorch_texture = nullptr;
    x.fire_texture = nullptr;
  });
  EXPECT_TRUE(e->is_on_ground());
  EXPECT_EQ(e->get_wave(), nullptr);
  EXPECT_EQ(e->get_ring(), nullptr);
  EXPECT_EQ(e->get_scorch(), nullptr);
  EXPECT_TRUE(e->has_node("Dust"));
  EXPECT_TRUE(e->has_node("Fire")) << "plain sprites";
  // The lifetime follows from the ground test and not from the scorch being there, so it stays at
  // 18.5 s.
  EXPECT_DOUBLE_EQ(e->get_lifetime(), 18.5);
  // Half a second of steps drives the timelines with the wave, ring and scorch absent; getting
  // through it is the check.
  run(0.5);
}

TEST_F(ExplosionTest, TheSceneCarriesEveryTextureAndBothShaders) {
  Explosion* e = burst({0.0f, 1.0f, 0.0f});
  EXPECT_TRUE(e->fire_texture && e->smoke_texture && e->spark_texture && e->glow_texture &&
              e->scorch_texture && e->embers_texture);
  ASSERT_TRUE(e->wave_shader && e->ring_shader);
  EXPECT_TRUE(e->wave_shader->has_mode("blend_add"));
  EXPECT_TRUE(e->ring_shader->has_mode("depth_draw_never"));
}

TEST_F(ExplosionTest, ImpactSparksFreeThemselvesAfterTwiceTheirLifeAndAHalfEvenWhilePaused) {
  std::unique_ptr<eng::Node> node =
      eng::SceneRegistry::global().instantiate("scenes/effects/impact_sparks");
  auto* sparks = dynamic_cast<ImpactSparks*>(node.get());
  ASSERT_NE(sparks, nullptr);
  // The end comes at twice the lifetime plus half a second, here 2 × 0.5 + 0.5 = 1.5 s. The runs
  // below stop at 1.45 s and 1.55 s to bracket it.
  sparks->lifetime = 0.5;
  eng::Weak<ImpactSparks> placed = static_cast<ImpactSparks*>(scene->add_child(std::move(node)));
  tree.step(FRAME);
  EXPECT_GT(placed->get_live_count(), 0) << "emits at once";
  tree.set_paused(true);
  // The frame stepped before the pause is taken off, so the total is 1.45 s. All of this time
  // passes in a paused tree, so a countdown that stopped with the game would leave the node alive
  // at the end.
  run(1.45 - FRAME);
  EXPECT_NE(placed.get(), nullptr);
  run(0.1);
  EXPECT_EQ(placed.get(), nullptr);
}

}  // namespace
