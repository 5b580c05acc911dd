#pragma once
// ImpactSparks: the one-shot burst of a bullet or a bolt striking a surface, the root of the
// scene scenes/effects/impact_sparks, which holds its particle settings. Its spawner places it
// with its up axis along the surface normal, lifted a little off the surface.
//
//   std::unique_ptr<eng::Node> sparks = impact_scene->instantiate();
//   static_cast<eng::Node3D*>(sparks.get())->set_transform({Weapon::_basis_from_normal(n), at});
//   scene_root->add_child(std::move(sparks));   // emits at once, frees itself
//
// On entering the scene it starts emitting and frees itself 2 × its particle lifetime + 0.5 s
// later, by a timer of the scene tree that also runs while the game is paused. Main thread only.

#include <string>

#include "engine/scene3d/particles_3d.h"

class ImpactSparks : public eng::Particles3D {
 public:
  static constexpr double LINGER = 0.5;  // seconds after twice the particles' lifetime

  explicit ImpactSparks(std::string name = "ImpactSparks");

 protected:
  void _ready() override;
};
