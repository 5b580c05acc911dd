/*
 * Runs the weapon screen: a row of slots, a characteristics sheet, a row of skin cards and a stand
 * showing the chosen weapon. setup() builds the rows and dresses the weapons, open() selects the
 * saved slot, present() reveals the stand and close() hides it. Slot clicks and number keys meet
 * in _select(), which updates the widgets, the stand and the profile; card clicks go through
 * _pick_skin(). Slots, weapons and the stand share one index, so a weapon's position in the list
 * given to setup() is its identity throughout.
 */
#include "scripts/arsenal_panel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/range.h"
#include "engine/ui/texture_rect.h"
#include "scripts/game_input.h"
#include "scripts/grenade_weapon.h"
#include "scripts/player_profile.h"
#include "scripts/skin_card.h"
#include "scripts/slot_weapon.h"
#include "scripts/weapon.h"
#include "scripts/weapon_skins.h"
#include "scripts/weapon_stand.h"

namespace {

using eng::Color;
using eng::Control;
using eng::Vector2;

int rounded(float v) { return static_cast<int>(std::lround(v)); }

// Seconds with one decimal and no trailing ".0": 2.0 → "2", 2.5 → "2.5".
std::string short_seconds(float seconds) {
  // Rounding to whole tenths before the test makes 1.96 print as "2" and not as "2.0".
  const long tenths = std::lround(seconds * 10.0f);
  return tenths % 10 == 0 ? std::to_string(tenths / 10) : eng::sprintf("%.1f", tenths / 10.0);
}

Color with_alpha(Color c, float a) {
  c.a = a;
  return c;
}

}  // namespace

ArsenalPanel::ArsenalPanel(std::string name) : Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

// Finds a child widget by name. The cast gives null when the node has another type, and callers
// test for null, so a layout may leave widgets out.
template <class T>
T* ArsenalPanel::_part(std::string_view name) const {
  return dynamic_cast<T*>(find_child(name));
}

void ArsenalPanel::_ready() {
  hide();
  if (auto* drag = _part<Control>("DragArea"))
    drag->gui_input.connect(this, [this](const eng::InputEvent& e) { _on_drag_input(e); });
  // The scene's own wording is kept before _update_hints() can replace it, so it can come back
  // when touch mode ends.
  if (auto* hint = _part<eng::Label>("DragHint")) _drag_hint_text = hint->get_text();
  GameInput::events.changed.connect(this, [this](bool) { _update_hints(); });
  // The signal reports later changes only, so the current mode is applied once by hand.
  _update_hints();
  for (const char* bar : {"DamageBar", "RateBar", "MagazineBar"})
    if (auto* b = _part<eng::ProgressBar>(bar)) {
      // Bars work in fractions from 0 to 1, the range describe() clamps its results to.
      b->set_min(0.0);
      b->set_max(1.0);
      b->set_step(0.0);
    }
}

void ArsenalPanel::_update_hints() {
  const bool touch = GameInput::touch_ui;
  if (auto* hint = _part<eng::Label>("DragHint"))
    hint->set_text(touch ? std::string(TOUCH_DRAG_HINT) : _drag_hint_text);
  if (auto* keys = _part<Control>("Keys")) keys->set_visible(!touch);
}

// ---- setup ----------------------------------------------------------------------------------

void ArsenalPanel::setup(eng::Ref<PlayerProfile> profile, const std::vector<SlotWeapon*>& weapons,
                         float head_multiplier, WeaponStand* stand) {
  _profile = std::move(profile);
  _weapons.clear();
  // An entry that is not a Weapon becomes null but keeps its place, so later weapons still match
  // their slot numbers.
  for (SlotWeapon* weapon : weapons) _weapons.emplace_back(dynamic_cast<Weapon*>(weapon));
  _head_multiplier = head_multiplier;
  _stand = stand;
  _build_slots();
  _build_cards();
  // The stand gets its weapons before the loop below gives it a skin for each index.
  if (WeaponStand* s = _stand.get()) s->setup(_weapon_list());
  for (int i = 0; i < static_cast<int>(_weapons.size()); ++i) {
    Weapon* weapon = _weapon(i);
    if (weapon == nullptr) continue;
    const eng::Ref<const WeaponSkin> skin = get_skin(i);
    weapon->set_skin(skin);
    if (WeaponStand* s = _stand.get()) s->set_skin(i, skin);
  }
  // A saved slot may not fit the present list: with four weapons, 7 becomes 3 and -1 becomes 0.
  // The empty check comes first because std::clamp needs an upper bound no lower than the lower
  // one.
  if (!_weapons.empty() && _profile)
    _select(std::clamp(_profile->weapon_slot, 0, static_cast<int>(_weapons.size()) - 1),
            /*animate=*/false);
}

