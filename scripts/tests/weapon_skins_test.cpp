/*
 * Exercises the weapon skins end to end: the catalogue, the unlock rule and its Russian wording,
 * the skin a player's profile resolves to, and the painting of gun models with shader materials.
 * WeaponSkins is used through static calls and hands back the same material object for the same
 * request, so the fixture resets it around each test. The painting tests share one pattern: record
 * what the surfaces show, apply skins by material name, then compare material pointers with the
 * record. Identity matters there, because an equal copy would hide a lost original or a needless
 * new material.
 */
#include "scripts/weapon_skins.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/anim/scene_copy.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/texture.h"
#include "scripts/player_profile.h"
#include "scripts/ranks.h"
#include "scripts/tests/looks_fixture.h"

namespace {

using eng::Ref;
using looks_test::load_model;
using looks_test::shown_surfaces;
using looks_test::standard;

// The reset runs on both sides of a test, so neither a catalogue nor a painted material carries
// over from the test before or leaks into a later one in the same process.
class WeaponSkinsTest : public testing::Test {
 protected:
  void SetUp() override { WeaponSkins::reset_for_tests(); }
  void TearDown() override { WeaponSkins::reset_for_tests(); }
};

// The smart pointer returned by get_skin ends with this statement, so the reference relies on the
// catalogue in WeaponSkins::ALL still owning the entry. It must not be kept across a reset. An
// unknown id yields the first entry, which is why the dereference needs no check in these tests.
const WeaponSkin& skin(std::string_view id) { return *WeaponSkins::get_skin(id); }

TEST_F(WeaponSkinsTest, CatalogueHoldsFourSkinsWithTheFactoryFirst) {
  // An assertion rather than an expectation, because the loop below indexes ALL up to 3 and would
  // read past the end of a shorter catalogue.
  ASSERT_EQ(WeaponSkins::count(), 4);
  const char* ids[] = {"factory", "tactical_carbon", "crimson_pulse", "gold_standard"};
  // Both sets drop duplicates, so their final sizes show whether a title or a swatch colour was
  // repeated.
  std::set<std::string> titles;
  std::set<std::tuple<float, float, float>> swatches;
  for (int i = 0; i < 4; ++i) {
    const WeaponSkin& s = *WeaponSkins::ALL[static_cast<size_t>(i)];
    // The position in the catalogue is part of the check: the first entry doubles as the fallback
    // for unknown ids.
    EXPECT_EQ(s.id, ids[i]);
    EXPECT_EQ(s.resource_path, std::string("skins/") + ids[i]);
    // Compares addresses: a lookup by id has to return the catalogue's own object, not a copy with
    // the same fields.
    EXPECT_EQ(&skin(ids[i]), &s);
    EXPECT_FALSE(s.description.empty());
    titles.insert(s.title);
    for (const eng::Color& c : {s.swatch_light, s.swatch_dark, s.swatch_trim})
      swatches.insert({c.r, c.g, c.b});
  }
  EXPECT_EQ(titles.size(), 4u);
  // Three swatches from each of four skins make 12 only when no colour occurs twice, even across
  // different skins.
  EXPECT_EQ(swatches.size(), 12u);
  const WeaponSkin& factory = skin(WeaponSkins::FACTORY);
  EXPECT_TRUE(factory.factory);
  EXPECT_EQ(factory.unlock_rank, 0);
  EXPECT_EQ(factory.unlock_kills, 0);
  // A null profile is enough for the factory skin, since it sets neither a rank nor a kill
  // condition.
  EXPECT_TRUE(WeaponSkins::is_unlocked(&factory, nullptr));
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(WeaponSkins::ALL[static_cast<size_t>(i)]->factory);
  // Unknown ids fall back to the first entry.
  EXPECT_EQ(&skin("chrome"), WeaponSkins::ALL[0].get());
  EXPECT_EQ(&skin(""), WeaponSkins::ALL[0].get());
}

TEST_F(WeaponSkinsTest, ShaderParametersAreTheCoatCarbonAndAccentFields) {
  // Starts from a default skin and changes three fields of different types, a colour, a vector and
  // a float, so each kind of value is seen to pass into the parameter map.
  WeaponSkin s;
  s.base_color = {0.1f, 0.2f, 0.3f};
  s.edge_range = {0.1f, 0.9f};
  s.pulse_depth = 0.25f;
  const auto params = s.get_shader_parameters();
  // The exact count catches a field that is added to the map or dropped from it without this test
  // being brought into line.
  EXPECT_EQ(params.size(), 26u);
  EXPECT_EQ(std::get<eng::Color>(params.at("base_color")), eng::Color(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(std::get<eng::Vector2>(params.at("edge_range")), eng::Vector2(0.1f, 0.9f));
  EXPECT_EQ(std::get<float>(params.at("pulse_depth")), 0.25f);
  // Was not set above, so this is the default of the struct: defaults are passed on too, not left
  // out.
  EXPECT_EQ(std::get<float>(params.at("weave_on_base")), 0.0f);
  // Catalogue data such as ids, ranks and swatches must stay out of the map.
  for (const char* outside : {"id", "title", "unlock_rank", "swatch_light", "factory"})
    EXPECT_FALSE(params.contains(outside)) << outside;
}

// Puts the profile exactly on the experience threshold of the rank, the lowest value that counts
// as having reached it. Zero kills submits no record at all. An odd record goes to one map and an
// even one to the other, so 19 and 20 land on different maps and the unlock rule has to look for
// the best record over both.
PlayerProfile profile_at(int rank, int best_kills) {
  PlayerProfile p;
  p.xp = Ranks::threshold(rank);
  if (best_kills > 0) p.submit_kills(best_kills % 2 ? "warehouse" : "tarven", best_kills);
  return p;
}

TEST_F(WeaponSkinsTest, UnlockRuleOpensByRankOrByTheBestRecord) {
  // A condition of zero means "no such way to open", not "already met". The row {3, 0, 2, 1000}
  // stays closed although 1000 kills exceed zero, and {0, 20, 7, 19} stays closed although rank 7
  // exceeds zero. Only when both are zero is the skin open to everyone. Limits are inclusive: 20
  // kills open a limit of 20 and 19 do not. With both set, either one is enough, as in {5, 40, 1,
  // 40}.
  struct Case {
    int unlock_rank, unlock_kills;
    int rank, best_kills;
    bool open;
  } cases[] = {
      {3, 0, 2, 1000, false}, {3, 0, 3, 0, true},    {3, 0, 7, 0, true},   {0, 20, 0, 20, true},
      {0, 20, 0, 21, true},   {0, 20, 7, 19, false}, {5, 40, 1, 40, true}, {5, 40, 5, 0, true},
      {5, 40, 4, 39, false},  {0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    WeaponSkin s;
    s.unlock_rank = c.unlock_rank;
    s.unlock_kills = c.unlock_kills;
    const PlayerProfile p = profile_at(c.rank, c.best_kills);
    EXPECT_EQ(WeaponSkins::is_unlocked(&s, &p), c.open)
        << "rank " << c.unlock_rank << " kills " << c.unlock_kills << " for a rank " << c.rank
        << " player with " << c.best_kills;
    // Without a profile only a skin without conditions is open.
    EXPECT_EQ(WeaponSkins::is_unlocked(&s, nullptr), c.unlock_rank == 0 && c.unlock_kills == 0);
  }
  // Rank 7 with 500 kills meets the conditions used above, so a refusal here can only come from
  // the null skin.
  const PlayerProfile top = profile_at(7, 500);
  EXPECT_FALSE(WeaponSkins::is_unlocked(nullptr, &top));
}

TEST_F(WeaponSkinsTest, UnlockTextsFollowThePluralRule) {
  // The two texts need different grammatical cases. The short line has the count on its own,
  // giving "21 убийство" and "22 убийства", while the sentence puts it after "при рекорде", giving
  // "21 убийства" and "22 убийств". The rows 11 and 12 are there because they do not follow their
  // last digit as 21 and 22 do. Ranks count from zero but are shown from one, so rank 1 reads
  // "2-го звания".
  struct Case {
    int rank, kills;
    std::vector<std::string> lines;
    std::string text;
  } cases[] = {
      {1, 0, {"Рядовой"}, "Со 2-го звания («Рядовой»)"},
      {0, 1, {"1 убийство"}, "При рекорде 1 убийства за бой"},
      {0, 11, {"11 убийств"}, "При рекорде 11 убийств за бой"},
      {0, 12, {"12 убийств"}, "При рекорде 12 убийств за бой"},
      {0, 21, {"21 убийство"}, "При рекорде 21 убийства за бой"},
      {0, 22, {"22 убийства"}, "При рекорде 22 убийств за бой"},
      {2,
       25,
       {"Капрал", "или 25 убийств"},
       "Со 3-го звания («Капрал») или при рекорде 25 убийств за бой"},
      {2,
       21,
       {"Капрал", "или 21 убийство"},
       "Со 3-го звания («Капрал») или при рекорде 21 убийства за бой"},
      {7, 0, {"Легенда арены"}, "Со 8-го звания («Легенда арены»)"},
      {0, 0, {}, "Доступен сразу"},
  };
  // The same skin feeds both functions, so the short lines and the full sentence cannot drift
  // apart for one pair of conditions. The pair 0/0 gives no lines at all but still a sentence.
  for (const Case& c : cases) {
    WeaponSkin s;
    s.unlock_rank = c.rank;
    s.unlock_kills = c.kills;
    EXPECT_EQ(WeaponSkins::unlock_lines(s), c.lines) << c.rank << "/" << c.kills;
    EXPECT_EQ(WeaponSkins::unlock_text(s), c.text) << c.rank << "/" << c.kills;
  }
}

TEST_F(WeaponSkinsTest, LockedOrUnknownSavedSkinIsWornAsFactoryAndKept) {
  PlayerProfile p = profile_at(2, 10);
  p.set_weapon_skin("rifle", "tactical_carbon");  // rank 2: open
  p.set_weapon_skin("pistol", "gold_standard");   // rank 7 or 100 kills: locked
  p.set_weapon_skin("shotgun", "chrome");         // no such skin
  EXPECT_EQ(WeaponSkins::current(&p, "rifle")->id, "tactical_carbon");
  EXPECT_EQ(WeaponSkins::current(&p, "pistol")->id, "factory");
  EXPECT_EQ(WeaponSkins::current(&p, "shotgun")->id, "factory");
  EXPECT_EQ(WeaponSkins::current(&p, "grenade")->id, "factory");  // no entry
  EXPECT_EQ(WeaponSkins::current(nullptr, "rifle")->id, "factory");
  // Falling back happens only when the skin is read. The profile still holds the player's choice,
  // the locked one as well as the unknown one.
  EXPECT_EQ(p.get_weapon_skin("pistol"), "gold_standard");
  EXPECT_EQ(p.get_weapon_skin("shotgun"), "chrome");
  // Earning the record opens the saved choice without touching the profile again.
  p.submit_kills("tarven", 100);
  // The new record of 100 replaces the earlier 10 on the same map and meets the kill condition,
  // although the rank is still 2.
  EXPECT_EQ(WeaponSkins::current(&p, "pistol")->id, "gold_standard");
}

// One model file and the names of the source materials a skin may repaint on it. Surfaces with
// other materials must come through untouched.
struct GunCase {
  const char* model;
  std::vector<std::string> materials;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one inherited from WeaponSkinsTest.
class SkinGuns : public WeaponSkinsTest, public testing::WithParamInterface<GunCase> {};

// Runs factory, carbon, crimson, no skin, crimson and factory on one model without reloading it.
// Each step starts from what the previous one left, so a skin that took the current look for the
// original would show up in the later comparisons.
TEST_P(SkinGuns, AnySequenceEndsOnTheFirstRecordedMaterials) {
  auto model = load_model(GetParam().model);
  ASSERT_TRUE(model);
  // Taken before the first apply, so it holds the materials the model was loaded with. All later
  // checks go back to this list, index by index.
  const auto before = shown_surfaces(*model);
  const auto& materials = GetParam().materials;
  const Ref<const WeaponSkin> carbon = WeaponSkins::get_skin("tactical_carbon");
  const Ref<const WeaponSkin> crimson = WeaponSkins::get_skin("crimson_pulse");

  // The factory skin on a model that never wore one records and changes nothing.
  WeaponSkins::apply(model.get(), WeaponSkins::get_skin("factory").get(), materials);
  auto after = shown_surfaces(*model);
  // The loops below index the new list by the size of the old one, so a difference in length has
  // to stop the test here.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].material, before[i].material);

  // Starts again at zero for each skin inside the loop, so the value after the loop belongs to the
  // last skin alone.
  int painted = 0;
  for (const WeaponSkin* s : {carbon.get(), crimson.get()}) {
    WeaponSkins::apply(model.get(), s, materials);
    after = shown_surfaces(*model);
    painted = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      // Decides by the name of the original material, because a painted surface already carries a
      // longer name.
      const bool listed = std::find(materials.begin(), materials.end(),
                                    before[i].material->resource_name) != materials.end();
      if (!listed) {
        EXPECT_EQ(after[i].material, before[i].material) << "not a skin surface";
        continue;
      }
      ++painted;
      auto* look = dynamic_cast<eng::ShaderMaterial*>(after[i].material.get());
      ASSERT_TRUE(look) << before[i].material->resource_name;
      // Crimson is painted straight over carbon, yet its name must be the original's name with a
      // single title added. Building from the worn material would leave both titles in it.
      EXPECT_EQ(look->resource_name, before[i].material->resource_name + " — " + s->title);
      // All painted surfaces use one shader object and differ only in their parameters.
      EXPECT_EQ(look->shader, WeaponSkins::shader());
    }
  }
  // Without this a model in which no surface matches the list would pass, as the loop would have
  // had nothing painted to check.
  EXPECT_GT(painted, 0);

  // A null skin takes the paint off, with the same result as the factory skin.
  WeaponSkins::apply(model.get(), nullptr, materials);
  after = shown_surfaces(*model);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].material, before[i].material);
  // Paints once more first, so that the factory skin has something to undo. Straight after the
  // null skin the comparison would hold even if it did nothing.
  WeaponSkins::apply(model.get(), crimson.get(), materials);
  WeaponSkins::apply(model.get(), WeaponSkins::get_skin("factory").get(), materials);
  after = shown_surfaces(*model);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].material, before[i].material);
}

