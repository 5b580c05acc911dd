// Tooltips of the canvas viewport: shown after the pointer rests on a control, beside the
// pointer and inside the canvas, drawn over everything, following their text, and gone on a
// press, on leaving, when emptied, when the control hides and while the pointer is captured.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/display_server.h"
#include "engine/core/input_event.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/theme.h"

namespace eng {
namespace {

class TooltipTest : public ::testing::Test {
 protected:
  FakeDisplayServer display;
  DisplayServerOverride use_display{display};
  SceneTree tree;
  CanvasViewport ui{tree};

  Button* button(const Rect2& rect, const std::string& tooltip, Node* parent = nullptr) {
    auto* b = (parent ? parent : tree.get_root())->add_child(std::make_unique<Button>("B", "ОК"));
    b->set_position(rect.position);
    b->set_size(rect.size);
    b->set_tooltip_text(tooltip);
    return b;
  }
  // Canvas points, sent in window pixels as the platform sends them.
  void move(Vector2 p) {
    ui.input(InputEventMouseMotion(p * ui.get_content_scale(), Vector2(0.0f)));
  }
  void press(Vector2 p) {
    ui.input(InputEventMouseButton(MouseButton::Left, true, p * ui.get_content_scale()));
    ui.input(InputEventMouseButton(MouseButton::Left, false, p * ui.get_content_scale()));
  }
  void wait(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds * 60.0 + 0.5); i < n; ++i) tree.step(1.0 / 60.0);
  }
  static bool inside(const Rect2& outer, const Rect2& inner) {
    return inner.position.x >= outer.position.x - 0.01f &&
           inner.position.y >= outer.position.y - 0.01f &&
           inner.get_end().x <= outer.get_end().x + 0.01f &&
           inner.get_end().y <= outer.get_end().y + 0.01f;
  }
};

TEST_F(TooltipTest, ShowsEveryLineBesideThePointerOnceThePointerHasRested) {
  const std::string text = "Урон\nСкорострельность\nОбъём магазина";
  Button* gun = button(Rect2(100, 100, 200, 60), text);
  move(Vector2(150, 130));
  wait(0.3);
  EXPECT_FALSE(ui.is_tooltip_shown());
  EXPECT_EQ(ui.get_tooltip_owner(), gun);

  // A motion before it shows starts the wait again.
  move(Vector2(152, 131));
  wait(0.5);
  EXPECT_FALSE(ui.is_tooltip_shown());
  wait(0.15);
  ASSERT_TRUE(ui.is_tooltip_shown());
  EXPECT_EQ(ui.get_tooltip_text(), text);

  const Rect2 r = ui.get_tooltip_rect();
  const FontRef font = Font::get_default();
  ASSERT_NE(font, nullptr);
  const int size = 14;  // the default theme's tooltip text
  EXPECT_GT(r.position.x, 152.0f);  // right of and below the pointer
  EXPECT_GT(r.position.y, 131.0f);
  EXPECT_LT(r.position.x, 152.0f + 30.0f);
  EXPECT_LT(r.position.y, 131.0f + 30.0f);
  EXPECT_GE(r.size.y, 3.0f * font->get_height(size));
  EXPECT_LT(r.size.y, 4.0f * font->get_height(size) + 20.0f);
  EXPECT_GE(r.size.x, font->get_string_width("Скорострельность", size));
  EXPECT_LT(r.size.x, font->get_string_width("Скорострельность", size) + 40.0f);
}

TEST_F(TooltipTest, IsDrawnOverEveryLayer) {
  button(Rect2(100, 100, 200, 60), "Закрыт. Откроется со звания «Капрал».");
  auto* layer = tree.get_root()->add_child(std::make_unique<CanvasLayer>("Top"));
  layer->set_layer(50);
  auto* cover = layer->add_child(std::make_unique<ColorRect>("Cover", Color(0, 0, 0, 0.5f)));
  cover->set_mouse_filter(Control::MouseFilter::IGNORE);
  cover->set_size(Vector2(1280, 720));
  move(Vector2(150, 130));
  wait(0.3);
  ASSERT_FALSE(ui.is_tooltip_shown());
  CanvasFrame before;
  ui.build_frame(before);
  wait(0.7);
  ASSERT_TRUE(ui.is_tooltip_shown());
  CanvasFrame frame;
  ui.build_frame(frame);

  // What the frame gained is drawn last, and all of it lies in the tooltip's panel.
  ASSERT_GT(frame.vertices.size(), before.vertices.size() + 4);
  const Rect2 panel = ui.get_tooltip_rect().grow(1.5f);
  for (size_t i = before.vertices.size(); i < frame.vertices.size(); ++i)
    EXPECT_TRUE(panel.has_point(frame.vertices[i].position)) << i;
}

struct EdgeCase {
  const char* name;
  Vector2i window;
  Rect2 control;  // as a share of the canvas
};

class TooltipEdgeTest : public TooltipTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(TooltipEdgeTest, StaysInsideTheCanvas) {
  const EdgeCase& c = GetParam();
  ui.set_window_size(c.window);
  const Vector2 canvas = ui.get_canvas_size();
  const Rect2 rect(c.control.position * canvas, c.control.size * canvas);
  button(rect, "Ссылка в буфере обмена: комната «Склады» на сервере\nws://127.0.0.1:8910/ws");
  move(rect.get_end() - Vector2(2.0f));  // the corner nearest to the canvas's far edges
  wait(1.0);
  ASSERT_TRUE(ui.is_tooltip_shown());
  const Rect2 r = ui.get_tooltip_rect();
  EXPECT_TRUE(inside(Rect2(Vector2(0.0f), canvas), r)) << r.position.x << "," << r.position.y;
  EXPECT_FALSE(r.has_point(rect.get_end() - Vector2(2.0f)));  // never under the pointer
}

