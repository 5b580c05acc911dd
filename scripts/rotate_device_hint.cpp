/*
 * Compares the visible area with the wish for landscape in every processed frame and covers the
 * screen while it is taller than wide. A change flips _shown at once and then moves _amount to 0
 * or 1, usually through a tween; _amount alone decides visibility, opacity and the card's placing.
 * The phone is drawn purely from a phase that _process derives from the running time, so the icon
 * keeps no animation state but that number. Input is swallowed according to _shown, not
 * visibility, so the two differ while the hint fades out.
 */
#include "scripts/rotate_device_hint.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/input_event.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/core/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/gradient_texture.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "scripts/game_input.h"
#include "scripts/menu_theme.h"

namespace {

using eng::Color;
using eng::Vector2;

const Color WHITE(1.0f, 1.0f, 1.0f);

Color with_alpha(const Color& c, float a) { return Color(c.r, c.g, c.b, a); }

float radians(float degrees) { return static_cast<float>(eng::deg_to_rad(degrees)); }

// Releases pass the hint: a key, button or finger held when it came up still lets go.
bool is_release(const eng::InputEvent& event) {
  // Events without a press state, such as pointer motion, fall to the default and count as no
  // release, so the hint swallows them too.
  switch (event.kind()) {
    case eng::InputEvent::Kind::Key:
    case eng::InputEvent::Kind::MouseButton:
    case eng::InputEvent::Kind::ScreenTouch:
    case eng::InputEvent::Kind::Action:
      return !event.is_pressed();
    default:
      return false;
  }
}

// Built on the first call and then shared by every hint, since the local static is initialised
// once.
const std::shared_ptr<eng::Texture2D>& dim_texture() {
  static const std::shared_ptr<eng::Texture2D> texture = [] {
    const eng::GradientStop stops[] = {{0.0f, Color(0.035f, 0.04f, 0.055f, 0.8f)},
                                       {1.0f, Color(0.008f, 0.01f, 0.016f, 0.95f)}};
    return std::shared_ptr<eng::Texture2D>(eng::make_radial_gradient_texture(
        {128, 128}, stops, Vector2(0.5f, 0.5f), Vector2(1.1f, 1.0f)));
  }();
  return texture;
}

}  // namespace

// ---- PhoneIcon ----------------------------------------------------------------------------

PhoneIcon::PhoneIcon(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
  _body.set_corner_radius_all(12.0f);
  _body.set_border_width_all(4.0f);
  _body.anti_aliasing_size = 1.2f;
  _screen.set_corner_radius_all(5.0f);
  _ghost.set_corner_radius_all(12.0f);
  _ghost.set_border_width_all(2.0f);
  _ghost.draw_center = false;
  _ghost.border_color = Color(1.0f, 1.0f, 1.0f, 0.13f);
}

// _draw reads _phase, so a new value shows only after a redraw has been requested.
void PhoneIcon::set_phase(float phase) {
  _phase = phase;
  queue_redraw();
}

// The cycle has four stretches: upright to 0.18, turning to 0.52, held in landscape to 0.86, then
// turning back. The ends of neighbouring stretches must agree, and phase 1 must match phase 0, or
// the phone jumps.
PhoneIcon::Pose PhoneIcon::pose_at(float phase) {
  Pose pose;
  if (phase < 0.18f) {
    pose.turn = 0.0f;
  } else if (phase < 0.52f) {
    pose.turn = eng::ease((phase - 0.18f) / 0.34f, -2.4f);
  } else if (phase < 0.86f) {
    pose.turn = 1.0f;
    // Half a sine wave over the held stretch: 0 at 0.52, 1 at 0.69 and back to 0 at 0.86, so the
    // glow meets the glowless stretches without a step.
    pose.glow = std::sin(static_cast<float>(eng::PI) * (phase - 0.52f) / 0.34f);
  } else {
    pose.turn = 1.0f - eng::ease((phase - 0.86f) / 0.14f, -2.0f);
  }
  // Full until 0.5, half at 0.56, gone from 0.62 to 0.9 and full again at 1, so the arrows are
  // back in time for the next cycle.
  pose.arrows = std::clamp(
      1.0f - eng::smoothstep(0.5f, 0.62f, phase) + eng::smoothstep(0.9f, 1.0f, phase), 0.0f, 1.0f);
  return pose;
}

