/*
 * Draws the in-game display and keeps it in step with the player, the weapons, the spawners and
 * the score trackers. On start-up it finds the scene's nodes, builds the slot cards and connects
 * to the signals of whichever game objects were assigned beforehand. Signal handlers mostly store
 * small values, such as flashes and pops that fall to 0, and the per-frame pass ages those values
 * and paints the nodes from them. Nodes and game objects are reached through weak handles that can
 * come back null. The rank banner, the combo banner and the mode panel's banner share the top of
 * the screen, so they take turns through a pending rank and a sliding offset.
 */
#include "scripts/hud.h"

#include <algorithm>
#include <cmath>

#include "engine/core/os.h"
#include "engine/core/text.h"
#include "engine/core/tween.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "scripts/combo_banner.h"
#include "scripts/crosshair.h"
#include "scripts/damage_numbers.h"
#include "scripts/enemy.h"
#include "scripts/enemy_spawner.h"
#include "scripts/game_input.h"
#include "scripts/health_bar.h"
#include "scripts/kill_feed.h"
#include "scripts/kill_streak.h"
#include "scripts/loot_spawner.h"
#include "scripts/player.h"
#include "scripts/radar.h"
#include "scripts/rank_progress.h"
#include "scripts/rank_up_banner.h"
#include "scripts/touch_controls.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"
#include "scripts/xp_popups.h"

namespace {

using eng::Color;
using eng::Vector2;

constexpr Color WHITE{1.0f, 1.0f, 1.0f};
constexpr Color CARD_BACKGROUND{0.03f, 0.035f, 0.05f};

// A value that falls over `time` seconds: linearly toward 0, stopping there.
float fall(float value, double delta, double time) {
  // The loss per call is delta / time whatever the starting value: with time 0.45 and a 0.045 s
  // frame, 1.0 becomes 0.9, and a value that began at 0.5 is gone in half the time. The floor on
  // time keeps a zero duration from dividing by zero; any ordinary frame then drops the value
  // straight to 0, while a zero delta leaves it alone.
  return std::max(value - static_cast<float>(delta / std::max(time, 1e-6)), 0.0f);
}

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// Colour channels scaled (above 1 brightens), alpha kept.
Color brightened(const Color& c, float factor) {
  return Color(c.r * factor, c.g * factor, c.b * factor, c.a);
}

void set_alpha(eng::CanvasItem* item, float alpha) {
  // Reads the modulate colour back first so that only its alpha changes and a tint set elsewhere
  // survives.
  Color m = item->get_modulate();
  m.a = alpha;
  item->set_modulate(m);
}

// Scale about a point of the control (its pivot), in its own pixels.
void scale_about(eng::Control* control, const Vector2& pivot, float scale) {
  control->set_pivot_offset(pivot);
  control->set_scale(Vector2(scale));
}

// Moves a control anchored to the top so that its top edge lies at `top`, keeping its height.
void place_top(eng::Control* control, float top) {
  // The height has to be read before the top offset moves, otherwise the new top would be mixed
  // with the old bottom. Offsets 40 and 100 with `top` at 60 become 60 and 120.
  const float height = control->get_offset(eng::SIDE_BOTTOM) - control->get_offset(eng::SIDE_TOP);
  control->set_offset(eng::SIDE_TOP, top);
  control->set_offset(eng::SIDE_BOTTOM, top + height);
}

template <class T>
void show_if(const eng::Weak<T>& item, bool shown) {
  // A handle that is empty is skipped, so a display without that node still works.
  if (T* node = item.get()) node->set_visible(shown);
}

}  // namespace

Hud::Hud(std::string name) : eng::CanvasLayer(std::move(name)) {}

Hud::~Hud() = default;

// ---- start-up ---------------------------------------------------------------------------

void Hud::_find_children() {
  // The paths are relative to this node and must match the names in the scene. The results are
  // kept as handles, and the code below tests them for null before touching the node.
  _crosshair = get_node_as<Crosshair>("Crosshair");
  _ammo = get_node_as<eng::Label>("Ammo");
  _kills = get_node_as<eng::Label>("Kills");
  _slot_row = get_node_as<eng::HBoxContainer>("Slots");
  _numbers = get_node_as<DamageNumbers>("DamageNumbers");
  _headshot = get_node_as<eng::Label>("Headshot");
  _vignette = get_node_as<eng::ColorRect>("DamageVignette");
  _health = get_node_as<eng::PanelContainer>("Health");
  _health_badge = get_node_as<eng::PanelContainer>("Health/Column/Header/Badge");
  _health_icon = get_node_as<eng::Label>("Health/Column/Header/Badge/Icon");
  _health_title = get_node_as<eng::Label>("Health/Column/Header/Title");
  _health_current = get_node_as<eng::Label>("Health/Column/Value/Current");
  _health_max = get_node_as<eng::Label>("Health/Column/Value/Max");
  _health_bar = get_node_as<HealthBar>("Health/Column/Bar");
  _feed = get_node_as<KillFeed>("KillFeed");
  _combo = get_node_as<ComboBanner>("Combo");
  _popups = get_node_as<XpPopups>("XpPopups");
  _rank_up = get_node_as<RankUpBanner>("RankUp");
  _radar = get_node_as<Radar>("Radar");
  _touch = get_node_as<eng::Control>("TouchControls");
  _mode = get_node_as<ModeHud>("ModeHud");
}

