#pragma once
// One frame as a backend sees it: a flat list of what to draw, gathered from a world's
// nodes just before drawing. Pointers stay valid until the backend returns.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene3d/environment.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/render_settings.h"

namespace eng {

enum class ShadowCasting { Off, On, DoubleSided, ShadowsOnly };

/// 20 render layers; layer n (1-based) is bit n − 1.
inline constexpr uint32_t ALL_RENDER_LAYERS = 0xFFFFF;
constexpr uint32_t render_layer_bit(int layer) { return layer >= 1 && layer <= 20 ? 1u << (layer - 1) : 0u; }

struct RenderCamera {
  Transform3D transform;  // world; looks along −z
  float fov = 75.0f;      // vertical, degrees
  float near = 0.05f;
  float far = 4000.0f;
  uint32_t cull_mask = ALL_RENDER_LAYERS;
};

struct RenderInstance {
  Transform3D transform;  // world, interpolated; for skinned meshes the skeleton's
  const Mesh* mesh = nullptr;
  std::span<const Ref<Material>> surface_overrides;  // may be shorter than the surface count
  const Material* overlay = nullptr;
  AABB world_aabb;  // with custom box and extra margin applied
  uint32_t layers = 1;
  ShadowCasting cast_shadow = ShadowCasting::On;
  float transparency = 0.0f;  // 0 opaque .. 1 invisible
  /// Skinning matrices, one per bone index used by the mesh: bind space → transform's space.
  std::span<const Transform3D> bones;
  const std::map<std::string, ShaderParameter>* instance_parameters = nullptr;
  uint64_t id = 0;  // the node's identity; keeps sorting stable

  const Material* surface_material(int surface) const {
    if (surface < static_cast<int>(surface_overrides.size()) && surface_overrides[surface])
      return surface_overrides[surface].get();
    return mesh ? mesh->surface_get_material(surface).get() : nullptr;
  }
};

struct RenderLight {
  enum class Type { Directional, Omni, Spot };
  enum class ShadowMode { Orthogonal, Parallel2Splits, Parallel4Splits };

  Type type = Type::Omni;
  Transform3D transform;  // world; directional and spot lights shine along −z
  Color color{1, 1, 1, 1};  // sRGB
  float energy = 1.0f;
  float specular = 0.5f;
  uint32_t cull_mask = ALL_RENDER_LAYERS;

  float range = 5.0f;
  float attenuation = 1.0f;
  float spot_angle = 45.0f;  // degrees, half angle
  float spot_angle_attenuation = 1.0f;

  bool shadow = false;
  float shadow_bias = 0.1f;
  float shadow_normal_bias = 1.0f;
  float shadow_blur = 1.0f;
  ShadowMode shadow_mode = ShadowMode::Parallel4Splits;
  float shadow_split_1 = 0.1f, shadow_split_2 = 0.2f, shadow_split_3 = 0.5f;
  float shadow_max_distance = 100.0f;

  uint64_t id = 0;
};

struct RenderFrame {
  RenderCamera camera;
  std::vector<RenderInstance> instances;
  std::vector<RenderLight> lights;
  const Environment* environment = nullptr;  // null: defaults
  RenderSettings settings;
  int positional_shadow_atlas_size = 2048;
  Vector2i output_size{0, 0};  // pixels of the finished picture
  Vector2i present_size{0, 0};  // pixels it is stretched to on the window (0: output_size)
  float scale_3d = 1.0f;       // 3D rendered at output_size × scale_3d, then upscaled
  double time = 0.0;           // seconds, for TIME in shaders

  Vector2i render_size() const;
};

}  // namespace eng
