/*
 * Draws the overlay of a network match: notices that slide in and expire, the death panel with its
 * respawn countdown, and the scoreboard. begin() shows it and starts the per-frame work, clear()
 * hides it and stops that work. In between, the match's calls change fields, _process() ages them,
 * and _draw() paints them without changing them. Negative values mark absence: _respawn_left below
 * zero means no death panel, my_team below zero a board without teams, and a ping of -1 no
 * measurement. The rows are sorted anew for each drawing of the board, so a changed roster, ping
 * or death needs no further step.
 */
#include "scripts/net/net_feed.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_map.h"
#include "engine/core/text.h"
#include "engine/scene3d/texture.h"
#include "scripts/game_input.h"
#include "scripts/net/net_protocol.h"
#include "scripts/rank_icon.h"

using eng::Color;
using eng::HAlign;
using eng::Rect2;
using eng::Vector2;

namespace {

constexpr Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color BLACK{0.0f, 0.0f, 0.0f, 1.0f};
constexpr double BOARD_FADE = 0.12;  // s
constexpr float PANEL_WIDTH = 460.0f;
constexpr float BOARD_TOP_MIN = 104.0f;

// The scoreboard's layout, in board pixels.
constexpr float HEAD = 74.0f, CAPTIONS = 26.0f, FOOT = 36.0f, TEAM_HEADER = 34.0f;

// Reads an integer entry as int, passing through double because eng::to_int does the narrowing;
// the fallback goes in as the dictionary's own default.
int int_of(const eng::Dictionary& d, std::string_view key, int fallback = 0) {
  return eng::to_int(static_cast<double>(d.get_int(std::string(key), fallback)));
}

// Clamps the opacity first, so a product of fades cannot leave the range 0 to 1.
Color with_alpha(const Color& c, float a) { return c.with_alpha(std::clamp(a, 0.0f, 1.0f)); }

}  // namespace

NetFeed::NetFeed(std::string name) : eng::Control(std::move(name)) {
  // The control covers the full rectangle, so it must ignore the mouse or it would take clicks
  // meant for what lies below it.
  set_mouse_filter(MouseFilter::IGNORE);
  set_anchors_preset(eng::LayoutPreset::FULL_RECT);
  set_visible(false);
  // This style is a template shared by the notices and the death panel: each drawing copies it and
  // sets the border colour and the opacities on the copy. The border exists on the left side
  // alone, as a coloured stripe.
  _plate.bg_color = Color(0.03f, 0.035f, 0.05f, 0.72f);
  _plate.set_corner_radius_all(6.0f);
  _plate.border_width[eng::SIDE_LEFT] = 3.0f;
  _plate.shadow_size = 6.0f;
  _plate.shadow_color = BLACK.with_alpha(0.3f);
  _board_style.bg_color = Color(0.025f, 0.03f, 0.045f, 0.86f);
  _board_style.set_corner_radius_all(10.0f);
  _board_style.set_border_width_all(1.0f);
  _board_style.border_color = WHITE.with_alpha(0.09f);
  _board_style.shadow_size = 18.0f;
  _board_style.shadow_color = BLACK.with_alpha(0.35f);
}

NetFeed::~NetFeed() = default;

void NetFeed::_ready() {
  // The heavier and the spaced fonts are variations of the default font. All three are set in this
  // one branch, so without a default font _regular stays null and _draw() paints nothing.
  if (const eng::FontRef& base = eng::Font::get_default()) {
    _regular = base;
    _bold = base->with_variation({.embolden = 0.9f});
    _caps = base->with_variation({.embolden = 0.6f, .glyph_spacing = 2.0f});
  }
  // Processing follows visibility rather than being switched off, so a begin() that ran before the
  // node was ready keeps working.
  set_process(is_visible());
}

// ---- the match's calls

void NetFeed::begin(std::string title, int slot, eng::Array list, std::string code) {
  // A new match starts from a clean state: whatever the previous one left in the pings, deaths,
  // notices, board fade and countdown is dropped here. my_team is not among the fields set;
  // clear() is what returns it to -1.
  room_title = std::move(title);
  my_slot = slot;
  roster = std::move(list);
  room_code = std::move(code);
  pings.clear();
  dead.clear();
  _notices.clear();
  match_info = {};
  show_scoreboard = false;
  _board = 0.0f;
  _respawn_left = -1.0;
  _match_ended = false;
  set_visible(true);
  set_process(true);
  queue_redraw();
}

