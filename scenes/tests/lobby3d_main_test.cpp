// The lobby's 3D pieces end to end in scenes/main, with both arenas, the player's guns with
// their skins, the fighter in its outfit, real mouse and touch events through the input stages
// and the interface, and the virtual clock. The test stands in for the game controller (it
// activates arenas, flies the camera on a section change and places the stand) and for the
// lobby screen (its home backdrop and the arsenal's drag area pass their events on), calling
// what they will call where they will call it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/scene_registry.h"
#include "engine/core/task.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/world_environment.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/control.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/fighter_outfits.h"
#include "scripts/fighter_pose.h"
#include "scripts/lobby_camera.h"
#include "scripts/lobby_fighter.h"
#include "scripts/player_profile.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/tests/lobby_world.h"
#include "scripts/weapon_skins.h"
#include "scripts/weapon_stand.h"

namespace {

using eng::Transform3D;
using eng::Vector2;
using eng::Vector3;
using lobby_test::LobbyLoadout;
using lobby_test::LobbyWorld;

constexpr float kPixel = 0.0105f;

// The game controller's section change: fly, then (still in that section) place the stand
// and tell the lobby the view is reached, which presents the arsenal's stand.
eng::Task<> change_section(LobbyCamera& camera, Arena* arena, WeaponStand* stand,
                           std::string section, std::string* current, int* reached) {
  *current = section;
  // `section` is taken by value because the coroutine outlives the call that started it. `current`
  // and `reached` are pointers, so what they point to must last until the flight ends.
  co_await camera.go_to_view(arena->get_lobby_view(section));
  // If another section was chosen during the flight, `*current` no longer matches, and this call
  // leaves without counting an arrival or touching the stand.
  if (*current != section) co_return;
  ++*reached;
  if (section == "arsenal") {
    // The stand is moved before it is shown, so it does not appear at its previous place first.
    stand->place_in_view(arena->get_lobby_view("arsenal"));
    stand->set_shown(true);
  } else {
    stand->set_shown(false);
  }
}

// Holds the main scene and the state the helpers share. go() writes `section` through
// change_section(), activate() reads it to pick the view to jump to, and `active` is the arena
// from which go() takes its views.
class LobbyMain : public testing::Test {
 protected:
  void SetUp() override {
    // Outfits and skins keep static state that would carry over from one test to the next, so both
    // are reset here and again in TearDown.
    FighterOutfits::reset_for_tests();
    WeaponSkins::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());
    main = world.scene->add_child(eng::SceneRegistry::global().instantiate("scenes/main"));
    camera = main->get_node_as<LobbyCamera>("LobbyCamera");
    fighter = main->get_node_as<LobbyFighter>("LobbyFighter");
    stand = main->get_node_as<WeaponStand>("WeaponStand");
    tarven = main->get_node_as<Arena>("Arenas/Tarven");
    warehouse = main->get_node_as<Arena>("Arenas/Warehouse");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing node is reported
    // here and not met later as a null pointer.
    ASSERT_TRUE(camera && fighter && stand && tarven && warehouse);
    add_lobby_layer();
    // This has to agree with the arena the scene turned on, or go() would fly to the views of the
    // other one.
    active = tarven;  // the main scene activates the first arena
    world.step();
    // What the lobby screen does when it is set up and opened.
    fighter->setup(loadout.list());
    stand->setup(loadout.list());
    fighter->set_outfit(FighterOutfits::current(&profile));
    fighter->show_loadout(profile.weapon_slot, WeaponSkins::current(&profile, "rifle"));
    fighter->set_shown(true);
    world.run(0.6);
  }
  void TearDown() override {
    FighterOutfits::reset_for_tests();
    WeaponSkins::reset_for_tests();
  }

