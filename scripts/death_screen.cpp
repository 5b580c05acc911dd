/*
 * Shows a battle's outcome by filling the scene's named nodes and then animating them. The two
 * opening methods take the same path: set the look, write the texts, store the statistics and put
 * the counters at their start, then show the screen and launch the tweens. That order matters,
 * because the animation reads the stored statistics copy. Three tweens run separately, for the
 * screen's fade, the statistics and a reached rank, and each is killed before its successor
 * starts. The open flag gates the buttons, so it drops as soon as closing begins, while the screen
 * itself hides only after the fade.
 */
#include "scripts/death_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "scripts/kill_streak.h"
#include "scripts/rank_icon.h"
#include "scripts/ranks.h"
#include "scripts/xp_bar.h"

namespace {

using eng::Color;

// Below this the backdrop is not drawn at all.
constexpr float BACKDROP_HIDDEN = 0.001f;

// A weak handle whose label was not found or has since been freed yields null, so callers can
// write every text without checking the scene first.
void set_text(const eng::Weak<eng::Label>& label, std::string text) {
  if (eng::Label* l = label.get()) l->set_text(std::move(text));
}

void set_color(const eng::Weak<eng::Label>& label, const Color& color) {
  if (eng::Label* l = label.get()) l->add_theme_color_override("font_color", color);
}

// An empty arena title returns the head alone, so no separator is left dangling at the end.
std::string join(const std::string& head, std::string_view arena_title) {
  if (arena_title.empty()) return head;
  return head + "  ·  " + eng::to_upper(arena_title);
}

// "4,4": one decimal with a decimal comma.
std::string decimal_comma(double value) {
  // Formatting comes first and the separator is swapped afterwards: 4.4 gives "4.4", then "4,4".
  std::string text = eng::sprintf("%.1f", value);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

int rounded(double value) { return eng::to_int(value, eng::Rounding::NEAREST); }

}  // namespace

DeathScreen::DeathScreen(std::string name) : eng::CanvasLayer(std::move(name)) {
  // The screen is opened over a paused tree, so its per-frame work and button input must not stop
  // with the rest of the game.
  set_process_mode(ProcessMode::ALWAYS);
}

DeathScreen::~DeathScreen() = default;

template <class T>
T* DeathScreen::_find(const char* name, bool required) {
  // A node that exists under this name but has another type fails the cast and is reported like an
  // absent one.
  T* node = dynamic_cast<T*>(find_child(name));
  if (node == nullptr && required)
    eng::log_error(eng::sprintf("DeathScreen: в сцене нет узла «%s».", name));
  return node;
}

// Resolves every node once and records the authored look before an opening can overwrite it. It
// ends with the screen hidden at zero opacity, the state from which a first opening fades in.
void DeathScreen::_ready() {
  _backdrop = _find<eng::ColorRect>("Backdrop");
  _root = _find<eng::Control>("Root");
  _panel = _find<eng::Control>("Panel");
  _kicker = _find<eng::Label>("Kicker");
  _title = _find<eng::Label>("Title");
  _accent_bar = _find<eng::ColorRect>("AccentBar");
  _kills_caption = _find<eng::Label>("KillsCaption");
  _kills_value = _find<eng::Label>("KillsValue");
  _record = _find<eng::Label>("RecordLabel");
  _footer_gap = _find<eng::Control>("FooterGap");
  _time = _find<eng::Label>("TimeLabel");
  _play_again = _find<eng::BaseButton>("PlayAgainButton");
  _lobby = _find<eng::BaseButton>("LobbyButton");
  _card = _find<eng::Control>("Stats");
  _duration = _find<eng::Label>("DurationLabel");
  for (auto [tile, name] : {std::pair{&_kills_tile, "KillsTile"},
                            {&_headshot_tile, "HeadshotTile"},
                            {&_accuracy_tile, "AccuracyTile"},
                            {&_streak_tile, "StreakTile"}}) {
    eng::Control* root = _find<eng::Control>(name);
    tile->root = root;
    // Without the tile's root its three labels keep empty handles, so later writes to them are
    // skipped. The labels inside a tile are looked up directly, so an absent one is not logged.
    if (root == nullptr) continue;
    tile->value = dynamic_cast<eng::Label*>(root->find_child("Value"));
    tile->extra = dynamic_cast<eng::Label*>(root->find_child("Extra"));
    tile->note = dynamic_cast<eng::Label*>(root->find_child("Note"));
  }
  _rank_icon = _find<RankIcon>("RankIcon");
  _rank_title = _find<eng::Label>("RankTitle");
  _xp_progress = _find<eng::Label>("XpProgress");
  _xp_gained = _find<eng::Label>("XpGained");
  _xp_bar = _find<XpBar>("XpBar");
  _xp_breakdown = _find<eng::Label>("XpBreakdown");
  _rank_up = _find<eng::Label>("RankUpLabel");

  // The defeat look is the scene's own.
  if (eng::Label* t = _title.get()) {
    // These copies are the only way back to the defeat look, since a victory replaces the text and
    // colours on the nodes themselves.
    _scene_title = t->get_text();
    _scene_title_color = t->get_theme_color("font_color");
  }
  if (eng::Label* c = _kills_caption.get()) _scene_caption = c->get_text();
  if (eng::ColorRect* bar = _accent_bar.get()) _scene_bar_color = bar->get_color();
  if (eng::Label* r = _record.get()) _scene_record_color = r->get_theme_color("font_color");
  if (eng::ColorRect* backdrop = _backdrop.get()) {
    _backdrop_material = backdrop->get_material();
    // The parameter may be absent or hold something other than a colour; the saved tint then keeps
    // its default.
    if (const eng::ShaderParam* tint =
            _backdrop_material ? _backdrop_material->get_shader_parameter("tint") : nullptr)
      if (const auto* color = std::get_if<Color>(tint)) _scene_tint = *color;
  }

  if (eng::BaseButton* b = _play_again.get())
    b->pressed.connect(this, [this] { _press(play_again_requested); });
  if (eng::BaseButton* b = _lobby.get())
    b->pressed.connect(this, [this] { _press(lobby_requested); });
  _set_amount(0.0f);
  // The root's alpha carries the opacity of the whole content, while the backdrop has its own
  // amount. Both have to start at zero.
  if (eng::Control* root = _root.get()) root->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.0f));
  hide();
}

