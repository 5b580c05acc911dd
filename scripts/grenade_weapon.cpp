/*
 * Runs a hand grenade's throw from button press to blast and poses the first-person hands to
 * match. Each frame _advance moves the phase machine on, then _apply_pose derives the holder,
 * view, left hand and fingers from the same state. Two clocks drive this: _t restarts with each
 * phase, while _seq runs on from the press and times the pin and the left hand. _release spends a
 * grenade from the reserve and launches a separate Grenade node; explode_at is the entry point for
 * the blast's effect, shake and damage. _setup_view must have recorded the rest transforms before
 * a pose is applied.
 */
#include "scripts/grenade_weapon.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/input.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/arms_ik.h"
#include "scripts/audio/game_audio.h"
#include "scripts/game_input.h"
#include "scripts/grenade_model.h"
#include "scripts/hit_report.h"
#include "scripts/player.h"
#include "scripts/viewmodel.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::Basis;
using eng::Quaternion;
using eng::Transform3D;
using eng::Vector3;
using Phase = GrenadeThrowState::Phase;

constexpr float MIN_HAND_DEPTH = 0.25f;  // metres before the eye the throw starts at least
constexpr float SAFE_BACKOFF = 0.05f;    // share of the eye-to-hand way kept off a wall
constexpr float BODY_BOTTOM = 0.45f;     // metres above the feet: the body's segment
constexpr float BODY_TOP = 1.55f;
constexpr float BODY_ALLOWANCE = 0.45f;  // the body's thickness round that segment
constexpr float CHEST = 1.3f;            // metres above the feet: the hit marks' point
constexpr float BLAST_LIFT = 0.12f;      // the exposure rays start this far above the blast
constexpr std::array<float, 3> EXPOSURE_HEIGHTS{0.4f, 1.2f, 1.9f};
constexpr float TREMOR = 0.0018f;           // metres of the cocked arm's shake
constexpr float LEFT_AWAY_TURN = 0.6f;      // radians the left hand turns as it leaves
constexpr float HOOK_FINGER_START = 20.0f;  // degrees of the hooking finger before it bends

Quaternion euler_degrees(const Vector3& d) { return eng::quat_from_euler(glm::radians(d)); }

// Both bases are orthonormalized because a quaternion holds rotation only; any scale in a or b is
// therefore lost in the result.
Transform3D interpolate(const Transform3D& a, const Transform3D& b, float w) {
  const Quaternion qa = eng::quat_from_basis(eng::orthonormalized(a.basis));
  const Quaternion qb = eng::quat_from_basis(eng::orthonormalized(b.basis));
  return {eng::basis_from_quat(eng::slerp(qa, qb, w)), glm::mix(a.origin, b.origin, w)};
}

bool is_any(Phase p, std::initializer_list<Phase> of) {
  return std::find(of.begin(), of.end(), p) != of.end();
}

}  // namespace

GrenadeWeapon::GrenadeWeapon(std::string name) : Weapon(std::move(name)) {
  weapon_name = "Граната";
  weapon_class = "Граната";
  // Grenades are counted in the reserve alone; ammo is held at 0 by _ready and restock.
  magazine_size = 0;
  automatic = false;
  reserve_start = 3;
  reserve_max = 5;
  ammo_pack_amount = 1;
}

GrenadeWeapon::~GrenadeWeapon() = default;

// ---- start-up

void GrenadeWeapon::_ready() {
  ammo = 0;
  reserve = reserve_start;
  _find_wielder();
  _setup_view();
  _apply_pose();
}

void GrenadeWeapon::_setup_view() {
  eng::Node3D* model_root = arms.get();
  _hide_meshes(model_root, hidden_arm_meshes);
  if (model_root != nullptr) {
    if (auto* player = model_root->find_child_of_type<eng::AnimationPlayer>()) {
      if (!idle_animation.empty() && player->has_animation(idle_animation)) {
        player->get_animation(idle_animation)->set_loop_mode(eng::Animation::LoopMode::LINEAR);
        player->play(idle_animation);
      }
    }
    if (auto* skeleton = model_root->find_child_of_type<eng::Skeleton3D>()) {
      auto ik = std::make_unique<ArmsIK>("ArmsIK");
      ik->right_target = right_hand;
      ik->right_pole = right_pole;
      ik->left_pole = left_pole;
      ik->hide_left_arm = true;
      _ik = _add_arms_ik(*skeleton, std::move(ik));
    }
  }
  if (eng::Node3D* h = holder.get()) {
    std::unique_ptr<eng::Node3D> model = GrenadeModel::build();
    // The scale stays in the model's own transform, so _model_transform carries it into the hook
    // and pull positions.
    model->set_scale(Vector3(std::clamp(hand_model_scale, 0.5f, 2.0f)));
    eng::Node3D* placed = h->add_child(std::move(model));
    _model = placed;
    _pin = placed->get_node_as<eng::Node3D>("Pin");
    _ring = placed->get_node_as<eng::Node3D>("Ring");
    if (eng::Node3D* v = view.get())
      if (auto* viewmodel = dynamic_cast<Viewmodel*>(v->get_parent()))
        viewmodel->prepare_meshes(placed);
    // Poses are always composed from these recorded rests, never from the current transform, so
    // offsets cannot pile up from frame to frame.
    _holder_rest = h->get_transform();
  }
  if (const eng::Node3D* v = view.get()) _view_rest = v->get_transform();
  if (const eng::Node3D* l = left_hand.get()) _left_start = l->get_transform();
}