  // The lobby screen's home backdrop and the arsenal's drag area, over the whole window.
  void add_lobby_layer() {
    auto layer = std::make_unique<eng::CanvasLayer>("Lobby");
    for (const char* name : {"HomeBackdrop", "DragArea"}) {
      auto* area = layer->add_child(std::make_unique<eng::Control>(name));
      area->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    }
    auto* home = layer->get_node_as<eng::Control>("HomeBackdrop");
    auto* drag = layer->get_node_as<eng::Control>("DragArea");
    // An event is accepted only if the fighter took it; the rest stay unaccepted for whoever
    // handles input after the interface. The arsenal's area does the same with the stand.
    home->gui_input.connect(home, [this, home](const eng::InputEvent& e) {
      if (fighter->handle_input(e)) home->accept_event();
    });
    drag->gui_input.connect(drag, [this, drag](const eng::InputEvent& e) {
      if (stand->handle_input(e)) drag->accept_event();
    });
    // Both areas fill the window, so one has to be hidden for the other to get the input. Tests
    // begin at home and swap them with show_area().
    drag->hide();
    lobby_layer = world.tree.get_root()->add_child(std::move(layer));
  }
  void show_area(const char* name) {
    // Only the first letter is compared: 'H' shows the backdrop, 'D' the drag area, and any other
    // name hides both.
    lobby_layer->get_node_as<eng::Control>("HomeBackdrop")->set_visible(name[0] == 'H');
    lobby_layer->get_node_as<eng::Control>("DragArea")->set_visible(name[0] == 'D');
  }

  // The game controller's arena activation.
  void activate(Arena* arena) {
    for (Arena* a : {tarven, warehouse}) a->set_active(a == arena);
    main->get_node_as<eng::WorldEnvironment>("WorldEnvironment")->environment = arena->environment;
    // The jump goes to the current `section`, which after a flight need not be "home".
    camera->jump_to_view(arena->get_lobby_view(section));
    stand->place_in_view(arena->get_lobby_view("arsenal"));
    fighter->place_at(arena->get_fighter_spot(), arena->get_lobby_view("home"));
    active = arena;
    world.step();
  }
  eng::Task<> go(const char* to) {
    return change_section(*camera, active, stand, to, &section, &reached);
  }
  // A mouse drag across the window in frames of `step` pixels.
  void mouse_drag(Vector2 from, Vector2 step, int frames) {
    // The button is still held on return, so a test can check the dragging state or carry on the
    // same drag; releasing it is up to the caller.
    world.mouse_to(from);
    world.button(eng::MouseButton::Left, true);
    for (int i = 0; i < frames; ++i) {
      world.mouse_by(step);
      world.step();
    }
  }

  // Owns the tree that the node pointers below point into; none of them is to be deleted here.
  LobbyWorld world;
  LobbyLoadout loadout;
  PlayerProfile profile;
  eng::Node* main = nullptr;
  eng::CanvasLayer* lobby_layer = nullptr;
  LobbyCamera* camera = nullptr;
  LobbyFighter* fighter = nullptr;
  WeaponStand* stand = nullptr;
  Arena* tarven = nullptr;
  Arena* warehouse = nullptr;
  Arena* active = nullptr;
  std::string section = "home";
  // Counts the flights that arrived while their section was still the chosen one.
  int reached = 0;
};

// ---- home

TEST_F(LobbyMain, TheMainSceneStandsTheFighterOnItsSpotBeforeTheHomeView) {
  EXPECT_TRUE(camera->is_current());
  const Transform3D home = tarven->get_lobby_view("home")->get_global_transform();
  // The base pose is the camera without sway and parallax, so it can be compared exactly with the
  // view's marker.
  EXPECT_LT(glm::length(camera->get_base_pose().origin - home.origin), 1e-4f);
  const Vector3 spot = tarven->get_fighter_spot()->get_global_position();
  EXPECT_LT(glm::length(fighter->get_global_position() - spot), 1e-3f) << "on the cobbles";
  const Vector3 toward = glm::normalize(Vector3(home.origin.x - spot.x, 0, home.origin.z - spot.z));
  // The fighter faces along its +Z axis. The direction has no height component, so it turns about
  // the vertical without leaning towards the camera.
  EXPECT_LT(glm::length(fighter->get_global_basis()[2] - toward), 1e-4f);
  EXPECT_EQ(fighter->get_pose()->look_target.get(), camera);
  EXPECT_EQ(camera->lobby_fighter.get(), fighter);
  EXPECT_EQ(camera->weapon_stand.get(), stand);
  EXPECT_TRUE(fighter->get_holder(0)->is_visible()) << "holding the rifle";
}

