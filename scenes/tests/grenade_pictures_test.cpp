// Pictures of the grenades on tarven drawn by the real renderer (SDL's offscreen driver, Mesa's
// software GL) at 960×540, from the player's eyes: the throw in the hands (the pin pulled with a
// finger in the ring, the arm cocked, the release), a grenade in flight with its trail and fuse
// dot, one smouldering at rest, and a blast at 0.05, 0.3 and 1.5 s with its scorch at 10 s.
// They are test artifacts, looked at by hand; the tests assert what must hold in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/explosion.h"
#include "scripts/grenade.h"
#include "scripts/grenade_model.h"
#include "scripts/grenade_trail.h"
#include "scripts/grenade_weapon.h"

namespace {

using eng::Vector3;

// Size of both the GL context and the viewport. The tests take their thresholds from it: of its
// 518400 pixels a hundredth is 5184, a two-hundredth 2592 and a twentieth 25920.
constexpr eng::Vector2i SHOT{960, 540};

// Pixels where two pictures differ by more than a little.
int changed(const eng::Image& a, const eng::Image& b, float by = 0.03f) {
  int n = 0;
  for (int y = 0; y < a.get_height(); ++y)
    for (int x = 0; x < a.get_width(); ++x) {
      // Walks the first picture's size, so the second must be at least as large.
      const eng::Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
      // The three channel differences are summed before the comparison: 0.02 in red and 0.02 in
      // green make 0.04 and count at the default limit, though neither would alone.
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) >= by) ++n;
    }
  return n;
}

// Pixels whose colour passes `test` within `half` pixels of `at`.
template <class Test>
int count_near(const eng::Image& image, eng::Vector2i at, int half, Test&& test) {
  int n = 0;
  // The window is a square of 2 * half + 1 pixels a side, clipped to the picture. A point far
  // enough off the screen leaves it empty and the count is 0.
  for (int y = std::max(at.y - half, 0); y <= std::min(at.y + half, image.get_height() - 1); ++y)
    for (int x = std::max(at.x - half, 0); x <= std::min(at.x + half, image.get_width() - 1); ++x)
      n += test(image.get_pixel(x, y)) ? 1 : 0;
  return n;
}

// Mean of the three channels over the same clipped window; a window wholly outside the picture
// gives 0 instead of dividing by zero.
float brightness(const eng::Image& image, eng::Vector2i at, int half) {
  float sum = 0.0f;
  int n = 0;
  for (int y = std::max(at.y - half, 0); y <= std::min(at.y + half, image.get_height() - 1); ++y)
    for (int x = std::max(at.x - half, 0); x <= std::min(at.x + half, image.get_width() - 1); ++x) {
      const eng::Color c = image.get_pixel(x, y);
      sum += (c.r + c.g + c.b) / 3.0f;
      ++n;
    }
  return n ? sum / static_cast<float>(n) : 0.0f;
}

// The reddest pixel's redness (red over the others) within `half` pixels of `at`.
float redness(const eng::Image& image, eng::Vector2i at, int half) {
  // Starting at 0 keeps the result from going negative. Grey and white pixels score 0, while (0.9,
  // 0.3, 0.2) scores 0.6, so a bright spot passes only if it is really red.
  float best = 0.0f;
  for (int y = std::max(at.y - half, 0); y <= std::min(at.y + half, image.get_height() - 1); ++y)
    for (int x = std::max(at.x - half, 0); x <= std::min(at.x + half, image.get_width() - 1); ++x) {
      const eng::Color c = image.get_pixel(x, y);
      best = std::max(best, c.r - std::max(c.g, c.b));
    }
  return best;
}

