// Pictures of the offline battle drawn by the real renderer (SDL's offscreen driver, Mesa's
// software GL) at 960×540 from the player's eye on tarven: a squad in pool outfits with their
// red visors, the juggernaut, muzzle flashes, a corpse with its rifle on the floor, and the
// hovering pickups with their halos and ground marks. They are test artifacts, looked at by
// hand; the tests assert what must hold in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/scene_registry.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/loot_spawner.h"
#include "scripts/mercenary.h"
#include "scripts/mercenary_ai.h"
#include "scripts/mercenary_body.h"
#include "scripts/mercenary_outfits.h"
#include "scripts/pickup.h"
#include "scripts/tests/player_world.h"

namespace {

using eng::Vector3;

// Used for both the offscreen context and the viewport, so the two sizes stay equal. The pixel
// counts the tests demand were set against this size and would need to change with it.
constexpr eng::Vector2i SHOT{960, 540};

// Pixels of a strong red glow (a visor, a shoulder pad, the juggernaut's edges).
int red_pixels(const eng::Image& image) {
  int n = 0;
  for (int y = 0; y < image.get_height(); ++y)
    for (int x = 0; x < image.get_width(); ++x) {
      const eng::Color c = image.get_pixel(x, y);
      // Red must be bright and also outweigh green and blue, so white and orange light don't
      // count: (0.6, 0.2, 0.2) passes, since 0.6 > 0.5, while (0.6, 0.3, 0.2) fails against 0.75.
      if (c.r > 0.45f && c.r > 2.5f * c.g && c.r > 2.5f * c.b) ++n;
    }
  return n;
}

// Counts the pixels whose channel differences add up to more than `threshold`: 0.03 in each
// channel gives 0.09 and counts, 0.01 in each gives 0.03 and doesn't. The loops follow the size of
// `a`, so `b` must be at least as large.
int changed(const eng::Image& a, const eng::Image& b, float threshold = 0.06f) {
  int n = 0;
  for (int y = 0; y < a.get_height(); ++y)
    for (int x = 0; x < a.get_width(); ++x) {
      const eng::Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > threshold) ++n;
    }
  return n;
}

class BattlePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the rest of SetUp and the test's body, but TearDown still runs,
    // which is why it checks world_ for null.
    ASSERT_TRUE(context_.ok()) << context_.error();
    ASSERT_TRUE(renderer_ && renderer_->is_ready());
    register_scenes(eng::SceneRegistry::global());
    MercenaryAI::reset_for_tests();
    world_ = std::make_unique<PlayerWorld>(
        eng::SceneRegistry::global().instantiate("scenes/arenas/tarven"));
    // Set ahead of spawn() below, as the battle fixture does too.
    world_->scene_guns = true;
    arena_ = world_->scene->get_node_as<Arena>("Tarven");
    ASSERT_NE(arena_, nullptr);
    arena_->set_active(true);
    arena_->set_object_shadows(/*enabled=*/true);
    // The arena only holds its environment; with no main scene here to show it, a WorldEnvironment
    // node has to put it into the world.
    auto* environment = world_->scene->add_child(std::make_unique<eng::WorldEnvironment>());
    environment->environment = arena_->environment;
    const eng::Transform3D start = arena_->get_player_start();
    player_ = world_->spawn(start.origin, eng::get_euler(start.basis).y);
    player_->weapons->reset(0);
    player_->invulnerable = true;
    viewport()->size = SHOT;
    world_->step();
  }
  void TearDown() override {
    if (world_) world_->tree.set_current_scene(nullptr);
    MercenaryAI::reset_for_tests();
  }

  eng::Viewport* viewport() const { return static_cast<eng::Viewport*>(world_->tree.get_root()); }
  // Taken from the arena's start marker, not from the view, so places computed with forward() and
  // right() don't move when a test turns the player with the mouse. feet() does follow the player.
  Vector3 forward() const { return -arena_->get_player_start().basis[2]; }
  Vector3 right() const { return arena_->get_player_start().basis[0]; }
  Vector3 feet() const { return player_->get_global_position(); }

  // A standing mercenary (its brain asleep) at `at`, facing the player, aiming.
  Mercenary* add_merc(const Vector3& at, bool juggernaut = false) {
    std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate(
        juggernaut ? "scenes/enemies/juggernaut" : "scenes/enemies/mercenary");
    // A borrowed pointer, taken before `node` is moved into the scene, which then owns the
    // mercenary.
    auto* merc = static_cast<Mercenary*>(node.get());
    const Vector3 toward = feet() - at;
    // The yaw turns the body's -Z toward the player: with the player along -Z it is 0, with the
    // player along -X it is atan2(1, 0), a quarter turn.
    merc->set_transform(eng::Transform3D(
        eng::basis_from_euler({0.0f, std::atan2(-toward.x, -toward.z), 0.0f}), at));
    merc->target = player_;
    // Done before the node joins the scene, so the brain never gets a frame in which to move the
    // body or change its aim.
    merc->get_node("AI")->set_process_mode(eng::Node::ProcessMode::DISABLED);
    world_->scene->add_child(std::move(node));
    return merc;
  }

  // Draws the world as it stands, without advancing a frame. An empty name gives a picture for
  // comparison only, with no file saved. A failed screenshot is reported but still returned as
  // null, so callers assert on the result before dereferencing it.
  eng::Ref<eng::Image> draw(const std::string& file) {
    viewport()->render(*renderer_);
    eng::Ref<eng::Image> image = viewport()->screenshot();
    EXPECT_TRUE(image) << file;
    if (image && !file.empty()) image->save_png(eng::gl::artifact_path(file));
    return image;
  }

  // The order of these members matters: renderer_ asks context_ whether it is ok, so it must come
  // after it, and destruction runs backwards, taking the world first, then the renderer, and the
  // GL context last.
  eng::gl::OffscreenContext context_{SHOT.x, SHOT.y};
  std::unique_ptr<eng::gl::GlRenderer> renderer_ =
      context_.ok() ? std::make_unique<eng::gl::GlRenderer>() : nullptr;
  std::unique_ptr<PlayerWorld> world_;
  Arena* arena_ = nullptr;
  Player* player_ = nullptr;
};

TEST_F(BattlePictures, ASquadInPoolOutfitsWithRedVisors) {
  // The baseline is drawn before any soldier is added; the counts below are differences from it.
  const eng::Ref<eng::Image> empty = draw("");
  const auto& pool = MercenaryOutfits::get_pool();
  for (int i = 0; i < 4; ++i) {
    // The four stand at -2.1, -0.7, 0.7 and 2.1 m to the right, alternately 5.5 and 6.1 m ahead,
    // so that they don't hide one another.
    Mercenary* m = add_merc(feet() + forward() * (5.5f + 0.6f * static_cast<float>(i % 2)) +
                            right() * (-2.1f + 1.4f * static_cast<float>(i)));
    // Takes outfits 0, 2, 4 and 6, so the pool must hold at least seven.
    m->get_body()->set_outfit(pool[std::size_t(2 * i)]);
    m->get_body()->aim = i % 2 == 0 ? 1.0f : 0.0f;
  }
  world_->run(1.0);
  const eng::Ref<eng::Image> squad = draw("battle_mercenary_squad.png");
  ASSERT_TRUE(squad && empty);
  EXPECT_GT(changed(*squad, *empty), 20000) << "four soldiers in view";
  // Measured against the empty picture, so red that already belongs to the arena doesn't help the
  // test pass.
  EXPECT_GT(red_pixels(*squad), red_pixels(*empty) + 40) << "visors and shoulder pads glow red";
}

