/*
 * Turns widget events into writes to a shared PlayerProfile and turns the profile back into widget
 * states and texts. _ready looks up the scene's parts by name, sets the slider ranges, builds the
 * button rows and connects the handlers; setup() and open() then load the profile through _fill,
 * which raises no change signals. A user's edit runs a handler that converts the widget's units,
 * stores the value and calls _changed, which redraws the texts, emits settings_changed and saves
 * now or by a restarted timer. The preview card runs beside this on its own state: a drag flag, a
 * hover count, and a serial number that cancels outdated hide timers.
 */
#include "scripts/settings_window.h"

#include <algorithm>
#include <cmath>

#include "engine/core/display_server.h"
#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/core/timer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/range.h"
#include "engine/ui/style_box.h"
#include "scripts/crosshair.h"
#include "scripts/game_input.h"
#include "scripts/player_profile.h"
#include "scripts/screen_resolution.h"
#include "scripts/touch_controls.h"

namespace {

using eng::Color;
using eng::Control;
using eng::Vector2;

int percent(double fraction) { return static_cast<int>(std::lround(fraction * 100.0)); }

// An id not in the table is returned as its own name. That result views the caller's string, so it
// must not outlive the argument; the callers here copy it into a std::string at once.
std::string_view color_name(std::string_view id) {
  for (const auto& entry : Crosshair::COLOR_NAMES)
    if (entry.id == id) return entry.name;
  return id;
}

// A toggle of one exclusive row, sharing the row.
eng::Button* choice_button(Control* row, const std::string& name, const std::string& text,
                           const char* variation, float min_height,
                           const std::shared_ptr<eng::ButtonGroup>& group) {
  auto* b = row->add_child(std::make_unique<eng::Button>(name, text));
  b->set_toggle_mode(true);
  // The shared group is what makes the row exclusive, so all buttons of one row must be given the
  // same one and different rows different ones.
  b->set_button_group(group);
  b->set_theme_type_variation(variation);
  b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  b->set_custom_minimum_size(Vector2(0.0f, min_height));
  b->set_default_cursor_shape(eng::CursorShape::PointingHand);
  b->set_focus_mode(Control::FocusMode::NONE);
  return b;
}

}  // namespace

SettingsWindow::SettingsWindow(std::string name) : Control(std::move(name)) {
  set_process_mode(ProcessMode::ALWAYS);  // the pause menu's instance works while paused
  set_mouse_filter(MouseFilter::IGNORE);
}

// Gives null both when no child has the name and when the child is of another type, so callers
// test the result and a scene lacking a part loses just that part's function. Nothing is cached:
// each call searches again.
template <class T>
T* SettingsWindow::_part(std::string_view name) const {
  return dynamic_cast<T*>(find_child(name));
}

// A button that has been destroyed stays in the result as a null entry, so positions keep matching
// the order in which the row was built.
std::vector<eng::BaseButton*> SettingsWindow::get_color_buttons() const {
  std::vector<eng::BaseButton*> out;
  for (const auto& w : _colors) out.push_back(w.get());
  return out;
}
std::vector<eng::BaseButton*> SettingsWindow::get_shadow_buttons() const {
  std::vector<eng::BaseButton*> out;
  for (const auto& w : _shadows) out.push_back(w.get());
  return out;
}
std::vector<eng::BaseButton*> SettingsWindow::get_mode_buttons() const {
  std::vector<eng::BaseButton*> out;
  for (const auto& w : _modes) out.push_back(w.get());
  return out;
}

// ---- start --------------------------------------------------------------------------------

