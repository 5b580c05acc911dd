// The thrown grenade in a small world: a floor, a wall, an enemy's body on layer 2 and a box on
// layers 1 and 2. Bounces and their restitutions, soft landings, rolling, lying flat and rest,
// a floor that goes away, the fall out of the world, the fuse and its thrower, bounce sounds,
// the blink, the trail at launch, and a plain grenade run ahead in a world of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/viewport.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/grenade.h"
#include "scripts/grenade_model.h"
#include "scripts/grenade_trail.h"

namespace {

using eng::Vector3;

constexpr double STEP = 1.0 / 60.0;

// Records every blast it is asked for.
class TestThrower : public eng::Node, public GrenadeThrower {
 public:
  using eng::Node::Node;
  std::vector<Vector3> blasts;
  void explode_at(const Vector3& at) override { blasts.push_back(at); }
};

class GrenadeWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SoundBank::warm_up();
    SoundBank::wait();
  }

  GrenadeWorld() {
    auto device = std::make_unique<eng::NullAudioDevice>();
    null = device.get();
    server.set_device(std::move(device));
    camera = scene->add_child(std::make_unique<eng::Camera3D>("Camera"));
    camera->set_position({0.0f, 1.6f, 4.0f});
    audio = scene->add_child(std::make_unique<GameAudio>());
    thrower = scene->add_child(std::make_unique<TestThrower>("Thrower"));
    // The floor's top at y 0; a wall facing -x at x 4.9; an enemy body (layer 2) facing +x at
    // x -4.9; a box on layers 1 and 2 facing -z at z -4.9.
    floor = add_box("Floor", {0.0f, -0.25f, 0.0f}, {30.0f, 0.5f, 30.0f}, 1);
    add_box("Wall", {5.0f, 1.0f, 0.0f}, {0.2f, 2.0f, 10.0f}, 1);
    enemy = add_box("Enemy", {-5.0f, 1.0f, 0.0f}, {0.2f, 2.0f, 10.0f}, 2);
    add_box("Crate", {0.0f, 1.0f, -5.0f}, {10.0f, 2.0f, 0.2f}, 3);
  }
  ~GrenadeWorld() override { GameAudio::reset_for_tests(); }

  eng::StaticBody3D* add_box(const char* name, const Vector3& at, const Vector3& size,
                             std::uint32_t layer, eng::Node* parent = nullptr) {
    auto* body = (parent ? parent : scene)->add_child(std::make_unique<eng::StaticBody3D>(name));
    body->set_position(at);
    body->set_collision_layer(layer);
    auto* shape = body->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
    return body;
  }

  Grenade* throw_grenade(const Vector3& from, const Vector3& v,
                         const std::function<void(Grenade&)>& before = {},
                         eng::Node* parent = nullptr, const eng::Basis& turn = eng::Basis(1.0f)) {
    auto g = std::make_unique<Grenade>();
    g->thrower = thrower;
    g->velocity = v;
    g->get_random().set_seed(11);
    if (before) before(*g);
    Grenade* added = (parent ? parent : scene)->add_child(std::move(g));
    added->launch(from, turn);
    grenade = added;
    return added;
  }

  // Steps of the tree; every bounce sound started in a step is noted with its time.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      tree.step(STEP);
      time += STEP;
      for (eng::Node* node : audio->get_children())
        if (auto* w = dynamic_cast<eng::AudioStreamPlayer3D*>(node))
          if (w->is_playing() && w->get_playback_position() == 0.0)
            sounds.push_back({time, w->get_volume_db()});
      null->render(735);
    }
  }
  void run(double seconds) { step(static_cast<int>(seconds / STEP + 0.5)); }

  struct Sound {
    double time;
    float volume_db;
  };

  eng::AudioServer server;
  eng::NullAudioDevice* null = nullptr;
  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  eng::Node* scene = tree.set_current_scene(std::make_unique<eng::Node3D>("World"));
  eng::Camera3D* camera = nullptr;
  GameAudio* audio = nullptr;
  TestThrower* thrower = nullptr;
  eng::StaticBody3D* floor = nullptr;
  eng::StaticBody3D* enemy = nullptr;
  eng::Weak<Grenade> grenade;
  double time = 0.0;
  std::vector<Sound> sounds;
};

