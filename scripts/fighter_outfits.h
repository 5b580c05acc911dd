#pragma once
// FighterOutfits: the catalogue of outfits, their unlock rule, and dressing any body and the
// first-person arms.
//
//   const auto& outfit = FighterOutfits::current(profile.get());   // the outfit in force
//   FighterOutfits::apply(arms, outfit.get());       // every mesh at or below the node
//   FighterOutfits::apply_to_mesh(body, nullptr);     // one mesh back to its own look
//
// Each surface is painted by the layer of its group (MATERIAL_GROUPS by the surface's
// factory material name). Dressed mesh instances remember their factory materials under
// META_FACTORY, so any sequence of outfits ends on them again. The first-person arms' one
// "arms" surface is split once, by the hand bones' weights, into sleeves and a glove surface
// appended as the last one (META_GROUPS then names each surface's group). Materials,
// densities and splits are cached for the run; mesh instances sharing a mesh share its split.
// Nothing is reported; unknown ids give the first entry. Class-level only; main thread only.

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/node.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/fighter_outfit.h"

class PlayerProfile;

class FighterOutfits {
 public:
  static constexpr std::string_view SHADER = "shaders/fighter_outfit.shader";
  // outfits/field, outfits/urban, outfits/desert, outfits/phantom.
  static const std::vector<eng::Ref<const FighterOutfit>> ALL;

  // The group of a model material, by the material's name.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> MATERIAL_GROUPS{{
      {"jumpsuit", "clothing"},
      {"gloves", "gloves"},
      {"boots", "boots"},
      {"plate", "vest"},
      {"ShoulderPads", "shoulders"},
      {"material", "helmet"},
      {"Headphones", "helmet"},
      {"arms", "sleeves"},
  }};
  static constexpr std::string_view VIEWMODEL_ARMS_MATERIAL = "arms";
  // Name prefixes of the arms' hand and finger bones.
  static constexpr std::array<std::string_view, 2> VIEWMODEL_HAND_BONES{"Hand", "Bone_"};
  // The tone the shader is given for the arms' groups.
  static constexpr std::array<std::pair<std::string_view, float>, 2> VIEWMODEL_TONES{{
      {"sleeves", 1.0f},
      {"hand_gloves", 0.3f},
  }};
  static constexpr std::string_view META_FACTORY = "outfit_factory_materials";
  static constexpr std::string_view META_GROUPS = "outfit_surface_groups";
  // Metres per model unit: the full-body models (centimetres) and the first-person arms.
  static constexpr double MODEL_UNIT = 0.01;
  static constexpr double VIEWMODEL_UNIT = 1.0;
  static constexpr double DEFAULT_DENSITY = 100.0;

  static int count() { return static_cast<int>(ALL.size()); }
  // The first entry with that id, else the first entry; no unlock check (remote fighters
  // wear what their players chose).
  static const eng::Ref<const FighterOutfit>& get_outfit(std::string_view id);
  static bool is_unlocked(const FighterOutfit* outfit, const PlayerProfile* profile);
  // The profile's saved outfit, or the first entry while that one is locked or without a
  // profile. The profile keeps the saved id.
  static const eng::Ref<const FighterOutfit>& current(const PlayerProfile* profile);

  // Dresses every mesh instance at or below root (those made at run time too).
  static void apply(eng::Node* root, const FighterOutfit* outfit);
  // Dresses one mesh instance; no outfit restores its factory materials.
  static void apply_to_mesh(eng::MeshInstance3D* instance, const FighterOutfit* outfit);
  // The outfit material for a source material and layer, built on first use. density: model
  // units per texture unit; tone: -1 lets the shader take it from the source; unit: metres
  // per model unit.
  static eng::Ref<eng::ShaderMaterial> material_for(const eng::Ref<eng::StandardMaterial3D>& source,
                                                    const FighterOutfit& outfit,
                                                    const FighterOutfitLayer& layer, double density,
                                                    double tone = -1.0, double unit = MODEL_UNIT);

  // Model units per texture unit of a surface (DEFAULT_DENSITY without usable UVs), from at
  // most about 4,000 of its triangles; cached by mesh and surface.
  static double surface_density(const eng::Mesh& mesh, int surface);

  // The outfit shader (SHADER through the shader loader); null when the file is missing.
  static eng::Ref<eng::Shader> shader();

  // Forgets every cache (tests only: the game keeps them for the run).
  static void reset_for_tests();

 private:
  static std::string_view _group_of(std::string_view material_name);
  static float _viewmodel_tone(std::string_view group);
  // Splits the arms surface of a fresh factory list into sleeves and gloves, once per mesh.
  static void _split_arms(eng::MeshInstance3D& instance, const eng::Array& factory);
  static eng::Ref<eng::Mesh> _split_mesh(const eng::MeshInstance3D& instance, int surface);

  static inline std::unordered_map<std::string, eng::Ref<eng::ShaderMaterial>> _materials;
  static inline std::unordered_map<std::string, double> _densities;
  static inline std::unordered_map<std::string, eng::Ref<eng::Mesh>> _splits;  // null: failed
};
