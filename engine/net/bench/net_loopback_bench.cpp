// One server and 100 loopback clients for 30 s, as in a full server: every client sends a
// 42-byte state 30 times a second and receives a 269-byte snapshot 30 times a second, and
// pings once a second as the game does (the server answers at once). Reports the server
// thread's CPU, the bytes per client per second that crossed the sockets (WebSocket frames as
// TCP carries them) against the payload, the ping's round trip (99th percentile, through
// both frame loops) and the process's resident memory when the run starts and ends. A second
// run connects and closes 15,000 clients in turn and reports what was left over.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "engine/net/remote_calls.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_server.h"

namespace eng {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Measures the WebSocket transport and the remote-call layer over real sockets on one machine. In
// the match run the server loop has its own thread while the benchmark thread drives the clients
// from a single loop. The two threads meet through a promise for the port and two atomic flags:
// the server raises one when every client is connected, the other when it stops, and its figures
// are read only after the join. The connect-cycle run needs no second thread, since it polls
// server and client in turn.
constexpr int CLIENTS = 100;
constexpr auto RUN_TIME = 30s;
constexpr auto FRAME = std::chrono::microseconds(1'000'000 / 60);  // the server's 60 fps cap
// 33,333 µs against a frame of 16,666 µs, so a send falls due about every second frame.
constexpr auto SEND_PERIOD = std::chrono::microseconds(1'000'000 / 30);
constexpr std::size_t STATE_BYTES = 42;
constexpr std::size_t SNAPSHOT_BYTES = 269;

// Both ends of a round trip are read from this one steady clock: the ping carries the client's
// time out and the pong brings it back unchanged, so the difference needs no clock matching.
double seconds_now() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// One class serves both ends, as both build their RemoteCalls from the same table. The server's
// endpoint needs rpc set before it can answer a ping, and a client's needs round_trips set before
// a pong arrives; the other pointer stays null on each side.
class MatchEndpoint {
 public:
  std::uint64_t states = 0;
  std::uint64_t snapshots = 0;
  RemoteCalls* rpc = nullptr;                  // the server's, to answer pings
  std::vector<double>* round_trips = nullptr;  // a client's
  void c_state(int, const ByteArray&) { ++states; }
  void s_snapshot(int, const ByteArray&) { ++snapshots; }
  void c_ping(int sender, double client_time) { rpc->send(sender, "s_pong", client_time); }
  void s_pong(int, double client_time) { round_trips->push_back(seconds_now() - client_time); }
  static const RemoteCallTable<MatchEndpoint>& table() {
    using M = MatchEndpoint;
    // Built once on first use and then shared by the server thread and the client loop; the
    // language makes this initialisation of a static local thread-safe.
    static const auto t =
        RemoteCallTable<MatchEndpoint>()
            .add<&M::c_state>("c_state", Delivery::UNRELIABLE_ORDERED, 1, CallFrom::CLIENT)
            .add<&M::s_snapshot>("s_snapshot", Delivery::UNRELIABLE_ORDERED, 1, CallFrom::SERVER)
            .add<&M::c_ping>("c_ping", Delivery::UNRELIABLE, 0, CallFrom::CLIENT)
            .add<&M::s_pong>("s_pong", Delivery::UNRELIABLE, 0, CallFrom::SERVER);
    return t;
  }
};

// The process's resident memory in MiB.
double resident_mib() {
  // Reads word by word until the key turns up; the next word is the size in KiB, so 51200 gives 50
  // MiB. Without such a file or key the result is 0.
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
  }
  return 0;
}

// Counts the calling thread only, so both readings of a difference must come from the same thread.
// Called inside run_server, it leaves out the work of the 100 clients.
double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Filled by the server thread and read after join, so it needs no lock. A wall of 0 marks a run
// that never measured anything.
struct ServerFigures {
  double wall = 0;
  double cpu = 0;
  TransportStats stats;
  std::uint64_t states = 0;
  std::uint64_t snapshots_sent = 0;
  std::uint64_t snapshots_dropped = 0;
};