// ---- the slots' interface

void GrenadeWeapon::set_active(bool value) {
  Weapon::set_active(value);
  // Putting the weapon away before the release takes the throw back and costs no grenade. After
  // the release the phases simply run on, since the grenade has already been spent.
  if (!value && !_released &&
      is_any(_phase, {Phase::PULL, Phase::WINDUP, Phase::COCKED, Phase::SWING}))
    _cancel_throw();
}

void GrenadeWeapon::hold_fire() {
  Weapon::hold_fire();
  // With _armed cleared, both buttons must be seen up in IDLE before a throw can start, so a
  // button held through a weapon switch does not throw.
  _armed = false;
}

void GrenadeWeapon::restock() {
  Weapon::restock();
  ammo = 0;
  // Also leaves HIDDEN or EMPTY at once, with a whole grenade back in hand.
  _cancel_throw();
}

bool GrenadeWeapon::can_holster() const {
  // Holstering is refused from the pull up to the release. In SWING it is refused at 0.05 s and
  // allowed once the release at 0.075 s has happened.
  return _released || is_any(_phase, {Phase::IDLE, Phase::HIDDEN, Phase::DRAW, Phase::EMPTY});
}

bool GrenadeWeapon::is_out_of_view() const {
  return _phase == Phase::HIDDEN || _phase == Phase::EMPTY;
}

void GrenadeWeapon::set_skin(eng::Ref<const WeaponSkin> value) { skin = std::move(value); }

void GrenadeWeapon::apply_skin(eng::Node*, const WeaponSkin*) const {}

std::unique_ptr<eng::Node3D> GrenadeWeapon::create_display_model() const {
  auto root = std::make_unique<eng::Node3D>("Grenade");
  std::unique_ptr<eng::Node3D> model = GrenadeModel::build();
  model->set_basis(eng::basis_from_euler(glm::radians(Vector3(0.0f, -50.0f, 10.0f))));
  root->add_child(std::move(model));
  return root;
}

std::optional<GrenadeThrowState> GrenadeWeapon::get_throw_state() const {
  return GrenadeThrowState{
      .phase = _phase, .t = static_cast<float>(_t), .long_throw = _long, .released = _released};
}

// ---- the phase machine

void GrenadeWeapon::_physics_process(double) {}

void GrenadeWeapon::_process(double delta) {
  // The pose reads the phase and both clocks, so advancing first keeps the picture in step with
  // the state of this frame.
  _advance(delta);
  _apply_pose();
}

