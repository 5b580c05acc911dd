// scenes/lobby: the lobby's interface layer (root Lobby, canvas layer 5) over the 3D lobby,
// laid out on the 1280×720 base canvas widened to the window's aspect (a phone's 2340×1080
// gives 1560×720; the height is always 720, so everything fits without scrolling):
//   Root             fades with the layer; Backdrop under everything takes clicks on the scene
//   TopBar           the tabs on the left; the rank panel (RankIcon, NameEdit, RankName,
//                    XpBar, XpValue) on the right
//   Home             the left column: the map plate (MapName, MapDescription, the switch with
//                    PrevMap, MapValue, Dots, NextMap, MapRecord), the record block and the
//                    outfit plate; the right column: the network panel over the play plate
//                    (PlayPlate/Content: Mode, Enemies, Subtitle, ModeRecord, WeaponChip,
//                    PlayButton); Controls, the controls hint, at the bottom centre, under the
//                    fighter
//   ArsenalPanel     the plate on the right (beside the weapon stand), DragArea over the rest
//   SettingsWindow   the embedded instance of scenes/settings_window
//   MapFade          the whole screen, black, over Root: the map-change veil

#include "scenes/lobby.h"

#include <memory>
#include <string>

#include "engine/core/scene_registry.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/range.h"
#include "engine/ui/style_box.h"
#include "scenes/scenes.h"
#include "engine/ui/button.h"
#include "engine/ui/line_edit.h"
#include "scripts/arsenal_panel.h"
#include "scripts/lobby.h"
#include "scripts/lobby_theme.h"
#include "scripts/outfit_switch.h"
#include "scripts/rank_icon.h"
#include "scripts/settings_window.h"

