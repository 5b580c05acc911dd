#pragma once
// Steps: a static body that builds a straight flight of box steps, each a visible box
// "Step<n>" and a collision box "Step<n>Shape" (numbered from 1, marked "generated_step").
//
//   auto* steps = map->add_child(std::make_unique<Steps>("Steps"));
//   steps->set_step_count(6);
//
// The node's origin is on the upper floor: walking along +z the surface falls one rise every
// step depth; step 1 is the lowest and longest, and every box reaches down to a common bottom
// depth_below under the lowest step. Every change rebuilds the flight while in the tree;
// changes made outside it take effect when it enters. Main thread only.

#include <string>

#include "engine/core/object.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/scene3d/material.h"

class Steps : public eng::StaticBody3D {
 public:
  static constexpr const char* META_GENERATED = "generated_step";

  explicit Steps(std::string name = "Steps");

  int get_step_count() const { return _step_count; }
  void set_step_count(int count);  // 1 to 32
  float get_step_rise() const { return _step_rise; }
  void set_step_rise(float rise);  // m, 0.05 to 0.5
  float get_step_depth() const { return _step_depth; }
  void set_step_depth(float depth);  // m, 0.15 to 1
  float get_width() const { return _width; }
  void set_width(float width);  // m, 0.3 to 10
  float get_depth_below() const { return _depth_below; }
  void set_depth_below(float depth);  // m, 0 to 2
  const eng::Ref<eng::Material>& get_material() const { return _material; }
  void set_material(eng::Ref<eng::Material> material);

 protected:
  void _enter_tree() override;

 private:
  void _changed();
  void _rebuild();

  int _step_count = 4;
  float _step_rise = 0.3f;
  float _step_depth = 0.45f;
  float _width = 1.2f;
  float _depth_below = 0.3f;
  eng::Ref<eng::Material> _material;
};
