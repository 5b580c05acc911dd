/*
 * Turns a sprite's public settings into a quad mesh with one material and adds it to the frame.
 * Callers may write the fields freely: gathering asks for the mesh, which compares a snapshot of
 * the settings with the one it was last built from and rebuilds on a difference. The cache is
 * mutable because this happens in const methods.
 */
#include "engine/scene3d/sprite_3d.h"

#include <algorithm>

namespace eng {

// A new setting that affects the quad or material must be copied here and added to Built, or
// changing it will not trigger a rebuild.
Sprite3D::Built Sprite3D::settings() const {
  Built b;
  b.texture = texture.get();
  b.texture_size = texture ? texture->get_size() : Vector2i(0, 0);
  b.pixel_size = pixel_size;
  b.centered = centered;
  b.offset = offset;
  b.modulate = modulate;
  b.billboard = billboard;
  b.fixed_size = fixed_size;
  b.shaded = shaded;
  b.double_sided = double_sided;
  b.transparent = transparent;
  b.no_depth_test = no_depth_test;
  b.render_priority = render_priority;
  return b;
}

/// The quad in the node's xy plane, in metres.
Rect2 Sprite3D::rect(Vector2i texture_size) const {
  // A 4×4 texture at 0.25 metres per pixel gives a 1×1 metre quad, which when centred without
  // offset runs from -0.5 to 0.5.
  const Vector2 size = Vector2(texture_size) * pixel_size;
  Vector2 origin = offset * pixel_size;
  if (centered)
    origin -= size * 0.5f;
  else
    origin.y -= size.y;  // the top-left corner at the node
  return Rect2(origin, size);
}

AABB Sprite3D::get_aabb() const {
  const Rect2 r = rect(texture ? texture->get_size() : Vector2i(0, 0));
  if (billboard == BillboardMode::Disabled)
    return AABB(Vector3(r.position, 0.0f), Vector3(r.size, 0.0f));
  // Turned toward the camera: any orientation about the node.
  const float reach = glm::length(glm::max(glm::abs(r.position), glm::abs(r.position + r.size)));
  // `reach` is at least the distance to the farthest corner. For that 1×1 metre quad it is √(0.5²
  // + 0.5²) ≈ 0.71, so the box is about 1.41 metres wide on each axis.
  return AABB(Vector3(-reach), Vector3(2.0f * reach));
}

const Ref<Mesh>& Sprite3D::get_mesh() const {
  const Built now = settings();
  // The size is part of the comparison, so a texture that changes size behind the same pointer
  // also causes a rebuild.
  if (mesh_ && now == built_) return mesh_;
  built_ = now;
  if (!material_) material_ = std::make_shared<StandardMaterial3D>();
  StandardMaterial3D& m = *material_;
  m.albedo_texture = texture;
  m.albedo_color = modulate;
  m.billboard_mode = billboard;
  m.billboard_keep_scale = true;
  m.fixed_size = fixed_size;
  m.shading_mode = shaded ? StandardMaterial3D::ShadingMode::PerPixel
                          : StandardMaterial3D::ShadingMode::Unshaded;
  m.cull_mode =
      double_sided ? StandardMaterial3D::CullMode::Disabled : StandardMaterial3D::CullMode::Back;
  m.transparency = transparent ? StandardMaterial3D::Transparency::Alpha
                               : StandardMaterial3D::Transparency::AlphaScissor;
  m.no_depth_test = no_depth_test;
  m.render_priority = render_priority;

  const Rect2 r = rect(now.texture_size);
  SurfaceArrays a;
  const Vector2 lo = r.position, hi = r.position + r.size;
  // Corners run clockwise from the top left. The texture coordinates below use the same order,
  // with v = 0 at the top edge.
  a.positions = {{lo.x, hi.y, 0}, {hi.x, hi.y, 0}, {hi.x, lo.y, 0}, {lo.x, lo.y, 0}};
  a.normals.assign(4, Vector3(0, 0, 1));
  a.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  a.indices = {0, 3, 2, 0, 2, 1};  // counter-clockwise seen from +z
  if (!mesh_) mesh_ = std::make_shared<Mesh>();
  // The Mesh object is kept and only its surface replaced, so references to it stay valid across
  // rebuilds.
  mesh_->clear_surfaces();
  mesh_->add_surface(PrimitiveType::Triangles, std::move(a), material_);
  return mesh_;
}

void Sprite3D::gather(RenderFrame& frame) const {
  if (!texture || texture->get_width() <= 0 || texture->get_height() <= 0) return;
  const Ref<Mesh>& mesh = get_mesh();
  RenderInstance inst;
  const Transform3D transform = get_drawn_transform();
  const Vector3 eye = frame.camera.transform.origin;
  AABB box = get_aabb();
  // The box is relative to the node, so multiplying position and size grows it about the node: 12
  // metres away it is 12 times larger. The floor of 1 keeps it from shrinking at close range.
  if (fixed_size) {
    // Its size is kept on screen, so in the world it grows with the distance.
    const float k = std::max(glm::length(transform.origin - eye), 1.0f);
    box = AABB(box.position * k, box.size * k);
  }
  if (!fill_render_instance(inst, transform, box, eye)) return;
  // The frame holds a raw pointer, so the sprite has to outlive the frame's use of it.
  inst.mesh = mesh.get();
  frame.instances.push_back(inst);
}

}  // namespace eng
