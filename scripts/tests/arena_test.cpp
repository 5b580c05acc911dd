// The arena contract: lobby views and the fighter spot with their fallbacks, spawn markers,
// activation and the shadow setting over the geometry of a loaded map.

#include "scripts/arena.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/lobby_view.h"
#include "scripts/map_loader.h"
#include "scripts/tests/arena_test_util.h"

namespace {

using eng::Node3D;
using eng::Transform3D;
using eng::Vector3;

// Compares by component with a small tolerance, because the poses come out of float rotations and
// would rarely match exactly.
void expect_near(const Vector3& got, const Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// A camera at `at` whose −z axis points at `target`.
void expect_view(const eng::Camera3D& view, const Vector3& at, const Vector3& target) {
  const Transform3D t = view.get_global_transform();
  expect_near(t.origin, at, "view position");
  expect_near(-t.basis[2], glm::normalize(target - at), "view direction");
  // A sideways axis with no y part means the camera has no roll, which the direction check above
  // cannot notice.
  EXPECT_NEAR(t.basis[0].y, 0.0f, 1e-5f) << "level: the world's up";
}

// One start pose with the camera place and fighter spot expected from it. view_target fixes only a
// direction, since expect_view normalises the difference.
struct ViewCase {
  const char* what;
  Transform3D start;
  Vector3 view_at, view_target, spot;
};

TEST(ArenaContract, FallbackViewAndSpotFollowThePlayerStart) {
  const float quarter = static_cast<float>(eng::PI / 2);
  // The camera stands 7 m behind the start and 4.6 m above it, aimed at a point 12 m ahead and 1.6
  // m up; the start's pitch is ignored. In the third case, facing +x from a height of 1, that
  // gives (−7, 5.6, 0). The spot is 2.6 m ahead of the camera and 1.4 m below it: x = −7 + 2.6 =
  // −4.4 and y = 5.6 − 1.4 = 4.2.
  const ViewCase cases[] = {
      {"at the origin facing -z", Transform3D(), {0, 4.6f, 7}, {0, 1.6f, -12}, {0, 3.2f, 4.4f}},
      {"looking straight up: the world's forward",
       Transform3D(eng::basis_from_axis_angle({1, 0, 0}, quarter), {2, 0, 3}),
       {2, 4.6f, 10},
       {2, 1.6f, -9},
       {2, 3.2f, 7.4f}},
      {"turned to +x, pitched down, one metre up",
       Transform3D(eng::basis_from_euler({-0.4f, -quarter, 0}), {0, 1, 0}),
       {-7, 5.6f, 0},
       {12, 2.6f, 0},
       {-4.4f, 4.2f, 0}},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The arena keeps the fallbacks it has made, so each case needs a new one.
    auto tree = arena_test::make_tree();
    auto* arena = tree->get_root()->add_child(std::make_unique<Arena>("Arena"));
    // The start pose has to be in place before the first request, because that request creates the
    // camera and later ones return the same node.
    arena->add_child(std::make_unique<Node3D>("PlayerStart"))->set_transform(c.start);
    eng::Camera3D* view = arena->get_lobby_view("home");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->get_name(), "_FallbackLobbyView");
    EXPECT_NE(dynamic_cast<LobbyView*>(view), nullptr);
    EXPECT_FLOAT_EQ(view->fov, 55.0f);
    expect_view(*view, c.view_at, c.view_target);
    EXPECT_FALSE(view->is_current()) << "a marker never takes over the screen";
    for (const char* section : {"arsenal", "settings", "anything"})
      EXPECT_EQ(arena->get_lobby_view(section), view) << section;
    Node3D* spot = arena->get_fighter_spot();
    EXPECT_EQ(spot->get_name(), "_FallbackFighterSpot");
    expect_near(spot->get_global_position(), c.spot, "spot");
    EXPECT_EQ(arena->get_fighter_spot(), spot);
    // The three are PlayerStart, the fallback view and the fallback spot, despite the repeated
    // requests above.
    EXPECT_EQ(arena->get_child_count(), 3) << "made once, kept";
  }
}

TEST(ArenaContract, LobbyViewsBySectionWithHomeServingTheMissingOnes) {
  auto tree = arena_test::make_tree();
  auto* arena = tree->get_root()->add_child(std::make_unique<Arena>("Arena"));
  auto* views = arena->add_child(std::make_unique<Node3D>("LobbyViews"));
  auto* home = views->add_child(std::make_unique<LobbyView>("Home"));
  views->add_child(std::make_unique<Node3D>("Settings"));  // not a camera: Home serves
  for (const char* section : {"home", "arsenal", "settings", "unknown"})
    EXPECT_EQ(arena->get_lobby_view(section), home) << section;
  // Added after Home has already answered for this section, so an arena that held on to its
  // earlier answer would fail here.
  auto* arsenal = views->add_child(std::make_unique<LobbyView>("Arsenal"));
  EXPECT_EQ(arena->get_lobby_view("arsenal"), arsenal);
  EXPECT_EQ(arena->get_lobby_view("settings"), home);
  // Home has filled every gap so far, so no fallback camera may have been created.
  EXPECT_EQ(arena->find_child("_FallbackLobbyView"), nullptr);

  // The spot before the home view: 2.6 m ahead on the floor plane, 1.4 m below it.
  home->set_transform(Transform3D({5, 3, 5}).looking_at({5, 0, 0}));
  // Flattened to the floor, the view from (5, 3, 5) heads along −z, which gives z = 5 − 2.6 = 2.4
  // and y = 3 − 1.4 = 1.6. Measuring along the tilted line instead would give a shorter step in z.
  expect_near(arena->get_fighter_spot()->get_global_position(), {5, 1.6f, 2.4f}, "spot");
  // The arena has already worked out a fallback spot by now; a marker that arrives later must
  // still take precedence.
  auto* spot = views->add_child(std::make_unique<Node3D>("FighterSpot"));
  EXPECT_EQ(arena->get_fighter_spot(), spot) << "the authored spot wins";
}

TEST(ArenaContract, MarkersSunAndActivation) {
  auto tree = arena_test::make_tree();
  auto* arena = tree->get_root()->add_child(std::make_unique<Arena>("Arena"));
  // Moved off the origin so that local and global positions differ: a start at local (0, 0, 4) has
  // to come back as (10, 0, 4).
  arena->set_position({10, 0, 0});
  EXPECT_TRUE(arena->get_enemy_spawn_points().empty()) << "no EnemySpawns";
  EXPECT_EQ(arena->get_player_start().origin, Vector3(10, 0, 0)) << "the arena's own";
  EXPECT_EQ(arena->get_map(), nullptr);
  EXPECT_EQ(arena->get_sun(), nullptr);

  auto* spawns = arena->add_child(std::make_unique<Node3D>("EnemySpawns"));
  EXPECT_TRUE(arena->get_enemy_spawn_points().empty());
  // The names are out of alphabetical order, so a result sorted by name would put A first and
  // fail.
  for (const char* name : {"B", "A", "C"}) spawns->add_child(std::make_unique<Node3D>(name));
  spawns->add_child(std::make_unique<eng::Node>("Note"));  // not a marker
  const std::vector<Node3D*> points = arena->get_enemy_spawn_points();
  // Stops the test before the indexing below if the plain node was counted or a marker was missed.
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0]->get_name(), "B") << "child order";
  EXPECT_EQ(points[2]->get_name(), "C");
  arena->add_child(std::make_unique<eng::OmniLight3D>("Sun"));
  EXPECT_EQ(arena->get_sun(), nullptr) << "a sun is a directional light";
  arena->add_child(std::make_unique<Node3D>("PlayerStart"))->set_position({0, 0, 4});
  EXPECT_EQ(arena->get_player_start().origin, Vector3(10, 0, 4));

  arena->set_active(false);
  EXPECT_FALSE(arena->is_visible());
  // Read on a marker two levels below the arena, which shows that the switch reaches descendants
  // and not just the arena node.
  EXPECT_EQ(points[0]->get_effective_process_mode(), eng::Node::ProcessMode::DISABLED);
  arena->set_active(true);
  EXPECT_TRUE(arena->is_visible());
  EXPECT_EQ(points[0]->get_effective_process_mode(), eng::Node::ProcessMode::PAUSABLE);
}

