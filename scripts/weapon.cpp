/*
 * Runs a held gun from trigger to effect. Each physics tick _update_trigger turns input into a
 * shot, a reload or a dry click. _shoot spends a cartridge, sends the pellets' rays, sums their
 * damage per target and then emits the reports, ending with fired. Each frame _update_presentation
 * follows the reload clip: passed cues become reload steps, and the end of the clip is what moves
 * cartridges from reserve to magazine. Both halves share is_reloading, the cue table pointer and
 * the flash timer, so a reload must be ended through _finish_reload or cancel_reload, which clear
 * them together.
 */
#include "scripts/weapon.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/decal.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/arena.h"
#include "scripts/arms_ik.h"
#include "scripts/game_input.h"
#include "scripts/hit_report.h"
#include "scripts/player.h"
#include "scripts/weapon_skin.h"
#include "scripts/weapon_skins.h"
#include "scripts/weapon_slots.h"

namespace {

// The cooldown counts as over within this much, so that at 600 shots per minute a shot falls
// on every sixth step however the steps round.
constexpr double COOLDOWN_TOLERANCE = 0.0001;
constexpr float EFFECT_LIFT = 0.02f;    // metres off the surface for impact effects
constexpr float LIGHT_STANDOFF = 0.1f;  // metres short of a wall the flash light stops

}  // namespace

Weapon::Weapon(std::string name) : eng::Node(std::move(name)) { _rng.randomize(); }

Weapon::~Weapon() = default;

// ---- start-up

void Weapon::_ready() {
  ammo = magazine_size;
  reserve = reserve_start;
  _find_wielder();
  // Written as a negated comparison so that NaN is reported along with zero and negative rates.
  // The field itself is left alone: _shoot applies the minimum whenever it computes the cooldown.
  if (!(fire_rate > 0.0f)) {
    eng::log_error(eng::sprintf(
        "Weapon: у оружия «%s» скорострельность %s, а должна быть положительной; взято %s.",
        get_name(), eng::float_to_text(fire_rate), eng::float_to_text(MIN_FIRE_RATE)));
  }
  if (eng::Node3D* m = muzzle.get()) {
    _flash = m->get_node_as<eng::Node3D>("Flash");
    _light = m->get_node_as<eng::Light3D>("Light");
  }
  _put_out_flash();
  _setup_view();
  // The rest position is relative to the muzzle. _place_light moves the light for single shots and
  // needs this value to return to.
  if (const eng::Light3D* light = _light.get()) _light_rest = light->get_position();
}

// The cast leaves the wielder null when the owner is absent or is not a character body. Shots then
// take their aim from the camera, give no recoil and exclude no body from the rays.
void Weapon::_find_wielder() { _wielder = dynamic_cast<eng::CharacterBody3D*>(get_owner()); }

void Weapon::_setup_view() {
  eng::Node3D* model = arms.get();
  const std::vector<eng::AnimationPlayer*> players =
      model ? model->find_children_of_type<eng::AnimationPlayer>(/*include_self=*/true)
            : std::vector<eng::AnimationPlayer*>{};
  // Without a player the physics tick is switched off, so the trigger is never read. The muzzle
  // and the arms modifier are not set up either. A null arms model ends here too, which is why the
  // code below may use model unchecked.
  if (players.empty()) {
    eng::log_error("Weapon: в модели рук нет AnimationPlayer, оружие не будет стрелять.");
    set_physics_process(false);
    return;
  }
  eng::AnimationPlayer* player = players.front();
  _anim = player;
  idle_animation = _choose_animation(*player, idle_animation, {"idle"});
  shot_animation = _choose_animation(*player, shot_animation, {"shot", "shoot", "fire"});
  reload_animation = _choose_animation(*player, reload_animation, {"reload"});
  reload_empty_animation =
      _choose_animation(*player, reload_empty_animation, {"reload_full", "reload_empty", "reload"});
  eng::log_info(
      eng::sprintf("Weapon: анимации из модели — покой «%s», выстрел «%s», перезарядка «%s» / «%s» "
                   "(пустой магазин).",
                   idle_animation, shot_animation, reload_animation, reload_empty_animation));
  // Reloads depend on this connection: _on_animation_finished is what completes a reload that has
  // a clip, and what brings the arms back to idle after a shot.
  player->animation_finished.connect(this, &Weapon::_on_animation_finished);
  if (!idle_animation.empty()) {
    // The idle clip has to loop by itself, because _on_animation_finished deliberately does not
    // restart it.
    player->get_animation(idle_animation)->set_loop_mode(eng::Animation::LoopMode::LINEAR);
    player->play(idle_animation);
  }
  _attach_muzzle();
  if (auto* skeleton = model->find_child_of_type<eng::Skeleton3D>()) {
    // No hand targets: the clips hold the hands; the modifier only draws the arms in to aim.
    auto ik = std::make_unique<ArmsIK>("ArmsIK");
    ik->hide_left_arm = false;
    _add_arms_ik(*skeleton, std::move(ik));
  }
}

