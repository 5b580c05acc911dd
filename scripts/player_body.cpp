/*
 * Shows the player's full body from a skinned model: in first person with head and arms collapsed,
 * otherwise whole. _ready builds the model, its shadow copies, the pose node and the muzzle flash;
 * setup then ties them to a Player and its weapon slots, building one holder per slot. From then
 * on _process pulls yaw, pitch, eye and feet from the player, picks the view mode by camera
 * distance, places the body and feeds PlayerBodyPose. Holder indices equal slot indices, and
 * clearing _mode_applied makes the next frame redo skins and shadows. Death hands the movement to
 * _fall until reset.
 */
#include "scripts/player_body.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/anim/animation_player.h"
#include "engine/anim/scene_copy.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/display_model.h"
#include "scripts/fighter_outfits.h"
#include "scripts/fighter_pose.h"
#include "scripts/grenade_model.h"
#include "scripts/lobby_fighter.h"
#include "scripts/player.h"
#include "scripts/player_body_pose.h"
#include "scripts/slot_weapon.h"
#include "scripts/viewmodel.h"
#include "scripts/weapon_slots.h"

using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

namespace {

constexpr float kPi = static_cast<float>(eng::PI);

// Bones whose vertices the first-person view collapses: the head and neck, the shoulders, the
// eyes, and both arms down to the finger tips.
bool hidden_in_first_person(std::string_view bone) {
  if (bone.starts_with("Head") || bone.starts_with("Neck")) return true;
  // Suffix tests catch both the left and the right bone of a pair.
  if (bone.ends_with("Shoulder") || bone.ends_with("Eye")) return true;
  // Prefix tests take in the fingers too, whose names continue that of the hand. "LeftArm" does
  // not match "LeftForeArm", so each arm segment has its own entry.
  for (std::string_view arm :
       {"LeftArm", "LeftForeArm", "LeftHand", "RightArm", "RightForeArm", "RightHand"})
    if (bone.starts_with(arm)) return true;
  return false;
}

// The root itself counts, so a holder or model whose top node is already geometry is covered.
std::vector<eng::GeometryInstance3D*> geometry_under(eng::Node& root) {
  return root.find_children_of_type<eng::GeometryInstance3D>(/*include_self=*/true);
}

eng::Ref<eng::Texture2D> flash_texture() {
  // Loaded on the first call and then shared by the flashes of all bodies.
  static const eng::Ref<eng::Texture2D> texture =
      eng::ImageTexture::load(eng::asset_path("textures/muzzle_flash.png"));
  return texture;
}

}  // namespace

// Holds per weapon id. The first row doubles as the fallback in stance_of, so its place matters.
// Magazine points are in the units of the unscaled display model; _build_held multiplies them by
// the fitting factor.
const std::array<PlayerBody::Stance, 3> PlayerBody::STANCES{{
    {"rifle",
     {{-0.13f, 1.2f, 0.36f}, {0.04f, -0.05f, 1.0f}, 0.0f},
     {{-0.1f, 1.37f, 0.33f}, {0.0f, 0.0f, 1.0f}, 0.0f},
     {0.0f, 0.1f, -0.3f},
     {0.0f, -0.1f, -0.15f}},
    {"shotgun",
     {{-0.13f, 1.2f, 0.36f}, {0.04f, -0.05f, 1.0f}, 0.0f},
     {{-0.1f, 1.37f, 0.33f}, {0.0f, 0.0f, 1.0f}, 0.0f},
     {0.0f, 0.04f, -0.24f},
     {0.0f, 0.02f, -0.12f}},
    {"pistol",
     {{-0.06f, 1.2f, 0.4f}, {0.05f, -0.08f, 1.0f}, 0.0f},
     {{-0.05f, 1.37f, 0.42f}, {0.0f, 0.0f, 1.0f}, 0.0f},
     {-0.03f, -0.01f, -0.01f},
     {0.0f, -0.09f, 0.02f}},
}};

const PlayerBody::Stance& PlayerBody::stance_of(std::string_view id) {
  for (const Stance& s : STANCES)
    if (s.id == id) return s;
  // An unknown id gets the rifle stance, so callers need no check for a missing one.
  return STANCES[0];
}

