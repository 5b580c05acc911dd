// Pictures of the player on tarven drawn by the real renderer (SDL's offscreen driver, Mesa's
// software GL) at 960×540: first person standing, crouched, sliding and aimed with the
// generated arms rig playing its idle clip under the view model, the rig mid-raise and
// holstered and at two zooms, third person (also pulled in by a wall) and the death camera.
// They are test artifacts, looked at by hand; the tests assert what must hold in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/scene_copy.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/viewmodel.h"

namespace {

using eng::Key;
using eng::Vector3;

constexpr eng::Vector2i SHOT{960, 540};
constexpr const char* ARMS = "models/arms.glb";

// Pixels where two pictures differ, as a box (empty when none).
struct Box {
  int x0 = SHOT.x, y0 = SHOT.y, x1 = -1, y1 = -1;
  bool empty() const { return x1 < x0; }
  int count = 0;
};

Box difference(const eng::Image& a, const eng::Image& b) {
  Box box;
  for (int y = 0; y < a.get_height(); ++y)
    for (int x = 0; x < a.get_width(); ++x) {
      const eng::Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) < 0.03f) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
      ++box.count;
    }
  return box;
}

// The rifle's rear sight, riding its bone: the bone's +Y runs along the barrel and its +Z is
// the rifle's up; the sight sits on top of the receiver and looks down the barrel.
eng::Node3D* add_sight(eng::Node3D& rig) {
  auto* skeleton = rig.find_child_of_type<eng::Skeleton3D>();
  if (skeleton == nullptr) return nullptr;
  auto* bone = skeleton->add_child(std::make_unique<eng::BoneAttachment3D>("RifleBone"));
  bone->set_bone_name("PBody_058");
  auto* sight = bone->add_child(std::make_unique<eng::Node3D>("Sight"));
  sight->set_transform(
      eng::Transform3D(eng::Basis(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0)),
                       Vector3(0.0f, 0.256f, 0.062f)));
  return sight;
}

class PlayerPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    ASSERT_TRUE(renderer_ && renderer_->is_ready());
    eng::register_model_scene(eng::SceneRegistry::global(), ARMS);
    t_ = std::make_unique<TarvenPlayer>([this](Player& p) {
      // The rifle's view: the arms rig at the eye, under the view model.
      std::unique_ptr<eng::Node> rig = eng::SceneRegistry::global().instantiate(ARMS);
      ASSERT_NE(rig, nullptr);
      rig_ =
          static_cast<eng::Node3D*>(p.get_node("Head/Camera/ViewModel")->add_child(std::move(rig)));
      auto* rifle = static_cast<TestWeapon*>(p.weapons->get_child(0));
      rifle->view = rig_;
      rifle->arms = rig_;
      rifle->aim_sight = add_sight(*rig_);
    });
    ASSERT_NE(rig_, nullptr);
    auto* clips = rig_->get_node_as<eng::AnimationPlayer>("AnimationPlayer");
    ASSERT_NE(clips, nullptr);
    ASSERT_TRUE(clips->has_animation("Rig|AK_Idle"));
    clips->get_animation("Rig|AK_Idle")->set_loop_mode(eng::Animation::LoopMode::LINEAR);
    clips->play("Rig|AK_Idle");
    auto* environment = t_->world.scene->add_child(std::make_unique<eng::WorldEnvironment>());
    environment->environment = t_->arena->environment;
    t_->arena->set_object_shadows(/*enabled=*/true);
    viewport()->size = SHOT;
    p_ = t_->player;
  }

  eng::Viewport* viewport() const { return static_cast<eng::Viewport*>(t_->world.tree.get_root()); }
  PlayerWorld& world() { return t_->world; }

  // What the player's current camera sees now, saved as a test artifact.
  eng::Ref<eng::Image> draw(const std::string& file) {
    viewport()->render(*renderer_);
    eng::Ref<eng::Image> image = viewport()->screenshot();
    EXPECT_TRUE(image) << file;
    if (image && !file.empty()) image->save_png(eng::gl::artifact_path(file));
    return image;
  }

  eng::gl::OffscreenContext context_{SHOT.x, SHOT.y};
  std::unique_ptr<eng::gl::GlRenderer> renderer_ =
      context_.ok() ? std::make_unique<eng::gl::GlRenderer>() : nullptr;
  std::unique_ptr<TarvenPlayer> t_;
  Player* p_ = nullptr;
  eng::Node3D* rig_ = nullptr;
};