// Both buttons come through here, so one check of the open flag covers them. Emitting does not
// close the screen; the listener has to call close().
void DeathScreen::_press(eng::Signal<>& request) {
  if (_open) request.emit();
}

float DeathScreen::get_opacity() const {
  const eng::Control* root = _root.get();
  return root != nullptr ? root->get_modulate().a : 0.0f;
}

std::string DeathScreen::format_time(double seconds) {
  // Rounding down keeps an unfinished second from showing: 65.9 becomes 65 and prints "1:05".
  // Negative times are raised to 0.
  const int whole = std::max(eng::to_int(seconds, eng::Rounding::DOWN), 0);
  return eng::sprintf("%d:%02d", whole / 60, whole % 60);
}

// ---- opening ------------------------------------------------------------------------------

void DeathScreen::open(int kills, int previous_record, double survived_seconds,
                       std::string_view arena_title,
                       const std::optional<MatchStats::Summary>& stats) {
  // This also marks the screen as open, so the buttons respond from the start of the fade.
  _set_look(Look::DEFEAT, _scene_title, _scene_caption);
  set_text(_kicker, join("БОЙ ОКОНЧЕН", arena_title));
  set_text(_kills_value, std::to_string(kills));
  // The previous result may have highlighted this line, so the authored colour returns before the
  // branches below decide on the accent.
  _reset_record_color();
  // With a previous record of 10, 12 kills is a new record, 10 is a tie and 7 falls 3 short. The
  // old value is mentioned only if there was one, and a score of 0 against a record of 0 does not
  // count as a tie.
  if (kills > previous_record) {
    set_text(_record, previous_record > 0
                          ? eng::sprintf("Новый личный рекорд!  Прежний — %d", previous_record)
                          : std::string("Новый личный рекорд!"));
    set_color(_record, accent_color);
  } else if (kills == previous_record && kills > 0) {
    set_text(_record, eng::sprintf("Повторён личный рекорд — %d", previous_record));
  } else {
    set_text(_record, eng::sprintf("Личный рекорд: %d  ·  не хватило %d", previous_record,
                                   previous_record - kills));
  }
  // The statistics card has its own duration line, so the footer gives the time only when there is
  // no card.
  _set_footer(stats ? "" : "Время в бою — " + format_time(survived_seconds));
  // The main number already shows the kills, so the tile that would repeat them is hidden.
  _fill_stats(stats, /*kills_tile=*/false);
  _show();
}

