#pragma once

// A match room on a small arena built in code, in a server tree with its Net listening on
// 127.0.0.1, and players that are scripted protocol ends with real peer ids. The arena: an
// 80 m floor (top at y = 0) and one wall 3 m high, 1 m thick and 10 m long across the x axis
// (x from -0.5 to 0.5, z from -5 to 5); five spawns, or only the player start.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "scripts/arena.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/net_room.h"
#include "scripts/net/net_server.h"
#include "scripts/net/tests/net_test_world.h"

namespace eng::test {

inline constexpr std::string_view ROOM_FIXTURE = "tests/room_fixture";
inline constexpr std::string_view ROOM_FIXTURE_ONE_SPAWN = "tests/room_fixture_one_spawn";
inline constexpr float WALL_HEIGHT = 3.0f;
inline constexpr float WALL_HALF_X = 0.5f;
inline constexpr float WALL_HALF_Z = 5.0f;

// The player start, then the enemy spawn markers.
inline const std::vector<Vector3>& fixture_spawns() {
  static const std::vector<Vector3> points{{-30.0f, 0.0f, 20.0f},
                                           {-15.0f, 0.0f, -20.0f},
                                           {10.0f, 0.0f, 25.0f},
                                           {25.0f, 0.0f, -25.0f},
                                           {35.0f, 0.0f, 10.0f}};
  return points;
}

inline std::unique_ptr<Node> build_room_fixture(bool with_markers) {
  auto arena = std::make_unique<Arena>("Fixture");
  arena->arena_id = "fixture";
  auto* map = arena->add_child(std::make_unique<Node3D>("Map"));
  auto* body = map->add_child(std::make_unique<StaticBody3D>("Ground"));
  auto* floor = body->add_child(std::make_unique<CollisionShape3D>("Floor"));
  floor->set_shape(make_ref<BoxShape3D>(Vector3(80.0f, 1.0f, 80.0f)));
  floor->set_position({0.0f, -0.5f, 0.0f});
  auto* wall = body->add_child(std::make_unique<CollisionShape3D>("Wall"));
  wall->set_shape(make_ref<BoxShape3D>(Vector3(2 * WALL_HALF_X, WALL_HEIGHT, 2 * WALL_HALF_Z)));
  wall->set_position({0.0f, WALL_HEIGHT / 2, 0.0f});
  const std::vector<Vector3>& points = fixture_spawns();
  auto* start = arena->add_child(std::make_unique<Node3D>("PlayerStart"));
  start->set_position(points[0]);
  start->set_rotation({0.0f, 0.5f, 0.0f});
  if (with_markers) {
    auto* markers = arena->add_child(std::make_unique<Node3D>("EnemySpawns"));
    for (std::size_t i = 1; i < points.size(); ++i) {
      auto* marker = markers->add_child(std::make_unique<Node3D>("Spawn" + std::to_string(i)));
      marker->set_position(points[i]);
    }
  }
  return arena;
}

inline void register_room_fixtures() {
  SceneRegistry::global().add(std::string(ROOM_FIXTURE), [] { return build_room_fixture(true); });
  SceneRegistry::global().add(std::string(ROOM_FIXTURE_ONE_SPAWN),
                              [] { return build_room_fixture(false); });
}

struct RoomBench {
  static constexpr double STEP = 1.0 / 60.0;

  NetWorld world;
  NetTree host;
  NetServer* server = nullptr;
  NetRoom* room = nullptr;
  std::vector<std::unique_ptr<ScriptedEnd>> ends;
  int connected = 0;

  // Waits for the bake unless told not to.
  explicit RoomBench(std::string_view scene = ROOM_FIXTURE, std::uint64_t seed = 7,
                     bool wait_for_navigation = true) {
    NetServer::reset_for_tests();
    NetRoom::reset_for_tests();
    register_room_fixtures();
    auto root = std::make_unique<NetServer>();
    root->port = 0;
    root->listen_address = "127.0.0.1";
    server = static_cast<NetServer*>(host.tree.set_current_scene(std::move(root)));
    world.add(host.tree);
    world.step(0.0);
    auto made = std::make_unique<NetRoom>();
    made->rng.set_seed(seed);
    made->code = "FIX-2345";
    made->setup("fixture", std::string(scene));
    room = host.tree.get_root()->add_child(std::move(made));
    if (wait_for_navigation) {
      EXPECT_TRUE(
          world.run_until([&] { return room->nav_ready; }, STEP, std::chrono::milliseconds(10000)));
    }
  }
  ~RoomBench() {
    NetServer::reset_for_tests();
    NetRoom::reset_for_tests();
  }

  // Physics steps of the room (and every other end polled between them).
  void steps(int n) {
    for (int i = 0; i < n; ++i) world.step(STEP);
  }
  // Lets what was sent arrive, without moving the clock.
  void deliver() {
    for (int i = 0; i < 30; ++i) {
      world.step(0.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A connected, greeted end and its peer id on the server.
  struct Player {
    ScriptedEnd* end = nullptr;
    int peer = 0;
    Recorder& calls() const { return end->recorder; }
  };
  Player connect() {
    ends.push_back(std::make_unique<ScriptedEnd>());
    ScriptedEnd& end = *ends.back();
    end.connect(static_cast<std::uint16_t>(host.net->server_port()));
    world.add(end);
    const int peer = SERVER_PEER_ID + 1 + connected++;  // the server counts peers from 2
    EXPECT_TRUE(world.run_until([&] { return server->peer(peer) != nullptr; }, 0.0));
    end.rpc.send(SERVER_PEER_ID, "c_hello", NetProtocol::VERSION);
    EXPECT_TRUE(world.run_until([&] { return end.recorder.count("s_welcome") > 0; }, 0.0));
    return {&end, peer};
  }
  // A connected player seated in the room: its slot.
  NetRoom::Slot& join(const Player& player, const std::string& name = "Игрок", int rank = 0) {
    const Dictionary reply = room->add_human(player.peer, name, "field", {}, rank);
    EXPECT_FALSE(reply.has("error")) << reply.get_string("error");
    return room->slots[static_cast<std::size_t>(reply.get_int("slot"))];
  }

  NetRoom::Slot& slot(int index) { return room->slots[static_cast<std::size_t>(index)]; }
  // Puts a fighter at a point now, facing as it was, its history started afresh.
  void place(NetRoom::Slot& s, const Vector3& feet) {
    s.pawn->set_global_position(feet);
    s.expect_position.reset();
  }
  // The first bot of a team, after `after` when given.
  NetRoom::Slot& bot_of_team(int team, int after = -1) {
    for (NetRoom::Slot& s : room->slots)
      if (s.team == team && !s.human && s.index > after) return s;
    ADD_FAILURE() << "no bot in team " << team;
    return slot(0);
  }
  // A bot of the other team than `of`'s, and a bot of the same team.
  NetRoom::Slot& enemy_of(const NetRoom::Slot& of) { return bot_of_team(1 - of.team); }
  NetRoom::Slot& mate_of(const NetRoom::Slot& of) {
    NetRoom::Slot& first = bot_of_team(of.team);
    return first.index == of.index ? bot_of_team(of.team, of.index) : first;
  }
  // Unprotects every fighter now.
  void unprotect() {
    for (NetRoom::Slot& s : room->slots) s.protected_until = room->time;
  }
};

}  // namespace eng::test
