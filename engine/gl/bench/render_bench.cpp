// 2,000 mesh instances, a shadowed sun (four cascades), a shadowed omni and a shadowed spot
// light, drawn at 1280×720 on the machine's GL (Mesa's llvmpipe in CI).
//
// plan:   our CPU work before any GL call (culling, light assignment, shadow views, sorting)
// submit: issuing the frame (our per-draw state setup and the driver's API work)
// frame:  the whole frame until the GPU (here: the rasteriser threads) is done

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <memory>

#include "engine/gl/frame_plan.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/primitive_meshes.h"

namespace eng::gl {
namespace {

struct Scene {
  std::vector<Ref<Mesh>> meshes;
  std::vector<Ref<Material>> materials;
  RenderFrame frame;

  Scene() {
    frame.output_size = {1280, 720};
    frame.camera.transform =
        Transform3D().translated(Vector3(0, 12, 30)).looking_at(Vector3(0, 0, -10));
    frame.camera.fov = 70.0f;
    frame.camera.far = 300.0f;
    frame.settings.directional_shadow_size = 4096;
    frame.positional_shadow_atlas_size = 2048;
    for (int i = 0; i < 8; ++i) {
      auto m = std::make_shared<StandardMaterial3D>();
      m->albedo_color = Color(0.3f + 0.08f * i, 0.5f, 0.8f - 0.07f * i);
      m->roughness = 0.3f + 0.08f * i;
      materials.push_back(m);
    }
    meshes.push_back(make_mesh(box_arrays({1, 1, 1})));
    meshes.push_back(make_mesh(sphere_arrays(0.5f, 1.0f, 24, 12)));
    meshes.push_back(make_mesh(cylinder_arrays(0.4f, 0.4f, 1.0f, 16, 1)));
    meshes.push_back(make_mesh(box_arrays({2, 0.5f, 1})));
    Ref<Mesh> floor = make_mesh(plane_arrays({200, 200}), materials[0]);
    meshes.push_back(floor);

    auto add = [this](const Mesh* mesh, const Transform3D& t, const Material* material) {
      RenderInstance inst;
      inst.mesh = mesh;
      inst.transform = t;
      inst.world_aabb = t.xform(mesh->get_aabb());
      inst.id = frame.instances.size() + 1;
      if (material) {
        overrides.push_back({});
        overrides.back() = std::make_shared<std::vector<Ref<Material>>>(1);
        (*overrides.back())[0] = materials[(inst.id) % materials.size()];
        inst.surface_overrides = *overrides.back();
      }
      frame.instances.push_back(inst);
    };
    add(floor.get(), Transform3D(), nullptr);
    // A 50 × 40 grid, 2,000 objects, spread over 100 × 80 m in front of the camera.
    for (int z = 0; z < 40; ++z)
      for (int x = 0; x < 50; ++x) {
        if (frame.instances.size() > 2000) break;
        const Vector3 p(-50.0f + x * 2.0f, 0.5f, 10.0f - z * 2.0f);
        add(meshes[(x + z) % 4].get(), Transform3D().translated(p), materials[0].get());
      }
    frame.instances.erase(frame.instances.begin() + 1);  // keep exactly 2,000 with the floor

    RenderLight sun;
    sun.type = RenderLight::Type::Directional;
    sun.transform = Transform3D().looking_at(glm::normalize(Vector3(0.4f, -1.0f, -0.3f)));
    sun.shadow = true;
    sun.shadow_mode = RenderLight::ShadowMode::Parallel4Splits;
    sun.shadow_max_distance = 100.0f;
    frame.lights.push_back(sun);
    RenderLight omni;
    omni.type = RenderLight::Type::Omni;
    omni.transform = Transform3D().translated(Vector3(-6, 4, 0));
    omni.range = 12.0f;
    omni.energy = 3.0f;
    omni.shadow = true;
    frame.lights.push_back(omni);
    RenderLight spot;
    spot.type = RenderLight::Type::Spot;
    spot.transform = Transform3D().translated(Vector3(8, 8, 4)).looking_at(Vector3(8, 0, 0));
    spot.range = 20.0f;
    spot.spot_angle = 35.0f;
    spot.energy = 4.0f;
    spot.shadow = true;
    frame.lights.push_back(spot);
  }

  std::vector<std::shared_ptr<std::vector<Ref<Material>>>> overrides;
};

void BM_PlanFrame(benchmark::State& state) {
  Scene scene;
  FramePlan plan;
  for (auto _ : state) {
    plan_frame(scene.frame, plan);
    benchmark::DoNotOptimize(plan.opaque.data());
  }
  state.counters["objects"] = static_cast<double>(plan.objects.size());
  state.counters["shadow_views"] = static_cast<double>(plan.shadow_views.size());
  state.counters["casters"] = static_cast<double>(plan.casters.size());
}
BENCHMARK(BM_PlanFrame)->Unit(benchmark::kMillisecond);

void BM_RenderFrame(benchmark::State& state) {
  OffscreenContext context(1280, 720);
  if (!context.ok()) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  Scene scene;
  GlRenderer renderer;
  renderer.render_frame(scene.frame);  // uploads and shader builds out of the timing
  glFinish();
  double plan = 0.0, submit = 0.0;
  for (auto _ : state) {
    renderer.render_frame(scene.frame);
    glFinish();
    plan += renderer.last_timings().plan;
    submit += renderer.last_timings().submit;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plan_ms"] = plan / n * 1e3;
  state.counters["submit_ms"] = submit / n * 1e3;
  const RenderStats stats = renderer.get_stats();
  state.counters["draw_calls"] = static_cast<double>(stats.draw_calls);
  state.counters["objects"] = static_cast<double>(stats.objects);
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace eng::gl