// Null for an index out of range as well as for a weapon that no longer exists, so callers need a
// single test.
Weapon* ArsenalPanel::_weapon(int index) const {
  return index >= 0 && index < static_cast<int>(_weapons.size())
             ? _weapons[static_cast<size_t>(index)].get()
             : nullptr;
}

// Null entries are passed on, not dropped, which keeps the stand's indexes equal to the panel's.
std::vector<SlotWeapon*> ArsenalPanel::_weapon_list() const {
  std::vector<SlotWeapon*> list;
  for (const auto& weak : _weapons) list.push_back(weak.get());
  return list;
}

eng::Button* ArsenalPanel::get_slot_button(int index) const {
  return index >= 0 && index < get_slot_count() ? _slots[static_cast<size_t>(index)].button.get()
                                                : nullptr;
}

SkinCard* ArsenalPanel::get_card(int index) const {
  return index >= 0 && index < get_card_count() ? _cards[static_cast<size_t>(index)].get() : nullptr;
}

// Rebuilds the row from _weapons. A null weapon still gets a button, with an empty title and no
// icon, so that button i always stands for weapon i.
void ArsenalPanel::_build_slots() {
  for (const Slot& slot : _slots)
    if (eng::Button* b = slot.button.get()) b->queue_free();
  _slots.clear();
  auto* row = _part<Control>("SlotButtons");
  if (row == nullptr) return;
  for (int i = 0; i < static_cast<int>(_weapons.size()); ++i) {
    Weapon* weapon = _weapon(i);
    const std::string title = weapon ? weapon->weapon_name : "";
    auto* button = row->add_child(std::make_unique<eng::Button>(eng::sprintf("Slot%d", i + 1)));
    // Toggle mode lets the button hold a pressed look; _select() decides which one holds it.
    button->set_toggle_mode(true);
    button->set_theme_type_variation("SlotButton");
    button->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    button->set_custom_minimum_size(Vector2(0.0f, 62.0f));
    button->set_default_cursor_shape(eng::CursorShape::PointingHand);
    button->set_focus_mode(FocusMode::NONE);
    button->set_tooltip_text(eng::sprintf("%s — клавиша %d", title, i + 1));

    auto* column = button->add_child(std::make_unique<eng::VBoxContainer>("Content"));
    // The button's children ignore the mouse, so a click or hover over the icon or text still
    // belongs to the button.
    column->set_mouse_filter(MouseFilter::IGNORE);
    column->set_anchors_preset(eng::LayoutPreset::FULL_RECT);
    column->set_offset(eng::SIDE_LEFT, 4.0f);
    column->set_offset(eng::SIDE_TOP, 6.0f);
    column->set_offset(eng::SIDE_RIGHT, -4.0f);
    column->set_offset(eng::SIDE_BOTTOM, -4.0f);
    column->add_theme_constant_override("separation", 2);
    auto* icon = column->add_child(std::make_unique<eng::TextureRect>("Icon"));
    icon->set_mouse_filter(MouseFilter::IGNORE);
    icon->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    icon->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    icon->set_v_size_flags(eng::SIZE_EXPAND_FILL);
    if (weapon) icon->set_texture(weapon->icon);

    const eng::FontRef base = get_theme_font("font");
    // Without a theme font there is nothing to embolden; bold is then null and the labels below
    // keep their default font.
    const eng::FontRef bold = base ? base->with_variation({.embolden = 0.6f}) : nullptr;
    auto* name = column->add_child(std::make_unique<eng::Label>("Name", eng::to_upper(title)));
    name->set_mouse_filter(MouseFilter::IGNORE);
    name->set_horizontal_alignment(eng::HAlign::CENTER);
    name->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);
    name->add_theme_font_size_override("font_size", 11);
    if (bold) name->add_theme_font_override("font", bold);
    auto* number = button->add_child(std::make_unique<eng::Label>("Number", std::to_string(i + 1)));
    number->set_mouse_filter(MouseFilter::IGNORE);
    number->set_position(Vector2(6.0f, 3.0f));
    number->add_theme_font_size_override("font_size", 11);
    if (bold) number->add_theme_font_override("font", bold);

    // The index is captured by value, since i changes on the next pass of the loop.
    button->pressed.connect(this, [this, i] { _select(i, /*animate=*/true); });
    // Hovering changes colours only, so a repaint is enough and the selection is left alone.
    button->mouse_entered.connect(this, [this] { _paint_slots(); });
    button->mouse_exited.connect(this, [this] { _paint_slots(); });
    _slots.push_back(Slot{button, icon, name, number});
  }
}

