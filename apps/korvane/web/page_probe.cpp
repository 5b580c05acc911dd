// What the page's tests read of the running game (tools/web/tests): the controller's state,
// the player's place and view, the input switch, the network place and where a control sits.
// Read-only, called from the page's JavaScript between frames:
//
//   Module.korvaneState()   → {state: "LOBBY", player: {x, y, z, yaw}, ui: {w, h, page_scale}, ...}
//   Module.korvaneControlRect("PlayButton")   → {x, y, w, h} in page pixels, or null

#include "apps/korvane/web/page_probe.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/control.h"
#include "scripts/arena.h"
#include "scripts/enemy_spawner.h"
#include "scripts/game.h"
#include "scripts/game_input.h"
#include "scripts/lobby.h"
#include "scripts/net/net.h"
#include "scripts/player.h"
#include "scripts/player_profile.h"
#include "scripts/rotate_device_hint.h"

namespace {

// Null until expose_to_page runs. Both exported functions check it and answer "null" before then.
eng::SceneTree* g_tree = nullptr;
std::string g_reply;  // the last answer, read by the page before the next call

// Makes a JSON string literal. Quotes and backslashes get a backslash in front, and control
// characters are dropped, since JSON does not allow them raw inside a string.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // The cast matters where char is signed: a UTF-8 byte such as 0xD0 would be negative there,
    // count as below 0x20 and take the Cyrillic names out of the answer.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

// Four fixed decimals, never an exponent: 1.5 becomes 1.5000, which JSON.parse reads as a plain
// number.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

constexpr std::string_view state_name(Game::State state) {
  switch (state) {
    case Game::State::LOBBY: return "LOBBY";
    case Game::State::DEPLOYING: return "DEPLOYING";
    case Game::State::PLAYING: return "PLAYING";
    case Game::State::PAUSED: return "PAUSED";
    case Game::State::DEAD: return "DEAD";
    case Game::State::RETURNING: return "RETURNING";
    case Game::State::FINISHED: return "FINISHED";
  }
  // Reached only by a value outside the cases above. With no default in the switch, a compiler
  // that warns about unhandled enumerators can point at a newly added state.
  return "?";
}

// Depth first, a child before its own children, in child order; the node passed in is not tested
// itself. A hidden control of the right name does not end the search, so a visible one further on
// is still found. Null when there is none.
const eng::Control* visible_control(const eng::Node& node, std::string_view name) {
  for (const eng::Node* child : node.get_children()) {
    const auto* control = dynamic_cast<const eng::Control*>(child);
    if (control && child->get_name() == name && control->is_visible_in_tree()) return control;
    if (const eng::Control* found = visible_control(*child, name)) return found;
  }
  return nullptr;
}

// Page pixels per interface unit: the canvas fills the page, the interface its visible rect.
double page_scale() {
  // Dereferences g_tree unchecked: both callers get here only after finding something in the tree.
  const auto* viewport = dynamic_cast<const eng::Viewport*>(g_tree->get_root());
  if (!viewport) return 1.0;
  // clientWidth is in CSS pixels, the unit page scripts use for positions, and not the canvas's
  // drawing buffer size. A canvas 960 wide showing 1920 interface units gives 0.5, so a control at
  // x = 200 sits at 100 on the page.
  const double css_width = EM_ASM_DOUBLE({ return Module.canvas.clientWidth; });
  return css_width / viewport->get_visible_rect_size().x;
}

}  // namespace

