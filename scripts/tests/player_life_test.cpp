#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/fighter_outfits.h"
#include "scripts/player_full_body.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/test_weapon.h"

namespace {

using eng::Key;
using eng::Vector3;

// The order matters: the outfit test takes the slots' child 0 and casts it to TestWeapon,
// expecting the rifle there.
void add_weapons(Player& p) {
  WeaponSlots* slots = p.weapons.get();
  slots->add_child(std::make_unique<TestWeapon>("Rifle"));
  slots->add_child(std::make_unique<TestWeapon>("Grenade", /*gun=*/false));
}

// The scene's own full body taken away (a body of the test's, or none, takes its place).
void drop_scene_body(Player& p) {
  // With no body there is nothing to free, yet the handle is still cleared below, so the player is
  // left without a pointer to a freed node.
  if (PlayerFullBody* own = p.player_body.get()) own->free();
  p.player_body = nullptr;
}

// A full body that records what the player asks of it.
class RecordingBody : public PlayerFullBody {
 public:
  RecordingBody() : PlayerFullBody("Body") {}
  // One word per call, in call order. Tests clear it between phases, so an empty list means the
  // player asked nothing of the body since then.
  std::vector<std::string> calls;
  Player* player = nullptr;
  WeaponSlots* slots = nullptr;
  // Overwritten by each death and left empty when the fatal hit had no origin.
  std::optional<Vector3> death_from;
  Vector3 focus{0.0f, 5.0f, 0.0f};
  bool shown = false;

