/*
 * Builds what mercenaries wear from plain numbers and keeps it in three class-level caches: the
 * pool, the juggernaut's outfit and the visor material. Small helpers fill one layer at a time:
 * layer() makes a new one, while camouflaged() and red_edges() add to a layer already made. Each
 * getter fills its cache on the first call and then hands out a reference to the same objects, so
 * a change to one of them shows on everyone wearing it. pick() goes through get_pool(), and
 * reset_for_tests() empties all three caches.
 */
#include "scripts/mercenary_outfits.h"

#include <string>

#include "engine/core/random.h"
#include "engine/core/text.h"

namespace {

using eng::Color;
using Layer = eng::Ref<FighterOutfitLayer>;
using Style = FighterOutfitLayer::CamoStyle;

// Fields not set here keep the defaults of FighterOutfitLayer until a caller or one of the two
// helpers below changes them.
Layer layer(Color primary, Color secondary, float detail, float metallic, float roughness) {
  auto l = eng::make_ref<FighterOutfitLayer>();
  l->primary_color = primary;
  l->secondary_color = secondary;
  l->detail = detail;
  l->metallic = metallic;
  l->roughness = roughness;
  return l;
}

// Changes the layer it is given and returns the same one: `l` is a handle, not a copy. Pass a
// freshly made layer, or every outfit sharing it gets the camouflage.
Layer camouflaged(Layer l, const MercenaryOutfits::Palette& p, float amount, float size,
                  float seed) {
  l->camo = amount;
  l->camo_on_secondary = 0.7f;
  l->camo_style = p.style;
  l->camo_color_a = p.a;
  l->camo_color_b = p.b;
  l->camo_color_c = p.c;
  l->camo_coverage = {0.38f, 0.3f, 0.14f};
  l->camo_size = size;
  l->camo_seed = seed;
  return l;
}

// Works in place like camouflaged(). It overwrites the accent, edge and glow fields but leaves
// clearcoat alone, so callers may set that first.
Layer red_edges(Layer l, float amount, float glow) {
  l->accent_color = {0.9f, 0.06f, 0.03f};
  l->accent_edges = amount;
  l->accent_metallic = 0.3f;
  l->accent_roughness = 0.35f;
  l->edge_range = {0.22f, 0.5f};
  l->glow_color = MercenaryOutfits::RED_GLOW;
  l->glow = glow;
  l->glow_core = 0.6f;
  return l;
}

}  // namespace

