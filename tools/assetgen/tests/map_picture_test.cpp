// The maps drawn for real (Mesa's software GL through SDL's offscreen driver), as an arena
// shows them: the model scaled by 11, a sun with shadows, the default environment, the hall lights
// at the warehouse's markers. Pictures are measured, and left in the test artifacts to be looked
// at.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/anim/gltf.h"
#include "engine/core/scene_tree.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "tools/assetgen/map_geometry.h"
#include "tools/assetgen/map_textures.h"
#include "tools/assetgen/maps.h"
#include "tools/assetgen/tests/test_support.h"

namespace {

using eng::Color;
using eng::Node3D;
using eng::Transform3D;
using eng::Vector3;

constexpr int kWidth = 960, kHeight = 540;

float luminance(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Mean and spread of the luminance over a share of the picture (fractions of its size).
struct Measure {
  float mean = 0.0f, deviation = 0.0f, dark_share = 0.0f;
};
Measure measure(const eng::Image& image, float x0 = 0, float y0 = 0, float x1 = 1, float y1 = 1) {
  double sum = 0.0, squares = 0.0;
  int dark = 0, n = 0;
  for (int y = static_cast<int>(y0 * image.get_height()); y < y1 * image.get_height(); ++y) {
    for (int x = static_cast<int>(x0 * image.get_width()); x < x1 * image.get_width(); ++x) {
      const float l = luminance(image.get_pixel(x, y));
      sum += l;
      squares += l * l;
      dark += l < 0.05f;
      ++n;
    }
  }
  Measure m;
  m.mean = static_cast<float>(sum / n);
  m.deviation = static_cast<float>(std::sqrt(std::max(0.0, squares / n - m.mean * m.mean)));
  m.dark_share = static_cast<float>(dark) / n;
  return m;
}

class MapPicture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    renderer_ = std::make_unique<eng::gl::GlRenderer>();
    ASSERT_TRUE(renderer_->is_ready());
    // Still pictures: everything is drawn where it is placed.
    tree_.set_physics_interpolation_enabled(false);
    viewport_ = static_cast<eng::Viewport*>(tree_.get_root());
    viewport_->size = {kWidth, kHeight};

    // The default environment: a grey background that is also the ambient light.
    auto* sun = viewport_->add_child(std::make_unique<eng::DirectionalLight3D>("Sun"));
    // High in the south-west, so that it shines in through the warehouse's south windows.
    sun->set_transform(Transform3D().looking_at(glm::normalize(Vector3(0.35f, -0.8f, 0.5f))));
    sun->shadow_enabled = true;
    camera_ = viewport_->add_child(std::make_unique<eng::Camera3D>("Eye"));
    camera_->fov = 70.0f;
    camera_->make_current();
  }

  // Loads a map as the arena's loader does (scaled by 11) and, under a roof, its hall lights.
  Node3D* load(assetgen::Arena arena, bool hall_lights = true) {
    std::string error;
    std::unique_ptr<Node3D> map = eng::load_gltf(
        assetgen::test::asset_path(std::string("maps/") + assetgen::arena_name(arena) + ".glb"),
        &error);
    EXPECT_TRUE(map) << error;
    if (!map) return nullptr;
    map->set_transform(
        Transform3D(eng::basis_from_scale(Vector3(assetgen::kMapScale)), Vector3(0)));
    Node3D* placed = viewport_->add_child(std::move(map));
    if (const eng::Node* lights = placed->get_node("HallLights"); lights && hall_lights) {
      for (const eng::Node* marker : lights->get_children()) {
        auto* light = viewport_->add_child(std::make_unique<eng::OmniLight3D>());
        light->set_transform(
            Transform3D(static_cast<const Node3D*>(marker)->get_global_transform().origin));
        const assetgen::HallLight& h = assetgen::kHallLight;
        light->light_color = Color(h.colour[0], h.colour[1], h.colour[2]);
        light->light_energy = h.energy;
        light->omni_range = h.range;
        light->omni_attenuation = h.attenuation;
      }
    }
    return placed;
  }
  // Looks from a marker of the map at eye height along its heading.
  void eye_at(const Node3D& map, const char* marker_path) {
    const Node3D* marker = map.get_node_as<Node3D>(marker_path);
    ASSERT_TRUE(marker) << marker_path;
    const Transform3D t = marker->get_global_transform();
    const Vector3 forward = -glm::normalize(t.basis[2]);
    const Vector3 eye = t.origin + Vector3(0, 1.6f, 0);
    camera_->set_transform(Transform3D(eye).looking_at(eye + forward + Vector3(0, -0.12f, 0)));
  }
  void from_above(const Vector3& target, float height) {
    camera_->set_transform(
        Transform3D(target + Vector3(0.0f, height, height * 0.55f)).looking_at(target));
  }
  eng::Ref<eng::Image> picture(const std::string& artifact) {
    viewport_->render(*renderer_);
    eng::Ref<eng::Image> image = viewport_->screenshot();
    EXPECT_TRUE(image);
    if (image) image->save_png(eng::gl::artifact_path(artifact));
    return image;
  }

  eng::gl::OffscreenContext context_{kWidth, kHeight};
  std::unique_ptr<eng::gl::GlRenderer> renderer_;
  eng::SceneTree tree_{std::make_unique<eng::Viewport>()};
  eng::Viewport* viewport_ = nullptr;
  eng::Camera3D* camera_ = nullptr;
};