TEST_F(GrenadeWorld, BouncesKeepTheirShareOfTheNormalSpeed) {
  struct Case {
    const char* what;
    Vector3 from, velocity;
    Vector3 normal;  // of the surface met
    float kept;
  };
  const Case cases[] = {
      {"a wall", {4.0f, 1.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {-1, 0, 0}, 0.42f},
      {"an enemy's body", {-4.0f, 1.0f, 0.0f}, {-10.0f, 0.0f, 0.0f}, {1, 0, 0}, 0.25f},
      {"a body that is also world", {0.0f, 1.0f, -4.0f}, {0.0f, 0.0f, -10.0f}, {0, 0, 1}, 0.42f},
      {"the floor, fast", {0.0f, 0.5f, 0.0f}, {0.0f, -8.0f, 0.0f}, {0, 1, 0}, 0.42f},
      {"a wall, slowly", {4.8f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {-1, 0, 0}, 0.42f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Grenade* g = throw_grenade(c.from, c.velocity, [](Grenade& x) { x.gravity = 0.0f; });
    const float speed = glm::length(c.velocity);
    run(0.4);
    ASSERT_NE(grenade.get(), nullptr);
    EXPECT_NEAR(glm::dot(g->velocity, c.normal), speed * c.kept, 1e-3f);
    EXPECT_NEAR(glm::length(g->velocity - c.normal * glm::dot(g->velocity, c.normal)), 0.0f, 1e-4f);
    g->free();
  }
  // Friction: a glancing hit loses 0.32 × (1 + 0.42) of the impact from its sliding speed.
  Grenade* g =
      throw_grenade({4.0f, 1.0f, 0.0f}, {4.0f, 0.0f, 6.0f}, [](Grenade& x) { x.gravity = 0.0f; });
  run(0.4);
  EXPECT_NEAR(g->velocity.x, -4.0f * 0.42f, 1e-3f);
  EXPECT_NEAR(g->velocity.z, 6.0f - 0.32f * 1.42f * 4.0f, 1e-3f);
}

TEST_F(GrenadeWorld, ASoftLandingLiesFlatAndRestsOnItsBody) {
  Grenade* g = throw_grenade({1.0f, 0.05f, 0.0f}, {0.0f, -0.6f, 0.0f});
  step(2);
  EXPECT_FALSE(g->is_resting());
  EXPECT_LT(g->velocity.y, 0.01f) << "no bounce below 1.2 m/s";
  int frames = 2;
  while (!g->is_resting() && frames < 60) {
    step();
    ++frames;
  }
  EXPECT_TRUE(g->is_resting());
  EXPECT_LE(frames, 14) << "flat within about a sixth of a second";
  EXPECT_FLOAT_EQ(g->get_lying(), 1.0f);
  EXPECT_EQ(g->velocity, Vector3(0.0f));
  // Lying on its side: the long axis along the floor (the turn toward flat eases out, so a
  // few degrees may be left when it comes to rest), the body's side touching the floor.
  EXPECT_NEAR(g->get_orientation()[1].y, 0.0f, 0.2f);
  const eng::Transform3D model = g->get_model()->get_global_transform();
  EXPECT_NEAR(model.origin.y, GrenadeModel::RADIUS, 0.002f);
  const Vector3 rest = g->get_global_position();
  run(0.5);
  EXPECT_EQ(g->get_global_position(), rest);
  EXPECT_TRUE(thrower->blasts.empty());
}

TEST_F(GrenadeWorld, ItRollsAcrossItsLongAxisAndSlowsToAStop) {
  // Lying along x (its up axis has no part off the floor), pushed along z: it rolls.
  const eng::Basis along_x = eng::basis_from_axis_angle(eng::VECTOR3_BACK, eng::PI / 2.0);
  // A fuse that outlasts the roll: it must come to rest, not burst.
  Grenade* g = throw_grenade({0.0f, 0.04f, 2.0f}, {0.0f, -0.3f, 2.0f},
                             [](Grenade& x) { x.fuse = 10.0f; }, nullptr, along_x);
  run(0.2);
  EXPECT_GT(g->get_global_position().z, 2.15f);
  EXPECT_NEAR(g->get_global_position().y, Grenade::RADIUS, 0.003f) << "on the floor";
  EXPECT_GT(glm::length(g->get_spin()), 1.0f) << "rolling";
  EXPECT_NEAR(g->get_orientation()[1].y, 0.0f, 0.05f);
  run(2.0);
  EXPECT_TRUE(g->is_resting());
  EXPECT_LT(g->get_global_position().z, 2.0f + 2.0f * 2.0f / (2.0f * 3.2f) + 0.05f)
      << "stopped no later than the rolling drag allows";
}

TEST_F(GrenadeWorld, ARestingGrenadeFallsAgainWhenItsFloorGoes) {
  auto* shelf = add_box("Shelf", {8.0f, 1.0f, 8.0f}, {1.0f, 0.2f, 1.0f}, 1);
  Grenade* g =
      throw_grenade({8.0f, 1.14f, 8.0f}, {0.0f, -0.3f, 0.0f}, [](Grenade& x) { x.fuse = 10.0f; });
  run(0.5);
  ASSERT_TRUE(g->is_resting());
  shelf->set_position({8.0f, 1.0f, 12.0f});
  step();
  EXPECT_FALSE(g->is_resting());
  run(1.2);
  EXPECT_NEAR(g->get_global_position().y, Grenade::RADIUS, 0.01f) << "down on the floor";
}

TEST_F(GrenadeWorld, AtTheFuseEndTheThrowerIsAskedForTheBlastAtTheGrenade) {
  Grenade* g = throw_grenade({1.0f, 0.05f, 1.0f}, {0.0f, -0.5f, 0.0f});
  run(1.0);
  const Vector3 at = g->get_global_position();
  run(0.95);
  EXPECT_TRUE(thrower->blasts.empty());
  run(0.1);
  ASSERT_EQ(thrower->blasts.size(), 1u);
  EXPECT_EQ(thrower->blasts[0], at);
  EXPECT_EQ(grenade.get(), nullptr);

  // A fuse of nothing bursts at the first step.
  throw_grenade({1.0f, 1.0f, 1.0f}, {}, [](Grenade& x) { x.fuse = 0.0f; });
  step();
  EXPECT_EQ(thrower->blasts.size(), 2u);
  EXPECT_EQ(grenade.get(), nullptr);
}

TEST_F(GrenadeWorld, WithoutItsThrowerOrBelowTheWorldItJustDisappears) {
  // Its thrower was freed meanwhile.
  auto* gone = scene->add_child(std::make_unique<TestThrower>("Gone"));
  throw_grenade({1.0f, 0.05f, 1.0f}, {}, [gone](Grenade& g) { g.thrower = gone; });
  step();
  gone->queue_free();
  run(2.2);
  EXPECT_EQ(grenade.get(), nullptr);

  // Its thrower throws no blasts.
  auto* stranger = scene->add_child(std::make_unique<eng::Node>("NotAThrower"));
  throw_grenade({1.0f, 0.05f, 1.0f}, {}, [stranger](Grenade& g) { g.thrower = stranger; });
  run(2.2);
  EXPECT_EQ(grenade.get(), nullptr);

  // It fell out of the world, long before its fuse ended.
  throw_grenade({20.0f, -59.5f, 0.0f}, {0.0f, -5.0f, 0.0f});
  run(0.2);
  EXPECT_EQ(grenade.get(), nullptr);
  EXPECT_TRUE(thrower->blasts.empty());
}

TEST_F(GrenadeWorld, BounceSoundsAreAtLeastSeventyMillisecondsApartAndSilentWhenSoft) {
  // Between two walls 0.3 m apart at 20 m/s: a bounce every few steps, sounds 70 ms apart.
  add_box("Left", {10.0f, 1.0f, 0.0f}, {0.2f, 2.0f, 2.0f}, 1);
  add_box("Right", {10.5f, 1.0f, 0.0f}, {0.2f, 2.0f, 2.0f}, 1);
  throw_grenade({10.25f, 1.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, [](Grenade& g) {
    g.gravity = 0.0f;
    g.restitution = 1.0f;
    g.impact_friction = 0.0f;
  });
  run(0.5);
  ASSERT_GE(sounds.size(), 5u);
  for (std::size_t i = 1; i < sounds.size(); ++i)
    EXPECT_GE(sounds[i].time - sounds[i - 1].time, 0.07 - 1e-9);
  // A 9 m/s impact or faster plays at the full level (the sound's base level, -4 dB).
  EXPECT_NEAR(sounds.front().volume_db, -4.0f, 1e-3f);
  grenade->free();

  sounds.clear();
  throw_grenade({4.8f, 1.0f, 0.0f}, {0.85f, 0.0f, 0.0f}, [](Grenade& g) { g.gravity = 0.0f; });
  run(0.3);
  EXPECT_TRUE(sounds.empty()) << "0.85 m/s is too soft to hear";
  grenade->free();
  throw_grenade({4.8f, 1.0f, 0.0f}, {2.7f, 0.0f, 0.0f}, [](Grenade& g) { g.gravity = 0.0f; });
  run(0.3);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].volume_db, -4.0f + 20.0f * std::log10(0.3f), 1e-3f);
}

TEST_F(GrenadeWorld, ItsModelFuseDotAndGlowAreBuiltAndItsTrailStartsBesideIt) {
  Grenade* g = throw_grenade({0.0f, 1.0f, 0.0f}, {3.0f, 3.0f, 0.0f});
  EXPECT_TRUE(g->is_in_group("grenades"));
  eng::Node3D* model = g->get_model();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->get_name(), "F1");
  EXPECT_FALSE(model->has_node("Pin")) << "the safety parts stay with the thrower";
  EXPECT_EQ(g->get_fuse_dot()->get_parent(), model);
  EXPECT_EQ(g->get_fuse_dot()->get_name(), "FuseDot");
  EXPECT_EQ(g->get_fuse_dot()->get_position(), Grenade::FUSE_TIP);
  EXPECT_EQ(g->get_fuse_dot()->get_mesh()->surface_get_material(0), Grenade::fuse_dot_material());
  EXPECT_EQ(g->get_fuse_dot()->cast_shadow, eng::ShadowCasting::Off);
  const eng::OmniLight3D* glow = g->get_fuse_light();
  EXPECT_EQ(glow->get_name(), "FuseGlow");
  EXPECT_FALSE(glow->shadow_enabled);
  EXPECT_FLOAT_EQ(glow->light_energy, 0.0f) << "fades in from 0.3 s";
  auto* trail = scene->get_node_as<GrenadeTrail>("GrenadeTrail");
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->source.get(), g);
  EXPECT_NEAR(glm::distance(trail->get_positions().front(), g->get_smoke_point()), 0.0f, 1e-5f);
  // It tumbles forward over its top.
  const Vector3 spin = g->get_spin();
  EXPECT_GE(glm::length(spin), 9.0f);
  EXPECT_LE(glm::length(spin), 14.0f);
  EXPECT_LT(spin.z, 0.0f) << "up × +x is -z";
  run(0.7);
  const float energy = g->get_fuse_light()->light_energy;
  EXPECT_TRUE(std::abs(energy - 0.7f) < 1e-4f || std::abs(energy - 0.7f * 0.12f) < 1e-4f);
}

