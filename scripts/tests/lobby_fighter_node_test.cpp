// The lobby fighter as a node: the real scenes/lobby_fighter with models/fighter.glb, the
// weapon class's guns with their display models, turned by real input events.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "engine/anim/animation_player.h"
#include "engine/anim/scene_copy.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scenes/scenes.h"
#include "scripts/display_model.h"
#include "scripts/fighter_outfits.h"
#include "scripts/fighter_pose.h"
#include "scripts/lobby_fighter.h"
#include "scripts/player_profile.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/tests/lobby_world.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Transform3D;
using eng::Vector2;
using eng::Vector3;
using lobby_test::LobbyLoadout;
using lobby_test::LobbyWorld;

constexpr float kPixel = 0.0105f;  // rad per pixel, mouse and finger

// Each test gets its own world with a floor and a fighter made from the registered scene, so no
// turn, loadout or fade carries over between tests. The fighter starts hidden; tests that need it
// drawn or taking input call show() first.
class LobbyFighterNode : public testing::Test {
 protected:
  // The outfit and skin tables are shared by the whole process, so they are reset on both sides of
  // a test. The scene has to be registered before add_fighter() can instantiate it by path.
  void SetUp() override {
    FighterOutfits::reset_for_tests();
    WeaponSkins::reset_for_tests();
    register_lobby_fighter_scene(eng::SceneRegistry::global());
    world.add_box({0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f});  // floor with its top at 0
    fighter = add_fighter();
  }
  void TearDown() override {
    FighterOutfits::reset_for_tests();
    WeaponSkins::reset_for_tests();
  }
  LobbyFighter* add_fighter() {
    // The scene takes ownership through the moved unique_ptr, and the returned pointer only
    // borrows the node. The static_cast does not check the type, so the registered scene's root
    // has to be a LobbyFighter.
    std::unique_ptr<eng::Node> node =
        eng::SceneRegistry::global().instantiate("scenes/lobby_fighter");
    auto* added = static_cast<LobbyFighter*>(world.scene->add_child(std::move(node)));
    // One step is run here so that callers get a node that has already been through a frame in the
    // tree.
    world.step();
    return added;
  }
  // Half a second outlasts the 0.45 s fade, so the figure is fully present and has been posed for
  // several frames when this returns.
  void show() {
    fighter->set_shown(true);
    world.run(0.5);
  }
  // A bone's origin in the model's frame (metres).
  Vector3 bone_in_model(std::string_view short_name) const {
    const eng::Node3D* model = fighter->get_model();
    const auto* skeleton = model->find_child_of_type<eng::Skeleton3D>();
    // Names are compared after FighterPose::_short_name has reduced them, so callers pass the
    // reduced form, such as "RightHand". The product goes from bone to skeleton to world and back
    // into the model, which cancels the figure's place and turn.
    for (int b = 0; b < skeleton->get_bone_count(); ++b)
      if (FighterPose::_short_name(skeleton->get_bone_name(b)) == short_name)
        return (model->get_global_transform().affine_inverse() * skeleton->get_global_transform() *
                skeleton->get_bone_global_pose(b))
            .origin;
    // ADD_FAILURE marks the test as failed but does not stop it, so a value still has to be
    // returned.
    ADD_FAILURE() << "no bone " << short_name;
    return Vector3(0.0f);
  }
  // A point of the holder's frame (grip points, scaled) in the model's frame.
  Vector3 holder_point(int index, const Vector3& p) const {
    // The result is in the same frame as bone_in_model(), so the two can be subtracted to get the
    // distance between a hand and its grip.
    return (fighter->get_model()->get_global_transform().affine_inverse() *
            fighter->get_holder(index)->get_global_transform())
        .xform(p);
  }

  LobbyWorld world;
  LobbyLoadout loadout;
  // Borrowed from world's scene, which owns the node; it must not be deleted here.
  LobbyFighter* fighter = nullptr;
};

// ---- holds

struct HeldCase {
  // Index into loadout.list(), where 1 is the pistol and 2 the shotgun. LobbyFighter::HOLDS has
  // those two the other way round, so this number must not be used to index that table.
  int slot;
  // Key for LobbyFighter::hold_spec().
  const char* id;
  // The model's own length times k gives the length below: for the rifle 0.94 / 0.75 means a model
  // about 1.25 m long before fitting.
  float k;       // the generated display models' fit factors
  float length;  // metres as shown
};

class LobbyFighterHolds : public LobbyFighterNode, public testing::WithParamInterface<HeldCase> {};

