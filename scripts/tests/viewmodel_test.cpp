/*
 * Checks the transform a Viewmodel gives itself against closed-form values of its breath, bob,
 * slide tilt, turn sway, holster travel and aim, and the materials it prepares for its meshes. A
 * test first calls bare() or with_player(), which set the shared camera and vm pointers, then lets
 * the world run and reads the node's local transform. The breath is a function of elapsed time, so
 * the number of frames run before a reading is part of the expected value.
 */
#include "scripts/viewmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/test_weapon.h"

namespace {

using eng::Key;
using eng::Vector3;

constexpr double DEG = eng::PI / 180.0;

// A view model under a camera, with or without the player around it.
class ViewmodelTest : public ::testing::Test {
 protected:
  // The world's scene owns the nodes; camera and vm only point into it. Both are null until bare()
  // or with_player() has run, and a second with_player() points them at the new player's nodes.
  PlayerWorld world;
  eng::Camera3D* camera = nullptr;
  Viewmodel* vm = nullptr;

  // A bare camera (no player) placed somewhere in the world.
  void bare() {
    camera = world.scene->add_child(std::make_unique<eng::Camera3D>("Camera"));
    // Off the origin, pitched and turned: the expected numbers are all in the camera's own space
    // and must not depend on where it stands.
    camera->set_global_transform(
        eng::Transform3D(eng::basis_from_euler({0.2f, 1.0f, 0.0f}), Vector3(3, 1.7f, -2)));
    vm = camera->add_child(std::make_unique<Viewmodel>());
  }
  // The player scene's own view model.
  Player* with_player(const Vector3& at = {-3, 0, 8}) {
    Player* p = world.spawn(
        at, 0.0f, [](Player& q) { q.weapons->add_child(std::make_unique<TestWeapon>("Rifle")); });
    camera = p->get_camera();
    vm = camera->get_node_as<Viewmodel>("ViewModel");
    return p;
  }
  // The motion of this frame: the node's transform with the rest (the identity) and, at
  // full aim without a sight, the centred rest taken out.
  eng::Vector3 angles() const { return eng::get_euler(vm->get_transform().basis); }
  // Must agree with the 60 frames a second the world runs at: 180 frames give 3.0 s, a breath
  // phase of 3.0 * 0.22 = 0.66 of a turn.
  double time_of(int frames) const { return frames / 60.0; }
};

// ---- the weights of each motion

struct WeightCase {
  const char* name;
  bool walking;
  bool aimed;
};

void PrintTo(const WeightCase& c, std::ostream* os) { *os << c.name; }

class MotionWeightTest : public ViewmodelTest, public ::testing::WithParamInterface<WeightCase> {};

// The breath's phase follows from the time, but the bob's is read back from the measured roll and
// then used to predict the sideways and downward motion, so the test needs no knowledge of the
// distance walked.
TEST_P(MotionWeightTest, BreathAndBobAreWeighedByWalkingAndAiming) {
  const WeightCase& c = GetParam();
  if (c.walking) {
    with_player();
    world.hold(Key::W);
    // The slots push the aim every frame; aiming halves the walking speed.
    if (c.aimed) world.button(eng::MouseButton::Right, true);
  } else {
    bare();
    // One call is enough here: no player pushes another aim, so the amount stays at 1 for the
    // whole run. With no sight and an identity target, the expected position holds no aim offset.
    if (c.aimed) vm->set_aim(1.0f, nullptr, eng::Transform3D());
  }
  const int frames = 180;  // long enough for the walk and its weight to be full
  world.run(time_of(frames));
  // Still gives breath 1 and bob 0, Walking 0.3 and 1, StillAimed 0.25 and 0. WalkingAimed has
  // move 0.5 and calm 0.25, so breath (1 - 0.35) * 0.25 = 0.1625 and bob 0.125.
  const float calm = c.aimed ? 0.25f : 1.0f;
  const float move = c.walking ? (c.aimed ? 0.5f : 1.0f) : 0.0f;
  const float breath = (1.0f - 0.7f * move) * calm;
  const double b = time_of(frames) * eng::TAU * 0.22;
  const Vector3 p = vm->get_transform().origin;
  const Vector3 a = angles();
  // Zero when standing, which would make the phase 0 / 0; the roll is checked to be zero instead.
  const double bob = move * calm;
  // The bob's phase shows in its roll (nothing else rolls here).
  const double sin_phi = bob > 0.0 ? a.z / (0.9 * DEG * bob) : 0.0;
  if (!c.walking) {
    EXPECT_NEAR(a.z, 0.0f, 1e-6f);
  }
  // The roll gives only the sine, and that suffices: (1 - cos 2phi) / 2 is the sine squared, so
  // the bob only ever lowers the hands, by 9 mm at full weight when the sine is 1 or -1.
  const double cos_2phi = 1.0 - 2.0 * sin_phi * sin_phi;
  // The sideways breath runs at half the rate of the vertical one, and the tilt below lags by 0.6
  // rad.
  EXPECT_NEAR(p.x, std::sin(b / 2) * 0.0012 * breath + sin_phi * 0.011 * bob, 2e-6);
  EXPECT_NEAR(p.y, std::sin(b) * 0.0035 * breath - (1.0 - cos_2phi) / 2.0 * 0.009 * bob, 2e-6);
  EXPECT_NEAR(a.x, std::sin(b - 0.6) * 0.35 * DEG * breath, 1e-6);
  EXPECT_NEAR(p.z, 0.0f, 1e-6f);
  if (c.walking) {
    // With a sine near zero the position checks above would see little but breath and pass without
    // a bob.
    EXPECT_GT(std::abs(sin_phi), 0.05) << "the bob is there";
  }
}

// The case name becomes the test's suffix, so it must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, MotionWeightTest,
                         ::testing::Values(WeightCase{"Still", false, false},
                                           WeightCase{"Walking", true, false},
                                           WeightCase{"StillAimed", false, true},
                                           WeightCase{"WalkingAimed", true, true}),
                         [](const ::testing::TestParamInfo<WeightCase>& info) {
                           return info.param.name;
                         });

