// Pictures of the lobby in the real main scene, drawn by the real renderer (SDL's offscreen
// driver, Mesa's software GL) at 1280×720 and 2340×1080 with the client's content scaling:
// the home view of both arenas with the fighter in each outfit holding each gun, the arsenal
// with each weapon on the stand, a frame in mid-flight. The pictures are test artifacts (with
// a contact sheet per arena and size), looked at by hand; the tests assert what must hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/tests/offscreen_context.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/display_model.h"
#include "scripts/fighter_outfits.h"
#include "scripts/lobby_camera.h"
#include "scripts/lobby_fighter.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/weapon_skins.h"
#include "scripts/weapon_stand.h"

namespace {

using eng::Color;
using eng::Vector2;
using eng::Vector2i;
using eng::Vector3;

constexpr Vector2i LARGEST{2340, 1080};
constexpr Vector2i SIZES[] = {{1280, 720}, {2340, 1080}};
const char* const GUNS[] = {"rifle", "pistol", "shotgun", "grenade"};

std::string size_name(Vector2i size) {
  return std::to_string(size.x) + "x" + std::to_string(size.y);
}

// Pixels whose colour differs by more than `tolerance` in any channel.
int differing(const eng::Image& a, const eng::Image& b, float tolerance,
              const eng::Image* outside_of = nullptr, const eng::Image* outside_ref = nullptr) {
  int count = 0;
  for (int y = 0; y < a.get_height(); ++y)
    for (int x = 0; x < a.get_width(); ++x) {
      if (outside_of) {
        const Color m = outside_of->get_pixel(x, y), r = outside_ref->get_pixel(x, y);
        if (std::max({std::abs(m.r - r.r), std::abs(m.g - r.g), std::abs(m.b - r.b)}) > 0.004f)
          continue;  // inside the mask
      }
      const Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
      if (std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > tolerance)
        ++count;
    }
  return count;
}

// Tiles, each scaled to `tile`, in rows of `columns`.
class ContactSheet {
 public:
  ContactSheet(int columns, int rows, Vector2i tile)
      : columns_(columns),
        tile_(tile),
        sheet_(eng::make_ref<eng::Image>(columns * tile.x, rows * tile.y,
                                         eng::Image::Format::RGBA8)) {}
  void add(const eng::Image& image) {
    eng::Ref<eng::Image> small = image.duplicate();
    small->convert(eng::Image::Format::RGBA8);
    small->resize(tile_.x, tile_.y);
    const int ox = (count_ % columns_) * tile_.x, oy = (count_ / columns_) * tile_.y;
    for (int y = 0; y < tile_.y; ++y)
      for (int x = 0; x < tile_.x; ++x) sheet_->set_pixel(ox + x, oy + y, small->get_pixel(x, y));
    ++count_;
  }
  void save(const std::string& file) const { sheet_->save_png(eng::gl::artifact_path(file)); }

 private:
  int columns_;
  Vector2i tile_;
  eng::Ref<eng::Image> sheet_;
  int count_ = 0;
};

class LobbyPictures : public testing::Test {
 protected:
  static void SetUpTestSuite() { register_scenes(eng::SceneRegistry::global()); }

  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    ASSERT_TRUE(renderer_ && renderer_->is_ready());
    viewport_ = static_cast<eng::Viewport*>(tree_.get_root());
    // As the client lays out its interface: the base size widened to the window's aspect.
    viewport_->content_scale_mode = eng::Viewport::ContentScaleMode::CanvasItems;
    viewport_->content_scale_aspect = eng::Viewport::ContentScaleAspect::Expand;
    main_ = viewport_->add_child(eng::SceneRegistry::global().instantiate("scenes/main"));
    ASSERT_NE(main_, nullptr);
    camera_ = main_->get_node_as<LobbyCamera>("LobbyCamera");
    fighter_ = main_->get_node_as<LobbyFighter>("LobbyFighter");
    stand_ = main_->get_node_as<WeaponStand>("WeaponStand");
    ASSERT_TRUE(camera_ && fighter_ && stand_);
    // Pictures of the rest pose on each view: no sway, no lean toward the pointer.
    camera_->idle_sway = 0.0f;
    camera_->parallax_shift = Vector2(0.0f);
    camera_->parallax_turn_degrees = Vector2(0.0f);
    tree_.step(1.0 / 60.0);
    fighter_->setup(loadout_.list());
    stand_->setup(loadout_.list());
    fighter_->set_shown(true);
    step(0.6);
  }