TEST_F(GrenadeWorld, TheDotBlinksFasterAsTheFuseBurns) {
  Grenade* g = throw_grenade({0.0f, 0.05f, 0.0f}, {}, [](Grenade& x) { x.fuse = 20.0f; });
  // Frames of 1/600 s: the period between two lightings at 0, 10 and 19.9 s of a 20 s fuse.
  struct Mark {
    double at;
    double rate;
  };
  const Mark marks[] = {{0.0, 3.0}, {10.0, 4.75}, {19.6, 9.72}};
  double now = 0.0;
  auto lit = [&] {
    return std::get<float>(g->get_fuse_dot()->get_instance_shader_parameter("intensity")) > 0.5f;
  };
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.at);
    if (m.at > now) {
      run(m.at - now);
      now = m.at;
    }
    std::vector<double> rises;
    std::vector<double> lit_time;
    bool was = lit();
    double on = 0.0;
    for (int i = 0; i < 1200 && rises.size() < 3; ++i) {
      tree.step(1.0 / 600.0);
      now += 1.0 / 600.0;
      const bool is = lit();
      if (is && !was) rises.push_back(now);
      if (rises.size() == 1 && is) on += 1.0 / 600.0;
      was = is;
    }
    ASSERT_EQ(rises.size(), 3u);
    const double period = (rises[2] - rises[0]) / 2.0;
    EXPECT_NEAR(1.0 / period, m.rate, m.rate * 0.04);
    EXPECT_NEAR(on / (rises[1] - rises[0]), 0.45, 0.05) << "lit 45 % of each period";
  }
}

