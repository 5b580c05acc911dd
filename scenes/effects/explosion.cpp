// scenes/effects/explosion: a grenade blast's look. The root "Explosion" carries the six
// generated sprites (fire, smoke, spark, glow, scorch, embers) and the shock-wave and ground-ring
// shaders; its numbers are the effect's own defaults.

#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/scene3d/shader_loader.h"
#include "scenes/effects/effect_textures.h"
#include "scenes/scenes.h"
#include "scripts/explosion.h"

namespace {

std::unique_ptr<eng::Node> build_explosion() {
  auto explosion = std::make_unique<Explosion>("Explosion");
  explosion->fire_texture = effect_texture("textures/explosion_fire.png");
  explosion->smoke_texture = effect_texture("textures/explosion_smoke.png");
  explosion->spark_texture = effect_texture("textures/explosion_spark.png");
  explosion->glow_texture = effect_texture("textures/explosion_glow.png");
  explosion->scorch_texture = effect_texture("textures/explosion_scorch.png");
  explosion->embers_texture = effect_texture("textures/explosion_embers.png");
  explosion->wave_shader = eng::load_shader("shaders/explosion_wave.shader");
  explosion->ring_shader = eng::load_shader("shaders/explosion_ring.shader");
  return explosion;
}

}  // namespace

void register_explosion_scene(eng::SceneRegistry& scenes) {
  scenes.add("scenes/effects/explosion", build_explosion);
}
