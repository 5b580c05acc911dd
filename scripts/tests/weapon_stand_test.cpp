/*
 * Checks the turning display of a weapon in the lobby: how models are scaled and centred, how
 * mouse and touch turn and zoom it, where it stands in front of a camera, and how it fades, lights
 * up and flares. The fixture creates the stand from its registered scene and hands events straight
 * to handle_input, whose result tells whether the stand used them. setup must come before
 * show_weapon, because indices refer to the holders it builds, and input counts only after
 * set_shown(true). Angles and zoom each have a target that input moves at once and a shown value
 * that follows over the frames.
 */
#include "scripts/weapon_stand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scenes/scenes.h"
#include "scripts/display_model.h"
#include "scripts/lobby_view.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/tests/lobby_world.h"
#include "scripts/tests/test_weapon.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Vector2;
using eng::Vector3;
using lobby_test::LobbyLoadout;
using lobby_test::LobbyWorld;

// A weapon whose display model is a box of the given size, centred away from its origin.
class BoxWeapon : public TestWeapon {
 public:
  // A box makes the expected size easy to work out, in proportions chosen to meet each of the two
  // limits on a model.
  BoxWeapon(std::string name, Vector3 size) : TestWeapon(std::move(name)), size(size) {}
  Vector3 size;
  std::unique_ptr<eng::Node3D> create_display_model() const override {
    auto root = std::make_unique<eng::Node3D>(get_name());
    auto* mesh = root->add_child(std::make_unique<eng::MeshInstance3D>("Box"));
    mesh->set_mesh(eng::make_mesh(eng::box_arrays(size)));
    // Moves the box off its origin, so that centring works only if the fit uses the model's bounds
    // and not its origin.
    mesh->set_position({0.3f, -0.1f, 0.2f});
    return root;
  }
};

class WeaponStandTest : public testing::Test {
 protected:
  void SetUp() override {
    WeaponSkins::reset_for_tests();
    // The scene has to be registered before it can be instantiated by name on the next lines.
    register_weapon_stand_scene(eng::SceneRegistry::global());
    stand = static_cast<WeaponStand*>(
        world.scene->add_child(eng::SceneRegistry::global().instantiate("scenes/weapon_stand")));
    world.step();
  }
  void TearDown() override { WeaponSkins::reset_for_tests(); }
  // Leaves the stand at rest: the weapon comes without its entrance, and one second is longer than
  // the fade-in takes.
  void show(int index = 0) {
    stand->setup(loadout.list());
    stand->show_weapon(index, /*animate=*/false);
    stand->set_shown(true);
    world.run(1.0);
  }
  // Mouse events as the drag area passes them.
  bool press(eng::MouseButton b, bool pressed = true) {
    return stand->handle_input(eng::InputEventMouseButton(b, pressed));
  }
  // Motion events carry only the relative movement. Their position stays at zero, so the turn must
  // not depend on it.
  bool move(Vector2 relative) {
    return stand->handle_input(eng::InputEventMouseMotion({0, 0}, relative));
  }
  bool touch(int index, bool pressed, Vector2 at, bool canceled = false) {
    eng::InputEventScreenTouch event(index, pressed, at);
    event.canceled = canceled;
    return stand->handle_input(event);
  }
  // The opposite of the mouse: the relative part is zero, so the stand has to work out the
  // movement from the finger's previous position.
  bool drag(int index, Vector2 at) {
    return stand->handle_input(eng::InputEventScreenDrag(index, at, {0, 0}));
  }

  LobbyWorld world;
  LobbyLoadout loadout;
  // Belongs to the world's scene. The fixture only points at it.
  WeaponStand* stand = nullptr;
};

// ---- models

