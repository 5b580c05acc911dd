/*
 * Tests the way from raw input events through the bindings of an InputMap to the action states
 * that Input reports. Events are fed with parse_event between begin_frame calls, and game code is
 * imitated by asking for edges inside a physics tick or outside it. Frames and ticks keep separate
 * edges, so a press is seen once by each, however the two interleave. Later tests cover code
 * presses, the movement vector, copies of events, and edits to the map, which an Input already
 * built on it follows.
 */
#include "engine/core/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace eng {
namespace {

InputEventKey key(Key k, bool pressed, bool echo = false) {
  return InputEventKey(k, pressed, echo);
}

// The engine's default map plus the actions these tests press; the engine itself binds
// no game action.
InputMap test_map() {
  InputMap map = InputMap::make_default();
  // crouch is bound twice, so adding an action that already exists must keep the events it has.
  // Otherwise LeftCtrl would replace C.
  const auto bind = [&map](const char* action, InputEventRef event) {
    map.add_action(action);
    map.action_add_event(action, std::move(event));
  };
  const auto k = [](Key code) { return std::make_shared<InputEventKey>(code); };
  const auto b = [](MouseButton button) { return std::make_shared<InputEventMouseButton>(button); };
  bind("move_forward", k(Key::W));
  bind("move_back", k(Key::S));
  bind("move_left", k(Key::A));
  bind("move_right", k(Key::D));
  bind("jump", k(Key::Space));
  bind("crouch", k(Key::C));
  bind("crouch", k(Key::LeftCtrl));
  bind("toggle_view", k(Key::V));
  bind("aim", b(MouseButton::Right));
  bind("fire", b(MouseButton::Left));
  bind("reload", k(Key::R));
  bind("weapon_next", b(MouseButton::WheelDown));
  bind("weapon_prev", b(MouseButton::WheelUp));
  return map;
}

class InputTest : public ::testing::Test {
 protected:
  // Has to stay ahead of input, which is built from it: members are constructed in the order of
  // their declaration.
  InputMap map = test_map();
  Input input{map};
};

// --- edges per physics tick and per frame -------------------------------------------------

struct Frame {
  std::string events;  // 'P' press Space, 'R' release Space, in order
  // 0 stands for a frame that passes without a physics step, the case in which an edge has to
  // wait.
  int ticks = 0;
};

// The tick lists need as many entries as there are ticks in all frames together, and the frame
// list one entry per frame, because whole vectors are compared.
struct LatchCase {
  const char* name;
  std::vector<Frame> frames;
  std::vector<bool> tick_just_pressed;  // one per tick run, in order
  std::vector<bool> tick_held;
  std::vector<bool> frame_just_pressed;  // read in each frame's process stage, after its ticks
};

// GoogleTest finds this by argument lookup and shows the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const LatchCase& c, std::ostream* os) { *os << c.name; }

class PhysicsLatchTest : public ::testing::TestWithParam<LatchCase> {};

// Each frame runs in the engine's order: begin_frame, events, ticks, then the read of the process
// stage. In PressAndReleaseBeforeAFrameWithoutTick, frame 1 sees the press but has no tick. Frame
// 2 no longer reports it for the frame, yet its tick does, although the key is up by then.
TEST_P(PhysicsLatchTest, JumpEdgesMatch) {
  const LatchCase& c = GetParam();
  InputMap map = test_map();
  Input input(map);
  std::vector<bool> tick_jp, tick_held, frame_jp;
  for (const Frame& f : c.frames) {
    input.begin_frame();
    for (char e : f.events) input.parse_event(key(Key::Space, e == 'P'));
    for (int t = 0; t < f.ticks; ++t) {
      input.begin_physics_tick();
      // The same query has two meanings: between begin_physics_tick and end_physics_tick it
      // reports the edges of the tick, outside them those of the frame.
      tick_jp.push_back(input.is_action_just_pressed("jump"));
      tick_held.push_back(input.is_action_pressed("jump"));
      input.end_physics_tick();
    }
    // Read after the last end_physics_tick. With two ticks in a frame the second tick no longer
    // sees the press, but the frame still does, so ticks must not use up the frame's edge.
    frame_jp.push_back(input.is_action_just_pressed("jump"));
  }
  EXPECT_EQ(tick_jp, c.tick_just_pressed);
  EXPECT_EQ(tick_held, c.tick_held);
  EXPECT_EQ(frame_jp, c.frame_just_pressed);
}

// PressAgainBetweenTicks shows why edges are stored and not worked out by comparing states: the
// key is down at both ticks, released and pressed again in between, and the second tick must
// report a new press. The last argument names the tests, so each case name has to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsLatchTest,
    ::testing::Values(
        LatchCase{"PressAndReleaseWithinOneFrame", {{"PR", 1}}, {true}, {false}, {true}},
        LatchCase{"PressAndReleaseBeforeAFrameWithoutTick",
                  {{"PR", 0}, {"", 1}},
                  {true},
                  {false},
                  {true, false}},
        LatchCase{"TwoTicksInOneFrame", {{"P", 2}}, {true, false}, {true, true}, {true}},
        LatchCase{"NoTickForThreeFrames",
                  {{"P", 0}, {"", 0}, {"", 0}, {"", 1}},
                  {true},
                  {true},
                  {true, false, false, false}},
        LatchCase{"HeldKeyIsPressedOnce",
                  {{"P", 1}, {"", 1}, {"R", 1}},
                  {true, false, false},
                  {true, true, false},
                  {true, false, false}},
        LatchCase{"PressAgainBetweenTicks",
                  {{"P", 1}, {"R", 0}, {"P", 1}},
                  {true, true},
                  {true, true},
                  {true, false, true}}),
    [](const ::testing::TestParamInfo<LatchCase>& info) { return info.param.name; });

