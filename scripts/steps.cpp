/*
 * Derives a flight of overlapping boxes from a few measures and builds it anew whenever one
 * changes. Each setter stores its value and calls _changed, which does nothing outside the tree;
 * _enter_tree later builds from whatever was set. _rebuild frees only the children carrying its
 * own mark, so nodes added by others survive.
 */
#include "scripts/steps.h"

#include <memory>

#include "engine/core/text.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"

Steps::Steps(std::string name) : eng::StaticBody3D(std::move(name)) {}

void Steps::set_step_count(int count) {
  _step_count = count;
  _changed();
}

void Steps::set_step_rise(float rise) {
  _step_rise = rise;
  _changed();
}

void Steps::set_step_depth(float depth) {
  _step_depth = depth;
  _changed();
}

void Steps::set_width(float width) {
  _width = width;
  _changed();
}

void Steps::set_depth_below(float depth) {
  _depth_below = depth;
  _changed();
}

void Steps::set_material(eng::Ref<eng::Material> material) {
  _material = std::move(material);
  _changed();
}

void Steps::_enter_tree() { _rebuild(); }

void Steps::_changed() {
  if (is_inside_tree()) _rebuild();
}

void Steps::_rebuild() {
  for (eng::Node* child : get_children())
    if (child->has_meta(META_GENERATED)) child->free();

  // With the defaults the lowest top is at −1.2 and the bottom at −1.5 − 0.3 = −1.8. Boxes run
  // from z = 0, the first 1.8 long and the last 0.45.
  const float bottom = -(_step_count + 1) * _step_rise - _depth_below;
  for (int k = 0; k < _step_count; ++k) {
    const float top = -(_step_count - k) * _step_rise;
    const float length = (_step_count - k) * _step_depth;
    const eng::Vector3 size(_width, top - bottom, length);
    const eng::Vector3 centre(0.0f, (top + bottom) / 2.0f, length / 2.0f);

    auto* box = add_child(std::make_unique<eng::MeshInstance3D>(eng::sprintf("Step%d", k + 1)));
    box->set_mesh(eng::make_mesh(eng::box_arrays(size), _material));
    box->set_position(centre);
    box->set_meta(META_GENERATED, eng::Variant(true));
    auto* shape =
        add_child(std::make_unique<eng::CollisionShape3D>(eng::sprintf("Step%dShape", k + 1)));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
    shape->set_position(centre);
    shape->set_meta(META_GENERATED, eng::Variant(true));
  }
}