  void setup(Player& p, WeaponSlots* s) override {
    calls.push_back("setup");
    player = &p;
    slots = s;
  }
  void set_shown(bool value) override {
    // Logged even when the value does not change, so a redundant call would show up in the list.
    calls.push_back(value ? "shown" : "hidden");
    shown = value;
  }
  bool is_shown() const override { return shown; }
  void set_shadows_enabled(bool enabled) override {
    calls.push_back(enabled ? "shadows" : "no shadows");
  }
  // The outfit itself is ignored, which is why a test can pass nullptr and still see the call.
  void set_outfit(eng::Ref<const FighterOutfit>) override { calls.push_back("outfit"); }
  void refresh_skins() override { calls.push_back("skins"); }
  void start_death(std::optional<Vector3> from) override {
    calls.push_back("death");
    death_from = from;
  }
  void reset() override { calls.push_back("reset"); }
  Vector3 get_death_focus() const override { return focus; }
};

// The player's signals in the order they came, with their values.
struct SignalLog {
  std::vector<std::string> events;
  void watch(Player& p) {
    // %g drops trailing zeros, so 70.0f of 100.0f reads "health 70/100" and the expected strings
    // can use plain whole numbers.
    p.health_changed.connect(
        [this](float h, float m) { events.push_back(eng::sprintf("health %g/%g", h, m)); });
    // The origin is reduced to a " from" suffix: the log shows whether one was passed on, not
    // which point it was.
    p.damaged.connect([this](float a, std::optional<Vector3> from) {
      events.push_back(eng::sprintf("damaged %g%s", a, from ? " from" : ""));
    });
    p.healed.connect([this](float g) { events.push_back(eng::sprintf("healed %g", g)); });
    p.died.connect([this] { events.push_back("died"); });
    // True means the slide was interrupted, as by death or a respawn; false is logged as "slide
    // done".
    p.slide_ended.connect([this](bool i) { events.push_back(i ? "slide cut" : "slide done"); });
  }
};

class PlayerLifeTest : public ::testing::Test {
 protected:
  PlayerWorld world;
  SignalLog log;
  // The `also` hook runs after the weapons are added and before the player sets its body up, so a
  // body swapped in there receives the setup call. The log is connected after the spawn, so
  // signals sent during it are not recorded, while those of the first step are.
  Player* spawn(const Vector3& at = {-3, 0, 8}, float yaw = 0.0f,
                const std::function<void(Player&)>& also = {}) {
    Player* p = world.spawn(at, yaw, [&](Player& q) {
      add_weapons(q);
      if (also) also(q);
    });
    log.watch(*p);
    world.step();
    return p;
  }
};

// ---- health

struct HealthCase {
  const char* name;
  // 80 here means the test first deals a hit of 20; 100 means no such hit.
  float start;  // health before (by a non-lethal hit from full)
  bool invulnerable;
  bool heal;  // heal by `amount` instead of a hit
  float amount;
  float health;  // after
  float gained;  // what heal returned
  bool dead;
  // The exact signals in order; an empty list demands silence.
  std::vector<std::string> events;
};

// GoogleTest finds this overload by argument type and prints the case's name on a failure in place
// of the struct's raw bytes.
void PrintTo(const HealthCase& c, std::ostream* os) { *os << c.name; }

class HealthTest : public PlayerLifeTest, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(HealthTest, HitsAndHealsChangeHealthAndSignalInOrder) {
  const HealthCase& c = GetParam();
  Player* p = spawn();
  p->invulnerable = c.invulnerable;
  // Invulnerability is already set at this point, so a row that combined it with a start below 100
  // would not reach that start. The one invulnerable row starts at 100.
  if (c.start < 100.0f) p->take_damage(100.0f - c.start);
  // Drops the signals of the preparing hit, leaving those of the tested action.
  log.events.clear();
  const Vector3 from(1, 2, 3);
  float gained = 0.0f;
  if (c.heal) {
    gained = p->heal(c.amount);
  } else {
    p->take_damage(c.amount, from);
  }
  EXPECT_EQ(p->health, c.health);
  // Stays 0 in the rows that hit, so those rows list 0 as gained.
  EXPECT_EQ(gained, c.gained);
  EXPECT_EQ(p->is_dead, c.dead);
  EXPECT_EQ(log.events, c.events);
  // A further hit on the dead does nothing.
  log.events.clear();
  if (c.dead) {
    p->take_damage(10.0f, from);
    EXPECT_EQ(p->heal(10.0f), 0.0f);
    EXPECT_TRUE(log.events.empty());
  }
}

// The rows fix the limits. A hit of 150 at 40 health stops at 0 but reports the full 150, not the
// 40 lost. A heal of 50 at 80 stops at 100 and returns 20. An invulnerable player still sends both
// signals, with health unchanged, whereas zero or negative amounts and a heal at full health send
// nothing. The health signal comes before the damage or heal signal, and death comes last. The
// lambda's names become test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, HealthTest,
    ::testing::Values(
        HealthCase{
            "Hit", 100, false, false, 30, 70, 0, false, {"health 70/100", "damaged 30 from"}},
        HealthCase{"LethalHit",
                   40,
                   false,
                   false,
                   150,
                   0,
                   0,
                   true,
                   {"health 0/100", "damaged 150 from", "died"}},
        HealthCase{
            "HealUpToFull", 80, false, true, 50, 100, 20, false, {"health 100/100", "healed 20"}},
        HealthCase{"HealAtFull", 100, false, true, 50, 100, 0, false, {}},
        HealthCase{"Invulnerable",
                   100,
                   true,
                   false,
                   1000,
                   100,
                   0,
                   false,
                   {"health 100/100", "damaged 1000 from"}},
        HealthCase{"ZeroHit", 100, false, false, 0, 100, 0, false, {}},
        HealthCase{"NegativeHit", 100, false, false, -5, 100, 0, false, {}},
        HealthCase{"NegativeHeal", 80, false, true, -5, 80, 0, false, {}}),
    [](const ::testing::TestParamInfo<HealthCase>& info) { return info.param.name; });

TEST_F(PlayerLifeTest, AHitShakesTheViewByItsDamage) {
  Player* p = spawn();
  // Read with no step in between, so the value is what the hit itself added.
  p->take_damage(30.0f);
  EXPECT_FLOAT_EQ(p->get_trauma(), 0.8f);
}

