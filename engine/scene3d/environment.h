#pragma once
// Sky, ambient light, fog, tonemapping and glow of a world. An arena swaps in its own;
// a missing environment means the defaults below.

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

/// A procedural gradient sky (colours sRGB).
class Sky : public Resource {
 public:
  Color sky_top_color{0.385f, 0.454f, 0.55f, 1.0f};
  Color sky_horizon_color{0.646f, 0.656f, 0.67f, 1.0f};
  float sky_curve = 0.15f;
  float sky_energy_multiplier = 1.0f;
  Color ground_bottom_color{0.2f, 0.169f, 0.133f, 1.0f};
  Color ground_horizon_color{0.646f, 0.656f, 0.67f, 1.0f};
  float ground_curve = 0.02f;
  float ground_energy_multiplier = 1.0f;
  /// Directional lights draw a sun disc of this angular size (degrees); 0 = none.
  float sun_angle_max = 30.0f;
  float sun_curve = 0.15f;
};

class Environment : public Resource {
 public:
  enum class Background { ClearColor, Color, Sky };
  enum class AmbientSource { Background, Disabled, Color, Sky };
  enum class Tonemapper { Linear, Reinhard, Filmic, Aces };
  enum class GlowBlendMode { Additive, Screen, Softlight, Replace, Mix };

  Background background_mode = Background::ClearColor;
  Color background_color{0.3f, 0.3f, 0.3f, 1.0f};  // sRGB
  float background_energy_multiplier = 1.0f;
  Ref<Sky> sky;

  AmbientSource ambient_light_source = AmbientSource::Background;
  Color ambient_light_color{0.0f, 0.0f, 0.0f, 1.0f};  // sRGB
  float ambient_light_energy = 1.0f;
  /// With a colour source: how much of the sky still adds (0..1).
  float ambient_light_sky_contribution = 1.0f;

  Tonemapper tonemap_mode = Tonemapper::Linear;
  float tonemap_exposure = 1.0f;
  float tonemap_white = 1.0f;

  bool fog_enabled = false;
  Color fog_light_color{0.518f, 0.553f, 0.608f, 1.0f};  // sRGB
  float fog_light_energy = 1.0f;
  float fog_density = 0.01f;  // exponential, per metre
  float fog_sky_affect = 1.0f;
  float fog_height = 0.0f;
  float fog_height_density = 0.0f;  // > 0: fog thickens below fog_height

  // Glow settings; the bloom pass that uses them is a post-process stage of the backend.
  bool glow_enabled = false;
  float glow_intensity = 0.8f;
  float glow_strength = 1.0f;
  float glow_bloom = 0.0f;
  float glow_hdr_threshold = 1.0f;
  float glow_hdr_scale = 2.0f;
  GlowBlendMode glow_blend_mode = GlowBlendMode::Softlight;
};

}  // namespace eng
