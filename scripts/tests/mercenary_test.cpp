// The mercenary, its soldier body and its outfits, in small worlds with the real scenes.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/fighter_outfits.h"
#include "scripts/mercenary.h"
#include "scripts/mercenary_ai.h"
#include "scripts/mercenary_body.h"
#include "scripts/mercenary_outfits.h"
#include "scripts/player_body_pose.h"
#include "scripts/tests/body_pose_access.h"
#include "scripts/tests/enemy_world.h"

namespace {

using eng::Vector3;

// Puts real mercenary and juggernaut scenes into small physics worlds, acts on them through hits,
// shots, crouching and sliding, and reads the results back from the body, pose, hit boxes, fall
// and brain. A world is stepped a frame or more after the enemy is added, because poses and
// bone-driven boxes are read from the running scene. Hits are checked at once, without a step in
// between, where the first moment of a reaction matters. The outfit test needs no world and works
// on the shared outfit objects alone. Static AI and outfit state outlives a single test, so it is
// reset explicitly.
constexpr double FRAME = PlayerWorld::FRAME;

class MercenaryWorld : public EnemyWorld {
 public:
  MercenaryWorld() {
    // Reset here and again in the destructor, so static brain state neither comes in from an
    // earlier test nor leaks into the next one.
    MercenaryAI::reset_for_tests();
    // The floor is 1 m thick and centred at y = -0.5, which puts its top at y = 0, the height the
    // enemies are added at.
    add_box({0.0f, -0.5f, 0.0f}, {60.0f, 1.0f, 60.0f});
  }
  ~MercenaryWorld() { MercenaryAI::reset_for_tests(); }

  // A mercenary at `at` facing -z (yaw 0), its brain switched off unless asked.
  Mercenary* add(const Vector3& at = {}, bool juggernaut = false, bool thinking = false,
                 eng::Node3D* target = nullptr) {
    Enemy* e =
        add_enemy(juggernaut ? "scenes/enemies/juggernaut" : "scenes/enemies/mercenary", at, target,
                  0.0f, [thinking](Enemy& enemy) {
                    // Only the brain's node is disabled. The body, pose and hit boxes go on
                    // updating, so the test can set crouch or fire shots without the AI steering
                    // the same body.
                    if (!thinking)
                      enemy.get_node("AI")->set_process_mode(eng::Node::ProcessMode::DISABLED);
                  });
    // The cast is unchecked, so the root of both scenes has to be a Mercenary.
    return static_cast<Mercenary*>(e);
  }
};

// Dereferences the body and the pose without a check, so call it only on a mercenary that has
// already been set up in a world.
const PlayerBodyPose& pose_of(const Mercenary& m) { return *m.get_body()->get_pose(); }

TEST(MercenaryOutfits, ThePoolTheJuggernautAndTheVisorAreBuiltOnceAndShared) {
  // Drops whatever earlier tests built, so the pool below is made afresh and the later address
  // comparisons concern this build.
  MercenaryOutfits::reset_for_tests();
  const auto& pool = MercenaryOutfits::get_pool();
  // Stops the test on a wrong size, since the checks below index the pool up to 5.
  ASSERT_EQ(pool.size(), 8u);
  // A set of raw pointers folds duplicates together: eight outfits with one common layer leave a
  // single entry, while separate copies would leave eight.
  std::set<const FighterOutfitLayer*> shoulders;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    EXPECT_EQ(pool[i]->id, "merc_" + std::to_string(i));
    EXPECT_EQ(pool[i]->title, "Наёмник — " + std::string(MercenaryOutfits::PALETTES[i].title));
    shoulders.insert(pool[i]->shoulders.get());
    EXPECT_NE(pool[i]->gloves.get(), pool[i]->boots.get()) << "two separate layers";
  }
  EXPECT_EQ(shoulders.size(), 1u) << "one shoulders layer shared by the pool";
  EXPECT_EQ(pool[5]->title, "Наёмник — Арктика");
  EXPECT_NEAR(pool[5]->clothing->camo_size, 0.20f, 1e-6f);
  EXPECT_NEAR(pool[5]->clothing->camo_seed, 18.5f, 1e-5f);
  EXPECT_NEAR(pool[5]->helmet->camo_seed, 14.5f, 1e-5f);
  EXPECT_EQ(pool[2]->clothing->camo_style, FighterOutfitLayer::DIGITAL);
  // The expected red is the base 0.08 moved a tenth of the way to white: 0.08 + 0.1 * 0.92 =
  // 0.172.
  EXPECT_FLOAT_EQ(pool[0]->gloves->secondary_color.r, 0.08f + 0.1f * (1.0f - 0.08f));

