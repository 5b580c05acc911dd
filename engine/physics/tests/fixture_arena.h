#pragma once
// A test arena built in code, one feature per lane so that they never interfere. The floor
// is a triangle mesh (as map collision is), a grid of 2 m squares at y = 0 with a pit cut
// out; steps, the ledge, the ceiling and the wall are boxes; the slopes are meshes.
//
// Every lane is walked along -z from its start point (feet on the floor at z = 0); its
// feature begins at z = FEATURE_Z.

#include "engine/core/math.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"

#include <memory>
#include <vector>

namespace eng::fixture {

inline constexpr float FEATURE_Z = -2.0f;  // where each lane's feature begins
inline constexpr float LANE_WIDTH = 3.0f;

inline constexpr Vector3 STEP_30_START{0, 0, 0};    // a 0.3 m step, 4 m deep
inline constexpr Vector3 STEP_40_START{6, 0, 0};    // a 0.4 m step
inline constexpr Vector3 LEDGE_60_START{12, 0, 0};  // a 0.6 m ledge
inline constexpr Vector3 SLOPE_40_START{18, 0, 0};  // a 40° slope rising 4 m along -z
inline constexpr Vector3 SLOPE_55_START{24, 0, 0};  // a 55° slope rising 2 m along -z
inline constexpr Vector3 CEILING_START{30, 0, 0};   // a slab whose underside is 1.3 m up
inline constexpr float CEILING_HEIGHT = 1.3f;
inline constexpr float CEILING_DEPTH = 4.0f;
inline constexpr Vector3 PIT_START{36, 0, 0};  // a 4 m hole in the floor
// A platform 1 m high from z = 4 to z = 0, then a 15° ramp down to the floor.
inline constexpr Vector3 RAMP_DOWN_START{42, 1, 2};
inline constexpr float RAMP_DOWN_DEGREES = 15.0f;
// A 3 m wall whose face is the plane x = WALL_X, from z = 10 to z = -30.
inline constexpr float WALL_X = -6.0f;

struct Arena {
  struct Box {
    Vector3 center;
    Vector3 size;
  };
  std::vector<Box> boxes;
  std::vector<Vector3> triangles;  // world space, three points each
};

const Arena& arena();

// The whole arena as one static body on layer 1 (mesh first, then the boxes).
PhysicsBodyId add_arena(PhysicsSpace& space);
// The same as a node: a StaticBody3D "Arena" with a CollisionShape3D per shape ("Mesh",
// then "Box1", "Box2"...).
std::unique_ptr<StaticBody3D> make_arena_node();

// Height of the 40° or 55° slope's surface at z (0 before it begins).
float slope_height(float degrees, float z);

}  // namespace eng::fixture
