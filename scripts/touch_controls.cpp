/*
 * Turns finger and left-mouse events into game actions, stick movement and look steps, and draws
 * the stick, pads and round buttons. A press is given one role in _press and stored in _pointers
 * under its id; later moves and the release follow that role wherever the point has gone since.
 * Pad handlers don't touch the game's actions themselves: they change _pad_pointer and the aim and
 * crouch flags, then _sync_actions works out the actions from that state. _process lets go of
 * everything when the controls stop being live and eases the values that _draw reads. With preview
 * set, input and processing are off and a sample row is drawn instead.
 */
#include "scripts/touch_controls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/os.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_viewport.h"
#include "scripts/game_input.h"
#include "scripts/grenade_weapon.h"
#include "scripts/mode_hud.h"
#include "scripts/player.h"
#include "scripts/player_profile.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::Color;
using eng::Vector2;

using Pad = TouchControls::Pad;

constexpr int pad_index(Pad pad) { return static_cast<int>(pad); }
constexpr int FIRE = pad_index(Pad::FIRE);
constexpr int FIRE_LEFT = pad_index(Pad::FIRE_LEFT);
constexpr int AIM = pad_index(Pad::AIM);
constexpr int JUMP = pad_index(Pad::JUMP);
constexpr int CROUCH = pad_index(Pad::CROUCH);
constexpr int RELOAD = pad_index(Pad::RELOAD);

// The slowest a deflection may be and still count as one: below it the stick has no direction.
constexpr float MIN_DEFLECTION = 1e-4f;

std::int64_t now_ms() { return static_cast<std::int64_t>(eng::os().get_ticks_msec()); }

// Moves a value toward its target by delta / time, stopping there.
float approach(float value, float target, double delta, double time) {
  // The step is a share of the whole 0 to 1 range, so the fade lasts `time` seconds at any frame
  // rate: a delta of 0.03 with a time of 0.12 moves the value by 0.25. A time of zero jumps the
  // full range at once.
  const float step = time > 0.0 ? static_cast<float>(delta / time) : 1.0f;
  return eng::move_toward(value, target, step);
}

Color with_alpha(const Color& c, float a) { return Color(c.r, c.g, c.b, a); }

}  // namespace

TouchControls::TouchControls(std::string name) : eng::Control(std::move(name)) {
  _pad_pointer.fill(NO_POINTER);
  set_mouse_filter(MouseFilter::IGNORE);
  // _process has to keep running while the tree is paused, because that is where the pause is
  // noticed and held presses are let go.
  set_process_mode(ProcessMode::ALWAYS);
}

TouchControls::~TouchControls() = default;

void TouchControls::_ready() {
  if (const eng::FontRef& base = eng::Font::get_default())
    _caps_font = base->with_variation({.embolden = 0.6f, .glyph_spacing = 2.0f});
  // Holds only the shape of the flash; _draw_card_flash copies it and sets the colours for the
  // current strength.
  _flash_style = std::make_shared<eng::StyleBoxFlat>();
  _flash_style->set_corner_radius_all(8.0f);
  _flash_style->set_border_width_all(2.0f);
  // A preview needs just the font and style made above. It returns before any signal is connected,
  // so it never reacts to input-mode or window changes.
  if (preview) {
    set_process(false);
    set_process_input(false);
    set_process_unhandled_input(false);
    queue_redraw();
    return;
  }
  // The new value is ignored: a switch in either direction ends the presses made under the old
  // mode.
  GameInput::events.changed.connect(this, [this](bool) { release_all(); });
  // The lift of a finger may never be reported once the window has lost focus, which would leave
  // its action held.
  eng::DisplayServer::get().window_event.connect(this, [this](eng::WindowEvent e) {
    if (e == eng::WindowEvent::FocusOut || e == eng::WindowEvent::AppPaused) release_all();
  });
  // The starting state for _process, which compares against it to find the moment the controls
  // stop being live.
  _was_live = is_live();
}

// A preview skips the release because release_all also clears the touch state in GameInput, which
// is static and so shared with the controls in play.
void TouchControls::_exit_tree() {
  // Nothing may stay pressed by controls that are gone.
  if (!preview) release_all();
}

// Either pointer may be null; its signal is then not connected and the methods using it treat it
// as absent. The order of `cards` matters, since a tapped card's position in the list is the slot
// index given to pick.
void TouchControls::setup(WeaponSlots* weapon_slots, Player* player_node,
                          const std::vector<eng::Control*>& cards) {
  slots = weapon_slots;
  player = player_node;
  slot_cards.clear();
  for (eng::Control* card : cards) slot_cards.emplace_back(card);
  // A toggled aim would otherwise carry over to the newly selected weapon.
  if (weapon_slots != nullptr)
    weapon_slots->slot_selected.connect(this, [this](int) { _reset_aim(); });
  if (player_node != nullptr)
    player_node->slide_started.connect(this, &TouchControls::_on_slide_started);
}

void TouchControls::set_appearance(float scale, float opacity) {
  // std::clamp lets NaN through because its comparisons are false, so non-finite values are
  // replaced first. NaN or infinity gives 1, while 5 becomes 3 and 0 becomes 0.1.
  _button_scale = std::clamp(std::isfinite(scale) ? scale : 1.0f, 0.1f, 3.0f);
  _button_opacity = std::clamp(std::isfinite(opacity) ? opacity : 0.7f, 0.0f, 1.0f);
  queue_redraw();
}

// Rescales an alpha so that one equal to pad_idle_opacity comes out as the chosen opacity. With an
// idle opacity of 0.5 and a setting of 0.7 the factor is 1.4: 0.6 becomes 0.84, and 0.9 is capped
// at 1. The 0.01 floor prevents a division by zero.
float TouchControls::faded(float alpha) const {
  const float factor = _button_opacity / std::max(pad_idle_opacity, 0.01f);
  return std::min(alpha * factor, 1.0f);
}

// A missing tree, player or canvas layer does not block input; only one that exists and is paused,
// dead or hidden does.
bool TouchControls::is_live() const {
  if (!GameInput::touch_ui || !GameInput::battle) return false;
  if (const eng::SceneTree* tree = get_tree(); tree != nullptr && tree->is_paused()) return false;
  if (const Player* p = player.get(); p != nullptr && p->is_dead) return false;
  if (const eng::CanvasLayer* layer = get_canvas_layer_node();
      layer != nullptr && !layer->is_visible())
    return false;
  return true;
}

