#include "engine/scene3d/visual_instance_3d.h"

#include "engine/scene3d/viewport.h"

namespace eng {

void VisualInstance3D::set_layer_mask_value(int layer, bool enabled) {
  const uint32_t bit = render_layer_bit(layer);
  layers = enabled ? layers | bit : layers & ~bit;
}

Transform3D VisualInstance3D::get_drawn_transform() const {
  // Still geometry has both physics states equal to where it is: no blending needed.
  const Transform3D& now = get_global_transform();
  if (!is_physics_interpolated() ||
      (get_physics_previous_transform() == now && get_physics_current_transform() == now))
    return now;
  return get_global_transform_interpolated();
}

void VisualInstance3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  if (Viewport* v = Viewport::find_for(this)) v->add_visual(this);
}

void VisualInstance3D::notify_exit_tree() {
  if (viewport_) viewport_->remove_visual(this);
  Node3D::notify_exit_tree();
}

void GeometryInstance3D::set_instance_shader_parameter(const std::string& name, ShaderParameter value) {
  if (std::holds_alternative<std::monostate>(value))
    instance_params_.erase(name);
  else
    instance_params_[name] = std::move(value);
}

ShaderParameter GeometryInstance3D::get_instance_shader_parameter(const std::string& name) const {
  const auto it = instance_params_.find(name);
  return it == instance_params_.end() ? ShaderParameter{} : it->second;
}

void MeshInstance3D::set_mesh(Ref<Mesh> mesh) {
  mesh_ = std::move(mesh);
  // Overrides are per surface: a mesh with another surface count starts without them.
  overrides_.resize(static_cast<size_t>(get_surface_override_material_count()));
}

void MeshInstance3D::set_surface_override_material(int surface, Ref<Material> material) {
  if (surface < 0 || surface >= get_surface_override_material_count()) return;
  overrides_.resize(static_cast<size_t>(get_surface_override_material_count()));
  overrides_[surface] = std::move(material);
}

Ref<Material> MeshInstance3D::get_surface_override_material(int surface) const {
  if (surface < 0 || surface >= static_cast<int>(overrides_.size())) return nullptr;
  return overrides_[surface];
}

Ref<Material> MeshInstance3D::get_active_material(int surface) const {
  if (Ref<Material> m = get_surface_override_material(surface)) return m;
  return mesh_ ? mesh_->surface_get_material(surface) : nullptr;
}

AABB MeshInstance3D::get_aabb() const {
  if (custom_aabb.size != Vector3(0.0f)) return custom_aabb;
  return mesh_ ? mesh_->get_aabb() : AABB();
}

}  // namespace eng