// Values are positional: title, base, second, a, b, c, style, vest, gear. The row number becomes
// the outfit's id in get_pool(), so moving a row gives its look another id.
const std::array<MercenaryOutfits::Palette, 8> MercenaryOutfits::PALETTES{{
    {"Лес",
     {0.24f, 0.26f, 0.17f},
     {0.3f, 0.27f, 0.18f},
     {0.13f, 0.17f, 0.09f},
     {0.07f, 0.06f, 0.04f},
     {0.38f, 0.31f, 0.2f},
     FighterOutfitLayer::BLOTCH,
     {0.2f, 0.22f, 0.14f},
     {0.08f, 0.07f, 0.05f}},
    {"Пустыня",
     {0.56f, 0.47f, 0.33f},
     {0.48f, 0.42f, 0.3f},
     {0.42f, 0.32f, 0.2f},
     {0.3f, 0.24f, 0.15f},
     {0.7f, 0.62f, 0.47f},
     FighterOutfitLayer::BLOTCH,
     {0.45f, 0.38f, 0.26f},
     {0.3f, 0.23f, 0.15f}},
    {"Город",
     {0.38f, 0.39f, 0.4f},
     {0.3f, 0.3f, 0.31f},
     {0.2f, 0.2f, 0.21f},
     {0.1f, 0.1f, 0.11f},
     {0.58f, 0.58f, 0.6f},
     FighterOutfitLayer::DIGITAL,
     {0.16f, 0.16f, 0.17f},
     {0.06f, 0.06f, 0.065f}},
    {"Тигр",
     {0.33f, 0.34f, 0.19f},
     {0.28f, 0.27f, 0.16f},
     {0.09f, 0.08f, 0.05f},
     {0.2f, 0.24f, 0.11f},
     {0.46f, 0.39f, 0.22f},
     FighterOutfitLayer::STRIPES,
     {0.12f, 0.12f, 0.08f},
     {0.07f, 0.06f, 0.04f}},
    {"Цифра",
     {0.3f, 0.33f, 0.24f},
     {0.36f, 0.32f, 0.24f},
     {0.18f, 0.24f, 0.13f},
     {0.36f, 0.27f, 0.17f},
     {0.08f, 0.09f, 0.06f},
     FighterOutfitLayer::DIGITAL,
     {0.26f, 0.27f, 0.18f},
     {0.1f, 0.09f, 0.06f}},
    {"Арктика",
     {0.72f, 0.74f, 0.76f},
     {0.62f, 0.64f, 0.66f},
     {0.46f, 0.48f, 0.5f},
     {0.26f, 0.27f, 0.29f},
     {0.86f, 0.87f, 0.88f},
     FighterOutfitLayer::BLOTCH,
     {0.5f, 0.52f, 0.54f},
     {0.18f, 0.18f, 0.19f}},
    {"Ночь",
     {0.12f, 0.14f, 0.2f},
     {0.1f, 0.1f, 0.12f},
     {0.06f, 0.07f, 0.11f},
     {0.2f, 0.22f, 0.3f},
     {0.03f, 0.03f, 0.04f},
     FighterOutfitLayer::DIGITAL,
     {0.06f, 0.06f, 0.07f},
     {0.04f, 0.04f, 0.045f}},
    {"Джунгли",
     {0.27f, 0.22f, 0.14f},
     {0.22f, 0.24f, 0.14f},
     {0.14f, 0.2f, 0.08f},
     {0.42f, 0.26f, 0.14f},
     {0.06f, 0.05f, 0.03f},
     FighterOutfitLayer::STRIPES,
     {0.18f, 0.16f, 0.1f},
     {0.1f, 0.07f, 0.04f}},
}};

const std::vector<eng::Ref<const FighterOutfit>>& MercenaryOutfits::get_pool() {
  if (!_pool.empty()) return _pool;
  // One shoulder layer serves the whole pool: the same red marks every mercenary, whatever the
  // palette.
  Layer shoulders = layer(RED, {0.62f, 0.025f, 0.02f}, 0.6f, 0.0f, 0.45f);
  shoulders->clearcoat = 0.4f;
  shoulders->accent_color = {1.0f, 0.16f, 0.1f};
  shoulders->accent_edges = 1.0f;
  shoulders->accent_metallic = 0.2f;
  shoulders->accent_roughness = 0.35f;
  shoulders->edge_range = {0.4f, 0.7f};
  shoulders->glow_color = RED_GLOW;
  shoulders->glow = 2.4f;
  shoulders->glow_core = 0.6f;

  for (int i = 0; i < POOL_SIZE; ++i) {
    // With eight palettes and POOL_SIZE 8 each row is used once; the modulo matters only if the
    // pool outgrows the table.
    const Palette& p = PALETTES[std::size_t(i) % PALETTES.size()];
    const float f = static_cast<float>(i);
    auto o = eng::make_ref<FighterOutfit>();
    o->id = eng::sprintf("merc_%d", i);
    // The title is a string_view, which need not end in a zero, so %s gets a std::string copy.
    o->title = eng::sprintf("Наёмник — %s", std::string(p.title).c_str());
    // Size and seed vary with the index: outfit 5 gets size 0.16 + 0.02 * 2 = 0.20 and seed 18.5.
    o->clothing = camouflaged(layer(p.base, p.second, 0.75f, 0.0f, 0.86f), p, 1.0f,
                              0.16f + 0.02f * static_cast<float>(i % 3), 3.7f * f);
    // Its own seed (14.5 for outfit 5) keeps the helmet's pattern from repeating the clothing's.
    o->helmet = camouflaged(layer(p.vest.lerp(p.base, 0.4f), p.vest, 0.7f, 0.3f, 0.45f), p, 0.75f,
                            0.12f, 1.9f * f + 5.0f);
    o->vest = layer(p.vest, p.vest, 0.75f, 0.15f, 0.7f);
    o->gloves = layer(p.gear, p.gear.lightened(0.1f), 0.8f, 0.0f, 0.62f);
    o->boots = layer(p.gear, p.gear.lightened(0.1f), 0.8f, 0.0f, 0.62f);
    o->shoulders = shoulders;
    _pool.push_back(std::move(o));
  }
  return _pool;
}

