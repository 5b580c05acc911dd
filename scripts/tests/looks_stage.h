#pragma once
// A small lit stage for pictures of the looks: a viewport with a camera, the tarven arena's sun
// and sky (or a dark night), and a floor, drawn by the real renderer into an offscreen context at
// 960×540.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/environment.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"

namespace looks_test {

constexpr int kShotWidth = 960, kShotHeight = 540;

class LookStage {
 public:
  enum class Light { DAY, NIGHT };

  explicit LookStage(Light light = Light::DAY) : tree_(std::make_unique<eng::Viewport>()) {
    viewport_ = static_cast<eng::Viewport*>(tree_.get_root());
    viewport_->size = {kShotWidth, kShotHeight};
    auto environment = eng::make_ref<eng::Environment>();
    auto sky = eng::make_ref<eng::Sky>();
    environment->sky = sky;
    environment->background_mode = eng::Environment::Background::Sky;
    environment->tonemap_mode = eng::Environment::Tonemapper::Filmic;
    auto* sun = viewport_->add_child(std::make_unique<eng::DirectionalLight3D>("Sun"));
    sun->shadow_enabled = true;
    sun->set_transform(
        eng::Transform3D().looking_at(glm::normalize(eng::Vector3(-0.6f, -0.55f, -0.5f))));
    if (light == Light::DAY) {
      // The tarven arena's own afternoon: its environment and its sun's colour, strength and
      // height, taken from its scene.
      eng::SceneRegistry& scenes = eng::SceneRegistry::global();
      if (!scenes.has("scenes/arenas/tarven")) register_scenes(scenes);
      std::unique_ptr<eng::Node> scene = scenes.instantiate("scenes/arenas/tarven");
      auto* arena = dynamic_cast<Arena*>(scene.get());
      auto* arena_sun = arena ? arena->get_node_as<eng::DirectionalLight3D>("Sun") : nullptr;
      if (arena && arena->environment && arena_sun) {
        environment = arena->environment;
        sun->light_color = arena_sun->light_color;
        sun->light_energy = arena_sun->light_energy;
        // Its height in the sky; turned to shine over the camera's shoulder onto the models.
        const eng::Vector3 down = -arena_sun->get_basis()[2];
        const float horizontal = std::sqrt(down.x * down.x + down.z * down.z);
        sun->set_basis(eng::basis_looking_at(
            glm::normalize(eng::Vector3(-0.77f * horizontal, down.y, -0.64f * horizontal))));
      } else {
        ADD_FAILURE() << "scenes/arenas/tarven has no environment or sun";
      }
    } else {
      sky->sky_top_color = {0.01f, 0.012f, 0.02f};
      sky->sky_horizon_color = {0.02f, 0.022f, 0.03f};
      sky->ground_horizon_color = {0.015f, 0.015f, 0.02f};
      sky->ground_bottom_color = {0.01f, 0.01f, 0.01f};
      environment->ambient_light_source = eng::Environment::AmbientSource::Color;
      environment->ambient_light_color = {0.03f, 0.035f, 0.05f};
      environment->glow_enabled = true;
      sun->light_color = {0.5f, 0.55f, 0.7f};
      sun->light_energy = 0.05f;
    }
    viewport_->add_child(std::make_unique<eng::WorldEnvironment>())->environment = environment;
    environment_ = environment;

    auto floor = eng::make_ref<eng::StandardMaterial3D>();
    floor->albedo_color = {0.42f, 0.39f, 0.35f};
    floor->roughness = 0.9f;
    auto* ground = viewport_->add_child(std::make_unique<eng::MeshInstance3D>("Floor"));
    ground->set_mesh(eng::make_mesh(eng::box_arrays({20.0f, 0.2f, 20.0f}), floor));
    ground->set_position({0.0f, -0.1f, 0.0f});
    floor_ = ground;

    camera_ = viewport_->add_child(std::make_unique<eng::Camera3D>("Camera"));
    camera_->fov = 40.0f;
    camera_->make_current();
  }

  eng::Viewport& viewport() { return *viewport_; }
  eng::Camera3D& camera() { return *camera_; }
  eng::Environment& environment() { return *environment_; }
  eng::MeshInstance3D& floor() { return *floor_; }
  bool ready() const { return context_.ok() && renderer_ && renderer_->is_ready(); }

  template <class T>
  T* add(std::unique_ptr<T> node) {
    return viewport_->add_child(std::move(node));
  }
  void look_from(const eng::Vector3& eye, const eng::Vector3& target) {
    camera_->set_transform(eng::Transform3D().translated(eye).looking_at(target));
  }

  // Runs one frame (skeletons pose) and draws it; the picture goes to the test artifacts.
  eng::Ref<eng::Image> shoot(const std::string& file, double time_step = 1.0 / 60.0) {
    // The stage is placed by hand: nothing should be drawn between two physics states.
    for (eng::Node3D* node : viewport_->find_children_of_type<eng::Node3D>())
      node->reset_physics_interpolation();
    tree_.step(time_step);
    viewport_->render(*renderer_);
    eng::Ref<eng::Image> image = viewport_->screenshot();
    EXPECT_TRUE(image) << file;
    if (image) image->save_png(eng::gl::artifact_path(file));
    return image;
  }

  // The pixel of a world point (top row first).
  eng::Vector2i pixel_of(const eng::Vector3& world) const {
    const eng::Vector2 p = camera_->unproject_position(world);
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
  }

 private:
  eng::gl::OffscreenContext context_{kShotWidth, kShotHeight};
  std::unique_ptr<eng::gl::GlRenderer> renderer_ =
      context_.ok() ? std::make_unique<eng::gl::GlRenderer>() : nullptr;
  eng::SceneTree tree_;
  eng::Viewport* viewport_ = nullptr;
  eng::Camera3D* camera_ = nullptr;
  eng::MeshInstance3D* floor_ = nullptr;
  eng::Ref<eng::Environment> environment_;
};

// Mean colour of a rectangle of the picture.
inline eng::Color mean_color(const eng::Image& image, int x0, int y0, int x1, int y1) {
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, image.get_height()); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, image.get_width()); ++x) {
      const eng::Color c = image.get_pixel(x, y);
      r += c.r;
      g += c.g;
      b += c.b;
      ++n;
    }
  if (n == 0) return {};
  return {static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n)};
}

inline float color_distance(const eng::Color& a, const eng::Color& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

}  // namespace looks_test