TEST_P(LobbyFighterHolds, EachGunIsShownAtItsLengthInBothHandsWithItsGripOnItsPlace) {
  const HeldCase c = GetParam();
  fighter->setup(loadout.list());
  fighter->show_loadout(c.slot, WeaponSkins::get_skin("factory"));
  show();

  eng::Node3D* holder = fighter->get_holder(c.slot);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->get_parent(), fighter->get_model()) << "the pose places it in the model";
  // The list's elements are not used as nodes directly, so the cast is needed to reach the node
  // name from which the holder's name is built.
  const auto* weapon = dynamic_cast<const eng::Node*>(loadout.list()[c.slot]);
  EXPECT_EQ(holder->get_name(), "Held" + weapon->get_name());
  EXPECT_TRUE(holder->is_visible());
  // All four holders exist at once and switching only changes which one is visible, so the other
  // three have to be hidden.
  for (int other = 0; other < 4; ++other)
    if (other != c.slot) {
      EXPECT_FALSE(fighter->get_holder(other)->is_visible()) << other;
    }

  const auto* fit = holder->get_node_as<eng::Node3D>("Fit");
  ASSERT_NE(fit, nullptr);
  // The scale is read from x alone and then applied to the z size below, which relies on Fit being
  // scaled evenly on all axes.
  const float k = fit->get_scale().x;
  EXPECT_NEAR(k, c.k, 0.01f);
  ASSERT_EQ(fit->get_child_count(), 1);
  const auto* model = static_cast<const eng::Node3D*>(fit->get_child(0));
  EXPECT_NEAR(DisplayModel::model_bounds(*model).size.z * k, c.length, 1e-4f);

  const std::optional<HoldRecord>& hold = fighter->get_hold(c.slot);
  // The hold is optional and is dereferenced from here on, so the test has to stop if it is empty.
  ASSERT_TRUE(hold);
  const GripSpec& spec = LobbyFighter::hold_spec(c.id);
  // The grip points shrink with the model, otherwise the hands would close beside a scaled gun.
  // The target grip_pos belongs to the body and is not scaled, as the next check shows.
  EXPECT_LT(glm::length(hold->right.point - spec.right.point * k), 1e-6f);
  EXPECT_LT(glm::length(hold->weapon.xform(hold->right.point) - spec.grip_pos), 1e-5f)
      << "the right grip lands on grip_pos";
  ASSERT_TRUE(fighter->get_pose());
  // The pose must point at this very holder and carry an equal hold record; one without the other
  // would place the gun by the wrong grips.
  EXPECT_EQ(fighter->get_pose()->weapon.get(), holder);
  EXPECT_EQ(fighter->get_pose()->hold, hold);

  // Posed: the holder rides on the chest near its hold, both wrists by their grips.
  EXPECT_LT(glm::length(holder_point(c.slot, Vector3(0.0f)) - hold->weapon.origin), 0.08f);
  // The hold's points already include k, and the scale sits on Fit below the holder, so they are
  // used in the holder's frame without scaling again. The bone's origin is the wrist and not the
  // gripped point, hence the 8 cm allowance.
  EXPECT_LT(glm::length(bone_in_model("RightHand") - holder_point(c.slot, hold->right.point)),
            0.08f);
  ASSERT_TRUE(hold->left);
  EXPECT_LT(glm::length(bone_in_model("LeftHand") - holder_point(c.slot, hold->left->point)),
            0.08f);
}

INSTANTIATE_TEST_SUITE_P(Guns, LobbyFighterHolds,
                         testing::Values(HeldCase{0, "rifle", 0.75f, 0.94f},
                                         HeldCase{1, "pistol", 1.0f, 0.27f},
                                         HeldCase{2, "shotgun", 0.9f, 0.62f}));

TEST_F(LobbyFighterNode, TheGrenadeSlotLeavesTheHandsAndThePoseEmpty) {
  fighter->setup(loadout.list());
  // Starting with the rifle in hand gives the switch to slot 3 something to clear; from an
  // untouched pose the empty checks would prove little.
  fighter->show_loadout(0, nullptr);
  show();
  fighter->show_loadout(3, nullptr);
  world.step();
  EXPECT_EQ(fighter->get_pose()->weapon.get(), nullptr);
  EXPECT_FALSE(fighter->get_pose()->hold);
  EXPECT_FALSE(fighter->get_hold(3));
  EXPECT_EQ(fighter->get_holder(3)->get_parent(), fighter) << "an empty holder beside the model";
  EXPECT_EQ(fighter->get_holder(3)->get_child_count(), 0);
  for (int gun = 0; gun < 3; ++gun) EXPECT_FALSE(fighter->get_holder(gun)->is_visible());
  EXPECT_EQ(fighter->get_shown_index(), 3);
  // The list has four entries, so 0 to 3 are valid. Both a too large and a negative index have to
  // leave slot 3 shown.
  fighter->show_loadout(7, nullptr);
  fighter->show_loadout(-1, nullptr);
  EXPECT_EQ(fighter->get_shown_index(), 3) << "an index outside the list is ignored";
}