TEST_F(WeaponStandTest, EveryModelFitsHalfAMetreAndAtMostFortyTwoCentimetresHigh) {
  BoxWeapon long_rifle("LongRifle", {0.06f, 0.25f, 1.2f});
  BoxWeapon small_pistol("SmallPistol", {0.03f, 0.12f, 0.2f});
  BoxWeapon tall("Tall", {0.1f, 1.0f, 0.3f});
  // The loadout fills indices 0 to 3, so the three boxes follow as 4, 5 and 6.
  std::vector<SlotWeapon*> list = loadout.list();
  list.insert(list.end(), {&long_rifle, &small_pistol, &tall});
  stand->setup(list);
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    eng::Node3D* holder = stand->get_holder(i);
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(holder->is_visible());
    const auto* fit = holder->get_node_as<eng::Node3D>("Fit");
    ASSERT_NE(fit, nullptr) << i;
    const auto* model = static_cast<const eng::Node3D*>(fit->get_child(0));
    // Takes the bounds through the transform of Fit, as the limits apply to the model as displayed
    // and not to its own units.
    const eng::AABB box = fit->get_transform().xform(DisplayModel::model_bounds(*model));
    // Half the diagonal is the radius of the sphere the model sweeps when it is turned any way
    // round.
    EXPECT_LE(glm::length(box.size) / 2.0f, 0.5f + 1e-4f) << i;
    EXPECT_LE(box.size.y, 0.42f + 1e-4f) << i;
    // Without this a model scaled to almost nothing would pass. The long rifle is held by the
    // radius: its half diagonal of 0.614 gives a scale of about 0.81. The pistol is held by its
    // height, 0.42 / 0.12 = 3.5, as the radius alone would allow about 4.25.
    EXPECT_TRUE(glm::length(box.size) / 2.0f > 0.499f || box.size.y > 0.419f)
        << i << ": as large as both limits allow";
    EXPECT_LT(glm::length(box.get_center()), 1e-4f) << i << ": centred on the turntable";
    // Keeps the ordinary layer and adds the display layer, the one the rim light is limited to.
    for (auto* g : fit->find_children_of_type<eng::GeometryInstance3D>())
      EXPECT_EQ(g->layers, 1u | eng::render_layer_bit(4));
  }
  // The grenade builds its own model (skins leave it alone).
  ASSERT_FALSE(loadout.list()[3]->is_gun());
  EXPECT_FALSE(stand->get_holder(3)->find_children_of_type<eng::MeshInstance3D>().empty());
  // The 1.2 m rifle is scaled down, the 0.2 m pistol up.
  EXPECT_LT(stand->get_holder(4)->get_node_as<eng::Node3D>("Fit")->get_scale().x, 1.0f);
  EXPECT_GT(stand->get_holder(5)->get_node_as<eng::Node3D>("Fit")->get_scale().x, 1.0f);
}

TEST_F(WeaponStandTest, OnlyTheSelectedHolderShowsAndASecondSetupShowsItAgain) {
  stand->setup(loadout.list());
  stand->show_weapon(2, /*animate=*/false);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(stand->get_holder(i)->is_visible(), i == 2) << i;
  // A weak pointer, so that it turns empty when the replaced holder is gone and does not keep it
  // alive.
  const eng::Weak<eng::Node3D> old = stand->get_holder(2);
  stand->setup(loadout.list());
  world.step();
  EXPECT_FALSE(old);
  EXPECT_TRUE(stand->get_holder(2)->is_visible());
}

