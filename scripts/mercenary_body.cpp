/*
 * Turns plain control fields such as move_velocity, crouch and aim into an animated soldier
 * holding a rifle, with a muzzle flash and a death fall. _ready builds the parts in dependency
 * order: the model with its PlayerBodyPose, then the rifle, which needs both, then the flash and
 * the outfit. After that _process eases the fields and hands them to the pose in model units,
 * while fire, flinch and start_death act on it at once. Once _fall is dying, fire and flinch do
 * nothing and _process drives the fall as well. Child nodes are kept as handles and tested before
 * use, so a missing model or rifle leaves a body that does less.
 */
#include "scripts/mercenary_body.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/anim/animation_player.h"
#include "engine/anim/scene_copy.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/audio/game_audio.h"
#include "scripts/display_model.h"
#include "scripts/enemy.h"
#include "scripts/fighter_outfits.h"
#include "scripts/fighter_pose.h"
#include "scripts/lobby_fighter.h"
#include "scripts/mercenary_outfits.h"
#include "scripts/player_body.h"
#include "scripts/player_body_pose.h"
#include "scripts/weapon.h"

using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

namespace {

constexpr float kPi = static_cast<float>(eng::PI);
// Used when the fall has no side to topple to, where fall_delay and fall_time do not decide the
// moment of landing.
constexpr float NO_TOPPLE_LANDING = 0.75f;  // seconds after death
constexpr float FLASH_TIME = 0.055f;        // seconds
constexpr float MUZZLE_GAP = 0.07f;         // the flash stands this far ahead of the muzzle

eng::Ref<eng::Texture2D> flash_texture() {
  // The function-local static loads the image on the first call and shares it between all bodies
  // from then on.
  static const eng::Ref<eng::Texture2D> texture =
      eng::ImageTexture::load(eng::asset_path("textures/muzzle_flash.png"));
  return texture;
}

// World to local rotation. A transpose equals the inverse only for an orthonormal basis, so scale
// is stripped first. With the half turn from _ready and an unrotated parent, world (0, 0, 1)
// becomes (0, 0, -1).
eng::Basis inverse_rotation(const eng::Node3D& node) {
  return glm::transpose(eng::orthonormalized(node.get_global_transform().basis));
}

}  // namespace

MercenaryBody::MercenaryBody(std::string name) : eng::Node3D(std::move(name)) {}

MercenaryBody::~MercenaryBody() = default;

// Drops the packed rifle together with its measurements, so the next _rifle_model call builds and
// measures again.
void MercenaryBody::reset_for_tests() {
  _rifle_packed = nullptr;
  _rifle_bounds = {};
  _rifle_muzzle = Vector3(0.0f);
}

// ---- building

void MercenaryBody::_ready() {
  set_transform(Transform3D(eng::basis_from_axis_angle({0.0f, 1.0f, 0.0f}, kPi), Vector3(0.0f)));
  set_physics_interpolation_mode(InterpolationMode::OFF);
  // World metres per model unit, with the divisor kept at 0.1 or more. It must be set before
  // _build_model, which scales the model by it. For example, eye_height 1.8 over model_eye_height
  // 2.0 gives 0.9.
  _scale = eye_height / std::max(model_eye_height, 0.1f);
  _fall.drop_base = DeathFall::DropBase::FACING;
  _fall.drop_rule = DeathFall::DropRule::ANY_HOLDER;
  _build_model();
  _build_rifle();
  _build_flash();
  set_outfit(armored ? MercenaryOutfits::juggernaut() : MercenaryOutfits::pick(),
             /*red_visor=*/true);
}

void MercenaryBody::_build_model() {
  if (!model_scene) return;
  std::unique_ptr<eng::Node> instance = model_scene->instantiate();
  auto* model3d = dynamic_cast<eng::Node3D*>(instance.get());
  if (!model3d) return;
  // Ownership is released only after the cast succeeds; on the early return above, the instance
  // still frees the scene.
  instance.release();
  model3d->set_name("Soldier");
  model3d->set_scale(Vector3(_scale));
  eng::Node3D* model = add_child(std::unique_ptr<eng::Node3D>(model3d));
  _model = model;
  // The enemy base must find no clip to play.
  for (eng::AnimationPlayer* player : model->find_children_of_type<eng::AnimationPlayer>())
    player->free();
  eng::Skeleton3D* skeleton = model->find_child_of_type<eng::Skeleton3D>();
  // Without a skeleton the model stays in the tree but no pose exists, so _build_rifle, fire,
  // flinch and _process all return early.
  if (!skeleton) {
    eng::log_warning("MercenaryBody: в модели нет скелета.");
    return;
  }
  _skeleton = skeleton;
  for (eng::MeshInstance3D* mesh : model->find_children_of_type<eng::MeshInstance3D>()) {
    if (std::find(hidden_parts.begin(), hidden_parts.end(), mesh->get_name()) !=
        hidden_parts.end()) {
      // Hidden parts never enter _meshes, so set_outfit does not touch them.
      mesh->set_visible(false);
      continue;
    }
    _meshes.emplace_back(mesh);
  }
  auto pose = std::make_unique<PlayerBodyPose>("Pose");
  pose->model_root = model;
  pose->stance = "rifle";
  _pose = skeleton->add_child(std::move(pose));
}

