// The map loader on the generated tarven map and on fixture scenes: material repair and
// tuning, the collision it builds (and for what not), its failures and its reloads.

#include "scripts/map_loader.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/anim/gltf.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/tests/arena_test_util.h"

namespace {

using eng::LogCapture;
using eng::LogLevel;
using eng::StandardMaterial3D;
using eng::Vector3;
using Transparency = eng::StandardMaterialSettings::Transparency;

constexpr const char* FIXTURE_PATH = "test/map_loader_fixture";

// Gives null when the name is not a mesh or its material is of another type. Most callers
// dereference the result at once, so the map must be loaded and must hold that mesh. The pointer
// is borrowed and must not be used after the loader is freed.
eng::StandardMaterial3D* material_of(const MapLoader& loader, const std::string& mesh) {
  const auto* node = dynamic_cast<const eng::MeshInstance3D*>(loader.map_root()->find_child(mesh));
  return node ? dynamic_cast<StandardMaterial3D*>(node->get_active_material(0).get()) : nullptr;
}

// Shapes carry the names of their meshes, which lets the tests tell which meshes collide. Without
// a MapCollision node the list is empty.
std::vector<std::string> shape_names(const MapLoader& loader) {
  std::vector<std::string> names;
  if (const eng::Node* body = loader.get_node("MapCollision"))
    for (const eng::Node* shape : body->get_children()) names.push_back(shape->get_name());
  return names;
}

eng::Ref<StandardMaterial3D> surface(float roughness, float metallic) {
  auto m = eng::make_ref<StandardMaterial3D>();
  m->roughness = roughness;
  m->metallic = metallic;
  return m;
}

eng::MeshInstance3D* add_box(eng::Node* parent, const std::string& name,
                             eng::Ref<eng::Material> material, const Vector3& at) {
  auto* mesh = parent->add_child(std::make_unique<eng::MeshInstance3D>(name));
  // Two units a side around `at`: the floor at y -2 has its top at -1, which the ray tests
  // multiply by the map scale. A box has 12 triangles.
  mesh->set_mesh(eng::make_mesh(eng::box_arrays({2, 2, 2}), std::move(material)));
  mesh->set_position(at);
  return mesh;
}

// A map scene built in code: a floor, a crate under a hidden node, a bush, an empty mesh.
std::unique_ptr<eng::Node> build_fixture() {
  auto root = std::make_unique<eng::Node3D>("Fixture");
  // The floor and the crate lie on opposite sides of the tuning bounds 0.5 and 0.3, so each of
  // those bounds changes the floor and leaves the crate alone.
  add_box(root.get(), "Floor", surface(0.2f, 0.8f), {0, -2, 0});
  auto* hidden = root->add_child(std::make_unique<eng::Node3D>("Hidden"));
  // Only the parent is hidden. The crate's own flag stays on, so the loader has to look at its
  // ancestors to leave it out.
  hidden->set_visible(false);
  add_box(hidden, "Crate", surface(0.9f, 0.1f), {4, 1, 0});
  // Written in capitals, while the exclude lists say "foliage" and "Foliage": the match ignores
  // case and finds the word inside a longer name.
  add_box(root.get(), "Big_FOLIAGE_Bush", surface(0.9f, 0.1f), {-4, 1, 0});
  auto* empty = root->add_child(std::make_unique<eng::MeshInstance3D>("Empty"));
  empty->set_mesh(eng::make_ref<eng::Mesh>());
  return root;
}

class MapLoaderTest : public testing::Test {
 protected:
  // The registry is global, so the scene is taken out again after each test. Each load calls
  // build_fixture anew and gets fresh nodes and materials.
  void SetUp() override { eng::SceneRegistry::global().add(FIXTURE_PATH, build_fixture); }
  void TearDown() override { eng::SceneRegistry::global().remove(FIXTURE_PATH); }

  // Sets only the path and the exclude list; a test that needs other settings builds its own
  // loader, because they must be there before the load. The tree owns the result.
  MapLoader* add_loader(const std::string& path, std::vector<std::string> exclude = {}) {
    auto loader = std::make_unique<MapLoader>("Map");
    loader->set_map_path(path);
    loader->collision_exclude = std::move(exclude);
    return tree_->get_root()->add_child(std::move(loader));
  }