void SettingsWindow::_ready() {
  hide();
  auto* timer = add_child(std::make_unique<eng::Timer>("SaveTimer"));
  // One-shot, so a run of edits ends in a single save instead of a repeating one.
  timer->one_shot = true;
  timer->timeout.connect(this, [this] { save_now(); });
  _save_timer = timer;

  struct RangeOf {
    const char* slider;
    double min, max;
  };
  // Limits are in slider units, not profile units: fractions become percent. AlphaSlider shows
  // transparency while the profile holds opacity, so the lowest opacity gives the highest slider
  // value; a minimum opacity of 0.1 would give a range of 0 to 90.
  const RangeOf ranges[] = {
      {"SensSlider", PlayerProfile::SENSITIVITY_MIN, PlayerProfile::SENSITIVITY_MAX},
      {"FovSlider", PlayerProfile::FOV_MIN, PlayerProfile::FOV_MAX},
      {"SizeSlider", PlayerProfile::CROSSHAIR_SIZE_MIN * 100.0,
       PlayerProfile::CROSSHAIR_SIZE_MAX * 100.0},
      {"AlphaSlider", 0.0, (1.0 - PlayerProfile::CROSSHAIR_OPACITY_MIN) * 100.0},
      {"ButtonSizeSlider", PlayerProfile::TOUCH_BUTTON_SCALE_MIN * 100.0,
       PlayerProfile::TOUCH_BUTTON_SCALE_MAX * 100.0},
      {"ButtonAlphaSlider", PlayerProfile::TOUCH_BUTTON_TRANSPARENCY_MIN * 100.0,
       PlayerProfile::TOUCH_BUTTON_TRANSPARENCY_MAX * 100.0},
      {"VolumeSlider", 0.0, 100.0},
  };
  for (const RangeOf& r : ranges)
    if (auto* s = _part<eng::HSlider>(r.slider)) {
      // Rounding to hundredths removes binary residue from the products above: (1.0 - 0.9) * 100.0
      // is slightly under 10 and would otherwise leave the slider short of its round limit. The
      // handlers are connected further down, so a value moved by new limits cannot reach the
      // profile.
      s->set_min(std::round(r.min * 100.0) / 100.0);
      s->set_max(std::round(r.max * 100.0) / 100.0);
    }
  // Keeps the scene's own wording, because _refresh_texts replaces the label's text while the
  // touch interface is on and needs this copy to put it back.
  if (auto* hint = _part<eng::Label>("EmbeddedHint")) _embedded_hint_text = hint->get_text();

  _build_buttons();
  // The embedded hint and the touch status depend on the input state as well as on the profile, so
  // they are redrawn when that state changes without any edit here.
  GameInput::events.changed.connect(this, [this](bool) { _refresh_texts(); });

  if (auto* close_button = _part<eng::BaseButton>("CloseButton"))
    close_button->pressed.connect(this, [this] { close(); });
  if (auto* dim = _part<Control>("Dim")) {
    dim->set_visible(!embedded);
    dim->gui_input.connect(this, [this](const eng::InputEvent& e) {
      const auto* button = e.as<eng::InputEventMouseButton>();
      // Reacts to the press of the left button alone; releases, other buttons and plain motion
      // over the backdrop do not close the window.
      if (button && button->pressed && button->button_index == eng::MouseButton::Left) close();
    });
  }
  if (auto* header = _part<Control>("Header")) header->set_visible(!embedded);
  if (auto* hint = _part<Control>("EmbeddedHint")) hint->set_visible(embedded);
  if (embedded)
    if (auto* layout = _part<Control>("Layout")) {
      // The margins are read just this once, so the host has to set them, and embedded itself,
      // before _ready runs. Fractions of a pixel are cut off.
      layout->add_theme_constant_override("margin_top", static_cast<int>(embedded_top_margin));
      layout->add_theme_constant_override("margin_bottom",
                                          static_cast<int>(embedded_bottom_margin));
    }

  _connect_slider("SensSlider", &SettingsWindow::_on_sensitivity);
  _connect_slider("FovSlider", &SettingsWindow::_on_fov);
  _connect_slider("SizeSlider", &SettingsWindow::_on_size);
  _connect_slider("AlphaSlider", &SettingsWindow::_on_alpha);
  _connect_slider("ButtonSizeSlider", &SettingsWindow::_on_button_size);
  _connect_slider("ButtonAlphaSlider", &SettingsWindow::_on_button_alpha);
  _connect_slider("VolumeSlider", &SettingsWindow::_on_volume);
  for (const char* name : {"ButtonSizeSlider", "ButtonAlphaSlider"})
    if (auto* s = _part<eng::HSlider>(name)) {
      s->drag_started.connect(this, [this] {
        _card_dragging = true;
        _card_input_changed();
      });
      s->drag_ended.connect(this, [this](bool) {
        _card_dragging = false;
        _card_input_changed();
      });
      s->mouse_entered.connect(this, [this] {
        // Both sliders share one counter instead of a flag. If the pointer enters the second
        // before leaving the first, the count goes 1, 2, 1 and the card stays wanted throughout.
        ++_card_hover;
        _card_input_changed();
      });
      s->mouse_exited.connect(this, [this] {
        // close() zeroes the count even if the pointer is still over a slider. Without the floor
        // the exit that follows would make it -1, and the next hover would reach just 0 and not
        // show the card.
        _card_hover = std::max(_card_hover - 1, 0);
        _card_input_changed();
      });
    }
  if (auto* stats = _part<eng::BaseButton>("StatsCheck"))
    stats->toggled.connect(this, [this](bool on) {
      if (!_profile) return;
      _profile->show_stats = on;
      _changed();
    });
  if (auto* fullscreen = _part<eng::BaseButton>("FullscreenCheck"))
    fullscreen->toggled.connect(this, [this](bool on) {
      if (!_profile) return;
      _profile->fullscreen = on;
      _changed();
    });
  if (auto* option = _part<eng::OptionButton>("ResolutionOption"))
    option->item_selected.connect(this, [this](int index) { _on_resolution(index); });
  if (auto* row = _part<Control>("ResolutionRow")) row->set_visible(ScreenResolution::is_supported());
  if (auto* card = _part<Control>("TouchPreviewCard")) {
    card->hide();
    // Alpha is zeroed as well as visibility because _set_card_shown animates from the present
    // alpha; starting at 1 would make the first appearance skip its fade and slide.
    card->set_modulate(Color(1, 1, 1, 0));
  }
}

