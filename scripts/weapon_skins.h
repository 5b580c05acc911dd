#pragma once
// WeaponSkins: the catalogue of weapon skins, their unlock rule and texts, and the one
// operation that paints any gun model with a skin or gives it back its factory look.
//
//   const auto& skin = WeaponSkins::current(profile.get(), "rifle");  // the skin in force
//   WeaponSkins::apply(model, skin.get(), {"ak74m"});                 // paint the model
//   WeaponSkins::apply(model, nullptr, {"ak74m"});                     // its own look again
//
// Skin materials are built once per source material, skin, accent flag and weave scale and
// kept for the run, so every model with the same source material shares them. Each painted
// mesh instance remembers, under META_FACTORY, the material every surface showed before it
// was first painted (its factory list, one entry or none per surface), so any sequence of
// skins ends on exactly those materials again. A surface that shows a skin or an outfit
// material when a factory list is taken records the material that look was made from.
// Nothing is reported; unknown ids give the first entry. Class-level only; main thread only.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/variant.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/weapon_skin.h"

class PlayerProfile;

class WeaponSkins {
 public:
  static constexpr std::string_view SHADER = "shaders/weapon_skin.shader";
  static constexpr std::string_view FACTORY = "factory";
  static constexpr std::string_view META_FACTORY = "skin_factory_materials";
  static constexpr double DEFAULT_WEAVE_SCALE = 160.0;

  // skins/factory, skins/tactical_carbon, skins/crimson_pulse, skins/gold_standard.
  static const std::vector<eng::Ref<const WeaponSkin>> ALL;

  static int count() { return static_cast<int>(ALL.size()); }
  // The first entry with that id, else the first entry.
  static const eng::Ref<const WeaponSkin>& get_skin(std::string_view id);
  // No skin: locked. No condition: open. Otherwise open by rank or by the best kill record
  // over all arenas, whichever the skin has; without a profile only skins without
  // conditions are open.
  static bool is_unlocked(const WeaponSkin* skin, const PlayerProfile* profile);
  // The skin the profile's gun is shown and worn with: its saved skin, or the factory skin
  // while that one is locked. The profile keeps the saved id.
  static const eng::Ref<const WeaponSkin>& current(const PlayerProfile* profile,
                                                   std::string_view weapon_id);

  // Up to two short lines for the card's padlock ("Капрал", "или 25 убийств").
  static std::vector<std::string> unlock_lines(const WeaponSkin& skin);
  // One phrase for tooltips ("Со 3-го звания («Капрал») или при рекорде 21 убийства за бой").
  static std::string unlock_text(const WeaponSkin& skin);

  // Paints every mesh instance at or below root (those made at run time too): each surface
  // whose factory material is a standard material named in `materials` gets the skin's
  // material, or its factory material again for no skin or a factory skin. Instances named
  // in `accent_meshes` get the accent variant. Other surfaces keep what they show.
  static void apply(eng::Node* root, const WeaponSkin* skin,
                    const std::vector<std::string>& materials,
                    const std::vector<std::string>& accent_meshes = {},
                    double weave_scale = DEFAULT_WEAVE_SCALE);
  // The skin material for a source material, built on first use.
  static eng::Ref<eng::ShaderMaterial> material_for(const eng::Ref<eng::StandardMaterial3D>& source,
                                                    const WeaponSkin& skin, bool accent = false,
                                                    double weave_scale = DEFAULT_WEAVE_SCALE);

  // The skin shader (SHADER through the shader loader); null when the file is missing.
  static eng::Ref<eng::Shader> shader();

  // Forgets every built material (tests only: the game keeps them for the run).
  static void reset_for_tests();

 private:
  friend class FighterOutfits;

  // The texture channel as a selector to dot a texel with; grey takes the mean of rgb.
  static eng::Vector4 _channel(eng::TextureChannel channel);
  static std::string_view _plural(int n, std::string_view one, std::string_view few,
                                  std::string_view many);
  // What skin and outfit materials take from their source (textures, tint, channels, UV
  // transform, the first-person overrides).
  static void _set_source_parameters(eng::ShaderMaterial& look,
                                     const eng::StandardMaterial3D& source);
  // Looks remember their source, so a factory list never records a look.
  static void _remember_source(const eng::Material* look, eng::Ref<eng::Material> source);
  // What each surface of the instance shows now, a look traced back to its source.
  static eng::Array _take_factory_list(const eng::MeshInstance3D& instance);
  static eng::Ref<eng::Material> _entry_material(const eng::Array& list, int surface);

  static inline std::unordered_map<std::string, eng::Ref<eng::ShaderMaterial>> _cache;
  static inline std::unordered_map<const eng::Material*, eng::Ref<eng::Material>> _sources;
};