void GrenadeWeapon::_advance(double delta) {
  const bool live = GameInput::is_live();
  // A negative _seq means no throw is under way. This clock ignores phase changes, so the left
  // hand finishes its move even while the arm waits in COCKED. _pin_out makes the signal fire once
  // per throw.
  if (_seq >= 0.0) {
    _seq += delta;
    if (_seq >= PIN_OUT_AT && !_pin_out) {
      _pin_out = true;
      pin_pulled.emit();
    }
  }
  _t += delta;
  const eng::Input& input = eng::Input::get();
  switch (_phase) {
    case Phase::IDLE:
      // Arming needs a frame with the weapon active, input live and both buttons up.
      if (!live || !active) {
        _armed = false;
      } else if (!input.is_action_pressed("fire") && !input.is_action_pressed("aim")) {
        _armed = true;
      } else if (_armed && reserve > 0) {
        // _armed stays set through a normal throw, so the just-pressed test is what keeps a button
        // still held afterwards from starting the next one. If both buttons go down in the same
        // frame, the long throw wins.
        if (input.is_action_just_pressed("fire")) {
          _start(/*long_throw=*/true);
        } else if (input.is_action_just_pressed("aim")) {
          _start(/*long_throw=*/false);
        }
      }
      break;
    case Phase::PULL:
      if (_t >= PULL_TIME) _enter(Phase::WINDUP);
      break;
    case Phase::WINDUP:
      // Letting go early does not cancel anything: the pull and the wind-up still play out, so the
      // grenade leaves the hand no sooner than 0.34 + 0.3 + 0.075 = 0.715 s after the press.
      if (_t >= WINDUP_TIME) _enter(_button_held() ? Phase::COCKED : Phase::SWING);
      break;
    case Phase::COCKED:
      // _button_held is also false when input is not live, so losing live input lets a cocked
      // throw go.
      if (!_button_held()) _enter(Phase::SWING);
      break;
    case Phase::SWING:
      // The release is tested before the phase's end, so one long frame that passes both 0.075 s
      // and 0.4 s still throws the grenade before hiding the hand.
      if (!_released && _t >= RELEASE_AT) _release();
      if (_t >= SWING_TIME) _enter(Phase::HIDDEN);
      break;
    case Phase::HIDDEN:
      if (_t >= HIDE_TIME) {
        // _out_at_release remembers that the last grenade was thrown. A grenade picked up while
        // the hand is hidden therefore does not stop the switch back to a gun.
        if (_out_at_release || reserve <= 0) {
          _enter(Phase::EMPTY);
          _return_to_gun();
        } else {
          _reset_grenade();
          _enter(Phase::DRAW);
        }
      }
      break;
    case Phase::DRAW:
      if (_t >= DRAW_TIME) _enter(Phase::IDLE);
      break;
    case Phase::EMPTY:
      // While still active, the switch is asked for again every frame until it takes effect. Once
      // inactive, a refilled reserve puts a new grenade in hand without the DRAW motion.
      if (active) {
        _return_to_gun();
      } else if (reserve > 0) {
        _reset_grenade();
        _enter(Phase::IDLE);
      }
      break;
  }
}

void GrenadeWeapon::_enter(Phase phase) {
  _phase = phase;
  // Time beyond the end of the last phase is dropped, not carried over.
  _t = 0.0;
}

bool GrenadeWeapon::_button_held() const {
  return GameInput::is_live() && eng::Input::get().is_action_pressed(_long ? "fire" : "aim");
}

void GrenadeWeapon::_start(bool long_throw) {
  _long = long_throw;
  _seq = 0.0;
  // Clears what the last throw left behind; a stale _released would hide the model and skip the
  // new release.
  _pin_out = _hooked = _released = _out_at_release = false;
  _enter(Phase::PULL);
}

void GrenadeWeapon::_release() {
  // Set first, so the release cannot run twice in one swing and the model in hand is hidden by
  // this frame's pose. The reserve is updated before any signal goes out, so listeners read the
  // new count.
  _released = true;
  if (!infinite_reserve) reserve = std::max(reserve - 1, 0);
  _out_at_release = reserve <= 0;
  reserve_changed.emit(reserve);
  _throw_grenade();
  thrown.emit(_long);
}

void GrenadeWeapon::_reset_grenade() {
  // Sends the left hand back to its start and ends the pin's clock. The pin and ring need their
  // rest transforms again because _update_left moved them along with the hand.
  _seq = -1.0;
  _pin_out = _hooked = _released = _out_at_release = false;
  if (eng::Node3D* pin = _pin.get()) pin->set_transform(GrenadeModel::pin_rest());
  if (eng::Node3D* ring = _ring.get()) ring->set_transform(GrenadeModel::ring_rest());
}

void GrenadeWeapon::_cancel_throw() {
  _reset_grenade();
  _enter(Phase::IDLE);
  _armed = false;
}

void GrenadeWeapon::_return_to_gun() {
  auto* slots = dynamic_cast<WeaponSlots*>(get_parent());
  if (slots == nullptr) return;
  const auto& list = slots->weapons;
  const auto mine = std::find(list.begin(), list.end(), static_cast<SlotWeapon*>(this));
  // Acts only while this weapon is the selected slot, so it does not override a choice already
  // made.
  if (mine == list.end() || slots->selected != static_cast<int>(mine - list.begin())) return;
  slots->swap_hidden(slots->get_last_gun(), gun_raise_time);
}

// ---- the launch

eng::CharacterBody3D* GrenadeWeapon::_player() const {
  return dynamic_cast<eng::CharacterBody3D*>(get_owner());
}

eng::PhysicsSpace* GrenadeWeapon::_space() const {
  // The camera's space is preferred; without a camera in the tree the weapon's own is used, and
  // outside the tree there is none.
  if (const eng::Camera3D* c = camera.get(); c != nullptr && c->is_inside_tree())
    return eng::get_physics_space(c);
  return is_inside_tree() ? eng::get_physics_space(this) : nullptr;
}

