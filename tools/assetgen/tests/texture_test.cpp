// Effect textures: what their users rely on, not how they look.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/scene3d/image.h"
#include "tools/assetgen/tests/test_support.h"

namespace {

using eng::Image;

// Failure is recorded with EXPECT_TRUE because the ASSERT macros need a function returning void. A
// failed load therefore still returns, and each caller has to ASSERT_TRUE the result before it
// dereferences it.
eng::Ref<Image> load(const std::string& relative) {
  std::string error;
  eng::Ref<Image> image = Image::load_from_file(assetgen::test::asset_path(relative), &error);
  EXPECT_TRUE(image) << relative << ": " << error;
  return image;
}

// The largest alpha on the outermost ring of pixels, so one visible pixel on any edge is enough to
// raise it. Corners are read by both loops, which a maximum doesn't mind.
float border_alpha(const Image& image) {
  float most = 0.0f;
  const int w = image.get_width(), h = image.get_height();
  for (int x = 0; x < w; ++x)
    most = std::max({most, image.get_pixel(x, 0).a, image.get_pixel(x, h - 1).a});
  for (int y = 0; y < h; ++y)
    most = std::max({most, image.get_pixel(0, y).a, image.get_pixel(w - 1, y).a});
  return most;
}

// Sprites drawn on quads: RGBA, shaped in the middle, invisible at the border.
struct Sprite {
  const char* path;
  int width, height;
  float centre_alpha;  // at least this much alpha in the middle
};

class SpriteTexture : public testing::TestWithParam<Sprite> {};

// Runs once for each Sprite in the Effects list below. The size is checked with EXPECT, so a wrong
// size still lets the later checks run.
TEST_P(SpriteTexture, IsRgbaShapedAndFadesOutBeforeItsBorder) {
  const Sprite& s = GetParam();
  eng::Ref<Image> image = load(s.path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->get_format(), Image::Format::RGBA8);
  EXPECT_EQ(image->get_width(), s.width);
  EXPECT_EQ(image->get_height(), s.height);
  // One step of 8-bit alpha is tolerated: a stored 1 passes at the border and a stored 2 fails.
  EXPECT_LE(border_alpha(*image), 1.0f / 255.0f);
  EXPECT_GE(image->get_pixel(s.width / 2, s.height / 2).a, s.centre_alpha);
  EXPECT_EQ(image->detect_alpha(), Image::AlphaMode::Blend);
}

// The embers ask for 0.0 in the middle because scattered specks may miss that pixel;
// EmbersAreSparseSpecks checks their coverage instead.
INSTANTIATE_TEST_SUITE_P(Effects, SpriteTexture,
                         testing::Values(Sprite{"textures/muzzle_flash.png", 256, 256, 0.95f},
                                         Sprite{"textures/bullet_hole.png", 128, 128, 0.95f},
                                         Sprite{"textures/explosion_fire.png", 256, 256, 0.9f},
                                         Sprite{"textures/explosion_smoke.png", 256, 256, 0.6f},
                                         Sprite{"textures/explosion_spark.png", 64, 256, 0.9f},
                                         Sprite{"textures/explosion_glow.png", 128, 128, 0.95f},
                                         Sprite{"textures/explosion_scorch.png", 256, 256, 0.6f},
                                         Sprite{"textures/explosion_embers.png", 256, 256, 0.0f}));

TEST(EffectTextures, BulletHoleIsDarkAtItsCentre) {
  eng::Ref<Image> hole = load("textures/bullet_hole.png");
  ASSERT_TRUE(hole);
  const eng::Color c = hole->get_pixel(64, 64);
  // Taking the largest channel means a strongly coloured centre fails too, not only a bright one.
  EXPECT_LT(std::max({c.r, c.g, c.b}), 0.1f);
}

TEST(EffectTextures, SparkIsAStreakAlongItsHeight) {
  eng::Ref<Image> spark = load("textures/explosion_spark.png");
  ASSERT_TRUE(spark);
  // Alpha stays high far along the streak but is gone a short way across it.
  EXPECT_GT(spark->get_pixel(32, 64).a, 0.5f);
  // The middle of this 64 x 256 image is (32, 128). The sample above lies 64 pixels along the
  // streak from there, this one 24 pixels to its side.
  EXPECT_LT(spark->get_pixel(8, 128).a, 0.1f);
}

TEST(EffectTextures, EmbersAreSparseSpecks) {
  eng::Ref<Image> embers = load("textures/explosion_embers.png");
  ASSERT_TRUE(embers);
  int lit = 0, total = 0;
  for (int y = 0; y < embers->get_height(); ++y) {
    for (int x = 0; x < embers->get_width(); ++x, ++total) lit += embers->get_pixel(x, y).a > 0.5f;
  }
  EXPECT_GT(lit, 0);
  // Integer division: at 256 x 256, 65536 / 20 gives 3276, so at most 3275 pixels may be lit.
  EXPECT_LT(lit, total / 20);
}

TEST(EffectTextures, NoiseTilesAndHasFourIndependentChannels) {
  eng::Ref<Image> noise = load("textures/noise.png");
  ASSERT_TRUE(noise);
  const int w = noise->get_width(), h = noise->get_height();
  // Coordinates wrap round the image, so sampling x up to h - 1 for wrap_y stays in range even if
  // the height exceeds the width.
  auto channel = [&](int x, int y, int ch) {
    const eng::Color c = noise->get_pixel((x + w) % w, (y + h) % h);
    return ch == 0 ? c.r : ch == 1 ? c.g : ch == 2 ? c.b : c.a;
  };
  for (int ch = 0; ch < 4; ++ch) {
    SCOPED_TRACE(ch);
    // Across the wrap the steps are no larger than the usual steps between neighbours.
    double inner = 0.0, wrap_x = 0.0, wrap_y = 0.0;
    for (int i = 0; i < h; ++i) {
      // The yardstick is one pair of neighbouring columns in the middle. All three sums take h
      // samples, so they compare without averaging.
      inner += std::abs(channel(w / 2, i, ch) - channel(w / 2 + 1, i, ch));
      wrap_x += std::abs(channel(w - 1, i, ch) - channel(0, i, ch));
      wrap_y += std::abs(channel(i, h - 1, ch) - channel(i, 0, ch));
    }
    // The added 1.0 keeps a very smooth channel, whose inner sum is near zero, from failing on
    // tiny steps. With inner at 4.0 the wrap may total just under 13.0.
    EXPECT_LT(wrap_x, 3.0 * inner + 1.0);
    EXPECT_LT(wrap_y, 3.0 * inner + 1.0);
  }
  double differs = 0.0;
  for (int y = 0; y < h; y += 4) {
    for (int x = 0; x < w; x += 4) differs += std::abs(channel(x, y, 0) - channel(x, y, 1));
  }
  // The divisor is the number of samples when both sides are multiples of 4: 64 * 64 for a
  // 256-pixel square. Identical red and green would average 0.
  EXPECT_GT(differs / ((w / 4) * (h / 4)), 0.05);
}

}  // namespace

