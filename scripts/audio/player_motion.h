#pragma once
// PlayerMotion: the local player's movement as the sound node hears it. The player node
// implements it; GameAudio holds the player as a node and reads this view once per physics
// step to make footsteps and landings:
//
//   class Player : public eng::CharacterBody3D, public PlayerMotion {
//     State motion() const override {
//       return {.dead = is_dead, .on_floor = is_on_floor(), .velocity = velocity,
//               .sliding = is_sliding(), .crouching = is_crouching(), .move_speed = move_speed};
//     }
//   };
//
// Whether the player runs is not part of the view: the sound node asks the node itself, and a
// player that cannot process (paused, process mode DISABLED) or whose physics processing is
// switched off makes no steps. Read-only; main thread only.

#include "engine/core/math.h"

class PlayerMotion {
 public:
  struct State {
    bool dead = false;
    bool on_floor = true;
    eng::Vector3 velocity;  // world, metres per second
    bool sliding = false;
    bool crouching = false;
    float move_speed = 0.0f;  // full running speed in m/s; 0 or less: the default 5.5
  };

  virtual State motion() const = 0;

 protected:
  ~PlayerMotion() = default;
};
