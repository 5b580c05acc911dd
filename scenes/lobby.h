#pragma once
// The pieces of scenes/lobby that its tests also build on their own: the arsenal section with
// every part ArsenalPanel finds by name, laid out on the 1280×720 base canvas widened to the
// window's aspect (the plate on the right, beside the weapon stand; the drag area over the
// rest of the screen).
//
//   auto arsenal = build_arsenal_panel();       // hidden until the lobby shows it
//   arsenal->setup(profile, weapons, 2.0f, stand);

#include <memory>

class ArsenalPanel;

// The top of the sections below the lobby's top bar, and their bottom margin (canvas units).
inline constexpr float LOBBY_SECTION_TOP = 124.0f;
inline constexpr float LOBBY_SECTION_BOTTOM = 16.0f;

std::unique_ptr<ArsenalPanel> build_arsenal_panel();