  EXPECT_EQ(&MercenaryOutfits::get_pool(), &pool);
  EXPECT_EQ(MercenaryOutfits::get_pool()[3].get(), pool[3].get()) << "the same objects each call";
  const auto& jug = MercenaryOutfits::juggernaut();
  EXPECT_EQ(jug->id, "merc_juggernaut");
  EXPECT_EQ(jug->title, "Джаггернаут");
  EXPECT_EQ(MercenaryOutfits::juggernaut().get(), jug.get());
  EXPECT_EQ(jug->clothing->camo, 0.0f);
  EXPECT_FLOAT_EQ(jug->shoulders->glow, 2.6f);
  const auto& visor = MercenaryOutfits::visor_material();
  EXPECT_EQ(visor->resource_name, "Визор наёмника");
  EXPECT_TRUE(visor->emission_enabled);
  EXPECT_FLOAT_EQ(visor->emission_energy_multiplier, 5.0f);
  EXPECT_EQ(MercenaryOutfits::visor_material().get(), visor.get());
  // One draw would say little about a random choice. If the juggernaut were one of nine equally
  // likely outfits, 200 draws would miss it with a chance of about 6e-11.
  for (int i = 0; i < 200; ++i) EXPECT_NE(MercenaryOutfits::pick().get(), jug.get());
}

TEST(MercenaryBody, TheScenesBuildADressedArmedSoldierTurnedToTheEnemysForward) {
  MercenaryWorld world;
  Mercenary* merc = world.add({0.0f, 0.0f, 0.0f});
  Mercenary* boss = world.add({4.0f, 0.0f, 0.0f}, /*juggernaut=*/true);
  ASSERT_TRUE(merc && boss);
  world.step();
  for (Mercenary* m : {merc, boss}) {
    MercenaryBody* body = m->get_body();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->get_pose(), nullptr);
    ASSERT_NE(body->get_holder(), nullptr) << "the rifle";
    EXPECT_EQ(body->get_holder()->get_name(), "Rifle");
    // The soldier must not keep an animation player of its own, as one would be a second source of
    // bone poses beside the body's pose object.
    EXPECT_TRUE(body->get_soldier()->find_children_of_type<eng::AnimationPlayer>().empty());
    // The model faces its own +z, which is the enemy's forward (-z).
    const Vector3 facing = body->get_global_transform().basis[2];
    EXPECT_NEAR(facing.z, -1.0f, 1e-5f);
    EXPECT_EQ(m->get_hitboxes().size(), Mercenary::BONE_BOXES.size());
    EXPECT_EQ(m->death_sound, "merc_death");
  }
  EXPECT_EQ(boss->get_body()->get_outfit()->id, "merc_juggernaut");
  EXPECT_TRUE(boss->get_body()->armored);
  EXPECT_TRUE(boss->get_node_as<MercenaryAI>("AI")->juggernaut);
  EXPECT_EQ(boss->display_name, "Джаггернаут");
  const std::string id = merc->get_body()->get_outfit()->id;
  // The juggernaut's id starts with "merc_" too, so the prefix alone does not show that an
  // ordinary outfit was picked.
  EXPECT_TRUE(id.rfind("merc_", 0) == 0 && id != "merc_juggernaut") << id;
  EXPECT_FALSE(merc->get_node_as<MercenaryAI>("AI")->juggernaut);

  // The visor glows red; every other surface wears the outfit's shader.
  int visors = 0;
  for (eng::MeshInstance3D* mesh :
       merc->get_body()->get_soldier()->find_children_of_type<eng::MeshInstance3D>()) {
    if (!mesh->get_mesh() || !mesh->is_visible()) continue;
    for (int s = 0; s < mesh->get_mesh()->get_surface_count(); ++s) {
      // The mesh's own material identifies the visor surface. It still carries its name after
      // dressing, because outfits are applied as surface overrides on the instance.
      const auto own = mesh->get_mesh()->surface_get_material(s);
      if (own && own->resource_name == MercenaryBody::VISOR_MATERIAL) {
        ++visors;
        EXPECT_EQ(mesh->get_surface_override_material(s).get(),
                  MercenaryOutfits::visor_material().get());
      }
    }
  }
  // Without this count the loop would also pass on a model with no surface named as a visor.
  EXPECT_GE(visors, 1);
  // No visor override without the red visor.
  merc->get_body()->set_outfit(MercenaryOutfits::get_pool()[0], /*red_visor=*/false);
  for (eng::MeshInstance3D* mesh :
       merc->get_body()->get_soldier()->find_children_of_type<eng::MeshInstance3D>())
    for (int s = 0; mesh->get_mesh() && s < mesh->get_mesh()->get_surface_count(); ++s)
      EXPECT_NE(mesh->get_surface_override_material(s).get(),
                MercenaryOutfits::visor_material().get());
}