INSTANTIATE_TEST_SUITE_P(GeneratedGuns, SkinGuns,
                         testing::Values(GunCase{"models/weapons/rifle_display.glb", {"ak74m"}},
                                         GunCase{"models/weapons/pistol_display.glb", {"deagle"}},
                                         GunCase{"models/weapons/shotgun_display.glb", {"shotgun"}},
                                         GunCase{"models/weapons/pistol.glb", {"deagle"}},
                                         GunCase{"models/arms.glb", {"ak74m"}}),
                         [](const testing::TestParamInfo<GunCase>& info) {
                           // Turns the path into a test name, since GoogleTest accepts only
                           // letters, digits and underscores there and requires each name to be
                           // unique. "models/weapons/rifle_display.glb" becomes "rifle_display".
                           std::string name = info.param.model;
                           // Without a slash rfind returns npos, and adding one wraps to zero,
                           // which keeps the whole name.
                           name = name.substr(name.rfind('/') + 1);
                           // Needs a dot in the file name: with npos resize would throw.
                           name.resize(name.find('.'));
                           return name;
                         });

TEST_F(WeaponSkinsTest, ViewModelHandsNeverChange) {
  auto arms = load_model("models/arms.glb");
  ASSERT_TRUE(arms);
  // Takes the first mesh found, which is why the name is asserted next: the checks below mean
  // nothing on the gun's meshes.
  auto* hands = arms->find_children_of_type<eng::MeshInstance3D>().front();
  ASSERT_EQ(hands->get_name(), "Arms");
  const Ref<eng::Material> own = hands->get_active_material(0);
  for (const char* id : {"gold_standard", "factory", "crimson_pulse"}) {
    WeaponSkins::apply(arms.get(), WeaponSkins::get_skin(id).get(), {"ak74m"});
    EXPECT_EQ(hands->get_active_material(0), own);
    // The check above would also pass if the same material had been written as an override. This
    // one shows that the surface has none.
    EXPECT_FALSE(hands->get_surface_override_material(0));
  }
}

