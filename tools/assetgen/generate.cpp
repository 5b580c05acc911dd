#include "tools/assetgen/generate.h"

#include "tools/assetgen/arms_rig.h"
#include "tools/assetgen/asset_output.h"
#include "tools/assetgen/effect_textures.h"
#include "tools/assetgen/humanoid.h"
#include "tools/assetgen/scene_export.h"
#include "tools/assetgen/weapons.h"

namespace assetgen {

namespace {

void write_models(AssetOutput& out) {
  write_glb(out, "models/fighter.glb", *to_scene(build_humanoid()));
  write_glb(out, "models/arms.glb", *to_scene(build_arms_rig()));

  const ModelNode rifle = build_rifle(), pistol = build_pistol(), shotgun = build_shotgun();
  write_glb(out, "models/weapons/rifle_display.glb", *to_scene(display_model(rifle, kRifleFit)));
  write_glb(out, "models/weapons/rifle_display_plus_z.glb", *to_scene(display_model(rifle, kRifleFit, true)));
  write_glb(out, "models/weapons/pistol.glb", *to_scene(pistol));
  write_glb(out, "models/weapons/pistol_display.glb", *to_scene(display_model(pistol, kPistolFit)));
  write_glb(out, "models/weapons/shotgun.glb", *to_scene(shotgun));
  write_glb(out, "models/weapons/shotgun_display.glb", *to_scene(display_model(shotgun, kShotgunFit)));
  write_glb(out, "models/weapons/shotgun_shell.glb", *to_scene(build_shotgun_shell()));
}

}  // namespace

void generate_all(AssetOutput& out) {
  write_effect_textures(out);
  write_models(out);
}

}  // namespace assetgen
