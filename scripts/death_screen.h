#pragma once
// DeathScreen: the result screen that closes every offline battle, after the player's death
// and after the arms race is won. Over a full-screen backdrop effect a centred panel shows the
// outcome (a kicker with the arena, the title, the main number with its caption, the record
// line and a footer), a card of the battle's statistics (time, four counting tiles, the
// experience earned with its breakdown and the rank progress filling from the battle's start
// to its end, flashing every rank passed) and two buttons. Defeat and victory looks.
//
//   auto* screen = main->add_child(SceneRegistry::global().instantiate("scenes/death_screen"));
//   screen->play_again_requested.connect(game, &Game::play_again);
//   tree.set_paused(true);
//   screen->open(kills, record_at_start, seconds, arena->title, stats->summary(kills, seconds));
//   ...
//   screen->close();   // when the game answered a button
//
// The scene gives the nodes by name (see scenes/death_screen); a missing one is logged once and
// only its part stays idle. The screen, its tweens and buttons run while the tree is paused.
// Buttons emit only while the screen is open, so presses during the closing fade do nothing.
// Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_item.h"
#include "scripts/battle_mode.h"
#include "scripts/match_stats.h"

namespace eng {
class BaseButton;
class CanvasMaterial;
class ColorRect;
class Control;
class Label;
class Tween;
}  // namespace eng

class RankIcon;
class XpBar;

class DeathScreen : public eng::CanvasLayer {
 public:
  double fade_in_time = 0.35;
  double fade_out_time = 0.16;
  eng::Color accent_color{1.0f, 0.62f, 0.18f};  // a highlighted record line, defeat look
  eng::Color victory_color{1.0f, 0.8f, 0.32f};  // title, accent bar and record, victory look
  eng::Color victory_tint{0.11f, 0.075f, 0.015f};
  // Итоги матча
  double stats_delay = 0.2;
  double stats_count_time = 0.8;
  double xp_delay = 0.5;
  double xp_fill_time = 1.1;     // within one rank
  double xp_rank_up_time = 0.5;  // more for every rank passed

  eng::Signal<> play_again_requested;
  eng::Signal<> lobby_requested;

  explicit DeathScreen(std::string name = "DeathScreen");
  ~DeathScreen() override;

  bool is_open() const { return _open; }
  // The endless fight's result, in the defeat look: the kills against the arena's record as it
  // stood when the battle began.
  void open(int kills, int previous_record, double survived_seconds,
            std::string_view arena_title = "",
            const std::optional<MatchStats::Summary>& stats = std::nullopt);
  // The waves' and the arms race's result; the victory look when the result says so.
  void open_result(const BattleMode::ResultSummary& result, std::string_view arena_title = "",
                   const std::optional<MatchStats::Summary>& stats = std::nullopt);
  // Fades out and hides; nothing when not open.
  void close();
  // Whole seconds as "%d:%02d" (725 s: "12:05"), at least 0.
  static std::string format_time(double seconds);

  // ---- what tests and pictures read
  float get_backdrop_amount() const { return _amount; }
  float get_opacity() const;
  float get_count_progress() const { return _count_t; }
  float get_xp_progress() const { return _xp_t; }
  int get_shown_rank() const { return _shown_rank; }
  // The seconds the experience fill takes for these statistics (0 without experience).
  double xp_fill_duration(const MatchStats::Summary& stats) const;

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  enum class Look { DEFEAT, VICTORY };
  template <class T>
  T* _find(const char* name, bool required = true);
  void _set_look(Look look, std::string_view title, std::string_view caption);
  void _set_footer(std::string_view text);
  void _reset_record_color();
  void _fill_stats(const std::optional<MatchStats::Summary>& stats, bool kills_tile);
  void _show();
  void _fade(float target, double duration);
  void _set_amount(float amount);
  void _start_stats_animation();
  void _count_up(float t);
  void _fill_xp(float t);
  void _rank_reached();
  void _press(eng::Signal<>& request);

  bool _open = false;
  std::optional<MatchStats::Summary> _stats;
  int _shown_rank = -1;
  float _amount = 0.0f;
  float _count_t = 0.0f;
  float _xp_t = 0.0f;

  // what the scene gave: the defeat look and the record line's colour
  std::string _scene_title;
  std::string _scene_caption;
  eng::Color _scene_title_color{1.0f, 1.0f, 1.0f};
  eng::Color _scene_bar_color{1.0f, 1.0f, 1.0f};
  eng::Color _scene_tint{0.0f, 0.0f, 0.0f};
  eng::Color _scene_record_color{1.0f, 1.0f, 1.0f};

  eng::Ref<eng::Tween> _fade_tween;
  eng::Ref<eng::Tween> _stats_tween;
  eng::Ref<eng::Tween> _rank_tween;

  eng::Weak<eng::ColorRect> _backdrop;
  std::shared_ptr<eng::CanvasMaterial> _backdrop_material;
  eng::Weak<eng::Control> _root;
  eng::Weak<eng::Control> _panel;
  eng::Weak<eng::Label> _kicker, _title, _kills_caption, _kills_value, _record, _time;
  eng::Weak<eng::ColorRect> _accent_bar;
  eng::Weak<eng::Control> _footer_gap;
  eng::Weak<eng::BaseButton> _play_again, _lobby;
  eng::Weak<eng::Control> _card;
  eng::Weak<eng::Label> _duration;
  struct Tile {
    eng::Weak<eng::Control> root;
    eng::Weak<eng::Label> value, extra, note;
  };
  Tile _kills_tile, _headshot_tile, _accuracy_tile, _streak_tile;
  eng::Weak<RankIcon> _rank_icon;
  eng::Weak<eng::Label> _rank_title, _xp_progress, _xp_gained, _xp_breakdown, _rank_up;
  eng::Weak<XpBar> _xp_bar;
};
