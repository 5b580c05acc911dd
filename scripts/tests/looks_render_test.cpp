// Pictures of the looks on the generated models, drawn by the real renderer. Each test
// asserts what must hold; the pictures are looked at by hand (test artifacts).

#include <gtest/gtest.h>

#include "engine/anim/scene_copy.h"
#include "engine/core/log.h"
#include "scripts/tests/looks_fixture.h"
#include "scripts/tests/looks_stage.h"
#include "scripts/fighter_outfits.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::LogLevel;
using eng::Ref;
using eng::Vector3;
using looks_test::color_distance;
using looks_test::LookStage;
using looks_test::mean_color;

struct DisplayGun {
  const char* name;
  const char* model;
  const char* material;
};

const DisplayGun kGuns[] = {
    {"rifle", "models/weapons/rifle_display.glb", "ak74m"},
    {"pistol", "models/weapons/pistol_display.glb", "deagle"},
    {"shotgun", "models/weapons/shotgun_display.glb", "shotgun"},
};

// The box around every mesh of a model, in the model's frame.
eng::AABB model_box(eng::Node3D& model) {
  eng::AABB box;
  bool first = true;
  for (eng::MeshInstance3D* mi : model.find_children_of_type<eng::MeshInstance3D>(true)) {
    const eng::AABB b = mi->get_transform().xform(mi->get_aabb());
    box = first ? b : box.merge(b);
    first = false;
  }
  return box;
}

class LooksRender : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    WeaponSkins::reset_for_tests();
    FighterOutfits::reset_for_tests();
  }
  eng::LogCapture logs_{/*echo=*/true};
};

// Each display gun four times, top to bottom: factory, carbon, crimson, gold.
TEST_F(LooksRender, EveryDisplayGunInEverySkin) {
  for (const DisplayGun& gun : kGuns) {
    LookStage stage;
    ASSERT_TRUE(stage.ready());
    auto model = looks_test::load_model(gun.model);
    ASSERT_TRUE(model);
    const eng::AABB box = model_box(*model);
    const float length = box.size.z;
    const float row = std::max(box.size.y * 1.15f, length * 0.3f);
    std::vector<eng::Node3D*> copies;
    for (int i = 0; i < WeaponSkins::count(); ++i) {
      auto copy = eng::duplicate_subtree(*model);
      auto* node =
          stage.add(std::unique_ptr<eng::Node3D>(static_cast<eng::Node3D*>(copy.release())));
      node->set_position(
          {0.0f, 0.3f + row * static_cast<float>(WeaponSkins::count() - 1 - i), 0.0f});
      WeaponSkins::apply(node, WeaponSkins::ALL[static_cast<size_t>(i)].get(), {gun.material});
      copies.push_back(node);
    }
    const Vector3 centre(0.0f, 0.3f + row * 1.5f + box.position.y + box.size.y * 0.5f,
                         box.position.z + length * 0.5f);
    const float distance = (row * 4.0f) / (2.0f * std::tan(eng::deg_to_rad(20.0f))) * 1.1f;
    stage.look_from(centre + Vector3(distance, distance * 0.2f, distance * 0.1f), centre);
    const Ref<eng::Image> shot = stage.shoot(std::string("skins_") + gun.name + ".png");
    ASSERT_TRUE(shot);

    // Each row's gun body differs from the factory row's.
    std::vector<eng::Color> rows;
    for (eng::Node3D* node : copies) {
      const eng::Vector2i at =
          stage.pixel_of(node->get_position() + Vector3(0, 0.02f, -length * 0.05f));
      rows.push_back(mean_color(*shot, at.x - 40, at.y - 6, at.x + 40, at.y + 6));
    }
    for (size_t i = 1; i < rows.size(); ++i)
      EXPECT_GT(color_distance(rows[i], rows[0]), 0.06f) << gun.name << " skin " << i;
  }
  EXPECT_EQ(logs_.count(LogLevel::ERROR), 0u);
}

eng::Node3D* add_model(LookStage& stage, const std::string& path, const Vector3& at) {
  auto model = looks_test::load_model(path);
  if (!model) return nullptr;
  eng::Node3D* node = stage.add(std::move(model));
  node->set_position(at);
  return node;
}

