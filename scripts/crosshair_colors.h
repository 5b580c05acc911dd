#pragma once
// The crosshair colour vocabulary: the ids the profile stores, the colours the crosshair draws
// and the names the settings window shows, in the order of the settings window's swatches.
// It lives apart from the HUD so the profile can use it without the HUD; Crosshair re-exports
// it as Crosshair::COLORS and Crosshair::COLOR_NAMES (by deriving from CrosshairColors).

#include <array>
#include <string_view>

#include "engine/core/math.h"

struct CrosshairColors {
  struct Entry {
    std::string_view id;
    eng::Color color;
  };
  struct Name {
    std::string_view id;
    std::string_view name;
  };

  static constexpr std::array<Entry, 4> COLORS{{
      {"white", eng::Color(1.0f, 1.0f, 1.0f)},
      {"green", eng::Color(0.35f, 1.0f, 0.42f)},
      {"red", eng::Color(1.0f, 0.24f, 0.2f)},
      {"cyan", eng::Color(0.35f, 0.86f, 1.0f)},
  }};
  static constexpr std::array<Name, 4> COLOR_NAMES{{
      {"white", "Белый"},
      {"green", "Зелёный"},
      {"red", "Красный"},
      {"cyan", "Голубой"},
  }};

  // The colour of an id, or null when the table lacks it.
  static constexpr const eng::Color* find_color(std::string_view id) {
    for (const Entry& e : COLORS) {
      if (e.id == id) return &e.color;
    }
    return nullptr;
  }
};
