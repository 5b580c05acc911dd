// The match room on both real arenas, loaded from the scene registry as the server loads them:
// it opens, bakes and logs its line; its bot spawns lie on the mesh; no roam point lies on a
// piece of the mesh that the player start's piece does not reach (a roof); and a bot standing on
// such a piece when the bake ends is spawned again.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/nav/navigation_mesh.h"
#include "engine/nav/navigation_region_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/net/net_nav_islands.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/net_room.h"

namespace {

using eng::Vector3;

struct ArenaRoom {
  eng::SceneTree tree;
  // The tree owns the room; this pointer is valid only while `tree` lives.
  NetRoom* room = nullptr;

  explicit ArenaRoom(const NetProtocol::Room& map) {
    // The room gets its map by scene name, so the scenes must be registered before the room is set
    // up.
    register_scenes(eng::SceneRegistry::global());
    auto made = std::make_unique<NetRoom>();
    // A fixed seed makes the room's random generator start alike in both rooms of the test.
    made->rng.set_seed(11);
    made->code = std::string(map.code_prefix) + "-2345";
    made->setup(std::string(map.id), std::string(map.scene));
    room = tree.get_root()->add_child(std::move(made));
  }
  // Tests `done` before the first step, so a condition that already holds costs no step. Game time
  // moves 1/60 s a step, while the limit is 20 s of real time; false means that limit ran out.
  bool step_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      tree.step(1.0 / 60.0);
      // Gives the bake real time to progress between steps instead of spinning through them.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The centre of the highest mesh face on a piece that the player start's piece does not
  // reach: a roof.
  std::optional<Vector3> roof_point() const {
    // Needs a finished bake: the region's mesh and `room->islands` are read without a check, so
    // callers wait for `nav_ready` first.
    const auto* region = room->get_node_as<eng::NavigationRegion3D>("Navigation");
    const eng::NavigationMesh& mesh = *region->get_navigation_mesh();
    const int hub = room->islands->island_at(room->closest_point(room->spawns[0].origin));
    std::optional<Vector3> best;
    for (int f = 0; f < mesh.get_polygon_count(); ++f) {
      if (room->islands->face_island(f) == hub) continue;
      Vector3 centre(0.0f);
      for (const int v : mesh.get_polygon(f))
        centre += mesh.get_vertices()[static_cast<std::size_t>(v)];
      centre /= static_cast<float>(mesh.get_polygon(f).size());
      // The face table and the point lookup must both put the centre off the hub's piece, since
      // the test later asks about the point and not the face. Among those the greatest y wins;
      // with no such face the result stays empty.
      if (room->islands->island_at(centre) != hub && (!best || centre.y > best->y)) best = centre;
    }
    return best;
  }
};

class NetRoomOnArena : public testing::TestWithParam<NetProtocol::Room> {};

TEST_P(NetRoomOnArena, OpensBakesAndKeepsBotsOnThePlayerStartsPiece) {
  const NetProtocol::Room& map = GetParam();
  eng::LogCapture logs;
  // Outlives the first room, because the second one puts a bot on this point.
  std::optional<Vector3> roof;
  {
    ArenaRoom w(map);
    ASSERT_TRUE(w.step_until([&] { return w.room->nav_ready; }));
    NetRoom& room = *w.room;
    EXPECT_TRUE(room.is_open());
    EXPECT_EQ(room.title(), map.title);
    ASSERT_TRUE(room.islands);
    ASSERT_EQ(room.spawns.size(), 11u) << "the start and ten markers";
    EXPECT_EQ(room.bot_spawns.size(), 11u) << "every spawn reaches the start";
    for (const eng::Transform3D& t : room.bot_spawns)
      EXPECT_LT(glm::distance(room.closest_point(t.origin), t.origin), 0.01f) << "on the mesh";
    EXPECT_EQ(room.roam_points.size(), static_cast<std::size_t>(NetRoom::MAX_ROAM_POINTS));
    const Vector3 hub = room.closest_point(room.spawns[0].origin);
    // Compares piece numbers, which have meaning only within the same bake, so both sides come
    // from this room.
    for (const Vector3& p : room.roam_points)
      EXPECT_EQ(room.islands->island_at(p), room.islands->island_at(hub)) << "no roam point aloof";
    roof = w.roof_point();
    ASSERT_TRUE(roof) << "the map has a roof that no walk reaches";
    EXPECT_FALSE(room.reachable(room.closest_point(*roof), hub));
    EXPECT_NE(room.get_arena()->get_map()->find_child("MapCollision"), nullptr);
    EXPECT_EQ(room.get_arena()->find_children_of_type<eng::MeshInstance3D>().size(), 0u)
        << "the map is collision only";
    // `regex_match` must cover the whole line. The 11 and 48 are written out, so a change in the
    // number of markers or in `MAX_ROAM_POINTS` must be made here too.
    const std::regex line("NetRoom «" + std::string(map.title) +
                          "»: сетка [0-9]+ полигонов за [0-9]+ мс, точек появления ботов 11 из "
                          "11, точек обхода 48\\.");
    // Read before the second room exists: `logs` captures for the whole test, and that room's line
    // would make the count 2.
    const auto lines = logs.texts(eng::LogLevel::PRINT);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return std::regex_match(l, line); }),
              1);
  }

  ArenaRoom w(map);
  ASSERT_TRUE(w.step_until([&] { return w.room->is_open(); }));
  // The bot has to be moved before the bake ends, since the respawn under test happens at that
  // moment.
  ASSERT_FALSE(w.room->nav_ready);
  NetRoom::Slot& stranded = w.room->slots[3];
  stranded.pawn->set_global_position(*roof);
  w.tree.step(1.0 / 60.0);
  ASSERT_FALSE(w.room->nav_ready) << "the bake takes longer than a step";
  // Exact equality is meant: a bot that moved at all before the bake would fail here.
  EXPECT_EQ(stranded.pawn->get_global_position(), *roof) << "bots stand still until the bake";
  ASSERT_TRUE(w.step_until([&] { return w.room->nav_ready; }));
  const Vector3 hub = w.room->closest_point(w.room->spawns[0].origin);
  EXPECT_NE(stranded.pawn->get_global_position(), *roof) << "spawned again";
  // Snaps the feet to the mesh before asking, as `hub` was snapped, so both ends of the query are
  // mesh points.
  EXPECT_TRUE(w.room->reachable(w.room->closest_point(stranded.pawn->feet_position()), hub));
  EXPECT_TRUE(stranded.alive);
}

INSTANTIATE_TEST_SUITE_P(Maps, NetRoomOnArena, testing::ValuesIn(NetProtocol::ROOMS),
                         [](const testing::TestParamInfo<NetProtocol::Room>& info) {
                           // The id becomes part of the test's name, so it must be unique and hold
                           // only letters, digits and underscores, as GoogleTest requires.
                           return std::string(info.param.id);
                         });

}  // namespace