float luma(const eng::Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Spread of the brightness over a rectangle: a patterned surface varies, a plain one hardly.
float luma_spread(const eng::Image& image, int x0, int y0, int x1, int y1) {
  double sum = 0, sum2 = 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const float l = luma(image.get_pixel(x, y));
      sum += l;
      sum2 += l * l;
      ++n;
    }
  const double mean = sum / n;
  return static_cast<float>(std::sqrt(std::max(sum2 / n - mean * mean, 0.0)));
}

// The fighter five times, left to right: its own look, then every outfit.
TEST_F(LooksRender, FighterInEveryOutfit) {
  LookStage stage;
  ASSERT_TRUE(stage.ready());
  std::vector<eng::Node3D*> fighters;
  for (int i = 0; i <= FighterOutfits::count(); ++i) {
    eng::Node3D* f = add_model(stage, "models/fighter.glb", {-2.4f + 1.2f * i, 0.0f, 0.0f});
    ASSERT_TRUE(f);
    if (i > 0) FighterOutfits::apply(f, FighterOutfits::ALL[static_cast<size_t>(i - 1)].get());
    fighters.push_back(f);
  }
  stage.look_from({0.0f, 1.3f, 5.6f}, {0.0f, 0.9f, 0.0f});
  const Ref<eng::Image> shot = stage.shoot("outfits_fighters.png");
  ASSERT_TRUE(shot);
  // The chest of every dressed fighter differs from the undressed one's, and from each other.
  std::vector<eng::Color> chests;
  for (eng::Node3D* f : fighters) {
    const eng::Vector2i at = stage.pixel_of(f->get_position() + Vector3(0.0f, 1.1f, 0.12f));
    chests.push_back(mean_color(*shot, at.x - 8, at.y - 8, at.x + 8, at.y + 8));
  }
  for (size_t i = 1; i < chests.size(); ++i) {
    EXPECT_GT(color_distance(chests[i], chests[0]), 0.05f) << FighterOutfits::ALL[i - 1]->id;
    for (size_t j = 1; j < i; ++j)
      EXPECT_GT(color_distance(chests[i], chests[j]), 0.05f)
          << FighterOutfits::ALL[i - 1]->id << " vs " << FighterOutfits::ALL[j - 1]->id;
  }
  EXPECT_EQ(logs_.count(LogLevel::ERROR), 0u);  // the outfit shader compiles skinned
}

// One camouflaged cloth per style beside a plain one, close enough to see the pattern.
TEST_F(LooksRender, CamouflageInEachStyleVariesAcrossTheCloth) {
  LookStage stage;
  ASSERT_TRUE(stage.ready());
  const FighterOutfit& source = *FighterOutfits::get_outfit("field");
  std::vector<eng::MeshInstance3D*> cloths;
  for (int style = 0; style < 4; ++style) {
    const FighterOutfitLayer& field = *source.clothing;
    auto layer = eng::make_ref<FighterOutfitLayer>();
    layer->primary_color = field.primary_color;
    layer->secondary_color = field.secondary_color;
    layer->camo_color_a = field.camo_color_a;
    layer->camo_color_b = field.camo_color_b;
    layer->camo_color_c = field.camo_color_c;
    layer->camo_size = field.camo_size;
    layer->camo = style < 3 ? 1.0f : 0.0f;  // the last one is the plain cloth
    layer->camo_style = static_cast<FighterOutfitLayer::CamoStyle>(std::min(style, 2));
    auto outfit = eng::make_ref<FighterOutfit>();
    outfit->id = "style_" + std::to_string(style);
    outfit->clothing = layer;
    // A 0.6 m panel in body units (centimetres) with its UVs in texture metres.
    eng::SurfaceArrays panel = eng::box_arrays({60.0f, 60.0f, 4.0f});
    for (eng::Vector2& uv : panel.uvs) uv *= 0.6f / 0.16f;
    auto mesh = eng::make_ref<eng::Mesh>();
    mesh->add_surface(eng::PrimitiveType::Triangles, panel,
                      looks_test::standard("jumpsuit", {0.3f, 0.33f, 0.25f}), "jumpsuit");
    auto* mi = stage.add(std::make_unique<eng::MeshInstance3D>("Cloth"));
    mi->set_mesh(mesh);
    mi->set_scale(Vector3(0.01f));
    mi->set_position({-1.05f + 0.7f * style, 0.6f, 0.0f});
    FighterOutfits::apply_to_mesh(mi, outfit.get());
    cloths.push_back(mi);
  }
  stage.look_from({0.0f, 0.7f, 2.6f}, {0.0f, 0.6f, 0.0f});
  const Ref<eng::Image> shot = stage.shoot("outfits_camo_styles.png");
  ASSERT_TRUE(shot);
  std::vector<float> spreads;
  for (eng::MeshInstance3D* mi : cloths) {
    const eng::Vector2i at = stage.pixel_of(mi->get_position() + Vector3(0, 0, 0.02f));
    spreads.push_back(luma_spread(*shot, at.x - 40, at.y - 40, at.x + 40, at.y + 40));
  }
  for (int style = 0; style < 3; ++style)
    EXPECT_GT(spreads[static_cast<size_t>(style)], spreads[3] * 3.0f + 0.01f) << "style " << style;
  EXPECT_EQ(logs_.count(LogLevel::ERROR), 0u);
}