namespace {

using eng::Control;
using eng::LayoutPreset;
using eng::Vector2;

// Width of the arsenal plate in canvas units. The drag area is cut back by this plus two margins,
// 464 + 32 = 496, which leaves it 784 of a 1280-wide canvas.
constexpr float PLATE_WIDTH = 464.0f;
constexpr float MARGIN = 16.0f;
constexpr float COLUMN_WIDTH = 356.0f;  // the home section's side columns

// The parent takes ownership through the unique_ptr. The returned pointer does not own the node
// and is there for further setup. Unlike show(), this leaves the mouse filter alone, so it suits
// nodes that must receive the pointer.
template <class T>
T* add(eng::Node* parent, std::unique_ptr<T> node) {
  return parent->add_child(std::move(node));
}

// Interface pieces that only show: they let the pointer through to what lies under them.
template <class T>
T* show(eng::Node* parent, std::unique_ptr<T> node) {
  T* added = parent->add_child(std::move(node));
  // This applies to the added node itself, not to its children, so a button inside a shown row
  // still takes clicks. A caller that wants the pointer on such a node has to set another filter
  // after this call.
  added->set_mouse_filter(Control::MouseFilter::IGNORE);
  return added;
}

// Creates a label that ignores the pointer. `name` is the node name that scripts look up,
// `variation` picks a style from the theme set on Root, and a null variation leaves the plain
// label style.
eng::Label* label(eng::Node* parent, const char* name, const char* variation,
                  const std::string& text = "") {
  auto* l = show(parent, std::make_unique<eng::Label>(name, text));
  if (variation) l->set_theme_type_variation(variation);
  return l;
}

eng::VBoxContainer* column(eng::Node* parent, const char* name, int separation) {
  auto* c = show(parent, std::make_unique<eng::VBoxContainer>(name));
  c->add_theme_constant_override("separation", separation);
  return c;
}

eng::HBoxContainer* row(eng::Node* parent, const char* name, int separation) {
  auto* r = show(parent, std::make_unique<eng::HBoxContainer>(name));
  r->add_theme_constant_override("separation", separation);
  return r;
}

// A hairline across its container.
eng::ColorRect* separator(eng::Node* parent, const char* name) {
  auto* line = show(parent, std::make_unique<eng::ColorRect>(name, eng::Color(1, 1, 1, 0.08f)));
  // The zero width leaves the length to the parent container, which stretches the line. The height
  // of 1 is what keeps it from collapsing.
  line->set_custom_minimum_size(Vector2(0.0f, 1.0f));
  return line;
}

// Anchored to one side of the screen: `anchor_left`/`anchor_right` in fractions of the
// width, the offsets from them, and the sections' vertical band.
void band(Control* c, float anchor_left, float left, float anchor_right, float right) {
  // Each offset is measured from its own anchor, so passing the same anchor twice gives a fixed
  // width, while 0 and 1 give a width that follows the window.
  c->set_anchor(eng::SIDE_LEFT, anchor_left);
  c->set_anchor(eng::SIDE_RIGHT, anchor_right);
  c->set_anchor(eng::SIDE_TOP, 0.0f);
  c->set_anchor(eng::SIDE_BOTTOM, 1.0f);
  c->set_offset(eng::SIDE_LEFT, left);
  c->set_offset(eng::SIDE_RIGHT, right);
  c->set_offset(eng::SIDE_TOP, LOBBY_SECTION_TOP);
  // Negative because the bottom anchor lies at the lower edge and offsets grow downward. On the
  // 720-high canvas the band runs from 124 to 704, 580 units tall.
  c->set_offset(eng::SIDE_BOTTOM, -LOBBY_SECTION_BOTTOM);
}

// Anchored at the sections' top on one side, as tall as its content.
void top_band(Control* c, float anchor, float left, float right) {
  // Left and right share one anchor, so the width is simply `right - left`. With anchor 1 and
  // offsets -480 and -16 the control is 464 wide and keeps to the right edge on a wider window.
  c->set_anchor(eng::SIDE_LEFT, anchor);
  c->set_anchor(eng::SIDE_RIGHT, anchor);
  c->set_anchor(eng::SIDE_TOP, 0.0f);
  c->set_anchor(eng::SIDE_BOTTOM, 0.0f);
  c->set_offset(eng::SIDE_LEFT, left);
  c->set_offset(eng::SIDE_RIGHT, right);
  c->set_offset(eng::SIDE_TOP, LOBBY_SECTION_TOP);
  // Equal to the top offset on purpose: the rectangle starts with zero height and the minimum size
  // of the content stretches it. A fixed bottom here would leave empty space under short content.
  c->set_offset(eng::SIDE_BOTTOM, LOBBY_SECTION_TOP);
}

// A hint over the scene: its text on a soft dark strip, readable on any ground.
void hint_strip(eng::Label* hint) {
  auto style = std::make_shared<eng::StyleBoxFlat>();
  style->bg_color = eng::Color(0.02f, 0.025f, 0.035f, 0.5f);
  style->set_corner_radius_all(6.0f);
  style->content_margin[eng::SIDE_LEFT] = style->content_margin[eng::SIDE_RIGHT] = 10.0f;
  style->content_margin[eng::SIDE_TOP] = style->content_margin[eng::SIDE_BOTTOM] = 5.0f;
  // Replaces the background for this label alone, and a new style box is made on each call, so
  // changing one strip does not touch another.
  hint->add_theme_stylebox_override("normal", style);
  hint->add_theme_color_override("font_color", eng::Color(0.82f, 0.85f, 0.9f));
}

// One characteristic: the caption on the left, the value text and (for three rows) a bar.
void stat_row(eng::Node* parent, const char* caption, const char* value, const char* bar) {
  // `caption`, `value` and `bar` are node names, not visible text: "DamageCaption" gives a row
  // "DamageCaptionRow" with the labels "DamageCaption" and "DamageValue" inside. The labels get no
  // text here. Renaming one breaks the lookup by name in ArsenalPanel.
  auto* r = row(parent, (std::string(caption) + "Row").c_str(), 12);
  auto* c = label(r, caption, "CaptionLabel");
  // The same minimum width in each row makes the values and bars start at one x, whatever the
  // length of the caption.
  c->set_custom_minimum_size(Vector2(132.0f, 0.0f));
  c->set_vertical_alignment(eng::VAlign::CENTER);
  auto* right = column(r, "Column", 4);
  right->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  label(right, value, "ValueLabel");
  // A null `bar` means the characteristic has no scale to draw, so the row ends with its value
  // text.
  if (bar) {
    auto* b = show(right, std::make_unique<eng::ProgressBar>(bar));
    b->set_custom_minimum_size(Vector2(0.0f, 5.0f));
  }
}

}  // namespace

