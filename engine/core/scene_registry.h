#pragma once
// Scenes by path. A scene is a builder function that makes its node tree, plus the properties
// stored on its root, which can be read without building it.
//
//   auto& scenes = eng::SceneRegistry::global();
//   scenes.add("scenes/robot", make_robot, {{"display_name", "Робот"}, {"head_multiplier", 2.0}});
//
//   eng::Ref<eng::PackedScene> enemy_scene = scenes.get("scenes/robot");    // null when unknown
//   double m = enemy_scene->get_root_property("head_multiplier", 2.0).get_float();  // no building
//   std::unique_ptr<eng::Node> robot = enemy_scene->instantiate();
//   robot->get_scene_file_path();   // "scenes/robot", e.g. to make another of the same
//
// An instance's root remembers its scene's path, and every node the builder made without an
// owner gets the root as its owner (a nested instance's nodes keep their own root). Builders
// are registered at start-up on the main thread; tests may replace or remove them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/variant.h"

namespace eng {

class PackedScene : public Resource {
 public:
  using Builder = std::function<std::unique_ptr<Node>()>;

  PackedScene(std::string path, Builder builder, Dictionary root_properties);

  const std::string& get_path() const { return resource_path; }
  // A new instance; null (with an error in the log) when the builder makes nothing.
  std::unique_ptr<Node> instantiate() const;
  const Dictionary& get_root_properties() const { return root_properties_; }
  Variant get_root_property(std::string_view name, const Variant& fallback = Variant()) const;

 private:
  Builder builder_;
  Dictionary root_properties_;
};

class SceneRegistry {
 public:
  // The program's scenes.
  static SceneRegistry& global();

  // Registers (or replaces) the scene at `path`.
  Ref<PackedScene> add(std::string path, PackedScene::Builder builder,
                       Dictionary root_properties = {});
  Ref<PackedScene> get(std::string_view path) const;
  bool has(std::string_view path) const { return get(path) != nullptr; }
  // A new instance of the scene at `path`; null, with an error in the log, when there is none.
  std::unique_ptr<Node> instantiate(std::string_view path) const;
  void remove(std::string_view path);
  void clear() { scenes_.clear(); }

 private:
  std::unordered_map<std::string, Ref<PackedScene>> scenes_;
};

}  // namespace eng
