// The rotate-device hint in a tree with the canvas viewport: windows of every shape, events
// scripted on the fake display and delivered through the platform input, a button and a key
// handler behind it, the virtual clock and a test OS for the input switch's milliseconds.

#include "scripts/rotate_device_hint.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_map.h"
#include "engine/core/os.h"
#include "engine/core/platform_input.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/label.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"

namespace {

using eng::Vector2;
using eng::Vector2i;

constexpr double FRAME = 1.0 / 60.0;

// The game's key handling behind the hint: what reaches the last stage.
class KeyProbe : public eng::Node {
 public:
  KeyProbe() : eng::Node("KeyProbe") {}
  int presses = 0, releases = 0;

 protected:
  // Presses and releases are counted apart because the hint treats them differently. Other kinds
  // of event are ignored.
  void _unhandled_input(const eng::InputEvent& event) override {
    if (event.kind() != eng::InputEvent::Kind::Key) return;
    (event.is_pressed() ? presses : releases) += 1;
  }
};

// The input map, input state and GameInput are shared by the whole process, so SetUp resets them
// for each test. The hint belongs to the scene, and the fixture only keeps plain pointers to the
// nodes.
class RotateHintTest : public testing::Test {
 public:
  void SetUp() override {
    eng::InputMap::get() = eng::InputMap::make_default();
    bind_game_actions(eng::InputMap::get());
    eng::Input::get().reset();
    GameInput::reset_for_tests();
    os.set_ticks_usec(1'000'000'000);
    ui.set_base_size({1280, 720});
    scene = tree.set_current_scene(std::make_unique<eng::Node>("Scene"));
    probe = scene->add_child(std::make_unique<KeyProbe>());
    auto* behind = scene->add_child(std::make_unique<eng::CanvasLayer>("Behind"));
    button = behind->add_child(std::make_unique<eng::Button>("Button", "ИГРАТЬ"));
    button->set_position(Vector2(10.0f, 10.0f));
    button->set_size(Vector2(200.0f, 60.0f));
    button->pressed.connect([this] { ++clicks; });
  }
  void TearDown() override { GameInput::reset_for_tests(); }

  // A desktop with a touch screen, the touch interface on by a touch, the window `size`.
  void touch_desktop(Vector2i size) {
    display.script_touchscreen(true);
    GameInput::set_mobile_ui(GameInput::AUTO);
    GameInput::note_touch();
    ui.set_window_size(size);
  }
  // The listener is connected after the hint has entered the tree, so a hint that is up from the
  // start leaves no entry in changes; only later switches are recorded.
  RotateDeviceHint* add_hint() {
    hint = scene->add_child(std::make_unique<RotateDeviceHint>());
    hint->shown_changed.connect([this](bool shown) { changes.push_back(shown); });
    return hint;
  }
  // Two clocks have to move together: the OS ticks read by the input switch and the tree's time
  // that drives the fade. One frame adds 16666 whole microseconds, the fraction being cut off.
  void step(double seconds = FRAME) {
    os.advance_usec(static_cast<std::uint64_t>(seconds * 1e6));
    tree.step(seconds);
  }
  // Adding a half rounds to the nearest frame count, so a quotient just under 18 for 0.3 s does
  // not lose a frame.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5); ++i) step();
  }

