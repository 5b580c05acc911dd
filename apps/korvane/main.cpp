// The client: the game's main scene in its window (in a browser: in the page's canvas).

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
#include "engine/core/project_settings.h"
#include "engine/core/scene_registry.h"
#include "engine/sdl/sdl_audio_device.h"
#include "engine/sdl/sdl_display_server.h"
#include "scenes/scenes.h"
#include "scripts/game_actions.h"
#include "scripts/net/net.h"
#if defined(__EMSCRIPTEN__)
#include "apps/korvane/web/page_probe.h"
#include "engine/core/web_os.h"
#endif

namespace {

// As the dedicated server (--server) it opens no window. Without a display (a terminal, CI)
// the client still runs, headless.
std::unique_ptr<eng::DisplayServer> open_window(bool server) {
  if (server) return nullptr;
  std::string error;
  auto window = eng::create_sdl_display_server(eng::SdlWindowSettings{}, &error);
  if (!window) eng::log_warning("Окно не открылось (" + error + "): игра идёт без экрана.");
  return window;
}

// Everything the client runs on, made in this order and gone in reverse.
struct ClientProgram {
#if defined(__EMSCRIPTEN__)
  ClientProgram(int, char**) { start(); }
  eng::WebOS system;
#else
  ClientProgram(int argc, char** argv) : system(argc, argv, /*dedicated_server_build=*/false) {
    start();
  }
  eng::LinuxOS system;
#endif
  eng::OSOverride use_os{system};
  // Filled before the client, whose root viewport and renderer start from them.
  const bool project_filled = [] {
    korvane_app::fill_project_settings(eng::ProjectSettings::get());
    return true;
  }();
  const bool server = NetProtocol::wants_server();
  std::unique_ptr<eng::DisplayServer> window = open_window(server);
  eng::DisplayServerOverride display{window ? *window : eng::DisplayServer::get()};
  // Made before the tree: the scene's voices hold slots of it until they are gone.
  eng::AudioServer audio;
  korvane_app::Client client{eng::DisplayServer::get()};

  void start() {
    // Without a sound device the game runs silent; the server opens none.
    if (!server) audio.set_device(std::make_unique<eng::SdlAudioDevice>());
    eng::SceneTree& tree = client.tree();
    // Closing the window ends the run, unless the game takes the close request over.
    eng::DisplayServer::get().window_event.connect(&client.root(), [&tree](eng::WindowEvent e) {
      if (e == eng::WindowEvent::CloseRequest && tree.is_auto_accept_quit()) tree.quit(0);
    });
    bind_game_actions(eng::InputMap::get());
    register_scenes(eng::SceneRegistry::global());
    tree.get_root()->add_child(std::make_unique<Net>());  // before the main scene, kept across
    tree.set_current_scene(eng::SceneRegistry::global().instantiate("scenes/main"));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const korvane_app::Options options = korvane_app::parse_options(argc, argv);
  if (!options.valid) return 2;
#if defined(__EMSCRIPTEN__)
  // The page's event loop runs the frames after main returns: the program lives on the heap
  // as long as the page.
  auto* program = new ClientProgram(argc, argv);
  korvane_app::expose_to_page(program->client.tree());
  korvane_app::run_frames_in_page(program->client.tree());
  return 0;
#else
  ClientProgram program(argc, argv);
  return korvane_app::run_frames(program.client.tree(), options);
#endif
}
