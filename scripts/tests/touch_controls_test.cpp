// The touch controls on their own: a canvas layer holding them in a tree with the canvas
// viewport, touches and mouse presses scripted on the fake display and delivered by the
// platform input, a test OS for the milliseconds that moves with the frames. No slots and no
// player unless a case gives them.

#include "scripts/touch_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_map.h"
#include "engine/core/os.h"
#include "engine/core/platform_input.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/draw_list.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/player.h"

namespace {

using eng::Vector2;
using Pad = TouchControls::Pad;
using Role = TouchControls::Role;

constexpr double FRAME = 1.0 / 60.0;

class TouchTest : public testing::Test {
 public:  // the cases' lambdas reach in through a reference
  void SetUp() override {
    reset_input();
    os.set_ticks_usec(1'000'000'000);
    ui.set_base_size({1280, 720});
    ui.set_window_size({1280, 720});
    auto* scene = tree.set_current_scene(std::make_unique<eng::Node>("Scene"));
    layer = scene->add_child(std::make_unique<eng::CanvasLayer>("Hud"));
    touch = layer->add_child(std::make_unique<TouchControls>());
    touch->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    GameInput::set_mobile_ui(GameInput::ON);
    GameInput::battle = true;
    step();
    ui.update_layout();  // no renderer lays it out: the geometry needs the control's size
  }
  void TearDown() override { reset_input(); }
  static void reset_input() {
    eng::InputMap::get() = eng::InputMap::make_default();
    bind_game_actions(eng::InputMap::get());
    eng::Input::get().reset();
    GameInput::reset_for_tests();
  }

  // One frame; the test OS's clock moves with it.
  void step(double seconds = FRAME) {
    os.advance_usec(static_cast<std::uint64_t>(std::llround(seconds * 1e6)));
    tree.step(seconds);
  }
  void wait_ms(int ms) {
    os.advance_usec(static_cast<std::uint64_t>(ms) * 1000);
    tree.step(0.0);
  }
  void down(int finger, Vector2 at) {
    display.script_input(eng::InputEventScreenTouch(finger, true, at));
    tree.step(0.0);
  }
  void drag(int finger, Vector2 at) {
    display.script_input(eng::InputEventScreenDrag(finger, at, Vector2(0.0f)));
    tree.step(0.0);
  }
  void up(int finger, Vector2 at, bool cancelled = false) {
    eng::InputEventScreenTouch e(finger, false, at);
    e.canceled = cancelled;
    display.script_input(e);
    tree.step(0.0);
  }
  void tap(int finger, Vector2 at) {
    down(finger, at);
    up(finger, at);
  }
  static bool pressed(const char* action) { return eng::Input::get().is_action_pressed(action); }
  Vector2 stick(float dx, float dy) const {
    return touch->get_stick_center() + Vector2(dx, dy) * touch->get_stick_radius();
  }
  Vector2 pad(Pad p) const { return touch->get_pad_center(p); }
  Role role_of(int finger) const {
    auto it = touch->get_pointers().find(finger);
    return it == touch->get_pointers().end() ? Role::NONE : it->second.role;
  }
  bool tracked(int finger) const { return touch->get_pointers().count(finger) > 0; }

  eng::FakeOS os;
  eng::OSOverride use_os{os};
  eng::SceneTree tree;
  eng::FakeDisplayServer display;
  eng::DisplayServerOverride use_display{display};
  eng::PlatformInput platform{tree, display, eng::Input::get()};
  eng::CanvasViewport ui{tree};
  eng::CanvasLayer* layer = nullptr;
  TouchControls* touch = nullptr;
};

TEST_F(TouchTest, ElementsSitWhereTheirOffsetsPutThemAndGrowAwayFromTheirCorners) {
  const Vector2 size(1280.0f, 720.0f);
  EXPECT_EQ(touch->get_size(), size);
  struct Case {
    float scale;
    Vector2 stick;  // centre
    Vector2 fire, jump, left_fire, pause, view;
  } cases[] = {
      {1.0f, {161, 484}, {1080, 400}, {1198, 470}, {116, 272}, {238, 52}, {300, 52}},
      // The ring's left and bottom extremes stay 77 and 152 from the edges; the right cluster
      // keeps its corner 36 from the right and 204 from the bottom; the buttons grow right.
      {1.3f,
       {77 + 84 * 1.3f, 720 - 152 - 84 * 1.3f},
       {1280 - (36 + 164 * 1.3f), 720 - (204 + 116 * 1.3f)},
       {1280 - (36 + 46 * 1.3f), 720 - (204 + 46 * 1.3f)},
       {116, 272},
       {238 + 22 * 0.3f, 52},
       {300 + 66 * 0.3f, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    touch->set_appearance(c.scale, 0.7f);
    EXPECT_NEAR(glm::distance(touch->get_stick_center(), c.stick), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(pad(Pad::FIRE), c.fire), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(pad(Pad::JUMP), c.jump), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(pad(Pad::FIRE_LEFT), c.left_fire), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(touch->get_pause_center(), c.pause), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(touch->get_view_center(), c.view), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(touch->get_pad_radius(Pad::FIRE), 66.0f * c.scale);
    EXPECT_FLOAT_EQ(touch->get_pad_radius(Pad::FIRE_LEFT), 40.0f * c.scale);
    // The gap between the two buttons stays 18.
    EXPECT_NEAR(glm::distance(touch->get_view_center(), touch->get_pause_center()) -
                    2.0f * touch->get_button_radius(),
                18.0f, 1e-3f);
  }
  touch->set_appearance(9.0f, -1.0f);
  EXPECT_FLOAT_EQ(touch->get_button_scale(), 3.0f);
  EXPECT_FLOAT_EQ(touch->get_button_opacity(), 0.0f);
}

TEST_F(TouchTest, APressTakesTheFirstRoleThatApplies) {
  struct Case {
    const char* what;
    std::function<Vector2(const TouchTest&)> at;
    Role role;
  } cases[] = {
      {"pause button", [](const TouchTest& t) { return t.touch->get_pause_center(); }, Role::PAUSE},
      {"pause button's rim",
       [](const TouchTest& t) { return t.touch->get_pause_center() + Vector2(0, 30); },
       Role::PAUSE},
      {"view button", [](const TouchTest& t) { return t.touch->get_view_center(); }, Role::VIEW},
      {"a pad in the look area", [](const TouchTest& t) { return t.pad(Pad::FIRE); }, Role::PAD},
      {"the left fire pad", [](const TouchTest& t) { return t.pad(Pad::FIRE_LEFT); }, Role::PAD},
      {"the stick's grab circle", [](const TouchTest& t) { return t.stick(1.5f, 0.0f); },
       Role::STICK},
      {"left half, outside the grab circle",
       [](const TouchTest& t) { return t.stick(1.7f, -1.0f); }, Role::NONE},
      {"right half, off the pads", [](const TouchTest&) { return Vector2(700.0f, 200.0f); },
       Role::LOOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    down(3, c.at(*this));
    EXPECT_TRUE(tracked(3));
    EXPECT_EQ(role_of(3), c.role);
    up(3, c.at(*this), /*cancelled=*/true);
    EXPECT_FALSE(tracked(3));
  }
}

TEST_F(TouchTest, FindsTheNearerPadRelativeToSizeAndSkipsHeldOnes) {
  // Wide grab circles, so that the jump pad's and the big fire pad's overlap between them.
  touch->pad_grab_scale = 1.6f;
  const Vector2 jump = pad(Pad::JUMP), fire = pad(Pad::FIRE);
  const Vector2 toward_fire = glm::normalize(fire - jump);
  const float apart = glm::distance(jump, fire);
  // 60 from the jump pad and 77 from the fire pad: nearer the jump pad, but the fire pad is
  // nearer relative to its radius (77 / 66 < 60 / 46).
  ASSERT_GT(apart - 60.0f, 66.0f);
  EXPECT_EQ(touch->find_pad(jump + toward_fire * 60.0f), static_cast<int>(Pad::FIRE));
  EXPECT_EQ(touch->find_pad(jump + toward_fire * 50.0f), static_cast<int>(Pad::JUMP));
  EXPECT_EQ(touch->find_pad(Vector2(700.0f, 200.0f)), -1);
  // A second finger on a held pad goes to a free neighbour within its grab circle.
  down(0, jump);
  EXPECT_EQ(touch->get_pad_pointer(Pad::JUMP), 0);
  EXPECT_EQ(touch->find_pad(jump + toward_fire * 20.0f), -1);
  EXPECT_EQ(touch->find_pad(jump + toward_fire * 50.0f), static_cast<int>(Pad::FIRE));
  // Equal ratios go to the later pad.
  touch->aim_offset = touch->fire_offset;
  touch->aim_radius = touch->fire_radius;
  EXPECT_EQ(touch->find_pad(pad(Pad::FIRE) + Vector2(10.0f, 0.0f)), static_cast<int>(Pad::AIM));
}

TEST_F(TouchTest, SecondLookFingerAndRolesDecidedAtPressOnly) {
  down(0, Vector2(800.0f, 200.0f));
  down(1, Vector2(900.0f, 150.0f));
  EXPECT_EQ(role_of(0), Role::LOOK);
  EXPECT_EQ(role_of(1), Role::NONE) << "the look area is taken";
  drag(1, Vector2(950.0f, 150.0f));
  EXPECT_EQ(GameInput::take_touch_look(), Vector2(0.0f));
  // A stick finger dragged into the look area keeps steering.
  down(2, stick(0.0f, 0.0f));
  drag(2, Vector2(900.0f, 400.0f));
  EXPECT_EQ(role_of(2), Role::STICK);
  EXPECT_TRUE(touch->is_running());
  EXPECT_NEAR(glm::length(GameInput::touch_move), 1.0f, 1e-5f);
}

// The stick's speed at each deflection, walked up and down in one press: running starts at
// 0.9 and holds down to 0.84; below the dead zone nothing moves.
TEST_F(TouchTest, StickWalksRunsWithHysteresisAndStopsInTheDeadZone) {
  auto walk = [](float amount) {
    return 0.25f + 0.3f * std::clamp((amount - 0.12f) / 0.78f, 0.0f, 1.0f);
  };
  struct Step {
    float amount;  // along -y: forward
    bool running;
    float speed;
  } steps[] = {
      {0.5f, false, walk(0.5f)},   {0.86f, false, walk(0.86f)}, {0.901f, true, 1.0f},
      {0.86f, true, 1.0f},         {0.841f, true, 1.0f},        {0.83f, false, walk(0.83f)},
      {0.86f, false, walk(0.86f)}, {1.4f, true, 1.0f},          {0.1f, false, 0.0f},
      {0.2f, false, walk(0.2f)},
  };
  down(0, stick(0.0f, -0.3f));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.amount);
    drag(0, stick(0.0f, -s.amount));
    EXPECT_EQ(touch->is_running(), s.running);
    EXPECT_NEAR(glm::length(GameInput::touch_move), s.speed, 1e-4f);
    if (s.speed > 0.0f) {
      EXPECT_LT(GameInput::touch_move.y, 0.0f) << "forward";
    }
    EXPECT_NEAR(glm::length(touch->get_knob()), std::min(s.amount, 1.0f), 1e-4f)
        << "the knob follows the finger, also in the dead zone";
  }
  up(0, stick(0.0f, -0.2f));
  EXPECT_FALSE(touch->is_running());
  EXPECT_EQ(GameInput::touch_move, Vector2(0.0f));
  // A released knob glides back to the centre.
  const float before = glm::length(touch->get_knob());
  step();
  EXPECT_LT(glm::length(touch->get_knob()), before);
  for (int i = 0; i < 60; ++i) step();
  EXPECT_LT(glm::length(touch->get_knob()), 1e-3f);
}

TEST_F(TouchTest, ZeroDeadZoneStillStandsStillAtTheCentre) {
  touch->dead_zone = 0.0f;
  down(0, touch->get_stick_center());
  EXPECT_EQ(role_of(0), Role::STICK);
  EXPECT_EQ(GameInput::touch_move, Vector2(0.0f));
  EXPECT_FALSE(std::isnan(GameInput::touch_move.x) || std::isnan(GameInput::touch_move.y));
  drag(0, stick(0.5f, 0.0f));
  EXPECT_NEAR(GameInput::touch_move.x, 0.25f + 0.3f * (0.5f / 0.9f), 1e-4f);
  drag(0, touch->get_stick_center());
  EXPECT_EQ(GameInput::touch_move, Vector2(0.0f));
}

TEST_F(TouchTest, LookStepsAreScreenHeightsAndJumpsAreDropped) {
  const Vector2 from(800.0f, 300.0f);
  down(0, from);
  drag(0, from + Vector2(72.0f, 0.0f));  // 0.1 heights
  EXPECT_NEAR(GameInput::take_touch_look().x, 0.1f, 1e-5f);
  drag(0, from + Vector2(72.0f + 150.0f, 0.0f));  // 0.208: a jump
  EXPECT_EQ(GameInput::take_touch_look(), Vector2(0.0f));
  drag(0, from + Vector2(72.0f + 150.0f, 36.0f));  // measured from where the jump landed
  const Vector2 look = GameInput::take_touch_look();
  EXPECT_NEAR(look.x, 0.0f, 1e-6f);
  EXPECT_NEAR(look.y, 0.05f, 1e-5f);
  // The fire pad's finger turns the view too; the jump pad's does not.
  down(1, pad(Pad::FIRE));
  drag(1, pad(Pad::FIRE) + Vector2(36.0f, 0.0f));
  EXPECT_NEAR(GameInput::take_touch_look().x, 0.05f, 1e-5f);
  down(2, pad(Pad::JUMP));
  drag(2, pad(Pad::JUMP) + Vector2(-20.0f, 0.0f));
  EXPECT_EQ(GameInput::take_touch_look(), Vector2(0.0f));
}

// Crouch presses of each length, with slides starting during or after them.
TEST_F(TouchTest, CrouchTapsLatchLongPressesHoldAndSlidesNeverLeaveItLatched) {
  Player player;  // a player outside any tree: only its slide signal is used
  touch->setup(nullptr, &player, {});
  enum class Slide { NONE, DURING, AFTER_250, AFTER_251 };
  struct Case {
    int held_ms;
    Slide slide;
    bool cancelled;
    bool latched;
  } cases[] = {
      {100, Slide::NONE, false, true},      {280, Slide::NONE, false, true},
      {281, Slide::NONE, false, false},     {100, Slide::NONE, true, false},
      {100, Slide::DURING, false, false},   {100, Slide::AFTER_250, false, false},
      {100, Slide::AFTER_251, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held_ms << " ms, slide " << static_cast<int>(c.slide)
                                    << (c.cancelled ? ", cancelled" : ""));
    down(0, pad(Pad::CROUCH));
    EXPECT_TRUE(pressed("crouch"));
    wait_ms(c.held_ms / 2);
    if (c.slide == Slide::DURING) player.slide_started.emit();
    wait_ms(c.held_ms - c.held_ms / 2);
    up(0, pad(Pad::CROUCH), c.cancelled);
    if (c.slide == Slide::AFTER_250 || c.slide == Slide::AFTER_251) {
      wait_ms(c.slide == Slide::AFTER_250 ? 250 : 251);
      player.slide_started.emit();
    }
    EXPECT_EQ(touch->is_crouch_latched(), c.latched);
    EXPECT_EQ(pressed("crouch"), c.latched);
    if (c.latched) {
      // The next press only ends the latch; its release does nothing.
      down(0, pad(Pad::CROUCH));
      EXPECT_FALSE(touch->is_crouch_latched());
      EXPECT_FALSE(pressed("crouch"));
      wait_ms(50);
      up(0, pad(Pad::CROUCH));
      EXPECT_FALSE(touch->is_crouch_latched());
      EXPECT_FALSE(pressed("crouch"));
    }
    wait_ms(1000);
  }
}

TEST_F(TouchTest, ADuplicatePressReleasesTheFirstAsCancelled) {
  int pauses = 0;
  touch->pause_requested.connect([&pauses] { ++pauses; });
  // A crouch tap whose finger is reported down again never latches.
  down(0, pad(Pad::CROUCH));
  wait_ms(50);
  down(0, Vector2(800.0f, 200.0f));
  EXPECT_EQ(role_of(0), Role::LOOK);
  EXPECT_FALSE(touch->is_crouch_latched());
  EXPECT_FALSE(pressed("crouch"));
  up(0, Vector2(800.0f, 200.0f));
  // Nor does a button fire.
  down(1, touch->get_pause_center());
  down(1, touch->get_pause_center());
  EXPECT_EQ(role_of(1), Role::PAUSE);
  EXPECT_EQ(pauses, 0);
  up(1, touch->get_pause_center());
  EXPECT_EQ(pauses, 1) << "the second press is a press of its own";
}

TEST_F(TouchTest, ButtonsEmitOnlyWhenReleasedOnThemselves) {
  int pauses = 0, views = 0;
  touch->pause_requested.connect([&pauses] { ++pauses; });
  touch->view_toggle_requested.connect([&views] { ++views; });
  const Vector2 pause = touch->get_pause_center(), off(600.0f, 300.0f);
  struct Case {
    const char* what;
    std::vector<Vector2> path;  // after the press at the button
    bool cancelled;
    int emitted;
  } cases[] = {
      {"a tap", {}, false, 1},
      {"dragged off and released elsewhere", {off}, false, 0},
      {"dragged off and back", {off, pause + Vector2(5.0f, 0.0f)}, false, 1},
      {"taken by the system", {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pauses = 0;
    down(0, pause);
    EXPECT_TRUE(touch->is_pause_down());
    for (const Vector2& p : c.path) drag(0, p);
    up(0, c.path.empty() ? pause : c.path.back(), c.cancelled);
    EXPECT_EQ(pauses, c.emitted);
    EXPECT_FALSE(touch->is_pause_down());
  }
  down(0, touch->get_view_center());
  EXPECT_TRUE(touch->is_view_down());
  up(0, touch->get_view_center());
  EXPECT_EQ(views, 1);
  EXPECT_EQ(pauses, 0) << "the view button is not the pause button";
}

TEST_F(TouchTest, BothFirePadsHoldFireUntilBothLift) {
  down(0, pad(Pad::FIRE));
  down(1, pad(Pad::FIRE_LEFT));
  EXPECT_TRUE(pressed("fire"));
  up(0, pad(Pad::FIRE));
  EXPECT_TRUE(pressed("fire"));
  up(1, pad(Pad::FIRE_LEFT));
  EXPECT_FALSE(pressed("fire"));
  // Jump and reload are held while their finger is down.
  down(2, pad(Pad::JUMP));
  down(3, pad(Pad::RELOAD));
  EXPECT_TRUE(pressed("jump"));
  EXPECT_TRUE(pressed("reload"));
  up(2, pad(Pad::JUMP));
  up(3, pad(Pad::RELOAD));
  EXPECT_FALSE(pressed("jump"));
  EXPECT_FALSE(pressed("reload"));
}

TEST_F(TouchTest, WithoutSlotsTheAimPadTogglesAndCardsAreNeverTapped) {
  tap(0, pad(Pad::AIM));
  EXPECT_TRUE(touch->is_aim_toggled());
  EXPECT_TRUE(pressed("aim"));
  tap(0, pad(Pad::AIM));
  EXPECT_FALSE(pressed("aim"));
  // Nothing below the slot cards' place reacts, and a frame draws without slots.
  step();
  EXPECT_FALSE(touch->update_draw_list().empty());
  EXPECT_FLOAT_EQ(touch->get_grenade_blend(), 0.0f);
}

TEST_F(TouchTest, AnActionTheInputMapLacksLeavesItsPadWithoutEffect) {
  eng::InputMap::get().erase_action("reload");
  down(0, pad(Pad::RELOAD));
  EXPECT_EQ(role_of(0), Role::PAD);
  EXPECT_FALSE(pressed("reload"));
  down(1, pad(Pad::JUMP));
  EXPECT_TRUE(pressed("jump")) << "the other pads still work";
  up(0, pad(Pad::RELOAD));
  up(1, pad(Pad::JUMP));
  EXPECT_TRUE(touch->get_held_actions().empty());
}

TEST_F(TouchTest, PressesAgainAnActionSomethingElseReleasedButNeverReleasesOthers) {
  down(0, pad(Pad::FIRE));
  eng::Input::get().action_release("fire");  // as the input-mode switch would
  down(1, pad(Pad::FIRE_LEFT));
  EXPECT_TRUE(pressed("fire")) << "held again on the next change";
  up(0, pad(Pad::FIRE));
  up(1, pad(Pad::FIRE_LEFT));
  EXPECT_FALSE(pressed("fire"));
  // A key's action is not the controls' to let go.
  display.script_input(eng::InputEventKey(eng::Key::C, true));
  tree.step(0.0);
  ASSERT_TRUE(pressed("crouch"));
  touch->release_all();
  EXPECT_TRUE(pressed("crouch"));
}

// Everything the controls hold goes when they stop being live, whatever the reason.
TEST_F(TouchTest, LosingLivenessFocusOrTheModeReleasesEverything) {
  struct Case {
    const char* what;
    std::function<void(TouchTest&)> lose;
    std::function<void(TouchTest&)> restore;
  } cases[] = {
      {"battle over", [](TouchTest&) { GameInput::battle = false; },
       [](TouchTest&) { GameInput::battle = true; }},
      {"tree paused", [](TouchTest& t) { t.tree.set_paused(true); },
       [](TouchTest& t) { t.tree.set_paused(false); }},
      {"layer hidden", [](TouchTest& t) { t.layer->hide(); },
       [](TouchTest& t) { t.layer->show(); }},
      {"input mode switched", [](TouchTest&) { GameInput::set_mobile_ui(GameInput::OFF); },
       [](TouchTest&) { GameInput::set_mobile_ui(GameInput::ON); }},
      {"window focus lost", [](TouchTest& t) { t.display.script_focus(false); },
       [](TouchTest& t) { t.display.script_focus(true); }},
      {"app paused", [](TouchTest& t) { t.display.script_app_paused(true); },
       [](TouchTest& t) { t.display.script_app_paused(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    down(0, stick(0.0f, -1.0f));
    down(1, pad(Pad::FIRE));
    tap(2, pad(Pad::CROUCH));
    tap(3, pad(Pad::AIM));
    ASSERT_TRUE(pressed("fire") && pressed("crouch") && pressed("aim"));
    GameInput::add_touch_look(Vector2(0.1f, 0.0f));
    c.lose(*this);
    step();
    EXPECT_TRUE(touch->get_pointers().empty());
    EXPECT_FALSE(pressed("fire") || pressed("crouch") || pressed("aim"));
    EXPECT_TRUE(touch->get_held_actions().empty());
    EXPECT_EQ(GameInput::touch_move, Vector2(0.0f));
    EXPECT_EQ(GameInput::take_touch_look(), Vector2(0.0f));
    EXPECT_FALSE(touch->is_crouch_latched() || touch->is_aim_toggled() || touch->is_running());
    // Lifted later, the fingers change nothing.
    up(0, stick(0.0f, -1.0f));
    up(1, pad(Pad::FIRE));
    EXPECT_FALSE(pressed("fire"));
    c.restore(*this);
    step();
  }
}

TEST_F(TouchTest, EventsWhileNotLiveAndEmulatedEventsAreLeftToOthers) {
  GameInput::battle = false;
  step();
  down(0, pad(Pad::FIRE));
  EXPECT_FALSE(tracked(0));
  EXPECT_FALSE(pressed("fire"));
  GameInput::battle = true;
  step();
  // A touch the platform made from the mouse and a mouse press it made from a touch.
  eng::InputEventScreenTouch from_mouse(0, true, pad(Pad::FIRE));
  from_mouse.emulated = true;
  display.script_input(from_mouse);
  eng::InputEventMouseButton from_touch(eng::MouseButton::Left, true, pad(Pad::JUMP));
  from_touch.emulated = true;
  display.script_input(from_touch);
  tree.step(0.0);
  EXPECT_TRUE(touch->get_pointers().empty());
  EXPECT_FALSE(pressed("fire") || pressed("jump"));
}

TEST_F(TouchTest, TheLeftMouseButtonIsOneMoreFinger) {
  display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, true, pad(Pad::FIRE)));
  tree.step(0.0);
  EXPECT_EQ(role_of(TouchControls::MOUSE_POINTER), Role::PAD);
  EXPECT_TRUE(pressed("fire"));
  display.script_input(
      eng::InputEventMouseMotion(pad(Pad::FIRE) + Vector2(36.0f, 0.0f), Vector2(36.0f, 0.0f)));
  tree.step(0.0);
  EXPECT_NEAR(GameInput::take_touch_look().x, 0.05f, 1e-5f);
  display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, false, pad(Pad::FIRE)));
  tree.step(0.0);
  EXPECT_FALSE(pressed("fire"));
  EXPECT_TRUE(touch->get_pointers().empty());
  // The right button is not a finger.
  display.script_input(eng::InputEventMouseButton(eng::MouseButton::Right, true, pad(Pad::JUMP)));
  tree.step(0.0);
  EXPECT_TRUE(touch->get_pointers().empty());
}

TEST_F(TouchTest, WindowPixelsAreTakenIntoTheCanvasFirst) {
  ui.set_window_size({2560, 1440});  // two pixels per canvas unit
  step();
  display.script_input(eng::InputEventScreenTouch(0, true, pad(Pad::JUMP) * 2.0f));
  tree.step(0.0);
  EXPECT_EQ(role_of(0), Role::PAD);
  EXPECT_TRUE(pressed("jump"));
}

TEST_F(TouchTest, TouchesAndClicksReachTheAutomaticSwitchInEveryState) {
  GameInput::set_mobile_ui(GameInput::AUTO);
  GameInput::battle = false;
  tree.set_paused(true);
  step();
  ASSERT_FALSE(GameInput::touch_ui);
  down(0, Vector2(600.0f, 300.0f));
  EXPECT_TRUE(GameInput::touch_ui);
  up(0, Vector2(600.0f, 300.0f));
  wait_ms(1000);
  display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, true, Vector2(10.0f)));
  tree.step(0.0);
  EXPECT_FALSE(GameInput::touch_ui);
}

TEST_F(TouchTest, OpacityFollowsTheSettingFromThePadsIdleOpacity) {
  struct Case {
    float opacity, nominal, drawn;
  } cases[] = {{0.7f, 0.5f, 0.5f}, {0.1f, 0.7f, 0.1f}, {0.1f, 0.35f, 0.05f}, {0.8f, 0.95f, 1.0f}};
  for (const Case& c : cases) {
    touch->set_appearance(1.0f, c.opacity);
    EXPECT_NEAR(touch->faded(c.nominal), c.drawn, 1e-6f);
  }
}

}  // namespace
