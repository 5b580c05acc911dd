#pragma once
// MercenaryOutfits: everything mercenaries wear, built in code on first use and shared for
// the run: a pool of eight camouflage outfits (one per palette, in a fixed order so that an
// index names the same outfit on every machine), the juggernaut's black armour with glowing
// red edges, and the glowing red visor every mercenary body puts on. Outfits are the player's
// outfit records, painted by the same outfit shader, but no player can choose them.
//
//   body->set_outfit(armored ? MercenaryOutfits::juggernaut() : MercenaryOutfits::pick());
//   const auto& pool = MercenaryOutfits::get_pool();            // read only
//   surface_override = MercenaryOutfits::visor_material();
//
// Class-level only; main thread only.

#include <array>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene3d/material.h"
#include "scripts/fighter_outfit.h"

class MercenaryOutfits {
 public:
  struct Palette {
    std::string_view title;
    eng::Color base, second, a, b, c;
    FighterOutfitLayer::CamoStyle style;
    eng::Color vest, gear;
  };

  static constexpr int POOL_SIZE = 8;
  static constexpr eng::Color RED{0.78f, 0.035f, 0.025f};
  static constexpr eng::Color RED_GLOW{1.0f, 0.07f, 0.03f};
  static const std::array<Palette, 8> PALETTES;

  MercenaryOutfits() = delete;

  // A pool outfit chosen at random (never the juggernaut).
  static const eng::Ref<const FighterOutfit>& pick();
  // The eight pool outfits in palette order.
  static const std::vector<eng::Ref<const FighterOutfit>>& get_pool();
  static const eng::Ref<const FighterOutfit>& juggernaut();
  static const eng::Ref<eng::StandardMaterial3D>& visor_material();

  // Forgets the caches (tests only).
  static void reset_for_tests();

 private:
  static inline std::vector<eng::Ref<const FighterOutfit>> _pool;
  static inline eng::Ref<const FighterOutfit> _juggernaut;
  static inline eng::Ref<eng::StandardMaterial3D> _visor;
};
