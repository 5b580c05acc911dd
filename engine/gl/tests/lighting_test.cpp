// How surfaces take light, measured on pictures: rough floors under a sun from every side,
// shadows cast through see-through materials, the straightness of shadow edges near the eye.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/gl/frame_plan.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/texture.h"

namespace eng::gl {
namespace {

constexpr float kEye = 1.65f;

float luma(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

/// A camera at eye height over an open floor, under the default sky (which is also the
/// ambient light) and one sun.
class LightingFixture : public testing::Test {
 protected:
  static constexpr int kWidth = 320, kHeight = 180;

  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    renderer_ = std::make_unique<GlRenderer>();
    ASSERT_TRUE(renderer_->is_ready());
    environment_.background_mode = Environment::Background::Sky;
    environment_.ambient_light_source = Environment::AmbientSource::Background;
    frame_.environment = &environment_;
    frame_.output_size = {kWidth, kHeight};
    frame_.camera.fov = 60.0f;
    frame_.camera.far = 1000.0f;
  }

  static Ref<StandardMaterial3D> material(const Color& albedo, float roughness) {
    auto m = std::make_shared<StandardMaterial3D>();
    m->albedo_color = albedo;
    m->roughness = roughness;
    return m;
  }

  /// Draws `mesh` (kept alive by the fixture) at `t`.
  RenderInstance& add(const Ref<Mesh>& mesh, const Transform3D& t) {
    meshes_.push_back(mesh);
    RenderInstance inst;
    inst.mesh = mesh.get();
    inst.transform = t;
    inst.world_aabb = t.xform(mesh->get_aabb());
    inst.id = frame_.instances.size() + 1;
    frame_.instances.push_back(inst);
    return frame_.instances.back();
  }

  /// A sun shining along `direction`.
  RenderLight& add_sun(const Vector3& direction, bool shadow) {
    RenderLight sun;
    sun.type = RenderLight::Type::Directional;
    sun.transform = Transform3D().looking_at(glm::normalize(direction));
    sun.shadow = shadow;
    frame_.lights.push_back(sun);
    return frame_.lights.back();
  }

  Ref<Image> render(const std::string& artifact) {
    renderer_->render_frame(frame_);
    Ref<Image> image = renderer_->screenshot();
    EXPECT_TRUE(image);
    if (image) image->save_png(artifact_path(artifact));
    return image;
  }

  Vector2 screen_of(const Vector3& world) const {
    FramePlan plan;
    plan_frame(frame_, plan);
    const glm::vec4 clip = plan.view_projection * glm::vec4(world, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return {(ndc.x * 0.5f + 0.5f) * frame_.output_size.x,
            (0.5f - ndc.y * 0.5f) * frame_.output_size.y};
  }

  /// Mean brightness of a block of pixels around (x, y).
  static float block(const Image& image, int x, int y, int rx, int ry) {
    float sum = 0.0f;
    int n = 0;
    for (int j = y - ry; j <= y + ry; ++j)
      for (int i = x - rx; i <= x + rx; ++i) {
        sum += luma(image.get_pixel(i, j));
        ++n;
      }
    return sum / static_cast<float>(n);
  }

  OffscreenContext context_{kWidth, kHeight};
  std::unique_ptr<GlRenderer> renderer_;
  Environment environment_;
  RenderFrame frame_;
  std::vector<Ref<Mesh>> meshes_;
};

// ---- a rough floor from near to far

struct SunCase {
  const char* name;
  float azimuth;    // degrees; 0: the sun behind the camera, 180: in front of it
  float elevation;  // degrees above the horizon
};

void PrintTo(const SunCase& c, std::ostream* os) { *os << c.name; }

class RoughFloorTest : public LightingFixture, public testing::WithParamInterface<SunCase> {};

// Concrete-like floor (albedo 0.3, roughness 1, the default specular): what the sun adds in
// specular may tint it, but from the camera's feet to the horizon it keeps the brightness of
// its lit diffuse colour, whatever side the sun is on.
TEST_P(RoughFloorTest, KeepsItsLitDiffuseBrightnessToTheHorizon) {
  const SunCase& c = GetParam();
  frame_.camera.transform = Transform3D()
                                .translated(Vector3(0.0f, kEye, 0.0f))
                                .looking_at(Vector3(0.0f, kEye - std::tan(0.21f), -1.0f));
  Ref<Mesh> floor = make_mesh(plane_arrays({1200, 1200}), material(Color(0.3f, 0.3f, 0.3f), 1.0f));
  add(floor, Transform3D());
  const float az = glm::radians(c.azimuth), el = glm::radians(c.elevation);
  // Travelling away from the sun: with azimuth 0 it comes from behind, over the camera.
  add_sun(Vector3(-std::sin(az) * std::cos(el), -std::sin(el), -std::cos(az) * std::cos(el)),
          /*shadow=*/false);

  Ref<Image> lit = render(std::string("rough_floor_") + c.name + ".png");
  frame_.lights[0].specular = 0.0f;
  Ref<Image> diffuse = render(std::string("rough_floor_") + c.name + "_diffuse.png");
  ASSERT_TRUE(lit && diffuse);

  // Rows from the bottom of the picture (about 2 m away) to just below the horizon (~150 m).
  const int horizon = static_cast<int>(screen_of(Vector3(0.0f, kEye, -1e4f)).y);
  float lowest = 1.0f, highest = 0.0f, worst_excess = -1.0f, worst_deficit = -1.0f;
  std::string worst;
  for (int y = kHeight - 3; y > horizon + 4; y -= 4) {
    const float l = block(*lit, kWidth / 2, y, 6, 1), d = block(*diffuse, kWidth / 2, y, 6, 1);
    if (l - (d * 1.08f + 0.01f) > worst_excess) {
      worst_excess = l - (d * 1.08f + 0.01f);
      worst = "row " + std::to_string(y) + ": lit " + std::to_string(l * 255.0f) + ", diffuse " +
              std::to_string(d * 255.0f);
    }
    worst_deficit = std::max(worst_deficit, d - 0.005f - l);
    lowest = std::min(lowest, l);
    highest = std::max(highest, l);
  }
  EXPECT_LE(worst_excess, 0.0f) << "brighter than its lit diffuse colour at " << worst;
  EXPECT_LE(worst_deficit, 0.0f) << "darker than its lit diffuse colour";
  EXPECT_LT(highest - lowest, 0.05f) << "near to far: " << lowest * 255 << " .. " << highest * 255;
}

INSTANTIATE_TEST_SUITE_P(
    Suns, RoughFloorTest,
    testing::Values(SunCase{"behind_low", 0.0f, 20.0f}, SunCase{"behind_high", 0.0f, 50.0f},
                    SunCase{"side", 90.0f, 35.0f}, SunCase{"ahead", 180.0f, 40.0f}),
    [](const testing::TestParamInfo<SunCase>& info) { return std::string(info.param.name); });

// A polished surface still mirrors the sun: the fix for rough ones must not flatten it.
TEST_F(LightingFixture, SmoothFloorStillShowsTheSunsHighlight) {
  frame_.camera.transform = Transform3D()
                                .translated(Vector3(0.0f, kEye, 0.0f))
                                .looking_at(Vector3(0.0f, kEye - std::tan(0.3f), -1.0f));
  Ref<Mesh> floor = make_mesh(plane_arrays({1200, 1200}), material(Color(0.3f, 0.3f, 0.3f), 0.25f));
  add(floor, Transform3D());
  // Ahead and above, so its mirror image lies in the middle of the picture.
  add_sun(Vector3(0.0f, -std::sin(0.3f), std::cos(0.3f)), /*shadow=*/false);
  Ref<Image> lit = render("smooth_floor.png");
  frame_.lights[0].specular = 0.0f;
  Ref<Image> diffuse = render("smooth_floor_diffuse.png");
  ASSERT_TRUE(lit && diffuse);
  const float l = block(*lit, kWidth / 2, kHeight / 2, 4, 4);
  const float d = block(*diffuse, kWidth / 2, kHeight / 2, 4, 4);
  EXPECT_GT(l, d + 0.25f) << "highlight " << l * 255 << " diffuse " << d * 255;
}

// ---- shadows of see-through surfaces

/// A sheet 4 m wide and 2 m tall standing at z = 0 with the sun behind it: its shadow falls
/// on the floor between it and the camera. A solid wall of the same size stands 6 m to the
/// right as the measure of a full shadow.
class SeeThroughShadowTest : public LightingFixture {
 protected:
  void SetUp() override {
    LightingFixture::SetUp();
    frame_.camera.transform =
        Transform3D().translated(Vector3(3.0f, 6.0f, 9.0f)).looking_at(Vector3(3.0f, 0.0f, 1.5f));
    floor_ = make_mesh(plane_arrays({40, 40}), material(Color(0.5f, 0.5f, 0.5f), 1.0f));
    add(floor_, Transform3D());
    wall_ = make_mesh(box_arrays({4, 2, 0.1f}), material(Color(0.5f, 0.5f, 0.5f), 1.0f));
    add(wall_, Transform3D().translated(Vector3(6.0f, 1.0f, 0.0f)));
    add_sun(Vector3(0.0f, -1.0f, 0.8f), /*shadow=*/true);
  }

  /// Share of the sun that the sheet holds back: 0 lets it all through, 1 is the wall's.
  float shadow_share(const Ref<Material>& sheet_material, const std::string& artifact) {
    Ref<Mesh> sheet = make_mesh(quad_arrays({4, 2}), sheet_material);
    add(sheet, Transform3D().translated(Vector3(0.0f, 1.0f, 0.0f)));
    Ref<Image> image = render(artifact);
    frame_.instances.pop_back();
    if (!image) return -1.0f;
    // The shadows span z 0 .. 1.6 m; the open floor lies beyond them.
    auto at = [&](const Vector3& p) {
      const Vector2 s = screen_of(p);
      return block(*image, static_cast<int>(s.x), static_cast<int>(s.y), 14, 6);
    };
    const float open = at(Vector3(3.0f, 0.0f, 3.5f));
    const float through = at(Vector3(0.0f, 0.0f, 0.8f));
    const float full = at(Vector3(6.0f, 0.0f, 0.8f));
    EXPECT_GT(open - full, 0.2f) << "the wall casts a shadow";
    return (open - through) / (open - full);
  }

  Ref<Mesh> floor_, wall_;
};

TEST_F(SeeThroughShadowTest, TranslucentSheetCastsAShadowOfItsOpacity) {
  for (float alpha : {0.3f, 0.7f}) {
    auto sheet = material(Color(0.4f, 0.5f, 0.6f, alpha), 1.0f);
    sheet->transparency = StandardMaterial3D::Transparency::Alpha;
    sheet->cull_mode = StandardMaterial3D::CullMode::Disabled;
    const float share =
        shadow_share(sheet, "see_through_sheet_" + std::to_string(int(alpha * 100)) + ".png");
    EXPECT_NEAR(share, alpha, 0.12f) << "alpha " << alpha;
  }
}

TEST_F(SeeThroughShadowTest, MostlyClearFenceCastsAMostlyClearShadow) {
  // Wires one texel wide every seven: about 27 % of the texels are solid.
  constexpr int kSize = 56;
  auto image = std::make_shared<Image>(kSize, kSize, Image::Format::RGBA8);
  float covered = 0.0f;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool wire = x % 7 == 0 || y % 7 == 0;
      image->set_pixel(x, y, wire ? Color(0.5f, 0.5f, 0.5f, 1.0f) : Color(0.5f, 0.5f, 0.5f, 0.0f));
      covered += wire ? 1.0f : 0.0f;
    }
  covered /= kSize * kSize;
  auto fence = material(Color(1, 1, 1, 1), 1.0f);
  fence->transparency = StandardMaterial3D::Transparency::Alpha;
  fence->cull_mode = StandardMaterial3D::CullMode::Disabled;
  fence->albedo_texture = ImageTexture::create_from_image(image);
  fence->uv1_scale = Vector3(8.0f, 4.0f, 1.0f);  // wires about 7 cm apart
  const float share = shadow_share(fence, "see_through_fence.png");
  EXPECT_NEAR(share, covered, 0.12f);

  // A fading solid object's shadow fades with it.
  auto solid = material(Color(0.5f, 0.5f, 0.5f), 1.0f);
  Ref<Mesh> sheet = make_mesh(box_arrays({4, 2, 0.1f}), solid);
  add(sheet, Transform3D().translated(Vector3(0.0f, 1.0f, 0.0f))).transparency = 0.75f;
  Ref<Image> faded = render("see_through_fading.png");
  ASSERT_TRUE(faded);
  frame_.instances.pop_back();
  const Vector2 in_shadow = screen_of(Vector3(0.0f, 0.0f, 0.8f));
  const Vector2 wall_shadow = screen_of(Vector3(6.0f, 0.0f, 0.8f));
  EXPECT_GT(block(*faded, static_cast<int>(in_shadow.x), static_cast<int>(in_shadow.y), 14, 6),
            block(*faded, static_cast<int>(wall_shadow.x), static_cast<int>(wall_shadow.y), 14, 6) +
                0.1f);
}

// ---- shadow edges near the eye

// A straight shadow edge on the floor 1 to 2 m ahead, seen at 960×540 with the default shadow
// atlas, filter and cascades and a sun as a DirectionalLight3D comes by default. Per picture
// row the edge is found where the floor crosses halfway between lit and shadowed; the
// crossings must lie on a straight line (no stair-steps, no grain) and the soft edge must stay
// narrow enough to read as the caster's.
TEST_F(LightingFixture, ShadowEdgeNearTheEyeIsStraight) {
  constexpr int kW = 960, kH = 540;
  frame_.output_size = {kW, kH};
  frame_.camera.fov = 75.0f;
  frame_.camera.transform =
      Transform3D().translated(Vector3(0.0f, kEye, 0.0f)).looking_at(Vector3(0.0f, 0.0f, -2.3f));
  add(make_mesh(plane_arrays({60, 60}), material(Color(0.5f, 0.5f, 0.5f), 1.0f)), Transform3D());

  DirectionalLight3D sun;
  sun.shadow_enabled = true;
  const Vector3 d = glm::normalize(Vector3(-0.35f, -1.0f, 0.3f));
  sun.set_transform(Transform3D().looking_at(d));
  frame_.lights.push_back(sun.to_render_light());

  // The floor's shadow edge runs through p0 along e, at 30° to the picture's rows; the shadow
  // lies on the far side. The caster is a slab 2.5 m up whose edge throws exactly that line.
  const float angle = glm::radians(30.0f), height = 2.5f;
  const Vector3 e(std::cos(angle), 0.0f, -std::sin(angle)), away(-e.z, 0.0f, e.x);
  const Vector3 p0(0.0f, 0.0f, -1.5f);
  const Vector3 throw_offset = Vector3(d.x, 0.0f, d.z) * (height / -d.y);
  const Vector3 slab_edge = p0 - throw_offset + Vector3(0.0f, height, 0.0f);
  Transform3D slab(Basis(e, Vector3(0, 1, 0), glm::cross(e, Vector3(0, 1, 0))),
                   slab_edge + (away.z < 0.0f ? away : -away) * 15.0f);
  add(make_mesh(box_arrays({30.0f, 0.1f, 30.0f}), material(Color(0.5f, 0.5f, 0.5f), 1.0f)), slab);
  Ref<Image> image = render("shadow_edge_near.png");
  ASSERT_TRUE(image);
  {
    // A four-times enlargement of the measured stretch, for the eye.
    const Vector2 centre = screen_of(p0);
    Image zoom(240 * 4, 135 * 4, Image::Format::RGBA8);
    for (int y = 0; y < zoom.get_height(); ++y)
      for (int x = 0; x < zoom.get_width(); ++x)
        zoom.set_pixel(x, y,
                       image->get_pixel(static_cast<int>(centre.x) - 120 + x / 4,
                                        static_cast<int>(centre.y) - 67 + y / 4));
    zoom.save_png(artifact_path("shadow_edge_near_zoom.png"));
  }

  // Rows of the floor 1..2 m ahead of the feet.
  const int row_near = static_cast<int>(screen_of(Vector3(0.0f, 0.0f, -1.0f)).y);
  const int row_far = static_cast<int>(screen_of(Vector3(0.0f, 0.0f, -2.0f)).y);
  const Vector2 a = screen_of(p0 - e * 3.0f), b = screen_of(p0 + e * 3.0f);
  std::vector<glm::vec2> crossings;
  float widest = 0.0f;
  for (int y = row_far; y <= row_near; ++y) {
    const float expected = a.x + (b.x - a.x) * (static_cast<float>(y) - a.y) / (b.y - a.y);
    const int x0 = static_cast<int>(expected);
    if (x0 < 40 || x0 >= kW - 40) continue;
    std::vector<float> row;
    for (int x = x0 - 40; x < x0 + 40; ++x) row.push_back(luma(image->get_pixel(x, y)));
    float lit = 0.0f, dark = 0.0f;
    for (int i = 0; i < 10; ++i) {
      lit += row[i] / 10.0f;
      dark += row[row.size() - 1 - i] / 10.0f;
    }
    if (lit < dark) std::swap(lit, dark);
    ASSERT_GT(lit - dark, 0.15f) << "row " << y << " crosses the shadow's edge";
    // The first crossing of halfway from the lit side, to a fraction of a pixel; the width
    // between the 10 % and 90 % levels.
    const bool lit_left = row.front() > row.back();
    auto level = [&](size_t i) { return lit_left ? row[i] : row[row.size() - 1 - i]; };
    auto first_below = [&](float v) {
      for (size_t i = 1; i < row.size(); ++i)
        if (level(i) <= v) {
          const float f = (level(i - 1) - v) / std::max(level(i - 1) - level(i), 1e-6f);
          return static_cast<float>(i - 1) + f;
        }
      return static_cast<float>(row.size());
    };
    const float mid = first_below(0.5f * (lit + dark));
    widest = std::max(
        widest, first_below(dark + 0.1f * (lit - dark)) - first_below(lit - 0.1f * (lit - dark)));
    const float x =
        lit_left ? static_cast<float>(x0 - 40) + mid : static_cast<float>(x0 + 40 - 1) - mid;
    crossings.push_back({static_cast<float>(y), x});
  }
  ASSERT_GT(crossings.size(), 60u);

  // Least-squares line x = k·y + c through the crossings, and how far they stray from it.
  double sy = 0, sx = 0, syy = 0, sxy = 0;
  for (const glm::vec2& c : crossings) {
    sy += c.x;
    sx += c.y;
    syy += c.x * c.x;
    sxy += c.x * c.y;
  }
  const double n = static_cast<double>(crossings.size());
  const double k = (n * sxy - sy * sx) / (n * syy - sy * sy), c0 = (sx - k * sy) / n;
  double sum2 = 0.0, worst = 0.0;
  for (const glm::vec2& c : crossings) {
    const double r = c.y - (k * c.x + c0);
    sum2 += r * r;
    worst = std::max(worst, std::abs(r));
  }
  const double rms = std::sqrt(sum2 / n);
  EXPECT_LT(rms, 0.4) << "crossings stray " << rms << " px (rms), " << worst << " px at most";
  EXPECT_LT(worst, 0.9) << "rms " << rms;
  EXPECT_LT(widest, 12.0f) << "the soft edge spans " << widest << " px";
}

// ---- textures at grazing angles

// Boards half a metre wide running away from the eye: far down the floor, where the view
// grazes it, they still read as boards instead of blurring into their average grey.
TEST_F(LightingFixture, FloorTextureKeepsItsDetailAtGrazingAngles) {
  constexpr int kSize = 64;
  auto stripes = std::make_shared<Image>(kSize, kSize, Image::Format::RGBA8);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      stripes->set_pixel(x, y, x < kSize / 2 ? Color(0.9f, 0.9f, 0.9f) : Color(0.1f, 0.1f, 0.1f));
  auto boards = material(Color(1, 1, 1), 1.0f);
  boards->shading_mode = StandardMaterial3D::ShadingMode::Unshaded;
  boards->albedo_texture = ImageTexture::create_from_image(stripes);
  boards->uv1_scale = Vector3(200.0f, 200.0f, 1.0f);  // a 1 m tile on the 200 m floor
  add(make_mesh(plane_arrays({200, 200}), boards), Transform3D());
  frame_.camera.transform = Transform3D()
                                .translated(Vector3(0.25f, kEye, 0.0f))
                                .looking_at(Vector3(0.25f, kEye - std::tan(0.12f), -1.0f));
  // Asked for: software GL has the filter off by default.
  renderer_->set_max_anisotropy(8.0f);
  ASSERT_GT(renderer_->get_max_anisotropy(), 1.0f) << "the context has no anisotropic filter";
  // The darkest and brightest luma across the middle half of the floor's row `distance` ahead.
  const auto span = [this](const Image& image, float distance) {
    const int y = static_cast<int>(screen_of(Vector3(0.0f, 0.0f, -distance)).y);
    std::pair<float, float> lo_hi(1.0f, 0.0f);
    for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) {
      const float l = luma(image.get_pixel(x, y));
      lo_hi = {std::min(lo_hi.first, l), std::max(lo_hi.second, l)};
    }
    return lo_hi;
  };
  Ref<Image> image = render("grazing_boards.png");
  ASSERT_TRUE(image);
  for (float distance : {8.0f, 16.0f, 24.0f}) {
    const auto [lo, hi] = span(*image, distance);
    EXPECT_GT(hi - lo, 0.35f) << "at " << distance << " m the boards span " << lo * 255 << " .. "
                              << hi * 255;
  }

  // Turned off again, the textures already on the card take it: far down they blur.
  renderer_->set_max_anisotropy(1.0f);
  image = render("grazing_boards_plain.png");
  ASSERT_TRUE(image);
  const auto [lo, hi] = span(*image, 24.0f);
  EXPECT_LT(hi - lo, 0.35f) << "without the filter the far boards still span " << lo * 255 << " .. "
                            << hi * 255;
}

}  // namespace
}  // namespace eng::gl
