// scenes/main: the client's main scene. Its root "Main" gathers the game's parts as they
// are built.

#include <memory>

#include "engine/core/node.h"
#include "engine/core/scene_registry.h"
#include "scenes/scenes.h"

namespace {

std::unique_ptr<eng::Node> build_main() { return std::make_unique<eng::Node>("Main"); }

}  // namespace

void register_main_scene(eng::SceneRegistry& scenes) { scenes.add("scenes/main", build_main); }