// The aim settings are copied into the modifier once, here. Only its aim_weight is refreshed
// later, every frame in _update_presentation. The skeleton takes ownership and _ik keeps a weak
// reference.
ArmsIK* Weapon::_add_arms_ik(eng::Skeleton3D& skeleton, std::unique_ptr<ArmsIK> modifier) {
  modifier->right_shoulder_aim = aim_right_shoulder;
  modifier->left_shoulder_aim = aim_left_shoulder;
  modifier->right_elbow_shift = aim_right_elbow_shift;
  modifier->left_elbow_shift = aim_left_elbow_shift;
  ArmsIK* ik = skeleton.add_child(std::move(modifier));
  _ik = ik;
  return ik;
}

// The configured name wins if the model has it. Otherwise keywords are tried in order, each
// against the whole clip list, so an earlier keyword beats an earlier clip: for an empty reload,
// "Gun_Reload_Full" is preferred to "Gun_Reload" even when listed after it. Clip names are lowered
// before the search, so keywords must be lower case. Callers must expect an empty result.
std::string Weapon::_choose_animation(const eng::AnimationPlayer& player,
                                      const std::string& configured,
                                      std::initializer_list<std::string_view> keywords) const {
  if (!configured.empty() && player.has_animation(configured)) return configured;
  for (const std::string_view keyword : keywords) {
    for (const std::string& name : player.get_animation_list()) {
      if (eng::to_lower(name).find(keyword) != std::string::npos) return name;
    }
  }
  eng::log_warning(eng::sprintf("Weapon: анимация «%s» не найдена в модели.", configured));
  return {};
}

void Weapon::_attach_muzzle() {
  eng::Node3D* model = arms.get();
  auto* skeleton = model ? model->find_child_of_type<eng::Skeleton3D>() : nullptr;
  const int bone = skeleton ? skeleton->find_bone(muzzle_bone) : -1;
  // The index is -1 for a missing arms model, a missing skeleton and an unknown bone alike. The
  // muzzle then keeps its present parent.
  if (bone < 0) {
    eng::log_warning(eng::sprintf("Weapon: кость дула «%s» не найдена, вспышка останется у камеры.",
                                  muzzle_bone));
    return;
  }
  auto* attachment =
      skeleton->add_child(std::make_unique<eng::BoneAttachment3D>("MuzzleAttachment"));
  attachment->set_bone_name(muzzle_bone);
  eng::Node3D* m = muzzle.get();
  if (m == nullptr) return;
  m->reparent(attachment);
  m->set_position(muzzle_offset);
  // The flash keeps its own size whatever scale the arms model was imported at.
  const eng::Transform3D bone_world =
      skeleton->get_global_transform() * skeleton->get_bone_global_pose(bone);
  const float scale = glm::length(bone_world.basis[0]);
  if (scale > 0.0f) m->set_basis(m->get_basis() * (1.0f / scale));
}

// ---- the slots' interface

void Weapon::set_active(bool value) {
  active = value;
  hold_fire();
  if (!value) {
    cancel_reload();
    _put_out_flash();
  }
}

// Disarms the trigger until it is released or pressed anew. Clearing _armed stops a button that is
// already held. _skip_next_press covers a press landing on the very next live tick, which would
// otherwise count as fresh and arm the weapon again.
void Weapon::hold_fire() {
  _armed = false;
  _click_buffer = 0.0;
  _skip_next_press = true;
}

// Refills directly and cancels a running reload instead of finishing it, so reloaded is not
// emitted and nothing is taken from the fresh reserve.
void Weapon::restock() {
  ammo = magazine_size;
  reserve = reserve_start;
  reserve_changed.emit(reserve);
  _cooldown = 0.0;
  _put_out_flash();
  _dry_pending = false;
  hold_fire();
  cancel_reload();
}

