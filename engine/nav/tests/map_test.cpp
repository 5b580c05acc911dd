// The navigation map of a world: integration of region changes at the physics step, the
// iteration id, one map per world, and bakes on worker threads (several at once, owners
// that go away).
#include "engine/nav/tests/nav_test_util.h"

#include "engine/core/log.h"
#include "engine/physics/collision_object_3d.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace eng {
namespace {

using nav_test::bake_node;
using nav_test::FRAME;

// A square floor slab of `size` whose top is at `height`.
std::unique_ptr<StaticBody3D> make_floor(float size, float height = 0) {
  auto body = std::make_unique<StaticBody3D>("Floor");
  auto* shape = body->add_child(std::make_unique<CollisionShape3D>("Shape"));
  shape->set_shape(make_ref<BoxShape3D>(Vector3(size, 1, size)));
  // The box is 1 m thick, so its centre goes half a metre below the wanted top: for a height of 5
  // it sits at 4.5.
  shape->set_position({0, height - 0.5f, 0});
  return body;
}

Ref<NavigationMesh> floor_mesh(float size, float height = 0) {
  // The temporary floor lives until the end of this statement, which is long enough for the bake
  // to read it.
  return bake_node(*make_floor(size, height));
}

// Holds a scene tree whose root viewport supplies the world, and so the map, that most tests here
// query.
class Map : public testing::Test {
 protected:
  Map() : tree_(std::make_unique<Viewport>()) {}
  // The parent owns the region; the returned pointer is only borrowed. The region's name matters,
  // because the cell-size warning quotes it.
  NavigationRegion3D* add_region(Node* parent, Ref<NavigationMesh> mesh) {
    auto* region = parent->add_child(std::make_unique<NavigationRegion3D>("Navigation"));
    region->set_navigation_mesh(std::move(mesh));
    return region;
  }
  NavigationMap& map() { return *get_navigation_map(tree_.get_root()); }

  SceneTree tree_;
};

TEST_F(Map, TakesRegionChangesAtTheNextPhysicsStep) {
  const Ref<NavigationMesh> mesh = floor_mesh(10);
  ASSERT_GT(mesh->get_polygon_count(), 0);
  // Away from the origin on purpose: the nearest floor point is near (1, 0, 1), so it can't be
  // mistaken for the zero vector that a map without a mesh returns.
  const Vector3 above{1, 3, 1};
  NavigationRegion3D* region = add_region(tree_.get_root(), mesh);
  EXPECT_EQ(map().get_iteration_id(), 0u);
  EXPECT_EQ(map().get_closest_point(above), Vector3(0.0f));
  EXPECT_TRUE(map().get_path({0, 0, 0}, {2, 0, 2}).empty());

  // A frame too short for a physics step changes nothing yet.
  tree_.step(FRAME * 0.4);
  EXPECT_EQ(map().get_iteration_id(), 0u);
  tree_.step(FRAME);
  EXPECT_EQ(map().get_iteration_id(), 1u);
  EXPECT_NEAR(map().get_closest_point(above).y, 0, 0.01f);
  // On an open floor the path is a straight line, just its start and end.
  EXPECT_EQ(map().get_path({0, 0, 0}, {2, 0, 2}).size(), 2u);

  tree_.step(FRAME);
  EXPECT_EQ(map().get_iteration_id(), 1u) << "nothing changed";

  // Takes ownership of the region in the last change. Without it, the node returned by
  // remove_child would be destroyed at once.
  std::unique_ptr<Node> removed;
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool mesh_in_use;
  };
  // The order matters, as each change starts from the state the one before it left. Setting the
  // same mesh again is listed too: it still counts as a change and raises the iteration id.
  const Change changes[] = {
      {"the same mesh again", [&] { region->set_navigation_mesh(mesh); }, true},
      {"the mesh taken out", [&] { region->set_navigation_mesh(nullptr); }, false},
      {"the mesh put back", [&] { region->set_navigation_mesh(mesh); }, true},
      {"the region disabled", [&] { region->set_process_mode(Node::ProcessMode::DISABLED); },
       false},
      {"the region enabled again, its mesh kept",
       [&] { region->set_process_mode(Node::ProcessMode::INHERIT); }, true},
      {"the region leaving the tree", [&] { removed = tree_.get_root()->remove_child(region); },
       false},
  };
  uint64_t iteration = map().get_iteration_id();
  bool in_use = true;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    // The change is already applied here, but the map must still answer from its last step, so the
    // expected value is the previous row's.
    EXPECT_EQ(map().get_closest_point(above) != Vector3(0.0f), in_use) << "before the step";
    tree_.step(FRAME);
    // Each change must raise the id by exactly one, so the expected value is carried through the
    // loop and not reset per case.
    EXPECT_EQ(map().get_iteration_id(), ++iteration);
    EXPECT_EQ(map().get_closest_point(above) != Vector3(0.0f), c.mesh_in_use);
    in_use = c.mesh_in_use;
  }
}