// Builds the whole arsenal section and hands ownership to the caller; build_lobby() hangs it under
// Root. It stands outside the unnamed namespace because the header declares it for separate use.
// The raw pointers below stay valid when the panel is returned, since only the owning pointer
// moves.
std::unique_ptr<ArsenalPanel> build_arsenal_panel() {
  auto panel = std::make_unique<ArsenalPanel>();
  panel->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);

  // The drag area: everything left of the plate, where the stand floats.
  auto* drag = add(panel.get(), std::make_unique<Control>("DragArea"));
  // On a 1280-wide canvas the area ends at 784 and the plate starts at 800, so one margin lies
  // between them. The area is made with add() rather than show(), because IGNORE would stop it
  // from receiving the drag.
  band(drag, 0.0f, 0.0f, 1.0f, -PLATE_WIDTH - 2.0f * MARGIN);
  // The hint under the stand, as wide as its text, centred in the drag area.
  auto* hint = label(drag, "DragHint", "HintLabel",
                     "Перетащите мышью — повернуть   ·   колесо — приблизить");
  hint->set_horizontal_alignment(eng::HAlign::CENTER);
  hint->set_anchor(eng::SIDE_LEFT, 0.5f);
  hint->set_anchor(eng::SIDE_RIGHT, 0.5f);
  hint->set_anchor(eng::SIDE_TOP, 1.0f);
  hint->set_anchor(eng::SIDE_BOTTOM, 1.0f);
  hint->set_offset(eng::SIDE_TOP, -8.0f);
  hint->set_offset(eng::SIDE_BOTTOM, -8.0f);
  // Both side anchors sit at the middle, so the label starts with no width and grows equally to
  // both sides. That keeps it centred for a text of any length. Vertically it grows upward from 8
  // units above the bottom edge of the area.
  hint->set_h_grow_direction(eng::GrowDirection::BOTH);
  hint->set_v_grow_direction(eng::GrowDirection::BEGIN);
  hint_strip(hint);

  auto* plate = show(panel.get(), std::make_unique<eng::PanelContainer>("Plate"));
  plate->set_theme_type_variation("LobbyPanel");
  // Must follow show(), which has just set IGNORE. With STOP the plate keeps clicks on its empty
  // parts from reaching the controls underneath.
  plate->set_mouse_filter(Control::MouseFilter::STOP);
  top_band(plate, 1.0f, -PLATE_WIDTH - MARGIN, -MARGIN);
  auto* content = column(plate, "Content", 8);

  auto* header = row(content, "Header", 8);
  // The title takes the spare width, which pushes the key hint to the right end of the header.
  label(header, "Title", "TitleLabel", "АРСЕНАЛ")->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* keys = label(header, "Keys", "HintLabel", "1–4 — оружие   ·   Esc — назад");
  keys->set_vertical_alignment(eng::VAlign::CENTER);
  // Left empty here; the row is a named place for the slot buttons, as "SkinButtons" below is for
  // the skins.
  row(content, "SlotButtons", 6);

  auto* title_row = row(content, "WeaponTitle", 8);
  auto* titles = column(title_row, "Names", 0);
  titles->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* caption = label(titles, "SlotCaption", "CaptionLabel");
  caption->add_theme_color_override("font_color", LobbyTheme::ACCENT);
  auto* name = label(titles, "WeaponName", "HeadlineLabel");
  name->add_theme_font_size_override("font_size", 24);
  // A long weapon name is cut with an ellipsis instead of pushing "Equipped" out of the row.
  name->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);
  auto* equipped = label(title_row, "Equipped", "CaptionLabel");
  // Aligns the mark with the bottom of the row, level with the weapon name rather than with the
  // small caption above it.
  equipped->set_v_size_flags(eng::SIZE_SHRINK_END);
  equipped->add_theme_color_override("font_color", eng::Color(0.55f, 0.86f, 0.5f));
  auto* description = label(content, "Description", "HintLabel");
  description->set_autowrap(true);
  // Reserves height for the description, so the characteristics below do not jump up when a weapon
  // has a short one. A longer text still makes the plate taller.
  description->set_custom_minimum_size(Vector2(0.0f, 32.0f));

  auto* stats = column(content, "Stats", 7);
  stat_row(stats, "DamageCaption", "DamageValue", "DamageBar");
  stat_row(stats, "RateCaption", "RateValue", "RateBar");
  stat_row(stats, "MagazineCaption", "MagazineValue", "MagazineBar");
  stat_row(stats, "ModeCaption", "ModeValue", nullptr);

  separator(content, "SkinsSeparator");
  auto* skins = column(content, "Skins", 6);
  auto* skins_header = row(skins, "Header", 8);
  label(skins_header, "Caption", "CaptionLabel", "РАСКРАСКА")->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* status = label(skins_header, "SkinStatus", "ValueLabel");
  status->set_horizontal_alignment(eng::HAlign::RIGHT);
  status->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);
  // The caption and the status both expand and so share the header's width; right alignment then
  // puts the status text against the plate's edge.
  status->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  row(skins, "SkinButtons", 6);
  return panel;
}