TEST(MercenaryBody, TheEyeFollowsTheSmoothedCrouchAndSlide) {
  MercenaryWorld world;
  MercenaryBody* body = world.add()->get_body();
  world.step();
  // The three heights to tell apart are 1.7 m standing, 1.12 m crouched and 0.75 m sliding.
  EXPECT_FLOAT_EQ(body->get_eye_height(), 1.7f);
  body->crouch = 1.0f;
  world.step(6);  // 0.1 s of the 0.22 s crouch
  EXPECT_GT(body->get_eye_height(), 1.12f);
  EXPECT_LT(body->get_eye_height(), 1.7f);
  // Six and ten frames make about 0.27 s, past the 0.22 s transition, so the eye must now rest at
  // the crouched height.
  world.step(10);
  EXPECT_NEAR(body->get_eye_height(), 1.12f, 1e-4f);
  // Crouch stays at 1 here. Ending at 0.75 rather than at 1.12 or some height in between shows
  // that a full slide replaces the crouch instead of blending with it.
  body->slide = 1.0f;  // the slide takes precedence as it rises
  world.step(12);
  EXPECT_NEAR(body->get_eye_height(), 0.75f, 1e-4f);
}

TEST(MercenaryBody, AShotFlashesWithAFourAndAHalfMetreLightFor55Milliseconds) {
  MercenaryWorld world;
  MercenaryBody* body = world.add()->get_body();
  world.step(2);
  eng::MeshInstance3D* flash = body->get_flash();
  eng::OmniLight3D* light = body->get_flash_light();
  ASSERT_TRUE(flash && light);
  EXPECT_FALSE(flash->is_visible());
  EXPECT_TRUE(flash->has_meta("enemy_effect"));
  EXPECT_FLOAT_EQ(light->omni_range, 4.5f);
  EXPECT_FALSE(light->shadow_enabled);
  body->fire();
  EXPECT_TRUE(flash->is_visible());
  EXPECT_TRUE(light->is_visible());
  EXPECT_LT(glm::length(flash->get_global_position() - body->get_muzzle_position()), 0.2f);
  EXPECT_GT(PlayerBodyPoseTestAccess::kick(*body->get_pose()), 0.0f);
  // Three and four frames lie on either side of the 55 ms limit, 50 ms and 67 ms, so the flash
  // must survive the first check and be gone by the second.
  world.step(3);  // 0.05 s
  EXPECT_TRUE(flash->is_visible());
  world.step(1);  // 0.067 s
  EXPECT_FALSE(flash->is_visible());
  EXPECT_FALSE(light->is_visible());

  EXPECT_FLOAT_EQ(body->start_death(), 1.18f);
  EXPECT_FLOAT_EQ(body->start_death(), 1.18f) << "again while dying: only the answer";
  // The earlier flash has already gone out, so a visible one here could only come from this call.
  body->fire();
  EXPECT_FALSE(flash->is_visible()) << "no shot while dying";
}

