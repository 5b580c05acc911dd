// Player: start-up, health, death, respawn and the calls forwarded to the full body.

#include "scripts/player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "scripts/fighter_outfits.h"
#include "scripts/player_full_body.h"
#include "scripts/slot_weapon.h"
#include "scripts/weapon_slots.h"

namespace {

constexpr float CHEST_STANDING = 1.25f;  // above the body position, metres
constexpr float CHEST_CROUCHED = 0.95f;

}  // namespace

Player::Player(std::string name) : eng::CharacterBody3D(std::move(name)) {}

Player::~Player() = default;

PlayerFullBody* Player::_body() const { return player_body.get(); }

void Player::_ready() {
  // Floors up to the slope limit, snapped to while walking, the same speed on a slope, no
  // sliding down while standing, and walls that never lift the body.
  floor_max_angle = static_cast<float>(eng::deg_to_rad(max_slope_degrees));
  floor_snap_length = FLOOR_SNAP;
  floor_constant_speed = true;
  floor_stop_on_slope = true;
  floor_block_on_wall = true;
  max_step_height = STEP_HEIGHT;

  if (auto* head = get_node_as<eng::Node3D>("Head")) {
    _head = head;
    head->set_as_top_level(true);
    head->set_physics_interpolation_mode(eng::Node3D::InterpolationMode::OFF);
    _camera = head->find_child_of_type<eng::Camera3D>(/*recursive=*/false);
  }
  if (const eng::Camera3D* camera = _camera.get()) base_fov = camera->fov;
  _shake_noise.set_seed(eng::global_rng().randi());
  health = max_health;
  _collision = get_node_as<eng::CollisionShape3D>("CollisionShape");
  _setup_crouch();
  _setup_view();
  _spawn = get_global_transform();
  respawn();
}

// ---- the fighter target

void Player::take_damage(float amount, std::optional<eng::Vector3> from) {
  if (is_dead || !(amount > 0.0f)) return;
  _last_hit = from;
  if (!invulnerable) health = std::max(health - amount, 0.0f);
  add_shake(shake_base + amount * shake_per_damage);
  health_changed.emit(health, max_health);
  damaged.emit(amount, from);
  if (health <= 0.0f) _die();
}

float Player::heal(float amount) {
  if (is_dead || !(amount > 0.0f)) return 0.0f;
  const float gained = std::min(amount, max_health - health);
  if (gained <= 0.0f) return 0.0f;
  health += gained;
  health_changed.emit(health, max_health);
  healed.emit(gained);
  return gained;
}

eng::Vector3 Player::get_eye_position() const {
  if (const eng::Node3D* head = _head.get()) return head->get_global_position();
  return _eye_point;
}

eng::Vector3 Player::get_chest_position() const {
  return get_global_position() +
         eng::Vector3(0.0f, _crouched ? CHEST_CROUCHED : CHEST_STANDING, 0.0f);
}

// ---- life

void Player::_reset_health() {
  health = max_health;
  is_dead = false;
  _death_time = 0.0f;
  _trauma = 0.0f;
  health_changed.emit(health, max_health);
}

void Player::_die() {
  // The death view starts from the view of the moment: in first person, from the eyes.
  if (const eng::Camera3D* view = get_view_camera()) {
    _death.start = view->get_global_transform();
    _death.start_fov = view->fov;
  }
  _death.forward = _facing();
  if (death_look_at) {
    eng::Vector3 toward = *death_look_at - get_global_position();
    toward.y = 0.0f;
    if (glm::length(toward) > 0.5f) _death.forward = glm::normalize(toward);
  }
  _death.killer = death_look_at;
  death_look_at.reset();
  _death.time = 0.0f;
  _death.reach = -1.0f;

  _end_slide(true);
  is_dead = true;
  _death_time = 0.0f;
  _eye_at_death = _eye_offset;
  _death_roll_sign = eng::global_rng().randi() % 2 == 0 ? 1.0f : -1.0f;
  _jump_buffer = 0.0f;
  if (PlayerFullBody* body = _body()) body->start_death(_last_hit);
  died.emit();
}

void Player::set_spawn(const eng::Transform3D& spawn) {
  _spawn = spawn;
  respawn();
}

void Player::respawn(bool restore_health) {
  const bool stays_dead = is_dead && !restore_health;
  if (restore_health) _reset_health();
  _end_slide(true);
  _slide_amount = 0.0f;
  _slide_cooldown_left = 0.0f;
  _put_capsule(false);  // standing, whatever the headroom

  set_global_transform(eng::Transform3D(eng::Basis(1.0f), _floor_under(_spawn.origin)));
  velocity = eng::Vector3(0.0f);
  const float spawn_yaw = eng::get_euler(_spawn.basis).y;
  _yaw = _target_yaw = spawn_yaw;
  _pitch = _target_pitch = 0.0f;
  _recoil = _recoil_target = eng::Vector2(0.0f);
  _eye_offset = eye_height;
  eye_velocity = 0.0f;
  _tick_shift = 0.0f;
  _last_hit.reset();

  reset_physics_interpolation();
  _apply_fov();
  _place_eye(0.0, /*teleport=*/true);
  _place_head();
  // A fall respawn of a dead player keeps the body in its death, under the death camera.
  if (PlayerFullBody* body = _body(); body != nullptr && !stays_dead) body->reset();
  _update_third_person(0.0, /*snap=*/true);
}

// ---- the full body

void Player::set_body_shown(bool shown) {
  if (PlayerFullBody* body = _body()) body->set_shown(shown);
}

void Player::set_body_shadows(bool enabled) {
  if (PlayerFullBody* body = _body()) body->set_shadows_enabled(enabled);
}

void Player::set_body_outfit(eng::Ref<const FighterOutfit> outfit) {
  if (PlayerFullBody* body = _body()) body->set_outfit(outfit);
  // The first-person arms are dressed even without a body.
  if (const WeaponSlots* slots = weapons.get()) {
    for (const SlotWeapon* weapon : slots->weapons)
      if (eng::Node3D* arms = weapon->arms.get()) FighterOutfits::apply(arms, outfit.get());
  }
}

void Player::refresh_body_skins() {
  if (PlayerFullBody* body = _body()) body->refresh_skins();
}
