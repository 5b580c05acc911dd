#include "apps/korvane/client.h"

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/project_settings.h"
#include "engine/gl/canvas_gl.h"
#include "engine/gl/gl_renderer.h"
#include "engine/scene3d/render_hook.h"
#include "engine/scene3d/render_settings.h"

namespace korvane_app {

namespace {

// The interface's batches are made before the 3D pass draws them into its picture; the
// window swaps after it.
constexpr int kHookOrderInterface = eng::HOOK_ORDER_RENDER_3D - 10;
constexpr int kHookOrderPresent = eng::HOOK_ORDER_RENDER_3D + 10;

// Draws the interface into the finished picture at its size: the window's in the "canvas
// items" scaling, the content size in the stretched "viewport" scaling.
class InterfacePass final : public eng::gl::RenderPassExtension {
 public:
  explicit InterfacePass(const eng::CanvasFrame& frame) : frame_(frame) {}
  // The interface's draw calls and textures count in the frame's totals (the performance
  // overlay shows them).
  void overlay(const eng::gl::PassContext& context) override {
    canvas_.draw(frame_, context.frame->output_size, static_cast<float>(context.frame->time));
    if (context.stats) {
      context.stats->draw_calls += canvas_.last_draw_calls();
      context.stats->video_memory += canvas_.video_memory();
    }
  }

 private:
  const eng::CanvasFrame& frame_;
  eng::gl::CanvasRendererGL canvas_;
};

std::unique_ptr<eng::Viewport> make_root() {
  const eng::ProjectSettings& project = eng::ProjectSettings::get();
  auto root = std::make_unique<eng::Viewport>();
  root->content_scale_mode = eng::Viewport::ContentScaleMode::CanvasItems;
  root->content_scale_aspect = eng::Viewport::ContentScaleAspect::Expand;
  root->content_scale_size = project.window_base_size();
  root->size = root->content_scale_size;
  root->positional_shadow_atlas_size = static_cast<int>(project.get_int(
      eng::ProjectSettings::POSITIONAL_SHADOW_ATLAS_SIZE, root->positional_shadow_atlas_size));
  // The renderer's first settings are the project's.
  eng::render_settings() = eng::project_render_settings();
  return root;
}

}  // namespace

void fill_project_settings(eng::ProjectSettings& project) {
  project.set(eng::ProjectSettings::WINDOW_WIDTH, 1280);
  project.set(eng::ProjectSettings::WINDOW_HEIGHT, 720);
  project.set(eng::ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 4096);
  project.set(eng::ProjectSettings::DIRECTIONAL_SHADOW_16_BITS, true);
  project.set(eng::ProjectSettings::DIRECTIONAL_SHADOW_FILTER,
              static_cast<int>(eng::ShadowFilterQuality::SoftMedium));
  project.set(eng::ProjectSettings::POSITIONAL_SHADOW_FILTER,
              static_cast<int>(eng::ShadowFilterQuality::SoftLow));
  project.set(eng::ProjectSettings::POSITIONAL_SHADOW_ATLAS_SIZE, 2048);
}

struct Client::Gl {
  explicit Gl(const eng::CanvasFrame& frame) : interface(frame) {
    renderer.add_extension(&interface);
  }
  ~Gl() { renderer.remove_extension(&interface); }

  eng::gl::GlRenderer renderer;
  InterfacePass interface;
};

Client::Client(eng::DisplayServer& display)
    : display_(display),
      tree_(make_root()),
      root_(static_cast<eng::Viewport&>(*tree_.get_root())),
      platform_(tree_, display, eng::Input::get()),
      ui_(tree_) {
  follow_window_size();
  display_.window_event.connect(&root_, [this](eng::WindowEvent e) {
    if (e == eng::WindowEvent::Resized) follow_window_size();
  });
  if (display_.has_gl_context() && display_.gl_make_current())
    gl_ = std::make_unique<Gl>(canvas_frame_);

  tree_.add_hook(eng::FrameHook::RENDER, kHookOrderInterface, [this](double) {
    if (gl_)
      ui_.build_frame(canvas_frame_);
    else
      ui_.update_layout();  // headless: controls keep their sizes for the game's code
  });
  eng::install_render_hook(tree_, root_, renderer());
  if (gl_)
    tree_.add_hook(eng::FrameHook::RENDER, kHookOrderPresent,
                   [this](double) { display_.gl_swap_buffers(); });
}

Client::~Client() = default;

eng::RenderingBackend& Client::renderer() {
  if (gl_) return gl_->renderer;
  return null_renderer_;
}

void Client::follow_window_size() {
  const eng::Vector2i size = display_.window_get_size();
  if (size.x > 0 && size.y > 0) root_.size = size;
}

}  // namespace korvane_app
