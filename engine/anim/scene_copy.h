#pragma once
// Copies of node subtrees, and scenes packed from a prototype: a model read or built once
// and instanced many times.
//
//   Ref<PackedScene> rifle = eng::pack_scene(std::move(display_model));   // keeps the prototype
//   std::unique_ptr<Node> a = rifle->instantiate(), b = rifle->instantiate();
//   std::unique_ptr<Node> shadow = eng::duplicate_subtree(*mesh);
//
// A copy has the same node types, names, order, transforms, visibility, processing settings,
// groups and metadata, and owners inside the subtree map to their copies. Meshes, materials,
// skins and clips are shared, not duplicated; a skinned mesh gets its own pose source.
// Known types: Node, Node3D, MeshInstance3D, Skeleton3D (bones, rests, animated poses),
// BoneAttachment3D and AnimationPlayer (clips and settings; a copy starts stopped), plus those
// registered below. A node of another type is copied as the nearest known type it derives
// from, with a warning: its own behaviour is not copied.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "engine/core/node.h"
#include "engine/core/scene_registry.h"

namespace eng {

std::unique_ptr<Node> duplicate_subtree(const Node& root);

// A scene whose instances are copies of `prototype` (null for a null prototype).
Ref<PackedScene> pack_scene(std::unique_ptr<Node> prototype, std::string path = {});

// Registers the model file at `path` under the asset root ("models/robot.glb") as the scene
// of that same path, so scenes instance models as they instance each other:
//
//   register_model_scene(scenes, "models/robot.glb");
//   std::unique_ptr<Node> model = scenes.instantiate("models/robot.glb");
//
// The file is read once, at the first instance; instances are copies of what it read
// (glTF, gltf.h). A file that cannot be read logs the reader's reason once and makes no
// instances.
Ref<PackedScene> register_model_scene(SceneRegistry& scenes, std::string path);

namespace detail {
using NodeMaker = std::function<std::unique_ptr<Node>(const Node& source)>;
void register_node_copier(std::type_index type, bool (*is_a)(const Node*), NodeMaker make);
template <class T>
bool is_a(const Node* node) {
  return dynamic_cast<const T*>(node) != nullptr;
}
template <class T, class F>
NodeMaker node_maker(F copy_own_state) {
  return [fn = std::move(copy_own_state)](const Node& source) -> std::unique_ptr<Node> {
    auto copy = std::make_unique<T>();
    fn(static_cast<const T&>(source), *copy);
    return copy;
  };
}
}  // namespace detail

// Teaches copies a node type: `copy_own_state` gives the new node what its class adds (the
// Node and Node3D state and the children are copied around it).
template <class T>
void register_node_copier(std::function<void(const T& source, T& copy)> copy_own_state) {
  detail::register_node_copier(typeid(T), detail::is_a<T>,
                               detail::node_maker<T>(std::move(copy_own_state)));
}

}  // namespace eng
