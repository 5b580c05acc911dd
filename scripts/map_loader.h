#pragma once
// MapLoader: loads an arena's map model when it enters the tree, scales it, repairs the
// transparency of its materials and tunes their surfaces, and builds a static trimesh
// collision for it, "MapCollision", on the world layer (1) that navigation bakes and weapons
// hit. A changed map_path or map_scale loads it again while in the tree (or, changed outside,
// when it enters again).
//
//   auto* map = arena->add_child(std::make_unique<MapLoader>("Map"));
//   map->set_map_path("maps/tarven.glb");      // relative to the asset root
//   map->collision_exclude = {"foliage"};      // before it enters the tree
//
// A path that names a registered scene (a model registered by register_model_scene) is
// instanced; any other is read as a glTF file. Each distinct material is repaired and tuned
// once per load (materials are shared with every other instance of the model). Failures are
// logged ("MapLoader: ..."); the loader then stays empty. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/object.h"

namespace eng {
class StandardMaterial3D;
}

class MapLoader : public eng::Node3D {
 public:
  static constexpr const char* DEFAULT_MAP_PATH = "maps/maps.glb";

  explicit MapLoader(std::string name = "MapLoader");

  const std::string& get_map_path() const { return _map_path; }
  void set_map_path(std::string path);
  float get_map_scale() const { return _map_scale; }
  void set_map_scale(float scale);  // uniform; 0.01 to 100, larger allowed

  bool fix_transparent_materials = true;
  // Материалы: negative values leave the materials' own.
  float min_roughness = -1.0f;  // lower bound of every roughness, -1 to 1
  float max_metallic = -1.0f;   // upper bound of every metallic value, -1 to 1
  float specular = -1.0f;       // every specular value, -1 to 1
  // Коллизия
  bool generate_collision = true;
  // Name fragments (any case) of meshes that get no collision.
  std::vector<std::string> collision_exclude;

  // The loaded model's root, or null.
  eng::Node3D* map_root() const { return _map_root.get(); }

 protected:
  void _enter_tree() override;
  void _ready() override;

 private:
  void _changed();
  void _reload();
  std::unique_ptr<eng::Node> _load_model() const;
  void _fix_materials();
  void _fix_transparency(eng::StandardMaterial3D& material) const;
  void _tune_surface(eng::StandardMaterial3D& material) const;
  void _build_collision();

  std::string _map_path = DEFAULT_MAP_PATH;
  float _map_scale = 11.0f;
  eng::Weak<eng::Node3D> _map_root;  // a child of this node
  bool _reload_pending = false;
};