// The handler is a member pointer captured by value, so one connection routine serves all sliders.
// Handlers receive raw slider units and do their own conversion.
void SettingsWindow::_connect_slider(const char* name, void (SettingsWindow::*handler)(double)) {
  if (auto* s = _part<eng::HSlider>(name))
    s->value_changed.connect(this, [this, handler](double v) { (this->*handler)(v); });
}

void SettingsWindow::_build_buttons() {
  if (auto* row = _part<Control>("ColorSwatches")) {
    auto group = std::make_shared<eng::ButtonGroup>();
    for (const auto& entry : Crosshair::COLORS) {
      // An owning copy, since the lambda below keeps the id for as long as the connection lives.
      const std::string id(entry.id);
      auto* b = choice_button(row, "Swatch_" + id, "", "SwatchButton", 38.0f, group);
      b->set_tooltip_text(std::string(color_name(entry.id)));
      auto* fill = b->add_child(std::make_unique<eng::Panel>("Fill"));
      // The coloured panel covers most of the button, so it must let the mouse through or clicks
      // on the swatch would not reach the button.
      fill->set_mouse_filter(MouseFilter::IGNORE);
      fill->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT,
                                           eng::PresetMode::MINSIZE, 7.0f);
      auto style = std::make_shared<eng::StyleBoxFlat>();
      style->bg_color = entry.color;
      style->set_corner_radius_all(4.0f);
      fill->add_theme_stylebox_override("panel", style);
      b->toggled.connect(this, [this, id](bool on) {
        // Selecting a button also switches its predecessor off, and that event must not write
        // anything. Picking the colour already stored is ignored too, so it causes neither a
        // signal nor a save.
        if (!on || !_profile || _profile->crosshair_color == id) return;
        _profile->crosshair_color = id;
        _changed();
      });
      // Appended in the order of Crosshair::COLORS; _fill relies on this when it compares entry i
      // of both lists.
      _colors.emplace_back(b);
    }
  }
  if (auto* row = _part<Control>("ShadowButtons")) {
    auto group = std::make_shared<eng::ButtonGroup>();
    for (int i = 0; i < static_cast<int>(SHADOW_NAMES.size()); ++i) {
      auto* b = choice_button(row, eng::sprintf("Shadow%d", i),
                              std::string(SHADOW_NAMES[static_cast<size_t>(i)]), "SegmentButton",
                              36.0f, group);
      b->toggled.connect(this, [this, i](bool on) {
        // The index is the stored value. Going from 1 to 3, button 1 reports off and is ignored,
        // and button 3 reports on and writes 3.
        if (!on || !_profile || _profile->shadow_quality == i) return;
        _profile->shadow_quality = i;
        _changed();
      });
      _shadows.emplace_back(b);
    }
  }
  if (auto* row = _part<Control>("MobileButtons")) {
    auto group = std::make_shared<eng::ButtonGroup>();
    for (int i = 0; i < static_cast<int>(GameInput::MOBILE_UI_NAMES.size()); ++i) {
      auto* b = choice_button(row, eng::sprintf("Mode%d", i),
                              std::string(GameInput::MOBILE_UI_NAMES[static_cast<size_t>(i)]),
                              "SegmentButton", 36.0f, group);
      // Tips are matched to modes by position, so MOBILE_TIPS needs an entry for each of
      // MOBILE_UI_NAMES, in the same order.
      b->set_tooltip_text(std::string(MOBILE_TIPS[static_cast<size_t>(i)]));
      b->toggled.connect(this, [this, i](bool on) {
        if (!on || !_profile || _profile->mobile_ui == i) return;
        _profile->mobile_ui = i;
        _changed();
      });
      _modes.emplace_back(b);
    }
  }
}

