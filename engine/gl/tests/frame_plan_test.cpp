/*
 * Builds small scenes of boxes and lights, runs plan_frame on them and checks the lists it leaves
 * in the FramePlan: visible objects, shadow views with their casters, lights per object, and draw
 * order. The tests fill the fixture's frame_ through add() and light(), plan into plan_, then
 * compare against instance indices, which follow the order of the add() calls. Some tests edit
 * frame_ and plan again into the same plan_, so they also need each call to replace the earlier
 * results. No picture is drawn; only the plan's data is examined.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/gl/frame_plan.h"
#include "engine/scene3d/primitive_meshes.h"

namespace eng::gl {
namespace {

/// A camera at z = 10 looking down −z at boxes near the origin.
class PlanFixture : public testing::Test {
 protected:
  PlanFixture() {
    frame_.output_size = {320, 180};
    frame_.camera.transform = Transform3D().translated(Vector3(0, 0, 10));
    box_ = make_mesh(box_arrays());
  }

  // Returns the instance's index in frame_.instances, the number the expectations use; id is that
  // index plus one. The world box is computed here once, so a test that later changes a transform
  // must recompute it too. The overlay is kept as a raw pointer and must outlive the planning
  // call.
  size_t add(const Vector3& at, uint32_t layers = 1, ShadowCasting cast = ShadowCasting::On,
             const Material* overlay = nullptr) {
    RenderInstance inst;
    inst.mesh = box_.get();
    inst.transform = Transform3D().translated(at);
    inst.world_aabb = inst.transform.xform(box_->get_aabb());
    inst.layers = layers;
    inst.cast_shadow = cast;
    inst.overlay = overlay;
    inst.id = frame_.instances.size() + 1;
    frame_.instances.push_back(inst);
    return frame_.instances.size() - 1;
  }

  // The reference points into frame_.lights, so the next call may invalidate it through
  // reallocation: finish setting up one light before adding another. Since the light is aimed at
  // the origin, a directional light's position serves to pick its direction: {3, 10, 2} shines
  // along (−3, −10, −2).
  RenderLight& light(RenderLight::Type type, const Vector3& at, bool shadow) {
    RenderLight l;
    l.type = type;
    l.transform = Transform3D().translated(at).looking_at(Vector3(0, 0, 0));
    l.shadow = shadow;
    l.range = 20.0f;
    frame_.lights.push_back(l);
    return frame_.lights.back();
  }

  // Keeps the plan's own order, so comparing with a list checks the order of plan_.objects as well
  // as its contents.
  std::vector<uint32_t> drawn_instances() const {
    std::vector<uint32_t> out;
    for (const VisibleObject& o : plan_.objects) out.push_back(o.instance);
    return out;
  }

  // Each view owns a contiguous run of plan_.casters. The run is sorted because its order is not
  // under test, but duplicates stay visible. A caster's object is an index into frame_.instances,
  // unlike DrawItem::object, which indexes plan_.objects; shadow-only casters have no entry there.
  std::vector<uint32_t> casters_of(int view) const {
    std::vector<uint32_t> out;
    const ShadowView& v = plan_.shadow_views[view];
    for (uint32_t i = 0; i < v.caster_count; ++i)
      out.push_back(plan_.casters[v.first_caster + i].object);
    std::sort(out.begin(), out.end());
    return out;
  }

  RenderFrame frame_;
  // Owns the mesh that instances point to by raw pointer.
  Ref<Mesh> box_;
  FramePlan plan_;
};

TEST_F(PlanFixture, CameraSeesWhatItsMaskAndFrustumAllow) {
  add({0, 0, 0});                                  // 0: seen
  add({0, 0, 20});                                 // 1: behind the camera
  add({2, 0, 0}, render_layer_bit(2));             // 2: layer 2
  add({-2, 0, 0}, 1, ShadowCasting::ShadowsOnly);  // 3: only a shadow
  frame_.camera.cull_mask = ALL_RENDER_LAYERS & ~render_layer_bit(2);
  plan_frame(frame_, plan_);
  EXPECT_EQ(drawn_instances(), std::vector<uint32_t>({0}));
  // With the full mask only box 2 joins: box 1 is still outside the frustum and box 3 still casts
  // without being drawn.
  frame_.camera.cull_mask = ALL_RENDER_LAYERS;
  plan_frame(frame_, plan_);
  EXPECT_EQ(drawn_instances(), std::vector<uint32_t>({0, 2}));
}

TEST_F(PlanFixture, ShadowCastersFollowTheirModes) {
  add({0, 0, 0}, 1, ShadowCasting::On);               // 0
  add({1.5f, 0, 0}, 1, ShadowCasting::Off);           // 1: casts nothing
  add({-1.5f, 0, 0}, 1, ShadowCasting::ShadowsOnly);  // 2: casts though unseen
  add({0, 1.5f, 0}, 1, ShadowCasting::DoubleSided);   // 3
  RenderLight& sun = light(RenderLight::Type::Directional, {3, 10, 2}, true);
  // One orthogonal view, so casters_of(0) covers all of the sun's casters.
  sun.shadow_mode = RenderLight::ShadowMode::Orthogonal;
  plan_frame(frame_, plan_);
  ASSERT_EQ(plan_.shadow_views.size(), 1u);
  EXPECT_EQ(casters_of(0), std::vector<uint32_t>({0, 2, 3}));
  EXPECT_EQ(drawn_instances(), std::vector<uint32_t>({0, 1, 3}));
}

TEST_F(PlanFixture, ShadowViewsPerLightKindAndCascadeMode) {
  add({0, 0, 0});
  struct Case {
    RenderLight::Type type;
    RenderLight::ShadowMode mode;
    size_t views;
  };
  // The omni light needs six views, one per cube face. Cascade modes matter for directional lights
  // alone; the other rows just carry a filler value.
  const Case cases[] = {
      {RenderLight::Type::Directional, RenderLight::ShadowMode::Orthogonal, 1},
      {RenderLight::Type::Directional, RenderLight::ShadowMode::Parallel2Splits, 2},
      {RenderLight::Type::Directional, RenderLight::ShadowMode::Parallel4Splits, 4},
      {RenderLight::Type::Omni, RenderLight::ShadowMode::Orthogonal, 6},
      {RenderLight::Type::Spot, RenderLight::ShadowMode::Orthogonal, 1},
  };
  for (const Case& c : cases) {
    frame_.lights.clear();
    light(c.type, {3, 6, 2}, true).shadow_mode = c.mode;
    plan_frame(frame_, plan_);
    EXPECT_EQ(plan_.shadow_views.size(), c.views)
        << static_cast<int>(c.type) << " " << static_cast<int>(c.mode);
    size_t casters = 0;  // the box is in some of the views, never twice in one
    for (size_t v = 0; v < plan_.shadow_views.size(); ++v) {
      EXPECT_LE(casters_of(static_cast<int>(v)).size(), 1u);
      casters += casters_of(static_cast<int>(v)).size();
    }
    EXPECT_GE(casters, 1u);
  }
  // The light left over from the last case is the spot; without its shadow flag no view may
  // remain.
  frame_.lights.back().shadow = false;
  plan_frame(frame_, plan_);
  EXPECT_TRUE(plan_.shadow_views.empty());
}

TEST_F(PlanFixture, CascadesCoverTheShadowDistanceInOrder) {
  add({0, 0, 0});
  RenderLight& sun = light(RenderLight::Type::Directional, {3, 10, 2}, true);
  sun.shadow_max_distance = 60.0f;
  frame_.settings.directional_shadow_size = 2048;
  plan_frame(frame_, plan_);
  ASSERT_EQ(plan_.directional.size(), 1u);
  const DirectionalPlan& d = plan_.directional[0];
  // The mode is left at its default, which is expected to give four cascades. Stopping here on a
  // mismatch protects the fixed indices below.
  ASSERT_EQ(d.cascade_count, 4);
  EXPECT_FLOAT_EQ(d.cascade_far[3], 60.0f);
  for (int c = 1; c < 4; ++c) EXPECT_GT(d.cascade_far[c], d.cascade_far[c - 1]);
  EXPECT_EQ(plan_.directional_atlas_size, 2048);
  for (const ShadowView& v : plan_.shadow_views) {
    // A rect holds x, y, width and height. Four cascades share the 2048 atlas two by two, so each
    // is 2048 / 2 = 1024 wide.
    EXPECT_EQ(v.rect.z, 1024);
    EXPECT_LE(v.rect.x + v.rect.z, 2048);
    EXPECT_LE(v.rect.y + v.rect.w, 2048);
  }
}

TEST_F(PlanFixture, LightsReachOnlyObjectsOnTheirLayersAndInRange) {
  add({0, 0, 0}, render_layer_bit(1));                        // 0: arena
  add({3, 0, 0}, render_layer_bit(1) | render_layer_bit(5));  // 1: the display figure
  RenderLight& rim = light(RenderLight::Type::Omni, {1.5f, 1, 1}, false);
  rim.cull_mask = render_layer_bit(5);
  RenderLight& sun = light(RenderLight::Type::Directional, {3, 10, 2}, false);
  sun.cull_mask = render_layer_bit(5);
  RenderLight& small = light(RenderLight::Type::Omni, {-30, 0, 0}, false);
  small.range = 2.0f;
  plan_frame(frame_, plan_);
  ASSERT_EQ(plan_.objects.size(), 2u);
  EXPECT_EQ(plan_.positional.size(), 1u) << "the far small light is out of view";
  // Box 0 is about 2.06 from the rim light, well inside its range of 20, so only the layer mask
  // can exclude it. Box 1 is equally far but carries layer 5.
  EXPECT_EQ(plan_.objects[0].light_count, 0);
  EXPECT_EQ(plan_.objects[0].directional_mask, 0);
  EXPECT_EQ(plan_.objects[1].light_count, 1);
  // Bit 0 stands for the first directional light, here the sun.
  EXPECT_EQ(plan_.objects[1].directional_mask, 1);
}

TEST_F(PlanFixture, TransparentSortsByPriorityThenBackToFront) {
  auto glass = std::make_shared<StandardMaterial3D>();
  glass->transparency = StandardMaterial3D::Transparency::Alpha;
  auto early = std::make_shared<StandardMaterial3D>();
  early->transparency = StandardMaterial3D::Transparency::Alpha;
  early->render_priority = -8;
  auto flash = std::make_shared<StandardMaterial3D>();
  flash->transparency = StandardMaterial3D::Transparency::Alpha;

  // These meshes have the same shape as box_, so the world boxes computed by add() stay right
  // after the pointers are swapped.
  Ref<Mesh> near_mesh = make_mesh(box_arrays(), glass), far_mesh = make_mesh(box_arrays(), glass);
  Ref<Mesh> early_mesh = make_mesh(box_arrays(), early);
  add({0, 0, 5});  // 0: opaque box, with the flash overlay
  frame_.instances[0].overlay = flash.get();
  add({0, 0, 4});  // 1: glass, behind the opaque box
  frame_.instances[1].mesh = near_mesh.get();
  add({0, 0, -5});  // 2: far, glass
  frame_.instances[2].mesh = far_mesh.get();
  add({0, 0, 6});  // 3: nearest of all but priority −8
  frame_.instances[3].mesh = early_mesh.get();
  add({1, 0, 0});  // 4: opaque but fading
  // Fading moves the instance to the blended list although its material is opaque.
  frame_.instances[4].transparency = 0.5f;
  plan_frame(frame_, plan_);

  std::vector<std::pair<uint32_t, DrawKind>> order;
  for (const DrawItem& item : plan_.transparent)
    order.emplace_back(plan_.objects[item.object].instance, item.kind);
  // Priority −8 puts 3 first, though it is nearest. The rest have equal priority and go by
  // distance from the camera at z = 10: 2 at 15, 4 at about 10.05, 1 at 6, and the overlay of 0 at
  // 5.
  const std::vector<std::pair<uint32_t, DrawKind>> expected = {{3, DrawKind::Surface},
                                                               {2, DrawKind::Surface},
                                                               {4, DrawKind::Surface},
                                                               {1, DrawKind::Surface},
                                                               {0, DrawKind::Overlay}};
  EXPECT_EQ(order, expected);
  ASSERT_EQ(plan_.opaque.size(), 1u);
  EXPECT_EQ(plan_.objects[plan_.opaque[0].object].instance, 0u);
}

TEST_F(PlanFixture, DepthPrepassMaterialsAlsoDrawBlended) {
  auto m = std::make_shared<StandardMaterial3D>();
  m->transparency = StandardMaterial3D::Transparency::AlphaDepthPrePass;
  Ref<Mesh> mesh = make_mesh(box_arrays(), m);
  add({0, 0, 0});
  frame_.instances[0].mesh = mesh.get();
  plan_frame(frame_, plan_);
  // The single surface appears in both lists, once for depth and once for blending, and must not
  // also be drawn as opaque.
  EXPECT_EQ(plan_.prepass.size(), 1u);
  EXPECT_EQ(plan_.transparent.size(), 1u);
  EXPECT_TRUE(plan_.opaque.empty());
}

TEST_F(PlanFixture, ManyPositionalShadowsShareTheAtlasWithinLimits) {
  add({0, 0, 0});
  // Twelve omni lights would want 12 × 6 = 72 views.
  for (int i = 0; i < 12; ++i)
    light(RenderLight::Type::Omni, {static_cast<float>(i) - 6, 2, 0}, true);
  plan_frame(frame_, plan_);
  EXPECT_LE(plan_.shadow_views.size(), static_cast<size_t>(kMaxShadowViews));
  // A light gets all six faces or none, so a partly served light would leave a remainder.
  EXPECT_EQ(plan_.shadow_views.size() % 6, 0u);
  for (const ShadowView& v : plan_.shadow_views) {
    EXPECT_LE(v.rect.x + v.rect.z, plan_.positional_atlas_size);
    EXPECT_LE(v.rect.y + v.rect.w, plan_.positional_atlas_size);
  }
  int shadowed = 0;
  // A negative first_view marks a light without shadow views; each comparison adds 0 or 1.
  for (const PositionalPlan& p : plan_.positional) shadowed += p.first_view >= 0;
  EXPECT_EQ(shadowed * 6, static_cast<int>(plan_.shadow_views.size()));
}

}  // namespace
}  // namespace eng::gl
