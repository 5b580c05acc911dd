// Pictures of the enemies drawn by the real renderer (SDL's offscreen driver, Mesa's software
// GL) at 960×540 from the player's eye: a robot charging a bolt on tarven, a bolt lighting the
// warehouse floor, the red hit flash, the hit-zone preview, tracers at 5 m and 40 m, and the
// sparks where a tracer and a bolt strike a wall. They are test artifacts, looked at by hand;
// the tests assert what must hold in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <memory>
#include <string>

#include "engine/core/scene_registry.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/particles_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/enemy.h"
#include "scripts/enemy_ai.h"
#include "scripts/enemy_bolt.h"
#include "scripts/enemy_tracer.h"
#include "scripts/tests/player_world.h"

namespace {

using eng::Vector3;

// One size serves the GL context, the viewport and on_screen(), so a projected point and the pixel
// read for it share one scale.
constexpr eng::Vector2i SHOT{960, 540};

// Corners in picture pixels, both ends included: a centre with 4 pixels on each side covers 9×9 =
// 81 pixels.
struct Region {
  int x0, y0, x1, y1;
};

// Mean colour of the pixels in `r` (clipped to the picture).
eng::Color mean(const eng::Image& image, Region r) {
  // Each corner is clamped by itself, so a region wholly off the picture shrinks onto its border
  // and is not empty: at width 960, x 970 to 978 becomes 959 to 959, and the mean is that of the
  // edge column.
  r.x0 = std::clamp(r.x0, 0, image.get_width() - 1);
  r.x1 = std::clamp(r.x1, 0, image.get_width() - 1);
  r.y0 = std::clamp(r.y0, 0, image.get_height() - 1);
  r.y1 = std::clamp(r.y1, 0, image.get_height() - 1);
  eng::Color sum(0, 0, 0, 0);
  int n = 0;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      const eng::Color c = image.get_pixel(x, y);
      sum = sum + c;
      ++n;
    }
  // No pixels are counted only when a region's corners are swapped; the sum is then still all
  // zeros and is returned as it is, without a division by zero.
  return n ? sum * (1.0f / static_cast<float>(n)) : sum;
}

// Pixels in which two pictures differ by more than `threshold` (summed over r, g, b).
int changed(const eng::Image& a, const eng::Image& b, float threshold = 0.06f) {
  // The bounds come from `a` alone, so both pictures must have the same size, as two results of
  // draw() do.
  int n = 0;
  for (int y = 0; y < a.get_height(); ++y)
    for (int x = 0; x < a.get_width(); ++x) {
      const eng::Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > threshold) ++n;
    }
  return n;
}

// The widest run of changed pixels across a column band, as the tracer's width on screen.
int widest_change_in_column(const eng::Image& a, const eng::Image& b, int x) {
  // Walks down the single column `x` and keeps the longest unbroken run: 3 changed pixels, a gap,
  // then 5 more give 5, not 8. `x` is not clamped, so it has to lie inside the picture.
  int best = 0, run = 0;
  for (int y = 0; y < a.get_height(); ++y) {
    const eng::Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
    if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.06f) {
      best = std::max(best, ++run);
    } else {
      run = 0;
    }
  }
  return best;
}

// Builds one arena world per test and turns it into pictures. A test calls open() first, since the
// helpers use the world, arena and player it sets; it then steps the world, calls draw() and
// samples the result at pixels found with on_screen().
class EnemyPictures : public ::testing::Test {
 protected:
  // The arena (its map, sun and environment), the player at its start, no navigation.
  void open(const char* arena_path, const char* node_name) {
    ASSERT_TRUE(context_.ok()) << context_.error();
    ASSERT_TRUE(renderer_ && renderer_->is_ready());
    register_scenes(eng::SceneRegistry::global());
    // Called before the world is built and again in TearDown(), so that static AI state does not
    // carry over from one test to the next.
    EnemyAI::reset_for_tests();
    world_ = std::make_unique<PlayerWorld>(eng::SceneRegistry::global().instantiate(arena_path));
    world_->scene_guns = true;
    arena_ = world_->scene->get_node_as<Arena>(node_name);
    ASSERT_NE(arena_, nullptr);
    arena_->set_active(true);
    arena_->set_object_shadows(/*enabled=*/true);
    auto* environment = world_->scene->add_child(std::make_unique<eng::WorldEnvironment>());
    environment->environment = arena_->environment;
    const eng::Transform3D start = arena_->get_player_start();
    // Only the yaw of the start is handed to the player; forward() still uses the start's whole
    // basis.
    player_ = world_->spawn(start.origin, eng::get_euler(start.basis).y);
    player_->weapons->reset(0);
    // The robot's own AI runs in the charging test, and the player must outlive the wait for its
    // attack.
    player_->invulnerable = true;
    viewport()->size = SHOT;
    world_->step();
  }
  void TearDown() override {
    // `world_` is still null when open() stopped at the context or renderer check. Otherwise the
    // scene leaves the tree here, while the renderer and the GL context still exist.
    if (world_) world_->tree.set_current_scene(nullptr);
    EnemyAI::reset_for_tests();
  }