TEST_F(WeaponSkinsTest, ModelsOfOneSourceShareMaterialsAndAccentMeshesGetTheirOwn) {
  auto first = load_model("models/weapons/rifle_display.glb");
  ASSERT_TRUE(first);
  // Copied before either model is painted, so both start from the same source materials.
  std::unique_ptr<eng::Node> second = eng::duplicate_subtree(*first);
  const WeaponSkin* carbon = WeaponSkins::get_skin("tactical_carbon").get();
  // Only this model names an accent mesh. The second one is painted without any, so its magazine
  // serves as the plain counterpart.
  WeaponSkins::apply(first.get(), carbon, {"ak74m"}, {"Magazine"});
  WeaponSkins::apply(second.get(), carbon, {"ak74m"});

  auto* receiver1 = first->get_node_as<eng::MeshInstance3D>("Receiver");
  auto* magazine1 = first->get_node_as<eng::MeshInstance3D>("Magazine");
  auto* receiver2 = second->get_node_as<eng::MeshInstance3D>("Receiver");
  auto* magazine2 = second->get_node_as<eng::MeshInstance3D>("Magazine");
  ASSERT_TRUE(receiver1 && magazine1 && receiver2 && magazine2);
  // Two separate models get the same material object, because source material, skin, accent flag
  // and weave scale agree.
  EXPECT_EQ(receiver1->get_active_material(0), receiver2->get_active_material(0));
  EXPECT_EQ(magazine2->get_active_material(0), receiver2->get_active_material(0));
  // The accent flag is part of what tells materials apart. Sharing here would give the receiver
  // the accent look as well, since a parameter applies to the whole material.
  EXPECT_NE(magazine1->get_active_material(0), receiver1->get_active_material(0));
  auto* accent = dynamic_cast<eng::ShaderMaterial*>(magazine1->get_active_material(0).get());
  auto* plain = dynamic_cast<eng::ShaderMaterial*>(receiver1->get_active_material(0).get());
  ASSERT_TRUE(accent && plain);
  EXPECT_EQ(std::get<float>(accent->get_shader_parameter("accent_part")), 1.0f);
  EXPECT_EQ(std::get<float>(plain->get_shader_parameter("accent_part")), 0.0f);

  // Another weave scale is another material; the same key is the same object.
  const auto ak = std::dynamic_pointer_cast<eng::StandardMaterial3D>(
      receiver1->get_mesh()->surface_get_material(0));
  ASSERT_TRUE(ak);
  // The mesh still reports its source material after painting, because the skin sits in the
  // surface override. That lets the test ask for a material by hand from the same source.
  const auto fine = WeaponSkins::material_for(ak, *carbon, false, 320.0);
  EXPECT_NE(fine, receiver1->get_active_material(0));
  EXPECT_EQ(WeaponSkins::material_for(ak, *carbon, false, 320.0), fine);
  EXPECT_EQ(std::get<float>(fine->get_shader_parameter("weave_scale")), 320.0f);
  // Leaving out the last two arguments must lead to the very object that apply put on the
  // receiver.
  EXPECT_EQ(WeaponSkins::material_for(ak, *carbon), receiver1->get_active_material(0));
}