TEST_F(InputTest, ReleaseEdgeIsLatchedPerTickToo) {
  input.begin_frame();
  input.parse_event(key(Key::C, true));
  // This tick takes the press edge. Without it, the later tick would report the press along with
  // the release.
  input.begin_physics_tick();
  input.end_physics_tick();
  input.begin_frame();
  input.parse_event(key(Key::C, false));
  EXPECT_TRUE(input.is_action_just_released("crouch"));
  input.begin_frame();  // a frame without a tick
  EXPECT_FALSE(input.is_action_just_released("crouch"));
  input.begin_frame();
  input.begin_physics_tick();
  EXPECT_TRUE(input.is_action_just_released("crouch"));
  EXPECT_FALSE(input.is_action_just_pressed("crouch"));
  input.end_physics_tick();
  // The release was delivered to the tick before, so a second tick in the same frame must not see
  // it again.
  input.begin_physics_tick();
  EXPECT_FALSE(input.is_action_just_released("crouch"));
  input.end_physics_tick();
}

// --- presses by code ---------------------------------------------------------------------

TEST_F(InputTest, CodePressTakesTheSamePathAsAKey) {
  input.begin_frame();
  input.action_press("fire");
  EXPECT_TRUE(input.is_action_pressed("fire"));
  EXPECT_TRUE(input.is_action_just_pressed("fire"));
  input.begin_physics_tick();
  EXPECT_TRUE(input.is_action_just_pressed("fire"));
  input.end_physics_tick();

  // A press made after this frame's ticks (in the process stage) reaches the next tick.
  input.action_release("fire");
  // Both calls come after the tick has ended. The new frame doesn't report them as its own edges,
  // but its tick gets the release of fire and the press of reload together.
  input.action_press("reload");
  input.begin_frame();
  EXPECT_FALSE(input.is_action_just_pressed("reload"));
  input.begin_physics_tick();
  EXPECT_TRUE(input.is_action_just_pressed("reload"));
  EXPECT_TRUE(input.is_action_just_released("fire"));
  input.end_physics_tick();
  EXPECT_FALSE(input.is_action_pressed("fire"));
  EXPECT_TRUE(input.is_action_pressed("reload"));
}

