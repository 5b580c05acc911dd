/*
 * Builds the outfit catalogue and dresses meshes in it by overriding their surface materials.
 * apply walks a node tree and hands each mesh to apply_to_mesh, which remembers the mesh's own
 * materials, splits a first-person arms surface into sleeves and gloves, then finds a group, a
 * layer and a material for each surface. Choices start from the remembered materials, not from the
 * current overrides, so outfits can be switched in any order and taken off again. Splits, texture
 * densities and finished materials sit in class-level caches keyed by instance ids, so meshes and
 * materials that are shared are processed once.
 */
#include "scripts/fighter_outfits.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/text.h"
#include "engine/scene3d/shader_loader.h"
#include "scripts/player_profile.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Color;
using eng::Ref;
using Layer = Ref<FighterOutfitLayer>;

// Returns a layer that is still mutable, so builders can adjust it before it is stored in the
// outfit, whose members are references to const.
Layer layer(Color primary, Color secondary, float detail, float metallic, float roughness) {
  auto l = eng::make_ref<FighterOutfitLayer>();
  l->primary_color = primary;
  l->secondary_color = secondary;
  l->detail = detail;
  l->metallic = metallic;
  l->roughness = roughness;
  return l;
}

// Changes the layer it is given and returns the same one. Coverage and camo_on_secondary keep the
// record's defaults.
Layer camouflaged(Layer l, FighterOutfitLayer::CamoStyle style, Color a, Color b, Color c,
                  float size, float seed) {
  l->camo = 1.0f;
  l->camo_style = style;
  l->camo_color_a = a;
  l->camo_color_b = b;
  l->camo_color_c = c;
  l->camo_size = size;
  l->camo_seed = seed;
  return l;
}

// One builder per catalogue entry; each sets only what differs from the record's defaults.

Ref<FighterOutfit> outfit_field() {
  // No shoulders, sleeves or hand gloves are set here, so get_layer paints those groups with the
  // vest, the clothing and the gloves.
  auto o = eng::make_ref<FighterOutfit>();
  o->resource_path = "outfits/field";
  o->id = "field";
  o->title = "Полевая форма";
  o->description = "Лесной камуфляж и оливковое снаряжение.";
  o->clothing = camouflaged(layer({0.3f, 0.33f, 0.22f}, {0.25f, 0.27f, 0.18f}, 0.75f, 0.0f, 0.86f),
                            FighterOutfitLayer::BLOTCH, {0.17f, 0.22f, 0.11f},
                            {0.09f, 0.08f, 0.05f}, {0.42f, 0.37f, 0.24f}, 0.18f, 1.0f);
  o->gloves = layer({0.2f, 0.17f, 0.12f}, {0.12f, 0.1f, 0.07f}, 0.8f, 0.0f, 0.7f);
  o->boots = layer({0.16f, 0.12f, 0.08f}, {0.1f, 0.08f, 0.05f}, 0.8f, 0.0f, 0.65f);
  o->vest = layer({0.26f, 0.28f, 0.19f}, {0.2f, 0.22f, 0.15f}, 0.75f, 0.05f, 0.7f);
  o->helmet = camouflaged(layer({0.28f, 0.3f, 0.2f}, {0.22f, 0.24f, 0.16f}, 0.7f, 0.1f, 0.6f),
                          FighterOutfitLayer::BLOTCH, {0.17f, 0.22f, 0.11f}, {0.09f, 0.08f, 0.05f},
                          {0.42f, 0.37f, 0.24f}, 0.12f, 5.0f);
  // The swatch repeats the clothing's primary and camouflage colours by hand; a change to the
  // clothing has to be made here too.
  o->swatch_base = {0.3f, 0.33f, 0.22f};
  o->swatch_spots = {{0.17f, 0.22f, 0.11f}, {0.42f, 0.37f, 0.24f}, {0.09f, 0.08f, 0.05f}};
  return o;
}

