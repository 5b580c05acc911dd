/*
 * Runs the lobby screen on top of one shared profile. _ready connects the scene's controls to
 * handlers, setup passes the profile to the panels and builds the map list, and refresh writes the
 * profile's state into labels, dots and switches. Handlers change the profile or emit a signal,
 * then update what depends on it. _switch_section swaps the three panels, with one tween per panel
 * in _panel_tweens. The _closing flag, set by close and cleared by open, makes section, map and
 * play requests do nothing while the lobby fades out and after it is hidden.
 */
#include "scripts/lobby.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input_event.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/range.h"
#include "engine/ui/style_box.h"
#include "scripts/arena.h"
#include "scripts/arsenal_panel.h"
#include "scripts/battle_mode.h"
#include "scripts/fighter_outfits.h"
#include "scripts/game_input.h"
#include "scripts/lobby_fighter.h"
#include "scripts/outfit_switch.h"
#include "scripts/player_profile.h"
#include "scripts/rank_icon.h"
#include "scripts/ranks.h"
#include "scripts/settings_window.h"
#include "scripts/weapon_skins.h"
#include "scripts/weapon_stand.h"

namespace {

using eng::Color;
using eng::Control;
using eng::Vector2;

constexpr Vector2 DOT_SIZE{7.0f, 7.0f};
constexpr Vector2 DOT_SELECTED_SIZE{16.0f, 7.0f};

// An empty view means that no row matched, which _update_kind_switch uses to pick its fallback.
std::string_view lookup(
    const std::array<std::pair<std::string_view, std::string_view>, 2>& table,
    std::string_view key) {
  for (const auto& [k, v] : table)
    if (k == key) return v;
  return {};
}

}  // namespace

Lobby::Lobby(std::string name) : CanvasLayer(std::move(name)) {}

Lobby::~Lobby() = default;

Control* Lobby::_path(std::string_view path) const { return dynamic_cast<Control*>(get_node(path)); }

// ---- start ----------------------------------------------------------------------------------

void Lobby::_ready() {
  // 1. Buttons.
  if (auto* play = _part<eng::BaseButton>("PlayButton"))
    play->pressed.connect(this, [this] { _on_play(); });
  if (auto* chip = _part<eng::BaseButton>("WeaponChip"))
    chip->pressed.connect(this, [this] { show_section(ARSENAL); });
  const std::pair<const char*, std::string_view> tabs[] = {
      {"HomeTab", HOME}, {"ArsenalTab", ARSENAL}, {"SettingsTab", SETTINGS}};
  for (const auto& [tab, section] : tabs)
    if (auto* b = _part<eng::BaseButton>(tab))
      b->pressed.connect(this, [this, s = section] { show_section(s); });
  if (auto* prev = _part<eng::BaseButton>("PrevMap"))
    prev->pressed.connect(this, [this] { step_map(-1); });
  if (auto* next = _part<eng::BaseButton>("NextMap"))
    next->pressed.connect(this, [this] { step_map(1); });

  // 2. The sections' own signals.
  if (auto* arsenal = _part<ArsenalPanel>("ArsenalPanel")) {
    arsenal->selection_changed.connect(this, [this](int) { _update_loadout(); });
    arsenal->skin_changed.connect(this,
                                  [this](int, const eng::Ref<const WeaponSkin>&) { _update_fighter(); });
    arsenal->closed.connect(this, [this] { _on_section_closed(); });
  }
  if (auto* settings = _part<SettingsWindow>("SettingsWindow")) {
    settings->closed.connect(this, [this] { _on_section_closed(); });
    settings->settings_changed.connect(this, [this] { settings_changed.emit(); });
  }
  if (auto* plate = _part<OutfitSwitch>("OutfitPlate"))
    plate->outfit_selected.connect(
        this, [this](const eng::Ref<const FighterOutfit>& o) { _on_outfit_picked(o); });

  // 3. The two exclusive switches.
  const std::pair<const char*, std::string_view> kinds[] = {
      {"MercsButton", PlayerProfile::ENEMY_MERCS}, {"RobotsButton", PlayerProfile::ENEMY_ROBOTS}};
  // The handlers below act only on toggled(true): a button that a new choice switches off must not
  // select its own kind again.
  auto kind_group = std::make_shared<eng::ButtonGroup>();
  for (const auto& [button, kind] : kinds)
    if (auto* b = _part<eng::BaseButton>(button)) {
      b->set_toggle_mode(true);
      b->set_button_group(kind_group);
      b->toggled.connect(this, [this, k = std::string(kind)](bool on) {
        if (on) _select_kind(k);
      });
    }
  const std::pair<const char*, std::string_view> modes[] = {
      {"EndlessButton", PlayerProfile::MODE_ENDLESS},
      {"WavesButton", PlayerProfile::MODE_WAVES},
      {"ArmsButton", PlayerProfile::MODE_ARMS}};
  auto mode_group = std::make_shared<eng::ButtonGroup>();
  for (const auto& [button, mode] : modes)
    if (auto* b = _part<eng::BaseButton>(button)) {
      b->set_toggle_mode(true);
      b->set_button_group(mode_group);
      b->toggled.connect(this, [this, m = std::string(mode)](bool on) {
        if (on) _select_mode(m);
      });
    }

  // 4. The player's name.
  if (auto* name = _part<eng::LineEdit>("NameEdit")) {
    name->set_max_length(static_cast<int>(PlayerProfile::MAX_NAME_LENGTH));
    // Enter only drops the focus; the focus_exited handler then stores the name, so leaving the
    // field by key or by click takes the same path.
    name->text_submitted.connect(this, [this](const std::string&) { _release_focus(); });
    name->focus_exited.connect(this, [this] { _commit_name(); });
  }

  // 5. The backdrop, the input mode, the mode line's colour, the network panel.
  if (Control* backdrop = _path("Root/Backdrop"))
    backdrop->gui_input.connect(this, [this](const eng::InputEvent& e) { _on_backdrop_input(e); });
  GameInput::events.changed.connect(this, [this](bool) { _update_controls_hint(); });
  if (auto* line = _part<eng::Label>("ModeRecord")) _mode_line_color = line->get_theme_color("font_color");
  // The scene's own hint text is kept before the first _update_controls_hint call, which would
  // otherwise write an empty string over it when there is no touch interface.
  if (auto* hint = dynamic_cast<eng::Label*>(_path("Root/Home/Controls")))
    _controls_text = hint->get_text();
  _wire_net_panel();

  // 6. Home shows; the layer waits for open.
  _update_controls_hint();
  if (Control* home = _part<Control>("Home")) home->show();
  if (auto* veil = _part<Control>("MapFade")) veil->hide();
  hide();
}

