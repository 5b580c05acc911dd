#pragma once
// LobbyTheme: the look of the lobby's interface. The lobby's layer takes get() at its root;
// add_menu_styles() adds the styles that the lobby's widgets share with the menus (the slot,
// swatch and segment buttons and the tooltip), so a menu theme that hosts a settings window
// carries them too:
//
//   root->set_theme(LobbyTheme::get());          // the lobby
//   LobbyTheme::add_menu_styles(*menu_theme);     // any theme with a settings window in it
//
// Type variations it defines: "SlotButton", "SwatchButton", "SegmentButton" (buttons),
// "TooltipPanel"/"TooltipLabel" (tooltips), and for the lobby's own layout "LobbyPanel"
// (panel container), "TabButton", "PlayButton", "ArrowButton" (buttons), "CaptionLabel",
// "TitleLabel", "HeadlineLabel", "ValueLabel", "HintLabel" (labels). Built once; main thread
// only.

#include "engine/core/math.h"
#include "engine/ui/theme.h"

class LobbyTheme {
 public:
  static constexpr eng::Color ACCENT{1.0f, 0.62f, 0.18f};
  static constexpr eng::Color TEXT{0.88f, 0.9f, 0.93f};
  static constexpr eng::Color TEXT_DIM{0.62f, 0.66f, 0.72f};
  static constexpr eng::Color PANEL{0.045f, 0.05f, 0.065f, 0.82f};

  static const eng::ThemeRef& get();
  static void add_menu_styles(eng::Theme& theme);
};
