#pragma once
// A perspective camera. Each viewport draws through one current camera.

#include "engine/core/node3d.h"
#include "engine/scene3d/render_frame.h"

namespace eng {

class Viewport;

class Camera3D : public Node3D {
 public:
  explicit Camera3D(std::string name = "Camera3D") : Node3D(std::move(name)) {}
  ~Camera3D() override;

  float fov = 75.0f;  // vertical, degrees
  float near = 0.05f;
  float far = 4000.0f;
  uint32_t cull_mask = ALL_RENDER_LAYERS;
  /// When false the camera never becomes current by entering a viewport without one
  /// (marker cameras).
  bool auto_current = true;

  void make_current();
  /// Gives the viewport up; it then has no current camera.
  void clear_current();
  void set_current(bool current) { current ? make_current() : clear_current(); }
  bool is_current() const;

  /// The viewport this camera belongs to (its nearest viewport ancestor), or null.
  Viewport* get_viewport() const;

  // Queries use the camera's present transform (drawing uses the interpolated one).
  /// Canvas coordinates (the viewport's visible rectangle) of a world point.
  Vector2 unproject_position(const Vector3& world) const;
  bool is_position_behind(const Vector3& world) const;
  Vector3 project_ray_origin(const Vector2& canvas) const;
  Vector3 project_ray_normal(const Vector2& canvas) const;
  Vector3 project_position(const Vector2& canvas, float depth) const;

  RenderCamera to_render_camera() const;

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  Vector2 visible_size() const;
};

}  // namespace eng