TEST_F(LobbyMain, OnTheHomeBackdropTheMouseTurnsAndFlingsTheFighterAndTheViewHoldsStill) {
  world.mouse_to({300.0f, 400.0f});
  // Gives the smoothed cursor time to settle, so that a change seen later would come from the
  // drag. The drag also starts at this same point.
  world.run(3.0);
  const Vector2 cursor = camera->get_cursor();
  const float start = fighter->get_yaw_target();
  mouse_drag({300.0f, 400.0f}, {10.0f, 3.0f}, 10);
  EXPECT_TRUE(fighter->is_dragging());
  // Ten frames of 10 px make 100 px, or 1.05 rad; the 3 px of vertical movement per frame add
  // nothing.
  EXPECT_NEAR(fighter->get_yaw_target() - start, 100.0f * kPixel, 1e-4f);
  EXPECT_EQ(camera->get_cursor(), cursor) << "the parallax holds while dragging";
  const Transform3D swaying = camera->get_global_transform();
  world.step();
  EXPECT_GT(glm::length(camera->get_global_transform().origin - swaying.origin), 1e-6f)
      << "the sway goes on";

  // A fling released at 20 rad/s.
  for (int i = 0; i < 30; ++i) {
    // At 60 steps a second, 20 rad/s is 0.333 rad a frame, which is about 31.7 px.
    world.mouse_by({20.0f / 60.0f / kPixel, 0.0f});
    world.step();
  }
  world.button(eng::MouseButton::Left, false);
  world.step();
  EXPECT_FALSE(fighter->is_dragging());
  // The release speed of 20 is capped at 12 rad/s, then one step of decay at rate 2.2 leaves 12 ×
  // 0.964 ≈ 11.57.
  EXPECT_NEAR(fighter->get_spin(), 12.0f * std::exp(-2.2f / 60.0f), 1e-3f);
  world.run(1.0);
  // After 61 steps in all, about 1.28 rad/s is left.
  EXPECT_NEAR(fighter->get_spin(), 12.0f * std::exp(-2.2f * 61.0f / 60.0f), 0.01f);

  // Six seconds after the last drag it turns back to its resting angle, the short way.
  world.run(4.9);
  // Read about 5.9 s after the release, just before the return begins.
  const float before_return = fighter->get_yaw_target();
  world.run(6.0);
  // The drags alone turned it 1.05 + 10 rad, more than a full turn, so the target may differ from
  // the resting angle by whole turns and has to be wrapped. The next check fails if the fighter
  // unwinds those turns instead of taking the nearest way.
  EXPECT_NEAR(eng::wrap_angle(fighter->get_yaw_target() - fighter->default_yaw), 0.0f, 2e-3f);
  EXPECT_LT(std::abs(fighter->get_yaw_target() - before_return), static_cast<float>(eng::PI));
}

TEST_F(LobbyMain, OnTheHomeBackdropOneFingerTurnsTheFighterASecondDoesNothing) {
  GameInput::touch_ui = true;
  const float start = fighter->get_yaw_target();
  world.touch(0, true, {400.0f, 400.0f});
  world.step();
  ASSERT_TRUE(fighter->is_dragging());
  for (int i = 1; i <= 10; ++i) {
    world.drag(0, {400.0f + 6.0f * i, 400.0f});
    world.step();
  }
  // 60 px give 0.63 rad; counting the emulated mouse events too would give twice that.
  EXPECT_NEAR(fighter->get_yaw_target() - start, 60.0f * kPixel, 1e-4f)
      << "the mouse copies of the touch add nothing";
  const float one = fighter->get_yaw_target();
  world.touch(1, true, {900.0f, 300.0f});
  world.step();
  // These 200 px would add 2.1 rad if the second finger counted.
  world.drag(1, {1100.0f, 300.0f});
  world.step();
  world.touch(1, false, {1100.0f, 300.0f});
  world.step();
  EXPECT_FLOAT_EQ(fighter->get_yaw_target(), one);
  EXPECT_TRUE(fighter->is_dragging()) << "lifting the second finger does not end the drag";

  // Goes on from the first finger's last position, so there is no jump. At 6 px a frame the finger
  // turns the fighter at about 3.8 rad/s, speed that an ordinary release could pass on as spin.
  for (int i = 11; i <= 30; ++i) {
    world.drag(0, {400.0f + 6.0f * i, 400.0f});
    world.step();
  }
  world.touch(0, false, {580.0f, 400.0f}, /*canceled=*/true);
  world.step();
  EXPECT_FALSE(fighter->is_dragging());
  EXPECT_FLOAT_EQ(fighter->get_spin(), 0.0f) << "a cancelled touch stops it";
  EXPECT_LT(glm::length(camera->get_cursor()), 1e-3f) << "no glance: the fingers were ignored";
}

// ---- arsenal

