/*
 * Emission begins when the node becomes ready, and a timer queues its removal; a 0.4 s lifetime
 * gives 1.3 s.
 */
#include "scripts/impact_sparks.h"

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"

ImpactSparks::ImpactSparks(std::string name) : eng::Particles3D(std::move(name)) {}

void ImpactSparks::_ready() {
  restart();
  get_tree()
      ->create_timer(2.0 * lifetime + LINGER, /*pause_aware=*/false)
      ->timeout.connect(this, [this] { queue_free(); });
}
