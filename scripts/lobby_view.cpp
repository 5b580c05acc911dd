/*
 * Clears auto_current during construction, before the node can enter a tree.
 */
#include "scripts/lobby_view.h"

LobbyView::LobbyView(std::string name) : eng::Camera3D(std::move(name)) { auto_current = false; }