// The selection shown again by setup may lie outside a shorter list: it selects none.
TEST_F(WeaponStandTest, AnIndexOutsideTheHoldersSelectsNoneAndHidesEveryHolder) {
  stand->setup(loadout.list());
  stand->show_weapon(3, /*animate=*/false);
  // The second setup shows the old index 3 again, but there are now only two holders.
  stand->setup({loadout.rifle, loadout.pistol});
  world.step();
  EXPECT_EQ(stand->get_selected(), -1);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(stand->get_holder(i)->is_visible()) << i;
  stand->show_weapon(1, /*animate=*/false);
  EXPECT_TRUE(stand->get_holder(1)->is_visible());
  // Covers the index just past the end, a negative one and one far outside. Each must also hide
  // the holder that was visible before.
  for (int outside : {2, -1, 40}) {
    stand->show_weapon(outside, /*animate=*/true);
    EXPECT_EQ(stand->get_selected(), -1);
    EXPECT_FALSE(stand->get_holder(0)->is_visible());
    EXPECT_FALSE(stand->get_holder(1)->is_visible());
  }
  stand->set_skin(5, WeaponSkins::get_skin("gold_standard"));  // ignored as well
}

// ---- turning and zooming

TEST_F(WeaponStandTest, FourWheelNotchesReachTheZoomLimits) {
  show();
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(press(eng::MouseButton::WheelUp));
    // Letting go of the wheel button is not used by the stand. Counting it would double every
    // notch.
    EXPECT_FALSE(press(eng::MouseButton::WheelUp, false));
  }
  EXPECT_FLOAT_EQ(stand->get_zoom_target(), 1.35f) << "1.08 to the fourth is 1.36";
  world.run(2.0);
  // The shown zoom approaches its target gradually, hence the two seconds and the tolerance.
  EXPECT_NEAR(stand->get_zoom(), 1.35f, 1e-3f);
  for (int i = 0; i < 8; ++i) press(eng::MouseButton::WheelDown);
  EXPECT_FLOAT_EQ(stand->get_zoom_target(), 0.75f);
  for (int i = 0; i < 2; ++i) press(eng::MouseButton::WheelUp);
  // Two notches up from the limit give 0.75 × 1.1664 = 0.875. The notches lost below the limit are
  // not stored, so they need not be undone first.
  EXPECT_NEAR(stand->get_zoom_target(), 0.75f * 1.08f * 1.08f, 1e-5f);
  EXPECT_FALSE(press(eng::MouseButton::Right));
}

TEST_F(WeaponStandTest, TheMouseTurnsBothWaysAndTheTiltStopsAtItsLimits) {
  show();
  const float yaw = stand->get_yaw_target();
  EXPECT_FALSE(move({50.0f, 0.0f})) << "not turning";
  EXPECT_TRUE(press(eng::MouseButton::Left));
  EXPECT_TRUE(stand->is_dragging());
  EXPECT_TRUE(move({50.0f, 20.0f}));
  // One pixel turns by 0.0105 rad, so 50 pixels give 0.525 rad.
  EXPECT_NEAR(stand->get_yaw_target() - yaw, 50.0f * 0.0105f, 1e-5f);
  // Tilting is slower by the factor 0.6 and starts from a resting tilt of 0.12: 20 pixels add
  // 0.126 and give 0.246.
  EXPECT_NEAR(stand->get_pitch_target(), 0.12f + 20.0f * 0.0105f * 0.6f, 1e-5f);
  move({0.0f, 5000.0f});
  EXPECT_FLOAT_EQ(stand->get_pitch_target(), 0.75f);
  move({0.0f, -9000.0f});
  // The pull of 9000 pixels is longer than the one before, yet the tilt ends exactly on its lower
  // limit.
  EXPECT_FLOAT_EQ(stand->get_pitch_target(), -0.55f);
  world.run(1.0);
  EXPECT_NEAR(stand->get_pitch(), -0.55f, 1e-3f);
}

