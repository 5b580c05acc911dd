/*
 * Exercises the switch between touch and mouse interface, and what it does to bindings, held
 * actions, touch values and battle input. GameInput, InputMap and Input are global here, so the
 * fixture resets them around each test and puts a fake clock and a fake display in place. Tests
 * feed in settings, touches and clicks, move the clock by hand, then read the resulting state and
 * the recorded change signals. The first set_mobile_ui after a reset does the touchscreen
 * detection, so the display or platform must be scripted before it.
 */
#include "scripts/game_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_map.h"
#include "engine/core/os.h"
#include "scripts/game_actions.h"

namespace {

using eng::InputMap;
using eng::MouseButton;

// Gives each test default bindings plus the game actions, an input state without held buttons and
// a reset GameInput. TearDown repeats the resets so that bindings added or stripped by one test do
// not reach the next.
class GameInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InputMap::get() = InputMap::make_default();
    bind_game_actions(InputMap::get());
    eng::Input::get().reset();
    GameInput::reset_for_tests();
    // The clock starts at 5 s, and the tests move it on only through advance_ms, so the time
    // between a touch and a click is exact.
    os_.set_ticks_usec(5'000'000);
    // Records each announced switch in order, so tests can also prove that nothing was announced.
    // The listener holds this fixture's address and must not be called after the fixture is gone.
    GameInput::events.changed.connect([this](bool on) { switches_.push_back(on); });
  }
  void TearDown() override {
    GameInput::reset_for_tests();
    InputMap::get() = InputMap::make_default();
    bind_game_actions(InputMap::get());
    eng::Input::get().reset();
  }

  void advance_ms(std::uint64_t ms) { os_.advance_usec(ms * 1000); }

  // The bound events of every action, by identity.
  static std::map<std::string, std::vector<const eng::InputEvent*>> bindings() {
    // Sorting by address makes the order of events within an action irrelevant, while an equal but
    // newly created event still counts as a difference. The pointers are only compared, never
    // dereferenced.
    std::map<std::string, std::vector<const eng::InputEvent*>> all;
    for (const InputMap::Action& a : InputMap::get().actions()) {
      // Indexing creates the entry even for an action without events, so an action that lost its
      // bindings differs from one that was erased.
      auto& events = all[a.name];
      for (const eng::InputEventRef& e : a.events) events.push_back(e.get());
      std::sort(events.begin(), events.end());
    }
    return all;
  }
  static bool any_left_mouse_binding() {
    // A local event can't be the bound object itself, so action_has_event has to match by content
    // here, unlike bindings().
    const eng::InputEventMouseButton left(MouseButton::Left);
    for (const InputMap::Action& a : InputMap::get().actions()) {
      if (InputMap::get().action_has_event(a.name, left)) return true;
    }
    return false;
  }

  // The fakes are declared before the overrides that refer to them. Members are destroyed in
  // reverse order, so each override ends while its fake still exists.
  eng::FakeOS os_;
  eng::OSOverride use_os_{os_};
  eng::FakeDisplayServer display_;
  eng::DisplayServerOverride use_display_{display_};
  std::vector<bool> switches_;
};

TEST_F(GameInputTest, DesktopTouchscreenFollowsTheLastInputInAuto) {
  display_.script_touchscreen(true);
  GameInput::set_mobile_ui(GameInput::AUTO);
  EXPECT_TRUE(GameInput::touchscreen);
  EXPECT_TRUE(GameInput::touch_ui);

  advance_ms(5000);
  GameInput::note_mouse_click();
  EXPECT_FALSE(GameInput::touch_ui);
  GameInput::note_touch();
  EXPECT_TRUE(GameInput::touch_ui);
  GameInput::note_touch();  // already on: no new switch
  // The entries come from AUTO with a touchscreen, the click and the first touch; the second touch
  // adds none.
  EXPECT_EQ(switches_, (std::vector<bool>{true, false, true}));
}

