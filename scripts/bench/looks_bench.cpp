// The looks' costs at the moments the game pays them: dressing the fighter and the
// first-person arms the first time (materials built, the arms split), dressing again with
// another outfit, and putting an already built skin on a gun (every weapon switch).

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/anim/gltf.h"
#include "engine/anim/scene_copy.h"
#include "engine/core/assets.h"
#include "scripts/fighter_outfits.h"
#include "scripts/weapon_skins.h"

namespace {

std::unique_ptr<eng::Node3D> model(const char* path) {
  return eng::load_gltf(eng::asset_path(path));
}

// The caches are static and outlive a benchmark, so each one that depends on their state clears
// them first.
void reset_caches() {
  FighterOutfits::reset_for_tests();
  WeaponSkins::reset_for_tests();
}

// Every iteration dresses a fresh copy with empty caches, and the source itself is never dressed.
// The outfit lookup falls inside the timed part.
void first_dressing(benchmark::State& state, const char* path) {
  const auto source = model(path);
  if (!source) {
    state.SkipWithError("model missing");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    reset_caches();
    std::unique_ptr<eng::Node> copy = eng::duplicate_subtree(*source);
    state.ResumeTiming();
    FighterOutfits::apply(copy.get(), FighterOutfits::get_outfit("field").get());
    benchmark::DoNotOptimize(copy.get());
    state.PauseTiming();
    // The copy is freed while the clock is stopped; left to the end of the scope, its destruction
    // would be timed.
    copy.reset();
    state.ResumeTiming();
  }
}

void BM_FirstDressingFighter(benchmark::State& state) {
  first_dressing(state, "models/fighter.glb");
}
BENCHMARK(BM_FirstDressingFighter)->Unit(benchmark::kMicrosecond);

void BM_FirstDressingArmsWithSplit(benchmark::State& state) {
  first_dressing(state, "models/arms.glb");
}
BENCHMARK(BM_FirstDressingArmsWithSplit)->Unit(benchmark::kMicrosecond);

void BM_RepeatedDressingFighter(benchmark::State& state) {
  reset_caches();
  const auto fighter = model("models/fighter.glb");
  // No reference is kept here, so both pointers rely on FighterOutfits holding the outfits
  // throughout the loop.
  const FighterOutfit* a = FighterOutfits::get_outfit("urban").get();
  const FighterOutfit* b = FighterOutfits::get_outfit("desert").get();
  // Both outfits are worn once beforehand, so what their first use builds is not timed. The
  // fighter ends in b and the loop starts with a, which makes every iteration a real change.
  FighterOutfits::apply(fighter.get(), a);
  FighterOutfits::apply(fighter.get(), b);
  bool flip = false;
  for (auto _ : state) {
    FighterOutfits::apply(fighter.get(), (flip = !flip) ? a : b);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RepeatedDressingFighter)->Unit(benchmark::kMicrosecond);

void BM_CachedSkinOnGun(benchmark::State& state) {
  reset_caches();
  const auto rifle = model("models/weapons/rifle_display.glb");
  const WeaponSkin* skin = WeaponSkins::get_skin("crimson_pulse").get();
  const std::vector<std::string> materials{"ak74m"};
  // The first application builds the skin; the loop then repeats it on the same gun.
  WeaponSkins::apply(rifle.get(), skin, materials);
  for (auto _ : state) {
    WeaponSkins::apply(rifle.get(), skin, materials);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CachedSkinOnGun)->Unit(benchmark::kMicrosecond);

}  // namespace