// Replaces just the grip position, aim and roll. The rest of the base, including a left-hand point
// set beforehand, is kept.
GripSpec PlayerBody::_merge(const GripSpec& base, const StanceHold& extra) {
  GripSpec merged = base;
  merged.grip_pos = extra.grip_pos;
  merged.aim = extra.aim;
  merged.roll = extra.roll;
  return merged;
}

Vector3 PlayerBody::_muzzle_point(const eng::Node3D& model) {
  const eng::AABB bounds = DisplayModel::model_bounds(model);
  const float front = bounds.position.z;
  const float limit = front + 0.02f * bounds.size.z;
  Vector3 sum(0.0f);
  int count = 0;
  for (const eng::MeshInstance3D* mesh : model.find_children_of_type<eng::MeshInstance3D>(true)) {
    if (!mesh->get_mesh()) continue;
    // Brings corners into the space of the model, the one the bounds and the limit are measured
    // in.
    const Transform3D place = DisplayModel::_transform_in(model, *mesh);
    for (const Vector3& corner : mesh->get_mesh()->get_faces()) {
      const Vector3 p = place.xform(corner);
      if (p.z < limit) {
        sum += p;
        ++count;
      }
    }
  }
  // A model without depth has limit equal to front, so the strict test accepts no corner. The
  // centre of the front face then stands in, which also avoids dividing by zero.
  if (count == 0) {
    const Vector3 centre = bounds.get_center();
    return {centre.x, centre.y, front};
  }
  return sum / static_cast<float>(count);
}

// ---- building

PlayerBody::PlayerBody(std::string name) : PlayerFullBody(std::move(name)) {
  // The body is placed in world space each frame from the player's already interpolated position.
  // Inheriting the parent's transform or interpolating again would add motion twice.
  set_as_top_level(true);
  set_physics_interpolation_mode(InterpolationMode::OFF);
  set_process_priority(PROCESS_PRIORITY);
}

PlayerBody::~PlayerBody() = default;

std::uint32_t PlayerBody::_layer_mask() const {
  // Layers count from 1, bits from 0: layer 5 gives 1 << 4 = 16. The clamp keeps the shift in
  // range, so 0 becomes layer 1.
  return 1u << (std::clamp(render_layer, 1, 20) - 1);
}

void PlayerBody::_put_on_layer(eng::Node& root) const {
  for (eng::VisualInstance3D* visual : root.find_children_of_type<eng::VisualInstance3D>(true))
    visual->layers = _layer_mask();
}

void PlayerBody::_ready() {
  _build_model();
  _build_flash();
  // Stays hidden and idle until set_shown(true).
  set_visible(false);
  set_process(false);
}