  void step(double seconds) {
    const int n = static_cast<int>(seconds * 60.0 + 0.5);
    for (int i = 0; i < n; ++i) tree_.step(1.0 / 60.0);
  }

  // Shown and lit as the game's arena activation makes it, the lobby's pieces placed.
  Arena* activate(const char* name, Vector2i size) {
    viewport_->size = size;
    Arena* active = main_->get_node_as<Arena>(std::string("Arenas/") + name);
    for (eng::Node* child : main_->get_node("Arenas")->get_children())
      static_cast<Arena*>(child)->set_active(child == active);
    main_->get_node_as<eng::Node3D>("Sun")->set_visible(active->get_sun() == nullptr);
    main_->get_node_as<eng::WorldEnvironment>("WorldEnvironment")->environment =
        active->environment;
    active->set_object_shadows(/*enabled=*/true);
    camera_->jump_to_view(active->get_lobby_view("home"));
    stand_->place_in_view(active->get_lobby_view("arsenal"));
    fighter_->place_at(active->get_fighter_spot(), active->get_lobby_view("home"));
    step(0.1);
    return active;
  }

  // A frame drawn after a step of `delta` seconds (0: the same moment again).
  eng::Ref<eng::Image> shoot(const std::string& file, double delta = 1.0 / 60.0) {
    for (eng::Node3D* node : main_->find_children_of_type<eng::Node3D>())
      node->reset_physics_interpolation();
    tree_.step(delta);
    viewport_->render(*renderer_);
    eng::Ref<eng::Image> image = viewport_->screenshot();
    EXPECT_TRUE(image) << file;
    if (image && !file.empty()) image->save_png(eng::gl::artifact_path(file));
    return image;
  }

  // The figure twice as large: the window around its height, in window pixels.
  void save_close_up(const eng::Image& shot, const std::string& file) const {
    const Vector3 foot = fighter_->get_global_position();
    const Vector2 scale = Vector2(viewport_->size) / viewport_->get_visible_rect_size();
    const Vector2 low = camera_->unproject_position(foot) * scale;
    const Vector2 high = camera_->unproject_position(foot + Vector3(0, 1.9f, 0)) * scale;
    const int h = static_cast<int>(low.y - high.y) + 40;
    const int w = h * 3 / 4;
    const int x0 = std::clamp(static_cast<int>(low.x) - w / 2, 0, shot.get_width() - w);
    const int y0 = std::clamp(static_cast<int>(high.y) - 20, 0, shot.get_height() - h);
    auto crop = eng::make_ref<eng::Image>(w, h, eng::Image::Format::RGBA8);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) crop->set_pixel(x, y, shot.get_pixel(x0 + x, y0 + y));
    crop->resize(w * 2, h * 2);
    crop->save_png(eng::gl::artifact_path(file));
  }

  // The stand's model on the screen, in canvas units: the box of its corners.
  eng::Rect2 stand_on_screen() const {
    eng::Node3D* holder = stand_->get_holder(stand_->get_selected());
    const auto* fit = holder->get_node_as<eng::Node3D>("Fit");
    const auto* model = static_cast<const eng::Node3D*>(fit->get_child(0));
    const eng::AABB box = DisplayModel::model_bounds(*model);
    eng::Rect2 rect;
    bool first = true;
    for (int i = 0; i < 8; ++i) {
      const Vector3 corner = box.position + box.size * Vector3(i & 1, (i >> 1) & 1, (i >> 2) & 1);
      const Vector2 p = camera_->unproject_position(model->get_global_transform().xform(corner));
      rect = first ? eng::Rect2(p, Vector2(0.0f)) : rect.expand(p);
      first = false;
    }
    return rect;
  }

  eng::gl::OffscreenContext context_{LARGEST.x, LARGEST.y};
  std::unique_ptr<eng::gl::GlRenderer> renderer_ =
      context_.ok() ? std::make_unique<eng::gl::GlRenderer>() : nullptr;
  eng::SceneTree tree_{std::make_unique<eng::Viewport>()};
  eng::Viewport* viewport_ = nullptr;
  eng::Node* main_ = nullptr;
  LobbyCamera* camera_ = nullptr;
  LobbyFighter* fighter_ = nullptr;
  WeaponStand* stand_ = nullptr;
  lobby_test::LobbyLoadout loadout_;
};