void Hud::_ready() {
  // The order of the steps matters: the handles come first because everything below reads them,
  // the fonts come before the cards that use them, and the cards come before the touch controls
  // that receive their panels.
  _find_children();

  // 1. The fader, the caps font, the crosshair's flash colour, the headshot caption.
  auto* fader = add_child(std::make_unique<eng::CanvasModulate>("Fader"));
  // fade_in and fade_out animate the alpha of this one node instead of fading the children one by
  // one.
  _fader = fader;
  const eng::FontRef& base = eng::Font::get_default();
  if (base) {
    // Without a default font both variations stay null, and each later use tests for that and
    // leaves the theme's own font in place.
    _caps_font = base->with_variation({.embolden = 0.6f, .glyph_spacing = 2.0f});
    _hint_font = base->with_variation({.embolden = 0.7f, .glyph_spacing = 1.0f});
  }
  if (Crosshair* mark = _crosshair.get()) mark->set_flash_color(hit_color);
  if (eng::Label* caption = _headshot.get()) {
    if (base)
      caption->add_theme_font_override(
          "font", base->with_variation({.embolden = 1.0f, .glyph_spacing = 5.0f}));
    caption->add_theme_color_override("font_color",
                                      headshot_color.lerp(Color(1.0f, 0.9f, 0.75f), 0.15f));
    caption->add_theme_color_override("font_outline_color", Color(0.06f, 0.02f, 0.0f, 0.9f));
    caption->add_theme_color_override("font_shadow_color", headshot_color.with_alpha(0.55f));
    caption->hide();
    // Remembered because _update_headshot shifts the caption from these two offsets each frame.
    // Shifting from the current offsets instead would add up and let the caption drift away.
    _headshot_top = caption->get_offset(eng::SIDE_TOP);
    _headshot_bottom = caption->get_offset(eng::SIDE_BOTTOM);
  }

  // 2. The weapons and the slot cards.
  WeaponSlots* s = slots.get();
  // Slots that hold something other than a Weapon are skipped by the casts here; they still get a
  // card, so that card numbers and slot numbers agree.
  if (s != nullptr) {
    for (SlotWeapon* sw : s->weapons)
      if (auto* w = dynamic_cast<Weapon*>(sw))
        w->hit_confirmed.connect(
            this, [this](bool killed, bool headshot, float damage, eng::Vector3 point) {
              _hit(killed, headshot, damage, point);
            });
    _build_slot_cards();
    s->slot_selected.connect(this, &Hud::_on_slot_selected);
    s->weapon_changed.connect(this, &Hud::_on_weapon_changed);
    // The starting weights are written directly, without the fade of _on_slot_selected, so the
    // selected card is lit from the first frame.
    for (size_t i = 0; i < _cards.size(); ++i) {
      _cards[i].weight = static_cast<int>(i) == s->selected ? 1.0f : 0.0f;
      _apply_card_look(_cards[i]);
    }
    // All weapons share the key "no_ammo", so switching from one empty weapon to another within
    // the cooldown does not bring up a second hint.
    for (SlotWeapon* sw : s->weapons)
      if (auto* w = dynamic_cast<Weapon*>(sw))
        w->out_of_ammo.connect(this,
                               [this] { _refusal_hint("Нет патронов", empty_color, "no_ammo"); });
    s->slot_refused.connect(this, &Hud::_on_slot_refused);
  }

  // 3. The spawner's kills, the manual lock of the slots and the mode panel's banners.
  if (EnemySpawner* spawner = enemies.get()) {
    spawner->kills_changed.connect(this, &Hud::_on_kills_changed);
    spawner->enemy_died.connect(this, &Hud::_on_enemy_died);
  }
  if (s != nullptr) s->manual_refused.connect(this, &Hud::_on_manual_refused);
  if (ModeHud* mode = _mode.get()) mode->banner_shown.connect(this, &Hud::_on_banner_shown);

  // 4. The kill counter at 0, without its pop.
  if (eng::Label* kills = _kills.get()) kills->set_text("Убийства: 0");

  // 5. The health card.
  _card_style = std::make_shared<eng::StyleBoxFlat>();
  _card_style->set_corner_radius_all(8.0f);
  _card_style->set_border_width_all(2.0f);
  _card_style->shadow_size = 10.0f;
  _card_style->content_margin[eng::SIDE_LEFT] = 12.0f;
  _card_style->content_margin[eng::SIDE_RIGHT] = 14.0f;
  _card_style->content_margin[eng::SIDE_TOP] = 8.0f;
  _card_style->content_margin[eng::SIDE_BOTTOM] = 11.0f;
  _badge_style = std::make_shared<eng::StyleBoxFlat>();
  _badge_style->set_corner_radius_all(4.0f);
  _badge_style->content_margin[eng::SIDE_LEFT] = _badge_style->content_margin[eng::SIDE_RIGHT] =
      6.0f;
  _badge_style->content_margin[eng::SIDE_TOP] = _badge_style->content_margin[eng::SIDE_BOTTOM] =
      0.0f;
  if (eng::PanelContainer* card = _health.get())
    card->add_theme_stylebox_override("panel", _card_style);
  if (eng::PanelContainer* badge = _health_badge.get())
    badge->add_theme_stylebox_override("panel", _badge_style);
  for (eng::Label* l : {_health_icon.get(), _health_title.get()})
    if (l && _caps_font) l->add_theme_font_override("font", _caps_font);
  if (HealthBar* bar = _health_bar.get()) bar->set_fill_color(slot_accent);
  // Stays null without a vignette node or without a material on it; _refresh_health then skips the
  // shader parameters.
  if (eng::ColorRect* vignette = _vignette.get()) _vignette_material = vignette->get_material();
  // A zero delta paints the card once without ageing any timer.
  _refresh_health(0.0);
  if (Player* p = player.get()) {
    p->health_changed.connect(this, &Hud::_on_health_changed);
    p->damaged.connect(this, &Hud::_on_damaged);
    p->healed.connect(this, &Hud::_on_healed);
    // The signal reports only later changes, so the current health is pushed through the same
    // handler once to fill in the bar and the numbers.
    _on_health_changed(p->health, p->max_health);
  }

  // 6. The pickup hints.
  auto* hints = add_child(std::make_unique<eng::Control>("PickupHints"));
  hints->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
  // Anchored at the centre of the screen, so the hint positions worked out in _update_hints are
  // offsets from that centre. The mouse filter lets clicks pass through.
  hints->set_anchors_and_offsets_preset(eng::LayoutPreset::CENTER);
  _hint_root = hints;
  if (LootSpawner* drops = loot.get()) {
    drops->picked_up.connect(this, &Hud::_on_picked_up);
    drops->refused.connect(this, &Hud::_on_refused);
  }

  // 7. The kill series.
  if (KillStreak* k = streak.get()) {
    k->kill.connect(this, &Hud::_on_kill);
    if (ComboBanner* combo = _combo.get()) {
      // The series goes straight to the banner without a handler here; this class only moves the
      // banner up and down and closes it when another one needs the space.
      k->combo.connect(combo, &ComboBanner::show_combo);
      k->streak_ended.connect(combo, [combo](int) { combo->finish(); });
      combo->streak = k;
    }
  }

  // 8. Where the two banners rest: their top offsets (the scene anchors them to the top; the
  // layout has not placed them yet).
  if (ComboBanner* combo = _combo.get()) _combo_rest = combo->get_offset(eng::SIDE_TOP);
  if (RankUpBanner* rank = _rank_up.get()) _rank_rest = rank->get_offset(eng::SIDE_TOP);

  // 9. The radar.
  if (Radar* radar = _radar.get()) {
    radar->player = player;
    radar->enemies = enemies;
    radar->loot = loot;
  }

  // 10. The touch controls: the slots, the player, the cards to tap and the score plate.
  if (auto* touch = dynamic_cast<TouchControls*>(_touch.get())) {
    const std::vector<eng::PanelContainer*> panels = get_slot_panels();
    // Needs the cards from step 2. Without slots the list is empty and `s` is null.
    touch->setup(s, player.get(), std::vector<eng::Control*>(panels.begin(), panels.end()));
    touch->score_plate = _mode;
  }

  // 11. Experience.
  if (RankProgress* r = ranks.get()) {
    if (XpPopups* popups = _popups.get())
      r->xp_gained.connect(popups, [popups](int amount, std::string_view reason, std::int64_t) {
        popups->add(amount, reason);
      });
    r->rank_up.connect(this, &Hud::_on_rank_up);
  }
}