// Returns a fresh copy of the rifle, owned by the caller, or null when there is no scene or its
// root is not a Node3D. The model is built once and packed; later calls only instantiate it, so
// changing rifle_scene afterwards has no effect until reset_for_tests.
std::unique_ptr<eng::Node3D> MercenaryBody::_rifle_model() const {
  if (!_rifle_packed && rifle_scene) {
    Weapon maker;
    maker.weapon_name = "AK";
    maker.display_scene = rifle_scene;
    maker.display_rotation_degrees = {0.0f, 180.0f, 0.0f};
    std::unique_ptr<eng::Node3D> built = maker.create_display_model();
    // Both measurements must be taken before pack_scene, which takes ownership of the built node.
    _rifle_bounds = DisplayModel::model_bounds(*built);
    _rifle_muzzle = PlayerBody::_muzzle_point(*built);
    _rifle_packed = eng::pack_scene(std::move(built));
  }
  if (!_rifle_packed) return nullptr;
  std::unique_ptr<eng::Node> copy = _rifle_packed->instantiate();
  if (!dynamic_cast<eng::Node3D*>(copy.get())) return nullptr;
  return std::unique_ptr<eng::Node3D>(static_cast<eng::Node3D*>(copy.release()));
}

void MercenaryBody::_build_rifle() {
  eng::Node3D* model = _model.get();
  PlayerBodyPose* pose = _pose.get();
  if (!model || !pose) return;
  std::unique_ptr<eng::Node3D> rifle = _rifle_model();
  if (!rifle) return;
  // Fits the rifle's Z extent to rifle_length, in model units, since the holder hangs under the
  // scaled model. A rifle 1.8 long with rifle_length 0.9 gives k = 0.5.
  const float k = rifle_length / std::max(_rifle_bounds.size.z, 0.001f);
  auto holder = std::make_unique<eng::Node3D>("Rifle");
  auto* fit = holder->add_child(std::make_unique<eng::Node3D>("Fit"));
  // Only the inner node is scaled; the holder that the pose moves keeps unit scale. Points
  // measured on the unscaled rifle therefore need the factor k to be in holder space, as the
  // magazine point and _muzzle get below.
  fit->set_scale(Vector3(k));
  fit->add_child(std::move(rifle));
  _holder = model->add_child(std::move(holder));

  const PlayerBody::Stance& stance = PlayerBody::stance_of("rifle");
  GripSpec base = LobbyFighter::hold_spec("rifle");
  // The stance's left-hand point goes into the shared base before the merges, so the hip and aim
  // holds both start from it.
  if (base.left) base.left->point = stance.left;
  pose->hip_hold = LobbyFighter::make_hold(PlayerBody::_merge(base, stance.hip), k);
  pose->aim_hold = LobbyFighter::make_hold(PlayerBody::_merge(base, stance.ads), k);
  pose->magazine_point = stance.magazine * k;
  pose->weapon = _holder.get();
  _muzzle = _rifle_muzzle * k;
}

void MercenaryBody::_build_flash() {
  auto material = eng::make_ref<eng::StandardMaterial3D>();
  material->blend_mode = eng::StandardMaterial3D::BlendMode::Add;
  material->shading_mode = eng::StandardMaterial3D::ShadingMode::Unshaded;
  material->billboard_mode = eng::StandardMaterial3D::BillboardMode::Enabled;
  material->cull_mode = eng::StandardMaterial3D::CullMode::Disabled;
  material->transparency = eng::StandardMaterial3D::Transparency::Alpha;
  material->albedo_color = {2.6f, 1.9f, 1.3f};
  material->albedo_texture = flash_texture();
  auto flash = std::make_unique<eng::MeshInstance3D>("Flash");
  flash->set_mesh(eng::make_mesh(eng::quad_arrays({0.34f, 0.34f}), material));
  flash->cast_shadow = eng::ShadowCasting::Off;
  flash->layers = Enemy::RENDER_LAYER;
  // Top level means the parent's turn and scale do not reach the flash, so _update_flash has to
  // place it in world space on each call.
  flash->set_as_top_level(true);
  flash->set_visible(false);
  flash->set_meta("enemy_effect", true);
  _flash = add_child(std::move(flash));

  auto light = std::make_unique<eng::OmniLight3D>("FlashLight");
  light->light_color = {1.0f, 0.72f, 0.42f};
  light->light_energy = 2.6f;
  light->omni_range = 4.5f;
  light->shadow_enabled = false;
  light->set_as_top_level(true);
  light->set_visible(false);
  _flash_light = add_child(std::move(light));
}