// State is cleared first and synced afterwards, so _sync_actions finds nothing held and releases
// what these controls had pressed. A finger still on the screen is forgotten: its moves and lift
// are ignored until it presses again. No button signal is emitted.
void TouchControls::release_all() {
  _pointers.clear();
  _stick_pointer = NO_POINTER;
  _look_pointer = NO_POINTER;
  _running = false;
  _pause_down = false;
  _view_down = false;
  _pad_pointer.fill(NO_POINTER);
  _aim_toggle = false;
  _aim_hold = false;
  _crouch_latch = false;
  _crouch_hold = false;
  _slid = false;
  _sync_actions();
  GameInput::clear_touch();
}

// ---- geometry -----------------------------------------------------------------------------

Vector2 TouchControls::get_stick_center() const {
  const float r = get_stick_radius();
  // stick_offset is measured from the bottom left corner to the centre at scale 1. Growth goes up
  // and to the right while the margins stay: offset 150, base radius 100 and drawn radius 150 give
  // 150 - 100 + 150 = 200, still 50 from the edge.
  const Vector2 from_corner = stick_offset - Vector2(stick_radius) + Vector2(r);
  return Vector2(from_corner.x, get_size().y - from_corner.y);
}

// The default case returns a position, not an offset from the bottom right corner like the others.
// get_pad_center therefore handles FIRE_LEFT before its corner arithmetic.
Vector2 TouchControls::_pad_offset(int pad) const {
  switch (pad) {
    case FIRE:
      return fire_offset;
    case AIM:
      return aim_offset;
    case JUMP:
      return jump_offset;
    case CROUCH:
      return crouch_offset;
    case RELOAD:
      return reload_offset;
    default:
      return left_fire_center;
  }
}

float TouchControls::_pad_base_radius(int pad) const {
  switch (pad) {
    case FIRE:
      return fire_radius;
    case FIRE_LEFT:
      return left_fire_radius;
    case AIM:
      return aim_radius;
    case JUMP:
      return jump_radius;
    case CROUCH:
      return crouch_radius;
    default:
      return reload_radius;
  }
}

// Finds the fixed point for scaling the right-hand pads: on each axis, the smallest distance from
// the bottom right corner to a pad's edge. Pads at (100, 100) with radius 60 and (200, 50) with
// radius 30 have edges (40, 40) and (170, 20), which gives (40, 20).
Vector2 TouchControls::_right_anchor() const {
  Vector2 anchor(std::numeric_limits<float>::max());
  for (Pad pad : RIGHT_PADS) {
    const int i = pad_index(pad);
    anchor = glm::min(anchor, _pad_offset(i) - Vector2(_pad_base_radius(i)));
  }
  return anchor;
}

Vector2 TouchControls::get_pad_center(Pad pad) const {
  const int i = pad_index(pad);
  // This pad is not part of the right-hand group; its centre stays put and it grows evenly around
  // it.
  if (i == FIRE_LEFT) return left_fire_center;
  const Vector2 anchor = _right_anchor();
  // Scaling about the anchor keeps the group's outer margin. With anchor 40, offset 100, radius 60
  // and scale 1.5, the centre moves to 130 and the radius to 90, so the edge is still at 40.
  const Vector2 from_corner = anchor + (_pad_offset(i) - anchor) * _button_scale;
  return get_size() - from_corner;
}

float TouchControls::get_pad_radius(Pad pad) const {
  return _pad_base_radius(pad_index(pad)) * _button_scale;
}

// The centre moves right by as much as the radius grows, which holds the left edge in place:
// radius 20 at scale 1.5 moves it by 10.
Vector2 TouchControls::get_pause_center() const {
  return pause_center + Vector2(pause_radius * (_button_scale - 1.0f), 0.0f);
}

Vector2 TouchControls::get_view_center() const {
  return view_center + Vector2(3.0f * pause_radius * (_button_scale - 1.0f), 0.0f);
}

// The area that takes a finger is wider than the drawn circle. Press, move and release share this
// test, so they agree on where the button ends.
bool TouchControls::_on_pause(const Vector2& point) const {
  return glm::distance(point, get_pause_center()) <= 1.4f * get_button_radius();
}

bool TouchControls::_on_view(const Vector2& point) const {
  return glm::distance(point, get_view_center()) <= 1.3f * get_button_radius();
}

// The plate is another node and is asked in global coordinates. One that is gone or hidden takes
// no press.
bool TouchControls::_on_score_plate(const Vector2& point) const {
  const ModeHud* plate = score_plate.get();
  return plate != nullptr && plate->is_visible_in_tree() && plate->hit_net_plate(to_global(point));
}

// Compares distances measured in each pad's own radius, so large pads reach further. A point 60
// away from a pad of radius 50 scores 1.2 and beats one 45 away from a pad of radius 30, which
// scores 1.5. Ratios above pad_grab_scale don't count, and -1 means no pad. Held pads are skipped,
// so a second finger there can only get a neighbouring pad.
int TouchControls::find_pad(const Vector2& point) const {
  int best = -1;
  float best_ratio = pad_grab_scale;
  for (int i = 0; i < PAD_COUNT; ++i) {
    if (_pad_pointer[i] != NO_POINTER) continue;
    const Pad pad = static_cast<Pad>(i);
    const float ratio =
        glm::distance(point, get_pad_center(pad)) / std::max(get_pad_radius(pad), 1.0f);
    if (ratio <= best_ratio) {  // equal ratios: the later pad
      best = i;
      best_ratio = ratio;
    }
  }
  return best;
}

// The first match wins, so where the grown edges of two cards overlap the lower index is taken.
int TouchControls::_find_card(const Vector2& point) const {
  if (slots.get() == nullptr) return -1;
  for (size_t i = 0; i < slot_cards.size(); ++i) {
    const eng::Control* card = slot_cards[i].get();
    if (card == nullptr || !card->is_visible_in_tree()) continue;
    const eng::Rect2 global = card->get_global_rect();
    // The card's rectangle is global and the point is local, so both corners are converted. Taking
    // the minimum and the absolute difference keeps the size positive even if the conversion swaps
    // them.
    const Vector2 a = to_local(global.position);
    const Vector2 b = to_local(global.get_end());
    const eng::Rect2 rect = eng::Rect2(glm::min(a, b), glm::abs(b - a)).grow(card_grab_margin);
    if (rect.has_point(point)) return static_cast<int>(i);
  }
  return -1;
}

// ---- input --------------------------------------------------------------------------------

