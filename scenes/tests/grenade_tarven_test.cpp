// The hand grenade on tarven, end to end: the real arena and player scene (its guns and its
// grenade), the sound node, the kill series and the match statistics, driven by key and mouse
// events on the virtual clock. A throw from the player's hand that flies, bounces, rests and
// bursts among targets; the last grenade and the way back to the gun; a throw taken away; and a
// table of throws in the arena that never start behind the eye or inside a wall, never pass
// through a floor or a wall and, capped, never leave faster than the server allows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/core/log.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/explosion.h"
#include "scripts/grenade.h"
#include "scripts/grenade_model.h"
#include "scripts/grenade_weapon.h"
#include "scripts/kill_streak.h"
#include "scripts/match_stats.h"
#include "scripts/net/net_protocol.h"
#include "scripts/tests/blast_target.h"

namespace {

using eng::Key;
using eng::MouseButton;
using eng::Vector3;
using Phase = GrenadeThrowState::Phase;

constexpr double FRAME = PlayerWorld::FRAME;
constexpr int GRENADE_SLOT = 3;

// The server outlives the tree: declared first.
class GrenadeTarven : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SoundBank::warm_up();
    SoundBank::wait();
  }

  eng::AudioServer server;
  eng::NullAudioDevice* null = nullptr;
  eng::LogCapture logs;
  std::unique_ptr<PlayerWorld> world;
  Arena* arena = nullptr;
  Player* p = nullptr;
  WeaponSlots* slots = nullptr;
  GrenadeWeapon* grenade = nullptr;
  GameAudio* audio = nullptr;
  KillStreak* streak = nullptr;
  MatchStats* stats = nullptr;
  double now = 0.0;
  std::vector<double> bounces;  // when each bounce sound started
  std::vector<std::pair<Phase, double>> phases;  // each phase the grenade entered, and when

  GrenadeTarven() {
    auto device = std::make_unique<eng::NullAudioDevice>();
    null = device.get();
    server.set_device(std::move(device));
  }
  ~GrenadeTarven() override { GameAudio::reset_for_tests(); }

  void SetUp() override {
    world = std::make_unique<PlayerWorld>(make_tarven());
    world->scene_guns = true;
    arena = world->scene->get_node_as<Arena>("Tarven");
    arena->set_active(true);
    const eng::Transform3D start = arena->get_player_start();
    const std::pair<Vector3, float> at = where(start.origin, eng::get_euler(start.basis).y);
    p = world->spawn(at.first, at.second);
    slots = world->slots();
    grenade = dynamic_cast<GrenadeWeapon*>(slots->get_node("Grenade"));
    ASSERT_NE(grenade, nullptr);
    // The main scene's listeners, as the game sets them up.
    auto a = std::make_unique<GameAudio>();
    a->player = p;
    a->slots = slots;
    audio = world->scene->add_child(std::move(a));
    auto s = std::make_unique<KillStreak>();
    s->slots = slots;
    streak = world->scene->add_child(std::move(s));
    auto m = std::make_unique<MatchStats>();
    m->slots = slots;
    m->streak = streak;
    stats = world->scene->add_child(std::move(m));
    slots->reset(0);
    step();
  }

  // Where the player starts (its feet and yaw); the arena's start by default.
  virtual std::pair<Vector3, float> where(const Vector3& start, float yaw) const {
    return {start, yaw};
  }

  void step(int n = 1, double frame = FRAME) {
    const auto variants = SoundBank::get_variants("grenade_bounce");
    for (int i = 0; i < n; ++i) {
      now += frame;
      world->step(frame);
      if (grenade != nullptr && (phases.empty() || phases.back().first != grenade->get_phase()))
        phases.emplace_back(grenade->get_phase(), now);
      for (eng::Node* node : audio->get_children())
        if (auto* w = dynamic_cast<eng::AudioStreamPlayer3D*>(node))
          if (w->is_playing() && w->get_playback_position() == 0.0 &&
              std::any_of(variants.begin(), variants.end(),
                          [&](const auto& v) { return v == w->get_stream(); }))
            bounces.push_back(now);
      null->render(static_cast<int>(44100 * frame));
    }
  }
  void run(double seconds) { step(static_cast<int>(seconds / FRAME + 0.5)); }
  bool run_until(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5); ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }
  void take_grenade() {
    world->tap(Key::Num4);
    ASSERT_TRUE(
        run_until([&] { return slots->held == GRENADE_SLOT && !slots->is_switching(); }, 2.0));
    step();
  }
  void click(MouseButton b) {
    world->button(b, true);
    step();
    world->button(b, false);
  }
  std::vector<Grenade*> flying() const { return world->scene->find_children_of_type<Grenade>(); }
  BlastTarget* add_target(const std::string& name, const Vector3& feet, float health = 100.0f) {
    auto* t = world->scene->add_child(std::make_unique<BlastTarget>(name));
    t->set_position(feet);
    t->health = health;
    return t;
  }
};