TEST(Mercenary, AHitThatDoesNotKillFlinchesByZoneAndDamageAndTellsTheBrain) {
  // The torso and blast powers fit 0.8 * damage / 30 with the ratio held between 0.6 and 1.4: 10
  // damage gives 0.6 and so 0.48, 60 gives 1.4 and so 1.12, and 20 gives 0.533. The head expects
  // 1.3 at the same 10 damage that gives the torso 0.48.
  const struct {
    const char* what;
    const char* part;  // hit box, or empty for a blast
    float damage;
    float flinch;
    bool killed;
  } cases[] = {
      {"head", "Head", 10.0f, 1.3f, false},
      {"body 10", "Spine2", 10.0f, 0.48f, false},
      {"body 30", "Spine2", 30.0f, 0.8f, false},
      {"body 60", "Spine2", 60.0f, 1.12f, false},
      {"blast 20", "", 20.0f, 0.8f * 20.0f / 30.0f, false},
      {"killing", "Spine2", 150.0f, 0.0f, true},
  };
  for (const auto& c : cases) {
    MercenaryWorld world;
    Mercenary* merc = world.add({0.0f, 0.0f, 0.0f}, false, /*thinking=*/true);
    world.step(2);
    // An empty part name starts with the terminating zero, so it selects -1, the index that stands
    // for a hit on no particular box.
    const int shape = *c.part ? hit_shape_index(*merc, c.part) : -1;
    if (*c.part) {
      // A box that was not found must stop the test here, or its negative index would quietly turn
      // the case into a blast.
      ASSERT_GE(shape, 0) << c.what;
    }
    const HitReport r = merc->take_hit(c.damage, shape, {0.0f, 1.4f, 0.0f}, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(r.result, c.killed ? HitResult::KILLED : HitResult::HIT) << c.what;
    const PlayerBodyPose& pose = pose_of(*merc);
    if (c.killed) {
      // A flinch begun by this hit would put the time at 0, as the other branch expects, so a
      // value above 1 means none was started.
      EXPECT_GT(PlayerBodyPoseTestAccess::flinch_time(pose), 1.0f) << "no flinch: " << c.what;
      EXPECT_TRUE(merc->get_body()->is_dying());
    } else {
      EXPECT_NEAR(PlayerBodyPoseTestAccess::flinch_power(pose), c.flinch, 1e-5f) << c.what;
      EXPECT_EQ(PlayerBodyPoseTestAccess::flinch_time(pose), 0.0f) << c.what;
      EXPECT_GT(merc->get_node_as<MercenaryAI>("AI")->get_hit_slowdown(), 0.0f)
          << "on_hit reached the brain: " << c.what;
    }
  }
}

TEST(Mercenary, TheOriginOfAHitIsRecordedBeforeItsDamage) {
  {  // shot in the back: the origin is 10 m back along the shot, and the corpse falls face down
    MercenaryWorld world;
    Mercenary* merc = world.add();
    world.step(2);
    // Until the first hit the origin is not finite, which keeps "never hit" apart from a hit
    // recorded at the world's zero point.
    EXPECT_FALSE(std::isfinite(merc->get_last_hit_from().x));
    const Vector3 point(0.0f, 1.3f, 0.2f), dir(0.0f, 0.0f, -1.0f);  // from behind (+z)
    ASSERT_EQ(merc->take_hit(500.0f, hit_shape_index(*merc, "Spine2"), point, dir).result,
              HitResult::KILLED);
    // The expected origin is (0, 1.3, 0.2) - 10 * (0, 0, -1) = (0, 1.3, 10.2), behind an enemy
    // that faces -z. The fall reads its side from this point, so it has to be stored before the
    // damage kills.
    EXPECT_NEAR(glm::length(merc->get_last_hit_from() - (point - dir * 10.0f)), 0.0f, 1e-4f);
    EXPECT_EQ(merc->get_body()->get_fall().get_fall_side(), 1) << "face down";
    EXPECT_EQ(merc->take_hit(10.0f, 0).result, HitResult::IGNORED) << "dead";
  }
  {  // no direction, a target: away from the target, the origin toward it
    MercenaryWorld world;
    auto* shooter = world.scene->add_child(std::make_unique<eng::Node3D>("Shooter"));
    shooter->set_position({0.0f, 0.0f, -5.0f});
    Mercenary* merc = world.add({}, false, false, shooter);
    world.step(2);
    // With neither point nor direction given, the origin is measured from the body's centre at 1.2
    // m, 10 m toward the shooter: (0, 1.2, -10).
    merc->take_hit(10.0f, -1);
    const Vector3 centre(0.0f, 1.2f, 0.0f);
    EXPECT_NEAR(glm::length(merc->get_last_hit_from() - (centre + Vector3(0, 0, -10))), 0.0f,
                1e-4f);
    shooter->set_position({0.0f, 0.0f, 0.0f});  // standing on it: no direction at all
    merc->take_hit(10.0f, -1);
    // A zero-length direction cannot be normalised. The record becomes the zero vector, and a NaN
    // would fail this comparison.
    EXPECT_NEAR(glm::length(merc->get_last_hit_from()), 0.0f, 1e-5f);
  }
}

TEST(Mercenary, TheHeadBoxRunsFrom12PercentBelowTheHeadToItsTopAndFollowsThePose) {
  MercenaryWorld world;
  Mercenary* merc = world.add();
  MercenaryBody* body = merc->get_body();
  world.step(2);
  const eng::Skeleton3D* sk = body->get_skeleton();
  ASSERT_NE(sk, nullptr);
  int heads = 0;
  for (const Hitbox& box : merc->get_hitboxes()) heads += box.zone == Zone::HEAD ? 1 : 0;
  EXPECT_EQ(heads, 1) << "the head box alone is the head zone";
  const int shape = hit_shape_index(*merc, "Head");
  ASSERT_GE(shape, 0);
  const eng::CollisionShape3D* head = merc->get_shape_owner(shape);
  const auto* box = dynamic_cast<const eng::BoxShape3D*>(head->get_shape().get());
  ASSERT_NE(box, nullptr);
  // Both bone poses are relative to the skeleton, so they are taken through its global transform
  // before being compared with the box's world position.
  const Vector3 a =
      (sk->get_global_transform() * sk->get_bone_global_pose(body->find_bone("Head"))).origin;
  const Vector3 b =
      (sk->get_global_transform() * sk->get_bone_global_pose(body->find_bone("HeadTop_End")))
          .origin;
  const float length = glm::length(b - a);
  EXPECT_NEAR(box->get_size().y, 1.12f * length, 1e-3f);
  EXPECT_NEAR(box->get_size().x, 0.26f, 1e-5f);
  EXPECT_NEAR(box->get_size().z, 0.29f, 1e-5f);
  // The box runs from 12% below the head bone up to the top bone. For a 0.20 m head that is -0.024
  // to 0.20, so 0.224 m high with its centre 0.088 m above the bone.
  const Vector3 expected_centre = (a - (b - a) * 0.12f + b) * 0.5f;
  EXPECT_LT(glm::length(head->get_global_position() - expected_centre), 0.01f);
  EXPECT_EQ(merc->get_zone(shape), Zone::HEAD);

  const float standing = head->get_global_position().y;
  body->crouch = 1.0f;
  world.step(40);
  EXPECT_LT(head->get_global_position().y, standing - 0.25f) << "the boxes follow the crouch";
}

TEST(MercenaryBody, TheDeathTopplesThudsAndLetsTheRifleFlyAwayFromTheFall) {
  const struct {
    const char* what;
    bool walls;
    int side;
    double thud;
  } cases[] = {{"room", false, -1, 0.88}, {"between two walls", true, 0, 0.75}};
  for (const auto& c : cases) {
    HearingWorld hearing;
    EnemyWorld& world = hearing.world;
    world.add_box({0.0f, -0.5f, 0.0f}, {60.0f, 1.0f, 60.0f});
    if (c.walls) {
      // The walls are 0.2 m thick and centred 1.2 m away, so their inner faces stand 1.1 m in
      // front of and behind the soldier. That blocks both ways to topple, and the expected side is
      // 0.
      world.add_box({0.0f, 1.0f, -1.2f}, {4.0f, 2.0f, 0.2f});
      world.add_box({0.0f, 1.0f, 1.2f}, {4.0f, 2.0f, 0.2f});
    }
    auto* merc = static_cast<Mercenary*>(world.add_enemy(
        "scenes/enemies/mercenary", {}, nullptr, 0.0f,
        [](Enemy& e) { e.get_node("AI")->set_process_mode(eng::Node::ProcessMode::DISABLED); }));
    hearing.step(2);
    MercenaryBody* body = merc->get_body();
    // Shot from the front: onto the back when there is room.
    ASSERT_EQ(merc->take_hit(500.0f, -1, {0.0f, 1.3f, -0.3f}, {0.0f, 0.0f, 1.0f}).result,
              HitResult::KILLED);
    EXPECT_EQ(body->get_fall().get_fall_side(), c.side) << c.what;
    const Vector3 start = body->get_holder()->get_global_position();
    // -1 means not seen yet. Only the first frame of each event is stored, and an event that never
    // comes fails the time checks below.
    double dropped_at = -1.0, thud_at = -1.0;
    // 90 frames are 1.5 s, well past the later thud at 0.88 s, which leaves time for a wrongly
    // repeated thud to be counted.
    for (int frame = 1; frame <= 90; ++frame) {
      hearing.step();
      const double t = frame * FRAME;
      if (dropped_at < 0.0 && body->get_fall().get_dropped()) dropped_at = t;
      if (thud_at < 0.0 && hearing.count("body_fall") > 0) thud_at = t;
    }
    // Events are only seen at whole frames, hence the tolerance of one: a drop at 0.14 s shows up
    // at frame 9, which is 0.15 s.
    EXPECT_NEAR(dropped_at, 0.14, FRAME + 1e-6) << c.what;
    EXPECT_NEAR(thud_at, c.thud, FRAME + 1e-6) << c.what;
    EXPECT_EQ(hearing.count("body_fall"), 1) << c.what;
    // Under a backward fall (or none) the rifle flies forward, along the enemy's -z.
    if (!c.walls) {
      EXPECT_LT(body->get_holder()->get_global_position().z, start.z - 0.3f) << c.what;
    }
  }
}

}  // namespace
