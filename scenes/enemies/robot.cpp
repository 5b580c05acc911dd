// scenes/enemies/robot: the robot. The root "Robot" is an Enemy on collision layer 3 (its hit
// shapes); "Model" is the robot model turned half a turn (the model faces +z, an enemy looks
// along -z); "Body" is the capsule on layer 2 that fighters and bullets meet; "Agent" finds its
// paths and keeps it clear of the others; "AI" is its brain, throwing the enemy bolt.

#include <memory>

#include "engine/anim/scene_copy.h"
#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/nav/navigation_agent_3d.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "scenes/scenes.h"
#include "scripts/enemy.h"
#include "scripts/enemy_ai.h"

namespace {

constexpr const char* MODEL = "models/robot.glb";
constexpr float BODY_RADIUS = 0.35f;
constexpr float BODY_HEIGHT = 1.8f;  // caps included
constexpr float AGENT_RADIUS = 0.45f;
constexpr float AGENT_HEIGHT = 1.9f;
constexpr float PATH_DESIRED_DISTANCE = 0.5f;

std::unique_ptr<eng::Node> build_robot(const eng::SceneRegistry& scenes) {
  auto robot = std::make_unique<Enemy>("Robot");
  robot->display_name = "Робот";
  robot->death_sound = "robot_death";

  if (std::unique_ptr<eng::Node> model = scenes.instantiate(MODEL)) {
    model->set_name("Model");
    auto* placed = robot->add_child(std::move(model));
    if (auto* model3d = dynamic_cast<eng::Node3D*>(placed))
      model3d->set_basis(eng::basis_from_euler({0.0f, static_cast<float>(eng::PI), 0.0f}));
  }

  auto* body = robot->add_child(std::make_unique<eng::AnimatableBody3D>("Body"));
  body->set_collision_layer(2);
  body->set_collision_mask(0);
  auto* capsule = body->add_child(std::make_unique<eng::CollisionShape3D>("Capsule"));
  capsule->set_shape(eng::make_ref<eng::CapsuleShape3D>(BODY_RADIUS, BODY_HEIGHT));
  capsule->set_position({0.0f, BODY_HEIGHT / 2.0f, 0.0f});

  auto* agent = robot->add_child(std::make_unique<eng::NavigationAgent3D>("Agent"));
  agent->avoidance_enabled = true;
  agent->radius = AGENT_RADIUS;
  agent->height = AGENT_HEIGHT;
  agent->path_desired_distance = PATH_DESIRED_DISTANCE;

  auto* ai = robot->add_child(std::make_unique<EnemyAI>("AI"));
  ai->bolt_scene = scenes.get("scenes/effects/enemy_bolt");
  return robot;
}

}  // namespace

void register_robot_scene(eng::SceneRegistry& scenes) {
  if (!scenes.has(MODEL)) eng::register_model_scene(scenes, MODEL);
  scenes.add("scenes/enemies/robot", [&scenes] { return build_robot(scenes); },
             {{"display_name", "Робот"},
              {"head_multiplier", static_cast<double>(Enemy::DEFAULT_HEAD_MULTIPLIER)},
              {"death_sound", "robot_death"},
              {"max_health", 100.0}});
}