TEST_F(LobbyFighterNode, AnUnlistedGunKeepsItsOwnLengthAndTheRiflesGrip) {
  // The list passed to setup() holds plain pointers, so the gun is kept alive by this local for
  // the whole test. Its id has no entry in HOLDS, which makes hold_spec() fall back to the
  // rifle's.
  auto carbine = lobby_test::make_gun("Carbine", "rifle_display.glb", "ak74m");
  // The length has to be removed before setup(), which works out the fit scale. Slot 0 then lacks
  // a length because its id is unknown, and slot 1 because its entry is gone; both must end at
  // scale 1.
  fighter->weapon_lengths.erase("pistol");
  fighter->setup({carbine.get(), loadout.pistol});
  for (int slot : {0, 1}) {
    const auto* fit = fighter->get_holder(slot)->get_node_as<eng::Node3D>("Fit");
    EXPECT_NEAR(fit->get_scale().x, 1.0f, 1e-5f) << "its model's own length";
  }
  ASSERT_TRUE(fighter->get_hold(0));
  EXPECT_EQ(*fighter->get_hold(0), LobbyFighter::make_hold(LobbyFighter::HOLDS[0].spec, 1.0f));
}

// A second setup frees the holders; the loadout shown before must come back on the new one,
// with the pose holding it, not the freed holder (run under AddressSanitizer too).
TEST_F(LobbyFighterNode, ASecondSetupShowsTheLoadoutAgainOnItsNewHolder) {
  fighter->setup(loadout.list());
  const auto skin = WeaponSkins::get_skin("crimson_pulse");
  fighter->show_loadout(1, skin);
  show();
  // A weak reference turns empty when the node is freed, so the check below can ask about the old
  // holder without touching freed memory.
  const eng::Weak<eng::Node3D> old_holder = fighter->get_holder(1);

  fighter->setup(loadout.list());
  // The checks come after 0.2 s of frames, so they describe the settled state and give the pose
  // time to bring the hand to the new holder.
  world.run(0.2);
  EXPECT_FALSE(old_holder) << "the old holders are gone";
  eng::Node3D* holder = fighter->get_holder(1);
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->is_visible()) << "the loadout is shown again";
  EXPECT_EQ(fighter->get_pose()->weapon.get(), holder);
  EXPECT_EQ(fighter->get_pose()->hold, fighter->get_hold(1));
  EXPECT_LT(
      glm::length(bone_in_model("RightHand") - holder_point(1, fighter->get_hold(1)->right.point)),
      0.08f)
      << "the hand holds the new holder";
  // ... with the same skin.
  bool skinned = false;
  // A ShaderMaterial on a surface is the sign of a skin here, as the factory look uses none. One
  // such surface is enough, since a gun may have parts that keep their own material.
  for (eng::MeshInstance3D* mesh : holder->find_children_of_type<eng::MeshInstance3D>())
    for (int s = 0; s < mesh->get_surface_override_material_count(); ++s)
      skinned |= dynamic_cast<eng::ShaderMaterial*>(mesh->get_active_material(s).get()) != nullptr;
  EXPECT_TRUE(skinned);

  // A shorter list leaves the old index outside it: nothing is held.
  fighter->setup({loadout.rifle});
  world.run(0.2);
  EXPECT_EQ(fighter->get_pose()->weapon.get(), nullptr);
  EXPECT_FALSE(fighter->get_pose()->hold);
  EXPECT_FALSE(fighter->get_holder(0)->is_visible());
  // The fighter is not stuck after losing its index: a valid one for the new list puts the gun
  // back in the hands.
  fighter->show_loadout(0, nullptr);
  world.step();
  EXPECT_EQ(fighter->get_pose()->weapon.get(), fighter->get_holder(0));
}

// ---- turning

TEST_F(LobbyFighterNode, AMouseDragOrAFingerTurnsTheFigureByItsPixels) {
  show();
  // 0.45 rad is the resting angle, to which placing and the idle return also bring the figure
  // back.
  const float start = fighter->get_yaw_target();
  EXPECT_FLOAT_EQ(start, 0.45f);
  eng::InputEventMouseButton press(eng::MouseButton::Left, true);
  EXPECT_TRUE(fighter->handle_input(press));
  EXPECT_TRUE(fighter->is_dragging());
  // 100 pixels across make 100 * 0.0105 = 1.05 rad, about 60 degrees. The 40 pixels down must add
  // nothing.
  EXPECT_TRUE(fighter->handle_input(eng::InputEventMouseMotion({0, 0}, {100.0f, 40.0f})));
  EXPECT_NEAR(fighter->get_yaw_target() - start, 100.0f * kPixel, 1e-5f) << "only x turns";
  EXPECT_TRUE(fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, false)));
  EXPECT_FALSE(fighter->is_dragging());
  EXPECT_FALSE(fighter->handle_input(eng::InputEventMouseMotion({0, 0}, {100.0f, 0.0f})))
      << "motion without a drag is not used";

  // No frame runs between these events, so the target can only change through the input itself and
  // the differences are exact to rounding.
  const float before = fighter->get_yaw_target();
  EXPECT_TRUE(fighter->handle_input(eng::InputEventScreenTouch(0, true, {10, 10})));
  EXPECT_TRUE(fighter->handle_input(eng::InputEventScreenDrag(0, {60, 10}, {-50.0f, 0.0f})));
  EXPECT_NEAR(fighter->get_yaw_target() - before, -50.0f * kPixel, 1e-5f);

  // The platform's mouse copies of the touch are used but change nothing.
  eng::InputEventMouseMotion copy({0, 0}, {300.0f, 0.0f});
  // The finger is still down, so a copy counted as a real motion would add 300 * 0.0105 = 3.15
  // rad. It is reported as used all the same, so that nothing else reacts to it.
  copy.emulated = true;
  EXPECT_TRUE(fighter->handle_input(copy));
  EXPECT_NEAR(fighter->get_yaw_target() - before, -50.0f * kPixel, 1e-5f);
  EXPECT_FALSE(fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Right, true)));
  EXPECT_FALSE(fighter->handle_input(eng::InputEventKey(eng::Key::A)));

  // The drawn yaw trails its target. The finger has not been lifted, so neither a fling nor the
  // idle return moves the target during this second.
  world.run(1.0);
  EXPECT_NEAR(fighter->get_yaw(), fighter->get_yaw_target(), 1e-3f) << "the turn follows";
  const auto* turntable = fighter->get_node_as<eng::Node3D>("Turntable");
  // The yaw is kept unwrapped and may exceed a full turn, while the angle read back from a basis
  // cannot, so the yaw is wrapped before comparing.
  EXPECT_NEAR(eng::get_euler(turntable->get_basis()).y, eng::wrap_angle(fighter->get_yaw()), 1e-4f);
}

