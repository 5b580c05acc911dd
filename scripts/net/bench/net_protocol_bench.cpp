// The codecs that run thirty times a second per player: a server with 16 full matches packs
// 480 snapshots and unpacks 4800 client states a second; each client unpacks 30 snapshots.

#include <benchmark/benchmark.h>

#include "scripts/net/net_protocol.h"

namespace {

// Fills each slot from 0 to MAX_FIGHTERS - 1, so the snapshot benchmarks handle a full room.
// Position, yaw and action vary with the slot, so the entries differ: slot 5 gets action index 1
// (5 % 4), x 7.5 and yaw 3.5.
std::vector<NetProtocol::SnapshotFighter> full_match() {
  std::vector<NetProtocol::SnapshotFighter> fighters;
  for (int slot = 0; slot < NetProtocol::MAX_FIGHTERS; ++slot) {
    fighters.push_back({.slot = slot,
                        .flags = NetProtocol::F_ALIVE,
                        .action = NetProtocol::pack_action(slot % 4),
                        .health = 87.5,
                        .pos = eng::Vector3(slot * 1.5f, 0.2f, -4.0f),
                        .yaw = slot * 0.7,
                        .pitch = -0.1,
                        .velocity = eng::Vector3(3.0f, 0.0f, -2.0f)});
  }
  return fighters;
}

void BM_PackSnapshot(benchmark::State& state) {
  // Built once ahead of the timed loop, so the measurement covers packing and not the filling of
  // the roster.
  const auto fighters = full_match();
  for (auto _ : state) benchmark::DoNotOptimize(NetProtocol::pack_snapshot(12.5, fighters));
}
BENCHMARK(BM_PackSnapshot);

void BM_UnpackSnapshot(benchmark::State& state) {
  // The bytes come from the real packer, so the decoder walks a complete, well-formed snapshot;
  // packing stays outside the timing.
  const eng::ByteArray bytes = NetProtocol::pack_snapshot(12.5, full_match());
  for (auto _ : state) benchmark::DoNotOptimize(NetProtocol::unpack_snapshot(bytes));
}
BENCHMARK(BM_UnpackSnapshot);

void BM_UnpackState(benchmark::State& state) {
  const eng::ByteArray bytes = NetProtocol::pack_state(
      3.25, eng::Vector3(1.0f, 2.0f, 3.0f), eng::Vector3(4.0f, 0.0f, 1.0f), 7.5, 0.3,
      NetProtocol::F_ALIVE | NetProtocol::F_AIM, NetProtocol::pack_action(0));
  // DoNotOptimize keeps the otherwise unused result alive, or the decoding could be dropped as
  // dead work.
  for (auto _ : state) benchmark::DoNotOptimize(NetProtocol::unpack_state(bytes));
}
BENCHMARK(BM_UnpackState);

}  // namespace