TEST_F(Map, MetersCountAndTimeEachKindOfQueryWhileTheyAreSet) {
  add_region(tree_.get_root(), floor_mesh(10));
  tree_.step(FRAME);
  NavigationMap::QueryMeters meters;
  // Made before the meters are set, so it must not show up in the counts: two paths are expected
  // below, not three.
  map().get_path({-3, 0, -3}, {3, 0, 3});
  map().set_query_meters(&meters);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(map().get_path({-3, 0, -3}, {3, 0, 3}).empty());
  for (int i = 0; i < 3; ++i) map().get_closest_point({1, 2, 1});
  map().get_closest_point_to_segment({1, 2, 1}, {1, -2, 1});
  RandomNumberGenerator rng;
  map().get_random_point(1, rng);
  EXPECT_EQ(meters.paths.calls, 2u);
  EXPECT_EQ(meters.closest_points.calls, 3u) << "a path's own nearest points are not counted";
  EXPECT_EQ(meters.segment_points.calls, 1u);
  EXPECT_EQ(meters.random_points.calls, 1u);
  for (const QueryMeter* m : {&meters.paths, &meters.closest_points, &meters.segment_points})
    EXPECT_GT(m->time.count(), 0);
  // The meters are a local that ends before the map does, so they have to be detached. The two
  // queries that follow show that counting stops.
  map().set_query_meters(nullptr);
  map().get_path({-3, 0, -3}, {3, 0, 3});
  map().get_closest_point({1, 2, 1});
  EXPECT_EQ(meters.paths.calls, 2u);
  EXPECT_EQ(meters.closest_points.calls, 3u);
}

TEST_F(Map, EachWorldHasItsOwnMap) {
  // Two match rooms, each a viewport with a world of its own, floors at different heights.
  auto make_room = [&](const char* name, float floor_height) {
    auto* room = tree_.get_root()->add_child(std::make_unique<Viewport>(name));
    // A world of its own is what gives the room a separate map; the root keeps its own world and
    // map.
    room->set_world_3d(std::make_shared<World3D>());
    add_region(room, floor_mesh(10, floor_height));
    return room;
  };
  Viewport* low = make_room("RoomA", 0);
  Viewport* high = make_room("RoomB", 5);
  tree_.step(FRAME);
  NavigationMap* low_map = get_navigation_map(low);
  NavigationMap* high_map = get_navigation_map(high);
  ASSERT_NE(low_map, nullptr);
  ASSERT_NE(high_map, nullptr);
  EXPECT_NE(low_map, high_map);
  // Any node of the room leads to the room's map, here its region, the first child.
  EXPECT_EQ(get_navigation_map(low->get_child(0)), low_map);
  EXPECT_NEAR(low_map->get_closest_point({0, 2, 0}).y, 0, 0.01f);
  // The same query point in both rooms gives 0 in one and 5 in the other, so neither map sees the
  // other's floor.
  EXPECT_NEAR(high_map->get_closest_point({0, 2, 0}).y, 5, 0.01f);
  // The regions went to the rooms' maps, so the root's map has taken no change and still has
  // nothing to find.
  EXPECT_EQ(map().get_iteration_id(), 0u);
  EXPECT_EQ(map().get_closest_point({0, 2, 0}), Vector3(0.0f));
  EXPECT_EQ(get_navigation_map(nullptr), nullptr);
  // A room freed with its world and map: the tree steps on, the other room keeps its map.
  high->free();
  // `high` and `high_map` refer to freed objects from here on and must not be used again.
  tree_.step(FRAME);
  EXPECT_NEAR(low_map->get_closest_point({0, 2, 0}).y, 0, 0.01f);
}

