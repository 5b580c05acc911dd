/*
 * Checks how a fighter's outfit is chosen, unlocked and painted on, from the catalogue down to the
 * shader parameters of one surface. Most tests take an outfit from the catalogue, apply it to a
 * loaded model or a small mesh built by hand, and compare the materials then shown with those
 * shown before. Applying records the model's own materials as metadata on the mesh instance, and
 * taking the outfit off restores from that record. Arms meshes are first split into a sleeves
 * surface and a gloves surface. Split meshes and painted materials are cached and shared, so many
 * checks compare pointers rather than contents, and the caches are reset around each test.
 */
#include "scripts/fighter_outfits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/anim/scene_copy.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/os.h"
#include "scripts/player_profile.h"
#include "scripts/ranks.h"
#include "scripts/tests/looks_fixture.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Ref;
using eng::Vector3;
using looks_test::load_model;
using looks_test::shown_surfaces;
using looks_test::standard;

class FighterOutfitsTest : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Weapon skins are reset along with the outfits because some tests dress guns as well as bodies.
  // Both classes keep state between calls, and the pointer comparisons below depend on starting
  // from none.
  static void reset() {
    FighterOutfits::reset_for_tests();
    WeaponSkins::reset_for_tests();
  }
};

// Gives a reference to the catalogue's own entry, so its address can be compared with those in
// ALL. An unknown or empty id yields the first entry, which is why the result can be dereferenced
// unchecked.
const FighterOutfit& outfit(std::string_view id) { return *FighterOutfits::get_outfit(id); }

// Null means that the surface shows something other than a shader material, so this doubles as the
// test for whether a surface has been painted. The pointer doesn't keep the material alive.
eng::ShaderMaterial* look_of(const eng::MeshInstance3D& mi, int surface) {
  return dynamic_cast<eng::ShaderMaterial*>(mi.get_active_material(surface).get());
}

// std::get throws when the parameter is unset or not a float, so a wrong name fails the test and
// can't pass for zero.
float float_param(const eng::ShaderMaterial& m, const char* name) {
  return std::get<float>(m.get_shader_parameter(name));
}

TEST_F(FighterOutfitsTest, CatalogueHoldsFourOutfitsOpeningUpTheRanks) {
  ASSERT_EQ(FighterOutfits::count(), 4);
  const char* ids[] = {"field", "urban", "desert", "phantom"};
  // The ranks rise with the position in the list. The first has to be 0, since the first entry is
  // what a player wears when the saved choice is locked, unknown or absent.
  const int ranks[] = {0, 2, 4, 6};
  std::set<std::string> titles;
  std::set<int> styles;
  for (int i = 0; i < 4; ++i) {
    const FighterOutfit& o = *FighterOutfits::ALL[static_cast<size_t>(i)];
    EXPECT_EQ(o.id, ids[i]);
    EXPECT_EQ(o.resource_path, std::string("outfits/") + ids[i]);
    EXPECT_EQ(o.unlock_rank, ranks[i]);
    EXPECT_FALSE(o.factory);
    EXPECT_FALSE(o.description.empty());
    EXPECT_GE(o.swatch_spots.size(), 3u);
    for (const char* group : {"clothing", "gloves", "boots", "vest", "helmet", "shoulders"})
      EXPECT_TRUE(o.get_layer(group)) << o.id << " " << group;
    titles.insert(o.title);
    styles.insert(o.clothing->camo_style);
  }
  EXPECT_EQ(titles.size(), 4u);
  EXPECT_EQ(styles.size(), 3u);  // every camouflage style is worn by some outfit
  // Comparing addresses shows that the fallback is the catalogue's entry itself and not an equal
  // copy.
  EXPECT_EQ(&outfit("nope"), FighterOutfits::ALL[0].get());
  EXPECT_EQ(&outfit(""), FighterOutfits::ALL[0].get());
  // Without a profile the player counts as having no rank, and an outfit that asks for rank 0 is
  // still open.
  EXPECT_TRUE(FighterOutfits::is_unlocked(&outfit("field"), nullptr));
}

TEST_F(FighterOutfitsTest, LayerShaderParametersUseTheShadersNames) {
  FighterOutfitLayer l;
  l.metallic = 0.4f;
  l.roughness = 0.2f;
  l.camo_style = FighterOutfitLayer::STRIPES;
  l.camo_coverage = {0.1f, 0.2f, 0.3f};
  const auto params = l.get_shader_parameters();
  // The exact count makes this test fail when a parameter is added or dropped, a reminder to keep
  // the layer and the shader in step.
  EXPECT_EQ(params.size(), 25u);
  EXPECT_EQ(std::get<float>(params.at("metallic_value")), 0.4f);
  EXPECT_EQ(std::get<float>(params.at("roughness_value")), 0.2f);
  EXPECT_EQ(std::get<int>(params.at("camo_style")), 2);
  EXPECT_EQ(std::get<Vector3>(params.at("camo_coverage")), Vector3(0.1f, 0.2f, 0.3f));
  // These four are fields of the layer but not parameters of the shader. Two go under other names,
  // metallic_value and roughness_value; camo_size reaches the shader converted to camo_scale,
  // which also depends on the mesh's density; enabled decides whether the layer is painted at all.
  for (const char* outside : {"enabled", "camo_size", "metallic", "roughness"})
    EXPECT_FALSE(params.contains(outside)) << outside;
}

