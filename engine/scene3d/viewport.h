#pragma once
// The viewport is the tree's root node on the client: the window's picture. It owns a
// World3D, keeps the current camera, knows the window size and the content scaling, and
// gathers each frame for the rendering backend.
//
// Content scaling: `Disabled` lays the interface out at the window size; `CanvasItems` with
// `Expand` lays it out at `content_scale_size` widened or heightened to the window's aspect
// and draws it at the window's resolution; `Viewport` with `Ignore` renders the whole picture
// at `content_scale_size` and stretches it over the window. The 3D frame is the viewport's
// render size × `scaling_3d_scale`, upscaled to fill it.

#include <memory>
#include <typeindex>
#include <vector>
#include <unordered_map>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/scene3d/environment.h"
#include "engine/scene3d/rendering_backend.h"

namespace eng {

class Camera3D;
class VisualInstance3D;
class WorldEnvironment;

/// One 3D world: what a viewport draws, plus the services other modules attach to it (a
/// physics space, a navigation map), stored by their type since they live above this module.
class World3D {
 public:
  /// Used when no WorldEnvironment is in the tree.
  Ref<Environment> fallback_environment;

  template <class T>
  T* get() const {
    const auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  void attach(std::shared_ptr<T> service) {
    services_[std::type_index(typeid(T))] = std::move(service);
  }
  template <class T>
  void detach() {
    services_.erase(std::type_index(typeid(T)));
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

class Viewport : public Node {
 public:
  enum class ContentScaleMode { Disabled, CanvasItems, Viewport };
  enum class ContentScaleAspect { Ignore, Keep, KeepWidth, KeepHeight, Expand };

  explicit Viewport(std::string name = "root");
  ~Viewport() override;

  World3D& world_3d() { return *world_; }
  const std::shared_ptr<World3D>& get_world_3d() const { return world_; }
  void set_world_3d(std::shared_ptr<World3D> world);

  Camera3D* get_camera_3d() const { return camera_.get(); }

  /// The window's size in pixels.
  Vector2i size{1280, 720};
  ContentScaleMode content_scale_mode = ContentScaleMode::Disabled;
  ContentScaleAspect content_scale_aspect = ContentScaleAspect::Ignore;
  Vector2i content_scale_size{1280, 720};
  float scaling_3d_scale = 1.0f;
  int positional_shadow_atlas_size = 2048;

  /// The size of the interface's coordinate space (what the canvas lays out in).
  Vector2 get_visible_rect_size() const;
  /// Pixels of the picture before it is shown on the window (content size when stretched).
  Vector2i get_render_size() const;
  /// Size of the 3D frame after the 3D scale.
  Vector2i get_3d_frame_size() const;

  /// Collects everything this viewport's camera may draw. Returns false without a camera.
  bool build_frame(RenderFrame& frame) const;
  /// Builds the frame and hands it to the backend.
  void render(RenderingBackend& backend);
  /// The last frame the backend drew through this viewport.
  Ref<Image> screenshot();
  /// The totals of the last frame drawn through this viewport (all zero before the first):
  /// draw calls (passes hooked into the renderer, such as the interface, included), objects,
  /// primitives and video memory.
  RenderStats get_render_stats() const;

  /// The nearest viewport at or above `node`, or null.
  static Viewport* find_for(const Node* node);

 private:
  friend class Camera3D;
  friend class VisualInstance3D;
  friend class WorldEnvironment;
  void set_camera(Camera3D* camera);
  void camera_left(Camera3D* camera);
  void add_visual(VisualInstance3D* visual);
  void remove_visual(VisualInstance3D* visual);

  std::vector<VisualInstance3D*> visuals_;
  std::vector<WorldEnvironment*> environments_;  // in the order they entered

  std::shared_ptr<World3D> world_;
  Weak<Camera3D> camera_;
  RenderingBackend* last_backend_ = nullptr;
  mutable RenderFrame scratch_;
};

/// Renderer-wide settings (the shadow atlas and filters) that every frame carries.
RenderSettings& render_settings();

}  // namespace eng
