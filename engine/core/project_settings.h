#pragma once
// ProjectSettings: the project's named values that the engine reads where it starts things up
// (the window's base size, the shadow atlases and filters). The app fills them before its
// main scene; a name that was never set reads as the fallback its reader passes, so every
// reader keeps working without a project.
//
//   ProjectSettings& project = ProjectSettings::get();
//   project.set(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 1024);   // before the main scene
//   int size = project.get_int(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 4096);
//   Vector2i base = project.window_base_size();                     // 1280x720 without one
//
// Values are Variants; a value of another type than its reader asks for reads as the
// fallback (numbers convert both ways). Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/variant.h"

namespace eng {

class ProjectSettings {
 public:
  // The names the engine reads.
  static constexpr std::string_view WINDOW_WIDTH = "display/window/size/viewport_width";
  static constexpr std::string_view WINDOW_HEIGHT = "display/window/size/viewport_height";
  static constexpr std::string_view DIRECTIONAL_SHADOW_SIZE =
      "rendering/lights_and_shadows/directional_shadow/size";
  static constexpr std::string_view DIRECTIONAL_SHADOW_16_BITS =
      "rendering/lights_and_shadows/directional_shadow/16_bits";
  // Filter qualities are stored as the index of ShadowFilterQuality (engine/scene3d).
  static constexpr std::string_view DIRECTIONAL_SHADOW_FILTER =
      "rendering/lights_and_shadows/directional_shadow/soft_shadow_filter_quality";
  static constexpr std::string_view POSITIONAL_SHADOW_FILTER =
      "rendering/lights_and_shadows/positional_shadow/soft_shadow_filter_quality";
  static constexpr std::string_view POSITIONAL_SHADOW_ATLAS_SIZE =
      "rendering/lights_and_shadows/positional_shadow/atlas_size";

  // The base size when the project sets none.
  static constexpr Vector2i DEFAULT_WINDOW_BASE_SIZE{1280, 720};

  static ProjectSettings& get();

  void set(std::string_view name, Variant value);
  void clear(std::string_view name);
  bool has(std::string_view name) const;
  // The stored value, or `fallback` when the name was never set.
  Variant get_value(std::string_view name, const Variant& fallback = {}) const;
  std::int64_t get_int(std::string_view name, std::int64_t fallback) const;
  double get_float(std::string_view name, double fallback) const;
  bool get_bool(std::string_view name, bool fallback) const;

  // The window's base size: the interface is laid out at it. A component below 1 falls back.
  Vector2i window_base_size() const;

  // Forgets every value.
  void reset_for_tests() { values_.clear(); }

 private:
  std::map<std::string, Variant, std::less<>> values_;
};

}  // namespace eng
