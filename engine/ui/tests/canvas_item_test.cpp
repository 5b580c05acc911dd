/*
 * Checks how canvas items are ordered, tinted, cached, themed and clipped, without a window. The
 * tests add nodes to the scene tree, let the viewport build a frame and then look at the vertices,
 * the retained draw commands or, for clipping, software-rastered pixels. Nodes belong to the tree,
 * and the tests keep plain pointers to them. A change to a node shows in the frame after the next
 * build_frame, so the tests build again before they look.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/tests/canvas_raster.h"

namespace eng {
namespace {

// GoogleTest makes a new fixture for each test, so no nodes carry over. The tree is declared
// before the viewport, which is constructed from it and must be destroyed first.
class CanvasItemTest : public ::testing::Test {
 protected:
  SceneTree tree;
  CanvasViewport ui{tree};
  CanvasFrame frame;

  // Colour of the first vertex drawn by each batch-producing rect, in drawing order.
  std::vector<Color> rect_colors() {
    // Reads every fourth vertex, which works as long as the scene draws nothing but plain
    // four-vertex rectangles. A circle or another shape with a different count would shift the
    // colours that follow.
    ui.build_frame(frame);
    std::vector<Color> out;
    for (size_t i = 0; i < frame.vertices.size(); i += 4) out.push_back(frame.vertices[i].color);
    return out;
  }
};

TEST_F(CanvasItemTest, LayersDrawInOrderAndCanvasModulateTintsItsOwnLayer) {
  // The topmost layer is added first and the root's own rectangle last, so drawing in tree order
  // would fail the checks below.
  auto* hint = tree.get_root()->add_child(std::make_unique<CanvasLayer>("RotateHint"));
  hint->set_layer(100);
  auto* hud = tree.get_root()->add_child(std::make_unique<CanvasLayer>("Hud"));
  hud->add_child(std::make_unique<ColorRect>("Red", Color(1, 0, 0, 1)))->set_size(Vector2(10, 10));
  hint->add_child(std::make_unique<ColorRect>("Blue", Color(0, 0, 1, 1)))
      ->set_size(Vector2(10, 10));
  tree.get_root()
      ->add_child(std::make_unique<ColorRect>("Green", Color(0, 1, 0, 1)))
      ->set_size(Vector2(10, 10));
  // Placed inside the Hud layer, so its alpha of 0.25 should reach Red but neither Green nor Blue.
  auto* fader = hud->add_child(std::make_unique<CanvasModulate>("Fader"));
  fader->set_color(Color(1, 1, 1, 0.25f));

  // Root canvas, then layer 1 (faded), then layer 100, whatever the tree order.
  auto colors = rect_colors();
  ASSERT_EQ(colors.size(), 3u);
  EXPECT_EQ(colors[0], Color(0, 1, 0, 1));
  EXPECT_EQ(colors[1], Color(1, 0, 0, 0.25f));
  EXPECT_EQ(colors[2], Color(0, 0, 1, 1));

  // Hiding a layer hides its items and tells them.
  auto* red = hud->get_node_as<ColorRect>("Red");
  int changed = 0;
  red->visibility_changed.connect([&] { ++changed; });
  EXPECT_TRUE(red->is_visible_in_tree());
  hud->hide();
  EXPECT_FALSE(red->is_visible_in_tree());
  // The item's own flag is untouched by hiding the layer; is_visible_in_tree is what takes the
  // ancestors into account.
  EXPECT_TRUE(red->is_visible());
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(rect_colors().size(), 2u);
  // Hiding does not detach the item from its layer.
  EXPECT_EQ(red->get_canvas_layer_node(), hud);
}

TEST_F(CanvasItemTest, ModulatePassesDownAndSelfModulateStaysOnTheItem) {
  auto* card = tree.get_root()->add_child(std::make_unique<ColorRect>("Card", Color(1, 1, 1, 1)));
  card->set_size(Vector2(10, 10));
  auto* icon = card->add_child(std::make_unique<ColorRect>("Icon", Color(1, 1, 1, 1)));
  icon->set_size(Vector2(5, 5));
  // The card comes out as white times both tints, (1, 0, 0, 0.5). The icon inherits the half alpha
  // but not the red, and its 1.6 must not be clamped to 1, giving (1.6, 1.6, 1.6, 0.5).
  card->set_modulate(Color(1, 1, 1, 0.5f));
  card->set_self_modulate(Color(1, 0, 0, 1));
  icon->set_modulate(Color(1.6f, 1.6f, 1.6f, 1));  // brightening survives until output
  auto colors = rect_colors();
  ASSERT_EQ(colors.size(), 2u);
  EXPECT_EQ(colors[0], Color(1, 0, 0, 0.5f));
  EXPECT_EQ(colors[1], Color(1.6f, 1.6f, 1.6f, 0.5f));
}

TEST_F(CanvasItemTest, DrawingIsRetainedUntilARedrawIsQueued) {
  auto* icon = tree.get_root()->add_child(std::make_unique<Control>("RankIcon"));
  int draws = 0;
  float flash = 0.0f;
  icon->set_draw_callback([&](Canvas& c) {
    ++draws;
    c.draw_circle(Vector2(10, 10), 5 + flash, Color(1, 1, 1, 1));
  });
  ui.build_frame(frame);
  // Nothing has changed since the first build, so the callback must not run again.
  ui.build_frame(frame);
  EXPECT_EQ(draws, 1);
  // The callback reads flash by reference, but the new value takes effect only once a redraw is
  // queued: 5 + 2 gives the radius 7 checked below.
  flash = 2.0f;
  icon->queue_redraw();
  ui.build_frame(frame);
  EXPECT_EQ(draws, 2);
  ASSERT_EQ(icon->get_draw_list().commands().size(), 1u);
  EXPECT_EQ(icon->get_draw_list().commands()[0].radius, 7.0f);
  // A hidden item is not drawn at all.
  icon->hide();
  // Even a queued redraw must not run the callback while the item is hidden. The icon is the sole
  // item here, so the frame ends up empty.
  icon->queue_redraw();
  ui.build_frame(frame);
  EXPECT_EQ(draws, 2);
  EXPECT_TRUE(frame.vertices.empty());
}

TEST_F(CanvasItemTest, SharedStyleBoxChangesShowWithoutARedraw) {
  auto* card = tree.get_root()->add_child(std::make_unique<Panel>("SlotCard"));
  card->set_size(Vector2(40, 40));
  auto style = std::make_shared<StyleBoxFlat>();
  style->bg_color = Color(0.1f, 0.1f, 0.1f, 1);
  // Without the soft edge, the first vertex is expected to carry the plain background colour.
  style->anti_aliasing = false;
  card->add_theme_stylebox_override("panel", style);
  ui.build_frame(frame);
  EXPECT_EQ(frame.vertices.front().color, Color(0.1f, 0.1f, 0.1f, 1));
  // Changed through the test's own pointer with no queue_redraw, so the retained drawing must look
  // up the box at build time instead of keeping a copy of its colour.
  style->bg_color = Color(1, 0.62f, 0.18f, 1);  // recoloured this frame
  ui.build_frame(frame);
  EXPECT_EQ(frame.vertices.front().color, Color(1, 0.62f, 0.18f, 1));
}

TEST_F(CanvasItemTest, ThemeTypeVariationsFallBackToTheirBaseTypes) {
  auto theme = std::make_shared<Theme>();
  theme->default_font_size = 15;
  theme->set_type_variation("WindowPanel", "PanelContainer");
  theme->set_type_variation("KickerLabel", "Label");
  theme->set_type_variation("SegmentButton", "Button");
  auto window = std::make_shared<StyleBoxFlat>();
  window->set_content_margin_all(20);
  theme->set_stylebox("panel", "WindowPanel", window);
  theme->set_color("font_color", "KickerLabel", Color(1, 0.62f, 0.18f, 1));
  theme->set_font_size("font_size", "KickerLabel", 12);
  theme->set_color("font_color", "Label", Color(0.8f, 0.8f, 0.8f, 1));
  auto segment = std::make_shared<StyleBoxFlat>();
  theme->set_stylebox("pressed", "SegmentButton", segment);

  auto* root = tree.get_root()->add_child(std::make_unique<Control>("Root"));
  // Set on the root alone; the panel, labels and button below must find it through their
  // ancestors.
  root->set_theme(theme);
  auto* panel = root->add_child(std::make_unique<PanelContainer>("Panel"));
  panel->set_theme_type_variation("WindowPanel");
  auto* kicker = panel->add_child(std::make_unique<Label>("Kicker", "ПАУЗА"));
  kicker->set_theme_type_variation("KickerLabel");
  auto* title = panel->add_child(std::make_unique<Label>("Title", "УБИЙСТВА"));
  auto* shadows = root->add_child(std::make_unique<Button>("Low", "Низкие"));
  shadows->set_theme_type_variation("SegmentButton");

  // Style boxes are compared as shared pointers, so the very same object has to come back, not an
  // equal one.
  EXPECT_EQ(panel->get_theme_stylebox("panel"), window);
  EXPECT_EQ(kicker->get_theme_color("font_color"), Color(1, 0.62f, 0.18f, 1));
  EXPECT_EQ(kicker->get_theme_font_size("font_size"), 12);
  EXPECT_EQ(title->get_theme_color("font_color"), Color(0.8f, 0.8f, 0.8f, 1));
  EXPECT_EQ(title->get_theme_font_size("font_size"), 15);  // the theme's default size
  EXPECT_EQ(shadows->get_theme_stylebox("pressed"), segment);
  // What the variation does not set comes from its base type in the default theme.
  EXPECT_EQ(shadows->get_theme_stylebox("normal"),
            *Theme::get_default()->find_stylebox("normal", "Button"));
  // An override beats the theme; the type can be named explicitly.
  kicker->add_theme_color_override("font_color", Color(1, 1, 1, 1));
  EXPECT_EQ(kicker->get_theme_color("font_color"), Color(1, 1, 1, 1));
  // The title has neither the variation nor the override, so naming the type reads the theme's
  // colour and not the white just given to the kicker.
  EXPECT_EQ(title->get_theme_color("font_color", "KickerLabel"), Color(1, 0.62f, 0.18f, 1));
  // The panel's content margin from the variation places the label.
  ui.update_layout();
  // No frame has been built in this test, so the layout is run explicitly. The box has no border
  // and a margin of 20, which puts the label at (20, 20).
  EXPECT_EQ(kicker->get_position(), Vector2(20, 20));
}

TEST_F(CanvasItemTest, AnItemClippingItsContentsKeepsItsOwnDrawingAndItsChildrenInside) {
  // Base and window sizes match the raster, so one canvas unit is one pixel.
  ui.set_base_size({200, 100});
  ui.set_window_size({200, 100});
  auto* banner = tree.get_root()->add_child(std::make_unique<Control>("Banner"));
  // On the canvas the banner covers x 50 to 150 and y 20 to 60, its glow x 10 to 190 and y 5 to
  // 75, and the spark x 140 to 170 and y 50 to 80. The sample points below follow from these.
  banner->set_position(Vector2(50, 20));
  banner->set_size(Vector2(100, 40));
  // A glow that spills far beyond the banner's rect, and a child that does too.
  banner->set_draw_callback(
      [](Canvas& c) { c.draw_rect(Rect2(-40, -15, 180, 70), Color(1, 0, 0, 1)); });
  auto* spark = banner->add_child(std::make_unique<ColorRect>("Spark", Color(0, 1, 0, 1)));
  spark->set_position(Vector2(90, 30));
  spark->set_size(Vector2(30, 30));
  // Builds a new frame and rasters it from scratch, so the results before and after a clipping
  // change are independent.
  auto covered = [&] {
    ui.build_frame(frame);
    test::Raster raster(200, 100);
    raster.draw(frame);
    return raster;
  };

  const test::Raster loose = covered();
  EXPECT_GT(loose.at(20, 10).a, 0.5f);   // the glow outside the rect
  EXPECT_GT(loose.at(145, 70).g, 0.5f);  // the child below the rect

  banner->set_clip_contents(true);
  const test::Raster clipped = covered();
  EXPECT_GT(clipped.at(60, 30).r, 0.9f);  // inside: drawn
  EXPECT_GT(clipped.at(145, 55).g, 0.9f);
  // Scans all pixels, with the right and bottom edges exclusive, so a clip off by one pixel is
  // caught. ASSERT stops at the first stray pixel instead of reporting thousands.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= 50 && x < 150 && y >= 20 && y < 60;
      if (!inside) {
        ASSERT_EQ(clipped.at(x, y).a, 0.0f) << x << ", " << y;
      }
    }
  // Clipping the children only leaves the item's own drawing loose.
  banner->set_clip_contents(false);
  banner->set_clip_children(true);
  const test::Raster children = covered();
  EXPECT_GT(children.at(20, 10).a, 0.5f);
  // Checks green rather than alpha, because the banner's unclipped red glow still covers this
  // point.
  EXPECT_EQ(children.at(145, 70).g, 0.0f);
}

}  // namespace
}  // namespace eng