Vector2 TouchControls::_local(const Vector2& window_point) const {
  // Events carry window coordinates, which pass through the canvas before becoming local. Without
  // a canvas viewport they are taken as canvas coordinates already.
  const eng::CanvasViewport* ui = eng::CanvasViewport::of(get_tree());
  return to_local(ui != nullptr ? ui->window_to_canvas(window_point) : window_point);
}

void TouchControls::_input(const eng::InputEvent& event) {
  // Comes before the checks below so that events are noted even when they are emulated or the
  // controls are not live.
  GameInput::note_input_event(event);
  if (event.emulated || !is_live()) return;
  if (const auto* touch = event.as<eng::InputEventScreenTouch>()) {
    const Vector2 point = _local(touch->position);
    // A cancelled touch ends the press whatever its pressed flag says, and does not count as a
    // tap.
    if (touch->pressed && !touch->canceled)
      _press(touch->index, point);
    else
      _release(touch->index, point, touch->canceled);
  } else if (const auto* drag = event.as<eng::InputEventScreenDrag>()) {
    _move(drag->index, _local(drag->position));
  } else if (const auto* button = event.as<eng::InputEventMouseButton>()) {
    if (button->button_index != eng::MouseButton::Left) return;
    const Vector2 point = _local(button->position);
    if (button->pressed)
      _press(MOUSE_POINTER, point);
    else
      _release(MOUSE_POINTER, point, /*cancelled=*/false);
  } else if (const auto* motion = event.as<eng::InputEventMouseMotion>()) {
    // Mouse motion without a press of ours returns here, which leaves the event unhandled for
    // others.
    if (!_pointers.count(MOUSE_POINTER)) return;
    _move(MOUSE_POINTER, _local(motion->position));
  } else {
    return;
  }
  // Reached by each touch, drag and left click, including those that landed on nothing; other
  // events returned earlier.
  get_tree()->set_input_as_handled();
}

// The checks run in order of priority, and where areas overlap the first match takes the press:
// pause, score plate, view, pad, card, stick, look. A press that matches none is still recorded,
// so its id is known until it is lifted.
void TouchControls::_press(int id, const Vector2& point) {
  // A second press with the same id means the lift was lost. Ending the old press first frees its
  // pad or stick, which would otherwise stay held once the record is overwritten.
  if (_pointers.count(id)) _release(id, _pointers[id].pos, /*cancelled=*/true);
  Pointer record;
  record.pos = point;
  const int pad = find_pad(point);
  const int card = pad < 0 ? _find_card(point) : -1;
  const float width = get_size().x;
  if (_on_pause(point)) {
    record.role = Role::PAUSE;
    _pause_down = true;
  } else if (_on_score_plate(point)) {
    record.role = Role::SCORE;
  } else if (_on_view(point)) {
    record.role = Role::VIEW;
    _view_down = true;
  } else if (pad >= 0) {
    record.role = Role::PAD;
    record.pad = pad;
    // _press_pad may set record.look, which survives because the record is stored only at the end
    // of this method.
    _press_pad(pad, id, record);
  } else if (card >= 0) {
    record.role = Role::SLOT;
    // Cards act on the press itself; nothing is left to do for them on release.
    _tap_card(card);
  } else if (_stick_pointer == NO_POINTER && point.x < look_zone_start * width &&
             glm::distance(point, get_stick_center()) <= stick_grab_scale * get_stick_radius()) {
    record.role = Role::STICK;
    // Claims the stick until this pointer is lifted. Another press in the area meanwhile finds it
    // taken, and the look role is guarded in the same way.
    _stick_pointer = id;
    // The stick's centre is fixed, so a press away from it already deflects the stick before any
    // drag.
    _set_stick(point);
  } else if (_look_pointer == NO_POINTER && point.x >= look_zone_start * width) {
    record.role = Role::LOOK;
    _look_pointer = id;
  }
  _pointers[id] = record;
}

void TouchControls::_move(int id, const Vector2& point) {
  auto it = _pointers.find(id);
  if (it == _pointers.end()) return;
  Pointer& record = it->second;
  switch (record.role) {
    case Role::STICK:
      _set_stick(point);
      break;
    case Role::LOOK:
      _look_step(record, point);
      break;
    case Role::PAD:
      if (record.look) _look_step(record, point);
      break;
    case Role::PAUSE:
      // Sliding off the button shows it as up and sliding back shows it as down again, so the
      // player can still change their mind.
      _pause_down = _on_pause(point);
      break;
    case Role::VIEW:
      _view_down = _on_view(point);
      break;
    default:
      break;
  }
  // Updated last, since _look_step measures its step from the previous position.
  record.pos = point;
}

void TouchControls::_release(int id, const Vector2& point, bool cancelled) {
  auto it = _pointers.find(id);
  if (it == _pointers.end()) return;
  // Copied because the erase destroys the stored record while its role and pad are still needed.
  const Pointer record = it->second;
  _pointers.erase(it);
  switch (record.role) {
    case Role::STICK:
      _stick_pointer = NO_POINTER;
      _running = false;
      GameInput::touch_move = Vector2(0.0f);
      break;
    case Role::LOOK:
      _look_pointer = NO_POINTER;
      break;
    case Role::PAD:
      _release_pad(record.pad, cancelled);
      break;
    case Role::PAUSE: {
      // The button fires on the lift, and only if the finger is still on it and the touch was not
      // cancelled.
      const bool emit = _pause_down && !cancelled && _on_pause(point);
      // Cleared before the signal goes out, so a handler that calls back into these controls finds
      // the press already finished.
      _pause_down = false;
      if (emit) pause_requested.emit();
      break;
    }
    case Role::VIEW: {
      const bool emit = _view_down && !cancelled && _on_view(point);
      _view_down = false;
      if (emit) view_toggle_requested.emit();
      break;
    }
    case Role::SCORE:
      if (!cancelled && _on_score_plate(point)) scoreboard_requested.emit();
      break;
    default:
      break;
  }
}

// ---- stick and look -----------------------------------------------------------------------

