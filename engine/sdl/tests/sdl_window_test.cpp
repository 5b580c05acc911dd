#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/sdl/sdl_display_server.h"

namespace eng {
namespace {

TEST(SdlWindowTest, OffscreenWindowHasTheAskedSizeAndAGlContext) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SdlWindowSettings settings;
  settings.size = {640, 360};
  settings.vsync = false;
  std::string error;
  std::unique_ptr<DisplayServer> display = create_sdl_display_server(settings, &error);
  ASSERT_NE(display, nullptr) << error;
  EXPECT_FALSE(display->is_headless());
  EXPECT_EQ(display->window_get_size(), Vector2i(640, 360));
  EXPECT_TRUE(display->has_gl_context());
  EXPECT_TRUE(display->gl_make_current());
  // The loader hook reaches GL, and the context is at least the 3.3 the renderer needs.
  using GetIntegerv = void (*)(unsigned, int*);
  const auto get_integer =
      reinterpret_cast<GetIntegerv>(display->gl_get_proc_address("glGetIntegerv"));
  ASSERT_NE(get_integer, nullptr);
  int major = 0, minor = 0;
  get_integer(0x821B, &major);  // GL_MAJOR_VERSION
  get_integer(0x821C, &minor);  // GL_MINOR_VERSION
  EXPECT_GE(major * 10 + minor, 33);

  display->window_set_size({800, 600});
  display->process_events();
  EXPECT_EQ(display->window_get_size(), Vector2i(800, 600));
  EXPECT_GT(display->screen_get_usable_rect().size.x, 0);

  EXPECT_TRUE(display->has_clipboard());
  EXPECT_TRUE(display->clipboard_set("приглашение"));
  EXPECT_EQ(display->clipboard_get(), "приглашение");
  display->gl_swap_buffers();
}

TEST(SdlWindowTest, OffscreenSettingWinsOverTheEnvironment) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);  // the dummy driver has no GL: it would fail
  SdlWindowSettings settings;
  settings.offscreen = true;
  std::string error;
  std::unique_ptr<DisplayServer> display = create_sdl_display_server(settings, &error);
  ASSERT_NE(display, nullptr) << error;
  EXPECT_TRUE(display->has_gl_context());
  EXPECT_EQ(display->window_get_size(), settings.size);
  // Vsync was asked for (the default), but an offscreen surface has no screen to wait for.
  EXPECT_EQ(display->gl_get_swap_interval(), 0);
}

}  // namespace
}  // namespace eng