TEST_F(LobbyFighterNode, AFlingSpinsAtTwelveAtMostAndDecaysAtItsDamping) {
  show();
  EXPECT_TRUE(fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, true)));
  // At 60 steps a second, 20 rad/s is 0.333 rad or about 31.7 pixels a frame. That is well above
  // the cap of 12, so the release has to clamp it.
  const float pixels_per_frame = 20.0f / 60.0f / kPixel;  // 20 rad/s
  for (int i = 0; i < 40; ++i) {
    fighter->handle_input(eng::InputEventMouseMotion({0, 0}, {pixels_per_frame, 0.0f}));
    world.step();
  }
  fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, false));
  EXPECT_FLOAT_EQ(fighter->get_spin(), 12.0f);
  world.run(1.0);
  // The spin falls exponentially at 2.2 per second, so after one second 12 * exp(-2.2), about 1.33
  // rad/s, is left.
  EXPECT_NEAR(fighter->get_spin(), 12.0f * std::exp(-2.2f), 0.01f);
}

TEST_F(LobbyFighterNode, SixSecondsAfterSeveralTurnsItTurnsBackTheShortWay) {
  show();
  fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, true));
  // Three and a bit turns, slowly, so that no fling follows.
  const float pixels = (3.0f * static_cast<float>(eng::TAU) + 2.0f) / kPixel;
  for (int i = 0; i < 100; ++i) {
    fighter->handle_input(eng::InputEventMouseMotion({0, 0}, {pixels / 100.0f, 0.0f}));
    world.step();
  }
  // The drag covers about 0.21 rad a frame, or 12.5 rad/s, so this second of stillness is needed
  // for the measured speed to die away before the release. A fling would carry the target on and
  // break the check after 5.9 s.
  for (int i = 0; i < 60; ++i) world.step();  // held still
  fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, false));
  // About 0.45 + 20.85 = 21.30 rad: the yaw counts whole turns and is not wrapped during the drag.
  const float released = fighter->get_yaw_target();
  world.run(5.9);
  EXPECT_NEAR(fighter->get_yaw_target(), released, 1e-3f) << "waits six seconds";
  world.run(10.0);
  // The nearest angle equal to the resting one is 0.45 + 3 * TAU, about 19.30, which is 2 rad back
  // from 21.30. Going to a plain 0.45 would spin the figure three times, and the last two checks
  // rule that out.
  const float home = fighter->get_yaw_target();
  EXPECT_NEAR(eng::wrap_angle(home - 0.45f), 0.0f, 1e-3f) << "at its resting angle";
  EXPECT_LT(std::abs(home - released), static_cast<float>(eng::PI)) << "the short way";
  EXPECT_GT(home, 3.0f * static_cast<float>(eng::TAU)) << "no whole turns unwound";
}

TEST_F(LobbyFighterNode, ASecondFingerDoesNothingAndACancelledTouchStopsTheTurnAtOnce) {
  show();
  fighter->handle_input(eng::InputEventScreenTouch(0, true, {10, 10}));
  // The event is reported as used although it starts nothing; the drag stays with finger 0.
  EXPECT_TRUE(fighter->handle_input(eng::InputEventScreenTouch(1, true, {90, 10})));
  const float before = fighter->get_yaw_target();
  EXPECT_TRUE(fighter->handle_input(eng::InputEventScreenDrag(1, {190, 10}, {100.0f, 0.0f})));
  EXPECT_FLOAT_EQ(fighter->get_yaw_target(), before) << "the second finger does not turn";
  EXPECT_TRUE(fighter->handle_input(eng::InputEventScreenTouch(1, false, {190, 10})));
  EXPECT_TRUE(fighter->is_dragging()) << "lifting it does not end the drag";

  // 60 pixels a frame are 0.63 rad, or about 38 rad/s, so an ordinary release here would fling at
  // the cap. This makes the zero spin after the cancel meaningful.
  for (int i = 0; i < 20; ++i) {
    fighter->handle_input(eng::InputEventScreenDrag(0, {10, 10}, {60.0f, 0.0f}));
    world.step();
  }
  eng::InputEventScreenTouch cancel(0, false, {10, 10});
  cancel.canceled = true;
  fighter->handle_input(cancel);
  EXPECT_FALSE(fighter->is_dragging());
  EXPECT_FLOAT_EQ(fighter->get_spin(), 0.0f) << "no fling";
  // The first second lets the drawn yaw catch up with its target; the next must not move it. Both
  // end long before the six seconds after which the idle return begins.
  world.run(1.0);
  const float rest = fighter->get_yaw();
  world.run(1.0);
  EXPECT_NEAR(fighter->get_yaw(), rest, 1e-3f);
}

