#pragma once
// MercenaryBodyControls: what the mercenary's brain writes to and asks of the soldier body it
// drives (the mercenary's "Model"). The body reads the fields every frame and smooths them;
// the brain writes them every physics step. The soldier body derives from it.
//
//   class MercenaryBody : public eng::Node3D, public MercenaryBodyControls { ... };
//   if (auto* body = dynamic_cast<MercenaryBodyControls*>(enemy->get_node("Model"))) {
//     body->move_velocity = moved;  body->aim = 1.0f;
//     body->fire();
//   }
//
// Main thread only.

#include "engine/core/math.h"

class MercenaryBodyControls {
 public:
  eng::Vector3 move_velocity{0.0f};  // world m/s
  float crouch = 0.0f;               // 0 standing .. 1 crouched
  float aim = 0.0f;                  // 0 at the hip .. 1 aimed
  float aim_pitch = 0.0f;            // radians, up positive
  bool reloading = false;

  // One shot: the kick and the muzzle flash.
  virtual void fire() = 0;
  // Where shots start, in world space.
  virtual eng::Vector3 get_muzzle_position() const = 0;
  // The eye's height above the feet now (it follows the crouch), metres.
  virtual float get_eye_height() const = 0;

 protected:
  ~MercenaryBodyControls() = default;
};
