#pragma once
// MenuTheme: the look of the game's menus ("ui/menu_theme"): the result screen, the pause
// menu, the rotate-device hint, the settings window and the lobby. It is the HUD's palette on
// a dark glass: the interface font at size 18, labels in a soft white, panels of the
// "WindowPanel" style, "KickerLabel" for the small capitalised lines above a title (in the
// accent), and buttons in their five states, with "PrimaryButton" for the one a screen
// suggests, and the lobby's shared "SlotButton", "SwatchButton", "SegmentButton" and tooltip
// styles (LobbyTheme::add_menu_styles). Built on first use and shared for the run; a menu sets
// it on its root control.
//
//   root->set_theme(MenuTheme::get());
//   panel->set_theme_type_variation("WindowPanel");
//   kicker->set_theme_type_variation("KickerLabel");
//
// Main thread only.

#include "engine/core/math.h"
#include "engine/ui/font.h"
#include "engine/ui/theme.h"

class MenuTheme {
 public:
  static inline const eng::Color ACCENT{1.0f, 0.62f, 0.18f};       // selected, active
  static inline const eng::Color ACCENT_DARK{0.6f, 0.26f, 0.04f};  // pressed
  static inline const eng::Color GOLD{1.0f, 0.8f, 0.32f};          // records, victories
  static inline const eng::Color TEXT{0.92f, 0.93f, 0.95f};
  static inline const eng::Color DIM_TEXT{0.92f, 0.93f, 0.95f, 0.62f};
  static constexpr int FONT_SIZE = 18;

  static const eng::ThemeRef& get();
  // The interface font emboldened and spaced, for capitalised lines (null without the font).
  static eng::FontRef caps_font(float embolden = 0.6f, float spacing = 2.0f);
};