void TouchControls::_set_stick(const Vector2& point) {
  const float r = get_stick_radius();
  // Measured in stick radii, which makes the thresholds independent of size: 50 right of the
  // centre with a radius of 100 is (0.5, 0).
  const Vector2 offset = (point - get_stick_center()) / std::max(r, 1.0f);
  const float amount = glm::length(offset);
  // Only the drawn knob is held to the rim; `amount` may exceed 1 when the finger goes further.
  _knob = amount > 1.0f ? offset / amount : offset;
  // A dead zone of 0 still has its centre: there the stick has no direction to move in.
  if (amount < std::max(dead_zone, MIN_DEFLECTION)) {
    _running = false;
    GameInput::touch_move = Vector2(0.0f);
    return;
  }
  // Starting and stopping use different limits, so a finger resting near the threshold doesn't
  // flicker between walk and run. With a threshold of 0.9 and a hysteresis of 0.1, running starts
  // at 0.9 and lasts until the deflection drops below 0.8.
  _running = _running ? amount >= run_threshold - run_hysteresis : amount >= run_threshold;
  float speed = 1.0f;
  if (!_running) {
    // Walking speed rises from walk_min_fraction at the dead zone to walk_fraction at the run
    // threshold. With a dead zone of 0.2, a threshold of 0.8 and fractions 0.4 and 0.8, a
    // deflection of 0.5 gives t = 0.5 and speed 0.6.
    const float t =
        std::clamp((amount - dead_zone) / std::max(run_threshold - dead_zone, 0.01f), 0.0f, 1.0f);
    speed = walk_min_fraction + (walk_fraction - walk_min_fraction) * t;
  }
  // The early return keeps `amount` above zero, so the division yields a unit direction and the
  // vector's length is the speed alone.
  GameInput::touch_move = offset / amount * speed;
}

void TouchControls::_look_step(Pointer& record, const Vector2& point) {
  // Both axes are divided by the height, so equal finger travel counts the same in either
  // direction: 54 units on a height of 1080 is 0.05.
  const Vector2 step = (point - record.pos) / std::max(get_size().y, 1.0f);
  // A longer step is a jump between fingers or a lost event, not a swipe.
  if (glm::length(step) <= look_max_step) GameInput::add_touch_look(step);
}

// ---- pads and actions ---------------------------------------------------------------------

bool TouchControls::_grenade_selected() const {
  // Goes by the selected slot, not by the weapon held at the moment, and a selection outside the
  // list counts as no grenade.
  const WeaponSlots* s = slots.get();
  if (s == nullptr || s->selected < 0 || s->selected >= static_cast<int>(s->weapons.size()))
    return false;
  return dynamic_cast<const GrenadeWeapon*>(s->weapons[s->selected]) != nullptr;
}

// Null when there are no slots, nothing is held or the held object is not a Weapon, so callers
// must test the result.
Weapon* TouchControls::_held_weapon() const {
  const WeaponSlots* s = slots.get();
  return s != nullptr ? dynamic_cast<Weapon*>(s->get_held_weapon()) : nullptr;
}

void TouchControls::_press_pad(int pad, int id, Pointer& record) {
  _pad_pointer[pad] = id;
  switch (pad) {
    case FIRE:
      record.look = fire_drag_look;
      break;
    case FIRE_LEFT:
      record.look = left_fire_drag_look;
      break;
    case AIM:
      // With a grenade the pad aims only while it is held, and the finger can steer the view. With
      // other weapons each press switches aiming on or off, and lifting changes nothing.
      if (_grenade_selected()) {
        _aim_hold = true;
        record.look = fire_drag_look;
      } else {
        _aim_toggle = !_aim_toggle;
      }
      break;
    case CROUCH:
      if (_crouch_latch) {
        _crouch_latch = false;  // this press only ends the latch
      } else {
        // Crouching starts with the press; _release_pad decides later whether it was a tap that
        // should stay latched. The time is kept for that decision.
        _crouch_hold = true;
        _crouch_hold_ms = now_ms();
        _slid = false;
      }
      break;
    default:
      break;
  }
  _sync_actions();
}

void TouchControls::_release_pad(int pad, bool cancelled) {
  if (pad < 0 || pad >= PAD_COUNT) return;
  _pad_pointer[pad] = NO_POINTER;
  // Only the held aim ends here; a toggled one stays on until the next press or a change of slot.
  if (pad == AIM) _aim_hold = false;
  // False when the press merely ended a latch, which stops the same tap from latching the crouch
  // again as it is lifted.
  if (pad == CROUCH && _crouch_hold) {
    _crouch_hold = false;
    const double held_ms = static_cast<double>(now_ms() - _crouch_hold_ms);
    // crouch_tap_time is in seconds and the hold in milliseconds. With 0.25, a lift after 200 ms
    // keeps the player crouched and one after 300 ms ends the crouch.
    if (!cancelled && !_slid && held_ms <= crouch_tap_time * 1000.0) {
      _crouch_latch = true;
      _latch_ms = now_ms();
    }
  }
  _sync_actions();
}

// Drops only the toggle. A grenade aim held by a finger lasts until that finger lifts.
void TouchControls::_reset_aim() {
  if (!_aim_toggle) return;
  _aim_toggle = false;
  _sync_actions();
}

void TouchControls::_on_slide_started() {
  // The slide uses up this press, so even a quick lift afterwards is not taken as a tap.
  if (_crouch_hold) _slid = true;
  // A tap so quick that it was lifted before the slide began still slides, without leaving
  // the player crouched afterwards.
  if (_crouch_latch && now_ms() - _latch_ms <= SLIDE_AFTER_LATCH_MS) {
    _crouch_latch = false;
    _sync_actions();
  }
}

// Works the actions out afresh from the current state, so it must run after each change to the pad
// pointers or the aim and crouch flags. Calling it with nothing changed is harmless.
void TouchControls::_sync_actions() {
  auto held = [this](int pad) { return _pad_pointer[pad] != NO_POINTER; };
  // Two pads share one action, so lifting one finger while the other still presses keeps the
  // weapon firing.
  _set_action("fire", held(FIRE) || held(FIRE_LEFT));
  _set_action("aim", _aim_toggle || _aim_hold);
  _set_action("jump", held(JUMP));
  _set_action("crouch", _crouch_latch || _crouch_hold);
  _set_action("reload", held(RELOAD));
}

void TouchControls::_set_action(std::string_view action, bool held) {
  if (!eng::InputMap::get().has_action(action)) return;
  eng::Input& input = eng::Input::get();
  // _held lists the actions pressed from here. One that is missing from it is never released, so a
  // key held by other means is left alone.
  auto it = std::find(_held.begin(), _held.end(), action);
  if (held) {
    // Pressed again when something else let it go meanwhile (the input-mode switch does).
    if (it != _held.end() && input.is_action_pressed(action)) return;
    // An action pressed again after something else released it is already listed and must not be
    // added twice.
    if (it == _held.end()) _held.emplace_back(action);
    input.action_press(action);
  } else if (it != _held.end()) {
    _held.erase(it);
    input.action_release(action);
  }
}

