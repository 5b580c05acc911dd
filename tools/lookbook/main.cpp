// lookbook: renders the fixed set of views by which the look of the world is judged, offscreen
// (SDL's offscreen driver, Mesa's software GL) at 960×540, under one sun with shadows in the
// renderer's default environment (no WorldEnvironment: grey clear colour and ambient light),
// into PNG files.
//
//   cmake --build build --target lookbook assets
//   build/tools/lookbook/lookbook build/lookbook            # every view
//   build/tools/lookbook/lookbook build/lookbook tarven_eye # only the views named
//   build/tools/lookbook/lookbook --list                    # the views' names
//
// The views are in look_views.cpp. The assets are read from the asset root
// (KORVANE_ASSET_ROOT, else the build tree's). Each view prints the renderer's CPU time of its
// frame (planning + issuing; build/bench/lookbook_bench times frames properly). Exit status 1
// when an asset is missing or the GL context cannot be made, 2 on a bad command line.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/display_server.h"
#include "engine/gl/gl_renderer.h"
#include "engine/sdl/sdl_display_server.h"
#include "tools/lookbook/look_views.h"

int main(int argc, char** argv) {
  using lookbook::View;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--list") {
    for (const View& view : lookbook::views()) std::printf("%s\n", view.name);
    return 0;
  }
  if (args.empty() || args[0].starts_with("-")) {
    std::fprintf(stderr, "usage: lookbook OUT_DIR [VIEW...] | lookbook --list\n");
    return 2;
  }
  const std::filesystem::path out(args[0]);
  const std::vector<std::string_view> wanted(args.begin() + 1, args.end());
  for (std::string_view name : wanted)
    if (!lookbook::find_view(name)) {
      std::fprintf(stderr, "lookbook: no view named %.*s (see --list)\n",
                   static_cast<int>(name.size()), name.data());
      return 2;
    }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);

  eng::SdlWindowSettings settings;
  settings.title = "lookbook";
  settings.size = lookbook::VIEW_SIZE;
  settings.vsync = false;
#if !defined(__EMSCRIPTEN__)
  settings.offscreen = true;  // a page draws into its canvas: WebGL 2 has no other surface
#endif
  std::string error;
  std::unique_ptr<eng::DisplayServer> display = eng::create_sdl_display_server(settings, &error);
  if (!display) {
    std::fprintf(stderr, "lookbook: no GL context: %s\n", error.c_str());
    return 1;
  }
  eng::DisplayServerOverride current(*display);
  eng::gl::GlRenderer renderer;
  if (!renderer.is_ready()) {
    std::fprintf(stderr, "lookbook: the GL context lacks what the renderer needs\n");
    return 1;
  }
  // The look as a graphics card shows it: software GL has the anisotropic filter off by default.
  renderer.set_max_anisotropy(8.0f);

  for (const View& view : lookbook::views()) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), view.name) == wanted.end())
      continue;
    try {
      lookbook::Stage stage;
      view.build(stage);
      const std::string path = (out / (std::string(view.name) + ".png")).string();
      stage.shoot(renderer, path);
      const eng::gl::GlRenderer::Timings t = renderer.last_timings();
      std::printf("%-20s %s  (renderer CPU %.2f ms)\n", view.name, path.c_str(),
                  (t.plan + t.submit) * 1000.0);
    } catch (const lookbook::LoadError& e) {
      std::fprintf(stderr, "lookbook: %s: %s\n", view.name, e.what.c_str());
      return 1;
    }
  }
  return 0;
}