void ArsenalPanel::_build_cards() {
  for (const auto& weak : _cards)
    if (SkinCard* card = weak.get()) card->queue_free();
  _cards.clear();
  // The old index pointed into the list just cleared.
  _hovered_card = -1;
  auto* row = _part<Control>("SkinButtons");
  if (row == nullptr) return;
  for (int i = 0; i < WeaponSkins::count(); ++i) {
    auto* card = row->add_child(std::make_unique<SkinCard>(eng::sprintf("Skin%d", i + 1)));
    card->setup(WeaponSkins::ALL[static_cast<size_t>(i)]);
    card->pressed.connect(this, [this, i] { _pick_skin(i); });
    card->mouse_entered.connect(this, [this, i] {
      _hovered_card = i;
      _update_status();
    });
    // Clears the hover only if it is still this card's. Should the next card report its entry
    // before this one reports its exit, the newer index survives.
    card->mouse_exited.connect(this, [this, i] {
      if (_hovered_card == i) _hovered_card = -1;
      _update_status();
    });
    _cards.emplace_back(card);
  }
}

// ---- opening and closing --------------------------------------------------------------------

void ArsenalPanel::open() {
  // Both are needed below: the profile supplies the slot and the list supplies the clamp's upper
  // bound.
  if (!_profile || _weapons.empty()) return;
  _open = true;
  _hovered_card = -1;
  _select(std::clamp(_profile->weapon_slot, 0, static_cast<int>(_weapons.size()) - 1),
          /*animate=*/false);
}

void ArsenalPanel::present() {
  if (!_open) return;
  if (WeaponStand* stand = _stand.get()) stand->set_shown(true);
}

void ArsenalPanel::close(CloseMode mode) {
  if (!_open) return;
  // Cleared before the signal, so a listener that calls close() again returns at once and closed
  // is not emitted twice.
  _open = false;
  if (WeaponStand* stand = _stand.get()) stand->set_shown(false);
  if (mode == CloseMode::NOTIFY) closed.emit();
}

std::string ArsenalPanel::get_selected_name() const {
  // The profile's slot comes first because it names the equipped gun, while _selected may be a
  // grenade that is only being looked at.
  const int index = _profile ? _profile->weapon_slot : _selected;
  const Weapon* weapon = _weapon(index);
  return weapon ? weapon->weapon_name : "";
}

eng::Ref<const WeaponSkin> ArsenalPanel::get_skin(int index) const {
  const Weapon* weapon = _weapon(index);
  // Without a profile or a weapon there is no saved choice to read, so the factory skin stands in.
  if (!_profile || weapon == nullptr) return WeaponSkins::get_skin(WeaponSkins::FACTORY);
  return WeaponSkins::current(_profile.get(), weapon->get_save_id());
}

// ---- selection ------------------------------------------------------------------------------

void ArsenalPanel::_select(int index, bool animate) {
  Weapon* weapon = _weapon(index);
  if (weapon == nullptr) return;
  // Compared before _selected is overwritten; the stand's animation and the signal at the end both
  // depend on it.
  const bool changed = index != _selected;
  _selected = index;
  // A click on the slot already chosen would toggle its button off, so every button's state is set
  // again, silently, to avoid setting off more selections.
  for (int i = 0; i < get_slot_count(); ++i)
    if (eng::Button* b = get_slot_button(i)) b->set_pressed_no_signal(i == index);
  _paint_slots();
  // Choosing the same weapon again does not replay the stand's change, though the bars still
  // animate.
  if (WeaponStand* stand = _stand.get()) stand->show_weapon(index, animate && changed);
  _show_characteristics(animate);
  _refresh_cards();
  const bool gun = weapon->is_gun();
  // Only guns become the saved slot. The comparison also spares a disk write when the slot is the
  // one already stored.
  if (gun && _profile && _profile->weapon_slot != index) {
    _profile->weapon_slot = index;
    _profile->save_to_disk();
  }
  if (auto* equipped = _part<eng::Label>("Equipped"))
    equipped->set_text(gun ? "ВЫБРАНО" : "ВСЕГДА С СОБОЙ");
  if (auto* skins = _part<Control>("Skins")) skins->set_visible(gun);
  if (auto* separator = _part<Control>("SkinsSeparator")) separator->set_visible(gun);
  // Quiet only when nothing changed and no animation was asked for, as when the panel opens on the
  // weapon it last showed; a click on the current slot still emits.
  if (changed || animate) selection_changed.emit(index);
}