TEST_F(GameInputTest, DesktopWithoutTouchscreenStartsOnTheMouseUntilATouch) {
  GameInput::set_mobile_ui(GameInput::AUTO);
  EXPECT_FALSE(GameInput::touchscreen);
  EXPECT_FALSE(GameInput::touch_ui);
  // The interface starts off and stays off, and a mode call without an effective change sends no
  // signal.
  EXPECT_TRUE(switches_.empty());
  GameInput::note_mouse_click();
  EXPECT_TRUE(switches_.empty());

  // Only the first settings pass detects; a later one keeps the automatic choice.
  display_.script_touchscreen(true);
  GameInput::set_mobile_ui(GameInput::AUTO);
  EXPECT_FALSE(GameInput::touch_ui);

  GameInput::note_touch();
  EXPECT_TRUE(GameInput::touchscreen);
  EXPECT_TRUE(GameInput::touch_ui);
}

TEST_F(GameInputTest, MouseClickSoonAfterATouchKeepsTheTouchInterface) {
  // The limit is 600 ms and belongs to the click's side: at 599 ms the click is still ignored, at
  // 600 ms it switches to the mouse.
  struct Case {
    std::uint64_t after_ms;
    bool touch_ui;
  } cases[] = {{0, true}, {599, true}, {600, false}, {2000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after_ms);
    GameInput::set_mobile_ui(GameInput::AUTO);
    GameInput::note_touch();
    ASSERT_TRUE(GameInput::touch_ui);
    advance_ms(c.after_ms);
    GameInput::note_mouse_click();
    EXPECT_EQ(GameInput::touch_ui, c.touch_ui);
    // Only GameInput starts over for the next case; the fake clock keeps running.
    GameInput::reset_for_tests();
  }
}