  std::unique_ptr<eng::SceneTree> tree_ = arena_test::make_tree();
};

TEST_F(MapLoaderTest, TarvenIsRepairedScaledAndCollidesWithoutItsFoliage) {
  // Created before the loader, since the lines checked below are written during the load.
  LogCapture log;
  MapLoader* map = add_loader("maps/tarven.glb", {"foliage"});
  ASSERT_NE(map->map_root(), nullptr);
  // Repair has three outcomes here: no transparency for the opaque sign, a cut-out at 0.5 for the
  // grating, and blending kept for the chain-link fence and the glass.
  EXPECT_EQ(material_of(*map, "Sign_Opaque")->transparency, Transparency::Disabled);
  EXPECT_EQ(material_of(*map, "Fence_Chainlink")->transparency, Transparency::Alpha);
  const StandardMaterial3D* grating = material_of(*map, "Grating");
  EXPECT_EQ(grating->transparency, Transparency::AlphaScissor);
  EXPECT_FLOAT_EQ(grating->alpha_scissor_threshold, 0.5f);
  const StandardMaterial3D* glass = material_of(*map, "Glass_Windows");
  EXPECT_EQ(glass->transparency, Transparency::Alpha) << "a translucent colour is left alone";

  const std::vector<std::string> shapes = shape_names(*map);
  const int meshes =
      static_cast<int>(map->map_root()->find_children_of_type<eng::MeshInstance3D>().size());
  // Exactly one mesh is left out, and the next two checks show that it is the bushes and not the
  // platform.
  EXPECT_EQ(static_cast<int>(shapes.size()), meshes - 1);
  EXPECT_EQ(std::count(shapes.begin(), shapes.end(), "Foliage_Bushes"), 0);
  EXPECT_EQ(std::count(shapes.begin(), shapes.end(), "Platform"), 1);
  int triangles = 0;
  // Summed from the shapes themselves, so the log line is compared with the collision that was
  // really built. The casts need each child to be a CollisionShape3D with a triangle shape.
  for (const eng::Node* node : map->get_node("MapCollision")->get_children())
    triangles += static_cast<const eng::ConcavePolygonShape3D*>(
                     static_cast<const eng::CollisionShape3D*>(node)->get_shape().get())
                     ->get_triangle_count();
  EXPECT_TRUE(log.contains(
      LogLevel::INFO, eng::sprintf("MapLoader: коллизия построена — %d мешей, %d треугольников.",
                                   static_cast<int>(shapes.size()), triangles)));

  // In metres: the platform's top is 3 m up, the world layer carries it.
  const auto hit = arena_test::ray(map, {0, 20, 0}, {0, -20, 0});
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->position.y, 3.0f, 0.01f);
  EXPECT_EQ(hit->collider, map->get_node("MapCollision"));
  // The ray stops at y 0.01, just above the floor, so only the bush could have been hit.
  EXPECT_FALSE(arena_test::ray(map, {-28.5f, 5, 10}, {-28.5f, 0.01f, 10}).has_value())
      << "the bush lets rays through to the floor";
}

TEST_F(MapLoaderTest, RepairCanBeSwitchedOff) {
  auto loader = std::make_unique<MapLoader>("Map");
  loader->set_map_path("maps/warehouse.glb");
  // Set before add_child(), because the repair is part of the load; the two materials then keep
  // the blending that the file gave them.
  loader->fix_transparent_materials = false;
  MapLoader* map = tree_->get_root()->add_child(std::move(loader));
  EXPECT_EQ(material_of(*map, "Sign_Opaque")->transparency, Transparency::Alpha);
  EXPECT_EQ(material_of(*map, "Grating")->transparency, Transparency::Alpha);
}

TEST_F(MapLoaderTest, TuningBoundsEveryMaterialOnce) {
  // The first three are the loader's settings, the rest the values expected afterwards. -1
  // switches a setting off while 0 is a real bound: in the last row metallic drops to 0, but a
  // lower bound of 0 lifts no roughness.
  struct Case {
    float min_roughness, max_metallic, specular;
    float floor_roughness, floor_metallic, crate_roughness, crate_metallic, spec;
  };
  const Case cases[] = {
      {-1, -1, -1, 0.2f, 0.8f, 0.9f, 0.1f, 0.5f},      // off: the materials' own
      {0.5f, -1, -1, 0.5f, 0.8f, 0.9f, 0.1f, 0.5f},    // a lower bound only lifts
      {-1, 0.3f, -1, 0.2f, 0.3f, 0.9f, 0.1f, 0.5f},    // an upper bound only lowers
      {-1, -1, 0.25f, 0.2f, 0.8f, 0.9f, 0.1f, 0.25f},  // specular is set everywhere
      {0, 0, 0, 0.2f, 0.0f, 0.9f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.min_roughness << " " << c.max_metallic << " " << c.specular);
    // A new loader for each row starts from untuned materials, so one row's bounds do not carry
    // over into the next.
    auto loader = std::make_unique<MapLoader>("Map");
    loader->set_map_path(FIXTURE_PATH);
    loader->min_roughness = c.min_roughness;
    loader->max_metallic = c.max_metallic;
    loader->specular = c.specular;
    MapLoader* map = tree_->get_root()->add_child(std::move(loader));
    const StandardMaterial3D* floor = material_of(*map, "Floor");
    const StandardMaterial3D* crate = material_of(*map, "Crate");
    EXPECT_FLOAT_EQ(floor->roughness, c.floor_roughness);
    EXPECT_FLOAT_EQ(floor->metallic, c.floor_metallic);
    EXPECT_FLOAT_EQ(crate->roughness, c.crate_roughness);
    EXPECT_FLOAT_EQ(crate->metallic, c.crate_metallic);
    EXPECT_FLOAT_EQ(floor->metallic_specular, c.spec);
    // Frees the model with the loader, so `floor` and `crate` are read before this.
    map->free();
  }
}

