/*
 * Checks a Viewport that serves as the root of a live SceneTree: which camera is current, what
 * build_frame gathers, how window, canvas and 3D frame sizes relate, and how stepping the tree
 * drives the render hook. The fixture builds a fresh tree for each test. Tests that read a frame
 * directly call build_frame and inspect the RenderFrame. The hook tests step the tree and read
 * what a backend derived from NullRenderingBackend recorded.
 */
#include <gtest/gtest.h>

#include "engine/core/display_server.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/render_hook.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "engine/scene3d/world_environment.h"

namespace eng {
namespace {

class ViewportFixture : public testing::Test {
 protected:
  // `tree_` owns the viewport, so `viewport_` is a borrowed pointer that is good for as long as
  // the tree. The cast relies on the root being the Viewport passed in here.
  ViewportFixture() : tree_(std::make_unique<Viewport>()) {
    viewport_ = static_cast<Viewport*>(tree_.get_root());
    box_ = make_mesh(box_arrays());
  }

  // Positions the box first and then resets interpolation, so that it is drawn at `at` rather than
  // blended from where it was created. The parent owns the node and the returned pointer is
  // borrowed. The boxes of one test share the mesh `box_`, so a material set on that mesh shows on
  // each of them.
  MeshInstance3D* add_box(Node* parent, const std::string& name, const Vector3& at) {
    auto* mi = parent->add_child(std::make_unique<MeshInstance3D>(name));
    mi->set_mesh(box_);
    mi->set_position(at);
    mi->reset_physics_interpolation();
    return mi;
  }