void TouchControls::_tap_card(int index) {
  // The flash starts on the tap itself, whatever pick then does with the slot.
  _flash_card = index;
  _card_flash = 1.0f;
  if (WeaponSlots* s = slots.get()) s->pick(index);
}

// ---- frame --------------------------------------------------------------------------------

void TouchControls::_process(double delta) {
  const bool live = is_live();
  // Acts only on the change from live to not live, so the shared touch state isn't cleared again
  // on each idle frame.
  if (_was_live && !live) release_all();
  _was_live = live;
  // Releasing the stick leaves the knob where it was; it glides back to the centre here.
  if (_stick_pointer == NO_POINTER)
    _knob = glm::mix(_knob, Vector2(0.0f), eng::smooth_weight(knob_return_speed, delta));
  _animate(delta);
  if (is_visible_in_tree()) queue_redraw();
}

void TouchControls::_animate(double delta) {
  const bool stick_held = _stick_pointer != NO_POINTER;
  _stick_press = approach(_stick_press, stick_held ? 1.0f : 0.0f, delta, 0.12);
  _run_glow = approach(_run_glow, stick_held && _running ? 1.0f : 0.0f, delta, 0.15);
  for (int i = 0; i < PAD_COUNT; ++i)
    _pad_press[i] =
        approach(_pad_press[i], _pad_pointer[i] != NO_POINTER ? 1.0f : 0.0f, delta, 0.08);
  _grenade_blend = approach(_grenade_blend, _grenade_selected() ? 1.0f : 0.0f, delta, 0.15);
  // Up is negative y, so this hint needs a run within about 45 degrees of straight ahead. Without
  // a player the stick alone decides.
  bool slide = stick_held && _running && _knob.y <= -0.7f;
  if (const Player* p = player.get()) slide = slide && !p->is_crouching() && !p->is_sliding();
  _slide_glow = approach(_slide_glow, slide ? 1.0f : 0.0f, delta, 0.12);
  _card_flash = approach(_card_flash, 0.0f, delta, 0.35);

  // The arrow always finishes its turn, so a reload never leaves it askew.
  const float spin_rate = static_cast<float>(eng::TAU * 1.2 * delta);
  const Weapon* held = _held_weapon();
  if (held != nullptr && held->is_reloading) {
    _reload_spin = std::fmod(_reload_spin + spin_rate, static_cast<float>(eng::TAU));
  } else if (_reload_spin > 0.0f) {
    _reload_spin += spin_rate;
    if (_reload_spin >= static_cast<float>(eng::TAU)) _reload_spin = 0.0f;
  }
  _elapsed += delta;
}

// Positions are computed from the current size at drawing time, so a redraw is enough. A preview
// depends on it because it has no _process to ask for one.
void TouchControls::size_changed() { queue_redraw(); }

// ---- drawing ------------------------------------------------------------------------------

namespace {

const Color BLACK(0.0f, 0.0f, 0.0f);
const Color WHITE(1.0f, 1.0f, 1.0f);
const Color WARM(1.0f, 0.86f, 0.62f);
const Color PALE(1.0f, 0.93f, 0.8f);

// Drawing nothing at zero radius or alpha lets callers pass faded values without checking them.
void disc(eng::Canvas& canvas, const Vector2& c, float r, const Color& color) {
  if (r > 0.0f && color.a > 0.0f) canvas.draw_circle(c, r, color, /*filled=*/true, -1.0f, true);
}

void ring(eng::Canvas& canvas, const Vector2& c, float r, float width, const Color& color) {
  if (r > 0.0f && color.a > 0.0f)
    canvas.draw_circle(c, r, color, /*filled=*/false, width, /*antialiased=*/true);
}

void line(eng::Canvas& canvas, const Vector2& a, const Vector2& b, const Color& color, float w) {
  canvas.draw_line(a, b, color, w, /*antialiased=*/true);
}

void triangle(eng::Canvas& canvas, const Vector2& a, const Vector2& b, const Vector2& c,
              const Color& color) {
  const Vector2 points[] = {a, b, c};
  canvas.draw_colored_polygon(points, color);
}

// One layer that looks exactly like `top` drawn over `bottom`: two stacked discs of one size
// become one, which halves what the batcher has to build for them.
Color over(const Color& top, const Color& bottom) {
  // White at alpha 0.5 over black at 0.5 gives a = 0.75 and under = 0.25, so the grey is 0.5 /
  // 0.75, about 0.67.
  const float a = top.a + bottom.a * (1.0f - top.a);
  // Two fully transparent colours would otherwise divide zero by zero.
  if (a <= 0.0f) return Color(0.0f, 0.0f, 0.0f, 0.0f);
  const float under = bottom.a * (1.0f - top.a);
  return Color((top.r * top.a + bottom.r * under) / a, (top.g * top.a + bottom.g * under) / a,
               (top.b * top.a + bottom.b * under) / a, a);
}

// A head for a line ending at `tip` going along `forward` (unit length).
void arrow_head(eng::Canvas& canvas, const Vector2& tip, const Vector2& forward, float length,
                float half_width, const Color& color) {
  // `side` is `forward` turned by a right angle. The head reaches past the line's end and starts
  // slightly behind it to cover the joint: a length of 10 spans from -2 to 10 around `tip`.
  const Vector2 side(-forward.y, forward.x);
  triangle(canvas, tip + forward * length, tip - forward * (0.2f * length) + side * half_width,
           tip - forward * (0.2f * length) - side * half_width, color);
}

}  // namespace

