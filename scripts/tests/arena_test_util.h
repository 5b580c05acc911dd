#pragma once
// Helpers for the arena tests: a tree whose root is a viewport (so bodies have a world), a
// capsule that walks like a fighter, and a ray down through a world.

#include <memory>
#include <optional>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/viewport.h"

namespace arena_test {

inline constexpr double FRAME = 1.0 / 60.0;

inline std::unique_ptr<eng::SceneTree> make_tree() {
  return std::make_unique<eng::SceneTree>(std::make_unique<eng::Viewport>());
}

inline void step(eng::SceneTree& tree, int frames) {
  for (int i = 0; i < frames; ++i) tree.step(FRAME);
}

// The first thing a ray from `from` to `to` meets on the world layer.
inline std::optional<eng::RayHit> ray(const eng::Node* in, const eng::Vector3& from,
                                      const eng::Vector3& to) {
  eng::RayQuery query;
  query.from = from;
  query.to = to;
  query.collision_mask = 1;
  return eng::get_physics_space(in)->intersect_ray(query);
}

// A fighter-sized capsule under gravity that walks at `walk` (horizontal, m/s) each step.
class Walker : public eng::CharacterBody3D {
 public:
  explicit Walker(const eng::Vector3& feet) : eng::CharacterBody3D("Walker") {
    auto* shape = add_child(std::make_unique<eng::CollisionShape3D>("Capsule"));
    shape->set_shape(eng::make_ref<eng::CapsuleShape3D>(0.35f, 1.8f));
    shape->set_position({0.0f, 0.9f, 0.0f});
    set_collision_layer(2);
    set_collision_mask(1);
    floor_max_angle = static_cast<float>(eng::deg_to_rad(50.0));
    floor_snap_length = 0.5f;
    floor_constant_speed = true;
    set_position(feet);
  }

  eng::Vector3 walk{0.0f};
  float highest = -1e9f;
  float lowest = 1e9f;

 protected:
  void _physics_process(double delta) override {
    if (!is_on_floor()) velocity.y -= 18.0f * static_cast<float>(delta);
    velocity.x = walk.x;
    velocity.z = walk.z;
    move_and_slide();
    highest = std::max(highest, get_position().y);
    lowest = std::min(lowest, get_position().y);
  }
};

}  // namespace arena_test