bool Weapon::can_aim() const { return active && !is_reloading; }

// Both settings are clamped, so a bad value cannot put the sight on or behind the eye. With the
// default distance of 0.5 and no cant, the target is (0, 0, -0.5) without rotation.
eng::Transform3D Weapon::get_aim_target() const {
  const float cant = eng::deg_to_rad(std::clamp(aim_cant_degrees, -30.0f, 30.0f));
  const float distance = std::clamp(aim_eye_distance, 0.05f, 1.0f);
  return eng::Transform3D(eng::basis_from_axis_angle(eng::VECTOR3_BACK, cant),
                          eng::Vector3(0.0f, 0.0f, -distance));
}

// ---- ammunition

void Weapon::reload() {
  // A full magazine, an empty reserve or a reload already under way makes this a no-op, so it may
  // be called freely.
  if (!active || is_reloading || ammo >= magazine_size || reserve <= 0) return;
  is_reloading = true;
  // When no clip can be started there will be no finish signal to wait for, so the reload
  // completes within this call.
  if (!_begin_reload(ammo <= 0)) _finish_reload();
}

// Cartridges move only in _finish_reload, so cancelling leaves ammo and reserve as they were.
// Clearing _cues also tells a _run_cues loop in progress to stop.
void Weapon::cancel_reload() {
  if (!is_reloading) return;
  is_reloading = false;
  _cues = nullptr;
  _cancel_reload_animation();
}

int Weapon::_finish_reload() {
  // Takes what the magazine lacks or what the reserve holds, whichever is less: with 12 of 30
  // loaded and 10 in reserve, 10 move, leaving 22 and 0. The outer max keeps a magazine above its
  // size from giving cartridges back. With infinite_reserve the amount is still limited by
  // reserve, which just is not reduced.
  const int taken = std::max(0, std::min(magazine_size - ammo, reserve));
  ammo += taken;
  if (!infinite_reserve) reserve -= taken;
  is_reloading = false;
  _cues = nullptr;
  _dry_pending = false;
  // The state is settled before the signals go out, so a listener sees the new counts and may
  // start another action.
  reserve_changed.emit(reserve);
  reloaded.emit();
  return taken;
}

void Weapon::_reload_step(std::string_view step) { reload_step.emit(step); }

int Weapon::add_reserve(int amount) {
  // With 200 of 240 in reserve, a pack of 60 adds 40. When nothing fits, or the amount is
  // negative, the reserve stays untouched and no signal is sent.
  const int added = std::min(std::max(amount, 0), get_reserve_space());
  if (added <= 0) return 0;
  reserve += added;
  reserve_changed.emit(reserve);
  return added;
}

// The reserve may be above reserve_max, since restock sets it without comparing the two. The space
// is then zero, not negative.
int Weapon::get_reserve_space() const { return std::max(0, reserve_max - reserve); }

float Weapon::get_shot_damage() const { return damage * static_cast<float>(pellets); }

float Weapon::get_aim_amount() const {
  if (const auto* slots = dynamic_cast<const WeaponSlots*>(get_parent())) return slots->aim_amount;
  return 0.0f;
}

float Weapon::get_recoil_scale() const {
  // Blends from full recoil at the hip to aim_recoil at full aim: with 0.65 and half aim the
  // factor is 0.825.
  return eng::lerp(1.0f, std::clamp(aim_recoil, 0.0f, 1.0f), get_aim_amount());
}

std::string Weapon::get_save_id() const { return eng::to_snake_case(get_name()); }

// ---- skins

void Weapon::set_skin(eng::Ref<const WeaponSkin> value) {
  skin = std::move(value);
  apply_skin(view.get(), skin.get());
}

void Weapon::apply_skin(eng::Node* root, const WeaponSkin* value) const {
  WeaponSkins::apply(root, value, skin_materials, skin_accent_meshes, skin_weave_scale);
}

// ---- display models