void TouchControls::_draw(eng::Canvas& canvas) {
  if (preview) {
    _draw_preview(canvas);
    return;
  }
  const float stick_alpha = faded(idle_opacity + (active_opacity - idle_opacity) * _stick_press);
  _draw_stick(canvas, get_stick_center(), get_stick_radius(), stick_alpha, _run_glow, _knob);

  const Weapon* held = _held_weapon();
  const Player* p = player.get();
  for (int i = 0; i < PAD_COUNT; ++i) {
    const float press = _pad_press[i];
    float lit = 0.0f;
    float dim = 1.0f;
    if (i == AIM) {
      lit = _aim_toggle || _aim_hold ? 1.0f : 0.0f;
    } else if (i == CROUCH) {
      const bool crouched = _crouch_latch || _crouch_hold || (p != nullptr && p->is_crouching());
      // The player's own state counts too, so the pad lights when the crouch came from elsewhere.
      // The slide hint alone reaches 0.7 at most.
      lit = std::max(crouched ? 1.0f : 0.0f, 0.7f * _slide_glow);
    } else if (i == RELOAD) {
      // A selected grenade fades the pad to 0.4 of its alpha; it can still be pressed.
      dim = 1.0f - 0.6f * _grenade_blend;
      // Reloading lights the pad steadily. An empty gun with ammunition in reserve makes it pulse
      // between 0 and 1, at 8 radians a second or roughly 1.3 times.
      if (held != nullptr && held->is_reloading)
        lit = 0.8f;
      else if (held != nullptr && held->is_gun() && held->ammo <= 0 && held->reserve > 0)
        lit = 0.5f + 0.5f * static_cast<float>(std::sin(8.0 * _elapsed));
    }
    // A press brings the pad to its full active opacity, a lit state only 0.6 of the way. Between
    // 0.5 idle and 1 active, a lit but untouched pad gets 0.8 before fading.
    const float alpha = faded(pad_idle_opacity + (pad_active_opacity - pad_idle_opacity) *
                                                     std::max(press, 0.6f * lit)) *
                        dim;
    const Vector2 c = get_pad_center(static_cast<Pad>(i));
    // A pressed pad is drawn up to 6 percent smaller, but find_pad keeps using the full radius.
    const float r = get_pad_radius(static_cast<Pad>(i)) * (1.0f - 0.06f * press);
    _draw_pad_base(canvas, i, c, r, alpha, std::max(press, lit));
    _draw_pad_icon(canvas, i, c, r, alpha, lit, _grenade_blend);
  }
  _draw_card_flash(canvas);
  _draw_button(canvas, /*view=*/false);
  _draw_button(canvas, /*view=*/true);
}

// Takes its place, size and state as arguments, so the preview can draw a resting stick with the
// same code.
void TouchControls::_draw_stick(eng::Canvas& canvas, const Vector2& c, float r, float alpha,
                                float glow, const Vector2& knob) const {
  const float k = r * knob_scale;
  disc(canvas, c, r + 3.0f, with_alpha(BLACK, 0.16f * alpha));
  // The base with the tint over it.
  disc(canvas, c, r,
       over(with_alpha(accent_dark, (0.16f + 0.12f * glow) * alpha),
            with_alpha(base_color, base_color.a * alpha)));
  // This inner ring shows how far to push before running starts.
  ring(canvas, c, r * run_threshold, 1.5f, with_alpha(accent, (0.14f + 0.16f * glow) * alpha));
  for (const Vector2& dir : {Vector2(0, -1), Vector2(1, 0), Vector2(0, 1), Vector2(-1, 0)}) {
    // Each arrow lights by the deflection toward it: a knob at (0.5, -0.5) lights right and up by
    // half, and the negative values of the other two are cut to 0.
    const float lit = std::clamp(glm::dot(knob, dir), 0.0f, 1.0f);
    const Vector2 side(-dir.y, dir.x);
    triangle(canvas, c + dir * (0.86f * r), c + dir * (0.74f * r) + side * (0.08f * r),
             c + dir * (0.74f * r) - side * (0.08f * r),
             with_alpha(accent, (0.3f + 0.55f * lit) * alpha));
  }
  if (glow > 0.0f) ring(canvas, c, r + 5.0f, 7.0f, with_alpha(accent, 0.32f * glow * alpha));
  ring(canvas, c, r, 2.5f + 1.5f * glow, with_alpha(accent, (0.55f + 0.45f * glow) * alpha));

  // The knob may stick out over the rim by 0.65 of its radius. With r = 100 and k = 40 its centre
  // travels 86 and its edge reaches 126.
  const Vector2 kc = c + knob * (r - 0.35f * k);
  disc(canvas, kc + Vector2(0.0f, 2.0f), k + 2.0f, with_alpha(BLACK, 0.25f * alpha));
  disc(canvas, kc, k, with_alpha(accent_dark.lerp(accent, 0.2f + 0.35f * glow), 0.82f * alpha));
  disc(canvas, kc - Vector2(0.0f, 0.22f * k), 0.66f * k, with_alpha(WARM, 0.1f * alpha));
  ring(canvas, kc, k, 2.0f, with_alpha(accent.lerp(PALE, 0.35f * glow), 0.95f * alpha));

  if (glow > 0.0f && _caps_font) {
    // Placed 9 units beyond the knob's highest reach, so a full push upward doesn't cover it. The
    // text box is 120 wide, hence the 60 to the left.
    const Vector2 at(c.x - 60.0f, c.y - (r - 0.35f * k + k + 9.0f));
    canvas.draw_string_outline(_caps_font, at, "БЕГ", eng::HAlign::CENTER, 120.0f, 15, 6,
                               with_alpha(BLACK, 0.7f * glow));
    canvas.draw_string(_caps_font, at, "БЕГ", eng::HAlign::CENTER, 120.0f, 15,
                       with_alpha(accent, glow));
  }
}

void TouchControls::_draw_pad_base(eng::Canvas& canvas, int pad, const Vector2& c, float r,
                                   float alpha, float glow) const {
  disc(canvas, c, r + 3.0f, with_alpha(BLACK, 0.16f * alpha));
  disc(canvas, c, r,
       over(with_alpha(accent_dark, (0.18f + 0.4f * glow) * alpha),
            with_alpha(base_color, base_color.a * alpha)));
  if (pad == FIRE || pad == FIRE_LEFT)
    ring(canvas, c, 0.8f * r, 1.5f, with_alpha(accent, (0.22f + 0.3f * glow) * alpha));
  if (glow > 0.0f) ring(canvas, c, r + 4.0f, 6.0f, with_alpha(accent, 0.3f * glow * alpha));
  ring(canvas, c, r, 2.0f + 1.5f * glow, with_alpha(accent, (0.6f + 0.4f * glow) * alpha));
}

