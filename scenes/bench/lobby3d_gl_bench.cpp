// The lobby's frame as the player sees it in the home view of tarven at 1280×720, drawn by the
// real renderer on Mesa's software GL (llvmpipe): the arena, the dressed fighter holding the
// rifle in a skin with its key, rim and glow, the camera leaning toward the pointer. Each
// iteration steps the tree and draws the frame; the picture is read back so that the time
// includes the rasterising.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/viewport.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/fighter_outfits.h"
#include "scripts/lobby_fighter.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/weapon_skins.h"

namespace {

void BM_GlLobbyHomeFrame(benchmark::State& state) {
  eng::gl::OffscreenContext context(1280, 720);
  if (!context.ok()) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  eng::LogCapture quiet;
  eng::gl::GlRenderer renderer;
  register_scenes(eng::SceneRegistry::global());
  eng::SceneTree tree(std::make_unique<eng::Viewport>());
  auto* viewport = static_cast<eng::Viewport*>(tree.get_root());
  viewport->size = {1280, 720};
  eng::Node* main = viewport->add_child(eng::SceneRegistry::global().instantiate("scenes/main"));
  auto* fighter = main->get_node_as<LobbyFighter>("LobbyFighter");
  lobby_test::LobbyLoadout loadout;
  tree.step(1.0 / 60.0);
  fighter->setup(loadout.list());
  fighter->set_outfit(FighterOutfits::get_outfit("urban"));
  fighter->show_loadout(0, WeaponSkins::get_skin("crimson_pulse"));
  fighter->set_shown(true);
  eng::Input::get().parse_event(eng::InputEventMouseMotion({900.0f, 300.0f}, {0.0f, 0.0f}));
  for (int i = 0; i < 60; ++i) tree.step(1.0 / 60.0);
  viewport->render(renderer);  // uploads and shader builds out of the timing
  benchmark::DoNotOptimize(viewport->screenshot());
  double plan = 0.0, submit = 0.0;
  for (auto _ : state) {
    tree.step(1.0 / 60.0);
    viewport->render(renderer);
    benchmark::DoNotOptimize(viewport->screenshot());
    plan += renderer.last_timings().plan;
    submit += renderer.last_timings().submit;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plan_ms"] = plan / n * 1e3;
  state.counters["submit_ms"] = submit / n * 1e3;
  state.counters["draw_calls"] = static_cast<double>(renderer.get_stats().draw_calls);
}
BENCHMARK(BM_GlLobbyHomeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