// The action is held twice here, by the button and by code. A single action_release drops both and
// gives one release edge.
TEST_F(InputTest, ReleaseLetsGoWhateverHoldsTheAction) {
  input.begin_frame();
  input.parse_event(InputEventMouseButton(MouseButton::Left, true));
  input.action_press("fire");
  input.action_release("fire");
  EXPECT_FALSE(input.is_action_pressed("fire"));
  EXPECT_TRUE(input.is_action_just_released("fire"));
  // The button's own release later changes nothing, and no press edge comes back.
  input.begin_frame();
  // The button was already let go as far as the action is concerned, so the real release must not
  // give a second edge.
  input.parse_event(InputEventMouseButton(MouseButton::Left, false));
  EXPECT_FALSE(input.is_action_pressed("fire"));
  EXPECT_FALSE(input.is_action_just_released("fire"));
}

// Holds are tracked per input, and the action ends with the last of them. C and LeftCtrl go down,
// C goes up and LeftCtrl still holds. Then the press by code takes over before LeftCtrl goes up.
TEST_F(InputTest, AnActionIsHeldWhileAnyOfItsInputsIs) {
  input.begin_frame();
  input.parse_event(key(Key::C, true));
  input.parse_event(key(Key::LeftCtrl, true));
  input.parse_event(key(Key::C, false));
  EXPECT_TRUE(input.is_action_pressed("crouch"));
  input.action_press("crouch");
  input.parse_event(key(Key::LeftCtrl, false));
  EXPECT_TRUE(input.is_action_pressed("crouch")) << "still held by code";
  // Clears the press edge of the first frame, so the check below sees only what the second key
  // press does.
  input.begin_frame();
  input.parse_event(key(Key::C, true));
  EXPECT_FALSE(input.is_action_just_pressed("crouch")) << "already held: no new press";
}

// Pressing or releasing an unknown name neither fails nor creates the action.
TEST_F(InputTest, UnknownActionsAreIgnored) {
  input.action_press("no_such_action");
  EXPECT_FALSE(input.is_action_pressed("no_such_action"));
  input.action_release("no_such_action");
  EXPECT_FALSE(input.is_action_just_released("no_such_action"));
}

// Every held action gets a release edge, so code waiting for one still sees it. The raw key and
// button states are cleared too.
TEST_F(InputTest, ReleaseAllLeavesNothingHeld) {
  input.begin_frame();
  input.parse_event(key(Key::W, true));
  input.parse_event(InputEventMouseButton(MouseButton::Right, true));
  input.action_press("reload");
  input.release_all();
  for (const char* a : {"move_forward", "aim", "reload"}) {
    EXPECT_FALSE(input.is_action_pressed(a)) << a;
    EXPECT_TRUE(input.is_action_just_released(a)) << a;
  }
  EXPECT_FALSE(input.is_key_pressed(Key::W));
  EXPECT_FALSE(input.is_mouse_button_pressed(MouseButton::Right));
}

// A notch arrives as press and release in the same frame. The action is therefore no longer held
// when it is read, and wheel actions have to be taken from the edge.
TEST_F(InputTest, WheelNotchPressesForOneFrame) {
  input.begin_frame();
  input.parse_event(InputEventMouseButton(MouseButton::WheelDown, true));
  input.parse_event(InputEventMouseButton(MouseButton::WheelDown, false));
  EXPECT_TRUE(input.is_action_just_pressed("weapon_next"));
  EXPECT_FALSE(input.is_action_pressed("weapon_next"));
  EXPECT_FALSE(input.is_action_just_pressed("weapon_prev"));
}

// --- the planar vector -------------------------------------------------------------------

struct VectorCase {
  std::vector<Key> held;
  // In the cases below -1 and 0 both let a held key count in full, while 1 suppresses even a fully
  // pressed one.
  float deadzone;
  Vector2 expected;
};

