// The generated models drawn for real (SDL's offscreen driver, Mesa's software GL) at the
// game's picture size, under a sun with shadows and the default environment: their metal and
// polymer parts must read as shapes, not as black cut-outs, whichever side the sun is on.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/gltf.h"
#include "engine/core/scene_tree.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "tools/assetgen/tests/test_support.h"

namespace {

using eng::Color;
using eng::Vector3;

constexpr int kWidth = 960, kHeight = 540;

// A colour no lit surface of the models takes: the mask pass paints the measured parts with it.
const Color kMaskColour(1.0f, 0.0f, 1.0f);

bool is_mask(const Color& c) { return c.r > 0.9f && c.g < 0.1f && c.b > 0.9f; }
float luma(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

void collect_meshes(eng::Node& node, std::vector<eng::MeshInstance3D*>& out) {
  if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(&node)) out.push_back(mi);
  for (eng::Node* c : node.get_children()) collect_meshes(*c, out);
}

struct View {
  const char* name;
  const char* model;
  std::set<std::string> measured;  // materials whose pixels are measured
  Vector3 camera, target;          // the camera in the model's frame
  float fov;
};

struct Sun {
  const char* name;
  Vector3 toward;  // the direction the light travels, in the camera's frame
  float floor;     // least mean luma (sRGB-encoded, 0..1) of the measured pixels
};

std::string describe(const testing::TestParamInfo<View>& info) { return info.param.name; }
void PrintTo(const View& view, std::ostream* os) { *os << view.name; }

class ModelPicture : public testing::TestWithParam<View> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    renderer_ = std::make_unique<eng::gl::GlRenderer>();
    ASSERT_TRUE(renderer_->is_ready());
    viewport_ = static_cast<eng::Viewport*>(tree_.get_root());
    viewport_->size = {kWidth, kHeight};
    viewport_->content_scale_size = {kWidth, kHeight};

    const View& view = GetParam();
    std::string error;
    std::unique_ptr<eng::Node3D> model =
        eng::load_gltf(assetgen::test::asset_path(view.model), &error);
    ASSERT_TRUE(model) << error;
    model_ = viewport_->add_child(std::move(model));
    camera_ = viewport_->add_child(std::make_unique<eng::Camera3D>("Camera"));
    camera_->fov = view.fov;
    camera_->look_at_from_position(view.camera, view.target);
    sun_ = viewport_->add_child(std::make_unique<eng::DirectionalLight3D>("Sun"));
    sun_->shadow_enabled = true;
    collect_meshes(*model_, meshes_);
    tree_.step(1.0 / 60.0);
  }

  // Points the sun along `toward`, given in the camera's frame.
  void aim_sun(const Vector3& toward) {
    const Vector3 world = camera_->get_global_transform().basis * glm::normalize(toward);
    sun_->look_at_from_position(Vector3(0), world,
                                std::abs(world.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0));
  }

  eng::Ref<eng::Image> render(const std::string& artifact) {
    for (eng::Node3D* n : {static_cast<eng::Node3D*>(camera_), static_cast<eng::Node3D*>(sun_)})
      n->reset_physics_interpolation();
    viewport_->render(*renderer_);
    eng::Ref<eng::Image> image = viewport_->screenshot();
    EXPECT_TRUE(image);
    if (image) image->save_png(eng::gl::artifact_path(artifact));
    return image;
  }

  // The same frame with the measured surfaces painted in the mask colour, unlit.
  eng::Ref<eng::Image> render_mask(const std::string& artifact) {
    auto mask = eng::make_ref<eng::StandardMaterial3D>();
    mask->shading_mode = eng::StandardMaterial3D::ShadingMode::Unshaded;
    mask->albedo_color = kMaskColour;
    for (eng::MeshInstance3D* mi : meshes_) {
      for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
        if (GetParam().measured.count(mi->get_mesh()->surface_get_material(s)->resource_name))
          mi->set_surface_override_material(s, mask);
      }
    }
    eng::Ref<eng::Image> image = render(artifact);
    for (eng::MeshInstance3D* mi : meshes_) {
      for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s)
        mi->set_surface_override_material(s, nullptr);
    }
    return image;
  }

  eng::gl::OffscreenContext context_{kWidth, kHeight};
  std::unique_ptr<eng::gl::GlRenderer> renderer_;
  eng::SceneTree tree_{std::make_unique<eng::Viewport>()};
  eng::Viewport* viewport_ = nullptr;
  eng::Node* model_ = nullptr;
  eng::Camera3D* camera_ = nullptr;
  eng::DirectionalLight3D* sun_ = nullptr;
  std::vector<eng::MeshInstance3D*> meshes_;
};

