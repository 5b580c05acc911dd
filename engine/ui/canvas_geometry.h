#pragma once
// Geometry helpers of the 2D drawing: polygon triangulation and rounded-rectangle outlines.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace eng {

// Ear clipping of a simple polygon (either winding, convex or concave). Appends triangle
// indices into `points`. Returns false, appending nothing, for fewer than three points, a
// polygon without area, or a self-intersecting outline that has no ear left.
bool triangulate_polygon(std::span<const Vector2> points, std::vector<uint32_t>& indices);

// Corner radii (by Corner) reduced so that neighbouring corners never overlap.
void fit_corner_radii(const Rect2& rect, float radii[4]);

// Outline of a rounded rectangle, clockwise on screen from the top-left corner's arc. Corner
// c contributes segments[c] + 1 points, so outlines made with the same segments match point
// for point (rings between them are quads).
void rounded_rect_outline(const Rect2& rect, const float radii[4], const int segments[4],
                          std::vector<Vector2>& out);

// Points on a corner arc for a radius in pixels.
int corner_segments(float radius_pixels);

}  // namespace eng
