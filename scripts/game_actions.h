#pragma once
// The game's input actions and their keys and buttons. The engine's default map holds only
// the interface actions (ui_*); both apps add these at start-up, before the first scene:
//
//   bind_game_actions(eng::InputMap::get());
//
// Moving: "move_forward", "move_back", "move_left", "move_right" (W, S, A, D), "jump" (Space),
// "crouch" (C, either Ctrl); looking: "toggle_view" (V), "aim" (right button); weapons: "fire"
// (left button), "reload" (R), "weapon_1".."weapon_9" (the digit keys), "weapon_next" /
// "weapon_prev" (wheel down / up); the network score table: "scoreboard" (Tab).
// Binding again changes nothing: an action already there keeps its bindings and gains only
// the missing ones.

namespace eng {
class InputMap;
}

void bind_game_actions(eng::InputMap& map);