TEST_F(FighterOutfitsTest, LayerOfAGroupFallsBackAsTheTableSays) {
  // The shade merely tells the layers apart when debugging; the checks compare pointers.
  auto make = [](float shade) {
    auto l = eng::make_ref<FighterOutfitLayer>();
    l->primary_color = {shade, shade, shade};
    return l;
  };
  FighterOutfit o;
  o.clothing = make(0.1f);
  o.gloves = make(0.2f);
  o.vest = make(0.3f);
  // With no layer of their own, sleeves take the clothing, hand_gloves the gloves and shoulders
  // the vest. Boots have no such fallback and give null, as does a group the outfit doesn't know.
  EXPECT_EQ(o.get_layer("sleeves"), o.clothing.get());
  EXPECT_EQ(o.get_layer("hand_gloves"), o.gloves.get());
  EXPECT_EQ(o.get_layer("shoulders"), o.vest.get());
  EXPECT_EQ(o.get_layer("boots"), nullptr);
  EXPECT_EQ(o.get_layer("cape"), nullptr);
  o.sleeves = make(0.4f);
  o.hand_gloves = make(0.5f);
  o.shoulders = make(0.6f);
  // Once set, a group's own layer wins over its fallback.
  EXPECT_EQ(o.get_layer("sleeves"), o.sleeves.get());
  EXPECT_EQ(o.get_layer("hand_gloves"), o.hand_gloves.get());
  EXPECT_EQ(o.get_layer("shoulders"), o.shoulders.get());
  // A factory outfit paints no body group, but its own arms layers still paint the arms.
  o.factory = true;
  for (const char* group : {"clothing", "gloves", "boots", "vest", "helmet", "shoulders"})
    EXPECT_EQ(o.get_layer(group), nullptr) << group;
  EXPECT_EQ(o.get_layer("sleeves"), o.sleeves.get());
  o.sleeves = nullptr;
  EXPECT_EQ(o.get_layer("sleeves"), nullptr);  // the clothing fallback is a body group
}

// Gives the lowest xp that reaches the rank, so a case whose rank equals the unlock rank also
// checks that the limit is inclusive.
PlayerProfile profile_at(int rank) {
  PlayerProfile p;
  p.xp = Ranks::threshold(rank);
  return p;
}

// Skins and outfits answer the same questions; one table for both.
TEST_F(FighterOutfitsTest, UnlockRulesOfSkinsAndOutfits) {
  // A skin opens by rank or by record, whichever comes first, and a requirement of 0 beside a set
  // one doesn't count as met. With rank 5 or 40 kills, rank 1 with 40 kills opens it and so does
  // rank 5 with none. With 20 kills alone, rank 7 with 19 kills stays locked. With rank 3 alone,
  // 500 kills at rank 2 don't help. Where both are 0 it is open even without a profile.
  struct Case {
    const char* what;
    int unlock_rank, unlock_kills;
    int rank, best_kills;  // -1: no profile
    bool open;
  } cases[] = {
      {"outfit", 3, 0, 2, 500, false}, {"outfit", 3, 0, 3, 0, true},  {"outfit", 0, 0, -1, 0, true},
      {"outfit", 6, 0, -1, 0, false},  {"outfit", 1, 0, 1, 0, true},  {"skin", 3, 0, 2, 500, false},
      {"skin", 0, 20, 0, 20, true},    {"skin", 0, 20, 7, 19, false}, {"skin", 5, 40, 1, 40, true},
      {"skin", 5, 40, 5, 0, true},     {"skin", 1, 0, 1, 0, true},    {"skin", 2, 21, -1, 0, false},
      {"skin", 0, 0, -1, 0, true},
  };
  for (const Case& c : cases) {
    // A rank of −1 stands for no profile. One is still built, at rank 0 so that the threshold is
    // asked for a real rank, but the null pointer is what gets passed on.
    PlayerProfile p = profile_at(std::max(c.rank, 0));
    if (c.best_kills > 0) p.submit_kills("tarven", c.best_kills);
    const PlayerProfile* who = c.rank < 0 ? nullptr : &p;
    bool open;
    if (std::string_view(c.what) == "outfit") {
      FighterOutfit o;
      o.unlock_rank = c.unlock_rank;
      open = FighterOutfits::is_unlocked(&o, who);
    } else {
      WeaponSkin s;
      s.unlock_rank = c.unlock_rank;
      s.unlock_kills = c.unlock_kills;
      open = WeaponSkins::is_unlocked(&s, who);
    }
    EXPECT_EQ(open, c.open) << c.what << " rank " << c.unlock_rank << " kills " << c.unlock_kills
                            << " for rank " << c.rank << " record " << c.best_kills;
  }
  // A null outfit counts as locked, even though a null profile alone would not lock an entry of
  // rank 0.
  EXPECT_FALSE(FighterOutfits::is_unlocked(nullptr, nullptr));

  // A saved outfit above the player's rank is worn as the first entry; the profile keeps it.
  PlayerProfile p = profile_at(3);
  p.outfit_id = "desert";
  EXPECT_EQ(FighterOutfits::current(&p)->id, "field");
  EXPECT_EQ(p.outfit_id, "desert");
  // Nothing is chosen again here: the saved id was kept while locked, so reaching rank 4 is enough
  // for the desert outfit to be worn.
  p.xp = Ranks::threshold(4);
  EXPECT_EQ(FighterOutfits::current(&p)->id, "desert");
  p.outfit_id = "urban";
  EXPECT_EQ(FighterOutfits::current(&p)->id, "urban");
  EXPECT_EQ(FighterOutfits::current(nullptr)->id, "field");
}