// Ends the display of a match. The roster, pings and deaths are left as they are, since begin()
// replaces or empties them.
void NetFeed::clear() {
  _notices.clear();
  _respawn_left = -1.0;
  show_scoreboard = false;
  _board = 0.0f;
  _match_ended = false;
  my_team = -1;
  match_info = {};
  set_visible(false);
  set_process(false);
  queue_redraw();
}

void NetFeed::add_notice(std::string_view text, std::string_view kind) {
  // Kinds other than "join" and "leave" take the accent colour, so an unknown kind still shows.
  const Color color = kind == "join" ? join_color : kind == "leave" ? leave_color : accent;
  // The newest notice goes to the front, which keeps the list ordered by age with the oldest at
  // the back. Both the trimming below and the expiry in _process() rely on that order.
  _notices.insert(_notices.begin(), Notice{std::string(text), color, 0.0});
  // The limit is held between 1 and 8 whatever max_toasts says, so the notice just added survives
  // the cut.
  const std::size_t keep = static_cast<std::size_t>(std::clamp(max_toasts, 1, 8));
  if (_notices.size() > keep) _notices.resize(keep);
  queue_redraw();
}

void NetFeed::show_death(DeathRecord info, double seconds) {
  _death = std::move(info);
  // This check must come before the two lines below: std::max(NaN, 0.0) returns NaN, which would
  // then stay in the countdown.
  if (!std::isfinite(seconds)) seconds = 0.0;
  _respawn_left = std::max(seconds, 0.0);
  // The total is the divisor of the countdown bar, so it is kept at 0.1 or more even when the
  // respawn is immediate.
  _respawn_total = std::max(seconds, 0.1);
  _death_age = 0.0;
  queue_redraw();
}

// Any negative value means no panel; zero would still show it, with the countdown run out.
void NetFeed::hide_death() {
  _respawn_left = -1.0;
  queue_redraw();
}

// The final board replaces the death panel, so a countdown still running is dropped. hide_death()
// also asks for the redraw.
void NetFeed::show_match_end() {
  _match_ended = true;
  hide_death();
}

void NetFeed::hide_match_end() {
  _match_ended = false;
  queue_redraw();
}

// ---- the scoreboard's rules

bool NetFeed::is_scoreboard_open() const {
  if (!is_visible()) return false;
  // These two hold the board open with no key pressed: the switch set from outside, and the end of
  // the match.
  if (show_scoreboard || _match_ended) return true;
  // The key counts only while the mouse is captured, so Tab pressed with a free pointer, as in a
  // menu, does not open the board.
  if (eng::DisplayServer::get().mouse_get_mode() != eng::MouseMode::Captured) return false;
  const eng::Input& input = eng::Input::get();
  // Without a "scoreboard" action in the input map, the Tab key itself is read.
  return eng::InputMap::get().has_action("scoreboard") ? input.is_action_pressed("scoreboard")
                                                       : input.is_key_pressed(eng::Key::Tab);
}

// Turns the roster into sorted rows. An entry's index in the roster is its slot, and the same
// number indexes pings and keys dead, so the roster must not be reordered before this point.
std::vector<NetFeed::Row> NetFeed::scoreboard_rows() const {
  std::vector<Row> rows;
  rows.reserve(roster.size());
  for (std::size_t i = 0; i < roster.size(); ++i) {
    const eng::Dictionary& entry = roster[i].get_dictionary();
    Row row;
    row.slot = static_cast<int>(i);
    row.name = entry.get_string("name");
    row.human = entry.get_bool("human");
    row.kills = int_of(entry, "kills");
    row.deaths = int_of(entry, "deaths");
    row.rank = int_of(entry, "rank");
    row.xp = int_of(entry, "xp");
    // The ping list may be shorter than the roster; a slot beyond its end gets -1, which the board
    // draws as a dash.
    row.ping = i < pings.size() ? pings[i] : -1;
    const auto d = dead.find(row.slot);
    row.dead = d != dead.end() && d->second;
    // An entry that names no team gets the one that NetProtocol derives from its slot.
    row.team = int_of(entry, "team", NetProtocol::team_of(row.slot));
    rows.push_back(std::move(row));
  }
  const int own = my_team;
  // With a known own team, that team's rows come first and each team stays in one block, which the
  // team headers need. Within a block more kills win, then fewer deaths, then more experience: 5
  // kills and 2 deaths stand above 5 kills and 3 deaths. The slot settles full ties, so equal
  // players do not swap places between frames.
  std::stable_sort(rows.begin(), rows.end(), [own](const Row& a, const Row& b) {
    if (own >= 0 && a.team != b.team) {
      if (a.team == own) return true;
      if (b.team == own) return false;
      return a.team < b.team;
    }
    if (a.kills != b.kills) return a.kills > b.kills;
    if (a.deaths != b.deaths) return a.deaths < b.deaths;
    if (a.xp != b.xp) return a.xp > b.xp;
    return a.slot < b.slot;
  });
  return rows;
}