  // Members are destroyed in reverse order, so each override goes before the fake it points at,
  // and the platform input before the tree and display it refers to.
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  eng::SceneTree tree;
  eng::FakeDisplayServer display;
  eng::DisplayServerOverride use_display{display};
  eng::PlatformInput platform{tree, display, eng::Input::get()};
  eng::CanvasViewport ui{tree};
  eng::Node* scene = nullptr;
  KeyProbe* probe = nullptr;
  eng::Button* button = nullptr;
  RotateDeviceHint* hint = nullptr;
  std::vector<bool> changes;
  int clicks = 0;
};

// Upright means strictly taller than wide: the square window of 900 by 900 does not count. An
// upright desktop window without touch asks for the hint only when show_on_desktop is set.
TEST_F(RotateHintTest, WantedOnlyUprightAndOnlyWhereTouchOrTheSettingAsks) {
  struct Case {
    const char* what;
    bool touch, mobile, on_desktop;
    Vector2i window;
    bool wanted;
  } cases[] = {
      {"desktop without touch, upright", false, false, false, {720, 1280}, false},
      {"the same with show_on_desktop", false, false, true, {720, 1280}, true},
      {"touch desktop, upright", true, false, false, {720, 1280}, true},
      {"touch desktop, square", true, false, false, {900, 900}, false},
      {"touch desktop, landscape", true, false, false, {1280, 720}, false},
      {"a phone, upright", false, true, false, {1080, 2340}, true},
      {"a phone, landscape", false, true, false, {2340, 1080}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A touch noted in one case would otherwise carry over into the next. The feature list is set
    // each time for the same reason, even when it is empty.
    GameInput::reset_for_tests();
    os.set_features(c.mobile ? std::vector<std::string>{"mobile"} : std::vector<std::string>{});
    if (c.touch) touch_desktop(c.window);
    ui.set_window_size(c.window);
    // This hint is never added to the tree; wants is asked directly with the canvas size.
    RotateDeviceHint probe_hint;
    probe_hint.show_on_desktop = c.on_desktop;
    EXPECT_EQ(probe_hint.wants(ui.get_canvas_size()), c.wanted);
  }
}

TEST_F(RotateHintTest, AtStartItShowsAtOnceAndSaysSoBeforeAnyoneListens) {
  touch_desktop({720, 1280});
  // Added without add_hint, since the state has to be readable from the hint itself: whoever comes
  // after its start has no signal to go by.
  hint = scene->add_child(std::make_unique<RotateDeviceHint>());
  EXPECT_TRUE(hint->is_shown());
  EXPECT_FLOAT_EQ(hint->get_amount(), 1.0f) << "no fade at start";
  EXPECT_TRUE(hint->is_visible());
  EXPECT_EQ(hint->get_layer(), 100);
  EXPECT_EQ(dynamic_cast<eng::Label*>(hint->find_child("Kicker"))->get_text(),
            "АЛЬБОМНАЯ ОРИЕНТАЦИЯ");
  EXPECT_EQ(dynamic_cast<eng::Label*>(hint->find_child("Text"))->get_text(),
            "Поверните устройство горизонтально для комфортной игры");
}

TEST_F(RotateHintTest, TheCardFitsTheScreenAndNeverShrinksBelowATenth) {
  touch_desktop({360, 640});
  ui.set_base_size({360, 640});  // one canvas unit per pixel
  ui.set_window_size({360, 640});
  add_hint();
  // The card is 520 units wide at full size and may take 86 percent of the width: 360 * 0.86 =
  // 309.6, and 309.6 / 520 = 0.595.
  EXPECT_NEAR(hint->get_fit(), 360.0f * 0.86f / 520.0f, 1e-5f);
  EXPECT_NEAR(hint->get_fit(), 0.595f, 0.001f);
  // Rectangles are read only after a layout pass, or they could still hold the previous size.
  ui.update_layout();
  const eng::Rect2 card = hint->get_card()->get_global_rect();
  EXPECT_NEAR(card.size.x, 309.6f, 0.5f);
  EXPECT_NEAR(card.size.y, 202.4f, 0.5f);
  EXPECT_NEAR(card.get_center().x, 180.0f, 0.5f);
  EXPECT_NEAR(card.get_center().y, 320.0f, 0.5f);

  // In the game's canvas (1280 wide for that window) the card takes the same share.
  ui.set_base_size({1280, 720});
  ui.set_window_size({360, 640});
  step();
  ui.update_layout();
  const eng::Rect2 game = hint->get_card()->get_global_rect();
  // The rectangle is in canvas units, so the content scale turns it into window pixels: 360 / 1280
  // = 0.28125, and a card about 1100.8 units wide comes to 309.6 pixels again.
  EXPECT_NEAR(game.size.x * ui.get_content_scale().x, 309.6f, 0.5f);

  ui.set_base_size({20, 30});
  ui.set_window_size({20, 30});
  // By width alone the fit would be 20 * 0.86 / 520 = 0.033, so the lower limit of 0.1 takes over.
  EXPECT_FLOAT_EQ(hint->get_fit(), 0.1f);
}

// Releases have to pass, or a key held down when the hint came up would stay held for the game.
// The mouse and touch releases get through as well, but a button that never saw the press does not
// click.
TEST_F(RotateHintTest, PressesAndMotionAreSwallowedWhileReleasesPass) {
  touch_desktop({720, 1280});
  add_hint();
  step();
  ui.update_layout();
  // The point must really lie on the button, here (110, 40), or the absence of clicks would prove
  // nothing.
  const Vector2 on_button = button->get_global_rect().get_center();
  display.script_input(eng::InputEventKey(eng::Key::Escape, true));
  display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, true, on_button));
  display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, false, on_button));
  display.script_input(eng::InputEventScreenTouch(0, true, on_button));
  display.script_input(eng::InputEventScreenTouch(0, false, on_button));
  display.script_input(eng::InputEventMouseMotion(on_button, Vector2(3.0f, 0.0f)));
  display.script_input(eng::InputEventKey(eng::Key::Escape, false));
  step();
  EXPECT_EQ(clicks, 0) << "nothing behind it is pressed";
  EXPECT_EQ(probe->presses, 0);
  EXPECT_EQ(probe->releases, 1) << "the key held when it came up lets go";
  EXPECT_FALSE(button->is_hovered()) << "motion does not reach the button";
}

