// scenes/main: the client's main scene. Its root "Main" gathers the game's parts as they
// are built.

#include <memory>

#include "engine/core/node.h"
#include "engine/core/scene_registry.h"
#include "scenes/scenes.h"
#include "scripts/audio/game_audio.h"

namespace {

std::unique_ptr<eng::Node> build_main() {
  auto main = std::make_unique<eng::Node>("Main");
  // The sound node starts the sound generation and puts the limiter on "Master".
  main->add_child(std::make_unique<GameAudio>("GameAudio"));
  return main;
}

}  // namespace

void register_main_scene(eng::SceneRegistry& scenes) { scenes.add("scenes/main", build_main); }