// Growth ends at phase 0.3, well before the arrows start to fade at 0.5. The 0.15 keeps a stub of
// arc, about 10 of the 66 degrees, for the head to sit on.
float PhoneIcon::sweep_at(float phase) {
  return 0.15f + 0.85f * eng::ease_out(std::clamp(phase / 0.3f, 0.0f, 1.0f), 0.6f);
}

// Expects to_deg below from_deg. With y pointing down, falling angles run counter-clockwise on
// screen, and the head's direction is worked out for that sense; a rising sweep would get its head
// backwards.
void PhoneIcon::_draw_arrow(eng::Canvas& canvas, const Vector2& c, float from_deg, float to_deg,
                            const Color& color) const {
  const float from = radians(from_deg), to = radians(to_deg);
  canvas.draw_arc(c, ARC_RADIUS, from, to, 24, color, 4.0f, /*antialiased=*/true);
  const Vector2 tip = c + ARC_RADIUS * Vector2(std::cos(to), std::sin(to));
  const Vector2 forward(std::sin(to), -std::cos(to));  // the way the arrow travels
  const Vector2 side(-forward.y, forward.x);
  // The point lies 12 pixels past the arc's end and the base 4 pixels before it, so the head
  // overlaps the stroke and leaves no gap.
  const Vector2 head[] = {tip + 12.0f * forward, tip - 4.0f * forward + 9.0f * side,
                          tip - 4.0f * forward - 9.0f * side};
  canvas.draw_colored_polygon(head, color);
}

// The phone's rectangle is centred on the origin and the transform moves the origin to the
// control's middle, so each rotation turns the phone about its own centre.
void PhoneIcon::_draw(eng::Canvas& canvas) {
  const Vector2 c = get_size() * 0.5f;
  const Pose pose = pose_at(_phase);
  const eng::Rect2 phone(-PHONE * 0.5f, PHONE);

  // The landscape target, faint behind everything.
  canvas.set_transform(c, radians(-90.0f));
  canvas.draw_style_box(_ghost, phone);
  canvas.reset_transform();

  const float arrow_alpha = 0.85f * pose.arrows;
  if (arrow_alpha > 0.01f) {
    const float sweep = sweep_at(_phase);
    const Color color = with_alpha(accent, arrow_alpha);
    // At full sweep this arc runs from -12 to -78 degrees; the second is the same arc half a turn
    // further on, from 168 to 102.
    _draw_arrow(canvas, c, -12.0f, -12.0f - 66.0f * sweep, color);
    _draw_arrow(canvas, c, 168.0f, 168.0f - 66.0f * sweep, color);
  }

  canvas.set_transform(c, radians(-90.0f) * pose.turn);
  // A copy takes the colours of this frame, so _body keeps the constant shape set up in the
  // constructor.
  eng::StyleBoxFlat body = _body;
  body.bg_color = with_alpha(accent, 0.07f + 0.1f * pose.glow);
  body.border_color = accent.lerp(WHITE, 0.25f * pose.glow);
  body.shadow_color = with_alpha(accent, 0.35f * pose.glow);
  body.shadow_size = std::floor(18.0f * pose.glow);
  canvas.draw_style_box(body, phone);
  eng::StyleBoxFlat screen = _screen;
  screen.bg_color = with_alpha(accent, 0.12f + 0.28f * pose.glow);
  // Leaves a 46 by 76 screen inside the 62 by 108 body; the 16 pixel strips at top and bottom hold
  // the line and the dot drawn next.
  canvas.draw_style_box(screen, phone.grow_individual(-8.0f, -16.0f, -8.0f, -16.0f));
  const float top = phone.position.y, bottom = phone.get_end().y;
  canvas.draw_line(Vector2(-9.0f, top + 8.0f), Vector2(9.0f, top + 8.0f), with_alpha(accent, 0.9f),
                   3.0f, /*antialiased=*/true);
  canvas.draw_circle(Vector2(0.0f, bottom - 8.0f), 3.2f, with_alpha(accent, 0.9f), /*filled=*/true,
                     -1.0f, /*antialiased=*/true);
  canvas.reset_transform();

  // Drawn after the transform is reset, so the play sign stays upright and pointing right whatever
  // the phone's angle.
  if (pose.glow > 0.01f) {
    const float s = 13.0f * (0.8f + 0.2f * pose.glow);
    const Vector2 play[] = {c + Vector2(-0.7f * s, -s), c + Vector2(s, 0.0f),
                            c + Vector2(-0.7f * s, s)};
    canvas.draw_colored_polygon(play, with_alpha(WHITE, 0.9f * pose.glow));
  }
}