// Reads in binary mode so that line endings arrive as written. A file that can't be opened gives
// an empty string, which then fails the searches for the kept ids.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the arsenal, the bodies and the battle weapons show for a profile file with an
// unknown and a locked choice: the fallbacks, while the file keeps the ids.
TEST_F(FighterOutfitsTest, UnknownOrLockedChoicesInTheFileFallBackWhereTheyAreUsed) {
  eng::FakeOS os;
  // The override has to be in force before the profile's path is first used, and it lasts to the
  // end of the test so that loading and saving meet the same file. It is declared after os and so
  // is destroyed before it.
  eng::OSOverride use_os(os);
  {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the profile loads it.
    std::ofstream(PlayerProfile::file_path())
        << "[progress]\nxp=120\n[loadout]\noutfit=\"phantom\"\n"
           "[skins]\nrifle=\"gold_standard\"\npistol=\"chrome\"\nshotgun=\"tactical_carbon\"\n";
  }
  PlayerProfile p;
  p.load_from_disk();
  // The cases below rest on this rank: 120 xp is rank 1, under what the phantom outfit and the two
  // known skins ask for.
  ASSERT_EQ(p.get_rank(), 1);
  EXPECT_EQ(FighterOutfits::current(&p)->id, "field");            // locked: rank 6
  EXPECT_EQ(WeaponSkins::current(&p, "rifle")->id, "factory");    // locked: rank 7 or 100
  EXPECT_EQ(WeaponSkins::current(&p, "pistol")->id, "factory");   // unknown
  EXPECT_EQ(WeaponSkins::current(&p, "shotgun")->id, "factory");  // locked: rank 2 or 25
  // Remote fighters wear what their players chose; an unknown id is the first outfit.
  EXPECT_EQ(FighterOutfits::get_outfit(p.outfit_id)->id, "phantom");
  EXPECT_EQ(FighterOutfits::get_outfit("chrome")->id, "field");

  // The body and the guns dressed with what is in force show the factory and field looks.
  auto gun = load_model("models/weapons/rifle_display.glb");
  ASSERT_TRUE(gun);
  const auto before = shown_surfaces(*gun);
  // The locked skin has already been replaced by the factory one, so applying it must leave the
  // very same material objects on the gun.
  WeaponSkins::apply(gun.get(), WeaponSkins::current(&p, "rifle").get(), {"ak74m"});
  const auto after = shown_surfaces(*gun);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].material, before[i].material);
  auto body = load_model("models/fighter.glb");
  ASSERT_TRUE(body);
  FighterOutfits::apply(body.get(), FighterOutfits::current(&p).get());
  auto* mesh = body->find_children_of_type<eng::MeshInstance3D>().front();
  ASSERT_TRUE(look_of(*mesh, 0));
  EXPECT_EQ(look_of(*mesh, 0)->resource_name, "jumpsuit — Полевая форма");

  // Saving comes after all the lookups and both applies, so a fallback that wrote itself into the
  // profile would show up in the file. The unknown pistol id has to survive as well.
  p.save_to_disk();
  const std::string saved = read_file(PlayerProfile::file_path());
  for (const char* kept : {"outfit=\"phantom\"", "rifle=\"gold_standard\"", "pistol=\"chrome\"",
                           "shotgun=\"tactical_carbon\""})
    EXPECT_NE(saved.find(kept), std::string::npos) << kept;
}