// ---- operations -----------------------------------------------------------------------------

void Lobby::setup(eng::Ref<PlayerProfile> profile, const std::vector<SlotWeapon*>& weapons,
                  float head_multiplier, const std::vector<eng::Node*>& arenas) {
  _profile = std::move(profile);
  // refresh, show_section and the home handlers test _profile too, so after a null profile they do
  // nothing until setup gets a real one.
  if (!_profile) return;
  if (auto* name = _part<eng::LineEdit>("NameEdit")) name->set_text(_profile->player_name);
  if (auto* settings = _part<SettingsWindow>("SettingsWindow")) settings->setup(_profile);
  if (LobbyFighter* f = fighter.get()) f->setup(weapons);
  if (auto* arsenal = _part<ArsenalPanel>("ArsenalPanel"))
    arsenal->setup(_profile, weapons, head_multiplier, weapon_stand.get());
  if (auto* plate = _part<OutfitSwitch>("OutfitPlate")) plate->setup(_profile);
  _build_maps(arenas);
  _net_setup();
  // The panels and the map list must be filled before this, because refresh reads the weapon name
  // from the arsenal, the outfit from the plate and the map titles from _maps. While the layer is
  // still hidden the rank panel is skipped and waits for open.
  refresh();
}

// The switches are set without their signals, so showing the profile's choice does not call the
// selection handlers again. outfit_changed can still be emitted, when the plate's outfit differs
// from the one the fighter wears.
void Lobby::refresh() {
  if (!_profile) return;
  const std::string& map = _profile->map_id;
  const RecordTexts records = record_texts(*_profile, _profile->battle_mode, map);
  auto set = [this](const char* name, const std::string& text) {
    if (auto* l = _part<eng::Label>(name)) l->set_text(text);
  };
  set("RecordCaption", records.caption);
  set("RecordValue", records.value);
  set("MapRecord", records.short_text);
  set("ModeRecord", records.line);
  set("RecordHint", "Лучший результат за бой");
  // RecordHint starts with the general text and gets the map's title only when the map is in
  // _maps. For an unknown id (index -1) the map labels and dots keep what they showed before.
  if (const int index = _map_index(map); index >= 0) {
    const MapEntry& entry = _maps[static_cast<size_t>(index)];
    set("RecordHint", eng::sprintf("на карте «%s»", entry.title));
    set("MapValue", entry.title);
    set("MapName", eng::to_upper(entry.title));
    set("MapDescription", entry.description);
    _paint_dots();
  }
  for (const char* arrow : {"PrevMap", "NextMap"})
    if (auto* b = _part<eng::BaseButton>(arrow)) b->set_disabled(_maps.size() < 2);
  _update_loadout();
  _update_mode_switch();
  _update_rank_panel();
  _update_net_panel();
}

