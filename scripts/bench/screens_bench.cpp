// The touch controls' share of a battle frame on a 1920×1080 window: two fingers down (the
// stick pushed forward and running, the fire pad held and dragged to turn the view), each frame
// their processing (liveness, the knob, the animation values, the reload spin), the redraw of
// every element and the interface's layout and batching (the client's interface pass without
// GL). BM_IdleTouchControls is the same with no finger down; BM_PreviewRow the settings
// window's still row being redrawn, as it is when its sliders move.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_map.h"
#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/platform_input.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/canvas_batcher.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/canvas_viewport.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/touch_controls.h"

namespace {

using eng::Vector2;

struct TouchFrame {
  eng::LogCapture quiet;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  eng::SceneTree tree;
  eng::FakeDisplayServer display;
  eng::DisplayServerOverride use_display{display};
  eng::PlatformInput platform{tree, display, eng::Input::get()};
  eng::CanvasViewport ui{tree};
  eng::CanvasFrame frame;
  TouchControls* touch = nullptr;
  int frames = 0;

  explicit TouchFrame(bool preview = false) {
    eng::InputMap::get() = eng::InputMap::make_default();
    bind_game_actions(eng::InputMap::get());
    GameInput::reset_for_tests();
    GameInput::set_mobile_ui(GameInput::ON);
    GameInput::battle = true;
    ui.set_window_size({1920, 1080});
    auto* layer = tree.set_current_scene(std::make_unique<eng::Node>("Scene"))
                      ->add_child(std::make_unique<eng::CanvasLayer>("Hud"));
    auto controls = std::make_unique<TouchControls>();
    controls->preview = preview;
    touch = layer->add_child(std::move(controls));
    touch->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    step();
  }
  ~TouchFrame() { GameInput::reset_for_tests(); }

  void step() {
    os.advance_usec(16'667);
    tree.step(1.0 / 60.0);
    ui.build_frame(frame);
  }
  void fingers_down() {
    const Vector2 scale = ui.get_content_scale();
    const Vector2 stick = touch->get_stick_center();
    display.script_input(eng::InputEventScreenTouch(0, true, stick * scale));
    display.script_input(eng::InputEventScreenDrag(
        0, (stick + Vector2(0.0f, -touch->get_stick_radius())) * scale, Vector2(0.0f)));
    display.script_input(eng::InputEventScreenTouch(
        1, true, touch->get_pad_center(TouchControls::Pad::FIRE) * scale));
    step();
  }
  // The fire finger sways a little every frame, turning the view.
  void sway() {
    ++frames;
    const Vector2 fire = touch->get_pad_center(TouchControls::Pad::FIRE);
    const float dx = static_cast<float>(frames % 8) - 4.0f;
    display.script_input(eng::InputEventScreenDrag(
        1, (fire + Vector2(dx, 0.0f)) * ui.get_content_scale(), Vector2(1.0f, 0.0f)));
    GameInput::take_touch_look();
  }
};

void BM_TouchControlsTwoFingers(benchmark::State& state) {
  TouchFrame t;
  t.fingers_down();
  for (auto _ : state) {
    t.sway();
    t.step();
  }
  state.counters["pointers"] = static_cast<double>(t.touch->get_pointers().size());
  state.counters["running"] = t.touch->is_running() ? 1.0 : 0.0;
  state.counters["draw_calls"] = static_cast<double>(t.frame.batches.size());
  state.counters["vertices"] = static_cast<double>(t.frame.vertices.size());
}
BENCHMARK(BM_TouchControlsTwoFingers)->Unit(benchmark::kMicrosecond);

void BM_IdleTouchControls(benchmark::State& state) {
  TouchFrame t;
  for (auto _ : state) t.step();
  state.counters["draw_calls"] = static_cast<double>(t.frame.batches.size());
  state.counters["vertices"] = static_cast<double>(t.frame.vertices.size());
}
BENCHMARK(BM_IdleTouchControls)->Unit(benchmark::kMicrosecond);

void BM_PreviewRow(benchmark::State& state) {
  TouchFrame t(/*preview=*/true);
  float scale = 0.7f;
  for (auto _ : state) {
    scale = scale >= 1.3f ? 0.7f : scale + 0.01f;
    t.touch->set_appearance(scale, 0.7f);
    t.step();
  }
  state.counters["vertices"] = static_cast<double>(t.frame.vertices.size());
}
BENCHMARK(BM_PreviewRow)->Unit(benchmark::kMicrosecond);

}  // namespace
