/*
 * Draws small UI trees through the canvas renderer on an offscreen GL context and checks chosen
 * pixels of the result. A test builds nodes in a SceneTree, has CanvasViewport turn them into a
 * CanvasFrame and hands that to the fixture's render(), which returns an image whose row 0 is the
 * top. The fixture owns the context, the framebuffer and the renderer, so GL objects must be
 * created after the context and released before it. Expected positions follow from the node
 * rectangles multiplied by the ratio of window size to base size.
 */
#include <gtest/gtest.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/gl/canvas_gl.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/texture.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/texture_rect.h"

namespace eng {
namespace {

constexpr int kWidth = 320, kHeight = 180;

// A real GL context from SDL's offscreen driver (Mesa's software rasteriser), rendering into
// a framebuffer of our own so the result does not depend on the window's.
class CanvasGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the context is created, since SDL picks its video driver when video starts; the
    // last argument replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    context_ = std::make_unique<gl::OffscreenContext>(kWidth, kHeight);
    // Skipping returns from SetUp, and the test body does not run, but TearDown still does. It
    // then finds both ids at 0 and makes no GL calls without a context.
    if (!context_->ok()) GTEST_SKIP() << "no GL context here: " << context_->error();
    glGenFramebuffers(1, &fbo_);
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    renderer_ = std::make_unique<gl::CanvasRendererGL>();
  }
  void TearDown() override {
    // The renderer goes first, while the context it was created in still exists.
    renderer_.reset();
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteTextures(1, &color_);
  }

  // Clears to opaque grey, draws the frame, reads the picture back (top row first).
  Ref<Image> render(const CanvasFrame& frame) {
    // Clearing and reading back both act on the bound framebuffer, so it is bound anew for each
    // render.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer_->draw(frame, {kWidth, kHeight});
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    // Rows are packed without padding, matching the buffer of width × height × 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto image = make_ref<Image>(kWidth, kHeight, Image::Format::RGBA8, std::move(pixels));
    // glReadPixels delivers the bottom row first; the flip makes y grow downward as in canvas
    // coordinates.
    image->flip_y();
    return image;
  }

  static void save(const Image& image, const std::string& name) {
    EXPECT_TRUE(image.save_png(gl::artifact_path(name)));
  }

  // Members are destroyed in reverse order, so the context is declared first to outlive the
  // renderer.
  std::unique_ptr<gl::OffscreenContext> context_;
  std::unique_ptr<gl::CanvasRendererGL> renderer_;
  GLuint fbo_ = 0, color_ = 0;
};

// Compares red, green and blue and ignores alpha. The default tolerance of 0.03 is about 7 steps
// of an 8-bit channel, enough for rounding.
bool near(const Color& a, const Color& b, float tolerance = 0.03f) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

TEST_F(CanvasGlTest, RoundedStyleBoxWithBorderShadowAndCyrillicText) {
  SceneTree tree;
  CanvasViewport ui(tree);
  // Base and window size are equal, so one canvas unit is one pixel and the rectangles below can
  // be read as pixel positions.
  ui.set_base_size({kWidth, kHeight});
  ui.set_window_size({kWidth, kHeight});

  auto* layer = tree.get_root()->add_child(std::make_unique<CanvasLayer>("Hud"));
  auto* panel = layer->add_child(std::make_unique<PanelContainer>("Card"));
  auto style = std::make_shared<StyleBoxFlat>();
  style->bg_color = Color(0.1f, 0.2f, 0.8f, 1.0f);
  style->border_color = Color(1.0f, 0.62f, 0.18f, 1.0f);
  style->set_border_width_all(4);
  style->set_corner_radius_all(18);
  style->shadow_color = Color(0, 0, 0, 0.8f);
  style->shadow_size = 10;
  style->set_content_margin_all(16);
  panel->add_theme_stylebox_override("panel", style);
  // The card covers x 40 to 280 and y 30 to 140. With a border of 4, the top border is rows 30 to
  // 33 and the left one columns 40 to 43, which is where the samples at y 32 and x 42 fall.
  panel->set_position(Vector2(40, 30));
  panel->set_size(Vector2(240, 110));
  auto* label = panel->add_child(std::make_unique<Label>("Title", "ВЫ ПОГИБЛИ"));
  label->add_theme_font_size_override("font_size", 28);
  label->add_theme_constant_override("outline_size", 4);
  label->add_theme_color_override("font_color", Color(1, 1, 1, 1));
  label->set_horizontal_alignment(HAlign::CENTER);
  label->set_vertical_alignment(VAlign::CENTER);

  CanvasFrame frame;
  ui.build_frame(frame);
  const Ref<Image> image = render(frame);
  save(*image, "canvas_gl_style_box_text.png");
  EXPECT_LE(renderer_->last_draw_calls(), 2);

  const Color grey(0.2f, 0.2f, 0.2f), fill = style->bg_color, border = style->border_color;
  EXPECT_TRUE(near(image->get_pixel(5, 5), grey));       // far from the card
  EXPECT_TRUE(near(image->get_pixel(60, 40), fill));     // inside, away from the text
  EXPECT_TRUE(near(image->get_pixel(160, 32), border));  // top border
  EXPECT_TRUE(near(image->get_pixel(42, 85), border));   // left border
  // The rounded corner: the rect's corner pixel is shadow, darker than the grey, not the border.
  const Color corner = image->get_pixel(41, 31);
  // The corner circle is centred at (58, 48) with radius 18. Pixel (41, 31) lies about 23 away, so
  // it is outside the border, yet near enough to be darkened by the shadow.
  EXPECT_LT(corner.r, 0.15f);
  EXPECT_FALSE(near(corner, border, 0.2f));
  // The shadow fades below the card.
  const float just_below = image->get_pixel(160, 143).r, further = image->get_pixel(160, 148).r;
  // The card ends at y 140 and the shadow size is 10, so rows 143 and 148 are inside the fade and
  // row 160 is past it.
  EXPECT_LT(just_below, further);
  EXPECT_TRUE(near(image->get_pixel(160, 160), grey));

  // The text: white glyph pixels and black outline pixels in the middle band, none outside it.
  int white = 0, black = 0;
  for (int y = 60; y < 110; ++y)
    for (int x = 60; x < 260; ++x) {
      const Color p = image->get_pixel(x, y);
      // The fill has blue 0.8 and red 0.1, so it counts neither as white nor as black.
      white += p.r > 0.9f && p.g > 0.9f && p.b > 0.9f;
      black += p.r < 0.08f && p.g < 0.08f && p.b < 0.08f;
    }
  EXPECT_GT(white, 150);
  EXPECT_GT(black, 100);
  for (int x = 60; x < 260; ++x)
    EXPECT_FALSE(image->get_pixel(x, 50).r > 0.9f && image->get_pixel(x, 50).b > 0.9f);
}