// Picks the texts by mode; a mode other than waves and arms counts as a kill record. Waves and
// arms treat 0 as no record yet and show a dash, while kills show the 0 itself. A best wave of 7
// gives the value "7", the short text "ВОЛНА  7" and the line "Рекорд: волна 7".
Lobby::RecordTexts Lobby::record_texts(const PlayerProfile& profile, std::string_view mode,
                                       std::string_view map) {
  RecordTexts t;
  if (mode == PlayerProfile::MODE_WAVES) {
    const int wave = profile.get_best_wave(map);
    t.caption = "РЕКОРД ВОЛНЫ";
    t.value = wave > 0 ? std::to_string(wave) : "—";
    t.short_text = "ВОЛНА  " + t.value;
    t.line = wave > 0 ? eng::sprintf("Рекорд: волна %d", wave)
                      : "Рекорда пока нет — продержитесь подольше";
  } else if (mode == PlayerProfile::MODE_ARMS) {
    const double time = profile.get_best_arms_time(map);
    t.caption = "ЛУЧШЕЕ ВРЕМЯ";
    t.value = time > 0.0 ? BattleMode::format_race_time(time) : "—";
    t.short_text = "ВРЕМЯ  " + t.value;
    t.line = time > 0.0 ? "Лучшее время: " + t.value : "Лучшего времени пока нет";
  } else {
    const int kills = profile.get_best_kills(map);
    t.caption = "РЕКОРД УБИЙСТВ";
    t.value = std::to_string(kills);
    t.short_text = "РЕКОРД  " + t.value;
    t.line = eng::sprintf("Рекорд: убийств за бой — %d", kills);
  }
  return t;
}

void Lobby::open() {
  _closing = false;
  // Only a hidden lobby starts from full transparency. If open interrupts a close at alpha 0.4,
  // the root keeps 0.4 and the new fade continues from there without a jump.
  if (!is_visible())
    if (Control* root = _part<Control>("Root")) root->set_modulate(Color(1, 1, 1, 0));
  // The layer must be visible before refresh, because _update_rank_panel returns early on a hidden
  // one and XP gained since the last visit would not be counted up.
  show();
  _switch_section(HOME, Animate::NO);
  _read_clipboard();
  refresh();
  if (LobbyFighter* f = fighter.get()) f->set_shown(true);
  if (_fade) _fade->kill();
  Control* root = _part<Control>("Root");
  if (root == nullptr) return;
  _fade = create_tween();
  _fade
      ->tween_method(
          root,
          [weak = eng::Weak<Control>(root)](float a) {
            // The callback holds the root weakly, so a step that runs after the root is freed does
            // nothing.
            if (Control* r = weak.get()) r->set_modulate(Color(1, 1, 1, a));
          },
          root->get_modulate().a, 1.0f, fade_in_time)
      .set_trans(eng::Tween::Trans::SINE)
      .set_ease(eng::Tween::Ease::IN_OUT);
}

eng::Task<> Lobby::close() {
  if (_closing) co_return;
  _closing = true;
  if (_veil) _veil->kill();
  _veil.reset();
  // The map veil is a child of the layer, not of the root, so the root's fade would leave it on
  // screen; it is removed at once.
  if (auto* veil = _part<Control>("MapFade")) veil->hide();
  _release_focus();
  _commit_name();
  if (auto* settings = _part<SettingsWindow>("SettingsWindow")) settings->save_now();
  if (WeaponStand* stand = weapon_stand.get()) stand->set_shown(false);
  if (LobbyFighter* f = fighter.get()) f->set_shown(false);
  if (_fade) _fade->kill();
  Control* root = _part<Control>("Root");
  if (root != nullptr) {
    _fade = create_tween();
    _fade
        ->tween_method(
            root,
            [weak = eng::Weak<Control>(root)](float a) {
              if (Control* r = weak.get()) r->set_modulate(Color(1, 1, 1, a));
            },
            root->get_modulate().a, 0.0f, fade_out_time)
        .set_trans(eng::Tween::Trans::SINE)
        .set_ease(eng::Tween::Ease::IN_OUT);
    // The coroutine waits on its own reference: open may replace _fade while this one is
    // suspended, and the awaited tween must stay alive.
    const eng::Ref<eng::Tween> fade = _fade;
    co_await fade->finished;  // an open meanwhile kills the fade: this close never ends
  }
  if (_closing) hide();
}

