#pragma once
// The CPU half of the renderer, free of GL: culling, light assignment, shadow views and
// sorted draw lists. The GL half only walks the lists this produces.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene3d/render_frame.h"

namespace eng::gl {

inline constexpr int kMaxDirectionalLights = 4;
inline constexpr int kMaxPositionalLights = 32;
inline constexpr int kMaxLightsPerObject = 8;
inline constexpr int kMaxShadowViews = 48;  // cascades, cube faces and spots together

struct Frustum {
  glm::vec4 planes[6];  // inside: dot(xyz, p) + w >= 0

  static Frustum from_matrix(const glm::mat4& view_projection);
  bool intersects(const AABB& box) const;
  bool intersects_sphere(const glm::vec3& centre, float radius) const;
};

/// One depth render into a shadow atlas: a directional cascade, a cube face or a spot.
struct ShadowView {
  glm::mat4 view_projection{1.0f};
  int atlas = 0;            // 0 directional, 1 positional
  glm::ivec4 rect{0};       // x, y, width, height in atlas pixels
  float texel_size = 0.0f;  // world size of a texel (at 1 m for perspective views)
  bool perspective = false;
  uint32_t first_caster = 0;  // range in FramePlan::casters
  uint32_t caster_count = 0;
};

struct DirectionalPlan {
  const RenderLight* light = nullptr;
  int first_view = -1;  // -1: no shadow
  int cascade_count = 0;
  float cascade_far[4] = {0, 0, 0, 0};  // view-space distances
  float shadow_distance = 0.0f;
};

struct PositionalPlan {
  const RenderLight* light = nullptr;
  int first_view = -1;  // omni: 6 faces; spot: 1
};

/// An instance seen by the camera.
struct VisibleObject {
  uint32_t instance = 0;
  uint8_t light_count = 0;
  uint8_t lights[kMaxLightsPerObject] = {};  // indices into FramePlan::positional
  uint8_t directional_mask = 0;              // bit i: directional light i reaches it
  float alpha = 1.0f;                        // 1 − transparency
};

/// Extension: something a RenderPassExtension draws itself (3D text), sorted with the
/// transparent surfaces; `object` then indexes the renderer's list of such items.
enum class DrawKind : uint8_t { Surface, Overlay, Extension };

struct DrawItem {
  uint64_t key = 0;
  uint32_t object = 0;  // index into FramePlan::objects (casters: into frame instances)
  uint16_t surface = 0;
  DrawKind kind = DrawKind::Surface;
  const Material* material = nullptr;  // null: the default material
};

struct FramePlan {
  Vector2i render_size{1, 1};
  glm::mat4 view{1.0f}, projection{1.0f}, view_projection{1.0f};
  glm::mat4 inverse_view{1.0f};
  glm::vec3 camera_position{0.0f};
  float aspect = 1.0f;
  Frustum frustum{};

  std::vector<DirectionalPlan> directional;
  std::vector<PositionalPlan> positional;
  std::vector<ShadowView> shadow_views;
  std::vector<DrawItem> casters;  // grouped per shadow view
  int directional_atlas_size = 0;
  int positional_atlas_size = 0;

  std::vector<VisibleObject> objects;
  std::vector<DrawItem> opaque;       // front to back within material groups
  std::vector<DrawItem> prepass;      // depth only, before the opaque pass
  std::vector<DrawItem> transparent;  // back to front within render priority

  void clear();
};

/// Sort key of a transparent draw: by render priority (−128..127), then farthest first by view
/// depth, then by `order` (24 bits) for draws at the same depth.
uint64_t transparent_sort_key(int priority, float depth, uint32_t order);

/// The stencil value the opaque pass writes for an object on `layers`, and the mask that
/// picks `layers` out of it: bits 0..6 are render layers 1..7, bit 7 stands for 8..20.
constexpr uint32_t stencil_layers(uint32_t layers) {
  return (layers & 0x7Fu) | ((layers & ALL_RENDER_LAYERS & ~0x7Fu) ? 0x80u : 0u);
}

/// How a material is drawn, decided without GL.
enum class SurfacePass { Opaque, Transparent, TransparentWithPrepass };
SurfacePass surface_pass(const Material* material, float instance_alpha);

/// Perspective projection as our shaders expect it (GL clip space, −1..1 depth).
glm::mat4 perspective_projection(float fov_degrees, float aspect, float near, float far);
glm::mat4 to_glm(const Transform3D& t);

/// Fills `plan` (reusing its storage) from `frame`.
void plan_frame(const RenderFrame& frame, FramePlan& plan);

}  // namespace eng::gl