TEST_F(WeaponStandTest, AFlingStartsAtTwelveAndSettlesToTheIdleSpinWithoutStopping) {
  show();
  press(eng::MouseButton::Left);
  // About 47.6 pixels in each frame of 1/60 s, well above the limit, so the release speed has to
  // be cut to 12.
  const float pixels = 30.0f / 60.0f / 0.0105f;  // 30 rad/s
  for (int i = 0; i < 40; ++i) {
    move({pixels, 0.0f});
    world.step();
  }
  press(eng::MouseButton::Left, false);
  EXPECT_FLOAT_EQ(stand->get_spin(), 12.0f);
  world.run(1.0);
  // The spin falls toward 0.3 rather than zero, at a rate of 1.6 per second: 0.3 + 11.7 × 0.202 is
  // about 2.66 after one second.
  EXPECT_NEAR(stand->get_spin(), 0.3f + 11.7f * std::exp(-1.6f), 0.02f);
  world.run(10.0);
  EXPECT_NEAR(stand->get_spin(), 0.3f, 0.01f);
  const float before = stand->get_yaw();
  world.run(1.0);
  EXPECT_NEAR(stand->get_yaw() - before, 0.3f, 0.02f) << "turns at idle_spin for ever";
}

TEST_F(WeaponStandTest, TwoFingersZoomWithoutTurningAndLiftingOneStartsAFreshTurn) {
  show();
  EXPECT_TRUE(touch(0, true, {100, 100}));
  EXPECT_TRUE(touch(1, true, {200, 100}));
  EXPECT_TRUE(stand->is_pinching());
  const float yaw = stand->get_yaw_target();
  EXPECT_TRUE(drag(1, {250, 100}));  // the span from 100 to 150
  EXPECT_NEAR(stand->get_zoom_target(), 1.35f, 1e-5f) << "1.5 clamped";
  // The ratio is taken from the previous span, not from the one at the start of the pinch: 1.35 ×
  // 120 / 150 = 1.08. What went over the limit at 1.5 is forgotten.
  drag(1, {220, 100});  // 150 to 120
  EXPECT_NEAR(stand->get_zoom_target(), 1.35f * 120.0f / 150.0f, 1e-4f);
  EXPECT_FLOAT_EQ(stand->get_yaw_target(), yaw) << "a pinch does not turn";

  EXPECT_TRUE(touch(1, false, {220, 100}));
  EXPECT_FALSE(stand->is_pinching());
  EXPECT_TRUE(stand->is_dragging());
  drag(0, {140, 100});
  // The finger that stays down turns from where it rests, at x = 100, so 40 pixels count and
  // nothing of the pinch is added.
  EXPECT_NEAR(stand->get_yaw_target() - yaw, 40.0f * 0.0105f, 1e-5f);
  // No frame runs between the drag and this release, so the turn has built up no speed to fling
  // with.
  touch(0, false, {140, 100});
  EXPECT_NEAR(stand->get_spin(), 0.0f, 1e-5f) << "the fresh turn started from zero speed";
  // Passes if the event is not used or if no turn is running. Only both together would mean that a
  // finger never put down had started a turn.
  EXPECT_FALSE(touch(3, false, {0, 0}) && stand->is_dragging()) << "an unknown finger";
}

TEST_F(WeaponStandTest, WithoutPinchZoomTwoFingersTurnAndACancelledTouchLeavesNoSpin) {
  // Set before the stand is shown, so that both touches below already meet the changed setting.
  stand->pinch_zoom = false;
  show();
  touch(0, true, {100, 100});
  touch(1, true, {200, 100});
  EXPECT_FALSE(stand->is_pinching());
  const float yaw = stand->get_yaw_target();
  drag(1, {260, 100});
  // The second finger turns by its own movement: 60 pixels give 0.63 rad.
  EXPECT_NEAR(stand->get_yaw_target() - yaw, 60.0f * 0.0105f, 1e-5f);
  EXPECT_FLOAT_EQ(stand->get_zoom_target(), 1.0f);
  touch(1, false, {260, 100});
  // At 20 pixels a frame the turn runs at about 12.6 rad/s, enough for a full fling. A spin of
  // zero afterwards is therefore due to the cancelling and not to a slow hand.
  for (int i = 0; i < 20; ++i) {
    drag(0, {100.0f + 20.0f * i, 100});
    world.step();
  }
  touch(0, false, {500, 100}, /*canceled=*/true);
  EXPECT_FALSE(stand->is_dragging());
  EXPECT_FLOAT_EQ(stand->get_spin(), 0.0f);
}