void TouchControls::_draw_pad_icon(eng::Canvas& canvas, int pad, const Vector2& c, float r,
                                   float alpha, float lit, float grenade) const {
  // The icon shapes are written in units of half the pad's radius, so they scale with the pad and
  // stay well inside its rim.
  const float u = 0.5f * r;
  const float thin = std::max(2.0f, 0.14f * u);
  const float thick = std::max(3.0f, 0.22f * u);
  const Color tone = WHITE.lerp(WARM, std::clamp(lit, 0.0f, 1.0f));
  const float a = 0.94f * alpha;
  auto at = [&c, u](float x, float y) { return c + Vector2(x * u, y * u); };

  if (pad == FIRE || pad == FIRE_LEFT) {
    // The cartridge and the throw icon cross-fade: at a blend of 0.25 they are drawn with 75 and
    // 25 percent of the alpha.
    const Color color = with_alpha(tone, a * (1.0f - grenade));
    if (color.a > 0.0f) {
      // A cartridge standing up: the pointed bullet, the case and its rim.
      const Vector2 bullet[] = {at(-0.22f, -0.22f), at(-0.21f, -0.5f), at(-0.14f, -0.76f),
                                at(0.0f, -0.96f),   at(0.14f, -0.76f), at(0.21f, -0.5f),
                                at(0.22f, -0.22f)};
      canvas.draw_colored_polygon(bullet, color);
      canvas.draw_rect(eng::Rect2(at(-0.27f, -0.14f), Vector2(0.54f * u, 0.84f * u)), color);
      canvas.draw_rect(eng::Rect2(at(-0.34f, 0.76f), Vector2(0.68f * u, 0.16f * u)), color);
    }
    if (grenade > 0.0f) {
      _draw_throw(canvas, c, r, u, with_alpha(tone, a * grenade), /*long_throw=*/true);
      _draw_caption(canvas, c, r, "ДАЛЬНИЙ", a * grenade);
    }
  } else if (pad == AIM) {
    const float scope = a * (1.0f - grenade);
    if (scope > 0.0f) {
      const Color color = with_alpha(tone, scope);
      if (lit > 0.0f) disc(canvas, c, 0.64f * u, with_alpha(accent, 0.3f * lit * scope));
      ring(canvas, c, 0.64f * u, thin, color);
      for (const Vector2& dir : {Vector2(0, -1), Vector2(1, 0), Vector2(0, 1), Vector2(-1, 0)})
        line(canvas, c + dir * (0.26f * u), c + dir * (0.92f * u), color, thin);
      disc(canvas, c, std::max(1.5f, 0.08f * u), color);
    }
    if (grenade > 0.0f) {
      _draw_throw(canvas, c, r, u, with_alpha(tone, a * grenade), /*long_throw=*/false);
      _draw_caption(canvas, c, r, "БЛИЖНИЙ", a * grenade);
    }
  } else if (pad == JUMP) {
    const Color color = with_alpha(tone, a);
    triangle(canvas, at(0.0f, -0.82f), at(0.5f, -0.2f), at(-0.5f, -0.2f), color);
    canvas.draw_rect(eng::Rect2(at(-0.14f, -0.22f), Vector2(0.28f * u, 0.52f * u)), color);
    line(canvas, at(-0.62f, 0.62f), at(0.62f, 0.62f), color, thin);
  } else if (pad == CROUCH) {
    const Color color = with_alpha(tone, a);
    // Facing right: head, a bent back down to the hip, the thigh forward, the shin down.
    const Vector2 shoulder = at(0.04f, -0.36f), hip = at(-0.3f, 0.06f), knee = at(0.24f, 0.1f),
                  foot = at(0.14f, 0.54f);
    disc(canvas, at(0.2f, -0.64f), 0.17f * u, color);
    const Vector2 back[] = {shoulder, at(-0.2f, -0.2f), hip};
    canvas.draw_polyline(back, color, thick, /*antialiased=*/true);
    line(canvas, hip, knee, color, thick);
    line(canvas, knee, foot, color, thick);
    line(canvas, shoulder, at(0.46f, -0.14f), color, thin);
    disc(canvas, hip, 0.5f * thick + 0.5f, color);
    disc(canvas, knee, 0.5f * thick + 0.5f, color);
    line(canvas, at(-0.62f, 0.64f), at(0.62f, 0.64f), color, thin);
    if (_slide_glow > 0.0f) {
      const Color streak = with_alpha(accent.lerp(WHITE, 0.35f), a * _slide_glow);
      for (float y : {-0.3f, 0.0f, 0.3f})
        line(canvas, at(-0.98f, y), at(-0.56f - 0.1f * std::abs(y), y), streak, thin);
    }
  } else if (pad == RELOAD) {
    const Color color = with_alpha(tone, a);
    const float radius = 0.62f * u;
    const float start = static_cast<float>(-0.35 * eng::PI) + _reload_spin;
    // The arc covers 1.55 pi, or 279 degrees, which leaves a gap of 81 degrees for the arrow head.
    // The head points along the circle's tangent at the end, (-sin, cos).
    const float end = start + static_cast<float>(1.55 * eng::PI);
    canvas.draw_arc(c, radius, start, end, 28, color, thick, /*antialiased=*/true);
    const Vector2 tip = c + radius * Vector2(std::cos(end), std::sin(end));
    arrow_head(canvas, tip, Vector2(-std::sin(end), std::cos(end)), 0.34f * u, 0.3f * u, color);
  }
}

void TouchControls::_draw_throw(eng::Canvas& canvas, const Vector2& c, float r, float u,
                                const Color& color, bool long_throw) const {
  const float v = 1.12f * u;
  const Vector2 o = c - Vector2(0.0f, 0.15f * r);
  auto at = [&o, v](float x, float y) { return o + Vector2(x * v, y * v); };
  // The grenade: body, lever and pull ring.
  const Vector2 g = at(-0.56f, 0.46f);
  disc(canvas, g, 0.2f * v, color);
  line(canvas, g + Vector2(0.02f, -0.2f) * v, g + Vector2(0.22f, -0.04f) * v, color,
       std::max(2.0f, 0.08f * v));
  ring(canvas, g + Vector2(-0.14f, -0.27f) * v, 0.08f * v, std::max(1.5f, 0.04f * v), color);
  // The flight: every other piece of the curve from above the grenade through its peak.
  const Vector2 start = g - Vector2(0.0f, 0.32f * v);
  const Vector2 peak = long_throw ? at(0.1f, -1.7f) : at(0.0f, -0.62f);
  const Vector2 end = long_throw ? at(0.86f, 0.3f) : at(0.6f, 0.52f);
  const int pieces = long_throw ? 14 : 8;
  // Picks the control point so that the quadratic curve passes through `peak` at t = 0.5, where it
  // equals a quarter of start, half of control and a quarter of end. With start and end at 0 and a
  // peak of 1, control is 2 and the middle is 1.
  const Vector2 control = 2.0f * peak - 0.5f * (start + end);
  auto curve = [&](float t) {
    const float s = 1.0f - t;
    return s * s * start + 2.0f * s * t * control + t * t * end;
  };
  const float width = std::max(2.0f, 0.09f * v);
  // Skipping every other piece makes the dashes: 7 of 14 for the long throw, 4 of 8 for the short
  // one.
  for (int i = 0; i < pieces; i += 2)
    line(canvas, curve(static_cast<float>(i) / pieces), curve(static_cast<float>(i + 1) / pieces),
         color, width);
  // A quadratic curve arrives at its end along the line from the control point, so the head
  // continues the flight.
  const Vector2 heading = end - control;
  const float length = glm::length(heading);
  if (length > 0.0f) arrow_head(canvas, end, heading / length, 0.26f * v, 0.18f * v, color);
}