// Selected wins over hovered, and hovered over idle, so the chosen slot does not dim or change
// under the pointer.
void ArsenalPanel::_paint_slots() {
  for (int i = 0; i < get_slot_count(); ++i) {
    const Slot& slot = _slots[static_cast<size_t>(i)];
    eng::Button* button = slot.button.get();
    if (button == nullptr) continue;
    float opacity = 0.5f;
    Color text = SLOT_TEXT;
    if (i == _selected) {
      opacity = 1.0f;
      text = SLOT_TEXT_SELECTED;
    } else if (button->is_hovered()) {
      opacity = 0.8f;
      text = SLOT_TEXT_HOVER;
    }
    if (eng::TextureRect* icon = slot.icon.get()) icon->set_modulate(Color(1, 1, 1, opacity));
    if (eng::Label* name = slot.name.get()) name->add_theme_color_override("font_color", text);
    // The number is fainter than the name: a text alpha of 0.5 becomes 0.4.
    if (eng::Label* number = slot.number.get())
      number->add_theme_color_override("font_color", with_alpha(text, 0.8f * text.a));
  }
}

// Builds the four text rows and three bar fractions without touching any widget. Row order
// matters: _show_characteristics() pairs each row with a caption and a label by index.
ArsenalPanel::Rows ArsenalPanel::describe(const Weapon& weapon) const {
  Rows rows;
  // Tested first because a grenade is a Weapon too and would otherwise be described by magazine
  // and fire rate.
  if (const auto* grenade = dynamic_cast<const GrenadeWeapon*>(&weapon)) {
    rows.values[0] = eng::sprintf("до %d в центре  ·  радиус %d м", rounded(grenade->max_damage),
                                  rounded(grenade->blast_radius));
    rows.values[1] = eng::sprintf("%s с после броска", short_seconds(grenade->fuse_time));
    rows.values[2] = eng::sprintf("%d в начале боя  ·  до %d", grenade->reserve_start,
                                  grenade->reserve_max);
    rows.values[3] = "ЛКМ — дальний  ·  ПКМ — короткий";
    // The third bar is the share of the full reserve carried at the start, 2 of 4 filling half.
    // The floor of 1 avoids dividing by zero.
    rows.bars = {grenade->max_damage / damage_scale, grenade->fuse_time / GRENADE_FUSE_SCALE,
                 static_cast<float>(grenade->reserve_start) /
                     static_cast<float>(std::max(grenade->reserve_max, 1))};
  } else {
    // Weapons with several pellets show damage per pellet and per shot; others show body and head
    // damage, so 30 with a head multiplier of 2.5 reads 30 and 75.
    const float shot = weapon.get_shot_damage();
    rows.values[0] =
        weapon.pellets > 1
            ? eng::sprintf("%d × %d  ·  до %d в упор", weapon.pellets, rounded(weapon.damage),
                           rounded(shot))
            : eng::sprintf("%d  ·  в голову %d", rounded(weapon.damage),
                           rounded(weapon.damage * _head_multiplier));
    rows.values[1] = eng::sprintf("%d выстр./мин", rounded(weapon.fire_rate));
    rows.values[2] = eng::sprintf(
        "%d %s  ·  запас %d", weapon.magazine_size,
        eng::plural_ru(weapon.magazine_size, "патрон", "патрона", "патронов"), weapon.reserve_start);
    rows.values[3] = weapon.automatic ? "Автоматический" : "Одиночный";
    // Each bar is a share of its scale: a fire rate of 600 against a scale of 1000 fills 0.6.
    rows.bars = {shot / damage_scale, weapon.fire_rate / fire_rate_scale,
                 static_cast<float>(weapon.magazine_size) / magazine_scale};
  }
  // Values above their scale simply fill the bar: 1.3 becomes 1.
  for (float& bar : rows.bars) bar = std::clamp(bar, 0.0f, 1.0f);
  return rows;
}

