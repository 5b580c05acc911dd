#pragma once
// The one way weapons and blasts speak to what they strike: a collider that accepts hits
// derives from HitTarget, answers take_hit with a HitReport and says whether it is dead. The
// weapons come before the enemies, so the vocabulary lives here; Enemy and the remote fighters
// derive from HitTarget and keep these names as theirs.
//
//   class Enemy : public eng::AnimatableBody3D, public HitTarget { ... };
//   if (auto* target = dynamic_cast<HitTarget*>(hit->collider)) {
//     const HitReport report = target->take_hit(35.0f, hit->shape, hit->position, direction);
//     if (report.result != HitResult::IGNORED) ...
//   }
//
// Main thread only.

#include "engine/core/math.h"

enum class HitResult { IGNORED = 0, HIT = 1, KILLED = 2 };

enum class Zone { BODY = 0, HEAD = 1 };

// The answer to one take_hit.
struct HitReport {
  HitResult result = HitResult::IGNORED;
  Zone zone = Zone::BODY;
  // Health taken by this hit after the head multiplier: the full amount, even beyond the
  // health that was left.
  float damage = 0.0f;
};

class HitTarget {
 public:
  // Dead targets are left out of blasts; a ray that reaches one gets IGNORED.
  bool is_dead = false;

  // One hit of `damage` on the shape numbered `shape_index` among the body's shapes as the ray
  // query reports it (-1: a blast without a shape), at `point`, travelling along `direction`.
  virtual HitReport take_hit(float damage, int shape_index, const eng::Vector3& point = {},
                             const eng::Vector3& direction = {}) = 0;

 protected:
  ~HitTarget() = default;
};