TEST_F(MapPicture, TheWarehouseHallIsLitUnderItsRoof) {
  Node3D* map = load(assetgen::Arena::Warehouse);
  ASSERT_TRUE(map);
  ASSERT_EQ(assetgen::arena_hall_lights(assetgen::Arena::Warehouse).size(), 6u);
  eye_at(*map, "Markers/PlayerStart");
  const eng::Ref<eng::Image> lit = picture("map_warehouse_eye.png");
  // The same view with the lights gone: the ambient light alone, as before the lamps.
  for (eng::OmniLight3D* light : viewport_->find_children_of_type<eng::OmniLight3D>())
    light->light_energy = 0.0f;
  const eng::Ref<eng::Image> unlit = picture("map_warehouse_eye_unlit.png");
  ASSERT_TRUE(lit && unlit);

  const Measure hall = measure(*lit), dark_hall = measure(*unlit);
  const Measure floor = measure(*lit, 0.1f, 0.75f, 0.9f, 1.0f);
  EXPECT_GT(hall.mean, 0.25f) << "the hall reads lit";
  EXPECT_LT(hall.dark_share, 0.1f) << "little of it near black";
  EXPECT_GT(floor.mean, 0.25f) << "the floor in front of the player";
  EXPECT_LT(floor.mean, 0.8f) << "without washing out";
  EXPECT_GT(hall.mean, 1.6f * dark_hall.mean) << "and it is the hall lights that light it";
}

TEST_F(MapPicture, NormalMapsLeanTheWayTheReliefDoes) {
  // A slab whose top carries one wave of relief along u (or v) over its 6 m, textured in
  // metres like a map and lit low from one side, then the other: the slope that faces the
  // light is the brighter one. A flipped channel anywhere from the generator's normal map to
  // the renderer's tangent frame turns this round.
  auto* sun = viewport_->get_node_as<eng::DirectionalLight3D>("Sun");
  ASSERT_TRUE(sun);
  sun->shadow_enabled = false;
  const int n = 64;
  const float tile = 6.0f;
  for (const bool along_u : {true, false}) {
    SCOPED_TRACE(along_u ? "along u" : "along v");
    std::vector<float> heights(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        heights[y * n + x] = 0.3f * std::sin(2.0f * 3.14159265f * (along_u ? x : y) / n);
    auto material = eng::make_ref<eng::StandardMaterial3D>();
    material->albedo_color = Color(0.6f, 0.6f, 0.6f);
    material->normal_enabled = true;
    material->normal_texture =
        eng::ImageTexture::create_from_image(assetgen::normal_map(heights, n, tile));
    eng::SurfaceArrays top = assetgen::box_solid({-3, -0.1f, -3}, {3, 0, 3}).build("Slab").arrays;
    for (eng::Vector2& uv : top.uvs) uv /= tile;
    top.tangents = eng::generate_tangents(top);
    auto* slab = viewport_->add_child(std::make_unique<eng::MeshInstance3D>("Slab"));
    slab->set_mesh(eng::make_mesh(top, material));
    // On a +y face u runs along +x and v along +z: the relief rises at 0 and falls at 3 m.
    const Vector3 axis = along_u ? Vector3(1, 0, 0) : Vector3(0, 0, 1);
    camera_->set_transform(Transform3D(Vector3(0, 9, 0)).looking_at(Vector3(0, 0, 0), -axis));
    float rising[2], falling[2];
    for (int side = 0; side < 2; ++side) {
      const Vector3 from = side == 0 ? -axis : axis;  // where the light comes from
      sun->set_transform(Transform3D().looking_at(glm::normalize(-from + Vector3(0, -0.5f, 0))));
      const eng::Ref<eng::Image> image =
          picture(std::string("map_normal_") + (along_u ? "u" : "v") + (side ? "_plus" : "_minus") +
                  ".png");
      ASSERT_TRUE(image);
      auto at = [&](const Vector3& p) {
        const eng::Vector2 c = camera_->unproject_position(p);
        return measure(*image, (c.x - 6) / kWidth, (c.y - 6) / kHeight, (c.x + 6) / kWidth,
                       (c.y + 6) / kHeight)
            .mean;
      };
      rising[side] = at(axis * 0.0f + Vector3(0, 0, 0) + glm::cross(axis, Vector3(0, 1, 0)) * 1.0f);
      falling[side] = at(axis * 2.9f + glm::cross(axis, Vector3(0, 1, 0)) * 1.0f);
    }
    // Rising ground leans back toward -axis: lit from there it is the brighter slope.
    EXPECT_GT(rising[0], falling[0] * 1.2f);
    EXPECT_GT(falling[1], rising[1] * 1.2f);
    slab->queue_free();
    tree_.step(1.0 / 60.0);
  }
}

struct View {
  const char* name;
  assetgen::Arena arena;
  bool from_above;
};

class MapView : public MapPicture, public testing::WithParamInterface<View> {};

TEST_P(MapView, ShowsLitTexturedSurfaces) {
  const View& v = GetParam();
  Node3D* map = load(v.arena);
  ASSERT_TRUE(map);
  if (v.from_above)
    from_above({0, 0, 0}, 46.0f);
  else
    eye_at(*map, "Markers/PlayerStart");
  const eng::Ref<eng::Image> image = picture(std::string("map_") + v.name + ".png");
  ASSERT_TRUE(image);
  // The middle of the view, mostly ground and walls: lit, and not one flat tone.
  const Measure middle = measure(*image, 0.3f, 0.55f, 0.7f, 0.95f);
  EXPECT_GT(middle.mean, 0.15f);
  EXPECT_GT(middle.deviation, 0.03f) << "texture detail";
}

INSTANTIATE_TEST_SUITE_P(Maps, MapView,
                         testing::Values(View{"tarven_eye", assetgen::Arena::Tarven, false},
                                         View{"tarven_above", assetgen::Arena::Tarven, true},
                                         View{"warehouse_above", assetgen::Arena::Warehouse, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
