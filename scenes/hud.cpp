// scenes/hud: the battle HUD, a Hud canvas layer over the 3D view (layer 10) with every widget
// it drives, laid out on the 1280×720 base canvas widened to the window's aspect:
//   DamageVignette  the whole screen, red edges (shaders/damage_vignette.shader)
//   ModeHud         the whole screen: the mode plate at the top centre and the banners
//   DamageNumbers   the whole screen
//   Crosshair       its origin at the screen's centre
//   Headshot        "ХЕДШОТ" above the crosshair
//   XpPopups        the screen below its top 40 pixels: its lines right of and below the crosshair
//   RankUp, Combo   under the mode plate, centred (the HUD moves them down)
//   Radar           the top-left corner
//   KillFeed        hangs left of a point in the top-right corner
//   Kills           the top centre (shown only without a mode panel)
//   Health          the bottom-left card: Column/Header/Badge/Icon "✚", Column/Header/Title
//                   "ЗДОРОВЬЕ", Column/Value/Current and Max, Column/Bar
//   Slots           the bottom centre row of slot cards (the HUD fills it)
//   Ammo            the bottom-right corner, right-aligned
//   TouchControls   the whole screen, over everything (the stick, the pads, the buttons)

#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/canvas_shader_loader.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scenes/scenes.h"
#include "scripts/combo_banner.h"
#include "scripts/crosshair.h"
#include "scripts/damage_numbers.h"
#include "scripts/health_bar.h"
#include "scripts/hud.h"
#include "scripts/kill_feed.h"
#include "scripts/mode_hud.h"
#include "scripts/radar.h"
#include "scripts/rank_up_banner.h"
#include "scripts/touch_controls.h"
#include "scripts/xp_popups.h"

namespace {

using eng::Control;
using eng::LayoutPreset;
using eng::Vector2;

constexpr const char* VIGNETTE_SHADER = "shaders/damage_vignette.shader";

template <class T>
T* add(eng::Node* parent, std::unique_ptr<T> node) {
  T* added = parent->add_child(std::move(node));
  added->set_mouse_filter(Control::MouseFilter::IGNORE);
  return added;
}

// A rectangle anchored at one point of the screen: `anchor` in fractions, the offsets from it.
void place(Control* c, Vector2 anchor, Vector2 from, Vector2 to) {
  c->set_anchor(eng::SIDE_LEFT, anchor.x);
  c->set_anchor(eng::SIDE_RIGHT, anchor.x);
  c->set_anchor(eng::SIDE_TOP, anchor.y);
  c->set_anchor(eng::SIDE_BOTTOM, anchor.y);
  c->set_offset(eng::SIDE_LEFT, from.x);
  c->set_offset(eng::SIDE_TOP, from.y);
  c->set_offset(eng::SIDE_RIGHT, to.x);
  c->set_offset(eng::SIDE_BOTTOM, to.y);
}

eng::Label* label(eng::Node* parent, const char* name, const char* text, int size, int outline) {
  auto* l = add(parent, std::make_unique<eng::Label>(name, text));
  l->add_theme_font_size_override("font_size", size);
  if (outline > 0) {
    l->add_theme_constant_override("outline_size", outline);
    l->add_theme_color_override("font_outline_color", eng::Color(0.0f, 0.0f, 0.0f, 0.75f));
  }
  return l;
}

void build_health(eng::Node* hud) {
  auto* card = add(hud, std::make_unique<eng::PanelContainer>("Health"));
  place(card, {0.0f, 1.0f}, {24.0f, -24.0f}, {24.0f, -24.0f});
  card->set_v_grow_direction(eng::GrowDirection::BEGIN);
  auto* column = add(card, std::make_unique<eng::VBoxContainer>("Column"));
  column->add_theme_constant_override("separation", 4);
  auto* header = add(column, std::make_unique<eng::HBoxContainer>("Header"));
  header->add_theme_constant_override("separation", 8);
  auto* badge = add(header, std::make_unique<eng::PanelContainer>("Badge"));
  auto* icon = label(badge, "Icon", "✚", 14, 0);
  icon->set_horizontal_alignment(eng::HAlign::CENTER);
  icon->set_vertical_alignment(eng::VAlign::CENTER);
  auto* title = label(header, "Title", "ЗДОРОВЬЕ", 13, 4);
  title->set_vertical_alignment(eng::VAlign::CENTER);
  title->add_theme_color_override("font_color", eng::Color(1.0f, 1.0f, 1.0f, 0.85f));
  auto* value = add(column, std::make_unique<eng::HBoxContainer>("Value"));
  value->add_theme_constant_override("separation", 6);
  auto* current = label(value, "Current", "100", 34, 6);
  current->set_v_size_flags(eng::SIZE_SHRINK_END);
  auto* max = label(value, "Max", "/ 100", 18, 5);
  max->set_v_size_flags(eng::SIZE_SHRINK_END);
  max->add_theme_color_override("font_color", eng::Color(1.0f, 1.0f, 1.0f, 0.6f));
  auto* bar = add(column, std::make_unique<HealthBar>("Bar"));
  bar->set_custom_minimum_size(Vector2(210.0f, 12.0f));
}

std::unique_ptr<eng::Node> build_hud() {
  auto hud = std::make_unique<Hud>("Hud");
  hud->set_layer(10);

  auto* vignette = add(hud.get(), std::make_unique<eng::ColorRect>("DamageVignette"));
  vignette->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  vignette->set_material(
      std::make_shared<eng::CanvasMaterial>(eng::load_canvas_shader(VIGNETTE_SHADER)));
  vignette->hide();

  auto* mode = add(hud.get(), std::make_unique<ModeHud>());
  mode->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);

