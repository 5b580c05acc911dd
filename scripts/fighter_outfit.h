#pragma once
// FighterOutfit: what a fighter wears, one layer per part of the body and of the first-person
// arms, and the swatch the outfit chip draws. A plain record built in code (the catalogue,
// FighterOutfits; the mercenaries' pool); outfits are shared and never changed once built.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "scripts/fighter_outfit_layer.h"

class FighterOutfit : public eng::Resource {
 public:
  using Layer = eng::Ref<const FighterOutfitLayer>;

  std::string id = "field";             // saved in the profile, sent over the network
  std::string title = "Полевая форма";  // shown by the outfit switch; part of material names
  std::string description;
  bool factory = false;  // the body keeps the model's own materials (see get_layer)
  int unlock_rank = 0;   // rank index that opens it; 0: open from the start

  // Parts of the body.
  Layer clothing, gloves, boots, vest, helmet, shoulders;
  // The first-person arms.
  Layer sleeves, hand_gloves;

  // The outfit chip's swatch.
  eng::Color swatch_base{0.2f, 0.22f, 0.26f};
  std::vector<eng::Color> swatch_spots{{0.3f, 0.3f, 0.3f}, {0.12f, 0.12f, 0.12f}};
  eng::Color swatch_accent{0.0f, 0.0f, 0.0f, 0.0f};  // alpha: the accent's amount
  FighterOutfitLayer::CamoStyle swatch_style = FighterOutfitLayer::BLOTCH;

  // The layer that paints a group, or null: "sleeves" falls back to the clothing and
  // "hand_gloves" to the gloves, "shoulders" to the vest; a factory outfit paints no body
  // group (its own sleeves and hand_gloves still paint the arms); unknown groups get none.
  const FighterOutfitLayer* get_layer(std::string_view group) const;
};