void Hud::_build_slot_cards() {
  eng::HBoxContainer* row = _slot_row.get();
  WeaponSlots* s = slots.get();
  if (row == nullptr || s == nullptr) return;
  // Goes from the last child to the first, so the indexes still to be visited stay valid while
  // children leave the row.
  for (int i = row->get_child_count() - 1; i >= 0; --i) row->get_child(i)->free();
  _cards.clear();
  for (size_t i = 0; i < s->weapons.size(); ++i) {
    // Null for a slot that is not a Weapon. The card is still built, with an empty title and a
    // hidden picture, because _on_slot_selected matches cards to slots by index.
    auto* weapon = dynamic_cast<Weapon*>(s->weapons[i]);
    SlotCard card;
    card.weapon = weapon;
    auto* panel = row->add_child(
        std::make_unique<eng::PanelContainer>(eng::sprintf("Slot%d", static_cast<int>(i) + 1)));
    panel->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
    panel->set_custom_minimum_size(Vector2(156.0f, 0.0f));
    panel->set_v_size_flags(eng::SIZE_SHRINK_END);
    // Each card owns its two styles, since _apply_card_look colours every card by its own weight;
    // a shared style would light all of them together.
    card.style = std::make_shared<eng::StyleBoxFlat>();
    card.style->set_corner_radius_all(8.0f);
    card.style->set_border_width_all(2.0f);
    card.style->content_margin[eng::SIDE_LEFT] = 10.0f;
    card.style->content_margin[eng::SIDE_RIGHT] = 12.0f;
    card.style->content_margin[eng::SIDE_TOP] = 7.0f;
    card.style->content_margin[eng::SIDE_BOTTOM] = 8.0f;
    card.style->shadow_size = 10.0f;
    panel->add_theme_stylebox_override("panel", card.style);

    auto* column = panel->add_child(std::make_unique<eng::VBoxContainer>("Column"));
    column->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
    column->add_theme_constant_override("separation", 4);
    auto* header = column->add_child(std::make_unique<eng::HBoxContainer>("Header"));
    header->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
    header->add_theme_constant_override("separation", 8);
    auto* badge = header->add_child(std::make_unique<eng::PanelContainer>("Badge"));
    badge->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
    card.badge_style = std::make_shared<eng::StyleBoxFlat>();
    card.badge_style->set_corner_radius_all(4.0f);
    card.badge_style->content_margin[eng::SIDE_LEFT] = 7.0f;
    card.badge_style->content_margin[eng::SIDE_RIGHT] = 7.0f;
    card.badge_style->content_margin[eng::SIDE_TOP] =
        card.badge_style->content_margin[eng::SIDE_BOTTOM] = 0.0f;
    badge->add_theme_stylebox_override("panel", card.badge_style);
    auto* key = badge->add_child(
        std::make_unique<eng::Label>("Key", eng::sprintf("%d", static_cast<int>(i) + 1)));
    if (_caps_font) key->add_theme_font_override("font", _caps_font);
    key->add_theme_font_size_override("font_size", 15);
    key->set_horizontal_alignment(eng::HAlign::CENTER);
    key->set_vertical_alignment(eng::VAlign::CENTER);
    card.key = key;
    auto* title = header->add_child(
        std::make_unique<eng::Label>("Title", weapon ? eng::to_upper(weapon->weapon_name) : ""));
    if (_caps_font) title->add_theme_font_override("font", _caps_font);
    title->add_theme_font_size_override("font_size", 12);
    title->add_theme_color_override("font_outline_color", Color(0.0f, 0.0f, 0.0f, 0.6f));
    title->add_theme_constant_override("outline_size", 4);
    title->set_vertical_alignment(eng::VAlign::CENTER);
    title->set_h_size_flags(eng::SIZE_EXPAND_FILL);

    const eng::Ref<eng::Texture2D> icon = weapon ? weapon->icon : nullptr;
    // A weapon that is not a gun shows its reserve as a row of pictures instead of one icon. The
    // number of pips is fixed here from reserve_max, with at least one: a maximum of 3 gives three
    // pips, and with a reserve of 2 _update_pips draws two bright and one faint.
    if (weapon != nullptr && !weapon->is_gun()) {
      auto* pips = column->add_child(std::make_unique<eng::HBoxContainer>("Pips"));
      pips->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
      pips->add_theme_constant_override("separation", 6);
      pips->set_alignment(eng::BoxContainer::Alignment::CENTER);
      pips->set_custom_minimum_size(Vector2(0.0f, 34.0f));
      for (int p = 0; p < std::max(weapon->reserve_max, 1); ++p) {
        auto* pip = pips->add_child(std::make_unique<eng::TextureRect>("Pip"));
        pip->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
        pip->set_texture(icon);
        pip->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
        pip->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
        pip->set_custom_minimum_size(Vector2(30.0f, 34.0f));
        card.pips.push_back(pip);
      }
    } else {
      auto* picture = column->add_child(std::make_unique<eng::TextureRect>("Icon"));
      picture->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
      picture->set_texture(icon);
      picture->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
      picture->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
      picture->set_custom_minimum_size(Vector2(0.0f, 34.0f));
      picture->set_visible(icon != nullptr);
      // Left empty on cards with pips, where _apply_card_look skips the icon and _update_pips sets
      // the brightness instead.
      card.icon = picture;
    }
    card.panel = panel;
    _cards.push_back(std::move(card));
  }
}

std::vector<eng::PanelContainer*> Hud::get_slot_panels() const {
  // One entry per card, in slot order. An entry can be null if its panel is gone, so callers have
  // to test it.
  std::vector<eng::PanelContainer*> out;
  for (const SlotCard& c : _cards) out.push_back(c.panel.get());
  return out;
}

// ---- fades and the game controller's calls ------------------------------------------------

float Hud::get_fader_alpha() const {
  const eng::CanvasModulate* fader = _fader.get();
  // Without a fader nothing dims the layer, which counts as fully visible.
  return fader ? fader->get_color().a : 1.0f;
}

void Hud::fade_in(double duration) {
  // Withdraws a fade_out in progress: with this flag down its coroutine leaves the layer shown
  // even if its tween had already finished.
  _leaving = false;
  show();
  eng::CanvasModulate* fader = _fader.get();
  // An earlier fade writes the same alpha, so it has to stop before a new value is set or a new
  // tween begins.
  if (_fade) _fade->kill();
  _fade = nullptr;
  if (fader == nullptr) return;
  if (duration <= 0.0) {
    fader->set_color(WHITE);
    return;
  }
  // Always starts from fully transparent, wherever an interrupted fade had got to.
  fader->set_color(WHITE.with_alpha(0.0f));
  _fade = create_tween();
  _fade
      ->tween_property(
          fader, [fader] { return fader->get_color().a; },
          [fader](float a) { fader->set_color(WHITE.with_alpha(a)); }, 1.0f, duration)
      .set_trans(eng::Tween::Trans::SINE)
      .set_ease(eng::Tween::Ease::IN_OUT);
}