// The pixels do not matter to the tests. They look at the size, which sets the level of detail,
// and at the identity of the object.
Ref<eng::ImageTexture> texture(int width, int height) {
  return eng::ImageTexture::create_from_image(
      std::make_shared<eng::Image>(width, height, eng::Image::Format::RGBA8));
}

TEST_F(WeaponSkinsTest, BuiltMaterialTakesTheSourcesTexturesChannelsAndViewOverride) {
  auto source = standard("deagle", {0.8f, 0.7f, 0.6f, 1.0f});
  source->albedo_texture = texture(512, 256);
  // Strength and channel end up in one vector: 0.5 read from blue becomes (0, 0, 0.5, 0), so the
  // shader can take a dot product instead of choosing a channel.
  source->metallic = 0.5f;
  source->metallic_texture = texture(64, 64);
  source->metallic_texture_channel = eng::TextureChannel::Blue;
  // Grayscale spreads the strength evenly over red, green and blue: 0.9 / 3 gives 0.3 in each and
  // leaves alpha at zero.
  source->roughness = 0.9f;
  source->roughness_texture_channel = eng::TextureChannel::Grayscale;
  source->normal_enabled = true;
  source->normal_texture = texture(32, 32);
  source->normal_scale = 0.7f;
  source->uv1_scale = {2.0f, 3.0f, 1.0f};
  source->uv1_offset = {0.25f, 0.5f, 0.0f};
  // A view model's copy: its own field of view and depth clip.
  source->use_fov_override = true;
  source->fov_override = 55.0f;
  source->use_z_clip_scale = true;
  source->z_clip_scale = 0.4f;

  const auto m = WeaponSkins::material_for(source, skin("gold_standard"), true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->resource_name, "deagle — Золотой стандарт");
  auto param = [&](const char* name) { return m->get_shader_parameter(name); };
  EXPECT_EQ(std::get<Ref<eng::Texture2D>>(param("albedo_texture")), source->albedo_texture);
  EXPECT_FLOAT_EQ(std::get<float>(param("detail_lod")), 2.0f);  // 512 px: two halvings to 128
  EXPECT_EQ(std::get<eng::Color>(param("albedo_tint")), source->albedo_color);
  EXPECT_EQ(std::get<Ref<eng::Texture2D>>(param("orm_texture")), source->metallic_texture);
  EXPECT_EQ(std::get<eng::Vector4>(param("metallic_channel")), eng::Vector4(0, 0, 0.5f, 0));
  const eng::Vector4 grey = std::get<eng::Vector4>(param("roughness_channel"));
  EXPECT_FLOAT_EQ(grey.x, 0.3f);
  EXPECT_FLOAT_EQ(grey.y, 0.3f);
  EXPECT_FLOAT_EQ(grey.z, 0.3f);
  EXPECT_FLOAT_EQ(grey.w, 0.0f);
  EXPECT_EQ(std::get<bool>(param("has_normal_map")), true);
  EXPECT_EQ(std::get<Ref<eng::Texture2D>>(param("normal_texture")), source->normal_texture);
  EXPECT_EQ(std::get<float>(param("normal_scale")), 0.7f);
  // The source scales and offsets in three dimensions, and only x and y are carried over.
  EXPECT_EQ(std::get<eng::Vector2>(param("uv_scale")), eng::Vector2(2.0f, 3.0f));
  EXPECT_EQ(std::get<eng::Vector2>(param("uv_offset")), eng::Vector2(0.25f, 0.5f));
  EXPECT_EQ(std::get<bool>(param("use_fov_override")), true);
  EXPECT_EQ(std::get<float>(param("fov_override")), 55.0f);
  EXPECT_EQ(std::get<float>(param("z_clip_scale")), 0.4f);
  EXPECT_EQ(std::get<float>(param("accent_part")), 1.0f);
  EXPECT_EQ(std::get<float>(param("weave_scale")), 160.0f);
  // The skin's own parameters are set on the same material as those taken from the source.
  EXPECT_EQ(std::get<eng::Color>(param("base_color")), skin("gold_standard").base_color);

  // A plain source: no textures, no normal map, no depth clip; alpha and red selectors.
  auto plain = standard("shotgun");
  // Alpha puts the strength in the fourth component. Roughness below leaves its channel alone and
  // lands in the first, which shows that red is the default.
  plain->metallic = 0.25f;
  plain->metallic_texture_channel = eng::TextureChannel::Alpha;
  plain->roughness = 0.5f;
  plain->normal_texture = texture(8, 8);  // present but normal mapping off
  const auto p = WeaponSkins::material_for(plain, skin("tactical_carbon"));
  // These parameters must not be set at all, which the variant reports as monostate, rather than
  // set to a null texture or to zero.
  for (const char* unset : {"albedo_texture", "detail_lod", "orm_texture", "normal_texture"})
    EXPECT_TRUE(std::holds_alternative<std::monostate>(p->get_shader_parameter(unset))) << unset;
  EXPECT_EQ(std::get<bool>(p->get_shader_parameter("has_normal_map")), false);
  EXPECT_EQ(std::get<eng::Vector4>(p->get_shader_parameter("metallic_channel")),
            eng::Vector4(0, 0, 0, 0.25f));
  EXPECT_EQ(std::get<eng::Vector4>(p->get_shader_parameter("roughness_channel")),
            eng::Vector4(0.5f, 0, 0, 0));
  EXPECT_EQ(std::get<bool>(p->get_shader_parameter("use_fov_override")), false);
  // With depth clipping off the neutral factor 1 is passed.
  EXPECT_EQ(std::get<float>(p->get_shader_parameter("z_clip_scale")), 1.0f);

  // The texture's level of detail stays within 0 to 8, and the roughness texture serves when
  // there is no metallic one.
  struct LodCase {
    // The longer side decides, counted in halvings down to 128: 16 by 1024 gives 1024 / 128 = 8,
    // so 3. A side of 64 would come out at -1 and is held at 0, and 65536 would give 9 and is held
    // at 8.
    int width, height;
    float lod;
  } lods[] = {{64, 64, 0.0f}, {128, 16, 0.0f}, {16, 1024, 3.0f}, {65536, 1, 8.0f}};
  for (const LodCase& c : lods) {
    auto s = standard("ak74m");
    s->albedo_texture = texture(c.width, c.height);
    s->roughness_texture = texture(4, 4);
    const auto built = WeaponSkins::material_for(s, skin("crimson_pulse"));
    EXPECT_FLOAT_EQ(std::get<float>(built->get_shader_parameter("detail_lod")), c.lod)
        << c.width << "x" << c.height;
    EXPECT_EQ(std::get<Ref<eng::Texture2D>>(built->get_shader_parameter("orm_texture")),
              s->roughness_texture);
  }
}

