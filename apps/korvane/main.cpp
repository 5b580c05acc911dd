// The client: the game's main scene in its window.

#include <memory>
#include <string>

#include "apps/frame_loop.h"
#include "apps/korvane/client.h"
#include "engine/audio/audio_server.h"
#include "engine/core/display_server.h"
#include "engine/core/input_map.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/sdl/sdl_audio_device.h"
#include "engine/sdl/sdl_display_server.h"
#include "scenes/scenes.h"
#include "scripts/game_actions.h"
#include "scripts/net/net.h"

int main(int argc, char** argv) {
  const korvane_app::Options options = korvane_app::parse_options(argc, argv);
  if (!options.valid) return 2;
  eng::LinuxOS system(argc, argv, /*dedicated_server_build=*/false);
  eng::OSOverride use_os(system);

  // As the dedicated server (--server) it opens no window and no sound device. Without a
  // display (a terminal, CI) the client still runs, headless.
  const bool server = NetProtocol::wants_server();
  std::string error;
  std::unique_ptr<eng::DisplayServer> window =
      server ? nullptr : eng::create_sdl_display_server(eng::SdlWindowSettings{}, &error);
  if (!window && !server)
    eng::log_warning("Окно не открылось (" + error + "): игра идёт без экрана.");
  eng::DisplayServerOverride display(window ? *window : eng::DisplayServer::get());

  // Made before the tree: the scene's voices hold slots of it until they are gone. Without a
  // sound device the game runs silent.
  eng::AudioServer audio;
  if (!server) audio.set_device(std::make_unique<eng::SdlAudioDevice>());

  korvane_app::Client client(eng::DisplayServer::get());
  eng::SceneTree& tree = client.tree();
  // Until the game handles the close request itself, closing the window ends the run.
  eng::DisplayServer::get().window_event.connect(&client.root(), [&tree](eng::WindowEvent e) {
    if (e == eng::WindowEvent::CloseRequest) tree.quit(0);
  });
  bind_game_actions(eng::InputMap::get());
  register_scenes(eng::SceneRegistry::global());
  tree.get_root()->add_child(std::make_unique<Net>());  // before the main scene, kept across
  tree.set_current_scene(eng::SceneRegistry::global().instantiate("scenes/main"));
  return korvane_app::run_frames(tree, options);
}
