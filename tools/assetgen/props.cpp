/*
 * Assembles the pickups and the bolt from primitive shapes, each a small ModelNode tree under a
 * named root. SurfaceBuilders gather the shapes, `mesh_node` turns each builder into a node with
 * one mesh and one material, and the pickups finish with a shared halo and floor mark. References
 * returned by `add` point into the parent's child vector, so they hold only until that parent
 * gains another child.
 */
#include "tools/assetgen/props.h"

#include "engine/scene3d/primitive_meshes.h"
#include "tools/assetgen/geometry.h"

namespace assetgen {

namespace {

using eng::Color;
using Settings = eng::StandardMaterialSettings;

eng::Ref<eng::StandardMaterial3D> glowing(std::string name, const Color& colour, float energy) {
  auto m = make_material(std::move(name), colour, 0.4f);
  m->emission_enabled = true;
  m->emission = colour;
  m->emission_energy_multiplier = energy;
  return m;
}

// The opacity comes from the alpha of `colour`. With culling off, the inner faces of the closed
// shapes are drawn too.
eng::Ref<eng::StandardMaterial3D> see_through(std::string name, const Color& colour) {
  auto m = glowing(std::move(name), colour, 1.5f);
  m->transparency = Settings::Transparency::Alpha;
  m->cull_mode = Settings::CullMode::Disabled;
  return m;
}

// The node and its mesh share one name.
ModelNode mesh_node(std::string name, const SurfaceBuilder& b, eng::Ref<eng::Material> material,
                    const Transform3D& at = {}) {
  return ModelNode{name, at, single_surface_mesh(name, b.build(), std::move(material)), {}};
}

// The halo and the floor mark that every pickup shows around its body.
void add_glow(ModelNode& root, const Color& tint) {
  SurfaceBuilder halo(0.5f), ground(0.5f);
  halo.add(ellipsoid({0.3f, 0.3f, 0.3f}), {}, -1, SurfaceBuilder::Uv::Keep);
  ground.add(cylinder(0.36f, 0.01f, 32), {}, -1, SurfaceBuilder::Uv::Keep);
  // Halo and mark are siblings of "Body", so a transform put on "Body" leaves them in place.
  root.add(mesh_node("Halo", halo, see_through("pickup_halo", tint.with_alpha(0.3f))));
  root.add(mesh_node("Ground", ground, see_through("pickup_ground", tint.with_alpha(0.45f))));
}

}  // namespace

ModelNode build_health_pickup() {
  ModelNode root{"HealthPickup", {}, nullptr, {}};
  SurfaceBuilder cross(0.25f);
  cross.add(box({0.3f, 0.1f, 0.1f}), {}).add(box({0.1f, 0.3f, 0.1f}), {});
  // `body` must be filled before `add_glow`, which adds to `root.children` and may reallocate it,
  // leaving this reference dangling.
  ModelNode& body = root.add({"Body", {}, nullptr, {}});
  body.add(mesh_node("Cross", cross, glowing("pickup_health", Color(0.9f, 0.08f, 0.06f), 0.6f)));
  add_glow(root, Color(1.0f, 0.25f, 0.2f));
  return root;
}

ModelNode build_ammo_pickup() {
  ModelNode root{"AmmoPickup", {}, nullptr, {}};
  SurfaceBuilder crate(0.25f), rounds(0.25f);
  crate.add(box({0.3f, 0.16f, 0.17f}), {})
      .add(box({0.31f, 0.025f, 0.18f}), Transform3D(Vector3(0, 0.085f, 0)));
  crate.add(box({0.1f, 0.02f, 0.03f}), Transform3D(Vector3(0, 0.105f, 0)));  // handle
  for (int i = 0; i < 3; ++i) {
    // Gives x = -0.06, 0 and 0.06, a row centred on the crate.
    const float x = -0.06f + 0.06f * i;
    rounds.add(cylinder(0.012f, 0.07f), Transform3D(Vector3(x, 0.14f, 0.05f)));
  }
  ModelNode& body = root.add({"Body", {}, nullptr, {}});
  body.add(mesh_node("Crate", crate,
                     make_material("pickup_ammo", Color(0.22f, 0.3f, 0.16f), 0.6f, 0.3f)));
  body.add(mesh_node("Rounds", rounds,
                     make_material("pickup_brass", Color(0.8f, 0.62f, 0.25f), 0.3f, 1.0f)));
  add_glow(root, Color(0.6f, 1.0f, 0.3f));
  return root;
}

ModelNode build_energy_bolt() {
  ModelNode root{"EnergyBolt", {}, nullptr, {}};
  SurfaceBuilder ball(0.25f), trail(0.25f);
  // The ball's radius of 0.14 exceeds the 0.11 of the trail's wide end, which therefore stays
  // hidden inside it.
  ball.add(ellipsoid({0.14f, 0.14f, 0.14f}), {}, -1, SurfaceBuilder::Uv::Keep);
  // A cone from the ball's rim back along +Z, narrowing to a point 0.7 m behind.
  trail.add(cone(0.11f, 0.7f, 16), frame_yz({0, 0, 0.35f}, {0, 0, 1}, {0, 1, 0}), -1,
            SurfaceBuilder::Uv::Keep);
  ModelNode& visual =
      root.add(mesh_node("Visual", ball, glowing("bolt_core", Color(0.35f, 0.75f, 1.0f), 4.0f)));
  // The trail hangs under "Visual", so it moves and turns with the ball.
  visual.add(mesh_node("Trail", trail, see_through("bolt_trail", Color(0.3f, 0.65f, 1.0f, 0.45f))));
  return root;
}

}  // namespace assetgen
