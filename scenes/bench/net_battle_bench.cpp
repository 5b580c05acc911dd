// A network battle's client frame, sixty times a second, with the null renderer: the client
// scene on tarven seated in a match of the dedicated server (in one process, 127.0.0.1) with
// nine server bots drawn as remote fighters from the snapshots, the player firing at the
// nearest of them through mouse events, the HUD and the overlay with the scoreboard open.
// Only the client tree's frame is timed, on the thread's clock (the server's step is not the
// client's cost); the counters give the mean and the 99th percentile in µs. And the bytes that
// cross the client's socket per second in that match, against the payload of its 269-byte
// snapshots and 42-byte states at 30 Hz (aim: 1.15 times at most).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "engine/core/log.h"
#include "engine/net/variant_codec.h"
#include "scenes/tests/net_battle.h"

namespace {

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Arg: 1 the player fights (aims and fires at the nearest bot), 0 it only watches.
void BM_NetBattleFrame(benchmark::State& state) {
  const bool fighting = state.range(0) != 0;
  NetBattle battle;
  const eng::Dictionary reply = battle.join("Алый");
  if (reply.empty() || reply.has("error")) {
    state.SkipWithError("no seat in a match");
    return;
  }
  NetGunner gunner(battle);
  // The bots spread out and the fight is on.
  battle.run_until([] { return false; }, 10.0, [&] { gunner.step(); });
  battle.match->toggle_scoreboard();
  battle.run(0.5);
  // The match's events beyond the snapshots: shots, hits, kills and grenades of all ten.
  int events = 0;
  battle.net->fired.connect(battle.match, [&](int, int, const eng::Vector3&) { ++events; });
  battle.net->hit_seen.connect(battle.match,
                               [&](int, int, double, bool, int, const eng::Vector3&) { ++events; });
  battle.net->killed.connect(battle.match, [&](int, int, int, bool, double) { ++events; });
  battle.net->hurt.connect(battle.match,
                           [&](double, double, const eng::Vector3&, int, bool) { ++events; });
  // The roster (every kill changes it) and the server's online status, by their encoded size.
  double roster_bytes = 0.0, status_bytes = 0.0;
  const auto size_of = [](const eng::Variant& v) {
    eng::ByteArray bytes;
    eng::encode_variant(v, bytes);
    return static_cast<double>(bytes.size());
  };
  battle.net->roster_changed.connect(battle.match,
                                     [&](const eng::Array& r) { roster_bytes += size_of(r); });
  battle.net->online_changed.connect(battle.match,
                                     [&](const eng::Dictionary& d) { status_bytes += size_of(d); });

  std::vector<double> frames;
  frames.reserve(8192);
  double fighters = 0.0;
  const eng::TransportStats before = battle.net->transport_stats();
  int rounds = 0;
  for (auto _ : state) {
    if (fighting) {
      gunner.step();
    } else {
      gunner.stop();
    }
    battle.clock.os.advance_usec(static_cast<std::uint64_t>(NetBattle::FRAME * 1e6));
    battle.host.tree.step(NetBattle::FRAME);
    const double t0 = thread_seconds();
    battle.world.tree.step(NetBattle::FRAME);
    battle.ui.update_layout();
    frames.push_back(thread_seconds() - t0);
    battle.pace();
    fighters += static_cast<double>(battle.living_fighters().size());
    ++rounds;
  }
  const eng::TransportStats after = battle.net->transport_stats();
  std::sort(frames.begin(), frames.end());
  double sum = 0.0;
  for (double f : frames) sum += f;
  const double n = static_cast<double>(std::max<std::size_t>(frames.size(), 1));
  state.counters["mean_us"] = 1e6 * sum / n;
  state.counters["p99_us"] =
      frames.empty() ? 0.0 : 1e6 * frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  state.counters["fighters"] = fighters / n;
  state.counters["scoreboard"] = battle.feed->is_scoreboard_open() ? 1.0 : 0.0;
  const double seconds = rounds * NetBattle::FRAME;
  const double wire = static_cast<double>(after.wire_bytes_sent - before.wire_bytes_sent +
                                          after.wire_bytes_received - before.wire_bytes_received);
  const double payload =
      (NetProtocol::SNAPSHOT_HEADER_BYTES +
       NetProtocol::SNAPSHOT_ENTRY_BYTES * NetProtocol::MAX_FIGHTERS + NetProtocol::STATE_BYTES) *
      NetProtocol::SNAPSHOT_RATE;
  state.counters["wire_B_per_s"] = wire / std::max(seconds, 1e-9);
  state.counters["payload_B_per_s"] = payload;
  state.counters["ratio"] = wire / std::max(seconds, 1e-9) / payload;
  state.counters["events_per_s"] = events / std::max(seconds, 1e-9);
  state.counters["roster_B_per_s"] = roster_bytes / std::max(seconds, 1e-9);
  state.counters["status_B_per_s"] = status_bytes / std::max(seconds, 1e-9);
  state.counters["kills"] = battle.match->kills;
  state.counters["deaths"] = battle.match->deaths;
}
BENCHMARK(BM_NetBattleFrame)->Arg(1)->Arg(0)->Iterations(3600)->Unit(benchmark::kMicrosecond);

}  // namespace
