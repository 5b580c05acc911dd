#pragma once
// Shared by the looks suites: the generated models read from the asset root, and small
// meshes and materials built in code.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/gltf.h"
#include "engine/core/assets.h"
#include "engine/core/node3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace looks_test {

inline std::unique_ptr<eng::Node3D> load_model(const std::string& relative) {
  std::string error;
  std::unique_ptr<eng::Node3D> model = eng::load_gltf(eng::asset_path(relative), &error);
  EXPECT_TRUE(model) << relative << ": " << error;
  return model;
}

inline eng::Ref<eng::StandardMaterial3D> standard(const std::string& name,
                                                  eng::Color albedo = {0.5f, 0.5f, 0.5f}) {
  auto m = eng::make_ref<eng::StandardMaterial3D>();
  m->resource_name = name;
  m->albedo_color = albedo;
  return m;
}

// Every surface of every mesh instance at or below root, with what it shows now.
struct ShownSurface {
  const eng::MeshInstance3D* instance;
  int surface;
  eng::Ref<eng::Material> material;
};

inline std::vector<ShownSurface> shown_surfaces(eng::Node& root) {
  std::vector<ShownSurface> out;
  for (eng::MeshInstance3D* mi : root.find_children_of_type<eng::MeshInstance3D>(true)) {
    if (!mi->get_mesh()) continue;
    for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s)
      out.push_back({mi, s, mi->get_active_material(s)});
  }
  return out;
}

// The surface's own material name (the mesh's material, not what it shows).
inline std::string own_name(const ShownSurface& s) {
  const eng::Ref<eng::Material> own = s.instance->get_mesh()->surface_get_material(s.surface);
  return own ? own->resource_name : std::string();
}

}  // namespace looks_test
