// The client's wiring without a GL context: the null backend stands in, the root viewport
// follows the window, and the interface is laid out all the same.

#include <gtest/gtest.h>

#include "apps/korvane/client.h"
#include "apps/korvane/tests/test_scene.h"
#include "engine/core/display_server.h"
#include "engine/ui/color_rect.h"

namespace korvane_app {
namespace {

using eng::Vector2;
using eng::Vector2i;

TEST(ClientTest, HeadlessTheViewportFollowsTheWindowAndTheInterfaceIsLaidOut) {
  eng::FakeDisplayServer display;
  display.window_set_size({1920, 1080});
  display.process_events();
  eng::DisplayServerOverride current(display);
  Client client(display);
  EXPECT_EQ(client.root().size, Vector2i(1920, 1080));

  client.tree().set_current_scene(test::lit_box_and_panel());
  auto* backdrop =
      client.tree().get_current_scene()->add_child(std::make_unique<eng::ColorRect>("Backdrop"));
  backdrop->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  client.tree().step(1.0 / 60.0);
  EXPECT_EQ(backdrop->get_size(), Vector2(1280, 720));  // the base size, at 1.5 window pixels each
  EXPECT_EQ(client.renderer().get_stats().objects, 1);  // the box, counted by the null backend
  EXPECT_EQ(display.swap_count(), 0);

  // A taller window: its size arrives with the resize event, and the canvas grows to its aspect.
  display.script_resize({1920, 1200});
  EXPECT_EQ(client.root().size, Vector2i(1920, 1080));
  client.tree().step(1.0 / 60.0);
  EXPECT_EQ(client.root().size, Vector2i(1920, 1200));
  EXPECT_EQ(backdrop->get_size(), Vector2(1280, 800));
}

TEST(ClientTest, WithoutAnyWindowTheClientKeepsTheBaseSize) {
  eng::HeadlessDisplayServer display;
  Client client(display);
  client.tree().set_current_scene(test::lit_box_and_panel());
  client.tree().step(1.0 / 60.0);
  EXPECT_EQ(client.root().size, kBaseSize);
  EXPECT_EQ(client.ui().get_canvas_size(), Vector2(kBaseSize));
  EXPECT_EQ(client.renderer().get_stats().objects, 1);
}

}  // namespace
}  // namespace korvane_app
