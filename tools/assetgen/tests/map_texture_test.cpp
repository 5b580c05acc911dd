// The maps' surface textures: they tile without a seam, share one texel size, carry unit
// normals facing out of the surface, and those lean away from rising relief the way the
// renderer reads them (red along u, green along v).

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene3d/image.h"
#include "engine/scene3d/texture.h"
#include "tools/assetgen/map_textures.h"

namespace {

using assetgen::SurfaceKind;
using eng::Color;
using eng::Image;

struct KindCase {
  const char* name;
  SurfaceKind kind;
  int texels_per_metre;
};

class SurfaceTextureTest : public testing::TestWithParam<KindCase> {};

// Mean step between neighbours across the wrap and inside the image, per channel summed.
void steps(const Image& image, double& inner, double& across) {
  const int w = image.get_width(), h = image.get_height();
  auto diff = [&](int x0, int y0, int x1, int y1) {
    const Color a = image.get_pixel(x0, y0), b = image.get_pixel(x1, y1);
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a);
  };
  inner = across = 0.0;
  for (int i = 0; i < h; ++i) {
    inner += diff(w / 2 - 1, i, w / 2, i) + diff(i % w, h / 2 - 1, i % w, h / 2);
    across += diff(w - 1, i, 0, i) + diff(i % w, h - 1, i % w, 0);
  }
  inner /= 2 * h;
  across /= 2 * h;
}

TEST_P(SurfaceTextureTest, TilesWithoutASeamAtTheSharedTexelSize) {
  const assetgen::SurfaceTexture& t = assetgen::surface_texture(GetParam().kind);
  ASSERT_TRUE(t.albedo && t.albedo->get_image());
  const Image& albedo = *t.albedo->get_image();
  EXPECT_EQ(albedo.get_width(), albedo.get_height());
  EXPECT_NEAR(albedo.get_width() / t.tile_metres, GetParam().texels_per_metre, 0.5f);
  EXPECT_TRUE(t.albedo->repeat);
  const Image* normal = t.normal ? t.normal->get_image().get() : nullptr;
  for (const Image* image : {&albedo, normal}) {
    if (!image) continue;
    double inner = 0.0, across = 0.0;
    steps(*image, inner, across);
    EXPECT_LT(across, 2.0 * inner + 0.02) << "a step where the tile wraps";
  }
}

TEST_P(SurfaceTextureTest, CarriesUnitNormalsFacingOutOfTheSurface) {
  const assetgen::SurfaceTexture& t = assetgen::surface_texture(GetParam().kind);
  ASSERT_TRUE(t.normal) << "every relief has its normal map";
  const Image& n = *t.normal->get_image();
  EXPECT_EQ(n.get_format(), Image::Format::RGB8);
  double lean = 0.0;
  int samples = 0;
  for (int y = 0; y < n.get_height(); y += 3) {
    for (int x = 0; x < n.get_width(); x += 3) {
      const Color c = n.get_pixel(x, y);
      const eng::Vector3 v(c.r * 2 - 1, c.g * 2 - 1, c.b * 2 - 1);
      ASSERT_NEAR(glm::length(v), 1.0f, 0.03f) << x << ", " << y;
      ASSERT_GT(v.z, 0.0f);
      lean += std::abs(v.x) + std::abs(v.y);
      ++samples;
    }
  }
  EXPECT_GT(lean / samples, 0.02) << "relief that shows";
}

INSTANTIATE_TEST_SUITE_P(Maps, SurfaceTextureTest,
                         testing::Values(KindCase{"concrete", SurfaceKind::Concrete, 128},
                                         KindCase{"plaster", SurfaceKind::Plaster, 128},
                                         KindCase{"brick", SurfaceKind::Brick, 128},
                                         KindCase{"stone", SurfaceKind::Stone, 128},
                                         KindCase{"cobbles", SurfaceKind::Cobbles, 128},
                                         KindCase{"planks", SurfaceKind::Planks, 128},
                                         KindCase{"roof_tiles", SurfaceKind::RoofTiles, 128},
                                         KindCase{"corrugated", SurfaceKind::Corrugated, 128},
                                         KindCase{"container", SurfaceKind::ContainerRib, 128},
                                         KindCase{"painted_metal", SurfaceKind::PaintedMetal, 128},
                    KindCase{"goods", SurfaceKind::Goods, 128},
                                         KindCase{"foliage", SurfaceKind::Foliage, 128},
                                         KindCase{"chain_link", SurfaceKind::ChainLink, 512},
                                         KindCase{"grating", SurfaceKind::Grating, 512}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NormalMap, LeansAwayFromRisingGround) {
  // One bump along u in one image and along v in another.
  const int n = 64;
  for (const bool along_u : {true, false}) {
    SCOPED_TRACE(along_u ? "along u" : "along v");
    std::vector<float> heights(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        heights[y * n + x] = 0.04f * std::sin(2.0f * 3.14159265f * (along_u ? x : y) / n);
    const eng::Ref<Image> map = assetgen::normal_map(heights, n, 0.5f);
    // Rising at 0 (the normal leans back, toward -u or -v), falling at n / 2.
    const Color rising = along_u ? map->get_pixel(0, n / 3) : map->get_pixel(n / 3, 0);
    const Color falling = along_u ? map->get_pixel(n / 2, n / 3) : map->get_pixel(n / 3, n / 2);
    const Color crest = along_u ? map->get_pixel(n / 4, n / 3) : map->get_pixel(n / 3, n / 4);
    const float lean_rising = along_u ? rising.r : rising.g;
    const float lean_falling = along_u ? falling.r : falling.g;
    const float across = along_u ? rising.g : rising.r;
    EXPECT_LT(lean_rising, 0.4f);
    EXPECT_GT(lean_falling, 0.6f);
    EXPECT_NEAR(across, 0.5f, 0.01f);
    EXPECT_NEAR(crest.b, 1.0f, 0.01f) << "flat on the crest";
  }
}

}  // namespace
