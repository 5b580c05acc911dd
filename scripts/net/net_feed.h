#pragma once
// NetFeed: the client's overlay for a network match, a full-screen control over the battle
// view that never takes the mouse and draws everything itself every frame: the join and leave
// notices at the upper left, the death panel with its respawn countdown while the local player
// is dead, and the scoreboard of all ten fighters in the middle (open while the scoreboard key
// is held, while the touch toggle is on, and always once the match has ended). The network
// match (NetMatch) starts and clears it and writes its fields; the overlay itself reads only
// the scoreboard key and the touch-interface switch.
//
//   feed->begin("Тарвен", slot, roster, "TRV-7K2M");
//   feed->my_team = 1;
//   feed->add_notice("Игрок Синий вступил в бой…", "join");
//   feed->show_death({.killer = "[БОТ] Гром", .tint = red, .weapon = 0}, 3.0);
//   feed->clear();   // the match is over or lost: hidden
//
// Roster entries are the server's dictionaries, read with defaults for missing or mistyped
// keys; counts and healths are clamped where they are shown. Hidden, it does no per-frame work.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/variant.h"
#include "engine/ui/canvas.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "engine/ui/style_box.h"

namespace eng {
class Texture2D;
}

class NetFeed : public eng::Control {
 public:
  // What the death panel shows (the network match builds it).
  struct DeathRecord {
    std::string killer;  // "" for a suicide or without a killer
    eng::Color tint{1.0f, 1.0f, 1.0f};
    int weapon = 0;
    eng::Ref<eng::Texture2D> icon;  // none: no icon
    bool headshot = false;
    double killer_health = 0.0;
    double max_health = 100.0;
    bool self = false;  // killed by the player's own grenade
  };
  // One scoreboard row, from a roster entry.
  struct Row {
    int slot = 0;
    std::string name;
    bool human = false;
    int kills = 0, deaths = 0, rank = 0, xp = 0;
    int ping = -1;  // ms, -1 unknown
    bool dead = false;
    int team = 0;
  };
  struct Notice {
    std::string text;
    eng::Color color;
    double age = 0.0;
  };

  // ---- settings
  eng::Color accent{1.0f, 0.62f, 0.18f};
  eng::Color join_color{0.4f, 1.0f, 0.55f};
  eng::Color leave_color{0.66f, 0.77f, 0.9f};
  eng::Color death_color{1.0f, 0.32f, 0.2f};
  eng::Color bot_color{0.66f, 0.77f, 0.9f};
  eng::Color headshot_color{1.0f, 0.82f, 0.3f};
  eng::Color mate_color{0.45f, 0.82f, 1.0f};
  eng::Color enemy_color{1.0f, 0.42f, 0.32f};
  double toast_time = 5.5;  // s
  int max_toasts = 4;       // 1..8
  eng::Vector2 toasts_origin{28.0f, 216.0f};
  int ping_good = 60, ping_bad = 120;  // ms
  eng::Color ping_good_color{0.42f, 0.92f, 0.5f};
  eng::Color ping_mid_color{1.0f, 0.82f, 0.32f};
  eng::Color ping_bad_color{1.0f, 0.4f, 0.32f};
  // The occupancy line of the scoreboard for (humans, bots): the lobby's text, set by whoever
  // assembles the scene; none leaves the line out.
  std::function<std::string(int, int)> occupancy_text;

  // ---- written by the network match
  eng::Array roster;  // roster entries by slot
  bool show_scoreboard = false;
  int my_slot = -1;
  std::string room_title, room_code;
  int my_team = -1;
  eng::Dictionary match_info;
  double match_left = 0.0;
  eng::Int32Array pings;  // ms by slot
  std::map<int, bool> dead;

  explicit NetFeed(std::string name = "NetFeed");
  ~NetFeed() override;

  void begin(std::string title, int slot, eng::Array list, std::string code = "");
  void clear();
  void add_notice(std::string_view text, std::string_view kind);
  void show_death(DeathRecord info, double seconds);
  void hide_death();
  void show_match_end();
  void hide_match_end();

  // Closed while hidden; else open with the toggle, at the match's end, or while the mouse is
  // captured and the scoreboard key is held.
  bool is_scoreboard_open() const;
  std::vector<Row> scoreboard_rows() const;
  // Seconds rounded up, never below zero, as "%d:%02d": 61.2 → "1:02".
  static std::string clock_text(double seconds);

  // ---- read by the tests and the pictures
  const std::vector<Notice>& get_notices() const { return _notices; }  // newest first
  bool is_death_shown() const { return _respawn_left >= 0.0; }
  double get_respawn_left() const { return _respawn_left; }
  const DeathRecord& get_death() const { return _death; }
  bool is_match_ended() const { return _match_ended; }
  float get_scoreboard_opacity() const { return _board; }
  // The death panel's title ("Вас ликвидировал …"), countdown line and health line as drawn.
  std::string death_title() const;
  std::string countdown_text() const;
  std::string killer_health_text() const;
  // The scoreboard's heading, and where the board stands (overlay pixels) at full opacity.
  std::string scoreboard_heading() const;
  eng::Rect2 scoreboard_rect() const;

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _draw(eng::Canvas& canvas) override;

 private:
  bool _killer_known() const;
  // The team's score in the match info, 0 when missing.
  int _score(int team) const;
  void _text(eng::Canvas& canvas, const eng::FontRef& font, const eng::Vector2& at,
             std::string_view text, int size, const eng::Color& color, int outline = 0,
             eng::HAlign align = eng::HAlign::LEFT, float width = -1.0f) const;
  void _draw_notices(eng::Canvas& canvas) const;
  void _draw_death(eng::Canvas& canvas) const;
  void _draw_scoreboard(eng::Canvas& canvas, float alpha) const;
  float _board_height(int rows) const;

  std::vector<Notice> _notices;
  double _respawn_left = -1.0;
  double _respawn_total = 0.1;
  DeathRecord _death;
  double _death_age = 0.0;
  bool _match_ended = false;
  float _board = 0.0f;

  eng::FontRef _regular, _bold, _caps;
  eng::StyleBoxFlat _plate;
  eng::StyleBoxFlat _board_style;
};
