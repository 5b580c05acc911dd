/*
 * Builds the look book's still views and frames the camera on them. A builder from the table
 * behind views() fills a fresh Stage with models or a map, measures them with bounds() or reads a
 * marker, then places the camera. Order matters within a builder: the field of view is set before
 * Stage::frame(), which reads it, and the sun is turned only after the camera stands. A missing
 * asset, marker or clip leaves as a LoadError. Drawing comes later, through Stage::shoot() or a
 * caller's own settle() and draw().
 */
#include "tools/lookbook/look_views.h"

#include <cmath>
#include <optional>

#include "engine/anim/animation_player.h"
#include "engine/anim/gltf.h"
#include "engine/core/assets.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "tools/assetgen/maps.h"

namespace lookbook {

namespace {

using eng::Color;
using eng::Vector3;

constexpr float kMapScale = 11.0f;   // maps are in 1/11 m
constexpr float kEyeHeight = 1.65f;  // the player's standing eye above the feet
// The way the light travels, downwards, not the place the sun stands.
const Vector3 kSunDirection = glm::normalize(Vector3(0.45f, -1.0f, 0.35f));

// Turns the reader's null result into a LoadError that starts with the relative path, so callers
// never test for null. The caller owns the returned tree until it hands it to a parent node.
std::unique_ptr<eng::Node3D> load(const std::string& relative) {
  std::string error;
  std::unique_ptr<eng::Node3D> model = eng::load_gltf(eng::asset_path(relative), &error);
  if (!model) throw LoadError{relative + ": " + error};
  return model;
}

/// The union of the world boxes of every mesh at or below `node`.
std::optional<eng::AABB> bounds(const eng::Node& node) {
  // Stays empty until a mesh is found, so group nodes without meshes don't pull the origin into
  // the union. A tree with no mesh at all gives nullopt.
  std::optional<eng::AABB> box;
  if (const auto* mesh = dynamic_cast<const eng::MeshInstance3D*>(&node);
      mesh && mesh->get_mesh()) {
    // The global transform brings in parent scales, so a map's box comes out in metres once
    // add_map() has scaled its root.
    const eng::AABB b = mesh->get_global_transform().xform(mesh->get_aabb());
    box = b;
  }
  for (const eng::Node* child : node.get_children())
    if (std::optional<eng::AABB> b = bounds(*child)) box = box ? box->merge(*b) : *b;
  return box;
}

}  // namespace

// The root has to be a Viewport, because viewport() casts the tree's root to one without a check.
Stage::Stage() : tree_(std::make_unique<eng::Viewport>()) {
  tree_.set_physics_interpolation_enabled(false);  // every view is a still
  viewport().size = VIEW_SIZE;
  // The tree owns the scene, and the scene owns the sun and camera; the three members are plain
  // pointers that live as long as tree_.
  scene_ =
      static_cast<eng::Node3D*>(tree_.set_current_scene(std::make_unique<eng::Node3D>("LookBook")));

  sun_ = scene_->add_child(std::make_unique<eng::DirectionalLight3D>("Sun"));
  sun_->set_transform(eng::Transform3D().looking_at(kSunDirection));
  sun_->shadow_enabled = true;

  camera_ = scene_->add_child(std::make_unique<eng::Camera3D>("Camera"));
  camera_->fov = 75.0f;
}

eng::Node3D* Stage::add_map(const std::string& relative) {
  eng::Node3D* map = add(load(relative));
  // Must come before the lamps are placed: their global positions are read below, and a marker at
  // x = 2 in the map's units then gives a light at x = 22.
  map->set_scale(Vector3(kMapScale));
  // A roofed hall marks where its lamps' lights stand (beside "Markers"), as the arena's scene
  // places them.
  if (eng::Node* lights = map->get_node("HallLights")) {
    const assetgen::HallLight& kind = assetgen::kHallLight;
    for (eng::Node* child : lights->get_children()) {
      const auto* marker = dynamic_cast<const eng::Node3D*>(child);
      if (!marker) continue;
      // Added to the scene and not under the map, so the light does not inherit the factor of 11;
      // the scene stands at the origin, so the marker's global position serves as the local one.
      auto* light = add(std::make_unique<eng::OmniLight3D>(marker->get_name()));
      light->set_position(marker->get_global_position());
      light->light_color = Color(kind.colour[0], kind.colour[1], kind.colour[2]);
      light->light_energy = kind.energy;
      light->omni_range = kind.range;
      light->omni_attenuation = kind.attenuation;
    }
  }
  return map;
}

void Stage::add_studio_floor() {
  auto material = std::make_shared<eng::StandardMaterial3D>();
  material->albedo_color = Color(0.45f, 0.45f, 0.43f);
  add(std::make_unique<eng::MeshInstance3D>("Floor"))
      ->set_mesh(eng::make_mesh(eng::plane_arrays({40, 40}), material));
}

void Stage::look(const Vector3& from, const Vector3& at) {
  camera_->look_at_from_position(from, at);
}

void Stage::sun_over_shoulder() {
  // In the camera's frame: from behind, above and to the left.
  const Vector3 travel = camera_->get_global_basis() * glm::normalize(Vector3(0.4f, -0.8f, -0.5f));
  sun_->set_transform(eng::Transform3D().looking_at(glm::normalize(travel)));
}

// Fits the sphere around the box rather than the box itself, so the distance does not depend on
// the viewing side. A 2×2×1 box has radius 1.5; at 60° and fill 1 the camera stands 1.5 / tan 30°
// ≈ 2.6 away, and fill 1.3 brings it in to 2.0. `from_direction` may have any length but zero.
void Stage::frame(const eng::AABB& box, const Vector3& from_direction, float fill) {
  const Vector3 centre = box.position + box.size * 0.5f;
  const float radius = glm::length(box.size) * 0.5f;
  const float half_fov = glm::radians(camera_->fov * 0.5f);
  const float distance = radius / std::tan(half_fov) / fill;
  look(centre + glm::normalize(from_direction) * distance, centre);
}

void Stage::shoot(eng::gl::GlRenderer& renderer, const std::string& path) {
  // One step before drawing lets poses and transforms settle; the screenshot then reads what
  // draw() has just rendered.
  settle();
  draw(renderer);
  eng::Ref<eng::Image> image = viewport().screenshot();
  if (!image || !image->save_png(path)) throw LoadError{"cannot write " + path};
}

namespace {

/// A map seen from high above its south side, all of it in the picture.
void map_from_above(Stage& stage, const std::string& map) {
  eng::Node3D* root = stage.add_map(map);
  // A map without meshes falls back to a 20-unit cube centred on the origin.
  const eng::AABB box = bounds(*root).value_or(eng::AABB(Vector3(-10), Vector3(20)));
  stage.camera().fov = 60.0f;
  // A fill above 1 suits a flat map, whose bounding sphere is much taller than the map looks from
  // above.
  stage.frame(box, Vector3(0.0f, 1.0f, 0.75f), 1.3f);
}

/// The player start's place and forward direction (flattened), in metres.
eng::Transform3D player_start(const eng::Node3D& map) {
  const auto* marker = map.get_node_as<eng::Node3D>("Markers/PlayerStart");
  if (!marker) throw LoadError{"no Markers/PlayerStart in " + map.get_name()};
  const eng::Transform3D t = marker->get_global_transform();
  // This axis still carries the map's scale. A marker facing (0, 6.6, -8.8) is flattened to (0, 0,
  // -8.8) and normalised to (0, 0, -1); one pointing straight up or down has no heading left and
  // takes -Z.
  Vector3 forward = -t.basis[2];
  forward.y = 0.0f;
  forward = glm::length(forward) > 0.01f ? glm::normalize(forward) : Vector3(0, 0, -1);
  return eng::Transform3D(eng::basis_looking_at(forward), t.origin);
}

void map_from_eye(Stage& stage, const std::string& map) {
  const eng::Transform3D start = player_start(*stage.add_map(map));
  const Vector3 eye = start.origin + Vector3(0.0f, kEyeHeight, 0.0f);
  // Aims at a point one metre ahead at the same height, so the view is level however the marker is
  // tilted.
  stage.look(eye, eye - start.basis[2]);
}

void fighter(Stage& stage, const Vector3& from) {
  stage.add_studio_floor();
  eng::Node3D* model = stage.add(load("models/fighter.glb"));
  stage.camera().fov = 40.0f;
  // The model needs at least one mesh, since value() throws on an empty box.
  stage.frame(bounds(*model).value(), from, 0.85f);
  stage.sun_over_shoulder();
}

void robot_mid_stride(Stage& stage) {
  stage.add_studio_floor();
  eng::Node3D* model = stage.add(load("models/robot.glb"));
  auto* player = model->get_node_as<eng::AnimationPlayer>("AnimationPlayer");
  if (!player || !player->has_animation("Walking")) throw LoadError{"robot: no Walking clip"};
  player->play("Walking");
  // A quarter of the way through the clip: 0.3 s into one of 1.2 s. The pose is applied at once,
  // before the model is measured below.
  player->seek(player->get_current_animation_length() * 0.25, /*update=*/true);
  stage.camera().fov = 40.0f;
  stage.frame(bounds(*model).value(), Vector3(1.0f, 0.35f, 0.8f), 0.85f);
  stage.sun_over_shoulder();
}

void first_person_rifle(Stage& stage) {
  map_from_eye(stage, "maps/tarven.glb");
  // As a child of the camera the rig follows the eye, and its own coordinates are the camera's.
  // The field of view stays at the constructor's 75°.
  eng::Node3D* rig = stage.camera().add_child(load("models/arms.glb"));
  auto* player = rig->get_node_as<eng::AnimationPlayer>("AnimationPlayer");
  if (!player || !player->has_animation("Rig|AK_Idle")) throw LoadError{"arms: no Rig|AK_Idle"};
  player->play("Rig|AK_Idle");
  player->seek(0.0, /*update=*/true);
}

/// A display gun held level in the air above the floor, seen from its right, lit from the camera's
/// side.
void display_gun(Stage& stage, const std::string& model) {
  stage.add_studio_floor();
  eng::Node3D* gun = stage.add(load(model));
  // Raised before bounds() is read, so the camera is framed on the gun where it hangs.
  gun->set_position(Vector3(0.0f, 1.2f, 0.0f));
  stage.camera().fov = 35.0f;
  stage.frame(bounds(*gun).value(), Vector3(1.0f, 0.25f, 0.15f), 0.9f);
  stage.sun_over_shoulder();
}

/// The effect textures side by side on quads in front of a mid-grey wall (dark and bright
/// sprites both read on it): top row muzzle flash,
/// bullet hole, fire; middle smoke, spark, glow; bottom scorch, embers, noise.
void effect_textures(Stage& stage) {
  static const char* const kTextures[] = {"muzzle_flash",     "bullet_hole",      "explosion_fire",
                                          "explosion_smoke",  "explosion_spark",  "explosion_glow",
                                          "explosion_scorch", "explosion_embers", "noise"};
  auto wall_material = std::make_shared<eng::StandardMaterial3D>();
  wall_material->shading_mode = eng::StandardMaterial3D::ShadingMode::Unshaded;
  wall_material->albedo_color = Color(0.42f, 0.42f, 0.44f);
  auto* wall = stage.add(std::make_unique<eng::MeshInstance3D>("Wall"));
  wall->set_mesh(eng::make_mesh(eng::quad_arrays({16, 9}), wall_material));
  // Slightly behind the quads, which lie at z = 0, so the two surfaces don't compete for the same
  // depth.
  wall->set_position(Vector3(0.0f, 0.0f, -0.05f));
  for (int i = 0; i < 9; ++i) {
    const std::string name = kTextures[i];
    std::string error;
    eng::Ref<eng::ImageTexture> texture =
        eng::ImageTexture::load(eng::asset_path("textures/" + name + ".png"), &error);
    if (!texture) throw LoadError{name + ": " + error};
    auto material = std::make_shared<eng::StandardMaterial3D>();
    material->shading_mode = eng::StandardMaterial3D::ShadingMode::Unshaded;
    material->albedo_texture = texture;
    // The noise texture is drawn opaque; the others blend over the wall.
    if (name != "noise") material->transparency = eng::StandardMaterial3D::Transparency::Alpha;
    auto* quad = stage.add(std::make_unique<eng::MeshInstance3D>(name));
    quad->set_mesh(eng::make_mesh(eng::quad_arrays({1.8f, 1.8f}), material));
    // Columns run left to right and rows top to bottom, 2 apart, leaving 0.2 between quads of 1.8.
    // For i = 5, 5 % 3 - 1 = 1 and 1 - 5 / 3 = 0 put the glow at (2, 0), right of the middle row.
    quad->set_position(
        Vector3(static_cast<float>(i % 3 - 1) * 2.0f, static_cast<float>(1 - i / 3) * 2.0f, 0.0f));
  }
  stage.camera().fov = 60.0f;
  stage.look(Vector3(0.0f, 0.0f, 6.0f), Vector3(0.0f));
}

}  // namespace

// Built on the first call and kept for the rest of the program, so pointers from find_view() stay
// valid. A name is both the lookup key and the stem of the picture's file name, so it must be
// unique.
const std::vector<View>& views() {
  static const std::vector<View> list = {
      {"tarven_above", [](Stage& s) { map_from_above(s, "maps/tarven.glb"); }},
      {"tarven_eye", [](Stage& s) { map_from_eye(s, "maps/tarven.glb"); }},
      {"warehouse_above", [](Stage& s) { map_from_above(s, "maps/warehouse.glb"); }},
      {"warehouse_eye", [](Stage& s) { map_from_eye(s, "maps/warehouse.glb"); }},
      {"fighter_front", [](Stage& s) { fighter(s, Vector3(0.0f, 0.15f, 1.0f)); }},
      {"fighter_side", [](Stage& s) { fighter(s, Vector3(-1.0f, 0.15f, 0.0f)); }},
      {"robot_walking", robot_mid_stride},
      {"rifle_first_person", first_person_rifle},
      {"rifle_display", [](Stage& s) { display_gun(s, "models/weapons/rifle_display.glb"); }},
      {"pistol_display", [](Stage& s) { display_gun(s, "models/weapons/pistol_display.glb"); }},
      {"shotgun_display", [](Stage& s) { display_gun(s, "models/weapons/shotgun_display.glb"); }},
      {"effect_textures", effect_textures},
  };
  return list;
}

const View* find_view(std::string_view name) {
  for (const View& view : views())
    if (name == view.name) return &view;
  return nullptr;
}

}  // namespace lookbook