TEST_F(FighterOutfitsTest, FighterTakesEveryOutfitAndReturnsToItsOwnLook) {
  auto fighter = load_model("models/fighter.glb");
  ASSERT_TRUE(fighter);
  // Recorded before anything is applied; names and pointers are compared with this list to the end
  // of the test.
  const auto before = shown_surfaces(*fighter);
  std::vector<const FighterOutfit*> sequence;
  for (const auto& o : FighterOutfits::ALL) sequence.push_back(o.get());
  for (const FighterOutfit* o : sequence) {
    // The outfits follow one another with no reset between them, so each must be built from the
    // model's own material and not from the look it replaces. Otherwise the name would carry two
    // titles.
    FighterOutfits::apply(fighter.get(), o);
    const auto now = shown_surfaces(*fighter);
    ASSERT_EQ(now.size(), before.size());  // a body is never split
    for (size_t i = 0; i < now.size(); ++i) {
      const std::string name = before[i].material->resource_name;
      // The face and the visor belong to no outfit group and keep their own material objects under
      // every outfit.
      if (name == "face" || name == "Material.001") {
        EXPECT_EQ(now[i].material, before[i].material) << name;
        continue;
      }
      auto* look = dynamic_cast<eng::ShaderMaterial*>(now[i].material.get());
      ASSERT_TRUE(look) << o->id << " " << name;
      EXPECT_EQ(look->resource_name, name + " — " + o->title);
      EXPECT_EQ(look->shader, FighterOutfits::shader());
      // The body is painted with −1 here, unlike the arms rig, whose sleeves and gloves get tones
      // of their own, 1 and 0.3.
      EXPECT_EQ(float_param(*look, "tone_override"), -1.0f);
    }
  }
  auto* body = fighter->find_children_of_type<eng::MeshInstance3D>().front();
  // The list has one entry per surface, including those left unpainted. It still holds the sources
  // after four outfits in a row, which is what makes the restore below possible.
  const eng::Array factory = body->get_meta(FighterOutfits::META_FACTORY).get_array();
  ASSERT_EQ(factory.size(), before.size());
  // The mercenary body finds its visor in the factory list.
  bool visor = false;
  for (const eng::Variant& v : factory)
    visor |= std::dynamic_pointer_cast<eng::Material>(*v.get_if<eng::ObjectRef>())->resource_name ==
             "Material.001";
  EXPECT_TRUE(visor);

  // A null outfit takes the paint off, and the surfaces must show the same material objects as at
  // the start, not equal copies.
  FighterOutfits::apply(fighter.get(), nullptr);
  const auto restored = shown_surfaces(*fighter);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(restored[i].material, before[i].material);

  // A factory outfit restores every body surface too.
  FighterOutfits::apply(fighter.get(), &outfit("urban"));
  // The clothing layer is set on purpose: a factory outfit must ignore it for the body and restore
  // the surfaces all the same.
  FighterOutfit factory_outfit;
  factory_outfit.factory = true;
  factory_outfit.clothing = outfit("urban").clothing;
  FighterOutfits::apply(fighter.get(), &factory_outfit);
  const auto plain = shown_surfaces(*fighter);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(plain[i].material, before[i].material);
}

TEST_F(FighterOutfitsTest, ArmsRigSplitsIntoSleevesAndGlovesOnce) {
  auto arms = load_model("models/arms.glb");
  ASSERT_TRUE(arms);
  auto* mi = dynamic_cast<eng::MeshInstance3D*>(arms->find_child("Arms"));
  ASSERT_TRUE(mi);
  // Holding a reference keeps the unsplit mesh alive after the instance has been given the split
  // one. It is needed again for the second rig below.
  const Ref<eng::Mesh> source = mi->get_mesh();
  const Ref<eng::Material> arms_material = source->surface_get_material(0);
  const int source_triangles = static_cast<int>(source->surface_get_arrays(0).indices.size() / 3);

  FighterOutfits::apply(arms.get(), &outfit("desert"));
  const Ref<eng::Mesh> split = mi->get_mesh();
  // The split is a new mesh put on the instance. The source must keep its surfaces, as other rigs
  // may share it.
  ASSERT_NE(split, source);
  ASSERT_EQ(split->get_surface_count(), source->get_surface_count() + 1);
  EXPECT_EQ(split->resource_name, source->resource_name);
  EXPECT_EQ(split->surface_get_name(1), source->surface_get_name(0) + " (перчатки)");
  EXPECT_EQ(split->surface_get_material(1), arms_material);
  const int sleeves = static_cast<int>(split->surface_get_arrays(0).indices.size() / 3);
  const int gloves = static_cast<int>(split->surface_get_arrays(1).indices.size() / 3);
  EXPECT_GT(sleeves, 0);
  EXPECT_GT(gloves, 0);
  // The two parts add up to the source's triangles, so none is lost or counted twice in the split.
  EXPECT_EQ(sleeves + gloves, source_triangles);

  // The groups are recorded in surface order, so a later outfit can tell the two surfaces apart
  // although both carry the same source material. The factory list grows with the split for the
  // same reason: one entry per surface.
  const eng::Array groups = mi->get_meta(FighterOutfits::META_GROUPS).get_array();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].get_string(), "sleeves");
  EXPECT_EQ(groups[1].get_string(), "hand_gloves");
  const eng::Array factory = mi->get_meta(FighterOutfits::META_FACTORY).get_array();
  ASSERT_EQ(factory.size(), 2u);
  for (const eng::Variant& v : factory) EXPECT_EQ(*v.get_if<eng::ObjectRef>(), arms_material);

  // Sleeves in the clothing layer at tone 1, gloves in the gloves layer at 0.3, at 1 m a unit.
  auto* sleeve = look_of(*mi, 0);
  auto* glove = look_of(*mi, 1);
  ASSERT_TRUE(sleeve && glove);
  EXPECT_EQ(float_param(*sleeve, "tone_override"), 1.0f);
  EXPECT_FLOAT_EQ(float_param(*glove, "tone_override"), 0.3f);
  EXPECT_EQ(std::get<eng::Color>(sleeve->get_shader_parameter("primary_color")),
            outfit("desert").clothing->primary_color);
  EXPECT_EQ(std::get<eng::Color>(glove->get_shader_parameter("primary_color")),
            outfit("desert").gloves->primary_color);
  // The density is measured on the split mesh's sleeves, and dividing it by the spot size in
  // metres gives spots per texture repeat. No unit factor is needed, since a unit of the arms
  // model is a metre.
  const double density = FighterOutfits::surface_density(*split, 0);
  EXPECT_NEAR(float_param(*sleeve, "camo_scale"), density / outfit("desert").clothing->camo_size,
              1e-3);

  // Another outfit only swaps overrides; none gives both surfaces the arms material.
  FighterOutfits::apply(arms.get(), &outfit("phantom"));
  // The same mesh object stays in place, so an arms rig that is already split isn't split again.
  EXPECT_EQ(mi->get_mesh(), split);
  FighterOutfits::apply(arms.get(), nullptr);
  EXPECT_EQ(mi->get_active_material(0), arms_material);
  EXPECT_EQ(mi->get_active_material(1), arms_material);

  // A second rig of the same mesh takes the cached split.
  auto copy = eng::duplicate_subtree(*arms);
  auto* copy_arms = dynamic_cast<eng::MeshInstance3D*>(copy->find_child("Arms"));
  // The copy comes with the split mesh and both records. Giving it the source mesh and removing
  // the records makes it look like a rig that was never dressed; the split it then receives must
  // be the cached object.
  copy_arms->set_mesh(source);
  copy_arms->remove_meta(FighterOutfits::META_FACTORY);
  copy_arms->remove_meta(FighterOutfits::META_GROUPS);
  FighterOutfits::apply(copy.get(), &outfit("field"));
  EXPECT_EQ(copy_arms->get_mesh(), split);
  // The guns in the rig are not outfit surfaces.
  auto* rifle = dynamic_cast<eng::MeshInstance3D*>(arms->find_child("Object_97"));
  EXPECT_FALSE(look_of(*rifle, 0));
}

