#pragma once
// Renderer-wide settings that the player's profile changes (shadow quality rows). Their first
// values are the project's (engine/core/project_settings.h), with the defaults below where the
// project sets none.

namespace eng {

/// Soft-shadow filter quality: hard is a single comparison, the others filter more taps.
enum class ShadowFilterQuality { Hard, SoftVeryLow, SoftLow, SoftMedium, SoftHigh, SoftUltra };

struct RenderSettings {
  int directional_shadow_size = 4096;
  bool directional_shadow_16_bits = true;
  ShadowFilterQuality directional_shadow_filter = ShadowFilterQuality::SoftMedium;
  ShadowFilterQuality positional_shadow_filter = ShadowFilterQuality::SoftLow;
};

/// The project's shadow settings, each the default above where the project sets none.
RenderSettings project_render_settings();

/// Number of filter taps for a quality level (1 for hard).
constexpr int shadow_filter_taps(ShadowFilterQuality quality) {
  switch (quality) {
    case ShadowFilterQuality::Hard:
      return 1;
    case ShadowFilterQuality::SoftVeryLow:
      return 4;
    case ShadowFilterQuality::SoftLow:
      return 8;
    case ShadowFilterQuality::SoftMedium:
      return 12;
    case ShadowFilterQuality::SoftHigh:
      return 16;
    case ShadowFilterQuality::SoftUltra:
      return 24;
  }
  return 1;
}

}  // namespace eng