TEST_F(InputTest, MoveVector) {
  // W and D together give (1, -1), whose length is the square root of 2. Scaled to length 1, each
  // part is about 0.707. Forward is negative y, as the forward action is passed as the negative
  // side of that axis.
  const float d = 1.0f / std::sqrt(2.0f);
  const VectorCase cases[] = {
      {{}, -1.0f, {0, 0}},
      {{Key::W}, -1.0f, {0, -1}},
      {{Key::D}, -1.0f, {1, 0}},
      {{Key::W, Key::D}, -1.0f, {d, -d}},  // diagonal as fast as straight
      {{Key::S, Key::A}, -1.0f, {-d, d}},
      {{Key::W, Key::S}, -1.0f, {0, 0}},  // opposite keys cancel
      {{Key::W, Key::S, Key::A}, -1.0f, {-1, 0}},
      {{Key::W}, 1.0f, {0, 0}},  // within a dead zone of 1
      {{Key::W}, 0.0f, {0, -1}},
  };
  for (const VectorCase& c : cases) {
    // The fixture's Input is shared by all cases, so keys held in the previous one would otherwise
    // add to the vector.
    input.reset();
    input.begin_frame();
    for (Key k : c.held) input.parse_event(key(k, true));
    const Vector2 v =
        input.get_vector("move_left", "move_right", "move_forward", "move_back", c.deadzone);
    // Scaling a diagonal rounds, hence the tolerance. Opposite keys cancel before the scaling: W,
    // S and A leave (-1, 0) at full length.
    EXPECT_NEAR(v.x, c.expected.x, 1e-6f) << c.held.size() << " keys, dead zone " << c.deadzone;
    EXPECT_NEAR(v.y, c.expected.y, 1e-6f) << c.held.size() << " keys, dead zone " << c.deadzone;
  }
}

// --- event tests -------------------------------------------------------------------------

TEST_F(InputTest, EchoesArePressesOnlyWhenAllowed) {
  const InputEventKey press = key(Key::V, true);
  const InputEventKey echo = key(Key::V, true, true);
  const InputEventKey release = key(Key::V, false);
  // These overloads judge the event passed in and not the stored state: nothing has been parsed
  // yet. The third argument lets echoes count as presses.
  EXPECT_TRUE(input.is_action_pressed(press, "toggle_view"));
  EXPECT_FALSE(input.is_action_pressed(echo, "toggle_view"));
  EXPECT_TRUE(input.is_action_pressed(echo, "toggle_view", true));
  EXPECT_FALSE(input.is_action_pressed(release, "toggle_view"));
  EXPECT_TRUE(input.is_action_released(release, "toggle_view"));
  EXPECT_FALSE(input.is_action_pressed(press, "jump"));

  // An echo after the release does not press the action again.
  input.begin_frame();
  input.parse_event(press);
  input.parse_event(release);
  // Drops the press edge of the real key press, so the last check would fail only because of the
  // echo.
  input.begin_frame();
  input.parse_event(echo);
  EXPECT_FALSE(input.is_action_pressed("toggle_view"));
  EXPECT_FALSE(input.is_action_just_pressed("toggle_view"));
}

// An action event carries the name of its action and matches by that instead of by a key or
// button. Parsed, it holds the action until its counterpart with pressed set to false arrives.
TEST_F(InputTest, ActionEventsMatchByName) {
  const InputEventAction cancel("ui_cancel");
  EXPECT_TRUE(input.is_action_pressed(cancel, "ui_cancel"));
  EXPECT_FALSE(input.is_action_pressed(cancel, "ui_accept"));
  input.begin_frame();
  input.parse_event(cancel);
  EXPECT_TRUE(input.is_action_pressed("ui_cancel"));
  input.parse_event(InputEventAction("ui_cancel", false));
  EXPECT_FALSE(input.is_action_pressed("ui_cancel"));
}