// ---- RotateDeviceHint ---------------------------------------------------------------------

RotateDeviceHint::RotateDeviceHint(std::string name) : eng::CanvasLayer(std::move(name)) {
  set_layer(LAYER);
  // Whoever hears shown_changed may pause the tree; the hint must still process then, or it could
  // not notice the device being turned back.
  set_process_mode(ProcessMode::ALWAYS);
}

// Defined here, where Tween is a complete type; the header only forward-declares it.
RotateDeviceHint::~RotateDeviceHint() = default;

// The order matters: _set_amount works on the nodes that _build creates, and it does the hiding,
// because _check returns early when nothing is wanted. If the hint is due already, it stands at
// full strength without a fade.
void RotateDeviceHint::_ready() {
  _build();
  _set_amount(0.0f);
  _check(Animate::NO);
}

// The tree owns the nodes; the members keep weak references, which is why later uses test the
// pointer first.
void RotateDeviceHint::_build() {
  auto* root = add_child(std::make_unique<eng::Control>("Root"));
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  root->set_theme(MenuTheme::get());
  root->set_mouse_filter(eng::Control::MouseFilter::STOP);
  _root = root;

  auto* dim = root->add_child(std::make_unique<eng::TextureRect>("Dim"));
  dim->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Lets the 128 by 128 gradient be stretched over the whole screen instead of its own size
  // counting.
  dim->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  dim->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
  dim->set_texture(dim_texture());
  dim->set_mouse_filter(eng::Control::MouseFilter::STOP);

  // Gets no anchors, because _layout sets its size, scale and position itself.
  auto* card = root->add_child(std::make_unique<eng::Control>("Card"));
  card->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
  card->set_size(DESIGN_SIZE);
  card->set_pivot_offset(DESIGN_SIZE * 0.5f);
  _card = card;
  auto* panel = card->add_child(std::make_unique<eng::PanelContainer>("Panel"));
  panel->set_theme_type_variation("WindowPanel");
  panel->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  panel->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
  auto* column = panel->add_child(std::make_unique<eng::VBoxContainer>("Column"));
  column->add_theme_constant_override("separation", 8);
  column->set_alignment(eng::BoxContainer::Alignment::CENTER);
  column->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
  auto* phone = column->add_child(std::make_unique<PhoneIcon>("Phone"));
  phone->accent = accent_color;
  // The arrows' circle is 2 × 84 = 168 high, so 176 holds it; the width is left to the column.
  phone->set_custom_minimum_size(Vector2(0.0f, 176.0f));
  _phone = phone;
  auto* kicker = column->add_child(std::make_unique<eng::Label>("Kicker", eng::to_upper(KICKER)));
  kicker->set_theme_type_variation("KickerLabel");
  kicker->set_horizontal_alignment(eng::HAlign::CENTER);
  kicker->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
  auto* text = column->add_child(std::make_unique<eng::Label>("Text", std::string(TEXT)));
  text->set_horizontal_alignment(eng::HAlign::CENTER);
  text->set_autowrap(true);
  text->add_theme_font_size_override("font_size", 24);
  text->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
}

// Without a canvas viewport the size is zero, which wants() turns down, as it does a square area.
eng::Vector2 RotateDeviceHint::_visible_size() const {
  const eng::CanvasViewport* ui = eng::CanvasViewport::of(get_tree());
  return ui != nullptr ? ui->get_canvas_size() : Vector2(0.0f);
}

