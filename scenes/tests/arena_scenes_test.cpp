// The real arena scenes and the main scene, headless on the virtual clock: the markers copied
// from the map files, lobby views that stay markers, only the active arena colliding, and the
// first arena baked at start.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/anim/gltf.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/lobby_view.h"
#include "scripts/map_loader.h"
#include "scripts/net/net_protocol.h"
#include "scripts/tests/arena_test_util.h"

namespace {

using eng::Node;
using eng::Node3D;
using eng::Transform3D;
using eng::Vector3;

// The tree is a member, so each test gets a fresh one, while the scene registry is global and
// filled once for the suite. Main-scene tests go through add_main(); the marker test builds its
// arenas on their own, outside the tree.
class ArenaScenes : public testing::Test {
 protected:
  static void SetUpTestSuite() { register_scenes(eng::SceneRegistry::global()); }
  // ArenaNavigation keeps static state such as map_ready, which outlives a test's tree, so it is
  // reset on both sides of every test. TearDown runs while tree_ still exists.
  void SetUp() override { ArenaNavigation::reset_for_tests(); }
  void TearDown() override { ArenaNavigation::reset_for_tests(); }

  // The root takes ownership of the instantiated scene; the returned pointer is borrowed and lives
  // no longer than the node stays in tree_.
  Node* add_main() {
    return tree_->get_root()->add_child(eng::SceneRegistry::global().instantiate("scenes/main"));
  }

  std::unique_ptr<eng::SceneTree> tree_ = arena_test::make_tree();
};

// The transform of `node` relative to `root`, whose own transform is left out. Parents multiply
// from the left on the way up: an unrotated child at x = 1 under an unrotated parent at x = 2
// comes out at x = 3. A node that is no Node3D adds nothing, and the null check ends the climb
// when `root` is not an ancestor.
Transform3D in_file(const Node* node, const Node* root) {
  Transform3D t;
  for (; node && node != root; node = node->get_parent())
    if (const auto* placed = dynamic_cast<const Node3D*>(node)) t = placed->get_transform() * t;
  return t;
}

TEST_F(ArenaScenes, EachArenaCarriesItsRoomAndTheMarkersOfItsMapInMetres) {
  for (const NetProtocol::Room& room : NetProtocol::ROOMS) {
    SCOPED_TRACE(room.id);
    const eng::Ref<eng::PackedScene> scene = eng::SceneRegistry::global().get(room.scene);
    ASSERT_TRUE(scene);
    // The root's properties are read from the packed scene before anything is instantiated, then
    // compared below with the fields of the built arena, so the two must agree.
    EXPECT_EQ(scene->get_root_property("arena_id").get_string(), room.id) << "read unbuilt";
    EXPECT_EQ(scene->get_root_property("title").get_string(), room.title);
    // The arena never enters a tree here, so its markers, spawn points and lobby views must be
    // reachable straight after instantiation. It is destroyed at the end of each round.
    std::unique_ptr<Node> built = scene->instantiate();
    auto* arena = dynamic_cast<Arena*>(built.get());
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->arena_id, room.id);
    EXPECT_EQ(arena->title, room.title);
    EXPECT_FALSE(arena->description.empty());
    EXPECT_EQ(scene->get_root_property("description").get_string(), arena->description);
    EXPECT_TRUE(arena->environment);
    ASSERT_NE(arena->get_sun(), nullptr);
    auto* map = dynamic_cast<MapLoader*>(arena->get_map());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->get_map_path(), "maps/" + std::string(room.id) + ".glb");
    EXPECT_EQ(map->get_map_scale(), 11.0f);
    EXPECT_EQ(map->collision_exclude, std::vector<std::string>{"foliage"});

