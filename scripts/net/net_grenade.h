#pragma once
// NetGrenade: a grenade of a network match, flying, bouncing and exploding on the server in
// its room's own world. It is the thrown grenade of the offline game with nothing to show (no
// model, fuse light, trail or sound) and colliding with the world only (it passes through the
// fighters' pawns); at its fuse's end it reports the blast to its room, which deals the damage.
//
//   auto* grenade = room->add_child(std::make_unique<NetGrenade>("Grenade3"));   // after setting
//   grenade->room = room; grenade->id = 3; grenade->thrower_slot = 4; grenade->thrower_gen = gen;
//   grenade->launch(start);
//   grenade->fast_forward(0.15);            // the half round trip of the thrower's client
//
// It lives until its fuse runs out (its own physics time, catch-up included) or it falls below
// the lowest height, in which case it vanishes without a blast. Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/object.h"
#include "scripts/grenade.h"

class NetRoom;

class NetGrenade : public Grenade {
 public:
  // Catch-up runs in steps of this much at most, and stops with this little left.
  static constexpr double CATCH_UP_STEP = 1.0 / 60.0;
  static constexpr double CATCH_UP_REST = 0.0005;

  explicit NetGrenade(std::string name = "NetGrenade");

  eng::Weak<NetRoom> room;
  std::int64_t id = 0;    // within the room, from 1
  int thrower_slot = -1;  // -1 unknown
  int thrower_gen = 0;    // the thrower slot's generation at the throw

  // Runs the flight ahead by `seconds` at once; stops early at the blast or once it is gone.
  void fast_forward(double seconds);
  // Not exploded and still in the scene (not on its way out).
  bool is_live() const;
  double fuse_left() const { return fuse; }

 protected:
  void _explode() override;
};
