// Bakes on worker threads, built for ThreadSanitizer: several at once, polled from the main
// thread, and others dropped while they wait or run.
#include "engine/nav/navigation_mesh_generator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace eng {
namespace {

// A square floor of `size` at y = 0 with a 2 m block in its middle.
NavigationMeshSourceGeometryData floor_with_block(float size) {
  const float h = size * 0.5f;
  NavigationMeshSourceGeometryData geometry;
  geometry.add_faces({{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {-h, 0, -h}, {h, 0, h}, {h, 0, -h}});
  const Vector3 top[4] = {{-1, 2, -1}, {-1, 2, 1}, {1, 2, 1}, {1, 2, -1}};
  geometry.add_faces({top[0], top[1], top[2], top[0], top[2], top[3]});
  for (int i = 0; i < 4; ++i) {
    const Vector3 a = top[i], b = top[(i + 1) % 4];
    const Vector3 a0{a.x, 0, a.z}, b0{b.x, 0, b.z};
    geometry.add_faces({a0, a, b, a0, b, b0});
  }
  return geometry;
}

TEST(BakeThreads, SeveralAtOnceWhileOthersAreDropped) {
  WorkerPool pool(4);
  const NavigationMesh settings;
  std::vector<NavigationBake> kept;
  for (int i = 0; i < 6; ++i) {
    kept.push_back(bake_navigation_mesh_async(settings, floor_with_block(10.0f + 4.0f * i), pool));
    // A room freed before its bake ends.
    const NavigationBake dropped = bake_navigation_mesh_async(settings, floor_with_block(30), pool);
  }
  for (bool all_done = false; !all_done; std::this_thread::yield()) {
    all_done = true;
    for (const NavigationBake& bake : kept) all_done = bake.is_done() && all_done;
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    const Ref<NavigationMesh> mesh = kept[i].get_mesh();
    ASSERT_NE(mesh, nullptr);
    const Ref<NavigationMesh> alone =
        bake_navigation_mesh(settings, floor_with_block(10.0f + 4.0f * static_cast<float>(i)));
    EXPECT_GT(mesh->get_polygon_count(), 0);
    EXPECT_EQ(mesh->get_vertices(), alone->get_vertices());
  }
  pool.wait_all();
}

}  // namespace
}  // namespace eng