void ArsenalPanel::_show_characteristics(bool animate) {
  const Weapon* weapon = _weapon(_selected);
  if (weapon == nullptr) return;
  const bool gun = weapon->is_gun();
  if (auto* caption = _part<eng::Label>("SlotCaption"))
    caption->set_text(
        eng::sprintf("СЛОТ %d  ·  %s", _selected + 1, eng::to_upper(weapon->weapon_class)));
  if (auto* name = _part<eng::Label>("WeaponName")) name->set_text(eng::to_upper(weapon->weapon_name));
  if (auto* description = _part<eng::Label>("Description"))
    description->set_text(weapon->description);
  // Guns and grenades share the same four rows of labels, so the captions have to change along
  // with the values.
  const auto& captions = gun ? GUN_CAPTIONS : GRENADE_CAPTIONS;
  const char* caption_nodes[4] = {"DamageCaption", "RateCaption", "MagazineCaption", "ModeCaption"};
  const char* value_nodes[4] = {"DamageValue", "RateValue", "MagazineValue", "ModeValue"};
  const Rows rows = describe(*weapon);
  for (int i = 0; i < 4; ++i) {
    if (auto* c = _part<eng::Label>(caption_nodes[i])) c->set_text(std::string(captions[i]));
    if (auto* v = _part<eng::Label>(value_nodes[i])) v->set_text(rows.values[i]);
  }
  _set_bars(rows.bars, animate);
}

void ArsenalPanel::_set_bars(const std::array<float, 3>& bars, bool animate) {
  // A running animation is stopped first; otherwise it would keep writing to the same bars and
  // fight the new values.
  if (_bars_tween) _bars_tween->kill();
  _bars_tween.reset();
  const char* names[3] = {"DamageBar", "RateBar", "MagazineBar"};
  if (!animate) {
    for (int i = 0; i < 3; ++i)
      if (auto* bar = _part<eng::ProgressBar>(names[i])) bar->set_value(bars[i]);
    return;
  }
  _bars_tween = create_tween();
  // Parallel, so the three bars move together and not one after another.
  _bars_tween->set_parallel();
  for (int i = 0; i < 3; ++i) {
    auto* bar = _part<eng::ProgressBar>(names[i]);
    if (bar == nullptr) continue;
    // The start is read from the bar itself, so an interrupted animation carries on from where it
    // stood. The callbacks hold weak references because the bar may be gone before the tween ends.
    _bars_tween
        ->tween_property(
            bar, [weak = eng::Weak<eng::ProgressBar>(bar)] {
              eng::ProgressBar* b = weak.get();
              return b ? static_cast<float>(b->get_value()) : 0.0f;
            },
            [weak = eng::Weak<eng::ProgressBar>(bar)](float v) {
              if (eng::ProgressBar* b = weak.get()) b->set_value(v);
            },
            bars[static_cast<size_t>(i)], bar_tween_time)
        .set_trans(eng::Tween::Trans::CUBIC)
        .set_ease(eng::Tween::Ease::OUT);
  }
}

// ---- skins ----------------------------------------------------------------------------------

void ArsenalPanel::_pick_skin(int card_index) {
  Weapon* weapon = _weapon(_selected);
  SkinCard* card = get_card(card_index);
  if (!_profile || weapon == nullptr || !weapon->is_gun() || card == nullptr) return;
  const eng::Ref<const WeaponSkin>& skin = card->get_skin();
  if (!WeaponSkins::is_unlocked(skin.get(), _profile.get())) {
    card->shake();
    // A second click on a locked card restarts the flash from full strength instead of running two
    // fades on one value.
    if (_status_tween) _status_tween->kill();
    _status_flash = 1.0f;
    _status_tween = create_tween();
    _status_tween->tween_method(
        this,
        [this](float v) {
          _status_flash = v;
          _apply_status_colour();
        },
        1.0f, 0.0f, STATUS_FLASH_TIME);
    // Refreshing with _status_flash already at 1 colours the status line at once, before the
    // tween's first step.
    _refresh_cards();
    return;
  }
  // Picking the skin already worn writes nothing to disk and emits nothing.
  if (skin != get_skin(_selected)) {
    // The profile is changed before the signal, so a listener calling get_skin() already sees the
    // new choice.
    _profile->set_weapon_skin(weapon->get_save_id(), skin->id);
    _profile->save_to_disk();
    weapon->set_skin(skin);
    if (WeaponStand* stand = _stand.get()) stand->set_skin(_selected, skin);
    skin_changed.emit(_selected, skin);
  }
  _refresh_cards();
}

