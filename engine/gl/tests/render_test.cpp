/*
 * Draws small scenes with GlRenderer and judges the screenshots by the colour or brightness of a
 * few sampled pixels. The fixture gives every test its own context, renderer and starting scene,
 * held in frame_. A test edits frame_, calls render for a picture, and finds where to sample by
 * passing world points to pixel_of, which reads whatever camera frame_ holds at that moment.
 * Checks use ratios or tolerances, often between two pictures that differ by one setting, so they
 * do not depend on exact shading values.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/core/log.h"

#include "engine/gl/frame_plan.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/primitive_meshes.h"

namespace eng::gl {
namespace {

// The window, the frame's output size and pixel_of share these numbers; if they disagreed, samples
// would land on the wrong pixels.
constexpr int kWidth = 160, kHeight = 120;

// Each call makes a new material, so a test can alter the one it gets without changing the floor
// or the box.
Ref<StandardMaterial3D> plain(const Color& c) {
  auto m = std::make_shared<StandardMaterial3D>();
  m->albedo_color = c;
  return m;
}

/// A camera above and in front of the origin, a floor and a box standing on it, lit by a
/// sun shining down and to one side.
class SceneFixture : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body. The renderer is built here and not as a
  // member initializer, so that it is constructed only once the context is known to exist.
  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    renderer_ = std::make_unique<GlRenderer>();
    ASSERT_TRUE(renderer_->is_ready());
    floor_ = make_mesh(plane_arrays({12, 12}), plain(Color(0.8f, 0.8f, 0.8f)));
    box_ = make_mesh(box_arrays({1, 1, 1}), plain(Color(0.9f, 0.3f, 0.2f)));
    environment_.background_color = Color(0.1f, 0.1f, 0.15f);
    environment_.ambient_light_source = Environment::AmbientSource::Color;
    environment_.ambient_light_color = Color(0.25f, 0.25f, 0.25f);

    frame_.output_size = {kWidth, kHeight};
    // The frame holds a pointer, so a test that changes environment_ later changes the next
    // picture without touching frame_.
    frame_.environment = &environment_;
    frame_.camera.transform =
        Transform3D().translated(Vector3(0, 5, 7)).looking_at(Vector3(0, 0, 0));
    frame_.camera.fov = 60.0f;
    frame_.camera.far = 100.0f;

    RenderLight sun;
    sun.type = RenderLight::Type::Directional;
    sun_dir_ = glm::normalize(Vector3(1.0f, -1.0f, 0.2f));
    sun.transform = Transform3D().looking_at(sun_dir_);
    sun.shadow = true;
    sun.shadow_max_distance = 40.0f;
    sun.energy = 1.0f;
    frame_.lights.push_back(sun);

    // The order is relied on: tests reach the floor as instances[0] and the box as instances[1].
    // The sun is lights[0] in the same way.
    add(floor_, Transform3D(), 1);
    add(box_, Transform3D().translated(Vector3(0, 0.5f, 0)), 1);
  }

  // The instance keeps a raw mesh pointer, so the caller's Ref must outlive every render that uses
  // it. The returned reference points into frame_.instances and may dangle after the next add. Ids
  // follow the list's length, 1 for the first and 2 for the second, and start again at 1 once the
  // list is cleared.
  RenderInstance& add(const Ref<Mesh>& mesh, const Transform3D& t, uint32_t layers) {
    RenderInstance inst;
    inst.mesh = mesh.get();
    inst.transform = t;
    // The world bounds are worked out once, here. Giving the instance another transform or a mesh
    // of another size later leaves them as they were.
    inst.world_aabb = t.xform(mesh->get_aabb());
    inst.layers = layers;
    inst.id = frame_.instances.size() + 1;
    frame_.instances.push_back(inst);
    return frame_.instances.back();
  }

  // The picture is written to disk before the caller checks anything, so a failing test still
  // leaves it to look at. A missing screenshot is recorded as a failure but does not stop the
  // test: null is returned, and callers assert on it before they dereference.
  Ref<Image> render(const std::string& artifact) {
    renderer_->render_frame(frame_);
    Ref<Image> image = renderer_->screenshot();
    EXPECT_TRUE(image);
    if (image) image->save_png(artifact_path(artifact));
    return image;
  }

  /// Pixel of a world point in the screenshot (top row first).
  Vector2i pixel_of(const Vector3& world) const {
    // The matrix comes from plan_frame and is not rebuilt here, so the result follows frame_'s
    // current camera. Move the camera first, then ask for pixels. The point must lie in front of
    // the camera, since the division by clip.w means nothing otherwise.
    FramePlan plan;
    plan_frame(frame_, plan);
    const glm::vec4 clip = plan.view_projection * glm::vec4(world, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // Normalized coordinates run from -1 to 1 with y up, while image rows run down, so y is
    // negated. The origin, which the starting camera looks at, has ndc (0, 0) and gives pixel (80,
    // 60); ndc y of 1 gives row 0.
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth),
            static_cast<int>((0.5f - ndc.y * 0.5f) * kHeight)};
  }

  // Mean brightness of a square of pixels, weighted with the Rec. 709 factors. Radius 2 takes 5 x
  // 5 = 25 pixels and radius 1 takes 9, which evens out noise at a single pixel. The square is not
  // clipped to the image, so the point should lie at least radius pixels inside it.
  static float luma(const Image& image, Vector2i at, int radius = 2) {
    float sum = 0.0f;
    int n = 0;
    for (int y = at.y - radius; y <= at.y + radius; ++y)
      for (int x = at.x - radius; x <= at.x + radius; ++x) {
        const Color c = image.get_pixel(x, y);
        sum += 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
        ++n;
      }
    return sum / n;
  }

  // Same square as luma, but it keeps the channels apart for tests that ask about hue. Alpha is
  // summed as well, which is why the sum starts with alpha 0.
  static Color average(const Image& image, Vector2i at, int radius = 2) {
    Color sum(0, 0, 0, 0);
    int n = 0;
    for (int y = at.y - radius; y <= at.y + radius; ++y)
      for (int x = at.x - radius; x <= at.x + radius; ++x) {
        sum = sum + image.get_pixel(x, y);
        ++n;
      }
    return sum * (1.0f / n);
  }

  /// Where the box's shadow falls on the floor: beyond the box along the sun's direction.
  Vector3 shadow_point() const {
    // Follows the sun's ray from a point inside the box, 0.8 up, down to y = 0. The direction is
    // about (0.70, -0.70, 0.14), so the scale is about 1.14 and the result (0.8, 0, 0.16). That is
    // 0.3 beyond the box's side at x = 0.5 and well within the shadow, which reaches x = 1.5.
    const Vector3 top(0.0f, 0.8f, 0.0f);
    return top + sun_dir_ * (top.y / -sun_dir_.y);
  }

  // Must stay declared before renderer_: members are destroyed in reverse order, so the renderer
  // goes while its GL context still exists.
  OffscreenContext context_{kWidth, kHeight};
  std::unique_ptr<GlRenderer> renderer_;
  Ref<Mesh> floor_, box_;
  Environment environment_;
  RenderFrame frame_;
  Vector3 sun_dir_;
};

TEST_F(SceneFixture, LitBoxCastsShadowThatGoesWithShadowsOff) {
  Ref<Image> shadowed = render("shadow_on.png");
  frame_.lights[0].shadow = false;
  Ref<Image> unshadowed = render("shadow_off.png");
  ASSERT_TRUE(shadowed && unshadowed);

  // Two comparisons guard each other. Within one picture the shadowed spot must be darker than
  // open floor; between the pictures that same spot must brighten once shadows are off, which
  // rules out a place that is dark for another reason. The open floor must hardly change.
  const Vector2i in_shadow = pixel_of(shadow_point());
  const Vector2i open_floor = pixel_of(Vector3(-3.0f, 0.0f, 2.0f));
  const float dark = luma(*shadowed, in_shadow), lit = luma(*shadowed, open_floor);
  EXPECT_LT(dark, lit * 0.7f) << "shadow " << dark << " open floor " << lit;
  EXPECT_GT(luma(*unshadowed, in_shadow), dark * 1.3f);
  EXPECT_NEAR(luma(*unshadowed, open_floor), lit, 0.05f);

  // The box's top faces the sun and is lit; its colour is the box's.
  const Color top = average(*shadowed, pixel_of(Vector3(0.0f, 1.0f, 0.1f)), 1);
  EXPECT_GT(top.r, top.b * 1.5f);
  // Two frames have been drawn by now, so a count that piled up across frames would give 4 objects
  // and fail.
  const RenderStats stats = renderer_->get_stats();
  EXPECT_EQ(stats.objects, 2);
  EXPECT_GE(stats.draw_calls, 3);
  EXPECT_GT(stats.video_memory, 0);
}

TEST_F(SceneFixture, CullMaskDropsLayer) {
  add(box_, Transform3D().translated(Vector3(-2.5f, 0.5f, 1.5f)), render_layer_bit(2));
  // The top centre of the extra box. With the box gone, the view ray through this point goes on to
  // the floor near (-3.1, 0, 0.1), whose grey has about as much red as blue, so the red-to-blue
  // ratio tells box from floor.
  const Vector2i at = pixel_of(Vector3(-2.5f, 1.0f, 1.5f));
  Ref<Image> all = render("cull_all_layers.png");
  frame_.camera.cull_mask = ALL_RENDER_LAYERS & ~render_layer_bit(2);
  Ref<Image> masked = render("cull_without_layer_2.png");
  ASSERT_TRUE(all && masked);
  const Color with = average(*all, at, 1), without = average(*masked, at, 1);
  EXPECT_GT(with.r, with.b * 1.5f) << "the layer-2 box shows with every layer";
  EXPECT_LT(without.r, without.b * 1.2f) << "and is gone when the camera drops layer 2";
  // Three instances are in the list, but only the floor and the first box pass the camera's mask.
  EXPECT_EQ(renderer_->get_stats().objects, 2);
}

TEST_F(SceneFixture, TransparentSurfacesBlendOverWhatIsBehind) {
  // An unshaded half-transparent blue quad standing in front of the floor, and the box
  // faded to half by its instance transparency.
  auto glass = std::make_shared<StandardMaterial3D>();
  glass->shading_mode = StandardMaterial3D::ShadingMode::Unshaded;
  glass->transparency = StandardMaterial3D::Transparency::Alpha;
  glass->albedo_color = Color(0.0f, 0.0f, 1.0f, 0.5f);
  glass->cull_mode = StandardMaterial3D::CullMode::Disabled;
  Ref<Mesh> quad = make_mesh(quad_arrays({2, 2}), glass);
  // This floor point is seen through the quad added below. The ray from the camera at (0, 5, 7)
  // crosses the quad's plane z = 3.5 at about (-2.2, 0.6), inside its span of x -3.5 to -1.5 and y
  // 0 to 2.
  const Vector2i floor_at = pixel_of(Vector3(-2.5f, 0.0f, 3.0f));
  const Vector2i box_at = pixel_of(Vector3(0.0f, 1.0f, 0.1f));
  Ref<Image> before = render("transparent_before.png");

  add(quad, Transform3D().translated(Vector3(-2.5f, 1.0f, 3.5f)), 1);
  // Indexed afresh after add, because growing the list may have moved the instances.
  frame_.instances[1].transparency = 0.5f;
  Ref<Image> after = render("transparent_after.png");
  ASSERT_TRUE(before && after);

  const Color floor_before = average(*before, floor_at), floor_after = average(*after, floor_at);
  EXPECT_GT(floor_after.b, floor_before.b + 0.1f);
  EXPECT_LT(floor_after.r, floor_before.r - 0.1f);
  EXPECT_GT(floor_after.r, 0.15f) << "half of the floor still shows through";

  const Color box_before = average(*before, box_at, 1), box_after = average(*after, box_at, 1);
  // Green is the telling channel: the box has only 0.3 of it and the floor 0.8, so letting the
  // floor through must raise it.
  EXPECT_GT(box_after.g, box_before.g + 0.1f) << "the faded red box lets the grey floor through";
  EXPECT_GT(box_after.r, box_after.g) << "and still tints it";
}

/// A quad whose upper edge is bound to a second bone.
TEST_F(SceneFixture, SkinnedQuadFollowsItsBone) {
  auto green = std::make_shared<StandardMaterial3D>();
  green->shading_mode = StandardMaterial3D::ShadingMode::Unshaded;
  green->albedo_color = Color(0.0f, 1.0f, 0.0f);
  SurfaceArrays a = quad_arrays({1, 1});
  // Every vertex has four bone slots, so vertex v owns entries v * 4 to v * 4 + 3. Only the first
  // slot gets a weight, the full 1.0; the other three stay at zero and add nothing.
  a.bones.assign(a.positions.size() * 4, 0);
  a.weights.assign(a.positions.size() * 4, 0.0f);
  for (size_t v = 0; v < a.positions.size(); ++v) {
    a.bones[v * 4] = a.positions[v].y > 0.0f ? 1 : 0;
    a.weights[v * 4] = 1.0f;
  }
  Ref<Mesh> quad = make_mesh(std::move(a), green);
  frame_.instances.clear();
  frame_.camera.transform = Transform3D().translated(Vector3(0, 0.5f, 4));
  std::vector<Transform3D> bones = {Transform3D(), Transform3D()};
  RenderInstance& inst = add(quad, Transform3D().translated(Vector3(0, 0.5f, 0)), 1);
  // add took the bounds from the unposed quad, x -0.5 to 0.5. Bone 1 will carry the upper edge to
  // x 1.0 to 2.0, so the bounds are widened to -3 to 3 on each axis to hold both poses.
  inst.world_aabb = AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6));
  inst.bones = bones;

  // Moving only the upper edge by 1.5 shears the quad. At height 0.95 it shifts by about 1.43 and
  // covers x 0.93 to 1.93, so 1.1 is inside and -0.4 is outside. At height 0.1 it shifts by 0.15
  // and still covers x = 0.
  const Vector2i top_left = pixel_of(Vector3(-0.4f, 0.95f, 0));
  const Vector2i moved_top = pixel_of(Vector3(1.1f, 0.95f, 0));
  const Vector2i bottom = pixel_of(Vector3(0.0f, 0.1f, 0));
  Ref<Image> rest = render("skinned_rest.png");
  // Only the local vector is written, and inst.bones is not assigned again. The second picture's
  // checks rest on the instance seeing this change, so the vector must stay alive and must not be
  // resized between the renders.
  bones[1] = Transform3D().translated(Vector3(1.5f, 0.0f, 0.0f));
  Ref<Image> moved = render("skinned_moved.png");
  ASSERT_TRUE(rest && moved);
  EXPECT_GT(average(*rest, top_left, 1).g, 0.8f);
  EXPECT_LT(average(*rest, moved_top, 1).g, 0.3f);
  EXPECT_LT(average(*moved, top_left, 1).g, 0.3f) << "the upper edge left with its bone";
  EXPECT_GT(average(*moved, moved_top, 1).g, 0.8f);
  EXPECT_GT(average(*moved, bottom, 1).g, 0.8f) << "the lower edge stays with the root bone";
}

TEST_F(SceneFixture, RenderScaleDrawsSmallerAndFillsTheOutput) {
  frame_.scale_3d = 0.5f;
  Ref<Image> half = render("render_scale_half.png");
  ASSERT_TRUE(half);
  EXPECT_EQ(half->get_size(), Vector2i(kWidth, kHeight)) << "upscaled to the output";
  frame_.scale_3d = 1.0f;
  Ref<Image> full = render("render_scale_full.png");
  // An evenly coloured stretch of floor, away from edges, where drawing at half size and scaling
  // up should leave the brightness almost unchanged.
  const Vector2i open_floor = pixel_of(Vector3(-3.0f, 0.0f, 2.0f));
  EXPECT_NEAR(luma(*half, open_floor), luma(*full, open_floor), 0.05f);
}

TEST_F(SceneFixture, FirstPersonMaterialUsesItsOwnFieldOfView) {
  // A narrower field of view draws the same box larger on screen.
  auto narrow = std::make_shared<StandardMaterial3D>();
  narrow->shading_mode = StandardMaterial3D::ShadingMode::Unshaded;
  narrow->albedo_color = Color(0, 1, 0);
  narrow->use_fov_override = true;
  narrow->fov_override = 20.0f;
  narrow->use_z_clip_scale = true;
  narrow->z_clip_scale = 0.5f;
  frame_.instances.clear();
  frame_.camera.transform = Transform3D().translated(Vector3(0, 0, 5));
  Ref<Mesh> box = make_mesh(box_arrays({0.5f, 0.5f, 0.5f}), narrow);
  add(box, Transform3D(), 1);
  Ref<Image> image = render("fov_override.png");
  ASSERT_TRUE(image);
  // At 60 degrees the 0.5 m box at 5 m spans about 12 % of the height; at 20 degrees
  // about 36 %: a point 25 % above the centre is covered only with the override.
  EXPECT_GT(average(*image, {kWidth / 2, kHeight / 2 - kHeight / 7}, 1).g, 0.8f);
}

// Both boxes share one mesh and one material, so any difference in colour can come only from the
// instance parameters. The tints use just 0 and 1, values that the sRGB conversion leaves alone.
// The vertex function adds zero times TIME: it is compiled and run, yet the boxes stay where
// pixel_of expects them.
TEST_F(SceneFixture, ShaderMaterialsTakeNamedAndInstanceParameters) {
  auto shader = std::make_shared<Shader>(R"(
render_mode unshaded, cull_disabled;
uniform vec4 tint : source_color = vec4(1.0);
uniform float strength = 1.0;
void vertex() { VERTEX.y += 0.0 * TIME; }
void fragment() { ALBEDO = tint.rgb * strength; }
)");
  auto material = std::make_shared<ShaderMaterial>();
  material->shader = shader;
  material->set_shader_parameter("tint", Color(0.0f, 1.0f, 0.0f));
  Ref<Mesh> left = make_mesh(box_arrays({1, 1, 1}), material);
  frame_.instances.clear();
  add(left, Transform3D().translated(Vector3(-1.5f, 0.5f, 0)), 1);
  add(left, Transform3D().translated(Vector3(1.5f, 0.5f, 0)), 1);
  std::map<std::string, ShaderParameter> red = {{"tint", Color(1.0f, 0.0f, 0.0f)}};
  // The instance stores the address of the map, so red has to live until the last render that uses
  // it.
  frame_.instances[1].instance_parameters = &red;
  Ref<Image> image = render("shader_material.png");
  ASSERT_TRUE(image);
  const Color a = average(*image, pixel_of(Vector3(-1.5f, 1.0f, 0.0f)), 1);
  const Color b = average(*image, pixel_of(Vector3(1.5f, 1.0f, 0.0f)), 1);
  EXPECT_GT(a.g, 0.9f);
  EXPECT_LT(a.r, 0.1f);
  EXPECT_GT(b.r, 0.9f) << "the instance's own value wins";
  EXPECT_LT(b.g, 0.1f);

  // A shader that does not compile draws nothing and says why, once.
  auto broken = std::make_shared<ShaderMaterial>();
  broken->shader = std::make_shared<Shader>("void fragment() { ALBEDO = not_a_thing; }");
  frame_.instances[0].surface_overrides = {};
  Ref<Mesh> bad = make_mesh(box_arrays({1, 1, 1}), broken);
  // The new mesh has the same size as the one it replaces, so the transform and bounds set by add
  // still fit.
  frame_.instances[0].mesh = bad.get();
  // Capturing starts after the earlier renders, so only the two frames below count. Two frames
  // with exactly one error show that the failure is not reported again on every draw.
  LogCapture logs;
  renderer_->render_frame(frame_);
  renderer_->render_frame(frame_);
  EXPECT_EQ(logs.count(LogLevel::ERROR), 1u);
}

TEST_F(SceneFixture, AUniformAMaterialLeavesUnsetHasItsInitializer) {
  // One program for both materials: the dimmed one sets strength and dark, the plain one
  // nothing, and must draw with the initializers, not with what the dimmed one left behind.
  auto shader = std::make_shared<Shader>(R"(
render_mode unshaded, cull_disabled;
uniform vec4 tint : source_color = vec4(0.0, 1.0, 0.0, 1.0);
uniform float strength = 1.0;
uniform bool dark = false;
uniform vec2 gain = vec2(0.5, 2.0);
void fragment() { ALBEDO = dark ? vec3(0.0) : tint.rgb * strength * gain.x * gain.y; }
)");
  auto dimmed = std::make_shared<ShaderMaterial>();
  dimmed->shader = shader;
  // Each of these three values alone turns the box black, so if any one of them leaked into the
  // second picture, its green check would fail. That is also why the dimmed box must be drawn
  // first.
  dimmed->set_shader_parameter("strength", 0.0f);
  dimmed->set_shader_parameter("dark", true);
  dimmed->set_shader_parameter("gain", Vector2(0.0f, 0.0f));
  auto plain = std::make_shared<ShaderMaterial>();
  plain->shader = shader;
  const Vector3 at(0.0f, 0.5f, 0.0f);
  frame_.instances.clear();
  Ref<Mesh> dimmed_box = make_mesh(box_arrays({1, 1, 1}), dimmed);
  add(dimmed_box, Transform3D().translated(at), 1);
  Ref<Image> first = render("initializers_dimmed.png");
  frame_.instances.clear();
  Ref<Mesh> plain_box = make_mesh(box_arrays({1, 1, 1}), plain);
  add(plain_box, Transform3D().translated(at), 1);
  Ref<Image> second = render("initializers_plain.png");
  ASSERT_TRUE(first && second);
  const Color d = average(*first, pixel_of(at + Vector3(0.0f, 0.5f, 0.0f)), 1);
  const Color p = average(*second, pixel_of(at + Vector3(0.0f, 0.5f, 0.0f)), 1);
  EXPECT_LT(d.g, 0.1f);
  // By the initializers, green is 1.0 * 1.0 * 0.5 * 2.0 = 1.0. The two gain values differ on
  // purpose to the result: reading 0.5 for both would give only 0.25.
  EXPECT_GT(p.g, 0.9f) << "the initializers, as written";
  EXPECT_LT(p.r, 0.1f);
}

TEST_F(SceneFixture, OmniAndSpotLightsCastShadows) {
  struct Case {
    RenderLight::Type type;
    const char* artifact;
  };
  for (const Case& c : {Case{RenderLight::Type::Spot, "spot_shadow.png"},
                        Case{RenderLight::Type::Omni, "omni_shadow.png"}}) {
    frame_.lights.clear();
    // Drops the standing box on the first pass and the previous pass's hovering box on the second,
    // so each light type starts from the bare floor.
    frame_.instances.resize(1);                                         // the floor
    add(box_, Transform3D().translated(Vector3(0.0f, 1.8f, 0.0f)), 1);  // hovering
    RenderLight lamp;
    lamp.type = c.type;
    // The lamp points straight down, parallel to the usual up vector, so another up direction is
    // passed to keep the rotation defined.
    lamp.transform = Transform3D()
                         .translated(Vector3(0, 3.5f, 0))
                         .looking_at(Vector3(0, 0, 0), Vector3(0, 0, -1));
    lamp.range = 12.0f;
    lamp.energy = 6.0f;
    lamp.spot_angle = 60.0f;
    lamp.shadow = true;
    frame_.lights.push_back(lamp);
    Ref<Image> shadowed = render(std::string("on_") + c.artifact);
    frame_.lights[0].shadow = false;
    Ref<Image> open = render(std::string("off_") + c.artifact);
    ASSERT_TRUE(shadowed && open);
    // Seen from the lamp at 3.5, the box's top edge at height 2.3 throws a shadow about 1.46 out
    // from the centre. The point at z = 0.2 is inside it and the one at x = 2.2 outside. Because
    // the box hovers, the camera can see the floor beneath it.
    const Vector2i under = pixel_of(Vector3(0.0f, 0.0f, 0.2f));
    const Vector2i beside = pixel_of(Vector3(2.2f, 0.0f, 0.5f));
    EXPECT_LT(luma(*shadowed, under), luma(*open, under) * 0.6f) << c.artifact;
    EXPECT_NEAR(luma(*shadowed, beside), luma(*open, beside), 0.05f) << c.artifact;
    // Without this, a lamp that lit nothing would pass the check above, since both pictures would
    // be equally dark there.
    EXPECT_GT(luma(*open, beside), 0.2f) << c.artifact;
  }
}

TEST_F(SceneFixture, LightCullMaskLightsOnlyItsLayers) {
  frame_.lights[0].shadow = false;
  // The box is put on layers 1 and 5 while the floor stays on layer 1. Narrowing the sun's mask to
  // layer 5 then leaves the box lit and the floor with ambient light alone.
  frame_.instances[1].layers = render_layer_bit(1) | render_layer_bit(5);
  const Vector2i floor_at = pixel_of(Vector3(-3.0f, 0.0f, 2.0f));
  const Vector2i box_at = pixel_of(Vector3(0.0f, 1.0f, 0.1f));
  Ref<Image> all = render("light_mask_all.png");
  frame_.lights[0].cull_mask = render_layer_bit(5);
  Ref<Image> display = render("light_mask_display_only.png");
  ASSERT_TRUE(all && display);
  EXPECT_LT(luma(*display, floor_at), luma(*all, floor_at) * 0.6f)
      << "the floor (layer 1) loses the sun";
  EXPECT_NEAR(luma(*display, box_at, 1), luma(*all, box_at, 1), 0.03f)
      << "the box on layer 5 keeps it";
}

TEST_F(SceneFixture, OverlayTintsTheWholeInstance) {
  frame_.lights[0].shadow = false;
  auto flash = std::make_shared<StandardMaterial3D>();
  flash->shading_mode = StandardMaterial3D::ShadingMode::Unshaded;
  flash->transparency = StandardMaterial3D::Transparency::Alpha;
  flash->albedo_color = Color(0.2f, 0.2f, 1.0f, 0.6f);
  const Vector2i box_at = pixel_of(Vector3(0.0f, 1.0f, 0.1f));
  Ref<Image> plain = render("overlay_off.png");
  // A raw pointer again: flash has to stay in scope until the picture is taken.
  frame_.instances[1].overlay = flash.get();
  Ref<Image> flashed = render("overlay_on.png");
  ASSERT_TRUE(plain && flashed);
  EXPECT_GT(average(*flashed, box_at, 1).b, average(*plain, box_at, 1).b + 0.2f);
  const Vector2i floor_at = pixel_of(Vector3(-3.0f, 0.0f, 2.0f));
  EXPECT_NEAR(luma(*flashed, floor_at), luma(*plain, floor_at), 0.02f) << "nothing else changes";
}

TEST_F(SceneFixture, EmissiveSurfacesGlowWithoutLight) {
  frame_.lights.clear();
  // With no lights and black ambient, emission is the only source left, so the green on the box
  // cannot come from shading its dark grey albedo.
  environment_.ambient_light_color = Color(0.0f, 0.0f, 0.0f);
  auto glowing = plain(Color(0.1f, 0.1f, 0.1f));
  glowing->emission_enabled = true;
  glowing->emission = Color(0.0f, 1.0f, 0.0f);
  auto image = std::make_shared<Image>(4, 4, Image::Format::RGBA8);
  image->fill(Color(1.0f, 1.0f, 1.0f));
  glowing->emission_texture = ImageTexture::create_from_image(image);
  const Ref<Mesh> box = make_mesh(box_arrays({1, 1, 1}), glowing);
  // Same size as the box it replaces, so the instance's transform and bounds stay right.
  frame_.instances[1].mesh = box.get();
  Ref<Image> shot = render("emission.png");
  ASSERT_TRUE(shot);
  const Color lit = average(*shot, pixel_of(Vector3(0.0f, 1.0f, 0.1f)), 1);
  EXPECT_GT(lit.g, 0.8f) << "the emissive box shows in the dark";
  EXPECT_LT(lit.r, 0.1f);
  EXPECT_LT(luma(*shot, pixel_of(Vector3(-3.0f, 0.0f, 2.0f))), 0.05f)
      << "the unlit floor stays dark";
}

TEST_F(SceneFixture, ColoursComeOutAsAuthoredAndTexturesUploadWhenChanged) {
  // Unshaded colours go linear for lighting and back to sRGB on the way out: what was
  // authored is what shows. A texture is uploaded when drawn and again after it changes.
  auto image = std::make_shared<Image>(4, 4, Image::Format::RGBA8);
  image->fill(Color(1.0f, 1.0f, 1.0f));
  auto texture = ImageTexture::create_from_image(image);
  auto flat = std::make_shared<StandardMaterial3D>();
  flat->shading_mode = StandardMaterial3D::ShadingMode::Unshaded;
  flat->albedo_color = Color(0.5f, 0.25f, 0.75f);
  flat->albedo_texture = texture;
  frame_.instances.clear();
  frame_.camera.transform = Transform3D().translated(Vector3(0, 0, 2));
  Ref<Mesh> quad = make_mesh(quad_arrays({3, 3}), flat);
  add(quad, Transform3D(), 1);
  const Vector2i centre(kWidth / 2, kHeight / 2);
  Ref<Image> shot = render("colour_pipeline.png");
  ASSERT_TRUE(shot);
  // The white texture leaves the albedo as it is, so the three channels should return as authored.
  // A conversion missing on either side would shift the middle values far beyond 0.02, which pure
  // 0 or 1 would not reveal.
  const Color c = average(*shot, centre);
  EXPECT_NEAR(c.r, 0.5f, 0.02f);
  EXPECT_NEAR(c.g, 0.25f, 0.02f);
  EXPECT_NEAR(c.b, 0.75f, 0.02f);

  image->fill(Color(0.0f, 1.0f, 0.0f));  // the texture's image changes: uploaded again
  shot = render("colour_pipeline_retextured.png");
  const Color d = average(*shot, centre);
  EXPECT_LT(d.r, 0.02f);
  // The green texture times the albedo (0.5, 0.25, 0.75) leaves (0, 0.25, 0); a stale white
  // texture would still show red at 0.5.
  EXPECT_NEAR(d.g, 0.25f, 0.02f);

  // Another image put in the same texture is shown too, even when it has been changed as
  // often as the first (their version numbers alike).
  auto blue = std::make_shared<Image>(4, 4, Image::Format::RGBA8);
  while (blue->get_version() < image->get_version()) blue->fill(Color(0.0f, 0.0f, 1.0f));
  // The loop above stops at or past the target, so this confirms the versions really match. Only
  // then does the next picture show that a new image is noticed by more than its version number.
  ASSERT_EQ(blue->get_version(), image->get_version());
  texture->set_image(blue);
  shot = render("colour_pipeline_new_image.png");
  const Color e = average(*shot, centre);
  EXPECT_LT(e.g, 0.02f);
  EXPECT_NEAR(e.b, 0.75f, 0.02f);
}

}  // namespace
}  // namespace eng::gl