// Rounds up, so the clock reaches 0:00 only when the time has run out: 59.2 s gives 60 and reads
// 1:00, 0.3 s reads 0:01. Negative time reads 0:00.
std::string NetFeed::clock_text(double seconds) {
  const int total = std::max(eng::to_int(seconds, eng::Rounding::UP), 0);
  return eng::sprintf("%d:%02d", total / 60, total % 60);
}

int NetFeed::_score(int team) const {
  // The value is kept in a named local because the array reference on the next line is taken from
  // it and must not outlive it.
  const eng::Variant score = match_info.get("score");
  const eng::Array& points = score.get_array();
  // A team outside the list scores 0, so callers may ask before any score has come. The sign is
  // tested first, as a negative number cast to size_t would become huge.
  if (team < 0 || static_cast<std::size_t>(team) >= points.size()) return 0;
  const eng::Variant& value = points[static_cast<std::size_t>(team)];
  return value.is_number() ? eng::to_int(value.get_float()) : 0;
}

std::string NetFeed::scoreboard_heading() const {
  if (my_team < 0) return "Таблица матча";
  if (_match_ended) {
    // A missing winner reads as -1, the same as a draw.
    const int winner = int_of(match_info, "winner", -1);
    const std::string_view verdict = winner < 0          ? "Ничья"
                                     : winner == my_team ? "Победа"
                                                         : "Поражение";
    // The other side is 1 - my_team, which holds for teams numbered 0 and 1. The own score stands
    // first whichever team that is.
    return eng::sprintf("%s  ·  %d : %d", verdict, _score(my_team), _score(1 - my_team));
  }
  return eng::sprintf("Таблица матча  ·  %s", clock_text(match_left));
}

// The row heights 36 and 40 are repeated in _draw_scoreboard() and must change together with it.
// Ten players in two teams take 74 + 26 + 10 × 36 + 36 + 2 × 34 = 564 pixels; two headers are
// counted whenever the own team is known.
float NetFeed::_board_height(int rows) const {
  const bool known = my_team >= 0;
  return HEAD + CAPTIONS + static_cast<float>(rows) * (known ? 36.0f : 40.0f) + FOOT +
         (known ? 2.0f * TEAM_HEADER : 0.0f);
}

Rect2 NetFeed::scoreboard_rect() const {
  const Vector2 size = get_size();
  const float width = std::min(800.0f, size.x - 40.0f);
  const float height = _board_height(static_cast<int>(roster.size()));
  // Centred, but not above BOARD_TOP_MIN. On a screen 720 high, a board of 564 would start at 78
  // and is moved down to 104; at 1080 it starts at 258.
  return Rect2(std::round((size.x - width) * 0.5f),
               std::round(std::max(size.y * 0.5f - height * 0.5f, BOARD_TOP_MIN)), width, height);
}

// ---- the death panel's texts

bool NetFeed::_killer_known() const { return !_death.killer.empty() && !_death.self; }

std::string NetFeed::death_title() const {
  // _draw_death() repeats these opening words, since it paints the killer's name in another
  // colour; change both together.
  if (_killer_known()) return "Вас ликвидировал " + _death.killer;
  return _death.self ? "Вы подорвались на своей гранате" : "Вы погибли";
}

std::string NetFeed::countdown_text() const {
  // Rounds up, so 2.3 s reads as 3. In the last 0.05 s, and while the panel waits at zero, the
  // text has no number.
  if (_respawn_left > 0.05)
    return eng::sprintf("Возрождение через %d",
                        std::max(eng::to_int(_respawn_left, eng::Rounding::UP), 1));
  return "Возрождение…";
}

std::string NetFeed::killer_health_text() const {
  // Non-finite values are replaced before clamping, because std::clamp lets NaN through. The
  // maximum is at least 1, which keeps the range valid; _draw_death() uses the same formula and
  // also divides by it.
  const double most = std::max(std::isfinite(_death.max_health) ? _death.max_health : 100.0, 1.0);
  const double hp =
      std::clamp(std::isfinite(_death.killer_health) ? _death.killer_health : 0.0, 0.0, most);
  if (hp <= 0.0) return "Противник тоже погиб";
  // Rounded up so that a killer alive with 0.4 health reads 1 HP and not 0.
  return eng::sprintf("Здоровье противника: %d HP", eng::to_int(hp, eng::Rounding::UP));
}