Vector3 GrenadeWeapon::_hand_point() const {
  const eng::Camera3D* c = camera.get();
  const eng::Node3D* model = _model.get();
  if (c == nullptr) return model ? model->get_global_position() : Vector3(0.0f);
  const Transform3D cam(eng::orthonormalized(c->get_global_basis()), c->get_global_position());
  if (model == nullptr) return cam.origin;
  const Vector3 p = cam.affine_inverse().xform(model->get_global_position());
  float hands_fov = c->fov;
  if (const eng::Node3D* v = view.get())
    if (const auto* viewmodel = dynamic_cast<const Viewmodel*>(v->get_parent()))
      hands_fov = viewmodel->viewmodel_fov;
  // The hands may be drawn with another field of view than the world, so the model's own position
  // would not match where it appears on screen. With the camera at 90° and the hands at 60°, k = 1
  // / 0.577 = 1.73.
  const float k =
      std::tan(eng::deg_to_rad(c->fov) / 2.0f) / std::tan(eng::deg_to_rad(hands_fov) / 2.0f);
  // Pushing the point out to the least depth scales x and y as well, which keeps it at the same
  // place on screen. For p = (0.1, -0.1, -0.2) and k = 1.73 the depth becomes 0.25, the factor
  // 1.73 * 0.25 / 0.2 = 2.17, and the result (0.217, -0.217, -0.25). The 0.01 floor avoids
  // dividing by zero for a model at or behind the eye.
  const float depth = std::max(-p.z, MIN_HAND_DEPTH);
  const Vector3 seen =
      Vector3(p.x, p.y, 0.0f) * (k * depth / std::max(-p.z, 0.01f)) + Vector3(0.0f, 0.0f, -depth);
  return cam.xform(seen);
}

Vector3 GrenadeWeapon::_clear_point(const Vector3& from, const Vector3& to) const {
  eng::PhysicsSpace* space = _space();
  if (space == nullptr) return to;
  eng::ShapeQuery query;
  query.shape = std::make_shared<eng::SphereShape3D>(Grenade::RADIUS);
  query.transform = Transform3D(from);
  // Sweeps a sphere of the grenade's size from the eye to the hand, because the hand may reach
  // through a wall the player stands against. The player's own body is excluded so that it cannot
  // stop the sweep.
  query.motion = to - from;
  query.collision_mask = Grenade::COLLISION_MASK;
  if (const eng::CharacterBody3D* p = _player()) query.exclude.push_back(p->get_rid());
  const float safe = space->cast_motion(query).safe;
  if (safe >= 1.0f) return to;
  // The backoff is a share of the whole way: a safe fraction of 0.6 starts the throw at 0.55 of
  // it, and anything below 0.05 starts it at the eye.
  return from + (to - from) * std::max(safe - SAFE_BACKOFF, 0.0f);
}

Vector3 GrenadeWeapon::_launch_velocity(bool long_throw) const {
  const eng::Camera3D* c = camera.get();
  const Basis cam = c ? eng::orthonormalized(c->get_global_basis()) : Basis(1.0f);
  const float loft =
      eng::deg_to_rad(std::clamp(long_throw ? long_loft_degrees : short_loft_degrees, 0.0f, 45.0f));
  // Forward is -z, and the loft is a tilt in the camera's frame, added to wherever the player
  // looks.
  const Vector3 direction = glm::normalize(cam * Vector3(0.0f, std::sin(loft), -std::cos(loft)));
  Vector3 velocity = direction * (long_throw ? long_speed : short_speed);
  if (const eng::CharacterBody3D* p = _player())
    velocity += p->velocity * std::clamp(inherit_velocity, 0.0f, 1.0f);
  const float speed = glm::length(velocity);
  // The cap comes after the player's velocity is added and scales the whole vector, so the
  // direction is kept. A limit of 0 or less turns it off.
  if (max_launch_speed > 0.0f && speed > max_launch_speed) velocity *= max_launch_speed / speed;
  return velocity;
}

void GrenadeWeapon::_throw_grenade() {
  const eng::Camera3D* c = camera.get();
  // Without a camera both ends of the sweep are the hand point, so it covers no distance.
  const Vector3 eye = c ? c->get_global_position() : _hand_point();
  const Vector3 start = _clear_point(eye, _hand_point());
  const Vector3 velocity = _launch_velocity(_long);
  eng::SceneTree* tree = get_tree();
  eng::Node* root = tree ? tree->get_current_scene() : nullptr;
  if (root == nullptr && tree != nullptr) root = tree->get_root();
  // The grenade goes under the scene, not under the weapon, so it does not move with the hands.
  // Its fields are filled in before it enters the tree, and launch follows once it is inside.
  if (root != nullptr) {
    auto g = std::make_unique<Grenade>("Grenade");
    g->thrower = this;
    g->velocity = velocity;
    g->fuse = fuse_time;
    g->gravity = grenade_gravity;
    g->collision_mask = grenade_collision_mask;
    if (eng::CharacterBody3D* p = _player()) g->exclude.push_back(p);
    Grenade* flying = root->add_child(std::move(g));
    const eng::Node3D* model = _model.get();
    flying->launch(start, model ? eng::orthonormalized(model->get_global_basis()) : Basis(1.0f));
  }
  // Emitted even when there was no root to hold a grenade.
  launched.emit(start, velocity, _long);
}

