/*
 * Renders small 3D scenes with decals, labels, sprites, glow, soft surfaces and instanced or
 * shader-sized quads, then compares pixels between renders or with known colours. The tests share
 * a fixture holding one RenderFrame: they edit its camera, instances and effect lists, call
 * render(), and find the pixels to sample by projecting world points with pixel_of(). The frame
 * keeps its contents from one render to the next, so a list must be cleared before it is refilled.
 * It refers to meshes and the environment by pointer, so those must stay alive while it is
 * rendered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/gl/frame_plan.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/decal.h"
#include "engine/scene3d/label_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/sprite_3d.h"

namespace eng::gl {
namespace {

constexpr int kWidth = 160, kHeight = 120;

// Unshaded surfaces take no lighting, so a sampled pixel can be judged directly against the albedo
// colour.
Ref<StandardMaterial3D> unshaded(const Color& c) {
  auto m = std::make_shared<StandardMaterial3D>();
  m->shading_mode = StandardMaterial3D::ShadingMode::Unshaded;
  m->albedo_color = c;
  return m;
}

// With every texel alike, the sampled colour does not depend on texture coordinates or filtering,
// and a test can place its samples freely.
Ref<Texture2D> flat_texture(const Color& c, int size = 8) {
  auto image = std::make_shared<Image>(size, size, Image::Format::RGBA8);
  image->fill(c);
  auto texture = ImageTexture::create_from_image(image);
  texture->filter = Texture2D::Filter::Linear;
  return texture;
}

// Means a square of (2 × radius + 1)² pixels: 9 for the default radius, a single pixel for radius
// 0. The square must lie within the image, as the coordinates are not clamped.
Color average(const Image& image, Vector2i at, int radius = 1) {
  Color sum(0, 0, 0, 0);
  int n = 0;
  for (int y = at.y - radius; y <= at.y + radius; ++y)
    for (int x = at.x - radius; x <= at.x + radius; ++x) {
      sum = sum + image.get_pixel(x, y);
      ++n;
    }
  return sum * (1.0f / n);
}

// Rec. 709 weights, which sum to 1, so a grey keeps its value: 0.8 grey gives 0.8. The fixture's
// background (0.05, 0.05, 0.2) gives about 0.061, the level that dark thresholds below are set
// against.
float luma(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

/// Pixels of the image whose test holds.
template <class Test>
int count(const Image& image, Test&& test) {
  int n = 0;
  for (int y = 0; y < image.get_height(); ++y)
    for (int x = 0; x < image.get_width(); ++x) n += test(image.get_pixel(x, y)) ? 1 : 0;
  return n;
}

/// An unshaded grey floor seen from above and in front, on a dark blue background.
class EffectsFixture : public testing::Test {
 protected:
  // A missing GL context fails these tests rather than skipping them. The floor is added last as
  // instance 1 on layer 1; tests that need an empty scene clear the instances themselves.
  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    renderer_ = std::make_unique<GlRenderer>();
    ASSERT_TRUE(renderer_->is_ready());
    floor_ = make_mesh(plane_arrays({12, 12}), unshaded(Color(0.8f, 0.8f, 0.8f)));
    environment_.background_color = Color(0.05f, 0.05f, 0.2f);
    frame_.output_size = {kWidth, kHeight};
    // The frame points at the fixture's environment, so later changes to environment_ reach the
    // next render without being assigned again.
    frame_.environment = &environment_;
    look_from(Vector3(0, 5, 7), Vector3(0, 0, 0));
    frame_.camera.fov = 60.0f;
    frame_.camera.far = 100.0f;
    add(floor_, Transform3D(), 1);
  }

  // Moves the camera without touching its field of view or far distance. Pixel positions computed
  // earlier by pixel_of() no longer apply afterwards.
  void look_from(const Vector3& eye, const Vector3& target) {
    frame_.camera.transform = Transform3D().translated(eye).looking_at(target);
  }

  // Appends an instance and returns a reference into the vector, which the next add() may
  // invalidate. The instance stores a raw mesh pointer, so the caller's Ref must last until the
  // frame is rendered or the list cleared.
  RenderInstance& add(const Ref<Mesh>& mesh, const Transform3D& t, uint32_t layers) {
    RenderInstance inst;
    inst.mesh = mesh.get();
    inst.transform = t;
    // The bounds come from the mesh and its transform alone. Callers whose copies or shader draw
    // elsewhere replace them through the returned reference.
    inst.world_aabb = t.xform(mesh->get_aabb());
    inst.layers = layers;
    // Ids start at 1 and follow the list size, so they begin again at 1 once the list is cleared.
    inst.id = frame_.instances.size() + 1;
    frame_.instances.push_back(inst);
    return frame_.instances.back();
  }

  Ref<Image> render(const std::string& artifact) {
    renderer_->render_frame(frame_);
    Ref<Image> image = renderer_->screenshot();
    // The ASSERT macros need a void function, so a missing image is recorded here and returned as
    // null, and the callers stop on it.
    EXPECT_TRUE(image);
    if (image) image->save_png(artifact_path(artifact));
    return image;
  }

  // Projects a world point with the view-projection that plan_frame() makes from the current
  // frame, so the camera and output size must be set first. The point must lie in front of the
  // camera for the division by w to be meaningful. Normalised y points up and image y down, hence
  // the opposite sign: a point on the view axis gives (80, 60) in a 160 × 120 frame.
  Vector2i pixel_of(const Vector3& world) const {
    FramePlan plan;
    plan_frame(frame_, plan);
    const glm::vec4 clip = plan.view_projection * glm::vec4(world, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    const Vector2i size = frame_.output_size;
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * size.x),
            static_cast<int>((0.5f - ndc.y * 0.5f) * size.y)};
  }

  // Declared before the renderer, so it is destroyed after it.
  OffscreenContext context_{kWidth, kHeight};
  std::unique_ptr<GlRenderer> renderer_;
  Ref<Mesh> floor_;
  Environment environment_;
  RenderFrame frame_;
};

// The decal's mask must pick surfaces by layer, not by position: floor and box both lie in its
// volume, and each of the three masks darkens a different set of them. Ratios against a render
// without the decal cancel out the surfaces' own brightness.
TEST_F(EffectsFixture, DecalDarkensOnlyTheLayersOfItsCullMask) {
  // A box on layer 2 standing on the floor (layer 1), both inside the decal's box.
  Ref<Mesh> box = make_mesh(box_arrays({1, 1, 1}), unshaded(Color(0.9f, 0.9f, 0.9f)));
  add(box, Transform3D().translated(Vector3(0, 0.5f, 0)), render_layer_bit(2));
  Decal hole;
  // Centred on the origin, the volume reaches 1.5 each way. It holds the floor sample at (1, 0,
  // 1.2) and the box top at height 1, but not the floor sample at x -3.
  hole.size = Vector3(3.0f, 3.0f, 3.0f);
  hole.texture_albedo = flat_texture(Color(0.05f, 0.05f, 0.05f, 1.0f));
  // With no fade toward the top and bottom of the volume, the floor at its middle and the box top
  // at height 1 can be held to the same threshold.
  hole.upper_fade = hole.lower_fade = 0.0f;

  const Vector2i floor_in = pixel_of(Vector3(1.0f, 0.0f, 1.2f));
  const Vector2i floor_out = pixel_of(Vector3(-3.0f, 0.0f, 2.5f));
  const Vector2i box_top = pixel_of(Vector3(0.0f, 1.0f, 0.0f));
  const Ref<Image> plain = render("decal_none.png");
  ASSERT_TRUE(plain);

  struct Case {
    uint32_t mask;
    bool floor_dark, box_dark;
    const char* artifact;
  };
  for (const Case& c : {Case{render_layer_bit(1), true, false, "decal_layer_1.png"},
                        Case{render_layer_bit(2), false, true, "decal_layer_2.png"},
                        Case{render_layer_bit(3), false, false, "decal_layer_3.png"}}) {
    hole.cull_mask = c.mask;
    // The list is cleared before gathering, or the decals of earlier cases would still be drawn
    // and darken surfaces that this mask leaves out.
    frame_.decals.clear();
    hole.gather(frame_);
    const Ref<Image> image = render(c.artifact);
    ASSERT_TRUE(image);
    const float floor_ratio = luma(average(*image, floor_in)) / luma(average(*plain, floor_in));
    const float box_ratio = luma(average(*image, box_top)) / luma(average(*plain, box_top));
    // A painted floor goes from 0.8 to 0.05, a ratio of about 0.06, and an untouched one stays at
    // 1, so 0.3 separates them clearly.
    EXPECT_EQ(floor_ratio < 0.3f, c.floor_dark) << c.artifact << " floor " << floor_ratio;
    EXPECT_EQ(box_ratio < 0.3f, c.box_dark) << c.artifact << " box " << box_ratio;
    EXPECT_NEAR(luma(average(*image, floor_out)), luma(average(*plain, floor_out)), 0.02f)
        << "outside the box nothing changes";
  }

  // Emission adds light; the opacity (modulate alpha) scales the darkening.
  hole.cull_mask = render_layer_bit(1);
  // Black albedo can only darken, so any brightening of red must come from the emission. Blue has
  // no emission and therefore shows how much of the floor survives at half opacity.
  hole.texture_albedo = flat_texture(Color(0.0f, 0.0f, 0.0f, 1.0f));
  hole.texture_emission = flat_texture(Color(1.0f, 0.3f, 0.0f, 1.0f));
  hole.emission_energy = 2.0f;
  hole.modulate.a = 0.5f;
  frame_.decals.clear();
  hole.gather(frame_);
  const Ref<Image> glowing = render("decal_emission.png");
  ASSERT_TRUE(glowing);
  const Color ember = average(*glowing, floor_in);
  EXPECT_GT(ember.r, 0.9f) << "emission 2 × (1, 0.3, 0) on half the floor's grey";
  EXPECT_GT(ember.r, ember.b + 0.4f);
  EXPECT_GT(ember.b, 0.3f) << "half opacity keeps half of the floor";

  // The emission's alpha is its coverage: bright colour on transparent texels adds nothing.
  hole.texture_albedo = flat_texture(Color(1.0f, 1.0f, 1.0f, 0.0f));
  hole.texture_emission = flat_texture(Color(1.0f, 0.6f, 0.2f, 0.0f));
  // Opacity returns to 1, so the zero alpha of the two textures is the one thing left that can
  // keep the decal from showing.
  hole.modulate.a = 1.0f;
  frame_.decals.clear();
  hole.gather(frame_);
  const Ref<Image> clear = render("decal_emission_clear.png");
  ASSERT_TRUE(clear);
  EXPECT_NEAR(luma(average(*clear, floor_in)), luma(average(*plain, floor_in)), 0.02f);
}

// The same scene is rendered without and with a normal fade. The floor faces the projection and
// must be painted in both; the wall's normal is at right angles to it, so the wall must lose the
// paint in the second.
TEST_F(EffectsFixture, DecalFadesOnSurfacesTurnedAwayFromIt) {
  // A wall facing +z inside a decal projecting straight down: with a normal fade the wall
  // keeps its colour while the floor darkens.
  Ref<Mesh> wall = make_mesh(quad_arrays({2, 2}), unshaded(Color(0.8f, 0.8f, 0.8f)));
  add(wall, Transform3D().translated(Vector3(0, 1.0f, -0.5f)), 1);
  Decal mark;
  // The volume reaches 2 each way and so contains the wall, which spans heights 0 to 2 at z -0.5,
  // as well as the floor sample in front of it.
  mark.size = Vector3(4.0f, 4.0f, 4.0f);
  mark.texture_albedo = flat_texture(Color(0.0f, 0.0f, 0.0f, 1.0f));
  mark.upper_fade = mark.lower_fade = 0.0f;
  const Vector2i wall_at = pixel_of(Vector3(0.3f, 1.2f, -0.5f));
  const Vector2i floor_at = pixel_of(Vector3(1.0f, 0.0f, 1.0f));
  for (float fade : {0.0f, 0.4f}) {
    mark.normal_fade = fade;
    frame_.decals.clear();
    mark.gather(frame_);
    const Ref<Image> image =
        render(fade > 0.0f ? "decal_normal_fade.png" : "decal_no_normal_fade.png");
    ASSERT_TRUE(image);
    EXPECT_LT(luma(average(*image, floor_at)), 0.1f);
    if (fade > 0.0f) {
      EXPECT_GT(luma(average(*image, wall_at)), 0.3f)
          << "the wall, at right angles, fades out of the decal";
    } else {
      EXPECT_LT(luma(average(*image, wall_at)), 0.1f) << "without the fade the wall is painted too";
    }
  }
}

/// White text with a black outline, counted as near-white pixels.
int bright_pixels(const Image& image) {
  return count(image, [](const Color& c) { return c.r > 0.7f && c.g > 0.7f && c.b > 0.7f; });
}

// One label is photographed from several places and the near-white pixels are compared. Equal
// counts from the front, from the side and from farther away show both the billboard and the fixed
// size; the peak brightness then shows the distance fade.
TEST_F(EffectsFixture, LabelFacesTheCameraAtAFixedSizeAndFadesPastItsRange) {
  // Without the floor, the bright pixels in the picture can come from the text alone.
  frame_.instances.clear();
  Label3D tag;
  tag.text = "Сокол";
  tag.font_size = 32;
  tag.outline_size = 9;
  tag.pixel_size = 0.01f;
  tag.fixed_size = true;
  tag.billboard = Label3D::Billboard::Enabled;
  tag.outline_modulate = Color(0.0f, 0.0f, 0.0f, 0.8f);
  tag.visibility_range_end = 20.0f;
  tag.visibility_range_end_margin = 4.0f;
  tag.visibility_range_fade_mode = GeometryInstance3D::VisibilityRangeFade::Self;

  // The label is captured by reference, so changes made to it between shots take effect. Each shot
  // empties the label list and gathers anew, which leaves exactly one label in the frame.
  auto shot = [&](const Vector3& eye, const char* artifact) {
    look_from(eye, Vector3(0.0f));
    frame_.labels.clear();
    tag.gather(frame_);
    return render(artifact);
  };
  const Ref<Image> front = shot(Vector3(0, 0, 5), "label_front.png");
  const Ref<Image> side = shot(Vector3(5, 0, 0), "label_side.png");
  const Ref<Image> far = shot(Vector3(0, 0, 12), "label_far.png");
  ASSERT_TRUE(front && side && far);
  const int seen = bright_pixels(*front);
  EXPECT_GT(seen, 150) << "the text shows";
  // The 15% margin allows for glyph edges falling differently on the pixel grid from one view to
  // the next.
  EXPECT_NEAR(bright_pixels(*side), seen, seen * 0.15f)
      << "seen from the side it still faces the camera";
  EXPECT_NEAR(bright_pixels(*far), seen, seen * 0.15f) << "and keeps its size on screen";
  // The limit of 0.03 lies below the background's luma of about 0.061, so the background itself is
  // not counted as outline.
  EXPECT_GT(count(*front, [](const Color& c) { return luma(c) < 0.03f; }), 100)
      << "the black outline";
  // The text is centred on the label's origin.
  Vector2 centre(0.0f);
  int n = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (front->get_pixel(x, y).r > 0.7f) {
        centre += Vector2(x, y);
        ++n;
      }
  // The mean position of the bright pixels, expected within 6 pixels of the frame centre at (80,
  // 60).
  centre /= static_cast<float>(n);
  EXPECT_NEAR(centre.x, kWidth / 2, 6.0f);
  EXPECT_NEAR(centre.y, kHeight / 2, 6.0f);

  tag.billboard = Label3D::Billboard::Disabled;
  // Seen along the x axis, a label that keeps its own orientation shows just its edge, so nearly
  // all of its bright pixels vanish.
  const Ref<Image> edge_on = shot(Vector3(5, 0, 0), "label_side_fixed.png");
  ASSERT_TRUE(edge_on);
  EXPECT_LT(bright_pixels(*edge_on), seen / 10) << "without the billboard it is seen edge-on";
  tag.billboard = Label3D::Billboard::Enabled;

  // Past its range it fades: half way through the margin, then gone.
  const Ref<Image> fading = shot(Vector3(0, 0, 21.5f), "label_fading.png");
  const Ref<Image> gone = shot(Vector3(0, 0, 25), "label_gone.png");
  ASSERT_TRUE(fading && gone);
  // Peak brightness measures the fade better than a count, because a half-faded glyph may drop
  // below the threshold of bright_pixels() altogether.
  float brightest_full = 0.0f, brightest_fading = 0.0f, brightest_gone = 0.0f;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      brightest_full = std::max(brightest_full, luma(front->get_pixel(x, y)));
      brightest_fading = std::max(brightest_fading, luma(fading->get_pixel(x, y)));
      brightest_gone = std::max(brightest_gone, luma(gone->get_pixel(x, y)));
    }
  EXPECT_GT(brightest_full, 0.9f);
  EXPECT_LT(brightest_fading, brightest_full - 0.2f);
  EXPECT_GT(brightest_fading, 0.3f);
  EXPECT_LT(brightest_gone, 0.1f) << "nothing but the background";
}

// Label and pane both blend, so their draw order decides the colour. The pane is moved from the
// near side of the label to the far side, and the text must change from tinted to white.
TEST_F(EffectsFixture, LabelSortsAmongTransparentSurfaces) {
  // A half-transparent red pane between the camera and a label, then behind it.
  frame_.instances.clear();
  auto glass = unshaded(Color(1.0f, 0.0f, 0.0f, 0.6f));
  glass->transparency = StandardMaterial3D::Transparency::Alpha;
  // Drawn from both sides, so the pane is visible whichever way its quad faces.
  glass->cull_mode = StandardMaterial3D::CullMode::Disabled;
  Ref<Mesh> pane = make_mesh(quad_arrays({6, 6}), glass);
  Label3D tag;
  tag.text = "ТЕСТ";
  tag.pixel_size = 0.04f;
  tag.outline_size = 0;
  look_from(Vector3(0, 0, 6), Vector3(0.0f));
  // Gathered once: the loop below clears just the instances, so the label stays in the frame for
  // both renders.
  tag.gather(frame_);
  const Vector2i at = {kWidth / 2, kHeight / 2};
  for (float z : {1.0f, -1.0f}) {
    frame_.instances.clear();
    add(pane, Transform3D().translated(Vector3(0, 0, z)), 1);
    const Ref<Image> image = render(z > 0.0f ? "label_behind_glass.png" : "label_before_glass.png");
    ASSERT_TRUE(image);
    int white = 0, pink = 0;
    for (int y = at.y - 20; y < at.y + 20; ++y)
      for (int x = at.x - 50; x < at.x + 50; ++x) {
        const Color c = image->get_pixel(x, y);
        white += c.r > 0.9f && c.g > 0.9f ? 1 : 0;
        // White text under a 0.6 red pane mixes to about (1, 0.4, 0.4) before any output encoding,
        // inside this green range. The pane over the dark background has hardly any green and is
        // not counted.
        pink += c.r > 0.9f && c.g > 0.3f && c.g < 0.8f ? 1 : 0;
      }
    if (z > 0.0f) {
      EXPECT_LT(white, 5) << "behind the pane the text is tinted";
      EXPECT_GT(pink, 50);
    } else {
      EXPECT_GT(white, 50) << "in front of the pane the text is white";
    }
  }
}

// Compares a point beside a small quad with glow off, additive and soft light. A quad brighter
// than 1 must lighten its surroundings in both modes; a 0.8 grey one must leave them as they were.
TEST_F(EffectsFixture, GlowSpreadsOnlyColoursAboveOne) {
  look_from(Vector3(0, 0, 6), Vector3(0.0f));
  // The quad's upper edge is at 0.3, so this point lies 0.25 above it, on bare background. The
  // camera does not move again, so one projection serves all six renders.
  const Vector2i beside = pixel_of(Vector3(0.0f, 0.55f, 0));
  struct Case {
    Color colour;  // of a small unshaded quad
    bool glows;
    const char* artifact;
  };
  for (const Case& c : {Case{Color(2.0f, 1.5f, 1.0f), true, "glow_hot"},
                        Case{Color(0.8f, 0.8f, 0.8f), false, "glow_dim"}}) {
    // Drops the previous case's instance, whose mesh was released at the end of that loop pass.
    frame_.instances.clear();
    const Ref<Mesh> quad = make_mesh(quad_arrays({0.6f, 0.6f}), unshaded(c.colour));
    add(quad, Transform3D(), 1);
    // The settings persist in the shared environment, so the second case must switch the glow off
    // again to get its baseline.
    environment_.glow_enabled = false;
    const Ref<Image> off = render(std::string(c.artifact) + "_off.png");
    environment_.glow_enabled = true;
    environment_.glow_intensity = 1.0f;
    environment_.glow_blend_mode = Environment::GlowBlendMode::Additive;
    const Ref<Image> additive = render(std::string(c.artifact) + "_additive.png");
    environment_.glow_blend_mode = Environment::GlowBlendMode::Softlight;
    const Ref<Image> soft = render(std::string(c.artifact) + "_softlight.png");
    ASSERT_TRUE(off && additive && soft);
    const float before = luma(average(*off, beside));
    if (c.glows) {
      EXPECT_GT(luma(average(*additive, beside)), before + 0.1f)
          << "light bleeds around the bright quad";
      EXPECT_GT(luma(average(*soft, beside)), before + 0.05f);
    } else {
      EXPECT_NEAR(luma(average(*additive, beside)), before, 0.01f)
          << "a colour below 1 does not glow";
      EXPECT_NEAR(luma(average(*soft, beside)), before, 0.01f);
    }
  }
}

// The floor added by SetUp is needed here: the pane spans heights -0.5 to 1.5 and cuts through it.
// The same two pixels are sampled before and after the fade is enabled.
TEST_F(EffectsFixture, SoftSurfacesFadeWhereTheyMeetGeometry) {
  // A red pane standing in the floor: with a proximity fade its foot disappears into the floor.
  auto material = unshaded(Color(1.0f, 0.0f, 0.0f, 1.0f));
  material->transparency = StandardMaterial3D::Transparency::Alpha;
  material->cull_mode = StandardMaterial3D::CullMode::Disabled;
  Ref<Mesh> pane = make_mesh(quad_arrays({2, 2}), material);
  add(pane, Transform3D().translated(Vector3(0, 0.5f, 0)), 1);
  const Vector2i foot = pixel_of(Vector3(0.0f, 0.12f, 0.0f));
  const Vector2i top = pixel_of(Vector3(0.0f, 1.3f, 0.0f));
  const Ref<Image> hard = render("proximity_off.png");
  // The mesh shares this material, so the change shows in the next render without rebuilding
  // anything.
  material->proximity_fade_enabled = true;
  // Along the view axis the floor is about 0.21 behind the foot sample, well within 0.6, and about
  // 2.8 behind the top sample. The foot therefore turns partly transparent while the top stays
  // solid.
  material->proximity_fade_distance = 0.6f;
  const Ref<Image> soft = render("proximity_on.png");
  ASSERT_TRUE(hard && soft);
  EXPECT_GT(average(*hard, foot, 0).r, 0.95f);
  EXPECT_GT(average(*soft, foot, 0).g, 0.4f) << "the floor shows through the pane's foot";
  EXPECT_GT(average(*soft, top, 0).r, 0.95f) << "away from the floor it is as before";
  EXPECT_LT(average(*soft, top, 0).g, 0.05f);
}

// Three copies of one strip differ in place, colour, turn and scale. Each is checked with one
// point that must lie on it and one just off it.
TEST_F(EffectsFixture, InstancedCopiesDrawWhereTheyAreWithTheirColoursAndTurns) {
  frame_.instances.clear();
  look_from(Vector3(0, 0, 6), Vector3(0.0f));
  // A tall thin strip as a particle billboard: each copy faces the camera but keeps its turn.
  auto material = unshaded(Color(1, 1, 1));
  material->billboard_mode = StandardMaterial3D::BillboardMode::Particles;
  // The material is white, so the red, green and blue on screen must come from the copies' own
  // colours.
  material->vertex_color_use_as_albedo = true;
  material->cull_mode = StandardMaterial3D::CullMode::Disabled;
  Ref<Mesh> strip = make_mesh(quad_arrays({0.15f, 1.2f}), material);
  std::vector<MeshInstanceData> copies(3);
  const float turns[3] = {0.0f, static_cast<float>(PI / 2), 0.0f};
  const Color colours[3] = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)};
  for (int i = 0; i < 3; ++i) {
    // The w of the first row is the x translation, which puts the copies at -2, 0 and 2.
    copies[i].rows[0].w = (i - 1) * 2.0f;
    copies[i].color = colours[i];
    // The turn is passed in radians through the custom data; the middle copy gets a quarter turn.
    copies[i].custom.x = turns[i];
  }
  copies[2].rows[0].x = copies[2].rows[1].y = copies[2].rows[2].z = 0.5f;  // half size
  RenderInstance& inst = add(strip, Transform3D(), 1);
  // The mesh's own bounds cover a single strip at the origin. These reach from -4 to 4 on each
  // axis and so take in the copies at x -2 and 2.
  inst.world_aabb = AABB(Vector3(-4.0f), Vector3(8.0f));
  inst.instance_data = copies;
  const Ref<Image> image = render("instanced_particles.png");
  ASSERT_TRUE(image);
  const RenderStats stats = renderer_->get_stats();
  // All three copies count as one object, since they share a single instance entry.
  EXPECT_EQ(stats.objects, 1);

  auto colour_at = [&](const Vector3& p) { return average(*image, pixel_of(p), 0); };
  // The strip is 1.2 tall and 0.15 wide, so upright it reaches 0.45 upward but not sideways, and
  // turned it does the opposite. At half size it ends at 0.3, which puts 0.2 inside and 0.45
  // outside.
  EXPECT_GT(colour_at({-2.0f, 0.45f, 0.0f}).r, 0.9f) << "upright red strip";
  EXPECT_LT(colour_at({-2.45f, 0.0f, 0.0f}).r, 0.5f);
  EXPECT_GT(colour_at({0.45f, 0.0f, 0.0f}).g, 0.9f) << "the green one is turned a quarter";
  EXPECT_LT(colour_at({0.0f, 0.45f, 0.0f}).g, 0.5f);
  EXPECT_GT(colour_at({2.0f, 0.2f, 0.0f}).b, 0.9f) << "the blue one at half size";
  EXPECT_LT(colour_at({2.0f, 0.45f, 0.0f}).b, 0.5f);
}

// Counts green pixels from several distances. A normal sprite must shrink as the camera backs
// away, and one of fixed size must not, while a view from the side must match the front.
TEST_F(EffectsFixture, SpriteFacesTheCameraAndCanKeepItsSizeOnScreen) {
  frame_.instances.clear();
  Sprite3D sprite;
  sprite.texture = flat_texture(Color(0.0f, 1.0f, 0.0f, 1.0f), 16);
  sprite.pixel_size = 0.02f;  // 0.32 m
  sprite.billboard = Sprite3D::BillboardMode::Enabled;
  auto green = [](const Color& c) { return c.g > 0.8f && c.r < 0.3f; };
  auto shot = [&](const Vector3& eye, const char* artifact) {
    look_from(eye, Vector3(0.0f));
    frame_.instances.clear();
    sprite.gather(frame_);
    const Ref<Image> image = render(artifact);
    // A failed render gives -1, which cannot be mistaken for a count of zero green pixels.
    return image ? count(*image, green) : -1;
  };
  const int front = shot(Vector3(0, 0, 3), "sprite_front.png");
  EXPECT_GT(front, 60);
  EXPECT_NEAR(shot(Vector3(3, 0, 0), "sprite_side.png"), front, front * 0.1f)
      << "turned toward the camera";
  // Twice the distance leaves about a quarter of the area, so a third is a comfortable limit.
  EXPECT_LT(shot(Vector3(0, 0, 6), "sprite_far.png"), front / 3) << "smaller farther away";
  sprite.fixed_size = true;
  const int fixed_near = shot(Vector3(0, 0, 3), "sprite_fixed_near.png");
  // The extra 2 pixels keep the tolerance usable when the count itself is small.
  EXPECT_NEAR(shot(Vector3(0, 0, 9), "sprite_fixed_far.png"), fixed_near, fixed_near * 0.1f + 2)
      << "a fixed size";
}

// The shader replaces the projection and multiplies its offset by w, which cancels the perspective
// division. The dot thus keeps its share of the frame height at any distance, and grows with the
// frame.
TEST_F(EffectsFixture, ScreenSizedShaderQuadKeepsItsPixelsAtAnyDistance) {
  // A dot sized on screen by its shader (as the grenade's fuse dot is): a fixed share of the
  // frame height, pulled toward the camera so nothing near it hides it.
  auto shader = std::make_shared<Shader>(R"(
render_mode unshaded, blend_add, depth_draw_never, cull_disabled, shadows_disabled;
uniform float intensity = 1.0;
void vertex() {
  vec4 centre = VIEW_MATRIX * MODEL_MATRIX * vec4(0.0, 0.0, 0.0, 1.0);
  float depth = max(-centre.z, 0.02);
  centre.xyz += normalize(-centre.xyz) * min(0.05, depth * 0.5);
  POSITION = PROJECTION_MATRIX * centre;
  float size = 18.0 / 720.0 * 2.0;  // of the frame height, in clip units
  POSITION.xy += VERTEX.xy * vec2(size * VIEWPORT_SIZE.y / VIEWPORT_SIZE.x, size) * POSITION.w;
}
void fragment() { ALBEDO = vec3(6.0, 0.05, 0.02) * intensity; }
)");
  auto material = std::make_shared<ShaderMaterial>();
  material->shader = shader;
  Ref<Mesh> dot = make_mesh(quad_arrays({1, 1}), material);
  frame_.instances.clear();
  auto lit = [](const Color& c) { return c.r > 0.5f && c.g < 0.5f; };
  int near_count = 0;
  for (float distance : {3.0f, 30.0f}) {
    frame_.instances.clear();
    look_from(Vector3(0, 0, distance), Vector3(0.0f));
    RenderInstance& inst = add(dot, Transform3D(), 1);
    // The shader places the corners itself, so the mesh's bounds do not tell where the dot
    // appears; a wider box around the origin is given instead.
    inst.world_aabb = AABB(Vector3(-1.0f), Vector3(2.0f));
    const Ref<Image> image = render(distance < 10.0f ? "fuse_dot_near.png" : "fuse_dot_far.png");
    ASSERT_TRUE(image);
    const int n = count(*image, lit);
    // A count of zero marks the first pass, which sets the reference for the second.
    if (near_count == 0) {
      near_count = n;
      // 18 / 720 of 120 pixels is 3 pixels across.
      EXPECT_GE(n, 4);
      // A square 3 pixels across covers 9; the limits of 4 and 16 allow 2 to 4 pixels a side,
      // depending on how it falls on the grid.
      EXPECT_LE(n, 16);
    } else {
      EXPECT_EQ(n, near_count) << "the same size on screen";
    }
  }
  // The frame still holds the dot seen from distance 30. Four times the size on each side makes
  // the dot 12 pixels across instead of 3, or 16 times the area.
  frame_.output_size = {kWidth * 4, kHeight * 4};
  const Ref<Image> large = render("fuse_dot_large_frame.png");
  ASSERT_TRUE(large);
  EXPECT_NEAR(count(*large, lit), near_count * 16, near_count * 4)
      << "it scales with the frame height";
}

}  // namespace
}  // namespace eng::gl