eng::Task<> Hud::fade_out(double duration) {
  // While this is up, _is_live stays true even when the game input is not live, so the panels
  // remain on screen to be faded instead of vanishing at once.
  _leaving = true;
  show();
  if (_fade) _fade->kill();
  eng::CanvasModulate* fader = _fader.get();
  if (fader == nullptr) co_return;
  // The alpha is not reset first, so a fade_out that interrupts a fade_in carries on from the
  // current value: stopped at 0.4, it goes from 0.4 to 0.
  _fade = create_tween();
  _fade
      ->tween_property(
          fader, [fader] { return fader->get_color().a; },
          [fader](float a) { fader->set_color(WHITE.with_alpha(a)); }, 0.0f,
          std::max(duration, 0.0))
      .set_trans(eng::Tween::Trans::SINE)
      .set_ease(eng::Tween::Ease::IN_OUT);
  co_await _fade->finished;  // a fade_in kills the tween: then this never resumes
  if (!_leaving) co_return;
  _leaving = false;
  hide();
  // The fader is looked up again because the node may have gone during the wait. Its alpha returns
  // to full only after hide(), so the display does not flash up, and a later show() does not find
  // it transparent.
  if (eng::CanvasModulate* f = _fader.get()) f->set_color(WHITE);
}

void Hud::set_crosshair_style(const Color& color, float size_scale, float opacity) {
  if (Crosshair* mark = _crosshair.get()) {
    mark->set_color(color);
    mark->set_size_scale(size_scale);
    mark->set_opacity(opacity);
  }
}

void Hud::set_victim_name(std::string_view victim) {
  if (KillFeed* feed = _feed.get()) feed->victim_name = std::string(victim);
}

void Hud::set_net_info(std::optional<NetInfo> info) {
  if (ModeHud* mode = _mode.get()) mode->set_net_info(std::move(info));
}

void Hud::clear_hit_effects() {
  if (DamageNumbers* numbers = _numbers.get()) numbers->clear();
  // A headshot time of 0 makes _update_headshot hide the caption as well; hiding it here takes
  // effect without waiting for the next frame.
  _headshot_left = 0.0;
  show_if(_headshot, false);
  _damage_flash = 0.0f;
  _hit_flash = 0.0f;
  _heal_flash = 0.0f;
  _reserve_pop = 0.0f;
  _trail_wait = 0.0;
  clear_hints();
  // Forgets the cooldowns, so the first refusal after the clearing shows its hint at once.
  _refused_at.clear();
  if (KillFeed* feed = _feed.get()) feed->clear();
  if (ComboBanner* combo = _combo.get()) combo->clear();
  if (XpPopups* popups = _popups.get()) popups->clear();
  if (RankUpBanner* rank = _rank_up.get()) rank->clear();
  _pending_rank = -1;
  // Closes the gap made for the rank banner without a slide. Both banners go back to their plain
  // rest offsets, and the next _update_rank_band adds the mode panel's inset again.
  _band = 0.0f;
  if (ComboBanner* combo = _combo.get()) place_top(combo, _combo_rest);
  if (RankUpBanner* rank = _rank_up.get()) place_top(rank, _rank_rest);
  if (ModeHud* mode = _mode.get()) mode->clear();
  // Drops the trail onto the current value so that no lost health from before is still draining.
  if (HealthBar* bar = _health_bar.get()) bar->set_trail(bar->get_value());
  // Comes last, so the card and the vignette are repainted from the values just cleared.
  _refresh_health(0.0);
}

// ---- the network match's calls ------------------------------------------------------------

void Hud::add_net_kill(std::string_view killer, const Weapon* weapon, bool headshot,
                       std::string_view victim, const Color& killer_tint, const Color& victim_tint,
                       int involvement) {
  if (KillFeed* feed = _feed.get())
    feed->add_kill(killer, weapon, headshot, victim, killer_tint, victim_tint, involvement);
}

// Marks the crosshair only. No damage number appears, because no damage or point is passed.
void Hud::show_kill_marker(bool headshot) { _mark(/*killed=*/true, headshot); }

void Hud::show_net_hit(float damage, bool headshot, const eng::Vector3& point) {
  // Passed on as a plain hit, so it never sets off the kill pop; a kill in the network match is
  // marked through show_kill_marker.
  _hit(/*killed=*/false, headshot, damage, point);
}

// ---- hits ---------------------------------------------------------------------------------

void Hud::_mark(bool killed, bool headshot) {
  // Takes the longer of the two times so that a plain hit right after a kill cannot cut the kill
  // mark short. With 0.3 s left and a hit_time of 0.1 the mark keeps its 0.3 s.
  _hit_remaining = std::max(_hit_remaining, killed ? kill_time : hit_time);
  if (killed) _kill_pop = 1.0f;
  if (headshot) _headshot_left = headshot_time;
}

void Hud::_hit(bool killed, bool headshot, float damage, const eng::Vector3& point) {
  _mark(killed, headshot);
  // DamageNumbers spawns nothing for a damage or a point that is not finite.
  if (DamageNumbers* numbers = _numbers.get()) numbers->spawn(point, damage, headshot);
}

// ---- the slots ----------------------------------------------------------------------------

void Hud::_on_slot_selected(int index) {
  // The previous fade must stop first, or two tweens would write the same weights. The new one
  // starts from the weights as they stand, so quick switching carries on smoothly from a half-lit
  // card.
  if (_highlight) _highlight->kill();
  _highlight = create_tween();
  // Makes the cards fade together; without it the tweens would run one after another.
  _highlight->set_parallel();
  _highlight->set_trans(eng::Tween::Trans::SINE).set_ease(eng::Tween::Ease::OUT);
  for (size_t i = 0; i < _cards.size(); ++i) {
    const float target = static_cast<int>(i) == index ? 1.0f : 0.0f;
    // Only the weight is animated. _update_pips turns it into colours, opacity and scale for every
    // card each frame.
    _highlight->tween_method(
        this, [this, i](float w) { _cards[i].weight = w; }, _cards[i].weight, target,
        std::max(slot_fade_time, 0.0));
  }
}

void Hud::_on_weapon_changed(int /*index*/) { _ammo_pop = 1.0f; }

void Hud::_on_slot_refused(int index) {
  WeaponSlots* s = slots.get();
  // The index comes from a signal, so it is checked before it is used on the vector. A refused gun
  // slot shows no hint here; only a slot that is not a gun does.
  if (s == nullptr || index < 0 || index >= static_cast<int>(s->weapons.size())) return;
  if (!s->weapons[static_cast<size_t>(index)]->is_gun())
    _refusal_hint("Гранат нет", empty_color, "no_grenades");
}

void Hud::_on_manual_refused(int /*index*/) {
  _refusal_hint("Оружие меняется само", refuse_color, "arms_locked");
}

Weapon* Hud::_held_weapon() const {
  const WeaponSlots* s = slots.get();
  // Null when there are no slots, when nothing is held, or when the held item is not a Weapon; the
  // cast passes a null pointer through.
  return s ? dynamic_cast<Weapon*>(s->get_held_weapon()) : nullptr;
}