// ---- the blast

void GrenadeWeapon::explode_at(const Vector3& at) {
  eng::SceneTree* tree = get_tree();
  if (explosion_scene && tree != nullptr) {
    eng::Node* root = tree->get_current_scene() ? tree->get_current_scene() : tree->get_root();
    if (std::unique_ptr<eng::Node> effect = explosion_scene->instantiate()) {
      if (auto* spatial = dynamic_cast<eng::Node3D*>(effect.get())) {
        // Top level makes the local transform a world one, so the effect can be placed before it
        // has a parent.
        spatial->set_as_top_level(true);
        spatial->set_transform(Transform3D(at));
      }
      _explosions.emplace_back(root->add_child(std::move(effect)));
      // The queue counts effects in the order they were added, including ones already gone, whose
      // entries come back null and are just dropped. At least one effect is always kept.
      while (static_cast<int>(_explosions.size()) > std::clamp(max_explosions, 1, 16)) {
        if (eng::Node* oldest = _explosions.front().get()) oldest->queue_free();
        _explosions.pop_front();
      }
    }
  }
  GameAudio::play_world("explosion", at, 0.0f, 16.0f, 220.0f);
  _shake(at);
  const int hits = deal_damage ? _damage_enemies(at) : 0;
  exploded.emit(at, hits);
}

void GrenadeWeapon::_shake(const Vector3& at) {
  auto* player = dynamic_cast<Player*>(_player());
  const eng::Camera3D* c = camera.get();
  if (player == nullptr || c == nullptr || !c->is_inside_tree()) return;
  const float d = glm::distance(c->get_global_position(), at);
  // Written as a negated comparison so that a NaN radius also gives no shake.
  if (!(shake_radius > 0.0f) || d >= shake_radius) return;
  // The shake falls with the square of the closeness: at half the radius k = 0.5, giving 1.4 *
  // 0.25 = 0.35 and 1.35. The first value reaches its cap of 1 at k of about 0.85.
  const float k = 1.0f - d / shake_radius;
  player->add_shake(std::min(1.4f * k * k, 1.0f), 1.0f + 1.4f * k * k);
}

float GrenadeWeapon::body_distance(const Vector3& at, const Vector3& feet, Vector3* closest) {
  // Treats the body as an upright capsule: a segment 0.45 to 1.55 m above the feet with a 0.45 m
  // radius, so 0 to 2 m in all. A blast level with the feet and 3 m away is 3.03 m from the
  // segment, which gives 2.58 m. The closest point lies on that axis, not on the capsule's
  // surface.
  const Vector3 c = eng::closest_point_on_segment(at, feet + Vector3(0.0f, BODY_BOTTOM, 0.0f),
                                                  feet + Vector3(0.0f, BODY_TOP, 0.0f));
  if (closest != nullptr) *closest = c;
  return std::max(glm::distance(at, c) - BODY_ALLOWANCE, 0.0f);
}

float GrenadeWeapon::_exposure(const eng::PhysicsSpace& space, const Vector3& at,
                               const Vector3& feet, std::uint32_t mask) {
  // Lifted so that a blast lying on the ground does not start its rays in the floor.
  const Vector3 from = at + Vector3(0.0f, BLAST_LIFT, 0.0f);
  int open = 0;
  for (const float height : EXPOSURE_HEIGHTS)
    if (!space.intersect_ray(
            {.from = from, .to = feet + Vector3(0.0f, height, 0.0f), .collision_mask = mask}))
      ++open;
  if (open == 0) return 0.0f;
  // One open ray already gives 0.6, two give 0.8 and all three 1.0.
  return 0.6f + 0.4f * static_cast<float>(open - 1) / 2.0f;
}

float GrenadeWeapon::blast_damage(float distance, float exposure) const {
  if (distance > blast_radius || exposure <= 0.0f) return 0.0f;
  // Full damage up to the inner radius, then a straight fall to min_damage at blast_radius;
  // halfway between them it is the mean of the two. The 0.01 floor covers radii that are equal or
  // swapped.
  const float t = std::clamp(
      (distance - full_damage_radius) / std::max(blast_radius - full_damage_radius, 0.01f), 0.0f,
      1.0f);
  return (max_damage + (min_damage - max_damage) * t) * exposure;
}