TEST_F(PlayerLifeTest, ALethalHitInASlideEndsTheSlideBeforeDying) {
  Player* p = spawn();
  world.hold(Key::W);
  // The run-up is what makes C start a slide; pressed from standing it crouches instead.
  world.run(0.6);
  world.tap(Key::C);
  world.run(0.2);
  ASSERT_TRUE(p->is_sliding());
  log.events.clear();
  // At full health this is 100 + 1000, hence "damaged 1100". Listeners must hear the slide end
  // before they hear of the death.
  p->take_damage(p->health + 1000.0f, Vector3(0, 1, 0));
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"health 0/100", "damaged 1100 from", "slide cut", "died"}));
  EXPECT_FALSE(p->is_sliding());
}

TEST_F(PlayerLifeTest, TheChestIsLowerCrouchedAndSliding) {
  Player* p = spawn();
  const float feet = p->get_global_position().y;
  EXPECT_NEAR(p->get_chest_position().y - feet, 1.25f, 1e-5f);
  world.hold(Key::C);
  world.step();
  // One step after the key goes down the chest is already at its low height, so it switches at
  // once instead of easing down.
  EXPECT_NEAR(p->get_chest_position().y - feet, 0.95f, 1e-5f);
  world.release(Key::C);
  world.hold(Key::W);
  world.run(0.6);
  world.tap(Key::C);
  world.step();
  ASSERT_TRUE(p->is_sliding());
  // The feet are read again because the run has moved the player since `feet` was taken.
  EXPECT_NEAR(p->get_chest_position().y - p->get_global_position().y, 0.95f, 1e-5f);
}

TEST_F(PlayerLifeTest, RespawnRestoresAndStandsAtTheSpawn) {
  Player* p = spawn({-3, 0, 8}, 0.5f);
  world.hold(Key::W);
  world.run(0.6);
  world.tap(Key::C);
  world.run(0.1);
  ASSERT_TRUE(p->is_sliding());
  p->take_damage(40.0f);
  log.events.clear();
  // Called in mid-slide with W still held, so health, stance, speed, place and heading all have
  // something to restore. The refill is reported as a health change without a "healed" signal.
  p->respawn();
  EXPECT_EQ(log.events, (std::vector<std::string>{"health 100/100", "slide cut"}));
  EXPECT_FALSE(p->is_crouching());
  EXPECT_EQ(p->velocity, Vector3(0.0f));
  EXPECT_NEAR(glm::distance(p->get_global_position(), Vector3(-3, 0, 8)), 0.0f, 1e-4f);
  EXPECT_NEAR(p->get_body_yaw(), 0.5f, 1e-6f);
  // No step has run since the respawn, so a head that eased back up from the slide would still be
  // too low here.
  EXPECT_NEAR(p->get_eye_position().y, 1.65f, 1e-4f) << "the head placed at once";

  p->take_damage(500.0f);
  ASSERT_TRUE(p->is_dead);
  log.events.clear();
  // Setting a spawn also respawns: the dead player is alive at the new place without a call to
  // respawn(). There is no slide to cut this time, so the health signal stands alone.
  p->set_spawn(eng::Transform3D(eng::Basis(1.0f), Vector3(3, 0, 8)));
  EXPECT_EQ(log.events, std::vector<std::string>{"health 100/100"});
  EXPECT_FALSE(p->is_dead);
  EXPECT_NEAR(p->get_global_position().x, 3.0f, 1e-4f);
}

TEST_F(PlayerLifeTest, DeadPlayersNeitherMoveNorTurnNorToggleTheView) {
  Player* p = spawn();
  p->take_damage(1000.0f);
  // A short wait before the baseline, so that movement left over from the moment of death is not
  // mistaken for a response to the keys.
  world.run(0.1);
  const Vector3 at = p->get_global_position();
  const float yaw = p->get_body_yaw();
  world.hold(Key::W);
  world.tap(Key::Space);
  world.mouse_motion({300.0f, 0.0f});
  world.tap(Key::V);
  world.run(0.5);
  EXPECT_NEAR(glm::distance(p->get_global_position(), at), 0.0f, 1e-3f);
  EXPECT_EQ(p->get_body_yaw(), yaw);
  EXPECT_FALSE(p->third_person);
  // The eye sinks to 0.45 m and the head rolls 26° either way.
  world.run(1.0);
  EXPECT_NEAR(p->get_eye_offset(), 0.45f, 1e-4f);
  // The absolute value accepts a roll to either side.
  EXPECT_NEAR(std::abs(eng::get_euler(p->get_node_as<eng::Node3D>("Head")->get_global_basis()).z),
              static_cast<float>(eng::deg_to_rad(26.0)), 1e-3f);
  EXPECT_EQ(p->get_crouch_amount(), 0.0f);
}