TEST_F(LobbyFighterNode, HiddenItTakesNoInputAndHidingCancelsTheDrag) {
  // SetUp() leaves the fighter hidden, so this press is refused before anything has been shown.
  EXPECT_FALSE(fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, true)));
  show();
  fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, true));
  ASSERT_TRUE(fighter->is_dragging());
  // The drag ends within the call itself, with no step in between, so the motion that follows
  // cannot turn a figure that is fading out.
  fighter->set_shown(false);
  EXPECT_FALSE(fighter->is_dragging());
  EXPECT_FALSE(fighter->handle_input(eng::InputEventMouseMotion({0, 0}, {10.0f, 0.0f})));
}

// ---- place

struct FacingCase {
  // World positions of the two nodes; front is the unit direction expected from them, with the
  // height difference ignored.
  Vector3 spot;
  Vector3 view;
  Vector3 front;  // the figure's +z
};

class LobbyFighterFacing : public LobbyFighterNode,
                           public testing::WithParamInterface<FacingCase> {};

TEST_P(LobbyFighterFacing, ItStandsOnTheSpotFacingTheView) {
  const FacingCase c = GetParam();
  auto* spot = world.add(std::make_unique<eng::Node3D>("Spot"));
  spot->set_position(c.spot);
  auto* view = world.add(std::make_unique<eng::Node3D>("View"));
  view->set_position(c.view);
  // With the snap on, a later physics tick would move the figure to the ground; off, its origin
  // has to stay exactly on the spot.
  fighter->snap_to_ground = false;
  fighter->place_at(spot, view);
  const Transform3D at = fighter->get_global_transform();
  EXPECT_LT(glm::length(at.origin - c.spot), 1e-5f);
  // The resting yaw of 0.45 is applied on the Turntable below the root, so the root's own z axis
  // points straight at the view.
  EXPECT_LT(glm::length(at.basis[2] - c.front), 1e-5f);
  EXPECT_LT(glm::length(at.basis[1] - eng::VECTOR3_UP), 1e-5f) << "upright";
  EXPECT_FLOAT_EQ(fighter->get_yaw(), 0.45f);
}

// In the second case the view is at (5, 4, 0) from the spot; without the height that leaves (1, 0,
// 0). In the last two cases nothing horizontal is left to normalize, so a fixed direction has to
// step in.
INSTANTIATE_TEST_SUITE_P(
    Views, LobbyFighterFacing,
    testing::Values(FacingCase{{0, 0, 0}, {0, 1.6f, 5}, {0, 0, 1}},
                    FacingCase{{1, 0, 1}, {6, 4, 1}, {1, 0, 0}},
                    FacingCase{{0, 0, 0}, {-3, 1.6f, -3}, glm::normalize(Vector3(-1, 0, -1))},
                    // A view right above the spot, or at it: +z.
                    FacingCase{{2, 0, 2}, {2, 5, 2}, {0, 0, 1}},
                    FacingCase{{2, 1, 2}, {2, 1, 2}, {0, 0, 1}}));

TEST_F(LobbyFighterNode, ASpotWithoutAViewUsesItsOwnFacingAndPlacingResetsTheTurn) {
  auto* spot = world.add(std::make_unique<eng::Node3D>("Spot"));
  spot->set_rotation({0.0f, static_cast<float>(eng::PI) / 2.0f, 0.0f});  // its z along +x
  show();
  // The 200 pixels bring the target to 0.45 + 2.1 = 2.55 rad, so the reset by place_at() has
  // something to undo.
  fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, true));
  fighter->handle_input(eng::InputEventMouseMotion({0, 0}, {200.0f, 0.0f}));
  fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, false));
  fighter->place_at(spot, nullptr);
  EXPECT_LT(glm::length(fighter->get_global_basis()[2] - Vector3(1, 0, 0)), 1e-5f);
  EXPECT_FLOAT_EQ(fighter->get_yaw_target(), 0.45f);
  EXPECT_FLOAT_EQ(fighter->get_spin(), 0.0f);
  const Transform3D before = fighter->get_global_transform();
  // Without a spot the call has to leave the transform exactly as it was, hence the comparison
  // without a tolerance.
  fighter->place_at(nullptr, nullptr);
  EXPECT_EQ(fighter->get_global_transform(), before) << "no spot, nothing";
}

