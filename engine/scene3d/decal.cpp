/*
 * Copies the decal's settings into the frame's list, with the drawn transform for placement.
 */
#include "engine/scene3d/decal.h"

namespace eng {

void Decal::gather(RenderFrame& frame) const {
  if (!texture_albedo && !texture_emission) return;
  RenderDecal d;
  d.transform = get_drawn_transform();
  d.size = size;
  // The frame borrows plain pointers, so the textures must outlive its use.
  d.albedo = texture_albedo.get();
  d.emission = texture_emission.get();
  d.emission_energy = emission_energy;
  d.modulate = modulate;
  d.normal_fade = normal_fade;
  d.upper_fade = upper_fade;
  d.lower_fade = lower_fade;
  d.cull_mask = cull_mask;
  d.layers = layers;
  d.id = get_instance_id();
  frame.decals.push_back(d);
}

}  // namespace eng