std::unique_ptr<eng::Node3D> Weapon::create_display_model() const {
  // The result is never null: a missing or failed display scene gives the bare root. The rotation
  // goes on a Holder below it, so a caller can place or turn the root without disturbing the
  // display angle.
  auto root = std::make_unique<eng::Node3D>(eng::Node::validate_name(weapon_name));
  if (!display_scene) return root;
  std::unique_ptr<eng::Node> instance = display_scene->instantiate();
  if (!instance) return root;
  auto* holder = root->add_child(std::make_unique<eng::Node3D>("Holder"));
  const eng::Vector3 radians(static_cast<float>(eng::deg_to_rad(display_rotation_degrees.x)),
                             static_cast<float>(eng::deg_to_rad(display_rotation_degrees.y)),
                             static_cast<float>(eng::deg_to_rad(display_rotation_degrees.z)));
  holder->set_rotation(radians);
  for (const eng::MeshInstance3D* mesh : instance->find_children_of_type<eng::MeshInstance3D>()) {
    if (!display_meshes.empty() && std::find(display_meshes.begin(), display_meshes.end(),
                                             mesh->get_name()) == display_meshes.end())
      continue;
    if (is_hidden_display_part(*mesh, *instance)) continue;
    auto copy = std::make_unique<eng::MeshInstance3D>(mesh->get_name());
    copy->set_mesh(mesh->get_mesh());
    for (int s = 0; s < mesh->get_surface_override_material_count(); ++s)
      copy->set_surface_override_material(s, mesh->get_surface_override_material(s));
    // The instantiated scene is discarded on return, so each copy needs its full placement
    // relative to that scene's root. Skinned meshes get the identity instead of their node's
    // transform, and the copy is given no skeleton.
    copy->set_transform(mesh->is_skinned() ? eng::Transform3D() : _transform_in(*instance, *mesh));
    holder->add_child(std::move(copy));
  }
  return root;
}

bool Weapon::is_hidden_display_part(const eng::MeshInstance3D& mesh, const eng::Node& root) const {
  if (display_hidden_parts.empty()) return false;
  std::vector<std::string> names;
  // The walk stops short of root, so the name of the scene's own root cannot hide the entire
  // model.
  for (const eng::Node* n = &mesh; n && n != &root; n = n->get_parent())
    names.push_back(n->get_name());
  if (const eng::Ref<eng::Mesh>& resource = mesh.get_mesh()) {
    names.push_back(resource->resource_name);
    for (int s = 0; s < resource->get_surface_count(); ++s)
      if (const eng::Ref<eng::Material> material = mesh.get_active_material(s))
        names.push_back(material->resource_name);
  }
  for (const std::string& name : names) {
    const std::string lower = eng::to_lower(name);
    for (const std::string& pattern : display_hidden_parts)
      if (!pattern.empty() && lower.find(eng::to_lower(pattern)) != std::string::npos) return true;
  }
  return false;
}

eng::Basis Weapon::_basis_from_normal(const eng::Vector3& n) {
  // The cross product of nearly parallel vectors shrinks towards zero and cannot be normalised
  // reliably, so a steep normal uses another guide. n must be of unit length. For n = (0, 0, 1), X
  // is (1, 0, 0) and Z is (0, -1, 0).
  const eng::Vector3 guide = std::abs(n.y) < 0.99f ? eng::VECTOR3_UP : eng::VECTOR3_RIGHT;
  const eng::Vector3 x = glm::normalize(glm::cross(guide, n));
  return eng::Basis(x, n, glm::cross(x, n));
}

eng::AnimationPlayer* Weapon::get_animation_player() const { return _anim.get(); }

// ---- the trigger

void Weapon::_physics_process(double delta) { _update_trigger(delta); }