TEST_F(WeaponSkinsTest, MeshesMadeLaterAndMeshesThatChangeAreTakenAgain) {
  auto gun = std::make_unique<eng::Node3D>("Gun");
  auto mesh = eng::make_ref<eng::Mesh>();
  eng::SurfaceArrays tri;
  tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const auto ak = standard("ak74m");
  mesh->add_surface(eng::PrimitiveType::Triangles, tri, ak, "ak74m");
  auto* body = gun->add_child(std::make_unique<eng::MeshInstance3D>("Body"));
  body->set_mesh(mesh);
  auto* empty = gun->add_child(std::make_unique<eng::MeshInstance3D>("Empty"));  // no mesh
  const WeaponSkin* carbon = WeaponSkins::get_skin("tactical_carbon").get();
  WeaponSkins::apply(gun.get(), carbon, {"ak74m"});
  EXPECT_NE(body->get_active_material(0), ak);
  // A node without a mesh has no surfaces to record, so it gets no list of original materials.
  EXPECT_FALSE(empty->has_meta(WeaponSkins::META_FACTORY));

  // A part attached at run time is painted by the next apply.
  auto* part = body->add_child(std::make_unique<eng::MeshInstance3D>("Part"));
  part->set_mesh(mesh);
  WeaponSkins::apply(gun.get(), carbon, {"ak74m"});
  EXPECT_EQ(part->get_active_material(0), body->get_active_material(0));

  // The body gets a mesh with another surface count: its list is taken again, the skin
  // shown now traced back to the material it was made from.
  auto longer = eng::make_ref<eng::Mesh>();
  const auto steel = standard("rifle_steel");
  longer->add_surface(eng::PrimitiveType::Triangles, tri, ak, "ak74m");
  longer->add_surface(eng::PrimitiveType::Triangles, tri, steel, "rifle_steel");
  // Puts the painted material back on the new mesh, so the body wears a skin at the moment its
  // list is rebuilt. Recording that skin as the original would leave the body in carbon after the
  // null skin below.
  const Ref<eng::Material> worn = body->get_active_material(0);
  body->set_mesh(longer);
  body->set_surface_override_material(0, worn);
  WeaponSkins::apply(gun.get(), nullptr, {"ak74m"});
  EXPECT_EQ(body->get_active_material(0), ak);
  // The second surface did not exist when the first list was made and must be found in the new
  // one.
  EXPECT_EQ(body->get_active_material(1), steel);
  EXPECT_EQ(part->get_active_material(0), ak);

  // A surface that shows no standard material is left alone; so is the root's own mesh.
  WeaponSkins::apply(nullptr, carbon, {"ak74m"});
  WeaponSkins::apply(body, carbon, {"ak74m"});
  // The null skin had put this surface back to ak, so a different material now means that apply
  // painted the mesh of the node it was given, not just those below it.
  EXPECT_NE(body->get_active_material(0), ak);
}

TEST_F(WeaponSkinsTest, SkinShaderLoadsFromTheAssetRoot) {
  const Ref<eng::Shader> shader = WeaponSkins::shader();
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader, WeaponSkins::shader());
  // Parameters reach the shader by name, so each name has to occur in its source. The space put
  // before it keeps the tail of a longer identifier from counting as a match.
  for (const char* name : {"base_color", "weave_on_base", "edge_range", "pulse_depth",
                           "accent_part", "weave_scale", "albedo_texture", "detail_lod"})
    EXPECT_NE(shader->get_code().find(std::string(" ") + name), std::string::npos) << name;
}

}  // namespace
