#pragma once
// A textured quad in the world, in the node's xy plane or turned toward the camera (billboard):
// the texture's pixels times `pixel_size` metres, centred on the node (or with its top-left
// corner there), tinted by `modulate`. It keeps its own quad mesh and material, rebuilt when
// its settings change.

#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {

class Sprite3D : public GeometryInstance3D {
 public:
  using BillboardMode = StandardMaterial3D::BillboardMode;

  explicit Sprite3D(std::string name = "Sprite3D")
      : GeometryInstance3D(std::move(name), Kind::Effect) {}

  Ref<Texture2D> texture;
  float pixel_size = 0.01f;
  bool centered = true;
  Vector2 offset{0.0f, 0.0f};              // texture pixels, y up
  Color modulate{1.0f, 1.0f, 1.0f, 1.0f};  // sRGB
  BillboardMode billboard = BillboardMode::Disabled;
  bool fixed_size = false;
  bool shaded = false;
  bool double_sided = true;
  bool transparent = true;  // alpha blended; otherwise cut at half alpha
  bool no_depth_test = false;
  int render_priority = 0;

  AABB get_aabb() const override;
  void gather(RenderFrame& frame) const override;

  /// The quad and material drawn (built on demand).
  const Ref<Mesh>& get_mesh() const;

 private:
  struct Built {
    const Texture2D* texture = nullptr;
    Vector2i texture_size{0, 0};
    float pixel_size = 0.0f;
    bool centered = true;
    Vector2 offset{0.0f, 0.0f};
    Color modulate;
    BillboardMode billboard = BillboardMode::Disabled;
    bool fixed_size = false, shaded = false, double_sided = false, transparent = false,
         no_depth_test = false;
    int render_priority = 0;
    bool operator==(const Built&) const = default;
  };
  Built settings() const;
  Rect2 rect(Vector2i texture_size) const;

  mutable Built built_;
  mutable Ref<Mesh> mesh_;
  mutable Ref<StandardMaterial3D> material_;
};

}  // namespace eng
