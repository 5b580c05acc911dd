// Pictures of the player's full body on tarven drawn by the real renderer (SDL's offscreen
// driver, Mesa's software GL) at 960×540: third person with each gun at the hip and aimed,
// walking and running mid-stride, crouched, sliding and reloading; first person looking down
// and the whole body's shadow; the death through the death camera; and on a plain stage the
// lobby's rifle hold and the first-person arms rig closing its hands on the pistol and the
// shotgun. They are test artifacts, looked at by hand; the tests assert what must hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/arms_ik.h"
#include "scripts/fighter_pose.h"
#include "scripts/lobby_fighter.h"
#include "scripts/player_body.h"
#include "scripts/player_body_pose.h"
#include "scripts/tests/body_fixture.h"

namespace {

using eng::Key;
using eng::Transform3D;
using eng::Vector3;

// Both the offscreen context and the viewports take this size, and the pixel thresholds in the
// tests are fractions of its area, 518400 pixels: "/ 40" means at least 12960 pixels, or 2.5% of
// the picture.
constexpr eng::Vector2i SHOT{960, 540};

// How many pixels two pictures differ in, and the box around them.
struct Box {
  // The box starts inside out, so the first differing pixel sets all four edges through min and
  // max. With no difference it stays inside out, so ask empty() before using the edges.
  int x0 = SHOT.x, y0 = SHOT.y, x1 = -1, y1 = -1;
  int count = 0;
  bool empty() const { return count == 0; }
};

// Walks the size of `a` and reads `b` at the same coordinates, so both pictures must be the same
// size. Alpha plays no part.
Box difference(const eng::Image& a, const eng::Image& b) {
  Box box;
  for (int y = 0; y < a.get_height(); ++y)
    for (int x = 0; x < a.get_width(); ++x) {
      const eng::Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
      // The three channel differences are summed before the test, which lets tiny rendering noise
      // pass. One channel off by 7/255 (0.027) is ignored, while 8/255 (0.031) counts.
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) < 0.03f) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
      ++box.count;
    }
  return box;
}

class BodyPictures : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can use the renderer and
  // body without checking them again. The short run at the end lets the scene settle before the
  // first input.
  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    ASSERT_TRUE(renderer_ && renderer_->is_ready());
    t_ = std::make_unique<TarvenPlayer>();
    auto* environment = t_->world.scene->add_child(std::make_unique<eng::WorldEnvironment>());
    environment->environment = t_->arena->environment;
    t_->arena->set_object_shadows(/*enabled=*/true);
    viewport()->size = SHOT;
    p_ = t_->player;
    body_ = static_cast<PlayerBody*>(p_->player_body.get());
    ASSERT_NE(body_, nullptr);
    p_->set_body_shown(true);
    watcher_ = t_->world.scene->add_child(std::make_unique<eng::Camera3D>("Watcher"));
    watcher_->fov = 50.0f;
    watcher_->auto_current = false;
    world().run(0.2);
  }

  eng::Viewport* viewport() const { return static_cast<eng::Viewport*>(t_->world.tree.get_root()); }
  PlayerWorld& world() { return t_->world; }
  PlayerBodyPose& pose() { return *body_->get_pose(); }

  // Watches the body from `offset` in the player's frame (x right, y up, z behind), at `height`.
  void watch(const Vector3& offset, float look_height = 1.1f) {
    // The player's view gives up the screen before the watcher becomes current; unwatch() hands it
    // back.
    p_->set_view_active(false);
    const float yaw = p_->get_body_yaw();
    const eng::Basis turn = eng::basis_from_axis_angle({0, 1, 0}, yaw);
    const Vector3 feet = p_->get_visual_feet();
    watcher_->set_global_transform(Transform3D()
                                       .translated(feet + turn * offset)
                                       .looking_at(feet + Vector3(0, look_height, 0)));
    watcher_->make_current();
  }
  void unwatch() { p_->set_view_active(true); }

  // Renders the world as it stands, without stepping it, so two calls in a row differ only in what
  // the caller changed between them. An empty name gives a picture for comparison that is not
  // saved.
  eng::Ref<eng::Image> draw(const std::string& file) {
    for (eng::Node3D* node : viewport()->find_children_of_type<eng::Node3D>())
      if (node == watcher_) node->reset_physics_interpolation();
    viewport()->render(*renderer_);
    eng::Ref<eng::Image> image = viewport()->screenshot();
    EXPECT_TRUE(image) << file;
    if (image && !file.empty()) image->save_png(eng::gl::artifact_path(file));
    return image;
  }
  // Pixels the body (model and held copies) covers in what the current camera sees.
  int body_pixels(const eng::Image& with) {
    body_->get_model()->set_visible(false);
    const int n = difference(with, *draw("")).count;
    body_->get_model()->set_visible(true);
    return n;
  }

  // Declaration order matters: the context is made before the renderer that needs it, and members
  // are destroyed in reverse, so the world goes first, then the renderer, then the context.
  eng::gl::OffscreenContext context_{SHOT.x, SHOT.y};
  // Stays null when the context failed, so no GL call is made without one; SetUp() then reports
  // the context's error.
  std::unique_ptr<eng::gl::GlRenderer> renderer_ =
      context_.ok() ? std::make_unique<eng::gl::GlRenderer>() : nullptr;
  std::unique_ptr<TarvenPlayer> t_;
  Player* p_ = nullptr;
  PlayerBody* body_ = nullptr;
  eng::Camera3D* watcher_ = nullptr;
};