// The server's frame loop on its own thread, measured from the moment every client is in.
void run_server(std::promise<std::uint16_t> port_out, std::atomic<bool>& all_in,
                std::atomic<bool>& done, ServerFigures& figures) {
  MatchEndpoint endpoint;
  // Declared after the endpoint it calls into, so it is destroyed first.
  RemoteCalls rpc(MatchEndpoint::table(), endpoint);
  endpoint.rpc = &rpc;
  // Every client comes from 127.0.0.1.
  auto transport = std::make_unique<WebSocketServer>(
      WebSocketServerSettings{.max_connections_per_address = CLIENTS});
  std::string error;
  if (!transport->listen(0, error, "127.0.0.1")) {
    // Port 0 tells the waiting thread that listening failed. A value has to be set on this path
    // too, or the future's get would throw.
    port_out.set_value(0);
    done = true;
    return;
  }
  port_out.set_value(transport->port());
  // Taken before ownership moves into rpc; the object itself stays where it is, so peers and stats
  // can still be read through it.
  WebSocketServer& server = *transport;
  rpc.set_transport(std::move(transport));

  const ByteArray snapshot(SNAPSHOT_BYTES, 0x5A);
  bool measuring = false;
  Clock::time_point start, end, next_snapshot;
  double cpu_start = 0;
  TransportStats stats_start;
  std::uint64_t states_start = 0;
  const auto join_deadline = Clock::now() + 20s;
  for (auto frame = Clock::now();; frame += FRAME) {
    rpc.poll();
    const auto now = Clock::now();
    if (!measuring && now > join_deadline) {
      // Ends the client loop as well, which otherwise runs until this flag is set. The wall time
      // stays 0 and the benchmark reports an error.
      done = true;  // not every client got in: no figures
      return;
    }
    // The baselines are taken here, once, so that the CPU and traffic of the handshakes stay out
    // of the figures.
    if (!measuring && server.peers().size() == CLIENTS) {
      all_in = true;
      measuring = true;
      start = now;
      end = start + RUN_TIME;
      next_snapshot = start;
      cpu_start = thread_cpu_seconds();
      stats_start = server.stats();
      states_start = endpoint.states;
    }
    if (measuring) {
      if (now >= end) break;
      if (now >= next_snapshot) {
        // Steps from the due time and not from now, so a late frame doesn't lower the average
        // rate. After a stall the missed rounds go out one per frame.
        next_snapshot += SEND_PERIOD;
        for (const int peer : server.peers()) {
          if (rpc.send(peer, "s_snapshot", snapshot)) ++figures.snapshots_sent;
        }
      }
    }
    // Deadlines lie on a fixed grid: a frame that overruns shortens the next sleep instead of
    // shifting all later frames.
    std::this_thread::sleep_until(frame + FRAME);
  }
  figures.cpu = thread_cpu_seconds() - cpu_start;
  figures.wall = std::chrono::duration<double>(Clock::now() - start).count();
  const TransportStats s = server.stats();
  figures.stats = {s.messages_sent - stats_start.messages_sent,
                   s.messages_received - stats_start.messages_received,
                   s.wire_bytes_sent - stats_start.wire_bytes_sent,
                   s.wire_bytes_received - stats_start.wire_bytes_received};
  figures.states = endpoint.states - states_start;
  figures.snapshots_dropped = rpc.stats().dropped_unreliable;
  done = true;
}

