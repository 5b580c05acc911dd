// The client's wiring without a GL context: the null backend stands in, the root viewport
// follows the window, and the interface is laid out all the same.

#include <gtest/gtest.h>

#include "apps/korvane/client.h"
#include "apps/korvane/tests/test_scene.h"
#include "engine/core/display_server.h"
#include "engine/core/project_settings.h"
#include "engine/scene3d/render_settings.h"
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
  const Vector2i base = eng::ProjectSettings::DEFAULT_WINDOW_BASE_SIZE;
  EXPECT_EQ(client.root().size, base);
  EXPECT_EQ(client.ui().get_canvas_size(), Vector2(base));
  EXPECT_EQ(client.renderer().get_stats().objects, 1);
}

// The project's values reach the root viewport and the renderer's first settings; the game's
// own project keeps the defaults that a project without values falls back to.
TEST(ClientTest, TheRootAndTheRendererStartFromTheProjectsValues) {
  eng::ProjectSettings& project = eng::ProjectSettings::get();
  project.reset_for_tests();
  project.set(eng::ProjectSettings::WINDOW_WIDTH, 1024);
  project.set(eng::ProjectSettings::WINDOW_HEIGHT, 600);
  project.set(eng::ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 1024);
  project.set(eng::ProjectSettings::DIRECTIONAL_SHADOW_FILTER,
              static_cast<int>(eng::ShadowFilterQuality::Hard));
  project.set(eng::ProjectSettings::POSITIONAL_SHADOW_ATLAS_SIZE, 512);
  {
    eng::HeadlessDisplayServer display;
    Client client(display);
    client.tree().set_current_scene(test::lit_box_and_panel());
    client.tree().step(1.0 / 60.0);
    EXPECT_EQ(client.root().content_scale_size, Vector2i(1024, 600));
    EXPECT_EQ(client.ui().get_canvas_size(), Vector2(1024, 600));
    EXPECT_EQ(client.root().positional_shadow_atlas_size, 512);
    EXPECT_EQ(eng::render_settings().directional_shadow_size, 1024);
    EXPECT_EQ(eng::render_settings().directional_shadow_filter, eng::ShadowFilterQuality::Hard);
  }
  project.reset_for_tests();
  fill_project_settings(project);
  {
    eng::HeadlessDisplayServer display;
    Client client(display);
    const eng::RenderSettings defaults;
    EXPECT_EQ(client.root().content_scale_size, eng::ProjectSettings::DEFAULT_WINDOW_BASE_SIZE);
    EXPECT_EQ(client.root().positional_shadow_atlas_size, eng::Viewport().positional_shadow_atlas_size);
    EXPECT_EQ(eng::render_settings().directional_shadow_size, defaults.directional_shadow_size);
    EXPECT_EQ(eng::render_settings().directional_shadow_filter, defaults.directional_shadow_filter);
    EXPECT_EQ(eng::render_settings().positional_shadow_filter, defaults.positional_shadow_filter);
  }
  project.reset_for_tests();
  eng::render_settings() = eng::project_render_settings();
}

}  // namespace
}  // namespace korvane_app
