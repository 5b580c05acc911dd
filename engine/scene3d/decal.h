#pragma once
// A box projector (bullet holes, scorch marks): it paints the surfaces inside its box, seen
// along its −y axis, on the render layers of its cull mask only. It modulates the lit
// surface by its albedo (dark marks darken what they cover) and adds its emission.

#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {

class Decal : public VisualInstance3D {
 public:
  explicit Decal(std::string name = "Decal") : VisualInstance3D(std::move(name), Kind::Effect) {}

  Vector3 size{2.0f, 2.0f, 2.0f};   // the box, centred on the node
  Ref<Texture2D> texture_albedo;    // sRGB; alpha is the coverage
  Ref<Texture2D> texture_emission;  // sRGB; alpha is the coverage (glowing specks on nothing)
  float emission_energy = 1.0f;
  /// Multiplies the albedo (alpha included: the opacity) and the emission's colour.
  Color modulate{1.0f, 1.0f, 1.0f, 1.0f};
  /// 0: no fade; toward 1, surfaces turned away from the decal's up axis fade sooner.
  float normal_fade = 0.0f;
  /// Exponents of the fade toward the box's top and bottom faces (0: none).
  float upper_fade = 0.3f;
  float lower_fade = 0.3f;
  /// Render layers the decal lands on (the camera's cull mask picks by `layers`).
  uint32_t cull_mask = ALL_RENDER_LAYERS;

  void gather(RenderFrame& frame) const override;
};

}  // namespace eng