// ---- per frame

void NetFeed::_process(double delta) {
  if (!is_visible()) return;
  // All notices age by the same amount, so the oldest stays at the back and the loop below can
  // stop at the first one still young enough.
  for (Notice& n : _notices) n.age += delta;
  while (!_notices.empty() && _notices.back().age > toast_time) _notices.pop_back();
  if (_respawn_left >= 0.0) {
    // Stops at zero and not below, since a negative value would hide the panel: it stays up until
    // hide_death() or another call takes it away.
    _respawn_left = std::max(_respawn_left - delta, 0.0);
    _death_age += delta;
  }
  // The board opens and closes over BOARD_FADE seconds at any frame rate: at 60 Hz a step is about
  // 0.139, so it is fully open after 8 frames.
  const float step = static_cast<float>(delta / BOARD_FADE);
  _board = is_scoreboard_open() ? std::min(_board + step, 1.0f) : std::max(_board - step, 0.0f);
  queue_redraw();
}

void NetFeed::_text(eng::Canvas& canvas, const eng::FontRef& font, const Vector2& at,
                    std::string_view text, int size, const Color& color, int outline, HAlign align,
                    float width) const {
  if (!font || text.empty()) return;
  // The outline goes under the text and follows its opacity, so both fade together.
  if (outline > 0)
    canvas.draw_string_outline(font, at, text, align, width, size, outline,
                               BLACK.with_alpha(0.75f * color.a));
  canvas.draw_string(font, at, text, align, width, size, color);
}

void NetFeed::_draw(eng::Canvas& canvas) {
  if (!_regular || !is_visible()) return;
  _draw_notices(canvas);
  if (_respawn_left >= 0.0) _draw_death(canvas);
  // The fade is eased: half way through, at 0.5, the board is already 0.75 opaque. It is painted
  // last, over the notices and the death panel, and goes on being painted after closing until the
  // fade has run down.
  if (_board > 0.001f) _draw_scoreboard(canvas, 1.0f - (1.0f - _board) * (1.0f - _board));
}

void NetFeed::_draw_notices(eng::Canvas& canvas) const {
  float y = toasts_origin.y;
  for (const Notice& n : _notices) {
    // A notice appears over its first 0.25 s and fades over its last 0.5 s. The product of the two
    // serves as its opacity, so a very short toast_time still gives a smooth curve.
    const float appear = std::clamp(static_cast<float>(n.age / 0.25), 0.0f, 1.0f);
    const float fade = std::clamp(static_cast<float>((toast_time - n.age) / 0.5), 0.0f, 1.0f);
    const float a = appear * fade;
    // The plate fits its text plus 30 pixels, up to 520. The text is limited to the width less 22,
    // which leaves 8 pixels on its right: 498 at the widest.
    const float width = std::min(_regular->get_string_width(n.text, 15) + 30.0f, 520.0f);
    // Slides in from 40 pixels to the left, fast at first and slowing toward its place.
    const float left = toasts_origin.x - 40.0f * std::pow(1.0f - appear, 2.5f);
    eng::StyleBoxFlat plate = _plate;
    plate.bg_color.a = 0.72f * a;
    plate.border_color = with_alpha(n.color, 0.95f * a);
    plate.shadow_color = BLACK.with_alpha(0.3f * a);
    canvas.draw_style_box(plate, Rect2(left, y, width, 32.0f));
    _text(canvas, _regular, Vector2(left + 14.0f, y + 21.0f), n.text, 15,
          WHITE.with_alpha(0.95f * a), 4, HAlign::LEFT, width - 22.0f);
    // A fading notice gives up its room gradually, from 38 pixels down to 15.2, so those below it
    // close up without a large jump.
    y += 38.0f * (0.4f + 0.6f * fade);
  }
}

