#pragma once
// Lights. Directional and spot lights shine along their −z axis.

#include "engine/scene3d/visual_instance_3d.h"

namespace eng {

class Light3D : public VisualInstance3D {
 public:
  Color light_color{1.0f, 1.0f, 1.0f, 1.0f};  // sRGB
  float light_energy = 1.0f;
  float light_specular = 0.5f;
  /// Render layers this light reaches (and whose geometry casts its shadows).
  uint32_t light_cull_mask = ALL_RENDER_LAYERS;
  bool shadow_enabled = false;
  float shadow_bias = 0.1f;
  float shadow_normal_bias = 1.0f;
  float shadow_blur = 1.0f;

  /// This light as the backend sees it (global transform, the type's own settings).
  virtual RenderLight to_render_light() const;

 protected:
  explicit Light3D(std::string name) : VisualInstance3D(std::move(name), Kind::Light) {}
};

class DirectionalLight3D : public Light3D {
 public:
  using ShadowMode = RenderLight::ShadowMode;
  explicit DirectionalLight3D(std::string name = "DirectionalLight3D") : Light3D(std::move(name)) {
    shadow_normal_bias = 2.0f;
  }

  ShadowMode directional_shadow_mode = ShadowMode::Parallel4Splits;
  // Shares of the maximum distance where the cascades end (see RenderLight).
  float directional_shadow_split_1 = 0.05f;
  float directional_shadow_split_2 = 0.15f;
  float directional_shadow_split_3 = 0.4f;
  float directional_shadow_max_distance = 100.0f;

  RenderLight to_render_light() const override;
};

class OmniLight3D : public Light3D {
 public:
  explicit OmniLight3D(std::string name = "OmniLight3D") : Light3D(std::move(name)) {}

  float omni_range = 5.0f;
  float omni_attenuation = 1.0f;

  RenderLight to_render_light() const override;
};

class SpotLight3D : public Light3D {
 public:
  explicit SpotLight3D(std::string name = "SpotLight3D") : Light3D(std::move(name)) {}

  float spot_range = 5.0f;
  float spot_attenuation = 1.0f;
  float spot_angle = 45.0f;  // degrees from the axis to the edge
  float spot_angle_attenuation = 1.0f;

  RenderLight to_render_light() const override;
};

}  // namespace eng