  auto* numbers = add(hud.get(), std::make_unique<DamageNumbers>());
  numbers->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);

  auto* crosshair = add(hud.get(), std::make_unique<Crosshair>());
  place(crosshair, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f});

  auto* headshot = label(hud.get(), "Headshot", "ХЕДШОТ", 30, 8);
  headshot->set_horizontal_alignment(eng::HAlign::CENTER);
  headshot->set_vertical_alignment(eng::VAlign::CENTER);
  place(headshot, {0.5f, 0.5f}, {-200.0f, -118.0f}, {200.0f, -66.0f});

  auto* popups = add(hud.get(), std::make_unique<XpPopups>());
  popups->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // Its centre 20 pixels below the screen's, so four stacked lines stay clear of a mode banner.
  popups->set_offset(eng::SIDE_TOP, 40.0f);

  auto* rank = add(hud.get(), std::make_unique<RankUpBanner>());
  place(rank, {0.5f, 0.0f}, {-480.0f, 58.0f}, {480.0f, 218.0f});
  auto* combo = add(hud.get(), std::make_unique<ComboBanner>());
  place(combo, {0.5f, 0.0f}, {-400.0f, 100.0f}, {400.0f, 200.0f});

  // The radar in the top-left corner and the feed in the top-right one leave the touch
  // controls' pads, stick and buttons their places.
  auto* radar = add(hud.get(), std::make_unique<Radar>());
  place(radar, {0.0f, 0.0f}, {20.0f, 20.0f}, {204.0f, 204.0f});
  auto* feed = add(hud.get(), std::make_unique<KillFeed>());
  place(feed, {1.0f, 0.0f}, {-24.0f, 16.0f}, {-24.0f, 16.0f});

  auto* kills = label(hud.get(), "Kills", "Убийства: 0", 24, 6);
  kills->set_horizontal_alignment(eng::HAlign::CENTER);
  place(kills, {0.5f, 0.0f}, {-160.0f, 16.0f}, {160.0f, 52.0f});

  build_health(hud.get());

  auto* slots = add(hud.get(), std::make_unique<eng::HBoxContainer>("Slots"));
  slots->add_theme_constant_override("separation", 10);
  place(slots, {0.5f, 1.0f}, {0.0f, -24.0f}, {0.0f, -24.0f});
  slots->set_h_grow_direction(eng::GrowDirection::BOTH);
  slots->set_v_grow_direction(eng::GrowDirection::BEGIN);

  auto* ammo = label(hud.get(), "Ammo", "", 36, 7);
  ammo->set_horizontal_alignment(eng::HAlign::RIGHT);
  ammo->set_vertical_alignment(eng::VAlign::BOTTOM);
  place(ammo, {1.0f, 1.0f}, {-360.0f, -84.0f}, {-28.0f, -24.0f});

  auto* touch = add(hud.get(), std::make_unique<TouchControls>());
  touch->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // The buttons a little lower than their defaults, clear of the performance overlay.
  touch->pause_center = Vector2(238.0f, 84.0f);
  touch->view_center = Vector2(300.0f, 84.0f);
  return hud;
}

}  // namespace

void register_hud_scene(eng::SceneRegistry& scenes) { scenes.add("scenes/hud", build_hud); }