void BM_LoopbackMatchServer(benchmark::State& state) {
  for (auto _ : state) {
    std::promise<std::uint16_t> port_promise;
    // Must come before the promise is moved into the thread.
    auto port_future = port_promise.get_future();
    std::atomic<bool> all_in{false};
    std::atomic<bool> done{false};
    ServerFigures figures;
    std::thread server(run_server, std::move(port_promise), std::ref(all_in), std::ref(done),
                       std::ref(figures));
    // Blocks until the server listens, because the system picks the port and the clients' URL
    // needs it.
    const std::uint16_t port = port_future.get();

    struct Client {
      MatchEndpoint endpoint;
      RemoteCalls rpc{MatchEndpoint::table(), endpoint};
    };
    std::vector<double> round_trips;
    // Held by pointer, so each endpoint keeps its address while the vector grows; its RemoteCalls
    // was built on that address.
    std::vector<std::unique_ptr<Client>> clients;
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    for (int i = 0; i < CLIENTS; ++i) {
      auto c = std::make_unique<Client>();
      // All clients share one list without a lock, as they are all polled from this thread.
      c->endpoint.round_trips = &round_trips;
      auto transport = std::make_unique<WebSocketClient>();
      transport->connect(url);
      c->rpc.set_transport(std::move(transport));
      clients.push_back(std::move(c));
    }
    const ByteArray client_state(STATE_BYTES, 0x3C);
    auto next_state = Clock::now();
    bool sending = false;
    double rss_start = 0;
    std::uint64_t frames = 0;
    for (auto frame = Clock::now(); !done; frame += FRAME, ++frames) {
      for (auto& c : clients) c->rpc.poll();
      if (!sending && all_in) {
        sending = true;
        next_state = Clock::now();
        // Read once all connections exist, so the later growth shows what the traffic adds and not
        // what connecting costs.
        rss_start = resident_mib();
        round_trips.clear();
      }
      if (sending && Clock::now() >= next_state) {
        next_state += SEND_PERIOD;
        for (auto& c : clients) c->rpc.send(SERVER_PEER_ID, "c_state", client_state);
      }
      // Each client pings once a second, the pings spread over the frames.
      if (sending) {
        // Frame 5 pings clients 5 and 65, frame 45 only client 45, as 105 is past the end. Over 60
        // frames, about a second, each of the 100 clients is reached once.
        for (std::size_t i = frames % 60; i < clients.size(); i += 60)
          clients[i]->rpc.send(SERVER_PEER_ID, "c_ping", seconds_now());
      }
      std::this_thread::sleep_until(frame + FRAME);
    }
    const double rss_end = resident_mib();
    server.join();
    if (port == 0 || figures.wall <= 0) {
      state.SkipWithError("the server could not listen, or not every client got in");
      return;
    }

    // Turns totals into rates per client: over 30 s it is 1/3000, so 90,000 states of 42 bytes
    // come to 1260 B/s.
    const double per_client_second = 1.0 / (CLIENTS * figures.wall);
    // Up and down are seen from the client: what the server received is up.
    const double up = static_cast<double>(figures.stats.wire_bytes_received) * per_client_second;
    const double down = static_cast<double>(figures.stats.wire_bytes_sent) * per_client_second;
    const double payload = static_cast<double>(figures.states * STATE_BYTES +
                                               figures.stats.messages_sent * SNAPSHOT_BYTES) *
                           per_client_second;
    // Share of one core: 1.5 s of CPU in 30 s is 5%.
    state.counters["server_cpu_%"] = 100.0 * figures.cpu / figures.wall;
    state.counters["wire_up_B/s/client"] = up;
    state.counters["wire_down_B/s/client"] = down;
    state.counters["payload_B/s/client"] = payload;
    state.counters["overhead_%"] = 100.0 * (up + down - payload) / payload;
    state.counters["states/s/client"] = static_cast<double>(figures.states) * per_client_second;
    state.counters["snapshots/s/client"] =
        static_cast<double>(figures.stats.messages_sent) * per_client_second;
    state.counters["snapshots_dropped"] = static_cast<double>(figures.snapshots_dropped);
    std::sort(round_trips.begin(), round_trips.end());
    // An empty list has no element to index. With 3000 samples the 99th percentile is element
    // 2970, and the integer division keeps the index below the size.
    if (!round_trips.empty()) {
      state.counters["ping_p50_ms"] = 1000.0 * round_trips[round_trips.size() / 2];
      state.counters["ping_p99_ms"] = 1000.0 * round_trips[round_trips.size() * 99 / 100];
    }
    state.counters["rss_start_MiB"] = rss_start;
    state.counters["rss_end_MiB"] = rss_end;
  }
}
BENCHMARK(BM_LoopbackMatchServer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Asks for the flags of each number below 65536, which fails for one that is not open. The count
// opens no descriptor itself.
int open_descriptors() {
  int n = 0;
  for (int fd = 0; fd < 65536; ++fd) n += ::fcntl(fd, F_GETFD) != -1;
  return n;
}

// 15,000 clients in turn connect, send one message, close; the server must end where it began:
// no peer, no descriptor and no memory left over.
void BM_ConnectCycles(benchmark::State& state) {
  constexpr int CYCLES = 15000;
  for (auto _ : state) {
    WebSocketServer server;
    std::string error;
    if (!server.listen(0, error, "127.0.0.1")) {
      state.SkipWithError(error.c_str());
      return;
    }
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/";
    std::vector<TransportEvent> events;
    const auto warm_up = [&](int cycles) {
      for (int i = 0; i < cycles; ++i) {
        WebSocketClient client;
        client.connect(url);
        std::vector<TransportEvent> client_events;
        // Both ends are polled in turn because the handshake needs each to answer the other on
        // this one thread.
        while (!client.is_open(SERVER_PEER_ID)) {
          server.poll(events);
          client.poll(client_events);
        }
        client.send(SERVER_PEER_ID, std::vector<std::uint8_t>{1, 2, 3});
        client.poll(client_events);
        client.close();
        events.clear();
      }
      // Gives the server time to notice the last closes. The limit of 2000 rounds, at least 2 s,
      // lets a peer that never goes away show up in peers_left instead of hanging the run.
      for (int i = 0; i < 2000 && !server.peers().empty(); ++i) {
        server.poll(events);
        events.clear();
        std::this_thread::sleep_for(1ms);
      }
    };
    // Runs the same cycles before the baseline, so that memory allocated on first use isn't
    // counted as growth.
    warm_up(200);
    const double rss_start = resident_mib();
    const int fds_start = open_descriptors();
    warm_up(CYCLES);
    state.counters["cycles"] = CYCLES;
    state.counters["peers_left"] = static_cast<double>(server.peers().size());
    state.counters["descriptors_grown"] = open_descriptors() - fds_start;
    state.counters["rss_grown_MiB"] = resident_mib() - rss_start;
  }
}
BENCHMARK(BM_ConnectCycles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace eng