TEST_F(BattlePictures, TheJuggernaut) {
  const eng::Ref<eng::Image> empty = draw("");
  Mercenary* boss = add_merc(feet() + forward() * 4.5f, /*juggernaut=*/true);
  boss->get_body()->aim = 1.0f;
  world_->run(1.0);
  const eng::Ref<eng::Image> shot = draw("battle_juggernaut.png");
  ASSERT_TRUE(shot && empty);
  EXPECT_GT(changed(*shot, *empty), 15000);
  EXPECT_GT(red_pixels(*shot), red_pixels(*empty) + 40) << "the red edges and visor";
}

TEST_F(BattlePictures, MuzzleFlashesLightTheirShooters) {
  std::vector<Mercenary*> mercs;
  for (int i = 0; i < 3; ++i) {
    Mercenary* m = add_merc(feet() + forward() * 6.0f + right() * (-2.0f + 2.0f * i));
    m->get_body()->aim = 1.0f;
    mercs.push_back(m);
  }
  world_->run(1.0);
  // Drawn after the second of animation and with no frame between it and the firing picture, so
  // the flashes and their light are all that differs. It also means that fire() must show its
  // flash without waiting for a frame.
  const eng::Ref<eng::Image> calm = draw("");
  for (Mercenary* m : mercs) m->get_body()->fire();
  const eng::Ref<eng::Image> firing = draw("battle_mercenary_flashes.png");
  ASSERT_TRUE(calm && firing);
  EXPECT_GT(changed(*firing, *calm), 300) << "three flashes and their light";
}

TEST_F(BattlePictures, ACorpseAndItsRifleOnTheFloor) {
  Mercenary* m = add_merc(feet() + forward() * 4.0f);
  world_->run(0.5);
  world_->mouse_motion({0.0f, 180.0f});  // looking down at the ground ahead
  // The shot travels from the player toward the mercenary, so the hit pushes along the line of
  // view.
  const Vector3 shot_dir = glm::normalize(m->get_global_position() - feet());
  m->take_hit(1000.0f, -1, m->get_global_position() + Vector3(0.0f, 1.3f, 0.0f), shot_dir);
  world_->run(1.5);  // lying, before the fade
  // Either sign of a fall under way is enough: the body has come to rest or the rifle has been
  // dropped.
  EXPECT_TRUE(m->get_body()->get_fall().is_settled() || m->get_body()->get_fall().get_dropped());
  const eng::Ref<eng::Image> shot = draw("battle_mercenary_corpse.png");
  ASSERT_TRUE(shot);
  // Hiding the mercenary and drawing again without a frame keeps view and light the same, so the
  // difference is what vanished with it.
  m->set_visible(false);
  const eng::Ref<eng::Image> without = draw("");
  EXPECT_GT(changed(*shot, *without), 3000) << "the body and the rifle lie in view";
}

TEST_F(BattlePictures, HoveringPickupsWithHaloAndGroundMark) {
  auto* loot = world_->scene->add_child(std::make_unique<LootSpawner>());
  // Both scenes must be assigned before spawn_pickup() is called, as this spawner is created bare
  // and gets them from nowhere else.
  loot->health_scene = eng::SceneRegistry::global().get("scenes/pickups/health");
  loot->ammo_scene = eng::SceneRegistry::global().get("scenes/pickups/ammo");
  const eng::Ref<eng::Image> empty = draw("");
  // Both left of the gun in hand.
  loot->spawn_pickup(Pickup::Kind::HEALTH, feet() + forward() * 3.6f - right() * 1.7f);
  loot->spawn_pickup(Pickup::Kind::AMMO, feet() + forward() * 3.6f - right() * 0.4f);
  world_->mouse_motion({0.0f, 120.0f});
  world_->run(1.4);
  const eng::Ref<eng::Image> shot = draw("battle_pickups.png");
  ASSERT_TRUE(shot && empty);
  EXPECT_GT(changed(*shot, *empty), 2000);
}

}  // namespace