bool RotateDeviceHint::wants(const Vector2& visible) const {
  const bool considered = show_on_desktop || GameInput::is_mobile_platform() ||
                          (GameInput::touchscreen && GameInput::touch_ui);
  return considered && visible.y > visible.x;
}

// Runs every frame, so the early return is the usual way out. _shown changes before the signal
// goes out, so a listener that asks is_shown() gets the new answer.
void RotateDeviceHint::_check(Animate animate) {
  const bool wanted = wants(_visible_size());
  if (wanted == _shown) return;
  _shown = wanted;
  // The old fade has to stop first, or two tweens would write _amount. The new one starts from the
  // present value: turned back at 0.4, the hint fades from 0.4 without a jump.
  if (_fade) _fade->kill();
  _fade.reset();
  if (animate == Animate::NO || fade_time <= 0.0) {
    _set_amount(wanted ? 1.0f : 0.0f);
  } else {
    if (wanted) _time = 0.0;
    _fade = create_tween();
    _fade
        ->tween_method(
            this, [this](float a) { _set_amount(a); }, _amount, wanted ? 1.0f : 0.0f, fade_time)
        .set_trans(eng::Tween::Trans::SINE)
        .set_ease(eng::Tween::Ease::OUT);
  }
  shown_changed.emit(wanted);
}

// Hides only at zero, so the layer stays visible through the whole fade-out.
void RotateDeviceHint::_set_amount(float amount) {
  _amount = amount;
  set_visible(amount > 0.0f);
  if (eng::Control* root = _root.get()) root->set_modulate(Color(1.0f, 1.0f, 1.0f, amount));
  _layout();
}

// The tighter side decides: for 1080 by 1920, width allows 1080 × 0.86 / 520 = 1.79 and height
// 3.5, so the scale is 1.79. The floor keeps a zero-sized area from giving scale 0.
float RotateDeviceHint::get_fit() const {
  const Vector2 size = _visible_size();
  return std::max(std::min(size.x * max_screen_share.x / DESIGN_SIZE.x,
                           size.y * max_screen_share.y / DESIGN_SIZE.y),
                  0.1f);
}

void RotateDeviceHint::_layout() {
  eng::Control* card = _card.get();
  if (card == nullptr) return;
  const float fit = get_fit();
  // Grows from 0.94 to 1, fast at first: 0.989 at half amount. _amount must not exceed 1, since
  // pow of a negative base with exponent 2.5 is NaN; an overshooting transition would cause that.
  const float pop = 0.94f + 0.06f * (1.0f - std::pow(1.0f - _amount, 2.5f));
  card->set_size(DESIGN_SIZE);
  card->set_pivot_offset(DESIGN_SIZE * 0.5f);
  card->set_scale(Vector2(fit * pop));
  const Vector2 middle = _visible_size() * 0.5f;
  // Uses the unscaled size because the scale works about the central pivot. The card rises into
  // place from 24 scaled pixels below.
  card->set_position(middle - DESIGN_SIZE * 0.5f + Vector2(0.0f, (1.0f - _amount) * 24.0f * fit));
}

// The check comes before the visibility test, or a hidden hint could not appear. The layout is
// redone each frame because the area can change size while _shown stays the same.
void RotateDeviceHint::_process(double delta) {
  _check(Animate::YES);
  if (!is_visible()) return;
  _time += delta;
  if (PhoneIcon* phone = _phone.get())
    phone->set_phase(static_cast<float>(eng::fposmod(_time / animation_period, 1.0)));
  _layout();
}

// Swallowing starts with the first frame of the fade-in and ends as soon as the fade-out begins,
// so the game gets its input back while the card is still fading.
void RotateDeviceHint::_input(const eng::InputEvent& event) {
  if (!_shown || is_release(event)) return;
  // The automatic switch hears every event first, whichever handler would have seen it.
  GameInput::note_input_event(event);
  get_tree()->set_input_as_handled();
}