Ref<FighterOutfit> outfit_urban() {
  auto o = eng::make_ref<FighterOutfit>();
  o->resource_path = "outfits/urban";
  o->id = "urban";
  o->title = "Городская";
  o->description = "Серая цифра для бетона и асфальта.";
  o->unlock_rank = 2;
  o->clothing = camouflaged(layer({0.46f, 0.47f, 0.49f}, {0.36f, 0.37f, 0.39f}, 0.7f, 0.0f, 0.82f),
                            FighterOutfitLayer::DIGITAL, {0.27f, 0.28f, 0.3f},
                            {0.12f, 0.12f, 0.13f}, {0.66f, 0.67f, 0.69f}, 0.14f, 2.0f);
  o->gloves = layer({0.1f, 0.1f, 0.11f}, {0.06f, 0.06f, 0.07f}, 0.8f, 0.0f, 0.6f);
  o->boots = layer({0.09f, 0.09f, 0.1f}, {0.05f, 0.05f, 0.06f}, 0.8f, 0.0f, 0.55f);
  o->vest = layer({0.2f, 0.21f, 0.23f}, {0.15f, 0.16f, 0.18f}, 0.75f, 0.1f, 0.6f);
  o->helmet = layer({0.24f, 0.25f, 0.27f}, {0.18f, 0.19f, 0.2f}, 0.6f, 0.25f, 0.45f);
  // The lambda runs at once: it keeps a mutable handle for the accent fields, which could not be
  // set through o->shoulders afterwards.
  o->shoulders = [&] {
    Layer l = layer({0.3f, 0.31f, 0.33f}, {0.2f, 0.21f, 0.23f}, 0.7f, 0.1f, 0.55f);
    l->accent_color = {0.95f, 0.75f, 0.2f};
    l->accent_edges = 0.7f;
    return l;
  }();
  o->swatch_base = {0.46f, 0.47f, 0.49f};
  o->swatch_spots = {{0.27f, 0.28f, 0.3f}, {0.66f, 0.67f, 0.69f}, {0.12f, 0.12f, 0.13f}};
  o->swatch_accent = {0.95f, 0.75f, 0.2f, 0.35f};
  o->swatch_style = FighterOutfitLayer::DIGITAL;
  return o;
}

Ref<FighterOutfit> outfit_desert() {
  auto o = eng::make_ref<FighterOutfit>();
  o->resource_path = "outfits/desert";
  o->id = "desert";
  o->title = "Пустынная";
  o->description = "Песочные полосы и светлая кожа снаряжения.";
  o->unlock_rank = 4;
  o->clothing = camouflaged(layer({0.72f, 0.62f, 0.45f}, {0.62f, 0.53f, 0.38f}, 0.75f, 0.0f, 0.9f),
                            FighterOutfitLayer::STRIPES, {0.52f, 0.4f, 0.25f},
                            {0.36f, 0.27f, 0.17f}, {0.84f, 0.77f, 0.6f}, 0.2f, 3.0f);
  o->gloves = layer({0.6f, 0.5f, 0.36f}, {0.45f, 0.36f, 0.25f}, 0.8f, 0.0f, 0.7f);
  o->boots = layer({0.48f, 0.38f, 0.26f}, {0.34f, 0.26f, 0.17f}, 0.8f, 0.0f, 0.75f);
  o->vest = layer({0.58f, 0.5f, 0.36f}, {0.46f, 0.39f, 0.27f}, 0.75f, 0.05f, 0.75f);
  o->helmet = camouflaged(layer({0.66f, 0.57f, 0.41f}, {0.55f, 0.47f, 0.33f}, 0.7f, 0.1f, 0.6f),
                          FighterOutfitLayer::STRIPES, {0.52f, 0.4f, 0.25f}, {0.36f, 0.27f, 0.17f},
                          {0.84f, 0.77f, 0.6f}, 0.12f, 7.0f);
  o->swatch_base = {0.72f, 0.62f, 0.45f};
  o->swatch_spots = {{0.52f, 0.4f, 0.25f}, {0.84f, 0.77f, 0.6f}, {0.36f, 0.27f, 0.17f}};
  o->swatch_style = FighterOutfitLayer::STRIPES;
  return o;
}