// Draws are independent, so two mercenaries may get the same outfit. The reference points into the
// pool and lasts until reset_for_tests().
const eng::Ref<const FighterOutfit>& MercenaryOutfits::pick() {
  const auto& pool = get_pool();
  return pool[eng::global_rng().randi() % pool.size()];
}

// Built in a local and cached only when complete. Clothing, gloves and boots stay plain; the red
// edges go on vest, helmet and shoulders, the last glowing strongest.
const eng::Ref<const FighterOutfit>& MercenaryOutfits::juggernaut() {
  if (_juggernaut) return _juggernaut;
  const Color black{0.035f, 0.036f, 0.04f};
  const Color plate{0.05f, 0.05f, 0.056f};
  auto o = eng::make_ref<FighterOutfit>();
  o->id = "merc_juggernaut";
  o->title = "Джаггернаут";
  o->clothing = layer(black, {0.06f, 0.06f, 0.066f}, 0.85f, 0.1f, 0.62f);
  Layer vest = layer(plate, {0.08f, 0.08f, 0.09f}, 0.7f, 0.75f, 0.3f);
  vest->clearcoat = 0.6f;
  o->vest = red_edges(vest, 0.9f, 1.8f);
  Layer helmet = layer(plate, {0.09f, 0.09f, 0.1f}, 0.6f, 0.8f, 0.22f);
  helmet->clearcoat = 0.8f;
  o->helmet = red_edges(helmet, 0.8f, 1.4f);
  o->gloves = layer({0.03f, 0.03f, 0.033f}, {0.06f, 0.06f, 0.065f}, 0.8f, 0.2f, 0.5f);
  o->boots = layer({0.03f, 0.03f, 0.033f}, {0.06f, 0.06f, 0.065f}, 0.8f, 0.2f, 0.5f);
  Layer shoulders = layer({0.05f, 0.05f, 0.055f}, {0.1f, 0.1f, 0.11f}, 0.6f, 0.8f, 0.28f);
  shoulders->clearcoat = 0.5f;
  o->shoulders = red_edges(shoulders, 1.0f, 2.6f);
  _juggernaut = std::move(o);
  return _juggernaut;
}

// Handed out non-const, yet it is one material for all: tinting it for one body would tint every
// visor.
const eng::Ref<eng::StandardMaterial3D>& MercenaryOutfits::visor_material() {
  if (_visor) return _visor;
  _visor = eng::make_ref<eng::StandardMaterial3D>();
  _visor->resource_name = "Визор наёмника";
  _visor->albedo_color = {0.55f, 0.01f, 0.0f};
  _visor->metallic = 0.5f;
  _visor->roughness = 0.15f;
  _visor->emission_enabled = true;
  _visor->emission = RED_GLOW;
  _visor->emission_energy_multiplier = 5.0f;
  return _visor;
}

// Clearing the pool invalidates references into it; a caller that copied the Ref keeps its outfit.
void MercenaryOutfits::reset_for_tests() {
  _pool.clear();
  _juggernaut = nullptr;
  _visor = nullptr;
}
