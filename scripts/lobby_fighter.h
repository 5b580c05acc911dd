#pragma once
// LobbyFighter: the posed fighter of the lobby. Its class-level part is the one table of
// weapon holds that every humanoid body uses and the builder that turns a grip
// specification into a hold record for a body's fit factor.
//
//   const GripSpec& spec = LobbyFighter::hold_spec(weapon_id);   // "rifle" for other guns
//   GripSpec mine = spec;                       // a body lays its stance over a copy
//   mine.grip_pos = stance.grip_pos;
//   HoldRecord hold = LobbyFighter::make_hold(mine, fit);
//
// HOLDS never changes: a caller that wants other values changes its own copy.

#include <array>
#include <string_view>

#include "scripts/weapon_hold.h"

class LobbyFighter {
 public:
  struct Hold {
    std::string_view weapon;  // the weapon's save id
    GripSpec spec;
  };
  // "rifle", "shotgun", "pistol", in that order.
  static const std::array<Hold, 3> HOLDS;

  // The specification for a weapon's save id; the rifle's for any other gun.
  static const GripSpec& hold_spec(std::string_view weapon_id);

  // The hold of `spec` for a display model shown at scale k: the grip points scaled by k and
  // the holder placed so that -z points along the aim, +y is the model's up made
  // perpendicular to it (+z when aiming straight up or down), turned by the roll about the
  // aim, with the scaled right grip point exactly on grip_pos.
  static HoldRecord make_hold(const GripSpec& spec, float k);
};