TEST_F(LobbyMain, TheStandShowsWhenTheCameraArrivesInTheArsenalAndTheDragAreaTurnsAndZoomsIt) {
  stand->show_weapon(0, /*animate=*/false);
  eng::Task<> flight = go("arsenal");
  world.run(0.4);
  EXPECT_FALSE(stand->is_shown()) << "not before the camera arrives";
  // Stops on the very frame of arrival, because the swing-in offset checked below shrinks as time
  // passes.
  ASSERT_TRUE(world.run_until([&] { return flight.is_done(); }, 0.5));
  ASSERT_TRUE(stand->is_shown());
  EXPECT_NEAR(stand->get_yaw_target() - stand->get_yaw(), 1.1f, 1e-4f) << "swings in";
  show_area("DragArea");
  const Transform3D eye = active->get_lobby_view("arsenal")->get_global_transform();
  // In the view's own space -Z is ahead and +X is right, so the stand is 1.9 m ahead and 0.44 m to
  // the left.
  const Vector3 at = eye.xform_inv(stand->get_global_position());
  EXPECT_NEAR(-at.z, 1.9f, 1e-3f);
  EXPECT_NEAR(at.x, -0.44f, 0.01f);
  world.run(1.0);

  for (int i = 0; i < 4; ++i) world.wheel(eng::MouseButton::WheelUp);
  world.step();
  // The zoom stops at 1.35, and the eight notches down that follow must cross the whole range to
  // the lower stop at 0.75.
  EXPECT_FLOAT_EQ(stand->get_zoom_target(), 1.35f);
  for (int i = 0; i < 8; ++i) world.wheel(eng::MouseButton::WheelDown);
  world.step();
  EXPECT_FLOAT_EQ(stand->get_zoom_target(), 0.75f);

  const Vector2 cursor = camera->get_cursor();
  mouse_drag({500.0f, 300.0f}, {4.0f, 40.0f}, 20);
  EXPECT_FLOAT_EQ(stand->get_pitch_target(), 0.75f) << "the tilt stops";
  EXPECT_EQ(camera->get_cursor(), cursor) << "the view holds while the stand turns";
  // The button is still down from mouse_drag(). These 1600 px upwards undo the 800 px downwards
  // and go as far again, enough to reach the opposite stop.
  for (int i = 0; i < 40; ++i) {
    world.mouse_by({0.0f, -40.0f});
    world.step();
  }
  EXPECT_FLOAT_EQ(stand->get_pitch_target(), -0.55f);
  world.button(eng::MouseButton::Left, false);
  world.step();

  const auto* rim = stand->get_node_as<eng::Light3D>("RimLightLeft");
  // Lets any earlier flare die away, so that `resting` is the level the glint returns to.
  world.run(3.0);
  const float resting = stand->get_glint();
  stand->set_skin(0, WeaponSkins::get_skin("tactical_carbon"));
  // A step of zero time applies the flare to the lights before any of it fades: 4.0 × 1.8 = 7.2.
  world.step(0.0);
  EXPECT_NEAR(rim->light_energy, 4.0f * 1.8f, 1e-3f) << "the rim lights flare";
  world.run(0.5);
  // After 0.5 s, exp(-1.5) ≈ 0.22 of the rise is left; from a resting level of 0.2 the glint would
  // be about 0.38.
  EXPECT_NEAR(stand->get_glint(), resting + (1.0f - resting) * std::exp(-1.5f), 0.03f)
      << "fading at rate 3";
}

TEST_F(LobbyMain, InTheArsenalTwoFingersZoomWithoutTurningAndLiftingOneStartsAFreshTurn) {
  GameInput::touch_ui = true;
  stand->show_weapon(2, /*animate=*/true);
  eng::Task<> flight = go("arsenal");
  world.run(1.0);
  ASSERT_TRUE(stand->is_shown());
  show_area("DragArea");
  world.run(1.0);
  world.touch(0, true, {300.0f, 300.0f});
  world.touch(1, true, {500.0f, 300.0f});
  world.step();
  ASSERT_TRUE(stand->is_pinching());
  const float yaw = stand->get_yaw_target();
  world.drag(1, {540.0f, 300.0f});  // 200 px apart, then 240
  world.step();
  // The zoom follows the ratio of the finger distances: 240 / 200 = 1.2, starting from a zoom of
  // 1.
  EXPECT_NEAR(stand->get_zoom_target(), 1.2f, 1e-3f);
  EXPECT_FLOAT_EQ(stand->get_yaw_target(), yaw) << "no turn while pinching";
  world.touch(1, false, {540.0f, 300.0f});
  world.step();
  EXPECT_FALSE(stand->is_pinching());
  EXPECT_TRUE(stand->is_dragging()) << "the remaining finger turns";
  world.drag(0, {350.0f, 300.0f});
  world.step();
  // The turn is measured from where the remaining finger lay at 300 px, so 50 px give 0.525 rad
  // and the pinch leaves no jump.
  EXPECT_NEAR(stand->get_yaw_target() - yaw, 50.0f * kPixel, 1e-3f);
}

