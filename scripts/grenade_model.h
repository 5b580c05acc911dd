#pragma once
// GrenadeModel: the hand grenade's 3D model, built entirely in code: a ribbed, egg-shaped cast
// body painted olive with darker grooves and worn edges, the fuse (collar, tube and head) and,
// for a grenade still in hand, the safety lever with its hinge ears, the pin and the pull ring.
// One model serves the first-person hand, the thrown grenade (without the safety parts), the
// fighters' bodies and the display models.
//
//   std::unique_ptr<eng::Node3D> in_hand = GrenadeModel::build();         // "F1" with "Pin",
//   "Ring" std::unique_ptr<eng::Node3D> thrown = GrenadeModel::build(/*with_safety=*/false);
//   ring->set_transform(GrenadeModel::ring_rest());                        // back on the pin
//
// Frame, in metres: y is the long axis (up toward the fuse), the lever lies on the +x side, the
// pin runs along z with its ring hanging at the +z end. Every mesh and material is built once
// per run, on first use, and shared by every model built afterwards. Class-level operations
// only; main thread only (the caches are not guarded).

#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"

namespace eng {
class Material;
class Mesh;
}  // namespace eng

class GrenadeModel {
 public:
  static constexpr float RADIUS = 0.0275f;       // body radius at the equator
  static constexpr float HALF_HEIGHT = 0.045f;   // of the body's superellipse
  static constexpr float POWER = 2.25f;          // superellipse exponent
  static constexpr float NECK_RADIUS = 0.0126f;  // the body's top opening, under the fuse
  static constexpr float BASE_RADIUS = 0.0095f;  // the body's bottom opening
  static constexpr int GROOVES = 8;              // vertical grooves around the body
  static constexpr int ROWS = 6;                 // rows of segments between horizontal grooves
  static constexpr float TOP_BAND = 0.0052f;     // profile length from the top without grooves
  static constexpr float BOTTOM_BAND = 0.0062f;  // the same at the bottom
  static constexpr float GROOVE_DEPTH = 0.0021f;
  static constexpr float GROOVE_HALF_WIDTH = 0.0017f;
  static constexpr int SECTOR_SAMPLES = 20;  // vertex columns per sector between grooves
  static constexpr int ROW_SAMPLES = 14;     // vertex rows per row of segments
  static constexpr float PIN_Y = 0.0626f;
  static constexpr float PIN_X = 0.0012f;
  static constexpr float PIN_END_Z = 0.0172f;  // the pin's ring end
  static constexpr eng::Color PAINT{0.29f, 0.32f, 0.19f};
  static constexpr eng::Color PAINT_DARK{0.15f, 0.165f, 0.1f};
  static constexpr eng::Color WORN{0.46f, 0.46f, 0.4f};

  // A new model: "F1" holding "Body" and "Fuse" ("Collar", "Tube", "Head"), and with the
  // safety parts "Lever" ("EarBack", "Ear"), "Pin" and "Ring".
  static std::unique_ptr<eng::Node3D> build(bool with_safety = true);

  // The pin's rest: its length along z from z -0.0118 to its ring end at PIN_END_Z.
  static eng::Transform3D pin_rest();
  // The ring's rest: hung on the pin's end, in the plane of x and y, tilted by 18°.
  static eng::Transform3D ring_rest();
  // A point on the ring's centre circle in the ring's frame: after ring_rest, the point
  // farthest below the pin, where a finger pulls.
  static eng::Vector3 ring_grip_point() { return {0.0f, 0.0f, 0.0102f}; }
  static float body_radius() { return RADIUS; }

  // The shared mesh or material of a key ("body", "collar", "tube", "head", "lever", "ear",
  // "pin", "ring"; "paint", "steel", "zinc", "wire"), built on first use; null for another key.
  static eng::Ref<eng::Mesh> mesh(std::string_view key);
  static eng::Ref<eng::Material> material(std::string_view key);

  // ---- the body's shape, for the tests
  // The profile's length L from the top opening to the bottom one, and the point (radius,
  // height) at a length along it (clamped to 0..L).
  static float _profile_length();
  static eng::Vector2 _profile_at(float s);
  // The seven lengths along the profile where the horizontal grooves run.
  static std::vector<float> _row_edges();
  // How deep the grooves reach at angle `theta` around the axis, profile length s and radius
  // r: 0 on a raised segment, 1 at a groove's bottom.
  static float _groove(float theta, float s, float r);

  // Forgets every cached mesh, material and the arc-length table.
  static void reset_for_tests();
};
