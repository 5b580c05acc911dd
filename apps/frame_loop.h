#pragma once
// The frame loop of both programs: real time, at most the tree's max_fps frames a second (60
// unless the game sets it; the screen's rate when the window has vsync), until the tree is asked
// to quit or, with --quit-after=N, after N frames.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/display_server.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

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

using FrameClock = std::chrono::steady_clock;

// The time between frames at a cap of max_fps frames a second; zero without a cap.
inline FrameClock::duration frame_period(int max_fps) {
  if (max_fps <= 0) return FrameClock::duration::zero();
  return std::chrono::duration_cast<FrameClock::duration>(
      std::chrono::duration<double>(1.0 / max_fps));
}

// When the frame after one that was due at `due` may start, its work being done at `now`: a
// period after `due` (not after the work, nor after a late wake-up, so frames do not drift);
// at once when that has passed (a late frame is not made up with a burst) or when the swap
// already waited for the screen (vsync).
inline FrameClock::time_point next_frame_due(FrameClock::time_point due, FrameClock::time_point now,
                                             bool vsync,
                                             FrameClock::duration period = frame_period(60)) {
  return vsync ? now : std::max(due + period, now);
}

inline int run_frames(eng::SceneTree& tree, const Options& options) {
  tree.use_real_clock(true);
  const eng::DisplayServer& display = eng::DisplayServer::get();
  auto last = FrameClock::now();
  auto due = last;
  while (!tree.is_quit_requested()) {
    if (options.quit_after && tree.get_frame_count() >= *options.quit_after) tree.quit(0);
    if (tree.is_quit_requested()) break;
    const auto start = FrameClock::now();
    tree.step(std::chrono::duration<double>(start - last).count());
    last = start;
    const auto now = FrameClock::now();
    due = next_frame_due(due, now, display.gl_get_swap_interval() != 0,
                         frame_period(tree.get_max_fps()));
    if (due > now) std::this_thread::sleep_until(due);
  }
  return tree.get_exit_code();
}

#if defined(__EMSCRIPTEN__)
// In a page: one frame per animation frame of the browser (it paces them to the screen and
// pauses them in a hidden tab), from the browser's event loop, until the tree asks to quit.
// Returns at once; the tree must outlive the page.
inline void run_frames_in_page(eng::SceneTree& tree) {
  tree.use_real_clock(true);
  struct Loop {
    eng::SceneTree* tree;
    FrameClock::time_point last;
  };
  static Loop loop{&tree, FrameClock::now()};
  emscripten_set_main_loop_arg(
      [](void* arg) {
        Loop& l = *static_cast<Loop*>(arg);
        if (l.tree->is_quit_requested()) {
          emscripten_cancel_main_loop();
          return;
        }
        const auto start = FrameClock::now();
        l.tree->step(std::chrono::duration<double>(start - l.last).count());
        l.last = start;
        // The page hides its loading text at the first frame; its tests count frames.
        const double frames = static_cast<double>(l.tree->get_frame_count());
        EM_ASM(
            {
              Module['korvaneFrames'] = $0;
              if ($0 == 1 && Module['korvaneFirstFrame']) Module['korvaneFirstFrame']();
            },
            frames);
      },
      &loop, /*fps=*/0, /*simulate_infinite_loop=*/false);
}
#endif

}  // namespace korvane_app
