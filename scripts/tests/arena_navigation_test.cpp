// ArenaNavigation with real bakes of both generated maps: requests that overtake each other,
// the cache, the wait for the map, a request for nothing, leaving the tree mid-bake, the
// scene's own start-up request, and meshes that hold every spawn place on one island.

#include "scripts/arena_navigation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

#include "engine/anim/gltf.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/nav/navigation_map.h"
#include "scripts/arena.h"
#include "scripts/map_loader.h"
#include "scripts/tests/arena_test_util.h"

namespace {

using eng::LogCapture;
using eng::LogLevel;
using eng::Node;
using eng::Vector3;

constexpr const char* TARVEN = "Тарвен";
constexpr const char* WAREHOUSE = "Склады";

Arena* add_arena(Node* parent, const char* name, const char* title, const char* map_path) {
  auto* arena = parent->add_child(std::make_unique<Arena>(name));
  arena->title = title;
  auto* map = arena->add_child(std::make_unique<MapLoader>("Map"));
  map->set_map_path(map_path);
  map->collision_exclude = {"foliage"};
  return arena;
}

int bake_lines(const LogCapture& log, const char* title) {
  const std::string head = std::string("ArenaNavigation: сетка «") + title + "» построена за ";
  int count = 0;
  for (const std::string& line : log.texts(LogLevel::INFO))
    if (line.starts_with(head) && line.ends_with(" полигонов.")) ++count;
  return count;
}

class Navigation : public testing::Test {
 protected:
  void SetUp() override {
    ArenaNavigation::reset_for_tests();
    Node* arenas = tree_->get_root()->add_child(std::make_unique<eng::Node3D>("Arenas"));
    tarven_ = add_arena(arenas, "Tarven", TARVEN, "maps/tarven.glb");
    warehouse_ = add_arena(arenas, "Warehouse", WAREHOUSE, "maps/warehouse.glb");
  }
  void TearDown() override { ArenaNavigation::reset_for_tests(); }

  ArenaNavigation* add_navigation(eng::Node3D* source = nullptr) {
    auto navigation = std::make_unique<ArenaNavigation>("Navigation");
    navigation->source = source;
    return tree_->get_root()->add_child(std::move(navigation));
  }

