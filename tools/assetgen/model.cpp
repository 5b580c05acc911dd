/*
 * Creates materials and one-surface meshes, and searches and measures trees of ModelNode. Nodes
 * hold their children by value, so both the search and the bounds walk recurse from parent to
 * child; the bounds walk also carries the product of the transforms down.
 */
#include "tools/assetgen/model.h"

namespace assetgen {

eng::Ref<eng::StandardMaterial3D> make_material(std::string name, const eng::Color& albedo,
                                                float roughness, float metallic) {
  auto m = eng::make_ref<eng::StandardMaterial3D>();
  m->resource_name = std::move(name);
  m->albedo_color = albedo;
  m->roughness = roughness;
  m->metallic = metallic;
  return m;
}

}  // namespace assetgen

namespace assetgen {

const ModelNode* ModelNode::find(std::string_view wanted) const {
  if (name == wanted) return this;
  for (const ModelNode& c : children) {
    if (const ModelNode* hit = c.find(wanted)) return hit;
  }
  return nullptr;
}

ModelNode* ModelNode::find(std::string_view wanted) {
  return const_cast<ModelNode*>(static_cast<const ModelNode&>(*this).find(wanted));
}

eng::Ref<eng::Mesh> single_surface_mesh(std::string name, const eng::SurfaceArrays& arrays,
                                        eng::Ref<eng::Material> material) {
  auto mesh = eng::make_ref<eng::Mesh>();
  mesh->resource_name = name;
  // `name` is moved away here, so the copy into `resource_name` has to come first.
  mesh->add_surface(eng::PrimitiveType::Triangles, arrays, std::move(material), std::move(name));
  return mesh;
}

namespace {

void grow_bounds(const ModelNode& node, const Transform3D& to_root, bool& any, eng::AABB& box) {
  // As the weapons measure it: each mesh's own box carried into the root's frame.
  if (node.mesh && node.mesh->get_surface_count() > 0) {
    const eng::AABB placed = to_root.xform(node.mesh->get_aabb());
    // The first box replaces the default one, because merging with that would stretch the result
    // to the origin.
    box = any ? box.merge(placed) : placed;
    any = true;
  }
  for (const ModelNode& c : node.children) grow_bounds(c, to_root * c.transform, any, box);
}

}  // namespace

eng::AABB model_bounds(const ModelNode& root) {
  bool any = false;
  eng::AABB box;
  for (const ModelNode& c : root.children) grow_bounds(c, c.transform, any, box);
  // The temporary node carries no children, as the loop has already counted them. The root's own
  // transform is left out.
  if (root.mesh) grow_bounds(ModelNode{root.name, {}, root.mesh, {}}, {}, any, box);
  return box;
}

}  // namespace assetgen
