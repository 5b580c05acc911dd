#pragma once
// GunTimeline: the curves and the kick spring that the code-driven guns' timelines share (the
// pistol and the shotgun), so both ease the same way. Each curve maps t through s = clamp((t - a) /
// (b - a), 0, 1): smooth 3s² - 2s³, ease-out 1 - (1 - s)³, ease-in s². Back overshoots past 1
// before settling.

#include <algorithm>

class GunTimeline {
 public:
  static float share(float a, float b, float t) {
    return std::clamp((t - a) / (b - a), 0.0f, 1.0f);
  }

  static float smooth(float a, float b, float t) {
    const float s = share(a, b, t);
    return s * s * (3.0f - 2.0f * s);
  }

  static float ease_out(float a, float b, float t) {
    const float r = 1.0f - share(a, b, t);
    return 1.0f - r * r * r;
  }

  static float ease_in(float a, float b, float t) {
    const float s = share(a, b, t);
    return s * s;
  }

  static float back(float x) {
    const float y = x - 1.0f;
    return 1.0f + 2.4f * y * y * y + 1.4f * y * y;
  }

  // One implicit step of the damped kick spring (stiffness k, damping c): stable at any step.
  static void spring_step(float dt, float k, float c, float& x, float& v) {
    v = (v - dt * k * x) / (1.0f + dt * c + dt * dt * k);
    x += v * dt;
  }
};