// ---- operations ---------------------------------------------------------------------------

void SettingsWindow::setup(eng::Ref<PlayerProfile> profile) {
  _profile = std::move(profile);
  _fill();
}

void SettingsWindow::open() {
  if (!_profile) return;
  // Reloads on every opening, so edits made to the profile elsewhere since the last fill show up.
  _fill();
  // Set before the embedded form returns: both forms need it for ui_cancel, for the card and for
  // close() to do anything.
  _open = true;
  if (embedded) return;
  if (eng::CanvasViewport* viewport = get_viewport()) viewport->release_focus();
  if (_fade) _fade->kill();
  // Made transparent before show(), so the window is not drawn at full opacity before the fade
  // begins. The previous fade is killed first, or two tweens would write the same alpha.
  set_modulate(Color(1, 1, 1, 0));
  show();
  _fade = create_tween();
  _fade
      ->tween_method(
          this, [this](float a) { set_modulate(Color(1, 1, 1, a)); }, 0.0f, 1.0f, fade_time)
      .set_trans(eng::Tween::Trans::SINE)
      .set_ease(eng::Tween::Ease::OUT);
}

void SettingsWindow::close(CloseMode mode) {
  if (!_open) return;
  // Cleared before anything else, so a `closed` listener that calls close() again returns at once,
  // and late slider events no longer make the card wanted.
  _open = false;
  if (_fade) _fade->kill();
  _fade.reset();
  _card_dragging = false;
  _card_hover = 0;
  // This also raises the card's serial, which makes hide timers still running do nothing when they
  // expire.
  _set_card_shown(false, /*instant=*/true);
  save_now();
  if (!embedded) {
    // A fade killed halfway leaves a partial alpha, so it is restored here before hiding.
    set_modulate(Color(1, 1, 1, 1));
    hide();
  }
  // Emitted last: listeners find the window already closed and the pending change handled.
  if (mode == CloseMode::NOTIFY) closed.emit();
}