  eng::Viewport* viewport() const { return static_cast<eng::Viewport*>(world_->tree.get_root()); }
  // Taken from the arena's start, not from the player's view, so it stays the same after the mouse
  // has tilted the camera.
  Vector3 forward() const { return -arena_->get_player_start().basis[2]; }
  Vector3 eye() const { return player_->get_eye_position(); }

  // Puts a robot at `at`, facing and targeting the player. `before` runs ahead of add_child(), so
  // what it sets is in place when the robot enters the scene. The scene owns the robot; the
  // returned pointer is only borrowed.
  Enemy* add_robot(const Vector3& at, const std::function<void(Enemy&)>& before = {}) {
    std::unique_ptr<eng::Node> node =
        eng::SceneRegistry::global().instantiate("scenes/enemies/robot");
    auto* robot = static_cast<Enemy*>(node.get());
    Vector3 toward = player_->get_global_position() - at;
    // Forward is -Z, hence the two minus signs: a player straight along -Z gives atan2(0, 5) = 0,
    // no turn, and one along +X gives -90°. Height is left out, so the robot stays upright.
    robot->set_transform(eng::Transform3D(
        eng::basis_from_euler({0.0f, std::atan2(-toward.x, -toward.z), 0.0f}), at));
    robot->target = player_;
    if (before) before(*robot);
    world_->scene->add_child(std::move(node));
    return robot;
  }