void NetFeed::_draw_death(eng::Canvas& canvas) const {
  // The entrance lasts 0.3 s and slows toward its end: after 0.15 s the panel is about 82% opaque
  // and has some 3 of its 18 pixels left to rise.
  const float t = std::clamp(static_cast<float>(_death_age / 0.3), 0.0f, 1.0f);
  const float appear = 1.0f - std::pow(1.0f - t, 2.5f);
  const bool known = _killer_known();
  const Vector2 size = get_size();
  // The tall panel has the weapon and health lines, which need a killer other than the player; the
  // short one holds the title alone.
  const float height = known ? 132.0f : 76.0f;
  const float left = std::round((size.x - PANEL_WIDTH) * 0.5f);
  const float top = 0.58f * size.y + (1.0f - appear) * 18.0f;

  eng::StyleBoxFlat plate = _plate;
  plate.bg_color = Color(0.03f, 0.035f, 0.05f, 0.8f * appear);
  plate.border_color = with_alpha(death_color, 0.95f * appear);
  plate.shadow_color = BLACK.with_alpha(0.35f * appear);
  canvas.draw_style_box(plate, Rect2(left, top, PANEL_WIDTH, height));
  canvas.draw_rect(Rect2(left + 3.0f, top, PANEL_WIDTH - 3.0f, 2.0f),
                   with_alpha(death_color, 0.55f * appear));

  const float title_y = top + 38.0f;
  if (known) {
    const std::string lead = "Вас ликвидировал ";
    const float lead_w = _bold->get_string_width(lead, 22);
    // The room left for the name after the opening words and 22 pixels of margin on each side. A
    // longer name is limited to it, and the centring uses the limited width.
    const float name_room = PANEL_WIDTH - 44.0f - lead_w;
    const float name_w = std::min(_bold->get_string_width(_death.killer, 22), name_room);
    const float x = left + std::round((PANEL_WIDTH - lead_w - name_w) * 0.5f);
    _text(canvas, _bold, Vector2(x, title_y), lead, 22, WHITE.with_alpha(appear), 5);
    _text(canvas, _bold, Vector2(x + lead_w, title_y), _death.killer, 22,
          with_alpha(_death.tint, appear), 5, HAlign::LEFT, name_room);

    // The weapon line: icon, title and the headshot words, centred together.
    const float line_top = title_y + 18.0f;
    const eng::Texture2D* icon = _death.icon.get();
    float icon_w = 0.0f;
    // The height is tested because it is the divisor below. The icon is 24 pixels high and between
    // 28.8 and 96 wide, so an odd shape cannot crowd out the weapon's title.
    if (icon && icon->get_height() > 0) {
      const float aspect = static_cast<float>(icon->get_width()) / icon->get_height();
      icon_w = 24.0f * std::clamp(aspect, 1.2f, 4.0f);
    }
    const std::string weapon(NetProtocol::weapon_title(_death.weapon));
    const std::string head = _death.headshot ? "  ·  В ГОЛОВУ" : "";
    const float weapon_w = _bold->get_string_width(weapon, 16);
    const float head_w = head.empty() ? 0.0f : _caps->get_string_width(head, 13);
    // The whole line is measured before anything is painted, since its parts are centred as one;
    // the 12-pixel gap counts only when there is an icon.
    const float line_w = (icon_w > 0.0f ? icon_w + 12.0f : 0.0f) + weapon_w + head_w;
    float x2 = left + std::round((PANEL_WIDTH - line_w) * 0.5f);
    if (icon_w > 0.0f) {
      canvas.draw_texture_rect(_death.icon, Rect2(x2, line_top, icon_w, 24.0f),
                               WHITE.with_alpha(appear));
      x2 += icon_w + 12.0f;
    }
    _text(canvas, _bold, Vector2(x2, line_top + 18.0f), weapon, 16, WHITE.with_alpha(appear), 4);
    if (!head.empty())
      _text(canvas, _caps, Vector2(x2 + weapon_w, line_top + 17.0f), head, 13,
            with_alpha(headshot_color, appear), 4);

    // The killer's health.
    const float base = line_top + 40.0f;
    const float x3 = left + 22.0f;
    const double most = std::max(std::isfinite(_death.max_health) ? _death.max_health : 100.0, 1.0);
    const double hp =
        std::clamp(std::isfinite(_death.killer_health) ? _death.killer_health : 0.0, 0.0, most);
    // The share of health drives both the bar's length and its colour: red up to 0.15, green from
    // 0.75, and an even mix at 0.45.
    const float frac = static_cast<float>(hp / most);
    const Color bar = eng::lerp(Color(1.0f, 0.3f, 0.22f), Color(0.45f, 1.0f, 0.5f),
                                eng::smoothstep(0.15f, 0.75f, frac));
    const std::string label = hp > 0.0 ? "Здоровье противника: " : "Противник тоже погиб";
    _text(canvas, _regular, Vector2(x3, base), label, 15, WHITE.with_alpha(0.85f * appear), 4);
    if (hp > 0.0) {
      const float label_w = _regular->get_string_width(label, 15);
      _text(canvas, _bold, Vector2(x3 + label_w, base),
            eng::sprintf("%d HP", eng::to_int(hp, eng::Rounding::UP)), 15,
            with_alpha(eng::lerp(bar, WHITE, 0.35f), appear), 4);
    }
    // The track ends at 22 + 248 + 168 = 438, which leaves the same 22-pixel margin as on the
    // left. The label and the number must fit in the 248 pixels before it.
    const Rect2 track(x3 + 248.0f, base - 11.0f, 168.0f, 10.0f);
    canvas.draw_rect(track, WHITE.with_alpha(0.12f * appear));
    if (frac > 0.0f)
      canvas.draw_rect(Rect2(track.position, Vector2(frac * 168.0f, 10.0f)),
                       with_alpha(bar, 0.95f * appear));
  } else {
    _text(canvas, _bold, Vector2(left, title_y), death_title(), 22, WHITE.with_alpha(appear), 5,
          HAlign::CENTER, PANEL_WIDTH);
  }

  // The bottom stripe shrinks with the time left: 3 s of 5 give 0.6 of the width. show_death()
  // keeps the divisor above zero.
  const float left_share =
      std::clamp(static_cast<float>(_respawn_left / _respawn_total), 0.0f, 1.0f);
  canvas.draw_rect(Rect2(left + 3.0f, top + height - 3.0f, (PANEL_WIDTH - 3.0f) * left_share, 3.0f),
                   with_alpha(death_color, 0.8f * appear));
  _text(canvas, _bold, Vector2(std::round((size.x - 600.0f) * 0.5f), top + height + 40.0f),
        countdown_text(), 26, WHITE, 7, HAlign::CENTER, 600.0f);
}

