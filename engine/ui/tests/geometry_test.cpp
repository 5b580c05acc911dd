/*
 * Tests the canvas geometry helpers, the batcher, gradient textures and the draw list. The
 * geometry tests compare areas and point counts directly. Batcher tests mostly go through the
 * fixture's draw, which turns one item into a frame and rasterises it to 64 x 64 pixels; pixel
 * checks then read the raster, while checks on batches, glyph quads and exact positions read the
 * frame. Tests that switch items or need no pixels call begin, set_item and end themselves, in
 * that order. The gradient and draw list tests stand alone and need no fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/ui/canvas_batcher.h"
#include "engine/ui/canvas_geometry.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/font_face.h"
#include "engine/ui/gradient_texture.h"
#include "engine/ui/style_box.h"
#include "engine/ui/tests/canvas_raster.h"

namespace eng {
namespace {

// Shoelace sum over the closed outline: j trails i and starts at the last point, which supplies
// the closing side. Taking the absolute value makes the winding irrelevant. For an empty span j
// wraps around, but the loop never runs and the result is 0.
float area(std::span<const Vector2> p) {
  float a = 0.0f;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    a += p[j].x * p[i].y - p[i].x * p[j].y;
  return std::abs(a) * 0.5f;
}

// Adds the triangles' areas without sign, so overlapping triangles or ones that spill outside the
// outline push the sum above the outline's own area instead of cancelling out. The index count
// must be a multiple of three.
float triangles_area(std::span<const Vector2> p, const std::vector<uint32_t>& idx) {
  float a = 0.0f;
  for (size_t i = 0; i < idx.size(); i += 3) {
    const Vector2 t[3] = {p[idx[i]], p[idx[i + 1]], p[idx[i + 2]]};
    a += area(t);
  }
  return a;
}

// Alternates outer points at r with notches at 0.42 r, giving two vertices per point. The first
// one is straight up because y runs down; five points make ten vertices, 36 degrees apart.
std::vector<Vector2> star(Vector2 c, float r, int points) {
  std::vector<Vector2> out;
  for (int i = 0; i < points * 2; ++i) {
    const float a = static_cast<float>(-PI / 2 + PI * i / points);
    const float rr = i % 2 ? 0.42f * r : r;
    out.emplace_back(c.x + std::cos(a) * rr, c.y + std::sin(a) * rr);
  }
  return out;
}

TEST(Triangulate, ConcaveOutlinesOfEitherWindingFillExactlyTheirArea) {
  const std::vector<Vector2> chevron = {{-0.5f, 0.2f}, {0, -0.2f},    {0.5f, 0.2f},
                                        {0.5f, 0.37f}, {0, -0.0045f}, {-0.5f, 0.37f}};
  const std::vector<Vector2> l_shape = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}};
  std::vector<std::vector<Vector2>> shapes = {star({0, 0}, 1, 5), chevron, l_shape};
  // Each shape is a copy, so the second pass can reverse it in place to get the opposite winding.
  for (auto shape : shapes) {
    for (int winding = 0; winding < 2; ++winding) {
      if (winding) std::reverse(shape.begin(), shape.end());
      std::vector<uint32_t> idx;
      ASSERT_TRUE(triangulate_polygon(shape, idx));
      // A simple outline of n points splits into n - 2 triangles: the ten-point star gives 8
      // triangles, hence 24 indices.
      EXPECT_EQ(idx.size(), (shape.size() - 2) * 3);
      EXPECT_NEAR(triangles_area(shape, idx), area(shape), 1e-4f * (1 + area(shape)));
    }
  }
}

TEST(Triangulate, CollinearAndRepeatedPointsAreDroppedAndDegenerateInputRefused) {
  // (1, 0) lies on the bottom side and (2, 2) comes twice; what remains is a 2 x 2 square.
  const std::vector<Vector2> with_collinear = {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}};
  std::vector<uint32_t> idx;
  ASSERT_TRUE(triangulate_polygon(with_collinear, idx));
  // The indices must still refer to the caller's points, not to a cleaned-up copy, since the area
  // is computed from the original array.
  EXPECT_NEAR(triangles_area(with_collinear, idx), 4.0f, 1e-5f);

  // For the bow tie the shoelace terms are 0, -4, 4 and 0, so its signed area is zero although its
  // points are not collinear.
  const std::vector<std::vector<Vector2>> refused = {
      {{0, 0}, {1, 1}},                  // too few points
      {{0, 0}, {1, 1}, {2, 2}, {3, 3}},  // no area
      {{0, 0}, {2, 2}, {2, 0}, {0, 2}},  // bow tie: the halves cancel out
  };
  for (const auto& p : refused) {
    std::vector<uint32_t> none;
    EXPECT_FALSE(triangulate_polygon(p, none));
    EXPECT_TRUE(none.empty());
  }
}

TEST(RoundedOutline, RadiiFitTheRectAndOutlinesMatchPointForPoint) {
  float radii[4] = {30, 30, 5, 0};
  // The two top radii ask for 30 + 30 = 60 on a side only 40 wide, so they have to shrink until
  // they just meet. The zero radius must stay zero.
  fit_corner_radii(Rect2(0, 0, 40, 100), radii);
  EXPECT_FLOAT_EQ(radii[CORNER_TOP_LEFT] + radii[CORNER_TOP_RIGHT], 40.0f);
  EXPECT_FLOAT_EQ(radii[CORNER_BOTTOM_LEFT], 0.0f);
  // A corner with n segments yields n + 1 points, and one with none yields a single point, hence 5
  // + 5 + 3 + 1 = 14.
  const int segments[4] = {4, 4, 2, 0};
  std::vector<Vector2> a, b;
  rounded_rect_outline(Rect2(0, 0, 40, 100), radii, segments, a);
  // The point count depends on the segments and not on the rect, which lets an outer and an inner
  // outline be joined point by point.
  rounded_rect_outline(Rect2(5, 5, 30, 90), radii, segments, b);
  EXPECT_EQ(a.size(), 5u + 5u + 3u + 1u);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_EQ(a.back(), Vector2(0, 100));  // the square corner
  for (const Vector2& p : a) {
    EXPECT_GE(p.x, -1e-4f);
    EXPECT_LE(p.x, 40 + 1e-4f);
  }
}

// --- batcher ---------------------------------------------------------------------------------

class BatcherTest : public ::testing::Test {
 protected:
  // Output of the latest begin/end pair. It stays filled after draw, so tests can look at
  // vertices, indices and batches as well as pixels.
  CanvasFrame frame;
  CanvasBatcher batcher;
  test::Raster raster{64, 64};

  // Draws one item with a white modulate, no clip and no material. The frame is cleared and the
  // raster replaced each time, so a second call in the same test does not blend over the first
  // picture.
  void draw(const std::function<void(Canvas&)>& fn, const Transform2D& item = Transform2D()) {
    frame.clear();
    batcher.begin(frame);
    batcher.set_item(item, Color(1, 1, 1, 1), nullptr, nullptr);
    fn(batcher);
    batcher.end();
    raster = test::Raster(64, 64);
    raster.draw(frame);
  }
};

// The rect spans 12 to 52, its border takes the outer 3 pixels, and the shadow reaches 6 further,
// to 58. The pixels sampled below are chosen from these bounds.
TEST_F(BatcherTest, RoundedStyleBoxWithBorderAndShadowCoversTheRightPlaces) {
  StyleBoxFlat box;
  box.bg_color = Color(0, 0, 1, 1);
  box.border_color = Color(1, 0, 0, 1);
  box.set_border_width_all(3);
  box.set_corner_radius_all(10);
  box.shadow_color = Color(0, 0, 0, 0.5f);
  box.shadow_size = 6;
  draw([&](Canvas& c) { c.draw_style_box(box, Rect2(12, 12, 40, 40)); });
  // Shadow, border and fill must share one batch.
  EXPECT_EQ(frame.batches.size(), 1u);
  const Color centre = raster.at(32, 32);
  EXPECT_NEAR(centre.b, 1.0f, 1e-3f);
  EXPECT_NEAR(centre.a, 1.0f, 1e-3f);
  // On the border, midway along the left side.
  EXPECT_NEAR(raster.at(13, 32).r, 1.0f, 1e-3f);
  EXPECT_NEAR(raster.at(13, 32).b, 0.0f, 1e-3f);
  // The rounded corner leaves the rect's corner pixel to the shadow only: dark, partly clear.
  const Color corner = raster.at(12, 12);
  // The corner arc is centred on (22, 22) with radius 10. This pixel's centre is about 13.4 away,
  // so it is outside the box but still within the shadow.
  EXPECT_LT(corner.r, 0.2f);
  EXPECT_GT(corner.a, 0.05f);
  EXPECT_LT(corner.a, 0.6f);
  // The shadow fades out: half-way into it there is some, beyond it nothing.
  EXPECT_GT(raster.at(32, 55).a, 0.05f);
  EXPECT_LT(raster.at(32, 55).a, 0.5f);
  // Row 60 lies past the shadow's end at 58, so exact zero is expected rather than a small alpha.
  EXPECT_EQ(raster.at(32, 60).a, 0.0f);
  EXPECT_EQ(raster.at(3, 3).a, 0.0f);
}

TEST_F(BatcherTest, PerSideBorderAndNoCentre) {
  StyleBoxFlat row;
  row.draw_center = false;
  row.border_width[SIDE_LEFT] = 3;
  row.border_color = Color(0, 1, 0, 1);
  // Without feathering the edges are hard, so the empty pixels can be compared with exactly zero.
  row.anti_aliasing = false;
  draw([&](Canvas& c) { c.draw_style_box(row, Rect2(10, 10, 40, 20)); });
  EXPECT_NEAR(raster.at(11, 20).g, 1.0f, 1e-3f);  // left border
  EXPECT_EQ(raster.at(30, 20).a, 0.0f);           // no centre
  EXPECT_EQ(raster.at(30, 10).a, 0.0f);           // no top border
}

// The box is centred on its own origin and the transform moves it to (32, 32). Turned, it covers x
// 28 to 36 and y 12 to 52, so (32, 14) is filled; without the turn (14, 32) would be filled
// instead.
TEST_F(BatcherTest, StyleBoxFollowsARotation) {
  StyleBoxFlat box;
  box.bg_color = Color(1, 1, 1, 1);
  box.anti_aliasing = false;
  // A 40 x 8 bar turned by 90 degrees about (32, 32) stands upright.
  Transform2D t(static_cast<float>(PI / 2), Vector2(32, 32));
  draw([&](Canvas& c) { c.draw_style_box(box, Rect2(-20, -4, 40, 8)); }, t);
  EXPECT_NEAR(raster.at(32, 14).a, 1.0f, 1e-3f);
  EXPECT_EQ(raster.at(14, 32).a, 0.0f);
}

TEST_F(BatcherTest, DiscsArcsAndLinesAreFeathered) {
  draw([&](Canvas& c) { c.draw_circle(Vector2(32, 32), 10, Color(1, 1, 1, 1), true, -1, true); });
  EXPECT_NEAR(raster.at(32, 32).a, 1.0f, 1e-3f);
  EXPECT_EQ(raster.at(32, 44).a, 0.0f);
  // Along the rim the alpha ramps: some pixel there is neither clear nor opaque.
  bool partial = false;
  // The rim crosses this row at x = 42. A range of pixels is searched because the exact place of
  // the ramp is not fixed by the test.
  for (int x = 40; x < 44; ++x) partial |= raster.at(x, 32).a > 0.05f && raster.at(x, 32).a < 0.95f;
  EXPECT_TRUE(partial);

  draw([&](Canvas& c) {
    // With a width of 3 the line covers y 19 to 22. Putting it at 20.5 runs it through the pixel
    // centres of row 20.
    c.draw_line(Vector2(8, 20.5f), Vector2(56, 20.5f), Color(1, 1, 1, 1), 3.0f, true);
  });
  EXPECT_NEAR(raster.at(32, 20).a, 1.0f, 1e-3f);
  EXPECT_EQ(raster.at(32, 24).a, 0.0f);

  draw([&](Canvas& c) {
    // Angles grow from +x toward +y, which is down, so 0 to PI traces the lower half.
    c.draw_arc(Vector2(32, 32), 20, 0, static_cast<float>(PI), 24, Color(1, 1, 1, 1), 2.0f, true);
  });
  EXPECT_GT(raster.at(32, 52).a, 0.5f);  // bottom of the arc (y down)
  EXPECT_EQ(raster.at(32, 12).a, 0.0f);  // the top half is not drawn
}

// A disc's outline: every point on the circle, no side more than a quarter pixel inside it,
// and no more sides than that needs (a few dozen for a large disc), under a scaling too.
TEST_F(BatcherTest, CirclesKeepWithinAQuarterPixelWithFewSides) {
  struct Case {
    float radius, scale;
    // The middle of a side lies r * (1 - cos(PI / n)) inside the circle. For r = 600 this first
    // drops to a quarter pixel at n = 109, so 112 leaves little room. A radius of 66 at scale 1.5
    // gets the limit of radius 99, as the tolerance is in output pixels.
    size_t most_sides;
  } cases[] = {{3, 1, 12},     {10, 1, 16},  {40, 1, 32},  {99, 1, 48},
               {66, 1.5f, 48}, {300, 1, 80}, {600, 1, 112}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radius << " at " << c.scale);
    frame.clear();
    batcher.begin(frame);
    batcher.set_item(Transform2D::from_scale(Vector2(c.scale)), Color(1, 1, 1, 1), nullptr,
                     nullptr);
    // Drawn without feathering, so that the frame holds just the outline and its vertex count
    // equals the number of sides. A centre vertex or a feather ring would fail the distance check
    // below.
    batcher.draw_circle(Vector2(0.0f), c.radius, Color(1, 1, 1, 1), true, -1.0f, false);
    batcher.end();
    const size_t n = frame.vertices.size();
    EXPECT_GE(n, 12u);
    EXPECT_LE(n, c.most_sides);
    const float r = c.radius * c.scale;
    for (size_t i = 0; i < n; ++i) {
      const Vector2 a = frame.vertices[i].position, b = frame.vertices[(i + 1) % n].position;
      EXPECT_NEAR(glm::length(a), r, 1e-3f * r);
      // The midpoint of a side is its nearest point to the centre, here the origin, so checking it
      // bounds the whole side. The relative term allows for float rounding.
      EXPECT_GE(glm::length(0.5f * (a + b)), r - 0.25f - 1e-3f * r);
    }
  }
}

TEST_F(BatcherTest, ConcaveStarFillsItsPointsAndLeavesItsNotches) {
  const auto s = star(Vector2(32, 32), 28, 5);
  draw([&](Canvas& c) { c.draw_colored_polygon(s, Color(1, 1, 0, 1)); });
  EXPECT_GT(raster.at(32, 6).a, 0.9f);   // the top point
  EXPECT_GT(raster.at(32, 32).a, 0.9f);  // the middle
  // About 22.6 from the centre, far beyond the notch radius of 11.76, yet just inside the straight
  // line between the two points: filling the convex hull would colour this pixel.
  EXPECT_EQ(raster.at(20, 12).a, 0.0f);  // the notch between the top and the upper left point
}

TEST_F(BatcherTest, PerVertexColoursBlendAcrossPolygonsAndPolylines) {
  // A shield-like gradient: red at the top, blue at the bottom.
  const Vector2 quad[4] = {{8, 8}, {56, 8}, {56, 56}, {8, 56}};
  const Color colors[4] = {Color(1, 0, 0, 1), Color(1, 0, 0, 1), Color(0, 0, 1, 1),
                           Color(0, 0, 1, 1)};
  draw([&](Canvas& c) { c.draw_polygon(quad, colors); });
  EXPECT_NEAR(raster.at(32, 9).r, 1.0f, 0.05f);
  EXPECT_NEAR(raster.at(32, 55).b, 1.0f, 0.05f);
  // The pixel centre is at 32.5, which is 24.5 / 48 = 0.51 of the way down, so both colours are
  // near one half.
  EXPECT_NEAR(raster.at(32, 32).r, 0.5f, 0.05f);
  EXPECT_NEAR(raster.at(32, 32).b, 0.5f, 0.05f);
  // An accent line fading in and out along its length.
  const Vector2 line[3] = {{4, 32}, {32, 32}, {60, 32}};
  const Color fade[3] = {Color(1, 1, 1, 0), Color(1, 1, 1, 0.9f), Color(1, 1, 1, 0)};
  draw([&](Canvas& c) { c.draw_polyline_colors(line, fade, 3.0f, true); });
  EXPECT_NEAR(raster.at(32, 32).a, 0.9f, 0.05f);
  // At x = 8.5 the fade has covered 4.5 of 28 pixels, giving an alpha of about 0.14.
  EXPECT_LT(raster.at(8, 32).a, 0.3f);
}

TEST_F(BatcherTest, ModulateAboveOneBrightensUntilOutput) {
  frame.clear();
  batcher.begin(frame);
  batcher.set_item(Transform2D(), Color(1.6f, 1.6f, 1.6f, 1), nullptr, nullptr);
  batcher.draw_rect(Rect2(0, 0, 4, 4), Color(0.5f, 0.5f, 0.5f, 1));
  batcher.end();
  ASSERT_FALSE(frame.vertices.empty());
  // 1.6 * 0.5 = 0.8. Limiting the modulate to 1 before multiplying would give 0.5. The vertex is
  // read directly because it holds the colour before any blending.
  EXPECT_NEAR(frame.vertices[0].color.r, 0.8f, 1e-5f);
}

TEST_F(BatcherTest, BatchesBreakOnlyOnTextureClipAndShader) {
  const FontRef& font = Font::get_default();
  ASSERT_NE(font, nullptr);
  const std::shared_ptr<Texture2D> texture =
      ImageTexture::create_from_image(make_ref<Image>(2, 2, Image::Format::RGBA8));
  auto material = std::make_shared<CanvasMaterial>(std::make_shared<CanvasShader>());
  frame.clear();
  batcher.begin(frame);
  batcher.set_item(Transform2D(), Color(1, 1, 1, 1), nullptr, nullptr);
  batcher.draw_rect(Rect2(0, 0, 10, 10), Color(1, 0, 0, 1));
  batcher.draw_string(font, Vector2(0, 20), "Привет", HAlign::LEFT, -1, 16);
  batcher.draw_circle(Vector2(5, 5), 3, Color(1, 1, 1, 1));
  EXPECT_EQ(frame.batches.size(), 1u);  // shapes and text share the atlas
  batcher.draw_texture_rect(texture, Rect2(0, 0, 8, 8));
  batcher.draw_rect(Rect2(0, 0, 10, 10), Color(1, 0, 0, 1));
  // The texture opens a second batch and the return to the atlas a third. The last rect may not
  // join the first batch, since that would change the drawing order.
  EXPECT_EQ(frame.batches.size(), 3u);
  const Rect2 clip(0, 0, 32, 32);
  batcher.set_item(Transform2D(), Color(1, 1, 1, 1), &clip, nullptr);
  batcher.draw_rect(Rect2(0, 0, 10, 10), Color(1, 0, 0, 1));
  // Setting an item with an equal clip again must not start another batch; the count below stays
  // at 4.
  batcher.set_item(Transform2D(), Color(1, 1, 1, 1), &clip, nullptr);
  batcher.draw_rect(Rect2(0, 0, 10, 10), Color(1, 0, 0, 1));
  EXPECT_EQ(frame.batches.size(), 4u);
  // Clip and material change together here, which still costs only one new batch.
  batcher.set_item(Transform2D(), Color(1, 1, 1, 1), nullptr, material);
  batcher.draw_rect(Rect2(0, 0, 10, 10), Color(1, 1, 1, 1));
  batcher.end();
  ASSERT_EQ(frame.batches.size(), 5u);
  EXPECT_TRUE(frame.batches[3].clip);
  EXPECT_EQ(frame.batches[4].material, material);
  // A shader's rect carries UV across it.
  const CanvasVertex& last = frame.vertices.back();
  // The quad's last vertex is its bottom left corner, so its UV is (0, 1).
  EXPECT_EQ(last.uv, Vector2(0, 1));
}

TEST_F(BatcherTest, TextIsPixelSnappedClippedToItsWidthAndScaledSharply) {
  const FontRef& font = Font::get_default();
  ASSERT_NE(font, nullptr);
  // A glyph is a quad of two triangles, hence six indices.
  auto quads = [&] { return frame.indices.size() / 6; };
  draw([&](Canvas& c) {
    c.draw_string(font, Vector2(10.3f, 30.6f), "ИГРОК", HAlign::LEFT, -1, 16);
  });
  EXPECT_EQ(quads(), 5u);
  // The text starts at x = 10.3, yet each vertex must land on a whole pixel.
  for (const CanvasVertex& v : frame.vertices) EXPECT_EQ(v.position.x, std::round(v.position.x));
  const float width = font->get_string_width("ИГРОК", 16);
  // A box narrower than the text keeps only the glyphs that fit.
  draw([&](Canvas& c) {
    c.draw_string(font, Vector2(0, 30), "ИГРОК", HAlign::LEFT, width * 0.5f, 16);
  });
  EXPECT_GE(quads(), 1u);
  // Half of the width can hold only about half of the five letters, so the bounds leave room for
  // their differing widths.
  EXPECT_LE(quads(), 3u);
  // Right alignment puts the text's end at the box's end.
  draw([&](Canvas& c) { c.draw_string(font, Vector2(0, 30), "ИГРОК", HAlign::RIGHT, 60, 16); });
  float max_x = 0;
  for (const CanvasVertex& v : frame.vertices) max_x = std::max(max_x, v.position.x);
  // The tolerance covers the gap that may lie between a glyph's visible edge and its advance.
  EXPECT_NEAR(max_x, 60.0f, 3.0f);
  // Under a scale of 2 the glyphs come from the 32-pixel raster: twice the size, not blurred up.
  draw([&](Canvas& c) {
    c.set_transform(Vector2(0, 0), 0.0f, Vector2(2.0f));
    c.draw_string(font, Vector2(0, 20), "Ж", HAlign::LEFT, -1, 16);
  });
  // The first two vertices are the ends of the quad's top side, so their distance is the glyph's
  // width on the canvas.
  const float w = frame.vertices[1].position.x - frame.vertices[0].position.x;
  const AtlasGlyph& big = font->sized(32).image(font->sized(32).info(U'Ж').index, 0);
  // Size 16 at scale 2 must match the width of the size 32 image one to one. A stretched size 16
  // image would only come close to it.
  EXPECT_NEAR(w, static_cast<float>(big.w), 1e-3f);
}

TEST(GradientTexture, RadialHaloFadesFromTheCentreToTheRightEdge) {
  const GradientStop halo[] = {
      {0.0f, Color(1, 1, 1, 0.9f)}, {0.4f, Color(1, 1, 1, 0.45f)}, {1.0f, Color(1, 1, 1, 0.0f)}};
  const auto texture = make_radial_gradient_texture({128, 128}, halo);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->get_size(), Vector2i(128, 128));
  const Ref<Image> image = texture->get_image();
  EXPECT_NEAR(image->get_pixel(64, 64).a, 0.9f, 0.02f);
  EXPECT_NEAR(image->get_pixel(64 + 25, 64).a, 0.45f, 0.02f);  // 40 % of the 64-pixel radius
  // This pixel's centre is 63.5 / 64 of the way out, which leaves an alpha of about 0.006.
  EXPECT_NEAR(image->get_pixel(127, 64).a, 0.0f, 0.01f);
  // The corner is about 1.41 radii away, so it must keep the last stop's alpha instead of
  // extrapolating or repeating the gradient.
  EXPECT_EQ(image->get_pixel(0, 0).a, 0.0f);  // the corners lie beyond the radius
  EXPECT_EQ(image->get_pixel(64, 64).r, 1.0f);
  // A centre moved toward a corner: the dim is lighter there.
  const GradientStop dim[] = {{0.0f, Color(0, 0, 0, 0.0f)}, {1.0f, Color(0, 0, 0, 0.8f)}};
  const auto moved =
      make_radial_gradient_texture({128, 128}, dim, Vector2(0.5f, 0.5f), Vector2(1.1f, 1.0f));
  // The first stop is clear and the last is 0.8 opaque, so alpha grows with distance from the
  // gradient's centre.
  EXPECT_LT(moved->get_image()->get_pixel(64, 64).a, moved->get_image()->get_pixel(0, 0).a);
}

TEST(DrawList, RecordsAndReplaysCommandsWithTransforms) {
  DrawList list;
  const Vector2 pts[3] = {{0, 0}, {10, 0}, {5, 8}};
  list.draw_rect(Rect2(1, 2, 3, 4), Color(1, 0, 0, 1));
  list.set_transform(Vector2(100, 0), 0.0f, Vector2(1.0f));
  list.draw_colored_polygon(pts, Color(0, 1, 0, 1));
  list.reset_transform();
  list.draw_arc(Vector2(0, 0), 5, 0, 1, 12, Color(1, 1, 1, 1), 2, true);
  // Rect, transform, polygon, transform, arc: resetting the transform is recorded as a command
  // too.
  ASSERT_EQ(list.commands().size(), 5u);
  EXPECT_EQ(list.commands()[1].type, DrawCommand::Type::TRANSFORM);
  // Points are looked up through the list that recorded the command.
  EXPECT_EQ(list.points(list.commands()[2]).size(), 3u);
  EXPECT_EQ(list.commands()[4].point_count, 12);

  // Replaying into another list reproduces the same commands under the target's transform.
  DrawList copy;
  copy.set_transform(Vector2(0, 50));
  list.replay(copy);
  // Only a lower bound, enough for the indices read below. Command 0 is the target's own
  // transform, so the replayed ones start at 1.
  ASSERT_GE(copy.commands().size(), 6u);
  EXPECT_EQ(copy.commands()[1].type, DrawCommand::Type::RECT);
  // The recorded offset (100, 0) is combined with the target's (0, 50) and does not replace it.
  EXPECT_EQ(copy.commands()[2].transform.origin, Vector2(100, 50));
  EXPECT_EQ(copy.commands()[3].type, DrawCommand::Type::POLYGON);
  // A recorded reset goes back to the target's transform, not to identity; otherwise the arc would
  // lose the offset of 50.
  EXPECT_EQ(copy.commands()[4].transform.origin, Vector2(0, 50));
  EXPECT_EQ(copy.commands()[5].type, DrawCommand::Type::ARC);
}

}  // namespace
}  // namespace eng