Ref<FighterOutfit> outfit_phantom() {
  auto o = eng::make_ref<FighterOutfit>();
  o->resource_path = "outfits/phantom";
  o->id = "phantom";
  o->title = "Фантом";
  o->description = "Чёрная броня с холодным светом по кромкам.";
  o->unlock_rank = 6;
  // Gives the armour pieces one shared edge look; only the amount of accent and the strength of
  // the glow differ between vest, helmet and shoulders.
  auto edged = [](Layer l, float amount, float glow) {
    l->accent_color = {0.2f, 0.85f, 1.0f};
    l->accent_edges = amount;
    l->accent_metallic = 0.4f;
    l->accent_roughness = 0.3f;
    l->edge_range = {0.3f, 0.6f};
    l->glow_color = {0.15f, 0.75f, 1.0f};
    l->glow = glow;
    return l;
  };
  // Written out instead of calling camouflaged, which would set camo to 1; here the pattern is
  // only 0.35 strong.
  o->clothing = [&] {
    Layer l = layer({0.07f, 0.075f, 0.09f}, {0.04f, 0.045f, 0.055f}, 0.8f, 0.0f, 0.75f);
    l->camo = 0.35f;
    l->camo_style = FighterOutfitLayer::DIGITAL;
    l->camo_color_a = {0.1f, 0.11f, 0.14f};
    l->camo_color_b = {0.02f, 0.02f, 0.03f};
    l->camo_color_c = {0.14f, 0.16f, 0.2f};
    l->camo_size = 0.1f;
    l->camo_seed = 9.0f;
    return l;
  }();
  o->gloves = layer({0.05f, 0.05f, 0.06f}, {0.03f, 0.03f, 0.035f}, 0.8f, 0.1f, 0.5f);
  o->boots = layer({0.04f, 0.04f, 0.05f}, {0.03f, 0.03f, 0.035f}, 0.8f, 0.1f, 0.5f);
  o->vest = [&] {
    Layer l =
        edged(layer({0.06f, 0.065f, 0.08f}, {0.09f, 0.1f, 0.12f}, 0.7f, 0.7f, 0.3f), 0.9f, 1.8f);
    l->clearcoat = 0.6f;
    return l;
  }();
  o->helmet =
      edged(layer({0.07f, 0.075f, 0.09f}, {0.1f, 0.11f, 0.13f}, 0.6f, 0.8f, 0.22f), 0.8f, 1.4f);
  o->shoulders =
      edged(layer({0.06f, 0.065f, 0.08f}, {0.1f, 0.11f, 0.13f}, 0.6f, 0.8f, 0.28f), 1.0f, 2.6f);
  o->swatch_base = {0.07f, 0.075f, 0.09f};
  o->swatch_spots = {{0.1f, 0.11f, 0.14f}, {0.02f, 0.02f, 0.03f}, {0.14f, 0.16f, 0.2f}};
  o->swatch_accent = {0.2f, 0.85f, 1.0f, 0.8f};
  o->swatch_style = FighterOutfitLayer::DIGITAL;
  return o;
}

bool is_hand_bone(std::string_view name) {
  for (std::string_view prefix : FighterOutfits::VIEWMODEL_HAND_BONES)
    if (name.starts_with(prefix)) return true;
  return false;
}

// The key names the mesh object, not its contents: a mesh edited in place after its first use
// keeps its old split and density.
std::string mesh_surface_key(const eng::Mesh& mesh, int surface) {
  return eng::sprintf("%d|%d", mesh.get_instance_id(), surface);
}

}  // namespace

// The order matters: the first entry is the fallback of get_outfit and current, so it must stay
// open from the start (unlock_rank 0).
const std::vector<Ref<const FighterOutfit>> FighterOutfits::ALL{outfit_field(), outfit_urban(),
                                                                outfit_desert(), outfit_phantom()};

// An id that is not in the catalogue, such as an outdated saved one, gives the first outfit, so
// the result is never null. The reference points into ALL and need not be copied.
const Ref<const FighterOutfit>& FighterOutfits::get_outfit(std::string_view id) {
  for (const Ref<const FighterOutfit>& outfit : ALL)
    if (outfit->id == id) return outfit;
  return ALL.front();
}

