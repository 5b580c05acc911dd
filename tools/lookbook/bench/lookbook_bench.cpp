// The look book's game views drawn frame after frame at 960×540 on the machine's GL (Mesa's
// llvmpipe here): the real maps and models with their textures and lights, one shadowed sun.
// What the renderer costs the main thread is the figure that matters; the rasteriser's own
// threads make up the rest of the frame on a software GL.
//
// gather_ms: collecting the viewport's frame from the tree (Viewport::build_frame)
// plan_ms:   our CPU work before any GL call (culling, lights, shadow views, sorting)
// submit_ms: issuing the frame (our per-draw state setup and the driver's API work)
// cpu_ms:    the main thread's CPU time for gather + draw (includes the driver's front end)
// real time: the whole frame until the rasteriser is done (glFinish)
//
// With GALLIUM_NOOP=1 Mesa draws nothing: submit_ms is then our issuing cost alone.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <ctime>
#include <memory>
#include <string>

#include "engine/core/display_server.h"
#include "engine/sdl/sdl_display_server.h"
#include "tools/lookbook/look_views.h"

namespace {

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_ViewFrame(benchmark::State& state, const char* name) {
  eng::SdlWindowSettings settings;
  settings.size = lookbook::VIEW_SIZE;
  settings.vsync = false;
  settings.offscreen = true;
  std::string error;
  std::unique_ptr<eng::DisplayServer> display = eng::create_sdl_display_server(settings, &error);
  if (!display) {
    state.SkipWithError(error.c_str());
    return;
  }
  eng::DisplayServerOverride current(*display);
  eng::gl::GlRenderer renderer;
  lookbook::Stage stage;
  try {
    lookbook::find_view(name)->build(stage);
  } catch (const lookbook::LoadError& e) {
    state.SkipWithError(e.what.c_str());
    return;
  }
  stage.settle();
  stage.draw(renderer);  // uploads and shader builds out of the timing
  glFinish();

  eng::RenderFrame frame;
  double gather = 0.0, plan = 0.0, submit = 0.0, cpu = 0.0;
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    stage.draw(renderer);
    cpu += thread_cpu_seconds() - start;
    glFinish();
    plan += renderer.last_timings().plan;
    submit += renderer.last_timings().submit;

    state.PauseTiming();
    const double g = thread_cpu_seconds();
    stage.viewport().build_frame(frame);
    gather += thread_cpu_seconds() - g;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gather_ms"] = gather / n * 1e3;
  state.counters["plan_ms"] = plan / n * 1e3;
  state.counters["submit_ms"] = submit / n * 1e3;
  state.counters["cpu_ms"] = cpu / n * 1e3;
  const eng::RenderStats stats = renderer.get_stats();
  state.counters["draw_calls"] = static_cast<double>(stats.draw_calls);
  state.counters["objects"] = static_cast<double>(stats.objects);
  state.counters["primitives"] = static_cast<double>(stats.primitives);
}
BENCHMARK_CAPTURE(BM_ViewFrame, tarven_eye, "tarven_eye")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewFrame, warehouse_eye, "warehouse_eye")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewFrame, rifle_first_person, "rifle_first_person")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