TEST_F(WeaponStandTest, HiddenTheStandTakesNoInputAndTheMouseCopiesOfTouchesChangeNothing) {
  stand->setup(loadout.list());
  // The weapons are set up but the stand is not shown yet, so it must leave the press to others.
  EXPECT_FALSE(press(eng::MouseButton::Left));
  show();
  eng::InputEventMouseButton copy(eng::MouseButton::Left, true);
  copy.emulated = true;
  // The copy is reported as used, so that nothing behind the stand reacts to it, but it starts no
  // turn. The touch it was made from does that.
  EXPECT_TRUE(stand->handle_input(copy));
  EXPECT_FALSE(stand->is_dragging());
  touch(0, true, {100, 100});
  stand->set_shown(false);
  EXPECT_FALSE(stand->is_dragging()) << "hiding stops the turn";
  // The finger is still down, but hiding ended its turn and a hidden stand uses no events.
  EXPECT_FALSE(drag(0, {200, 100}));
}

// ---- place

TEST_F(WeaponStandTest, AtTheBaseSizeAndA55DegreeViewItStandsBesideThePanel) {
  auto* view = world.add(std::make_unique<LobbyView>("Arsenal"));
  view->fov = 55.0f;
  view->look_at_from_position({3.0f, 1.6f, 2.0f}, {3.0f, 1.2f, -8.0f});
  stand->place_in_view(view);
  const eng::Transform3D eye = view->get_global_transform().orthonormalized();
  // Position in the camera's own space, where -z points ahead, x to the right and y up.
  const Vector3 d = eye.xform_inv(stand->get_global_position());
  EXPECT_NEAR(-d.z, 1.9f, 1e-4f) << "ahead";
  // At 1.9 m a 55-degree view is 2 × 1.9 × tan(27.5°) = 1.978 m high for 720 units, about 0.00275
  // m each. The shift of 160 units is thus 0.44 m and that of 12 units is 0.033 m.
  EXPECT_NEAR(d.x, -0.44f, 0.002f) << "left of the axis";
  EXPECT_NEAR(d.y, -0.033f, 0.001f) << "below it";
  // Upright, its -z pointing away from the viewer.
  EXPECT_LT(glm::length(stand->get_global_basis()[1] - eng::VECTOR3_UP), 1e-5f);
  // The height difference is dropped for the comparison: the camera looks slightly down, and the
  // stand must turn to it without leaning.
  const Vector3 away = stand->get_global_position() - eye.origin;
  EXPECT_LT(
      glm::length(-stand->get_global_basis()[2] - glm::normalize(Vector3(away.x, 0.0f, away.z))),
      1e-5f);
  // Its centre shows at screen_shift from the screen's centre.
  world.add(std::make_unique<eng::Camera3D>("Eye"))->set_global_transform(eye);
  auto* probe = world.scene->get_node_as<eng::Camera3D>("Eye");
  probe->fov = 55.0f;
  // Despite its name this call goes from the world to the screen. The canvas is 1280 by 720 here,
  // so its centre is (640, 360).
  const Vector2 on_screen = probe->unproject_position(stand->get_global_position());
  EXPECT_NEAR(on_screen.x, 640.0f - 160.0f, 0.5f);
  EXPECT_NEAR(on_screen.y, 360.0f + 12.0f, 0.5f);

  // The view's own distance takes the place of the 1.9 m used so far.
  view->weapon_distance = 2.5f;
  stand->place_in_view(view);
  EXPECT_NEAR(-eye.xform_inv(stand->get_global_position()).z, 2.5f, 1e-4f);
  stand->place_in_view(nullptr);
  EXPECT_NEAR(-eye.xform_inv(stand->get_global_position()).z, 2.5f, 1e-4f) << "no view: stays";
}