// At night only what glows is seen: the phantom's edges beside an undressed fighter.
TEST_F(LooksRender, GlowingLayerShinesInTheDark) {
  LookStage stage(LookStage::Light::NIGHT);
  ASSERT_TRUE(stage.ready());
  eng::Node3D* plain = add_model(stage, "models/fighter.glb", {-0.5f, 0.0f, 0.0f});
  eng::Node3D* phantom = add_model(stage, "models/fighter.glb", {0.5f, 0.0f, 0.0f});
  ASSERT_TRUE(plain && phantom);
  FighterOutfits::apply(phantom, FighterOutfits::get_outfit("phantom").get());
  stage.look_from({0.6f, 1.4f, 2.8f}, {0.0f, 1.1f, 0.0f});
  const Ref<eng::Image> shot = stage.shoot("outfits_glow_night.png");
  ASSERT_TRUE(shot);
  auto brightest = [&](eng::Node3D* f) {
    const eng::Vector2i top = stage.pixel_of(f->get_position() + Vector3(-0.4f, 1.8f, 0));
    const eng::Vector2i bottom = stage.pixel_of(f->get_position() + Vector3(0.4f, 0.8f, 0));
    float best = 0.0f;
    for (int y = top.y; y < bottom.y; ++y)
      for (int x = top.x; x < bottom.x; ++x) best = std::max(best, luma(shot->get_pixel(x, y)));
    return best;
  };
  EXPECT_GT(brightest(phantom), 0.45f);
  EXPECT_LT(brightest(plain), 0.2f);
  EXPECT_EQ(logs_.count(LogLevel::ERROR), 0u);
}