TEST_F(PlayerPictures, FirstPersonStandingCrouchedSlidingAndAimed) {
  world().mouse_motion({0.0f, 60.0f});  // a little down, to see the floor and the hands
  world().run(1.0);
  const eng::Ref<eng::Image> standing = draw("player_fp_standing.png");
  ASSERT_TRUE(standing);
  EXPECT_NEAR(p_->get_camera()->fov, 75.0f, 1e-3f);
  // The hands show: hiding the rig changes the lower right of the picture.
  rig_->set_visible(false);
  const Box hands = difference(*standing, *draw(""));
  rig_->set_visible(true);
  ASSERT_FALSE(hands.empty());
  EXPECT_GT(hands.count, SHOT.x * SHOT.y / 50);
  EXPECT_GT(hands.y1, SHOT.y * 3 / 4) << "the hands come in from below";

  world().hold(Key::C);
  world().run(0.8);
  const eng::Ref<eng::Image> crouched = draw("player_fp_crouched.png");
  EXPECT_NEAR(p_->get_eye_position().y - p_->get_global_position().y, 1.1f, 1e-3f);
  world().release(Key::C);
  world().run(0.6);

  world().hold(Key::W);
  world().run(0.6);
  world().tap(Key::C);
  world().run(0.25);
  ASSERT_TRUE(p_->is_sliding());
  draw("player_fp_slide.png");
  EXPECT_NEAR(p_->get_camera()->fov, 81.0f, 1e-3f) << "75° + 6° at full slide";
  EXPECT_NEAR(eng::get_euler(p_->get_camera()->get_global_basis()).z, eng::deg_to_rad(1.8), 2e-3)
      << "rolled 1.8°";
  world().release(Key::W);
  world().run(1.0);

  world().button(eng::MouseButton::Right, true);
  world().run(0.4);
  draw("player_fp_aimed.png");
  EXPECT_NEAR(p_->get_camera()->fov, 60.0f, 1e-3f) << "zoom 1.25";
  // The sight sits on the aim target, 0.5 m before the eye (within the calmed motion).
  const eng::Node3D* sight = static_cast<TestWeapon*>(p_->weapons->get_child(0))->aim_sight.get();
  ASSERT_NE(sight, nullptr);
  const Vector3 in_camera = p_->get_camera()->to_local(sight->get_global_position());
  EXPECT_NEAR(in_camera.x, 0.0f, 0.01f);
  EXPECT_NEAR(in_camera.y, 0.0f, 0.01f);
  EXPECT_NEAR(in_camera.z, -0.5f, 0.01f);
  world().button(eng::MouseButton::Right, false);
}

TEST_F(PlayerPictures, TheArmsRigMidRaiseHolsteredAndUnstretchedByTheZoom) {
  auto* vm = p_->get_camera()->get_node_as<Viewmodel>("ViewModel");
  world().run(0.5);
  vm->play_raise();
  world().run(0.25);
  draw("player_arms_mid_raise.png");
  EXPECT_LT(vm->get_transform().origin.y, -0.01f);
  world().run(0.5);
  vm->lower_weapon(0.22);
  world().run(0.5);
  ASSERT_EQ(vm->get_holster(), 1.0f);
  draw("player_arms_holstered.png");
  vm->raise_weapon(0.3);
  world().run(0.5);

  // The same frame at two zooms: the scene narrows, the hands keep their place and size.
  const eng::Ref<eng::Image> wide = draw("player_arms_fov75.png");
  rig_->set_visible(false);
  const Box at_75 = difference(*wide, *draw(""));
  rig_->set_visible(true);
  p_->set_base_fov(60.0f);
  const eng::Ref<eng::Image> narrow = draw("player_arms_fov60.png");
  rig_->set_visible(false);
  const Box at_60 = difference(*narrow, *draw(""));
  rig_->set_visible(true);
  ASSERT_FALSE(at_75.empty());
  ASSERT_FALSE(at_60.empty());
  EXPECT_LE(std::abs(at_75.x0 - at_60.x0), 3);
  EXPECT_LE(std::abs(at_75.y0 - at_60.y0), 3);
  EXPECT_LE(std::abs(at_75.x1 - at_60.x1), 3);
  EXPECT_LE(std::abs(at_75.y1 - at_60.y1), 3);
  EXPECT_NEAR(static_cast<float>(at_60.count) / static_cast<float>(at_75.count), 1.0f, 0.05f);
  EXPECT_GT(difference(*wide, *narrow).count, SHOT.x * SHOT.y / 10) << "the scene did zoom";
}

TEST_F(PlayerPictures, ThirdPersonWithoutTheArmsAndPulledInByAWall) {
  world().tap(Key::V);
  world().run(0.6);
  eng::Camera3D* third = p_->third_person_camera.get();
  ASSERT_TRUE(third->is_current());
  const eng::Ref<eng::Image> shot = draw("player_third_person.png");
  rig_->set_visible(false);
  EXPECT_TRUE(difference(*shot, *draw("")).empty()) << "no arms: layer 2 is culled";
  rig_->set_visible(true);

  // Backing up to the west wall (its face at x = -31): the camera stays in front of it.
  world().hold(Key::S);
  ASSERT_TRUE(world().run_until([&] { return p_->get_global_position().x < -30.3f; }, 3.0));
  world().release(Key::S);
  world().run(0.3);
  draw("player_third_person_wall.png");
  EXPECT_GT(third->get_global_position().x, -31.0f + 0.19f);
  EXPECT_LT(glm::distance(third->get_global_position(), p_->get_eye_position()), 1.0f)
      << "pulled in";
}

TEST_F(PlayerPictures, TheDeathCameraAtHalfASecondAndTwoAndAHalf) {
  world().run(0.5);
  const Vector3 killer = p_->get_global_position() + Vector3(10, 1.45f, 3);
  p_->death_look_at = killer;
  p_->take_damage(1000.0f, killer);
  p_->weapons->lock();
  world().run(0.5);
  const eng::Ref<eng::Image> early = draw("player_death_0_5s.png");
  world().run(2.0);
  const eng::Ref<eng::Image> late = draw("player_death_2_5s.png");
  eng::Camera3D* third = p_->third_person_camera.get();
  EXPECT_TRUE(third->is_current());
  EXPECT_GT(third->get_global_position().y - p_->get_global_position().y, 2.0f);
  EXPECT_GT(difference(*early, *late).count, SHOT.x * SHOT.y / 10);
}

}  // namespace
