// The enemy base on the real robot and on small models built here: hit reports, zones, the
// hit shapes following the model, the flash, death, vanishing and the head multiplier.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/log.h"
#include "engine/physics/physics_space.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/tests/enemy_world.h"

namespace {

// The meshes of the enemy's model that fade and flash.
std::vector<eng::MeshInstance3D*> model_meshes(const Enemy& enemy) {
  // Only the subtree under "Model" is searched. An enemy without that child gives an empty list,
  // so front() may be called only where the model is known to hold a mesh.
  const auto* model = enemy.get_node_as<eng::Node3D>("Model");
  return model ? model->find_children_of_type<eng::MeshInstance3D>()
               : std::vector<eng::MeshInstance3D*>{};
}

// The shape index is the key shared by rays, get_zone() and get_shape_owner(). The loop walks
// every index and checks that box names and zones agree: the one HEAD zone must be the box named
// after the mesh Head.
TEST(EnemyBase, TheRobotHasOneHitShapePerLimbWithTheHeadInItsZone) {
  EnemyWorld world;
  Enemy* robot = world.add_robot({0, 0, 0});
  world.step();
  ASSERT_NE(robot, nullptr);
  const std::vector<eng::MeshInstance3D*> meshes = model_meshes(*robot);
  ASSERT_FALSE(meshes.empty());
  EXPECT_EQ(robot->get_shape_count_total(), static_cast<int>(meshes.size()));
  EXPECT_EQ(robot->get_hitboxes().size(), meshes.size());
  int heads = 0;
  for (int i = 0; i < robot->get_shape_count_total(); ++i) {
    const std::string name = robot->get_shape_owner(i)->get_name();
    EXPECT_EQ(name.rfind("Hitbox_", 0), 0u) << name;
    const Zone zone = robot->get_zone(i);
    if (zone == Zone::HEAD) {
      ++heads;
      EXPECT_EQ(name, "Hitbox_Head");
    }
  }
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(robot->get_collision_layer(), Enemy::HIT_LAYER);
  for (const eng::MeshInstance3D* mesh : meshes) EXPECT_EQ(mesh->layers, Enemy::RENDER_LAYER);
  EXPECT_TRUE(robot->is_in_group("enemies"));
  EXPECT_EQ(robot->health, robot->max_health);
}

// ---- hit reports

struct HitCase {
  const char* name;
  int shape;  // -1 a blast; -2 the head's index; -3 one past the last shape
  // Damage before the zone's multiplier. The report holds it after: 30 on the head with multiplier
  // 2 is reported as 60, and 30 on the body stays 30.
  float damage;
  float multiplier;
  float health_before;
  bool dead_before;
  HitResult result;
  Zone zone;
  // Not cut to the health that was left: 50 against 10 health is reported as 50, while the health
  // itself stops at 0.
  float reported;
  float health_after;
  int died;
  bool flashes;
};

class EnemyHits : public ::testing::TestWithParam<HitCase> {};

TEST_P(EnemyHits, AHitReportsItsResultZoneAndDamage) {
  const HitCase& c = GetParam();
  EnemyWorld world;
  Enemy* robot = world.add_robot({0, 0, 0}, nullptr, 0.0f,
                                 [&](Enemy& e) { e.head_multiplier = c.multiplier; });
  world.step();
  robot->health = c.health_before;
  int died = 0;
  bool returned = false;
  bool died_before_return = false;
  // The handler runs inside take_hit(), so a listener acts on the death before the shooter sees
  // the report. returned is still false at that moment, which is how the order is caught.
  robot->died.connect(robot, [&](Enemy* who) {
    EXPECT_EQ(who, robot);
    ++died;
    died_before_return = !returned;
  });
  // A blast of 1000 makes the corpse. Without the wait its flash would still be running, and the
  // check that an ignored hit does not flash would fail; 30 steps are 0.5 s against a flash of
  // 0.12 s. The counter then starts over, since that kill also emitted died.
  if (c.dead_before) {
    robot->take_hit(1000.0f, -1);
    world.step(30);  // the flash of that kill is over
    ASSERT_EQ(robot->get_hit_flash(), 0.0f);
    died = 0;
  }
  int shape = c.shape;
  if (shape == -2) {
    shape = hit_shape_index(*robot, "Head");
    ASSERT_GE(shape, 0) << "the robot has no head box";
  }
  if (shape == -3) shape = robot->get_shape_count_total();
  const HitReport report = robot->take_hit(c.damage, shape, {0, 1, 0}, {0, 0, -1});
  returned = true;
  EXPECT_EQ(report.result, c.result);
  EXPECT_EQ(report.zone, c.zone);
  EXPECT_FLOAT_EQ(report.damage, c.reported);
  EXPECT_FLOAT_EQ(robot->health, c.health_after);
  EXPECT_EQ(died, c.died);
  if (c.died > 0) {
    EXPECT_TRUE(died_before_return);
    EXPECT_TRUE(robot->is_dead);
    // Both layers are cleared within take_hit() itself, with no step in between: once the call
    // returns, no collision mask can match the corpse.
    EXPECT_EQ(robot->get_collision_layer(), 0u);
    EXPECT_EQ(robot->get_node_as<eng::CollisionObject3D>("Body")->get_collision_layer(), 0u);
  }
  EXPECT_EQ(robot->get_hit_flash(), c.flashes ? 1.0f : 0.0f);
  for (const eng::MeshInstance3D* mesh : model_meshes(*robot))
    EXPECT_EQ(mesh->material_overlay != nullptr, c.flashes) << mesh->get_name();
}

// Indices outside the shapes count as the body, without the multiplier. Body relies on shape 0 not
// being the head. HeadToZero reaches zero only through the multiplier: 15 * 2 = 30 against 30
// health, and exactly zero is a kill. AlreadyDead aims at the head, yet reports BODY and 0, as an
// ignored hit is not judged by zone.
INSTANTIATE_TEST_SUITE_P(
    Table, EnemyHits,
    ::testing::Values(
        HitCase{"Blast", -1, 30, 2, 100, false, HitResult::HIT, Zone::BODY, 30, 70, 0, true},
        HitCase{"PastTheShapes", -3, 30, 2, 100, false, HitResult::HIT, Zone::BODY, 30, 70, 0,
                true},
        HitCase{"FarOutOfRange", 1000, 30, 2, 100, false, HitResult::HIT, Zone::BODY, 30, 70, 0,
                true},
        HitCase{"Body", 0, 30, 2, 100, false, HitResult::HIT, Zone::BODY, 30, 70, 0, true},
        HitCase{"Head", -2, 30, 2, 100, false, HitResult::HIT, Zone::HEAD, 60, 40, 0, true},
        HitCase{"HeadTripled", -2, 30, 3, 100, false, HitResult::HIT, Zone::HEAD, 90, 10, 0, true},
        HitCase{"ExactlyToZero", 0, 30, 2, 30, false, HitResult::KILLED, Zone::BODY, 30, 0, 1,
                true},
        HitCase{"HeadToZero", -2, 15, 2, 30, false, HitResult::KILLED, Zone::HEAD, 30, 0, 1, true},
        HitCase{"Overkill", 0, 50, 2, 10, false, HitResult::KILLED, Zone::BODY, 50, 0, 1, true},
        HitCase{"AlreadyDead", -2, 30, 2, 100, true, HitResult::IGNORED, Zone::BODY, 0, 0, 0,
                false}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

// Each step is 1/60 s. After three the flash is 1 - 0.05 / 0.12 = 0.583 and the overlay's alpha
// 0.6 * 0.583 = 0.35; the alpha fades while the red stays full.
TEST(EnemyBase, TheFlashFadesOverItsTimeAndALaterHitRestartsIt) {
  EnemyWorld world;
  Enemy* robot = world.add_robot({0, 0, 0});
  world.step();
  robot->take_hit(5.0f, 0);
  // The pointer is kept across the steps and read again below, so the fade has to change this same
  // material rather than swap in a new one.
  const auto* overlay = dynamic_cast<const eng::StandardMaterial3D*>(
      model_meshes(*robot).front()->material_overlay.get());
  ASSERT_NE(overlay, nullptr);
  EXPECT_FLOAT_EQ(overlay->albedo_color.a, 0.6f);
  world.step(3);  // 0.05 s of 0.12
  EXPECT_NEAR(robot->get_hit_flash(), 1.0f - 0.05f / 0.12f, 1e-3);
  EXPECT_NEAR(overlay->albedo_color.a, 0.6f * robot->get_hit_flash(), 1e-4);
  EXPECT_NEAR(overlay->albedo_color.r, 1.0f, 1e-6);
  robot->take_hit(5.0f, 0);
  EXPECT_EQ(robot->get_hit_flash(), 1.0f);
  // Counted from the second hit; the eighth step makes 0.133 s and ends the flash. Without the
  // restart it would be out already, ten steps or 0.167 s after the first hit.
  world.step(7);  // 0.117 s: not yet out
  EXPECT_GT(robot->get_hit_flash(), 0.0f);
  EXPECT_NE(model_meshes(*robot).front()->material_overlay, nullptr);
  world.step(1);
  EXPECT_EQ(robot->get_hit_flash(), 0.0f);
  for (const eng::MeshInstance3D* mesh : model_meshes(*robot))
    EXPECT_EQ(mesh->material_overlay, nullptr);
}

// ---- zones of models built here

struct SmallModel {
  eng::Skeleton3D* skeleton = nullptr;
};

// An enemy whose model has a skeleton (Hips, HeadTop), a plate on a bone attachment of
// HeadTop, a plain mesh named "FaceHEAD" and a plain "Chest".
Enemy* add_small_enemy(EnemyWorld& world, const std::vector<std::string>& keywords) {
  auto enemy = std::make_unique<Enemy>("Small");
  enemy->head_keywords = keywords;
  auto* model = enemy->add_child(std::make_unique<eng::Node3D>("Model"));
  auto* skeleton = model->add_child(std::make_unique<eng::Skeleton3D>("Skeleton"));
  const int hips = skeleton->add_bone("Hips", -1, eng::Transform3D(eng::Vector3(0, 1, 0)));
  // Poses are relative to the parent bone, so HeadTop lies at 1 + 0.8 = 1.8 m, and the plate, 0.1
  // m above its attachment, at 1.9 m.
  skeleton->add_bone("HeadTop", hips, eng::Transform3D(eng::Vector3(0, 0.8f, 0)));
  auto* attachment = skeleton->add_child(std::make_unique<eng::BoneAttachment3D>("Top"));
  attachment->set_bone_name("HeadTop");
  auto box = [](const eng::Vector3& size) { return eng::make_mesh(eng::box_arrays(size)); };
  auto* plate = attachment->add_child(std::make_unique<eng::MeshInstance3D>("Plate"));
  plate->set_mesh(box({0.3f, 0.1f, 0.3f}));
  plate->set_position({0, 0.1f, 0});
  auto* face = model->add_child(std::make_unique<eng::MeshInstance3D>("FaceHEAD"));
  face->set_mesh(box({0.2f, 0.2f, 0.02f}));
  face->set_position({0, 1.6f, -0.2f});
  auto* chest = model->add_child(std::make_unique<eng::MeshInstance3D>("Chest"));
  chest->set_mesh(box({0.5f, 0.01f, 0.3f}));  // thinner than the smallest box side
  chest->set_position({0, 1.3f, 0});
  auto* body = enemy->add_child(std::make_unique<eng::StaticBody3D>("Body"));
  body->set_collision_layer(2);
  return static_cast<Enemy*>(world.scene->add_child(std::move(enemy)));
}

Zone zone_of(const Enemy& enemy, const std::string& part) {
  return enemy.get_zone(hit_shape_index(enemy, part));
}

// The keyword "head" has to match "HeadTop" and "FaceHEAD", so case is ignored and a part of the
// name is enough. The plate has nothing of the kind in its own name and gets its zone from the
// bone alone.
TEST(EnemyBase, HeadZonesComeFromMeshAndBoneNamesInAnyCase) {
  EnemyWorld world;
  Enemy* small = add_small_enemy(world, {"", "head"});
  world.step();
  ASSERT_EQ(small->get_shape_count_total(), 3);
  EXPECT_EQ(zone_of(*small, "Plate"), Zone::HEAD);     // anchored to HeadTop
  EXPECT_EQ(zone_of(*small, "FaceHEAD"), Zone::HEAD);  // its own name
  EXPECT_EQ(zone_of(*small, "Chest"), Zone::BODY);

  // The plate's box follows its bone, the others their meshes; no side under 4 cm.
  const eng::CollisionShape3D* plate = small->get_shape_owner(hit_shape_index(*small, "Plate"));
  EXPECT_TRUE(eng::is_equal_approx(plate->get_global_position(), eng::Vector3(0, 1.9f, 0), 1e-4));
  const eng::CollisionShape3D* chest = small->get_shape_owner(hit_shape_index(*small, "Chest"));
  const auto* chest_box = dynamic_cast<const eng::BoxShape3D*>(chest->get_shape().get());
  EXPECT_TRUE(eng::is_equal_approx(chest_box->get_size(), eng::Vector3(0.5f, 0.04f, 0.3f), 1e-5));

  // Both are moved by hand, with no clip, and the step lets the boxes catch up. The plate's shape
  // pointer from before the move is read again, so the boxes are moved, not rebuilt.
  auto* skeleton = small->find_child_of_type<eng::Skeleton3D>();
  skeleton->set_bone_pose_position(skeleton->find_bone("HeadTop"), {0.3f, 0.8f, 0.0f});
  small->get_node_as<eng::Node3D>("Model/FaceHEAD")->set_position({0.5f, 1.6f, -0.2f});
  world.step();
  EXPECT_TRUE(
      eng::is_equal_approx(plate->get_global_position(), eng::Vector3(0.3f, 1.9f, 0), 1e-4));
  const eng::CollisionShape3D* face = small->get_shape_owner(hit_shape_index(*small, "FaceHEAD"));
  EXPECT_TRUE(
      eng::is_equal_approx(face->get_global_position(), eng::Vector3(0.5f, 1.6f, -0.2f), 1e-4));
}

TEST(EnemyBase, WithoutKeywordsNothingIsAHeadAndWithoutMeshesTheWarningIsLogged) {
  {
    EnemyWorld world;
    Enemy* small = add_small_enemy(world, {});
    world.step();
    for (int i = 0; i < small->get_shape_count_total(); ++i)
      EXPECT_EQ(small->get_zone(i), Zone::BODY);
  }
  // The capture starts before the bare enemy is added, or its warning could be missed.
  eng::LogCapture logs;
  EnemyWorld world;
  auto enemy = std::make_unique<Enemy>("Bare");
  enemy->add_child(std::make_unique<eng::Node3D>("Model"));
  enemy->add_child(std::make_unique<eng::StaticBody3D>("Body"));
  Enemy* bare = static_cast<Enemy*>(world.scene->add_child(std::move(enemy)));
  world.step();
  EXPECT_TRUE(
      logs.contains(eng::LogLevel::WARNING, "Enemy: в модели не нашлось мешей для хитбоксов."));
  EXPECT_EQ(bare->get_shape_count_total(), 0);
  EXPECT_EQ(bare->take_hit(10.0f, 0).zone, Zone::BODY);
}

// The drawn place of a skinned mesh's vertices: the centre of the mesh as skinned now.
eng::Vector3 drawn_centre(const eng::MeshInstance3D& mesh, const eng::Skeleton3D& skeleton) {
  // Linear blend skinning done on the CPU: each vertex is the weighted sum, over its bones, of
  // bone pose * bind pose * rest position. The bind pose takes the vertex into the bone's space,
  // and the bone's present pose takes it back out. The mesh needs a skin and at least one vertex
  // in surface 0.
  const auto* skin = dynamic_cast<const eng::Skin*>(mesh.skin.get());
  const eng::SurfaceArrays& arrays = mesh.get_mesh()->surface_get_arrays(0);
  const std::size_t influences = arrays.bones.size() / arrays.vertex_count();
  eng::Vector3 sum(0.0f);
  for (std::size_t v = 0; v < arrays.vertex_count(); ++v) {
    eng::Vector3 p(0.0f);
    for (std::size_t k = 0; k < influences; ++k) {
      const int bind = arrays.bones[v * influences + k];
      const float w = arrays.weights[v * influences + k];
      if (w <= 0.0f) continue;
      // A vertex names a bind of the skin, not a bone. A bind may give its bone by index or, when
      // that index is negative, by name, which is then looked up in the skeleton.
      int bone = skin->get_bind_bone(bind);
      if (bone < 0) bone = skeleton.find_bone(skin->get_bind_name(bind));
      p += w * (skeleton.get_bone_global_pose(bone) *
                (skin->get_bind_pose(bind) * arrays.positions[v]));
    }
    sum += p;
  }
  return skeleton.get_global_transform().xform(sum / static_cast<float>(arrays.vertex_count()));
}

TEST(EnemyBase, TheHitShapesFollowTheClipsSoARayThroughADrawnLimbHitsItsBox) {
  EnemyWorld world;
  Enemy* robot = world.add_robot({2, 0, -3}, nullptr, 0.7f);
  world.step();
  // With the AI running, it could start another clip over "Walking" or move the robot.
  robot->get_node("AI")->set_physics_process(false);  // the test plays the clip itself
  robot->get_node("AI")->set_process(false);
  eng::AnimationPlayer* player = robot->get_animation_player();
  ASSERT_NE(player, nullptr);
  player->play("Walking");
  const auto* model = robot->get_node_as<eng::Node3D>("Model");
  auto* skeleton = model->find_child_of_type<eng::Skeleton3D>();
  eng::MeshInstance3D* shin = nullptr;
  for (eng::MeshInstance3D* mesh : model_meshes(*robot))
    if (mesh->get_name() == "LowerLeg_L") shin = mesh;
  ASSERT_NE(shin, nullptr);
  const int shin_shape = hit_shape_index(*robot, "LowerLeg_L");
  const eng::Vector3 side = model->get_global_basis()[0];  // the robot's left
  float spread = 0.0f;
  eng::Vector3 first_centre(0.0f);
  for (int sample = 0; sample < 8; ++sample) {
    world.step(6);  // 0.1 s of the 0.75 s stride
    const eng::Vector3 centre = drawn_centre(*shin, *skeleton);
    if (sample == 0) first_centre = centre;
    spread = std::max(spread, glm::distance(centre, first_centre));
    // The ray comes from the robot's left, so it meets the left shin before the right leg. It
    // passes through the centre of the drawn vertices: a box lagging behind the clip would be
    // missed, or another limb hit instead.
    eng::RayQuery query;
    query.from = centre + side * 2.0f;
    query.to = centre - side * 2.0f;
    query.collision_mask = 5;  // as the weapons' rays
    const std::optional<eng::RayHit> hit = eng::get_physics_space(robot)->intersect_ray(query);
    ASSERT_TRUE(hit) << "sample " << sample;
    EXPECT_EQ(hit->collider, robot);
    EXPECT_EQ(hit->shape, shin_shape)
        << "sample " << sample << " hit " << robot->get_shape_owner(hit->shape)->get_name();
  }
  EXPECT_GT(spread, 0.15f);  // the shin really swung through the stride
}

TEST(EnemyBase, ARifleRayAtTheHeadReportsAHeadshotAndDoubleDamage) {
  EnemyWorld world;
  world.add_box({0, -0.5f, 0}, {20, 1, 20});
  Enemy* robot = world.add_robot({0, 0, -8});
  world.run(0.5);
  // The aim comes from the head box itself, so the test does not depend on the pose the clip has
  // reached. The ray runs 100 m that way, well past the target, and so cannot end short of the
  // box.
  const eng::Vector3 head =
      robot->get_shape_owner(hit_shape_index(*robot, "Head"))->get_global_position();
  eng::RayQuery query;
  query.from = {0, 1.65f, 0};
  query.to = query.from + glm::normalize(head - query.from) * 100.0f;
  query.collision_mask = 5;
  const std::optional<eng::RayHit> hit = eng::get_physics_space(robot)->intersect_ray(query);
  ASSERT_TRUE(hit);
  // The collider is known here only as a HitTarget, and the ray's own shape index decides the
  // zone. 35 * 2 = 70, which leaves 30 of 100.
  auto* target = dynamic_cast<HitTarget*>(hit->collider);
  ASSERT_EQ(target, robot);
  const HitReport report = target->take_hit(35.0f, hit->shape, hit->position, {0, 0, -1});
  EXPECT_EQ(report.zone, Zone::HEAD);
  EXPECT_FLOAT_EQ(report.damage, 70.0f);
  EXPECT_FLOAT_EQ(robot->health, 30.0f);
}

// ---- fading, death and vanishing

TEST(EnemyBase, ItFadesInThenDiesThroughClipCorpseAndFadeAndIsFreed) {
  // Fade is 0 when fully drawn and 1 when gone. Fading in takes 0.4 s, so one step leaves 1 -
  // 0.0167 / 0.4 = 0.958, and casting shadows waits for 0.
  EnemyWorld world;
  Enemy* robot = world.add_robot({0, 0, 0});
  const eng::Weak<Enemy> weak(robot);
  world.step();
  EXPECT_NEAR(robot->get_fade(), 1.0f - 1.0f / 60.0f / 0.4f, 0.01);
  EXPECT_EQ(model_meshes(*robot).front()->cast_shadow, eng::ShadowCasting::Off);
  world.run(0.2);
  EXPECT_NEAR(robot->get_fade(), 0.5f, 0.05);
  world.run(0.25);
  EXPECT_EQ(robot->get_fade(), 0.0f);
  EXPECT_EQ(model_meshes(*robot).front()->cast_shadow, eng::ShadowCasting::On);
  EXPECT_TRUE(robot->is_active());

  robot->take_hit(500.0f, 0);
  EXPECT_FALSE(robot->is_active());
  EXPECT_EQ(robot->get_animation_player()->get_current_animation(), "Death");
  // The corpse stays fully drawn for 1.8 s. The next two runs bring the time to 1.75 s, where the
  // fade is still 0, and to 2.2 s, which is 0.4 s into it.
  const double lie = 1.2 + 0.6;  // the death clip, then the corpse
  world.run(lie - 0.05);
  EXPECT_EQ(robot->get_fade(), 0.0f);
  world.run(0.1 + 0.35);
  ASSERT_TRUE(weak);
  EXPECT_NEAR(robot->get_fade(), 0.5f, 0.1);
  world.run(0.3);  // 0.7 s of fade in all
  // weak is asked first: the robot may already be freed, and then the raw pointer must not be
  // read.
  EXPECT_TRUE(!weak || robot->get_fade() > 0.9f);
  world.step(3);
  EXPECT_FALSE(weak);
}

TEST(EnemyBase, VanishingMidFadeInStartsFromTheFadeAndTakesItsShare) {
  EnemyWorld world;
  Enemy* robot = world.add_robot({0, 0, 0});
  const eng::Weak<Enemy> weak(robot);
  world.run(0.2);
  const float from = robot->get_fade();
  ASSERT_NEAR(from, 0.5f, 0.05);
  robot->vanish(1.0f);
  EXPECT_FALSE(robot->is_active());
  EXPECT_EQ(robot->get_collision_layer(), 0u);
  EXPECT_EQ(robot->get_effective_process_mode(), eng::Node::ProcessMode::DISABLED);
  // If this call counted, the enemy would still be there at the end, as its 5 s would stretch the
  // rest to 2.5 s.
  robot->vanish(5.0f);  // ignored
  const double share = 1.0 * (1.0 - from);
  world.run(share * 0.5);
  ASSERT_TRUE(weak);
  EXPECT_GT(robot->get_fade(), from);
  EXPECT_LT(robot->get_fade(), 1.0f);
  world.run(share * 0.5 - 0.05);
  EXPECT_TRUE(weak);
  world.run(0.1);
  EXPECT_FALSE(weak);
}

TEST(EnemyBase, VanishingRunsWhilePausedAndAtZeroFreesAtTheEndOfTheFrame) {
  EnemyWorld world;
  Enemy* paused = world.add_robot({0, 0, 0});
  Enemy* at_once = world.add_robot({3, 0, 0});
  const eng::Weak<Enemy> weak_paused(paused), weak_at_once(at_once);
  // Longer than the 0.4 s fade-in, so both start from fade 0 and the 0.3 s below are used in full.
  world.run(0.5);
  world.tree.set_paused(true);
  paused->vanish(0.3f);
  at_once->vanish(0.0f);
  EXPECT_TRUE(weak_at_once);  // still there until the frame ends
  world.step();
  EXPECT_FALSE(weak_at_once);
  ASSERT_TRUE(weak_paused);
  world.run(0.35);
  EXPECT_FALSE(weak_paused);
}

TEST(EnemyBase, VanishingFreezesTheAIAndTheClip) {
  EnemyWorld world;
  world.add_box({0, -0.5f, 0}, {20, 1, 20});
  auto target = std::make_unique<eng::Node3D>("Target");
  auto* t = static_cast<eng::Node3D*>(world.scene->add_child(std::move(target)));
  t->set_position({0, 0, -5});
  Enemy* robot = world.add_robot({0, 0, 0}, t);
  world.run(0.3);
  auto* ai = robot->get_node_as<EnemyAI>("AI");
  eng::AnimationPlayer* player = robot->get_animation_player();
  robot->vanish(2.0f);
  // Read after vanish(), so the exact comparison below allows the clip no advance at all from that
  // call on.
  const double clip_at = player->get_current_animation_position();
  const EnemyAI::State state = ai->state;
  world.run(1.5);  // the AI would have woken by now
  EXPECT_EQ(ai->state, state);
  EXPECT_DOUBLE_EQ(player->get_current_animation_position(), clip_at);
}

// The value comes from the properties registered with the scene. A null scene and a scene without
// the property both give the default of 2.
TEST(EnemyBase, TheHeadMultiplierIsReadFromTheSceneWithoutBuildingIt) {
  EnemyWorld world;
  auto& scenes = eng::SceneRegistry::global();
  EXPECT_FLOAT_EQ(Enemy::head_multiplier_in(scenes.get("scenes/enemies/robot").get()), 2.0f);
  EXPECT_FLOAT_EQ(Enemy::head_multiplier_in(nullptr), 2.0f);
  int built = 0;
  scenes.add("test/boss",
             [&built] {
               ++built;
               return std::make_unique<Enemy>();
             },
             {{"head_multiplier", 3.5}});
  scenes.add("test/plain", [&built] {
    ++built;
    return std::make_unique<Enemy>();
  });
  EXPECT_FLOAT_EQ(Enemy::head_multiplier_in(scenes.get("test/boss").get()), 3.5f);
  EXPECT_FLOAT_EQ(Enemy::head_multiplier_in(scenes.get("test/plain").get()), 2.0f);
  EXPECT_EQ(built, 0);
  // The registry is global and outlives the test, while the factories refer to the local counter;
  // left in place they would hold a dangling reference.
  scenes.remove("test/boss");
  scenes.remove("test/plain");
}

}  // namespace