void Weapon::_update_trigger(double delta) {
  // The timers run before the active check, so a weapon that is put away still cools down while it
  // is ticked.
  _cooldown = std::max(0.0, _cooldown - delta);
  _click_buffer = std::max(0.0, _click_buffer - delta);
  // Disarming here means a button held while input was off does not fire when input returns; it
  // has to be released or pressed again.
  if (!active || !GameInput::is_live()) {
    _armed = false;
    _click_buffer = 0.0;
    return;
  }
  const eng::Input& input = eng::Input::get();
  const bool held = input.is_action_pressed("fire");
  const bool fresh = input.is_action_just_pressed("fire") && !_skip_next_press;
  _skip_next_press = false;
  // A release arms the trigger for later ticks, a fresh press arms it at once. A button held since
  // hold_fire does neither.
  if (!held || fresh) _armed = true;
  if (fresh) _click_buffer = CLICK_BUFFER_TIME;
  if (input.is_action_just_pressed("reload")) reload();
  if (!_armed || is_reloading) return;

  const bool cooled = _cooldown <= COOLDOWN_TOLERANCE;
  // An empty magazine only clicks. A fresh press clicks and then reloads or reports that there is
  // no ammunition. An automatic weapon still held after its last shot clicks once more when that
  // shot's cooldown ends; _dry_pending limits this to a single click.
  if (ammo <= 0) {
    if (fresh) {
      _dry_pending = false;
      dry_fired.emit();
      if (reserve > 0) {
        reload();
      } else {
        out_of_ammo.emit();
      }
    } else if (_dry_pending && held && automatic && cooled) {
      _dry_pending = false;
      dry_fired.emit();
    }
    return;
  }
  // The buffer lets a press made slightly early fire as soon as the cooldown ends: one made 0.1 s
  // before that still counts, one made 0.2 s before has expired. It is cleared on firing so that
  // one press gives one shot.
  if ((_click_buffer > 0.0 || (automatic && held)) && cooled) {
    _click_buffer = 0.0;
    _shoot();
  }
}

// ---- one shot

void Weapon::_shoot() {
  // Does not check ammo, cooldown or reload state; the caller must have done so.
  ammo -= 1;
  _dry_pending = ammo <= 0;
  // Added rather than assigned, so the small remainder let through by the tolerance is carried
  // into the next interval. At 600 shots per minute each shot adds 0.1 s.
  _cooldown += 60.0 / std::max(fire_rate, MIN_FIRE_RATE);
  _play_shot();
  _start_flash();
  auto* player = dynamic_cast<Player*>(_wielder.get());
  if (player != nullptr) {
    // The player only gathers the request, so this shot leaves along the view as it was.
    const float k = get_recoil_scale();
    const float yaw = recoil_yaw_degrees;
    player->add_recoil(recoil_pitch_degrees * k, _rng.randf_range(-yaw, yaw) * k);
  }

  // The list is moved out for the duration of the shot, so a listener that causes another shot
  // while hits are being reported cannot alter the vector being walked. It still holds the
  // previous shot's targets, so it must be cleared.
  std::vector<Struck> struck = std::move(_struck);
  struck.clear();
  eng::PhysicsSpace* space = _space();
  const eng::Transform3D aim = player ? player->get_aim_transform(hit_mask) : _aim();
  // Without a physics space the shot still costs a cartridge, flashes and emits fired, but strikes
  // nothing.
  if (space != nullptr) {
    const eng::Basis b = eng::orthonormalized(aim.basis);
    const eng::Vector3 right = b[0], up = b[1], forward = -b[2];
    // This is the cone's half-angle in radians, narrowed by aiming: 4 degrees with aim_spread 0.5
    // becomes 2 degrees at full aim.
    const float spread = eng::deg_to_rad(std::clamp(spread_degrees, 0.0f, 20.0f)) *
                         eng::lerp(1.0f, std::clamp(aim_spread, 0.0f, 1.0f), get_aim_amount());
    const int count = std::clamp(pellets, 1, MAX_PELLETS);
    eng::RayQuery query{.from = aim.origin, .collision_mask = hit_mask};
    if (const eng::CharacterBody3D* w = _wielder.get()) query.exclude.push_back(w->get_rid());
    for (int i = 0; i < count; ++i) {
      eng::Vector3 d = forward;
      if (spread > 0.0f) {
        float bearing = 0.0f, angle = 0.0f;
        if (count > 1) {
          // One pellet per equal sector, none nearer the centre than a fifth of the spread.
          bearing = (static_cast<float>(i) + _rng.randf()) / static_cast<float>(count) *
                    static_cast<float>(eng::TAU);
          // The square root spreads pellets evenly over the cone's area; a plain uniform draw
          // would crowd them at the centre. The lower bound 0.04 has the root 0.2, which is the
          // fifth mentioned above. With 8 pellets, pellet 2 falls between 90 and 135 degrees.
          angle = spread * std::sqrt(_rng.randf_range(0.04f, 1.0f));
        } else {
          bearing = _rng.randf() * static_cast<float>(eng::TAU);
          angle = spread * std::sqrt(_rng.randf());
        }
        // The tangent is the sideways offset at unit distance ahead, so the normalised direction
        // leans from forward by exactly the drawn angle. This relies on the three axes being
        // orthonormal.
        const float t = std::tan(angle);
        d = glm::normalize(std::cos(bearing) * t * right + std::sin(bearing) * t * up + forward);
      }
      _cast_pellet(*space, query, d, struck);
    }
  }
  // Reports wait until all pellets have landed, so a target hit by several gets one report with
  // the summed damage.
  for (const Struck& s : struck) hit_confirmed.emit(s.killed, s.headshot, s.damage, s.point);
  _struck = std::move(struck);
  fired.emit();
}