// Each test gets its own context, renderer and tarven world with a spawned player. Time moves only
// when a test runs the world; draw() takes a picture of the moment reached, so two draws in a row
// can isolate one node by hiding it between them.
class GrenadePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp, and googletest then skips the test body, so no test goes on
    // without a context or a player.
    ASSERT_TRUE(context_.ok()) << context_.error();
    ASSERT_TRUE(renderer_ && renderer_->is_ready());
    Explosion::reset_for_tests();
    world_ = std::make_unique<PlayerWorld>(make_tarven());
    world_->scene_guns = true;  // the player scene's own guns and grenade
    auto* arena = world_->scene->get_node_as<Arena>("Tarven");
    arena->set_active(true);
    const eng::Transform3D start = arena->get_player_start();
    // Only the yaw of the start's basis is handed on.
    p_ = world_->spawn(start.origin, eng::get_euler(start.basis).y);
    p_->weapons->reset(0);
    auto* environment = world_->scene->add_child(std::make_unique<eng::WorldEnvironment>());
    environment->environment = arena->environment;
    arena->set_object_shadows(/*enabled=*/true);
    viewport()->size = SHOT;
    world().run(0.5);
  }

  eng::Viewport* viewport() const { return static_cast<eng::Viewport*>(world_->tree.get_root()); }
  PlayerWorld& world() { return *world_; }
  eng::Camera3D* camera() const { return p_->get_camera(); }

  // Renders without stepping the world. An empty name takes the picture for comparison only and
  // saves nothing. A missing screenshot records a failure but does not stop the test, so null can
  // come back.
  eng::Ref<eng::Image> draw(const std::string& file) {
    viewport()->render(*renderer_);
    eng::Ref<eng::Image> image = viewport()->screenshot();
    EXPECT_TRUE(image) << file;
    if (image && !file.empty()) image->save_png(eng::gl::artifact_path(file));
    return image;
  }

  // Projects through the camera as it stands now, so the result fits a picture only if the camera
  // has not moved since it was drawn. Fractions are cut off.
  eng::Vector2i pixel_of(const Vector3& world_point) const {
    const eng::Vector2 p = camera()->unproject_position(world_point);
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
  }

  // The floor under a point ahead of the eye.
  Vector3 ground_ahead(float distance) const {
    const eng::Transform3D eye = camera()->get_global_transform();
    // The camera looks along its negative Z axis. Dropping the height and normalising again makes
    // `distance` a length along the floor however far the player looks up or down.
    Vector3 forward = -eye.basis[2];
    forward.y = 0.0f;
    forward = glm::normalize(forward);
    const Vector3 above = eye.origin + forward * distance;
    const auto hit = eng::get_physics_space(p_)->intersect_ray(
        {.from = above, .to = above - Vector3(0.0f, 5.0f, 0.0f), .collision_mask = 1});
    EXPECT_TRUE(hit);
    // On a miss the failure is already recorded, and the point in the air lets the test carry on.
    return hit ? hit->position : above;
  }

  // Launches a grenade without the weapon. Its fields are set before it joins the scene and
  // launch() follows once it is in the tree. The fixed seed repeats the same random draws on every
  // run. The scene owns the grenade, so the pointer is good only while it lives.
  Grenade* throw_from(const Vector3& at, const Vector3& velocity, float fuse = 2.0f) {
    auto g = std::make_unique<Grenade>();
    g->velocity = velocity;
    g->fuse = fuse;
    g->exclude.push_back(p_);
    g->get_random().set_seed(5);
    Grenade* added = world().scene->add_child(std::move(g));
    added->launch(at);
    return added;
  }

  Explosion* burst(const Vector3& at) {
    std::unique_ptr<eng::Node> node =
        eng::SceneRegistry::global().instantiate("scenes/effects/explosion");
    auto* e = static_cast<Explosion*>(node.get());
    // Being top level, the node ignores its parent's transform, so `at` is a world position; both
    // are set before the node enters the tree.
    e->set_as_top_level(true);
    e->set_position(at);
    return static_cast<Explosion*>(world().scene->add_child(std::move(node)));
  }

  // The order of these members matters: the renderer's initialiser asks context_ whether it is ok,
  // and destruction runs backwards, so the world goes first, then the renderer, and the context
  // last.
  eng::gl::OffscreenContext context_{SHOT.x, SHOT.y};
  std::unique_ptr<eng::gl::GlRenderer> renderer_ =
      context_.ok() ? std::make_unique<eng::gl::GlRenderer>() : nullptr;
  std::unique_ptr<PlayerWorld> world_;
  // Not owned; the player lives in world_.
  Player* p_ = nullptr;
};

