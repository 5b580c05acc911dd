/*
 * Registers a per-frame callback that copies the window's size into the viewport and then renders
 * it, so a resize already shows in the frame that notices it.
 */
#include "engine/scene3d/render_hook.h"

#include "engine/core/display_server.h"

namespace eng {

HookId install_render_hook(SceneTree& tree, Viewport& viewport, RenderingBackend& backend,
                           const DisplayServer* display) {
  Viewport* v = &viewport;
  RenderingBackend* b = &backend;
  return tree.add_hook(
      FrameHook::RENDER, HOOK_ORDER_RENDER_3D,
      [v, b, display](double) {
        if (display) {
          const Vector2i size = display->window_get_size();
          // A size with a zero side is ignored, and the viewport keeps its last usable one.
          if (size.x > 0 && size.y > 0) v->size = size;
        }
        v->render(*b);
      },
      v);
}

}  // namespace eng
