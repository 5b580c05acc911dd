/*
 * Copies a light's settings into a RenderLight: the base fills what the types share, then each
 * derived type sets the type tag and its own fields on top. Later edits to the node show only
 * after another call.
 */
#include "engine/scene3d/light_3d.h"

namespace eng {

RenderLight Light3D::to_render_light() const {
  RenderLight l;
  l.transform = get_drawn_transform();
  l.color = light_color;
  l.energy = light_energy;
  l.specular = light_specular;
  l.cull_mask = light_cull_mask;
  l.shadow = shadow_enabled;
  l.shadow_bias = shadow_bias;
  l.shadow_normal_bias = shadow_normal_bias;
  l.shadow_blur = shadow_blur;
  l.id = get_instance_id();
  return l;
}

RenderLight DirectionalLight3D::to_render_light() const {
  // The qualified name picks the base version; a plain virtual call would recurse.
  RenderLight l = Light3D::to_render_light();
  l.type = RenderLight::Type::Directional;
  l.shadow_mode = directional_shadow_mode;
  // Shares, not distances: with the defaults, 0.05, 0.15 and 0.4 of 100 end the cascades at 5, 15
  // and 40.
  l.shadow_split_1 = directional_shadow_split_1;
  l.shadow_split_2 = directional_shadow_split_2;
  l.shadow_split_3 = directional_shadow_split_3;
  l.shadow_max_distance = directional_shadow_max_distance;
  return l;
}

RenderLight OmniLight3D::to_render_light() const {
  RenderLight l = Light3D::to_render_light();
  l.type = RenderLight::Type::Omni;
  l.range = omni_range;
  l.attenuation = omni_attenuation;
  return l;
}

RenderLight SpotLight3D::to_render_light() const {
  RenderLight l = Light3D::to_render_light();
  l.type = RenderLight::Type::Spot;
  l.range = spot_range;
  l.attenuation = spot_attenuation;
  l.spot_angle = spot_angle;
  l.spot_angle_attenuation = spot_angle_attenuation;
  return l;
}

}  // namespace eng
