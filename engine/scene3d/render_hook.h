#pragma once
// Draws a viewport in the tree's render stage (frame step 6): the viewport follows the
// window's size, then the backend draws it. Presenting the frame stays with the caller,
// which may draw the interface over it first.

#include "engine/core/scene_tree.h"
#include "engine/scene3d/rendering_backend.h"
#include "engine/scene3d/viewport.h"

namespace eng {

class DisplayServer;

inline constexpr int HOOK_ORDER_RENDER_3D = 0;

/// `display` may be null (the viewport then keeps its size). The hook dies with `viewport`.
HookId install_render_hook(SceneTree& tree, Viewport& viewport, RenderingBackend& backend,
                           const DisplayServer* display = nullptr);

}  // namespace eng