TEST_F(GrenadeTarven, AThrowFliesBouncesRestsAndBurstsAmongItsTargets) {
  // The wheel takes the grenade too: one notch on from the shotgun.
  world->tap(Key::Num3);
  ASSERT_TRUE(run_until([&] { return slots->held == 2 && !slots->is_switching(); }, 2.0));
  world->wheel(MouseButton::WheelDown);
  ASSERT_TRUE(
      run_until([&] { return slots->held == GRENADE_SLOT && !slots->is_switching(); }, 2.0));
  step();
  EXPECT_EQ(grenade->weapon_name, "Граната");
  EXPECT_NE(grenade->icon, nullptr);

  std::vector<std::string> order;
  grenade->reserve_changed.connect(grenade, [&](int) { order.push_back("reserve"); });
  grenade->launched.connect(grenade, [&](Vector3, Vector3, bool) { order.push_back("launched"); });
  grenade->thrown.connect(grenade, [&](bool) { order.push_back("thrown"); });
  double pin_at = -1.0;
  grenade->pin_pulled.connect(grenade, [&] { pin_at = now; });

  world->mouse_motion({0.0f, 160.0f});  // look down at the cobbles a few metres ahead
  run(0.3);
  world->button(MouseButton::Right, true);  // a short throw
  step();
  const double started = now;
  world->button(MouseButton::Right, false);
  ASSERT_EQ(grenade->get_phase(), Phase::PULL);
  phases.clear();
  phases.emplace_back(Phase::PULL, started);
  ASSERT_TRUE(run_until([&] { return !flying().empty(); }, 1.5));
  EXPECT_NEAR(pin_at - started, 0.25, FRAME + 1e-6);
  EXPECT_EQ(order, (std::vector<std::string>{"reserve", "launched", "thrown"}));
  const double launched = now;
  eng::Weak<Grenade> g = flying().front();
  EXPECT_EQ(stats->shots, 1);

  // It flies, bounces and comes to rest before its fuse ends.
  ASSERT_TRUE(run_until([&] { return g.get() && g->is_resting(); }, 1.9));
  ASSERT_FALSE(bounces.empty());
  for (std::size_t i = 1; i < bounces.size(); ++i)
    EXPECT_GE(bounces[i] - bounces[i - 1], 0.07 - 1e-9) << "bounce sounds apart";
  const Vector3 rest = g->get_global_position();
  EXPECT_GT(glm::distance(rest, p->get_global_position()), 1.5f);
  EXPECT_NEAR(rest.y, Grenade::RADIUS, 0.01f) << "on the cobbles";

  // Targets around it: at 2 m, at 5 m, and behind a wall of cover that blocks every ray.
  BlastTarget* near = add_target("Near", rest + Vector3(0.0f, -rest.y, 2.0f), 50.0f);
  BlastTarget* far = add_target("Far", rest + Vector3(0.0f, -rest.y, -5.0f));
  BlastTarget* hidden = add_target("Hidden", rest + Vector3(3.5f, -rest.y, 0.0f));
  auto* cover = world->scene->add_child(std::make_unique<eng::StaticBody3D>("Cover"));
  cover->set_position(rest + Vector3(1.6f, 1.25f - rest.y, 0.0f));
  auto* shape = cover->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
  shape->set_shape(eng::make_ref<eng::BoxShape3D>(Vector3(0.3f, 3.0f, 2.5f)));
  struct Hit {
    bool killed;
    float damage;
    Vector3 point;
  };
  std::vector<Hit> hits;
  grenade->hit_confirmed.connect(grenade, [&](bool k, bool, float d, Vector3 at) {
    hits.push_back({k, d, at});
  });
  int kills = 0;
  streak->kill.connect(streak, [&](Weapon* w, bool headshot, int) {
    EXPECT_EQ(w, grenade);
    EXPECT_FALSE(headshot);
    ++kills;
  });
  std::optional<Vector3> burst;
  grenade->exploded.connect(grenade, [&](Vector3 at, int) { burst = at; });

  ASSERT_TRUE(run_until([&] { return burst.has_value(); }, 2.0));
  EXPECT_NEAR(now - launched, 2.0, FRAME + 1e-6) << "two seconds after the launch";
  EXPECT_EQ(g.get(), nullptr);
  auto expected = [&](const BlastTarget& t) {
    return grenade->blast_damage(GrenadeWeapon::body_distance(*burst, t.get_position()), 1.0f);
  };
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_TRUE(hits[0].killed);
  EXPECT_NEAR(hits[0].damage, expected(*near), 1e-3f);
  EXPECT_EQ(hits[0].point, near->get_position() + Vector3(0.0f, 1.3f, 0.0f));
  EXPECT_FALSE(hits[1].killed);
  EXPECT_NEAR(hits[1].damage, expected(*far), 1e-3f);
  EXPECT_EQ(hits[1].point, far->get_position() + Vector3(0.0f, 1.3f, 0.0f));
  EXPECT_TRUE(hidden->calls.empty()) << "behind cover";
  EXPECT_GT(p->get_trauma(), 0.5f) << "the camera shakes";
  EXPECT_FLOAT_EQ(p->health, p->max_health);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(stats->shots, 1);
  EXPECT_EQ(stats->hits, 1);
  step();
  const auto explosions = world->scene->find_children_of_type<Explosion>();
  ASSERT_EQ(explosions.size(), 1u);
  EXPECT_TRUE(explosions.front()->is_on_ground());

  // The throw's phases in their order, each its length and at most a frame more (a phase
  // entered in a frame is first looked at in the next); let go early, the arm never waits
  // cocked, and with grenades left a new one comes up.
  struct Span {
    Phase phase;
    double length;
  };
  const Span spans[] = {{Phase::PULL, GrenadeWeapon::PULL_TIME},
                        {Phase::WINDUP, GrenadeWeapon::WINDUP_TIME},
                        {Phase::SWING, GrenadeWeapon::SWING_TIME},
                        {Phase::HIDDEN, GrenadeWeapon::HIDE_TIME},
                        {Phase::DRAW, GrenadeWeapon::DRAW_TIME}};
  ASSERT_EQ(phases.size(), std::size(spans) + 1);
  for (std::size_t i = 0; i < std::size(spans); ++i) {
    SCOPED_TRACE(static_cast<int>(spans[i].phase));
    EXPECT_EQ(phases[i].first, spans[i].phase);
    const double lasted = phases[i + 1].second - phases[i].second;
    EXPECT_GE(lasted, spans[i].length - 1e-6);
    EXPECT_LE(lasted, spans[i].length + FRAME + 1e-6);
  }
  EXPECT_EQ(phases.back().first, Phase::IDLE);
}

