/*
 * Flattens a layer into the name-to-value map that FighterOutfits::material_for copies onto a new
 * shader material.
 */
#include "scripts/fighter_outfit_layer.h"

// A field added to the layer has no effect until it is listed here. camo_size stays out because
// its shader value depends on the surface's texture density, which a layer does not know;
// material_for derives it.
std::map<std::string, eng::ShaderParameter> FighterOutfitLayer::get_shader_parameters() const {
  return {
      {"primary_color", primary_color},
      {"secondary_color", secondary_color},
      {"detail", detail},
      {"metallic_value", metallic},
      {"roughness_value", roughness},
      {"roughness_detail", roughness_detail},
      {"clearcoat", clearcoat},
      {"clearcoat_roughness", clearcoat_roughness},
      {"camo", camo},
      {"camo_on_secondary", camo_on_secondary},
      {"camo_style", static_cast<int>(camo_style)},
      {"camo_color_a", camo_color_a},
      {"camo_color_b", camo_color_b},
      {"camo_color_c", camo_color_c},
      {"camo_coverage", camo_coverage},
      {"camo_seed", camo_seed},
      {"accent_color", accent_color},
      {"accent_edges", accent_edges},
      {"accent_metallic", accent_metallic},
      {"accent_roughness", accent_roughness},
      {"edge_range", edge_range},
      {"edge_blur", edge_blur},
      {"glow_color", glow_color},
      {"glow", glow},
      {"glow_core", glow_core},
  };
}
