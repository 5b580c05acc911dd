// The client's wiring drawn for real: an offscreen SDL window (Mesa's software GL), the test
// scene, one frame; then the picture (the screenshot) and the window as shown must both hold
// the lit box and the interface panel, in both content-scaling modes.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/korvane/client.h"
#include "engine/core/project_settings.h"
#include "apps/korvane/tests/test_scene.h"
#include "engine/core/display_server.h"
#include "engine/gl/tests/picture_checks.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/render_hook.h"
#include "engine/sdl/sdl_display_server.h"

namespace korvane_app {
namespace {

using eng::gl::artifact_path;
using eng::gl::pixel_share;

using eng::Color;
using eng::Rect2;
using eng::Vector2;
using eng::Vector2i;

constexpr Vector2i kWindow{640, 360};

struct Scaling {
  const char* name;
  eng::Viewport::ContentScaleMode mode;
  eng::Viewport::ContentScaleAspect aspect;
  Vector2i content_size;
  Vector2i picture;  // the size the picture is drawn at before it is shown
};

// The window's framebuffer, top row first.
eng::Ref<eng::Image> read_window(Vector2i size) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size.x) * size.y * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  auto image =
      std::make_shared<eng::Image>(size.x, size.y, eng::Image::Format::RGBA8, std::move(pixels));
  image->flip_y();
  return image;
}

bool near(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) < 0.04f && std::abs(a.g - b.g) < 0.04f && std::abs(a.b - b.b) < 0.04f;
}
bool box_red(const Color& c) { return c.r > 0.1f && c.r > 2.0f * c.g && c.r > 2.0f * c.b; }
bool white(const Color& c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; }

Rect2 scaled(const Rect2& r, Vector2 scale) { return Rect2(r.position * scale, r.size * scale); }

// The box in the middle, the panel with its label where the interface put it, the background
// in the corner away from both; `scale` maps canvas units to this image's pixels.
void expect_box_and_panel(const eng::Image& image, Vector2 scale, const std::string& what) {
  SCOPED_TRACE(what);
  const Vector2 size(image.get_width(), image.get_height());
  const Rect2 middle(size * 0.5f - size.y * 0.05f, Vector2(size.y * 0.1f));
  EXPECT_GT(pixel_share(image, middle, box_red), 0.95f);
  // Ambient light alone leaves the box below 0.25; the faces the sun reaches are far brighter.
  const Rect2 around(size * 0.5f - size.y * 0.2f, Vector2(size.y * 0.4f));
  EXPECT_GT(pixel_share(image, around, [](const Color& c) { return box_red(c) && c.r > 0.45f; }),
            0.2f)
      << "the sun lights the box";

  const Rect2 panel = scaled(test::kPanelRect, scale);
  const Rect2 panel_edge(panel.position + Vector2(2.0f),
                         Vector2(panel.size.x * 0.08f, panel.size.y - 4.0f));
  EXPECT_GT(pixel_share(image, panel_edge, [](const Color& c) { return near(c, test::kPanel); }),
            0.95f);
  EXPECT_GT(pixel_share(image, panel, white), 0.02f) << "the label's text";
  EXPECT_EQ(pixel_share(image, Rect2(panel.get_end() + Vector2(4.0f), Vector2(8.0f)), white), 0.0f);

  const Rect2 corner(size - Vector2(24.0f), Vector2(16.0f));
  EXPECT_GT(pixel_share(image, corner, [](const Color& c) { return near(c, test::kBackground); }),
            0.95f);
}

class ClientPictureTest : public testing::TestWithParam<Scaling> {};