// Applies the outfit to every living visible mesh, then sets the override of the visor surfaces. A
// visor is recognised by the material name in the mesh's factory list, not by the material now
// shown. Surfaces past the end of that list, or whose entry is not a material, are left alone.
void MercenaryBody::set_outfit(eng::Ref<const FighterOutfit> outfit, bool red_visor) {
  _outfit = std::move(outfit);
  for (const eng::Weak<eng::MeshInstance3D>& handle : _meshes) {
    eng::MeshInstance3D* mesh = handle.get();
    if (!mesh) continue;
    FighterOutfits::apply_to_mesh(mesh, _outfit.get());
    if (!mesh->get_mesh()) continue;
    const eng::Variant factory = mesh->get_meta(FighterOutfits::META_FACTORY);
    for (int s = 0; s < mesh->get_mesh()->get_surface_count(); ++s) {
      const auto* entry = s < static_cast<int>(factory.get_array().size())
                              ? factory.get_array()[std::size_t(s)].get_if<eng::ObjectRef>()
                              : nullptr;
      const auto own = entry ? std::dynamic_pointer_cast<eng::Material>(*entry) : nullptr;
      if (!own || own->resource_name != VISOR_MATERIAL) continue;
      mesh->set_surface_override_material(
          s, red_visor ? eng::Ref<eng::Material>(MercenaryOutfits::visor_material()) : nullptr);
    }
  }
}

// ---- queries

eng::Skeleton3D* MercenaryBody::get_skeleton() const { return _skeleton.get(); }

// Linear search that returns the first bone whose shortened name matches, or -1 when there is no
// match or no skeleton.
int MercenaryBody::find_bone(std::string_view short_name) const {
  const eng::Skeleton3D* skeleton = _skeleton.get();
  if (!skeleton) return -1;
  for (int b = 0; b < skeleton->get_bone_count(); ++b)
    if (FighterPose::_short_name(skeleton->get_bone_name(b)) == short_name) return b;
  return -1;
}

// World position of the barrel's end, or a point 1.4 above the body's origin when there is no
// rifle.
Vector3 MercenaryBody::get_muzzle_position() const {
  if (const eng::Node3D* holder = _holder.get())
    return holder->get_global_transform().xform(_muzzle);
  return get_global_position() + Vector3(0.0f, 1.4f, 0.0f);
}

// Uses the eased values, so the height changes smoothly, and a full slide overrides any crouch.
// With heights 1.6, 1.1 and 0.7, half a crouch gives 1.35, and half a slide on top of it gives
// 1.025.
float MercenaryBody::get_eye_height() const {
  return eng::lerp(eng::lerp(eye_height, crouch_eye_height, _crouch), slide_eye_height, _slide);
}

// ---- actions

void MercenaryBody::fire() {
  PlayerBodyPose* pose = _pose.get();
  if (!pose || _fall.is_dying()) return;
  pose->kick();
  _flash_time = FLASH_TIME;
  if (eng::Node3D* flash = _flash.get()) {
    const float size = eng::global_rng().randf_range(0.8f, 1.25f);
    // Gives each shot a new flash size; the position is kept because the update below sets it.
    flash->set_global_transform(
        Transform3D(eng::basis_from_scale(Vector3(size)), flash->get_global_position()));
  }
  // A zero delta places and shows the flash right away without using up any of its time.
  _update_flash(0.0);
}

void MercenaryBody::flinch(const Vector3& direction, float strength) {
  PlayerBodyPose* pose = _pose.get();
  if (!pose || _fall.is_dying()) return;
  pose->flinch(inverse_rotation(*this) * direction, strength);
}