TEST_F(InputTest, EmulatedMouseClicksStillHitBindings) {
  // A tap that the platform turns into a click is a click: only its flag tells it apart.
  InputEventMouseButton tap(MouseButton::Left, true, {10, 20});
  // Matching against bindings ignores the flag, but clone has to carry it over, or a listener
  // holding the copy couldn't tell a tap from a click.
  tap.emulated = true;
  EXPECT_TRUE(input.is_action_pressed(tap, "fire"));
  const std::unique_ptr<InputEvent> copy = tap.clone();
  // as<> gives a null pointer for any other event type, so the type is asserted before the pointer
  // is used.
  ASSERT_NE(copy->as<InputEventMouseButton>(), nullptr);
  EXPECT_TRUE(copy->emulated);
  EXPECT_EQ(copy->as<InputEventMouseButton>()->position, Vector2(10, 20));
  EXPECT_EQ(copy->as<InputEventKey>(), nullptr);
}

TEST(InputEventTest, CanvasCopiesMoveAndScaleButTheOriginalKeepsWindowPixels) {
  // Halves both axes, then shifts x by -10. The position (100, 60) becomes (50 - 10, 30) = (40,
  // 30). The relative motion (8, -4) becomes (4, -2), without the shift, because it is a distance
  // and not a place.
  const Transform2D window_to_canvas(Vector2(0.5f, 0.0f), Vector2(0.0f, 0.5f),
                                     Vector2(-10.0f, 0.0f));
  const InputEventMouseMotion motion({100, 60}, {8, -4});
  const std::unique_ptr<InputEvent> copy = motion.xformed_by(window_to_canvas);
  const auto* m = copy->as<InputEventMouseMotion>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->position, Vector2(40, 30));
  EXPECT_EQ(m->relative, Vector2(4, -2)) << "motions scale but do not move";
  EXPECT_EQ(motion.relative, Vector2(8, -4));

  InputEventScreenTouch touch(2, true, {20, 20});
  // Set away from its default, to show that the copy carries fields the transform has nothing to
  // do with.
  touch.canceled = true;
  const std::unique_ptr<InputEvent> t = touch.xformed_by(window_to_canvas);
  ASSERT_NE(t->as<InputEventScreenTouch>(), nullptr);
  EXPECT_EQ(t->as<InputEventScreenTouch>()->position, Vector2(0, 10));
  EXPECT_TRUE(t->as<InputEventScreenTouch>()->canceled);
  EXPECT_EQ(t->as<InputEventScreenTouch>()->index, 2);
}

// --- editing the map ---------------------------------------------------------------------

TEST(InputMapTest, DefaultMapHasOnlyTheInterfaceActions) {
  // The order is part of the check, as the whole list is compared. jump is unknown to this map,
  // and asking about it gives false instead of an error.
  const InputMap map = InputMap::make_default();
  EXPECT_EQ(map.get_actions(), (std::vector<std::string>{"ui_cancel", "ui_accept", "ui_left",
                                                         "ui_right", "ui_up", "ui_down"}));
  EXPECT_TRUE(map.event_is_action(InputEventKey(Key::Space), "ui_accept"));
  EXPECT_TRUE(map.event_is_action(InputEventKey(Key::KpEnter), "ui_accept"));
  EXPECT_TRUE(map.event_is_action(InputEventKey(Key::Escape), "ui_cancel"));
  EXPECT_FALSE(map.event_is_action(InputEventKey(Key::Space), "jump"));
}