void DeathScreen::open_result(const BattleMode::ResultSummary& result, std::string_view arena_title,
                              const std::optional<MatchStats::Summary>& stats) {
  const Look look = result.victory ? Look::VICTORY : Look::DEFEAT;
  // An empty title falls back to the scene's text. The caption is optional instead, so one that is
  // present but empty is kept and blanks the line.
  _set_look(look, result.title.empty() ? _scene_title : result.title,
            result.caption.value_or(_scene_caption));
  set_text(_kicker, join(result.kicker.empty() ? "БОЙ ОКОНЧЕН" : result.kicker, arena_title));
  // Absent values are written as empty text, which clears whatever an earlier result left on these
  // labels.
  set_text(_kills_value, result.value.value_or(""));
  set_text(_record, result.record.value_or(""));
  _reset_record_color();
  if (result.highlight) set_color(_record, look == Look::VICTORY ? victory_color : accent_color);
  _set_footer(result.footer);
  // The main number here can be something other than kills, so the kills tile is shown.
  _fill_stats(stats, /*kills_tile=*/true);
  _show();
}

// Writes every part that differs between the looks on each opening, including the defeat values,
// so nothing of an earlier victory survives when the screen is reused.
void DeathScreen::_set_look(Look look, std::string_view title, std::string_view caption) {
  _open = true;
  const bool victory = look == Look::VICTORY;
  set_text(_title, std::string(title));
  set_text(_kills_caption, std::string(caption));
  if (eng::ColorRect* bar = _accent_bar.get())
    bar->set_color(victory ? victory_color : _scene_bar_color);
  set_color(_title, victory ? victory_color : _scene_title_color);
  if (_backdrop_material)
    _backdrop_material->set_shader_parameter("tint", victory ? victory_tint : _scene_tint);
}

void DeathScreen::_reset_record_color() { set_color(_record, _scene_record_color); }

void DeathScreen::_set_footer(std::string_view text) {
  set_text(_time, std::string(text));
  // The gap is hidden along with the label, so an empty footer does not leave its spacing behind.
  if (eng::Label* t = _time.get()) t->set_visible(!text.empty());
  if (eng::Control* gap = _footer_gap.get()) gap->set_visible(!text.empty());
}

void DeathScreen::_show() {
  // Only a hidden screen starts from zero. If it is reopened during its closing fade, it is still
  // visible and brightens from its current opacity without a jump to transparent.
  if (!is_visible()) {
    if (eng::Control* root = _root.get()) root->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.0f));
    _set_amount(0.0f);
  }
  show();
  if (eng::Control* panel = _panel.get()) {
    // The pivot is set before the scale so that the panel already shrinks about its centre;
    // _process then follows later size changes.
    panel->set_pivot_offset(panel->get_size() * 0.5f);
    panel->set_scale(eng::Vector2(0.96f));
  }
  _fade(1.0f, fade_in_time);
  _start_stats_animation();
  // Focus on the first button lets the screen be used from the keyboard or a gamepad. The request
  // is deferred because the screen has only just been shown.
  if (eng::BaseButton* b = _play_again.get()) b->grab_focus_deferred();
}

void DeathScreen::close() {
  // A repeated call returns here, so it cannot restart the fade that is already running.
  if (!_open) return;
  _open = false;
  // Focus is released only if it lies inside this screen. A control elsewhere that has taken it in
  // the meantime keeps it.
  if (eng::Control* root = _root.get()) {
    if (eng::Control* focus =
            root->get_viewport() ? root->get_viewport()->get_focus_owner() : nullptr;
        focus != nullptr && root->is_ancestor_of(focus))
      focus->release_focus();
  }
  _fade(0.0f, fade_out_time);
}

// ---- fades --------------------------------------------------------------------------------

void DeathScreen::_set_amount(float amount) {
  // The amount is stored as well as sent to the shader, because the next fade uses it as its
  // starting value.
  _amount = amount;
  if (_backdrop_material) _backdrop_material->set_shader_parameter("amount", amount);
  if (eng::ColorRect* b = _backdrop.get()) b->set_visible(amount > BACKDROP_HIDDEN);
}

void DeathScreen::_fade(float target, double duration) {
  // Two live fades would write opposite values to the same properties, so the old one goes first.
  // This also drops a pending hide from an interrupted closing.
  if (_fade_tween) _fade_tween->kill();
  _fade_tween = create_tween();
  _fade_tween->set_parallel();
  _fade_tween->set_trans(eng::Tween::Trans::SINE).set_ease(eng::Tween::Ease::OUT);
  if (eng::Control* root = _root.get())
    _fade_tween->tween_property(
        root, [root] { return root->get_modulate().a; },
        [root](float a) { root->set_modulate(Color(1.0f, 1.0f, 1.0f, a)); }, target, duration);
  // Starting from the current amount keeps a reversal smooth: a closing fade interrupted at 0.4
  // rises from 0.4 to 1.
  _fade_tween->tween_method(
      this, [this](float a) { _set_amount(a); }, _amount, target, duration);
  // A target above one half means opening, and only then does the panel grow back to full size.
  // Its own BACK transition overshoots slightly, unlike the SINE of the fade.
  if (target > 0.5f) {
    if (eng::Control* panel = _panel.get())
      _fade_tween
          ->tween_property(panel, &eng::Control::get_scale, &eng::Control::set_scale,
                           eng::Vector2(1.0f), duration)
          .set_trans(eng::Tween::Trans::BACK)
          .set_ease(eng::Tween::Ease::OUT);
  } else {
    // The tween runs its steps in parallel, so chain() is needed to hold the callback until both
    // fades are done. The flag is checked again at that moment, so a screen opened since then
    // stays visible.
    _fade_tween->chain().tween_callback(this, [this] {
      if (!_open) hide();
    });
  }
}

