// scenes/effects/impact_sparks: the burst of a bullet or a bolt striking a surface: a dozen hot
// streaks thrown out along the root's +Y within a 50° cone, falling and cooling from white to
// orange in a third of a second, drawn additively on the spark sprite.

#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/scene3d/curve.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/primitive_meshes.h"
#include "scenes/effects/effect_textures.h"
#include "scenes/scenes.h"
#include "scripts/impact_sparks.h"

namespace {

// Built at the first call and then shared by all bursts, as is the material from burst(), so
// changing either through one burst would change the others too.
eng::Ref<eng::Mesh> streak() {
  static const eng::Ref<eng::Mesh> mesh = [] {
    auto m = eng::make_ref<eng::StandardMaterial3D>();
    m->transparency = eng::StandardMaterialSettings::Transparency::Alpha;
    m->blend_mode = eng::StandardMaterialSettings::BlendMode::Add;
    m->shading_mode = eng::StandardMaterialSettings::ShadingMode::Unshaded;
    m->cull_mode = eng::StandardMaterialSettings::CullMode::Disabled;
    // The particles' ramp colours arrive as vertex colours and would not show without this. The
    // albedo then multiplies them beyond 1: the ramp's first colour (1, 0.95, 0.8) becomes (4,
    // 2.85, 1.44) before the texture.
    m->vertex_color_use_as_albedo = true;
    m->albedo_color = eng::Color(4.0f, 3.0f, 1.8f);
    m->albedo_texture = effect_texture("textures/explosion_spark.png");
    m->receive_shadows = false;
    // The long side, 0.09, is the quad's Y, which the node's ZBillboardYToVelocity alignment turns
    // along the flight, so a spark is drawn as a streak of its path.
    return eng::make_mesh(eng::quad_arrays({0.012f, 0.09f}), m);
  }();
  return mesh;
}

eng::Ref<eng::ParticleProcessMaterial> burst() {
  static const eng::Ref<eng::ParticleProcessMaterial> made = [] {
    auto m = eng::make_ref<eng::ParticleProcessMaterial>();
    m->emission_shape = eng::ParticleProcessMaterial::EmissionShape::Sphere;
    m->emission_sphere_radius = 0.01f;
    m->direction = eng::VECTOR3_UP;
    m->spread = 50.0f;
    m->initial_velocity_min = 2.5f;
    m->initial_velocity_max = 6.0f;
    m->gravity = {0.0f, -9.8f, 0.0f};
    m->damping_min = 2.0f;
    m->damping_max = 4.0f;
    m->scale_min = 0.7f;
    m->scale_max = 1.2f;
    m->scale_curve = eng::make_ref<eng::Curve>();
    m->scale_curve->add_point(0.0f, 1.0f);
    // The curve multiplies the random scale, so a spark of scale 1.2 shrinks to 0.36 by its end.
    m->scale_curve->add_point(1.0f, 0.3f);
    m->color_ramp = eng::make_ref<eng::Gradient>();
    m->color_ramp->add_point(0.0f, {1.0f, 0.95f, 0.8f, 1.0f});
    m->color_ramp->add_point(0.4f, {1.0f, 0.6f, 0.2f, 1.0f});
    // Alpha reaches 0 here, so a spark fades out instead of vanishing while still lit.
    m->color_ramp->add_point(1.0f, {0.4f, 0.08f, 0.0f, 0.0f});
    m->lifetime_randomness = 0.4f;
    return m;
  }();
  return made;
}

std::unique_ptr<eng::Node> build_impact_sparks() {
  auto sparks = std::make_unique<ImpactSparks>("ImpactSparks");
  sparks->amount = 12;
  sparks->lifetime = 0.35;
  sparks->one_shot = true;
  // Together with one_shot this throws all twelve sparks at once instead of spreading them over
  // the lifetime.
  sparks->explosiveness = 1.0f;
  sparks->randomness = 0.2f;
  sparks->fixed_fps = 60;
  sparks->cast_shadow = eng::ShadowCasting::Off;
  sparks->visibility_aabb = eng::AABB(eng::Vector3(-1.5f), eng::Vector3(3.0f));
  sparks->transform_align = eng::Particles3D::TransformAlign::ZBillboardYToVelocity;
  sparks->process_material = burst();
  sparks->draw_pass_1 = streak();
  return sparks;
}

}  // namespace

void register_impact_sparks_scene(eng::SceneRegistry& scenes) {
  scenes.add("scenes/effects/impact_sparks", build_impact_sparks);
}