// The name is committed while home is still the current section. section_changed goes out last,
// when the new panel is already opening, so the controller can then move the camera and answer
// with on_view_reached.
void Lobby::show_section(std::string_view section) {
  const bool known = section == HOME || section == ARSENAL || section == SETTINGS;
  if (_closing || !_profile || section == _section || !known) {
    // A refused request still resets the tabs, since a click on the current tab can have flipped
    // its pressed look.
    _sync_tabs();
    return;
  }
  _commit_name();
  _release_focus();
  _switch_section(section, Animate::YES);
  section_changed.emit(std::string(section));
}

void Lobby::on_view_reached(std::string_view section) {
  // Drops an arrival that no longer matters: if the player went from the arsenal to the settings
  // during the flight, a report for "arsenal" finds _section at "settings" and presents nothing.
  if (section != _section || _closing || !is_visible()) return;
  if (section == ARSENAL)
    if (auto* arsenal = _part<ArsenalPanel>("ArsenalPanel")) arsenal->present();
}

// ---- sections -------------------------------------------------------------------------------

Control* Lobby::_panel_of(std::string_view section) const {
  if (section == ARSENAL) return _part<Control>("ArsenalPanel");
  if (section == SETTINGS) return _part<Control>("SettingsWindow");
  return _part<Control>("Home");
}

void Lobby::_switch_section(std::string_view section, Animate animate) {
  const std::string previous = _section;
  _section = std::string(section);
  _sync_tabs();
  if (LobbyFighter* f = fighter.get(); f && section != HOME) {
    // Leaving home must end a drag of the fighter and restore the cursor here, because
    // _on_backdrop_input leaves the fighter and cursor alone outside home.
    f->cancel_drag();
    if (Control* backdrop = _path("Root/Backdrop"))
      backdrop->set_default_cursor_shape(eng::CursorShape::Arrow);
  }
  // A closed signal would reach _on_section_closed, which sends the lobby home; on a direct change
  // from arsenal to settings that would override the new section, so both panels are closed in
  // SILENT mode.
  if (previous == ARSENAL && section != ARSENAL)
    if (auto* arsenal = _part<ArsenalPanel>("ArsenalPanel"))
      arsenal->close(ArsenalPanel::CloseMode::SILENT);
  if (previous == SETTINGS && section != SETTINGS)
    if (auto* settings = _part<SettingsWindow>("SettingsWindow"))
      settings->close(SettingsWindow::CloseMode::SILENT);
  if (section == ARSENAL) {
    if (auto* arsenal = _part<ArsenalPanel>("ArsenalPanel")) arsenal->open();
  } else if (section == SETTINGS) {
    if (auto* settings = _part<SettingsWindow>("SettingsWindow")) settings->open();
  } else {
    _update_fighter();
  }
  Control* shown = _panel_of(section);
  _show_panel(shown, animate);
  for (std::string_view other : {HOME, ARSENAL, SETTINGS})
    if (Control* panel = _panel_of(other); panel && panel != shown && panel->is_visible())
      _hide_panel(panel, animate);
}

void Lobby::_sync_tabs() {
  const std::pair<const char*, std::string_view> tabs[] = {
      {"HomeTab", HOME}, {"ArsenalTab", ARSENAL}, {"SettingsTab", SETTINGS}};
  for (const auto& [tab, section] : tabs)
    if (auto* b = _part<eng::BaseButton>(tab)) b->set_pressed_no_signal(section == _section);
}