void DeathScreen::_process(double) {
  // The panel scales about its centre whatever size the layout gave it.
  if (eng::Control* panel = _panel.get(); panel != nullptr && is_visible())
    panel->set_pivot_offset(panel->get_size() * 0.5f);
}

// ---- statistics ---------------------------------------------------------------------------

void DeathScreen::_fill_stats(const std::optional<MatchStats::Summary>& stats, bool kills_tile) {
  // The copy outlives the caller's argument, which the tweens need because they read it over many
  // later frames. An empty value also turns the counters off.
  _stats = stats;
  if (eng::Control* card = _card.get()) card->set_visible(stats.has_value());
  if (!stats) return;
  const MatchStats::Summary& s = *stats;
  if (eng::Control* tile = _kills_tile.root.get()) tile->set_visible(kills_tile);
  set_text(_duration, "Время в бою — " + format_time(s.seconds));
  // A rate from a very short battle would be misleading, and at zero seconds it could not be
  // computed, so below 20 seconds the note gives the duration. From there on, 11 kills in 150
  // seconds give 11 * 60 / 150 = 4.4 a minute.
  set_text(_kills_tile.note, s.seconds >= 20.0
                                 ? decimal_comma(s.kills * 60.0 / s.seconds) + " в минуту"
                                 : "за " + format_time(s.seconds));
  set_text(_headshot_tile.note, "от всех убийств");
  set_text(_accuracy_tile.note, eng::sprintf("%d из %d в цель", s.hits, s.shots));
  // A streak begins at two kills; for less, the note and the value both say that there was none.
  set_text(_streak_tile.note, s.best_streak >= 2 ? std::string(KillStreak::title_for(s.best_streak))
                                                 : std::string("серий не было"));
  set_text(_streak_tile.value, s.best_streak >= 2 ? eng::sprintf("×%d", s.best_streak) : "—");

  std::string breakdown;
  for (auto [word, amount] :
       {std::pair{"Убийства", s.xp_kills}, {"Серии", s.xp_combo}, {"Режим", s.xp_mode}}) {
    // Sources that gave nothing are left out, and the separator is added only after an earlier
    // entry: 120, 0 and 30 give two entries with one separator.
    if (amount <= 0) continue;
    if (!breakdown.empty()) breakdown += "  ·  ";
    breakdown += eng::sprintf("%s +%d", word, amount);
  }
  set_text(_xp_breakdown,
           breakdown.empty() ? "Опыт даётся за убийства, серии и задачи режима" : breakdown);

  if (eng::Label* label = _rank_up.get()) label->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.0f));
  // No rank counts as shown yet, so the first fill sets the icon and title without treating the
  // starting rank as a promotion. This has to happen before _fill_xp(0) below.
  _shown_rank = -1;
  _count_up(0.0f);
  _fill_xp(0.0f);
}

double DeathScreen::xp_fill_duration(const MatchStats::Summary& s) const {
  if (s.xp_gained <= 0) return 0.0;
  // Each rank crossed lengthens the fill, so a big gain does not rush past. With the default
  // times, two ranks take 1.1 + 2 * 0.5 = 2.1 seconds.
  const int passed = Ranks::index_for(s.xp_end) - Ranks::index_for(s.xp_start);
  return xp_fill_time + xp_rank_up_time * std::max(passed, 0);
}

