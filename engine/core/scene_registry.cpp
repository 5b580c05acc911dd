/*
 * Maps paths to shared PackedScene objects and builds node trees from them on demand.
 * Instantiating by path looks the scene up, runs its builder, stamps the path on the new root and
 * then hands that root every node left without an owner. An unknown path and a builder that yields
 * nothing both log an error and return null.
 */
#include "engine/core/scene_registry.h"

#include "engine/core/log.h"

namespace eng {

namespace {
void own_unowned(Node* root, Node* node) {
  for (Node* child : node->get_children()) {
    // Filling only empty owners lets a nested instance keep its inner root, set while the outer
    // builder ran. The top root gets no owner here, since only children are visited.
    if (!child->get_owner()) child->set_owner(root);
    own_unowned(root, child);
  }
}
}  // namespace

PackedScene::PackedScene(std::string path, Builder builder, Dictionary root_properties)
    : builder_(std::move(builder)), root_properties_(std::move(root_properties)) {
  resource_path = std::move(path);
}

std::unique_ptr<Node> PackedScene::instantiate() const {
  std::unique_ptr<Node> root = builder_ ? builder_() : nullptr;
  if (!root) {
    log_error("SceneRegistry: сцена «" + resource_path + "» не построила ни одного узла.");
    return nullptr;
  }
  root->set_scene_file_path(resource_path);
  own_unowned(root.get(), root.get());
  return root;
}

Variant PackedScene::get_root_property(std::string_view name, const Variant& fallback) const {
  return root_properties_.get(name, fallback);
}

SceneRegistry& SceneRegistry::global() {
  static SceneRegistry registry;
  return registry;
}

Ref<PackedScene> SceneRegistry::add(std::string path, PackedScene::Builder builder,
                                    Dictionary root_properties) {
  // `path` is copied here because the next line moves it into the map key.
  auto scene = make_ref<PackedScene>(path, std::move(builder), std::move(root_properties));
  scenes_[std::move(path)] = scene;
  return scene;
}

Ref<PackedScene> SceneRegistry::get(std::string_view path) const {
  const auto it = scenes_.find(std::string(path));
  return it == scenes_.end() ? nullptr : it->second;
}

std::unique_ptr<Node> SceneRegistry::instantiate(std::string_view path) const {
  const Ref<PackedScene> scene = get(path);
  if (!scene) {
    log_error("SceneRegistry: нет сцены «" + std::string(path) + "».");
    return nullptr;
  }
  return scene->instantiate();
}

void SceneRegistry::remove(std::string_view path) { scenes_.erase(std::string(path)); }

}  // namespace eng
