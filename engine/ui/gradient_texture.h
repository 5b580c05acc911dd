#pragma once
// Run-time gradient textures, made on the CPU once and kept (halos, glows, dims).
#include <span>

#include "engine/core/math.h"
#include "engine/scene3d/texture.h"

namespace eng {

struct GradientStop {
  float offset;  // 0..1 along the gradient
  Color color;
};

// A radial gradient: each pixel takes the colour at t = its distance from `from` divided by
// the distance from `from` to `to`, both given as fractions of the size. From (0.5, 0.5) to
// (1, 0.5) the gradient ends at the middle of the right edge and the corners lie beyond it.
// Colours blend linearly between stops and hold the end stops' colours outside them.
Ref<ImageTexture> make_radial_gradient_texture(Vector2i size, std::span<const GradientStop> stops,
                                               Vector2 from = Vector2(0.5f, 0.5f),
                                               Vector2 to = Vector2(1.0f, 0.5f));

}  // namespace eng