TEST_F(BodyPictures, ThirdPersonWithEachGunAtTheHipAndAimed) {
  world().tap(Key::V);
  world().run(0.6);
  ASSERT_FALSE(body_->is_first_person());
  const eng::Ref<eng::Image> back = draw("body_tp_rifle_hip.png");
  EXPECT_GT(body_pixels(*back), SHOT.x * SHOT.y / 40) << "the body fills its part of the view";
  watch({-1.6f, 1.5f, -2.4f});
  draw("body_front_rifle_hip.png");
  unwatch();
  // The button stays down through both aimed pictures, as the aim is held rather than toggled
  // here.
  world().button(eng::MouseButton::Right, true);
  world().run(0.5);
  draw("body_tp_rifle_aimed.png");
  watch({-1.6f, 1.5f, -2.4f});
  draw("body_front_rifle_aimed.png");
  unwatch();
  world().button(eng::MouseButton::Right, false);
  struct Gun {
    Key key;
    const char* file;
  };
  for (const Gun& g :
       {Gun{Key::Num2, "body_front_pistol.png"}, Gun{Key::Num3, "body_front_shotgun.png"}}) {
    world().tap(g.key);
    world().run(1.0);
    watch({-1.4f, 1.4f, -2.0f});
    const eng::Ref<eng::Image> shot = draw(g.file);
    // Measured before unwatch(), because the second picture has to come from the watcher too.
    EXPECT_GT(body_pixels(*shot), SHOT.x * SHOT.y / 30) << g.file;
    unwatch();
  }
}

TEST_F(BodyPictures, WalkingRunningCrouchedSlidingAndReloading) {
  world().tap(Key::V);
  world().run(0.6);
  // Walking: a slow player, seen from its right side mid-stride.
  const float speed = p_->move_speed;
  // Slowing the player gives a walk from the same key that otherwise runs.
  p_->move_speed = 1.6f;
  world().hold(Key::W);
  world().run(1.2);
  // Straight out to the side at hip height, so the stride is seen in profile.
  watch({3.2f, 1.2f, 0.0f}, 0.9f);
  draw("body_walking.png");
  unwatch();
  // W is still held, so the body goes from the walk into the run without stopping.
  p_->move_speed = speed;
  world().run(1.0);
  watch({3.2f, 1.2f, 0.0f}, 0.9f);
  draw("body_running.png");
  unwatch();
  world().release(Key::W);
  world().run(1.0);

  world().hold(Key::C);
  world().run(0.8);
  watch({-2.0f, 1.3f, -2.4f}, 0.7f);
  draw("body_crouched.png");
  unwatch();
  world().release(Key::C);
  world().run(0.8);

  p_->set_spawn(t_->arena->get_player_start());  // open ground ahead
  world().run(0.3);
  world().hold(Key::W);
  // The player needs speed before the crouch key is tapped; this run-up makes the tap start a
  // slide. The wait after the tap is short so that the picture falls within it, which the assert
  // checks.
  world().run(0.6);
  world().tap(Key::C);
  world().run(0.25);
  ASSERT_TRUE(p_->is_sliding());
  watch({3.0f, 1.0f, 0.5f}, 0.5f);
  draw("body_sliding.png");
  unwatch();
  world().release(Key::W);
  world().run(1.5);

  p_->set_spawn(t_->arena->get_player_start());
  world().run(0.3);
  // Setting the flag by hand keeps the reload going for as long as the picture needs; it is
  // cleared again below.
  static_cast<TestWeapon*>(p_->weapons->get_child(0))->is_reloading = true;
  world().run(0.3);
  watch({-1.8f, 1.4f, -1.6f});
  draw("body_reloading.png");
  unwatch();
  static_cast<TestWeapon*>(p_->weapons->get_child(0))->is_reloading = false;
}