namespace {

struct Icon {
  const char* path;
  float aspect;  // width / height
};

class WeaponIcon : public testing::TestWithParam<Icon> {};

TEST_P(WeaponIcon, IsAClearSilhouetteOfItsShape) {
  const Icon& icon = GetParam();
  eng::Ref<Image> image = load(icon.path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->get_format(), Image::Format::RGBA8);
  // The cast keeps the division from truncating, without which the grenade's 0.83 would become 0.
  EXPECT_NEAR(static_cast<float>(image->get_width()) / image->get_height(), icon.aspect, 0.05f);
  EXPECT_LE(border_alpha(*image), 1.0f / 255.0f);
  int solid = 0;
  for (int y = 0; y < image->get_height(); ++y) {
    // Only nearly opaque pixels count, so soft edges and faint haze add nothing to the silhouette.
    for (int x = 0; x < image->get_width(); ++x) solid += image->get_pixel(x, y).a > 0.9f;
  }
  const int area = image->get_width() * image->get_height();
  EXPECT_GT(solid, area / 8);
  // Multiplying before dividing matters in integers, as 3 / 4 alone is 0. A 256 x 64 icon needs
  // more than 2048 and fewer than 12288 solid pixels.
  EXPECT_LT(solid, area * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(Icons, WeaponIcon,
                         testing::Values(Icon{"textures/icons/rifle.png", 4.0f},
                                         Icon{"textures/icons/pistol.png", 2.0f},
                                         Icon{"textures/icons/shotgun.png", 4.0f},
                                         Icon{"textures/icons/grenade.png", 1.0f / 1.2f}));

}  // namespace