void PlayerBody::_build_model() {
  if (!model_scene) return;
  std::unique_ptr<eng::Node> instance = model_scene->instantiate();
  auto* model3d = dynamic_cast<eng::Node3D*>(instance.get());
  // On a failed cast the unique_ptr still owns the instance and frees it. Ownership is released
  // only after the cast succeeded, to be wrapped again as a Node3D.
  if (!model3d) return;
  instance.release();
  model3d->set_name("Model");
  eng::Node3D* model = add_child(std::unique_ptr<eng::Node3D>(model3d));
  _model = model;
  eng::Skeleton3D* skeleton = model->find_child_of_type<eng::Skeleton3D>();
  // The model stays in the tree, but _pose remains unset, which makes _process and _apply_weapon
  // return early.
  if (!skeleton) {
    eng::log_warning("PlayerBody: в модели нет скелета.");
    return;
  }
  _skeleton = skeleton;
  // Stops the animations that come with the model, so they do not write the bones PlayerBodyPose
  // is there to pose.
  for (eng::AnimationPlayer* player : model->find_children_of_type<eng::AnimationPlayer>()) {
    player->stop();
    player->set_process(false);
  }
  // The list is gathered before the loop starts, so the shadow copies added inside it are not
  // visited themselves.
  for (eng::MeshInstance3D* mesh : model->find_children_of_type<eng::MeshInstance3D>()) {
    if (std::find(hidden_parts.begin(), hidden_parts.end(), mesh->get_name()) !=
        hidden_parts.end()) {
      mesh->set_visible(false);
      continue;
    }
    mesh->layers = _layer_mask();
    BodyMesh entry;
    entry.mesh = mesh;
    // A mesh without such a skin leaves both entries null, and _apply_view_mode then leaves its
    // skin alone.
    if (eng::Ref<eng::Skin> skin = std::dynamic_pointer_cast<eng::Skin>(mesh->skin)) {
      entry.first_person_skin = _first_person_skin(*skin);
      entry.full_skin = std::move(skin);
    }
    // Copied while the mesh still wears its full skin. In first person this copy casts the shadow
    // with head and arms, which the visible mesh has collapsed.
    std::unique_ptr<eng::Node> copy = eng::duplicate_subtree(*mesh);
    auto* shadow = static_cast<eng::MeshInstance3D*>(copy.get());
    shadow->set_name(mesh->get_name() + "Shadow");
    shadow->cast_shadow = eng::ShadowCasting::ShadowsOnly;
    shadow->set_visible(false);
    // Gives up the first owner before the pointer is wrapped again; two owners would delete the
    // node twice.
    copy.release();
    entry.shadow = mesh->get_parent()->add_child(std::unique_ptr<eng::MeshInstance3D>(shadow));
    _meshes.push_back(std::move(entry));
  }
  auto pose = std::make_unique<PlayerBodyPose>("PlayerBodyPose");
  pose->model_root = model;
  _pose = skeleton->add_child(std::move(pose));
  // Takes the first bone with this short name. If none is found, _chest_point uses its fallback.
  for (int b = 0; b < skeleton->get_bone_count(); ++b)
    if (FighterPose::_short_name(skeleton->get_bone_name(b)) == "Spine1") {
      _chest_bone = b;
      break;
    }
}

eng::Ref<eng::Skin> PlayerBody::_first_person_skin(const eng::Skin& full) const {
  // Works on a duplicate, because the full skin is still needed for third person and the shadow.
  eng::Ref<eng::Skin> skin = full.duplicate();
  const eng::Skeleton3D* skeleton = _skeleton.get();
  // Applied after the bind pose, in bone space, so vertices shrink toward the bone's origin: one
  // 0.2 m away ends up 0.2 mm away. A tiny scale rather than zero keeps the matrix invertible.
  const Transform3D collapse(eng::basis_from_scale(Vector3(0.001f)), Vector3(0.0f));
  for (int i = 0; i < skin->get_bind_count(); ++i) {
    const int bone = skin->get_bind_bone(i);
    // A bind may name its bone by index or by name; the bind's own name is used when the index
    // does not fit the skeleton.
    const std::string& name = skeleton && bone >= 0 && bone < skeleton->get_bone_count()
                                  ? skeleton->get_bone_name(bone)
                                  : skin->get_bind_name(i);
    if (hidden_in_first_person(FighterPose::_short_name(name)))
      skin->set_bind_pose(i, collapse * skin->get_bind_pose(i));
  }
  return skin;
}

void PlayerBody::_build_flash() {
  auto material = eng::make_ref<eng::StandardMaterial3D>();
  material->blend_mode = eng::StandardMaterial3D::BlendMode::Add;
  material->shading_mode = eng::StandardMaterial3D::ShadingMode::Unshaded;
  material->billboard_mode = eng::StandardMaterial3D::BillboardMode::Enabled;
  material->cull_mode = eng::StandardMaterial3D::CullMode::Disabled;
  material->transparency = eng::StandardMaterial3D::Transparency::Alpha;
  material->albedo_color = {2.2f, 1.8f, 1.4f};
  material->albedo_texture = flash_texture();
  auto flash = std::make_unique<eng::MeshInstance3D>("Flash");
  flash->set_mesh(eng::make_mesh(eng::quad_arrays({0.26f, 0.26f}), material));
  flash->cast_shadow = eng::ShadowCasting::Off;
  flash->layers = _layer_mask();
  // Keeps the flash out of the body's transform; _update_flash sets its world position.
  flash->set_as_top_level(true);
  flash->set_visible(false);
  _flash = add_child(std::move(flash));
}

