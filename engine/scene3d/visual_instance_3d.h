#pragma once
// Nodes that draw: render layers, shadow casting, fading, culling boxes.

#include <map>
#include <memory>
#include <string>

#include "engine/core/node3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/render_frame.h"
#include "engine/scene3d/skin_pose.h"

namespace eng {

class Viewport;

class VisualInstance3D : public Node3D {
 public:
  /// What gathering a frame does with the node, known without casts. Effects (particles,
  /// decals, sprites, labels) add what they draw themselves, through gather().
  enum class Kind : uint8_t { Other, Geometry, Mesh, Light, Effect };

  explicit VisualInstance3D(std::string name = "VisualInstance3D", Kind kind = Kind::Other)
      : Node3D(std::move(name)), kind_(kind) {}
  Kind visual_kind() const { return kind_; }

  /// 20 render layers; layer n (1-based) is bit n − 1. Cameras and lights pick by mask.
  uint32_t layers = 1;
  void set_layer_mask_value(int layer, bool enabled);
  bool get_layer_mask_value(int layer) const { return (layers & render_layer_bit(layer)) != 0; }

  /// The transform to draw this frame: interpolated between physics states when the node
  /// is, and without any blending work when it has not moved.
  Transform3D get_drawn_transform() const;

  /// Effects: adds what this node draws to `frame`, whose camera is already set.
  virtual void gather(RenderFrame& /*frame*/) const {}

 protected:
  // In the tree, a visual instance is listed by its viewport, so gathering a frame needs
  // no walk over the whole tree.
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  friend class Viewport;
  Kind kind_;
  Viewport* viewport_ = nullptr;
  int32_t viewport_slot_ = -1;
};

class GeometryInstance3D : public VisualInstance3D {
 public:
  enum class VisibilityRangeFade { Disabled, Self };

  explicit GeometryInstance3D(std::string name = "GeometryInstance3D", Kind kind = Kind::Geometry)
      : VisualInstance3D(std::move(name), kind) {}

  ShadowCasting cast_shadow = ShadowCasting::On;
  /// Drawn over every surface in a second pass (the hit flash).
  Ref<Material> material_overlay;
  /// 0 opaque .. 1 invisible; above 0 opaque materials blend.
  float transparency = 0.0f;
  float extra_cull_margin = 0.0f;
  AABB custom_aabb;  // empty: the mesh's own box
  float visibility_range_begin = 0.0f, visibility_range_begin_margin = 0.0f;
  float visibility_range_end = 0.0f, visibility_range_end_margin = 0.0f;  // end 0: no limit
  VisibilityRangeFade visibility_range_fade_mode = VisibilityRangeFade::Disabled;

  /// A uniform of this instance's shader materials (the tracer's "fade").
  void set_instance_shader_parameter(const std::string& name, ShaderParameter value);
  ShaderParameter get_instance_shader_parameter(const std::string& name) const;
  const std::map<std::string, ShaderParameter>& instance_shader_parameters() const {
    return instance_params_;
  }

  /// Box in local space that culling uses.
  virtual AABB get_aabb() const { return custom_aabb; }

  /// The fade of the visibility range at `distance` from the camera (0 shown .. 1 gone);
  /// false when the range hides the node.
  bool visibility_range_fade(float distance, float* fade) const;
  /// Fills what every drawn instance of this node shares: `transform`, the world box
  /// (`local_box` with the extra margin), layers, shadows, transparency with the visibility
  /// range's fade, instance parameters and identity. False when the range hides the node.
  bool fill_render_instance(RenderInstance& instance, const Transform3D& transform,
                            const AABB& local_box, const Vector3& camera_position) const;

 private:
  std::map<std::string, ShaderParameter> instance_params_;
};

class MeshInstance3D : public GeometryInstance3D {
 public:
  explicit MeshInstance3D(std::string name = "MeshInstance3D")
      : GeometryInstance3D(std::move(name), Kind::Mesh) {}

  void set_mesh(Ref<Mesh> mesh);
  const Ref<Mesh>& get_mesh() const { return mesh_; }

  int get_surface_override_material_count() const { return mesh_ ? mesh_->get_surface_count() : 0; }
  void set_surface_override_material(int surface, Ref<Material> material);
  Ref<Material> get_surface_override_material(int surface) const;
  /// The override when set, else the mesh's own material.
  Ref<Material> get_active_material(int surface) const;
  const std::vector<Ref<Material>>& surface_override_materials() const { return overrides_; }

  /// The skin resource and the skeleton's path; the animation module fills and reads them.
  Ref<Resource> skin;
  std::string skeleton_path = "..";
  /// Bone matrices for drawing; set by the animation module.
  std::shared_ptr<SkinPoseProvider> skin_pose;
  bool is_skinned() const { return mesh_ && mesh_->is_skinned(); }

  AABB get_aabb() const override;

 private:
  Ref<Mesh> mesh_;
  std::vector<Ref<Material>> overrides_;  // one per surface
};

}  // namespace eng