// Geometry with each authored mode, beside a loaded map whose meshes are authored on.
TEST(ArenaContract, ShadowSettingRestoresTheAuthoredModes) {
  using eng::ShadowCasting;
  auto tree = arena_test::make_tree();
  auto* arena = tree->get_root()->add_child(std::make_unique<Arena>("Arena"));
  auto* map = arena->add_child(std::make_unique<MapLoader>("Map"));
  map->set_map_path("maps/tarven.glb");
  // The map's nodes are expected as soon as the path is set, without a step of the tree.
  ASSERT_NE(map->map_root(), nullptr);
  const std::vector<eng::MeshInstance3D*> map_meshes =
      map->map_root()->find_children_of_type<eng::MeshInstance3D>();
  ASSERT_FALSE(map_meshes.empty());

  // One authored mode and what the mesh should show with shadows off, on, and on with the
  // double-sided option.
  struct Case {
    ShadowCasting authored, off, on, on_double_sided;
  };
  // The double-sided option changes only meshes authored On. Those authored Off never start
  // casting, and ShadowsOnly comes back as it was. The first row also serves for the map's meshes.
  const Case cases[] = {
      {ShadowCasting::On, ShadowCasting::Off, ShadowCasting::On, ShadowCasting::DoubleSided},
      {ShadowCasting::Off, ShadowCasting::Off, ShadowCasting::Off, ShadowCasting::Off},
      {ShadowCasting::DoubleSided, ShadowCasting::Off, ShadowCasting::DoubleSided,
       ShadowCasting::DoubleSided},
      {ShadowCasting::ShadowsOnly, ShadowCasting::Off, ShadowCasting::ShadowsOnly,
       ShadowCasting::ShadowsOnly},
  };
  auto* props = arena->add_child(std::make_unique<Node3D>("Props"));
  std::vector<eng::MeshInstance3D*> nodes;
  for (const Case& c : cases) {
    auto* mesh = props->add_child(std::make_unique<eng::MeshInstance3D>("Prop"));
    mesh->set_mesh(eng::make_mesh(eng::box_arrays()));
    mesh->cast_shadow = c.authored;
    nodes.push_back(mesh);
  }
  // The member pointer picks the column to compare, so one loop serves all three settings.
  const auto check = [&](ShadowCasting Case::*expected, const char* what) {
    SCOPED_TRACE(what);
    for (size_t i = 0; i < nodes.size(); ++i)
      EXPECT_EQ(nodes[i]->cast_shadow, cases[i].*expected) << "prop " << i;
    for (const eng::MeshInstance3D* mesh : map_meshes)
      EXPECT_EQ(mesh->cast_shadow, cases[0].*expected) << mesh->get_name();
  };
  arena->set_object_shadows(false);
  check(&Case::off, "off");
  arena->set_object_shadows(true, true);
  check(&Case::on_double_sided, "on, double-sided");
  // Switching off from DoubleSided and then plainly on must give On again. An arena that
  // remembered the mode last applied, not the authored one, would bring DoubleSided back.
  arena->set_object_shadows(false);
  arena->set_object_shadows(true);
  check(&Case::on, "off, then on");
  // This prop was authored Off, so no setting ever altered it, yet its authored mode must still be
  // recorded.
  EXPECT_EQ(nodes[1]->get_meta(Arena::META_CAST_SHADOW).get_int(),
            static_cast<int64_t>(ShadowCasting::Off));

  // The map loaded again after the setting: its new meshes take it and remember theirs.
  arena->set_object_shadows(false);
  // From here on map_meshes refers to the earlier load, so the meshes are searched for again and
  // check, which reads that list, is not called any more.
  map->set_map_scale(10.0f);
  const std::vector<eng::MeshInstance3D*> reloaded =
      map->map_root()->find_children_of_type<eng::MeshInstance3D>();
  ASSERT_FALSE(reloaded.empty());
  for (const eng::MeshInstance3D* mesh : reloaded) {
    // The applied mode and the remembered one must differ here: storing the mode after switching
    // it off would record Off and lose the authored On.
    EXPECT_EQ(mesh->cast_shadow, ShadowCasting::Off) << mesh->get_name();
    EXPECT_EQ(mesh->get_meta(Arena::META_CAST_SHADOW).get_int(),
              static_cast<int64_t>(ShadowCasting::On));
  }
  arena->set_object_shadows(true);
  // The mesh shows Off just before this, so On can only come from the remembered mode.
  EXPECT_EQ(reloaded.front()->cast_shadow, ShadowCasting::On);
}

}  // namespace