// Each panel has one entry in _panel_tweens, added the first time it is shown or hidden and reused
// by both methods. Killing the old tween matters after an unfinished _hide_panel: its last step
// would hide the panel that is now coming in.
void Lobby::_show_panel(Control* panel, Animate animate) {
  if (panel == nullptr) return;
  eng::Ref<eng::Tween>* slot = nullptr;
  for (auto& [weak, tween] : _panel_tweens)
    if (weak.get() == panel) slot = &tween;
  // The pointer into the vector stays valid because nothing is added to it later in this method.
  if (slot == nullptr) slot = &_panel_tweens.emplace_back(panel, nullptr).second;
  if (*slot) (*slot)->kill();
  slot->reset();
  panel->show();
  if (animate == Animate::NO) {
    panel->set_modulate(Color(1, 1, 1, 1));
    panel->set_position(Vector2(panel->get_position().x, 0.0f));
    return;
  }
  const eng::Weak<Control> weak(panel);
  // The start state is set by hand, as the tweens first wait 0.6 of section_out_time. With the
  // default times the panel starts to appear after 0.084 s, while the old one is still in its 0.14
  // s fade, and is in place at about 0.404 s.
  panel->set_modulate(Color(1, 1, 1, 0));
  panel->set_position(Vector2(panel->get_position().x, section_slide));
  *slot = create_tween();
  (*slot)->set_parallel();
  (*slot)->set_trans(eng::Tween::Trans::CUBIC).set_ease(eng::Tween::Ease::OUT);
  (*slot)
      ->tween_method(
          panel,
          [weak](float a) {
            if (Control* p = weak.get()) p->set_modulate(Color(1, 1, 1, a));
          },
          0.0f, 1.0f, section_in_time)
      .set_delay(section_out_time * 0.6);
  (*slot)
      ->tween_method(
          panel,
          [weak](float y) {
            if (Control* p = weak.get()) p->set_position(Vector2(p->get_position().x, y));
          },
          section_slide, 0.0f, section_in_time)
      .set_delay(section_out_time * 0.6);
}

// The fade starts at the current alpha, so a panel caught halfway in leaves without a flash. It is
// hidden only when the fade ends, and its y goes back to 0 because an interrupted entry can leave
// it lower.
void Lobby::_hide_panel(Control* panel, Animate animate) {
  if (panel == nullptr) return;
  eng::Ref<eng::Tween>* slot = nullptr;
  for (auto& [weak, tween] : _panel_tweens)
    if (weak.get() == panel) slot = &tween;
  if (slot == nullptr) slot = &_panel_tweens.emplace_back(panel, nullptr).second;
  if (*slot) (*slot)->kill();
  slot->reset();
  if (animate == Animate::NO) {
    // Alpha and offset can stay as they are, because _show_panel sets both when the panel returns.
    panel->hide();
    return;
  }
  const eng::Weak<Control> weak(panel);
  *slot = create_tween();
  (*slot)
      ->tween_method(
          panel,
          [weak](float a) {
            if (Control* p = weak.get()) p->set_modulate(Color(1, 1, 1, a));
          },
          panel->get_modulate().a, 0.0f, section_out_time)
      .set_trans(eng::Tween::Trans::SINE)
      .set_ease(eng::Tween::Ease::IN);
  (*slot)->tween_callback(panel, [weak] {
    if (Control* p = weak.get()) {
      p->hide();
      p->set_position(Vector2(p->get_position().x, 0.0f));
    }
  });
}

void Lobby::_on_section_closed() {
  if (is_visible() && !_closing && _section != HOME) show_section(HOME);
}

// ---- home -----------------------------------------------------------------------------------

void Lobby::_on_play() {
  if (!_profile || _closing) return;
  if (!_net_error.empty()) {
    _net_error.clear();
    _update_net_panel();
  }
  play_requested.emit();
}

void Lobby::_update_mode_switch() {
  if (!_profile) return;
  const std::pair<const char*, std::string_view> modes[] = {
      {"EndlessButton", PlayerProfile::MODE_ENDLESS},
      {"WavesButton", PlayerProfile::MODE_WAVES},
      {"ArmsButton", PlayerProfile::MODE_ARMS}};
  for (const auto& [button, mode] : modes)
    if (auto* b = _part<eng::BaseButton>(button))
      b->set_pressed_no_signal(mode == _profile->battle_mode);
  _update_kind_switch();
}

void Lobby::_update_kind_switch() {
  if (!_profile) return;
  const std::pair<const char*, std::string_view> kinds[] = {
      {"MercsButton", PlayerProfile::ENEMY_MERCS}, {"RobotsButton", PlayerProfile::ENEMY_ROBOTS}};
  for (const auto& [button, kind] : kinds)
    if (auto* b = _part<eng::BaseButton>(button))
      b->set_pressed_no_signal(kind == _profile->enemy_kind);
  // The mode's own text comes first, and waves and arms have one. A mode without a row takes the
  // text of the enemy kind, and an unknown kind falls back to the robots' text.
  std::string_view subtitle = lookup(MODE_SUBTITLES, _profile->battle_mode);
  if (subtitle.empty()) {
    subtitle = lookup(ENEMY_SUBTITLES, _profile->enemy_kind);
    if (subtitle.empty()) subtitle = lookup(ENEMY_SUBTITLES, PlayerProfile::ENEMY_ROBOTS);
  }
  if (auto* label = dynamic_cast<eng::Label*>(_path("Root/Home/PlayPlate/Content/Subtitle")))
    label->set_text(std::string(subtitle));
}