TEST_F(GrenadeWorld, AnExcludedBodyIsPassedThrough) {
  throw_grenade({-4.0f, 1.0f, 0.0f}, {-10.0f, 0.0f, 0.0f}, [this](Grenade& g) {
    g.gravity = 0.0f;
    g.exclude.push_back(enemy);
  });
  run(0.2);
  EXPECT_LT(grenade->get_global_position().x, -5.5f);
}

// A plain grenade as the server makes it: in a world of its own (another viewport) with no
// renderer, nothing drawn, the world only, run ahead by direct steps.
TEST_F(GrenadeWorld, APlainGrenadeInAnotherWorldRunsAheadWithAnyStep) {
  auto* room = scene->add_child(std::make_unique<eng::Viewport>("Room"));
  auto* ground = room->add_child(std::make_unique<eng::Node3D>("Ground"));
  add_box("RoomFloor", {0.0f, -0.25f, 0.0f}, {30.0f, 0.5f, 30.0f}, 1, ground);
  add_box("RoomPawn", {4.4f, 1.0f, 0.0f}, {0.2f, 2.0f, 2.0f}, 2, ground);
  Grenade* g = throw_grenade(
      {3.5f, 1.0f, 0.0f}, {8.0f, 1.0f, 0.0f},
      [](Grenade& x) {
        x.visual = false;
        x.collision_mask = 1;
      },
      room);
  EXPECT_EQ(g->get_fuse_dot(), nullptr);
  EXPECT_EQ(g->get_fuse_light(), nullptr);
  EXPECT_EQ(g->get_model()->get_child_count(), 0) << "an empty node stands in for the model";
  EXPECT_FALSE(room->has_node("GrenadeTrail"));
  EXPECT_FALSE(scene->has_node("GrenadeTrail"));
  // 0.2 s ahead in steps of 1/60 s and a last one of 1/300 s: through the pawn (layer 2) and
  // past the main world's wall at x 4.9, which is not in its world.
  const Vector3 start = g->get_global_position();
  for (int i = 0; i < 11; ++i) g->_physics_process(1.0 / 60.0);
  g->_physics_process(0.2 - 11.0 / 60.0);
  const Vector3 moved = g->get_global_position() - start;
  EXPECT_NEAR(moved.x, 8.0f * 0.2f, 1e-3f);
  EXPECT_NEAR(moved.y, 0.2f - 0.5f * 12.0f * 0.04f, 0.02f);
  EXPECT_NEAR(g->fuse, 1.8f, 1e-5f);
  run(1.0);
  EXPECT_NEAR(g->get_global_position().y, Grenade::RADIUS, 0.01f) << "on its own world's floor";
  EXPECT_TRUE(sounds.empty()) << "a plain grenade is never heard";
}

}  // namespace
