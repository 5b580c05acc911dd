/*
 * Assembles an arena's node tree from a spec and registers arena scenes by room. The markers come
 * from the map file: read_markers flattens them into a list, markers_of keeps that list per path
 * for the rest of the run, and build_arena_scene turns each entry into a fresh node. The list's
 * order matters, since a group must exist before its children are attached.
 */
#include "scenes/arenas/arena_scene.h"

#include <unordered_map>
#include <vector>

#include "engine/anim/gltf.h"
#include "engine/anim/scene_copy.h"
#include "engine/core/assets.h"
#include "engine/core/node3d.h"
#include "scripts/lobby_view.h"
#include "scripts/map_loader.h"
#include "scripts/net/net_protocol.h"

namespace {

// One marker of a map file, placed in metres relative to the arena.
struct Marker {
  enum class Kind { MARKER, VIEW, HALL_LIGHT };
  std::string parent;  // "" or its group: "EnemySpawns", "LobbyViews", "HallLights"
  std::string name;
  eng::Transform3D transform;
  Kind kind = Kind::MARKER;
};

// Multiplies the transforms from the node up to, but not including, root, each parent on the left.
// Nodes that are not Node3D add nothing to the result.
eng::Transform3D relative_to(const eng::Node* node, const eng::Node* root) {
  eng::Transform3D t;
  for (; node && node != root; node = node->get_parent())
    if (const auto* placed = dynamic_cast<const eng::Node3D*>(node))
      t = placed->get_transform() * t;
  return t;
}

std::vector<Marker> read_markers(std::string_view map_path) {
  const std::string path(map_path);
  std::unique_ptr<eng::Node> map;
  // A map registered as a scene comes from the registry; otherwise the file is loaded directly, so
  // markers can be read before any registration.
  if (eng::SceneRegistry::global().has(path)) {
    map = eng::SceneRegistry::global().instantiate(path);
  } else {
    map = eng::load_gltf(eng::asset_path(path));  // the loader reports an unreadable file
  }
  std::vector<Marker> markers;
  // Without a map or a "Markers" node the list is empty, and the arena is built with no marker
  // nodes, hall lights included.
  const eng::Node* root = map ? map->get_node("Markers") : nullptr;
  if (!root) return markers;
  const auto add = [&](const eng::Node& node, const std::string& parent, Marker::Kind kind) {
    eng::Transform3D t = relative_to(&node, map.get());
    // Only the position is scaled, the basis stays as it is: x = 2 in the file becomes 22 m.
    t.origin *= ARENA_MAP_SCALE;
    markers.push_back({parent, node.get_name(), t, kind});
  };
  // Markers and groups of markers ("EnemySpawns", "LobbyViews"), in file order, then the
  // places of a hall's lights, which the file keeps beside its markers.
  std::vector<eng::Node*> groups = root->get_children();
  if (eng::Node* lights = map->get_node("HallLights")) groups.push_back(lights);
  for (const eng::Node* child : groups) {
    const std::string& group = child->get_name();
    // The group goes in before its children because build_arena_scene finds the parent by name
    // among nodes already added. Only one level below a group is read.
    add(*child, "", Marker::Kind::MARKER);
    for (const eng::Node* inner : child->get_children()) {
      Marker::Kind kind = Marker::Kind::MARKER;
      // FighterSpot is a place to stand rather than a camera view, so it stays a plain node.
      if (group == "LobbyViews" && inner->get_name() != "FighterSpot") kind = Marker::Kind::VIEW;
      if (child == map->get_node("HallLights")) kind = Marker::Kind::HALL_LIGHT;
      add(*inner, group, kind);
    }
  }
  return markers;
}

const std::vector<Marker>& markers_of(std::string_view map_path) {
  static std::unordered_map<std::string, std::vector<Marker>> read;
  // try_emplace tells whether the path is new, so a file is read once. An empty result is kept
  // too, and a map that failed to load is not tried again in this run. References to the stored
  // lists stay valid when the table grows.
  const auto [it, fresh] = read.try_emplace(std::string(map_path));
  if (fresh) it->second = read_markers(map_path);
  return it->second;
}

}  // namespace

std::unique_ptr<Arena> build_arena_scene(const ArenaSceneSpec& spec) {
  auto arena = std::make_unique<Arena>(std::string(spec.node_name));
  arena->title = NetProtocol::room_title(spec.room);
  arena->arena_id = std::string(spec.room);
  arena->description = std::string(spec.description);
  arena->environment = spec.environment;

  // Added before the markers so that it comes first; the arena builders then move the sun to index
  // 1, right behind it.
  auto* map = arena->add_child(std::make_unique<MapLoader>("Map"));
  map->set_map_path(std::string(spec.map_path));
  map->set_map_scale(ARENA_MAP_SCALE);
  map->collision_exclude = {"foliage"};

  for (const Marker& m : markers_of(spec.map_path)) {
    eng::Node* parent = m.parent.empty() ? arena.get() : arena->get_node(m.parent);
    std::unique_ptr<eng::Node3D> node;
    if (m.kind == Marker::Kind::VIEW) {
      auto view = std::make_unique<LobbyView>(m.name);
      view->fov = spec.lobby_view_fov;
      node = std::move(view);
    } else if (m.kind == Marker::Kind::HALL_LIGHT && spec.hall_light) {
      auto light = std::make_unique<eng::OmniLight3D>(m.name);
      light->light_color = spec.hall_light->color;
      light->light_energy = spec.hall_light->energy;
      light->omni_range = spec.hall_light->range;
      light->omni_attenuation = spec.hall_light->attenuation;
      light->shadow_enabled = false;
      node = std::move(light);
    } else {
      node = std::make_unique<eng::Node3D>(m.name);
    }
    node->set_transform(m.transform);
    parent->add_child(std::move(node));
  }
  return arena;
}

void register_arena_scene(eng::SceneRegistry& scenes, std::string_view room,
                          std::string_view description, std::string_view map_path,
                          eng::PackedScene::Builder builder) {
  const NetProtocol::Room* entry = NetProtocol::find_room(room);
  // An unknown room registers nothing at all, not even its map.
  if (!entry) return;
  eng::register_model_scene(scenes, std::string(map_path));
  eng::Dictionary properties;
  properties.set("arena_id", eng::Variant(std::string(room)));
  properties.set("title", eng::Variant(std::string(entry->title)));
  properties.set("description", eng::Variant(std::string(description)));
  // The scene is filed under the path from the room's entry, while the properties let a menu read
  // title and description without building it.
  scenes.add(std::string(entry->scene), std::move(builder), std::move(properties));
}

std::unique_ptr<eng::DirectionalLight3D> make_sun(const eng::Vector3& direction,
                                                  const eng::Color& color, float energy) {
  auto sun = std::make_unique<eng::DirectionalLight3D>("Sun");
  // direction may have any length except zero, which cannot be normalized. The node name "Sun" is
  // what the arena builders look up afterwards.
  sun->set_basis(eng::basis_looking_at(glm::normalize(direction)));
  sun->light_color = color;
  sun->light_energy = energy;
  sun->shadow_enabled = true;
  return sun;
}
