#pragma once
// Piecewise-linear curves over 0..1: a value curve (particle scale over life) and a colour
// gradient (particle colour over life). Both hold their end points' values outside them.

#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Curve : public Resource {
 public:
  struct Point {
    float offset = 0.0f;
    float value = 0.0f;
  };

  /// Samples are clamped into this range (a scale curve allowing 2 sets max_value = 2).
  float min_value = 0.0f;
  float max_value = 1.0f;

  /// Keeps the points ordered by offset; a point at an offset already present follows it.
  void add_point(float offset, float value);
  void clear_points() { points_.clear(); }
  const std::vector<Point>& points() const { return points_; }
  /// 1 without points.
  float sample(float offset) const;

 private:
  std::vector<Point> points_;
};

class Gradient : public Resource {
 public:
  struct Stop {
    float offset = 0.0f;
    Color color;
  };

  /// Keeps the stops ordered by offset. Colours may exceed 1 (they glow).
  void add_point(float offset, const Color& color);
  void clear_points() { stops_.clear(); }
  const std::vector<Stop>& stops() const { return stops_; }
  /// White without stops.
  Color sample(float offset) const;

 private:
  std::vector<Stop> stops_;
};

}  // namespace eng