int GrenadeWeapon::_damage_enemies(const Vector3& at) {
  eng::SceneTree* tree = get_tree();
  const eng::PhysicsSpace* space = _space();
  if (tree == nullptr || space == nullptr) return 0;
  // A kill may free or spawn enemies: the group as it stood, each member held weakly.
  std::vector<eng::Weak<eng::Node>> members;
  for (eng::Node* node : tree->get_nodes_in_group("enemies")) members.emplace_back(node);
  int hits = 0;
  for (const eng::Weak<eng::Node>& member : members) {
    // A member freed by an earlier hit comes back null, and the casts then give null too, so it is
    // skipped like a node of the wrong type.
    auto* enemy = dynamic_cast<eng::Node3D*>(member.get());
    auto* target = dynamic_cast<HitTarget*>(member.get());
    if (enemy == nullptr || target == nullptr || target->is_dead || !enemy->is_inside_tree())
      continue;
    const Vector3 feet = enemy->get_global_position();
    Vector3 closest;
    const float distance = body_distance(at, feet, &closest);
    // The cheap distance test comes first, so the three rays are cast only for enemies in reach.
    if (distance > blast_radius) continue;
    const float exposure = _exposure(*space, at, feet, cover_mask);
    if (exposure <= 0.0f) continue;
    const Vector3 chest = feet + Vector3(0.0f, CHEST, 0.0f);
    const HitReport report = target->take_hit(blast_damage(distance, exposure), -1, closest,
                                              eng::safe_normalized(chest - at));
    if (report.result == HitResult::IGNORED) continue;
    ++hits;
    // Uses only the report and the chest point computed beforehand, because the hit may have freed
    // the enemy.
    hit_confirmed.emit(report.result == HitResult::KILLED, /*headshot=*/false, report.damage,
                       chest);
  }
  return hits;
}

// ---- the hands' pose

GrenadeWeapon::Pose GrenadeWeapon::_pose(const KeyPose& k) {
  return {k.offset, euler_degrees(k.degrees)};
}

GrenadeWeapon::Pose GrenadeWeapon::_blend(const Pose& a, const Pose& b, float w) {
  return {glm::mix(a.offset, b.offset, w), eng::slerp(a.rotation, b.rotation, w)};
}

GrenadeWeapon::Pose GrenadeWeapon::_arc(const Pose& a, const Pose& m, const Pose& b, float w) {
  const float u = 1.0f - w;
  Pose p;
  // A quadratic Bézier curve: the offset is pulled toward m without reaching it, being a/4 + m/2 +
  // b/4 at w = 0.5. The rotation does pass through m at that moment.
  p.offset = a.offset * (u * u) + m.offset * (2.0f * u * w) + b.offset * (w * w);
  p.rotation = w < 0.5f ? eng::slerp(a.rotation, m.rotation, 2.0f * w)
                        : eng::slerp(m.rotation, b.rotation, 2.0f * w - 1.0f);
  return p;
}

GrenadeWeapon::Pose GrenadeWeapon::_right_offset() const {
  const float t = static_cast<float>(_t);
  const Pose gather = _pose(_long ? POSE_GATHER_LONG : POSE_GATHER_SHORT);
  const Pose cock = _pose(_long ? POSE_COCK_LONG : POSE_COCK_SHORT);
  const Pose release = _pose(_long ? POSE_RELEASE_LONG : POSE_RELEASE_SHORT);
  const Pose follow = _pose(_long ? POSE_FOLLOW_LONG : POSE_FOLLOW_SHORT);
  // Each phase starts from the pose the last one ended in, so the hand does not jump. The results
  // are relative to the holder's rest, which makes the empty pose the grenade at rest.
  switch (_phase) {
    case Phase::IDLE:
    case Phase::DRAW:
      return {};
    case Phase::PULL:
      // The grenade is fully presented after 0.2 s and holds still for the remaining 0.14 s of the
      // pull.
      return _blend(_pose(POSE_REST), _pose(POSE_PRESENT), eng::smoothstep(0.0f, 0.2f, t));
    case Phase::WINDUP:
      return _arc(_pose(POSE_PRESENT), gather, cock, eng::smoothstep(0.0f, WINDUP_TIME, t));
    case Phase::COCKED: {
      Pose p = cock;
      p.offset += Vector3(std::sin(6.0f * t), std::sin(4.3f * t + 1.0f), 0.0f) * TREMOR;
      return p;
    }
    case Phase::SWING:
      // Squaring the fraction makes the hand speed up into the release: halfway, at 0.0375 s, it
      // has covered a quarter of the way. The follow-through below does the reverse and slows to a
      // stop.
      if (t < RELEASE_AT) return _blend(cock, release, (t / RELEASE_AT) * (t / RELEASE_AT));
      {
        const float y = std::clamp((t - RELEASE_AT) / (SWING_TIME - RELEASE_AT), 0.0f, 1.0f);
        return _blend(release, follow, 1.0f - (1.0f - y) * (1.0f - y));
      }
    case Phase::HIDDEN:
    case Phase::EMPTY:
      return follow;
  }
  return {};
}

