/*
 * Builds the player's rifle, pistol and shotgun, each as two linked parts: a first-person view
 * under the view model and a weapon node under the slots. Registration runs first and gathers the
 * shared scenes into one PlayerGunScenes, from which each player's guns are then built. For each
 * gun a view is made with its own arms and muzzle, the weapon is given its tunables and pointers
 * into that view, and a common last step fills in the rest and hands it to the slots. Textures and
 * the flash mesh are kept in statics and shared by all guns, while the nodes belong to one player.
 */
#include "scenes/player_guns.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/anim/scene_copy.h"
#include "engine/core/assets.h"
#include "engine/core/node3d.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scenes/scenes.h"
#include "scripts/net/net_protocol.h"
#include "scripts/pistol_weapon.h"
#include "scripts/shotgun_weapon.h"
#include "scripts/viewmodel.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::Vector3;

constexpr const char* ARMS = "models/arms.glb";
constexpr const char* PISTOL = "models/weapons/pistol.glb";
constexpr const char* SHOTGUN = "models/weapons/shotgun.glb";
constexpr const char* SHELL = "models/weapons/shotgun_shell.glb";
constexpr const char* RIFLE_DISPLAY = "models/weapons/rifle_display.glb";
constexpr const char* PISTOL_DISPLAY = "models/weapons/pistol_display.glb";
constexpr const char* SHOTGUN_DISPLAY = "models/weapons/shotgun_display.glb";
// These two are scene names, not files: they must equal the names the effects' own register
// functions use, or the lookups after registering find nothing.
constexpr const char* BULLET_HOLE = "scenes/effects/bullet_hole";
constexpr const char* IMPACT_SPARKS = "scenes/effects/impact_sparks";

// Where the pistol and the shotgun views stand their models in the rig's frame, so that the
// rig's shoulders reach every hand marker (the generator's first-person places).
const eng::Transform3D PISTOL_PLACE(Vector3(0.1f, -0.16f, -0.36f));
const eng::Transform3D SHOTGUN_PLACE(Vector3(0.12f, -0.18f, -0.3f));

constexpr float FLASH_QUAD = 0.26f;  // metres across, before the weapon's flash_size
constexpr eng::Color FLASH_LIGHT{1.0f, 0.74f, 0.42f, 1.0f};
constexpr float FLASH_LIGHT_RANGE = 7.0f;

// Files read once for every player of the run; a missing one leaves its look out.
eng::Ref<eng::Texture2D> texture(std::string_view path) {
  // The key is an owned string because the view passed in need not outlive the call.
  static std::unordered_map<std::string, eng::Ref<eng::Texture2D>> read;
  // A new path first gets an empty entry, then the load result. That result stays even when it is
  // null, so a file that failed to load is not tried again during the run.
  auto [it, fresh] = read.try_emplace(std::string(path));
  if (fresh) it->second = eng::ImageTexture::load(eng::asset_path(path));
  return it->second;
}

// The lambda runs on the first call only. All flashes share this mesh and its material, so a
// change to either shows on every gun of every player.
eng::Ref<eng::Mesh> flash_mesh() {
  static const eng::Ref<eng::Mesh> mesh = [] {
    auto material = eng::make_ref<eng::StandardMaterial3D>();
    material->resource_name = "muzzle_flash";
    material->shading_mode = eng::StandardMaterial3D::ShadingMode::Unshaded;
    material->transparency = eng::StandardMaterial3D::Transparency::Alpha;
    // Additive blending only brightens what lies behind the flash, so black parts of the picture
    // vanish.
    material->blend_mode = eng::StandardMaterial3D::BlendMode::Add;
    // Both faces are drawn, so the flat quad is visible from behind too.
    material->cull_mode = eng::StandardMaterial3D::CullMode::Disabled;
    // The flash writes no depth, so the quad's transparent corners cannot hide things drawn after
    // it.
    material->depth_draw_mode = eng::StandardMaterial3D::DepthDrawMode::Never;
    material->albedo_texture = texture("textures/muzzle_flash.png");
    return eng::make_mesh(eng::quad_arrays({FLASH_QUAD, FLASH_QUAD}), material, "MuzzleFlash");
  }();
  return mesh;
}

