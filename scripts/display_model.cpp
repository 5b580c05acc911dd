/*
 * Measures a model by carrying each mesh's box into the root's frame, through the transforms met
 * on the walk up to it, and merging the results.
 */
#include "scripts/display_model.h"

#include "engine/core/node3d.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/visual_instance_3d.h"

eng::AABB DisplayModel::model_bounds(const eng::Node3D& root) {
  eng::AABB box;
  bool any = false;
  for (const eng::MeshInstance3D* mesh : root.find_children_of_type<eng::MeshInstance3D>(true)) {
    if (!mesh->get_mesh()) continue;
    const eng::AABB part = _transform_in(root, *mesh).xform(mesh->get_mesh()->get_aabb());
    // The first box replaces the default one, which would otherwise stretch the union to the
    // origin.
    box = any ? box.merge(part) : part;
    any = true;
  }
  return box;
}

eng::Transform3D DisplayModel::_transform_in(const eng::Node& root, const eng::Node& node) {
  eng::Transform3D t;
  for (const eng::Node* n = &node; n && n != &root; n = n->get_parent())
    if (const auto* spatial = dynamic_cast<const eng::Node3D*>(n)) t = spatial->get_transform() * t;
  return t;
}