std::optional<Transform3D> GrenadeWeapon::_view_offset() const {
  const float t = static_cast<float>(_t);
  float k = 0.0f;
  if (_phase == Phase::SWING) {
    // k is 0 in place and 1 fully hidden. The swing ends at 1, the hidden phases hold it and DRAW
    // starts from it, so the view moves without a break. In DRAW most of the rise comes early: at
    // 0.25 s k is already 0.125.
    const float d = std::clamp((t - DROP_FROM) / (SWING_TIME - DROP_FROM), 0.0f, 1.0f);
    k = d * d;
  } else if (_phase == Phase::HIDDEN || _phase == Phase::EMPTY) {
    k = 1.0f;
  } else if (_phase == Phase::DRAW) {
    const float r = 1.0f - std::clamp(t / DRAW_TIME, 0.0f, 1.0f);
    k = r * r * r;
  }
  if (k <= 0.0f) return std::nullopt;
  const float tilt = HIDE_TILT * k;
  return Transform3D(eng::basis_from_euler(glm::radians(Vector3(-tilt, 0.0f, 0.35f * tilt))),
                     Vector3(0.02f * k, -HIDE_DROP * k, 0.0f));
}

float GrenadeWeapon::_open_amount() const {
  if (_phase == Phase::SWING)
    return eng::smoothstep(RELEASE_AT - 0.012f, RELEASE_AT + 0.05f, static_cast<float>(_t));
  return _phase == Phase::HIDDEN || _phase == Phase::EMPTY ? 1.0f : 0.0f;
}

Transform3D GrenadeWeapon::_holder_at(const Pose& pose) const {
  // The pose's rotation and offset are applied in the frame of the holder's parent, on top of the
  // rest.
  return {eng::basis_from_quat(pose.rotation) * _holder_rest.basis,
          _holder_rest.origin + pose.offset};
}

Transform3D GrenadeWeapon::_model_transform() const {
  const eng::Node3D* h = holder.get();
  const eng::Node3D* m = _model.get();
  if (h == nullptr || m == nullptr) return {};
  // The result is in the frame of the holder's parent. _update_left uses it directly for the left
  // hand's local transform, so both nodes must share that frame.
  return h->get_transform() * m->get_transform();
}

Transform3D GrenadeWeapon::_model_transform(const KeyPose& at) const {
  const eng::Node3D* m = _model.get();
  return _holder_at(_pose(at)) * (m ? m->get_transform() : Transform3D());
}

Basis GrenadeWeapon::_hand_basis() {
  const Vector3 x = glm::normalize(LEFT_HOOK_BACK);
  // Removes the part of the finger direction that lies along x, so the three axes are
  // perpendicular and of unit length. The two constants must not be parallel, or y could not be
  // normalized.
  const Vector3 y = glm::normalize(LEFT_HOOK_FINGERS - x * glm::dot(LEFT_HOOK_FINGERS, x));
  return Basis(x, y, glm::cross(x, y));
}

Transform3D GrenadeWeapon::_hook_transform(const Transform3D& model) {
  const Vector3 grip =
      model.xform(GrenadeModel::ring_rest().xform(GrenadeModel::ring_grip_point()));
  const Basis basis = _hand_basis();
  // Solves basis * LEFT_HOOK_POINT + origin = grip, so that point of the hand lands on the ring's
  // grip point.
  return {basis, grip - basis * LEFT_HOOK_POINT};
}

void GrenadeWeapon::_apply_pose() {
  eng::Node3D* h = holder.get();
  eng::Node3D* model = _model.get();
  if (h == nullptr || model == nullptr) return;
  // The holder must be placed first, because _update_left reads the model's position from it.
  h->set_transform(_holder_at(_right_offset()));
  if (eng::Node3D* v = view.get()) {
    const std::optional<Transform3D> drop = _view_offset();
    v->set_transform(drop ? _view_rest * *drop : _view_rest);
  }
  const bool hidden = is_out_of_view();
  if (eng::Node3D* a = arms.get()) a->set_visible(!hidden);
  // After the release the model goes while the arms stay visible for the rest of the swing.
  model->set_visible(!hidden && !_released);
  _update_left();
  _update_fingers();
}

