#pragma once
// glTF 2.0 models in and out, without a GPU.
//
//   std::string error;
//   std::unique_ptr<eng::Node3D> map = eng::load_gltf(path, &error);     // .glb or .gltf
//   if (!map) log_error(sprintf("MapLoader: не удалось загрузить карту '%s': %s", path, error));
//
//   if (!eng::save_glb(*model, "fighter.glb", &error)) ...             // the asset generator
//
// Reading gives a Node3D named after the file, holding the default scene's nodes:
// - plain nodes as Node3D, nodes with a mesh as MeshInstance3D (every attribute kept in the
//   mesh's CPU arrays; a surface is named after its material);
// - the joints of the skins as Skeleton3D bones, listed parent first. The skeleton is the
//   joints' common parent node turned into a Skeleton3D (or a new "Skeleton3D" node when that
//   parent holds a mesh or the joints have none); nodes hanging under a joint come under a
//   BoneAttachment3D of that bone; skinned meshes stay where they are, with their skin
//   (inverse bind matrices, bone indices and joint names) and the skeleton's path;
// - materials as StandardMaterial3D (metallic-roughness, normal, occlusion and emission
//   textures, alpha modes, double-sided), names kept; textures with their images on the CPU;
// - the animations as clips of one AnimationPlayer "AnimationPlayer" under the root, named as
//   in the file, with no loop, as long as their last key.
// Cameras, lights and morph targets are not read.
//
// Writing takes a node tree built from the same types: the root's children become the
// scene's nodes (the root stands for the file; its own transform is not written). Skeletons
// write their rests as joint nodes, bone attachments their children under the joint, skinned
// meshes their skin, every AnimationPlayer its clips; meshes, materials, textures (PNG) and
// skins shared in the tree are written once. Modifiers and other behaviour are not written.
// The tree is what reading gives back, which keeps models built in code and models read from
// files one and the same thing.
//
// Errors are returned as text (the reader's own when the file does not parse).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node3d.h"

namespace eng {

std::unique_ptr<Node3D> load_gltf(const std::string& path, std::string* error = nullptr);
// `bytes` hold a .glb or .gltf document; `base_dir` is where its external files are.
std::unique_ptr<Node3D> load_gltf_from_memory(const std::vector<std::uint8_t>& bytes,
                                              const std::string& name, std::string* error = nullptr,
                                              const std::string& base_dir = {});

bool save_glb(const Node& root, const std::string& path, std::string* error = nullptr);
// Empty on failure.
std::vector<std::uint8_t> save_glb_to_memory(const Node& root, std::string* error = nullptr);

}  // namespace eng