TEST_F(ViewmodelTest, TheSlideTiltRollsTheHandsAndAimingKeepsAThirdOfIt) {
  for (const bool aimed : {false, true}) {
    Player* p = with_player(aimed ? Vector3(3, 0, 8) : Vector3(-3, 0, 8));
    world.hold(Key::W);
    world.run(0.6);
    world.tap(Key::C);
    world.run(0.05);
    if (aimed) world.button(eng::MouseButton::Right, true);
    world.run(0.25);
    // The tilt is only comparable once the slide is fully blended in and the aim has reached its
    // end. Then 14 degrees are expected from the hip and 0.3 * 14 = 4.2 when aimed.
    ASSERT_TRUE(p->is_sliding());
    ASSERT_EQ(p->get_slide_amount(), 1.0f);
    ASSERT_EQ(vm->get_aim_amount(), aimed ? 1.0f : 0.0f);
    EXPECT_NEAR(angles().z, (aimed ? 0.3 : 1.0) * 14.0 * DEG, 2e-3) << aimed;
    p->queue_free();
    // Input is let go and time passes before the next pass, so that the second player doesn't
    // start with the keys of the first.
    world.release(Key::W);
    world.button(eng::MouseButton::Right, false);
    world.run(0.8);
  }
}

// ---- turning

TEST_F(ViewmodelTest, TurningSwaysTheHandsButASnapDoesNot) {
  bare();
  for (const float turn : {0.5f, 1.5f}) {
    world.run(0.5);
    // Half a radian in one frame must sway the hands; 1.5 is over the one-radian limit and must
    // leave no trace.
    camera->rotate_y(turn);  // in one frame
    world.step();
    const float yaw = angles().y;
    if (turn < 1.0f) {
      EXPECT_LT(yaw, -1.0 * DEG) << "a quick turn left tips the hands right";
    } else {
      EXPECT_NEAR(yaw, 0.0f, 1e-6f) << "more than a radian is a snap, not a turn";
    }
    // The snap case allows only 1e-6 rad, so what is left of the first sway has to die out before
    // it.
    world.run(2.0);  // the sway settles
  }
}