eng::Transform3D Weapon::_aim() const {
  if (const eng::Camera3D* c = camera.get(); c != nullptr && c->is_inside_tree())
    return c->get_global_transform();
  return {};
}

eng::PhysicsSpace* Weapon::_space() const {
  if (const eng::Camera3D* c = camera.get(); c != nullptr && c->is_inside_tree())
    return eng::get_physics_space(c);
  return is_inside_tree() ? eng::get_physics_space(this) : nullptr;
}

float Weapon::_falloff(float distance) const {
  // Equal or reversed limits switch falloff off, which also avoids dividing by zero. With start
  // 10, end 30 and minimum 0.4, a hit at 20 metres keeps 0.7 of the damage.
  if (falloff_end <= falloff_start) return 1.0f;
  const float t =
      std::clamp((distance - falloff_start) / (falloff_end - falloff_start), 0.0f, 1.0f);
  return eng::lerp(1.0f, std::clamp(falloff_min, 0.0f, 1.0f), t);
}

void Weapon::_cast_pellet(eng::PhysicsSpace& space, eng::RayQuery& query,
                          const eng::Vector3& direction, std::vector<Struck>& struck) {
  const eng::Vector3 origin = query.from;
  // Only the end point changes from pellet to pellet; the start, mask and exclusions set up by
  // _shoot are reused.
  query.to = origin + direction * max_distance;
  const std::optional<eng::RayHit> hit = space.intersect_ray(query);
  if (!hit) return;
  eng::Vector3 n = hit->normal;
  // The normal is turned to face the shooter, so effects are lifted off the side that was struck
  // and not into the surface.
  if (glm::dot(n, direction) > 0.0f) n = -n;

  if (auto* target = dynamic_cast<HitTarget*>(hit->collider)) {
    const float distance = glm::length(hit->position - origin);
    const HitReport report =
        target->take_hit(damage * _falloff(distance), hit->shape, hit->position, direction);
    // An ignored hit adds nothing to the shot's report, yet still shows the impact effect below.
    if (report.result != HitResult::IGNORED) {
      auto it = std::find_if(struck.begin(), struck.end(),
                             [&](const Struck& s) { return s.target == target; });
      if (it == struck.end()) {
        struck.push_back({.target = target, .point = hit->position});
        // push_back may reallocate and invalidate the iterator, so it is taken again. The point is
        // set only here and stays that of the first counted pellet, while headshot and killed,
        // once true, remain so.
        it = struck.end() - 1;
      }
      it->damage += report.damage;
      it->headshot = it->headshot || report.zone == Zone::HEAD;
      it->killed = it->killed || report.result == HitResult::KILLED;
    }
    if (impact_scene) {
      _spawn_effect(*impact_scene, nullptr,
                    eng::Transform3D(_basis_from_normal(n), hit->position + n * EFFECT_LIFT));
    }
    return;
  }
  _hit_world(*hit, n);
}

void Weapon::_hit_world(const eng::RayHit& hit, const eng::Vector3& n) {
  // The random turn is about the normal itself and is applied after the alignment, so repeated
  // marks differ while their Y axis still points out of the surface.
  const eng::Basis basis =
      eng::basis_from_axis_angle(n, _rng.randf() * static_cast<float>(eng::TAU)) *
      _basis_from_normal(n);
  if (bullet_hole_scene) {
    // The hole belongs to the arena of the struck surface: it is shown and goes with it.
    eng::Node* parent = hit.collider ? hit.collider->find_parent_of_type<Arena>() : nullptr;
    eng::Node* hole =
        _spawn_effect(*bullet_hole_scene, parent, eng::Transform3D(basis, hit.position));
    if (hole != nullptr) {
      if (auto* decal = dynamic_cast<eng::Decal*>(hole))
        decal->size *= _rng.randf_range(0.8f, 1.25f);
      _holes.emplace_back(hole);
      // A loop, because the limit may have been lowered since the last hole. A hole already gone
      // with its arena leaves an empty weak reference that keeps its place in the queue until it
      // is popped. With a limit of 0 each new hole is queued for deletion at once.
      while (static_cast<int>(_holes.size()) > std::max(max_bullet_holes, 0)) {
        if (eng::Node* oldest = _holes.front().get()) oldest->queue_free();
        _holes.pop_front();
      }
    }
  }
  if (impact_scene) {
    _spawn_effect(*impact_scene, nullptr, eng::Transform3D(basis, hit.position + n * EFFECT_LIFT));
  }
}