void DeathScreen::_start_stats_animation() {
  // The old tween is stopped even when the new result has no statistics, so it cannot go on
  // driving the counters.
  if (_stats_tween) _stats_tween->kill();
  _stats_tween.reset();
  if (!_stats) return;
  _stats_tween = create_tween();
  _stats_tween->set_parallel();
  _stats_tween
      ->tween_method(
          this, [this](float t) { _count_up(t); }, 0.0f, 1.0f, stats_count_time)
      .set_delay(stats_delay)
      .set_trans(eng::Tween::Trans::CUBIC)
      .set_ease(eng::Tween::Ease::OUT);
  // Without gained experience the bar stays as _fill_stats left it, at its starting point and with
  // no glow.
  if (_stats->xp_gained > 0) {
    const double fill = xp_fill_duration(*_stats);
    _stats_tween
        ->tween_method(
            this, [this](float t) { _fill_xp(t); }, 0.0f, 1.0f, fill)
        .set_delay(xp_delay)
        .set_trans(eng::Tween::Trans::QUAD)
        .set_ease(eng::Tween::Ease::OUT);
    // The head glows once the fill has arrived.
    _stats_tween
        ->tween_method(
            this,
            [this](float g) {
              if (XpBar* bar = _xp_bar.get()) bar->set_glow(g);
            },
            1.0f, 0.0f, 0.5)
        .set_delay(xp_delay + fill);
  }
}

// Computes each number from the final value and the progress, so nothing accumulates and t = 1
// lands on the exact result. Ratios are fractions: 0.25 at t = 1 shows 25%.
void DeathScreen::_count_up(float t) {
  _count_t = t;
  if (!_stats) return;
  const MatchStats::Summary& s = *_stats;
  set_text(_kills_tile.value, std::to_string(rounded(s.kills * static_cast<double>(t))));
  set_text(_headshot_tile.value, std::to_string(rounded(s.headshots * static_cast<double>(t))));
  set_text(_headshot_tile.extra, eng::sprintf("%d%%", rounded(s.headshot_ratio * 100.0 * t)));
  set_text(_accuracy_tile.value, eng::sprintf("%d%%", rounded(s.accuracy * 100.0 * t)));
}

void DeathScreen::_fill_xp(float t) {
  _xp_t = t;
  if (!_stats) return;
  const std::int64_t start = _stats->xp_start;
  const std::int64_t end = _stats->xp_end;
  // With a start of 100 and an end of 300, t = 0.5 gives 200, shown as a gain of 100. The
  // difference is scaled in double and rounded back to 64 bits.
  const std::int64_t xp = start + eng::to_int<std::int64_t>(static_cast<double>(end - start) * t,
                                                            eng::Rounding::NEAREST);
  const int rank = Ranks::index_for(xp);
  // Icon, title and colour change only when the rank does. A promotion also needs a rank shown
  // before, which rules out the first call.
  if (rank != _shown_rank) {
    if (_shown_rank >= 0 && rank > _shown_rank) _rank_reached();
    _shown_rank = rank;
    if (RankIcon* icon = _rank_icon.get()) icon->set_rank(rank);
    set_text(_rank_title, eng::to_upper(Ranks::title(rank)));
    set_color(_rank_title, Ranks::color(rank));
  }
  if (XpBar* bar = _xp_bar.get()) {
    const int start_rank = Ranks::index_for(start);
    // The base marks the progress held before the battle, which only has meaning within the
    // starting rank. After a promotion, or at the top rank, it is 0.
    bar->set_base(rank == start_rank && !Ranks::is_max(start_rank) ? Ranks::progress(start) : 0.0f);
    bar->set_fill(Ranks::progress(xp));
  }
  set_text(_xp_gained, eng::sprintf("+%d XP", static_cast<long long>(xp - start)));
  if (Ranks::is_max(rank)) {
    set_text(_xp_progress, eng::sprintf("%d XP  ·  высшее звание", static_cast<long long>(xp)));
  } else {
    // The next threshold exists only below the top rank, hence the branch. At 450 experience with
    // a threshold of 600, the line shows 150 left.
    const std::int64_t next = Ranks::threshold(rank + 1);
    set_text(_xp_progress, eng::sprintf("%d / %d XP  ·  до «%s» — %d", static_cast<long long>(xp),
                                        static_cast<long long>(next), Ranks::title(rank + 1),
                                        static_cast<long long>(next - xp)));
  }
}

// Plays the icon's flash down to zero while the label fades in. The label then stays visible until
// _fill_stats clears it for another result.
void DeathScreen::_rank_reached() {
  if (_rank_tween) _rank_tween->kill();
  _rank_tween = create_tween();
  _rank_tween->set_parallel();
  if (RankIcon* icon = _rank_icon.get())
    _rank_tween->tween_method(
        icon, [icon](float f) { icon->set_flash(f); }, 1.0f, 0.0f, 0.6);
  if (eng::Label* label = _rank_up.get())
    _rank_tween->tween_property(
        label, [label] { return label->get_modulate().a; },
        [label](float a) { label->set_modulate(Color(1.0f, 1.0f, 1.0f, a)); }, 1.0f, 0.25);
}
