// Pictures of the player's guns on tarven drawn by the real renderer (SDL's offscreen driver,
// Mesa's software GL) at 960×540, facing the west wall 4 m away: each gun at rest and at its
// shot (the flash and the wall it lights), the rifle aimed, the pistol locked empty, the
// shotgun broken open with a fired case in flight, and bullet holes. They are test artifacts,
// looked at by hand; the tests assert what must hold in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/decal.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/pistol_weapon.h"
#include "scripts/shotgun_weapon.h"

namespace {

using eng::Key;
using eng::MouseButton;
using eng::Vector3;

constexpr eng::Vector2i SHOT{960, 540};
constexpr float WALL_X = -31.0f;  // the face of tarven's west wall

// Pixels where two pictures differ, and by how much they brightened.
struct Change {
  int count = 0;
  double brighter = 0.0;  // summed luminance gained
};

Change change(const eng::Image& before, const eng::Image& after) {
  Change c;
  for (int y = 0; y < before.get_height(); ++y)
    for (int x = 0; x < before.get_width(); ++x) {
      const eng::Color p = before.get_pixel(x, y), q = after.get_pixel(x, y);
      const float d = (q.r + q.g + q.b) - (p.r + p.g + p.b);
      if (std::abs(d) < 0.03f) continue;
      ++c.count;
      c.brighter += std::max(d, 0.0f);
    }
  return c;
}

class WeaponPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    ASSERT_TRUE(renderer_ && renderer_->is_ready());
    register_scenes(eng::SceneRegistry::global());
    world_ = std::make_unique<PlayerWorld>(make_tarven());
    world_->scene_guns = true;
    auto* arena = world_->scene->get_node_as<Arena>("Tarven");
    arena->set_active(true);
    arena->set_object_shadows(/*enabled=*/true);
    auto* environment = world_->scene->add_child(std::make_unique<eng::WorldEnvironment>());
    environment->environment = arena->environment;
    // Facing west, 4 m from the wall.
    const Vector3 start = arena->get_player_start().origin;
    p_ = world_->spawn({WALL_X + 4.0f, start.y, start.z}, static_cast<float>(eng::PI / 2.0));
    p_->weapons->reset(0);
    viewport()->size = SHOT;
    world_->run(1.0);
  }

  eng::Viewport* viewport() const { return static_cast<eng::Viewport*>(world_->tree.get_root()); }
  PlayerWorld& world() { return *world_; }
  template <class W>
  W* gun(int i) const {
    return dynamic_cast<W*>(p_->weapons->weapons[static_cast<size_t>(i)]);
  }

  eng::Ref<eng::Image> draw(const std::string& file) {
    viewport()->render(*renderer_);
    eng::Ref<eng::Image> image = viewport()->screenshot();
    EXPECT_TRUE(image) << file;
    if (image && !file.empty()) image->save_png(eng::gl::artifact_path(file));
    return image;
  }
  void click() {
    world().button(MouseButton::Left, true);
    world().button(MouseButton::Left, false);
    world().step();
  }
  void switch_to(Key key, int slot) {
    world().tap(key);
    world().run_until([&] { return !p_->weapons->is_switching() && p_->weapons->held == slot; },
                      2.0);
    ASSERT_EQ(p_->weapons->held, slot);
    world().run(0.6);
  }
  // A gun at rest and in the frame of its shot: the flash and its light brighten the picture.
  void rest_and_shot(const std::string& name) {
    const eng::Ref<eng::Image> rest = draw(name + "_rest.png");
    click();
    const eng::Ref<eng::Image> shot = draw(name + "_shot.png");
    ASSERT_TRUE(rest && shot);
    const Change c = change(*rest, *shot);
    EXPECT_GT(c.count, SHOT.x * SHOT.y / 40) << name << ": the flash lights the wall";
    EXPECT_GT(c.brighter, 0.05 * SHOT.x * SHOT.y / 40) << name;
    world().run(0.5);
  }

  eng::gl::OffscreenContext context_{SHOT.x, SHOT.y};
  std::unique_ptr<eng::gl::GlRenderer> renderer_ =
      context_.ok() ? std::make_unique<eng::gl::GlRenderer>() : nullptr;
  std::unique_ptr<PlayerWorld> world_;
  Player* p_ = nullptr;
};

TEST_F(WeaponPictures, TheRifleAtRestAtItsShotAimedAndItsHoles) {
  rest_and_shot("weapon_rifle");
  world().button(MouseButton::Right, true);
  world().run(0.5);
  const eng::Ref<eng::Image> aimed = draw("weapon_rifle_aimed.png");
  world().button(MouseButton::Right, false);
  world().run(0.5);
  // Six single shots in two rows, then a close look at the marks on the wall.
  for (int i = 0; i < 6; ++i) {
    click();
    world().run(0.4);
    world().mouse_motion(i == 2 ? eng::Vector2(-50.0f, 24.0f) : eng::Vector2(25.0f, 0.0f));
    world().run(0.4);
  }
  auto* arena = world().scene->get_node_as<Arena>("Tarven");
  const std::vector<eng::Decal*> holes = arena->find_children_of_type<eng::Decal>();
  ASSERT_GE(holes.size(), 6u);
  for (const eng::Decal* d : holes) EXPECT_NEAR(d->get_global_position().x, WALL_X, 0.05f);
  p_->teleport_to({WALL_X + 1.3f, p_->get_global_position().y, p_->get_global_position().z});
  world().run(0.2);
  gun<Weapon>(0)->view->hide();
  const eng::Ref<eng::Image> marked = draw("weapon_holes.png");
  // The same wall without its marks.
  for (eng::Decal* d : holes) d->hide();
  const eng::Ref<eng::Image> clean = draw("");
  EXPECT_GT(change(*clean, *marked).count, 40) << "the holes darken the wall";
  EXPECT_LT(change(*clean, *marked).brighter, 1.0);
}

TEST_F(WeaponPictures, ThePistolAtRestAtItsShotAndLockedEmpty) {
  switch_to(Key::Num2, 1);
  rest_and_shot("weapon_pistol");
  auto* pistol = gun<PistolWeapon>(1);
  pistol->ammo = 1;
  click();
  world().run(0.5);
  ASSERT_TRUE(pistol->is_slide_locked());
  draw("weapon_pistol_locked.png");
}

TEST_F(WeaponPictures, TheShotgunAtRestAtItsShotOpenWithACaseInFlight) {
  switch_to(Key::Num3, 2);
  rest_and_shot("weapon_shotgun");
  auto* shotgun = gun<ShotgunWeapon>(2);
  world().tap(Key::R);
  world().run(0.4);
  ASSERT_TRUE(shotgun->get_spent_shell(0)->is_visible());
  draw("weapon_shotgun_shell_flying.png");
  world().run(0.35);
  EXPECT_GT(shotgun->get_open_amount(), 0.95f);
  draw("weapon_shotgun_open.png");
}

}  // namespace