// Never returns null: without a usable scene the caller gets an empty Node3D of the given name, so
// the view can still be put together.
std::unique_ptr<eng::Node3D> instance_3d(const eng::Ref<eng::PackedScene>& scene,
                                         std::string name) {
  std::unique_ptr<eng::Node> node = scene ? scene->instantiate() : nullptr;
  // Casting a null pointer gives null, so a missing scene and a root that is not a Node3D both end
  // in the fallback below, where the unwanted node is freed by its unique_ptr.
  auto* spatial = dynamic_cast<eng::Node3D*>(node.get());
  if (spatial == nullptr) return std::make_unique<eng::Node3D>(std::move(name));
  // Ownership moves to the Node3D pointer returned below; without the release two unique_ptrs
  // would delete the same node.
  node.release();
  spatial->set_name(name);
  return std::unique_ptr<eng::Node3D>(spatial);
}

// The view under the view model with the arms rig and the muzzle (flash and light) in it.
struct View {
  // The pointers own nothing. The view model's tree holds the nodes, so a copy of View is good
  // only as long as that tree keeps them.
  eng::Node3D* root = nullptr;
  eng::Node3D* arms = nullptr;
  eng::Node3D* muzzle = nullptr;
};

// Each gun gets its own instance of the arms, so posing one gun's arms leaves the others alone.
// The muzzle is given no place here and starts at the view's origin.
View add_view(Viewmodel& viewmodel, const std::string& name, const PlayerGunScenes& scenes) {
  View v;
  v.root = viewmodel.add_child(std::make_unique<eng::Node3D>(name));
  v.arms = v.root->add_child(instance_3d(scenes.arms, "Arms"));
  v.muzzle = v.root->add_child(std::make_unique<eng::Node3D>("Muzzle"));
  auto* flash = v.muzzle->add_child(std::make_unique<eng::MeshInstance3D>("Flash"));
  flash->set_mesh(flash_mesh());
  flash->cast_shadow = eng::ShadowCasting::Off;
  auto* light = v.muzzle->add_child(std::make_unique<eng::OmniLight3D>("Light"));
  // Only colour and range are set here; the strength is a matter for the gun, and the pistol and
  // the shotgun carry their own flash_light_energy.
  light->light_color = FLASH_LIGHT;
  light->omni_range = FLASH_LIGHT_RANGE;
  light->shadow_enabled = false;
  return v;
}

// What every gun shares: its place in the player, its name, icon and sound.
template <class W>
W* add_gun(WeaponSlots& slots, std::unique_ptr<W> gun, eng::Camera3D& camera, const View& v,
           int code, std::string_view icon, const PlayerGunScenes& scenes) {
  // The gun keeps plain pointers to the camera and the view nodes, so these must live as long as
  // it uses them; in scenes/player they all belong to the same player.
  gun->camera = &camera;
  gun->view = v.root;
  gun->arms = v.arms;
  gun->muzzle = v.muzzle;
  // The code is used directly as an index with no range check, so it must be one of NetProtocol's
  // weapon codes.
  gun->weapon_name = std::string(NetProtocol::WEAPON_NAMES[static_cast<size_t>(code)]);
  gun->icon = texture(icon);
  gun->bullet_hole_scene = scenes.bullet_hole;
  gun->impact_scene = scenes.impact;
  // Comes last, so the gun joins the slots with its view, camera and scenes already in place.
  return slots.add_child(std::move(gun));
}

// Unlike the other two guns, the rifle adds no model of its own: the arms rig already carries one,
// which is why its sight is looked up in the arms.
void add_rifle(WeaponSlots& slots, eng::Camera3D& camera, Viewmodel& viewmodel,
               const PlayerGunScenes& scenes) {
  const View v = add_view(viewmodel, "RifleView", scenes);
  auto rifle = std::make_unique<Weapon>("Rifle");
  // The rig's own left shoulder sits near where aiming would pull it: leave it be.
  rifle->aim_left_shoulder = Vector3(0.0f);
  rifle->aim_left_elbow_shift = Vector3(0.0f);
  rifle->aim_eye_distance = 0.34f;
  rifle->aim_zoom = 1.3f;
  rifle->aim_sight = dynamic_cast<eng::Node3D*>(v.arms->find_child("Sight"));
  rifle->falloff_start = 40.0f;
  rifle->falloff_end = 120.0f;
  rifle->falloff_min = 0.6f;
  rifle->flash_size = 1.0f;
  rifle->display_scene = scenes.rifle_display;
  rifle->description =
      "Автомат калибра 5,45 мм: 600 выстрелов в минуту, магазин на 30 патронов. Точен на средней "
      "дистанции, на дальней урон падает.";
  // The move empties the local pointer, so every rifle setting has to be made above this call.
  add_gun(slots, std::move(rifle), camera, v, NetProtocol::WEAPON_RIFLE, "textures/icons/rifle.png",
          scenes);
}