// ---- the spawners' news ---------------------------------------------------------------------

void Hud::_on_kills_changed(int kills) {
  if (eng::Label* label = _kills.get()) label->set_text(eng::sprintf("Убийства: %d", kills));
  _kills_pop = 1.0f;
}

void Hud::_on_enemy_died(Enemy* enemy) {
  // An enemy without a display name leaves the previous name in place.
  if (enemy != nullptr && !enemy->display_name.empty()) set_victim_name(enemy->display_name);
}

void Hud::_on_picked_up(Pickup::Kind kind, float amount, Weapon* weapon) {
  // The ammo text pops only if the pickup went to the weapon in hand; supplies for another slot
  // give just the hint.
  if (weapon != nullptr && weapon == _held_weapon()) _reserve_pop = 1.0f;
  if (kind == Pickup::Kind::HEALTH) {
    // Rounded up, so a heal of 0.4 reads "+1 HP" and never "+0 HP". There is no key, so several
    // pickups stack as separate rows.
    show_hint(eng::sprintf("+%d HP", eng::to_int(amount, eng::Rounding::UP)), heal_color);
  } else if (weapon != nullptr && !weapon->is_gun()) {
    // "+2 гранаты": the count and the counted word alone.
    const int count = eng::to_int(amount, eng::Rounding::TOWARD_ZERO);
    // The key makes a second grenade pickup replace the text of the row already showing. The row
    // then gives the latest count, not a sum.
    show_hint(eng::sprintf("+%d %s", count, ModeHud::plural(count, "граната", "гранаты", "гранат")),
              ammo_color, "grenade_pickup");
    _grenade_pop = 1.0f;
  } else {
    show_hint("+Патроны", ammo_color);
  }
}

void Hud::_on_refused(Pickup::Kind kind) {
  if (kind == Pickup::Kind::HEALTH)
    _refusal_hint("Здоровье полное", refuse_color, "full_health");
  else
    _refusal_hint("Запас полон", refuse_color, "full_ammo");
}

// ---- the trackers ---------------------------------------------------------------------------

void Hud::_on_kill(Weapon* weapon, bool headshot, int /*series*/) {
  // Adding the row here as well would list the player's kills twice, since those rows arrive
  // through add_net_kill.
  if (net_mode) return;  // the network match adds every row itself
  if (KillFeed* feed = _feed.get()) feed->add_kill(player_name, weapon, headshot);
}

void Hud::_on_rank_up(int rank) {
  const ComboBanner* combo = _combo.get();
  const ModeHud* mode = _mode.get();
  // The combo banner is in the way only until it has slid aside completely, that is while _band is
  // below 1. A rank that cannot be shown yet waits in _pending_rank, and _update_rank_band shows
  // it when the space is free.
  const bool series_in_way = combo && combo->is_showing() && _band < 1.0f;
  if (series_in_way || (mode && mode->is_banner_showing())) {
    _pending_rank = rank;  // a later rank replaces it
    return;
  }
  // Opening the gap at once causes no visible jump: at this point either no combo is showing or it
  // has already moved aside.
  _band = 1.0f;
  if (RankUpBanner* banner = _rank_up.get()) banner->show_rank(rank);
}

void Hud::_on_banner_shown() {
  // The mode panel's banner takes precedence. The combo ends, and a rank banner on screen is taken
  // down with its rank put back in the queue, to return when the mode banner has gone.
  if (ComboBanner* combo = _combo.get()) combo->finish();
  if (RankUpBanner* banner = _rank_up.get(); banner && banner->is_showing()) {
    // Keeps the higher of the two ranks: with 4 on screen and nothing pending (-1) it becomes 4,
    // with 5 already pending it stays 5. The rank is read before clear() is called on the banner.
    _pending_rank = std::max(banner->rank, _pending_rank);
    banner->clear();
  }
}

// ---- hints ----------------------------------------------------------------------------------

void Hud::show_hint(std::string_view text, const Color& color, std::string_view key) {
  // A hint with a key reuses the row that has the same key: the text changes and the age restarts,
  // so it pops in again at its present place and keeps the colour it was made with. An empty key
  // always adds a new row.
  if (!key.empty()) {
    for (Hint& h : _hints) {
      if (h.key != key) continue;
      if (eng::Label* label = h.label.get()) label->set_text(std::string(text));
      h.age = 0.0;
      return;
    }
  }
  eng::Control* root = _hint_root.get();
  if (root == nullptr) return;
  auto* label = root->add_child(std::make_unique<eng::Label>("Hint", std::string(text)));
  label->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
  label->set_horizontal_alignment(eng::HAlign::CENTER);
  if (_hint_font) label->add_theme_font_override("font", _hint_font);
  label->add_theme_font_size_override("font_size", 25);
  label->add_theme_color_override("font_color", color);
  label->add_theme_color_override("font_outline_color", Color(0.0f, 0.0f, 0.0f, 0.85f));
  label->add_theme_constant_override("outline_size", 7);
  label->add_theme_color_override("font_shadow_color", color.with_alpha(0.45f));
  label->add_theme_constant_override("shadow_outline_size", 14);
  label->add_theme_constant_override("shadow_offset_x", 0);
  label->add_theme_constant_override("shadow_offset_y", 0);
  // Invisible until _update_hints has sized and placed it, otherwise it could show for a moment at
  // the wrong spot.
  set_alpha(label, 0.0f);
  // The newest hint goes to the front, because the index decides the row. It starts half a row
  // short of row 0 and eases into place, while the older ones move on by one row.
  _hints.insert(_hints.begin(),
                Hint{label, std::string(key), 0.0, hint_offset - hint_spacing / 2.0f});
  // The limit is held between 1 and 8 whatever max_hints says, so the hint just added always
  // survives. Rows leave from the back, which is the order they were added in; a refreshed hint
  // does not move forward.
  while (static_cast<int>(_hints.size()) > std::clamp(max_hints, 1, 8)) {
    if (eng::Label* oldest = _hints.back().label.get()) oldest->queue_free();
    _hints.pop_back();
  }
}

void Hud::clear_hints() {
  for (Hint& h : _hints)
    if (eng::Label* label = h.label.get()) label->queue_free();
  _hints.clear();
}

void Hud::_refusal_hint(std::string_view text, const Color& color, std::string_view key) {
  const std::uint64_t now = eng::os().get_ticks_msec();
  const auto it = _refused_at.find(key);
  if (it != _refused_at.end() &&
      static_cast<double>(now - it->second) < refuse_hint_cooldown * 1000.0)
    return;
  // The time is stored only when a hint is shown, so repeated attempts do not prolong the wait.
  // With a cooldown of 1 s and a hint at 5000 ms, an attempt at 5600 is silent and one at 6000
  // shows again.
  _refused_at[std::string(key)] = now;
  show_hint(text, color, key);
}

std::string Hud::grenade_count_text(int count) {
  if (count <= 0) return "Нет гранат";
  return eng::sprintf("%d %s", count, ModeHud::plural(count, "граната", "гранаты", "гранат"));
}