eng::Node* Weapon::_spawn_effect(const eng::PackedScene& scene, eng::Node* parent,
                                 const eng::Transform3D& at) const {
  eng::SceneTree* tree = get_tree();
  if (tree == nullptr) return nullptr;
  if (parent == nullptr) parent = tree->get_current_scene();
  if (parent == nullptr) parent = tree->get_root();
  std::unique_ptr<eng::Node> node = scene.instantiate();
  if (!node) return nullptr;
  if (auto* spatial = dynamic_cast<eng::Node3D*>(node.get())) {
    const auto* parent_3d = dynamic_cast<const eng::Node3D*>(parent);
    // The transform is given in world space but set relative to the parent, so the parent's own
    // transform is divided out. A parent without a 3D transform needs no conversion.
    spatial->set_transform(parent_3d ? parent_3d->get_global_transform().affine_inverse() * at
                                     : at);
  }
  return parent->add_child(std::move(node));
}

// ---- presentation

void Weapon::_process(double delta) { _update_presentation(delta); }

void Weapon::_update_presentation(double delta) {
  // The weight follows the slots' aim blend every frame, so the arms draw in along with the
  // sights.
  if (ArmsIK* ik = _ik.get()) ik->aim_weight = get_aim_amount();
  if (const eng::AnimationPlayer* player = _anim.get(); player && player->is_playing()) _run_cues();
  _update_flash(delta);
}

void Weapon::_play_shot() {
  eng::AnimationPlayer* player = _anim.get();
  if (player == nullptr || shot_animation.empty()) return;
  // In rapid fire the shot clip is often still running, so it is rewound to show each kick. From
  // any other clip it starts without cross-fade, since a blend would soften the kick.
  if (player->get_current_animation() == shot_animation) {
    player->seek(0.0, /*update=*/true);
  } else {
    player->play(shot_animation, 0.0);
  }
}

bool Weapon::_begin_reload(bool empty) {
  eng::AnimationPlayer* player = _anim.get();
  const std::string& clip = empty ? reload_empty_animation : reload_animation;
  if (player == nullptr || clip.empty() || !player->has_animation(clip)) return false;
  player->play(clip, blend_time);
  _cues = empty ? &reload_empty_cues : &reload_cues;
  _cue_animation = clip;
  // Starting below zero lets a cue placed at time 0 pass the strict comparison in _run_cues.
  _cue_last = -1.0;
  return true;
}

void Weapon::_cancel_reload_animation() {
  eng::AnimationPlayer* player = _anim.get();
  if (player != nullptr && !idle_animation.empty()) player->play(idle_animation, blend_time);
}

void Weapon::_on_animation_finished(const std::string& name) {
  // A clip that ends after its reload was cancelled completes nothing.
  if (is_reloading && !name.empty() &&
      (name == reload_animation || name == reload_empty_animation)) {
    // A slow last frame may have passed a cue on its way to the end.
    if (name == _cue_animation) _run_cues();
    // Checked again because a listener of the last cue may have cancelled the reload.
    if (is_reloading) _finish_reload();
  }
  eng::AnimationPlayer* player = _anim.get();
  if (player != nullptr && !idle_animation.empty() && name != idle_animation)
    player->play(idle_animation, blend_time);
}

void Weapon::_run_cues() {
  const ReloadCues* cues = _cues;
  if (cues == nullptr || !is_reloading) return;
  const eng::AnimationPlayer* player = _anim.get();
  if (player == nullptr || player->get_assigned_animation() != _cue_animation) return;
  const double position = player->get_current_animation_position();
  for (const auto& [time, step] : *cues) {
    if (_cues != cues) return;  // a listener cancelled the reload
    // The window excludes the previous position and includes the current one, so a cue fires once
    // whatever the frame rate. For a cue at 1.15, a frame going from 1.14 to 1.16 emits it and the
    // next, starting at 1.16, does not.
    if (time > _cue_last && time <= position) _reload_step(step);
  }
  _cue_last = position;
}