void TouchControls::_draw_caption(eng::Canvas& canvas, const Vector2& c, float r,
                                  std::string_view text, float alpha) const {
  if (!_caps_font || alpha <= 0.0f) return;
  // The text follows the pad's size within readable limits: a radius of 50 gives 11, and one of 80
  // would give 18 but is held at 13.
  const int size = std::clamp(static_cast<int>(std::lround(0.22f * r)), 9, 13);
  const Vector2 at(c.x - r, c.y + 0.62f * r);
  canvas.draw_string_outline(_caps_font, at, text, eng::HAlign::CENTER, 2.0f * r, size, 4,
                             with_alpha(BLACK, 0.6f * alpha));
  canvas.draw_string(_caps_font, at, text, eng::HAlign::CENTER, 2.0f * r, size,
                     with_alpha(accent.lerp(WHITE, 0.45f), alpha));
}

void TouchControls::_draw_card_flash(eng::Canvas& canvas) const {
  // The index is checked again because setup can replace the list while a flash is still fading.
  if (_card_flash <= 0.0f || _flash_card < 0 || _flash_card >= static_cast<int>(slot_cards.size()))
    return;
  const eng::Control* card = slot_cards[_flash_card].get();
  if (card == nullptr || !card->is_visible_in_tree()) return;
  const float e = eng::ease_out(_card_flash, 0.6f);
  eng::StyleBoxFlat box = *_flash_style;
  box.bg_color = with_alpha(accent, 0.3f * e);
  box.border_color = with_alpha(PALE, 0.85f * e);
  const eng::Rect2 global = card->get_global_rect();
  const Vector2 a = to_local(global.position);
  const Vector2 b = to_local(global.get_end());
  canvas.draw_style_box(box, eng::Rect2(glm::min(a, b), glm::abs(b - a)));
}

void TouchControls::_draw_button(eng::Canvas& canvas, bool view) const {
  const float k = _button_scale;
  const float r = get_button_radius();
  const Vector2 c = view ? get_view_center() : get_pause_center();
  const bool down = view ? _view_down : _pause_down;
  disc(canvas, c, r + 2.0f * k, with_alpha(BLACK, faded(0.18f)));
  disc(canvas, c, r,
       down ? with_alpha(accent_dark, faded(0.85f)) : with_alpha(base_color, faded(0.62f)));
  ring(canvas, c, r, 2.0f, with_alpha(accent, faded(0.85f)));
  const Color white = with_alpha(WHITE, faded(0.92f));
  if (!view) {
    // Bars 4k wide centred 4.5k to each side leave a gap of 5k between them.
    const Vector2 bar(4.0f * k, 0.66f * r);
    for (float side : {-1.0f, 1.0f})
      canvas.draw_rect(eng::Rect2(c + Vector2(side * 4.5f * k, 0.0f) - 0.5f * bar, bar), white);
    return;
  }
  // A camera: its body, the viewfinder bump on top and the lens.
  const Vector2 body(r, 0.64f * r);
  // Lowered a little to make room for the bump: the body spans -0.24r to 0.4r and the bump reaches
  // up to -0.44r, so the whole icon looks centred.
  const Vector2 middle = c + Vector2(0.0f, 0.08f * r);
  const eng::Rect2 body_rect(middle - 0.5f * body, body);
  canvas.draw_rect(body_rect, white);
  canvas.draw_rect(eng::Rect2(body_rect.position + Vector2(0.18f * body.x, -0.2f * r),
                              Vector2(0.34f * body.x, 0.2f * r)),
                   white);
  const float lens = 0.36f * body.y;
  disc(canvas, middle, lens,
       with_alpha(down ? accent_dark : Color(0.08f, 0.09f, 0.11f), faded(0.95f)));
  disc(canvas, middle, 0.45f * lens, white);
}

void TouchControls::_draw_preview(eng::Canvas& canvas) const {
  const Vector2 size = get_size();
  float row = 2.0f * stick_radius;
  for (Pad pad : PREVIEW_PADS) row += 2.0f * _pad_base_radius(pad_index(pad));
  // One gap for each pad, since the stick stands before the first of them.
  const float gaps = PREVIEW_GAP * static_cast<float>(PREVIEW_PADS.size());
  const float largest = PlayerProfile::TOUCH_BUTTON_SCALE_MAX;
  // Fitted for the largest button scale and not the current one, so the row doesn't overflow up to
  // that maximum and a changed scale shows as a changed size. A width of 600 with gaps of 60,
  // margins of 20, a row of 1000 and a maximum of 1.5 gives 500 / 1500, about 0.33. The height
  // sets the other limit.
  const float zoom = std::min((size.x - gaps - 2.0f * PREVIEW_MARGIN) / (row * largest),
                              (size.y - 2.0f * PREVIEW_MARGIN) / (2.0f * stick_radius * largest));
  // Written as a negation so that NaN is turned away together with zero and negative values, which
  // arise when the control is smaller than its gaps and margins.
  if (!(zoom > 0.0f)) return;
  const float s = zoom * _button_scale;
  // Centres the row; the gaps are not scaled, so they are subtracted separately.
  float x = (size.x - row * s - gaps) / 2.0f;
  const float y = size.y / 2.0f;
  const float stick_r = stick_radius * s;
  _draw_stick(canvas, Vector2(x + stick_r, y), stick_r, faded(idle_opacity), 0.0f, Vector2(0.0f));
  x += 2.0f * stick_r + PREVIEW_GAP;
  for (Pad pad : PREVIEW_PADS) {
    const int i = pad_index(pad);
    const float r = _pad_base_radius(i) * s;
    const Vector2 c(x + r, y);
    const float alpha = faded(pad_idle_opacity);
    _draw_pad_base(canvas, i, c, r, alpha, 0.0f);
    _draw_pad_icon(canvas, i, c, r, alpha, 0.0f, 0.0f);
    x += 2.0f * r + PREVIEW_GAP;
  }
}