// A full refresh is needed because the record texts depend on the mode. It also runs when the mode
// is unchanged, which puts the buttons back in line with the profile.
void Lobby::_select_mode(const std::string& mode) {
  if (!_profile) return;
  if (mode != _profile->battle_mode) {
    _profile->battle_mode = mode;
    battle_mode_changed.emit(mode);
  }
  refresh();
}

// Records do not depend on the enemy kind, so only the buttons and the subtitle are updated. In
// the waves and arms modes the subtitle stays on the mode's text.
void Lobby::_select_kind(const std::string& kind) {
  if (!_profile) return;
  if (kind != _profile->enemy_kind) {
    _profile->enemy_kind = kind;
    enemy_kind_changed.emit(kind);
  }
  _update_kind_switch();
}

void Lobby::_update_loadout() {
  if (auto* value = _part<eng::Label>("WeaponValue"))
    if (auto* arsenal = _part<ArsenalPanel>("ArsenalPanel")) value->set_text(arsenal->get_selected_name());
  _update_fighter();
}

void Lobby::_update_fighter() {
  LobbyFighter* f = fighter.get();
  if (f == nullptr || !_profile) return;
  const auto* plate = _part<OutfitSwitch>("OutfitPlate");
  const eng::Ref<const FighterOutfit> outfit =
      plate ? plate->get_outfit() : FighterOutfits::current(_profile.get());
  // The fighter gets the outfit before the signal goes out, so a handler that calls refresh finds
  // no difference here and the signal does not repeat.
  if (f->get_outfit() != outfit) {
    f->set_outfit(outfit);
    outfit_changed.emit(outfit);
  }
  const auto* arsenal = _part<ArsenalPanel>("ArsenalPanel");
  f->show_loadout(_profile->weapon_slot, arsenal ? arsenal->get_skin(_profile->weapon_slot)
                                                 : WeaponSkins::get_skin(WeaponSkins::FACTORY));
}

void Lobby::_on_outfit_picked(const eng::Ref<const FighterOutfit>& outfit) {
  if (!_profile || !outfit) return;
  _profile->outfit_id = outfit->id;
  _profile->save_to_disk();
  if (LobbyFighter* f = fighter.get()) f->set_outfit(outfit);
  outfit_changed.emit(outfit);
}

void Lobby::_commit_name() {
  if (!_profile) return;
  auto* field = _part<eng::LineEdit>("NameEdit");
  if (field == nullptr) return;
  const std::string before = _profile->player_name;
  _profile->set_player_name(field->get_text());
  // set_player_name may store something other than the typed text; the field then shows the stored
  // name. The disk is written only when the stored name has changed.
  if (field->get_text() != _profile->player_name) field->set_text(_profile->player_name);
  if (_profile->player_name != before) _profile->save_to_disk();
}

void Lobby::_release_focus() {
  // The viewport serves only controls in its tree; outside one there is no focus to release.
  if (eng::SceneTree* tree = get_tree())
    if (eng::CanvasViewport* viewport = eng::CanvasViewport::of(tree)) viewport->release_focus();
}

void Lobby::_update_controls_hint() {
  if (auto* hint = dynamic_cast<eng::Label*>(_path("Root/Home/Controls")))
    hint->set_text(GameInput::touch_ui ? std::string(TOUCH_CONTROLS_HINT) : _controls_text);
}

void Lobby::_on_backdrop_input(const eng::InputEvent& event) {
  const auto* button = event.as<eng::InputEventMouseButton>();
  if (button && button->pressed) _release_focus();
  LobbyFighter* f = fighter.get();
  if (f == nullptr || _section != HOME || _closing) return;
  Control* backdrop = _path("Root/Backdrop");
  if (f->handle_input(event) && backdrop) backdrop->accept_event();
  if (backdrop && (button || event.as<eng::InputEventMouseMotion>()))
    backdrop->set_default_cursor_shape(f->is_dragging() ? eng::CursorShape::Move
                                                        : eng::CursorShape::Arrow);
}

