#pragma once
// The frame loop of both programs: real time, at most 60 frames a second, until the tree is
// asked to quit or, with --quit-after=N, after N frames.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"

namespace korvane_app {

struct Options {
  std::optional<std::uint64_t> quit_after;
  bool valid = true;
};

// Reads the options this loop knows; others are left to the game.
inline Options parse_options(int argc, char** argv) {
  Options options;
  constexpr std::string_view kQuitAfter = "--quit-after=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;  // what follows belongs to the user
    if (arg.substr(0, kQuitAfter.size()) != kQuitAfter) continue;
    const std::string value(arg.substr(kQuitAfter.size()));
    char* end = nullptr;
    const unsigned long long frames = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || value.front() == '-') {
      eng::log_error("Неверное значение --quit-after: «" + value + "» (нужно число кадров).");
      options.valid = false;
    } else {
      options.quit_after = frames;
    }
  }
  return options;
}

inline int run_frames(eng::SceneTree& tree, const Options& options) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kFrame = std::chrono::microseconds(1000000 / 60);
  tree.use_real_clock(true);
  auto last = Clock::now();
  while (!tree.is_quit_requested()) {
    if (options.quit_after && tree.get_frame_count() >= *options.quit_after) tree.quit(0);
    if (tree.is_quit_requested()) break;
    const auto now = Clock::now();
    tree.step(std::chrono::duration<double>(now - last).count());
    last = now;
    std::this_thread::sleep_until(now + kFrame);
  }
  return tree.get_exit_code();
}

}  // namespace korvane_app