// A skinned strip of four vertices per triangle set, with binds by name, by skeleton bone
// and out of range.
struct SplitFixture {
  // The skeleton owns the mesh instance, so `instance` is valid for as long as the fixture lives.
  std::unique_ptr<eng::Skeleton3D> skeleton = std::make_unique<eng::Skeleton3D>("Skeleton");
  eng::MeshInstance3D* instance = nullptr;
  Ref<eng::StandardMaterial3D> arms = standard("arms");

  // Each triangle's three hand weights.
  explicit SplitFixture(const std::vector<std::array<float, 3>>& triangles) {
    skeleton->add_bone("Shoulder");
    skeleton->add_bone("Bone_R.005_039", 0);
    instance = skeleton->add_child(std::make_unique<eng::MeshInstance3D>("Arms"));
    auto skin = eng::make_ref<eng::Skin>();
    skin->add_named_bind("UpperArm_R", {});  // 0: no hand
    skin->add_named_bind("Hand_R_037", {});  // 1: a hand by its name
    // This bind has no name of its own; it counts as a hand through bone 1 of the skeleton,
    // Bone_R.005_039.
    skin->add_bind(1, {});                   // 2: a finger by its skeleton bone
    // The skeleton has two bones, so index 7 is out of range and has to be skipped without a
    // lookup.
    skin->add_bind(7, {});                   // 3: a bone the skeleton lacks
    instance->skin = skin;
    eng::SurfaceArrays a;
    for (size_t t = 0; t < triangles.size(); ++t) {
      for (int c = 0; c < 3; ++c) {
        const float hand = triangles[t][static_cast<size_t>(c)];
        a.positions.push_back({static_cast<float>(t) + (c == 1), static_cast<float>(c == 2), 0});
        a.uvs.push_back({a.positions.back().x, a.positions.back().y});
        a.indices.push_back(static_cast<int32_t>(a.positions.size() - 1));
        // Half the hand weight by name, half by skeleton bone; the rest on the upper arm,
        // and a stray weight on the missing bone that must not count.
        a.bones.insert(a.bones.end(), {1, 2, 0, 3});
        // The weights belong to the binds listed above, in the same order. A hand weight of 0.5
        // becomes 0.25 + 0.25 + 0.5, plus the stray 0.25. Counting one kind of bind alone would
        // give 0.25, and counting the stray would give 0.75; either would put triangles on the
        // wrong side of the limit.
        a.weights.insert(a.weights.end(), {hand * 0.5f, hand * 0.5f, 1.0f - hand, 0.25f});
      }
    }
    auto mesh = eng::make_ref<eng::Mesh>();
    mesh->add_surface(eng::PrimitiveType::Triangles, a, arms, "arms");
    instance->set_mesh(mesh);
  }
  int surfaces() const { return instance->get_mesh()->get_surface_count(); }
  size_t triangles(int surface) const {
    return instance->get_mesh()->surface_get_arrays(surface).indices.size() / 3;
  }
};

