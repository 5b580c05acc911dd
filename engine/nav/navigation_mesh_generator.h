#pragma once
// Baking navigation meshes: the source geometry is collected on the main thread from the
// scene, then the bake runs on a worker thread and the main thread polls it once a frame.
//
//   NavigationMeshSourceGeometryData geometry;
//   parse_source_geometry(*settings, arena->get_node("Map"), geometry);
//   bake_ = bake_navigation_mesh_async(*settings, std::move(geometry));
//   ...
//   if (bake_.is_done()) { Ref<NavigationMesh> mesh = bake_.get_mesh(); ... }
//
// Dropping every handle of a running bake abandons it: the worker stops at its next stage
// and keeps nothing, so a match room freed mid-bake leaves nothing behind. Bakes of
// different sources may run at the same time, each on its own worker.

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/threads.h"
#include "engine/nav/navigation_mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace eng {

class Node;

// World-space triangles to bake, three points each.
class NavigationMeshSourceGeometryData {
 public:
  // Adds triangles given in the local space of `transform`.
  void add_faces(const std::vector<Vector3>& faces, const Transform3D& transform = {});
  void clear() { faces_.clear(); }
  bool has_data() const { return !faces_.empty(); }
  int get_triangle_count() const { return static_cast<int>(faces_.size() / 3); }
  const std::vector<Vector3>& get_faces() const { return faces_; }

 private:
  std::vector<Vector3> faces_;
};

// Adds the static bodies' collision shapes at and below `root` whose body is on a layer of
// `settings.geometry_collision_mask`, in world space as they collide (scale ignored).
// Concave meshes, boxes, spheres, capsules and cylinders are taken; convex hulls are not.
// Main thread.
void parse_source_geometry(const NavigationMesh& settings, const Node* root,
                           NavigationMeshSourceGeometryData& out);

// Bakes at once on the calling thread; the result carries `settings`' bake settings. An
// empty source gives a mesh without polygons; so does a failed bake, which logs why.
Ref<NavigationMesh> bake_navigation_mesh(const NavigationMesh& settings,
                                         const NavigationMeshSourceGeometryData& geometry);

// A bake under way on a worker. Copies share one bake.
class NavigationBake {
 public:
  NavigationBake() = default;

  bool is_valid() const { return state_ != nullptr; }
  // The completion flag: true once the worker has finished (and for an invalid handle).
  bool is_done() const;
  // Blocks until the worker has finished.
  void wait() const;
  // The baked mesh once done (the same one on every call), null before. Main thread.
  Ref<NavigationMesh> get_mesh() const;
  // How long the worker took, in microseconds (0 before it is done).
  int64_t get_bake_usec() const;

 private:
  friend NavigationBake bake_navigation_mesh_async(const NavigationMesh&,
                                                   NavigationMeshSourceGeometryData, WorkerPool&);
  struct State;
  std::shared_ptr<State> state_;
};

NavigationBake bake_navigation_mesh_async(const NavigationMesh& settings,
                                          NavigationMeshSourceGeometryData geometry,
                                          WorkerPool& pool = WorkerPool::shared());

}  // namespace eng
