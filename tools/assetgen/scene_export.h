#pragma once
// The generator's models as engine node trees, written through the engine's glTF writer, so
// that what the game reads back is exactly what was built here.

#include <memory>
#include <string>

#include "engine/core/node3d.h"
#include "tools/assetgen/model.h"

namespace assetgen {

class AssetOutput;

// Root "name" -> "Armature" (the skeleton's placement) -> "Skeleton3D" with the skinned
// meshes under it (each with a skin binding every bone) and the markers on their bones, and an
// "AnimationPlayer" under the root holding the clips.
std::unique_ptr<eng::Node3D> to_scene(const SkinnedModel& model);
// The node tree as it is: mesh nodes become MeshInstance3D, the rest Node3D.
std::unique_ptr<eng::Node3D> to_scene(const ModelNode& model);

// Writes a .glb; a failure is recorded in the output.
void write_glb(AssetOutput& out, const std::string& relative_path, const eng::Node& root);

}  // namespace assetgen
