#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/display_server.h"
#include "engine/core/input_event.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/range.h"
#include "engine/ui/utf8.h"

namespace eng {
namespace {

class InputTest : public ::testing::Test {
 protected:
  SceneTree tree;
  CanvasViewport ui{tree};

  template <class T>
  T* add(std::unique_ptr<T> node, Node* parent = nullptr) {
    return (parent ? parent : tree.get_root())->add_child(std::move(node));
  }
  template <class T>
  T* place(std::unique_ptr<T> node, Rect2 rect, Node* parent = nullptr) {
    T* c = add(std::move(node), parent);
    c->set_position(rect.position);
    c->set_size(rect.size);
    return c;
  }
  // Events in window pixels, as the platform sends them.
  bool press(Vector2 p, MouseButton b = MouseButton::Left) {
    return ui.input(InputEventMouseButton(b, true, p));
  }
  bool release(Vector2 p, MouseButton b = MouseButton::Left) {
    return ui.input(InputEventMouseButton(b, false, p));
  }
  bool move(Vector2 p) { return ui.input(InputEventMouseMotion(p, Vector2(0.0f))); }
  bool click(Vector2 p) {
    move(p);
    press(p);
    return release(p);
  }
  bool key(Key k, bool pressed = true) { return ui.input(InputEventKey(k, pressed)); }
  bool type(const std::string& text) { return ui.input(InputEventText(text)); }
};

TEST_F(InputTest, ClicksReachTheTopmostControlThatTakesThemAndGrabFocus) {
  auto* back = place(std::make_unique<Button>("Back", "В ЛОББИ"), Rect2(100, 100, 200, 60));
  auto* front = place(std::make_unique<Button>("Front", "ЕЩЁ РАЗ"), Rect2(150, 120, 200, 60));
  int back_pressed = 0, front_pressed = 0;
  back->pressed.connect([&] { ++back_pressed; });
  front->pressed.connect([&] { ++front_pressed; });

  EXPECT_TRUE(click(Vector2(200, 150)));  // both lie here; the later sibling is on top
  EXPECT_EQ(front_pressed, 1);
  EXPECT_EQ(back_pressed, 0);
  EXPECT_TRUE(front->has_focus());
  EXPECT_TRUE(click(Vector2(110, 110)));
  EXPECT_EQ(back_pressed, 1);
  EXPECT_TRUE(back->has_focus());
  EXPECT_FALSE(front->has_focus());

  // Empty canvas: nothing consumes the click, the focus stays.
  EXPECT_FALSE(click(Vector2(900, 600)));
  EXPECT_TRUE(back->has_focus());

  // A press that leaves the button before the release does not press it.
  press(Vector2(110, 110));
  move(Vector2(600, 600));
  release(Vector2(600, 600));
  EXPECT_EQ(back_pressed, 1);

  // Disabled: no press, though the click is still taken.
  back->set_disabled(true);
  EXPECT_TRUE(click(Vector2(110, 110)));
  EXPECT_EQ(back_pressed, 1);
}

TEST_F(InputTest, MouseFiltersStopPassAndIgnore) {
  auto* panel = place(std::make_unique<Control>("Panel"), Rect2(0, 0, 400, 400));
  auto* overlay = place(std::make_unique<Control>("Overlay"), Rect2(0, 0, 400, 400));
  std::vector<std::string> seen;
  panel->gui_input.connect([&](const InputEvent& e) {
    if (e.is_pressed()) seen.push_back("Panel");
  });
  overlay->gui_input.connect([&](const InputEvent& e) {
    if (e.is_pressed()) seen.push_back("Overlay");
  });
  auto* child = place(std::make_unique<Control>("Child"), Rect2(10, 10, 50, 50), panel);
  child->gui_input.connect([&](const InputEvent& e) {
    if (e.is_pressed()) seen.push_back("Child");
  });

  // STOP overlay takes the press.
  EXPECT_TRUE(press(Vector2(20, 20)));
  release(Vector2(20, 20));
  EXPECT_EQ(seen, std::vector<std::string>{"Overlay"});

  // IGNORE: the overlay is transparent; the child is under the point and passes to its parent.
  seen.clear();
  overlay->set_mouse_filter(Control::MouseFilter::IGNORE);
  child->set_mouse_filter(Control::MouseFilter::PASS);
  EXPECT_TRUE(press(Vector2(20, 20)));
  release(Vector2(20, 20));
  EXPECT_EQ(seen, (std::vector<std::string>{"Child", "Panel"}));

  // A handler that accepts the event stops it at once.
  seen.clear();
  child->gui_input.connect([&](const InputEvent&) { child->accept_event(); });
  EXPECT_TRUE(press(Vector2(20, 20)));
  release(Vector2(20, 20));
  EXPECT_EQ(seen, std::vector<std::string>{"Child"});

  // Everything ignoring: the press goes on to the game's unhandled input.
  panel->set_mouse_filter(Control::MouseFilter::IGNORE);
  child->set_mouse_filter(Control::MouseFilter::IGNORE);
  EXPECT_FALSE(press(Vector2(20, 20)));
}

TEST_F(InputTest, KeyboardFocusActivatesAndMovesBetweenButtons) {
  auto* column = place(std::make_unique<VBoxContainer>(), Rect2(500, 200, 200, 200));
  auto* resume = add(std::make_unique<Button>("Resume", "ПРОДОЛЖИТЬ"), column);
  auto* settings = add(std::make_unique<Button>("Settings", "НАСТРОЙКИ"), column);
  auto* quiet = add(std::make_unique<Button>("Quiet", "—"), column);
  quiet->set_focus_mode(Control::FocusMode::NONE);
  auto* exit = add(std::make_unique<Button>("Exit", "ВЫХОД"), column);
  int resumed = 0, exited = 0;
  resume->pressed.connect([&] { ++resumed; });
  exit->pressed.connect([&] { ++exited; });

  // Focus grabbed at the end of the frame.
  resume->grab_focus_deferred();
  EXPECT_FALSE(resume->has_focus());
  tree.step(0.0);
  EXPECT_TRUE(resume->has_focus());
  EXPECT_TRUE(key(Key::Enter));
  EXPECT_EQ(resumed, 1);
  EXPECT_TRUE(key(Key::Down));
  EXPECT_TRUE(settings->has_focus());
  EXPECT_TRUE(key(Key::Down));  // skips the button that takes no focus
  EXPECT_TRUE(exit->has_focus());
  EXPECT_FALSE(key(Key::Down));  // nothing further down
  EXPECT_TRUE(key(Key::Space));
  EXPECT_EQ(exited, 1);
  // Keys nobody takes stay for the game.
  EXPECT_FALSE(key(Key::Q));
  // Hiding the focused button drops the focus.
  exit->hide();
  EXPECT_EQ(ui.get_focus_owner(), nullptr);
}

TEST_F(InputTest, ToggleButtonsOfAGroupAreExclusive) {
  auto group = std::make_shared<ButtonGroup>();
  std::vector<Button*> buttons;
  std::vector<std::string> log;
  for (int i = 0; i < 3; ++i) {
    auto* b =
        place(std::make_unique<Button>("Mode" + std::to_string(i)), Rect2(100.0f * i, 0, 90, 40));
    b->set_toggle_mode(true);
    b->set_button_group(group);
    b->toggled.connect([&log, i](bool on) { log.push_back(std::to_string(i) + (on ? "+" : "-")); });
    buttons.push_back(b);
  }
  buttons[0]->set_pressed_no_signal(true);
  EXPECT_TRUE(log.empty());
  click(Vector2(150, 20));
  EXPECT_TRUE(buttons[1]->is_pressed());
  EXPECT_FALSE(buttons[0]->is_pressed());
  EXPECT_EQ(log, (std::vector<std::string>{"0-", "1+"}));
  // Clicking the pressed one keeps it pressed.
  log.clear();
  click(Vector2(150, 20));
  EXPECT_TRUE(buttons[1]->is_pressed());
  EXPECT_EQ(group->get_pressed_button(), buttons[1]);
}

TEST_F(InputTest, SliderDragFollowsThePointerAndReportsItsEnd) {
  auto* slider =
      place(std::make_unique<HSlider>("FovSlider"), Rect2(100, 100, 216, 20));  // track 200 px
  slider->set_min(60);
  slider->set_max(110);
  slider->set_step(1);
  slider->set_value_no_signal(90);
  std::vector<double> values;
  int started = 0;
  std::vector<bool> ended;
  slider->value_changed.connect([&](double v) { values.push_back(v); });
  slider->drag_started.connect([&] { ++started; });
  slider->drag_ended.connect([&](bool changed) { ended.push_back(changed); });

  EXPECT_TRUE(press(Vector2(108 + 100, 110)));  // the middle of the track
  EXPECT_EQ(started, 1);
  EXPECT_EQ(slider->get_value(), 85.0);
  EXPECT_TRUE(slider->is_dragging());
  move(Vector2(108 + 150, 300));         // off the slider vertically: the drag goes on
  EXPECT_EQ(slider->get_value(), 98.0);  // 60 + 0.75 * 50 = 97.5, stepped
  move(Vector2(2000, 110));
  EXPECT_EQ(slider->get_value(), 110.0);
  release(Vector2(2000, 110));
  EXPECT_FALSE(slider->is_dragging());
  EXPECT_EQ(values, (std::vector<double>{85.0, 98.0, 110.0}));
  EXPECT_EQ(ended, std::vector<bool>{true});

  // Moves without a press do nothing; keys step it while focused.
  move(Vector2(150, 110));
  EXPECT_EQ(slider->get_value(), 110.0);
  EXPECT_TRUE(slider->has_focus());
  key(Key::Left);
  EXPECT_EQ(slider->get_value(), 109.0);
  slider->set_value_no_signal(70.4);
  EXPECT_EQ(slider->get_value(), 70.0);
  EXPECT_EQ(values.size(), 4u);
}

TEST_F(InputTest, LineEditKeepsSixteenCyrillicCharacters) {
  auto* name = place(std::make_unique<LineEdit>("NameEdit"), Rect2(100, 100, 300, 36));
  name->set_max_length(16);
  std::vector<std::string> submitted;
  int exited = 0;
  name->text_submitted.connect([&](const std::string& t) { submitted.push_back(t); });
  name->focus_exited.connect([&] { ++exited; });

  click(Vector2(150, 118));
  ASSERT_TRUE(name->has_focus());
  EXPECT_TRUE(type("Александр"));
  EXPECT_TRUE(type(" Сергеевич"));  // 19 characters in all: three do not fit
  EXPECT_EQ(name->get_text(), "Александр Сергее");
  EXPECT_EQ(utf8::length(name->get_text()), 16u);
  EXPECT_EQ(name->get_text().size(), 31u);  // bytes: 15 letters of two and a space
  type("й");
  EXPECT_EQ(utf8::length(name->get_text()), 16u);

  // Editing works on characters, not bytes.
  EXPECT_TRUE(key(Key::Backspace));
  EXPECT_EQ(name->get_text(), "Александр Серге");
  key(Key::Home);
  key(Key::Right);
  type("Ё");
  EXPECT_EQ(name->get_text(), "АЁлександр Серге");
  key(Key::Delete);
  EXPECT_EQ(name->get_text(), "АЁександр Серге");
  // Typing swallows game keys; Enter submits.
  EXPECT_TRUE(key(Key::Q));
  EXPECT_TRUE(key(Key::Enter));
  EXPECT_EQ(submitted, std::vector<std::string>{"АЁександр Серге"});
  // Text set by code is cut to the limit too.
  name->set_text("Очень длинное имя игрока");
  EXPECT_EQ(name->get_text(), "Очень длинное им");

  // Losing the focus is reported.
  auto* other = place(std::make_unique<Button>("Other"), Rect2(600, 100, 100, 40));
  click(Vector2(650, 120));
  EXPECT_TRUE(other->has_focus());
  EXPECT_EQ(exited, 1);
  // Typing without focus does nothing.
  EXPECT_FALSE(type("x"));
}

TEST_F(InputTest, LineEditPastesOneLineFromTheClipboardWithinItsLimit) {
  FakeDisplayServer display;
  DisplayServerOverride use(display);
  auto* address = place(std::make_unique<LineEdit>("NetAddress"), Rect2(0, 0, 300, 36));
  address->set_max_length(16);
  address->set_placeholder("адрес сервера");
  std::vector<std::string> changes;
  address->text_changed.connect([&](const std::string& t) { changes.push_back(t); });
  click(Vector2(10, 10));
  display.clipboard_set("korvane://join/\nАБВГД\tЕЖЗ");
  InputEventKey paste(Key::V);
  paste.modifiers.ctrl = true;
  EXPECT_TRUE(ui.input(paste));
  // Line breaks and tabs are dropped; the rest is cut to 16 characters.
  EXPECT_EQ(address->get_text(), "korvane://join/А");
  EXPECT_EQ(changes.size(), 1u);
  // Ctrl+C copies the field.
  InputEventKey copy(Key::C);
  copy.modifiers.ctrl = true;
  EXPECT_TRUE(ui.input(copy));
  EXPECT_EQ(display.clipboard_get(), "korvane://join/А");
  // The placeholder shows only while the field is empty.
  address->set_text("");
  const DrawList& list = address->update_draw_list();
  bool placeholder = false;
  for (const DrawCommand& c : list.commands())
    placeholder |= c.type == DrawCommand::Type::TEXT && list.text(c) == "адрес сервера";
  EXPECT_TRUE(placeholder);
}

TEST_F(InputTest, OptionButtonSelectsFromItsPopupSkippingSeparators) {
  auto* option =
      place(std::make_unique<OptionButton>("ResolutionOption"), Rect2(100, 100, 240, 32));
  option->add_item("Родное · 1920×1080");
  option->set_item_metadata(0, Variant(std::string("")));
  option->add_separator("16:9");
  option->add_item("1280×720 · 16:9");
  option->set_item_metadata(2, Variant(std::string("1280x720")));
  std::vector<int> chosen;
  option->item_selected.connect([&](int i) { chosen.push_back(i); });
  EXPECT_EQ(option->get_selected(), 0);
  option->select(1);  // a separator cannot be selected
  EXPECT_EQ(option->get_selected(), 0);
  option->select(2);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(option->get_text(), "1280×720 · 16:9");

  click(Vector2(150, 116));
  ASSERT_TRUE(option->is_popup_open());
  ui.update_layout();
  const Control* popup = ui.get_popup();
  ASSERT_NE(popup, nullptr);
  const Rect2 r = popup->get_rect();
  EXPECT_GE(r.position.y, 132.0f);
  // Rows are equal; the first row holds the native item.
  const float row = (r.size.y - 8.0f) / 3.0f;
  click(Vector2(150, r.position.y + 4 + row * 1.5f));  // the separator: nothing
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(option->is_popup_open());
  click(Vector2(150, r.position.y + 4 + row * 0.5f));
  EXPECT_FALSE(option->is_popup_open());
  EXPECT_EQ(chosen, std::vector<int>{0});
  EXPECT_EQ(option->get_selected_metadata(), Variant(std::string("")));
  // A press outside an open list only closes it.
  click(Vector2(150, 116));
  EXPECT_TRUE(option->is_popup_open());
  EXPECT_TRUE(press(Vector2(900, 600)));
  release(Vector2(900, 600));
  EXPECT_FALSE(option->is_popup_open());
  EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(InputTest, TouchesAreRoutedLikeTheMouseAndPositionsFollowContentScaling) {
  ui.set_window_size({2560, 1440});
  auto* backdrop = place(std::make_unique<Control>("Backdrop"), Rect2(0, 0, 1280, 720));
  std::vector<Vector2> touches;
  backdrop->gui_input.connect([&](const InputEvent& e) {
    if (auto* t = e.as<InputEventScreenTouch>()) touches.push_back(t->position);
    if (auto* d = e.as<InputEventScreenDrag>()) touches.push_back(d->position);
  });
  auto* card = place(std::make_unique<Control>("Card"), Rect2(1000, 600, 100, 50), backdrop);
  card->set_mouse_filter(Control::MouseFilter::PASS);
  EXPECT_TRUE(ui.input(InputEventScreenTouch(0, true, Vector2(2100, 1300))));
  EXPECT_TRUE(ui.input(InputEventScreenDrag(0, Vector2(2200, 1300), Vector2(100, 0))));
  EXPECT_TRUE(ui.input(InputEventScreenTouch(0, false, Vector2(2200, 1300))));
  // In the backdrop's coordinates, which are canvas units at half the window's pixels.
  EXPECT_EQ(touches, (std::vector<Vector2>{{1050, 650}, {1100, 650}, {1100, 650}}));
  // A drag of a finger that never went down on a control goes nowhere.
  EXPECT_FALSE(ui.input(InputEventScreenDrag(3, Vector2(10, 10), Vector2(1, 1))));
}

TEST_F(InputTest, TheGuiIsTheSecondStageOfTheTreesDispatch) {
  struct Watcher : Node {
    std::vector<std::string>* log;
    explicit Watcher(std::vector<std::string>* l) : Node("Watcher"), log(l) {}
    void _input(const InputEvent& e) override {
      if (e.is_pressed()) log->push_back("input");
    }
    void _unhandled_input(const InputEvent& e) override {
      if (e.is_pressed()) log->push_back("unhandled");
    }
  };
  std::vector<std::string> log;
  add(std::make_unique<Watcher>(&log));
  auto* button = place(std::make_unique<Button>("Play"), Rect2(0, 0, 100, 100));
  button->button_down.connect([&] { log.push_back("gui"); });
  tree.dispatch_input(InputEventMouseButton(MouseButton::Left, true, Vector2(50, 50)));
  tree.dispatch_input(InputEventMouseButton(MouseButton::Left, false, Vector2(50, 50)));
  tree.dispatch_input(InputEventMouseButton(MouseButton::Left, true, Vector2(500, 500)));
  EXPECT_EQ(log, (std::vector<std::string>{"input", "gui", "input", "unhandled"}));
}

}  // namespace
}  // namespace eng