TEST_F(Map, RegionsArePiecesOfTheirOwn) {
  auto make_floor_at = [](float x) {
    auto floor = make_floor(10);
    // The floor is moved before the bake, so the offset ends up in the mesh's vertices and not in
    // the region's transform.
    floor->set_position({x, 0, 0});
    return bake_node(*floor);
  };
  add_region(tree_.get_root(), make_floor_at(0));
  // The floors span x from -5 to 5 and from 7 to 17, which leaves a 2 m gap with its middle at 6.
  add_region(tree_.get_root(), make_floor_at(12));
  tree_.step(FRAME);
  EXPECT_NEAR(map().get_closest_point({12, 3, 1}).x, 12, 0.01f);
  // With the radius taken off, the edges are at 4.55 and 7.45. From 5.8 the first is 1.25 away and
  // the second 1.65, so the first wins; from 6.2 it is the other way round.
  EXPECT_NEAR(map().get_closest_point({5.8f, 0, 1}).x, 5 - 0.45f, 0.2f);
  EXPECT_NEAR(map().get_closest_point({6.2f, 0, 1}).x, 7 + 0.45f, 0.2f);
  // From the first floor towards the second: the path ends at the first floor's edge.
  const std::vector<Vector3> path = map().get_path({0, 0, 1}, {12, 0, 1});
  ASSERT_FALSE(path.empty());
  EXPECT_NEAR(path.back().x, 5 - 0.45f, 0.2f);
  RandomNumberGenerator rng(1);
  int on_second = 0;
  // The floors are equal in area, so about 100 of the 200 points should fall on each. The limits
  // of 60 and 140 are wide enough for chance but fail if one region is strongly favoured.
  for (int i = 0; i < 200; ++i) on_second += map().get_random_point(1, rng).x > 6 ? 1 : 0;
  EXPECT_GT(on_second, 60);
  EXPECT_LT(on_second, 140);
}

TEST_F(Map, ReportsAMeshBakedWithOtherCells) {
  // Set before the region is added, so that the mesh, baked with 0.15 m cells, doesn't match when
  // the map takes it in.
  map().set_cell_size(0.25f);
  LogCapture logs;
  add_region(tree_.get_root(), floor_mesh(10));
  tree_.step(FRAME);
  EXPECT_TRUE(logs.contains(LogLevel::WARNING,
                            "NavigationMap: сетка региона «Navigation» запечена с ячейкой 0.15 × "
                            "0.10 м, а у карты 0.25 × 0.10 м."));
  map().set_cell_size(0.15f);
  // Drops the first warning, so the count below covers only the step made with matching cells.
  logs.clear();
  tree_.step(FRAME);
  EXPECT_EQ(logs.count(LogLevel::WARNING), 0u);
}

// ---- bakes on workers ---------------------------------------------------------------------

// Holds a pool's only thread until released, so a bake waits behind it.
struct Blocker {
  // The task keeps its own share of the future's state, so it can finish after the Blocker is
  // gone. If a test leaves early without open(), destroying the promise also ends the wait, and
  // since the Blocker is declared after the pool it goes first, so the pool isn't left with a
  // stuck thread.
  explicit Blocker(WorkerPool& pool) {
    pool.submit([future = release.get_future().share()] { future.wait(); });
  }
  // May be called once only: a promise throws if its value is set a second time.
  void open() { release.set_value(); }
  std::promise<void> release;
};

// The node tree is read here, on the calling thread, and the worker gets only the extracted
// triangles. The source nodes may therefore change or be freed while the bake runs.
NavigationBake start_bake(const Node& source, WorkerPool& pool,
                          const NavigationMesh& settings = NavigationMesh()) {
  NavigationMeshSourceGeometryData geometry;
  parse_source_geometry(settings, &source, geometry);
  return bake_navigation_mesh_async(settings, std::move(geometry), pool);
}

TEST(AsyncBake, FinishesOnAWorkerAndIsPolled) {
  WorkerPool pool(1);
  Blocker blocker(pool);
  const std::unique_ptr<StaticBody3D> floor = make_floor(12);
  NavigationMesh settings;
  // Differs from the 0.45 m radius the other tests count on, so the checks below show that these
  // settings reached the worker.
  settings.agent_radius = 0.6f;
  NavigationBake bake = start_bake(*floor, pool, settings);
  ASSERT_TRUE(bake.is_valid());
  // Certain and not a matter of timing, because the pool's only thread is still held by the
  // blocker.
  EXPECT_FALSE(bake.is_done());
  EXPECT_EQ(bake.get_mesh(), nullptr);
  EXPECT_EQ(bake.get_bake_usec(), 0);
  blocker.open();
  bake.wait();
  ASSERT_TRUE(bake.is_done());
  const Ref<NavigationMesh> mesh = bake.get_mesh();
  ASSERT_NE(mesh, nullptr);
  // Fetching the mesh doesn't use it up: a second call gives the same object.
  EXPECT_EQ(bake.get_mesh(), mesh);
  EXPECT_GT(bake.get_bake_usec(), 0);
  EXPECT_EQ(mesh->agent_radius, 0.6f);
  EXPECT_EQ(mesh->get_polygon_count(), bake_node(*floor, settings)->get_polygon_count());
  // The worker must produce exactly what a direct bake of the same floor does, down to the
  // vertices.
  EXPECT_EQ(mesh->get_vertices(), bake_node(*floor, settings)->get_vertices());
  // A handle with no bake behind it counts as done and has a null mesh, so being done alone
  // doesn't promise a mesh.
  EXPECT_TRUE(NavigationBake().is_done());
  EXPECT_EQ(NavigationBake().get_mesh(), nullptr);
}

