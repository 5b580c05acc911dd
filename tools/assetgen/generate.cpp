#include "tools/assetgen/generate.h"

#include "tools/assetgen/asset_output.h"
#include "tools/assetgen/effect_textures.h"

namespace assetgen {

void generate_all(AssetOutput& out) { write_effect_textures(out); }

}  // namespace assetgen