// ---- the player's calls

void PlayerBody::setup(Player& player, WeaponSlots* slots) {
  _player = &player;
  _slots = slots;
  // Scales the model so its eyes meet the player's: an eye height of 1.65 over a model eye height
  // of 1.5 gives 1.1. The lower bound prevents division by zero.
  _scale = player.eye_height / std::max(model_eye_height, 0.1f);
  // Makes a repeated setup possible: old holders and their signal connections go before new ones
  // are built.
  _clear_held();
  eng::Node3D* model = _model.get();
  if (slots && model) {
    // Builds in slot order, so the same index addresses a weapon in the slots and its holder in
    // _holders.
    for (int i = 0; i < static_cast<int>(slots->weapons.size()); ++i)
      _build_held(i, *slots->weapons[static_cast<std::size_t>(i)]);
    if (!slots->weapon_changed.is_connected(this, &PlayerBody::_on_weapon_changed))
      slots->weapon_changed.connect(this, &PlayerBody::_on_weapon_changed);
    _apply_weapon(slots->held);
    refresh_skins();
  }
  // New holders still have their default shadow setting; this makes the next frame apply the view
  // mode to them.
  _mode_applied = false;
  if (model)
    model->set_transform(Transform3D(eng::basis_from_scale(Vector3(_scale)), Vector3(0.0f)));
}

void PlayerBody::_clear_held() {
  for (Held& h : _holders) {
    // A shot of the old set-up must not reach the handler with its old slot index.
    if (h.fired != 0 && h.weapon_node) h.weapon->fired.disconnect(h.fired);
    if (eng::Node3D* holder = h.holder.get()) holder->free();
  }
  _holders.clear();
  // No holder is current, so the next _apply_weapon is not skipped as a repeat.
  _held = -1;
}

// Needs a model, which setup checks before calling. A gun gets a fitted display model with holds,
// a throwable gets the grenade model, and anything else gets an empty holder so that the indices
// still line up.
void PlayerBody::_build_held(int index, SlotWeapon& weapon) {
  eng::Node3D& model = *_model.get();
  Held held;
  held.weapon = &weapon;
  held.weapon_node = dynamic_cast<eng::Node*>(&weapon);
  const std::string weapon_name = held.weapon_node ? held.weapon_node->get_name() : std::string();
  auto holder = std::make_unique<eng::Node3D>("Held");
  holder->set_visible(false);
  if (weapon.is_gun()) {
    const std::string id = weapon.get_save_id();
    holder->set_name("Held" + weapon_name);
    std::unique_ptr<eng::Node3D> display = weapon.create_display_model();
    const eng::AABB bounds = DisplayModel::model_bounds(*display);
    float length = bounds.size.z;
    for (const auto& [weapon_id, fitted] : weapon_lengths)
      if (weapon_id == id) length = fitted;
    // Fits the model to its listed length: 0.9 for a model 1.2 long gives 0.75. Without a listed
    // length the factor is 1 for any model of normal depth.
    const float k = length / std::max(bounds.size.z, 0.001f);
    const Stance& stance = stance_of(id);
    GripSpec base = LobbyFighter::hold_spec(id);
    // A base hold without a left-hand grip stays without one.
    if (base.left) base.left->point = stance.left;
    held.hip = LobbyFighter::make_hold(_merge(base, stance.hip), k);
    held.aim = LobbyFighter::make_hold(_merge(base, stance.ads), k);
    held.magazine = stance.magazine * k;
    // Measured on the unscaled model but used in the holder's space, hence the factor k, as for
    // the magazine point.
    held.muzzle = _muzzle_point(*display) * k;
    held.stance = id;
    // The scale sits on a node in between, so the holder itself stays unscaled for whatever places
    // it.
    auto* fit = holder->add_child(std::make_unique<eng::Node3D>("Fit"));
    fit->set_scale(Vector3(k));
    fit->add_child(std::move(display));
    // The handler carries the slot index; the connection is kept so that _clear_held can cut it
    // before indices change.
    held.fired = weapon.fired.connect(this, [this, index] { _on_fired(index); });
  } else if (weapon.get_throw_state()) {
    holder->set_name("HeldGrenade");
    holder->add_child(GrenadeModel::build());
    held.stance = "grenade";
  }
  eng::Node3D* placed = model.add_child(std::move(holder));
  _put_on_layer(*placed);
  held.holder = placed;
  _holders.push_back(std::move(held));
}