// At 1280×720 every outfit with every gun; at 2340×1080 every outfit once, the guns in turn
// (with a close-up of the figure), which shows every outfit and every gun at both sizes.
TEST_F(LobbyPictures, TheHomeViewOfBothArenasWithTheFighterInEachOutfitHoldingEachGun) {
  for (const char* arena : {"Tarven", "Warehouse"})
    for (const Vector2i& size : SIZES) {
      SCOPED_TRACE(std::string(arena) + " " + size_name(size));
      const bool wide = size.x > 1280;
      activate(arena, size);
      ContactSheet sheet(wide ? 2 : 3, wide ? 2 : 4, {size.x / 4, size.y / 4});
      for (std::size_t o = 0; o < FighterOutfits::ALL.size(); ++o) {
        const auto& outfit = FighterOutfits::ALL[o];
        fighter_->set_outfit(outfit);
        for (int gun = 0; gun < 3; ++gun) {
          if (wide && gun != static_cast<int>(o % 3)) continue;
          // The rifle in a skin, the other guns in their factory looks.
          fighter_->show_loadout(gun,
                                 WeaponSkins::get_skin(gun == 0 ? "crimson_pulse" : "factory"));
          step(0.2);
          const std::string file = std::string("lobby_home_") + arena + "_" + size_name(size) +
                                   "_" + outfit->id + "_" + GUNS[gun] + ".png";
          const eng::Ref<eng::Image> shot = shoot(file);
          ASSERT_TRUE(shot);
          ASSERT_EQ(shot->get_size(), size);
          sheet.add(*shot);
          if (wide) save_close_up(*shot, file.substr(0, file.size() - 4) + "_close.png");
        }
      }
      sheet.save(std::string("lobby_home_") + arena + "_" + size_name(size) + "_sheet.png");
    }
}

TEST_F(LobbyPictures, RimLightsTouchOnlyTheFigureAndItsGun) {
  for (const char* arena : {"Tarven", "Warehouse"}) {
    SCOPED_TRACE(arena);
    activate(arena, {1280, 720});
    fighter_->set_outfit(FighterOutfits::get_outfit("urban"));
    fighter_->show_loadout(0, WeaponSkins::get_skin("factory"));
    step(0.3);
    // Four pictures of one moment: lit, without the rim lights, without the figure, lit again.
    const eng::Ref<eng::Image> lit = shoot(std::string("lobby_rim_") + arena + ".png");
    std::vector<std::pair<eng::Light3D*, float>> rims;
    for (const auto& rim : fighter_->rim_lights) rims.emplace_back(rim.get(), rim->light_energy);
    for (auto& [light, energy] : rims) light->light_energy = 0.0f;
    const eng::Ref<eng::Image> unlit = shoot(std::string("lobby_rim_off_") + arena + ".png", 0.0);
    for (auto& [light, energy] : rims) light->light_energy = energy;
    fighter_->set_visible(false);
    const eng::Ref<eng::Image> empty = shoot("", 0.0);
    fighter_->set_visible(true);
    const eng::Ref<eng::Image> again = shoot("", 0.0);
    ASSERT_TRUE(lit && unlit && empty && again);
    const int figure = differing(*again, *empty, 0.004f);
    const int rim_lit = differing(*lit, *unlit, 0.004f);
    EXPECT_GT(figure, 8000) << "the figure covers part of the view";
    EXPECT_GT(rim_lit, 500) << "the rim lights show on the figure";
    // Beyond the figure's own pixels at most a few of its antialiased edge pixels.
    EXPECT_LT(differing(*lit, *unlit, 0.004f, again.get(), empty.get()), figure / 1000)
        << "no rim light on the arena";
  }
}