namespace {

// Creates a clickable button with the lobby's common settings. It goes through add_child directly,
// as show() would make it deaf to the pointer. A null variation keeps the theme's ordinary button
// look, and a zero in `min_size` leaves that side to the content and container.
eng::Button* button(eng::Node* parent, const char* name, const char* text, const char* variation,
                    Vector2 min_size = Vector2(0.0f)) {
  auto* b = parent->add_child(std::make_unique<eng::Button>(name, text));
  if (variation) b->set_theme_type_variation(variation);
  b->set_custom_minimum_size(min_size);
  // Without this a clicked button would hold the keyboard focus, and a later Space or Enter would
  // press it again.
  b->set_focus_mode(Control::FocusMode::NONE);
  b->set_default_cursor_shape(eng::CursorShape::PointingHand);
  return b;
}

// A panel in the lobby's plate style. Its mouse filter stays at the default of the container,
// unlike the pieces made with show().
eng::PanelContainer* plate(eng::Node* parent, const char* name) {
  auto* p = parent->add_child(std::make_unique<eng::PanelContainer>(name));
  p->set_theme_type_variation("LobbyPanel");
  return p;
}

// The top bar: the section tabs, and the player's rank, name and experience.
void build_top_bar(Control* root) {
  auto* bar = show(root, std::make_unique<eng::HBoxContainer>("TopBar"));
  bar->set_anchors_preset(LayoutPreset::TOP_WIDE);
  bar->set_offset(eng::SIDE_LEFT, MARGIN);
  bar->set_offset(eng::SIDE_RIGHT, -MARGIN);
  bar->set_offset(eng::SIDE_TOP, MARGIN);
  // The bar spans from 16 to 124 - 20 = 104, so it is 88 units high and leaves a gap of 20 above
  // the sections. Changing LOBBY_SECTION_TOP moves the bar's lower edge along with them.
  bar->set_offset(eng::SIDE_BOTTOM, LOBBY_SECTION_TOP - 20.0f);
  bar->add_theme_constant_override("separation", 12);

  auto* tabs_plate = plate(bar, "TabsPlate");
  // Keeps the tabs at their own height in the middle of the bar; by filling, the plate would
  // stretch to the bar's full height.
  tabs_plate->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* tabs = row(tabs_plate, "Tabs", 4);
  const std::pair<const char*, const char*> names[] = {
      {"HomeTab", "ГЛАВНАЯ"}, {"ArsenalTab", "АРСЕНАЛ"}, {"SettingsTab", "НАСТРОЙКИ"}};
  for (const auto& [name, text] : names) {
    auto* tab = button(tabs, name, text, "TabButton", Vector2(118.0f, 40.0f));
    // Toggle mode lets a tab stay pressed to mark the open section. Which one is pressed is not
    // decided here.
    tab->set_toggle_mode(true);
  }
  // The empty control takes the width left over and so holds the rank plate against the right
  // margin.
  show(bar, std::make_unique<Control>("Spacer"))->set_h_size_flags(eng::SIZE_EXPAND_FILL);

  auto* rank_plate = plate(bar, "RankPlate");
  // The same width as the right column and the same right margin, so the rank plate lines up with
  // the panels beneath it.
  rank_plate->set_custom_minimum_size(Vector2(COLUMN_WIDTH, 0.0f));
  auto* rank_row = row(rank_plate, "Row", 12);
  auto* icon = rank_row->add_child(std::make_unique<RankIcon>("RankIcon"));
  icon->set_custom_minimum_size(Vector2(56.0f, 56.0f));
  icon->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* info = column(rank_row, "Info", 4);
  info->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* name_row = row(info, "NameRow", 8);
  // Added directly and not through show(), because the field has to receive clicks for typing.
  auto* name = name_row->add_child(std::make_unique<eng::LineEdit>("NameEdit"));
  name->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  name->set_placeholder("Игрок");
  name->set_tooltip_text("Имя в бою — до 16 символов");
  auto* rank_name = label(name_row, "RankName", "CaptionLabel");
  // label() has set IGNORE. PASS lets the pointer find this label again, for hovering, while
  // events it does not handle go on to its parent. The experience bar and its value get the same
  // treatment.
  rank_name->set_mouse_filter(Control::MouseFilter::PASS);
  rank_name->set_vertical_alignment(eng::VAlign::CENTER);
  auto* xp = show(info, std::make_unique<eng::ProgressBar>("XpBar"));
  xp->set_min(0.0);
  xp->set_max(1.0);
  // The bar shows a fraction from 0 to 1. A step of 0 turns rounding off, so 0.37 stays 0.37
  // instead of snapping to a coarser step.
  xp->set_step(0.0);
  xp->set_custom_minimum_size(Vector2(0.0f, 6.0f));
  xp->set_mouse_filter(Control::MouseFilter::PASS);
  auto* xp_value = label(info, "XpValue", "HintLabel");
  xp_value->set_mouse_filter(Control::MouseFilter::PASS);
}

// The left column: the map, its record and the outfit.
void build_left_column(Control* home) {
  auto* left = column(home, "Left", 12);
  // Both side anchors are at the left edge, so the column stays between x = 16 and x = 372 on a
  // window of any width.
  band(left, 0.0f, MARGIN, 0.0f, MARGIN + COLUMN_WIDTH);

  auto* map_plate = plate(left, "MapPlate");
  auto* map = column(map_plate, "Content", 6);
  label(map, "MapCaption", "CaptionLabel", "ЛОКАЦИЯ");
  auto* name = label(map, "MapName", "HeadlineLabel");
  name->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);
  auto* description = label(map, "MapDescription", "HintLabel");
  description->set_autowrap(true);
  auto* switcher = row(map, "Switch", 8);
  // Children of the row appear in the order they are added, so the sequence previous, value, dots,
  // next is also the order on screen.
  button(switcher, "PrevMap", "‹", "ArrowButton", Vector2(34.0f, 30.0f))
      ->set_tooltip_text("Предыдущая локация (Q)");
  auto* value = label(switcher, "MapValue", "ValueLabel");
  value->set_vertical_alignment(eng::VAlign::CENTER);
  value->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);
  // The value takes the spare width and trims a long name, so the arrows stay in place under the
  // pointer while the player steps through the maps.
  value->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* dots = row(switcher, "Dots", 5);
  dots->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  button(switcher, "NextMap", "›", "ArrowButton", Vector2(34.0f, 30.0f))
      ->set_tooltip_text("Следующая локация (E)");
  auto* short_record = label(map, "MapRecord", "CaptionLabel");
  short_record->add_theme_color_override("font_color", eng::Color(1.0f, 0.8f, 0.32f));

  auto* record_plate = plate(left, "RecordPlate");
  auto* record = column(record_plate, "Content", 2);
  label(record, "RecordCaption", "CaptionLabel");
  auto* record_value = label(record, "RecordValue", "HeadlineLabel");
  record_value->add_theme_color_override("font_color", eng::Color(1.0f, 0.8f, 0.32f));
  label(record, "RecordHint", "HintLabel")->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);

  // Held in a local pointer until its content is complete, so the parts OutfitSwitch works with by
  // name already exist when it joins the column.
  auto outfits = std::make_unique<OutfitSwitch>("OutfitPlate");
  outfits->set_theme_type_variation("LobbyPanel");
  auto* outfit = column(outfits.get(), "Content", 6);
  auto* head = row(outfit, "Head", 8);
  label(head, "Caption", "CaptionLabel", "ФОРМА")->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  label(head, "OutfitCount", "CaptionLabel")->set_mouse_filter(Control::MouseFilter::PASS);
  row(outfit, "OutfitChips", 6);
  label(outfit, "OutfitName", "ValueLabel")->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);
  auto* line = label(outfit, "OutfitLine", "HintLabel");
  line->set_autowrap(true);
  line->set_custom_minimum_size(Vector2(0.0f, 32.0f));
  // The plate becomes the third item of the column, under the map and the record. The child
  // pointers taken above remain valid, as the object itself does not move.
  left->add_child(std::move(outfits));
}

