#pragma once
// The effect textures: muzzle flash, bullet hole, the explosion set and a tiling noise.

#include <string>
#include <vector>

#include "engine/core/object.h"

namespace eng {
class Image;
}

namespace assetgen {

class AssetOutput;

struct TextureAsset {
  std::string path;  // relative to the asset root
  eng::Ref<eng::Image> image;
};

// Every effect texture, in a fixed order.
std::vector<TextureAsset> build_effect_textures();
void write_effect_textures(AssetOutput& out);

}  // namespace assetgen