// Without a profile only outfits of rank 0 are open. With one the limit is inclusive: "phantom"
// needs 6, so rank 5 is refused and rank 6 accepted.
bool FighterOutfits::is_unlocked(const FighterOutfit* outfit, const PlayerProfile* profile) {
  if (!outfit) return false;
  if (outfit->unlock_rank <= 0) return true;
  return profile && profile->get_rank() >= outfit->unlock_rank;
}

// A locked choice is replaced only in the result; the profile keeps its outfit_id, so the choice
// takes effect once the rank is reached.
const Ref<const FighterOutfit>& FighterOutfits::current(const PlayerProfile* profile) {
  if (!profile) return ALL.front();
  const Ref<const FighterOutfit>& saved = get_outfit(profile->outfit_id);
  return is_unlocked(saved.get(), profile) ? saved : ALL.front();
}

// Matches the whole material name, case included. An empty result means the surface belongs to no
// group, and apply_to_mesh leaves it alone.
std::string_view FighterOutfits::_group_of(std::string_view material_name) {
  for (const auto& [name, group] : MATERIAL_GROUPS)
    if (name == material_name) return group;
  return {};
}

// The negative result means "no tone for this group"; 0 is a valid tone, which is why the caller
// tests for >= 0.
float FighterOutfits::_viewmodel_tone(std::string_view group) {
  for (const auto& [name, tone] : VIEWMODEL_TONES)
    if (name == group) return tone;
  return -1.0f;
}

// A null outfit is allowed and puts the models' own materials back on the grouped surfaces.
void FighterOutfits::apply(eng::Node* root, const FighterOutfit* outfit) {
  if (!root) return;
  for (eng::MeshInstance3D* instance :
       root->find_children_of_type<eng::MeshInstance3D>(/*include_self=*/true))
    apply_to_mesh(instance, outfit);
}

void FighterOutfits::apply_to_mesh(eng::MeshInstance3D* instance, const FighterOutfit* outfit) {
  if (!instance || !instance->get_mesh()) return;
  // The list holds one own material per surface, so a length that differs from the surface count
  // means it has yet to be taken for this mesh. After a split both have grown by one, and the next
  // call skips this block.
  eng::Variant remembered = instance->get_meta(META_FACTORY);
  if (static_cast<int>(remembered.get_array().size()) !=
      instance->get_mesh()->get_surface_count()) {
    const eng::Array factory = WeaponSkins::_take_factory_list(*instance);
    // Stored before the split, because _split_arms returns early for a mesh without arms or one it
    // cannot split, and the plain list must then stand.
    instance->set_meta(META_FACTORY, factory);
    _split_arms(*instance, factory);
    remembered = instance->get_meta(META_FACTORY);  // the split may have lengthened it
  }
  // These references point into the two Variants above, which must therefore stay alive through
  // the loop.
  const eng::Array& factory = remembered.get_array();
  const eng::Variant groups_meta = instance->get_meta(META_GROUPS);
  const eng::Array& groups = groups_meta.get_array();
  // Fetched only now, since the split may have given the instance another mesh with one more
  // surface.
  const Ref<eng::Mesh> mesh = instance->get_mesh();

  for (int s = 0; s < mesh->get_surface_count(); ++s) {
    const Ref<eng::Material> own = WeaponSkins::_entry_material(factory, s);
    const auto standard = std::dynamic_pointer_cast<eng::StandardMaterial3D>(own);
    if (!standard) continue;
    std::string group;
    // A group recorded by the split wins over the material's name: both halves of the arms share
    // one material, so the name could not tell them apart.
    if (!groups.empty() && s < static_cast<int>(groups.size()))
      group = groups[static_cast<std::size_t>(s)].get_string();
    if (group.empty()) group = _group_of(standard->resource_name);
    if (group.empty()) continue;

    const FighterOutfitLayer* layer = outfit ? outfit->get_layer(group) : nullptr;
    // No outfit, no layer for the group or a disabled layer: the own material goes back, which
    // also removes the look of a previous outfit.
    if (!layer || !layer->enabled) {
      instance->set_surface_override_material(s, own);
      continue;
    }
    const double density = surface_density(*mesh, s);
    // A group with a viewmodel tone belongs to the first-person arms, which also need their own
    // unit to get the camouflage to scale.
    const float tone = _viewmodel_tone(group);
    if (tone >= 0.0f)
      instance->set_surface_override_material(
          s, material_for(standard, *outfit, *layer, density, tone, VIEWMODEL_UNIT));
    else
      instance->set_surface_override_material(s, material_for(standard, *outfit, *layer, density));
  }
}