    // The file's markers, read here on their own, in the file's order and scaled by 11.
    std::string error;
    // Loaded without MapLoader, so the positions are still in the file's units and the expected
    // values don't depend on the code under test.
    const std::unique_ptr<Node3D> file =
        eng::load_gltf(eng::asset_path(map->get_map_path()), &error);
    ASSERT_TRUE(file) << error;
    const Node* markers = file->get_node("Markers");
    ASSERT_NE(markers, nullptr);
    // The whole list of direct children is compared, so an extra, missing or reordered child
    // fails, not just a misplaced marker.
    std::vector<std::string> expected_order{"Map", "Sun"}, order;
    for (const Node* m : markers->get_children()) expected_order.push_back(m->get_name());
    // Optional: a map without this group gives null, and both the order above and the count below
    // leave it out.
    const Node* hall_lights = file->get_node("HallLights");
    if (hall_lights) expected_order.push_back("HallLights");
    for (const Node* child : arena->get_children()) order.push_back(child->get_name());
    EXPECT_EQ(order, expected_order);
    int compared = 0, lights = 0;
    // Paths below `base` in the file are the copies' paths below the arena.
    const std::function<void(const Node*, const Node*)> compare = [&](const Node* marker,
                                                                      const Node* base) {
      for (const Node* child : marker->get_children()) {
        // Cuts the base's path and the slash after it. With "Markers" as base, its own name
        // disappears and "LobbyViews/Arsenal" remains; with the file's root as base, the
        // "HallLights/" prefix stays, as the arena keeps that group.
        const std::string path = child->get_path().substr(base->get_path().size() + 1);
        SCOPED_TRACE(path);
        const auto* copy = arena->get_node_as<Node3D>(path);
        // A fatal assertion inside a lambda leaves only this call of the lambda: the remaining
        // siblings are skipped and the test goes on, with `compared` falling short.
        ASSERT_NE(copy, nullptr);
        Transform3D want = in_file(child, file.get());
        // Only the position is scaled, the basis is expected unchanged: a marker at x = 2 in the
        // file must stand at x = 22 in the arena.
        want.origin *= 11.0f;
        EXPECT_TRUE(copy->get_transform().is_equal_approx(want, 1e-4));
        // In the file's order; "Map" and "Sun" come before the top-level markers.
        EXPECT_EQ(copy->get_index(), child->get_index() + (marker == markers ? 2 : 0));
        // The slash in the prefix keeps the "LobbyViews" group itself from counting as a view;
        // FighterSpot lies in the group but must stay a plain marker.
        const bool view = path.starts_with("LobbyViews/") && path != "LobbyViews/FighterSpot";
        EXPECT_EQ(dynamic_cast<const LobbyView*>(copy) != nullptr, view);
        const auto* light = dynamic_cast<const eng::OmniLight3D*>(copy);
        EXPECT_EQ(light != nullptr, path.starts_with("HallLights/"));
        if (light) {
          ++lights;
          EXPECT_EQ(light->light_color, eng::Color(1.0f, 0.93f, 0.82f));
          EXPECT_EQ(light->light_energy, 6.0f);
          EXPECT_EQ(light->omni_range, 20.0f);
          EXPECT_EQ(light->omni_attenuation, 1.0f);
          EXPECT_FALSE(light->shadow_enabled);
        }
        ++compared;
        // The base is passed on unchanged, so paths stay relative to the same node at any depth.
        compare(child, base);
      }
    };
    compare(markers, markers);
    // Counted from the file apart from the recursion, so a walk that stopped early can't pass
    // unnoticed.
    int expected_count = static_cast<int>(markers->find_children_of_type<Node>().size());
    if (hall_lights) {
      SCOPED_TRACE("HallLights");
      const Node* copy = arena->get_node("HallLights");
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->get_index(), arena->get_child_count() - 1);
      // The base is the file's root, not the group, so that the paths keep their "HallLights/"
      // prefix.
      compare(hall_lights, file.get());
      expected_count += static_cast<int>(hall_lights->find_children_of_type<Node>().size()) + 1;
      ++compared;  // the group itself, compared by order above
    }
    EXPECT_EQ(compared, expected_count);
    // The hall's lights hang at its lamps; the open square has none.
    EXPECT_EQ(lights, std::string_view(room.id) == "warehouse" ? 6 : 0);
    EXPECT_EQ(arena->get_enemy_spawn_points().size(), 10u);
    EXPECT_EQ(arena->get_lobby_view("arsenal")->get_name(), "Arsenal");
    EXPECT_EQ(arena->get_fighter_spot()->get_name(), "FighterSpot");
  }
}

TEST_F(ArenaScenes, TheMainSceneShowsTheFirstArenaAndNoMarkerTakesTheScreen) {
  Node* main = add_main();
  ASSERT_NE(main, nullptr);
  auto* tarven = main->get_node_as<Arena>("Arenas/Tarven");
  auto* warehouse = main->get_node_as<Arena>("Arenas/Warehouse");
  ASSERT_TRUE(tarven && warehouse);
  EXPECT_TRUE(tarven->is_visible());
  EXPECT_FALSE(warehouse->is_visible());
  // The effective mode is read, so it doesn't matter whether the arena itself or a parent carries
  // the setting.
  EXPECT_EQ(warehouse->get_effective_process_mode(), Node::ProcessMode::DISABLED);
  EXPECT_FALSE(main->get_node_as<Node3D>("Sun")->is_visible()) << "the arena brings its own";
  EXPECT_EQ(main->get_node_as<eng::WorldEnvironment>("WorldEnvironment")->environment,
            tarven->environment);
  ASSERT_NE(main->get_node_as<ArenaNavigation>("Navigation"), nullptr);
  // The camera is checked only after two frames, when a lobby view that wanted the screen has had
  // its chance to take it.
  arena_test::step(*tree_, 2);
  EXPECT_EQ(static_cast<eng::Viewport*>(tree_->get_root())->get_camera_3d(),
            main->get_node("LobbyCamera"))
      << "no lobby view became the current camera: the lobby's own camera did";
}