TEST_F(GrenadeTarven, TheLastGrenadeGoesAndTheLastGunComesUpInFourTenths) {
  grenade->reserve = 1;
  take_grenade();
  click(MouseButton::Left);
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::EMPTY; }, 2.0));
  EXPECT_EQ(slots->held, 0) << "the rifle, the last gun held";
  const double swapped = now;
  ASSERT_TRUE(run_until([&] { return !slots->is_switching(); }, 1.0));
  EXPECT_NEAR(now - swapped, 0.4, 2 * FRAME);
  world->tap(Key::Num4);
  run(0.5);
  EXPECT_EQ(slots->held, 0) << "no grenade left to take";
}

TEST_F(GrenadeTarven, ASwitchDuringThePullWaitsForTheThrowButADeathTakesItAway) {
  take_grenade();
  const int count = grenade->reserve;
  click(MouseButton::Left);
  run(0.1);
  world->tap(Key::Num1);
  run(0.1);
  EXPECT_EQ(slots->held, GRENADE_SLOT) << "held back until the grenade has left the hand";
  ASSERT_TRUE(run_until([&] { return slots->held == 0; }, 2.0));
  EXPECT_EQ(flying().size(), 1u) << "it was thrown first";
  EXPECT_EQ(grenade->reserve, count - 1);

  run(2.5);
  take_grenade();
  click(MouseButton::Left);
  run(0.2);
  ASSERT_TRUE(grenade->is_hooked());
  p->take_damage(1000.0f);
  slots->lock();
  step();
  EXPECT_EQ(grenade->get_phase(), Phase::IDLE);
  EXPECT_EQ(grenade->reserve, count - 1) << "nothing thrown";
  const eng::Node3D* model = grenade->get_held_model();
  EXPECT_TRUE(model->get_node_as<eng::Node3D>("Pin")->get_transform().is_equal_approx(
      GrenadeModel::pin_rest()));
  EXPECT_TRUE(model->get_node_as<eng::Node3D>("Ring")->get_transform().is_equal_approx(
      GrenadeModel::ring_rest()));
}

