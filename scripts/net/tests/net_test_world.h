#pragma once

// Scene trees with their Net services and hand-driven protocol ends, all on 127.0.0.1, run
// together on a fake OS clock: each round advances the clock and steps every tree by the same
// time, polls every end, and waits a millisecond of real time for the sockets.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/scene_tree.h"
#include "engine/net/remote_calls.h"
#include "engine/net/websocket_client.h"
#include "engine/net/websocket_server.h"
#include "scripts/net/net.h"
#include "scripts/net/tests/net_recorder.h"

namespace eng::test {

// A protocol end driven by the test: it records what reaches it and sends what it is told.
struct ScriptedEnd {
  Recorder recorder;
  RemoteCalls rpc{NetCalls::table(), static_cast<NetCalls&>(recorder)};

  // A server on 127.0.0.1 at a free port.
  std::uint16_t listen() {
    auto server = std::make_unique<WebSocketServer>();
    std::string error;
    server->listen(0, error, "127.0.0.1");
    const std::uint16_t port = server->port();
    rpc.set_transport(std::move(server));
    return port;
  }
  bool connect(std::uint16_t port) {
    auto client = std::make_unique<WebSocketClient>();
    const bool ok = client->connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    rpc.set_transport(std::move(client));
    return ok;
  }
  std::vector<int> peers() const { return rpc.transport().peers(); }
};

// A tree with its Net, as the apps make it.
struct NetTree {
  SceneTree tree;
  Net* net = nullptr;
  NetTree() { net = tree.get_root()->add_child(std::make_unique<Net>()); }
};

class NetWorld {
 public:
  FakeOS os;
  OSOverride use_os{os};
  LogCapture logs;

  void add(SceneTree& tree) { trees_.push_back(&tree); }
  void add(ScriptedEnd& end) { ends_.push_back(&end); }

  // One round: `seconds` of fake time for the clock and the trees.
  void step(double seconds = 1.0 / 60.0) {
    os.advance_usec(static_cast<std::uint64_t>(seconds * 1e6));
    for (SceneTree* tree : trees_) tree->step(seconds);
    for (ScriptedEnd* end : ends_) end->rpc.poll();
  }

  // Rounds until `done` holds; false when it did not within `real_limit` of real time.
  bool run_until(const std::function<bool()>& done, double seconds_per_round = 1.0 / 60.0,
                 std::chrono::milliseconds real_limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + real_limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      step(seconds_per_round);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Rounds for a span of fake time, whatever happens.
  void run_for(double seconds, double seconds_per_round = 1.0 / 60.0) {
    for (double t = 0; t < seconds; t += seconds_per_round) {
      step(seconds_per_round);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

 private:
  std::vector<SceneTree*> trees_;
  std::vector<ScriptedEnd*> ends_;
};

}  // namespace eng::test
