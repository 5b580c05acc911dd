// The asset generator runs in every build that touches its sources, and all of it should take
// under 2 s: each model family built and written to glb bytes, and the whole run into a
// scratch asset root, so that the models' share of the run can be read off.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/anim/gltf.h"
#include "tools/assetgen/arms_rig.h"
#include "tools/assetgen/asset_output.h"
#include "tools/assetgen/generate.h"
#include "tools/assetgen/humanoid.h"
#include "tools/assetgen/robot.h"
#include "tools/assetgen/scene_export.h"
#include "tools/assetgen/weapons.h"

namespace {

template <class Model>
size_t glb_bytes(const Model& model) {
  std::string error;
  return eng::save_glb_to_memory(*assetgen::to_scene(model), &error).size();
}

// What one model costs to draw and to ship: its vertices, triangles and file size.
void count(benchmark::State& state, const assetgen::SkinnedModel& model) {
  double vertices = 0, triangles = 0;
  for (const assetgen::NamedMesh& m : model.meshes) {
    for (int s = 0; s < m.mesh->get_surface_count(); ++s) {
      vertices += static_cast<double>(m.mesh->surface_get_arrays(s).positions.size());
      triangles += static_cast<double>(m.mesh->surface_get_arrays(s).indices.size() / 3);
    }
  }
  state.counters["vertices"] = vertices;
  state.counters["triangles"] = triangles;
  state.counters["glb_bytes"] = static_cast<double>(glb_bytes(model));
}

template <assetgen::SkinnedModel (*Build)()>
void BM_SkinnedModel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(glb_bytes(Build()));
  count(state, Build());
}
BENCHMARK(BM_SkinnedModel<assetgen::build_humanoid>)
    ->Name("BM_Fighter")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinnedModel<assetgen::build_arms_rig>)
    ->Name("BM_ArmsRig")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinnedModel<assetgen::build_robot>)->Name("BM_Robot")->Unit(benchmark::kMillisecond);

// The first-person guns and the four display models, as the generator writes them.
void BM_Guns(benchmark::State& state) {
  for (auto _ : state) {
    const assetgen::ModelNode rifle = assetgen::build_rifle(), pistol = assetgen::build_pistol(),
                              shotgun = assetgen::build_shotgun();
    size_t bytes = glb_bytes(pistol) + glb_bytes(shotgun);
    bytes += glb_bytes(assetgen::display_model(rifle, assetgen::kRifleFit));
    bytes += glb_bytes(assetgen::display_model(rifle, assetgen::kRifleFit, true));
    bytes += glb_bytes(assetgen::display_model(pistol, assetgen::kPistolFit));
    bytes += glb_bytes(assetgen::display_model(shotgun, assetgen::kShotgunFit));
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_Guns)->Unit(benchmark::kMillisecond);

// Everything the build generates, written to a scratch directory.
void BM_GenerateAll(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("assetgen-bench-" + std::to_string(::getpid()));
  for (auto _ : state) {
    assetgen::AssetOutput out(dir);
    assetgen::generate_all(out);
    if (!out.ok()) state.SkipWithError("the generator failed");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GenerateAll)->Unit(benchmark::kMillisecond);

}  // namespace
