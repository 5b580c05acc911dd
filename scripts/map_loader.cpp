/*
 * Loads a map from a registered scene or a glTF file, scales it, repairs its materials and builds
 * static collision from its triangles. The setters, _enter_tree() and _ready() only decide when
 * _reload() runs; it removes the former model and body, then does all the work. Materials and
 * collision read _map_root, so they come after the model has joined the tree.
 */
#include "scripts/map_loader.h"

#include <algorithm>
#include <set>

#include "engine/anim/gltf.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace {

// Also the key by which _reload() finds the former body, so no other child should carry this name.
constexpr const char* COLLISION_NAME = "MapCollision";
// The transparency repair: the share of clear pixels above which blending stays, measured
// on a small copy of the texture.
constexpr int SHARE_SAMPLE_SIZE = 32;
constexpr float BLENDED_SHARE = 0.6f;
constexpr float CUT_OUT_THRESHOLD = 0.5f;
constexpr float OPAQUE_ALBEDO_ALPHA = 0.99f;

using Transparency = eng::StandardMaterialSettings::Transparency;

}  // namespace

MapLoader::MapLoader(std::string name) : eng::Node3D(std::move(name)) {}

// Once the node is ready and in the tree, each changed setting reloads at once, so changing path
// and scale loads twice. Setting both before the first entry costs one load.
void MapLoader::set_map_path(std::string path) {
  if (path == _map_path) return;
  _map_path = std::move(path);
  _changed();
}

void MapLoader::set_map_scale(float scale) {
  if (scale == _map_scale) return;
  _map_scale = scale;
  _changed();
}

// Before the first entry the first load takes the settings as they are then.
void MapLoader::_changed() {
  if (!is_node_ready()) return;
  if (is_inside_tree())
    _reload();
  else
    _reload_pending = true;
}

void MapLoader::_enter_tree() {
  // The flag is set only by a change made after ready while outside the tree, so the first entry
  // does not load twice.
  if (_reload_pending) _reload();
}

void MapLoader::_ready() { _reload(); }

void MapLoader::_reload() {
  _reload_pending = false;
  // The old map goes before the new one is tried, so a failed load leaves the loader empty.
  // Freeing at once also keeps the old body from sharing its name with the new one.
  if (eng::Node3D* old = _map_root.get()) old->free();
  _map_root.reset();
  if (eng::Node* old = get_node(COLLISION_NAME)) old->free();

  std::unique_ptr<eng::Node> loaded = _load_model();
  if (!loaded) return;
  auto* root = dynamic_cast<eng::Node3D*>(loaded.get());
  if (!root) {
    // A registered scene whose root carries no transform: hold it under one that does.
    auto holder = std::make_unique<eng::Node3D>(loaded->get_name());
    holder->add_child(std::move(loaded));
    loaded = std::move(holder);
    root = static_cast<eng::Node3D*>(loaded.get());
  }
  // The scale is applied on the left, so it also scales the root's own offset: at scale 2 a root
  // at x = 1 ends at x = 2.
  root->set_transform(
      eng::Transform3D(eng::basis_from_scale(eng::Vector3(_map_scale)), eng::Vector3(0.0f)) *
      root->get_transform());
  _map_root = add_child(std::unique_ptr<eng::Node3D>(static_cast<eng::Node3D*>(loaded.release())));
  _fix_materials();
  if (generate_collision) _build_collision();
}

// A registered scene wins over a file of the same path; if it yields no instance, the file is
// tried. Null means that neither worked.
std::unique_ptr<eng::Node> MapLoader::_load_model() const {
  if (_map_path.empty()) {
    eng::log_warning("MapLoader: путь к карте не задан.");
    return nullptr;
  }
  if (const eng::Ref<eng::PackedScene> scene = eng::SceneRegistry::global().get(_map_path))
    if (std::unique_ptr<eng::Node> instance = scene->instantiate()) return instance;
  std::string error;
  std::unique_ptr<eng::Node3D> model = eng::load_gltf(eng::asset_path(_map_path), &error);
  if (!model)
    eng::log_error(
        eng::sprintf("MapLoader: не удалось загрузить карту '%s': %s", _map_path, error));
  return model;
}

void MapLoader::_fix_materials() {
  std::set<const eng::Material*> seen;
  for (eng::MeshInstance3D* mesh : _map_root->find_children_of_type<eng::MeshInstance3D>(
           /*include_self=*/true)) {
    if (!mesh->get_mesh()) continue;
    for (int s = 0; s < mesh->get_mesh()->get_surface_count(); ++s) {
      const eng::Ref<eng::Material> material = mesh->get_active_material(s);
      // A material shared by several surfaces is handled once; the change is made in the material
      // itself and shows on all of them.
      if (!material || !seen.insert(material.get()).second) continue;
      auto* standard = dynamic_cast<eng::StandardMaterial3D*>(material.get());
      if (!standard) continue;
      if (fix_transparent_materials) _fix_transparency(*standard);
      _tune_surface(*standard);
    }
  }
}

