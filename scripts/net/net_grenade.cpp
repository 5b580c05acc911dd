/*
 * Flies the server's grenade with nothing to show and hands its blast to the room before leaving
 * the scene.
 */
#include "scripts/net/net_grenade.h"

#include <algorithm>

#include "scripts/net/net_room.h"

NetGrenade::NetGrenade(std::string name) : Grenade(std::move(name)) {
  visual = false;
  collision_mask = 1;
}

void NetGrenade::fast_forward(double seconds) {
  double left = seconds;
  // Catching up 0.15 s takes nine steps, fewer if the fuse ends inside one.
  while (left > CATCH_UP_REST && is_live()) {
    const double step = std::min(CATCH_UP_STEP, left);
    _physics_process(step);
    left -= step;
  }
}

bool NetGrenade::is_live() const {
  return !is_exploded() && is_inside_tree() && !is_queued_for_deletion();
}

void NetGrenade::_explode() {
  _exploded = true;
  if (NetRoom* owner = room.get()) owner->grenade_exploded(*this, get_global_position());
  queue_free();
}