// ---- health ---------------------------------------------------------------------------------

void Hud::_on_health_changed(float health, float max_health) {
  // The floor of 1 keeps a zero maximum from dividing by zero, and the clamp holds health above
  // the maximum at a full bar.
  const float f = std::clamp(health / std::max(max_health, 1.0f), 0.0f, 1.0f);
  HealthBar* bar = _health_bar.get();
  if (f < _fraction) {
    // Each loss restarts the pause before the trail drains. The trail stays at the highest
    // fraction not yet drained: going from 1.0 to 0.7 and then quickly to 0.5 leaves it at 1.0, so
    // both losses are seen as one.
    _trail_wait = health_trail_delay;
    if (bar) bar->set_trail(std::max(bar->get_trail(), _fraction));
  } else if (bar) {
    // When health rises or stays equal, the trail jumps to the new value and nothing is left to
    // drain.
    bar->set_trail(f);
  }
  _fraction = f;
  if (bar) bar->set_value(f);
  // Rounded up, so a player with 0.3 health left reads 1 and not 0.
  if (eng::Label* current = _health_current.get())
    current->set_text(eng::sprintf("%d", eng::to_int(health, eng::Rounding::UP)));
  if (eng::Label* max = _health_max.get())
    max->set_text(eng::sprintf("/ %d", eng::to_int(max_health, eng::Rounding::NEAREST)));
}

void Hud::_on_damaged(float amount, std::optional<eng::Vector3> from) {
  _hit_flash = 1.0f;
  // Stronger damage flashes brighter within limits: 2 damage gives 0.55, 10 gives 0.75, and 20 or
  // more gives 1.0.
  _damage_flash = std::clamp(0.5f + amount / 40.0f, 0.55f, 1.0f);
  // Zero means that no direction is known. It stays so on the early return below, which covers a
  // missing camera, damage without a source and a source that is not finite.
  _damage_direction = Vector2(0.0f);
  const eng::Viewport* viewport = eng::Viewport::find_for(this);
  const eng::Camera3D* camera = viewport ? viewport->get_camera_3d() : nullptr;
  if (camera == nullptr || !from || !std::isfinite(from->x) || !std::isfinite(from->y) ||
      !std::isfinite(from->z))
    return;
  const eng::Transform3D xf = camera->get_global_transform().orthonormalized();
  // For an orthonormal basis the transpose is the inverse, which is why the transform is
  // orthonormalized first. The result is the source's position in the camera's own axes, and the
  // next step drops its height.
  const eng::Vector3 local = glm::transpose(xf.basis) * (*from - xf.origin);
  const Vector2 flat(local.x, local.z);
  // A source straight above or below has almost no flat length and cannot be normalized, so it
  // keeps the zero direction. Otherwise the length is always 0.8: (3, 4) becomes (0.48, 0.64).
  if (glm::length(flat) > 0.01f) _damage_direction = glm::normalize(flat) * 0.8f;
}

void Hud::_on_healed(float /*amount*/) { _heal_flash = 1.0f; }

void Hud::_refresh_health(double delta) {
  HealthBar* bar = _health_bar.get();
  if (bar) {
    // The trail holds still until the pause has run out, then closes on the bar's value at
    // health_trail_speed per second.
    if (_trail_wait > 0.0)
      _trail_wait -= delta;
    else
      bar->set_trail(eng::move_toward(bar->get_trail(), bar->get_value(),
                                      health_trail_speed * static_cast<float>(delta)));
  }
  _hit_flash = fall(_hit_flash, delta, 0.45);
  _heal_flash = fall(_heal_flash, delta, 0.7);
  _damage_flash = fall(_damage_flash, delta, std::max(damage_flash_time, 0.01));
  // Runs all the time, not just at low health, so the alarm may begin at any point of its pulse.
  _alarm_clock += delta;

  const bool low = _fraction < low_health_fraction;
  // Swings between 0 and 1 with a period of 0.8 s: the pulse is 1 at 0.2 s on the clock and 0 at
  // 0.6 s.
  const float pulse = 0.5f + 0.5f * static_cast<float>(std::sin(eng::TAU * 1.25 * _alarm_clock));
  const float alarm = low ? 0.7f * pulse : 0.0f;
  // The hit flash and the alarm do not add up; the stronger one sets the red. Green gets only the
  // share that red leaves, so at a red of 0.7 a heal shows at 30 percent of its strength.
  const float red = std::max(eng::ease_out(_hit_flash, 0.6f), alarm);
  const float green = eng::ease_out(_heal_flash, 0.6f) * (1.0f - red);
  const Color base = low ? damage_color : slot_accent;

  if (_card_style) {
    _card_style->bg_color = Color(0.03f, 0.035f, 0.05f, 0.68f)
                                .lerp(Color(0.16f, 0.02f, 0.02f, 0.72f), 0.6f * red)
                                .lerp(Color(0.02f, 0.14f, 0.05f, 0.72f), 0.6f * green);
    _card_style->border_color = slot_accent.lerp(damage_color, red).lerp(heal_color, green);
    const Color glow = base.lerp(damage_color, red).lerp(heal_color, green);
    _card_style->shadow_color = glow.with_alpha(0.22f + 0.3f * std::max(red, green));
    if (_badge_style) _badge_style->bg_color = glow.with_alpha(1.0f);
  }
  if (eng::Label* icon = _health_icon.get())
    icon->add_theme_color_override("font_color", Color(0.1f, 0.05f, 0.03f));
  if (bar)
    bar->set_fill_color(base.lerp(Color(1.0f, 0.85f, 0.8f), 0.35f * eng::ease_out(_hit_flash, 0.5f))
                            .lerp(heal_color, green));
  if (eng::Label* current = _health_current.get())
    current->add_theme_color_override(
        "font_color", (low ? Color(1.0f, 0.45f, 0.4f) : WHITE).lerp(heal_color, green));
  // The pivot is the lower left corner, so the card grows up and to the right and that corner
  // stays put. The size is read each time because the layout can change it.
  if (eng::PanelContainer* card = _health.get())
    scale_about(
        card, Vector2(0.0f, card->get_size().y),
        1.0f + 0.04f * std::max(eng::ease_out(_hit_flash, 0.5f), eng::ease_out(_heal_flash, 0.5f)));

  // The vignette.
  float low_level = 0.0f;
  if (low) {
    // Severity runs from 0 at the threshold to 1 at no health. Halfway it is 0.5, which gives 0.22
    // + 0.14 = 0.36, and the pulse moves that between about 0.23 and 0.36.
    const float severity = 1.0f - _fraction / std::max(low_health_fraction, 0.01f);
    low_level = (0.22f + 0.28f * severity) * (0.65f + 0.35f * pulse);
  }
  if (_vignette_material) {
    _vignette_material->set_shader_parameter("flash", eng::ease_out(_damage_flash, 0.7f));
    _vignette_material->set_shader_parameter("low_health", low_level);
    // Scaled by the remaining flash, so the direction fades along with it instead of staying
    // behind.
    _vignette_material->set_shader_parameter("direction", _damage_direction * _damage_flash);
  }
  // Hidden while neither effect is active, so the rectangle is not drawn for nothing.
  show_if(_vignette, _damage_flash > 0.0f || low_level > 0.0f);
}