// A throw of the table: where the player stands, how it moves and looks, which button.
struct ThrowCase {
  const char* name;
  Vector3 feet;
  float yaw_degrees;
  float look_down_pixels;  // mouse motion before the throw (positive: down)
  MouseButton button;
  std::function<void(Player&, PlayerWorld&)> move;  // before the throw
  bool airborne = false;                            // falling at the release
  bool capped = false;                              // faster than the cap before it
};

const std::vector<ThrowCase>& throw_cases();

class GrenadeThrows : public GrenadeTarven, public ::testing::WithParamInterface<int> {
 protected:
  const ThrowCase& c() const { return throw_cases()[static_cast<std::size_t>(GetParam())]; }
  std::pair<Vector3, float> where(const Vector3&, float) const override {
    return {c().feet, eng::deg_to_rad(c().yaw_degrees)};
  }
};

const std::vector<ThrowCase>& throw_cases() {
  static const std::vector<ThrowCase> cases{
      {"long", {-26, 0, 0}, -90, 0, MouseButton::Left},
      {"short", {-26, 0, 0}, -90, 0, MouseButton::Right},
      {"looking up", {-26, 0, 0}, -90, -400, MouseButton::Left},
      {"looking down", {-26, 0, 0}, -90, 480, MouseButton::Left},
      // The west wall's face is at x = -31: the capsule's front 0.3 m before it, facing it.
      {"into a wall", {-30.3f, 0, 0}, 90, 0, MouseButton::Left},
      // Pressed against it: the wall is nearer than the hand, the start stops short of it.
      {"pressed against a wall", {-30.59f, 0, 0}, 90, 0, MouseButton::Left},
      {"running",
       {-26, 0, 0},
       -90,
       0,
       MouseButton::Left,
       [](Player&, PlayerWorld& w) {
         w.hold(Key::W);
         w.run(0.6);
       }},
      // Walking off the platform's north edge (3 m up) as the throw begins: it leaves the hand
      // in the fall.
      {"falling from the upper level",
       {0, 3, 4.3f},
       180,
       100,
       MouseButton::Left,
       [](Player&, PlayerWorld& w) { w.hold(Key::W); },
       /*airborne=*/true},
      // A fall far faster than any in the arena (the player held in the air at that speed): the
      // cap keeps the launch to the server's 32 m/s.
      {"falling fast",
       {-20, 0, 0},
       -90,
       0,
       MouseButton::Left,
       [](Player& p, PlayerWorld&) {
         p.set_physics_process(false);
         p.velocity = Vector3(30.0f, -40.0f, 0.0f);
       },
       /*airborne=*/true,
       /*capped=*/true},
  };
  return cases;
}

