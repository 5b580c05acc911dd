#pragma once
// FighterOutfitLayer: how one part of a fighter is painted by the outfit shader
// (shaders/fighter_outfit.shader): two tones, texture detail, camouflage, edge accents and
// glow. A plain record: outfits (the catalogue, the mercenaries' pool) build layers in code,
// every field left alone keeping the default below; layers are shared and never changed once
// built, and a layer's identity is part of its materials' cache key. Colours are sRGB.

#include <map>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene3d/material.h"

class FighterOutfitLayer : public eng::Resource {
 public:
  enum CamoStyle : int { BLOTCH = 0, DIGITAL = 1, STRIPES = 2 };

  bool enabled = true;  // off: its surfaces keep the model's own material

  // Tones.
  eng::Color primary_color{0.2f, 0.2f, 0.2f};
  eng::Color secondary_color{0.3f, 0.3f, 0.25f};
  float detail = 0.75f;
  float metallic = 0.0f;
  float roughness = 0.85f;
  float roughness_detail = 0.35f;
  float clearcoat = 0.0f;
  float clearcoat_roughness = 0.3f;

  // Camouflage: three colours with their coverage; spots of camo_size metres.
  float camo = 0.0f;
  float camo_on_secondary = 1.0f;
  CamoStyle camo_style = BLOTCH;
  eng::Color camo_color_a{0.3f, 0.3f, 0.3f};
  eng::Color camo_color_b{0.15f, 0.15f, 0.15f};
  eng::Color camo_color_c{0.5f, 0.5f, 0.5f};
  eng::Vector3 camo_coverage{0.4f, 0.3f, 0.15f};
  float camo_size = 0.16f;  // 0.02 to 1.0; becomes the material's camo_scale
  float camo_seed = 0.0f;

  // Accent on the edges, and glow.
  eng::Color accent_color{1.0f, 0.72f, 0.25f};
  float accent_edges = 0.0f;
  float accent_metallic = 1.0f;
  float accent_roughness = 0.25f;
  eng::Vector2 edge_range{0.35f, 0.65f};
  float edge_blur = 1.2f;
  eng::Color glow_color{1.0f, 0.42f, 0.08f};
  float glow = 0.0f;
  float glow_core = 0.6f;

  // The 25 shader parameters (metallic and roughness as metallic_value and roughness_value,
  // the style as its integer; camo_size and enabled never reach the material).
  std::map<std::string, eng::ShaderParameter> get_shader_parameters() const;
};
