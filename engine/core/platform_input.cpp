/*
 * Joins the display, the input state and the scene tree through callbacks: construction installs
 * two sinks and three hooks, and destruction takes them all out again. The callbacks capture this,
 * which is why the object can be neither copied nor left registered after its end.
 */
#include "engine/core/platform_input.h"

#include <limits>

namespace eng {

PlatformInput::PlatformInput(SceneTree& tree, DisplayServer& display, Input& input)
    : tree_(tree), display_(display), input_(input) {
  display_.set_input_sink([this](const InputEvent& event) {
    // Input state is updated first, so a handler that queries it during dispatch already sees this
    // event.
    input_.parse_event(event);
    tree_.dispatch_input(event);
  });
  display_.set_window_event_sink([this](WindowEvent event) {
    if (event == WindowEvent::FocusOut || event == WindowEvent::AppPaused) input_.release_all();
  });
  frame_hook_ =
      tree_.add_hook(FrameHook::PLATFORM_EVENTS, std::numeric_limits<int>::min(), [this](double) {
        // Must precede process_events(), so that the events it delivers count towards the new
        // frame.
        input_.begin_frame();
        display_.process_events();
      });
  // The tick starts before every other hook of the step and ends after all of them.
  tick_start_hook_ = tree_.add_hook(FrameHook::BEFORE_PHYSICS_STEP, std::numeric_limits<int>::min(),
                                    [this](double) { input_.begin_physics_tick(); });
  tick_end_hook_ = tree_.add_hook(FrameHook::AFTER_PHYSICS_STEP, HOOK_ORDER_INPUT_TICK,
                                  [this](double) { input_.end_physics_tick(); });
}

PlatformInput::~PlatformInput() {
  tree_.remove_hook(frame_hook_);
  tree_.remove_hook(tick_start_hook_);
  tree_.remove_hook(tick_end_hook_);
  display_.set_input_sink(nullptr);
  display_.set_window_event_sink(nullptr);
}

}  // namespace eng