// Both maps are centred at the origin: only the active one may stop a walker or take a ray.
TEST_F(ArenaScenes, OnlyTheActiveArenaCollides) {
  Node* main = add_main();
  auto* tarven = main->get_node_as<Arena>("Arenas/Tarven");
  auto* warehouse = main->get_node_as<Arena>("Arenas/Warehouse");
  struct Case {
    Arena* active;
    float top_at_origin;  // what a ray down from 20 m meets
    bool walls_at_27;     // the warehouse's east wall stands at x = 27..28
  };
  // Tarven comes twice: the last round shows that switching back restores its collision and
  // removes the warehouse's again.
  for (const Case c :
       {Case{tarven, 3.0f, false}, Case{warehouse, 9.5f, true}, Case{tarven, 3.0f, false}}) {
    SCOPED_TRACE(c.active->title);
    tarven->set_active(c.active == tarven);
    warehouse->set_active(c.active == warehouse);
    // Cast before the test steps the tree again, so the switch has to reach the physics at once.
    const auto hit = arena_test::ray(main, {0, 20, 0}, {0, -20, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->position.y, c.top_at_origin, 0.01f);
    // The height alone wouldn't tell whose surface was hit; the collider must belong to the active
    // arena.
    EXPECT_TRUE(c.active->is_ancestor_of(hit->collider));

    // The walker starts at x = 24 and at 4 m/s covers 6 m in 90 frames, so an open way ends near x
    // = 30 and a wall at 27 stops it short. The limits 27 and 29 leave room for the two outcomes
    // to be told apart.
    auto* walker = main->add_child(std::make_unique<arena_test::Walker>(Vector3(24, 0.05f, 0)));
    walker->walk = {4.0f, 0, 0};
    arena_test::step(*tree_, 90);  // 6 m
    if (c.walls_at_27)
      EXPECT_LT(walker->get_position().x, 27.0f) << "stopped by the wall";
    else
      EXPECT_GT(walker->get_position().x, 29.0f) << "through where only warehouse walls stand";
    // The walker must still be on the floor, neither lifted onto something nor fallen through.
    EXPECT_NEAR(walker->get_position().y, 0.0f, 0.05f);
    walker->free();
  }
}

TEST_F(ArenaScenes, TheMainSceneLoadsBothMapsAndBakesTheFirstArena) {
  // Created before the scene, so that the lines logged while it is being added are caught too.
  eng::LogCapture log;
  Node* main = add_main();
  // The map loader's and the bake's lines, apart from what the scene's other parts tell.
  const auto arena_lines = [&log] {
    std::vector<std::string> lines;
    for (const std::string& line : log.texts(eng::LogLevel::INFO))
      if (line.starts_with("MapLoader: ") || line.starts_with("ArenaNavigation: "))
        lines.push_back(line);
    return lines;
  };
  // Both maps must have reported by the time add_main() returns. The loop below requires the map
  // loader's prefix on both lines, so no bake may have been reported yet.
  ASSERT_EQ(arena_lines().size(), 2u);
  for (const std::string& line : arena_lines())
    EXPECT_TRUE(line.starts_with("MapLoader: коллизия построена — ")) << line;
  // Frames advance the virtual clock, but the wait is bounded by the real one: a bake that never
  // ends fails the assertion after 30 s instead of hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ArenaNavigation::map_ready && std::chrono::steady_clock::now() < deadline) {
    tree_->step(arena_test::FRAME);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(ArenaNavigation::map_ready);
  const std::vector<std::string> lines = arena_lines();
  // Exactly one line more than before: only the first arena has been baked, the warehouse has not.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[2].starts_with("ArenaNavigation: сетка «Тарвен» построена за ")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(" полигонов.")) << lines[2];
  auto* navigation = main->get_node_as<ArenaNavigation>("Navigation");
  // The mesh in use must be the very one cached for Tarven's map node.
  EXPECT_EQ(navigation->get_navigation_mesh(),
            navigation->get_cached_mesh(main->get_node("Arenas/Tarven/Map")));
  // Counted over the whole capture, from adding the scene to the end of the bake.
  EXPECT_EQ(log.count(eng::LogLevel::ERROR) + log.count(eng::LogLevel::WARNING), 0u);
}

}  // namespace
