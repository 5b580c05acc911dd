#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/gl/gl_util.h"

namespace eng::gl {
namespace {

// WebGL 2 has no sampler swizzles: grey and grey-alpha images are expanded on upload and
// must read exactly as the desktop's swizzled sampler reads them.
TEST(SwizzleToRgba, ExpandsAsTheSamplerReads) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> pixels;
    int channels;
    GLint swizzle[4];
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"grey",
       {10, 200},
       1,
       {GL_RED, GL_RED, GL_RED, GL_ONE},
       {10, 10, 10, 255, 200, 200, 200, 255}},
      {"grey alpha",
       {10, 20, 30, 40},
       2,
       {GL_RED, GL_RED, GL_RED, GL_GREEN},
       {10, 10, 10, 20, 30, 30, 30, 40}},
      {"rgb as is", {1, 2, 3}, 3, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {1, 2, 3, 255}},
      {"rgba as is", {1, 2, 3, 4}, 4, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {1, 2, 3, 4}},
      {"constants", {9, 9}, 2, {GL_ZERO, GL_ONE, GL_BLUE, GL_ALPHA}, {0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    const std::size_t count = c.pixels.size() / static_cast<std::size_t>(c.channels);
    EXPECT_EQ(swizzle_to_rgba(c.pixels.data(), count, c.channels, c.swizzle), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace eng::gl