TEST_F(GrenadePictures, TheThrowInTheHands) {
  auto* grenade = dynamic_cast<GrenadeWeapon*>(p_->weapons->get_node("Grenade"));
  ASSERT_NE(grenade, nullptr);
  world().tap(eng::Key::Num4);
  world().run(0.8);
  ASSERT_EQ(p_->weapons->held, 3);
  // What the hands add to a picture: the pixels that change when the grenade's view is hidden.
  auto hands = [&](const eng::Ref<eng::Image>& shot) {
    // Hides the view, draws the same moment again and counts the difference, then shows the view
    // again for the next picture.
    grenade->view->set_visible(false);
    const int n = changed(*shot, *draw(""));
    grenade->view->set_visible(true);
    return n;
  };
  const eng::Ref<eng::Image> idle = draw("grenade_idle.png");
  ASSERT_TRUE(idle);
  EXPECT_GT(hands(idle), SHOT.x * SHOT.y / 100) << "the grenade in the right hand";

  // Stays down until the release below, which is what keeps the arm waiting in the cocked phase.
  world().button(eng::MouseButton::Left, true);
  // Stops while the finger is still in the ring; is_hooked() below confirms it.
  world().run_until([&] { return grenade->get_pin_clock() >= 0.2; }, 1.0);
  const eng::Ref<eng::Image> pull = draw("grenade_pull.png");
  ASSERT_TRUE(pull);
  ASSERT_TRUE(grenade->is_hooked());
  EXPECT_GT(hands(pull), hands(idle)) << "the left hand has come in";
  // The ring on the screen, at the left hand's hooking finger.
  const auto* ring = grenade->get_held_model()->get_node_as<eng::Node3D>("Ring");
  // Each point is local to its own node, so both are taken to world space before they are
  // compared.
  const Vector3 grip = ring->get_global_transform().xform(GrenadeModel::ring_grip_point());
  const eng::Vector3 hook =
      grenade->left_hand->get_global_transform().xform(GrenadeWeapon::LEFT_HOOK_POINT);
  EXPECT_LT(glm::distance(grip, hook), 1e-3f);

  world().run_until([&] { return grenade->get_phase() == GrenadeThrowState::COCKED; }, 1.5);
  world().run(0.2);
  const eng::Ref<eng::Image> cocked = draw("grenade_cocked.png");
  ASSERT_TRUE(cocked);
  EXPECT_GT(changed(*pull, *cocked), SHOT.x * SHOT.y / 200) << "the arm drawn back";

  world().button(eng::MouseButton::Left, false);
  world().run_until([&] { return grenade->get_throw_state()->released; }, 1.0);
  const eng::Ref<eng::Image> release = draw("grenade_release.png");
  ASSERT_TRUE(release);
  EXPECT_GT(changed(*cocked, *release), SHOT.x * SHOT.y / 200) << "the swing";
  world().run_until([&] { return grenade->get_phase() == GrenadeThrowState::HIDDEN; }, 1.0);
  world().run(0.1);
  const eng::Ref<eng::Image> hidden = draw("grenade_hidden.png");
  ASSERT_TRUE(hidden);
  // Exactly 0 is workable because changed() ignores differences below its limit.
  EXPECT_EQ(hands(hidden), 0) << "nothing in view after the throw";
}