// The right side: the network panel at the top, the play plate at the bottom.
void build_right_column(Control* home) {
  auto* net_plate = plate(home, "NetPlate");
  // On a 1280-wide canvas this gives x from 908 to 1264. The plate grows downward as its content
  // grows, while the play plate grows upward from the other end of the same column.
  top_band(net_plate, 1.0f, -MARGIN - COLUMN_WIDTH, -MARGIN);
  auto* net = column(net_plate, "Content", 6);
  auto* head = row(net, "Head", 8);
  auto* toggle = head->add_child(std::make_unique<eng::CheckButton>("NetToggle", "СЕТЕВОЙ МАТЧ"));
  // The toggle is a CheckButton and does not come from button(), so the focus rule has to be
  // repeated here.
  toggle->set_focus_mode(Control::FocusMode::NONE);
  toggle->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  toggle->set_tooltip_text("Пять на пять на сервере; свободные места занимают боты");
  auto* online = label(head, "NetOnline", "CaptionLabel");
  online->set_vertical_alignment(eng::VAlign::CENTER);
  auto* status_row = row(net, "StatusRow", 8);
  auto* dot = show(status_row, std::make_unique<eng::Panel>("NetDot"));
  dot->set_custom_minimum_size(Vector2(9.0f, 9.0f));
  // Keeps the dot at 9 units; filled to the row's height it would turn into a tall bar beside the
  // status text.
  dot->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* status = label(status_row, "NetStatus", "HintLabel");
  status->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* address = net->add_child(std::make_unique<eng::LineEdit>("NetAddress"));
  address->set_tooltip_text("Адрес сервера или ссылка-приглашение; пусто — общий сервер");
  button(net, "InviteButton", "СКОПИРОВАТЬ ПРИГЛАШЕНИЕ", nullptr, Vector2(0.0f, 34.0f))
      ->set_tooltip_text("Ссылка на матч этой локации — отправьте её друзьям");
  auto* hint = label(net, "InviteHint", "HintLabel");
  hint->set_autowrap(true);
  button(net, "JoinInviteButton", "ВОЙТИ ПО ПРИГЛАШЕНИЮ", nullptr, Vector2(0.0f, 34.0f));

  // The play plate hangs from the bottom right corner and grows upward.
  auto* play_plate = plate(home, "PlayPlate");
  play_plate->set_anchor(eng::SIDE_LEFT, 1.0f);
  play_plate->set_anchor(eng::SIDE_RIGHT, 1.0f);
  play_plate->set_anchor(eng::SIDE_TOP, 1.0f);
  play_plate->set_anchor(eng::SIDE_BOTTOM, 1.0f);
  play_plate->set_offset(eng::SIDE_LEFT, -MARGIN - COLUMN_WIDTH);
  play_plate->set_offset(eng::SIDE_RIGHT, -MARGIN);
  play_plate->set_offset(eng::SIDE_TOP, -LOBBY_SECTION_BOTTOM);
  play_plate->set_offset(eng::SIDE_BOTTOM, -LOBBY_SECTION_BOTTOM);
  // The top and bottom offsets are equal, so the plate starts with no height at y = 704. Growing
  // toward the beginning makes added lines push its top edge up and keeps the play button in
  // place.
  play_plate->set_v_grow_direction(eng::GrowDirection::BEGIN);
  auto* content = column(play_plate, "Content", 8);
  auto* modes = row(content, "Mode", 6);
  const std::pair<const char*, const char*> mode_buttons[] = {
      {"EndlessButton", "БЕСКОНЕЧНЫЙ"}, {"WavesButton", "ВОЛНЫ"}, {"ArmsButton", "ГОНКА"}};
  // Expanding buttons with no minimum width share the row, so the segments fill the plate from
  // edge to edge.
  for (const auto& [name, text] : mode_buttons)
    button(modes, name, text, "SegmentButton", Vector2(0.0f, 34.0f))
        ->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* enemies = row(content, "Enemies", 6);
  const std::pair<const char*, const char*> kind_buttons[] = {{"MercsButton", "НАЁМНИКИ"},
                                                              {"RobotsButton", "РОБОТЫ"}};
  for (const auto& [name, text] : kind_buttons)
    button(enemies, name, text, "SegmentButton", Vector2(0.0f, 34.0f))
        ->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* subtitle = label(content, "Subtitle", "HintLabel");
  subtitle->set_autowrap(true);
  auto* mode_line = label(content, "ModeRecord", "ValueLabel");
  mode_line->set_autowrap(true);
  mode_line->add_theme_font_size_override("font_size", 13);
  // The chip is a button whose visible text comes from labels placed inside it. They ignore the
  // pointer, so a click on the caption or the weapon's name still presses the button.
  auto* chip = button(content, "WeaponChip", "", nullptr, Vector2(0.0f, 44.0f));
  chip->set_tooltip_text("Арсенал: оружие и раскраски");
  auto* chip_row = row(chip, "Row", 8);
  // A button does not arrange its children as a container does, so the row is anchored to the
  // whole chip, with an inset of 10 on the sides.
  chip_row->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT, eng::PresetMode::MINSIZE, 10.0f);
  auto* chip_caption = label(chip_row, "Caption", "CaptionLabel", "ОРУЖИЕ");
  chip_caption->set_vertical_alignment(eng::VAlign::CENTER);
  auto* weapon = label(chip_row, "WeaponValue", "ValueLabel");
  weapon->set_vertical_alignment(eng::VAlign::CENTER);
  weapon->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  weapon->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);
  auto* arrow = label(chip_row, "Arrow", "ValueLabel", "›");
  arrow->set_vertical_alignment(eng::VAlign::CENTER);
  // The first "PlayButton" is the node's name and the second is the theme variation; they match in
  // spelling but serve different lookups.
  button(content, "PlayButton", "В БОЙ", "PlayButton", Vector2(0.0f, 54.0f));
}

