// The dedicated server build: no window, no GL, no SDL. For now it runs an empty main scene.

#include <memory>

#include "apps/frame_loop.h"
#include "engine/core/input_map.h"
#include "engine/core/node.h"
#include "engine/core/os.h"
#include "engine/core/scene_tree.h"
#include "scripts/game_actions.h"

int main(int argc, char** argv) {
  const korvane_app::Options options = korvane_app::parse_options(argc, argv);
  if (!options.valid) return 2;
  eng::LinuxOS system(argc, argv, /*dedicated_server_build=*/true);
  eng::OSOverride use_os(system);
  bind_game_actions(eng::InputMap::get());
  eng::SceneTree tree;
  tree.set_current_scene(std::make_unique<eng::Node>("Main"));
  return korvane_app::run_frames(tree, options);
}
