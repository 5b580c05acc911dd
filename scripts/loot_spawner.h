#pragma once
// LootSpawner: the 3D node of the main scene that drops a health or an ammunition pickup from
// every killed offline enemy, weighted toward what the player lacks, keeps at most max_pickups
// of them on the ground (the oldest vanishes), and applies a pickup when the player reaches
// it: health through the player's healing, ammunition into the gun in hand (the last gun when
// the grenade is in hand) and the grenades. A pickup of no use is refused and stays.
//
//   loot->enemies = spawner;  loot->player = player;  loot->slots = slots;   // before ready
//   loot->health_scene = scenes.get("scenes/pickups/health");
//   loot->picked_up.connect(hud, ...);   // (kind, amount, weapon that got it or null)
//
// Every stop of the enemy spawner clears the pickups. The pickups are its children, in
// creation order. Main thread only.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene_registry.h"
#include "engine/core/signal.h"
#include "scripts/pickup.h"

class Enemy;
class EnemySpawner;
class Player;
class Weapon;
class WeaponSlots;

class LootSpawner : public eng::Node3D {
 public:
  eng::Ref<eng::PackedScene> health_scene;
  eng::Ref<eng::PackedScene> ammo_scene;
  eng::Weak<EnemySpawner> enemies;
  eng::Weak<Player> player;
  eng::Weak<WeaponSlots> slots;
  // Выпадение
  float drop_chance = 1.0f;  // 0..1
  float base_weight = 0.35f;
  float need_weight = 1.6f;
  float drop_height = 1.15f;  // metres above the enemy's feet
  float scatter_min = 0.6f;   // metres from the enemy's feet
  float scatter_max = 1.1f;
  float toward_player_spread = 1.0f;  // radians, 0..3.15
  int max_pickups = 14;               // 1..64
  std::uint32_t wall_mask = 1;

  // (kind, health gained or rounds / grenades added, the weapon that got them or null)
  eng::Signal<Pickup::Kind, float, Weapon*> picked_up;
  eng::Signal<Pickup::Kind> refused;  // once per pickup

  explicit LootSpawner(std::string name = "LootSpawner");
  ~LootSpawner() override;

  // Frees every pickup at the end of the frame.
  void clear();
  // The pickups on the ground (neither leaving nor being freed), in creation order.
  std::vector<Pickup*> get_pickups() const;
  Pickup* spawn_pickup(Pickup::Kind kind, const eng::Vector3& at);
  Pickup::Kind choose_kind();

  // ---- for tests
  eng::RandomNumberGenerator& get_random() { return _rng; }
  // The gun that ammunition goes to, and the grenade weapon, or null.
  Weapon* current_gun() const;
  Weapon* grenade_weapon() const;
  // Where a pickup popping from `start` over the enemy's `feet` lands.
  eng::Vector3 landing_point(const eng::Vector3& start, const eng::Vector3& feet);

 protected:
  void _ready() override;

 private:
  void _on_enemy_died(Enemy* enemy);
  void _on_reached(Pickup* pickup);
  void _refuse(Pickup& pickup);

  eng::RandomNumberGenerator _rng;
};