void GrenadeWeapon::_update_left() {
  eng::Node3D* hand = left_hand.get();
  if (hand == nullptr) return;
  ArmsIK* ik = _ik.get();
  eng::Node3D* pin = _pin.get();
  eng::Node3D* ring = _ring.get();
  auto show_safety = [&](bool shown) {
    if (pin != nullptr) pin->set_visible(shown);
    if (ring != nullptr) ring->set_visible(shown);
  };
  const float s = static_cast<float>(_seq);
  // No throw, or the left hand has finished. A pin that was pulled or hooked stays hidden until
  // _reset_grenade clears the flags.
  if (_seq < 0.0 || s >= LEFT_GONE_AT) {
    if (ik != nullptr) ik->left_target.reset();
    hand->set_transform(_left_start);
    show_safety(!(_pin_out || _hooked));
    return;
  }
  if (ik != nullptr) ik->left_target = hand;
  // Up to PULL_END the hand follows the grenade as it moves; after that it is worked out from the
  // fixed PRESENT pose, or the wind-up would drag the left hand along with the right.
  const Transform3D model = s < PULL_END ? _model_transform() : _model_transform(POSE_PRESENT);
  const Transform3D hook = _hook_transform(model);
  // The pull runs along the model's z axis, the direction of the pin; normalizing it keeps the
  // model's scale out of the distance.
  const Transform3D pulled = hook.translated(eng::safe_normalized(model.basis[2]) * PULL_DISTANCE);
  Transform3D placed;
  if (s < HOOK_AT) {
    const float k = s / HOOK_AT;
    placed = interpolate(_left_start, hook, 1.0f - (1.0f - k) * (1.0f - k));
  } else if (s < PULL_END) {
    placed = interpolate(hook, pulled, eng::smoothstep(HOOK_AT, PULL_END, s));
  } else {
    const float k = std::clamp((s - PULL_END) / (LEFT_GONE_AT - PULL_END), 0.0f, 1.0f);
    const Transform3D away(
        eng::basis_from_axis_angle(eng::VECTOR3_BACK, LEFT_AWAY_TURN) * pulled.basis, LEFT_END);
    placed = interpolate(pulled, away, k * k);
  }
  hand->set_transform(placed);
  show_safety(true);
  if (s >= HOOK_AT && !_hooked) _hook_ring();
  if (_hooked) {
    // The pin and ring are children of the model, so the hand's transform is first brought into
    // the model's frame. That makes them follow the left hand while the grenade itself moves
    // elsewhere.
    const Transform3D to_model = _model_transform().affine_inverse() * placed;
    if (ring != nullptr) ring->set_transform(to_model * _ring_hold);
    if (pin != nullptr) pin->set_transform(to_model * _pin_hold);
  }
}

void GrenadeWeapon::_hook_ring() {
  const Transform3D model = _model_transform();
  const Transform3D hook_inverse = _hook_transform(model).affine_inverse();
  // Stores the rest transforms as seen from the hooked hand. When the hand is exactly at the hook,
  // hook and model cancel out in _update_left and the ring sits at its rest, so the grab causes no
  // jump. The ideal hook is used, not the hand's present place, so a late frame does not shift the
  // hold.
  _ring_hold = hook_inverse * model * GrenadeModel::ring_rest();
  _pin_hold = hook_inverse * model * GrenadeModel::pin_rest();
  _hooked = true;
}

void GrenadeWeapon::_update_fingers() {
  ArmsIK* ik = _ik.get();
  if (ik == nullptr) return;
  ik->aim_weight = 0.0f;
  // Rebuilt every frame, so the left finger's entries disappear once its move is over.
  ik->finger_pose.clear();
  const float open = _open_amount();
  for (const FingerCurl& f : RIGHT_FINGERS)
    ik->finger_pose[std::string(f.bone)] = f.grip + (f.open - f.grip) * open;
  const float s = static_cast<float>(_seq);
  if (_seq >= 0.0 && s < LEFT_GONE_AT) {
    // The left finger bends during the last 0.07 s before the hook and then stays bent. For a
    // target of 80°, half the bend gives 20 + 60 * 0.5 = 50°.
    const float bend = eng::smoothstep(HOOK_AT - 0.07f, HOOK_AT, s);
    for (const FingerBend& f : LEFT_HOOK_FINGER)
      ik->finger_pose[std::string(f.bone)] =
          HOOK_FINGER_START + (f.degrees - HOOK_FINGER_START) * bend;
  }
  ik->finger_weight = 1.0f;
}