void SettingsWindow::save_now() {
  // Stopped even with nothing to save, so an earlier start cannot trigger another save after this
  // one.
  if (eng::Timer* timer = _save_timer.get()) timer->stop();
  if (_dirty && _profile) _profile->save_to_disk();
  _dirty = false;
}

void SettingsWindow::_input(const eng::InputEvent& event) {
  if (!_open || !event.is_pressed() || event.is_echo()) return;
  if (!eng::InputMap::get().event_is_action(event, "ui_cancel")) return;
  // Marked handled before closing, so the same key press does not go on to act on whatever lies
  // behind. It also comes first because a `closed` listener may take this window out of the tree.
  if (eng::SceneTree* tree = get_tree()) tree->set_input_as_handled();
  close();
}

// ---- filling and texts --------------------------------------------------------------------

void SettingsWindow::_fill() {
  if (!_profile) return;
  const PlayerProfile& p = *_profile;
  struct Fill {
    const char* slider;
    double value;
  };
  // Converts profile units to slider units, the inverse of the _on_ handlers: an opacity of 0.75
  // puts AlphaSlider at 25. The _no_signal setters matter, since ordinary ones could run those
  // handlers and mark an untouched profile as changed.
  const Fill fills[] = {
      {"SensSlider", p.mouse_sensitivity},
      {"FovSlider", p.fov},
      {"SizeSlider", p.crosshair_size * 100.0},
      {"AlphaSlider", (1.0 - p.crosshair_opacity) * 100.0},
      {"ButtonSizeSlider", p.touch_button_scale * 100.0},
      {"ButtonAlphaSlider", p.touch_button_transparency * 100.0},
      {"VolumeSlider", p.master_volume * 100.0},
  };
  for (const Fill& f : fills)
    if (auto* s = _part<eng::HSlider>(f.slider)) s->set_value_no_signal(f.value);
  if (auto* stats = _part<eng::BaseButton>("StatsCheck")) stats->set_pressed_no_signal(p.show_stats);
  if (auto* fullscreen = _part<eng::BaseButton>("FullscreenCheck"))
    fullscreen->set_pressed_no_signal(p.fullscreen);
  _fill_resolutions();
  for (size_t i = 0; i < _colors.size(); ++i)
    if (eng::BaseButton* b = _colors[i].get())
      b->set_pressed_no_signal(Crosshair::COLORS[i].id == p.crosshair_color);
  for (size_t i = 0; i < _shadows.size(); ++i)
    if (eng::BaseButton* b = _shadows[i].get())
      b->set_pressed_no_signal(static_cast<int>(i) == p.shadow_quality);
  for (size_t i = 0; i < _modes.size(); ++i)
    if (eng::BaseButton* b = _modes[i].get())
      b->set_pressed_no_signal(static_cast<int>(i) == p.mobile_ui);
  // Needed because the silent setters above do not reach _changed, which otherwise redraws the
  // labels and previews.
  _refresh_texts();
}