void FighterOutfits::_split_arms(eng::MeshInstance3D& instance, const eng::Array& factory) {
  const Ref<eng::Mesh> mesh = instance.get_mesh();
  // Only the first surface with the arms material is split.
  int arms = -1;
  for (int s = 0; s < mesh->get_surface_count() && arms < 0; ++s) {
    const auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(
        WeaponSkins::_entry_material(factory, s));
    if (m && m->resource_name == VIEWMODEL_ARMS_MATERIAL) arms = s;
  }
  if (arms < 0) return;
  const Ref<eng::Mesh> split = _split_mesh(instance, arms);
  if (!split) return;

  // The gloves become an extra last surface, so existing indices keep their meaning. With three
  // surfaces and the arms at 1, the groups become "", "sleeves", "", "hand_gloves" and the own
  // materials m0, m1, m2, m1.
  eng::Array groups(static_cast<std::size_t>(mesh->get_surface_count()), eng::Variant(""));
  groups[static_cast<std::size_t>(arms)] = "sleeves";
  groups.emplace_back("hand_gloves");
  eng::Array lengthened = factory;
  lengthened.push_back(factory[static_cast<std::size_t>(arms)]);

  // The mesh goes first, because the index of the added surface exists only in the split mesh.
  instance.set_mesh(split);
  for (int s = 0; s < split->get_surface_count(); ++s)
    instance.set_surface_override_material(s, WeaponSkins::_entry_material(lengthened, s));
  instance.set_meta(META_FACTORY, lengthened);
  instance.set_meta(META_GROUPS, groups);
}