// ---- the full body

TEST_F(PlayerLifeTest, TheBodyIsSetUpAndFollowsDeathAndRespawn) {
  RecordingBody* body = nullptr;
  Player* p = spawn({-3, 0, 8}, 0.0f, [&](Player& q) {
    drop_scene_body(q);
    // add_child takes ownership and hands back a plain pointer, so `body` is borrowed and lives as
    // long as its node in the player.
    body = q.add_child(std::make_unique<RecordingBody>());
    q.player_body = body;
  });
  EXPECT_EQ(body->player, p);
  EXPECT_EQ(body->slots, p->weapons.get());
  EXPECT_EQ(body->calls, (std::vector<std::string>{"setup", "reset"}));
  body->calls.clear();
  p->set_body_shown(true);
  p->set_body_shadows(false);
  p->set_body_outfit(nullptr);
  p->refresh_body_skins();
  // The hit of 20 leaves 80 and must not reach the body; the 90 that follows is fatal and gives
  // the single "death".
  p->take_damage(20.0f, Vector3(1, 1, 1));
  p->take_damage(90.0f, Vector3(4, 5, 6));
  p->respawn();
  EXPECT_EQ(body->calls,
            (std::vector<std::string>{"shown", "no shadows", "outfit", "skins", "death", "reset"}));
  ASSERT_TRUE(body->death_from.has_value());
  EXPECT_EQ(*body->death_from, Vector3(4, 5, 6)) << "the last hit's origin";
}

TEST_F(PlayerLifeTest, AnOutfitDressesTheFirstPersonArmsEvenWithoutABody) {
  eng::MeshInstance3D* sleeve = nullptr;
  Player* p = spawn({-3, 0, 8}, 0.0f, [&](Player& q) {
    drop_scene_body(q);
    auto* rifle = static_cast<TestWeapon*>(q.weapons->get_child(0));
    auto* arms =
        q.get_node("Head/Camera/ViewModel")->add_child(std::make_unique<eng::Node3D>("Arms"));
    auto mesh = std::make_shared<eng::Mesh>();
    auto cloth = std::make_shared<eng::StandardMaterial3D>();
    cloth->resource_name = "jumpsuit";
    mesh->add_surface(eng::PrimitiveType::Triangles, eng::box_arrays({1, 1, 1}), cloth);
    sleeve = arms->add_child(std::make_unique<eng::MeshInstance3D>("Sleeve"));
    sleeve->set_mesh(mesh);
    rifle->arms = arms;
  });
  ASSERT_EQ(p->player_body.get(), nullptr);
  // The later check compares references, so dressing has to put a different material on the
  // sleeve; editing the old one in place would fail.
  const eng::Ref<eng::Material> before = sleeve->get_active_material(0);
  p->set_body_outfit(FighterOutfits::get_outfit("desert"));
  EXPECT_TRUE(sleeve->has_meta(FighterOutfits::META_FACTORY));
  EXPECT_NE(sleeve->get_active_material(0), before);
}