TEST_F(FighterOutfitsTest, TrianglesGoToTheGlovesAboveHalfTheirWeightOnTheHands) {
  {
    // A triangle goes to the gloves when its three hand weights add up to more than 1.5, half of
    // the full 3. The sums here are 1.5, 1.6, 0 and 3, so the first sits exactly on the limit and
    // must stay a sleeve.
    SplitFixture f({{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}, {1, 1, 1}});
    FighterOutfits::apply_to_mesh(f.instance, &outfit("field"));
    ASSERT_EQ(f.surfaces(), 2);
    EXPECT_EQ(f.triangles(0), 2u);  // the 1.5 triangle stays a sleeve, with the bare one
    EXPECT_EQ(f.triangles(1), 2u);
    const auto& gloves = f.instance->get_mesh()->surface_get_arrays(1).indices;
    // The split sorts the indices but keeps the vertex numbers: the second triangle still begins
    // at vertex 3 and the fourth at vertex 9.
    EXPECT_EQ(gloves[0], 3);  // the 0.6/0.5/0.5 triangle
    EXPECT_EQ(gloves[3], 9);
  }
  // When all triangles fall on one side there is nothing to separate. The second list includes a
  // triangle exactly at the limit, which counts as no hand.
  struct NoSplit {
    const char* why;
    std::vector<std::array<float, 3>> triangles;
  } cases[] = {
      {"all hand", {{1, 1, 1}, {0.6f, 0.6f, 0.6f}}},
      {"no hand", {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}},
  };
  for (const NoSplit& c : cases) {
    SplitFixture f(c.triangles);
    FighterOutfits::apply_to_mesh(f.instance, &outfit("urban"));
    EXPECT_EQ(f.surfaces(), 1) << c.why;
    // Without a split no groups are recorded, and the single surface is taken for sleeves even if
    // all of it is hand.
    EXPECT_FALSE(f.instance->has_meta(FighterOutfits::META_GROUPS)) << c.why;
    // The whole surface is painted as sleeves.
    auto* look = look_of(*f.instance, 0);
    ASSERT_TRUE(look) << c.why;
    EXPECT_EQ(float_param(*look, "tone_override"), 1.0f);
    EXPECT_EQ(std::get<eng::Color>(look->get_shader_parameter("primary_color")),
              outfit("urban").clothing->primary_color);
  }
  // Without a skin there is nothing to split by.
  SplitFixture bare({{0.5f, 0.5f, 0.5f}, {1, 1, 1}});
  // The vertex weights are still there, but without a skin they can't be traced to a hand, so even
  // the triangle that is all hand stays in the one surface.
  bare.instance->skin = nullptr;
  FighterOutfits::apply_to_mesh(bare.instance, &outfit("field"));
  EXPECT_EQ(bare.surfaces(), 1);
}

eng::SurfaceArrays density_fixture(int triangles, bool indexed) {
  // Every fifth triangle is four times larger in the model than in its UVs (density 4);
  // the others are as large in both (density 1).
  eng::SurfaceArrays a;
  for (int t = 0; t < triangles; ++t) {
    // Density is a length, the square root of model area over UV area: positions scaled by 4 give
    // 16 times the area and a density of 4.
    const float k = t % 5 == 0 ? 4.0f : 1.0f;
    const float x = static_cast<float>(t);
    for (const eng::Vector2& uv :
         {eng::Vector2(x, 0), eng::Vector2(x + 1, 0), eng::Vector2(x, 1)}) {
      a.uvs.push_back(uv);
      a.positions.push_back(Vector3(uv.x, uv.y, 0) * k);
      // Without indices each three vertices in a row form a triangle, so the same shape tests both
      // ways of reading a surface.
      if (indexed) a.indices.push_back(static_cast<int32_t>(a.positions.size() - 1));
    }
  }
  return a;
}

TEST_F(FighterOutfitsTest, DensitySamplesEveryStepthTriangle) {
  // The four surfaces are, in order: large enough to be sampled, small enough to be read whole,
  // without UVs, and with all UVs in one point.
  auto mesh = eng::make_ref<eng::Mesh>();
  mesh->add_surface(eng::PrimitiveType::Triangles, density_fixture(10000, true), standard("a"));
  mesh->add_surface(eng::PrimitiveType::Triangles, density_fixture(3999, false), standard("b"));
  eng::SurfaceArrays no_uvs = density_fixture(10, true);
  no_uvs.uvs.clear();
  mesh->add_surface(eng::PrimitiveType::Triangles, no_uvs, standard("c"));
  eng::SurfaceArrays flat_uvs = density_fixture(10, true);
  for (eng::Vector2& uv : flat_uvs.uvs) uv = {0.5f, 0.5f};
  mesh->add_surface(eng::PrimitiveType::Triangles, flat_uvs, standard("d"));

  // 10,000 triangles: every fifth, which are all the large ones.
  EXPECT_NEAR(FighterOutfits::surface_density(*mesh, 0), 4.0, 1e-9);
  // 3,999: every one; 800 of them large.
  EXPECT_NEAR(FighterOutfits::surface_density(*mesh, 1), std::sqrt((800.0 * 16 + 3199) / 3999),
              1e-9);
  // With no UVs there is no area to divide by, and the density falls back to 100. That is one
  // metre per texture repeat for a body modelled in centimetres.
  EXPECT_EQ(FighterOutfits::surface_density(*mesh, 2), 100.0);
  EXPECT_EQ(FighterOutfits::surface_density(*mesh, 3), 100.0);  // UVs of no area

  // The generated models: centimetres per texture metre on the body, metres on the arms.
  auto fighter = load_model("models/fighter.glb");
  auto arms = load_model("models/arms.glb");
  ASSERT_TRUE(fighter && arms);
  const auto& body = fighter->find_children_of_type<eng::MeshInstance3D>().front()->get_mesh();
  const auto& sleeves = dynamic_cast<eng::MeshInstance3D*>(arms->find_child("Arms"))->get_mesh();
  // Multiplying by each model's unit brings both densities to metres. The bounds are loose but
  // still catch a mixed-up unit, which would be off by a factor of 100.
  const double body_metres = FighterOutfits::surface_density(*body, 0) * FighterOutfits::MODEL_UNIT;
  const double arms_metres =
      FighterOutfits::surface_density(*sleeves, 0) * FighterOutfits::VIEWMODEL_UNIT;
  EXPECT_GT(body_metres, 0.01);
  EXPECT_LT(body_metres, 2.0);
  EXPECT_GT(arms_metres, 0.01);
  EXPECT_LT(arms_metres, 2.0);
}

