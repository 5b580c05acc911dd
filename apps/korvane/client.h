#pragma once
// The client's scene tree and how it reaches the screen. The root is the renderer's Viewport,
// following the window's size, with the project's base size and positional shadow atlas; the
// renderer starts from the project's shadow settings; platform events and input come in at the start of each frame;
// in the render stage the GL renderer draws the root's 3D frame, the interface is drawn into
// that picture before it is stretched onto the window, and the window swaps. Without a GL
// context (a headless run) the null backend stands in, nothing is drawn and the interface is
// still laid out.
//
//   korvane_app::Client client(display);   // the display and its GL context outlive it
//   client.tree().set_current_scene(std::move(main_scene));
//   korvane_app::run_frames(client.tree(), options);

#include <memory>

#include "engine/core/platform_input.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/rendering_backend.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_batcher.h"
#include "engine/ui/canvas_viewport.h"

namespace eng {
class DisplayServer;
class ProjectSettings;
}

namespace korvane_app {

// The game's project values (engine/core/project_settings.h): the window's base size, at
// which the interface is laid out (widened or heightened to the window's aspect and drawn at
// the window's resolution), and the shadow atlases and filters. The app fills them before it
// makes the Client, which reads them.
void fill_project_settings(eng::ProjectSettings& project);

class Client {
 public:
  explicit Client(eng::DisplayServer& display);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  eng::SceneTree& tree() { return tree_; }
  eng::Viewport& root() { return root_; }
  eng::CanvasViewport& ui() { return ui_; }
  // The GL renderer, or the null backend without a GL context.
  eng::RenderingBackend& renderer();

 private:
  struct Gl;

  void follow_window_size();

  eng::DisplayServer& display_;
  eng::SceneTree tree_;
  eng::Viewport& root_;
  eng::PlatformInput platform_;
  eng::CanvasViewport ui_;
  eng::CanvasFrame canvas_frame_;
  std::unique_ptr<Gl> gl_;
  eng::NullRenderingBackend null_renderer_;
};

}  // namespace korvane_app
