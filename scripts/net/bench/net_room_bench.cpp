// The match room under the loads of a running server. A room step on tarven, after its bake,
// with players seated and the other places held by idle bots (no bot brain): the step of each
// of up to sixteen rooms a server runs at 60 Hz, where the full-bot room must stay under
// 0.15 ms. Opening a room on each map until its navigation is ready (the arena as collision,
// the bake on a worker). And the bytes that cross the sockets per player per second in a room
// of ten scripted players sending states 30 times a second and getting the room's snapshots,
// rosters, pings and the server's status, against the payload of 269-byte snapshots and 42-byte
// states at 30 Hz (aim: 1.15 times at most).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "scenes/scenes.h"
#include "scripts/net/net.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/net_room.h"
#include "scripts/net/net_server.h"
#include "scripts/net/tests/net_test_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using eng::Vector3;

constexpr double STEP = 1.0 / 60.0;

NetRoom* open_room(eng::SceneTree& tree, const NetProtocol::Room& map) {
  auto made = std::make_unique<NetRoom>();
  made->rng.set_seed(5);
  made->code = std::string(map.code_prefix) + "-2345";
  made->setup(std::string(map.id), std::string(map.scene));
  return tree.get_root()->add_child(std::move(made));
}

void step_until_ready(eng::SceneTree& tree, const NetRoom& room) {
  while (!room.nav_ready) {
    tree.step(STEP);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void BM_RoomStep(benchmark::State& state) {
  const eng::LogCapture quiet;
  register_scenes(eng::SceneRegistry::global());
  eng::SceneTree tree;
  NetRoom* room = open_room(tree, NetProtocol::ROOMS[0]);
  step_until_ready(tree, *room);
  for (int i = 0; i < state.range(0); ++i) room->add_human(1000 + i, "Игрок", "field", {}, 0);
  for (auto _ : state) tree.step(STEP);
  state.counters["players"] = static_cast<double>(room->human_count());
}
BENCHMARK(BM_RoomStep)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_OpenAndBake(benchmark::State& state) {
  const eng::LogCapture quiet;
  register_scenes(eng::SceneRegistry::global());
  const NetProtocol::Room& map = NetProtocol::ROOMS[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    eng::SceneTree tree;
    NetRoom* room = open_room(tree, map);
    step_until_ready(tree, *room);
    benchmark::DoNotOptimize(room->roam_points.data());
  }
  state.SetLabel(std::string(map.id));
}
BENCHMARK(BM_OpenAndBake)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_WireBytesPerPlayer(benchmark::State& state) {
  constexpr int PLAYERS = 10;
  constexpr double SECONDS = 10.0;
  for (auto _ : state) {
    eng::test::NetWorld world;
    eng::test::NetTree host;
    register_scenes(eng::SceneRegistry::global());
    NetServer::reset_for_tests();  // no rooms of the server's own: only the measured one
    auto root = std::make_unique<NetServer>();
    root->port = 0;
    root->listen_address = "127.0.0.1";
    host.tree.set_current_scene(std::move(root));
    world.add(host.tree);
    world.step(0.0);
    NetRoom* room = open_room(host.tree, NetProtocol::ROOMS[0]);
    world.run_until([&] { return room->nav_ready; }, STEP, std::chrono::milliseconds(20000));

    std::vector<std::unique_ptr<eng::test::ScriptedEnd>> players;
    std::vector<Vector3> at;
    for (int i = 0; i < PLAYERS; ++i) {
      players.push_back(std::make_unique<eng::test::ScriptedEnd>());
      eng::test::ScriptedEnd& end = *players.back();
      end.connect(static_cast<std::uint16_t>(host.net->server_port()));
      world.add(end);
      world.run_until([&] { return end.rpc.transport().is_open(eng::SERVER_PEER_ID); }, 0.0);
      end.rpc.send(eng::SERVER_PEER_ID, "c_hello", NetProtocol::VERSION);
      world.run_until([&] { return end.recorder.count("s_welcome") > 0; }, 0.0);
      const eng::Dictionary reply =
          room->add_human(eng::SERVER_PEER_ID + 1 + i, "Игрок", "field", {}, 0);
      at.push_back(reply.get("position").get_vector3());
    }
    world.run_for(1.0);

    const eng::TransportStats before = host.net->transport_stats();
    int snapshots_before = 0;
    for (const auto& p : players) snapshots_before += p->recorder.count("s_snapshot");
    const auto real_start = Clock::now();
    int round = 0;
    Clock::duration server_time{};
    for (double t = 0.0; t < SECONDS; t += STEP, ++round) {
      if (round % 2 == 0) {
        for (int i = 0; i < PLAYERS; ++i)
          players[static_cast<std::size_t>(i)]->rpc.send(
              eng::SERVER_PEER_ID, "c_state",
              NetProtocol::pack_state(Net::clock(), at[static_cast<std::size_t>(i)], Vector3(0.0f),
                                      t, 0.0, NetProtocol::F_ALIVE, 0));
      }
      world.os.advance_usec(static_cast<std::uint64_t>(STEP * 1e6));
      const auto frame = Clock::now();
      host.tree.step(STEP);  // the server's frame: its Net, the pool and the room
      server_time += Clock::now() - frame;
      world.step(0.0);  // the players' ends
      // Real time, so that every end sends its frames at the game's own rate.
      std::this_thread::sleep_until(
          real_start + std::chrono::microseconds(static_cast<std::int64_t>((t + STEP) * 1e6)));
    }
    const eng::TransportStats after = host.net->transport_stats();
    const double wire = static_cast<double>(after.wire_bytes_sent - before.wire_bytes_sent +
                                            after.wire_bytes_received - before.wire_bytes_received);
    const double per_player = wire / PLAYERS / SECONDS;
    const double payload =
        (NetProtocol::SNAPSHOT_HEADER_BYTES +
         NetProtocol::SNAPSHOT_ENTRY_BYTES * NetProtocol::MAX_FIGHTERS + NetProtocol::STATE_BYTES) *
        NetProtocol::SNAPSHOT_RATE;
    state.counters["wire_B_per_player_s"] = per_player;
    state.counters["payload_B_per_player_s"] = payload;
    state.counters["ratio"] = per_player / payload;
    state.counters["server_frame_us"] =
        std::chrono::duration<double, std::micro>(server_time).count() / round;
    int snapshots = 0;
    for (const auto& p : players) snapshots += p->recorder.count("s_snapshot");
    state.counters["snapshots_per_player_s"] =
        (snapshots - snapshots_before) / double(PLAYERS) / SECONDS;
    NetServer::reset_for_tests();
  }
}
BENCHMARK(BM_WireBytesPerPlayer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
