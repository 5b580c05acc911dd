/*
 * Draws the battle's top plate, the boss bar under it and the large banners, all in immediate
 * mode. Signals and setters only store state; _process then ages it (the pop of a changed number,
 * the boss bar's slide and trail, the banner's life) and asks for a redraw, and _draw reads the
 * result. The plate is chosen by the battle's mode, but network info, once set, takes over and
 * only its plate is drawn. Each plate records its bottom edge, which the boss bar hangs from, so
 * the plate has to be drawn first.
 */
#include "scripts/mode_hud.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/os.h"
#include "engine/core/text.h"
#include "engine/ui/canvas.h"
#include "scripts/battle_mode.h"
#include "scripts/enemy.h"
#include "scripts/enemy_spawner.h"
#include "scripts/game_input.h"
#include "scripts/net/net_protocol.h"

namespace {

using eng::Color;
using eng::HAlign;
using eng::Rect2;
using eng::Vector2;

constexpr Color WHITE{1.0f, 1.0f, 1.0f};
constexpr double BANNER_FADE = 0.45;

// Takes a double because the banner and break times are doubles; narrowing happens only after the
// clamp.
float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// Eases both ends: 0.25 gives 0.156, 0.5 gives 0.5, and the slope is zero at 0 and 1, so slides
// start and stop softly.
float smoothstep01(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

// A line running from transparent at both ends to `color` in the middle.
void faded_line(eng::Canvas& canvas, float x0, float x1, float y, float width, const Color& color) {
  const std::array<Vector2, 3> points{Vector2(x0, y), Vector2((x0 + x1) * 0.5f, y), Vector2(x1, y)};
  // The ends keep the colour's own red, green and blue and lose only alpha, so the line does not
  // darken as it fades.
  const std::array<Color, 3> colors{color.with_alpha(0.0f), color, color.with_alpha(0.0f)};
  canvas.draw_polyline_colors(points, colors, width, /*antialiased=*/true);
}

}  // namespace

// The HUD takes no mouse input itself; taps on the network plate are tested through
// hit_net_plate().
ModeHud::ModeHud(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
  _plate_style.bg_color = Color(0.03f, 0.035f, 0.05f, 0.62f);
  _plate_style.set_corner_radius_all(8.0f);
  _plate_style.set_border_width_all(1.0f);
  _plate_style.border_color = WHITE.with_alpha(0.1f);
  _plate_style.shadow_size = 10.0f;
  _plate_style.shadow_color = Color(0.0f, 0.0f, 0.0f, 0.25f);
}

void ModeHud::_ready() {
  // All three fonts are made together from the default font. Without one they stay empty and
  // _draw() returns at once.
  if (const eng::FontRef& base = eng::Font::get_default()) {
    _plain = base;
    _bold = base->with_variation({.embolden = 0.9f});
    _caps = base->with_variation({.embolden = 0.6f, .glyph_spacing = 3.0f});
  }
  // The battle's signals are connected here, so `battle` has to be set before the node becomes
  // ready. Drawing and tracking look it up again each time and cope with it being gone.
  if (BattleMode* mode = battle.get()) {
    mode->announced.connect(this, &ModeHud::show_banner);
    mode->boss_changed.connect(this, &ModeHud::on_boss_changed);
  }
}

// ---- state ------------------------------------------------------------------------------

void ModeHud::set_net_info(std::optional<NetInfo> info) {
  if (info) {
    // The server's numbers, used only as they make sense.
    for (int* count : {&info->kills, &info->deaths, &info->humans, &info->bots})
      *count = std::max(*count, 0);
    if (info->team) {
      NetInfo::Team& team = *info->team;
      // _draw_net_plate() indexes the score with `team` and `1 - team`, so any value but 0 and 1
      // drops the team block, and the plate falls back to kills and deaths.
      if (team.team < 0 || team.team > 1) {
        info->team.reset();
      } else {
        // Tested before the max, since std::max(NaN, 0.0) would return the NaN and pass it on to
        // the clock.
        if (!std::isfinite(team.left)) team.left = 0.0;
        team.left = std::max(team.left, 0.0);
        for (int& s : team.score) s = std::max(s, 0);
      }
    }
  }
  _net_info = std::move(info);
  queue_redraw();
}

// Setting the seen counters to -1 means "not looked yet": the first numbers of the next battle are
// taken over without a pop. The network info is left to set_net_info().
void ModeHud::clear() {
  _banner.reset();
  _banner_age = 0.0;
  _boss_enemy.reset();
  _boss = Boss{};
  _cover = 0.0f;
  _pop = 0.0f;
  _seen_kills = _seen_left = _seen_stage_kills = _seen_stage = -1;
  queue_redraw();
}

int ModeHud::_kills() const {
  const EnemySpawner* spawner = enemies.get();
  return spawner ? spawner->kills : 0;
}

// Compares the current numbers with those of the previous frame and sets _pop to 1 when the
// displayed one changed. The seen values are stored even when nothing pops, so a later change is
// measured from the latest number.
void ModeHud::_track_changes() {
  if (_net_info) {
    const int kills = _net_info->kills;
    if (kills != _seen_net_kills) {
      // The first number after joining does not pop, and neither does a drop, such as a counter
      // starting over.
      if (_seen_net_kills >= 0 && kills > _seen_net_kills) _pop = 1.0f;
      _seen_net_kills = kills;
    }
    return;
  }
  // Forgotten while there is no network info, so the next network fight starts with a silent first
  // reading.
  _seen_net_kills = -1;
  const BattleMode* mode = battle.get();
  if (mode == nullptr) return;
  // Only what the plate's main line shows pops it: the kills in the endless fight, the enemies
  // left falling in the waves, the arms race's stage or its kills.
  const int kills = _kills();
  if (kills != _seen_kills && _seen_kills >= 0 && mode->mode == BattleMode::ENDLESS) _pop = 1.0f;
  const int left = mode->remaining();
  // Only a fall counts: a new wave raising the number from 0 to 12 stays still, while 12 to 11
  // pops.
  if (left != _seen_left && _seen_left >= 0 && left < _seen_left) _pop = 1.0f;
  // The stage is compared too, because passing a stage may leave the kill count at a value already
  // seen.
  if ((mode->stage_kills != _seen_stage_kills || mode->stage != _seen_stage) &&
      _seen_stage_kills >= 0)
    _pop = 1.0f;
  _seen_kills = kills;
  _seen_left = left;
  _seen_stage_kills = mode->stage_kills;
  _seen_stage = mode->stage;
}

Enemy* ModeHud::get_boss_enemy() const { return _boss_enemy.get(); }

void ModeHud::on_boss_changed(Enemy* boss) {
  if (boss == nullptr) {
    // A living boss taken away slides out; a dead one keeps its "ПОВЕРЖЕН" to the end.
    if (!_boss.dead) _boss_enemy.reset();
    return;
  }
  // A new boss replaces the old one at once, even if the old one's final text is still showing.
  _boss_enemy = boss;
  _boss.dead = false;
  _boss.dead_time = 0.0;
  _boss.name = boss->display_name.empty() ? "БОСС" : eng::to_upper(boss->display_name);
  // The floor of 1 keeps the bar's divisions by max_health away from zero.
  _boss.max_health = std::max(boss->max_health, 1.0f);
  // Bar and trail start full; the next _update_boss() brings in the real health.
  _boss.shown = _boss.trail = _boss.max_health;
  _boss.trail_wait = 0.0;
  _boss.flash = 0.0f;
  // The same boss may be announced twice; without this check its death would be handled twice.
  if (!boss->died.is_connected(this, &ModeHud::_on_boss_died))
    boss->died.connect(this, &ModeHud::_on_boss_died);
}

// Earlier bosses stay connected, so a death counts only when it is that of the boss now on the
// bar.
void ModeHud::_on_boss_died(Enemy* enemy) {
  if (enemy == nullptr || enemy != _boss_enemy.get()) return;
  _boss.dead = true;
  _boss.dead_time = 0.0;
  _boss.shown = 0.0f;
  _boss.flash = 1.0f;
}

// _cover is the bar's presence, 0 hidden to 1 fully in, and moves toward `want`. A living boss
// wants 1, a dead one 1 for another 1.6 s, and no boss 0.
void ModeHud::_update_boss(double delta) {
  float want = 0.0f;
  const Enemy* boss = _boss_enemy.get();
  if (boss != nullptr && !_boss.dead) {
    const float health = std::max(boss->health, 0.0f);
    // The margin of 0.01 ignores tiny losses. A real hit restarts the 0.35 s wait, so during rapid
    // fire the trail holds still and shows the damage as one piece.
    if (health < _boss.shown - 0.01f) {
      _boss.flash = 1.0f;
      _boss.trail_wait = 0.35;
    }
    _boss.shown = health;
    want = 1.0f;
  } else if (_boss.dead) {
    // Dead, whether the body is still there or already freed.
    _boss.dead_time += delta;
    want = _boss.dead_time < 1.6 ? 1.0f : 0.0f;
  }
  // Slides in over 0.3 s and out over 0.6 s. After a death the bar is therefore gone after about
  // 1.6 + 0.6 = 2.2 s.
  const float step = static_cast<float>(delta / (want > _cover ? 0.3 : 0.6));
  _cover = eng::move_toward(_cover, want, step);
  // The boss is let go only when the bar is fully out, so the bar keeps its text and state while
  // it fades.
  if (_cover <= 0.0f && want <= 0.0f) {
    _boss_enemy.reset();
    _boss.dead = false;
  }
  _boss.flash = std::max(_boss.flash - static_cast<float>(delta / 0.25), 0.0f);
  // After the wait the trail drains at 80% of full health per second: with 1000 health, a hit of
  // 200 is caught up in 0.25 s.
  if (_boss.trail_wait > 0.0)
    _boss.trail_wait -= delta;
  else
    _boss.trail = eng::move_toward(_boss.trail, _boss.shown,
                                   0.8f * _boss.max_health * static_cast<float>(delta));
  // Health that rises during the wait would overtake the trail; this keeps the trail at or above
  // the bar.
  _boss.trail = std::max(_boss.trail, _boss.shown);
}

// The stored rect outlives the plate, so the network info is checked as well. A margin of 14 px on
// each side makes the plate easier to tap.
bool ModeHud::hit_net_plate(const Vector2& global_point) const {
  if (!_net_info || !(_net_rect.size.x > 0.0f) || !is_visible_in_tree()) return false;
  return _net_rect.grow(14.0f).has_point(to_local(global_point));
}

// A new banner replaces the current one; there is no queue. The texts are copied because the views
// may not outlive the call. A hold of 0.2 becomes 0.6, so that banner is gone after 0.6 + 0.45 =
// 1.05 s.
void ModeHud::show_banner(std::string_view kind, std::string_view kicker, std::string_view title,
                          std::string_view subtitle, double hold) {
  _banner = Banner{std::string(kind), std::string(kicker), std::string(title),
                   std::string(subtitle), std::max(hold, 0.6)};
  _banner_age = 0.0;
  banner_shown.emit();
  queue_redraw();
}

// Moves in step with the bar's fade: at _cover 0.5 it is 26 px. Fully in, the bar ends 8 + 19 + 14
// = 41 px below the plate.
float ModeHud::get_top_inset() const { return 52.0f * smoothstep01(_cover); }

void ModeHud::_process(double delta) {
  // The pop fades before the numbers are compared, so one set in this frame is drawn at full
  // strength.
  _pop = std::max(_pop - static_cast<float>(delta / 0.3), 0.0f);
  _track_changes();
  _update_boss(delta);
  if (_banner) {
    _banner_age += delta;
    if (_banner_age >= _banner->hold + BANNER_FADE) _banner.reset();
  }
  queue_redraw();
}

// ---- texts ------------------------------------------------------------------------------

std::string ModeHud::default_clock_text(double seconds) {
  // Rounded up, so the clock reaches 0:00 only when the time is really out: 59.2 s gives 60 and
  // shows 1:00. Negative times show 0:00.
  const int total = std::max(eng::to_int(seconds, eng::Rounding::UP), 0);
  return eng::sprintf("%d:%02d", total / 60, total % 60);
}

// Russian number forms: 1 and 21 take `one`, 2 to 4 and 22 to 24 `few`, the rest `many`. The teens
// go first because 11 to 14 take `many` despite their last digit; 112 is reduced to 12 and lands
// there.
std::string_view ModeHud::plural(int count, std::string_view one, std::string_view few,
                                 std::string_view many) {
  // The remainder is taken before the sign is flipped, since negating the smallest int would
  // overflow.
  const int n = count < 0 ? -(count % 100) : count % 100;
  if (n >= 11 && n <= 14) return many;
  if (n % 10 == 1) return one;
  if (n % 10 >= 2 && n % 10 <= 4) return few;
  return many;
}

std::string ModeHud::crowd_text(int humans, int bots) {
  return eng::sprintf("%d %s + %d %s", humans, plural(humans, "ИГРОК", "ИГРОКА", "ИГРОКОВ"), bots,
                      plural(bots, "БОТ", "БОТА", "БОТОВ"));
}

// ---- drawing ----------------------------------------------------------------------------

void ModeHud::_text(eng::Canvas& canvas, const eng::FontRef& font, const Vector2& at,
                    std::string_view text, int size, const Color& color, int outline, HAlign align,
                    float width) const {
  if (!font) return;
  // Without a box width there is nothing to align in, so the text is measured and its start
  // shifted: 100 px of text centred on x = 0 starts at -50. The inner call leaves out alignment
  // and width and draws from that point.
  if (width <= 0.0f && align != HAlign::LEFT) {
    // Aligned on the point itself, never cut.
    const float w = font->get_string_width(text, size);
    _text(canvas, font, Vector2(at.x - (align == HAlign::CENTER ? w * 0.5f : w), at.y), text, size,
          color, outline);
    return;
  }
  // The outline goes under the letters, and its alpha follows the text's so that both fade
  // together.
  if (outline > 0)
    canvas.draw_string_outline(font, at, text, align, width, size, outline,
                               Color(0.0f, 0.0f, 0.0f, 0.75f * color.a));
  canvas.draw_string(font, at, text, align, width, size, color);
}

// Draws the shared background and returns its rect, from which the callers lay out their text. The
// left edge is rounded to a whole pixel to keep the border sharp.
Rect2 ModeHud::_plate(eng::Canvas& canvas, float width, float height,
                      const Color& line_color) const {
  const Rect2 rect(std::round((get_size().x - width) * 0.5f), plate_top, width, height);
  canvas.draw_style_box(_plate_style, rect);
  const float cx = rect.get_center().x;
  faded_line(canvas, cx - 0.32f * width, cx + 0.32f * width, rect.position.y + 1.0f, 2.0f,
             line_color.with_alpha(0.9f));
  return rect;
}

void ModeHud::_draw(eng::Canvas& canvas) {
  // _plain is made together with these two, so the drawing methods below use it without a check.
  if (!_caps || !_bold) return;
  if (_net_info) {
    _draw_net_plate(canvas);
    return;
  }
  const BattleMode* mode = battle.get();
  if (mode == nullptr) return;
  if (mode->mode == BattleMode::WAVES)
    _draw_waves_plate(canvas, *mode);
  else if (mode->mode == BattleMode::ARMS)
    _draw_arms_plate(canvas, *mode);
  else
    _draw_endless_plate(canvas, *mode);
  if (_cover > 0.0f) _draw_boss_bar(canvas);
  if (_banner) _draw_banner(canvas);
}

void ModeHud::_draw_endless_plate(eng::Canvas& canvas, const BattleMode& mode) {
  const Rect2 plate = _plate(canvas, 320.0f, 64.0f, accent);
  _plate_bottom = plate.get_end().y;
  const float cx = plate.get_center().x;
  const float top = plate.position.y;
  const int kills = _kills();
  const PlayerProfile* profile = mode.get_profile().get();
  // The running count is included, so the record climbs live once beaten: a best of 40 with 43
  // kills shows 43.
  const int best = std::max(profile ? profile->get_best_kills(mode.get_arena_key()) : 0, kills);
  _text(canvas, _caps, Vector2(cx, top + 22.0f),
        eng::sprintf("БЕСКОНЕЧНЫЙ БОЙ  ·  РЕКОРД %d", best), 11, accent.with_alpha(0.95f), 0,
        HAlign::CENTER);
  // The origin is moved to the middle of the line before scaling, so the number swells around its
  // own centre instead of drifting sideways.
  const float s = 1.0f + 0.22f * eng::ease_out(_pop, 0.5f);
  canvas.set_transform(Vector2(cx, top + 44.0f), 0.0f, Vector2(s));
  _text(canvas, _bold, Vector2(0.0f, 10.0f), eng::sprintf("Убийства: %d", kills), 28, WHITE, 6,
        HAlign::CENTER);
  canvas.reset_transform();
}

void ModeHud::_draw_waves_plate(eng::Canvas& canvas, const BattleMode& mode) {
  const bool boss_wave = mode.is_boss_wave(mode.wave);
  // The boss tone waits for the fight itself; during a break the plate keeps the normal accent.
  const Color tone = boss_wave && !mode.in_break ? boss_color : accent;
  const Rect2 plate = _plate(canvas, 380.0f, 72.0f, tone);
  _plate_bottom = plate.get_end().y;
  const float top = plate.position.y;
  const float left = plate.position.x + 16.0f, right = plate.get_end().x - 16.0f;
  const std::string kicker =
      boss_wave ? eng::sprintf("ВОЛНА %d  ·  БОСС", mode.wave)
                : eng::sprintf("ВОЛНЫ ШТУРМА  ·  ВОЛНА %d", std::max(mode.wave, 1));
  _text(canvas, _caps, Vector2(left, top + 21.0f), kicker, 11, tone.with_alpha(0.95f), 0);

  std::string line;
  float fraction = 0.0f;
  Color bar = tone;
  if (mode.wave <= 0) {
    line = "Приготовьтесь…";
  } else if (mode.in_break) {
    // Rounded up and held at 1 or more, so the break never reads 0: 2.3 s left shows 3.
    line = eng::sprintf("Передышка  ·  %d",
                        std::max(eng::to_int(mode.break_left, eng::Rounding::UP), 1));
    // The bar empties during a break and fills during a wave. The floor under break_time avoids a
    // division by zero.
    fraction = clamp01(mode.break_left / std::max(mode.break_time, 0.01));
    bar = heal_color;
  } else {
    const int size = std::max(mode.wave_size, 1);
    const int left_now = mode.remaining();
    line = eng::sprintf("Осталось: %d из %d", left_now, size);
    // The share already beaten: 3 left of 10 fills 0.7 of the bar.
    fraction = 1.0f - static_cast<float>(left_now) / static_cast<float>(size);
  }
  // Scaled from the left end of the baseline, so the line grows to the right and its start stays
  // on the margin.
  const float s = 1.0f + 0.16f * eng::ease_out(_pop, 0.5f);
  canvas.set_transform(Vector2(left, top + 47.0f), 0.0f, Vector2(s));
  _text(canvas, _bold, Vector2(0.0f), line, 24, WHITE, 5);
  canvas.reset_transform();

  _text(canvas, _caps, Vector2(right, top + 21.0f), "УБИЙСТВА", 10, WHITE.with_alpha(0.55f), 0,
        HAlign::RIGHT);
  _text(canvas, _bold, Vector2(right, top + 47.0f), eng::sprintf("%d", _kills()), 24, WHITE, 5,
        HAlign::RIGHT);

  const Rect2 track(left, plate.get_end().y - 14.0f, plate.size.x - 32.0f, 5.0f);
  canvas.draw_rect(track, WHITE.with_alpha(0.12f));
  // More enemies left than the wave's size makes the fraction negative, and then nothing is drawn.
  if (fraction > 0.0f)
    canvas.draw_rect(Rect2(track.position, Vector2(track.size.x * std::min(fraction, 1.0f), 5.0f)),
                     bar.with_alpha(0.95f));
}

void ModeHud::_draw_arms_plate(eng::Canvas& canvas, const BattleMode& mode) {
  const bool final_stage = mode.is_final_stage();
  const Color tone = final_stage ? boss_color : accent;
  const Rect2 plate = _plate(canvas, 430.0f, 76.0f, tone);
  _plate_bottom = plate.get_end().y;
  const float top = plate.position.y;
  const float left = plate.position.x + 16.0f, right = plate.get_end().x - 16.0f;
  const int stages = mode.stage_count();
  // `stage` counts from 0, so 1 is added for display; the min keeps the text from passing the last
  // stage.
  _text(
      canvas, _caps, Vector2(left, top + 21.0f),
      eng::sprintf("ГОНКА ВООРУЖЕНИЙ  ·  ЭТАП %d ИЗ %d", std::min(mode.stage + 1, stages), stages),
      11, tone.with_alpha(0.95f), 0);

  // The stage's weapon, then the final round's hint or the stage's kill pips after it.
  const std::string weapon = eng::to_upper(mode.stage_weapon_name());
  const float baseline = top + 49.0f;
  const float s = 1.0f + 0.14f * eng::ease_out(_pop, 0.5f);
  canvas.set_transform(Vector2(left, baseline), 0.0f, Vector2(s));
  _text(canvas, _bold, Vector2(0.0f), weapon, 23, final_stage ? Color(1.0f, 0.82f, 0.78f) : WHITE,
        5);
  canvas.reset_transform();
  // Uses the scaled width, so the pips or hint move aside while the weapon's name pops.
  const float x = left + _bold->get_string_width(weapon, 23) * s + 14.0f;
  // Reserves 110 px at the right for the race time; a hint that does not fit in the rest is left
  // out.
  const float room = right - 110.0f - x;
  // At least 1, because the stage bar divides by it.
  const int per_stage = std::max(mode.kills_per_stage, 1);
  if (final_stage) {
    constexpr std::string_view HINT = "убейте Джаггернаута";
    if (!mode.finished && _plain->get_string_width(HINT, 14) <= room)
      _text(canvas, _plain, Vector2(x, baseline - 2.0f), HINT, 14, Color(1.0f, 0.72f, 0.66f, 0.9f),
            4);
  } else {
    for (int i = 0; i < per_stage; ++i) {
      const Vector2 c(x + 7.0f + 17.0f * static_cast<float>(i), baseline - 8.0f);
      const bool made = i < mode.stage_kills;
      // Only the newest pip swells with the pop; the others keep a radius of 6.
      const float r = made && i == mode.stage_kills - 1
                          ? 6.0f * (1.0f + 0.5f * eng::ease_out(_pop, 0.5f))
                          : 6.0f;
      const std::array<Vector2, 4> diamond{c + Vector2(0.0f, -r), c + Vector2(r, 0.0f),
                                           c + Vector2(0.0f, r), c + Vector2(-r, 0.0f)};
      if (made) {
        canvas.draw_colored_polygon(diamond, accent);
      } else {
        // A polyline is open, so the first corner is repeated to close the diamond.
        const std::array<Vector2, 5> outline{diamond[0], diamond[1], diamond[2], diamond[3],
                                             diamond[0]};
        canvas.draw_polyline(outline, WHITE.with_alpha(0.45f), 1.5f, /*antialiased=*/true);
      }
    }
  }

  _text(canvas, _bold, Vector2(right, top + 33.0f),
        BattleMode::format_race_time(mode.finished ? mode.finish_time : mode.elapsed), 21, WHITE, 5,
        HAlign::RIGHT);
  const PlayerProfile* profile = mode.get_profile().get();
  const double best = profile ? profile->get_best_arms_time(mode.get_arena_key()) : 0.0;
  // A best time of 0 counts as none and is shown as a dash.
  _text(canvas, _caps, Vector2(right, top + 50.0f),
        "ЛУЧШЕЕ  " + (best > 0.0 ? BattleMode::format_race_time(best) : std::string("—")), 10,
        gold.with_alpha(0.85f), 0, HAlign::RIGHT);

  // The stage bar: the stages passed filled, the current one filling and framed with a pulse.
  constexpr float GAP = 5.0f;
  const float span = plate.size.x - 32.0f;
  // The gaps are taken off before dividing. With ten stages, (398 - 45) / 10 gives segments of
  // 35.3 px, and the last one ends exactly on the right margin.
  const float w = (span - GAP * static_cast<float>(stages - 1)) / static_cast<float>(stages);
  const float y = plate.get_end().y - 13.0f;
  const Color current = final_stage ? boss_color : accent;
  // The phase is computed in double: a float could no longer tell single milliseconds apart after
  // some hours of running.
  const double ms = static_cast<double>(eng::os().get_ticks_msec());
  // Swings between 0.25 and 0.6, about once a second (2π / 0.006 is some 1047 ms).
  const float pulse = 0.25f + 0.35f * (0.5f + 0.5f * static_cast<float>(std::sin(0.006 * ms)));
  for (int i = 0; i < stages; ++i) {
    const Rect2 segment(left + (w + GAP) * static_cast<float>(i), y, w, 4.0f);
    canvas.draw_rect(segment, WHITE.with_alpha(0.12f));
    if (mode.finished || i < mode.stage) {
      canvas.draw_rect(segment, accent.with_alpha(0.95f));
    } else if (i == mode.stage) {
      // The final stage has no partial progress and is drawn full. Otherwise 2 kills of 4 fill
      // half the segment; the clamp holds extra kills inside it.
      const float part =
          final_stage ? 1.0f
                      : std::clamp(static_cast<float>(mode.stage_kills) / per_stage, 0.0f, 1.0f);
      if (part > 0.0f)
        canvas.draw_rect(Rect2(segment.position, Vector2(w * part, 4.0f)),
                         current.with_alpha(0.95f));
      canvas.draw_rect(segment, current.with_alpha(pulse), /*filled=*/false, 1.0f);
    }
  }
}

// Every colour here is multiplied by `a`, so the whole bar fades as one. Needs the _plate_bottom
// of this frame's plate.
void ModeHud::_draw_boss_bar(eng::Canvas& canvas) const {
  const float a = smoothstep01(_cover);
  const float w = std::min(boss_bar_width, 0.7f * get_size().x);
  const float x = std::round((get_size().x - w) * 0.5f);
  // Starts 10 px higher and settles 8 px below the plate as it fades in.
  const float top = _plate_bottom + 8.0f - 10.0f * (1.0f - a);
  _text(canvas, _caps, Vector2(x + 2.0f, top + 13.0f), _boss.name, 12, Color(1.0f, 0.86f, 0.82f, a),
        4);
  // Current health is rounded up, so a boss with 0.3 left shows 1 and not 0 while it lives.
  const std::string health =
      _boss.dead ? std::string("ПОВЕРЖЕН")
                 : eng::sprintf("%d / %d", eng::to_int(_boss.shown, eng::Rounding::UP),
                                eng::to_int(_boss.max_health, eng::Rounding::NEAREST));
  _text(canvas, _caps, Vector2(x + w - 220.0f, top + 13.0f), health, 11, WHITE.with_alpha(0.8f * a),
        4, HAlign::RIGHT, 218.0f);
  const Rect2 bar(x, top + 19.0f, w, 14.0f);
  canvas.draw_rect(bar.grow(2.0f), Color(0.0f, 0.0f, 0.0f, 0.55f * a));
  canvas.draw_rect(bar, Color(0.16f, 0.02f, 0.02f, 0.85f * a));
  const float fraction = std::clamp(_boss.shown / _boss.max_health, 0.0f, 1.0f);
  const float trail = std::clamp(_boss.trail / _boss.max_health, 0.0f, 1.0f);
  // The pale strip covers just the health lost recently, from the end of the bar to the trail.
  if (trail > fraction)
    canvas.draw_rect(Rect2(x + w * fraction, bar.position.y, w * (trail - fraction), bar.size.y),
                     Color(1.0f, 0.85f, 0.7f, 0.75f * a));
  if (fraction > 0.0f) {
    canvas.draw_rect(Rect2(x, bar.position.y, w * fraction, bar.size.y),
                     boss_color.lerp(Color(1.0f, 0.6f, 0.5f), 0.6f * _boss.flash).with_alpha(a));
    canvas.draw_rect(Rect2(x, bar.position.y, w * fraction, 4.0f),
                     Color(1.0f, 0.55f, 0.45f, 0.35f * a));
  }
  // Nine marks divide the bar into tenths, drawn over the fill so that they stay visible on it.
  for (int i = 1; i <= 9; ++i) {
    const float tx = x + w * static_cast<float>(i) / 10.0f;
    canvas.draw_rect(Rect2(tx, bar.position.y + 2.0f, 1.0f, bar.size.y - 4.0f),
                     Color(0.0f, 0.0f, 0.0f, 0.45f * a));
  }
  canvas.draw_rect(bar.grow(1.0f),
                   boss_color.lerp(WHITE, 0.3f + 0.5f * _boss.flash).with_alpha(0.7f * a),
                   /*filled=*/false, 1.5f);
}

void ModeHud::_draw_net_plate(eng::Canvas& canvas) {
  const NetInfo& info = *_net_info;
  const std::string crowd = crowd_text(info.humans, info.bots);
  const std::string title = eng::to_upper(info.title);
  std::string kicker;
  // The top line has three forms: no teams, a finished match counting down to the next, and a
  // running match with its clock.
  if (!info.team) {
    kicker = eng::sprintf("СЕТЕВОЙ БОЙ  ·  %s  ·  %s", title, crowd);
  } else if (info.team->phase == NetProtocol::PHASE_ENDED) {
    kicker = eng::sprintf("НОВЫЙ МАТЧ ЧЕРЕЗ %d С  ·  %s",
                          eng::to_int(info.team->left, eng::Rounding::UP), crowd);
  } else {
    kicker = eng::sprintf("5 НА 5  ·  %s  ·  %s  ·  %s", title, clock_text(info.team->left), crowd);
  }
  // The plate widens for a long title, leaving 28 px on each side of the top line.
  const float width =
      std::max(info.team ? 460.0f : 400.0f, _caps->get_string_width(kicker, 11) + 56.0f);
  const Rect2 plate = _plate(canvas, width, 66.0f, accent);
  // Remembered for hit_net_plate(), so taps are tested against the plate as last drawn.
  _net_rect = plate;
  _plate_bottom = plate.get_end().y;
  const float cx = plate.get_center().x;
  const float top = plate.position.y;
  _text(canvas, _caps, Vector2(cx, top + 22.0f), kicker, 11, accent.with_alpha(0.95f), 0,
        HAlign::CENTER);

  const float s = 1.0f + 0.18f * eng::ease_out(_pop, 0.5f);
  canvas.set_transform(Vector2(cx, top + 44.0f), 0.0f, Vector2(s));
  if (info.team) {
    const int own = info.team->team;
    // The player's own side comes first: for team 1 a score of {30, 42} reads "42 : 30".
    // set_net_info() has already limited `team` to 0 or 1.
    const std::string score = eng::sprintf("%d : %d", info.team->score[static_cast<size_t>(own)],
                                           info.team->score[static_cast<size_t>(1 - own)]);
    _text(canvas, _bold, Vector2(-60.0f, 9.0f), score, 24, WHITE, 6, HAlign::CENTER, 120.0f);
    // The wider margin on touch screens leaves room for the list sign at the right edge.
    const float m = GameInput::touch_ui ? 44.0f : 16.0f;
    // What remains beside the 120 px score box: 230 - 60 - 16 = 154 px for each team name on a 460
    // px plate.
    const float side = width / 2.0f - 60.0f - m;
    _text(canvas, _caps, Vector2(-60.0f - side, 7.0f), eng::to_upper(NetProtocol::team_name(own)),
          14, mate_color, 4, HAlign::RIGHT, side);
    _text(canvas, _caps, Vector2(60.0f, 7.0f), eng::to_upper(NetProtocol::team_name(1 - own)), 14,
          enemy_color, 4, HAlign::LEFT, side);
  } else {
    _text(canvas, _bold, Vector2(0.0f, 9.0f),
          eng::sprintf("Убийства: %d   ·   Смерти: %d", info.kills, info.deaths), 24, WHITE, 6,
          HAlign::CENTER);
  }
  canvas.reset_transform();

  if (GameInput::touch_ui) {
    // A small list sign: a tap on the plate opens the scoreboard.
    const Vector2 c(plate.get_end().x - 22.0f, top + 44.0f);
    for (int row = -1; row <= 1; ++row) {
      const float y = c.y + 6.0f * static_cast<float>(row) - 1.25f;
      canvas.draw_rect(Rect2(c.x - 8.0f, y, 3.0f, 2.5f), accent.with_alpha(0.9f));
      canvas.draw_rect(Rect2(c.x - 3.0f, y, 11.0f, 2.5f), WHITE.with_alpha(0.7f));
    }
  }
}

// Unlisted kinds fall through to the accent, so a new kind of banner works without a change here.
Color ModeHud::_banner_color(std::string_view kind) const {
  if (kind == "boss_wave" || kind == "final") return boss_color.lerp(Color(1.0f, 0.4f, 0.3f), 0.3f);
  if (kind == "wave_clear") return heal_color;
  if (kind == "victory" || kind == "boss_down") return gold;
  return accent;
}

void ModeHud::_draw_banner(eng::Canvas& canvas) const {
  const Banner& b = *_banner;
  const double t = _banner_age;
  const float tf = static_cast<float>(t);
  // Zero until the hold is over, then 1 after BANNER_FADE. It drives the fade-out and the 10 px
  // rise.
  const float out = clamp01((t - b.hold) / BANNER_FADE);
  const float alpha = clamp01(t / 0.12) * (1.0f - out);
  if (alpha <= 0.0f) return;
  const Color color = _banner_color(b.kind);
  // A damped swing: 1.22 at the start, 1 after about 0.11 s, a dip to roughly 0.95 at 0.22 s, then
  // rest.
  const float pop = 1.0f + 0.22f * std::exp(-7.0f * tf) * std::cos(14.0f * tf);
  const Vector2 centre(get_size().x * 0.5f,
                       std::clamp(banner_height, 0.1f, 0.9f) * get_size().y - 10.0f * out);
  canvas.set_transform(centre, 0.0f, Vector2(pop));

  // After a cleared wave, a live countdown to the next one (never 0).
  std::string countdown;
  // Needs a break still running; when it ends the line disappears and the band shrinks back from
  // 84 to 58.
  if (const BattleMode* mode = battle.get(); b.kind == "wave_clear" && mode && mode->in_break)
    countdown = eng::to_upper(eng::sprintf(
        "Следующая волна через %d", std::max(eng::to_int(mode->break_left, eng::Rounding::UP), 1)));

  const float title_width = _bold->get_string_width(b.title, 50);
  // Half the band's width, at least 300: a title of 200 px gives 250, raised to 300, and one of
  // 400 gives 350. It opens from 40% within the first quarter second.
  const float hw = std::max(title_width / 2.0f + 150.0f, 300.0f) *
                   (0.4f + 0.6f * eng::ease_out(clamp01(t / 0.25), 0.3f));
  const float top = -78.0f, bottom = countdown.empty() ? 58.0f : 84.0f;

  // The band: solid in the middle, fading out toward both ends.
  const Color dark(0.02f, 0.025f, 0.035f, 0.72f * alpha);
  const Color none = dark.with_alpha(0.0f);
  const float in = 0.45f * hw;
  canvas.draw_rect(Rect2(-in, top, 2.0f * in, bottom - top), dark);
  // Colours go corner by corner with the points: transparent at the outer two, dark at the inner
  // two, which match the solid middle so that no seam shows.
  canvas.draw_polygon(
      std::array{Vector2(-hw, top), Vector2(-in, top), Vector2(-in, bottom), Vector2(-hw, bottom)},
      std::array{none, dark, dark, none});
  canvas.draw_polygon(
      std::array{Vector2(in, top), Vector2(hw, top), Vector2(hw, bottom), Vector2(in, bottom)},
      std::array{dark, none, none, dark});
  faded_line(canvas, -hw, hw, top, 2.0f, color.with_alpha(0.9f * alpha));
  faded_line(canvas, -hw, hw, bottom, 2.0f, color.with_alpha(0.9f * alpha));

  // A short glow behind the title that fades quickly; below 0.02, after about 0.78 s, it is no
  // longer drawn.
  const float f = std::exp(-5.0f * tf);
  if (f > 0.02f)
    canvas.draw_rect(Rect2(-title_width / 2.0f - 20.0f, -44.0f, title_width + 40.0f, 56.0f),
                     color.with_alpha(0.18f * f * alpha));

  _text(canvas, _caps, Vector2(0.0f, -50.0f), b.kicker, 14, color.with_alpha(0.95f * alpha), 4,
        HAlign::CENTER);
  const Vector2 title_at(-title_width / 2.0f, 4.0f);
  // Drawn directly rather than through _text(), whose outline is black; this one is a dark shade
  // of the banner's colour.
  canvas.draw_string_outline(
      _bold, title_at, b.title, HAlign::LEFT, -1.0f, 50, 10,
      Color(color.r * 0.25f, color.g * 0.12f, color.b * 0.05f, 0.85f * alpha));
  canvas.draw_string(_bold, title_at, b.title, HAlign::LEFT, -1.0f, 50,
                     WHITE.lerp(color, 0.25f).with_alpha(alpha));
  _text(canvas, _plain, Vector2(0.0f, 38.0f), b.subtitle, 20, WHITE.with_alpha(0.92f * alpha), 5,
        HAlign::CENTER);
  if (!countdown.empty())
    _text(canvas, _caps, Vector2(0.0f, 66.0f), countdown, 13, heal_color.with_alpha(0.9f * alpha),
          4, HAlign::CENTER);
  // Restores the plain transform, so whatever is drawn next is not moved or scaled with the
  // banner.
  canvas.reset_transform();
}
