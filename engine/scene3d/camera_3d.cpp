/*
 * Ties a perspective camera to the viewport above it and converts between world points and canvas
 * positions. Entering the tree can make it the viewport's current camera, and leaving reports it
 * to the viewport. The fov clamp and the aspect rule stand in both projection() and
 * project_ray_normal(); they must stay alike, or picking and unprojecting would no longer be
 * inverses.
 */
#include "engine/scene3d/camera_3d.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene3d/viewport.h"

namespace eng {

namespace {

// The limits keep the matrix finite: a zero height gives aspect 1, and far stays beyond near, so
// near = far = 10 uses 10.001 for far.
glm::mat4 projection(const Camera3D& c, const Vector2& size) {
  const float aspect = size.y > 0.0f ? size.x / size.y : 1.0f;
  return glm::perspective(glm::radians(std::clamp(c.fov, 1.0f, 179.0f)), std::max(aspect, 1e-4f),
                          std::max(c.near, 1e-4f), std::max(c.far, c.near + 1e-3f));
}

}  // namespace

Camera3D::~Camera3D() = default;

Viewport* Camera3D::get_viewport() const { return Viewport::find_for(get_parent()); }

void Camera3D::make_current() {
  if (Viewport* v = get_viewport()) v->set_camera(this);
}

void Camera3D::clear_current() {
  Viewport* v = get_viewport();
  // Only the current camera may clear the slot; another camera's claim is left alone.
  if (v && v->get_camera_3d() == this) v->set_camera(nullptr);
}

bool Camera3D::is_current() const {
  const Viewport* v = get_viewport();
  return v && v->get_camera_3d() == this;
}

void Camera3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  Viewport* v = get_viewport();
  // The first camera to enter wins; later ones don't displace it.
  if (auto_current && v && !v->get_camera_3d()) v->set_camera(this);
}

void Camera3D::notify_exit_tree() {
  if (Viewport* v = get_viewport()) v->camera_left(this);
  Node3D::notify_exit_tree();
}

Vector2 Camera3D::visible_size() const {
  const Viewport* v = get_viewport();
  return v ? v->get_visible_rect_size() : Vector2(1280.0f, 720.0f);
}

Vector2 Camera3D::unproject_position(const Vector3& world) const {
  const Vector2 size = visible_size();
  const glm::mat4 view = glm::inverse(get_global_transform().orthonormalized().to_mat4());
  const glm::vec4 clip = projection(*this, size) * view * glm::vec4(world, 1.0f);
  // Avoids dividing by zero in the camera's own plane. Points behind the camera still get
  // coordinates, so callers need is_position_behind() to reject them.
  const float w = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
  // Canvas y grows downward, hence the flipped sign. A point straight ahead lands on the centre,
  // (640, 360) of 1280 by 720.
  return {(clip.x / w * 0.5f + 0.5f) * size.x, (0.5f - clip.y / w * 0.5f) * size.y};
}

bool Camera3D::is_position_behind(const Vector3& world) const {
  const Transform3D t = get_global_transform();
  const Vector3 forward = -glm::normalize(t.basis[2]);
  // The limit is the near distance, not the camera itself: with near 0.05, a point 0.03 ahead
  // counts as behind.
  return glm::dot(world - t.origin, forward) < near;
}

Vector3 Camera3D::project_ray_origin(const Vector2&) const { return get_global_transform().origin; }

Vector3 Camera3D::project_ray_normal(const Vector2& canvas) const {
  const Vector2 size = visible_size();
  const Transform3D t = get_global_transform().orthonormalized();
  const float tan_y = std::tan(glm::radians(std::clamp(fov, 1.0f, 179.0f)) * 0.5f);
  const float aspect = size.y > 0.0f ? size.x / size.y : 1.0f;
  const float x = (canvas.x / std::max(size.x, 1.0f) * 2.0f - 1.0f) * tan_y * aspect;
  const float y = (1.0f - canvas.y / std::max(size.y, 1.0f) * 2.0f) * tan_y;
  return glm::normalize(t.basis * Vector3(x, y, -1.0f));
}

Vector3 Camera3D::project_position(const Vector2& canvas, float depth) const {
  const Transform3D t = get_global_transform().orthonormalized();
  const Vector3 ray = project_ray_normal(canvas);
  const float along = glm::dot(ray, -t.basis[2]);
  // Depth is measured along the view axis, not along the ray. A ray 60 degrees off axis has along
  // = 0.5, so depth 10 goes 20 units along it.
  return t.origin + ray * (depth / std::max(along, 1e-6f));
}

RenderCamera Camera3D::to_render_camera() const {
  RenderCamera c;
  c.transform = get_global_transform_interpolated();
  c.fov = fov;
  c.near = near;
  c.far = far;
  c.cull_mask = cull_mask;
  return c;
}

}  // namespace eng