void ArsenalPanel::_refresh_cards() {
  if (!_profile || _weapon(_selected) == nullptr) return;
  // Looked up once for the row; the card holding this same skin object is marked as the one in
  // use.
  const eng::Ref<const WeaponSkin> in_force = get_skin(_selected);
  for (const auto& weak : _cards)
    if (SkinCard* card = weak.get())
      card->set_state(!WeaponSkins::is_unlocked(card->get_skin().get(), _profile.get()),
                      card->get_skin() == in_force);
  _update_status();
}

void ArsenalPanel::_update_status() {
  auto* status = _part<eng::Label>("SkinStatus");
  if (status == nullptr || !_profile) return;
  eng::Ref<const WeaponSkin> skin = get_skin(_selected);
  bool locked = false;
  // The card under the pointer takes over the line. With no hover the index is -1, get_card()
  // gives null and the worn skin's title stays.
  if (SkinCard* hovered = get_card(_hovered_card)) {
    skin = hovered->get_skin();
    locked = !WeaponSkins::is_unlocked(skin.get(), _profile.get());
  }
  if (!skin) return;
  status->set_text(locked ? eng::sprintf("%s  ·  закрыт", skin->title) : skin->title);
  // The resting colour is kept apart from the flash, so each step of the fade blends from it and
  // not from an already tinted colour.
  _status_own = locked ? SLOT_TEXT : SLOT_TEXT_HOVER;
  _apply_status_colour();
}

void ArsenalPanel::_apply_status_colour() {
  if (auto* status = _part<eng::Label>("SkinStatus"))
    status->add_theme_color_override("font_color",
                                     _status_own + (STATUS_FLASH - _status_own) * _status_flash);
}

// ---- input ----------------------------------------------------------------------------------

void ArsenalPanel::_unhandled_input(const eng::InputEvent& event) {
  // Acts on the first press only; releases and the repeats of a held key are ignored.
  if (!_open || !event.is_pressed() || event.is_echo()) return;
  const eng::InputMap& map = eng::InputMap::get();
  eng::SceneTree* tree = get_tree();
  if (map.event_is_action(event, "ui_cancel")) {
    // Marked as handled before closing, while the tree pointer is at hand, so this press does not
    // also act elsewhere.
    if (tree) tree->set_input_as_handled();
    close(CloseMode::NOTIFY);
    return;
  }
  for (int n = 1; n <= 9; ++n) {
    if (!map.event_is_action(event, eng::sprintf("weapon_%d", n))) continue;
    // A number beyond the last weapon is left unhandled for other listeners: with four weapons,
    // weapon_5 passes through.
    if (n > static_cast<int>(_weapons.size())) return;
    if (tree) tree->set_input_as_handled();
    _select(n - 1, /*animate=*/true);
    return;
  }
}

void ArsenalPanel::_on_drag_input(const eng::InputEvent& event) {
  auto* drag = _part<Control>("DragArea");
  if (drag == nullptr) return;
  // Only mouse events may change the cursor; other input, such as touch, still reaches the stand
  // below.
  const bool pointer =
      event.as<eng::InputEventMouseButton>() || event.as<eng::InputEventMouseMotion>();
  // Pressing on the drag area takes keyboard focus away from whichever control held it.
  if (const auto* button = event.as<eng::InputEventMouseButton>(); button && button->pressed)
    if (eng::CanvasViewport* viewport = get_viewport()) viewport->release_focus();
  WeaponStand* stand = _stand.get();
  // The event is consumed only if the stand made use of it.
  if (stand && stand->handle_input(event)) drag->accept_event();
  // Checked after the stand has seen the event, so the cursor changes on the very press or release
  // that starts or ends a drag.
  if (pointer)
    drag->set_default_cursor_shape(stand && stand->is_dragging() ? eng::CursorShape::Move
                                                                 : eng::CursorShape::Arrow);
}