Ref<eng::Mesh> FighterOutfits::_split_mesh(const eng::MeshInstance3D& instance, int surface) {
  const Ref<eng::Mesh>& mesh = instance.get_mesh();
  const std::string key = mesh_surface_key(*mesh, surface);
  if (const auto it = _splits.find(key); it != _splits.end()) return it->second;
  // The null entry stays in place through the early returns below, so later calls find it and give
  // up at once.
  _splits[key] = nullptr;  // a mesh that cannot be split is tried once

  const auto* skin = dynamic_cast<const eng::Skin*>(instance.skin.get());
  // Without a skin there are no bone names to sort by; the rebuild below copies no blend shapes,
  // and the sorting reads indices in threes.
  if (!skin || mesh->get_blend_shape_count() > 0 ||
      mesh->surface_get_primitive_type(surface) != eng::PrimitiveType::Triangles)
    return nullptr;
  const eng::SurfaceArrays& arrays = mesh->surface_get_arrays(surface);
  const std::size_t vertices = arrays.positions.size();
  if (arrays.bones.empty() || arrays.weights.empty() || arrays.indices.empty() || vertices == 0 ||
      arrays.bones.size() != arrays.weights.size() || arrays.bones.size() % vertices != 0)
    return nullptr;
  // Bones and weights are flat lists with the same number of entries per vertex: 4000 entries for
  // 1000 vertices make 4, and vertex 2 owns entries 8 to 11.
  const std::size_t influences = arrays.bones.size() / vertices;

  const auto* skeleton = instance.get_node_as<eng::Skeleton3D>(instance.skeleton_path);
  // The vertices' bone numbers index the skin's binds, not the skeleton's bones, so the hand test
  // is made per bind. A bind without a name takes that of its skeleton bone; if that is not
  // available either, it does not count as a hand.
  std::vector<bool> hand_bind(static_cast<std::size_t>(skin->get_bind_count()), false);
  for (int b = 0; b < skin->get_bind_count(); ++b) {
    std::string_view name = skin->get_bind_name(b);
    const int bone = skin->get_bind_bone(b);
    if (name.empty() && skeleton && bone >= 0 && bone < skeleton->get_bone_count())
      name = skeleton->get_bone_name(bone);
    hand_bind[static_cast<std::size_t>(b)] = is_hand_bone(name);
  }
  // For each vertex, the sum of its weights on hand bones: 0 is all sleeve, 1 all hand when the
  // weights add up to 1.
  std::vector<float> hand_weight(vertices, 0.0f);
  for (std::size_t v = 0; v < vertices; ++v) {
    for (std::size_t i = v * influences; i < (v + 1) * influences; ++i) {
      const int bind = arrays.bones[i];
      if (bind >= 0 && bind < static_cast<int>(hand_bind.size()) &&
          hand_bind[static_cast<std::size_t>(bind)])
        hand_weight[v] += arrays.weights[i];
    }
  }

  std::vector<int32_t> sleeves, gloves;
  for (std::size_t t = 0; t + 2 < arrays.indices.size(); t += 3) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < 3; ++c) {
      const int32_t index = arrays.indices[t + c];
      if (index >= 0 && static_cast<std::size_t>(index) < vertices)
        sum += hand_weight[static_cast<std::size_t>(index)];
    }
    // More than 1.5 over three corners means an average above one half. Corners of 1.0, 0.6 and
    // 0.1 give 1.7, a glove; three of 0.5 give exactly 1.5, a sleeve. A triangle goes whole to one
    // side, so none is lost or drawn twice.
    std::vector<int32_t>& side = sum > 1.5f ? gloves : sleeves;
    side.insert(side.end(), arrays.indices.begin() + static_cast<std::ptrdiff_t>(t),
                arrays.indices.begin() + static_cast<std::ptrdiff_t>(t + 3));
  }
  // With everything on one side there is nothing to separate, and the instance keeps its mesh.
  if (sleeves.empty() || gloves.empty()) return nullptr;

  // A new mesh is built because other instances may share the source, which stays unchanged.
  auto split = eng::make_ref<eng::Mesh>();
  split->resource_name = mesh->resource_name;
  split->set_custom_aabb(mesh->get_custom_aabb());
  for (int s = 0; s < mesh->get_surface_count(); ++s) {
    const eng::MeshSurface& source = mesh->get_surface(s);
    eng::SurfaceArrays copy = source.arrays;
    if (s == surface) copy.indices = sleeves;
    split->add_surface(source.primitive, std::move(copy), source.material, source.name);
  }
  // Both halves keep the full vertex arrays and differ only in their indices, so positions, bones
  // and weights need no renumbering.
  eng::SurfaceArrays glove_arrays = arrays;
  glove_arrays.indices = std::move(gloves);
  split->add_surface(eng::PrimitiveType::Triangles, std::move(glove_arrays),
                     mesh->surface_get_material(surface),
                     eng::sprintf("%s (перчатки)", mesh->surface_get_name(surface)));
  _splits[key] = split;
  return split;
}