void add_pistol(WeaponSlots& slots, eng::Camera3D& camera, Viewmodel& viewmodel,
                const PlayerGunScenes& scenes) {
  const View v = add_view(viewmodel, "PistolView", scenes);
  auto* model = v.root->add_child(instance_3d(scenes.pistol, "Pistol"));
  // The whole model is moved, and the hand, pole and sight markers looked up below are its
  // descendants, so they keep their places on the pistol when PISTOL_PLACE changes.
  model->set_transform(PISTOL_PLACE);
  auto pistol = std::make_unique<PistolWeapon>("Pistol");
  pistol->pistol = model;
  // The marker names are a contract with the model file: renaming a node there without changing it
  // here loses the grip. A node of another type leaves the pointer null.
  pistol->right_hand = dynamic_cast<eng::Node3D*>(model->get_node("right_hand"));
  pistol->left_hand = dynamic_cast<eng::Node3D*>(model->get_node("left_hand"));
  pistol->right_pole = dynamic_cast<eng::Node3D*>(model->get_node("right_pole"));
  pistol->left_pole = dynamic_cast<eng::Node3D*>(model->get_node("left_pole"));
  pistol->aim_sight = dynamic_cast<eng::Node3D*>(model->get_node("Sight"));
  // A heavy semi-automatic: one shot per press, hard-hitting, seven rounds.
  pistol->automatic = false;
  pistol->fire_rate = 300.0f;
  pistol->magazine_size = 7;
  pistol->damage = 55.0f;
  // In full magazines of seven, the player starts with 5 in reserve, may carry 12, and gets 3 from
  // a pack.
  pistol->reserve_start = 35;
  pistol->reserve_max = 84;
  pistol->ammo_pack_amount = 21;
  pistol->falloff_start = 20.0f;
  pistol->falloff_end = 60.0f;
  pistol->falloff_min = 0.5f;
  pistol->recoil_pitch_degrees = 3.0f;
  pistol->recoil_yaw_degrees = 0.8f;
  pistol->aim_recoil = 0.7f;
  pistol->aim_eye_distance = 0.45f;
  pistol->aim_zoom = 1.15f;
  pistol->aim_time = 0.16f;
  pistol->aim_move_speed = 0.75f;
  // Zero turns off all three aiming shifts; the rifle zeroes only the two left ones and keeps its
  // class's right shoulder value.
  pistol->aim_right_shoulder = Vector3(0.0f);
  pistol->aim_left_shoulder = Vector3(0.0f);
  pistol->aim_left_elbow_shift = Vector3(0.0f);
  pistol->flash_size = 0.7f;
  pistol->flash_light_energy = 3.5f;
  pistol->sound_prefix = "deagle";
  pistol->weapon_class = "Пистолет";
  pistol->description =
      "Тяжёлый самозарядный пистолет: один выстрел на нажатие, семь патронов, большой урон "
      "вблизи.";
  pistol->display_scene = scenes.pistol_display;
  pistol->skin_materials = {"deagle"};
  add_gun(slots, std::move(pistol), camera, v, NetProtocol::WEAPON_PISTOL,
          "textures/icons/pistol.png", scenes);
}

