/*
 * Registers visuals with their viewport and turns geometry nodes into render instances. A visual
 * joins the nearest viewport on entering the tree and leaves it on exit. When a frame is built,
 * the drawn transform is passed to fill_render_instance, which sets bounds, layers and
 * transparency and decides by camera distance whether the instance is drawn. Mesh nodes add the
 * per-surface material overrides.
 */
#include "engine/scene3d/visual_instance_3d.h"

#include <algorithm>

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
  // `viewport_` is null if no viewport was found or if it was destroyed first.
  if (viewport_) viewport_->remove_visual(this);
  Node3D::notify_exit_tree();
}

// Returns false when the instance is out of range, otherwise sets `fade` from 0 (opaque) to 1. A
// begin or end of 0 or less switches that side off.
bool GeometryInstance3D::visibility_range_fade(float d, float* fade) const {
  *fade = 0.0f;
  if (visibility_range_begin <= 0.0f && visibility_range_end <= 0.0f) return true;
  const bool self = visibility_range_fade_mode == VisibilityRangeFade::Self;
  if (visibility_range_end > 0.0f) {
    const float end = visibility_range_end, margin = std::max(visibility_range_end_margin, 0.0f);
    if (d > end + margin) return false;
    // The fade is centred on the end: with end 48 and margin 6 it runs from 42 to 54, so 45 gives
    // 3 / 12 = 0.25. Without self-fading the instance is cut at 48 exactly.
    if (d > end - margin && margin > 0.0f && self)
      *fade = std::clamp((d - (end - margin)) / (2.0f * margin), 0.0f, 1.0f);
    else if (d > end && !self)
      return false;
  }
  if (visibility_range_begin > 0.0f) {
    const float begin = visibility_range_begin,
                margin = std::max(visibility_range_begin_margin, 0.0f);
    if (d < begin - margin) return false;
    // Mirror image of the end: with begin 10 and margin 2, distance 9 gives (12 - 9) / 4 = 0.75.
    // The larger value wins where both fades overlap.
    if (d < begin + margin && margin > 0.0f && self)
      *fade = std::max(*fade, std::clamp(((begin + margin) - d) / (2.0f * margin), 0.0f, 1.0f));
    else if (d < begin && !self)
      return false;
  }
  return true;
}

bool GeometryInstance3D::fill_render_instance(RenderInstance& inst, const Transform3D& transform,
                                              const AABB& local_box,
                                              const Vector3& camera_position) const {
  inst.transform = transform;
  // The box grows before it is transformed, so the margin scales with the instance.
  inst.world_aabb = inst.transform.xform(local_box.grow(std::max(extra_cull_margin, 0.0f)));
  inst.overlay = material_overlay.get();
  inst.layers = layers;
  inst.cast_shadow = cast_shadow;
  if (!instance_params_.empty()) inst.instance_parameters = &instance_params_;
  inst.id = get_instance_id();
  float fade = 0.0f;
  // Distance is measured to the centre of the world box, not to the node's origin. On false,
  // `inst` is already partly filled and must be dropped.
  if (!visibility_range_fade(glm::length(inst.world_aabb.get_center() - camera_position), &fade))
    return false;
  inst.transparency = std::max(transparency, fade);
  return true;
}

void GeometryInstance3D::set_instance_shader_parameter(const std::string& name,
                                                       ShaderParameter value) {
  // An empty value removes the entry, and the getter returns a default-constructed value for names
  // it lacks.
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
  // The count is read afresh, so the index fits even if the count has grown since set_mesh.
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
  // A zero size means no custom box; one non-zero axis is enough to use it.
  if (custom_aabb.size != Vector3(0.0f)) return custom_aabb;
  return mesh_ ? mesh_->get_aabb() : AABB();
}

}  // namespace eng
