/*
 * Checks how Image stores, converts and samples pixels: PNG round trips, failed loads, alpha
 * classification, resizing, bounds handling and format conversion. Two helpers feed the tests, one
 * giving a folder for output files and one a small two-colour picture with partial alpha. Several
 * operations change an image in place, so the order of steps within a test decides what its later
 * checks see.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/scene3d/image.h"

namespace eng {
namespace {

// The environment variable wins when set; getenv returns null otherwise, and a folder under the
// system temp directory is used. An existing folder is no error for create_directories, so
// repeated calls are fine.
std::filesystem::path artifact_dir() {
  const char* dir = std::getenv("KORVANE_TEST_ARTIFACTS");
  std::filesystem::path path =
      dir ? dir : std::filesystem::temp_directory_path() / "korvane-test-artifacts";
  std::filesystem::create_directories(path);
  return path;
}

Ref<Image> checker(int w, int h) {
  auto image = std::make_shared<Image>(w, h, Image::Format::RGBA8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->set_pixel(x, y, (x + y) % 2 ? Color(1, 0, 0, 1) : Color(0, 0, 1, 0.2f));
  return image;
}

TEST(ImageTest, PngRoundTripKeepsPixelsAndFormat) {
  const Ref<Image> image = checker(5, 3);
  const std::string path = (artifact_dir() / "image_round_trip.png").string();
  ASSERT_TRUE(image->save_png(path));
  std::string error;
  Ref<Image> back = Image::load_from_file(path, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->get_size(), Vector2i(5, 3));
  EXPECT_EQ(back->get_format(), Image::Format::RGBA8);
  // The bytes can match exactly because PNG is lossless. The 0.2 alpha matters: a loader that
  // premultiplied colour would turn the blue of those pixels from 255 into 51.
  EXPECT_EQ(back->get_data(), image->get_data());

  const std::vector<uint8_t> png = image->save_png_to_buffer();
  Ref<Image> from_memory = Image::load_from_memory(png.data(), png.size());
  ASSERT_TRUE(from_memory);
  EXPECT_EQ(from_memory->get_data(), image->get_data());
}

TEST(ImageTest, UnreadableInputGivesReason) {
  std::string error;
  EXPECT_FALSE(Image::load_from_file("/nonexistent/nothing.png", &error));
  EXPECT_FALSE(error.empty());
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Cleared so that the text left by the failed file load can't satisfy the next check.
  error.clear();
  EXPECT_FALSE(Image::load_from_memory(junk, sizeof junk, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Image::load_from_memory(nullptr, 0, &error));
}

TEST(ImageTest, MismatchedDataGivesEmptyImage) {
  // Four by four RGB8 pixels need 48 bytes, so a buffer of ten can't fill the image.
  Image image(4, 4, Image::Format::RGB8, std::vector<uint8_t>(10));
  EXPECT_TRUE(image.is_empty());
}

TEST(ImageTest, DetectAlpha) {
  struct Case {
    Image::Format format;
    float alpha;
    Image::AlphaMode expected;
  };
  const Case cases[] = {
      {Image::Format::RGB8, 0.0f, Image::AlphaMode::None},   // no channel at all
      {Image::Format::RGBA8, 1.0f, Image::AlphaMode::None},  // channel, all opaque
      {Image::Format::RGBA8, 0.0f, Image::AlphaMode::Bit},
      {Image::Format::RGBA8, 0.5f, Image::AlphaMode::Blend},
      {Image::Format::LA8, 0.0f, Image::AlphaMode::Bit},
  };
  for (const Case& c : cases) {
    Image image(4, 4, c.format);
    image.fill(Color(1, 1, 1, 1));
    // A single pixel out of sixteen decides the expected mode, so a scan that skipped it would
    // report None.
    image.set_pixel(2, 1, Color(1, 1, 1, c.alpha));
    EXPECT_EQ(image.detect_alpha(), c.expected) << static_cast<int>(c.format) << " " << c.alpha;
  }
}

TEST(ImageTest, ShrinkKeepsTransparentShare) {
  // 70 % of the columns transparent, the way the map loader measures a texture.
  Image image(100, 60, Image::Format::RGBA8);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) image.set_pixel(x, y, Color(1, 1, 1, x < 70 ? 0.0f : 1.0f));
  image.resize(32, 32);
  ASSERT_EQ(image.get_size(), Vector2i(32, 32));
  int transparent = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) transparent += image.get_pixel(x, y).a < 0.5f;
  // 0.7 of 32 columns is 22.4, so 22 (0.6875) or 23 (0.719) transparent columns pass, while 21
  // (0.656) or 24 (0.75) fall outside the tolerance.
  EXPECT_NEAR(transparent / 1024.0, 0.7, 0.04);
}

TEST(ImageTest, GrowBilinearAndNearest) {
  Image image(2, 1, Image::Format::L8);
  image.set_pixel(0, 0, Color(0, 0, 0));
  image.set_pixel(1, 0, Color(1, 1, 1));
  // Takes the two source pixels before the first resize, which changes image in place.
  Image nearest(2, 1, Image::Format::L8, image.get_data());
  image.resize(4, 1, Image::Interpolation::Bilinear);
  nearest.resize(4, 1, Image::Interpolation::Nearest);
  EXPECT_FLOAT_EQ(image.get_pixel(0, 0).r, 0.0f);
  // Sampling at pixel centres puts output pixel 1 at source position 1.5 / 2 - 0.5 = 0.25, and so
  // at a grey of about 0.25. The bounds are loose enough for 8-bit rounding.
  EXPECT_GT(image.get_pixel(1, 0).r, 0.1f);
  EXPECT_LT(image.get_pixel(1, 0).r, 0.5f);
  EXPECT_FLOAT_EQ(image.get_pixel(3, 0).r, 1.0f);
  EXPECT_FLOAT_EQ(nearest.get_pixel(1, 0).r, 0.0f);
  EXPECT_FLOAT_EQ(nearest.get_pixel(2, 0).r, 1.0f);
}

TEST(ImageTest, PixelAccessOutsideIsHarmless) {
  Image image(2, 2, Image::Format::RGBA8);
  const uint64_t version = image.get_version();
  image.set_pixel(-1, 0, Color(1, 1, 1));
  image.set_pixel(2, 0, Color(1, 1, 1));
  // An ignored write must not count as a change, so the version stays as it was.
  EXPECT_EQ(image.get_version(), version);
  EXPECT_EQ(image.get_pixel(5, 5), Color());
}

TEST(ImageTest, ConvertAndFlip) {
  Ref<Image> image = checker(3, 2);
  image->set_pixel(0, 0, Color(0.2f, 0.4f, 0.6f, 1.0f));
  image->flip_y();
  EXPECT_NEAR(image->get_pixel(0, 1).g, 0.4f, 1.0f / 255);
  image->convert(Image::Format::L8);
  EXPECT_EQ(image->get_format(), Image::Format::L8);
  // The flip moved the pixel from row 0 to row 1. The mean of 0.2, 0.4 and 0.6 is 0.4; a Rec. 709
  // weighted luma would give about 0.372 and miss the tolerance of 0.004.
  EXPECT_NEAR(image->get_pixel(0, 1).r, 0.4f, 1.0f / 255);
  EXPECT_FALSE(image->has_alpha());
}

}  // namespace
}  // namespace eng