void add_shotgun(WeaponSlots& slots, eng::Camera3D& camera, Viewmodel& viewmodel,
                 const PlayerGunScenes& scenes) {
  const View v = add_view(viewmodel, "ShotgunView", scenes);
  auto* model = v.root->add_child(instance_3d(scenes.shotgun, "Shotgun"));
  model->set_transform(SHOTGUN_PLACE);
  auto gun = std::make_unique<ShotgunWeapon>("Shotgun");
  gun->shotgun = model;
  gun->right_hand = dynamic_cast<eng::Node3D*>(model->get_node("right_hand"));
  gun->left_hand = dynamic_cast<eng::Node3D*>(model->get_node("left_hand"));
  gun->right_pole = dynamic_cast<eng::Node3D*>(model->get_node("right_pole"));
  gun->left_pole = dynamic_cast<eng::Node3D*>(model->get_node("left_pole"));
  gun->aim_sight = dynamic_cast<eng::Node3D*>(model->get_node("Sight"));
  // Only the reference is passed on; no shell is instanced while the player is being built.
  gun->shell_scene = scenes.shell;
  // Close range: two barrels of ten pellets each that lose most of their bite by 25 m.
  gun->automatic = false;
  gun->fire_rate = 200.0f;
  gun->magazine_size = 2;
  gun->pellets = 10;
  gun->damage = 12.0f;
  gun->spread_degrees = 5.5f;
  gun->aim_spread = 0.7f;
  gun->falloff_start = 6.0f;
  gun->falloff_end = 25.0f;
  gun->falloff_min = 0.25f;
  // In loads of two shells, that is 12 in reserve at the start, 24 at most and 6 from a pack.
  gun->reserve_start = 24;
  gun->reserve_max = 48;
  gun->ammo_pack_amount = 12;
  gun->recoil_pitch_degrees = 4.5f;
  gun->recoil_yaw_degrees = 1.2f;
  gun->aim_recoil = 0.75f;
  gun->aim_eye_distance = 0.36f;
  gun->aim_zoom = 1.1f;
  gun->aim_time = 0.18f;
  gun->aim_move_speed = 0.65f;
  gun->aim_right_shoulder = Vector3(0.0f);
  gun->aim_left_shoulder = Vector3(0.0f);
  gun->aim_left_elbow_shift = Vector3(0.0f);
  gun->flash_size = 1.2f;
  gun->flash_light_energy = 5.5f;
  gun->sound_prefix = "shotgun";
  gun->weapon_class = "Дробовик";
  gun->description =
      "Двуствольный обрез: десять дробин на выстрел, два патрона, страшен вблизи и бесполезен "
      "вдали.";
  gun->display_scene = scenes.shotgun_display;
  gun->skin_materials = {"shotgun"};
  add_gun(slots, std::move(gun), camera, v, NetProtocol::WEAPON_SHOTGUN,
          "textures/icons/shotgun.png", scenes);
}

// Looking first keeps a file that another scene has registered, such as the arms or a fighter's
// model, from being registered twice; both callers then share one packed scene.
eng::Ref<eng::PackedScene> model_scene(eng::SceneRegistry& scenes, const char* path) {
  eng::Ref<eng::PackedScene> scene = scenes.get(path);
  return scene ? scene : eng::register_model_scene(scenes, path);
}

}  // namespace

// The effects are registered before the result is filled in, because its last two fields only look
// them up. Calling this again is harmless: whatever is already registered is reused.
PlayerGunScenes register_player_gun_scenes(eng::SceneRegistry& scenes) {
  if (!scenes.has(BULLET_HOLE)) register_bullet_hole_scene(scenes);
  if (!scenes.has(IMPACT_SPARKS)) register_impact_sparks_scene(scenes);
  return {.arms = model_scene(scenes, ARMS),
          .pistol = model_scene(scenes, PISTOL),
          .shotgun = model_scene(scenes, SHOTGUN),
          .shell = model_scene(scenes, SHELL),
          .rifle_display = model_scene(scenes, RIFLE_DISPLAY),
          .pistol_display = model_scene(scenes, PISTOL_DISPLAY),
          .shotgun_display = model_scene(scenes, SHOTGUN_DISPLAY),
          .bullet_hole = scenes.get(BULLET_HOLE),
          .impact = scenes.get(IMPACT_SPARKS)};
}

// The call order is the order of the guns among the slots' children: rifle, pistol, shotgun. The
// grenade is added after them by scenes/player, so reordering here changes the sequence the slots
// see.
void add_player_guns(WeaponSlots& slots, eng::Camera3D& camera, Viewmodel& viewmodel,
                     const PlayerGunScenes& scenes) {
  add_rifle(slots, camera, viewmodel, scenes);
  add_pistol(slots, camera, viewmodel, scenes);
  add_shotgun(slots, camera, viewmodel, scenes);
}
