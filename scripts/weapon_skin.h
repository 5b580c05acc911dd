#pragma once
// WeaponSkin: a paint job for the guns, the colours and surface values that the skin shader
// (shaders/weapon_skin.shader) draws in place of a gun model's own materials. A plain record:
// the catalogue (WeaponSkins) builds its entries in code, every field it leaves alone keeping
// the default below; skins are shared and never changed once built. Colours are sRGB.

#include <map>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene3d/material.h"

class WeaponSkin : public eng::Resource {
 public:
  std::string id = "factory";       // saved in the profile, sent over the network
  std::string title = "Заводской";  // card and status line; part of material names
  std::string description;          // second line of the card's tooltip
  bool factory = false;             // the model's own look: applying it restores the model

  // Opening: rank index (0: no rank condition), best kill record (0: no record condition).
  int unlock_rank = 0;
  int unlock_kills = 0;

  // Coat.
  eng::Color base_color{0.5f, 0.5f, 0.5f};
  float base_metallic = 0.9f;
  float base_roughness = 0.35f;
  eng::Color trim_color{0.1f, 0.1f, 0.1f};
  float trim_metallic = 0.0f;
  float trim_roughness = 0.5f;
  float detail = 0.6f;
  float roughness_detail = 0.3f;
  eng::Color sheen_color{0.6f, 0.7f, 0.8f};
  float sheen = 0.0f;
  float clearcoat = 0.0f;
  float clearcoat_roughness = 0.2f;

  // Carbon.
  float weave = 0.0f;
  eng::Color weave_color{0.2f, 0.2f, 0.2f};
  float weave_on_base = 0.0f;

  // Accents: the model's edges and the accent meshes, glowing and pulsing.
  eng::Color accent_color{1.0f, 0.4f, 0.1f};
  float accent_metallic = 0.5f;
  float accent_roughness = 0.3f;
  float accent_edges = 0.0f;
  eng::Vector2 edge_range{0.32f, 0.62f};
  float edge_blur = 1.0f;
  float accent_parts = 0.0f;
  float accent_glow = 0.0f;
  float parts_glow = 0.5f;
  float pulse_period = 0.0f;  // seconds; 0: steady
  float pulse_depth = 0.6f;

  // The skin card's swatch.
  eng::Color swatch_light{0.62f, 0.64f, 0.66f};
  eng::Color swatch_dark{0.24f, 0.25f, 0.27f};
  eng::Color swatch_trim{0.2f, 0.12f, 0.1f};

  // The 26 coat, carbon and accent fields by their own names: what reaches the material.
  std::map<std::string, eng::ShaderParameter> get_shader_parameters() const;
};