void SettingsWindow::_fill_resolutions() {
  auto* option = _part<eng::OptionButton>("ResolutionOption");
  if (option == nullptr || !_profile) return;
  // The size is sought in steps: the current screen, then the window if the screen reports no
  // positive size, then this constant. Outside the tree the constant is used directly, without
  // asking the display server.
  eng::Vector2i screen = OUTSIDE_SCREEN;
  if (is_inside_tree()) {
    const eng::DisplayServer& display = eng::DisplayServer::get();
    screen = display.screen_get_rect(display.window_get_current_screen()).size;
    if (screen.x <= 0 || screen.y <= 0) screen = display.window_get_size();
    if (screen.x <= 0 || screen.y <= 0) screen = OUTSIDE_SCREEN;
  }
  std::vector<eng::Vector2i> sizes = ScreenResolution::choices_for(screen);
  const eng::Vector2i stored = _profile->get_resolution();
  // A stored size that does not fit this screen is still listed, at the end, so the selector shows
  // the real setting instead of falling back to native. (0, 0) means native and is covered by the
  // first item.
  if (stored != eng::Vector2i(0) && std::find(sizes.begin(), sizes.end(), stored) == sizes.end())
    sizes.push_back(stored);

  option->clear();
  option->add_item(eng::sprintf("Родное · %d×%d", screen.x, screen.y));
  // The empty string is the stored text form of the native resolution, so choosing item 0 goes
  // through _on_resolution like the other items.
  option->set_item_metadata(0, eng::Variant(std::string()));
  int selected = 0;
  std::string aspect;
  for (const eng::Vector2i& size : sizes) {
    const std::string name = ScreenResolution::aspect_name(size);
    // A heading is added whenever the aspect differs from the previous size's, which relies on the
    // sizes being grouped. With choices 1280x720 and 800x600 and a stored 1920x1080 appended, the
    // headings are 16:9, 4:3 and 16:9 again.
    if (name != aspect) option->add_separator(name);
    aspect = name;
    option->add_item(ScreenResolution::label(size));
    // Read back from the list rather than counted in the loop, because the separators are added to
    // the same list.
    const int index = option->get_item_count() - 1;
    option->set_item_metadata(index, eng::Variant(ScreenResolution::to_text(size)));
    if (size == stored) selected = index;
  }
  option->select(selected);
}

// Works from the profile alone, never from the widgets, so labels and previews show what is
// actually stored. It writes no setting and can be called at any time.
void SettingsWindow::_refresh_texts() {
  if (!_profile) return;
  const PlayerProfile& p = *_profile;
  auto set = [this](const char* name, const std::string& text) {
    if (auto* l = _part<eng::Label>(name)) l->set_text(text);
  };
  set("SensValue", eng::sprintf("%.2f×", p.mouse_sensitivity));
  set("FovValue", eng::sprintf("%d°", static_cast<int>(std::lround(p.fov))));
  set("SizeValue", eng::sprintf("%d%%", percent(p.crosshair_size)));
  set("AlphaValue", eng::sprintf("%d%%", percent(1.0 - p.crosshair_opacity)));
  set("ButtonSizeValue", eng::sprintf("%d%%", percent(p.touch_button_scale)));
  set("ButtonAlphaValue", eng::sprintf("%d%%", percent(p.touch_button_transparency)));
  // Tested after rounding, so a tiny volume such as 0.004 also reads as silent instead of "0%".
  const int volume = percent(p.master_volume);
  set("VolumeValue", volume == 0 ? std::string("Без звука") : eng::sprintf("%d%%", volume));
  set("ColorValue", std::string(color_name(p.crosshair_color)));
  const bool touch = GameInput::resolves_to_touch(p.mobile_ui);
  set("MobileValue", touch ? "Сейчас вкл" : "Сейчас выкл");
  // Uses the input mode in force now, whereas the status above resolves the mode chosen in the
  // profile.
  if (auto* hint = _part<eng::Label>("EmbeddedHint"))
    hint->set_text(GameInput::touch_ui ? std::string(TOUCH_EMBEDDED_HINT) : _embedded_hint_text);
  if (auto* preview = _part<Crosshair>("CrosshairPreview")) {
    preview->set_color(p.get_crosshair_color());
    preview->set_size_scale(static_cast<float>(p.crosshair_size));
    preview->set_opacity(static_cast<float>(p.crosshair_opacity));
  }
  // The profile holds transparency but the preview is given opacity: 0.3 becomes 0.7.
  if (auto* touch_preview = _part<TouchControls>("TouchPreview"))
    touch_preview->set_appearance(static_cast<float>(p.touch_button_scale),
                                  static_cast<float>(1.0 - p.touch_button_transparency));
}

// ---- changes ------------------------------------------------------------------------------

