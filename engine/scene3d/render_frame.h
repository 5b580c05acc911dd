#pragma once
// One frame as a backend sees it: a flat list of what to draw, gathered from a world's
// nodes just before drawing. Pointers stay valid until the backend returns.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene3d/environment.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/render_settings.h"

namespace eng {

class Font;  // engine/ui

enum class ShadowCasting { Off, On, DoubleSided, ShadowsOnly };

/// 20 render layers; layer n (1-based) is bit n − 1.
inline constexpr uint32_t ALL_RENDER_LAYERS = 0xFFFFF;
constexpr uint32_t render_layer_bit(int layer) {
  return layer >= 1 && layer <= 20 ? 1u << (layer - 1) : 0u;
}

struct RenderCamera {
  Transform3D transform;  // world; looks along −z
  float fov = 75.0f;      // vertical, degrees
  float near = 0.05f;
  float far = 4000.0f;
  uint32_t cull_mask = ALL_RENDER_LAYERS;
};

/// One copy of an instanced mesh (a particle): its transform as three rows of a 3×4 matrix,
/// relative to the instance's transform, a colour multiplying the vertex colour, and four
/// numbers for shaders (particles: x is the rotation about the view axis in radians, y the
/// share of its life spent).
struct MeshInstanceData {
  Vector4 rows[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  Color color{1, 1, 1, 1};
  Vector4 custom{0, 0, 0, 0};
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
  /// Not empty: the mesh is drawn once per entry, in one instanced draw.
  std::span<const MeshInstanceData> instance_data;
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
  Transform3D transform;    // world; directional and spot lights shine along −z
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
  // Shares of the shadow distance where the cascades end: the first covers the 5 m before
  // the eye, where a shadow's texels would otherwise show as steps.
  float shadow_split_1 = 0.05f, shadow_split_2 = 0.15f, shadow_split_3 = 0.4f;
  float shadow_max_distance = 100.0f;

  uint64_t id = 0;
};

/// A box projector: it paints the surfaces inside its box, seen along its −y axis, on the
/// render layers of its cull mask.
struct RenderDecal {
  Transform3D transform;  // world; the box spans ±size/2 around the origin
  Vector3 size{2, 2, 2};
  const Texture2D* albedo = nullptr;    // sRGB; its alpha is the coverage
  const Texture2D* emission = nullptr;  // sRGB
  float emission_energy = 1.0f;
  Color modulate{1, 1, 1, 1};  // multiplies albedo (with alpha) and emission (colour only)
  float normal_fade = 0.0f;    // surfaces turned away from the decal's up axis fade out
  float upper_fade = 0.3f;     // fade exponents toward the top and bottom of the box
  float lower_fade = 0.3f;
  uint32_t cull_mask = ALL_RENDER_LAYERS;
  uint32_t layers = 1;
  uint64_t id = 0;
};

/// One line of text in the world, drawn from the glyph atlas in the transparent pass.
struct RenderLabel {
  enum class Billboard { Disabled, Enabled, FixedY };

  Transform3D transform;       // world; the text lies in its xy plane, centred on the origin
  std::string_view text;       // UTF-8
  const Font* font = nullptr;  // null: the interface's default font
  int font_size = 32;
  int outline_size = 12;
  float pixel_size = 0.005f;   // metres per font pixel (at 1 m from the camera with fixed_size)
  Vector2 offset{0, 0};        // font pixels
  Color modulate{1, 1, 1, 1};  // sRGB
  Color outline_modulate{0, 0, 0, 1};  // sRGB
  Billboard billboard = Billboard::Disabled;
  bool fixed_size = false;  // the same size on screen at any distance
  bool no_depth_test = false;
  bool double_sided = true;
  float alpha = 1.0f;  // the node's fade (visibility range, transparency)
  int render_priority = 0;
  uint32_t layers = 1;
  uint64_t id = 0;
};

struct RenderFrame {
  RenderCamera camera;
  std::vector<RenderInstance> instances;
  std::vector<RenderLight> lights;
  std::vector<RenderDecal> decals;
  std::vector<RenderLabel> labels;
  const Environment* environment = nullptr;  // null: defaults
  RenderSettings settings;
  int positional_shadow_atlas_size = 2048;
  Vector2i output_size{0, 0};   // pixels of the finished picture
  Vector2i present_size{0, 0};  // pixels it is stretched to on the window (0: output_size)
  float scale_3d = 1.0f;        // 3D rendered at output_size × scale_3d, then upscaled
  double time = 0.0;            // seconds, for TIME in shaders

  Vector2i render_size() const;
};

}  // namespace eng
