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
  EXPECT_NE(display->gl_get_proc_address("glClear"), nullptr);

  display->window_set_size({800, 600});
  display->process_events();
  EXPECT_EQ(display->window_get_size(), Vector2i(800, 600));
  EXPECT_GT(display->screen_get_usable_rect().size.x, 0);

  display->clipboard_set("приглашение");
  EXPECT_EQ(display->clipboard_get(), "приглашение");
  display->gl_swap_buffers();
}

}  // namespace
}  // namespace eng
