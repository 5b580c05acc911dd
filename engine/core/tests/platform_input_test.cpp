/*
 * Follows scripted events from a FakeDisplayServer through PlatformInput into the Input state and
 * the nodes of a SceneTree. One tree.step delivers them: action state first, then the nodes' input
 * stage, the GUI handler and the unhandled stage, until something marks the event as handled.
 * Probe and Jumper nodes write what they see to the fixture's log, which the tests compare as a
 * whole. Further tests cover short presses that fall between physics ticks, and the release of
 * held actions when the window loses focus or the app is paused.
 */
#include "engine/core/platform_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace eng {
namespace {

using Log = std::vector<std::string>;

// Records what reaches it; consumes what it is told to.
class Probe : public Node {
 public:
  Probe(std::string name, Log& log, Input& input) : Node(name), log_(log), input_(input) {}
  // The default matches none of the keys sent here, so a probe lets everything through unless told
  // otherwise.
  Key consume_in_input = Key::None;
  bool consume_unhandled = false;

 protected:
  // Logs before it consumes, so the event that a node stops still shows up under that node's name.
  // The suffix shows that the action state was updated before the nodes were called.
  void _input(const InputEvent& e) override {
    log_.push_back(get_name() + " input" +
                   (input_.is_action_pressed("ui_cancel") ? " (cancel held)" : ""));
    const auto* k = e.as<InputEventKey>();
    if (k != nullptr && k->physical_keycode == consume_in_input) get_tree()->set_input_as_handled();
  }
  void _unhandled_input(const InputEvent&) override {
    log_.push_back(get_name() + " unhandled");
    if (consume_unhandled) get_tree()->set_input_as_handled();
  }

 private:
  Log& log_;
  Input& input_;
};

// The engine's default map plus the actions these tests press.
InputMap test_map() {
  InputMap map = InputMap::make_default();
  map.add_action("move_forward");
  map.action_add_event("move_forward", std::make_shared<InputEventKey>(Key::W));
  map.add_action("jump");
  map.action_add_event("jump", std::make_shared<InputEventKey>(Key::Space));
  map.add_action("fire");
  map.action_add_event("fire", std::make_shared<InputEventMouseButton>(MouseButton::Left));
  // Has no event bound to it, so it can be pressed from code alone; the focus test relies on that.
  map.add_action("reload");
  return map;
}

class PlatformInputTest : public ::testing::Test {
 protected:
  // The order of these members matters: `input` is built from `map`, and `platform` from the tree,
  // the display and the input, so each must come after what it uses.
  InputMap map = test_map();
  Input input{map};
  FakeDisplayServer display;
  SceneTree tree;
  PlatformInput platform{tree, display, input};
  Log log;
};

TEST_F(PlatformInputTest, HandledStopsTheLaterStages) {
  Node* scene = tree.set_current_scene(std::make_unique<Node>("Scene"));
  auto* first = scene->add_child(std::make_unique<Probe>("First", log, input));
  auto* last = scene->add_child(std::make_unique<Probe>("Last", log, input));
  // Input runs in reverse tree order, so Last sees Escape before First does and First never gets
  // it.
  last->consume_in_input = Key::Escape;
  first->consume_unhandled = true;
  tree.set_gui_input_handler([&](const InputEvent& e) {
    log.push_back("gui");
    // The GUI stands in for a control under the mouse: it consumes mouse buttons and lets keys
    // pass.
    return e.as<InputEventMouseButton>() != nullptr;
  });

  struct Case {
    const char* name;
    std::unique_ptr<InputEvent> event;
    Log expected;
  };
  Case cases[] = {
      // An observer takes it: neither the other observer, the GUI nor the unhandled stage sees it;
      // the action state already has it.
      {"escape", std::make_unique<InputEventKey>(Key::Escape), {"Last input (cancel held)"}},
      // The GUI takes it.
      {"click",
       std::make_unique<InputEventMouseButton>(MouseButton::Left),
       {"Last input", "First input", "gui"}},
      // Nothing takes it until the first node's unhandled stage; the last node (drawn on top) goes
      // first.
      {"key",
       std::make_unique<InputEventKey>(Key::W),
       {"Last input", "First input", "gui", "Last unhandled", "First unhandled"}},
  };
  for (Case& c : cases) {
    log.clear();
    // The cases send presses without releases. Were Escape still held, the lines logged for the
    // click would carry "(cancel held)" too.
    input.release_all();
    display.script_input(*c.event);
    tree.step(1.0 / 60.0);
    EXPECT_EQ(log, c.expected) << c.name;
  }
  // W was consumed in the unhandled stage, but that stops delivery to nodes and not the action
  // state.
  EXPECT_TRUE(input.is_action_pressed("move_forward"));
}

// Reads the jump edge where the player does: in its fixed step, and in its frame.
class Jumper : public Node {
 public:
  Jumper(Input& input, Log& log) : Node("Jumper"), input_(input), log_(log) {}

 protected:
  void _physics_process(double) override {
    log_.push_back(input_.is_action_just_pressed("jump") ? "tick jump" : "tick");
  }
  void _process(double) override {
    log_.push_back(input_.is_action_just_pressed("jump") ? "frame jump" : "frame");
  }

 private:
  Input& input_;
  Log& log_;
};

TEST_F(PlatformInputTest, TheTreeLatchesPressesPerTick) {
  tree.set_current_scene(std::make_unique<Jumper>(input, log));
  // Three such frames add up to 0.012 s, less than a step of 1/60 s (about 0.0167), so no tick
  // runs in them.
  const double no_tick = 0.004;
  display.script_input(InputEventKey(Key::Space, true));
  // Pressed and released before any frame runs. A plain check of the held state would miss this
  // jump.
  display.script_input(InputEventKey(Key::Space, false));
  tree.step(no_tick);
  tree.step(no_tick);
  tree.step(no_tick);
  tree.step(2.0 / 60.0);  // the accumulator now holds two steps
  // The first frame sees the edge once. The first tick comes three frames later and must still see
  // it, while the second tick of that same frame and the frame pass after it must not.
  EXPECT_EQ(log, (Log{"frame jump", "frame", "frame", "tick jump", "tick", "frame"}));
}

TEST_F(PlatformInputTest, FocusLossAndAppPauseLetGoOfEverything) {
  std::vector<WindowEvent> seen;
  // The check sits inside the handler because a game reacting to the event may already ask for the
  // action state.
  display.window_event.connect([&](WindowEvent e) {
    seen.push_back(e);
    EXPECT_FALSE(input.is_action_pressed("fire")) << "released before the game hears of it";
  });
  for (const WindowEvent away : {WindowEvent::FocusOut, WindowEvent::AppPaused}) {
    seen.clear();
    display.script_input(InputEventKey(Key::W, true));
    display.script_input(InputEventMouseButton(MouseButton::Left, true));
    tree.step(1.0 / 60.0);
    // No device event stands behind this press, so letting go of keys and buttons alone would
    // leave it held.
    input.action_press("reload");
    // Without this the checks after the event could pass with nothing ever having been pressed.
    ASSERT_TRUE(input.is_action_pressed("move_forward"));
    if (away == WindowEvent::FocusOut) {
      display.script_focus(false);
    } else {
      display.script_app_paused(true);
    }
    tree.step(1.0 / 60.0);
    EXPECT_EQ(seen, std::vector<WindowEvent>{away});
    for (const char* a : {"move_forward", "fire", "reload"})
      EXPECT_FALSE(input.is_action_pressed(a)) << a;
  }
}

}  // namespace
}  // namespace eng