// ---- raise and holster

TEST_F(ViewmodelTest, HolsterTravelsAtTheGivenSpeedAndThePoseFollowsItsSquare) {
  bare();
  world.step();
  // Breath alone moves the hands by up to 3.5 mm, far more than the 1e-5 tolerances below.
  vm->breath_amount = eng::Vector2(0.0f);
  vm->breath_tilt_degrees = 0.0f;
  vm->lower_weapon(0.22);
  world.run(0.1);  // six frames
  // The holster amount is linear in time: 0.1 / 0.22 = 0.4545. The pose uses its square, 0.2066,
  // which gives about 5 cm down and 2.5 degrees of roll.
  const float h = 0.1f / 0.22f;
  EXPECT_NEAR(vm->get_holster(), h, 1e-4f);
  EXPECT_NEAR(vm->get_transform().origin.y, -0.24f * h * h, 1e-5f);
  EXPECT_NEAR(vm->get_transform().origin.x, 0.03f * h * h, 1e-5f);
  EXPECT_NEAR(angles().z, 12.0 * DEG * h * h, 1e-5);
  world.run(0.1);
  EXPECT_LT(vm->get_holster(), 1.0f);
  // 0.25 s in all, past the 0.22 s travel, so the amount has to stop at exactly 1.
  world.run(0.05);
  EXPECT_FLOAT_EQ(vm->get_holster(), 1.0f) << "down in 0.22 s";
  vm->raise_weapon(0.3);
  world.run(0.15);
  EXPECT_NEAR(vm->get_holster(), 0.5f, 1e-4f);
  world.run(0.15);
  EXPECT_FLOAT_EQ(vm->get_holster(), 0.0f);
  EXPECT_NEAR(vm->get_transform().origin.y, 0.0f, 1e-6f);

  // A motion apart from the holster amount, which is already 0. It starts 0.22 m low and eases by
  // the cube of the time left: one frame is 1/36 of 0.6 s, leaving 0.919 of the drop, about 0.202
  // m.
  vm->play_raise();
  world.step();
  EXPECT_NEAR(vm->get_transform().origin.y, -0.22 * std::pow(1.0 - 1.0 / 36.0, 3.0), 1e-5);
  world.run(0.6);
  EXPECT_NEAR(vm->get_transform().origin.y, 0.0f, 1e-6f);
}

TEST_F(ViewmodelTest, AFrameWithoutTimeChangesNothing) {
  bare();
  world.run(0.3);
  // The holster is under way, so a change made per call instead of per second would show in the
  // empty frame.
  vm->lower_weapon(0.22);
  world.step();
  const eng::Transform3D before = vm->get_transform();
  const float holster = vm->get_holster();
  // The comparisons after it are exact. A rate divided by the zero time could turn into NaN, which
  // equals nothing, itself included, and would fail them.
  world.step(0.0);
  EXPECT_EQ(vm->get_transform(), before);
  EXPECT_EQ(vm->get_holster(), holster);
}

TEST_F(ViewmodelTest, ANoSpeedPlayerMakesNoBobAndNoNaN) {
  Player* p = with_player();
  world.run(0.2);
  ASSERT_EQ(p->velocity, Vector3(0.0f));
  // Speed over full speed is now 0 / 0, and a NaN from it would spread into the transform.
  p->move_speed = 0.0f;  // standing on the floor: no speed of no full speed
  world.run(0.5);
  const eng::Transform3D t = vm->get_transform();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(t.origin[i]));
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(t.basis[i][j]));
  }
}

// ---- aiming