  // Frames on the virtual clock until `done` holds; the bakes run on real workers meanwhile.
  bool step_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      tree_->step(arena_test::FRAME);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::unique_ptr<eng::SceneTree> tree_ = arena_test::make_tree();
  Arena* tarven_ = nullptr;
  Arena* warehouse_ = nullptr;
};

TEST_F(Navigation, RequestsOvertakeEachOtherAndBakedMeshesAreKept) {
  LogCapture log;
  ArenaNavigation* navigation = add_navigation();
  // The mesh in the region at every `baked`.
  std::vector<const eng::NavigationMesh*> baked;
  navigation->baked.connect(navigation,
                            [&] { baked.push_back(navigation->get_navigation_mesh().get()); });

  // Two switches while the first bake runs; the third request asks for a source already
  // under way, which starts no second bake.
  navigation->build_for(tarven_->get_map());
  tree_->step(arena_test::FRAME);
  navigation->build_for(warehouse_->get_map());
  tree_->step(arena_test::FRAME);
  navigation->build_for(tarven_->get_map());
  EXPECT_FALSE(ArenaNavigation::map_ready);
  bool ready_with_warehouse = false;
  ASSERT_TRUE(step_until([&] {
    ready_with_warehouse |=
        ArenaNavigation::map_ready &&
        navigation->get_navigation_mesh() == navigation->get_cached_mesh(warehouse_->get_map());
    return navigation->get_cached_mesh(warehouse_->get_map()) && ArenaNavigation::map_ready;
  }));
  EXPECT_FALSE(ready_with_warehouse) << "the flag only rises for the last request";
  EXPECT_EQ(baked, std::vector<const eng::NavigationMesh*>{
                       navigation->get_cached_mesh(tarven_->get_map()).get()});
  EXPECT_EQ(bake_lines(log, TARVEN), 1);
  EXPECT_EQ(bake_lines(log, WAREHOUSE), 1) << "the overtaken bake still finishes and is logged";
  EXPECT_EQ(navigation->get_navigation_mesh(), navigation->get_cached_mesh(tarven_->get_map()));
  EXPECT_EQ(navigation->source.get(), tarven_->get_map());
  EXPECT_GT(navigation->get_navigation_mesh()->get_polygon_count(), 20);

  // Back to the warehouse: cached, so nothing is logged, ready once the map has it.
  log.clear();
  navigation->build_for(warehouse_->get_map());
  EXPECT_FALSE(ArenaNavigation::map_ready);
  const uint64_t steps_before = tree_->get_physics_frame_count();
  ASSERT_TRUE(step_until([] { return ArenaNavigation::map_ready; }));
  EXPECT_LE(tree_->get_physics_frame_count() - steps_before, 120u);
  EXPECT_LE(tree_->get_physics_frame_count() - steps_before, 3u) << "the map took it at once";
  EXPECT_EQ(navigation->get_navigation_mesh(), navigation->get_cached_mesh(warehouse_->get_map()));
  EXPECT_NEAR(navigation->get_navigation_map()->get_closest_point({0, 4, 0}).y, 0.0f, 0.2f)
      << "the warehouse's floor under its roof";
  EXPECT_EQ(log.count(LogLevel::INFO), 0u);
  ASSERT_EQ(baked.size(), 2u);
  EXPECT_EQ(baked[1], navigation->get_cached_mesh(warehouse_->get_map()).get());

  // No source: the region empties and the flag stays down.
  navigation->build_for(nullptr);
  EXPECT_EQ(navigation->get_navigation_mesh(), nullptr);
  arena_test::step(*tree_, 130);
  EXPECT_FALSE(ArenaNavigation::map_ready);
  EXPECT_EQ(navigation->get_navigation_map()->get_closest_point({0, 4, 0}), Vector3(0.0f));
  EXPECT_EQ(baked.size(), 2u);
}

TEST_F(Navigation, LeavingTheTreeMidBakeKeepsNothing) {
  LogCapture log;
  ArenaNavigation* navigation = add_navigation();
  navigation->build_for(warehouse_->get_map());
  tree_->step(arena_test::FRAME);
  std::unique_ptr<Node> out = tree_->get_root()->remove_child(navigation);
  EXPECT_FALSE(ArenaNavigation::map_ready);
  // Long enough for any bake to have finished had it gone on.
  for (int i = 0; i < 50; ++i) {
    tree_->step(arena_test::FRAME);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(navigation->get_cached_mesh(warehouse_->get_map()), nullptr);
  EXPECT_EQ(bake_lines(log, WAREHOUSE), 0);

  // Back in the tree, the same source is baked anew.
  tree_->get_root()->add_child(std::move(out));
  navigation->build_for(warehouse_->get_map());
  ASSERT_TRUE(step_until([] { return ArenaNavigation::map_ready; }));
  EXPECT_EQ(bake_lines(log, WAREHOUSE), 1);
  navigation->free();
  EXPECT_FALSE(ArenaNavigation::map_ready) << "cleared when the node leaves";
}

// The scene's own source is asked for at the end of the first frame, unless the game's
// start-up asked for an arena in that frame: then only the game's request counts.
TEST_F(Navigation, TheScenesOwnSourceNeverOverridesARequestOfTheSameFrame) {
  LogCapture log;
  ArenaNavigation* navigation = add_navigation(tarven_->get_map());
  navigation->build_for(warehouse_->get_map());
  ASSERT_TRUE(step_until([] { return ArenaNavigation::map_ready; }));
  arena_test::step(*tree_, 10);
  EXPECT_EQ(navigation->get_navigation_mesh(), navigation->get_cached_mesh(warehouse_->get_map()));
  EXPECT_EQ(navigation->get_request_count(), 1);
  EXPECT_EQ(bake_lines(log, TARVEN), 0) << "tarven is never baked";
  EXPECT_EQ(navigation->get_cached_mesh(tarven_->get_map()), nullptr);
  navigation->free();

  // Alone, the scene's source is baked at the end of the frame it entered in.
  ArenaNavigation::reset_for_tests();
  navigation = add_navigation(tarven_->get_map());
  EXPECT_EQ(navigation->get_request_count(), 0);
  tree_->step(arena_test::FRAME);
  EXPECT_EQ(navigation->get_request_count(), 1);
  ASSERT_TRUE(step_until([] { return ArenaNavigation::map_ready; }));
  EXPECT_EQ(navigation->get_navigation_mesh(), navigation->get_cached_mesh(tarven_->get_map()));
  EXPECT_EQ(navigation->get_navigation_map()->get_cell_size(), navigation->cell_size);
}

// Polygons of a baked mesh grouped into islands that share edges.
std::vector<int> islands(const eng::NavigationMesh& mesh) {
  const std::vector<Vector3>& v = mesh.get_vertices();
  const int n = mesh.get_polygon_count();
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  const std::function<int(int)> find = [&](int a) {
    return parent[a] == a ? a : parent[a] = find(parent[a]);
  };
  const auto key = [&](int i) {
    const glm::ivec3 p = glm::ivec3(glm::round(v[i] * 1000.0f));
    return std::tuple(p.x, p.y, p.z);
  };
  std::map<std::pair<std::tuple<int, int, int>, std::tuple<int, int, int>>, int> edges;
  for (int p = 0; p < n; ++p) {
    const auto poly = mesh.get_polygon(p);
    for (size_t k = 0; k < poly.size(); ++k) {
      auto a = key(poly[k]), b = key(poly[(k + 1) % poly.size()]);
      if (b < a) std::swap(a, b);
      const auto [it, fresh] = edges.emplace(std::pair(a, b), p);
      if (!fresh) parent[find(p)] = find(it->second);
    }
  }
  std::vector<int> island(static_cast<size_t>(n));
  for (int p = 0; p < n; ++p) island[p] = find(p);
  return island;
}

// The polygon under a point (within half a metre of its height), or -1.
int polygon_under(const eng::NavigationMesh& mesh, const Vector3& at) {
  const std::vector<Vector3>& v = mesh.get_vertices();
  for (int p = 0; p < mesh.get_polygon_count(); ++p) {
    const auto poly = mesh.get_polygon(p);
    for (size_t k = 1; k + 1 < poly.size(); ++k) {
      const Vector3 a = v[poly[0]], b = v[poly[k]], c = v[poly[k + 1]];
      const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
      if (std::abs(d) < 1e-9f) continue;
      const float wa = ((b.z - c.z) * (at.x - c.x) + (c.x - b.x) * (at.z - c.z)) / d;
      const float wb = ((c.z - a.z) * (at.x - c.x) + (a.x - c.x) * (at.z - c.z)) / d;
      const float wc = 1.0f - wa - wb;
      if (wa < -1e-4f || wb < -1e-4f || wc < -1e-4f) continue;
      if (std::abs(wa * a.y + wb * b.y + wc * c.y - at.y) < 0.5f) return p;
    }
  }
  return -1;
}

TEST_F(Navigation, EachArenaBakesOneIslandHoldingThePlayerStartAndEverySpawn) {
  ArenaNavigation* navigation = add_navigation();
  for (Arena* arena : {tarven_, warehouse_}) {
    SCOPED_TRACE(arena->title);
    navigation->build_for(arena->get_map());
    ASSERT_TRUE(step_until([] { return ArenaNavigation::map_ready; }));
    const eng::Ref<eng::NavigationMesh> mesh = navigation->get_navigation_mesh();
    ASSERT_TRUE(mesh);
    // The places, as the arena scenes copy them: the map file's markers in metres.
    const auto* map = static_cast<MapLoader*>(arena->get_map());
    const std::unique_ptr<eng::Node3D> file = eng::load_gltf(eng::asset_path(map->get_map_path()));
    ASSERT_TRUE(file);
    std::vector<const eng::Node3D*> places{file->get_node_as<eng::Node3D>("Markers/PlayerStart")};
    for (const Node* spawn : file->get_node("Markers/EnemySpawns")->get_children())
      places.push_back(dynamic_cast<const eng::Node3D*>(spawn));
    ASSERT_EQ(places.size(), 11u);
    const std::vector<int> island = islands(*mesh);
    int start_island = -1;
    for (const eng::Node3D* place : places) {
      const Vector3 at = place->get_position() * 11.0f;
      const int polygon = polygon_under(*mesh, at);
      ASSERT_GE(polygon, 0) << place->get_name() << " is off the mesh";
      if (start_island < 0) start_island = island[polygon];
      EXPECT_EQ(island[polygon], start_island) << place->get_name() << " is cut off";
    }
  }
}

}  // namespace
