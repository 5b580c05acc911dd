#pragma once
// The look book's views: the fixed set of pictures by which the look of the generated world
// is judged (tools/lookbook/main.cpp writes them; the benchmark times them). Each view is
// built on a fresh Stage: a scene tree whose root is a 960×540 viewport, with one sun with
// shadows in the renderer's default environment. Maps are read with the engine's glTF
// reader, scaled by 11 as the map loader does. Main thread only, with a current GL context
// for drawing.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/gl/gl_renderer.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/viewport.h"

namespace lookbook {

inline constexpr eng::Vector2i VIEW_SIZE{960, 540};

/// A missing asset or marker, or a picture that cannot be written.
struct LoadError {
  std::string what;
};

/// One view being built: a fresh tree whose root is the viewport, with the sun.
class Stage {
 public:
  Stage();

  eng::Viewport& viewport() { return static_cast<eng::Viewport&>(*tree_.get_root()); }
  eng::Node3D& scene() { return *scene_; }
  eng::Camera3D& camera() { return *camera_; }

  template <class T>
  T* add(std::unique_ptr<T> node) {
    return scene_->add_child(std::move(node));
  }
  /// A map from the asset root, scaled to metres.
  eng::Node3D* add_map(const std::string& relative);
  /// A wide grey floor for models shown on their own.
  void add_studio_floor();

  void look(const eng::Vector3& from, const eng::Vector3& at);
  /// Turns the sun to shine over the camera's left shoulder (models on their own are shown
  /// lit; the maps keep the one fixed sun). Call after placing the camera.
  void sun_over_shoulder();
  /// Frames `box` from `from_direction` (towards the camera), filling about `fill` of the
  /// picture's height.
  void frame(const eng::AABB& box, const eng::Vector3& from_direction, float fill = 0.8f);

  /// Runs one frame of the tree (poses and transforms settle), without drawing.
  void settle() { tree_.step(1.0 / 60.0); }
  /// Gathers and draws the view.
  void draw(eng::gl::GlRenderer& renderer) { viewport().render(renderer); }
  /// Settles, draws and writes the picture to `path`.
  void shoot(eng::gl::GlRenderer& renderer, const std::string& path);

 private:
  eng::SceneTree tree_;
  eng::Node3D* scene_ = nullptr;
  eng::Camera3D* camera_ = nullptr;
  eng::DirectionalLight3D* sun_ = nullptr;
};

struct View {
  const char* name;
  std::function<void(Stage&)> build;  // throws LoadError
};

/// Every view, in the order they are written.
const std::vector<View>& views();
/// The view of that name, or null.
const View* find_view(std::string_view name);

}  // namespace lookbook