TEST(InputMapTest, LeftMouseBindingsComeBackExactly) {
  InputMap map = test_map();
  // An action with the left button among other bindings, to see that they stay put.
  map.add_action("use");
  map.action_add_event("use", std::make_shared<InputEventKey>(Key::F));
  map.action_add_event("use", std::make_shared<InputEventMouseButton>(MouseButton::Left));
  // A copy of the list, but its events are shared pointers, so it refers to the same binding
  // objects as the map. That makes the identity check at the end possible.
  const std::vector<InputMap::Action> before = map.actions();

  // The touch interface's switch: every left-button binding out of every action, remembered.
  std::vector<std::pair<std::string, InputEventRef>> removed;
  // Only collects. Erasing waits for the loop below, so no event list changes while it is being
  // walked.
  for (const std::string& action : map.get_actions()) {
    for (const InputEventRef& e : map.action_get_events(action)) {
      const auto* mb = e->as<InputEventMouseButton>();
      if (mb != nullptr && mb->button_index == MouseButton::Left) removed.emplace_back(action, e);
    }
  }
  // removed shares ownership of each event, so *e stays valid after the map has dropped its own
  // reference.
  for (const auto& [action, e] : removed) map.action_erase_event(action, *e);

  // One from fire and one from use. aim is bound to the right button and must not be touched.
  ASSERT_EQ(removed.size(), 2u);
  const InputEventMouseButton left(MouseButton::Left);
  for (const std::string& action : map.get_actions())
    EXPECT_FALSE(map.event_is_action(left, action)) << action;
  EXPECT_TRUE(map.event_is_action(InputEventKey(Key::F), "use"));
  EXPECT_TRUE(map.event_is_action(InputEventMouseButton(MouseButton::Right), "aim"));

  for (const auto& [action, e] : removed) {
    // An action may be gone by the time the bindings return. action_add_event doesn't create one,
    // as the test after this shows for an unknown name.
    if (map.has_action(action)) map.action_add_event(action, e);
  }
  ASSERT_EQ(map.actions().size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto& was = before[i].events;
    const auto& now = map.actions()[i].events;
    EXPECT_EQ(map.actions()[i].name, before[i].name);
    EXPECT_EQ(now.size(), was.size()) << before[i].name;
    for (const InputEventRef& e : was) {
      // Compares pointers, so an equal but newly made binding would fail. The position within the
      // list is not checked.
      EXPECT_NE(std::find(now.begin(), now.end(), e), now.end())
          << before[i].name << ": the same binding object";
    }
  }
}

TEST(InputMapTest, EditsAreIdempotentAndSafeOnUnknownActions) {
  InputMap map = test_map();
  // A different object for the same key. Bindings are compared by the input they stand for, not by
  // address, so the list stays at one entry.
  map.action_add_event("jump", std::make_shared<InputEventKey>(Key::Space));
  EXPECT_EQ(map.action_get_events("jump").size(), 1u)
      << "an input already bound is not bound twice";
  map.action_erase_event("jump", InputEventKey(Key::Q));
  EXPECT_EQ(map.action_get_events("jump").size(), 1u);
  map.action_erase_event("jump", InputEventKey(Key::Space, false));  // matches whatever its state
  EXPECT_TRUE(map.action_get_events("jump").empty());

  // Neither adding to an unknown action nor erasing from it brings the action into being.
  map.action_add_event("nope", std::make_shared<InputEventKey>(Key::Q));
  map.action_erase_event("nope", InputEventKey(Key::Q));
  EXPECT_FALSE(map.has_action("nope"));
  EXPECT_TRUE(map.action_get_events("nope").empty());

  map.erase_action("fire");
  EXPECT_FALSE(map.has_action("fire"));
  EXPECT_FALSE(map.event_is_action(InputEventMouseButton(MouseButton::Left), "fire"));
}

TEST(InputMapTest, ErasedBindingNoLongerDrivesTheAction) {
  InputMap map = test_map();
  Input input(map);
  // The map is edited after the Input was built on it, and the Input must follow. The raw button
  // state below doesn't depend on bindings, so it still shows the press.
  map.action_erase_event("fire", InputEventMouseButton(MouseButton::Left));
  input.begin_frame();
  input.parse_event(InputEventMouseButton(MouseButton::Left, true));
  EXPECT_FALSE(input.is_action_pressed("fire"));
  EXPECT_TRUE(input.is_mouse_button_pressed(MouseButton::Left));
}

}  // namespace
}  // namespace eng
