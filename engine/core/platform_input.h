#pragma once
// Feeds the platform into a scene tree. Each frame, before anything else, it starts a new
// input frame and hands every pending platform event over: input events update the action
// state first, then go through the tree's three stages (_input, the GUI, _unhandled_input);
// window events reach DisplayServer::window_event, a focus loss or a move to the background
// first letting go of every key, button and action (no key-up comes for a key held meanwhile).
// Around every fixed step it advances the per-tick input edges.
//
//   SceneTree tree;
//   PlatformInput platform(tree, display, Input::get());   // lives no longer than the tree

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/scene_tree.h"

namespace eng {

class PlatformInput {
 public:
  PlatformInput(SceneTree& tree, DisplayServer& display, Input& input);
  ~PlatformInput();
  PlatformInput(const PlatformInput&) = delete;
  PlatformInput& operator=(const PlatformInput&) = delete;

 private:
  SceneTree& tree_;
  DisplayServer& display_;
  Input& input_;
  HookId frame_hook_ = 0;
  HookId tick_start_hook_ = 0;
  HookId tick_end_hook_ = 0;
};

}  // namespace eng