TEST(WeaponStandPlace, AWideWindowKeepsTheOffsetInCanvasUnits) {
  // Scaling by height gives 1080 / 720 = 1.5, and expanding turns the width into 2340 / 1.5 = 1560
  // units. An offset measured in window pixels would come out too small on such a screen.
  auto root = std::make_unique<eng::Viewport>();
  root->content_scale_mode = eng::Viewport::ContentScaleMode::CanvasItems;
  root->content_scale_aspect = eng::Viewport::ContentScaleAspect::Expand;
  LobbyWorld world({2340, 1080}, std::move(root));
  ASSERT_EQ(world.viewport().get_visible_rect_size(), Vector2(1560.0f, 720.0f));
  // Built by hand with only a turntable below it, since this test needs the placing and none of
  // the lights or models.
  auto loose_stand = std::make_unique<WeaponStand>();
  loose_stand->add_child(std::make_unique<eng::Node3D>("Turntable"));
  auto* stand = world.add(std::move(loose_stand));
  auto* view = world.add(std::make_unique<eng::Camera3D>("View"));
  view->fov = 55.0f;
  view->make_current();
  stand->place_in_view(view);
  // 160 canvas units left of the centre of a 1560-unit-wide canvas.
  const Vector2 on_screen = view->unproject_position(stand->get_global_position());
  EXPECT_NEAR(on_screen.x, 780.0f - 160.0f, 0.5f);
  EXPECT_NEAR(on_screen.y, 360.0f + 12.0f, 0.5f);
  // Outside any viewport the base size is assumed.
  WeaponStand loose;
  // This stand was never added to a scene, so it has no viewport to ask for a size and must still
  // reach the same offset.
  loose.place_in_view(view);
  const Vector3 d = view->get_global_transform().xform_inv(loose.get_global_position());
  EXPECT_NEAR(d.x, -0.44f, 0.002f);
}

// ---- showing and lights

TEST_F(WeaponStandTest, AChosenWeaponSwingsInAndGrowsToSize) {
  show();
  const float target = stand->get_yaw_target();
  stand->show_weapon(1, /*animate=*/true);
  EXPECT_FLOAT_EQ(stand->get_appear(), 0.0f);
  // The entrance moves only the shown angle, 1.1 rad behind. The target stays, so the swing is the
  // ordinary following of the target.
  EXPECT_NEAR(stand->get_yaw(), target - 1.1f, 1e-5f);
  float highest = 0.0f;
  // 27 frames are 0.45 s, by which time the growth has gone past full size, come back and stopped
  // at exactly 1.
  for (int i = 0; i < 27; ++i) {
    world.step();
    highest = std::max(highest, stand->get_appear());
  }
  EXPECT_GT(highest, 1.0f) << "overshoots a little";
  EXPECT_LT(highest, 1.15f);
  EXPECT_FLOAT_EQ(stand->get_appear(), 1.0f);
  world.run(1.0);
  // Swung into place, trailing the idle spin as the turn always does.
  const float f = 1.0f - std::exp(-12.0f / 60.0f);
  // Each frame the target moves on by 0.3 / 60 = 0.005 rad and the shown angle then closes the
  // share f, about 0.18, of the gap. The gap settles where both balance, at 0.005 × 0.82 / 0.18,
  // about 0.023 rad.
  EXPECT_NEAR(stand->get_yaw_target() - stand->get_yaw(), 0.3f / 60.0f * (1.0f - f) / f, 1e-3f);
}