TEST_F(LobbyMain, ATabChosenMidFlightCancelsTheOldWaiterAndFliesOnFromWhereTheCameraIs) {
  eng::Task<> to_arsenal = go("arsenal");
  world.run(0.3);
  const Vector3 mid = camera->get_base_pose().origin;
  eng::Task<> to_settings = go("settings");
  // Checked without a step in between: starting the new flight cancels the old one at once.
  EXPECT_TRUE(to_arsenal.is_cancelled());
  world.step();
  // One frame after the change the camera is still near where it was, so the new flight starts
  // from mid-air and not from a section's view.
  EXPECT_LT(glm::length(camera->get_base_pose().origin - mid), 0.1f);
  world.run(0.8);
  EXPECT_TRUE(to_settings.is_done());
  EXPECT_EQ(reached, 1) << "only the newer flight arrived";
  EXPECT_FALSE(stand->is_shown()) << "the cancelled arsenal flight placed nothing";
  EXPECT_LT(glm::length(camera->get_base_pose().origin -
                        active->get_lobby_view("settings")->get_global_position()),
            1e-4f);
}

TEST_F(LobbyMain, ABattleDivesIntoTheEyesAndComesBackHomeWithTheParallaxOff) {
  const Transform3D start = tarven->get_player_start();
  const Transform3D eye(start.basis, start.origin + Vector3(0.0f, 1.62f, 0.0f));
  eng::Task<> dive = camera->fly_to(eye, 75.0f, 0.8);
  world.run(0.4);
  EXPECT_FLOAT_EQ(camera->get_parallax_weight(), 0.0f);
  // Together with the first 0.4 s this makes 0.85 s, just past the 0.8 s flight.
  world.run(0.45);
  ASSERT_TRUE(dive.is_done());
  EXPECT_LT(glm::length(camera->get_global_position() - eye.origin), 1e-4f);

  eng::Task<> back = camera->return_to_view(eye, 75.0f, tarven->get_lobby_view("home"), 0.8);
  world.run(0.4);
  EXPECT_FLOAT_EQ(camera->get_parallax_weight(), 0.0f);
  world.run(0.45);
  ASSERT_TRUE(back.is_done());
  // The flight ended about 0.05 s before this, so the weight is read some 0.35 s into the 0.6 s
  // fade, where a linear ramp would be near 0.58. The next run takes it to about 0.7 s, past the
  // end.
  world.run(0.3);
  EXPECT_GT(camera->get_parallax_weight(), 0.2f);
  EXPECT_LT(camera->get_parallax_weight(), 0.8f);
  world.run(0.35);
  EXPECT_FLOAT_EQ(camera->get_parallax_weight(), 1.0f) << "back over 0.6 s";
}

// ---- both arenas

// The least distance of a planned curve to the fighter's axis.
float clearance(const Vector3& a, const Vector3& c, const Vector3& b, const Vector3& foot) {
  // The curve is sampled at 1001 points, so the result can be slightly above the true minimum. The
  // axis is a segment 1.85 m high, and above it the distance is to its top: a point 2.85 m
  // straight over the feet is 1 m away. Note the argument order: the control point `c` comes
  // between the ends.
  float best = 1e9f;
  for (int i = 0; i <= 1000; ++i) {
    const Vector3 p = eng::quadratic_bezier(a, c, b, static_cast<float>(i) / 1000.0f);
    best = std::min(
        best, glm::length(p - eng::closest_point_on_segment(p, foot, foot + Vector3(0, 1.85f, 0))));
  }
  return best;
}