// Follows the grenade model on the player's body instead of the first-person view: shown while
// held and cocked, hidden once the throw is released.
TEST_F(GrenadePictures, TheBodyHoldsAndThrowsTheGrenadeInThirdPerson) {
  p_->set_body_shown(true);
  world().tap(eng::Key::Num4);
  world().run(0.8);
  world().tap(eng::Key::V);
  world().run(0.6);
  auto* held = p_->get_node_as<eng::Node3D>("Body/Model/HeldGrenade");
  ASSERT_NE(held, nullptr);
  ASSERT_NE(held->find_child("F1"), nullptr);
  // Takes the ancestors into account too, so a hidden body would fail this as well.
  EXPECT_TRUE(held->is_visible_in_tree());
  draw("grenade_third_person.png");
  world().button(eng::MouseButton::Left, true);
  auto* grenade = dynamic_cast<GrenadeWeapon*>(p_->weapons->get_node("Grenade"));
  world().run_until([&] { return grenade->get_phase() == GrenadeThrowState::COCKED; }, 1.5);
  world().run(0.2);
  draw("grenade_third_person_cocked.png");
  EXPECT_TRUE(held->is_visible_in_tree()) << "still in the hand";
  world().button(eng::MouseButton::Left, false);
  world().run_until([&] { return grenade->get_throw_state()->released; }, 1.0);
  // A few more frames after the release before the body's hand is looked at.
  world().run(0.05);
  draw("grenade_third_person_release.png");
  EXPECT_FALSE(held->is_visible_in_tree()) << "it has left the hand";
}

TEST_F(GrenadePictures, AGrenadeInFlightWithItsTrailAndFuseDot) {
  const eng::Transform3D eye = camera()->get_global_transform();
  const Vector3 forward = -eye.basis[2], right = eye.basis[0], up = eye.basis[1];
  // Starts half a metre ahead of the eye, a little right and below. Looking level, it must climb
  // 0.4 m, from 0.1 below the eye to 0.3 above it, before the wait can end.
  Grenade* g = throw_from(eye.origin + forward * 0.5f + right * 0.15f - up * 0.1f,
                          forward * 9.0f + up * 3.5f);
  // Past the trail's fade-in, still rising; the fuse dot lit in this frame.
  world().run_until(
      [&] {
        // Height and a lit dot must hold in the same step, as the dot's intensity changes over
        // time.
        return g->get_global_position().y > eye.origin.y + 0.3f &&
               std::get<float>(g->get_fuse_dot()->get_instance_shader_parameter("intensity")) >
                   0.5f;
      },
      1.0);
  const eng::Ref<eng::Image> shot = draw("grenade_flight.png");
  ASSERT_TRUE(shot);
  // No step lies between the picture and this projection, so the dot is looked for where it was
  // drawn.
  const eng::Vector2i dot = pixel_of(g->get_model()->to_global(Grenade::FUSE_TIP));
  EXPECT_GT(redness(*shot, dot, 4), 0.3f) << "the red fuse dot at " << dot.x << "," << dot.y;
  // The trail is found under the scene, not under the grenade, and can be hidden while the grenade
  // stays in the picture.
  auto* trail = world().scene->get_node_as<GrenadeTrail>("GrenadeTrail");
  ASSERT_NE(trail, nullptr);
  trail->set_visible(false);
  // A limit below the default 0.03 lets fainter smoke count.
  const int smoke = changed(*shot, *draw(""), 0.02f);
  trail->set_visible(true);
  EXPECT_GT(smoke, 60) << "the trail shows behind it";
}

TEST_F(GrenadePictures, AGrenadeSmoulderingAtRest) {
  world().mouse_motion({0.0f, 260.0f});  // look down at the floor before the feet
  world().run(0.4);
  const Vector3 spot = ground_ahead(1.4f);
  // The long fuse outlasts the test: 1.5 s to settle and up to 1 s waiting for the dot make 2.5 s,
  // past the default fuse of 2 s.
  Grenade* g = throw_from(spot + Vector3(0.0f, 0.1f, 0.0f), {0.0f, -0.5f, 0.0f}, 10.0f);
  world().run(1.5);
  ASSERT_TRUE(g->is_resting());
  world().run_until(
      [&] {
        return std::get<float>(g->get_fuse_dot()->get_instance_shader_parameter("intensity")) >
               0.5f;
      },
      1.0);
  const eng::Ref<eng::Image> shot = draw("grenade_at_rest.png");
  ASSERT_TRUE(shot);
  const eng::Vector2i dot = pixel_of(g->get_model()->to_global(Grenade::FUSE_TIP));
  EXPECT_GT(redness(*shot, dot, 6), 0.3f) << "the fuse dot at " << dot.x << "," << dot.y;
  auto* trail = world().scene->get_node_as<GrenadeTrail>("GrenadeTrail");
  ASSERT_NE(trail, nullptr);
  EXPECT_GT(trail->get_point_count(), 12) << "a column of smoke";
  trail->set_visible(false);
  const int smoke = changed(*shot, *draw(""), 0.02f);
  trail->set_visible(true);
  EXPECT_GT(smoke, 40) << "the smoke rises from it";
}

