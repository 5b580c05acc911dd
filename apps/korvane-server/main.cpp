// The dedicated server build: no window, no GL, no SDL. It starts the server scene at once.

#include <memory>

#include "apps/frame_loop.h"
#include "engine/core/input_map.h"
#include "engine/core/node.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "scenes/scenes.h"
#include "scripts/game_actions.h"
#include "scripts/net/net.h"

int main(int argc, char** argv) {
  const korvane_app::Options options = korvane_app::parse_options(argc, argv);
  if (!options.valid) return 2;
  eng::LinuxOS system(argc, argv, /*dedicated_server_build=*/true);
  eng::OSOverride use_os(system);
  bind_game_actions(eng::InputMap::get());
  eng::SceneTree tree;
  register_scenes(eng::SceneRegistry::global());
  tree.get_root()->add_child(std::make_unique<Net>());
  tree.set_current_scene(eng::SceneRegistry::global().instantiate(Net::SERVER_SCENE));
  return korvane_app::run_frames(tree, options);
}