// Starts the fall and returns the seconds until the body lies still, counted from the first call.
// A repeated call returns the same sum but changes nothing, so the first origin and exclude list
// stay. With fall_delay 0.1 and fall_time 0.6 the result is 1.0.
float MercenaryBody::start_death(std::optional<Vector3> from,
                                 std::vector<eng::PhysicsBodyId> exclude) {
  const float lying = fall_delay + fall_time + 0.3f;
  if (_fall.is_dying()) return lying;
  _fall.fall_delay = fall_delay;
  _fall.fall_time = fall_time;
  _fall.fall_room = fall_room;
  _fall.weapon_drop_at = weapon_drop_at;
  _fall.exclude = std::move(exclude);
  // A hit origin that is not finite is no origin.
  if (from && !(std::isfinite(from->x) && std::isfinite(from->y) && std::isfinite(from->z)))
    from.reset();
  PlayerBodyPose* pose = _pose.get();
  _fall.start(*this, from, pose);
  _flash_time = 0.0f;
  _update_flash(0.0);
  // The field has to be cleared along with the pose, because _process copies it into the pose
  // every frame and would restart the reload.
  reloading = false;
  if (pose) pose->reloading = false;
  return lying;
}

// ---- per frame

void MercenaryBody::_process(double delta) {
  PlayerBodyPose* pose = _pose.get();
  if (!pose) return;
  const float dt = static_cast<float>(delta);
  const bool dying = _fall.is_dying();
  _velocity = eng::lerp(_velocity, dying ? Vector3(0.0f) : move_velocity,
                        static_cast<float>(eng::smooth_weight(12.0, delta)));
  // Linear easing: a full crouch takes 0.22 s, so a 0.055 s frame moves it by 0.25. Dying brings
  // crouch and slide back to zero.
  _crouch = eng::move_toward(_crouch, dying ? 0.0f : crouch, dt / 0.22f);
  _aim = eng::move_toward(_aim, aim, dt / 0.18f);
  _pitch = eng::lerp(_pitch, aim_pitch, static_cast<float>(eng::smooth_weight(14.0, delta)));
  const float slide_goal = dying ? 0.0f : slide;
  _slide = eng::move_toward(_slide, slide_goal, dt / (slide > _slide ? 0.16f : 0.24f));

  const Basis inv = inverse_rotation(*this);
  // The pose works in the model's own units and axes. At _scale 0.9, a world speed of 1.8 is 2.0
  // to the pose, which keeps the steps matched to the ground covered.
  pose->velocity = inv * _velocity / _scale;
  pose->on_floor = on_floor || dying;
  pose->crouch = _crouch;
  pose->slide = _slide;
  pose->aim_pitch = _pitch;
  pose->aim = _aim;
  const Vector3 flat(slide_dir.x, 0.0f, slide_dir.z);
  // A near-zero direction keeps the previous one, which also avoids normalizing a zero vector into
  // NaN.
  if (glm::length(flat) > 0.05f) pose->slide_dir = glm::normalize(inv * flat);
  pose->holster = holster;
  pose->grenade_state = grenade_state;
  pose->reloading = reloading;
  pose->head_height = get_eye_height() / _scale - 0.09f;

  if (dying) _update_death(delta);
  _update_flash(delta);
}

// Counts the flash down and keeps it at the moving muzzle. At 60 frames per second, 0.055 s leaves
// about 0.005 after three updates, still shown; the fourth goes below zero and hides it.
void MercenaryBody::_update_flash(double delta) {
  eng::Node3D* flash = _flash.get();
  eng::OmniLight3D* light = _flash_light.get();
  const eng::Node3D* holder = _holder.get();
  if (_flash_time <= 0.0f || !holder) {
    if (flash) flash->set_visible(false);
    if (light) light->set_visible(false);
    return;
  }
  _flash_time -= static_cast<float>(delta);
  const Vector3 at =
      holder->get_global_transform().xform(_muzzle + Vector3(0.0f, 0.0f, -MUZZLE_GAP));
  const bool shown = _flash_time > 0.0f;
  if (flash) {
    // Only the origin is replaced, so the random size that fire stored in the basis survives.
    Transform3D place = flash->get_global_transform();
    place.origin = at;
    flash->set_global_transform(place);
    flash->set_visible(shown);
  }
  if (light) {
    light->set_global_position(at);
    light->set_visible(shown);
  }
}

void MercenaryBody::_update_death(double delta) {
  eng::Node3D* model = _model.get();
  if (!model) return;
  _fall.update(delta, {*this, *model, _scale, _pose.get(), _holder.get()});
  // The fall keeps updating after landing; this latch only makes the thump play once.
  if (_landed) return;
  const float t = _fall.get_death_time();
  // A toppling body lands after fall_delay plus fall_time, for example 0.7 s for 0.1 and 0.6,
  // which is 0.3 s before the time start_death returned.
  const bool down = _fall.get_fall_side() != 0 ? t - fall_delay > fall_time : t > NO_TOPPLE_LANDING;
  if (!down) return;
  _landed = true;
  GameAudio::play_world("body_fall", get_global_position() + Vector3(0.0f, 0.3f, 0.0f), 0.0f, 5.0f,
                        45.0f);
}