TEST_F(BodyPictures, FirstPersonShowsLegsAndTorsoWhileTheWholeBodyCastsItsShadow) {
  // Facing where the sun throws the shadow, looking down.
  const Vector3 light = -t_->arena->get_sun()->get_global_transform().basis[2];
  // A body with yaw a faces (-sin a, 0, -cos a), hence both minus signs. For light travelling
  // along +x, atan2(-1, 0) is -90 degrees, which faces +x.
  p_->set_spawn(Transform3D(eng::basis_from_euler({0.0f, std::atan2(-light.x, -light.z), 0.0f}),
                            p_->get_global_position()));
  world().mouse_motion({0.0f, 380.0f});  // about 55 degrees down, at the shadow ahead
  world().run(1.0);
  ASSERT_TRUE(body_->is_first_person());
  const eng::Ref<eng::Image> ahead = draw("body_fp_shadow.png");
  // The shadow copies throw the whole body's shadow, head and arms included.
  std::vector<eng::MeshInstance3D*> shadows;
  for (eng::MeshInstance3D* m : body_->get_model()->find_children_of_type<eng::MeshInstance3D>())
    if (m->get_name().ends_with("Shadow")) shadows.push_back(m);
  ASSERT_FALSE(shadows.empty());
  // Only the shadow copies are hidden and the world does not step, so the difference between the
  // pictures is what they cast. They are shown again before the next picture.
  for (eng::MeshInstance3D* m : shadows) m->set_visible(false);
  const Box shadow = difference(*ahead, *draw(""));
  for (eng::MeshInstance3D* m : shadows) m->set_visible(true);
  EXPECT_GT(shadow.count, SHOT.x * SHOT.y / 100) << "the shadow copies' shadow";

  world().mouse_motion({0.0f, 2000.0f});  // as far down as the look goes
  world().run(0.5);
  const eng::Ref<eng::Image> down = draw("body_fp_looking_down.png");
  // Legs and torso show, the collapsed head and arms do not: drawn whole, the body covers far
  // more of this view.
  const int first_person = body_pixels(*down);
  EXPECT_GT(first_person, SHOT.x * SHOT.y / 50);
}

TEST_F(BodyPictures, TheDeathThroughTheDeathCamera) {
  world().tap(Key::V);
  world().run(0.6);
  const Vector3 killer = p_->get_global_position() + Vector3(10, 1.45f, 3);
  // The look target is set before the damage, so it is already there when the player dies.
  p_->death_look_at = killer;
  p_->take_damage(1000.0f, killer);
  p_->weapons->lock();
  world().run(0.6);
  const eng::Ref<eng::Image> early = draw("body_death_0_6s.png");
  world().run(0.9);
  const eng::Ref<eng::Image> late = draw("body_death_1_5s.png");
  EXPECT_TRUE(p_->third_person_camera->is_current());
  EXPECT_GT(body_pixels(*late), SHOT.x * SHOT.y / 200);
  // At least 25920 pixels must change between 0.6 and 1.5 seconds, so a death frozen after its
  // first moments fails.
  EXPECT_GT(difference(*early, *late).count, SHOT.x * SHOT.y / 20);
}

