/*
 * Builds one node tree in code and hands it to the caller, with the 3D part and the interface
 * under the same root. The colours and the panel's rectangle stand as constants beside the
 * builder, so a test can compare what it sees with the very values the scene was made from. Nodes
 * are owned by their parents, while the environment, the material and the style box are shared
 * resources that the nodes refer to.
 */
#pragma once
// A small scene for the client's tests: a lit red box straight ahead of the camera on a dark
// background, and in the top left corner of the interface a green panel with a white label.

#include <memory>

#include "engine/core/node.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "engine/scene3d/world_environment.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"

namespace korvane_app::test {

inline const eng::Color kBackground{0.05f, 0.06f, 0.1f, 1.0f};
inline const eng::Color kPanel{0.1f, 0.75f, 0.3f, 1.0f};
inline const eng::Rect2 kPanelRect{eng::Vector2(24, 24), eng::Vector2(300, 140)};  // canvas units

// The caller owns the whole tree through the returned root. The raw pointers below stay valid
// because add_child takes the ownership and gives back the node it took.
inline std::unique_ptr<eng::Node> lit_box_and_panel() {
  auto scene = std::make_unique<eng::Node>("Main");

  auto environment = std::make_shared<eng::Environment>();
  environment->background_mode = eng::Environment::Background::Color;
  environment->background_color = kBackground;
  environment->ambient_light_source = eng::Environment::AmbientSource::Color;
  environment->ambient_light_color = eng::Color(0.2f, 0.2f, 0.2f, 1.0f);
  scene->add_child(std::make_unique<eng::WorldEnvironment>())->environment = environment;

  auto* camera = scene->add_child(std::make_unique<eng::Camera3D>("Camera"));
  camera->fov = 60.0f;
  // The box stays at the origin, 4 units away. A 60 degree view spans about 2 * 4 * tan(30°) = 4.6
  // units there, so the 1.2 box takes roughly a quarter of it.
  camera->set_position({0.0f, 0.0f, 4.0f});

  auto* sun = scene->add_child(std::make_unique<eng::DirectionalLight3D>("Sun"));
  sun->set_transform(eng::Transform3D().looking_at(eng::Vector3(-0.4f, -1.0f, -0.6f)));

  auto material = std::make_shared<eng::StandardMaterial3D>();
  material->albedo_color = eng::Color(0.9f, 0.15f, 0.1f, 1.0f);
  auto* box = scene->add_child(std::make_unique<eng::MeshInstance3D>("Box"));
  box->set_mesh(eng::make_mesh(eng::box_arrays({1.2f, 1.2f, 1.2f}), material));
  // Turned about two axes, so that several faces show, each at its own angle to the sun.
  box->set_rotation({0.4f, 0.6f, 0.0f});

  auto* hud = scene->add_child(std::make_unique<eng::CanvasLayer>("Hud"));
  auto* panel = hud->add_child(std::make_unique<eng::Panel>("Panel"));
  auto style = std::make_shared<eng::StyleBoxFlat>();
  style->bg_color = kPanel;
  panel->add_theme_stylebox_override("panel", style);
  panel->set_position(kPanelRect.position);
  panel->set_size(kPanelRect.size);
  auto* label = panel->add_child(std::make_unique<eng::Label>("Title", "ГОТОВО"));
  label->add_theme_font_size_override("font_size", 40);
  label->add_theme_color_override("font_color", eng::Color(1, 1, 1, 1));
  // The label fills the panel, which is what makes the centre alignments below centre the text in
  // the panel.
  label->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  label->set_horizontal_alignment(eng::HAlign::CENTER);
  label->set_vertical_alignment(eng::VAlign::CENTER);
  return scene;
}

}  // namespace korvane_app::test