INSTANTIATE_TEST_SUITE_P(
    Corners, TooltipEdgeTest,
    ::testing::Values(EdgeCase{"BottomRight", {1280, 720}, Rect2(0.9f, 0.9f, 0.1f, 0.1f)},
                      EdgeCase{"RightEdge", {1280, 720}, Rect2(0.95f, 0.4f, 0.05f, 0.1f)},
                      EdgeCase{"BottomEdge", {1280, 720}, Rect2(0.4f, 0.95f, 0.1f, 0.05f)},
                      EdgeCase{"PhoneCorner", {2340, 1080}, Rect2(0.92f, 0.9f, 0.08f, 0.1f)}),
    [](const ::testing::TestParamInfo<EdgeCase>& i) { return std::string(i.param.name); });

TEST_F(TooltipTest, FollowsItsTextAndGoesOnAPressOnLeavingAndWhenEmptied) {
  Button* gun = button(Rect2(100, 100, 200, 60), "Заводской");
  move(Vector2(150, 130));
  wait(1.0);
  ASSERT_TRUE(ui.is_tooltip_shown());
  const float narrow = ui.get_tooltip_rect().size.x;

  // A new text shows in the next frame, in a panel that fits it.
  gun->set_tooltip_text("Заводской\nСобственный вид оружия");
  tree.step(1.0 / 60.0);
  EXPECT_EQ(ui.get_tooltip_text(), "Заводской\nСобственный вид оружия");
  EXPECT_GT(ui.get_tooltip_rect().size.x, narrow);

  // A press hides it, and it stays hidden until the pointer moves and rests again.
  press(Vector2(150, 130));
  EXPECT_FALSE(ui.is_tooltip_shown());
  wait(1.0);
  EXPECT_FALSE(ui.is_tooltip_shown());
  move(Vector2(151, 130));
  wait(1.0);
  EXPECT_TRUE(ui.is_tooltip_shown());

  // Leaving the control hides it at once.
  move(Vector2(900, 600));
  EXPECT_FALSE(ui.is_tooltip_shown());
  EXPECT_EQ(ui.get_tooltip_text(), "");

  // An emptied text hides it; a text given while the pointer rests shows after the wait.
  move(Vector2(150, 130));
  wait(1.0);
  ASSERT_TRUE(ui.is_tooltip_shown());
  gun->set_tooltip_text("");
  tree.step(1.0 / 60.0);
  EXPECT_FALSE(ui.is_tooltip_shown());
  gun->set_tooltip_text("Снова");
  move(Vector2(150, 131));
  wait(1.0);
  EXPECT_EQ(ui.get_tooltip_text(), "Снова");

  // The control hiding takes its tooltip along.
  gun->hide();
  tree.step(1.0 / 60.0);
  EXPECT_FALSE(ui.is_tooltip_shown());
}

TEST_F(TooltipTest, AChildWithoutATooltipShowsItsParentsAndACapturedPointerShowsNone) {
  auto* panel = tree.get_root()->add_child(std::make_unique<PanelContainer>("Card"));
  panel->set_position(Vector2(300, 300));
  panel->set_size(Vector2(200, 100));
  panel->set_tooltip_text("Капрал\nили 25 убийств");
  Button* inner = button(Rect2(10, 10, 60, 30), "", panel);
  move(Vector2(320, 320));
  EXPECT_EQ(ui.get_control_at(Vector2(320, 320)), inner);
  wait(1.0);
  ASSERT_TRUE(ui.is_tooltip_shown());
  EXPECT_EQ(ui.get_tooltip_owner(), panel);
  EXPECT_EQ(ui.get_tooltip_text(), "Капрал\nили 25 убийств");

  display.mouse_set_mode(MouseMode::Captured);
  tree.step(1.0 / 60.0);
  EXPECT_FALSE(ui.is_tooltip_shown());
  move(Vector2(321, 320));
  wait(1.0);
  EXPECT_FALSE(ui.is_tooltip_shown());
  display.mouse_set_mode(MouseMode::Visible);
  move(Vector2(322, 320));
  wait(1.0);
  EXPECT_TRUE(ui.is_tooltip_shown());
}

TEST_F(TooltipTest, ThemesOfTheControlsAncestorsStyleIt) {
  auto theme = std::make_shared<Theme>();
  auto style = std::make_shared<StyleBoxFlat>();
  style->set_content_margin_all(30.0f);
  theme->set_stylebox("panel", "TooltipPanel", style);
  theme->set_font_size("font_size", "TooltipLabel", 24);
  auto* holder = tree.get_root()->add_child(std::make_unique<Control>("Themed"));
  holder->set_size(Vector2(1280, 720));
  holder->set_mouse_filter(Control::MouseFilter::IGNORE);
  holder->set_theme(theme);
  button(Rect2(100, 100, 200, 60), "Очень", holder);
  move(Vector2(150, 130));
  wait(1.0);
  ASSERT_TRUE(ui.is_tooltip_shown());
  const FontRef font = Font::get_default();
  EXPECT_NEAR(ui.get_tooltip_rect().size.y, std::ceil(font->get_height(24)) + 60.0f, 1.0f);
  EXPECT_NEAR(ui.get_tooltip_rect().size.x, std::ceil(font->get_string_width("Очень", 24)) + 60.0f,
              1.0f);
}

}  // namespace
}  // namespace eng