TEST_F(LobbyFighterNode, TheGroundSnapLandsAtTheNextPhysicsTick) {
  auto* spot = world.add(std::make_unique<eng::Node3D>("Spot"));
  spot->set_position({1.0f, 0.7f, 2.0f});  // 0.7 m above the floor
  // place_at() sets the spot's own height at once and leaves the search for the ground to the
  // physics tick, so the figure stands at 0.7 until the step below.
  fighter->place_at(spot, nullptr);
  EXPECT_NEAR(fighter->get_global_position().y, 0.7f, 1e-5f) << "not before the tick";
  world.step();
  EXPECT_NEAR(fighter->get_global_position().y, 0.0f, 1e-3f);
  EXPECT_NEAR(fighter->get_global_position().x, 1.0f, 1e-5f);
  // Physics processing is on only while a snap is pending, and each place_at() with the snap
  // enabled asks for one again.
  EXPECT_FALSE(fighter->is_physics_processing()) << "once";

  // The search runs from 1.4 + 1.5 = 2.9 down to 1.4 - 3 = -1.6, so the floor at 0 lies inside it.
  spot->set_position({1.0f, 1.4f, 2.0f});  // 1.5 m up and 3 m down are searched
  fighter->place_at(spot, nullptr);
  world.step();
  EXPECT_NEAR(fighter->get_global_position().y, 0.0f, 1e-3f);
  // The ledge's top at 2.6 is below the start of the search at 2.9 and above the floor, so it is
  // met first and the figure is lifted onto it.
  auto* ledge = world.add_box({1.0f, 2.5f, 2.0f}, {1.0f, 0.2f, 1.0f});  // top 2.6: 1.2 m above
  fighter->place_at(spot, nullptr);
  world.step();
  EXPECT_NEAR(fighter->get_global_position().y, 2.6f, 1e-3f) << "the first surface from above";
  // Removed so that the cases below meet only the floor.
  ledge->free();
  // The floor reaches 10 m from the origin, so at x = 40 the search finds nothing and the figure
  // keeps the height of its spot.
  spot->set_position({40.0f, 0.7f, 0.0f});  // nothing below
  fighter->place_at(spot, nullptr);
  world.step();
  EXPECT_NEAR(fighter->get_global_position().y, 0.7f, 1e-5f);
  fighter->snap_to_ground = false;
  spot->set_position({1.0f, 0.7f, 2.0f});
  fighter->place_at(spot, nullptr);
  world.step();
  EXPECT_NEAR(fighter->get_global_position().y, 0.7f, 1e-5f);
}

// ---- showing, lights and layers

TEST_F(LobbyFighterNode, TheFadeScalesLightsAndTransparencyAndThenStopsAllProcessing) {
  fighter->setup(loadout.list());
  fighter->show_loadout(0, nullptr);
  auto* key = fighter->get_node_as<eng::Light3D>("KeyLight");
  auto* rim = fighter->get_node_as<eng::Light3D>("RimLightLeft");
  auto* glow = fighter->get_node_as<eng::GeometryInstance3D>("Glow");
  // The energies the scene gives these lights; the fade multiplies them by the presence and has to
  // return to exactly these values.
  const float key_energy = 2.2f, rim_energy = 5.0f;
  EXPECT_FALSE(fighter->is_visible()) << "hidden at start";
  EXPECT_FALSE(fighter->is_processing());
  EXPECT_FLOAT_EQ(key->light_energy, 0.0f);

  fighter->set_shown(true);
  EXPECT_TRUE(fighter->is_visible());
  EXPECT_TRUE(fighter->is_processing());
  world.run(14.0 / 60.0);
  // 14 frames are 0.233 s, so the share is 0.519 and the eased presence about 0.529. The key light
  // is then at about 1.16 and the transparency at 0.471.
  const float share = 14.0f / 60.0f / 0.45f;  // of show_time, eased sine in and out
  EXPECT_NEAR(fighter->get_presence(), 0.5f - 0.5f * std::cos(share * static_cast<float>(eng::PI)),
              1e-4f);
  EXPECT_NEAR(key->light_energy, key_energy * fighter->get_presence(), 1e-5f);
  EXPECT_NEAR(rim->light_energy, rim_energy * fighter->get_presence(), 1e-5f);
  EXPECT_NEAR(glow->transparency, 1.0f - fighter->get_presence(), 1e-5f);
  for (const auto& mesh : fighter->get_body_meshes())
    EXPECT_NEAR(mesh->transparency, 1.0f - fighter->get_presence(), 1e-5f);
  // The shown gun must fade along with the body, or it would hang in the air beside a half
  // transparent figure.
  for (auto* gun : fighter->get_holder(0)->find_children_of_type<eng::GeometryInstance3D>())
    EXPECT_NEAR(gun->transparency, 1.0f - fighter->get_presence(), 1e-5f);
  // Together with the first 14 frames this makes 0.53 s, past the 0.45 s fade, so the presence has
  // to stop at exactly 1.
  world.run(0.3);
  EXPECT_FLOAT_EQ(fighter->get_presence(), 1.0f);
  EXPECT_FLOAT_EQ(key->light_energy, key_energy);

  fighter->set_shown(false);
  // Hiding takes time as well: at 0.15 s the node must still be drawn, and by 0.35 s it must be
  // gone and idle.
  world.run(0.15);
  EXPECT_TRUE(fighter->is_visible()) << "still fading";
  world.run(0.2);
  EXPECT_FALSE(fighter->is_visible());
  EXPECT_FALSE(fighter->is_processing());
  EXPECT_EQ(fighter->get_model()->get_effective_process_mode(), eng::Node::ProcessMode::DISABLED)
      << "clip and pose stand still";
  EXPECT_FLOAT_EQ(key->light_energy, 0.0f);
  // The pose pass no longer runs: the bones keep their last drawn pose.
  const Vector3 hand = bone_in_model("RightHand");
  world.run(1.0);
  EXPECT_EQ(bone_in_model("RightHand"), hand);
}

