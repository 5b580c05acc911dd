// scenes/effects/bullet_hole: the mark a bullet leaves on a world surface, a decal of
// textures/bullet_hole.png about 0.1 m across that paints only the world's render layer (not
// the first-person arms, the enemies or the bodies). The weapon that made it turns it to the
// surface, varies its size and frees the oldest of its holes beyond its cap.

#include <memory>

#include "engine/core/assets.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/decal.h"
#include "engine/scene3d/texture.h"
#include "scenes/scenes.h"

namespace {

constexpr eng::Vector3 SIZE{0.1f, 0.05f, 0.1f};  // across, into and out of the surface, across

std::unique_ptr<eng::Node> build_bullet_hole(const eng::Ref<eng::Texture2D>& texture) {
  auto hole = std::make_unique<eng::Decal>("BulletHole");
  hole->size = SIZE;
  hole->texture_albedo = texture;
  hole->cull_mask = 1;       // the world only
  hole->normal_fade = 0.3f;  // not on faces turned away from the surface it marks
  return hole;
}

}  // namespace

void register_bullet_hole_scene(eng::SceneRegistry& scenes) {
  // Read once, at the first hole, and shared by all; a missing file leaves the holes blank.
  struct Shared {
    bool read = false;
    eng::Ref<eng::Texture2D> texture;
  };
  auto shared = std::make_shared<Shared>();
  scenes.add("scenes/effects/bullet_hole", [shared] {
    if (!shared->read) {
      shared->read = true;
      shared->texture = eng::ImageTexture::load(eng::asset_path("textures/bullet_hole.png"));
    }
    return build_bullet_hole(shared->texture);
  });
}