TEST_F(FighterOutfitsTest, MaterialsAreCachedByTheirWholeKey) {
  const auto jumpsuit = standard("jumpsuit");
  const FighterOutfit& field = outfit("field");
  const FighterOutfitLayer& clothing = *field.clothing;
  const auto m = FighterOutfits::material_for(jumpsuit, field, clothing, 100.0);
  EXPECT_EQ(m->resource_name, "jumpsuit — Полевая форма");
  // Body units: 100 cm per texture metre over spots of 0.18 m (18 cm) → 5.56 spots a metre.
  EXPECT_NEAR(float_param(*m, "camo_scale"), 100.0 / 18.0, 1e-4);
  EXPECT_EQ(float_param(*m, "tone_override"), -1.0f);
  // Arms units: 1 m per texture metre.
  const auto arms = FighterOutfits::material_for(jumpsuit, field, clothing, 1.0, 1.0, 1.0);
  EXPECT_NEAR(float_param(*arms, "camo_scale"), 1.0 / 0.18, 1e-4);
  // A spot size below 1 cm counts as 1 cm.
  auto tiny = eng::make_ref<FighterOutfitLayer>();
  // The size is 0.1 cm, which would give a scale of 1000. Counted as 1 cm it gives 100 / 1 = 100.
  tiny->camo_size = 0.001f;
  EXPECT_NEAR(
      float_param(*FighterOutfits::material_for(jumpsuit, field, *tiny, 100.0), "camo_scale"),
      100.0, 1e-3);

  // Shared: the density's third decimal; split: everything else in the key.
  EXPECT_EQ(FighterOutfits::material_for(jumpsuit, field, clothing, 100.004), m);
  EXPECT_NE(FighterOutfits::material_for(jumpsuit, field, clothing, 100.01), m);
  EXPECT_NE(FighterOutfits::material_for(jumpsuit, field, clothing, 100.0, 0.3), m);
  EXPECT_NE(FighterOutfits::material_for(jumpsuit, field, clothing, 100.0, -1.0, 1.0), m);
  EXPECT_NE(FighterOutfits::material_for(jumpsuit, outfit("urban"), clothing, 100.0), m);
  EXPECT_NE(FighterOutfits::material_for(jumpsuit, field, *field.helmet, 100.0), m);
  // The source counts by identity: another material with the same name gets its own look, since
  // its textures may differ.
  EXPECT_NE(FighterOutfits::material_for(standard("jumpsuit"), field, clothing, 100.0), m);

  // Occlusion comes along only when the source uses it; the first-person override too.
  auto lit = standard("plate");
  lit->ao_enabled = true;
  lit->ao_texture = eng::ImageTexture::create_from_image(
      std::make_shared<eng::Image>(4, 4, eng::Image::Format::RGBA8));
  // The channel reaches the shader as a mask, so green becomes (0, 1, 0, 0).
  lit->ao_texture_channel = eng::TextureChannel::Green;
  lit->ao_light_affect = 0.4f;
  lit->use_fov_override = true;
  lit->fov_override = 60.0f;
  const auto ao = FighterOutfits::material_for(lit, field, *field.vest, 100.0);
  EXPECT_TRUE(std::get<bool>(ao->get_shader_parameter("has_ao")));
  EXPECT_EQ(std::get<eng::Vector4>(ao->get_shader_parameter("ao_channel")),
            eng::Vector4(0, 1, 0, 0));
  EXPECT_EQ(float_param(*ao, "ao_light_affect"), 0.4f);
  EXPECT_TRUE(std::get<bool>(ao->get_shader_parameter("use_fov_override")));
  EXPECT_FALSE(std::get<bool>(m->get_shader_parameter("has_ao")));
  // For a source without occlusion the texture parameter is left unset altogether, rather than set
  // to a null texture.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(m->get_shader_parameter("ao_texture")));
}

