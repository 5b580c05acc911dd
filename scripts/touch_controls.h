#pragma once
// TouchControls: the on-screen controls of a battle on a touch screen, one full-screen control
// of the HUD ("TouchControls") that draws everything itself: a movement stick at the lower
// left, a look area over the right part of the screen, round action pads that hold the game's
// input actions ("fire", "aim", "jump", "crouch", "reload"), taps on the HUD's weapon slot
// cards, and pause and view buttons at the top. Touches become exactly what keys and the mouse
// produce: GameInput's touch_move and look accumulator, and presses of named actions, so the
// player, its weapons and slots know nothing of touch. It is also where every touch and mouse
// click is reported to GameInput's automatic switch, in the lobby and the menus too.
//
//   auto* touch = hud->add_child(std::make_unique<TouchControls>());   // full rect
//   touch->setup(slots, player, hud->get_slot_panels());               // the HUD does it
//   touch->pause_requested.connect(game, &Game::pause);
//   touch->set_appearance(profile.touch_button_scale, 1.0f - profile.touch_button_transparency);
//
// Raw events reach it first (it reads _input, in every pause state) and it never blocks the
// mouse for other controls. It acts only while live: the touch interface on, a battle taking
// input, the tree not paused, the player alive and its canvas layer shown; losing liveness,
// a switch of the input mode, the window losing focus or the app going to the background
// release every action it holds and zero the movement. With the touch interface on at a
// desktop, the left mouse button is one more finger. An action the input map lacks is skipped;
// it never releases an action it did not press itself.
//
// Preview mode (`preview` set before it enters the tree): one still row of the stick and three
// pads at the chosen size and opacity for the settings window; no input, no per-frame work.
//
// Lengths are in canvas units of the control at button scale 1. Every collaborator is
// optional: without slots the aim pad only toggles and there are no card taps, grenade
// pictures, reload spin or pulse. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "engine/ui/style_box.h"

class ModeHud;
class Player;
class Weapon;
class WeaponSlots;

class TouchControls : public eng::Control {
 public:
  // What a pointer does; decided when it goes down and kept until it lifts.
  enum class Role { NONE, STICK, LOOK, PAUSE, VIEW, PAD, SLOT, SCORE };
  // The action pads, in the order of hit testing, drawing and the per-pad arrays.
  enum class Pad : int { FIRE, FIRE_LEFT, AIM, JUMP, CROUCH, RELOAD };
  static constexpr int PAD_COUNT = 6;

  static constexpr int MOUSE_POINTER = -100;  // the left mouse button's pointer id
  static constexpr int NO_POINTER = -1000;    // a free stick, look area or pad
  // The cluster at the lower right, which scales about its corner.
  static constexpr std::array<Pad, 5> RIGHT_PADS{Pad::FIRE, Pad::AIM, Pad::JUMP, Pad::CROUCH,
                                                 Pad::RELOAD};
  static constexpr std::array<Pad, 3> PREVIEW_PADS{Pad::FIRE, Pad::JUMP, Pad::AIM};
  static constexpr float PREVIEW_GAP = 14.0f;
  static constexpr float PREVIEW_MARGIN = 8.0f;
  // The one slide after a latching tap that still drops the latch.
  static constexpr std::int64_t SLIDE_AFTER_LATCH_MS = 250;

  // ---- Джойстик
  eng::Vector2 stick_offset{161.0f, 236.0f};  // centre from the left and the bottom edge
  float stick_radius = 84.0f;                 // 40..160
  float knob_scale = 0.42f;                   // knob radius per ring radius, 0.2..0.7
  float stick_grab_scale = 1.6f;              // ring radii around the centre that take a press
  float dead_zone = 0.12f;                    // deflection without movement, 0..0.5
  float run_threshold = 0.9f;                 // deflection from which the stick runs
  float run_hysteresis = 0.06f;               // running holds down to the threshold minus this
  float walk_min_fraction = 0.25f;            // walking speed just outside the dead zone
  float walk_fraction = 0.55f;                // walking speed just below the run threshold
  float knob_return_speed = 18.0f;            // per second, for a released knob
  // ---- Обзор
  float look_zone_start = 0.5f;  // share of the width where the look area begins
  float look_max_step = 0.2f;    // largest look step per event, in control heights

