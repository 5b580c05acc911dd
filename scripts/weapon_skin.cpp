/*
 * Turns a skin record into the name-to-value table that WeaponSkins::material_for loads into a
 * shader material.
 */
#include "scripts/weapon_skin.h"

std::map<std::string, eng::ShaderParameter> WeaponSkin::get_shader_parameters() const {
  // The table is built anew on every call, so the caller may move values out of it without
  // touching the shared skin. Id, texts, unlock conditions and swatch colours stay out; a new
  // field has no effect on the material until it is listed here.
  return {
      {"base_color", base_color},
      {"base_metallic", base_metallic},
      {"base_roughness", base_roughness},
      {"trim_color", trim_color},
      {"trim_metallic", trim_metallic},
      {"trim_roughness", trim_roughness},
      {"detail", detail},
      {"roughness_detail", roughness_detail},
      {"sheen_color", sheen_color},
      {"sheen", sheen},
      {"clearcoat", clearcoat},
      {"clearcoat_roughness", clearcoat_roughness},
      {"weave", weave},
      {"weave_color", weave_color},
      {"weave_on_base", weave_on_base},
      {"accent_color", accent_color},
      {"accent_metallic", accent_metallic},
      {"accent_roughness", accent_roughness},
      {"accent_edges", accent_edges},
      {"edge_range", edge_range},
      {"edge_blur", edge_blur},
      {"accent_parts", accent_parts},
      {"accent_glow", accent_glow},
      {"parts_glow", parts_glow},
      {"pulse_period", pulse_period},
      {"pulse_depth", pulse_depth},
  };
}
