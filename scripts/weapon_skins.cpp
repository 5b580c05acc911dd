/*
 * Builds the fixed list of skins, decides which one a profile may wear, words the unlock
 * conditions and swaps materials on mesh instances. Painting starts in apply, which reads or takes
 * an instance's factory list, and goes on to material_for, which builds or reuses a shader
 * material from the source material and the skin. Two static maps carry the shared state: _cache
 * holds finished looks by key, and _sources leads from a look back to the material it was made
 * from. The factory list has to be taken before the first override is set, since painting changes
 * what the instance shows.
 */
#include "scripts/weapon_skins.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/shader_loader.h"
#include "engine/scene3d/texture.h"
#include "scripts/player_profile.h"
#include "scripts/ranks.h"

namespace {

using eng::Color;
using eng::Ref;

// One builder per catalogue entry; each sets only what differs from the record's defaults.

Ref<WeaponSkin> skin_factory() {
  auto s = eng::make_ref<WeaponSkin>();
  s->resource_path = "skins/factory";
  s->id = "factory";
  s->title = "Заводской";
  s->description = "Оружие таким, каким оно сошло с конвейера.";
  // Sends apply down its restore branch, so the coat fields left at their defaults here never
  // reach a gun through it.
  s->factory = true;
  // The three swatch colours are absent from get_shader_parameters, so changing them alters the
  // card and not the painted gun.
  s->swatch_light = Color(0.56f, 0.55f, 0.52f);
  s->swatch_dark = Color(0.27f, 0.26f, 0.24f);
  s->swatch_trim = Color(0.16f, 0.15f, 0.13f);
  return s;
}

Ref<WeaponSkin> skin_tactical_carbon() {
  auto s = eng::make_ref<WeaponSkin>();
  s->resource_path = "skins/tactical_carbon";
  s->id = "tactical_carbon";
  s->title = "Тактический карбон";
  s->description = "Матовое углеволокно с плетением и стальными кантами.";
  // A rank index counted from 0: unlock_text shows this 2 as the 3rd rank.
  s->unlock_rank = 2;
  s->unlock_kills = 25;
  s->base_color = Color(0.11f, 0.11f, 0.12f);
  s->base_metallic = 0.15f;
  s->base_roughness = 0.5f;
  s->trim_color = Color(0.04f, 0.04f, 0.045f);
  s->trim_roughness = 0.65f;
  s->clearcoat = 0.55f;
  s->clearcoat_roughness = 0.18f;
  s->weave = 0.9f;
  s->weave_color = Color(0.26f, 0.27f, 0.29f);
  s->weave_on_base = 0.75f;
  s->accent_color = Color(0.58f, 0.62f, 0.66f);
  s->accent_metallic = 0.85f;
  s->accent_roughness = 0.3f;
  s->accent_edges = 0.55f;
  s->swatch_light = Color(0.32f, 0.33f, 0.35f);
  s->swatch_dark = Color(0.06f, 0.06f, 0.07f);
  s->swatch_trim = Color(0.58f, 0.62f, 0.66f);
  return s;
}

Ref<WeaponSkin> skin_crimson_pulse() {
  auto s = eng::make_ref<WeaponSkin>();
  s->resource_path = "skins/crimson_pulse";
  s->id = "crimson_pulse";
  s->title = "Багровый импульс";
  s->description = "Тёмная сталь и багровые канты, по которым бежит свет.";
  s->unlock_rank = 4;
  s->unlock_kills = 50;
  s->base_color = Color(0.2f, 0.05f, 0.06f);
  s->base_metallic = 0.75f;
  s->base_roughness = 0.3f;
  s->trim_color = Color(0.06f, 0.03f, 0.035f);
  s->sheen_color = Color(0.95f, 0.3f, 0.35f);
  s->sheen = 0.3f;
  s->clearcoat = 0.3f;
  s->accent_color = Color(1.0f, 0.08f, 0.12f);
  s->accent_edges = 0.85f;
  s->edge_range = eng::Vector2(0.28f, 0.58f);
  s->accent_parts = 1.0f;
  s->accent_glow = 2.5f;
  s->parts_glow = 0.8f;
  // One pulse every 1.6 seconds. The other three skins keep the default period of 0 and stay
  // steady.
  s->pulse_period = 1.6f;
  s->pulse_depth = 0.6f;
  s->swatch_light = Color(0.66f, 0.13f, 0.16f);
  s->swatch_dark = Color(0.17f, 0.03f, 0.05f);
  s->swatch_trim = Color(1.0f, 0.22f, 0.26f);
  return s;
}

Ref<WeaponSkin> skin_gold_standard() {
  auto s = eng::make_ref<WeaponSkin>();
  s->resource_path = "skins/gold_standard";
  s->id = "gold_standard";
  s->title = "Золотой стандарт";
  s->description = "Полированное золото с чёрной отделкой — для тех, кто всё доказал.";
  s->unlock_rank = 7;
  s->unlock_kills = 100;
  s->base_color = Color(1.0f, 0.77f, 0.34f);
  s->base_metallic = 1.0f;
  s->base_roughness = 0.16f;
  s->trim_color = Color(0.06f, 0.05f, 0.04f);
  s->trim_metallic = 0.3f;
  s->trim_roughness = 0.4f;
  s->detail = 0.35f;
  s->sheen_color = Color(1.0f, 0.9f, 0.6f);
  s->sheen = 0.2f;
  s->clearcoat = 0.8f;
  s->clearcoat_roughness = 0.08f;
  s->accent_color = Color(1.0f, 0.93f, 0.72f);
  s->accent_metallic = 1.0f;
  s->accent_roughness = 0.1f;
  s->accent_edges = 0.4f;
  s->swatch_light = Color(1.0f, 0.86f, 0.46f);
  s->swatch_dark = Color(0.55f, 0.38f, 0.1f);
  s->swatch_trim = Color(0.08f, 0.07f, 0.05f);
  return s;
}

// Exact, case-sensitive match; an empty list matches nothing, which is why apply without accent
// meshes paints no accents.
bool listed(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The factory skin must stay first, because get_skin falls back to the front entry. The list is
// filled during static initialisation, so static initialisers in other source files cannot count
// on it being ready.
const std::vector<Ref<const WeaponSkin>> WeaponSkins::ALL{
    skin_factory(), skin_tactical_carbon(), skin_crimson_pulse(), skin_gold_standard()};

// Returns a reference into ALL, which never changes or empties, so callers may keep it while the
// program runs.
const Ref<const WeaponSkin>& WeaponSkins::get_skin(std::string_view id) {
  for (const Ref<const WeaponSkin>& skin : ALL)
    if (skin->id == id) return skin;
  return ALL.front();
}

// Either condition is enough. With unlock_rank 2 and unlock_kills 25, rank index 1 and a record of
// 25 opens the skin, while rank index 1 and a record of 24 does not.
bool WeaponSkins::is_unlocked(const WeaponSkin* skin, const PlayerProfile* profile) {
  if (!skin) return false;
  if (skin->unlock_rank <= 0 && skin->unlock_kills <= 0) return true;
  if (!profile) return false;
  // The check for a rank above 0 matters for a skin with only a kill condition: its unlock_rank of
  // 0 would otherwise be met by rank index 0.
  if (skin->unlock_rank > 0 && profile->get_rank() >= skin->unlock_rank) return true;
  return skin->unlock_kills > 0 && profile->get_best_kills_overall() >= skin->unlock_kills;
}

const Ref<const WeaponSkin>& WeaponSkins::current(const PlayerProfile* profile,
                                                  std::string_view weapon_id) {
  if (!profile) return get_skin(FACTORY);
  // A saved id that is not in the catalogue already comes back as the factory skin here, which has
  // no conditions and so passes the unlock check below.
  const Ref<const WeaponSkin>& saved = get_skin(profile->get_weapon_skin(weapon_id));
  return is_unlocked(saved.get(), profile) ? saved : get_skin(FACTORY);
}

std::string_view WeaponSkins::_plural(int n, std::string_view one, std::string_view few,
                                      std::string_view many) {
  return eng::plural_ru(n, one, few, many);
}

std::vector<std::string> WeaponSkins::unlock_lines(const WeaponSkin& skin) {
  std::vector<std::string> lines;
  if (skin.unlock_rank > 0) lines.emplace_back(Ranks::title(skin.unlock_rank));
  if (skin.unlock_kills > 0) {
    // Nominative forms for a bare count: 21 takes "убийство", 22 "убийства" and 25 "убийств".
    const std::string kills = eng::sprintf(
        "%d %s", skin.unlock_kills, _plural(skin.unlock_kills, "убийство", "убийства", "убийств"));
    // The word "или" is added only when a rank line stands above it; a skin with a kill condition
    // alone gets the plain count.
    lines.push_back(lines.empty() ? kills : "или " + kills);
  }
  return lines;
}

std::string WeaponSkins::unlock_text(const WeaponSkin& skin) {
  std::vector<std::string> phrases;
  if (skin.unlock_rank > 0) {
    // The stored rank counts from 0 and the phrase counts from 1, hence the + 1; the title is
    // still looked up by the stored index.
    phrases.push_back(eng::sprintf("со %d-го звания («%s»)", skin.unlock_rank + 1,
                                   Ranks::title(skin.unlock_rank)));
  }
  if (skin.unlock_kills > 0) {
    // The phrase needs the genitive, so the forms differ from unlock_lines: 21 takes "убийства",
    // while 22 and 25 both take "убийств".
    phrases.push_back(eng::sprintf("при рекорде %d %s за бой", skin.unlock_kills,
                                   _plural(skin.unlock_kills, "убийства", "убийств", "убийств")));
  }
  if (phrases.empty()) return "Доступен сразу";
  const std::string text = eng::join(phrases, " или ");
  // The phrases start in lower case so that either can follow "или"; only the joined text gets a
  // capital. The first letter is Cyrillic and takes two bytes in UTF-8, so the cut must come from
  // the decoder, not from a fixed single byte.
  std::size_t first = 0;
  eng::utf8_decode_at(text, 0, &first);
  return eng::to_upper(std::string_view(text).substr(0, first)) + text.substr(first);
}

eng::Vector4 WeaponSkins::_channel(eng::TextureChannel channel) {
  switch (channel) {
    case eng::TextureChannel::Red:
      return {1.0f, 0.0f, 0.0f, 0.0f};
    case eng::TextureChannel::Green:
      return {0.0f, 1.0f, 0.0f, 0.0f};
    case eng::TextureChannel::Blue:
      return {0.0f, 0.0f, 1.0f, 0.0f};
    case eng::TextureChannel::Alpha:
      return {0.0f, 0.0f, 0.0f, 1.0f};
    case eng::TextureChannel::Grayscale:
      break;
  }
  // Grey ends up here: equal thirds of red, green and blue, with alpha left out.
  return {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 0.0f};
}

void WeaponSkins::_set_source_parameters(eng::ShaderMaterial& look,
                                         const eng::StandardMaterial3D& source) {
  if (source.albedo_texture) {
    look.set_shader_parameter("albedo_texture", source.albedo_texture);
    const eng::Vector2i size = source.albedo_texture->get_size();
    // The larger side counts, and the floor of 1 keeps the logarithm below away from zero for an
    // empty texture.
    const double side = std::max(std::max(size.x, size.y), 1);
    // Counts the halvings that bring the larger side down to 128 texels: 2048 gives log2(16) = 4,
    // while 128 or less gives 0. The result stops at 8.
    look.set_shader_parameter("detail_lod",
                              static_cast<float>(std::clamp(std::log2(side / 128.0), 0.0, 8.0)));
  }
  look.set_shader_parameter("albedo_tint", source.albedo_color);
  if (const Ref<eng::Texture2D>& orm =
          source.metallic_texture ? source.metallic_texture : source.roughness_texture) {
    look.set_shader_parameter("orm_texture", orm);
  }
  // The source's metallic factor is folded into the selector, so one dot product gives the scaled
  // value: the blue channel with a factor of 0.5 becomes (0, 0, 0.5, 0). Roughness below works the
  // same way.
  look.set_shader_parameter("metallic_channel",
                            _channel(source.metallic_texture_channel) * source.metallic);
  look.set_shader_parameter("roughness_channel",
                            _channel(source.roughness_texture_channel) * source.roughness);
  // Both the switch and the texture are required; a texture whose switch is off must not change
  // the look.
  const bool normal_map = source.normal_enabled && source.normal_texture;
  look.set_shader_parameter("has_normal_map", normal_map);
  if (normal_map) {
    look.set_shader_parameter("normal_texture", source.normal_texture);
    look.set_shader_parameter("normal_scale", source.normal_scale);
  }
  look.set_shader_parameter("uv_scale", eng::Vector2(source.uv1_scale.x, source.uv1_scale.y));
  look.set_shader_parameter("uv_offset", eng::Vector2(source.uv1_offset.x, source.uv1_offset.y));
  look.set_shader_parameter("use_fov_override", source.use_fov_override);
  look.set_shader_parameter("fov_override", source.fov_override);
  // A scale of 1 stands for no override, so the shader needs no separate flag for it.
  look.set_shader_parameter("z_clip_scale", source.use_z_clip_scale ? source.z_clip_scale : 1.0f);
}

// The key is a bare address and does not keep the look alive; for skin looks _cache does that, so
// the address cannot pass to another material. The stored reference keeps the source alive as
// well.
void WeaponSkins::_remember_source(const eng::Material* look, Ref<eng::Material> source) {
  _sources[look] = std::move(source);
}

// The instance must have a mesh; apply checks this before calling.
eng::Array WeaponSkins::_take_factory_list(const eng::MeshInstance3D& instance) {
  eng::Array list;
  const int surfaces = instance.get_mesh()->get_surface_count();
  list.reserve(static_cast<std::size_t>(surfaces));
  for (int s = 0; s < surfaces; ++s) {
    Ref<eng::Material> shown = instance.get_active_material(s);
    // An instance may already wear a look when its list is taken, for example after its surface
    // count changed. Recording the look itself would make it the "factory" material for good.
    if (const auto it = _sources.find(shown.get()); it != _sources.end()) shown = it->second;
    // A surface without a material still gets an empty entry, so that list positions keep matching
    // surface numbers.
    list.push_back(shown ? eng::Variant(shown) : eng::Variant());
  }
  return list;
}

// Gives null for an index outside the list, an empty entry or an object that is not a material, so
// apply can skip such surfaces with one test.
Ref<eng::Material> WeaponSkins::_entry_material(const eng::Array& list, int surface) {
  if (surface < 0 || surface >= static_cast<int>(list.size())) return nullptr;
  const eng::ObjectRef* object = list[static_cast<std::size_t>(surface)].get_if<eng::ObjectRef>();
  return object ? std::dynamic_pointer_cast<eng::Material>(*object) : nullptr;
}

void WeaponSkins::apply(eng::Node* root, const WeaponSkin* skin,
                        const std::vector<std::string>& materials,
                        const std::vector<std::string>& accent_meshes, double weave_scale) {
  if (!root) return;
  const bool restore = !skin || skin->factory;
  for (eng::MeshInstance3D* instance :
       root->find_children_of_type<eng::MeshInstance3D>(/*include_self=*/true)) {
    const Ref<eng::Mesh>& mesh = instance->get_mesh();
    if (!mesh) continue;
    const int surfaces = mesh->get_surface_count();
    const eng::Variant remembered = instance->get_meta(META_FACTORY);
    eng::Array factory = remembered.get_array();
    // An instance not painted before has no list yet, and one whose mesh now has another number of
    // surfaces has a list that no longer fits; both get a new one.
    if (static_cast<int>(factory.size()) != surfaces) {
      factory = _take_factory_list(*instance);
      instance->set_meta(META_FACTORY, factory);
    }
    const bool accent = listed(accent_meshes, instance->get_name());
    for (int s = 0; s < surfaces; ++s) {
      const Ref<eng::Material> own = _entry_material(factory, s);
      auto standard = std::dynamic_pointer_cast<eng::StandardMaterial3D>(own);
      // The name is checked on the factory material, not on what the surface shows now. A look
      // carries a different name, so testing that would stop a painted gun from being repainted or
      // restored.
      if (!standard || !listed(materials, standard->resource_name)) continue;
      // Past this test skin is not null, which makes the dereference in the other branch valid.
      if (restore)
        instance->set_surface_override_material(s, own);
      else
        instance->set_surface_override_material(s,
                                                material_for(standard, *skin, accent, weave_scale));
    }
  }
}

Ref<eng::ShaderMaterial> WeaponSkins::material_for(const Ref<eng::StandardMaterial3D>& source,
                                                   const WeaponSkin& skin, bool accent,
                                                   double weave_scale) {
  if (!source) return nullptr;
  // The skin enters the key by id alone, so two skins with the same id would share one material.
  // The source enters by instance id: equal materials that are separate objects get separate
  // looks.
  const std::string key = eng::sprintf("%d|%s|%d|%s", source->get_instance_id(), skin.id,
                                       accent ? 1 : 0, eng::float_to_text(weave_scale));
  // A miss inserts an empty entry that is filled at the end. The reference stays good meanwhile,
  // because unordered_map does not move its elements.
  Ref<eng::ShaderMaterial>& cached = _cache[key];
  if (cached) return cached;

  auto look = eng::make_ref<eng::ShaderMaterial>();
  look->shader = shader();
  look->resource_name = eng::sprintf("%s — %s", source->resource_name, skin.title);
  _set_source_parameters(*look, *source);
  // Moving is fine here: the table is a temporary made for this loop and not part of the skin.
  for (auto& [name, value] : skin.get_shader_parameters())
    look->set_shader_parameter(name, std::move(value));
  look->set_shader_parameter("accent_part", accent ? 1.0f : 0.0f);
  look->set_shader_parameter("weave_scale", static_cast<float>(weave_scale));
  // Must accompany each new look, or a factory list taken from a painted instance would record the
  // look as the model's own material.
  _remember_source(look.get(), source);
  cached = look;
  return look;
}

eng::Ref<eng::Shader> WeaponSkins::shader() { return eng::load_shader(SHADER); }

// Both maps go together: once the cache lets go of a look its address may be reused, and a
// leftover _sources entry would then point a new material at the wrong source.
void WeaponSkins::reset_for_tests() {
  _cache.clear();
  _sources.clear();
}