  // ---- Боевые кнопки: centres from the right and the bottom edge at scale 1
  eng::Vector2 fire_offset{200.0f, 320.0f};
  float fire_radius = 66.0f;  // 30..120
  bool fire_drag_look = true;
  eng::Vector2 left_fire_center{116.0f, 272.0f};  // from the top-left corner, never scaled
  float left_fire_radius = 40.0f;                 // 20..90
  bool left_fire_drag_look = false;
  eng::Vector2 aim_offset{330.0f, 402.0f};
  float aim_radius = 42.0f;
  eng::Vector2 jump_offset{82.0f, 250.0f};
  float jump_radius = 46.0f;
  eng::Vector2 crouch_offset{82.0f, 375.0f};
  float crouch_radius = 42.0f;
  eng::Vector2 reload_offset{165.0f, 458.0f};
  float reload_radius = 36.0f;
  float pad_grab_scale = 1.15f;   // pad radii around a centre that can take a press
  double crouch_tap_time = 0.28;  // seconds: the longest crouch press that latches
  float pad_idle_opacity = 0.7f;  // also what the opacity setting refers to
  float pad_active_opacity = 1.0f;
  // ---- Слоты оружия
  float card_grab_margin = 6.0f;  // added to every side of a slot card for taps
  // ---- Кнопка паузы: from the top-left corner at scale 1
  eng::Vector2 pause_center{238.0f, 52.0f};
  float pause_radius = 22.0f;  // also the view button's
  eng::Vector2 view_center{300.0f, 52.0f};
  // ---- Стиль
  eng::Color accent{1.0f, 0.62f, 0.18f};
  eng::Color accent_dark{0.6f, 0.26f, 0.04f};
  eng::Color base_color{0.03f, 0.035f, 0.05f, 0.42f};
  float idle_opacity = 0.6f;  // the stick untouched
  float active_opacity = 0.95f;
  // ---- Превью
  bool preview = false;

  // ---- collaborators (setup) and the network score plate (the HUD sets it)
  eng::Weak<WeaponSlots> slots;
  eng::Weak<Player> player;
  std::vector<eng::Weak<eng::Control>> slot_cards;
  eng::Weak<ModeHud> score_plate;

  eng::Signal<> pause_requested;        // the pause button was released on itself
  eng::Signal<> view_toggle_requested;  // the view button was released on itself
  eng::Signal<> scoreboard_requested;   // a press on the score plate was released on it

  explicit TouchControls(std::string name = "TouchControls");
  ~TouchControls() override;

  // Once, by the HUD: the slot cards are the slots' cards in slot order.
  void setup(WeaponSlots* weapon_slots, Player* player_node,
             const std::vector<eng::Control*>& cards);
  // Scale clamped to 0.1..3, opacity to 0..1 (the pads' idle opacity at that setting).
  void set_appearance(float scale, float opacity);
  float get_button_scale() const { return _button_scale; }
  float get_button_opacity() const { return _button_opacity; }

  bool is_running() const { return _stick_pointer != NO_POINTER && _running; }
  // Acting now (see the header); the frame compares it with the last frame's.
  bool is_live() const;
  // Lets go of every pointer, pad, latch and action, and zeroes the movement and look.
  void release_all();

  // ---- geometry, in the control's coordinates
  eng::Vector2 get_stick_center() const;
  float get_stick_radius() const { return stick_radius * _button_scale; }
  eng::Vector2 get_pad_center(Pad pad) const;
  float get_pad_radius(Pad pad) const;
  eng::Vector2 get_pause_center() const;
  eng::Vector2 get_view_center() const;
  float get_button_radius() const { return pause_radius * _button_scale; }
  // The free pad that a press at `point` would take, or -1.
  int find_pad(const eng::Vector2& point) const;

