// scenes/lobby_fighter: the posed fighter of the lobby's home view. The root "LobbyFighter"
// carries "Turntable" (the model, models/fighter.glb, hangs below it), "Glow" (a soft disc
// under the feet that fades with the figure), "KeyLight" (a spot from the front, casting
// shadows) and two rim lights behind the figure, all lighting only the figure's display layer.
// The lights stay with the view while the figure turns.

#include <cmath>
#include <memory>

#include "engine/anim/scene_copy.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scenes/scenes.h"
#include "scripts/lobby_fighter.h"

namespace {

constexpr const char* FIGHTER_MODEL = "models/fighter.glb";
constexpr float GLOW_SIZE = 1.5f;  // metres across

// White, fully opaque at the centre and fading to nothing at the rim.
eng::Ref<eng::Texture2D> glow_texture() {
  static const eng::Ref<eng::Texture2D> texture = [] {
    constexpr int size = 64;
    auto image = eng::make_ref<eng::Image>(size, size, eng::Image::Format::LA8);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float u = (x + 0.5f) / size * 2.0f - 1.0f, v = (y + 0.5f) / size * 2.0f - 1.0f;
        const float r = std::min(std::sqrt(u * u + v * v), 1.0f);
        const float a = (1.0f - r) * (1.0f - r);
        image->set_pixel(x, y, eng::Color(1.0f, 1.0f, 1.0f, a));
      }
    return eng::Ref<eng::Texture2D>(eng::ImageTexture::create_from_image(image));
  }();
  return texture;
}

eng::SpotLight3D* add_spot(LobbyFighter& fighter, const char* name, eng::Vector3 at,
                           eng::Vector3 aim, eng::Color color, float energy, float angle) {
  auto* light = fighter.add_child(std::make_unique<eng::SpotLight3D>(name));
  light->set_transform(eng::Transform3D(eng::basis_looking_at(aim - at), at));
  light->light_color = color;
  light->light_energy = energy;
  light->spot_range = 6.0f;
  light->spot_angle = angle;
  light->light_cull_mask = eng::render_layer_bit(fighter.display_layer);
  return light;
}

std::unique_ptr<eng::Node> build_lobby_fighter(const eng::Ref<eng::PackedScene>& model) {
  auto fighter = std::make_unique<LobbyFighter>("LobbyFighter");
  fighter->model_scene = model;
  fighter->add_child(std::make_unique<eng::Node3D>("Turntable"));

  auto material = eng::make_ref<eng::StandardMaterial3D>();
  material->resource_name = "lobby_fighter_glow";
  material->shading_mode = eng::StandardMaterial3D::ShadingMode::Unshaded;
  material->transparency = eng::StandardMaterial3D::Transparency::Alpha;
  material->blend_mode = eng::StandardMaterial3D::BlendMode::Add;
  material->albedo_color = eng::Color(0.55f, 0.78f, 1.0f, 0.45f);
  material->albedo_texture = glow_texture();
  auto* glow = fighter->add_child(std::make_unique<eng::MeshInstance3D>("Glow"));
  glow->set_mesh(eng::make_mesh(eng::plane_arrays({GLOW_SIZE, GLOW_SIZE}), material));
  glow->set_position({0.0f, 0.012f, 0.0f});
  glow->cast_shadow = eng::ShadowCasting::Off;

  // The figure faces +z; the key light from the front and its left, the rims from behind.
  const eng::Vector3 chest{0.0f, 1.15f, 0.0f};
  auto* key = add_spot(*fighter, "KeyLight", {1.1f, 2.6f, 2.2f}, chest,
                       eng::Color(1.0f, 0.95f, 0.88f), 2.2f, 32.0f);
  key->shadow_enabled = true;
  auto* rim_left = add_spot(*fighter, "RimLightLeft", {1.3f, 2.1f, -1.6f}, chest,
                            eng::Color(0.62f, 0.8f, 1.0f), 5.0f, 30.0f);
  auto* rim_right = add_spot(*fighter, "RimLightRight", {-1.4f, 1.7f, -1.4f}, chest,
                             eng::Color(1.0f, 0.78f, 0.55f), 4.0f, 30.0f);
  fighter->rim_lights = {rim_left, rim_right};
  return fighter;
}

}  // namespace

void register_lobby_fighter_scene(eng::SceneRegistry& scenes) {
  eng::Ref<eng::PackedScene> model = scenes.get(FIGHTER_MODEL);
  if (!model) model = eng::register_model_scene(scenes, FIGHTER_MODEL);
  scenes.add("scenes/lobby_fighter", [model] { return build_lobby_fighter(model); });
}
