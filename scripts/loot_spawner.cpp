/*
 * Turns an enemy's death into a pickup, and the player's touch into health or ammunition. A death
 * rolls the drop chance, choose_kind() weighs the player's needs, and spawn_pickup() makes room,
 * places the new child and starts its fall; the child's reached signal then leads to
 * _on_reached(). The child list is the only record of pickups, so limiting and clearing both read
 * it.
 */
#include "scripts/loot_spawner.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "scripts/enemy.h"
#include "scripts/enemy_spawner.h"
#include "scripts/player.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

using eng::Vector3;

namespace {
constexpr float NEAR_FEET = 0.1f;  // metres: a player closer than this gives no direction
}  // namespace

LootSpawner::LootSpawner(std::string name) : eng::Node3D(std::move(name)) {}

LootSpawner::~LootSpawner() = default;

// The enemy spawner is looked up only here, so it must be set earlier. Without it nothing drops by
// itself, but spawn_pickup() still works.
void LootSpawner::_ready() {
  EnemySpawner* spawner = enemies.get();
  if (!spawner) return;
  spawner->enemy_died.connect(this, &LootSpawner::_on_enemy_died);
  spawner->stopped.connect(this, &LootSpawner::clear);
}

void LootSpawner::clear() {
  for (eng::Node* child : get_children())
    if (dynamic_cast<Pickup*>(child)) child->queue_free();
}

std::vector<Pickup*> LootSpawner::get_pickups() const {
  std::vector<Pickup*> live;
  for (eng::Node* child : get_children())
    if (auto* p = dynamic_cast<Pickup*>(child);
        p && !p->is_queued_for_deletion() && !p->is_leaving())
      live.push_back(p);
  return live;
}

// ---- what the player lacks

Weapon* LootSpawner::current_gun() const {
  const WeaponSlots* s = slots.get();
  if (!s || s->weapons.empty()) return nullptr;
  const int last = static_cast<int>(s->weapons.size()) - 1;
  // An index out of range is clamped: with three weapons, 5 reads the last and -1 the first. If
  // that slot holds no gun, the last gun used is tried in the same way.
  SlotWeapon* held = s->weapons[std::size_t(std::clamp(s->selected, 0, last))];
  if (!held || !held->is_gun())
    held = s->weapons[std::size_t(std::clamp(s->get_last_gun(), 0, last))];
  return held && held->is_gun() ? dynamic_cast<Weapon*>(held) : nullptr;
}

Weapon* LootSpawner::grenade_weapon() const {
  const WeaponSlots* s = slots.get();
  if (!s) return nullptr;
  for (SlotWeapon* weapon : s->weapons)
    if (auto* w = dynamic_cast<Weapon*>(weapon); w && w->get_throw_state()) return w;
  return nullptr;
}

Pickup::Kind LootSpawner::choose_kind() {
  float health_need = 0.0f;
  if (const Player* p = player.get(); p && p->max_health > 0.0f)
    health_need = 1.0f - std::clamp(p->health / p->max_health, 0.0f, 1.0f);
  float ammo_need = 0.0f;
  if (const Weapon* gun = current_gun(); gun && gun->reserve_max > 0) {
    // Full means the starting reserve plus one magazine, not reserve_max: with 90 + 30 as full, 30
    // rounds left make a need of 0.75. The floor of 1 prevents a division by zero.
    const float full = static_cast<float>(std::max(gun->reserve_start + gun->magazine_size, 1));
    ammo_need = 1.0f - std::clamp(static_cast<float>(gun->reserve + gun->ammo) / full, 0.0f, 1.0f);
  }
  const float health = base_weight + need_weight * health_need;
  const float ammo = base_weight + need_weight * ammo_need;
  return _rng.randf() * (health + ammo) < health ? Pickup::Kind::HEALTH : Pickup::Kind::AMMO;
}

// ---- drops

void LootSpawner::_on_enemy_died(Enemy* enemy) {
  if (!enemy || _rng.randf() > drop_chance) return;
  spawn_pickup(choose_kind(), enemy->get_global_position());
}