  // ---- state, for the HUD's pictures and the tests
  struct Pointer {
    Role role = Role::NONE;
    eng::Vector2 pos{0.0f};
    int pad = -1;
    bool look = false;
  };
  const std::map<int, Pointer>& get_pointers() const { return _pointers; }
  eng::Vector2 get_knob() const { return _knob; }
  int get_pad_pointer(Pad pad) const { return _pad_pointer[static_cast<int>(pad)]; }
  bool is_aim_toggled() const { return _aim_toggle; }
  bool is_crouch_latched() const { return _crouch_latch; }
  bool is_crouch_held() const { return _crouch_hold; }
  bool is_pause_down() const { return _pause_down; }
  bool is_view_down() const { return _view_down; }
  // The actions the controls hold pressed now.
  const std::vector<std::string>& get_held_actions() const { return _held; }
  float get_grenade_blend() const { return _grenade_blend; }
  float get_run_glow() const { return _run_glow; }
  float get_slide_glow() const { return _slide_glow; }
  float get_card_flash() const { return _card_flash; }
  int get_flashed_card() const { return _flash_card; }
  float get_reload_spin() const { return _reload_spin; }
  // The opacity factor of the appearance setting applied to a nominal alpha.
  float faded(float alpha) const;

 protected:
  void _ready() override;
  void _exit_tree() override;
  void _process(double delta) override;
  void _input(const eng::InputEvent& event) override;
  void _draw(eng::Canvas& canvas) override;
  void size_changed() override;

 private:
  // ---- pointers
  void _press(int id, const eng::Vector2& point);
  void _move(int id, const eng::Vector2& point);
  void _release(int id, const eng::Vector2& point, bool cancelled);
  int _find_card(const eng::Vector2& point) const;
  void _tap_card(int index);
  bool _on_pause(const eng::Vector2& point) const;
  bool _on_view(const eng::Vector2& point) const;
  bool _on_score_plate(const eng::Vector2& point) const;
  // A window position taken into the control's coordinates.
  eng::Vector2 _local(const eng::Vector2& window_point) const;

  // ---- stick and look
  void _set_stick(const eng::Vector2& point);
  void _look_step(Pointer& record, const eng::Vector2& point);

  // ---- pads and actions
  void _press_pad(int pad, int id, Pointer& record);
  void _release_pad(int pad, bool cancelled);
  void _reset_aim();
  void _on_slide_started();
  void _sync_actions();
  void _set_action(std::string_view action, bool held);
  bool _grenade_selected() const;
  Weapon* _held_weapon() const;
  eng::Vector2 _right_anchor() const;
  eng::Vector2 _pad_offset(int pad) const;
  float _pad_base_radius(int pad) const;

  // ---- drawing
  void _animate(double delta);
  void _draw_stick(eng::Canvas& canvas, const eng::Vector2& c, float r, float alpha, float glow,
                   const eng::Vector2& knob) const;
  void _draw_pad_base(eng::Canvas& canvas, int pad, const eng::Vector2& c, float r, float alpha,
                      float glow) const;
  void _draw_pad_icon(eng::Canvas& canvas, int pad, const eng::Vector2& c, float r, float alpha,
                      float lit, float grenade) const;
  void _draw_throw(eng::Canvas& canvas, const eng::Vector2& c, float r, float u,
                   const eng::Color& color, bool long_throw) const;
  void _draw_caption(eng::Canvas& canvas, const eng::Vector2& c, float r, std::string_view text,
                     float alpha) const;
  void _draw_card_flash(eng::Canvas& canvas) const;
  void _draw_button(eng::Canvas& canvas, bool view) const;
  void _draw_preview(eng::Canvas& canvas) const;

  float _button_scale = 1.0f;
  float _button_opacity = 0.7f;

  std::map<int, Pointer> _pointers;
  int _stick_pointer = NO_POINTER;
  int _look_pointer = NO_POINTER;
  eng::Vector2 _knob{0.0f};
  bool _running = false;

  std::array<int, PAD_COUNT> _pad_pointer;
  bool _aim_toggle = false;
  bool _aim_hold = false;
  bool _crouch_latch = false;
  bool _crouch_hold = false;
  std::int64_t _crouch_hold_ms = 0;
  std::int64_t _latch_ms = -100000;
  bool _slid = false;
  std::vector<std::string> _held;  // actions the controls pressed

  bool _pause_down = false;
  bool _view_down = false;
  bool _was_live = false;

  // animation
  float _stick_press = 0.0f;
  float _run_glow = 0.0f;
  std::array<float, PAD_COUNT> _pad_press{};
  float _grenade_blend = 0.0f;
  float _slide_glow = 0.0f;
  float _card_flash = 0.0f;
  int _flash_card = -1;
  float _reload_spin = 0.0f;
  double _elapsed = 0.0;
  eng::FontRef _caps_font;
  std::shared_ptr<eng::StyleBoxFlat> _flash_style;
};