TEST_F(LobbyMain, TheCameraFliesBetweenTheThreeViewsOfBothArenasAroundTheFighter) {
  const char* sections[] = {"home", "arsenal", "settings"};
  // The fixture starts on tarven, so taking the warehouse first makes both activations real
  // switches.
  for (Arena* arena : {warehouse, tarven}) {
    activate(arena);
    world.step();
    const Vector3 spot = arena->get_fighter_spot()->get_global_position();
    EXPECT_LT(glm::length(fighter->get_global_position() - spot), 0.02f) << arena->arena_id;
    for (const char* from : sections)
      for (const char* to : sections) {
        // Comparing pointers is enough, since both loops walk the same array. Six ordered pairs
        // remain for each arena.
        if (from == to) continue;
        camera->jump_to_view(arena->get_lobby_view(from));
        const Vector3 a = arena->get_lobby_view(from)->get_global_position();
        const Vector3 b = arena->get_lobby_view(to)->get_global_position();
        // Planned from the same ends as the flight below, so the path can be checked before the
        // camera moves.
        const Vector3 c = camera->plan_control_point(a, b, 0.0f);
        EXPECT_TRUE(camera->is_path_clear(a, c, b)) << arena->arena_id << " " << from << "→" << to;
        EXPECT_GE(clearance(a, c, b, fighter->get_global_position()), 0.85f)
            << arena->arena_id << " " << from << "→" << to;
        eng::Task<> flight = go(to);
        world.run(0.8);
        EXPECT_TRUE(flight.is_done());
        EXPECT_LT(glm::length(camera->get_base_pose().origin - b), 1e-4f);
      }
  }
}

// ---- the planner on the real map

class TarvenPlanner : public LobbyMain {};

TEST_F(TarvenPlanner, LiftsOverTarvensWallsAndAStartInsideAWallStillFlies) {
  // Tarven's west wall stands from x = -32 to -31 and rises 5.14 m.
  const Vector3 square_a(-26.5f, 1.6f, 0.0f), square_b(-16.5f, 1.6f, 0.0f);
  const Vector3 outside(-36.5f, 1.6f, 0.0f);
  // Without the fighter in the way, only the map decides the lift.
  fighter->set_shown(false);
  world.run(0.5);
  const auto lift = [&](const Vector3& a, const Vector3& b, float least = 0.0f) {
    // The lift is the control point's height over the middle of the straight line. A quadratic
    // curve rises by half of it, so a lift of 1.2 raises the middle by 0.6 m.
    return camera->plan_control_point(a, b, least).y - (a.y + b.y) / 2.0f;
  };
  EXPECT_NEAR(lift(square_a, square_b), 1.2f, 1e-4f) << "over the open square";
  // Both ends are at 1.6 m and the wall is midway. Lifts of 1.2 and 4.4 pass at 2.2 and 3.8 m,
  // below its 5.14 m top; 7.6 passes at 5.4 m and clears it.
  EXPECT_NEAR(lift(square_a, outside), 7.6f, 1e-4f) << "1.2 and 4.4 meet the wall";
  EXPECT_NEAR(lift(square_a, square_b, 3.0f), 3.0f, 1e-4f) << "a dive rises at least 3 m";
  // Starting inside the wall (its faces are hit from behind too).
  EXPECT_NEAR(lift({-31.5f, 1.6f, 0.0f}, {-21.5f, 1.6f, 0.0f}), 1.2f, 1e-4f);
  camera->avoid_obstacles = false;
  // The same crossing keeps the first lift, although at 2.2 m it runs through the wall.
  EXPECT_NEAR(lift(square_a, outside), 1.2f, 1e-4f) << "never tested";
  camera->avoid_obstacles = true;

  // Over the fighter on its spot.
  fighter->set_shown(true);
  world.run(0.5);
  const Vector3 foot = fighter->get_global_position();
  // The line passes 0.2 m beside the fighter's axis. With the usual lift of 1.2 the middle would
  // be at 2.2 m, 0.35 m over the head and about 0.4 m from the axis, so the planner has to go
  // higher to keep 0.9 m.
  const Vector3 a = foot + Vector3(-5.0f, 1.6f, 0.2f), b = foot + Vector3(5.0f, 1.6f, 0.2f);
  const Vector3 c = camera->plan_control_point(a, b, 0.0f);
  EXPECT_GT(c.y - a.y, 1.2f + 1e-3f);
  EXPECT_GE(clearance(a, c, b, foot), 0.9f);

  // A cut.
  eng::Task<> cut = camera->go_to_view(tarven->get_lobby_view("settings"), 0.0);
  // With a duration of zero the task is finished when the call returns, with no step of the world.
  EXPECT_TRUE(cut.is_done());
  EXPECT_LT(glm::length(camera->get_base_pose().origin -
                        tarven->get_lobby_view("settings")->get_global_position()),
            1e-5f);
}

}  // namespace