// Null for an index outside the list, including the -1 that means nothing is held.
eng::Node3D* PlayerBody::get_holder(int index) const {
  if (index < 0 || index >= static_cast<int>(_holders.size())) return nullptr;
  return _holders[static_cast<std::size_t>(index)].holder.get();
}

void PlayerBody::_on_weapon_changed(int index) { _apply_weapon(index); }

void PlayerBody::_apply_weapon(int index) {
  PlayerBodyPose* pose = _pose.get();
  // A repeated index is ignored, so a caller that wants the weapon applied afresh sets _held to -1
  // first. Once the weapon has been dropped in death, switching is refused until the fall is
  // reset.
  if (index < 0 || index >= static_cast<int>(_holders.size()) || index == _held || !pose ||
      _fall.get_dropped())
    return;
  _held = index;
  for (std::size_t i = 0; i < _holders.size(); ++i)
    if (eng::Node3D* holder = _holders[i].holder.get()) holder->set_visible(int(i) == index);
  const Held& h = _holders[static_cast<std::size_t>(index)];
  pose->stance = h.stance;
  pose->hip_hold = h.hip;
  pose->aim_hold = h.aim;
  pose->magazine_point = h.magazine;
  // Throwables have no hip hold, so they reach the pose through grenade_node instead.
  pose->weapon = h.hip ? h.holder.get() : nullptr;
  pose->grenade_node = h.stance == "grenade" ? h.holder.get() : nullptr;
  _mode_applied = false;
}

void PlayerBody::set_shown(bool shown) {
  _shown = shown;
  set_visible(shown);
  set_process(shown);
  if (eng::Node3D* model = _model.get())
    model->set_process_mode(shown ? ProcessMode::INHERIT : ProcessMode::DISABLED);
  // A flash left visible would reappear together with the body when it is shown again.
  if (!shown)
    if (eng::Node3D* flash = _flash.get()) flash->set_visible(false);
}

void PlayerBody::set_shadows_enabled(bool enabled) {
  _shadows = enabled;
  _mode_applied = false;
}

void PlayerBody::set_outfit(eng::Ref<const FighterOutfit> outfit) {
  _outfit = std::move(outfit);
  // The shadow copies are dressed as well, so that they match the visible meshes.
  for (const BodyMesh& m : _meshes) {
    FighterOutfits::apply_to_mesh(m.mesh.get(), _outfit.get());
    FighterOutfits::apply_to_mesh(m.shadow.get(), _outfit.get());
  }
}

void PlayerBody::refresh_skins() {
  WeaponSlots* slots = _slots.get();
  if (!slots) return;
  // Holders date from the last setup and may differ in number from the weapons now in the slots.
  const std::size_t n = std::min(slots->weapons.size(), _holders.size());
  for (std::size_t i = 0; i < n; ++i) {
    SlotWeapon* weapon = slots->weapons[i];
    if (weapon && weapon->is_gun())
      weapon->apply_skin(_holders[i].holder.get(), weapon->skin.get());
  }
}

// ---- per frame

