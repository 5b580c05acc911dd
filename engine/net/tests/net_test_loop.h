#pragma once

// Drives transports by hand in tests: polls every one, keeps what each reported.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "engine/net/transport.h"

namespace eng::test {

class TransportLoop {
 public:
  void add(Transport& t) { seen_[&t]; }

  // Polls until `done` holds or `timeout` passes; returns whether it held.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
      poll_once();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Polls for a while whatever happens (to show that something does not arrive).
  void run_for(std::chrono::milliseconds span) {
    run_until([] { return false; }, span);
  }

  void poll_once() {
    for (auto& [t, events] : seen_) t->poll(events);
  }

  std::vector<TransportEvent>& events(Transport& t) { return seen_[&t]; }

  int count(Transport& t, TransportEvent::Type type) {
    const auto& e = seen_[&t];
    return static_cast<int>(std::count_if(
        e.begin(), e.end(), [&](const TransportEvent& ev) { return ev.type == type; }));
  }

  const TransportEvent* first(Transport& t, TransportEvent::Type type) {
    for (const auto& ev : seen_[&t]) {
      if (ev.type == type) return &ev;
    }
    return nullptr;
  }

 private:
  std::map<Transport*, std::vector<TransportEvent>> seen_;
};

}  // namespace eng::test