TEST(AsyncBake, SeveralRunAtOnce) {
  // Four bakes share three threads, so some run side by side and one may have to wait in the
  // queue.
  WorkerPool pool(3);
  std::vector<std::unique_ptr<StaticBody3D>> floors;
  std::vector<NavigationBake> bakes;
  for (float size : {8.0f, 16.0f, 24.0f, 32.0f}) {
    // The floors are kept so that each can be baked again below for comparison.
    floors.push_back(make_floor(size));
    bakes.push_back(start_bake(*floors.back(), pool));
  }
  for (size_t i = 0; i < bakes.size(); ++i) {
    bakes[i].wait();
    const Ref<NavigationMesh> mesh = bakes[i].get_mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->get_vertices(), bake_node(*floors[i])->get_vertices());
    // Eroded by the agent's radius on every side, and by the cell at the brink (a ledge).
    float max_x = 0;
    for (const Vector3& v : mesh->get_vertices()) max_x = std::max(max_x, v.x);
    // The sizes are 8(i + 1), so half a side is 4(i + 1). For the first floor the edge is 3.55,
    // and max_x must lie between 3.25 and 3.55.
    const float edge = 4.0f * static_cast<float>(i + 1) - 0.45f;
    EXPECT_LE(max_x, edge);
    EXPECT_GE(max_x, edge - 0.3f);
  }
}

// A match room that bakes when it enters the tree and polls the bake every frame.
class BakingRoom : public Viewport {
 public:
  // The room keeps references to both arguments, so the pool and the flag must stay valid for as
  // long as it is processed.
  BakingRoom(WorkerPool& pool, bool& finished)
      : Viewport("Room"), pool_(pool), finished_(finished) {}

 protected:
  void _ready() override {
    // The world is set first, so that the floor and later the region belong to the room's own
    // world.
    set_world_3d(std::make_shared<World3D>());
    Node* map = add_child(make_floor(30));
    bake_ = start_bake(*map, pool_);
  }
  void _process(double) override {
    // Polls without waiting, so an unfinished bake costs the frame next to nothing.
    if (!bake_.is_done()) return;
    add_child(std::make_unique<NavigationRegion3D>("Navigation"))
        ->set_navigation_mesh(bake_.get_mesh());
    finished_ = true;
    // Stops the polling; otherwise every later frame would add another region.
    set_process(false);
  }

 private:
  WorkerPool& pool_;
  bool& finished_;
  NavigationBake bake_;
};

TEST(AsyncBake, ARoomFreedMidBakeLeavesNothingBehind) {
  WorkerPool pool(1);
  SceneTree tree(std::make_unique<Viewport>());
  LogCapture logs;
  bool gone_finished = false, kept_finished = false;
  {
    // Holds back both rooms' bakes, so the first room is certain to be freed before its bake has
    // finished.
    Blocker blocker(pool);
    auto* gone = tree.get_root()->add_child(std::make_unique<BakingRoom>(pool, gone_finished));
    tree.get_root()->add_child(std::make_unique<BakingRoom>(pool, kept_finished));
    tree.step(FRAME);
    gone->queue_free();
    // queue_free takes effect during a step, so the room and its bake handle are gone after this
    // one, while the bake still waits in the pool.
    tree.step(FRAME);
    blocker.open();
    // Makes sure both bakes are over, so a single further step is enough for the remaining room to
    // see its result.
    pool.wait_all();
  }
  tree.step(FRAME);
  EXPECT_FALSE(gone_finished);
  EXPECT_TRUE(kept_finished);
  EXPECT_EQ(logs.count(LogLevel::ERROR), 0u);
  // A copy of a handle keeps the bake alive when the first handle is dropped.
  const std::unique_ptr<StaticBody3D> floor = make_floor(10);
  Blocker blocker(pool);
  auto first = std::make_unique<NavigationBake>(start_bake(*floor, pool));
  const NavigationBake copy = *first;
  // Dropped while the blocker still holds the thread, so the bake has only the copy left to keep
  // it wanted when it finally runs.
  first.reset();
  blocker.open();
  copy.wait();
  ASSERT_NE(copy.get_mesh(), nullptr);
  EXPECT_GT(copy.get_mesh()->get_polygon_count(), 0);
}

}  // namespace
}  // namespace eng