extern "C" {

// Builds the JSON by hand. State, net_mode, profile and the input switches are in each answer; the
// other parts appear only while their object exists, so the page has to allow for missing keys.
// Each later part brings its own leading comma, which keeps the object valid whichever of them are
// left out.
EMSCRIPTEN_KEEPALIVE const char* korvane_page_state() {
  // The cast also fails when the current scene is not a Game, and the page then gets null instead
  // of an object.
  const Game* game = g_tree ? dynamic_cast<const Game*>(g_tree->get_current_scene()) : nullptr;
  if (!game) return "null";
  std::string out = "{\"state\":" + quoted(state_name(game->state)) +
                    ",\"net_mode\":" + (game->net_mode ? "true" : "false");
  if (const Lobby* lobby = game->lobby.get())
    out += std::string(",\"lobby_shown\":") + (lobby->is_shown() ? "true" : "false") +
           ",\"lobby_closing\":" + (lobby->is_closing() ? "true" : "false");
  if (const Arena* arena = game->get_arena()) out += ",\"arena\":" + quoted(arena->arena_id);
  out += ",\"profile\":{\"map\":" + quoted(game->profile->map_id) +
         ",\"name\":" + quoted(game->profile->player_name) +
         ",\"battle_mode\":" + quoted(game->profile->battle_mode) + "}";
  if (const Player* player = game->player.get()) {
    const eng::Vector3 at = player->get_global_position();
    out += ",\"player\":{\"x\":" + number(at.x) + ",\"y\":" + number(at.y) +
           ",\"z\":" + number(at.z) + ",\"yaw\":" + number(player->get_look_yaw()) + "}";
  }
  if (const EnemySpawner* enemies = game->enemies.get())
    out += ",\"enemies\":" + std::to_string(enemies->alive_count());
  out += std::string(",\"touch_ui\":") + (GameInput::touch_ui ? "true" : "false") +
         ",\"battle_input\":" + (GameInput::battle ? "true" : "false");
  if (const RotateDeviceHint* hint = game->rotate_hint.get())
    out += std::string(",\"rotate_hint\":") + (hint->is_shown() ? "true" : "false");
  if (const auto* viewport = dynamic_cast<const eng::Viewport*>(g_tree->get_root())) {
    const eng::Vector2 ui = viewport->get_visible_rect_size();
    out += ",\"ui\":{\"w\":" + number(ui.x) + ",\"h\":" + number(ui.y) +
           ",\"page_scale\":" + number(page_scale()) + "}";
  }
  if (const Net* net = Net::find(*game))
    out += ",\"net\":{\"status\":" + std::to_string(static_cast<int>(net->status())) +
           ",\"room_code\":" + quoted(net->room_code()) + ",\"slot\":" +
           std::to_string(net->slot()) + ",\"error\":" + quoted(net->last_error()) + "}";
  // Kept in the global because the page reads the characters after this function has returned; a
  // local string would be gone by then. The pointer holds until the next answer is stored.
  g_reply = out + "}";
  return g_reply.c_str();
}

// Searches from the root and not from the current scene, so controls placed beside the scene are
// found too. Position and size are scaled alike from interface units to page pixels.
EMSCRIPTEN_KEEPALIVE const char* korvane_control_rect(const char* name) {
  const eng::Node* scene = g_tree ? g_tree->get_root() : nullptr;
  const eng::Control* control = scene ? visible_control(*scene, name) : nullptr;
  if (!control) return "null";
  const eng::Rect2 r = control->get_global_rect();
  const double k = page_scale();
  g_reply = "{\"x\":" + number(r.position.x * k) + ",\"y\":" + number(r.position.y * k) +
            ",\"w\":" + number(r.size.x * k) + ",\"h\":" + number(r.size.y * k) + "}";
  return g_reply.c_str();
}

}  // extern "C"

namespace korvane_app {

void expose_to_page(eng::SceneTree& tree) {
  // Set before the functions are published, so a call from the page finds the tree.
  g_tree = &tree;
  EM_ASM({
    Module['korvaneState'] = function() {
      return JSON.parse(UTF8ToString(_korvane_page_state()));
    };
    Module['korvaneControlRect'] = function(name) {
      // The name is copied into the program's heap for the call and freed afterwards. The answer
      // needs no such care: JSON.parse has already made a separate object of it.
      var text = allocateUTF8(name);
      var rect = JSON.parse(UTF8ToString(_korvane_control_rect(text)));
      _free(text);
      return rect;
    };
  });
}

}  // namespace korvane_app
