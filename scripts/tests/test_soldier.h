#pragma once
// A soldier body for the mercenary brain's tests, behind the interface the real body offers:
// it counts shots, keeps its muzzle in front of the chest and lowers its eyes with the crouch.
// The test mercenary scenes ("test/mercenary", "test/juggernaut") are an Enemy with this body
// as "Model" (two boxes for hit shapes), a capsule "Body", an "Agent" and a MercenaryAI.
//
//   register_test_mercenaries();
//   Enemy* merc = world.add_enemy("test/mercenary", {0, 0, -15}, player);

#include <memory>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/nav/navigation_agent_3d.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/enemy.h"
#include "scripts/mercenary_ai.h"
#include "scripts/mercenary_body_controls.h"

class TestSoldier : public eng::Node3D, public MercenaryBodyControls {
 public:
  static constexpr float STANDING_EYE = 1.7f;
  static constexpr float CROUCHED_EYE = 1.12f;
  static constexpr eng::Vector3 MUZZLE{0.2f, 1.45f, -0.7f};  // in the enemy's frame

  explicit TestSoldier(std::string name = "Model") : eng::Node3D(std::move(name)) {}

  int shots = 0;
  std::vector<float> crouches;  // the crouch written at each shot

  void fire() override {
    ++shots;
    crouches.push_back(crouch);
  }
  eng::Vector3 get_muzzle_position() const override { return get_global_transform().xform(MUZZLE); }
  float get_eye_height() const override { return eng::lerp(STANDING_EYE, CROUCHED_EYE, crouch); }
};

inline std::unique_ptr<eng::Node> build_test_mercenary(bool juggernaut) {
  auto merc = std::make_unique<Enemy>(juggernaut ? "Juggernaut" : "Mercenary");
  merc->display_name = juggernaut ? "Джаггернаут" : "Наёмник";
  merc->death_sound = "merc_death";
  if (juggernaut) merc->max_health = 600.0f;
  auto* model = merc->add_child(std::make_unique<TestSoldier>());
  auto box = [&](const char* name, const eng::Vector3& size, const eng::Vector3& at) {
    auto* mesh = model->add_child(std::make_unique<eng::MeshInstance3D>(name));
    mesh->set_mesh(eng::make_mesh(eng::box_arrays(size)));
    mesh->set_position(at);
  };
  box("Torso", {0.5f, 1.5f, 0.3f}, {0, 0.75f, 0});
  box("Head", {0.24f, 0.28f, 0.26f}, {0, 1.66f, 0});
  auto* body = merc->add_child(std::make_unique<eng::AnimatableBody3D>("Body"));
  body->set_collision_layer(2);
  body->set_collision_mask(0);
  auto* capsule = body->add_child(std::make_unique<eng::CollisionShape3D>("Capsule"));
  capsule->set_shape(eng::make_ref<eng::CapsuleShape3D>(0.35f, 1.8f));
  capsule->set_position({0, 0.9f, 0});
  auto* agent = merc->add_child(std::make_unique<eng::NavigationAgent3D>("Agent"));
  agent->avoidance_enabled = true;
  agent->radius = 0.45f;
  agent->height = 1.9f;
  agent->path_desired_distance = 0.5f;
  auto* ai = merc->add_child(std::make_unique<MercenaryAI>("AI"));
  ai->juggernaut = juggernaut;
  return merc;
}

inline void register_test_mercenaries() {
  auto& scenes = eng::SceneRegistry::global();
  scenes.add("test/mercenary", [] { return build_test_mercenary(false); });
  scenes.add("test/juggernaut", [] { return build_test_mercenary(true); });
}

inline MercenaryAI* merc_ai(const Enemy* enemy) {
  return enemy ? enemy->get_node_as<MercenaryAI>("AI") : nullptr;
}
inline TestSoldier* soldier_of(const Enemy* enemy) {
  return enemy ? enemy->get_node_as<TestSoldier>("Model") : nullptr;
}