// Exporters mark many materials as blended that are opaque or cut out: blended surfaces are
// sorted, cast no proper depth and look washed out, so only the really see-through ones keep it.
void MapLoader::_fix_transparency(eng::StandardMaterial3D& material) const {
  if (material.transparency != Transparency::Alpha &&
      material.transparency != Transparency::AlphaDepthPrePass)
    return;
  // A tint below 0.99 makes the whole surface see-through whatever its texture holds, so blending
  // stays.
  if (material.albedo_color.a < OPAQUE_ALBEDO_ALPHA) return;
  eng::Ref<eng::Image> image =
      material.albedo_texture ? material.albedo_texture->get_image() : nullptr;
  if (image && image->is_compressed()) {
    // Decompression works in place, so it is done on a copy and the texture keeps its own image.
    image = image->duplicate();
    image->decompress();
  }
  if (!image || image->is_empty() || image->detect_alpha() == eng::Image::AlphaMode::None) {
    material.transparency = Transparency::Disabled;
    return;
  }
  eng::Ref<eng::Image> sample = image->duplicate();
  sample->resize(SHARE_SAMPLE_SIZE, SHARE_SAMPLE_SIZE);
  int clear = 0;
  for (int y = 0; y < SHARE_SAMPLE_SIZE; ++y)
    for (int x = 0; x < SHARE_SAMPLE_SIZE; ++x) clear += sample->get_pixel(x, y).a < 0.5f ? 1 : 0;
  // The sample has 32 * 32 = 1024 pixels: 615 clear ones give 0.6006 and keep blending, 614 give
  // 0.5996 and turn the material into a cut-out.
  const float share = static_cast<float>(clear) / (SHARE_SAMPLE_SIZE * SHARE_SAMPLE_SIZE);
  if (share > BLENDED_SHARE) return;
  material.transparency = Transparency::AlphaScissor;
  material.alpha_scissor_threshold = CUT_OUT_THRESHOLD;
}

// A negative setting switches its rule off. Roughness is only raised and metallic only lowered,
// while specular is replaced: with min_roughness 0.6, 0.3 becomes 0.6 and 0.8 stays.
void MapLoader::_tune_surface(eng::StandardMaterial3D& material) const {
  if (min_roughness >= 0.0f) material.roughness = std::max(material.roughness, min_roughness);
  if (max_metallic >= 0.0f) material.metallic = std::min(material.metallic, max_metallic);
  if (specular >= 0.0f) material.metallic_specular = specular;
}

void MapLoader::_build_collision() {
  auto* body = add_child(std::make_unique<eng::StaticBody3D>(COLLISION_NAME));
  // The corners below are stored in world coordinates, so the body must ignore the loader's
  // transform or it would be applied twice. Moving the loader later therefore does not move the
  // collision.
  body->set_as_top_level(true);
  body->set_global_transform(eng::Transform3D());
  std::vector<std::string> exclude;
  for (const std::string& fragment : collision_exclude)
    if (!fragment.empty()) exclude.push_back(eng::to_lower(fragment));

  int shapes = 0;
  int triangles = 0;
  for (eng::MeshInstance3D* mesh : _map_root->find_children_of_type<eng::MeshInstance3D>(
           /*include_self=*/true)) {
    // Visibility is judged only up to this loader, so hiding one of its ancestors does not cost
    // the map its collision.
    if (!mesh->get_mesh() || !mesh->is_visible_in_tree_up_to(this)) continue;
    const std::string name = eng::to_lower(mesh->get_name());
    // Any part of the name may match, in either case: "Leaf" excludes "Tree_leaf_01".
    if (std::any_of(exclude.begin(), exclude.end(), [&name](const std::string& fragment) {
          return name.find(fragment) != std::string::npos;
        }))
      continue;
    std::vector<eng::Vector3> faces = mesh->get_mesh()->get_faces();
    if (faces.size() < 3) continue;
    const eng::Transform3D& to_world = mesh->get_global_transform();
    // Puts the map scale into the corners themselves, so the shape nodes need no scale.
    for (eng::Vector3& corner : faces) corner = to_world.xform(corner);
    auto shape = eng::make_ref<eng::ConcavePolygonShape3D>(std::move(faces));
    triangles += shape->get_triangle_count();
    auto* node = body->add_child(std::make_unique<eng::CollisionShape3D>(mesh->get_name()));
    node->set_shape(std::move(shape));
    ++shapes;
  }
  eng::log_info(eng::sprintf("MapLoader: коллизия построена — %d мешей, %d треугольников.", shapes,
                             triangles));
}