// ---- on a plain stage

struct Stage {
  Stage() : tree(std::make_unique<eng::Viewport>()) {
    viewport = static_cast<eng::Viewport*>(tree.get_root());
    viewport->size = SHOT;
    auto environment = eng::make_ref<eng::Environment>();
    auto sky = eng::make_ref<eng::Sky>();
    environment->sky = sky;
    environment->background_mode = eng::Environment::Background::Sky;
    environment->tonemap_mode = eng::Environment::Tonemapper::Filmic;
    environment->ambient_light_source = eng::Environment::AmbientSource::Sky;
    environment->ambient_light_energy = 0.7f;
    viewport->add_child(std::make_unique<eng::WorldEnvironment>())->environment = environment;
    auto* sun = viewport->add_child(std::make_unique<eng::DirectionalLight3D>("Sun"));
    sun->shadow_enabled = true;
    sun->light_energy = 1.6f;
    // Looking from the origin along this vector, the sun shines down and towards -x and -z, so it
    // lights the side of a model that faces a camera at +z.
    sun->set_transform(Transform3D().looking_at(glm::normalize(Vector3(-0.5f, -0.7f, -0.6f))));
    camera = viewport->add_child(std::make_unique<eng::Camera3D>("Camera"));
    camera->make_current();
  }
  eng::Ref<eng::Image> shoot(eng::gl::GlRenderer& renderer, const std::string& file) {
    // One tick runs before the render, so poses and IK are applied to what is drawn and to
    // anything the test measures afterwards.
    tree.step(1.0 / 60.0);
    viewport->render(renderer);
    eng::Ref<eng::Image> image = viewport->screenshot();
    if (image) image->save_png(eng::gl::artifact_path(file));
    return image;
  }
  eng::SceneTree tree;
  eng::Viewport* viewport = nullptr;
  eng::Camera3D* camera = nullptr;
};

TEST(BodyStagePictures, TheLobbysRifleHold) {
  eng::gl::OffscreenContext context(SHOT.x, SHOT.y);
  ASSERT_TRUE(context.ok()) << context.error();
  eng::gl::GlRenderer renderer;
  Stage stage;
  auto* floor = stage.viewport->add_child(std::make_unique<eng::MeshInstance3D>("Floor"));
  floor->set_mesh(eng::make_mesh(eng::box_arrays({8.0f, 0.2f, 8.0f})));
  // The box is 0.2 thick, so lowering its centre by 0.1 puts its top at y = 0, under the fighter's
  // feet.
  floor->set_position({0.0f, -0.1f, 0.0f});
  std::unique_ptr<eng::Node3D> model = body_test::load_model("models/fighter.glb");
  eng::Node3D* fighter = stage.viewport->add_child(std::move(model));
  // Placed by its pose every frame, as the lobby places its fighter: never drawn interpolated.
  fighter->set_physics_interpolation_mode(eng::Node3D::InterpolationMode::OFF);
  auto* skeleton = fighter->find_child_of_type<eng::Skeleton3D>();
  auto pose = std::make_unique<FighterPose>();
  pose->model_root = fighter;
  FighterPose* lobby = skeleton->add_child(std::move(pose));
  auto holder = std::make_unique<eng::Node3D>("Holder");
  auto* fit = holder->add_child(std::make_unique<eng::Node3D>("Fit"));
  std::unique_ptr<eng::Node3D> rifle = body_test::load_model("models/weapons/rifle_display.glb");
  // Scales the rifle to 0.94 long along z: a model 1.88 long would give k = 0.5. The scale sits on
  // "Fit", leaving "Holder" unscaled for the pose to place, and the hold is built with the same k
  // so that its grip points match the scaled rifle.
  const float k = 0.94f / DisplayModel::model_bounds(*rifle).size.z;
  fit->set_scale(Vector3(k));
  fit->add_child(std::move(rifle));
  lobby->weapon = fighter->add_child(std::move(holder));
  lobby->hold = LobbyFighter::make_hold(LobbyFighter::hold_spec("rifle"), k);
  lobby->look_target = stage.camera;
  stage.camera->fov = 35.0f;
  stage.camera->set_transform(
      Transform3D().translated({-0.9f, 1.4f, 3.2f}).looking_at({0.0f, 1.05f, 0.0f}));
  // The pose gets its first tick only after weapon, hold and look target are set; the assert then
  // checks that it found what it needs.
  stage.tree.step(1.0 / 60.0);
  ASSERT_TRUE(lobby->is_ready());
  const eng::Ref<eng::Image> image = stage.shoot(renderer, "body_lobby_rifle_hold.png");
  ASSERT_TRUE(image);
}

