/*
 * Maps a group name to a layer; the arm groups come before the factory test and their fallbacks
 * recurse through it, so a factory outfit without sleeves yields null for "sleeves".
 */
#include "scripts/fighter_outfit.h"

const FighterOutfitLayer* FighterOutfit::get_layer(std::string_view group) const {
  if (group == "sleeves") return sleeves ? sleeves.get() : get_layer("clothing");
  if (group == "hand_gloves") return hand_gloves ? hand_gloves.get() : get_layer("gloves");
  if (factory) return nullptr;
  if (group == "clothing") return clothing.get();
  if (group == "gloves") return gloves.get();
  if (group == "boots") return boots.get();
  if (group == "vest") return vest.get();
  if (group == "helmet") return helmet.get();
  if (group == "shoulders") return shoulders ? shoulders.get() : vest.get();
  return nullptr;
}