TEST_P(GrenadeThrows, NeverStartsBehindTheEyeOrInAWallNorPassesThroughOne) {
  const ThrowCase& c = this->c();
  SCOPED_TRACE(c.name);
  grenade->max_launch_speed = static_cast<float>(NetProtocol::GRENADE_MAX_SPEED);
  take_grenade();
  if (c.look_down_pixels != 0.0f) world->mouse_motion({0.0f, c.look_down_pixels});
  run(0.3);
  if (c.move) c.move(*p, *world);
  std::optional<Vector3> start, velocity, eye, own;
  grenade->launched.connect(grenade, [&](Vector3 s, Vector3 v, bool) {
    start = s;
    velocity = v;
    eye = p->get_camera()->get_global_position();
    own = p->velocity;
  });
  world->button(c.button, true);
  step();
  world->button(c.button, false);
  ASSERT_TRUE(run_until([&] { return start.has_value(); }, 1.5));
  const eng::Basis cam = eng::orthonormalized(p->get_camera()->get_global_basis());
  EXPECT_GE(glm::dot(*start - *eye, -cam[2]), 0.0f) << "not behind the eye";
  EXPECT_LE(glm::length(*velocity), 32.0f + 1e-3f);
  if (c.capped) {
    EXPECT_NEAR(glm::length(*velocity), 32.0f, 1e-3f);
  }
  if (c.airborne) {
    EXPECT_LT(own->y, -1.0f) << "thrown in the fall";
  }
  if (std::string(c.name) == "pressed against a wall") {
    const Vector3 hand_side =
        p->get_camera()->get_global_transform().affine_inverse().xform(*start);
    EXPECT_GT(start->x, -31.0f + Grenade::RADIUS);
    EXPECT_LT(-hand_side.z, 0.41f - Grenade::RADIUS) << "stopped short of the wall";
  }
  eng::PhysicsSpace& space = *eng::get_physics_space(p);
  eng::ShapeQuery inside;
  inside.shape = std::make_shared<eng::SphereShape3D>(Grenade::RADIUS);
  inside.transform = eng::Transform3D(*start);
  inside.collision_mask = 1;
  EXPECT_TRUE(space.intersect_shape(inside).empty()) << "not inside a wall";

  // Its centre never crosses a surface of the world between two steps.
  ASSERT_FALSE(flying().empty());
  eng::Weak<Grenade> g = flying().front();
  Vector3 last = g->get_global_position();
  int crossings = 0;
  const double deadline = now + 2.5;
  while (g.get() != nullptr && now < deadline) {
    step();
    if (g.get() == nullptr) break;
    const Vector3 at = g->get_global_position();
    if (glm::distance(at, last) > 1e-5f &&
        space.intersect_ray({.from = last, .to = at, .collision_mask = 1}))
      ++crossings;
    last = at;
    if (g->is_exploded()) break;
  }
  EXPECT_EQ(g.get(), nullptr) << "burst within its fuse";
  EXPECT_EQ(crossings, 0);
  EXPECT_GT(last.y, -1.0f) << "it stayed in the arena";
  world->release(Key::W);
}

INSTANTIATE_TEST_SUITE_P(Tarven, GrenadeThrows,
                         ::testing::Range(0, static_cast<int>(throw_cases().size())));

}  // namespace
