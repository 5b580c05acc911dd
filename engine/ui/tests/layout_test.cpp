/*
 * Builds small control trees in code, lays them out and compares the resulting rectangles with
 * figures worked out by hand or taken from font measurements. Nodes go into a SceneTree, and a
 * CanvasViewport over that tree derives the canvas size and scale from the window and places the
 * controls in canvas units. Container and anchor results are read after update_layout(), which the
 * tests call again after changing a flag, a text, a theme override or the window. Some tests go on
 * to the draw lists or the finished frame, so what is drawn is held to the same numbers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/color_rect.h"

namespace eng {
namespace {

// GoogleTest makes a new fixture for each test, so no node or window size carries over. Tests that
// set no window size count on a 1280 x 720 canvas.
class LayoutTest : public ::testing::Test {
 protected:
  SceneTree tree;
  // Declared after the tree it is built on, so it is constructed second and destroyed first.
  CanvasViewport ui{tree};

  // Hands ownership of the node to the parent, or to the tree's root when parent is null, and
  // returns a plain pointer of the node's own type. The pointer is good only while the node stays
  // in the tree.
  template <class T>
  T* add(std::unique_ptr<T> node, Node* parent = nullptr) {
    return (parent ? parent : tree.get_root())->add_child(std::move(node));
  }
};

TEST_F(LayoutTest, VBoxStacksLabelsWithSeparationAndGivesTheRestToExpandingChildren) {
  // Zero and negative separations go through the same formulas: -2 makes neighbours overlap by 2
  // px and gives the expanding label 4 px more than zero does.
  for (int separation : {4, 0, -2}) {
    SCOPED_TRACE(separation);
    auto* box = add(std::make_unique<VBoxContainer>());
    box->set_position(Vector2(10, 20));
    box->set_size(Vector2(200, 300));
    box->add_theme_constant_override("separation", separation);
    auto* title = add(std::make_unique<Label>("Title", "ЗДОРОВЬЕ"), box);
    auto* body = add(std::make_unique<Label>("Body", "Сейчас вкл"), box);
    auto* tail = add(std::make_unique<Label>("Tail", "ИГРОК"), box);
    body->set_v_size_flags(SIZE_EXPAND_FILL);
    tail->set_h_size_flags(SIZE_SHRINK_END);
    ui.update_layout();

    const float line = title->get_combined_minimum_size().y;
    EXPECT_GT(line, 16.0f);
    EXPECT_EQ(title->get_position(), Vector2(0, 0));
    EXPECT_EQ(title->get_size().x, 200.0f);  // fills the width
    EXPECT_EQ(body->get_position().y, line + separation);
    // The expanding label takes every pixel the others leave.
    EXPECT_EQ(body->get_size().y, 300.0f - 2 * line - 2 * separation);
    // The separation cancels out: (line + s) + (300 - 2 * line - 2 * s) + s = 300 - line, so the
    // last label ends at the box's bottom edge for each s.
    EXPECT_EQ(tail->get_position().y, 300.0f - line);
    // Shrunk to its text at the end of the row.
    EXPECT_EQ(tail->get_size().x, tail->get_combined_minimum_size().x);
    EXPECT_EQ(tail->get_position().x + tail->get_size().x, 200.0f);
    // The box itself needs its children's heights plus the separations.
    EXPECT_EQ(box->get_combined_minimum_size().y, 3 * line + 2 * separation);
    // Global coordinates include the box's place.
    EXPECT_EQ(body->get_global_rect().position, Vector2(10, 20 + line + separation));
    box->queue_free();
    // A step of zero seconds lets the queued deletion run without advancing time, before the next
    // pass adds its own box.
    tree.step(0.0);
  }
}

TEST_F(LayoutTest, ExpandingChildrenShareByRatioAndHiddenChildrenTakeNoRoom) {
  auto* row = add(std::make_unique<HBoxContainer>());
  row->set_size(Vector2(300, 40));
  row->add_theme_constant_override("separation", 0);
  auto* a = add(std::make_unique<Control>("A"), row);
  auto* b = add(std::make_unique<Control>("B"), row);
  auto* c = add(std::make_unique<Control>("C"), row);
  a->set_h_size_flags(SIZE_EXPAND_FILL);
  b->set_h_size_flags(SIZE_EXPAND_FILL);
  b->set_stretch_ratio(2.0f);
  c->set_custom_minimum_size(Vector2(60, 10));
  c->set_v_size_flags(SIZE_SHRINK_CENTER);
  ui.update_layout();
  // The fixed child takes its 60 px first and the remaining 240 are split 1 : 2, giving 80 and
  // 160. The fixed child then starts at 80 + 160 = 240 and, 10 high in a row of 40, is centred at
  // (40 - 10) / 2 = 15.
  EXPECT_EQ(a->get_size().x, 80.0f);
  EXPECT_EQ(b->get_size().x, 160.0f);
  EXPECT_EQ(c->get_position(), Vector2(240, 15));
  c->hide();
  ui.update_layout();
  // With the third child hidden its 60 px return to the pool, so 300 splits into 100 and 200.
  EXPECT_EQ(a->get_size().x, 100.0f);
  EXPECT_EQ(b->get_size().x, 200.0f);
  // Alignment applies when nothing expands.
  a->set_h_size_flags(SIZE_FILL);
  b->set_h_size_flags(SIZE_FILL);
  a->set_custom_minimum_size(Vector2(50, 0));
  b->set_custom_minimum_size(Vector2(50, 0));
  row->set_alignment(BoxContainer::Alignment::CENTER);
  ui.update_layout();
  // Two 50 px children leave 200 of 300 unused; half of that goes in front, so they start at 100
  // and 150.
  EXPECT_EQ(a->get_position().x, 100.0f);
  EXPECT_EQ(b->get_position().x, 150.0f);
}

TEST_F(LayoutTest, CentredPanelStaysCentredWhenTheWindowResizes) {
  auto* panel = add(std::make_unique<PanelContainer>());
  panel->set_custom_minimum_size(Vector2(400, 200));
  panel->set_anchors_and_offsets_preset(LayoutPreset::CENTER);
  struct Case {
    Vector2i window;
    Vector2 canvas;
    Vector2 position;
  };
  // The scale is the smaller of width / 1280 and height / 720, and the canvas is the window
  // divided by it. For 640 x 720 that is min(0.5, 1) = 0.5, so the canvas is 1280 x 1440 and the
  // 200 px high panel sits at (1440 - 200) / 2 = 620.
  const Case cases[] = {
      {{1280, 720}, {1280, 720}, {440, 260}},
      {{1920, 1080}, {1280, 720}, {440, 260}},  // same aspect: scaled by 1.5
      {{1600, 720}, {1600, 720}, {600, 260}},   // wider: the canvas grows sideways
      {{640, 720}, {1280, 1440}, {440, 620}},   // taller: it grows downward
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.x);
    ui.set_window_size(c.window);
    ui.update_layout();
    EXPECT_EQ(ui.get_canvas_size(), c.canvas);
    EXPECT_EQ(panel->get_position(), c.position);
    EXPECT_EQ(panel->get_size(), Vector2(400, 200));
  }
}

TEST_F(LayoutTest, AnchorsFollowTheCanvasUnderContentScaling) {
  auto* corner = add(std::make_unique<Control>("Corner"));
  corner->set_anchors_preset(LayoutPreset::BOTTOM_RIGHT);
  // Both anchors are at the bottom right corner, so offsets count back from it: left 1280 - 100 =
  // 1180, top 720 - 50 = 670, and the size is 100 - 10 by 50 - 10.
  corner->set_offset(SIDE_LEFT, -100);
  corner->set_offset(SIDE_TOP, -50);
  corner->set_offset(SIDE_RIGHT, -10);
  corner->set_offset(SIDE_BOTTOM, -10);
  auto* full = add(std::make_unique<ColorRect>("Full"));
  full->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT, PresetMode::MINSIZE, 8.0f);

  ui.set_window_size({2560, 1440});  // scale 2
  ui.update_layout();
  EXPECT_EQ(corner->get_rect(), Rect2(1180, 670, 90, 40));
  EXPECT_EQ(full->get_rect(), Rect2(8, 8, 1264, 704));
  // The scale stays min(2.5, 2) = 2, so only the canvas width grows. The corner control moves
  // right by 320 and keeps its size, while the full rect widens by 320.
  ui.set_window_size({3200, 1440});  // canvas 1600 x 720
  ui.update_layout();
  EXPECT_EQ(corner->get_rect(), Rect2(1500, 670, 90, 40));
  EXPECT_EQ(full->get_rect(), Rect2(8, 8, 1584, 704));

  // Drawn in window pixels: the full-rect colour reaches 16 px short of the window's edges.
  CanvasFrame frame;
  ui.build_frame(frame);
  float max_x = 0.0f, max_y = 0.0f;
  for (const CanvasVertex& v : frame.vertices) {
    max_x = std::max(max_x, v.position.x);
    max_y = std::max(max_y, v.position.y);
  }
  EXPECT_EQ(max_x, 3200.0f - 16.0f);
  EXPECT_EQ(max_y, 1440.0f - 16.0f);
  // A window point lands in the control under it.
  EXPECT_EQ(ui.get_control_at(ui.window_to_canvas(Vector2(3100, 1400))), full);
  full->set_mouse_filter(Control::MouseFilter::IGNORE);  // the corner below shows through
  EXPECT_EQ(ui.get_control_at(ui.window_to_canvas(Vector2(3100, 1400))), corner);
}

TEST(ViewportRootTest, TheRootViewportsContentScalingSetsTheCanvas) {
  auto root = std::make_unique<Viewport>();
  // Taken before the move below: the tree then owns the viewport, and this pointer is the way to
  // change its settings.
  Viewport* vp = root.get();
  SceneTree tree(std::move(root));
  CanvasViewport ui(tree);
  vp->size = {1920, 1200};
  vp->content_scale_mode = Viewport::ContentScaleMode::CanvasItems;
  vp->content_scale_aspect = Viewport::ContentScaleAspect::Expand;
  vp->content_scale_size = {1280, 720};
  auto* panel = tree.get_root()->add_child(std::make_unique<Control>("Panel"));
  panel->set_custom_minimum_size(Vector2(200, 100));
  panel->set_anchors_and_offsets_preset(LayoutPreset::CENTER);
  ui.update_layout();
  // The scale is min(1920 / 1280, 1200 / 720) = 1.5, so the height becomes 1200 / 1.5 = 800 and
  // the window's middle (960, 600) maps to (640, 400).
  EXPECT_EQ(ui.get_canvas_size(), Vector2(1280, 800));
  EXPECT_EQ(panel->get_position(), Vector2(540, 350));
  EXPECT_EQ(ui.window_to_canvas(Vector2(960, 600)), Vector2(640, 400));
  // The window changes: the canvas follows at the next layout.
  vp->size = {1280, 720};
  ui.update_layout();
  EXPECT_EQ(panel->get_position(), Vector2(540, 310));
}

TEST_F(LayoutTest, LabelSizeFromCyrillicTextWithOutline) {
  auto* label = add(std::make_unique<Label>("Caption", "Таблица матча"));
  const FontRef font = Font::get_default();
  ASSERT_NE(font, nullptr);
  label->add_theme_font_size_override("font_size", 22);
  ui.update_layout();
  const float width = font->get_string_width("Таблица матча", 22);
  const float height = font->get_height(22);
  // The text size is rounded up first and the outline added afterwards, once per axis. Rounding
  // the sum of the lines, not each line, matters for the two-line case below.
  EXPECT_EQ(label->get_size(), Vector2(std::ceil(width), std::ceil(height)));
  label->add_theme_constant_override("outline_size", 6);
  ui.update_layout();
  EXPECT_EQ(label->get_size(), Vector2(std::ceil(width) + 6, std::ceil(height) + 6));
  // Two lines and a line spacing.
  label->set_text("Таблица\nматча");
  label->add_theme_constant_override("line_spacing", 4);
  ui.update_layout();
  EXPECT_EQ(label->get_size().y, std::ceil(2 * height + 4) + 6);
  EXPECT_EQ(label->get_line_count(), 2);
}

TEST_F(LayoutTest, WrappedLabelBreaksAtWordsAndTakesTheHeightItNeeds) {
  auto* box = add(std::make_unique<VBoxContainer>());
  // The height of 10 is less than the text needs, yet the label still gets its full height. Only
  // the width of 180 limits it, by forcing the wraps.
  box->set_size(Vector2(180, 10));
  auto* label =
      add(std::make_unique<Label>("Hint", "Поверните телефон горизонтально, чтобы играть"), box);
  label->set_autowrap(true);
  ui.update_layout();
  const int lines = label->get_line_count();
  EXPECT_GE(lines, 3);
  const FontRef font = Font::get_default();
  const float height = font->get_height(16);
  // Uses the default font size of 16 and the default line spacing of 3, which applies between
  // lines only: three lines have two gaps, 6 px.
  EXPECT_EQ(label->get_size(), Vector2(180, std::ceil(lines * height + (lines - 1) * 3)));
  // Every line fits the width: the recorded glyphs end inside the label.
  const DrawList& list = label->update_draw_list();
  for (const DrawCommand& c : list.commands())
    if (c.type == DrawCommand::Type::TEXT) {
      // Glyph positions are relative to the command's own start, so center.x is added to reach
      // label coordinates. The last glyph's position plus its advance is the line's end; half a
      // pixel is allowed over 180.
      const auto glyphs = list.glyphs(c);
      EXPECT_LE(c.center.x + glyphs.back().x + glyphs.back().advance, 180.5f) << list.text(c);
    }
}

TEST_F(LayoutTest, EllipsisCutsTheTextToTheWidth) {
  auto* label = add(std::make_unique<Label>("Name", "Очень длинное имя бойца"));
  label->set_text_overrun_behavior(Label::Overrun::ELLIPSIS);
  label->set_size(Vector2(90, 20));
  ui.update_layout();
  const DrawList& list = label->update_draw_list();
  std::string drawn;
  for (const DrawCommand& c : list.commands())
    if (c.type == DrawCommand::Type::TEXT) drawn = std::string(list.text(c));
  // Has to stop the test here: on an empty string size() - 3 wraps round and substr throws.
  ASSERT_FALSE(drawn.empty());
  // The ellipsis is one code point but three bytes in UTF-8, hence the 3.
  EXPECT_EQ(drawn.substr(drawn.size() - 3), "…");
  EXPECT_LE(Font::get_default()->get_string_width(drawn, 16), 90.0f);
}

TEST_F(LayoutTest, MarginAndPanelContainersInsetTheirChild) {
  auto* margin = add(std::make_unique<MarginContainer>());
  margin->add_theme_constant_override("margin_top", 124);
  margin->add_theme_constant_override("margin_bottom", 16);
  margin->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  auto* panel = add(std::make_unique<PanelContainer>(), margin);
  auto style = std::make_shared<StyleBoxFlat>();
  style->set_content_margin_all(12);
  panel->add_theme_stylebox_override("panel", style);
  auto* inner = add(std::make_unique<Control>("Inner"), panel);
  ui.update_layout();
  // The side margins were not set and count as zero, so the panel keeps the full 1280 width and
  // loses 124 + 16 = 140 in height. The inner rect is relative to the panel, which is why it
  // starts at (12, 12) and not below the top margin.
  EXPECT_EQ(panel->get_rect(), Rect2(0, 124, 1280, 720 - 140));
  EXPECT_EQ(inner->get_rect(), Rect2(12, 12, 1256, 720 - 140 - 24));
}

TEST_F(LayoutTest, PivotScaleAndRotationTransformTheControl) {
  auto* card = add(std::make_unique<Control>("Card"));
  card->set_position(Vector2(100, 100));
  card->set_size(Vector2(40, 20));
  card->set_pivot_offset(Vector2(20, 20));  // bottom middle
  card->set_scale(Vector2(2.0f));
  // The pivot stays put; the rest grows around it.
  EXPECT_EQ(card->to_global(Vector2(20, 20)), Vector2(120, 120));
  // A point maps to position + pivot + scale * (point - pivot): 100 + 20 + 2 * (0 - 20) = 80 on
  // both axes.
  EXPECT_EQ(card->to_global(Vector2(0, 0)), Vector2(80, 80));
  EXPECT_EQ(card->get_global_rect(), Rect2(80, 80, 80, 40));
  card->set_scale(Vector2(1.0f));
  card->set_rotation(static_cast<float>(PI / 2));
  // The corner is (20, 0) from the pivot. A quarter turn with y pointing down takes that to (0,
  // 20), so it lands at (120, 140). The comparison is approximate because PI / 2 is not exact in a
  // float.
  const Vector2 p = card->to_global(Vector2(40, 20));
  EXPECT_NEAR(p.x, 120.0f, 1e-4f);
  EXPECT_NEAR(p.y, 140.0f, 1e-4f);
  EXPECT_NEAR(card->to_local(p).x, 40.0f, 1e-4f);
}

}  // namespace
}  // namespace eng