TEST_F(WeaponStandTest, ShownItFadesInWithItsLightsAndHiddenItStopsOnceFaded) {
  stand->setup(loadout.list());
  stand->show_weapon(0, /*animate=*/false);
  auto* key = stand->get_node_as<eng::Light3D>("KeyLight");
  auto* rim = stand->get_node_as<eng::Light3D>("RimLightLeft");
  EXPECT_FALSE(stand->is_visible());
  // A hidden stand does no work per frame. set_shown has to switch processing on before the fade
  // can move at all.
  EXPECT_FALSE(stand->is_processing());
  EXPECT_FLOAT_EQ(rim->light_energy, 0.0f);
  EXPECT_EQ(rim->light_cull_mask, eng::render_layer_bit(4)) << "only the display layer";
  stand->set_shown(true);
  EXPECT_TRUE(stand->is_processing());
  world.run(0.2);
  // The range is wide on purpose: it shows that the fade is under way after 0.2 s without fixing
  // its curve.
  EXPECT_GT(stand->get_presence(), 0.3f);
  EXPECT_LT(stand->get_presence(), 0.7f);
  EXPECT_NEAR(key->light_energy, 1.6f * stand->get_presence(), 1e-5f);
  world.run(2.0);
  // Presence has reached 1 by now, so what remains is the base energy of 4 raised by up to 0.8
  // times through the glint.
  EXPECT_NEAR(rim->light_energy, 4.0f * (1.0f + 0.8f * stand->get_glint()), 1e-4f);
  // Fading out the model sinks and shrinks.
  const auto* turntable = stand->get_node_as<eng::Node3D>("Turntable");
  stand->set_shown(false);
  world.run(0.14);
  EXPECT_LT(turntable->get_position().y, -0.04f);
  world.run(0.2);
  EXPECT_FALSE(stand->is_visible());
  // Processing may stop only after the fade has ended. Stopping in set_shown would freeze the
  // model half visible.
  EXPECT_FALSE(stand->is_processing());
  EXPECT_FLOAT_EQ(key->light_energy, 0.0f);
  stand->set_shadows_enabled(true);
  EXPECT_FALSE(rim->shadow_enabled) << "it never cast shadows";
}

TEST_F(WeaponStandTest, ASkinChangeOnTheShownWeaponFlaresTheRimLights) {
  show(0);
  auto* rim = stand->get_node_as<eng::Light3D>("RimLightLeft");
  // Lets the glint left over from showing the weapon die down, so that the resting value is
  // measured.
  world.run(3.0);
  const float resting = stand->get_glint();
  EXPECT_LT(resting, 0.1f) << "idle turning barely flares";
  stand->set_skin(0, WeaponSkins::get_skin("crimson_pulse"));
  EXPECT_FLOAT_EQ(stand->get_glint(), 1.0f);
  // A frame of zero length passes the new glint on to the lights without letting it fall, so the
  // peak itself can be checked.
  world.step(0.0);
  EXPECT_NEAR(rim->light_energy, 4.0f * 1.8f, 1e-4f) << "1.8 times";
  world.step(0.1);
  // Falling at rate 3 per second toward the idle glint.
  EXPECT_NEAR(stand->get_glint(), resting + (1.0f - resting) * std::exp(-0.3f), 0.02f);
  // One painted surface on any mesh is enough, as a model may also have surfaces that no skin
  // covers.
  bool skinned = false;
  for (auto* mesh : stand->get_holder(0)->find_children_of_type<eng::MeshInstance3D>())
    for (int s = 0; s < mesh->get_surface_override_material_count(); ++s)
      skinned |= dynamic_cast<eng::ShaderMaterial*>(mesh->get_active_material(s).get()) != nullptr;
  EXPECT_TRUE(skinned);

  // Waits for the flare to fade, so that a glint seen below could only come from the calls that
  // follow.
  world.run(3.0);
  stand->set_skin(1, WeaponSkins::get_skin("gold_standard"));  // not the shown one
  EXPECT_LT(stand->get_glint(), 0.1f);
  stand->set_skin(3, WeaponSkins::get_skin("gold_standard"));  // the grenade ignores skins
  EXPECT_LT(stand->get_glint(), 0.1f);
}

}  // namespace