void SettingsWindow::_changed() {
  _refresh_texts();
  settings_changed.emit();
  _dirty = true;
  // With no delay the save happens inside the edit itself and the timer is not used.
  if (autosave_delay <= 0.0) {
    save_now();
    return;
  }
  // Each edit starts the wait afresh. With a delay of 0.4 s, edits at 0, 0.3 and 0.6 s lead to one
  // save at about 1.0 s.
  if (eng::Timer* timer = _save_timer.get()) timer->start(autosave_delay);
}

void SettingsWindow::_on_sensitivity(double v) {
  if (!_profile) return;
  _profile->mouse_sensitivity = v;
  _changed();
}
void SettingsWindow::_on_fov(double v) {
  if (!_profile) return;
  _profile->fov = v;
  _changed();
}
void SettingsWindow::_on_size(double v) {
  if (!_profile) return;
  _profile->crosshair_size = v / 100.0;
  _changed();
}
void SettingsWindow::_on_alpha(double v) {
  if (!_profile) return;
  // The slider is transparency in percent and the profile is opacity as a fraction: 30 is stored
  // as 0.7.
  _profile->crosshair_opacity = 1.0 - v / 100.0;
  _changed();
}
void SettingsWindow::_on_button_size(double v) {
  if (!_profile) return;
  _profile->touch_button_scale = v / 100.0;
  // Comes before the flash so the miniature already has the new look when the card appears.
  _changed();
  _card_flash();
}
void SettingsWindow::_on_button_alpha(double v) {
  if (!_profile) return;
  _profile->touch_button_transparency = v / 100.0;
  _changed();
  _card_flash();
}
void SettingsWindow::_on_volume(double v) {
  if (!_profile) return;
  _profile->master_volume = v / 100.0;
  _changed();
}

void SettingsWindow::_on_resolution(int index) {
  auto* option = _part<eng::OptionButton>("ResolutionOption");
  if (!_profile || option == nullptr || index < 0) return;
  const eng::Variant meta = option->get_item_metadata(index);
  const std::string* text = meta.get_if<std::string>();
  // Items without text metadata, such as the separators, are ignored, as is choosing the
  // resolution already stored. An empty text is a valid choice and is stored like the others.
  if (text == nullptr || *text == _profile->resolution) return;
  _profile->resolution = *text;
  _changed();
}

// ---- the touch card -----------------------------------------------------------------------

bool SettingsWindow::_card_wanted() const {
  // With the touch interface on, hovering does not count and a drag alone keeps the card up.
  // Nothing is wanted while the window is closed.
  return _open && (_card_dragging || (_card_hover > 0 && !GameInput::touch_ui));
}

void SettingsWindow::_card_input_changed() {
  if (_card_wanted())
    _set_card_shown(true, /*instant=*/false);
  else if (_card_shown)
    _card_hide_later();
}

// A value change shows the miniature for a moment even without a drag or a hover (a tap, a key).
void SettingsWindow::_card_flash() {
  if (!_open) return;
  _set_card_shown(true, /*instant=*/false);
  // During a drag or hover no timer is started; the event that ends it calls _card_input_changed,
  // which starts the hide.
  if (!_card_wanted()) _card_hide_later();
}

void SettingsWindow::_card_hide_later() {
  // The ticket ties this timer to the present serial. If it takes 5 and another value change
  // follows, showing raises the serial to 6 and the new timer takes 7; the first timer then finds
  // 7 and does nothing, so the hold counts from the last change.
  const int ticket = ++_card_serial;
  eng::SceneTree* tree = get_tree();
  if (tree == nullptr) return;
  tree->create_timer(touch_preview_hold, /*pause_aware=*/false)
      ->timeout.connect(this, [this, ticket] {
        // The second test covers a card that has become wanted again by the time the timer
        // expires.
        if (_card_serial == ticket && !_card_wanted()) _set_card_shown(false, /*instant=*/false);
      });
}

