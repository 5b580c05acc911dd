// Pictures of both arenas in the real main scene, drawn by the real renderer (SDL's offscreen
// driver, Mesa's software GL) at 960×540: from each lobby view and from the player start at
// eye height. The pictures are test artifacts, looked at by hand; the tests assert what must
// hold in them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"

namespace {

using eng::Color;
using eng::Vector3;

constexpr eng::Vector2i SHOT{960, 540};

struct Band {
  Color mean;
  float spread = 0.0f;  // mean distance of a pixel's luminance from the band's
};

Band band(const eng::Image& image, int y0, int y1) {
  double r = 0, g = 0, b = 0;
  std::vector<float> luminance;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < image.get_width(); ++x) {
      const Color c = image.get_pixel(x, y);
      r += c.r;
      g += c.g;
      b += c.b;
      luminance.push_back(0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b);
    }
  const double n = static_cast<double>(luminance.size());
  Band out{{static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n)}, 0};
  const float mean = 0.2126f * out.mean.r + 0.7152f * out.mean.g + 0.0722f * out.mean.b;
  for (float l : luminance) out.spread += std::abs(l - mean);
  out.spread /= static_cast<float>(n);
  return out;
}

class ArenaPictures : public testing::Test {
 protected:
  static void SetUpTestSuite() { register_scenes(eng::SceneRegistry::global()); }

  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    ASSERT_TRUE(renderer_ && renderer_->is_ready());
    viewport_ = static_cast<eng::Viewport*>(tree_.get_root());
    viewport_->size = SHOT;
    main_ = viewport_->add_child(eng::SceneRegistry::global().instantiate("scenes/main"));
    ASSERT_NE(main_, nullptr);
    camera_ = main_->add_child(std::make_unique<eng::Camera3D>("PictureCamera"));
    camera_->make_current();
  }

  // Shown and lit as the game's arena activation makes it.
  Arena* activate(const char* name) {
    Arena* active = main_->get_node_as<Arena>(std::string("Arenas/") + name);
    for (eng::Node* child : main_->get_node("Arenas")->get_children())
      static_cast<Arena*>(child)->set_active(child == active);
    main_->get_node_as<eng::Node3D>("Sun")->set_visible(active->get_sun() == nullptr);
    main_->get_node_as<eng::WorldEnvironment>("WorldEnvironment")->environment =
        active->environment;
    active->set_object_shadows(/*enabled=*/true);
    return active;
  }

  eng::Ref<eng::Image> shoot(const eng::Transform3D& pose, float fov, const std::string& file) {
    camera_->set_global_transform(pose);
    camera_->fov = fov;
    for (eng::Node3D* node : main_->find_children_of_type<eng::Node3D>())
      node->reset_physics_interpolation();
    tree_.step(1.0 / 60.0);
    viewport_->render(*renderer_);
    eng::Ref<eng::Image> image = viewport_->screenshot();
    EXPECT_TRUE(image) << file;
    if (image) image->save_png(eng::gl::artifact_path(file));
    return image;
  }

  eng::gl::OffscreenContext context_{SHOT.x, SHOT.y};
  std::unique_ptr<eng::gl::GlRenderer> renderer_ =
      context_.ok() ? std::make_unique<eng::gl::GlRenderer>() : nullptr;
  eng::SceneTree tree_{std::make_unique<eng::Viewport>()};
  eng::Viewport* viewport_ = nullptr;
  eng::Node* main_ = nullptr;
  eng::Camera3D* camera_ = nullptr;
};

TEST_F(ArenaPictures, EachArenaFromItsLobbyViewsAndThePlayerStart) {
  struct Case {
    const char* arena;
    const char* id;
    bool open_sky;  // the sky above the player start's view: tarven's, not the hall's roof
  };
  for (const Case c : {Case{"Tarven", "tarven", true}, Case{"Warehouse", "warehouse", false}}) {
    SCOPED_TRACE(c.arena);
    Arena* arena = activate(c.arena);
    for (const char* section : {"home", "arsenal", "settings"}) {
      SCOPED_TRACE(section);
      const eng::Camera3D* view = arena->get_lobby_view(section);
      const eng::Ref<eng::Image> shot =
          shoot(view->get_global_transform(), view->fov,
                std::string("arena_") + c.id + "_" + section + ".png");
      ASSERT_TRUE(shot);
      ASSERT_EQ(shot->get_size(), SHOT);
      // Something is seen, lit: the lower half is neither black nor one flat colour.
      const Band lower = band(*shot, SHOT.y / 2, SHOT.y);
      EXPECT_GT(lower.mean.r + lower.mean.g + lower.mean.b, 0.25f);
      EXPECT_GT(lower.spread, 0.02f);
    }
    // At eye height from the player start, looking along its heading and a little up.
    const eng::Transform3D start = arena->get_player_start();
    const Vector3 eye = start.origin + Vector3(0, 1.6f, 0);
    const Vector3 ahead = glm::normalize(Vector3(-start.basis[2].x, 0, -start.basis[2].z));
    const eng::Ref<eng::Image> shot =
        shoot(eng::Transform3D(eng::Basis(1.0f), eye)
                  .looking_at(eye + ahead * 10.0f + Vector3(0, 2.5f, 0)),
              75.0f, std::string("arena_") + c.id + "_player_start.png");
    ASSERT_TRUE(shot);
    // Lit: by the sun on the square, by the hall lights under the roof.
    const Band whole = band(*shot, 0, SHOT.y);
    EXPECT_GT(0.2126f * whole.mean.r + 0.7152f * whole.mean.g + 0.0722f * whole.mean.b, 0.25f);
    const Band top = band(*shot, 0, SHOT.y / 8);
    const bool sky = top.mean.b > top.mean.r * 1.05f && top.mean.b > 0.35f;
    EXPECT_EQ(sky, c.open_sky) << "top band (" << top.mean.r << ", " << top.mean.g << ", "
                               << top.mean.b << "): the other arena's roof must not show";
  }
}

}  // namespace