TEST_F(MapLoaderTest, RegisteredScenesAreInstancedAndOnlyVisibleMeshesWithTrianglesCollide) {
  LogCapture log;
  MapLoader* map = add_loader(FIXTURE_PATH, {"", "Foliage"});
  ASSERT_NE(map->map_root(), nullptr);
  EXPECT_EQ(map->map_root()->get_scene_file_path(), FIXTURE_PATH) << "an instance of the scene";
  // No scale was set, so 11 is the loader's own default.
  EXPECT_EQ(map->map_root()->get_scale(), Vector3(11.0f));
  EXPECT_EQ(shape_names(*map), std::vector<std::string>{"Floor"})
      << "not the crate under a hidden node, the bush or the empty mesh";
  EXPECT_TRUE(
      log.contains(LogLevel::INFO, "MapLoader: коллизия построена — 1 мешей, 12 треугольников."));
  // The floor box is 22 m wide, its top 11 m below the origin.
  const auto hit = arena_test::ray(map, {10, 0, 0}, {10, -30, 0});
  // x 10 is inside the scaled half-width of 11 but far outside the unscaled 1, so a hit proves the
  // width was scaled too.
  ASSERT_TRUE(hit.has_value());
  // The floor's top in the model is -2 + 1 = -1, times 11.
  EXPECT_NEAR(hit->position.y, -11.0f, 1e-3f);
}

TEST_F(MapLoaderTest, FailuresAreLoggedAndLeaveTheLoaderEmpty) {
  struct Case {
    std::string path;
    LogLevel level;
    std::string text;
  };
  std::string reason;
  // The reason comes from the reader itself, so the expected log text follows its wording.
  ASSERT_FALSE(eng::load_gltf(eng::asset_path("maps/missing.glb"), &reason));
  ASSERT_FALSE(reason.empty());
  const Case cases[] = {
      {"", LogLevel::WARNING, "MapLoader: путь к карте не задан."},
      {"maps/missing.glb", LogLevel::ERROR,
       "MapLoader: не удалось загрузить карту 'maps/missing.glb': " + reason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LogCapture log;
    MapLoader* map = add_loader(c.path);
    EXPECT_TRUE(log.contains(c.level, c.text))
        << (log.texts(c.level).empty() ? "nothing" : log.texts(c.level)[0]);
    EXPECT_EQ(map->map_root(), nullptr);
    EXPECT_EQ(map->get_child_count(), 0) << "no collision either";
    map->free();
  }
}

TEST_F(MapLoaderTest, AScaleOrPathChangeLoadsAgainFromScratch) {
  MapLoader* map = add_loader(FIXTURE_PATH);
  map->set_map_scale(5.5f);
  // Two children after a second load show that the old model and collision were removed and not
  // added to.
  EXPECT_EQ(map->get_child_count(), 2) << "one model root, one MapCollision";
  ASSERT_NE(map->get_node("MapCollision"), nullptr);
  EXPECT_EQ(map->map_root()->get_scale(), Vector3(5.5f));
  // The top at -1 times 5.5.
  EXPECT_NEAR(arena_test::ray(map, {3, 0, 0}, {3, -30, 0})->position.y, -5.5f, 1e-3f);

  // A plain field: changing it rebuilds nothing, and it takes effect with the load that the next
  // line starts.
  map->generate_collision = false;
  map->set_map_path("maps/tarven.glb");
  EXPECT_EQ(map->get_child_count(), 1);
  EXPECT_EQ(map->get_node("MapCollision"), nullptr);
  EXPECT_NE(map->map_root()->find_child("Platform"), nullptr);
  EXPECT_FALSE(arena_test::ray(map, {3, 0, 0}, {3, -30, 0}).has_value());

  // Settings changed outside the tree wait for it.
  std::unique_ptr<eng::Node> out = tree_->get_root()->remove_child(map);
  auto* loose = static_cast<MapLoader*>(out.get());
  loose->set_map_path(FIXTURE_PATH);
  EXPECT_NE(loose->map_root()->find_child("Platform"), nullptr) << "not reloaded outside";
  tree_->get_root()->add_child(std::move(out));
  // The platform belongs to the old map, so its absence shows that the path set outside was loaded
  // on entry.
  EXPECT_EQ(loose->map_root()->find_child("Platform"), nullptr);
  EXPECT_NE(loose->map_root()->find_child("Floor"), nullptr) << "reloaded on entering";
}

}  // namespace