TEST_F(ViewmodelTest, FullAimPutsAScaledNestedSightOnTheAimTarget) {
  bare();
  vm->breath_amount = eng::Vector2(0.0f);
  vm->breath_tilt_degrees = 0.0f;
  auto* view = vm->add_child(std::make_unique<eng::Node3D>("View"));
  // Scales of 0.5 and 1.7 multiply to 0.85 along the chain, so the aim must undo scaled offsets as
  // well as the rotations of both nodes.
  view->set_transform(eng::Transform3D(eng::basis_from_euler({0.1f, -0.2f, 0.05f}) * 0.5f,
                                       Vector3(0.2f, -0.15f, -0.3f)));
  auto* body = view->add_child(std::make_unique<eng::Node3D>("Body"));
  body->set_transform(eng::Transform3D(eng::basis_from_euler({0.0f, 0.3f, 0.0f}) * 1.7f,
                                       Vector3(0.0f, 0.1f, -0.2f)));
  auto* sight = body->add_child(std::make_unique<eng::Node3D>("Sight"));
  sight->set_position({0.01f, 0.08f, 0.05f});
  const eng::Transform3D target(eng::basis_from_axis_angle(eng::VECTOR3_BACK, 0.1f),
                                Vector3(0.0f, 0.0f, -0.5f));
  world.step();
  // Repeated because the sight moves with the view model: a pose computed from its own last result
  // would drift from frame to frame.
  for (int i = 0; i < 3; ++i) {
    vm->set_aim(1.0f, sight, target);
    world.step();
  }
  const eng::Transform3D in_camera =
      camera->get_global_transform().affine_inverse() * sight->get_global_transform();
  EXPECT_LT(glm::distance(in_camera.origin, target.origin), 1e-5f);
  // The sight keeps the chain's 0.85 scale while the target has none, so only the rotations are
  // compared.
  const eng::Basis r = eng::orthonormalized(in_camera.basis);
  EXPECT_TRUE(eng::is_equal_approx(r, target.basis, 1e-4));
  // Half-way: the dip and roll of bringing the sights up.
  vm->set_aim(0.5f, nullptr, target);
  world.step();
  EXPECT_NEAR(vm->get_transform().origin.y, -0.012f, 1e-5f);
  EXPECT_NEAR(angles().z, 5.0 * DEG, 1e-4);
}

// ---- meshes

TEST_F(ViewmodelTest, PreparedMeshesDrawOnTheirLayerWithTheirOwnFieldOfView) {
  bare();
  auto standard = std::make_shared<eng::StandardMaterial3D>();
  auto shader = std::make_shared<eng::ShaderMaterial>();
  auto mesh = std::make_shared<eng::Mesh>();
  // One surface for each kind of material: the standard one must be replaced by a copy, the shader
  // one left in place.
  mesh->add_surface(eng::PrimitiveType::Triangles, eng::box_arrays({1, 1, 1}), standard);
  mesh->add_surface(eng::PrimitiveType::Triangles, eng::box_arrays({1, 1, 1}), shader);
  auto hands = std::make_unique<eng::Node3D>("Hands");
  auto* inner = hands->add_child(std::make_unique<eng::Node3D>("Inner"))
                    ->add_child(std::make_unique<eng::MeshInstance3D>("Glove"));
  inner->set_mesh(mesh);
  vm->add_child(std::move(hands));
  // The glove sits three levels below the node passed in, so the whole subtree has to be walked.
  vm->prepare_meshes(vm);
  EXPECT_EQ(inner->cast_shadow, eng::ShadowCasting::Off);
  // A bit mask: 2 is the second layer alone.
  EXPECT_EQ(inner->layers, 2u);
  const auto* copy =
      dynamic_cast<const eng::StandardMaterial3D*>(inner->get_active_material(0).get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, standard.get()) << "a copy: the shared material stays as it was";
  EXPECT_TRUE(copy->use_fov_override);
  EXPECT_EQ(copy->fov_override, 60.0f);
  EXPECT_TRUE(copy->use_z_clip_scale);
  EXPECT_EQ(copy->z_clip_scale, 0.7f);
  EXPECT_FALSE(standard->use_fov_override);
  EXPECT_EQ(inner->get_active_material(1).get(), shader.get()) << "a shader material is kept";
}

}  // namespace