// The fade reaches the outfit's and the skin's shaders on the skinned body and the gun: half
// way through, the figure's pixels lie between the figure's and the arena's behind it.
TEST_F(LobbyPictures, HalfFadedTheDressedFigureAndItsSkinnedGunShowTheArenaThrough) {
  activate("Tarven", {1280, 720});
  fighter_->set_outfit(FighterOutfits::get_outfit("phantom"));
  fighter_->show_loadout(0, WeaponSkins::get_skin("gold_standard"));
  step(0.3);
  const eng::Ref<eng::Image> full = shoot("lobby_fade_full.png");
  // Half way through hiding: presence near 0.5 (hide_time 0.3 s, sine in and out).
  fighter_->set_shown(false);
  step(0.15);
  ASSERT_NEAR(fighter_->get_presence(), 0.5f, 0.06f);
  const eng::Ref<eng::Image> half = shoot("lobby_fade_half.png", 0.0);
  fighter_->get_holder(0)->set_visible(false);
  const eng::Ref<eng::Image> no_gun = shoot("", 0.0);
  fighter_->set_visible(false);
  const eng::Ref<eng::Image> empty = shoot("", 0.0);
  ASSERT_TRUE(full && half && no_gun && empty);
  const auto sum = [](const Color& c) { return c.r + c.g + c.b; };
  // Of the pixels that stand out from the arena (the gun's: those the gun alone changes), the
  // share that lies well between the full figure's and the arena's.
  const auto shares = [&](bool gun) {
    double between = 0.0, total = 0.0;
    for (int y = 0; y < full->get_height(); ++y)
      for (int x = 0; x < full->get_width(); ++x) {
        const Color f = full->get_pixel(x, y), e = empty->get_pixel(x, y);
        const Color h = half->get_pixel(x, y), n = no_gun->get_pixel(x, y);
        const bool on_gun = std::abs(sum(h) - sum(n)) > 0.02f;
        if (on_gun != gun) continue;
        const float span = sum(f) - sum(e);
        if (std::abs(span) < 0.15f) continue;
        total += 1.0;
        const float share = (sum(h) - sum(e)) / span;
        if (share > 0.15f && share < 0.85f) between += 1.0;
      }
    return std::pair(between, total);
  };
  const auto [body_between, body_total] = shares(/*gun=*/false);
  const auto [gun_between, gun_total] = shares(/*gun=*/true);
  ASSERT_GT(body_total, 2000.0);
  ASSERT_GT(gun_total, 300.0);
  EXPECT_GT(body_between / body_total, 0.8) << "the outfit shows the arena through";
  EXPECT_GT(gun_between / gun_total, 0.5) << "the skinned gun shows the arena through";
}

// Every weapon of the player's slots: the three guns (the pistol in a skin) and the grenade.
TEST_F(LobbyPictures, TheArsenalWithEachWeaponBesideThePanel) {
  for (const char* arena : {"Tarven", "Warehouse"})
    for (const Vector2i& size : SIZES) {
      SCOPED_TRACE(std::string(arena) + " " + size_name(size));
      Arena* active = activate(arena, size);
      fighter_->show_loadout(0, WeaponSkins::get_skin("factory"));
      camera_->jump_to_view(active->get_lobby_view("arsenal"));
      stand_->place_in_view(active->get_lobby_view("arsenal"));
      stand_->set_shown(true);
      ContactSheet sheet(2, 2, {size.x / 3, size.y / 3});
      for (int gun = 0; gun < 4; ++gun) {
        stand_->show_weapon(gun, /*animate=*/true);
        stand_->set_skin(gun, WeaponSkins::get_skin(gun == 1 ? "gold_standard" : "factory"));
        step(1.5);
        const eng::Ref<eng::Image> shot = shoot(std::string("lobby_arsenal_") + arena + "_" +
                                                size_name(size) + "_" + GUNS[gun] + ".png");
        ASSERT_TRUE(shot);
        sheet.add(*shot);
        // In canvas units: its centre 160 left of the middle, the right two fifths of the
        // screen left free for the arsenal panel.
        const Vector2 canvas = viewport_->get_visible_rect_size();
        const eng::Rect2 rect = stand_on_screen();
        EXPECT_LT(rect.get_end().x, canvas.x * 0.6f) << "clear of the panel";
        EXPECT_GT(rect.position.x, 0.0f) << "on the screen";
        EXPECT_GT(rect.position.y, 0.0f);
        EXPECT_LT(rect.get_end().y, canvas.y);
      }
      sheet.save(std::string("lobby_arsenal_") + arena + "_" + size_name(size) + "_sheet.png");
      stand_->set_shown(false);
      step(0.5);
    }
}

TEST_F(LobbyPictures, AFrameInMidFlight) {
  for (const Vector2i& size : SIZES) {
    Arena* active = activate("Tarven", size);
    fighter_->set_outfit(FighterOutfits::get_outfit("desert"));
    fighter_->show_loadout(2, WeaponSkins::get_skin("factory"));
    step(0.3);
    eng::Task<> flight = camera_->go_to_view(active->get_lobby_view("settings"));
    step(0.35);
    ASSERT_FALSE(flight.is_done());
    const eng::Ref<eng::Image> shot = shoot("lobby_flight_Tarven_" + size_name(size) + ".png");
    ASSERT_TRUE(shot);
    step(0.5);
    EXPECT_TRUE(flight.is_done());
  }
}

}  // namespace
