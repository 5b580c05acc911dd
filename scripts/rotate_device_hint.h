#pragma once
// RotateDeviceHint: covers the whole screen, over every other layer (100), while a phone or
// tablet (or any touch setup) is held upright: the visible area taller than wide. A dimmed
// backdrop and a centred card with a phone turning to landscape, the kicker and a sentence
// asking to turn the device. While shown it swallows every input event but releases, so
// nothing behind it can be pressed and keys held when it came up still let go. It builds its
// interface itself and works while the tree is paused.
//
//   auto* hint = main->add_child(std::make_unique<RotateDeviceHint>());   // late in the tree
//   hint->shown_changed.connect(game, [game](bool shown) { if (shown) game->pause(); });
//   if (hint->is_shown()) game->pause();   // after deploying: the first change came earlier
//
// It takes the first stage of input delivery, so it should come after the other handlers in
// tree order; whatever the order, every event it swallows is first reported to GameInput's
// automatic switch, so a mouse click still hands the interface back to the mouse. Main thread
// only.

#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace eng {
class Tween;
}

// The drawn phone of the hint: upright, turning to landscape, glowing with a play sign and
// turning back, with two arrows sweeping round it. Ignores the mouse; redraws when its phase
// is set.
class PhoneIcon : public eng::Control {
 public:
  static inline const eng::Vector2 PHONE{62.0f, 108.0f};  // the phone's size
  static constexpr float ARC_RADIUS = 84.0f;              // the arrows' radius

  eng::Color accent{1.0f, 0.62f, 0.18f};

  explicit PhoneIcon(std::string name = "Phone");

  // 0..1, the place in the animation's cycle.
  void set_phase(float phase);
  float get_phase() const { return _phase; }

  // The pose at a phase: how far the phone has turned (0 upright, 1 landscape), its glow and
  // the arrows' strength, each 0..1.
  struct Pose {
    float turn = 0.0f;
    float glow = 0.0f;
    float arrows = 0.0f;
  };
  static Pose pose_at(float phase);
  // How far the arrows have grown at a phase, 0.15..1.
  static float sweep_at(float phase);

 protected:
  void _draw(eng::Canvas& canvas) override;

 private:
  void _draw_arrow(eng::Canvas& canvas, const eng::Vector2& c, float from_deg, float to_deg,
                   const eng::Color& color) const;

  float _phase = 0.0f;
  eng::StyleBoxFlat _body;
  eng::StyleBoxFlat _screen;
  eng::StyleBoxFlat _ghost;
};

class RotateDeviceHint : public eng::CanvasLayer {
 public:
  static constexpr std::string_view TEXT = "Поверните устройство горизонтально для комфортной игры";
  static constexpr std::string_view KICKER = "Альбомная ориентация";
  static inline const eng::Vector2 DESIGN_SIZE{520.0f, 340.0f};  // the card unscaled
  static constexpr int LAYER = 100;

  bool show_on_desktop = false;  // also consider desktops without touch
  double fade_time = 0.25;       // 0..1 s
  eng::Color accent_color{1.0f, 0.62f, 0.18f};
  double animation_period = 2.8;  // 1..8 s, one cycle of the phone
  eng::Vector2 max_screen_share{0.86f, 0.62f};

  // Wanted (true) or no longer wanted (false), once per change, as the fade starts.
  eng::Signal<bool> shown_changed;

  explicit RotateDeviceHint(std::string name = "RotateDeviceHint");
  ~RotateDeviceHint() override;

  bool is_shown() const { return _shown; }
  // Whether the hint is due for a visible area of this size.
  bool wants(const eng::Vector2& visible_size) const;

  // ---- what tests and pictures read
  float get_amount() const { return _amount; }
  // The card's scale before the pop of the fade (at least 0.1).
  float get_fit() const;
  eng::Control* get_card() const { return _card.get(); }
  PhoneIcon* get_phone() const { return _phone.get(); }
  double get_animation_time() const { return _time; }

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _input(const eng::InputEvent& event) override;

 private:
  enum class Animate { NO, YES };
  void _build();
  void _check(Animate animate);
  void _set_amount(float amount);
  void _layout();
  eng::Vector2 _visible_size() const;

  bool _shown = false;
  float _amount = 0.0f;
  double _time = 0.0;
  eng::Ref<eng::Tween> _fade;
  eng::Weak<eng::Control> _root;
  eng::Weak<eng::Control> _card;
  eng::Weak<PhoneIcon> _phone;
};