void Lobby::_unhandled_input(const eng::InputEvent& event) {
  if (!is_visible() || _closing || _section != HOME) return;
  const auto* key = event.as<eng::InputEventKey>();
  // Echo events are skipped, so holding the key moves one map, not a run of them. Physical
  // keycodes stand for the key's place, so the keys also work under another keyboard layout, such
  // as Russian.
  if (key == nullptr || !key->pressed || key->echo) return;
  if (key->physical_keycode != eng::Key::Q && key->physical_keycode != eng::Key::E) return;
  step_map(key->physical_keycode == eng::Key::Q ? -1 : 1);
  if (eng::SceneTree* tree = get_tree()) tree->set_input_as_handled();
}

// ---- map switch -----------------------------------------------------------------------------

void Lobby::_build_maps(const std::vector<eng::Node*>& arenas) {
  // Old dots are freed and the list is cleared first, so a second setup does not double them.
  for (const MapEntry& entry : _maps)
    if (eng::Panel* dot = entry.dot.get()) dot->queue_free();
  _maps.clear();
  auto* dots = _part<Control>("Dots");
  for (eng::Node* node : arenas) {
    const auto* arena = dynamic_cast<const Arena*>(node);
    if (arena == nullptr) continue;
    MapEntry entry{arena->arena_id, arena->title, arena->description, nullptr};
    if (dots) {
      auto* dot = dots->add_child(std::make_unique<eng::Panel>("Dot"));
      dot->set_mouse_filter(Control::MouseFilter::IGNORE);
      dot->set_custom_minimum_size(DOT_SIZE);
      dot->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
      // Each dot gets a style of its own, because _paint_dots writes bg_color into it; a shared
      // style would recolour all the dots together.
      auto style = std::make_shared<eng::StyleBoxFlat>();
      style->bg_color = dot_idle_color;
      style->set_corner_radius_all(4.0f);
      dot->add_theme_stylebox_override("panel", style);
      entry.dot = dot;
    }
    _maps.push_back(std::move(entry));
  }
}

std::vector<std::string> Lobby::get_map_ids() const {
  std::vector<std::string> ids;
  for (const MapEntry& entry : _maps) ids.push_back(entry.id);
  return ids;
}

int Lobby::_map_index(std::string_view id) const {
  for (size_t i = 0; i < _maps.size(); ++i)
    if (_maps[i].id == id) return static_cast<int>(i);
  return -1;
}

void Lobby::_paint_dots() {
  const int current = _profile ? _map_index(_profile->map_id) : -1;
  for (size_t i = 0; i < _maps.size(); ++i) {
    eng::Panel* dot = _maps[i].dot.get();
    if (dot == nullptr) continue;
    const bool selected = static_cast<int>(i) == current;
    dot->get_theme_stylebox("panel")->bg_color = selected ? dot_color : dot_idle_color;
    dot->set_custom_minimum_size(selected ? DOT_SELECTED_SIZE : DOT_SIZE);
    dot->queue_redraw();
  }
}

void Lobby::step_map(int direction) {
  if (_maps.size() < 2 || !_profile) return;
  const int count = static_cast<int>(_maps.size());
  // A map missing from the list counts as the first one. Adding count below keeps the index from
  // going negative, since % keeps the sign in C++: with 3 maps, a step of -1 from 0 gives -1 and
  // then 2, and a step of 1 from 2 gives 0.
  const int index = std::max(_map_index(_profile->map_id), 0);
  const int next = ((index + direction) % count + count) % count;
  select_map(_maps[static_cast<size_t>(next)].id);
}

// map_id is not written here: the listener of map_selected stores it, so refresh must come after
// the signal to read the new map. The veil starts first, so the switch happens under it.
void Lobby::select_map(std::string_view id) {
  if (_closing || !_profile || id == _profile->map_id || _map_index(id) < 0) return;
  _release_focus();
  _play_veil();
  map_selected.emit(std::string(id));
  refresh();
}

void Lobby::_play_veil() {
  auto* veil = _part<Control>("MapFade");
  if (veil == nullptr) return;
  // Fast switching restarts the veil; killing the old tween also drops its callback, which would
  // hide the veil too early.
  if (_veil) _veil->kill();
  veil->set_modulate(Color(1, 1, 1, map_fade_strength));
  veil->show();
  const eng::Weak<Control> weak(veil);
  _veil = create_tween();
  _veil
      ->tween_method(
          veil,
          [weak](float a) {
            if (Control* v = weak.get()) v->set_modulate(Color(1, 1, 1, a));
          },
          map_fade_strength, 0.0f, map_fade_time)
      .set_trans(eng::Tween::Trans::SINE)
      .set_ease(eng::Tween::Ease::OUT);
  _veil->tween_callback(veil, [weak] {
    if (Control* v = weak.get()) v->hide();
  });
}