// Each raw event as the automatic choice hears it, starting on the mouse and on touch (long
// after the last touch, so a mouse click may hand the interface back).
TEST_F(GameInputTest, RawEventsNoteTouchesAndClicksButNeverTheirEmulatedEchoes) {
  // The helpers return the base pointer so that events of different types fit in one table.
  auto touch = [](bool pressed, bool emulated) {
    auto e = std::make_unique<eng::InputEventScreenTouch>(0, pressed, eng::Vector2(10.0f));
    e->emulated = emulated;
    return std::unique_ptr<eng::InputEvent>(std::move(e));
  };
  auto drag = [](bool emulated) {
    auto e =
        std::make_unique<eng::InputEventScreenDrag>(0, eng::Vector2(10.0f), eng::Vector2(1.0f));
    e->emulated = emulated;
    return std::unique_ptr<eng::InputEvent>(std::move(e));
  };
  auto button = [](MouseButton b, bool pressed, bool emulated) {
    auto e = std::make_unique<eng::InputEventMouseButton>(b, pressed, eng::Vector2(10.0f));
    e->emulated = emulated;
    return std::unique_ptr<eng::InputEvent>(std::move(e));
  };
  struct Case {
    const char* what;
    std::unique_ptr<eng::InputEvent> event;
    bool from_mouse;  // touch_ui after the event, starting on the mouse
    bool from_touch;  // touch_ui after the event, starting on touch
  };
  // A row of false, true means the event leaves the interface as it was. True, true switches to
  // touch or keeps it, and false, false switches to the mouse. The press made from a touch is
  // true, true: it counts as a touch, not as a click.
  Case cases[] = {
      {"touch down", touch(true, false), true, true},
      {"touch up", touch(false, false), true, true},
      {"touch made from the mouse", touch(true, true), false, true},
      {"drag", drag(false), true, true},
      {"drag made from the mouse", drag(true), false, true},
      {"left press", button(MouseButton::Left, true, false), false, false},
      {"right press", button(MouseButton::Right, true, false), false, false},
      {"left release", button(MouseButton::Left, false, false), false, true},
      {"press made from a touch", button(MouseButton::Left, true, true), true, true},
      {"motion",
       std::make_unique<eng::InputEventMouseMotion>(eng::Vector2(1.0f), eng::Vector2(1.0f)), false,
       true},
      {"key", std::make_unique<eng::InputEventKey>(eng::Key::W), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameInput::reset_for_tests();
    GameInput::set_mobile_ui(GameInput::AUTO);
    ASSERT_FALSE(GameInput::touch_ui);
    GameInput::note_input_event(*c.event);
    EXPECT_EQ(GameInput::touch_ui, c.from_mouse);

    GameInput::reset_for_tests();
    GameInput::set_mobile_ui(GameInput::AUTO);
    GameInput::note_touch();
    advance_ms(1000);
    GameInput::note_input_event(*c.event);
    EXPECT_EQ(GameInput::touch_ui, c.from_touch);
  }
}

TEST_F(GameInputTest, PhonesNeverSwitchOffOnMouseClicks) {
  for (const char* tag : {"mobile", "web_android", "web_ios"}) {
    SCOPED_TRACE(tag);
    GameInput::reset_for_tests();
    // The tag must be set before the set_mobile_ui call below, which detects the touchscreen on
    // its first pass after the reset.
    os_.set_features({tag});
    EXPECT_TRUE(GameInput::is_mobile_platform());
    GameInput::set_mobile_ui(GameInput::AUTO);  // no touchscreen reported: the platform says so
    EXPECT_TRUE(GameInput::touchscreen);
    EXPECT_TRUE(GameInput::touch_ui);
    advance_ms(10'000);
    GameInput::note_mouse_click();
    EXPECT_TRUE(GameInput::touch_ui);
    GameInput::set_mobile_ui(GameInput::OFF);  // the player's explicit choice still holds
    EXPECT_FALSE(GameInput::touch_ui);
  }
  os_.set_features({"pc", "linux"});
  EXPECT_FALSE(GameInput::is_mobile_platform());
}

TEST_F(GameInputTest, FixedModesHideTheAutomaticChoiceUntilAutoReturns) {
  GameInput::set_mobile_ui(GameInput::OFF);
  GameInput::note_touch();
  EXPECT_FALSE(GameInput::touch_ui);
  // The touch was remembered although OFF hides it; resolves_to_touch shows what AUTO would give
  // without changing the mode.
  EXPECT_TRUE(GameInput::resolves_to_touch(GameInput::AUTO));
  EXPECT_TRUE(switches_.empty());
  GameInput::set_mobile_ui(GameInput::AUTO);
  EXPECT_TRUE(GameInput::touch_ui);

  GameInput::set_mobile_ui(GameInput::ON);
  advance_ms(1000);
  GameInput::note_mouse_click();
  EXPECT_TRUE(GameInput::touch_ui);
  EXPECT_FALSE(GameInput::resolves_to_touch(GameInput::AUTO));
  GameInput::set_mobile_ui(GameInput::AUTO);
  EXPECT_FALSE(GameInput::touch_ui);
  // Only the two returns to AUTO changed the effective state. Going from AUTO to ON kept touch on
  // and sent nothing.
  EXPECT_EQ(switches_, (std::vector<bool>{true, false}));

  EXPECT_TRUE(GameInput::resolves_to_touch(GameInput::ON));
  EXPECT_FALSE(GameInput::resolves_to_touch(GameInput::OFF));
}

TEST_F(GameInputTest, ModeIsClamped) {
  // Values beyond either end go to the nearest mode, so OFF is the highest and AUTO the lowest.
  // The touch noted under OFF shows once AUTO is back.
  GameInput::set_mobile_ui(7);  // OFF
  GameInput::note_touch();
  EXPECT_FALSE(GameInput::touch_ui);
  GameInput::set_mobile_ui(-3);  // AUTO
  EXPECT_TRUE(GameInput::touch_ui);
}

TEST_F(GameInputTest, TouchInterfaceTakesTheLeftMouseButtonAndGivesExactlyItBack) {
  InputMap& map = InputMap::get();
  // "use" keeps its key when the left button is taken, while "inspect" is left with no event at
  // all. Both cases must be restored correctly.
  map.add_action("use");
  map.action_add_event("use", std::make_shared<eng::InputEventKey>(eng::Key::E));
  map.action_add_event("use", std::make_shared<eng::InputEventMouseButton>(MouseButton::Left));
  map.add_action("inspect");
  map.action_add_event("inspect", std::make_shared<eng::InputEventMouseButton>(MouseButton::Left));
  const auto before = bindings();
  ASSERT_TRUE(any_left_mouse_binding());

  GameInput::set_mobile_ui(GameInput::ON);
  EXPECT_FALSE(any_left_mouse_binding());
  EXPECT_TRUE(map.action_has_event("use", eng::InputEventKey(eng::Key::E)));
  EXPECT_TRUE(map.action_has_event("aim", eng::InputEventMouseButton(MouseButton::Right)));

  map.erase_action("inspect");  // gone meanwhile: not brought back
  // Handing the button back must not recreate an action that was erased while touch was on.
  GameInput::set_mobile_ui(GameInput::OFF);
  auto expected = before;
  expected.erase("inspect");
  EXPECT_EQ(bindings(), expected);

  // A second round trip gives the same map again.
  GameInput::set_mobile_ui(GameInput::ON);
  // Bindings handed back twice would show here, since the sorted lists keep duplicates.
  GameInput::set_mobile_ui(GameInput::OFF);
  EXPECT_EQ(bindings(), expected);
}

TEST_F(GameInputTest, ActionHeldThroughTheLeftMouseButtonIsReleasedOnTheSwitch) {
  eng::Input& input = eng::Input::get();
  input.begin_frame();
  input.parse_event(eng::InputEventMouseButton(MouseButton::Left, true));
  input.parse_event(eng::InputEventKey(eng::Key::W, true));
  ASSERT_TRUE(input.is_action_pressed("fire"));

  GameInput::set_mobile_ui(GameInput::ON);
  EXPECT_FALSE(input.is_action_pressed("fire"));
  // No begin_frame runs between the switch and this check, so the switch itself must release the
  // action within the current frame.
  EXPECT_TRUE(input.is_action_just_released("fire"));
  EXPECT_TRUE(input.is_action_pressed("move_forward"));  // untouched actions keep their state
}

TEST_F(GameInputTest, TouchValuesAccumulateAndClear) {
  GameInput::add_touch_look({0.1f, 0.0f});
  GameInput::add_touch_look({0.05f, -0.2f});
  const eng::Vector2 look = GameInput::take_touch_look();
  EXPECT_FLOAT_EQ(look.x, 0.15f);
  EXPECT_FLOAT_EQ(look.y, -0.2f);
  // Taking the sum also empties it, so the same look movement is not applied twice.
  EXPECT_EQ(GameInput::take_touch_look(), eng::Vector2(0.0f));

  GameInput::touch_move = {0.3f, -1.0f};
  GameInput::add_touch_look({0.5f, 0.5f});
  GameInput::clear_touch();
  EXPECT_EQ(GameInput::touch_move, eng::Vector2(0.0f));
  EXPECT_EQ(GameInput::take_touch_look(), eng::Vector2(0.0f));

  // A switch clears them too, before its listeners hear of it.
  GameInput::touch_move = {0.0f, -1.0f};
  GameInput::add_touch_look({0.2f, 0.0f});
  // Starts away from zero, so the check below passes only if the listener ran and saw a cleared
  // value.
  eng::Vector2 seen_move{1.0f};
  GameInput::events.changed.connect([&](bool) { seen_move = GameInput::touch_move; });
  GameInput::set_mobile_ui(GameInput::ON);
  EXPECT_EQ(seen_move, eng::Vector2(0.0f));
  EXPECT_EQ(GameInput::take_touch_look(), eng::Vector2(0.0f));
}

TEST_F(GameInputTest, IsLiveGatesBattleInput) {
  GameInput::set_mobile_ui(GameInput::ON);
  GameInput::battle = false;
  EXPECT_FALSE(GameInput::is_live());  // the lobby with the touch interface on
  GameInput::battle = true;
  EXPECT_TRUE(GameInput::is_live());  // the mouse is not captured, yet touch plays

  GameInput::set_mobile_ui(GameInput::OFF);
  EXPECT_FALSE(GameInput::is_live());
  display_.mouse_set_mode(eng::MouseMode::Captured);
  EXPECT_TRUE(GameInput::is_live());
  GameInput::battle = false;
  // With the touch interface off, the captured mouse alone decides, and the battle flag no longer
  // matters.
  EXPECT_TRUE(GameInput::is_live());
}

}  // namespace