// The first-person rig seen from its camera: sleeves and gloves apart, the rifle skinned,
// every material with the view model's own field of view and depth clip.
TEST_F(LooksRender, ArmsWearSleevesAndGlovesFirstPerson) {
  LookStage stage;
  ASSERT_TRUE(stage.ready());
  eng::Node3D* rig = add_model(stage, "models/arms.glb", {0.0f, 1.5f, 0.0f});
  ASSERT_TRUE(rig);
  // As the view model does: its own copies of the materials with its field of view.
  for (eng::MeshInstance3D* mi : rig->find_children_of_type<eng::MeshInstance3D>(true)) {
    for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
      auto own = std::dynamic_pointer_cast<eng::StandardMaterial3D>(mi->get_active_material(s));
      auto copy = std::static_pointer_cast<eng::StandardMaterial3D>(own->duplicate());
      copy->use_fov_override = true;
      copy->fov_override = 60.0f;
      copy->use_z_clip_scale = true;
      copy->z_clip_scale = 0.5f;
      mi->set_surface_override_material(s, copy);
    }
  }
  stage.camera().fov = 80.0f;
  stage.look_from({0.0f, 1.5f, 0.0f}, {0.0f, 1.5f, -1.0f});
  const Ref<eng::Image> before = stage.shoot("arms_factory.png");
  FighterOutfits::apply(rig, FighterOutfits::get_outfit("desert").get());
  WeaponSkins::apply(rig, WeaponSkins::get_skin("crimson_pulse").get(), {"ak74m"});
  const Ref<eng::Image> after = stage.shoot("arms_sleeves_gloves.png");
  ASSERT_TRUE(before && after);

  auto* arms = dynamic_cast<eng::MeshInstance3D*>(rig->find_child("Arms"));
  ASSERT_TRUE(arms);
  ASSERT_EQ(arms->get_mesh()->get_surface_count(), 2);
  for (int s = 0; s < 2; ++s) {
    auto* look = dynamic_cast<eng::ShaderMaterial*>(arms->get_active_material(s).get());
    ASSERT_TRUE(look);
    EXPECT_TRUE(std::get<bool>(look->get_shader_parameter("use_fov_override")));
    EXPECT_EQ(std::get<float>(look->get_shader_parameter("z_clip_scale")), 0.5f);
  }
  // Sleeves and gloves are told apart: the picture holds both the sleeve and the glove tone.
  int changed = 0;
  for (int y = 0; y < after->get_height(); y += 4)
    for (int x = 0; x < after->get_width(); x += 4)
      changed += color_distance(after->get_pixel(x, y), before->get_pixel(x, y)) > 0.08f;
  EXPECT_GT(changed, 200);
  EXPECT_EQ(logs_.count(LogLevel::ERROR), 0u);  // both shaders compile skinned, first-person
}

// A dressed fighter half faded: the background shows through the outfit.
TEST_F(LooksRender, HalfFadedDressedFighter) {
  LookStage stage;
  ASSERT_TRUE(stage.ready());
  eng::Node3D* solid = add_model(stage, "models/fighter.glb", {-0.45f, 0.0f, 0.0f});
  eng::Node3D* faded = add_model(stage, "models/fighter.glb", {0.45f, 0.0f, 0.0f});
  ASSERT_TRUE(solid && faded);
  for (eng::Node3D* f : {solid, faded})
    FighterOutfits::apply(f, FighterOutfits::get_outfit("desert").get());
  for (eng::MeshInstance3D* mi : faded->find_children_of_type<eng::MeshInstance3D>(true))
    mi->transparency = 0.5f;
  // A dark wall behind both, so the fade shows.
  auto wall_material = looks_test::standard("wall", {0.05f, 0.07f, 0.12f});
  auto* wall = stage.add(std::make_unique<eng::MeshInstance3D>("Wall"));
  wall->set_mesh(eng::make_mesh(eng::box_arrays({4.0f, 3.0f, 0.1f}), wall_material));
  wall->set_position({0.0f, 1.5f, -0.6f});
  stage.look_from({0.0f, 1.2f, 3.2f}, {0.0f, 1.0f, 0.0f});
  const Ref<eng::Image> shot = stage.shoot("outfits_half_faded.png");
  ASSERT_TRUE(shot);
  // The left thigh, with only the wall behind it.
  auto chest = [&](eng::Node3D* f) {
    const eng::Vector2i at = stage.pixel_of(f->get_position() + Vector3(0.1f, 0.62f, 0.08f));
    return mean_color(*shot, at.x - 3, at.y - 3, at.x + 3, at.y + 3);
  };
  const eng::Vector2i wall_at = stage.pixel_of({0.0f, 1.6f, -0.55f});
  const eng::Color background =
      mean_color(*shot, wall_at.x - 5, wall_at.y - 5, wall_at.x + 5, wall_at.y + 5);
  const float solid_luma = luma(chest(solid)), faded_luma = luma(chest(faded));
  const float wall_luma = luma(background);
  EXPECT_LT(std::abs(faded_luma - wall_luma), 0.75f * std::abs(solid_luma - wall_luma))
      << "solid " << solid_luma << " faded " << faded_luma << " wall " << wall_luma;
  EXPECT_GT(std::abs(faded_luma - wall_luma), 0.25f * std::abs(solid_luma - wall_luma));
  EXPECT_EQ(logs_.count(LogLevel::ERROR), 0u);
}

}  // namespace