// ---- rank panel -----------------------------------------------------------------------------

void Lobby::_update_rank_panel() {
  if (!is_visible() || !_profile) return;
  const int xp = static_cast<int>(std::min<std::int64_t>(_profile->xp, 1'000'000'000));
  if (xp == _shown_xp) return;
  if (_xp_fill) _xp_fill->kill();
  _xp_fill.reset();
  // The first display (_shown_xp is -1) and a drop in XP are set at once; only a gain is animated.
  if (_shown_xp < 0 || xp < _shown_xp) {
    _show_xp(xp);
    return;
  }
  // With the default settings a gain of 300 XP takes 1.05 s; a gain of 20 would take 0.07 s and is
  // raised to 0.5, and a gain of 1000 would take 3.5 s and is cut to 1.8.
  const double duration =
      std::clamp((xp - _shown_xp) / 100.0 * xp_fill_time_per_100, xp_fill_time_min, xp_fill_time_max);
  _xp_fill = create_tween();
  _xp_fill
      ->tween_method(
          this, [this](double v) { _show_xp(v); }, static_cast<double>(_shown_xp),
          static_cast<double>(xp), duration)
      .set_trans(eng::Tween::Trans::CUBIC)
      .set_ease(eng::Tween::Ease::IN_OUT)
      .set_delay(fade_in_time * 0.6);
}

// Serves both the tween's steps and the direct display. _shown_xp follows the number on screen, so
// a refresh that interrupts a fill starts the next one from there.
void Lobby::_show_xp(double value) {
  const int xp = static_cast<int>(std::lround(value));
  const int rank = Ranks::index_for(xp);
  if (rank != _shown_rank) {
    // No flash on the first display, when _shown_rank is -1, nor when the rank falls.
    if (_shown_rank != -1 && rank > _shown_rank) _flash_rank();
    _shown_rank = rank;
    if (auto* icon = _part<RankIcon>("RankIcon")) icon->set_rank(rank);
    if (auto* name = _part<eng::Label>("RankName")) {
      name->set_text(eng::to_upper(Ranks::title(rank)));
      name->add_theme_color_override("font_color", Ranks::color(rank));
    }
    // The plate must learn the rank before _update_fighter asks it for the outfit.
    if (auto* plate = _part<OutfitSwitch>("OutfitPlate")) plate->set_rank(rank);
    _update_fighter();
  }
  _shown_xp = xp;
  if (auto* bar = _part<eng::ProgressBar>("XpBar")) bar->set_value(Ranks::progress(xp));
  std::string value_text, tip;
  if (Ranks::is_max(rank)) {
    value_text = eng::sprintf("%d XP", xp);
    tip = eng::sprintf("Звание: %s — высшее\nОпыт: %d XP", Ranks::title(rank), xp);
  } else {
    // Read only below the top rank, so that rank + 1 exists. With a threshold of 500 and 420 XP
    // the label reads "420 / 500 XP" and the tip says that 80 remain.
    const std::int64_t next = Ranks::threshold(rank + 1);
    value_text = eng::sprintf("%d / %d XP", xp, next);
    tip = eng::sprintf("Звание: %s\nОпыт: %d / %d XP — до звания «%s» ещё %d XP",
                       Ranks::title(rank), xp, next, Ranks::title(rank + 1), next - xp);
  }
  tip += eng::sprintf("\n+%d XP за противника, +%d — в голову, +%d — за каждое убийство в серии",
                      Ranks::XP_KILL, Ranks::XP_HEADSHOT, Ranks::XP_COMBO);
  if (auto* label = _part<eng::Label>("XpValue")) label->set_text(value_text);
  for (const char* name : {"RankIcon", "RankName", "XpValue", "XpBar"})
    if (auto* c = _part<Control>(name)) c->set_tooltip_text(tip);
}

// A rank gained during a running flash kills that tween and starts again from full strength, so
// two tweens do not compete for the icon.
void Lobby::_flash_rank() {
  auto* icon = _part<RankIcon>("RankIcon");
  if (icon == nullptr) return;
  if (_rank_flash) _rank_flash->kill();
  icon->set_flash(1.0f);
  const eng::Weak<RankIcon> weak(icon);
  _rank_flash = create_tween();
  _rank_flash
      ->tween_method(
          icon,
          [weak](float f) {
            if (RankIcon* i = weak.get()) i->set_flash(f);
          },
          1.0f, 0.0f, RANK_FLASH_TIME)
      .set_trans(eng::Tween::Trans::SINE)
      .set_ease(eng::Tween::Ease::OUT);
}