void PlayerBody::_process(double delta) {
  Player* player = _player.get();
  PlayerBodyPose* pose = _pose.get();
  if (!player || !_model || !pose) return;
  const float yaw = player->get_body_yaw();
  const float pitch = player->get_view_pitch();
  const Vector3 eye = player->get_eye_position();
  const Vector3 feet = player->get_visual_feet();
  // The model faces +z while the player looks along -z, hence the half turn.
  Basis rotation = eng::basis_from_axis_angle({0.0f, 1.0f, 0.0f}, yaw + kPi);

  const eng::Viewport* viewport = eng::Viewport::find_for(this);
  const eng::Camera3D* camera = viewport ? viewport->get_camera_3d() : nullptr;
  // Without a camera the distance counts as far, which selects the whole body.
  const float distance = camera ? glm::length(camera->get_global_position() - eye) : 100.0f;
  const bool dying = _fall.is_dying();
  // Goes by where the camera really is, not by the wanted view, so during a view switch the head
  // appears once the camera has left it. A dying body is shown whole at any distance.
  _apply_view_mode(distance < first_person_distance && !dying);

  float back = 0.0f;
  if (!dying) {
    // Goes from 0 at level to 1 at 80 degrees down; a pitch of -40 degrees gives 0.5.
    const float down = std::clamp(-pitch / (80.0f * kPi / 180.0f), 0.0f, 1.0f);
    const float low = std::max(player->get_crouch_amount(), player->get_slide_amount());
    // Moves the body back behind the eye, further when looking down or crouching. The shift fades
    // out as the camera leaves the eye: full up to 0.3 m, half at 0.6 m, none from 0.9 m.
    back = (eng::lerp(first_person_back, first_person_back_down, down) +
            first_person_back_crouch * low) *
           (1.0f - static_cast<float>(eng::smoothstep(0.3f, 0.9f, distance)));
  } else {
    // Keeps the heading the body already has, so turning the look does not spin it during death.
    // Orthonormalizing stops rounding errors from building up over the frames.
    rotation = eng::orthonormalized(get_global_transform().basis);
  }
  set_global_transform(Transform3D(rotation, feet + rotation * Vector3(0.0f, 0.0f, -back)));

  _write_pose_inputs(rotation);
  if (dying) _advance_death(delta);
  _update_flash(delta);
}

void PlayerBody::_write_pose_inputs(const Basis& rotation) {
  Player& player = *_player.get();
  PlayerBodyPose& pose = *_pose.get();
  // For a pure rotation the transpose is the inverse; it takes world vectors into body space.
  const Basis inv = glm::transpose(rotation);
  // Speed in model units: at scale 1.1, 5.5 m/s becomes 5, so the stride suits the unscaled
  // skeleton.
  pose.velocity = inv * player.velocity / _scale;
  pose.on_floor = player.is_body_grounded();
  pose.crouch = player.get_crouch_amount();
  pose.slide = player.get_slide_amount();
  pose.slide_dir = inv * player.get_slide_direction();
  pose.aim_pitch = player.get_view_pitch();
  pose.head_height = player.get_eye_offset() / _scale - 0.09f;
  WeaponSlots* slots = _slots.get();
  if (!slots) return;
  // Catches a change of slot that did not arrive through the signal.
  if (slots->held != _held) _apply_weapon(slots->held);
  pose.aim = slots->aim_amount;
  const Viewmodel* viewmodel = slots->viewmodel.get();
  pose.holster = viewmodel ? viewmodel->get_holster() : 0.0f;
  const SlotWeapon* held = slots->get_held_weapon();
  pose.reloading = held && held->is_reloading;
  if (held)
    if (const std::optional<GrenadeThrowState> state = held->get_throw_state())
      pose.grenade_state = *state;
}

void PlayerBody::_apply_view_mode(bool first_person) {
  // Called every frame, but does its work only on a change of mode or after something cleared
  // _mode_applied.
  if (_mode_applied && first_person == _first_person) return;
  _first_person = first_person;
  _mode_applied = true;
  const eng::ShadowCasting cast = _shadows ? eng::ShadowCasting::On : eng::ShadowCasting::Off;
  for (const BodyMesh& m : _meshes) {
    if (eng::MeshInstance3D* mesh = m.mesh.get()) {
      // First person swaps in the collapsed skin and turns off the mesh's own shadow, which would
      // lack head and arms; the shadow copy takes over.
      if (m.first_person_skin) mesh->skin = first_person ? m.first_person_skin : m.full_skin;
      mesh->cast_shadow = first_person ? eng::ShadowCasting::Off : cast;
    }
    if (eng::MeshInstance3D* shadow = m.shadow.get()) shadow->set_visible(first_person && _shadows);
  }
  for (const Held& h : _holders)
    if (eng::Node3D* holder = h.holder.get())
      for (eng::GeometryInstance3D* g : geometry_under(*holder))
        g->cast_shadow = first_person ? eng::ShadowCasting::ShadowsOnly : cast;
}

