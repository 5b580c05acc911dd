// scenes/net/server: the dedicated server's scene, whose root is the NetServer.

#include <memory>

#include "engine/core/scene_registry.h"
#include "scenes/scenes.h"
#include "scripts/net/net_bot.h"
#include "scripts/net/net_room.h"
#include "scripts/net/net_server.h"

namespace {

std::unique_ptr<eng::Node> build_server() { return std::make_unique<NetServer>(); }

}  // namespace

void register_net_server_scene(eng::SceneRegistry& scenes) {
  // Every match of the server is a room of its own world.
  NetServer::set_match_factory([] { return std::make_unique<NetRoom>(); });
  // Every place no player holds is played by a server bot.
  NetRoom::set_bot_factory(
      [](NetRoom& room, int slot) { return eng::make_ref<NetBot>(room, slot); });
  scenes.add(std::string(NetServer::SCENE), build_server);
}
