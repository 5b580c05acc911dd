/*
 * Keeps a list of items with one selected index, shows the selected text as the button caption and
 * offers the list in a popup. Pressing the button runs show_popup, which places the PopupList and
 * hands it to the viewport to open. The popup holds no items of its own: it reads the owner's list
 * directly and turns a pointer height or an input action into a row index. That index goes back
 * through choose, which closes the popup, selects and emits item_selected; select alone changes
 * the state silently.
 */
#include "engine/ui/option_button.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/ui/canvas_viewport.h"

namespace eng {

namespace {
// Getters return a reference, so a bad index needs a string that outlives the call.
const std::string kNoText;
}

// The node tree owns the popup and popup_ just points at it. It is made top level because
// show_popup positions it in canvas coordinates, not relative to the button.
OptionButton::OptionButton(std::string name) : Button(std::move(name)) {
  set_text_alignment(HAlign::LEFT);
  popup_ = add_child(std::make_unique<PopupList>(this));
  popup_->set_as_top_level(true);
  popup_->hide();
  pressed.connect(this, [this] { show_popup(); });
}

// A negative id becomes the index the item is about to get. Separators count too: an item, a
// separator and another item give the items ids 0 and 2. Duplicate ids are not checked. While
// nothing is selected, the new item becomes the selection, without a signal.
void OptionButton::add_item(std::string text, int id) {
  Item item;
  item.id = id < 0 ? static_cast<int>(items_.size()) : id;
  item.text = std::move(text);
  items_.push_back(std::move(item));
  if (selected_ < 0) select(static_cast<int>(items_.size()) - 1);
  popup_->update_minimum_size();
}

void OptionButton::add_separator(std::string title) {
  Item item;
  item.text = std::move(title);
  item.separator = true;
  items_.push_back(std::move(item));
  popup_->update_minimum_size();
}

void OptionButton::clear() {
  items_.clear();
  // The index -1 passes the checks in select even with an empty list, so selected_ and the caption
  // are reset together.
  select(-1);
  popup_->update_minimum_size();
}

const std::string& OptionButton::get_item_text(int index) const {
  return index >= 0 && index < get_item_count() ? items_[static_cast<size_t>(index)].text : kNoText;
}

// Returns -1 for a bad index and also for a separator, whose id keeps its default.
int OptionButton::get_item_id(int index) const {
  return index >= 0 && index < get_item_count() ? items_[static_cast<size_t>(index)].id : -1;
}

bool OptionButton::is_item_separator(int index) const {
  return index >= 0 && index < get_item_count() && items_[static_cast<size_t>(index)].separator;
}

void OptionButton::set_item_metadata(int index, Variant metadata) {
  if (index >= 0 && index < get_item_count())
    items_[static_cast<size_t>(index)].metadata = std::move(metadata);
}

Variant OptionButton::get_item_metadata(int index) const {
  return index >= 0 && index < get_item_count() ? items_[static_cast<size_t>(index)].metadata
                                                : Variant();
}

// An index past the end or on a separator leaves the selection as it was, while any negative index
// clears it and empties the caption.
void OptionButton::select(int index) {
  if (index >= get_item_count() || is_item_separator(index)) return;
  selected_ = std::max(index, -1);
  set_text(selected_ >= 0 ? items_[static_cast<size_t>(selected_)].text : std::string());
}

// The popup closes before the index is checked, so choose(-1) serves as cancel. The signal comes
// last, when get_selected already returns the new index, and it is emitted even if that item was
// selected before.
void OptionButton::choose(int index) {
  if (CanvasViewport* vp = get_viewport()) vp->close_popup(popup_);
  if (index < 0 || index >= get_item_count() || is_item_separator(index)) return;
  select(index);
  item_selected.emit(index);
}

void OptionButton::show_popup() {
  CanvasViewport* vp = get_viewport();
  if (!vp || items_.empty()) return;
  // Below the button, kept inside the canvas.
  const Rect2 r = get_global_rect();
  // The button's rectangle is in its layer's space; the layer transform takes it to the canvas
  // space in which the popup is placed and clamped.
  const CanvasLayer* layer = get_canvas_layer_node();
  const Transform2D layer_xf = layer ? layer->get_transform() : Transform2D();
  Vector2 pos = layer_xf.xform(Vector2(r.position.x, r.get_end().y));
  const Vector2 size = glm::max(popup_->get_combined_minimum_size(), Vector2(r.size.x, 0.0f));
  const Vector2 canvas = vp->get_canvas_size();
  // Opens upwards when the list would cross the bottom edge. On a canvas 720 high, a button from
  // 680 to 710 with a list 120 high gives 830, so the list starts at 680 - 120 = 560.
  if (pos.y + size.y > canvas.y) pos.y = std::max(layer_xf.xform(r.position).y - size.y, 0.0f);
  // The inner max keeps the upper bound from going below 0 when the list is wider than the canvas;
  // std::clamp requires ordered bounds.
  pos.x = std::clamp(pos.x, 0.0f, std::max(canvas.x - size.x, 0.0f));
  popup_->set_custom_minimum_size(Vector2(r.size.x, 0.0f));
  popup_->set_position(pos);
  popup_->highlight_ = selected_;
  popup_->queue_redraw();
  vp->open_popup(popup_);
}

bool OptionButton::is_popup_open() const { return popup_->is_visible(); }

// Measures all items, not just the selected one, so the width does not jump when the selection
// changes. With a widest text of 83.4 and 16 of style margins, the result is 84 + 16 + 18 for the
// arrow = 118, unless the base button needs more.
Vector2 OptionButton::get_minimum_size() const {
  Vector2 m = Button::get_minimum_size();
  const FontRef font = get_theme_font("font");
  const int size = get_theme_font_size("font_size");
  float widest = 0.0f;
  if (font)
    for (const Item& item : items_)
      widest = std::max(widest, font->get_string_width(item.text, size));
  const float arrow = 18.0f;
  m.x =
      std::max(m.x, std::ceil(widest) + get_theme_stylebox("normal")->get_minimum_size().x) + arrow;
  return m;
}

void OptionButton::_draw(Canvas& canvas) {
  Button::_draw(canvas);
  // The arrow at the right.
  const StyleBoxRef style = state_style();
  const Rect2 content = style->content_rect(Rect2(Vector2(0.0f), get_size()));
  const Vector2 c(content.get_end().x - 6.0f, content.position.y + content.size.y * 0.5f);
  const Vector2 arrow[3] = {c + Vector2(-5, -2.5f), c + Vector2(5, -2.5f), c + Vector2(0, 3.5f)};
  canvas.draw_colored_polygon(arrow, state_font_color());
}

// ---- PopupList ----------------------------------------------------------------------------

PopupList::PopupList(OptionButton* owner) : Control("PopupList"), owner_(owner) {
  set_mouse_filter(MouseFilter::STOP);
}

// Sizing, hit testing and drawing share this height, so a change here keeps the rows under the
// pointer in line with those drawn.
float PopupList::row_height() const {
  const FontRef font = get_theme_font("font");
  return (font ? font->get_height(get_theme_font_size("font_size")) : 16.0f) +
         static_cast<float>(get_theme_constant("v_separation"));
}

Vector2 PopupList::get_minimum_size() const {
  const StyleBoxRef panel = get_theme_stylebox("panel");
  const FontRef font = get_theme_font("font");
  const int size = get_theme_font_size("font_size");
  float widest = 0.0f;
  if (font)
    for (const OptionButton::Item& item : owner_->items_)
      widest = std::max(widest, font->get_string_width(item.text, size));
  return panel->get_minimum_size() +
         Vector2(std::ceil(widest) + 16.0f,
                 row_height() * static_cast<float>(owner_->items_.size()));
}

// Checks the height alone, not x. The floor matters above the first row: with a top margin of 4
// and rows of 20, y = 1 gives -0.15, which a bare cast would turn into row 0.
int PopupList::item_at(float y) const {
  const float top = get_theme_stylebox("panel")->get_margin(SIDE_TOP);
  const int i = static_cast<int>(std::floor((y - top) / row_height()));
  return i >= 0 && i < owner_->get_item_count() ? i : -1;
}

// Walks from the highlight past separators, wrapping at both ends. With four items and no
// highlight, down starts from -1 and reaches 0, up starts from 0 and reaches 3. Adding n * 2 keeps
// the remainder non-negative. An empty list skips the loop, and a list of separators leaves the
// highlight alone.
void PopupList::move_highlight(int direction) {
  const int n = owner_->get_item_count();
  for (int step = 1; step <= n; ++step) {
    const int i =
        ((highlight_ < 0 ? (direction > 0 ? -1 : 0) : highlight_) + direction * step + n * 2) % n;
    if (!owner_->is_item_separator(i)) {
      highlight_ = i;
      queue_redraw();
      return;
    }
  }
}

void PopupList::_gui_input(const InputEvent& event) {
  if (auto* mm = event.as<InputEventMouseMotion>()) {
    const int i = item_at(mm->position.y);
    // Outside the rows i is -1 and clears the highlight; over a separator the previous highlight
    // stays.
    if (i != highlight_ && !owner_->is_item_separator(i)) {
      highlight_ = i;
      queue_redraw();
    }
    accept_event();
    return;
  }
  if (auto* mb = event.as<InputEventMouseButton>()) {
    // A row is chosen on release. A release on a separator or the panel's margin is consumed but
    // leaves the popup open.
    if (!mb->pressed && mb->button_index == MouseButton::Left) {
      const int i = item_at(mb->position.y);
      accept_event();
      if (i >= 0 && !owner_->is_item_separator(i)) owner_->choose(i);
    }
    accept_event();
    return;
  }
  if (auto* st = event.as<InputEventScreenTouch>()) {
    if (!st->pressed && !st->canceled) {
      const int i = item_at(st->position.y);
      accept_event();
      if (i >= 0 && !owner_->is_item_separator(i)) owner_->choose(i);
    }
    accept_event();
    return;
  }
  // Releases, and presses that match none of the four actions below, are left unaccepted.
  // Accepting with no highlight passes -1 and so just closes the list.
  if (!event.is_pressed()) return;
  const InputMap& map = InputMap::get();
  if (map.event_is_action(event, "ui_down"))
    move_highlight(1);
  else if (map.event_is_action(event, "ui_up"))
    move_highlight(-1);
  else if (map.event_is_action(event, "ui_accept"))
    owner_->choose(highlight_);
  else if (map.event_is_action(event, "ui_cancel"))
    owner_->choose(-1);
  else
    return;
  accept_event();
}

void PopupList::_draw(Canvas& canvas) {
  const StyleBoxRef panel = get_theme_stylebox("panel");
  canvas.draw_style_box(panel, Rect2(Vector2(0.0f), get_size()));
  const FontRef font = get_theme_font("font");
  if (!font) return;
  const int size = get_theme_font_size("font_size");
  const float row = row_height();
  const Rect2 content = panel->content_rect(Rect2(Vector2(0.0f), get_size()));
  for (int i = 0; i < owner_->get_item_count(); ++i) {
    const OptionButton::Item& item = owner_->items_[static_cast<size_t>(i)];
    const float y = content.position.y + row * static_cast<float>(i);
    const float baseline =
        y + std::floor((row - font->get_height(size)) * 0.5f) + font->get_ascent(size);
    if (item.separator) {
      const Color c = get_theme_color("font_separator_color");
      if (item.text.empty()) {
        canvas.draw_rect(
            Rect2(content.position.x + 4, y + std::floor(row * 0.5f), content.size.x - 8, 1), c);
      } else {
        // The title interrupts the line, with a gap of 6 on both sides. For content 200 wide and a
        // title of 60, x0 is 70 and the lines run from 4 to 64 and from 136 to 196. A title too
        // wide for this gives lines of zero length.
        const float w = font->get_string_width(item.text, size);
        const float mid = y + std::floor(row * 0.5f);
        const float x0 = content.position.x + std::floor((content.size.x - w) * 0.5f);
        canvas.draw_rect(
            Rect2(content.position.x + 4, mid, std::max(x0 - content.position.x - 10, 0.0f), 1), c);
        canvas.draw_rect(
            Rect2(x0 + w + 6, mid, std::max(content.get_end().x - x0 - w - 10, 0.0f), 1), c);
        canvas.draw_string(font, Vector2(x0, baseline), item.text, HAlign::LEFT, -1, size, c);
      }
      continue;
    }
    // Highlight and selection are independent: the first is a background drawn under the text, the
    // second a text colour.
    if (i == highlight_)
      canvas.draw_style_box(get_theme_stylebox("hover"),
                            Rect2(content.position.x, y, content.size.x, row));
    const Color c = i == owner_->selected_ ? get_theme_color("font_selected_color")
                                           : get_theme_color("font_color");
    canvas.draw_string(font, Vector2(content.position.x + 8, baseline), item.text, HAlign::LEFT,
                       content.size.x - 8, size, c);
  }
}

}  // namespace eng