  // Renders the world as it stands, without stepping it, so two calls in a row differ only by what
  // the test changed between them. An empty `file` gives a picture for comparison that is not
  // saved. A failed screenshot is reported here and comes back null.
  eng::Ref<eng::Image> draw(const std::string& file) {
    viewport()->render(*renderer_);
    eng::Ref<eng::Image> image = viewport()->screenshot();
    EXPECT_TRUE(image) << file;
    if (image && !file.empty()) image->save_png(eng::gl::artifact_path(file));
    return image;
  }
  eng::Vector2 on_screen(const Vector3& at) const {
    const eng::Vector2 canvas = player_->get_camera()->unproject_position(at);
    const eng::Vector2 visible = viewport()->get_visible_rect_size();
    // The camera projects to canvas units, which need not be pixels: with a visible rect of
    // 1920×1080, canvas point (960, 540) becomes pixel (480, 270).
    return {canvas.x * SHOT.x / visible.x, canvas.y * SHOT.y / visible.y};
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // world goes before the renderer and the renderer before the context whose GL objects it uses.
  eng::gl::OffscreenContext context_{SHOT.x, SHOT.y};
  std::unique_ptr<eng::gl::GlRenderer> renderer_ =
      context_.ok() ? std::make_unique<eng::gl::GlRenderer>() : nullptr;
  std::unique_ptr<PlayerWorld> world_;
  Arena* arena_ = nullptr;
  Player* player_ = nullptr;
};

TEST_F(EnemyPictures, ARobotChargingABoltOnTarven) {
  open("scenes/arenas/tarven", "Tarven");
  Enemy* robot = add_robot(player_->get_global_position() + forward() * 5.0f);
  auto* ai = robot->get_node_as<EnemyAI>("AI");
  ASSERT_TRUE(world_->run_until([&] { return ai->state == EnemyAI::State::CHARGE; }, 6.0));
  // Lets the charge build up before the picture; the state is checked again afterwards because the
  // AI keeps running and could have moved on.
  world_->run(0.45);
  ASSERT_EQ(ai->state, EnemyAI::State::CHARGE);
  EnemyBolt* bolt = ai->get_held_bolt();
  ASSERT_NE(bolt, nullptr);
  const eng::Ref<eng::Image> shot = draw("enemy_robot_charging.png");
  ASSERT_TRUE(shot);
  // The bolt glows blue in the robot's right hand.
  const eng::Vector2 at = on_screen(bolt->get_global_position());
  const eng::Color glow = mean(*shot, {int(at.x) - 4, int(at.y) - 4, int(at.x) + 4, int(at.y) + 4});
  EXPECT_GT(glow.b, 0.7f);
  // The margin over red rules out a plain white glow, which would pass the brightness check alone.
  EXPECT_GT(glow.b, glow.r + 0.1f);
  // The world is not stepped between the two pictures, so the pixels that differ are the bolt's
  // own share of the view.
  bolt->set_visible(false);
  const eng::Ref<eng::Image> without = draw("");
  EXPECT_GT(changed(*shot, *without), 80);
}

TEST_F(EnemyPictures, ABoltLightingTheWarehouseFloor) {
  open("scenes/arenas/warehouse", "Warehouse");
  player_->get_camera()->fov = 75.0f;
  // Only the view tilts; forward() below still points level along the start, so the bolt lands 3 m
  // ahead over the floor.
  world_->mouse_motion({0.0f, 260.0f});  // looking down at the floor ahead
  world_->run(0.3);
  std::unique_ptr<eng::Node> node =
      eng::SceneRegistry::global().instantiate("scenes/effects/enemy_bolt");
  auto* bolt = static_cast<EnemyBolt*>(world_->scene->add_child(std::move(node)));
  world_->step();
  bolt->set_global_position(player_->get_global_position() + forward() * 3.0f +
                            Vector3(0, 0.35f, 0));
  bolt->set_charge(1.0f);
  world_->step();
  const eng::Ref<eng::Image> lit = draw("enemy_bolt_lighting.png");
  auto* light = bolt->get_node_as<eng::OmniLight3D>("Light");
  // Both the light and the visible bolt are switched off, leaving the arena's own lighting as the
  // reference.
  light->light_energy = 0.0f;
  bolt->get_node_as<eng::Node3D>("Visual")->set_visible(false);
  const eng::Ref<eng::Image> dark = draw("enemy_bolt_lighting_off.png");
  // Around the bolt, the floor is lit blue.
  const eng::Vector2 at = on_screen(bolt->get_global_position() - Vector3(0, 0.35f, 0));
  // Reaches further down than up from the floor point under the bolt, so that it takes in mostly
  // floor on the player's side.
  const Region floor{int(at.x) - 60, int(at.y) - 10, int(at.x) + 60, int(at.y) + 40};
  const eng::Color with = mean(*lit, floor), without = mean(*dark, floor);
  EXPECT_GT(with.b - without.b, 0.05f);
  // Blue has to gain more than red: an evenly white light on a grey floor would raise both alike
  // and fail.
  EXPECT_GT(with.b - without.b, with.r - without.r);
}

TEST_F(EnemyPictures, TheRedFlashOfAHitAndTheZonePreview) {
  open("scenes/arenas/tarven", "Tarven");
  // With its AI disabled the robot does not walk off, so one torso region fits the plain, flashed
  // and faded pictures.
  Enemy* robot = add_robot(player_->get_global_position() + forward() * 4.0f, [](Enemy& e) {
    e.get_node("AI")->set_process_mode(eng::Node::ProcessMode::DISABLED);
  });
  world_->run(0.6);
  const eng::Ref<eng::Image> plain = draw("enemy_robot_plain.png");
  robot->take_hit(10.0f, 0);
  // Drawn with no step after the hit, before the flash has had any time to fade.
  const eng::Ref<eng::Image> flashed = draw("enemy_robot_flash.png");
  const eng::Vector2 chest = on_screen(robot->get_global_position() + Vector3(0, 1.3f, 0));
  const Region torso{int(chest.x) - 15, int(chest.y) - 15, int(chest.x) + 15, int(chest.y) + 15};
  const eng::Color before = mean(*plain, torso), after = mean(*flashed, torso);
  EXPECT_GT(after.r - before.r, 0.15f);
  // A white flash would raise green as much as red. Here, if red gains 0.3, green must gain less
  // than 0.15.
  EXPECT_LT(after.g - before.g, (after.r - before.r) * 0.5f) << "red, not white";
  world_->run(0.2);
  const eng::Color faded = mean(*draw(""), torso);
  EXPECT_LT(std::abs(faded.r - before.r), 0.05f) << "the flash has faded";

  // The same robot with its hit zones shown: the head orange, the rest blue, seen through.
  Enemy* shown = add_robot(player_->get_global_position() + forward() * 4.0f + Vector3(0, 0, 1.5f),
                           [](Enemy& e) {
                             e.show_hit_zones = true;
                             e.get_node("AI")->set_process_mode(eng::Node::ProcessMode::DISABLED);
                           });
  // The first robot is removed so that it neither hides the second nor mixes into its colours.
  robot->vanish(0.0f);
  world_->run(0.6);
  const eng::Ref<eng::Image> zones = draw("enemy_zone_preview.png");
  const auto* head_box = shown->get_node_as<eng::Node3D>("Hitbox_Head");
  ASSERT_NE(head_box, nullptr);
  const eng::Vector2 head = on_screen(head_box->get_global_position());
  const eng::Color head_colour =
      mean(*zones, {int(head.x) - 3, int(head.y) - 3, int(head.x) + 3, int(head.y) + 3});
  EXPECT_GT(head_colour.r, head_colour.b) << "the head zone is orange";
  const eng::Vector2 belly = on_screen(shown->get_global_position() + Vector3(0, 1.2f, 0));
  const eng::Color body_colour =
      mean(*zones, {int(belly.x) - 3, int(belly.y) - 3, int(belly.x) + 3, int(belly.y) + 3});
  EXPECT_GT(body_colour.b, body_colour.r) << "the body zones are blue";
}

TEST_F(EnemyPictures, TracersSeenFromThePlayersEyeAtFiveAndFortyMetres) {
  open("scenes/arenas/tarven", "Tarven");
  world_->run(0.3);
  const eng::Ref<eng::Image> empty = draw("");
  // Forward × up points to the player's right, so the shots start 12 m to the left and fly
  // rightwards.
  const Vector3 side = glm::normalize(glm::cross(forward(), eng::VECTOR3_UP));
  for (const float distance : {5.0f, 40.0f}) {
    // A shot across the view, caught mid-flight: near at eye height, far above the platform
    // that stands between.
    EnemyTracer* tracer = world_->scene->add_child(std::make_unique<EnemyTracer>());
    const float above = distance < 10.0f ? 0.2f : 4.0f;
    const Vector3 from = eye() + forward() * distance - side * 12.0f + Vector3(0, above, 0);
    tracer->launch(from, side, nullptr);
    world_->run(8.0 / 60.0);  // 10 m flown: the ribbon at its full 2.6 m, the head near the middle
    ASSERT_TRUE(tracer->is_launched() && !tracer->is_stopped());
    const std::string file = "enemy_tracer_" + std::to_string(int(distance)) + "m.png";
    const eng::Ref<eng::Image> shot = draw(file);
    // Both parts are drawn between their last two steps.
    const Vector3 drawn = tracer->get_head()->get_global_transform_interpolated().origin;
    const eng::Vector2 head = on_screen(drawn);
    // Half the ribbon's 2.6 m behind the head is its middle, away from both ends. The ribbon runs
    // level across the view, so the changed run in that pixel column is its thickness.
    const eng::Vector2 tail = on_screen(drawn - side * 1.3f);
    const int width = widest_change_in_column(*shot, *empty, int(tail.x));
    EXPECT_GE(width, 2) << distance << " m: the ribbon is at least two pixels wide";
    EXPECT_LE(width, distance < 10 ? 12 : 6) << distance;
    // The pixel near the head that it brightens most.
    float brightened = 0.0f;
    // Searches 7×7 pixels for the strongest gain, as the small head may fall a pixel or two beside
    // its projected point; a mean would dilute it.
    for (int y = int(head.y) - 3; y <= int(head.y) + 3; ++y)
      for (int x = int(head.x) - 3; x <= int(head.x) + 3; ++x)
        if (x >= 0 && y >= 0 && x < SHOT.x && y < SHOT.y) {
          const eng::Color p = shot->get_pixel(x, y), q = empty->get_pixel(x, y);
          brightened = std::max(brightened, (p.r + p.g + p.b) - (q.r + q.g + q.b));
        }
    EXPECT_GT(brightened, 0.5f) << distance << " m: the head is bright";
    // Freed before the next distance, so that the single `empty` picture still serves as the
    // reference.
    tracer->free();
  }
}

TEST_F(EnemyPictures, SparksWhereATracerAndABoltStrikeTheWorld) {
  open("scenes/arenas/tarven", "Tarven");
  world_->run(0.3);
  // A grey wall 3 m ahead, a little to the left, facing the player.
  const Vector3 face = player_->get_global_position() + forward() * 3.0f;
  auto* body = world_->scene->add_child(std::make_unique<eng::StaticBody3D>("TestWall"));
  auto* shape = body->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
  // The collision box stops the shots and the mesh below makes the wall visible; both need the
  // same size, or sparks would appear off the drawn surface.
  shape->set_shape(eng::make_ref<eng::BoxShape3D>(Vector3(3.0f, 2.5f, 0.3f)));
  auto* look = body->add_child(std::make_unique<eng::MeshInstance3D>("Look"));
  auto dark = eng::make_ref<eng::StandardMaterial3D>();
  // Nearly black, so that the wall itself cannot count as warm, which takes a red above 0.5.
  dark->albedo_color = eng::Color(0.12f, 0.12f, 0.13f);
  look->set_mesh(eng::make_mesh(eng::box_arrays({3.0f, 2.5f, 0.3f}), dark));
  // The box is placed by its centre: half its 0.3 m depth further on puts the near face exactly 3
  // m ahead, and half its 2.5 m height up rests it at the level of the player's feet.
  body->set_global_transform(eng::Transform3D(arena_->get_player_start().basis,
                                              face + forward() * 0.15f + Vector3(0, 1.25f, 0)));
  body->reset_physics_interpolation();
  world_->step();
  eng::RayQuery ray;
  ray.from = eye();
  const Vector3 left = -glm::normalize(glm::cross(forward(), eng::VECTOR3_UP));
  // Aims 2 m left and 0.3 m up over 10 m, so at the wall, 3 m away, the ray is 0.6 m left and 0.09
  // m higher, well within its 1.5 m half width.
  ray.to = eye() + forward() * 10.0f + left * 2.0f + Vector3(0, 0.3f, 0);
  ray.collision_mask = 1;
  const std::optional<eng::RayHit> wall = eng::get_physics_space(player_)->intersect_ray(ray);
  ASSERT_TRUE(wall);
  // The ray must meet the test wall before any part of the arena, as both shots are aimed at this
  // point.
  ASSERT_EQ(wall->collider, body);
  const eng::Ref<eng::Image> before = draw("");

  EnemyTracer* tracer = world_->scene->add_child(std::make_unique<EnemyTracer>());
  tracer->launch(eye() + forward() * 1.0f + Vector3(0.3f, -0.2f, 0.0f),
                 wall->position - (eye() + forward() * 1.0f + Vector3(0.3f, -0.2f, 0.0f)), nullptr);
  ASSERT_TRUE(
      world_->run_until([&] { return world_->scene->find_child("ImpactSparks", false); }, 1.0));
  world_->run(3.0 / 60.0);  // the streaks on their way
  auto* made = dynamic_cast<eng::Particles3D*>(world_->scene->find_child("ImpactSparks", false));
  ASSERT_NE(made, nullptr);
  EXPECT_GT(made->get_live_count(), 0);
  const eng::Ref<eng::Image> sparks = draw("enemy_tracer_sparks.png");
  const eng::Vector2 at = on_screen(wall->position);
  const Region around{int(at.x) - 40, int(at.y) - 40, int(at.x) + 40, int(at.y) + 40};
  const auto warm = [&](const eng::Image& image) {
    int n = 0;
    for (int y = around.y0; y <= around.y1; ++y)
      for (int x = around.x0; x <= around.x1; ++x) {
        const eng::Color c = image.get_pixel(x, y);
        // Bright and clearly redder than blue: red 0.8 with blue 0.4 counts, while white or grey
        // of any brightness does not.
        n += c.r > 0.5f && c.r > c.b + 0.25f;
      }
    return n;
  };
  // With no warm pixels beforehand, those counted in the next check come from the sparks.
  EXPECT_EQ(warm(*before), 0);
  EXPECT_GE(warm(*sparks), 8) << "warm streaks around the hit";
  // The tracer's sparks have to be gone, or the search by name after the bolt's hit would find
  // them instead of new ones.
  world_->run(1.2);  // the sparks free themselves

  std::unique_ptr<eng::Node> node =
      eng::SceneRegistry::global().instantiate("scenes/effects/enemy_bolt");
  auto* bolt = static_cast<EnemyBolt*>(world_->scene->add_child(std::move(node)));
  world_->step();
  const Vector3 from = eye() + forward() * 2.0f + Vector3(-0.3f, -0.3f, 0.0f);
  bolt->set_global_position(from);
  bolt->launch(wall->position - from, 10.0f, nullptr, from);
  // The bolt may be freed once it has burst, so it is watched through a weak reference; gone and
  // finished both end the wait.
  const eng::Weak<EnemyBolt> weak(bolt);
  ASSERT_TRUE(world_->run_until([&] { return !weak || weak->is_finished(); }, 3.0));
  EXPECT_NE(world_->scene->find_child("ImpactSparks", false), nullptr);
  world_->run(3.0 / 60.0);
  draw("enemy_bolt_burst_sparks.png");
}

}  // namespace