void PlayerBody::_on_fired(int index) {
  PlayerBodyPose* pose = _pose.get();
  // Every gun's shots arrive here with their slot index; those of a gun not in hand are dropped.
  if (index != _held || !pose || _fall.is_dying()) return;
  // Kicks in first person too, where the body's shadow can still show it; the flash below is for
  // outside views.
  pose->kick();
  eng::Node3D* flash = _flash.get();
  if (_first_person || !is_visible_in_tree() || !flash) return;
  _flash_time = 0.05f;
  // Sets a random size but leaves the flash at the origin, so _update_flash must follow at once to
  // move it to the muzzle. Its zero delta uses up none of the flash time.
  flash->set_transform(Transform3D(
      eng::basis_from_scale(Vector3(eng::global_rng().randf_range(0.8f, 1.2f))), Vector3(0.0f)));
  _update_flash(0.0);
}

void PlayerBody::_update_flash(double delta) {
  eng::Node3D* flash = _flash.get();
  if (!flash) return;
  eng::Node3D* holder = get_holder(_held);
  if (_flash_time <= 0.0f || !holder) {
    flash->set_visible(false);
    return;
  }
  // Counted down before visibility is decided: with 20 ms frames, 0.05 s goes to 0.03, 0.01, then
  // below zero, and the third frame hides the flash.
  _flash_time -= static_cast<float>(delta);
  const Transform3D& place = holder->get_global_transform();
  const Held& h = _holders[static_cast<std::size_t>(_held)];
  // Keeps the random scale chosen at the shot and replaces only the position, so the flash follows
  // the moving weapon.
  Transform3D at = flash->get_global_transform();
  at.origin = place.xform(h.muzzle + Vector3(0.0f, 0.0f, -0.06f));
  flash->set_global_transform(at);
  flash->set_visible(_flash_time > 0.0f && !_first_person);
}

// ---- death

DeathFall::Parts PlayerBody::_fall_parts() {
  // Dereferences the model, so callers check _model first; the pose and the holder may be null.
  return {*this, *_model.get(), _scale, _pose.get(), get_holder(_held)};
}

void PlayerBody::start_death(std::optional<Vector3> from) {
  // A second call during the fall does not restart it.
  if (_fall.is_dying()) return;
  _fall.fall_delay = fall_delay;
  _fall.fall_time = fall_time;
  _fall.fall_room = fall_room;
  _fall.weapon_drop_at = weapon_drop_at;
  _fall.exclude.clear();
  // Keeps the player's own collision body out of what the fall tests against.
  if (const Player* player = _player.get()) _fall.exclude.push_back(player->get_rid());
  _fall.start(*this, from, _pose.get());
  _focus = _chest_point();
}

void PlayerBody::_advance_death(double delta) {
  if (!_model) return;
  _fall.update(delta, _fall_parts());
  // Follows the chest with a lag, after the fall has moved the body, so the focus point glides
  // instead of jerking with the bones.
  _focus = eng::lerp(_focus, _chest_point(), static_cast<float>(eng::smooth_weight(6.0, delta)));
}

Vector3 PlayerBody::_chest_point() const {
  const eng::Skeleton3D* skeleton = _skeleton.get();
  const PlayerBodyPose* pose = _pose.get();
  const Vector3 fallback = get_global_position() + Vector3(0.0f, 1.0f, 0.0f);
  if (!skeleton || !pose || !pose->is_ready() || _chest_bone < 0) return fallback;
  // The bone pose is relative to the skeleton, so the skeleton's transform takes it to the world.
  return (skeleton->get_global_transform() * skeleton->get_bone_global_pose(_chest_bone)).origin;
}

void PlayerBody::reset() {
  // Must come first: _fall_parts still needs the old _held to find the weapon's holder, and
  // _apply_weapon refuses to act while the fall counts the weapon as dropped.
  if (_model) _fall.reset(_fall_parts());
  _flash_time = 0.0f;
  if (eng::Node3D* flash = _flash.get()) flash->set_visible(false);
  if (WeaponSlots* slots = _slots.get()) {
    // Forces the weapon to be applied even if the slot is the one held before death.
    _held = -1;
    _apply_weapon(slots->held);
  }
}