// A desktop with a touch screen in an upright window: the click that hands the interface back
// to the mouse is heard even though the hint swallows it, and the hint goes with the touch UI.
TEST_F(RotateHintTest, AMouseClickItSwallowsStillGivesTheInterfaceBackToTheMouse) {
  touch_desktop({720, 1280});
  add_hint();
  step();
  ASSERT_TRUE(hint->is_shown());
  run(1.0);  // long after the touch
  display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, true, Vector2(300.0f)));
  step();
  EXPECT_FALSE(GameInput::touch_ui);
  EXPECT_FALSE(hint->is_shown());
  // Only the hiding is listed, because the hint was already up when the listener was connected.
  EXPECT_EQ(changes, std::vector<bool>{false});
  // is_shown turns false at once, while the node may stay visible until the fade has run out; 0.3
  // s is enough for that.
  run(0.3);
  EXPECT_FALSE(hint->is_visible());
  EXPECT_EQ(clicks, 0);
}

// The fade must reverse from its present amount. Jumping to 1 first would make the card flash when
// a device is turned back quickly.
TEST_F(RotateHintTest, TurningBackMidFadeFadesOutFromWhereItWas) {
  touch_desktop({1280, 720});
  add_hint();
  EXPECT_FALSE(hint->is_visible());
  ui.set_window_size({720, 1280});
  step();
  EXPECT_EQ(changes, std::vector<bool>{true});
  run(0.1);
  const float mid = hint->get_amount();
  // The wide bounds prove only that the fade is under way, so its exact curve can change without
  // breaking the test.
  EXPECT_GT(mid, 0.2f);
  EXPECT_LT(mid, 0.95f);
  ui.set_window_size({1280, 720});
  step();
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_LT(hint->get_amount(), mid);
  EXPECT_GT(hint->get_amount(), mid - 0.2f) << "from the current amount, not from 1";
  run(0.3);
  EXPECT_FLOAT_EQ(hint->get_amount(), 0.0f);
  EXPECT_FALSE(hint->is_visible());

  // Coming up again restarts the phone's cycle.
  ui.set_window_size({720, 1280});
  run(1.0);
  // The animation time counts from this reappearance; the earlier showing would otherwise add to
  // it. One cycle lasts 2.8 s, so after a second the phase is 1 / 2.8 = 0.357.
  EXPECT_NEAR(hint->get_animation_time(), 1.0, 0.05);
  EXPECT_NEAR(hint->get_phone()->get_phase(), 1.0f / 2.8f, 0.02f);
}

// Phase runs from 0 to 1 over one cycle, and turn goes from 0 to 1 and back within it. The
// expected glow fits half a sine wave from phase 0.52 to 0.86: at 0.56 it is sin(pi * 0.04 /
// 0.34), about 0.36, and at 0.69, the middle, it is 1. By 0.999 the pose is back at its start, so
// the loop closes without a jump.
TEST_F(RotateHintTest, ThePhonesPoseThroughItsCycle) {
  struct Case {
    float phase, turn, glow, arrows;
  } cases[] = {
      {0.1f, 0.0f, 0.0f, 1.0f},
      {0.35f, 0.5f, 0.0f, 1.0f},
      {0.69f, 1.0f, 1.0f, 0.0f},
      {0.56f, 1.0f, std::sin(3.14159265f * 0.04f / 0.34f), 1.0f - 0.5f},
      {0.93f, 0.5f, 0.0f, 0.216f},
      {0.999f, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    const PhoneIcon::Pose pose = PhoneIcon::pose_at(c.phase);
    EXPECT_NEAR(pose.turn, c.turn, 2e-3f);
    EXPECT_NEAR(pose.glow, c.glow, 2e-3f);
    EXPECT_NEAR(pose.arrows, c.arrows, 2e-3f);
  }
  // The sweep starts at 0.15, not at zero, is full by phase 0.3 and is still full at 0.9.
  EXPECT_NEAR(PhoneIcon::sweep_at(0.0f), 0.15f, 1e-6f);
  EXPECT_NEAR(PhoneIcon::sweep_at(0.3f), 1.0f, 1e-6f);
  EXPECT_NEAR(PhoneIcon::sweep_at(0.9f), 1.0f, 1e-6f);
}

}  // namespace