TEST_F(CanvasGlTest, ClippingShadersAndTexturesDrawWhereTheySay) {
  SceneTree tree;
  CanvasViewport ui(tree);
  ui.set_base_size({kWidth / 2, kHeight / 2});  // content scale 2
  ui.set_window_size({kWidth, kHeight});

  // A clipping parent cuts its child's overhang.
  auto* clip = tree.get_root()->add_child(std::make_unique<Control>("Clip"));
  // At scale 2 the clip rectangle covers pixels 20 to 100 on both axes. The red child starts at
  // canvas 30 and would reach 130, so pixel 110 (canvas 55) is inside the child but beyond the
  // clip.
  clip->set_position(Vector2(10, 10));
  clip->set_size(Vector2(40, 40));
  clip->set_clip_children(true);
  auto* red = clip->add_child(std::make_unique<ColorRect>("Red", Color(1, 0, 0, 1)));
  red->set_position(Vector2(20, 20));
  red->set_size(Vector2(100, 100));

  // A shader with a named parameter paints a ColorRect.
  auto* shaded = tree.get_root()->add_child(std::make_unique<ColorRect>("Backdrop"));
  shaded->set_position(Vector2(100, 10));
  shaded->set_size(Vector2(50, 30));
  auto shader = std::make_shared<CanvasShader>();
  shader->name = "backdrop";
  // The shader overwrites COLOR, so the rectangle shows tint × amount: cyan in the upper half, and
  // blue in the lower half, where green is multiplied by 0.
  shader->code =
      "uniform vec4 tint;\nuniform float amount;\nvoid fragment() { COLOR = vec4(tint.rgb * "
      "amount, 1.0) * vec4(1.0, UV.y < 0.5 ? 1.0 : 0.0, 1.0, 1.0); }\n";
  auto material = std::make_shared<CanvasMaterial>(shader);
  material->set_shader_parameter("tint", Color(0, 1, 1, 1));
  material->set_shader_parameter("amount", 1.0f);
  shaded->set_material(material);

  // A texture modulated by its item's colour, brightened above 1.
  auto* icon = tree.get_root()->add_child(std::make_unique<TextureRect>("Icon"));
  auto pixels = make_ref<Image>(2, 2, Image::Format::RGBA8);
  pixels->fill(Color(0.5f, 0.25f, 0.0f, 1.0f));
  icon->set_texture(ImageTexture::create_from_image(pixels));
  icon->set_expand_mode(TextureRect::ExpandMode::IGNORE_SIZE);
  icon->set_position(Vector2(100, 60));
  icon->set_size(Vector2(20, 20));
  icon->set_modulate(Color(2, 2, 2, 1));

  CanvasFrame frame;
  ui.build_frame(frame);
  const Ref<Image> image = render(frame);
  save(*image, "canvas_gl_clip_shader_texture.png");

  EXPECT_TRUE(near(image->get_pixel(90, 90), Color(1, 0, 0)));  // inside the clip (canvas 45, 45)
  EXPECT_TRUE(near(image->get_pixel(110, 110), Color(0.2f, 0.2f, 0.2f)));  // cut off
  // The shaded rectangle spans pixel rows 20 to 80, so row 30 has UV.y of about 0.17 and row 70
  // about 0.83, on either side of the 0.5 split.
  EXPECT_TRUE(near(image->get_pixel(250, 30), Color(0, 1, 1)));  // upper half of the shaded rect
  EXPECT_TRUE(near(image->get_pixel(250, 70), Color(0, 0, 1)));  // lower half
  // Doubling (0.5, 0.25, 0) gives (1, 0.5, 0), which would fail if the modulate colour were
  // clamped to 1 before the multiplication.
  EXPECT_TRUE(near(image->get_pixel(220, 140), Color(1, 0.5f, 0)));  // the texture, doubled
}

}  // namespace
}  // namespace eng
