#pragma once
// A stand-in enemy for the blasts' tests: a body on layer 3 in the group "enemies" whose feet are
// its origin, answering hits like an enemy (health, KILLED at zero, IGNORED once dead), every
// call recorded.
//
//   BlastTarget* t = scene->add_child(std::make_unique<BlastTarget>("Near"));
//   t->set_position({0, 0, -2});
//   weapon->explode_at({0, 0.05f, 0});
//   EXPECT_EQ(t->calls.size(), 1u);

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "scripts/hit_report.h"

class BlastTarget : public eng::AnimatableBody3D, public HitTarget {
 public:
  struct Call {
    float damage;
    int shape;
    eng::Vector3 point;
    eng::Vector3 direction;
  };
  float health = 100.0f;
  std::vector<Call> calls;

  explicit BlastTarget(std::string name) : eng::AnimatableBody3D(std::move(name)) {
    set_collision_layer(4);
    set_collision_mask(0);
    auto* shape = add_child(std::make_unique<eng::CollisionShape3D>("Hitbox_Body"));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(eng::Vector3(0.5f, 1.8f, 0.4f)));
    shape->set_position({0.0f, 0.9f, 0.0f});
  }

  HitReport take_hit(float amount, int shape_index, const eng::Vector3& point,
                     const eng::Vector3& direction) override {
    calls.push_back({amount, shape_index, point, direction});
    HitReport report;
    if (is_dead) return report;
    report.damage = amount;
    health -= amount;
    report.result = HitResult::HIT;
    if (health <= 0.0f) {
      is_dead = true;
      report.result = HitResult::KILLED;
    }
    return report;
  }

 protected:
  void _enter_tree() override { add_to_group("enemies"); }
};