// One mesh carrying the hands and the gun: the outfit's split lengthens it while the gun
// wears a skin.
TEST_F(FighterOutfitsTest, LooksAreNeverRecordedAsFactoryMaterials) {
  SplitFixture f({{0.0f, 0.0f, 0.0f}, {1, 1, 1}});
  const auto ak = standard("ak74m");
  {
    Ref<eng::Mesh> mesh = f.instance->get_mesh();
    // The gun gets a copy of the hands' geometry, weights included. It must still stay in one
    // piece, since its material isn't one the outfit paints.
    eng::SurfaceArrays gun = mesh->surface_get_arrays(0);
    mesh->add_surface(eng::PrimitiveType::Triangles, gun, ak, "ak74m");
  }
  const WeaponSkin* a = WeaponSkins::get_skin("tactical_carbon").get();
  const WeaponSkin* b = WeaponSkins::get_skin("crimson_pulse").get();
  // The order matters: the skin records its list while the mesh has two surfaces, and the outfit
  // then lengthens the mesh to three. The next skin has to cope with a record shorter than the
  // mesh, in which the gloves are still missing.
  WeaponSkins::apply(f.instance, a, {"ak74m"});
  FighterOutfits::apply_to_mesh(f.instance, &outfit("urban"));
  // The gloves are added at the end, so the gun keeps index 1 and records made before the split
  // still point at it.
  ASSERT_EQ(f.surfaces(), 3);  // sleeves, the gun, gloves
  WeaponSkins::apply(f.instance, b, {"ak74m"});
  // The new skin's look has to come from the gun's own material. Had the first skin been taken for
  // the source, material_for would give a different object.
  EXPECT_EQ(f.instance->get_active_material(1), WeaponSkins::material_for(ak, *b));
  WeaponSkins::apply(f.instance, WeaponSkins::get_skin("factory").get(), {"ak74m"});
  EXPECT_EQ(f.instance->get_active_material(1), ak);
  // Both lists hold the sources, never a look.
  for (std::string_view key : {WeaponSkins::META_FACTORY, FighterOutfits::META_FACTORY}) {
    const eng::Variant list = f.instance->get_meta(key);
    // An outfit's look is a ShaderMaterial, so if one had slipped into the list the cast would
    // give null.
    for (const eng::Variant& v : list.get_array())
      EXPECT_TRUE(std::dynamic_pointer_cast<eng::StandardMaterial3D>(*v.get_if<eng::ObjectRef>()))
          << key;
  }
  // And the outfit still comes off the hands.
  FighterOutfits::apply_to_mesh(f.instance, nullptr);
  // Sleeves and gloves both go back to the one material they shared before the split.
  EXPECT_EQ(f.instance->get_active_material(0), f.arms);
  EXPECT_EQ(f.instance->get_active_material(2), f.arms);
}

TEST_F(FighterOutfitsTest, DisabledLayersAndUnknownSurfacesKeepTheModelsLook) {
  auto node = std::make_unique<eng::Node3D>("Body");
  auto mesh = eng::make_ref<eng::Mesh>();
  eng::SurfaceArrays tri = density_fixture(1, true);
  // One surface for each case: a group whose layer is disabled, a group that gets painted, and a
  // name that belongs to no group.
  const auto jumpsuit = standard("jumpsuit"), boots = standard("boots"), cape = standard("cape");
  mesh->add_surface(eng::PrimitiveType::Triangles, tri, jumpsuit, "jumpsuit");
  mesh->add_surface(eng::PrimitiveType::Triangles, tri, boots, "boots");
  mesh->add_surface(eng::PrimitiveType::Triangles, tri, cape, "cape");
  auto* mi = node->add_child(std::make_unique<eng::MeshInstance3D>("Mesh"));
  mi->set_mesh(mesh);
  auto off = eng::make_ref<FighterOutfitLayer>();
  off->enabled = false;
  FighterOutfit o;
  o.id = "test";
  o.clothing = off;
  o.boots = outfit("field").boots;
  FighterOutfits::apply(node.get(), &o);
  EXPECT_EQ(mi->get_active_material(0), jumpsuit);
  EXPECT_TRUE(look_of(*mi, 1));
  EXPECT_EQ(mi->get_active_material(2), cape);
  // The surface has to be left without an override, not given one that repeats the mesh's
  // material.
  EXPECT_FALSE(mi->get_surface_override_material(2));
  // Both entry points accept null and do nothing, so callers needn't check whether a model was
  // found.
  FighterOutfits::apply_to_mesh(nullptr, &o);
  FighterOutfits::apply(nullptr, &o);
}

TEST_F(FighterOutfitsTest, OutfitShaderLoadsFromTheAssetRoot) {
  const Ref<eng::Shader> shader = FighterOutfits::shader();
  ASSERT_TRUE(shader);
  // Parameters are matched to the shader by name, so a name missing from its code would have no
  // effect on the look. The space put before each name makes the match start at the beginning of a
  // word, so the tail of a longer name doesn't count.
  for (const char* name : {"primary_color", "camo_style", "camo_coverage", "camo_scale",
                           "tone_override", "glow_core", "has_ao", "ao_channel"})
    EXPECT_NE(shader->get_code().find(std::string(" ") + name), std::string::npos) << name;
}

}  // namespace