// ---- every frame ----------------------------------------------------------------------------

bool Hud::_is_live() const { return GameInput::is_live() || _leaving; }

void Hud::_process(double delta) {
  // Each step below ages its own timers and then paints, so a value set by a signal handler shows
  // on the next pass through here.
  _update_visibility();
  _update_ammo(delta);
  _update_hit_marks(delta);
  _update_headshot(delta);
  _update_kill_counter(delta);
  _update_rank_band(delta);
  _refresh_health(delta);
  _update_hints(delta);
  _update_pips(delta);
}

void Hud::_update_visibility() {
  const bool live = _is_live();
  const Player* p = player.get();
  // A missing player does not count as dead. Death hides what belongs to fighting, such as the
  // crosshair, the ammo, the cards and the radar, while the health card, the feed and the rank
  // banner stay.
  const bool dead = p && p->is_dead;
  const WeaponSlots* s = slots.get();
  show_if(_touch, GameInput::touch_ui && live && !dead);
  show_if(_crosshair, live && !dead);
  show_if(_health, live && p);
  show_if(_ammo, live && s && s->get_held_weapon() && !dead);
  show_if(_slot_row, live && !_cards.empty() && !dead);
  // The plain kill counter appears only in a scene without the mode panel.
  show_if(_kills, live && enemies.get() && !_mode.get());
  show_if(_mode, live);
  show_if(_feed, live);
  show_if(_combo, live && !dead);
  show_if(_popups, live && !dead);
  show_if(_rank_up, live);
  show_if(_radar, live && !dead && p);
  show_if(_numbers, live);
  show_if(_hint_root, live);
}

void Hud::_update_ammo(double delta) {
  // Aged before the early return, so a pop does not wait frozen while no weapon is held and then
  // play late.
  _reserve_pop = fall(_reserve_pop, delta, 0.6);
  _ammo_pop = fall(_ammo_pop, delta, 0.3);
  eng::Label* label = _ammo.get();
  const Weapon* w = _held_weapon();
  if (label == nullptr || w == nullptr) return;
  Color color = WHITE;
  if (!w->is_gun()) {
    label->set_text(w->infinite_reserve ? "Гранаты  ∞" : grenade_count_text(w->reserve));
    if (w->reserve <= 0) color = Color(1.0f, 0.3f, 0.26f);
  } else if (w->is_reloading) {
    label->set_text("Перезарядка…");
  } else {
    label->set_text(
        eng::sprintf("%d / %s", w->ammo,
                     w->infinite_reserve ? std::string("∞") : eng::sprintf("%d", w->reserve)));
    // The colour grades the shortage: 0 / 0 is the strongest red, 0 / 60 a lighter one because a
    // reload still helps, and 12 / 0 a pale orange. An infinite reserve never counts as empty.
    const bool empty_mag = w->ammo <= 0;
    const bool empty_reserve = !w->infinite_reserve && w->reserve <= 0;
    if (empty_mag && empty_reserve)
      color = Color(1.0f, 0.3f, 0.26f);
    else if (empty_mag)
      color = Color(1.0f, 0.4f, 0.35f);
    else if (empty_reserve)
      color = Color(1.0f, 0.78f, 0.6f);
  }
  label->add_theme_color_override("font_color",
                                  color.lerp(ammo_color, 0.8f * eng::ease_out(_reserve_pop, 0.6f)));
  // After a weapon change the text starts at an alpha of 0.3 and is back to full in 0.3 s.
  set_alpha(label, 1.0f - 0.7f * _ammo_pop);
  const Vector2 size = label->get_size();
  // The pivot is the middle of the right edge, so the text grows to the left and its right edge
  // stays put.
  scale_about(
      label, Vector2(size.x, size.y * 0.5f),
      1.0f + 0.18f * eng::ease_out(_ammo_pop, 0.5f) + 0.12f * eng::ease_out(_reserve_pop, 0.4f));
}

void Hud::_update_hit_marks(double delta) {
  _hit_remaining = std::max(_hit_remaining - delta, 0.0);
  float flash;
  // The flash is full until hit_fade seconds are left and then falls evenly: with a hit_fade of
  // 0.1, 0.25 s left gives 1 and 0.05 s gives 0.5. A hit_fade of 0 switches the mark on and off
  // without a fade and avoids the division.
  if (hit_fade > 0.0)
    flash = clamp01(_hit_remaining / hit_fade);
  else
    flash = _hit_remaining > 0.0 ? 1.0f : 0.0f;
  _kill_pop = fall(_kill_pop, delta, kill_time);
  Crosshair* mark = _crosshair.get();
  if (mark == nullptr) return;
  mark->set_flash(flash);
  mark->set_scale(Vector2(1.0f + kill_pop_scale * eng::ease_out(_kill_pop, 0.5f)));
  const WeaponSlots* s = slots.get();
  // Without slots the player counts as not aiming. With an aim_crosshair_alpha of 0.2, half-raised
  // sights give 1 - 0.8 * 0.5 = 0.6.
  const float aim = s ? s->aim_amount : 0.0f;
  // Aiming fades the mark, but a hit mark always shows at full strength.
  set_alpha(mark, std::max(1.0f + (aim_crosshair_alpha - 1.0f) * aim, flash));
}

void Hud::_update_headshot(double delta) {
  eng::Label* caption = _headshot.get();
  if (caption == nullptr) return;
  if (_headshot_left <= 0.0) {
    caption->hide();
    return;
  }
  _headshot_left = std::max(_headshot_left - delta, 0.0);
  // Runs from 0 to 1 over the caption's life and drives everything below, so changing
  // headshot_time stretches the whole animation.
  const float t = 1.0f - static_cast<float>(_headshot_left / std::max(headshot_time, 1e-6));
  // The punch lasts for the first 18 percent of the life and is squared to settle softly: the
  // scale is 1.55 at t = 0 and about 1.14 at t = 0.09.
  const float young = std::max(1.0f - t / 0.18f, 0.0f);
  const float f = young * young;
  caption->show();
  scale_about(caption, caption->get_size() * 0.5f, 1.0f + 0.55f * f);
  Color m = brightened(WHITE, 1.0f + 0.6f * f);
  // Fades over the last 35 percent: full up to t = 0.65 and half at t = 0.825.
  m.a = clamp01((1.0 - t) / 0.35);
  caption->set_modulate(m);
  // Both edges move by the same amount, so the caption rises by up to 8 pixels without being
  // stretched.
  caption->set_offset(eng::SIDE_TOP, _headshot_top - 8.0f * t);
  caption->set_offset(eng::SIDE_BOTTOM, _headshot_bottom - 8.0f * t);
}