void Weapon::_start_flash() {
  _flash_time = flash_duration;
  const eng::Camera3D* c = camera.get();
  if (eng::Node3D* flash = _flash.get(); flash != nullptr && c != nullptr && c->is_inside_tree()) {
    // The flash is aligned with the camera, then given a random roll and size so that successive
    // shots look different.
    const eng::Basis view = eng::orthonormalized(c->get_global_basis());
    const float roll = _rng.randf() * static_cast<float>(eng::TAU);
    const float size = flash_size * _rng.randf_range(0.8f, 1.25f);
    flash->set_global_basis(view * eng::basis_from_axis_angle(eng::VECTOR3_BACK, roll) * size);
  }
  _place_light();
}

void Weapon::_place_light() {
  eng::Light3D* light = _light.get();
  if (light == nullptr) return;
  // The light must be back at rest first: the ray below ends at its current position, which may be
  // where the previous shot left it.
  light->set_position(_light_rest);
  const eng::Camera3D* c = camera.get();
  eng::PhysicsSpace* space = _space();
  if (c == nullptr || !c->is_inside_tree() || space == nullptr || !light->is_inside_tree()) return;
  const eng::Vector3 eye = c->get_global_position();
  eng::RayQuery query{.from = eye, .to = light->get_global_position(), .collision_mask = hit_mask};
  if (const eng::CharacterBody3D* w = _wielder.get()) query.exclude.push_back(w->get_rid());
  // An obstacle between eye and muzzle would leave the light on its far side, so the light is
  // pulled back towards the eye. With the light 1 metre away and a wall at 0.6, it ends up at 0.5.
  if (const std::optional<eng::RayHit> hit = space->intersect_ray(query)) {
    light->set_global_position(hit->position +
                               eng::safe_normalized(eye - hit->position) * LIGHT_STANDOFF);
  }
}

void Weapon::_update_flash(double delta) {
  // Visibility is decided before the timer is reduced, so a flash shorter than one frame is still
  // drawn once. With 0.05 s left and a 0.1 s frame, it shows now and is off in the next. The light
  // fades linearly with the time left.
  const bool on = _flash_time > 0.0f;
  if (eng::Node3D* flash = _flash.get()) flash->set_visible(on);
  if (eng::Light3D* light = _light.get()) {
    light->set_visible(on);
    light->light_energy = flash_duration > 0.0f
                              ? flash_light_energy * std::max(_flash_time, 0.0f) / flash_duration
                              : 0.0f;
  }
  _flash_time = std::max(0.0f, _flash_time - static_cast<float>(delta));
}

eng::AnimationPlayer* Weapon::_loop_idle() {
  eng::Node3D* model = arms.get();
  auto* player = model ? model->find_child_of_type<eng::AnimationPlayer>() : nullptr;
  if (player == nullptr) return nullptr;
  // Sets _anim without connecting animation_finished, unlike _setup_view, so clips played on this
  // player do not complete a reload through that signal here.
  _anim = player;
  if (player->has_animation("Rig|AK_Idle")) idle_animation = "Rig|AK_Idle";
  if (player->has_animation(idle_animation)) {
    player->get_animation(idle_animation)->set_loop_mode(eng::Animation::LoopMode::LINEAR);
    player->play(idle_animation);
  }
  return player;
}

void Weapon::_hide_meshes(eng::Node* root, const std::vector<std::string>& names) {
  if (root == nullptr) return;
  for (eng::MeshInstance3D* mesh : root->find_children_of_type<eng::MeshInstance3D>(true)) {
    if (std::find(names.begin(), names.end(), mesh->get_name()) != names.end()) mesh->hide();
  }
}

// Zeroing the timer matters as much as hiding the nodes: with time left, the next _update_flash
// would show them again.
void Weapon::_put_out_flash() {
  _flash_time = 0.0f;
  if (eng::Node3D* flash = _flash.get()) flash->set_visible(false);
  if (eng::Light3D* light = _light.get()) light->set_visible(false);
}