TEST_F(PlayerLifeTest, ADeadPlayersFallRespawnLeavesTheBodyInItsDeath) {
  RecordingBody* body = nullptr;
  Player* p = spawn({36, 0, 2}, 0.0f, [&](Player& q) {
    drop_scene_body(q);
    body = q.add_child(std::make_unique<RecordingBody>());
    q.player_body = body;
  });
  p->set_body_shown(true);
  p->take_damage(1000.0f);
  body->calls.clear();
  p->teleport_to({36, 0, -4});  // over the pit: the dead body falls out of the arena
  // The spawn lies at z 2 and the pit at z -4, so being back at floor height with z above 1 means
  // the fall has ended in a return to the spawn.
  ASSERT_TRUE(world.run_until(
      [&] { return p->get_global_position().y > -0.01f && p->get_global_position().z > 1.0f; },
      5.0));
  EXPECT_TRUE(p->is_dead);
  EXPECT_EQ(p->health, 0.0f);
  EXPECT_TRUE(body->calls.empty()) << "no reset: the body stays fallen";
  // A live player's fall respawn resets the body as usual.
  p->respawn();
  body->calls.clear();
  p->teleport_to({36, 0, -4});
  ASSERT_TRUE(world.run_until([&] { return p->get_global_position().z > 1.0f; }, 5.0));
  EXPECT_EQ(body->calls, std::vector<std::string>{"reset"});
}

// ---- the death camera

eng::Camera3D* third_of(Player* p) { return p->third_person_camera.get(); }

TEST_F(PlayerLifeTest, TheDeathCameraFliesBehindTheBodyAndTurnsTowardTheKiller) {
  Player* p = spawn({-3, 0, 8});
  world.run(0.2);
  const Vector3 killer(-3, 1.45f, -2);  // ahead, 10 m away
  p->death_look_at = killer;
  // Taken before the hit, as the point the death camera's flight has to start from.
  const eng::Transform3D eyes = p->get_camera()->get_global_transform();
  p->take_damage(p->health + 1000.0f, killer);
  EXPECT_FALSE(p->death_look_at.has_value()) << "taken over by the death view";
  world.step();
  eng::Camera3D* cam = third_of(p);
  EXPECT_TRUE(cam->is_current());
  EXPECT_LT(glm::distance(cam->get_global_position(), eyes.origin), 0.2f) << "starts in the eyes";
  world.run(1.0);
  // Behind the body as seen from the killer, looking over it toward the killer.
  EXPECT_GT(cam->get_global_position().z, p->get_global_position().z + 1.5f);
  EXPECT_GT(cam->get_global_position().y, 2.0f);
  const Vector3 focus = p->get_global_position() + Vector3(0, 0.6f, 0);
  // Cameras look along their negative z axis, so the negated third basis column is the view
  // direction.
  const Vector3 look = -cam->get_global_basis()[2];
  const float at_focus =
      static_cast<float>(eng::angle_between(look, focus - cam->get_global_position()));
  const float early_to_killer =
      static_cast<float>(eng::angle_between(look, killer - cam->get_global_position()));
  // Lets the view turn from the body to the killer: the angle to the killer must shrink by more
  // than 0.1 rad, about 6°, between the two readings.
  world.run(1.5);
  const Vector3 later = -cam->get_global_basis()[2];
  const float to_killer =
      static_cast<float>(eng::angle_between(later, killer - cam->get_global_position()));
  const float still_focus =
      static_cast<float>(eng::angle_between(later, focus - cam->get_global_position()));
  EXPECT_LT(at_focus, 0.15f) << "at 1 s it nearly faces the body";
  EXPECT_GT(still_focus, 0.1f) << "by 2.5 s it has turned toward the killer";
  EXPECT_LT(to_killer, early_to_killer - 0.1f);
  EXPECT_NEAR(cam->fov, p->base_fov, 1e-4f);
}

