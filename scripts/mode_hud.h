#pragma once
// ModeHud: the strip at the top centre of the battle screen that tells where the battle
// stands, and the mode's big announcement banners over the screen. Offline it draws the plate
// of the battle mode (the endless fight's kills and record; the wave, the enemies left or the
// break's countdown and a progress bar; the arms race's stage, weapon, kill pips, race time,
// best time and stage bar), the boss bar under it (the boss's name and health, flashing on
// hits, a pale trail of the health just lost, "ПОВЕРЖЕН" for a moment after its death) and a
// banner of every announcement of the mode. In a network match it draws the network plate
// instead (room, players and bots, clock, the team score or the player's kills and deaths).
// One full-screen control that draws everything itself every frame and ignores the mouse.
//
//   mode->battle = battle_mode;  mode->enemies = spawner;    // before it becomes ready
//   mode->set_net_info(NetInfo{.title = "Тарвен", .kills = 3, .humans = 2, .bots = 8});
//   mode->banner_shown.connect(hud, &Hud::_on_banner_shown);
//   mode->clear();   // a new battle: the banner and the boss go, the network record stays
//
// When it becomes ready it listens to the battle mode's announced (its banners) and
// boss_changed (its boss bar). Without a battle mode no offline plate, boss bar or banner is
// drawn; without a spawner the kill count reads 0.
//
// The match clock's text and the team colours are fields the network match may replace.
// Numbers from the server are used only as they make sense: a team outside 0..1 is no team,
// a clock that is not finite reads 0, counts below 0 read 0. Main thread only.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "engine/ui/style_box.h"

class BattleMode;
class Enemy;
class EnemySpawner;

// What the network match tells the mode panel; the team part only once the own team is known.

struct NetInfo {
  struct Team {
    int team = 0;                    // the player's team, 0 or 1
    std::array<int, 2> score{0, 0};  // by team
    double left = 0.0;               // seconds left in the match or in the pause after it
    int phase = 0;                   // NetProtocol::PHASE_LIVE or PHASE_ENDED
    int limit = 0;                   // the score limit (not shown)
  };
  std::string title;  // the room's title
  int kills = 0;
  int deaths = 0;
  int humans = 0;
  int bots = 0;
  std::optional<Team> team;
};

class ModeHud : public eng::Control {
 public:
  eng::Weak<BattleMode> battle;     // whose state the offline plates show
  eng::Weak<EnemySpawner> enemies;  // the kill count
  eng::Color accent{1.0f, 0.62f, 0.18f};
  eng::Color boss_color{0.92f, 0.12f, 0.07f};
  eng::Color heal_color{0.4f, 1.0f, 0.55f};
  eng::Color gold{1.0f, 0.8f, 0.32f};
  float plate_top = 12.0f;  // pixels from the top of the screen to every plate
  float boss_bar_width = 540.0f;
  float banner_height = 0.33f;  // 0.1..0.9: the banner's centre, a share of the height
  // The network plate's match clock: seconds left → text ("1:02").
  std::function<std::string(double)> clock_text = default_clock_text;
  eng::Color mate_color{0.45f, 0.82f, 1.0f};   // the own team on the network plate
  eng::Color enemy_color{1.0f, 0.42f, 0.32f};  // the other team

  eng::Signal<> banner_shown;  // a banner has just started

  explicit ModeHud(std::string name = "ModeHud");

  // Replaced whole; none: offline.
  void set_net_info(std::optional<NetInfo> info);
  const std::optional<NetInfo>& get_net_info() const { return _net_info; }

  // Forgets the banner and the boss, the pop and the offline counters seen; keeps net_info.
  void clear();
  // A tap (screen pixels) on the network plate, grown by 14 pixels on every side, while one
  // is used, drawn and the panel is visible.
  bool hit_net_plate(const eng::Vector2& global_point) const;

  void show_banner(std::string_view kind, std::string_view kicker, std::string_view title,
                   std::string_view subtitle, double hold);
  // A banner is current: from show_banner until it has faded out.
  bool is_banner_showing() const { return _banner.has_value(); }
  // How far the HUD moves its own banners down to clear the boss bar (0..52 pixels).
  float get_top_inset() const;

  // The battle mode's boss: tracked until it dies (then "ПОВЕРЖЕН" for 1.6 s) or another
  // replaces it; none forgets a living boss (its bar slides away) and leaves a dead one's.
  void on_boss_changed(Enemy* boss);

  static std::string default_clock_text(double seconds);
  // "%d %s + %d %s": players and bots with their counted words.
  static std::string crowd_text(int humans, int bots);
  // The counted noun of a count: one-form, few-form, many-form.
  static std::string_view plural(int count, std::string_view one, std::string_view few,
                                 std::string_view many);

  struct Banner {
    std::string kind, kicker, title, subtitle;
    double hold = 0.6;
  };
  const std::optional<Banner>& get_banner() const { return _banner; }
  struct Boss {
    std::string name;  // shown upper-cased
    float max_health = 1.0f;
    float shown = 0.0f;  // the health shown
    float trail = 0.0f;  // the top of the pale segment just lost
    double trail_wait = 0.0;
    float flash = 0.0f;
    bool dead = false;
    double dead_time = 0.0;
  };
  const Boss& get_boss() const { return _boss; }
  Enemy* get_boss_enemy() const;
  float get_cover() const { return _cover; }
  double get_banner_age() const { return _banner_age; }
  float get_pop() const { return _pop; }
  eng::Rect2 get_net_plate_rect() const { return _net_rect; }

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _draw(eng::Canvas& canvas) override;

 private:
  // An outlined text: the outline in black at 0.75 of the text's opacity, then the text.
  // Without a width, CENTER and RIGHT align on the point `at` itself.
  void _text(eng::Canvas& canvas, const eng::FontRef& font, const eng::Vector2& at,
             std::string_view text, int size, const eng::Color& color, int outline,
             eng::HAlign align = eng::HAlign::LEFT, float width = -1.0f) const;
  eng::Rect2 _plate(eng::Canvas& canvas, float width, float height,
                    const eng::Color& line_color) const;
  void _track_changes();
  int _kills() const;
  void _draw_endless_plate(eng::Canvas& canvas, const BattleMode& mode);
  void _draw_waves_plate(eng::Canvas& canvas, const BattleMode& mode);
  void _draw_arms_plate(eng::Canvas& canvas, const BattleMode& mode);
  void _draw_net_plate(eng::Canvas& canvas);
  void _update_boss(double delta);
  void _on_boss_died(Enemy* enemy);
  void _draw_boss_bar(eng::Canvas& canvas) const;
  void _draw_banner(eng::Canvas& canvas) const;
  eng::Color _banner_color(std::string_view kind) const;

  std::optional<NetInfo> _net_info;
  float _pop = 0.0f;
  int _seen_net_kills = -1;
  // The offline counters last seen (-1: not yet since the last clear).
  int _seen_kills = -1;
  int _seen_left = -1;
  int _seen_stage_kills = -1;
  int _seen_stage = -1;
  float _plate_bottom = 0.0f;
  eng::Rect2 _net_rect;
  std::optional<Banner> _banner;
  double _banner_age = 0.0;
  float _cover = 0.0f;  // the boss bar, 0 hidden .. 1 in place
  Boss _boss;
  eng::Weak<Enemy> _boss_enemy;  // the tracked boss, if any

  eng::FontRef _plain;
  eng::FontRef _bold;
  eng::FontRef _caps;
  eng::StyleBoxFlat _plate_style;
};
