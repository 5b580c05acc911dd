#pragma once
// EnemyRelocator: what an enemy's parent may offer to move an enemy that cannot reach the
// fighter it hunts. The enemy spawner implements it; a mercenary stranded out of sight asks it
// once per spell.
//
//   if (auto* relocator = dynamic_cast<EnemyRelocator*>(enemy->get_parent()))
//     relocator->relocate(enemy);
//
// Main thread only.

class Enemy;

class EnemyRelocator {
 public:
  // Replaces the living `enemy` by a new one at a place from which the fighter can be reached.
  virtual void relocate(Enemy* enemy) = 0;

 protected:
  ~EnemyRelocator() = default;
};