// Model length covered by one UV unit: the square root of surface area over UV area. A 2 by 2
// square mapped onto the whole 0 to 1 range sums to 8 and 2, giving a density of 2. The sums are
// twice the true areas, which cancels out in the ratio.
double FighterOutfits::surface_density(const eng::Mesh& mesh, int surface) {
  const std::string key = mesh_surface_key(mesh, surface);
  if (const auto it = _densities.find(key); it != _densities.end()) return it->second;
  double density = DEFAULT_DENSITY;
  const eng::SurfaceArrays& a = mesh.surface_get_arrays(surface);
  const std::size_t vertices = a.positions.size();
  if (a.uvs.size() == vertices && vertices >= 3) {
    const std::size_t triangles = a.indices.empty() ? vertices / 3 : a.indices.size() / 3;
    // Large surfaces are sampled evenly: 10000 triangles give a step of 5 and 2000 samples. Below
    // 2000 the division gives 0, and the minimum of 1 keeps the loop advancing.
    const std::size_t step = std::max<std::size_t>(1, triangles / 2000);
    double model = 0.0, uv = 0.0;
    auto corner = [&](std::size_t t, std::size_t c) {
      const std::size_t i = 3 * t + c;
      // A negative index turns into a huge unsigned number here, so the range check in the loop
      // skips its triangle.
      return a.indices.empty() ? i : static_cast<std::size_t>(a.indices[i]);
    };
    for (std::size_t t = 0; t < triangles; t += step) {
      const std::size_t i0 = corner(t, 0), i1 = corner(t, 1), i2 = corner(t, 2);
      if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
      model += glm::length(
          glm::cross(a.positions[i1] - a.positions[i0], a.positions[i2] - a.positions[i0]));
      const eng::Vector2 e1 = a.uvs[i1] - a.uvs[i0], e2 = a.uvs[i2] - a.uvs[i0];
      // The absolute value keeps mirrored UV triangles, whose signed area is negative, from
      // cancelling the others.
      uv += std::abs(e1.x * e2.y - e1.y * e2.x);
    }
    // Collapsed UVs or a surface without area would give a division by zero or a zero density; the
    // default stays instead.
    if (model > 0.0 && uv > 0.0) density = std::sqrt(model / uv);
  }
  _densities[key] = density;
  return density;
}

Ref<eng::ShaderMaterial> FighterOutfits::material_for(const Ref<eng::StandardMaterial3D>& source,
                                                      const FighterOutfit& outfit,
                                                      const FighterOutfitLayer& layer,
                                                      double density, double tone, double unit) {
  if (!source) return nullptr;
  // Everything that shapes the result must be in this key. Density is rounded to two decimals, so
  // 1.231 and 1.234 share one material, with the camo_scale of whichever came first.
  const std::string key = eng::sprintf("%d|%s|%d|%.2f|%.2f|%.3f", source->get_instance_id(),
                                       outfit.id, layer.get_instance_id(), density, tone, unit);
  // Creates an empty entry on a first request; it is filled at the end, once the material is
  // complete.
  Ref<eng::ShaderMaterial>& cached = _materials[key];
  if (cached) return cached;

  auto look = eng::make_ref<eng::ShaderMaterial>();
  look->shader = shader();
  look->resource_name = eng::sprintf("%s — %s", source->resource_name, outfit.title);
  WeaponSkins::_set_source_parameters(*look, *source);
  // Needs both the flag and a texture; has_ao is set either way, the texture's parameters only
  // when there is one.
  const bool ao = source->ao_enabled && source->ao_texture;
  look->set_shader_parameter("has_ao", ao);
  if (ao) {
    look->set_shader_parameter("ao_texture", source->ao_texture);
    look->set_shader_parameter("ao_channel", WeaponSkins::_channel(source->ao_texture_channel));
    look->set_shader_parameter("ao_light_affect", source->ao_light_affect);
  }
  for (auto& [name, value] : layer.get_shader_parameters())
    look->set_shader_parameter(name, std::move(value));
  look->set_shader_parameter("tone_override", static_cast<float>(tone));
  // Works out as density * unit / camo_size, pattern cells per UV unit. With density 2, unit 1 and
  // spots of 0.2 m the scale is 10. The floor of 0.01 keeps a size of 0 from dividing by zero.
  look->set_shader_parameter(
      "camo_scale",
      static_cast<float>(density / (std::max(static_cast<double>(layer.camo_size), 0.01) / unit)));
  WeaponSkins::_remember_source(look.get(), source);
  cached = look;
  return look;
}

eng::Ref<eng::Shader> FighterOutfits::shader() { return eng::load_shader(SHADER); }

// Materials and meshes still held by instances live on through their references, and instances
// already split stay split; only later lookups start afresh.
void FighterOutfits::reset_for_tests() {
  _materials.clear();
  _densities.clear();
  _splits.clear();
}