// Aims within toward_player_spread radians either side of the player; with no player, or one
// standing at the feet, any direction will do.
Vector3 LootSpawner::landing_point(const Vector3& start, const Vector3& feet) {
  float angle = _rng.randf_range(0.0f, static_cast<float>(2.0 * eng::PI));
  if (const eng::Node3D* p = player.get()) {
    const Vector3 to = p->get_global_position() - feet;
    if (std::hypot(to.x, to.z) > NEAR_FEET)
      angle =
          std::atan2(to.z, to.x) + _rng.randf_range(-toward_player_spread, toward_player_spread);
  }
  const Vector3 direction(std::cos(angle), 0.0f, std::sin(angle));
  const Vector3 target = feet + direction * _rng.randf_range(scatter_min, scatter_max);
  if (const eng::PhysicsSpace* space = eng::get_physics_space(this)) {
    // The ray runs level at the starting height, so obstacles lower than that do not stop the
    // throw.
    const eng::RayQuery ray{
        .from = start, .to = {target.x, start.y, target.z}, .collision_mask = wall_mask};
    if (space->intersect_ray(ray)) return feet;  // by a wall it lands at the enemy's feet
  }
  return target;
}

Pickup* LootSpawner::spawn_pickup(Pickup::Kind kind, const Vector3& at) {
  const eng::Ref<eng::PackedScene>& scene =
      kind == Pickup::Kind::HEALTH ? health_scene : ammo_scene;
  if (!scene) return nullptr;
  // Makes room before the new pickup exists: at 14 of 14 the oldest goes, leaving 13. The list is
  // read again each round, so the loop ends only if vanish() takes the pickup out of
  // get_pickups().
  for (std::vector<Pickup*> live = get_pickups();
       static_cast<int>(live.size()) >= std::max(max_pickups, 1); live = get_pickups())
    live.front()->vanish();
  std::unique_ptr<eng::Node> node = scene->instantiate();
  auto* pickup = dynamic_cast<Pickup*>(node.get());
  if (!pickup) return nullptr;
  pickup->player = player;
  const Vector3 start = at + Vector3(0.0f, drop_height, 0.0f);
  // The start is a world position, while a child's transform is relative to its parent, hence the
  // inverse of the spawner's own transform.
  pickup->set_transform(get_global_transform().affine_inverse() *
                        eng::Transform3D(eng::Basis(1.0f), start));
  node.release();
  add_child(std::unique_ptr<Pickup>(pickup));
  pickup->drop(start, landing_point(start, at));
  pickup->reached.connect(this, &LootSpawner::_on_reached);
  return pickup;
}

// ---- the player reaches a pickup

void LootSpawner::_refuse(Pickup& pickup) {
  pickup.refuse();
  if (pickup.refusal_noted) return;
  pickup.refusal_noted = true;
  refused.emit(pickup.kind);
}

void LootSpawner::_on_reached(Pickup* pickup) {
  Player* p = player.get();
  // This refusal emits no signal and leaves refusal_noted alone, so a later refusal for lack of
  // need can still be announced.
  if (!pickup->is_collectable() || !p || p->is_dead) {
    pickup->refuse();
    return;
  }
  if (pickup->kind == Pickup::Kind::HEALTH) {
    // Healing comes before collect(), because only the amount gained tells whether the pickup was
    // of use.
    const float gained = p->heal(pickup->amount);
    if (gained <= 0.0f) {
      _refuse(*pickup);
      return;
    }
    pickup->collect();
    picked_up.emit(Pickup::Kind::HEALTH, gained, nullptr);
    return;
  }
  Weapon* gun = current_gun();
  Weapon* grenade = grenade_weapon();
  // Gun and grenades each take their own pack, and one success uses the pickup up: 0 rounds and 2
  // grenades collect it and emit a single signal, for the grenades.
  const int rounds = gun ? gun->add_reserve(gun->ammo_pack_amount) : 0;
  const int grenades = grenade ? grenade->add_reserve(grenade->ammo_pack_amount) : 0;
  if (rounds <= 0 && grenades <= 0) {
    _refuse(*pickup);
    return;
  }
  pickup->collect();
  if (rounds > 0) picked_up.emit(Pickup::Kind::AMMO, static_cast<float>(rounds), gun);
  if (grenades > 0) picked_up.emit(Pickup::Kind::AMMO, static_cast<float>(grenades), grenade);
}
