#pragma once
// What a model family hands to the writer: a skinned model (skeleton with its placement in
// the model's frame, skinned meshes, clips) or a plain node tree of meshes and empties.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "tools/assetgen/rig.h"

namespace assetgen {

struct NamedMesh {
  std::string name;  // the mesh node's name (and the mesh resource's)
  eng::Ref<eng::Mesh> mesh;
};

// An empty that rides a bone (read back under a bone attachment of that bone).
struct BoneMarker {
  std::string name;
  std::string bone;
  Transform3D transform;  // in the bone's frame
};

struct SkinnedModel {
  std::string name;
  RigSkeleton skeleton;
  // The skeleton's frame in the model's frame (a uniform scale for centimetre skeletons).
  Transform3D skeleton_in_model;
  std::vector<NamedMesh> meshes;  // skinned to the skeleton
  std::vector<Clip> clips;
  std::vector<BoneMarker> markers;
};

eng::Ref<eng::StandardMaterial3D> make_material(std::string name, const eng::Color& albedo,
                                                float roughness = 0.8f, float metallic = 0.0f);

// A node of a model without a skeleton: a transform, optionally a mesh, and children.
struct ModelNode {
  std::string name;
  Transform3D transform;  // relative to the parent
  eng::Ref<eng::Mesh> mesh;
  std::vector<ModelNode> children;

  ModelNode& add(ModelNode child) {
    children.push_back(std::move(child));
    return children.back();
  }
  // The first node of that name at any depth below (or this one), else null.
  const ModelNode* find(std::string_view wanted) const;
  ModelNode* find(std::string_view wanted);
};

// One mesh of one surface.
eng::Ref<eng::Mesh> single_surface_mesh(std::string name, const eng::SurfaceArrays& arrays,
                                        eng::Ref<eng::Material> material);

// The box around every mesh below `root`, in root's frame (the empty box at the origin when
// there is none): what the bodies fit a weapon's length to.
eng::AABB model_bounds(const ModelNode& root);

}  // namespace assetgen