// Over the shoulder, from the side, and against the light. The last two leave the faces the
// camera sees mostly to the default environment's dim ambient light, where near-black parts
// sink to about 0.03 and parts of a readable albedo stay well above it.
const Sun kSuns[] = {
    {"behind", {0.3f, -0.6f, -0.75f}, 0.2f},
    {"side", {-0.75f, -0.65f, 0.1f}, 0.06f},
    {"against", {0.1f, -0.35f, 0.93f}, 0.06f},
};

TEST_P(ModelPicture, MeasuredPartsReadAboveTheFloorUnderEverySun) {
  const View& view = GetParam();
  for (const Sun& sun : kSuns) {
    SCOPED_TRACE(sun.name);
    aim_sun(sun.toward);
    const std::string stem = std::string("model_") + view.name + "_" + sun.name;
    const eng::Ref<eng::Image> lit = render(stem + ".png");
    const eng::Ref<eng::Image> mask = render_mask(stem + "_mask.png");
    ASSERT_TRUE(lit && mask);
    double sum = 0.0;
    int pixels = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (!is_mask(mask->get_pixel(x, y))) continue;
        sum += luma(lit->get_pixel(x, y));
        ++pixels;
      }
    }
    ASSERT_GT(pixels, kWidth * kHeight / 200) << "the measured parts are in view";
    const double mean = sum / pixels;
    EXPECT_GT(mean, sun.floor) << "mean luma of " << pixels << " pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(Models, ModelPicture,
                         testing::Values(
                             // The first-person rifle: the rig's frame is the camera's.
                             View{"first_person_rifle",
                                  "models/arms.glb",
                                  {"ak74m", "rifle_steel"},
                                  {0, 0, 0},
                                  {0, 0, -1},
                                  70.0f},
                             View{"rifle_display",
                                  "models/weapons/rifle_display.glb",
                                  {"ak74m", "rifle_steel"},
                                  {-1.4f, 0.25f, -0.35f},
                                  {0, 0.05f, -0.35f},
                                  50.0f},
                             View{"pistol_display",
                                  "models/weapons/pistol_display.glb",
                                  {"deagle", "deagle_steel"},
                                  {-0.5f, 0.08f, -0.09f},
                                  {0, 0, -0.09f},
                                  50.0f},
                             View{"shotgun_display",
                                  "models/weapons/shotgun_display.glb",
                                  {"shotgun", "shotgun_wood"},
                                  {-1.0f, 0.15f, -0.15f},
                                  {0, 0.03f, -0.15f},
                                  50.0f},
                             // The fighter's once near-black gear: gloves, boots, headphones.
                             View{"fighter",
                                  "models/fighter.glb",
                                  {"gloves", "boots", "Headphones"},
                                  {0.9f, 1.3f, 2.6f},
                                  {0, 0.9f, 0},
                                  45.0f},
                             View{"robot",
                                  "models/robot.glb",
                                  {"robot_joints"},
                                  {1.2f, 1.3f, 3.2f},
                                  {0, 0.95f, 0},
                                  45.0f}),
                         describe);

}  // namespace