TEST_F(GrenadePictures, ABlastAtItsMomentsAndItsScorchAfterwards) {
  // A smaller look down than in the test at rest, to have the ground 7 m ahead in view.
  world().mouse_motion({0.0f, 90.0f});
  world().run(0.4);
  const Vector3 at = ground_ahead(7.0f) + Vector3(0.0f, 0.05f, 0.0f);
  // Taken from the same view just before the blast; the checks below measure against it, so
  // whatever in the arena already passes a colour test cancels out.
  const eng::Ref<eng::Image> before = draw("explosion_before.png");
  ASSERT_TRUE(before);
  const eng::Vector2i centre = pixel_of(at + Vector3(0.0f, 0.4f, 0.0f));
  auto white = [](const eng::Color& c) { return c.r > 0.97f && c.g > 0.9f && c.b > 0.75f; };
  // An orange such as (0.9, 0.5, 0.2) passes here, while a white-hot (1, 0.95, 0.8) passes only
  // the test above.
  auto flame = [](const eng::Color& c) { return c.r > 0.7f && c.g < 0.7f && c.b < 0.35f; };
  auto sooty = [](const eng::Color& c) { return c.r + c.g + c.b < 0.9f; };

  // A weak reference, so that the check at 10 s can tell whether the explosion node still exists.
  eng::Weak<Explosion> e = burst(at);
  ASSERT_TRUE(e->is_on_ground());
  world().run(0.05);
  const eng::Ref<eng::Image> flash = draw("explosion_0_05s.png");
  // The runs add up to the moments in the file names: 0.05 + 0.25 = 0.3, + 1.2 = 1.5, + 8.5 = 10
  // s.
  world().run(0.25);
  const eng::Ref<eng::Image> fire = draw("explosion_0_3s.png");
  world().run(1.2);
  const eng::Ref<eng::Image> smoke = draw("explosion_1_5s.png");
  world().run(8.5);
  ASSERT_NE(e.get(), nullptr);
  const eng::Ref<eng::Image> scorch = draw("explosion_scorch_10s.png");
  ASSERT_TRUE(flash && fire && smoke && scorch);

  // The window is 81 × 81, at most 6561 pixels, of which 800 more than before must be white.
  EXPECT_GT(count_near(*flash, centre, 40, white), count_near(*before, centre, 40, white) + 800)
      << "a white-hot flash";
  EXPECT_GT(count_near(*fire, centre, 80, flame), count_near(*before, centre, 80, flame) + 300)
      << "fire";
  EXPECT_GT(changed(*before, *flash), SHOT.x * SHOT.y / 20) << "its light reaches far";
  const eng::Vector2i above = pixel_of(at + Vector3(0.0f, 2.0f, 0.0f));
  // Looks 2 m above the blast in a window of up to 201 × 201 pixels, 40401 before clipping.
  EXPECT_GT(count_near(*smoke, above, 100, sooty), count_near(*before, above, 100, sooty) + 5000)
      << "smoke hangs over it";
  const eng::Vector2i mark = pixel_of(at);
  // Averaged over 25 × 25 pixels, so a single dark cobble cannot decide it.
  EXPECT_LT(brightness(*scorch, mark, 12), brightness(*before, mark, 12) - 0.04f)
      << "the scorch darkens the ground";
  // The same 25920 pixels that the flash had to exceed are the upper bound here: smoke or light
  // still lingering over a wide area would fail it.
  EXPECT_LT(changed(*before, *scorch), SHOT.x * SHOT.y / 20) << "only the scorch is left";
}

}  // namespace