TEST_F(LobbyFighterNode, RimLightsLightOnlyTheDisplayLayerThatTheFigureAndItsGunsDrawOn) {
  fighter->setup(loadout.list());
  const std::uint32_t display = eng::render_layer_bit(5);
  // The figure draws on the ordinary layer 1 and on the display layer, so both the arena's lights
  // and the rim lights reach it. The rim lights' mask has only the display bit, which keeps them
  // off the surroundings.
  EXPECT_EQ(fighter->get_layer_mask(), 1u | display);
  for (const auto& rim : fighter->rim_lights) {
    ASSERT_TRUE(rim);
    EXPECT_EQ(rim->light_cull_mask, display);
  }
  // Without this, an empty mesh list would let the loop below pass without checking anything.
  ASSERT_FALSE(fighter->get_body_meshes().empty());
  for (const auto& mesh : fighter->get_body_meshes()) EXPECT_EQ(mesh->layers, 1u | display);
  for (int gun = 0; gun < 3; ++gun)
    for (auto* g : fighter->get_holder(gun)->find_children_of_type<eng::GeometryInstance3D>())
      EXPECT_EQ(g->layers, 1u | display) << gun;
  EXPECT_EQ(fighter->get_node_as<eng::GeometryInstance3D>("Glow")->layers, 1u)
      << "the glow is part of the arena's picture";
}

TEST_F(LobbyFighterNode, ShadowsFollowTheSettingOnlyForLightsThatCastThem) {
  auto* key = fighter->get_node_as<eng::Light3D>("KeyLight");
  auto* rim = fighter->get_node_as<eng::Light3D>("RimLightLeft");
  // These two record the starting state the test depends on: one light that casts shadows and one
  // that does not.
  ASSERT_TRUE(key->shadow_enabled);
  ASSERT_FALSE(rim->shadow_enabled);
  fighter->set_shadows_enabled(false);
  EXPECT_FALSE(key->shadow_enabled);
  // Turning the setting back on must restore only the lights that had shadows to begin with, and
  // not switch them on everywhere.
  fighter->set_shadows_enabled(true);
  EXPECT_TRUE(key->shadow_enabled);
  EXPECT_FALSE(rim->shadow_enabled);
}

// ---- looks

TEST_F(LobbyFighterNode, ALockedOrUnknownSavedChoiceShowsTheFallbackWhileTheProfileKeepsIt) {
  // The override has to be in place before file_path() is asked for, so that the profile is
  // written and read through the fake OS. It ends with the test.
  eng::FakeOS os;
  eng::OSOverride use_os(os);
  {
    std::ofstream(PlayerProfile::file_path())
        << "[progress]\nxp=120\n[loadout]\noutfit=\"phantom\"\n"
           "[skins]\nrifle=\"gold_standard\"\npistol=\"chrome\"\n";
  }
  PlayerProfile profile;
  profile.load_from_disk();
  fighter->setup(loadout.list());
  // FighterOutfits::current() and WeaponSkins::current() decide what may be worn, and the fighter
  // simply shows what it is given. That is why the fallback appears here without the fighter
  // knowing the profile.
  fighter->set_outfit(FighterOutfits::current(&profile));
  fighter->show_loadout(0, WeaponSkins::current(&profile, "rifle"));
  EXPECT_EQ(fighter->get_outfit()->id, "field");
  const auto* body = fighter->get_body_meshes().front().get();
  const auto* look = dynamic_cast<eng::ShaderMaterial*>(body->get_active_material(0).get());
  ASSERT_TRUE(look);
  EXPECT_EQ(look->resource_name, "jumpsuit — Полевая форма");
  for (auto* mesh : fighter->get_holder(0)->find_children_of_type<eng::MeshInstance3D>())
    for (int s = 0; s < mesh->get_surface_override_material_count(); ++s)
      EXPECT_FALSE(dynamic_cast<eng::ShaderMaterial*>(mesh->get_active_material(s).get()))
          << "the rifle shows its factory look";
  fighter->show_loadout(1, WeaponSkins::current(&profile, "pistol"));
  // Falling back is for display only: the saved ids have to survive unchanged, even the ones that
  // were not shown.
  EXPECT_EQ(profile.outfit_id, "phantom");
  EXPECT_EQ(profile.get_weapon_skin("rifle"), "gold_standard");
  EXPECT_EQ(profile.get_weapon_skin("pistol"), "chrome");

  // An open choice is worn.
  fighter->set_outfit(FighterOutfits::get_outfit("field"));
  fighter->show_loadout(0, WeaponSkins::get_skin("gold_standard"));
  bool gold = false;
  for (auto* mesh : fighter->get_holder(0)->find_children_of_type<eng::MeshInstance3D>())
    for (int s = 0; s < mesh->get_surface_override_material_count(); ++s)
      gold |= dynamic_cast<eng::ShaderMaterial*>(mesh->get_active_material(s).get()) != nullptr;
  EXPECT_TRUE(gold);
}