void Hud::_update_kill_counter(double delta) {
  _kills_pop = fall(_kills_pop, delta, 0.25);
  if (eng::Label* label = _kills.get())
    scale_about(label, label->get_size() * 0.5f, 1.0f + 0.25f * eng::ease_out(_kills_pop, 0.5f));
}

void Hud::_update_rank_band(double delta) {
  RankUpBanner* banner = _rank_up.get();
  ComboBanner* combo = _combo.get();
  const ModeHud* mode = _mode.get();
  // A waiting rank opens the gap just as a visible one does, so the combo begins to move before
  // the rank banner appears.
  const float target = (banner && banner->is_showing()) || _pending_rank >= 0 ? 1.0f : 0.0f;
  // The slide runs only while a combo is there to be seen moving; otherwise the band jumps to its
  // target and a waiting rank need not wait for it.
  if (combo && combo->is_showing())
    _band = eng::move_toward(_band, target,
                             static_cast<float>(delta / std::max(rank_slide_time, 0.01)));
  else
    _band = target;
  const bool mode_banner = mode && mode->is_banner_showing();
  // Both conditions must hold: the combo has moved aside completely and the mode banner is gone.
  // Until then the pending rank keeps the target at 1, so the gap stays open.
  if (_pending_rank >= 0 && _band >= 1.0f && !mode_banner) {
    const int rank = _pending_rank;
    _pending_rank = -1;
    if (banner) banner->show_rank(rank);
  }
  // Added to the stored rest offsets each frame and not to the current position, so a changing
  // inset never accumulates.
  const float inset = mode ? mode->get_top_inset() : 0.0f;
  if (banner) place_top(banner, _rank_rest + inset);
  if (combo) {
    // Smooths the linear band at both ends: 0.25 gives about 0.16, 0.5 stays 0.5, and 0 and 1 are
    // unchanged.
    const float s = _band * _band * (3.0f - 2.0f * _band);
    place_top(combo, _combo_rest + inset + combo_rank_shift * s);
  }
}

void Hud::_update_hints(double delta) {
  for (Hint& h : _hints) h.age += delta;
  // Expired hints leave before the rows are worked out, so the remaining ones already head for
  // their new places in this frame. The predicate runs once for each hint, so each label is
  // released once.
  std::erase_if(_hints, [this](const Hint& h) {
    if (h.age < hint_time) return false;
    if (eng::Label* label = h.label.get()) label->queue_free();
    return true;
  });
  const float follow = static_cast<float>(eng::smooth_weight(18.0, delta));
  for (size_t i = 0; i < _hints.size(); ++i) {
    Hint& h = _hints[i];
    eng::Label* label = h.label.get();
    if (label == nullptr) continue;
    const float target = hint_offset + hint_spacing * static_cast<float>(i);
    // Covers a share of the remaining distance each frame: 40 pixels away with a follow of 0.25,
    // the row moves by 10. The rise is kept out of `place`, so it does not disturb this approach.
    h.place += (target - h.place) * follow;
    const float a = static_cast<float>(h.age);
    const float rise = 12.0f * a / static_cast<float>(hint_time);
    // The pop lasts 0.16 s whatever hint_time is: the scale is 1.4 at first, 1.1 after 0.08 s and
    // 1 at the end.
    const float young = std::max(1.0f - a / 0.16f, 0.0f);
    const float p = young * young;
    // Repeated each frame because a hint with a key may have received a longer or shorter text,
    // and centring depends on the width.
    label->set_size(Vector2(0.0f));  // sized to its text
    const Vector2 size = label->get_size();
    label->set_position(Vector2(-size.x * 0.5f, h.place - rise - size.y * 0.5f));
    scale_about(label, size * 0.5f, 1.0f + 0.4f * p);
    Color m = brightened(WHITE, 1.0f + 0.5f * p);
    // The two factors are the fade out over the last 0.45 s and the fade in over the first 0.05 s.
    // With a hint_time of 2, the alpha is a half at an age of 0.025 and again at 1.775.
    m.a = clamp01((hint_time - h.age) / 0.45) * clamp01(h.age / 0.05);
    label->set_modulate(m);
  }
}

float Hud::_card_opacity(const SlotCard& card) const {
  const Weapon* w = card.weapon.get();
  // An empty grenade slot is dimmed further, even when selected. With a slot_inactive_alpha of 0.6
  // and a weight of 0.5 the card has 0.8, or 0.44 when empty.
  const float empty = w && !w->is_gun() && w->reserve <= 0 ? 0.55f : 1.0f;
  return (slot_inactive_alpha + (1.0f - slot_inactive_alpha) * card.weight) * empty;
}

void Hud::_apply_card_look(SlotCard& card) const {
  eng::PanelContainer* panel = card.panel.get();
  if (panel == nullptr) return;
  // Each colour, alpha and scale below is a blend between the idle look at 0 and the selected look
  // at 1, so a card in the middle of a fade stays consistent.
  const float w = card.weight;
  card.style->bg_color = CARD_BACKGROUND.with_alpha(0.4f + 0.28f * w);
  card.style->border_color = WHITE.with_alpha(0.1f).lerp(slot_accent, w);
  card.style->shadow_color = slot_accent.with_alpha(0.3f * w);
  card.badge_style->bg_color = WHITE.with_alpha(0.16f).lerp(slot_accent, w);
  if (eng::Label* key = card.key.get())
    key->add_theme_color_override("font_color", WHITE.lerp(Color(0.1f, 0.07f, 0.03f), w));
  if (eng::TextureRect* icon = card.icon.get()) set_alpha(icon, 0.75f + 0.25f * w);
  set_alpha(panel, _card_opacity(card));
  const Vector2 size = panel->get_size();
  // The pivot is the middle of the bottom edge, so a selected card grows upwards and keeps its
  // footing in the row.
  scale_about(panel, Vector2(size.x * 0.5f, size.y), 1.0f + 0.05f * w);
}

void Hud::_update_pips(double delta) {
  _grenade_pop = fall(_grenade_pop, delta, 0.7);
  for (SlotCard& card : _cards) {
    // Repainted for every card each frame, guns included, since the selection fade and the reserve
    // may have changed since the last one. The test below then skips cards without pips.
    _apply_card_look(card);
    const Weapon* w = card.weapon.get();
    if (card.pips.empty() || w == nullptr) continue;
    for (size_t i = 0; i < card.pips.size(); ++i) {
      eng::TextureRect* pip = card.pips[i].get();
      if (pip == nullptr) continue;
      const int index = static_cast<int>(i);
      // The pips fill from the left: with a reserve of 2, indexes 0 and 1 are full and the rest
      // are faint.
      const bool full = index < w->reserve;
      Color m(1.0f, 1.0f, 1.0f, full ? 0.78f + 0.22f * card.weight : 0.2f);
      // After a pickup only the last full pip lights up, which is index 1 for a reserve of 2, even
      // if several grenades were gained at once.
      if (full && index == w->reserve - 1)
        m = brightened(m, 1.0f + 0.8f * eng::ease_out(_grenade_pop, 0.5f));
      pip->set_modulate(m);
    }
  }
}