void NetFeed::_draw_scoreboard(eng::Canvas& canvas, float alpha) const {
  const bool known = my_team >= 0;
  const std::vector<Row> rows = scoreboard_rows();
  Rect2 board = scoreboard_rect();
  // Only the drawn copy moves, by up to 10 pixels while fading; scoreboard_rect() keeps reporting
  // the place at rest.
  board.position.y += (1.0f - alpha) * 10.0f;
  const float bx = board.position.x, by = board.position.y, bw = board.size.x;

  // The shared style is copied because the fade changes its opacities. The factors repeat those of
  // the constructor, so a change there must be made here too.
  eng::StyleBoxFlat style = _board_style;
  style.bg_color.a = 0.86f * alpha;
  style.border_color.a = 0.09f * alpha;
  style.shadow_color.a = 0.35f * alpha;
  canvas.draw_style_box(style, board);
  canvas.draw_rect(Rect2(bx + 10.0f, by, bw - 20.0f, 3.0f), with_alpha(accent, 0.9f * alpha));

  const float left = bx + 22.0f, right = bx + bw - 22.0f;
  const std::string title = eng::to_upper(room_title);
  _text(canvas, _caps, Vector2(left, by + 28.0f),
        eng::sprintf(known ? "5 НА 5  ·  %s" : "СЕТЕВОЙ БОЙ  ·  %s", title), 12,
        with_alpha(accent, alpha));

  Color heading = WHITE;
  const int winner = int_of(match_info, "winner", -1);
  // The heading is coloured for a win or a loss; a draw, a running match or an unknown team leaves
  // it white.
  if (_match_ended && known && winner >= 0) heading = winner == my_team ? mate_color : enemy_color;
  _text(canvas, _bold, Vector2(left, by + 56.0f), scoreboard_heading(), 22,
        with_alpha(heading, alpha));
  if (!room_code.empty())
    _text(canvas, _caps, Vector2(right - 400.0f, by + 28.0f),
          eng::sprintf("КОД КОМНАТЫ  ·  %s", room_code), 11, WHITE.with_alpha(0.55f * alpha), 0,
          HAlign::RIGHT, 400.0f);
  int humans = 0;
  for (const Row& r : rows) humans += r.human ? 1 : 0;
  // The occupancy line comes from a callback set from outside; without one it is left out.
  if (occupancy_text)
    _text(canvas, _regular, Vector2(right - 400.0f, by + 55.0f),
          occupancy_text(humans, static_cast<int>(rows.size()) - humans), 15,
          WHITE.with_alpha(0.8f * alpha), 0, HAlign::RIGHT, 400.0f);

  // The columns are placed from the right edge, so on a narrow screen the name column is the one
  // that shrinks.
  const float kills_x = right - 372.0f, deaths_x = right - 282.0f, xp_x = right - 192.0f;
  const float ping_x = right - 88.0f;
  const float hair = by + HEAD;
  canvas.draw_rect(Rect2(bx + 12.0f, hair, bw - 24.0f, 1.0f), WHITE.with_alpha(0.08f * alpha));
  const Color caption = WHITE.with_alpha(0.45f * alpha);
  _text(canvas, _caps, Vector2(left + 46.0f, hair + 18.0f), "ИГРОК", 10, caption);
  _text(canvas, _caps, Vector2(kills_x, hair + 18.0f), "УБИЙСТВА", 10, caption, 0, HAlign::CENTER,
        80.0f);
  _text(canvas, _caps, Vector2(deaths_x, hair + 18.0f), "СМЕРТИ", 10, caption, 0, HAlign::CENTER,
        80.0f);
  _text(canvas, _caps, Vector2(xp_x, hair + 18.0f), "ОПЫТ", 10, caption, 0, HAlign::CENTER, 80.0f);
  _text(canvas, _caps, Vector2(ping_x, hair + 18.0f), "ПИНГ", 10, caption, 0, HAlign::CENTER,
        90.0f);

  // These heights must equal those in _board_height(), or the rows would run past the panel or
  // leave a gap above the footer.
  const float row_h = known ? 36.0f : 40.0f;
  float y = hair + CAPTIONS;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const Color team_color = r.team == my_team ? mate_color : enemy_color;
    // A header is painted where the team differs from the row above, so it relies on
    // scoreboard_rows() keeping each team together. The test for the first row comes first,
    // because rows[i - 1] does not exist there.
    if (known && (i == 0 || rows[i - 1].team != r.team)) {
      const float hmid = y + TEAM_HEADER * 0.5f;
      canvas.draw_rect(Rect2(bx + 10.0f, y + TEAM_HEADER - 4.0f, bw - 20.0f, 1.0f),
                       with_alpha(team_color, 0.35f * alpha));
      std::string name = eng::to_upper(NetProtocol::team_name(r.team));
      if (r.team == my_team) name += "  ·  ВАША КОМАНДА";
      _text(canvas, _caps, Vector2(bx + 22.0f, hmid + 4.0f), name, 12,
            with_alpha(team_color, alpha));
      _text(canvas, _bold, Vector2(bx + bw - 10.0f - 12.0f - 100.0f, hmid + 7.0f),
            eng::sprintf("%d", _score(r.team)), 20, with_alpha(team_color, alpha), 0, HAlign::RIGHT,
            100.0f);
      y += TEAM_HEADER;
    }
    const Rect2 box(bx + 10.0f, y + 2.0f, bw - 20.0f, row_h - 4.0f);
    const float mid = y + row_h * 0.5f;
    const bool mine = r.slot == my_slot;
    // The player's own row gets a fill and a frame in place of the striping that the other even
    // rows have.
    if (mine) {
      canvas.draw_rect(box, with_alpha(accent, 0.16f * alpha));
      canvas.draw_rect(box, with_alpha(accent, 0.95f * alpha), /*filled=*/false, 2.0f);
    } else if (i % 2 == 0) {
      canvas.draw_rect(box, WHITE.with_alpha(0.035f * alpha));
    }
    if (known)
      canvas.draw_rect(Rect2(box.position, Vector2(3.0f, box.size.y)),
                       with_alpha(team_color, 0.85f * alpha));
    // A dead player's row is dimmed to 45%, while the cross after the name uses the full board
    // opacity and stays clear to see.
    const float a = r.dead ? alpha * 0.45f : alpha;
    // The place number runs on through both teams, so with five in each the second block starts at
    // 6.
    _text(canvas, _caps, Vector2(left - 6.0f, mid + 5.0f), eng::sprintf("%d", int(i) + 1), 11,
          WHITE.with_alpha(0.35f * a), 0, HAlign::CENTER, 18.0f);
    RankIcon::draw_badge(canvas, r.rank, Vector2(left + 28.0f, mid), 13.0f, a);

    const eng::FontRef& name_font = mine || r.human ? _bold : _regular;
    const Color name_color = mine ? accent : r.human ? WHITE : bot_color;
    // The name starts 46 pixels in, so subtracting 56 leaves 10 before the kills column. On a
    // board 800 wide that gives 328 pixels, or 306 for a dead player, whose cross needs 22.
    const float name_room = kills_x - left - 56.0f - (r.dead ? 22.0f : 0.0f);
    _text(canvas, name_font, Vector2(left + 46.0f, mid + 6.0f), r.name, 16,
          with_alpha(name_color, a), 0, HAlign::LEFT, name_room);
    if (r.dead) {
      // The cross follows the visible end of the name, so a name wider than its room is measured
      // as cut. Its far edge lies 13 + 4.5 = 17.5 pixels on, inside the 22 set aside.
      const float name_w = std::min(name_font->get_string_width(r.name, 16), name_room);
      const Vector2 c(left + 46.0f + name_w + 13.0f, mid);
      const Color cross = with_alpha(death_color, 0.9f * alpha);
      canvas.draw_line(c + Vector2(-4.5f, -4.5f), c + Vector2(4.5f, 4.5f), cross, 2.0f, true);
      canvas.draw_line(c + Vector2(-4.5f, 4.5f), c + Vector2(4.5f, -4.5f), cross, 2.0f, true);
    }
    _text(canvas, _bold, Vector2(kills_x, mid + 7.0f), eng::sprintf("%d", r.kills), 18,
          WHITE.with_alpha(a), 0, HAlign::CENTER, 80.0f);
    _text(canvas, _regular, Vector2(deaths_x, mid + 6.0f), eng::sprintf("%d", r.deaths), 16,
          WHITE.with_alpha(0.75f * a), 0, HAlign::CENTER, 80.0f);
    if (r.xp > 0)
      _text(canvas, _regular, Vector2(xp_x, mid + 6.0f), eng::sprintf("+%d", r.xp), 16,
            with_alpha(headshot_color, a), 0, HAlign::CENTER, 80.0f);
    else
      _text(canvas, _regular, Vector2(xp_x, mid + 6.0f), "0", 16, WHITE.with_alpha(0.45f * a), 0,
            HAlign::CENTER, 80.0f);
    // Humans show their ping, coloured by the two limits, each of which belongs to the better
    // colour; a dash stands for no measurement. Bots get a tag in that column instead.
    if (r.human) {
      if (r.ping >= 0) {
        const Color ping = r.ping <= ping_good  ? ping_good_color
                           : r.ping <= ping_bad ? ping_mid_color
                                                : ping_bad_color;
        _text(canvas, _regular, Vector2(ping_x, mid + 6.0f), eng::sprintf("%d мс", r.ping), 15,
              with_alpha(ping, a), 0, HAlign::CENTER, 90.0f);
      } else {
        _text(canvas, _regular, Vector2(ping_x, mid + 6.0f), "—", 15, WHITE.with_alpha(0.45f * a),
              0, HAlign::CENTER, 90.0f);
      }
    } else {
      // The tag is 44 wide in a column of 90, so an offset of 23 centres it.
      const Rect2 tag(ping_x + 23.0f, mid - 10.0f, 44.0f, 20.0f);
      canvas.draw_rect(tag, with_alpha(bot_color, 0.16f * a));
      canvas.draw_rect(tag, with_alpha(bot_color, 0.6f * a), /*filled=*/false, 1.0f);
      _text(canvas, _caps, Vector2(tag.position.x, mid + 4.5f), "БОТ", 10, with_alpha(bot_color, a),
            0, HAlign::CENTER, 44.0f);
    }
    y += row_h;
  }
  // y now stands below the last row, so the rule and the footer follow the real number of rows and
  // headers.
  canvas.draw_rect(Rect2(bx + 12.0f, y + 2.0f, bw - 24.0f, 1.0f), WHITE.with_alpha(0.08f * alpha));
  std::string foot;
  // After the match the footer counts down to the next one; during it, it tells how to close the
  // board, by touch or by key.
  if (_match_ended) {
    foot = eng::sprintf("Новый матч через %d с  ·  счёт и убийства обнулятся",
                        std::max(eng::to_int(match_left, eng::Rounding::UP), 0));
  } else {
    foot = GameInput::touch_ui ? "Коснитесь счёта вверху, чтобы закрыть таблицу"
                               : "Отпустите TAB, чтобы закрыть";
    foot += "  ·  Пригласить друга — в меню паузы";
  }
  _text(canvas, _regular, Vector2(bx, y + 25.0f), foot, 13, WHITE.with_alpha(0.5f * alpha), 0,
        HAlign::CENTER, bw);
}