// ---- models

TEST(LobbyFighterModels, WithoutAModelGunsGetEmptyHoldersAndTheRestStillWorks) {
  LobbyWorld world;
  // Built by hand and not from the scene, so model_scene stays unset. The Turntable is added
  // because the fighter turns that child.
  auto fighter = std::make_unique<LobbyFighter>();
  fighter->add_child(std::make_unique<eng::Node3D>("Turntable"));
  auto* f = world.add(std::move(fighter));
  world.step();
  LobbyLoadout loadout;
  f->setup(loadout.list());
  for (int slot = 0; slot < 4; ++slot) {
    // With no model to pose them in, the holders go under the fighter itself, like the grenade's,
    // and carry neither a display model nor a hold.
    EXPECT_EQ(f->get_holder(slot)->get_parent(), f);
    EXPECT_EQ(f->get_holder(slot)->get_child_count(), 0);
    EXPECT_FALSE(f->get_hold(slot));
  }
  // None of these calls may depend on the model, the pose or the body meshes being there; the run
  // then covers frames with all of them absent.
  f->show_loadout(0, nullptr);
  f->set_outfit(FighterOutfits::get_outfit("urban"));
  f->set_look_target(f);
  f->set_shown(true);
  world.run(0.5);
  EXPECT_TRUE(f->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, true)));
  EXPECT_EQ(f->get_model(), nullptr);
}

TEST(LobbyFighterModels, AModelWithoutSkeletonIsShownUnposedWithAWarning) {
  LobbyWorld world;
  auto mesh = std::make_unique<eng::MeshInstance3D>("Statue");
  // A plain box 1.8 m tall: something to draw, but no bones for a pose to move.
  mesh->set_mesh(eng::make_mesh(eng::box_arrays({0.5f, 1.8f, 0.3f})));
  auto root = std::make_unique<eng::Node3D>("Statue");
  root->add_child(std::move(mesh));
  auto fighter = std::make_unique<LobbyFighter>();
  fighter->model_scene = eng::pack_scene(std::move(root));
  fighter->add_child(std::make_unique<eng::Node3D>("Turntable"));
  // The capture has to start before the fighter enters the world, as the warning is logged while
  // its model is being set up.
  eng::LogCapture logs;
  auto* f = world.add(std::move(fighter));
  world.step();
  EXPECT_TRUE(logs.contains(eng::LogLevel::WARNING, "LobbyFighter: в модели нет скелета."));
  ASSERT_NE(f->get_model(), nullptr);
  // The model's root was called "Statue"; the fighter renames it, so the name does not depend on
  // which scene is used.
  EXPECT_EQ(f->get_model()->get_name(), "Model");
  EXPECT_EQ(f->get_pose(), nullptr);
  LobbyLoadout loadout;
  f->setup(loadout.list());
  f->show_loadout(0, nullptr);
  EXPECT_EQ(f->get_holder(0)->get_parent(), f->get_model()) << "shown, but nothing places it";
}

TEST(LobbyFighterModels, AnIdleClipLoopsUnderThePose) {
  LobbyWorld world;
  eng::SceneRegistry& scenes = eng::SceneRegistry::global();
  // The registry is shared by the whole process and another test may have registered the robot
  // already, so it is looked up first and registered only when absent.
  eng::Ref<eng::PackedScene> robot = scenes.get("models/robot.glb");
  if (!robot) robot = eng::register_model_scene(scenes, "models/robot.glb");
  auto fighter = std::make_unique<LobbyFighter>();
  fighter->model_scene = robot;
  fighter->add_child(std::make_unique<eng::Node3D>("Turntable"));
  eng::LogCapture logs;  // the robot's bones are not a fighter's: the pose says so
  auto* f = world.add(std::move(fighter));
  world.step();
  auto* player = f->get_model()->find_child_of_type<eng::AnimationPlayer>();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->get_current_animation(), "Idle");
  // The loop mode is checked on the clip itself, since a clip played once would stop and leave the
  // figure frozen under the pose.
  EXPECT_EQ(player->get_animation("Idle")->get_loop_mode(), eng::Animation::LoopMode::LINEAR);
  ASSERT_NE(f->get_pose(), nullptr);
  // With a clip playing, the pose has to build on the bones the clip has set and not on its own
  // base pose.
  EXPECT_FALSE(f->get_pose()->use_base_pose);
}

}  // namespace