void SettingsWindow::_set_card_shown(bool shown, bool instant) {
  // Raised before the early returns on purpose: asking for a card that is already shown must still
  // cancel a hide in waiting.
  ++_card_serial;
  auto* card = _part<Control>("TouchPreviewCard");
  if (card == nullptr) {
    _card_shown = shown;
    return;
  }
  // An instant request goes on even when the state matches. During a fade-out _card_shown is
  // already false, yet close() has to stop that tween and hide the card at once.
  if (shown == _card_shown && !instant) return;
  _card_shown = shown;
  if (_card_tween) _card_tween->kill();
  _card_tween.reset();
  // Recomputed at each showing, since the layout may have moved; it also undoes the sideways shift
  // left by an earlier slide-out.
  if (shown) _place_card();
  if (instant || touch_preview_fade <= 0.0) {
    card->set_modulate(Color(1, 1, 1, shown ? 1.0f : 0.0f));
    card->set_visible(shown);
    return;
  }
  card->show();
  const float alpha = card->get_modulate().a;
  const Vector2 place = card->get_position();
  // The tween's callbacks hold a weak reference and check it, so a card destroyed during the
  // animation is not touched.
  const eng::Weak<Control> weak(card);
  auto move = [weak](float x) {
    if (Control* c = weak.get()) c->set_position(Vector2(x, c->get_position().y));
  };
  auto fade = [weak](float a) {
    if (Control* c = weak.get()) c->set_modulate(Color(1, 1, 1, a));
  };
  _card_tween = create_tween();
  _card_tween->set_parallel();
  _card_tween->set_trans(eng::Tween::Trans::SINE).set_ease(eng::Tween::Ease::OUT);
  if (shown) {
    // The starting shift matches the present alpha, so a card caught while fading out turns back
    // without a jump: at alpha 0.4 it starts 6 px from its place, at alpha 0 the full 10.
    const float from = place.x + TOUCH_CARD_SLIDE * (1.0f - alpha);
    // Applied at once, so the card is not seen at its final place before the tween's first step.
    move(from);
    _card_tween->tween_method(card, move, from, place.x, touch_preview_fade);
    _card_tween->tween_method(card, fade, alpha, 1.0f, touch_preview_fade);
  } else {
    _card_tween->tween_method(card, move, place.x, place.x + TOUCH_CARD_SLIDE, touch_preview_fade);
    _card_tween->tween_method(card, fade, alpha, 0.0f, touch_preview_fade);
    // Chained to run after the parallel move and fade, otherwise the card would vanish at the
    // start. A new showing kills the tween and this hide with it.
    _card_tween->chain().tween_callback(card, [weak] {
      if (Control* c = weak.get()) c->hide();
    });
  }
}

void SettingsWindow::_place_card() {
  auto* card = _part<Control>("TouchPreviewCard");
  auto* block = _part<Control>("TouchButtons");
  if (card == nullptr || block == nullptr) return;
  // The card takes its minimum size first, because both the centring and the left edge below are
  // computed from it.
  const Vector2 size = card->get_combined_minimum_size();
  card->set_size(size);
  const eng::Rect2 blocks = block->get_global_rect();
  const Vector2 origin = get_global_rect().position;
  const float window_height = get_size().y;
  // Global coordinates minus the window's origin give a position local to the window. In a window
  // 720 high, a card 200 high beside a block centred at 650 would start at 550; the limit below
  // moves it to 720 - 8 - 200 = 512.
  float top = blocks.get_center().y - origin.y - size.y * 0.5f;
  top = std::min(top, window_height - TOUCH_CARD_EDGE - size.y);
  top = std::max(top, TOUCH_CARD_EDGE);  // the top limit wins when the card is taller
  // The card sits left of the sliders: with the block at x 500 and a card 240 wide, its left edge
  // is 500 - 12 - 240 = 248.
  const float left = blocks.position.x - origin.x - TOUCH_CARD_GAP - size.x;
  card->set_position(Vector2(left, top));
}
