/*
 * Runs the whole asset generation into one output: effect textures, weapon icons, models, then
 * arena maps. Each model is built in memory, converted to a scene and written as glb under a fixed
 * relative path. Results are not checked between steps, so the caller has to look at out.ok() at
 * the end.
 */
#include "tools/assetgen/generate.h"

#include "tools/assetgen/arms_rig.h"
#include "tools/assetgen/asset_output.h"
#include "tools/assetgen/effect_textures.h"
#include "tools/assetgen/humanoid.h"
#include "tools/assetgen/icons.h"
#include "tools/assetgen/maps.h"
#include "tools/assetgen/props.h"
#include "tools/assetgen/robot.h"
#include "tools/assetgen/scene_export.h"
#include "tools/assetgen/weapons.h"

namespace assetgen {

namespace {

// The paths are the names under which the models are found in the asset root, so renaming one
// means changing whatever loads it.
void write_models(AssetOutput& out) {
  write_glb(out, "models/fighter.glb", *to_scene(build_humanoid()));
  write_glb(out, "models/arms.glb", *to_scene(build_arms_rig()));
  write_glb(out, "models/robot.glb", *to_scene(build_robot()));

  // Each gun is built once and reused, so its display versions come from the same geometry as its
  // plain one. The rifle is written only as display models here; its first-person form is part of
  // the arms rig.
  const ModelNode rifle = build_rifle(), pistol = build_pistol(), shotgun = build_shotgun();
  write_glb(out, "models/weapons/rifle_display.glb", *to_scene(display_model(rifle, kRifleFit)));
  write_glb(out, "models/weapons/rifle_display_plus_z.glb",
            *to_scene(display_model(rifle, kRifleFit, true)));
  write_glb(out, "models/weapons/pistol.glb", *to_scene(pistol));
  write_glb(out, "models/weapons/pistol_display.glb", *to_scene(display_model(pistol, kPistolFit)));
  write_glb(out, "models/weapons/shotgun.glb", *to_scene(shotgun));
  write_glb(out, "models/weapons/shotgun_display.glb",
            *to_scene(display_model(shotgun, kShotgunFit)));
  write_glb(out, "models/weapons/shotgun_shell.glb", *to_scene(build_shotgun_shell()));
  write_glb(out, "models/pickups/health.glb", *to_scene(build_health_pickup()));
  write_glb(out, "models/pickups/ammo.glb", *to_scene(build_ammo_pickup()));
  write_glb(out, "models/effects/energy_bolt.glb", *to_scene(build_energy_bolt()));
}

}  // namespace

void generate_all(AssetOutput& out) {
  write_effect_textures(out);
  // Icons come as the same path and image pairs as the effect textures.
  for (const TextureAsset& icon : build_weapon_icons()) out.write_png(icon.path, *icon.image);
  write_models(out);
  write_arena_maps(out);
}

}  // namespace assetgen