// Assembles the lobby and returns it to the registry's caller. The order of the calls sets the
// stacking: children added later are drawn over earlier ones and are offered the pointer first.
std::unique_ptr<eng::Node> build_lobby() {
  auto lobby = std::make_unique<Lobby>("Lobby");
  lobby->set_layer(5);

  auto* root = show(lobby.get(), std::make_unique<Control>("Root"));
  root->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // Controls below inherit the theme from Root, which is where variations such as "LobbyPanel" and
  // "TabButton" are resolved. A control hung outside Root would not get them.
  root->set_theme(LobbyTheme::get());
  // Has to be the first child of Root, or it would cover the panels and take their clicks. It is
  // not made with show(), since it exists to receive the pointer.
  auto* backdrop = root->add_child(std::make_unique<Control>("Backdrop"));
  backdrop->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);

  auto* home = show(root, std::make_unique<Control>("Home"));
  home->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  build_left_column(home);
  build_right_column(home);
  auto* controls = label(home, "Controls", "HintLabel",
                         "WASD — движение  ·  мышь — обзор  ·  ЛКМ — огонь  ·  ПКМ — прицел  ·  "
                         "V — вид\nПробел — прыжок  ·  C — присед  ·  R — перезарядка  ·  "
                         "1–4 — оружие  ·  Esc — пауза");
  controls->set_horizontal_alignment(eng::HAlign::CENTER);
  controls->set_vertical_alignment(eng::VAlign::BOTTOM);
  controls->set_autowrap(true);
  controls->set_anchor(eng::SIDE_LEFT, 0.0f);
  controls->set_anchor(eng::SIDE_RIGHT, 1.0f);
  controls->set_anchor(eng::SIDE_TOP, 1.0f);
  controls->set_anchor(eng::SIDE_BOTTOM, 1.0f);
  // Each side keeps 32 + 356 + 8 = 396 units free for a column. That leaves the hint 488 units on
  // a 1280-wide canvas and 768 on a 1560-wide one, centred in both.
  controls->set_offset(eng::SIDE_LEFT, 2.0f * MARGIN + COLUMN_WIDTH + 8.0f);
  controls->set_offset(eng::SIDE_RIGHT, -2.0f * MARGIN - COLUMN_WIDTH - 8.0f);
  controls->set_offset(eng::SIDE_TOP, -64.0f);
  controls->set_offset(eng::SIDE_BOTTOM, -MARGIN);
  // The strip is 48 units high at first, from 64 to 16 above the bottom edge. If the text wraps to
  // more lines it extends upward and does not run off the screen.
  controls->set_v_grow_direction(eng::GrowDirection::BEGIN);
  controls->add_theme_font_size_override("font_size", 11);
  hint_strip(controls);

  root->add_child(build_arsenal_panel());
  std::unique_ptr<eng::Node> settings = eng::SceneRegistry::global().instantiate("scenes/settings_window");
  // The cast gives null both for a missing scene and for a root of another type. The lobby is then
  // built without the settings section, and `settings` frees whatever it holds on return.
  if (auto* window = dynamic_cast<SettingsWindow*>(settings.get())) {
    // The embedded mode and margins are set before the window joins the tree, so it has them from
    // the moment it enters. They are the same limits as band() uses, which puts the window in line
    // with the other sections.
    window->embedded = true;
    window->embedded_top_margin = LOBBY_SECTION_TOP;
    window->embedded_bottom_margin = LOBBY_SECTION_BOTTOM;
    root->add_child(std::move(settings));
  }
  // Added last under Root so that the tabs lie above each section and can be clicked while any of
  // them is open.
  build_top_bar(root);

  // A sibling of Root and not its child: it covers the whole interface and does not fade together
  // with Root. Since show() makes it ignore the pointer, clicks pass through it.
  auto* veil = show(lobby.get(), std::make_unique<eng::ColorRect>("MapFade", eng::Color(0, 0, 0, 1)));
  veil->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  return lobby;
}

}  // namespace

// Stores the builder without running it, so the nodes are made on instantiation. The settings
// scene therefore has to be registered by the time a lobby is instantiated, not before this call.
// The main scene asks for the lobby by this same path.
void register_lobby_scene(eng::SceneRegistry& scenes) { scenes.add("scenes/lobby", build_lobby); }