TEST(BodyStagePictures, TheArmsRigHoldsThePistolAndTheShotgun) {
  eng::gl::OffscreenContext context(SHOT.x, SHOT.y);
  ASSERT_TRUE(context.ok()) << context.error();
  eng::gl::GlRenderer renderer;
  struct Gun {
    const char* file;
    Vector3 place;
    const char* picture;
  };
  for (const Gun& g :
       {Gun{"models/weapons/pistol.glb", {0.1f, -0.16f, -0.36f}, "body_arms_pistol.png"},
        Gun{"models/weapons/shotgun.glb", {0.12f, -0.18f, -0.3f}, "body_arms_shotgun.png"}}) {
    // A fresh stage for each gun, so no rig or weapon carries over; the context and renderer are
    // shared.
    Stage stage;
    stage.camera->fov = 75.0f;
    // Arms and gun are only centimetres from the eye, and a farther near plane could cut into
    // them.
    stage.camera->near = 0.02f;
    stage.camera->set_position({0.0f, 1.6f, 0.0f});
    // Rig and gun are both children of the camera, so the gun's place is in view space: {0.1,
    // -0.16, -0.36} is right, below and in front of the eye.
    eng::Node3D* rig = stage.camera->add_child(body_test::load_model("models/arms.glb"));
    auto* clips = rig->find_child_of_type<eng::AnimationPlayer>();
    clips->get_animation("Rig|AK_Idle")->set_loop_mode(eng::Animation::LoopMode::LINEAR);
    clips->play("Rig|AK_Idle");
    // The rifle's own meshes stay out of a pistol's or shotgun's view.
    for (const char* name : {"Object_97", "Object_99"})
      if (auto* m = rig->find_child(name)) static_cast<eng::Node3D*>(m)->set_visible(false);
    eng::Node3D* gun = stage.camera->add_child(body_test::load_model(g.file));
    gun->set_position(g.place);
    auto* ik = rig->find_child_of_type<eng::Skeleton3D>()->add_child(std::make_unique<ArmsIK>());
    // Targets and poles are marker nodes in the gun's own model, so the grip follows the gun
    // wherever it is placed.
    ik->right_target = gun->get_node_as<eng::Node3D>("right_hand");
    ik->left_target = gun->get_node_as<eng::Node3D>("left_hand");
    ik->right_pole = gun->get_node_as<eng::Node3D>("right_pole");
    ik->left_pole = gun->get_node_as<eng::Node3D>("left_pole");
    for (int i = 0; i < 10; ++i) stage.tree.step(1.0 / 60.0);
    const eng::Ref<eng::Image> image = stage.shoot(renderer, g.picture);
    ASSERT_TRUE(image);
    // Both hands on their markers.
    auto* sk = rig->find_child_of_type<eng::Skeleton3D>();
    for (auto [hand, marker] : {std::pair{"Hand_R_037", ik->right_target.get()},
                                std::pair{"Hand_L_016", ik->left_target.get()}}) {
      // Bone poses are relative to the skeleton, while the marker's position is global, so the
      // skeleton's transform is applied before comparing.
      const Vector3 at =
          (sk->get_global_transform() * sk->get_bone_global_pose(sk->find_bone(hand))).origin;
      // An EXPECT, so one missed hand does not hide the result of the other; the message names the
      // picture and the bone.
      EXPECT_LT(glm::length(at - marker->get_global_position()), 1e-3f) << g.picture << " " << hand;
    }
  }
}

}  // namespace