// Dying crouched under a slab that the camera's sphere overlaps: the camera starts straight
// above the focus and must keep a heading as it leaves the vertical.
TEST_F(PlayerLifeTest, TheDeathCameraKeepsAHeadingStraightAboveTheFocus) {
  const float yaw = 2.0f;  // facing away from where a fixed world heading would point
  Player* p = spawn({30, 0, 1}, yaw, [](Player& q) { q.camera_margin = 0.4f; });
  // Crouching starts at the spawn, in the open, since the gap under the slab is too low to stand
  // in.
  world.hold(Key::C);
  p->teleport_to({30, 0, -4});  // under the slab, 1.3 m up
  world.run(0.3);
  world.release(Key::C);
  // C is up, yet the player stays crouched because the slab leaves no room to rise.
  ASSERT_TRUE(p->is_crouching());
  p->take_damage(1000.0f);
  eng::Camera3D* cam = third_of(p);
  world.run(1.5);  // the flight in is over: the camera is where the reach lets it be
  const Vector3 focus = p->get_global_position() + Vector3(0, 0.6f, 0);
  EXPECT_NEAR(glm::distance(cam->get_global_position(), focus + Vector3(0, 0.4f, 0)), 0.0f, 1e-3f)
      << "reach 0: right above the focus";
  auto heading = [&] {
    // Up plus forward. Looking straight down, forward has no horizontal part but up points along
    // the heading; looking level, the reverse holds. The sum therefore gives a usable heading at
    // both ends and in between.
    const Vector3 lead = cam->get_global_basis()[1] - cam->get_global_basis()[2];
    return std::atan2(-lead.x, -lead.z);
  };
  // The orbit's spot lies 2.6 m behind and 0.9 m right of the focus, its forward drifting
  // 4° a second: the camera above the focus takes the heading from that spot to the focus.
  const float orbit = yaw + static_cast<float>(eng::deg_to_rad(4.0 * 1.5));
  const Vector3 forward(-std::sin(orbit), 0.0f, -std::cos(orbit));
  // The cross product is the body's right, so this vector runs from the orbit's spot to the focus.
  // It points atan2(0.9, 2.6), about 19°, to the left of the orbit's forward, far outside the
  // tolerance of 0.01 rad.
  const Vector3 lead = forward * 2.6f - glm::cross(forward, eng::VECTOR3_UP) * 0.9f;
  EXPECT_LT(std::abs(eng::angle_difference(heading(), std::atan2(-lead.x, -lead.z))), 0.01f)
      << "the orbit's heading, not a fixed one";
  // The slab goes: the reach grows from 0 and the heading turns on smoothly.
  world.scene->get_node("Arena/Box4")->queue_free();
  float last = heading();
  float worst = 0.0f;
  for (int i = 0; i < 180; ++i) {
    world.step();
    const eng::Basis b = cam->get_global_basis();
    for (int a = 0; a < 3; ++a) {
      // Unit columns at right angles with determinant 1 make a pure rotation; the determinant also
      // rules out a mirrored basis, which the other two checks would accept.
      EXPECT_NEAR(glm::length(b[a]), 1.0f, 1e-4f);
      EXPECT_NEAR(glm::dot(b[a], b[(a + 1) % 3]), 0.0f, 1e-4f);
    }
    EXPECT_NEAR(glm::determinant(b), 1.0f, 1e-4f);
    // The difference is taken around the circle, so a heading that crosses from π to -π does not
    // count as a huge turn. The limit below allows about 0.6° a step.
    worst = std::max(worst, static_cast<float>(std::abs(eng::angle_difference(last, heading()))));
    last = heading();
  }
  // Shows that the camera really left the vertical; a camera that stayed put would pass the
  // smoothness check without testing it.
  EXPECT_GT(glm::distance(cam->get_global_position(), focus + Vector3(0, 0.4f, 0)), 1.0f)
      << "the reach grew";
  EXPECT_LT(worst, 0.01f);
}

TEST_F(PlayerLifeTest, WithoutAThirdPersonCameraTheDeadViewStaysInTheEyes) {
  Player* p = spawn({-3, 0, 8}, 0.0f, [](Player& q) {
    q.get_node("ThirdPersonCamera")->free();
    q.third_person_camera = nullptr;
  });
  // With no camera to switch to, the toggle must leave the eye camera current, both now and after
  // death.
  p->toggle_view();
  world.run(0.5);
  EXPECT_EQ(p->get_view_camera(), p->get_camera());
  EXPECT_TRUE(p->get_camera()->is_current());
  p->take_damage(1000.0f);
  world.run(1.0);
  EXPECT_EQ(p->get_view_camera(), p->get_camera());
  EXPECT_NEAR(p->get_eye_position().y, 0.45f, 1e-3f);
}

}  // namespace