  SceneTree tree_;
  Viewport* viewport_ = nullptr;
  Ref<Mesh> box_;
};

// The flag is cleared before the marker enters the tree, so adding it leaves the viewport without
// a current camera. "Eye" then takes the place, and "Other" gets it only by asking.
TEST_F(ViewportFixture, FirstCameraBecomesCurrentMarkersNever) {
  auto marker = std::make_unique<Camera3D>("Home");
  marker->auto_current = false;
  viewport_->add_child(std::move(marker));
  EXPECT_EQ(viewport_->get_camera_3d(), nullptr);
  auto* eye = viewport_->add_child(std::make_unique<Camera3D>("Eye"));
  auto* other = viewport_->add_child(std::make_unique<Camera3D>("Other"));
  EXPECT_TRUE(eye->is_current());
  EXPECT_FALSE(other->is_current());
  other->make_current();
  EXPECT_TRUE(other->is_current());
  EXPECT_FALSE(eye->is_current());
  // The queued camera goes during the step. The viewport picks no successor: "Eye" is still in the
  // tree, yet the current camera is null.
  other->queue_free();
  tree_.step(1.0 / 60.0);
  EXPECT_EQ(viewport_->get_camera_3d(), nullptr)
      << "a freed camera leaves no dangling current camera";
}

// Puts one mesh and one light under a hidden parent to show that visibility is inherited: neither
// is hidden itself, but is_visible_in_tree() fails for both.
TEST_F(ViewportFixture, FrameHoldsVisibleGeometryLightsAndEnvironment) {
  auto* camera = viewport_->add_child(std::make_unique<Camera3D>("Camera"));
  camera->set_position({0, 0, 10});
  camera->reset_physics_interpolation();
  auto* arena = viewport_->add_child(std::make_unique<Node3D>("Arena"));
  add_box(arena, "Shown", {0, 0, 0});
  auto* hidden_group = arena->add_child(std::make_unique<Node3D>("Hidden"));
  hidden_group->hide();
  add_box(hidden_group, "UnderHidden", {1, 0, 0});
  auto* sun = arena->add_child(std::make_unique<DirectionalLight3D>("Sun"));
  sun->shadow_enabled = true;
  sun->directional_shadow_mode = DirectionalLight3D::ShadowMode::Parallel2Splits;
  auto* lamp = hidden_group->add_child(std::make_unique<OmniLight3D>("Lamp"));
  lamp->omni_range = 3.0f;
  auto* env = viewport_->add_child(std::make_unique<WorldEnvironment>());
  env->environment = std::make_shared<Environment>();
  MeshInstance3D* flash = add_box(arena, "Flash", {0, 1, 0});
  auto overlay = std::make_shared<StandardMaterial3D>();
  flash->material_overlay = overlay;
  // Layers count from one, so layer 3 is the third bit, 1 << 2 = 4, the value expected further
  // down.
  flash->layers = render_layer_bit(3);
  flash->cast_shadow = ShadowCasting::Off;
  flash->set_instance_shader_parameter("fade", 0.5f);

  RenderFrame frame;
  ASSERT_TRUE(viewport_->build_frame(frame));
  ASSERT_EQ(frame.instances.size(), 2u);
  EXPECT_EQ(frame.lights.size(), 1u) << "the lamp under the hidden node is left out";
  EXPECT_EQ(frame.lights[0].type, RenderLight::Type::Directional);
  EXPECT_EQ(frame.lights[0].shadow_mode, RenderLight::ShadowMode::Parallel2Splits);
  EXPECT_EQ(frame.environment, env->environment.get());
  EXPECT_EQ(frame.camera.transform.origin, Vector3(0, 0, 10));
  // Instances follow the order in which nodes entered the tree as long as none has left. "Shown"
  // is 0, "UnderHidden" is skipped, and "Flash" is therefore 1.
  const RenderInstance& f = frame.instances[1];
  EXPECT_EQ(f.overlay, overlay.get());
  EXPECT_EQ(f.layers, 4u);
  EXPECT_EQ(f.cast_shadow, ShadowCasting::Off);
  // This points at the node's own parameter map, not a copy, so it is good only while the node
  // lives.
  ASSERT_NE(f.instance_parameters, nullptr);
  EXPECT_EQ(std::get<float>(f.instance_parameters->at("fade")), 0.5f);
  EXPECT_TRUE(is_equal_approx(f.world_aabb.get_center(), Vector3(0, 1, 0)));

  hidden_group->show();
  // Reuses the filled frame on purpose: build_frame clears the lists first, so the counts are 3
  // and 2 and not added to the earlier ones.
  ASSERT_TRUE(viewport_->build_frame(frame));
  EXPECT_EQ(frame.instances.size(), 3u);
  EXPECT_EQ(frame.lights.size(), 2u);

  NullRenderingBackend null;
  EXPECT_EQ(viewport_->get_render_stats().objects, 0) << "before the first frame";
  viewport_->render(null);
  EXPECT_EQ(null.get_stats().objects, 3);
  EXPECT_EQ(viewport_->get_render_stats().objects, 3);  // the backend that drew it last
  // The call is forwarded to the last backend, and the null one has no picture to give.
  EXPECT_EQ(viewport_->screenshot(), nullptr);
}

// Takes "A" out, puts it back under another parent, then frees the group holding "B". Removal
// moves the last registered visual into the vacated slot, so the final count also depends on the
// moved node's slot number having been updated.
TEST_F(ViewportFixture, NodesLeavingAndReenteringAreListedOnce) {
  viewport_->add_child(std::make_unique<Camera3D>("Camera"))->set_position({0, 0, 10});
  auto* group = viewport_->add_child(std::make_unique<Node3D>("Group"));
  MeshInstance3D* a = add_box(group, "A", {0, 0, 0});
  add_box(group, "B", {1, 0, 0});
  RenderFrame frame;
  viewport_->build_frame(frame);
  EXPECT_EQ(frame.instances.size(), 2u);
  // `taken` owns the box while it is outside the tree; dropping the result would destroy it.
  std::unique_ptr<Node> taken = group->remove_child(a);
  viewport_->build_frame(frame);
  EXPECT_EQ(frame.instances.size(), 1u);
  viewport_->add_child(std::move(taken));
  viewport_->build_frame(frame);
  EXPECT_EQ(frame.instances.size(), 2u);
  group->queue_free();
  tree_.step(1.0 / 60.0);
  viewport_->build_frame(frame);
  EXPECT_EQ(frame.instances.size(), 1u);
}

TEST_F(ViewportFixture, RenderHookDrawsEveryFrameAtTheWindowSize) {
  viewport_->add_child(std::make_unique<Camera3D>("Camera"))->set_position({0, 0, 10});
  add_box(viewport_, "Box", {0, 0, 0});
  class CountingBackend : public NullRenderingBackend {
   public:
    void render_frame(const RenderFrame& frame) override {
      // The base class does the counting behind get_stats(), which the test reads at the end.
      NullRenderingBackend::render_frame(frame);
      ++frames;
      size = frame.output_size;
    }
    int frames = 0;
    Vector2i size{0, 0};
  } backend;
  FakeDisplayServer display;
  display.window_set_size({800, 450});
  // The viewport's own `size` is never set here: 800 x 450 comes from the display server. With
  // scaling disabled, the output size equals the window size.
  install_render_hook(tree_, *viewport_, backend, &display);
  tree_.step(1.0 / 60.0);
  tree_.step(1.0 / 60.0);
  EXPECT_EQ(backend.frames, 2);
  EXPECT_EQ(backend.size, Vector2i(800, 450));
  EXPECT_EQ(backend.get_stats().objects, 1);
}

// No display server is passed to the hook, so the window size set by hand stays in force.
TEST_F(ViewportFixture, WithoutACameraTheBackendStillGetsAStretchedPictureAndTheTime) {
  class RecordingBackend : public NullRenderingBackend {
   public:
    // Keeps a copy because the viewport reuses one scratch frame for each render.
    void render_frame(const RenderFrame& frame) override { last = frame; }
    RenderFrame last;
  } backend;
  viewport_->content_scale_mode = Viewport::ContentScaleMode::Viewport;
  viewport_->content_scale_size = {1280, 1024};
  viewport_->size = {1920, 1080};
  install_render_hook(tree_, *viewport_, backend);
  tree_.step(0.5);
  // In `Viewport` mode the picture has the content size, 1280 x 1024, and the window size appears
  // only as the size to stretch it to.
  EXPECT_EQ(backend.last.output_size, Vector2i(1280, 1024));
  EXPECT_EQ(backend.last.present_size, Vector2i(1920, 1080));
  EXPECT_DOUBLE_EQ(backend.last.time, 0.5);
  EXPECT_TRUE(backend.last.instances.empty());
}

TEST_F(ViewportFixture, SurfaceOverridesAndActiveMaterial) {
  auto own = std::make_shared<StandardMaterial3D>();
  auto skin = std::make_shared<StandardMaterial3D>();
  box_->surface_set_material(0, own);
  MeshInstance3D* mi = add_box(viewport_, "Gun", {0, 0, 0});
  // The count follows the mesh's surfaces, not the overrides set: the box has one surface and no
  // override yet.
  EXPECT_EQ(mi->get_surface_override_material_count(), 1);
  EXPECT_EQ(mi->get_active_material(0), own);
  mi->set_surface_override_material(0, skin);
  EXPECT_EQ(mi->get_active_material(0), skin);
  mi->set_surface_override_material(3, skin);  // no such surface: ignored
  EXPECT_EQ(mi->get_surface_override_material(3), nullptr);
  // A null override uncovers the mesh's own material again.
  mi->set_surface_override_material(0, nullptr);
  EXPECT_EQ(mi->get_active_material(0), own);
}

TEST_F(ViewportFixture, VisibilityRangeCullsAndFades) {
  viewport_->add_child(std::make_unique<Camera3D>("Camera"));
  MeshInstance3D* tag = add_box(viewport_, "Tag", {0, 0, -46});
  tag->visibility_range_end = 48.0f;
  tag->visibility_range_end_margin = 6.0f;
  tag->visibility_range_fade_mode = GeometryInstance3D::VisibilityRangeFade::Self;
  struct Case {
    float distance;
    bool drawn;
    float min_transparency, max_transparency;
  };
  // With end 48 and margin 6 the fade runs from 42 to 54. At 30 the box is opaque; at 46 the fade
  // is (46 - 42) / 12 = 0.33; at 53 it is 11 / 12 = 0.92; 60 is past 54, so nothing is drawn.
  const Case cases[] = {
      {30, true, 0, 0}, {46, true, 0.3f, 0.5f}, {53, true, 0.9f, 1.0f}, {60, false, 0, 0}};
  for (const Case& c : cases) {
    tag->set_position({0, 0, -c.distance});
    // Without the reset the box could be drawn between this case's position and the last one's,
    // which would give another distance.
    tag->reset_physics_interpolation();
    RenderFrame frame;
    viewport_->build_frame(frame);
    ASSERT_EQ(frame.instances.size(), c.drawn ? 1u : 0u) << c.distance;
    // A culled box leaves no instance 0 to look at.
    if (!c.drawn) continue;
    EXPECT_GE(frame.instances[0].transparency, c.min_transparency) << c.distance;
    EXPECT_LE(frame.instances[0].transparency, c.max_transparency) << c.distance;
  }
}

TEST_F(ViewportFixture, ContentScalingAndCanvasCoordinates) {
  struct Case {
    Viewport::ContentScaleMode mode;
    Viewport::ContentScaleAspect aspect;
    Vector2i window;
    Vector2 visible;
    Vector2i render;
  };
  using M = Viewport::ContentScaleMode;
  using A = Viewport::ContentScaleAspect;
  // `Expand` never goes below the 1280 x 720 base on either axis. A 1920 x 1200 window has aspect
  // 1.6, narrower than 1.78, so the width stays and the height becomes 1280 / 1.6 = 800. A square
  // window gives 1280 x 1280. In the `Viewport` row the window has no influence on either size.
  const Case cases[] = {
      {M::CanvasItems, A::Expand, {2560, 1440}, {1280, 720}, {2560, 1440}},
      {M::CanvasItems, A::Expand, {1920, 1200}, {1280, 800}, {1920, 1200}},
      {M::CanvasItems, A::Expand, {1000, 1000}, {1280, 1280}, {1000, 1000}},
      {M::Viewport, A::Ignore, {1920, 1080}, {1280, 1024}, {1280, 1024}},
      {M::Disabled, A::Ignore, {800, 600}, {800, 600}, {800, 600}},
  };
  auto* camera = viewport_->add_child(std::make_unique<Camera3D>("Camera"));
  for (const Case& c : cases) {
    viewport_->content_scale_mode = c.mode;
    viewport_->content_scale_aspect = c.aspect;
    viewport_->size = c.window;
    viewport_->content_scale_size =
        c.mode == M::Viewport ? Vector2i(1280, 1024) : Vector2i(1280, 720);
    EXPECT_EQ(viewport_->get_visible_rect_size(), c.visible);
    EXPECT_EQ(viewport_->get_render_size(), c.render);
    // A point straight ahead lands in the middle of the canvas, whatever the scaling.
    const Vector2 centre = camera->unproject_position({0, 0, -5});
    // The result is in canvas units, not pixels: the first row expects (640, 360) although its
    // picture is 2560 wide.
    EXPECT_TRUE(is_equal_approx(centre, c.visible * 0.5f, 1e-2));
  }
  viewport_->content_scale_mode = M::Disabled;
  viewport_->size = {2560, 1440};
  viewport_->scaling_3d_scale = 0.75f;
  // 2560 x 0.75 = 1920 and 1440 x 0.75 = 1080.
  EXPECT_EQ(viewport_->get_3d_frame_size(), Vector2i(1920, 1080));
}

TEST_F(ViewportFixture, ProjectionRoundTripAndBehind) {
  auto* camera = viewport_->add_child(std::make_unique<Camera3D>("Camera"));
  camera->set_position({1, 2, 3});
  camera->rotate_y(0.4f);
  viewport_->size = {1280, 720};
  const Vector3 world = camera->get_global_transform().xform(Vector3(0.7f, -0.3f, -6.0f));
  const Vector2 canvas = camera->unproject_position(world);
  // The second argument is depth along the view axis, which is 6 for local z = -6. The
  // straight-line distance to this off-centre point is about 6.05 and would miss the tolerance.
  EXPECT_TRUE(is_equal_approx(camera->project_position(canvas, 6.0f), world, 1e-3));
  EXPECT_FALSE(camera->is_position_behind(world));
  // Cameras look down their local -z, so +2 is behind.
  EXPECT_TRUE(camera->is_position_behind(camera->get_global_transform().xform(Vector3(0, 0, 2))));
}

TEST_F(ViewportFixture, BodiesDrawBetweenTheirLastTwoPhysicsStates) {
  viewport_->add_child(std::make_unique<Camera3D>("Camera"))->set_position({0, 0, 10});
  MeshInstance3D* body = add_box(viewport_, "Body", {0, 0, 0});
  MeshInstance3D* placed = add_box(viewport_, "Placed", {0, 0, 0});
  placed->set_physics_interpolation_mode(Node3D::InterpolationMode::OFF);
  // Lets both boxes go through a physics step at the origin before they move, so that x = 0 is the
  // earlier state to blend from.
  tree_.step(1.0 / 60.0);
  body->set_position({1, 0, 0});
  placed->set_position({1, 0, 0});
  tree_.step(1.5 / 60.0);  // one physics step and half of the next
  RenderFrame frame;
  ASSERT_TRUE(viewport_->build_frame(frame));
  ASSERT_EQ(frame.instances.size(), 2u);
  // Halfway between the states x = 0 and x = 1 gives 0.5.
  EXPECT_NEAR(frame.instances[0].transform.origin.x, 0.5f, 1e-3f);
  EXPECT_NEAR(frame.instances[1].transform.origin.x, 1.0f, 1e-6f)
      << "not interpolated: drawn where it is";
}

// Stands in for a skeleton that can vanish. The span it hands out views its own `bones`, so a
// frame built from it must not be read after the provider is gone or the vector has changed.
class FakeSkeleton : public SkinPoseProvider {
 public:
  bool alive = true;
  Transform3D world = Transform3D().translated(Vector3(5, 0, 0));
  std::vector<Transform3D> bones = {Transform3D(), Transform3D().translated(Vector3(0, 1, 0))};
  bool skin_pose(Transform3D& w, std::span<const Transform3D>& b) override {
    if (!alive) return false;
    w = world;
    b = bones;
    return true;
  }
};

TEST_F(ViewportFixture, SkinnedMeshesTakeTheSkeletonsPose) {
  viewport_->add_child(std::make_unique<Camera3D>("Camera"))->set_position({0, 0, 10});
  MeshInstance3D* mesh = add_box(viewport_, "Body", {1, 0, 0});
  auto skeleton = std::make_shared<FakeSkeleton>();
  // Mesh at x = 1 and skeleton at x = 5 differ so that the origin tells which transform was used.
  mesh->skin_pose = skeleton;
  RenderFrame frame;
  ASSERT_TRUE(viewport_->build_frame(frame));
  ASSERT_EQ(frame.instances.size(), 1u);
  EXPECT_EQ(frame.instances[0].transform.origin, Vector3(5, 0, 0));
  EXPECT_EQ(frame.instances[0].bones.size(), 2u);
  skeleton->alive = false;  // the skeleton went away: bind pose at the instance's own place
  ASSERT_TRUE(viewport_->build_frame(frame));
  EXPECT_EQ(frame.instances[0].transform.origin, Vector3(1, 0, 0));
  EXPECT_TRUE(frame.instances[0].bones.empty());
}

}  // namespace
}  // namespace eng
