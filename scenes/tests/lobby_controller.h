#pragma once
// The lobby in the real main scene, answered as the game controller will answer it: the test
// sets the lobby up with the player's weapons, both arenas and a profile, and its signals are
// met so: map_selected stores the id, activates that arena, refreshes and saves;
// section_changed flies the camera to the section's view and then calls on_view_reached;
// enemy_kind_changed and battle_mode_changed save; settings_changed, play_requested,
// outfit_changed and invite_entered are recorded.
//
//   LobbyController game(*main, profile, loadout.list(), &net);   // before the first frame ends
//   game.lobby->open();

#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/scene_registry.h"
#include "engine/core/task.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/world_environment.h"
#include "scripts/arena.h"
#include "scripts/enemy.h"
#include "scripts/fighter_outfit.h"
#include "scripts/lobby.h"
#include "scripts/lobby_camera.h"
#include "scripts/lobby_fighter.h"
#include "scripts/lobby_network.h"
#include "scripts/net/net_protocol.h"
#include "scripts/player_profile.h"
#include "scripts/weapon_stand.h"

namespace lobby_test {

// The main scene's lobby world without its game controller, for a test that plays the
// controller's part itself: the arenas, sun, sky, navigation, sound node, lobby camera,
// fighter, weapon stand and lobby layer, taken from a fresh scenes/main under a plain root.
inline std::unique_ptr<eng::Node> main_scene_without_game() {
  std::unique_ptr<eng::Node> main = eng::SceneRegistry::global().instantiate("scenes/main");
  auto world = std::make_unique<eng::Node>("Main");
  for (const char* name : {"Arenas", "Sun", "WorldEnvironment", "Navigation", "GameAudio",
                           "LobbyCamera", "LobbyFighter", "WeaponStand", "Lobby"})
    if (eng::Node* child = main ? main->get_node(name) : nullptr)
      world->add_child(main->remove_child(child));
  return world;
}

class LobbyController : public eng::Object {
 public:
  LobbyController(eng::Node& main_scene, eng::Ref<PlayerProfile> player_profile,
                  const std::vector<SlotWeapon*>& weapons, LobbyNetwork* net = nullptr)
      : main(&main_scene), profile(std::move(player_profile)) {
    lobby = main->get_node_as<Lobby>("Lobby");
    camera = main->get_node_as<LobbyCamera>("LobbyCamera");
    fighter = main->get_node_as<LobbyFighter>("LobbyFighter");
    stand = main->get_node_as<WeaponStand>("WeaponStand");
    for (eng::Node* child : main->get_node("Arenas")->get_children())
      if (auto* arena = dynamic_cast<Arena*>(child)) arenas.push_back(arena);
    if (!lobby || !camera || !fighter || !stand || arenas.empty()) return;
    Arena* first = find(profile->map_id);
    if (first == nullptr) first = arenas.front();
    profile->map_id = first->arena_id;
    camera->lobby_fighter = fighter;
    camera->weapon_stand = stand;
    fighter->set_look_target(camera);
    lobby->fighter = fighter;
    lobby->weapon_stand = stand;
    if (net) lobby->set_network(net);
    lobby->map_selected.connect(this, [this](const std::string& id) {
      if (Arena* arena = find(id)) {
        profile->map_id = id;
        activate(*arena);
        lobby->refresh();
        lobby->on_view_reached(lobby->get_section());
        profile->save_to_disk();
      }
      maps.push_back(id);
    });
    lobby->section_changed.connect(this, [this](const std::string& section) {
      sections.push_back(section);
      fly(section);
    });
    lobby->settings_changed.connect(this, [this] { ++settings; });
    lobby->play_requested.connect(this, [this] { ++plays; });
    lobby->outfit_changed.connect(
        this, [this](const eng::Ref<const FighterOutfit>& o) { outfits.push_back(o->id); });
    lobby->enemy_kind_changed.connect(this, [this](const std::string& k) {
      kinds.push_back(k);
      profile->save_to_disk();
    });
    lobby->battle_mode_changed.connect(this, [this](const std::string& m) {
      modes.push_back(m);
      profile->save_to_disk();
    });
    lobby->invite_entered.connect(this,
                                  [this](const NetProtocol::Invite& i) { invites.push_back(i); });
    std::vector<eng::Node*> nodes(arenas.begin(), arenas.end());
    activate(*first);
    lobby->setup(profile, weapons,
                 Enemy::head_multiplier_in(
                     eng::SceneRegistry::global().get("scenes/enemies/mercenary").get()),
                 nodes);
  }

  Arena* find(const std::string& id) const {
    for (Arena* arena : arenas)
      if (arena->arena_id == id) return arena;
    return nullptr;
  }
  Arena* active_arena() const { return find(profile->map_id); }

  void activate(Arena& active) {
    for (Arena* arena : arenas) arena->set_active(arena == &active);
    if (auto* sun = main->get_node_as<eng::DirectionalLight3D>("Sun"))
      sun->set_visible(active.get_sun() == nullptr);
    if (auto* holder = main->get_node_as<eng::WorldEnvironment>("WorldEnvironment"))
      if (active.environment) holder->environment = active.environment;
    camera->jump_to_view(active.get_lobby_view(lobby->get_section()));
    stand->place_in_view(active.get_lobby_view("arsenal"));
    fighter->place_at(active.get_fighter_spot(), active.get_lobby_view("home"));
  }

  // The section's flight; still in that section at its end, the stand is placed and the view
  // is reached.
  eng::Task<> fly(std::string section) {
    Arena* arena = active_arena();
    if (arena == nullptr) co_return;
    co_await camera->go_to_view(arena->get_lobby_view(section));
    if (lobby->get_section() != section) co_return;
    if (section == Lobby::ARSENAL) stand->place_in_view(arena->get_lobby_view("arsenal"));
    ++views_reached;
    lobby->on_view_reached(section);
  }

  eng::Node* main = nullptr;
  eng::Ref<PlayerProfile> profile;
  Lobby* lobby = nullptr;
  LobbyCamera* camera = nullptr;
  LobbyFighter* fighter = nullptr;
  WeaponStand* stand = nullptr;
  std::vector<Arena*> arenas;

  std::vector<std::string> maps, sections, outfits, kinds, modes;
  std::vector<NetProtocol::Invite> invites;
  int settings = 0, plays = 0, views_reached = 0;
};

}  // namespace lobby_test