TEST_P(ClientPictureTest, OneFrameShowsTheLitBoxAndTheInterfacePanel) {
  const Scaling& scaling = GetParam();
  eng::SdlWindowSettings settings;
  settings.size = kWindow;
  settings.vsync = false;
  settings.offscreen = true;
  std::string error;
  const std::unique_ptr<eng::DisplayServer> display =
      eng::create_sdl_display_server(settings, &error);
  ASSERT_NE(display, nullptr) << error;
  eng::DisplayServerOverride current(*display);

  Client client(*display);
  client.root().content_scale_mode = scaling.mode;
  client.root().content_scale_aspect = scaling.aspect;
  client.root().content_scale_size = scaling.content_size;
  client.tree().set_current_scene(test::lit_box_and_panel());
  // The window as shown, read after the frame is drawn and before the swap.
  eng::Ref<eng::Image> window;
  client.tree().add_hook(eng::FrameHook::RENDER, eng::HOOK_ORDER_RENDER_3D + 1,
                         [&](double) { window = read_window(kWindow); });
  client.tree().step(1.0 / 60.0);

  const eng::Ref<eng::Image> picture = client.root().screenshot();
  ASSERT_TRUE(picture && window);
  EXPECT_TRUE(
      picture->save_png(artifact_path(std::string("client_") + scaling.name + "_picture.png")));
  EXPECT_TRUE(
      window->save_png(artifact_path(std::string("client_") + scaling.name + "_window.png")));
  ASSERT_EQ(Vector2i(picture->get_width(), picture->get_height()), scaling.picture);

  const Vector2 canvas_to_picture = Vector2(scaling.picture) / client.ui().get_canvas_size();
  expect_box_and_panel(*picture, canvas_to_picture, "the picture");
  expect_box_and_panel(*window, canvas_to_picture * Vector2(kWindow) / Vector2(scaling.picture),
                       "the window");
}

// The frame's totals, as the performance overlay reads them from the viewport, hold the
// interface pass too: its draw calls and its textures.
TEST(ClientStatsTest, TheInterfacePassCountsInTheFrameTotals) {
  eng::SdlWindowSettings settings;
  settings.size = kWindow;
  settings.vsync = false;
  settings.offscreen = true;
  std::string error;
  const std::unique_ptr<eng::DisplayServer> display =
      eng::create_sdl_display_server(settings, &error);
  ASSERT_NE(display, nullptr) << error;
  eng::DisplayServerOverride current(*display);
  Client client(*display);
  EXPECT_EQ(client.root().get_render_stats().draw_calls, 0) << "no frame drawn yet";
  client.tree().set_current_scene(test::lit_box_and_panel());
  auto* hud = client.tree().get_current_scene()->get_node_as<eng::CanvasLayer>("Hud");
  ASSERT_NE(hud, nullptr);

  hud->hide();
  client.tree().step(1.0 / 60.0);
  const eng::RenderStats bare = client.root().get_render_stats();
  EXPECT_GT(bare.draw_calls, 0);
  EXPECT_EQ(bare.objects, 1);
  hud->show();
  client.tree().step(1.0 / 60.0);
  const eng::RenderStats with_interface = client.root().get_render_stats();
  // The panel and its label share one batch: one more draw call; the glyph atlas page and the
  // canvas buffers are memory the 3D pass never had.
  EXPECT_EQ(with_interface.draw_calls, bare.draw_calls + 1);
  EXPECT_EQ(with_interface.objects, bare.objects);
  EXPECT_GT(with_interface.video_memory, bare.video_memory);
}

using Mode = eng::Viewport::ContentScaleMode;
using Aspect = eng::Viewport::ContentScaleAspect;
INSTANTIATE_TEST_SUITE_P(
    ContentScaling, ClientPictureTest,
    testing::Values(
        // The interface laid out at the base size, drawn at the window's resolution.
        Scaling{"canvas_items", Mode::CanvasItems, Aspect::Expand,
                eng::ProjectSettings::DEFAULT_WINDOW_BASE_SIZE, kWindow},
        // A 4:3 picture drawn at its content size and stretched onto the 16:9 window.
        Scaling{"viewport", Mode::Viewport, Aspect::Ignore, {800, 600}, {800, 600}}),
    [](const testing::TestParamInfo<Scaling>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane_app
