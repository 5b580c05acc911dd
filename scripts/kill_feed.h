#pragma once
// KillFeed: the stack of short-lived kill rows of the battle screen. A row reads the killer's
// name, the weapon's icon, a headshot mark, an explosion mark for a grenade and the victim's
// name. Offline the HUD adds a row for each of the player's kills (the victim named by the
// enemy kind); in a network match the match adds one for every kill, its frame telling whether
// the local player killed, died or neither. Rows hang to the left of the feed's own origin,
// right-aligned on it, newest on top; they slide in, flash, and fade out at the end of their
// life or when pushed out by newer rows. Nothing of the feed takes the mouse.
//
//   feed->add_kill("Игрок", rifle, /*headshot=*/true);   // an offline row: "Игрок ⌖ Робот"
//   feed->add_kill("Волк", grenade, false, "Игрок", mate, enemy, KillFeed::INVOLVED_VICTIM);
//   feed->clear();
//
// All motion and colour come from each row's age in one layout pass per frame (it processes
// frames only while a row lives); each row owns its frame style. Main thread only.

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "engine/ui/style_box.h"

namespace eng {
class PanelContainer;
}
class Weapon;

// A scope reticle: the feed's headshot mark.
class HeadshotMark : public eng::Control {
 public:
  eng::Color color{1.0f, 0.3f, 0.06f};
  explicit HeadshotMark(std::string name = "Headshot");

 protected:
  void _draw(eng::Canvas& canvas) override;
};

// A ragged star: the feed's explosion mark.
class ExplosionMark : public eng::Control {
 public:
  eng::Color color{1.0f, 0.56f, 0.12f};
  explicit ExplosionMark(std::string name = "Explosion");

 protected:
  void _draw(eng::Canvas& canvas) override;
};

class KillFeed : public eng::Control {
 public:
  static constexpr int INVOLVED_NONE = 0;    // a network row without the local player
  static constexpr int INVOLVED_KILLER = 1;  // the local player killed someone else
  static constexpr int INVOLVED_VICTIM = 2;  // the local player died (by his own grenade too)
  static constexpr int OFFLINE = -1;         // any value below 0: an offline row
  // A tint whose red is below 0 means "the default colour".
  static constexpr eng::Color NO_TINT{-1.0f, 0.0f, 0.0f};

  eng::Color accent{1.0f, 0.62f, 0.18f};  // offline and INVOLVED_KILLER frames
  eng::Color headshot_color{1.0f, 0.3f, 0.06f};
  eng::Color explosion_color{1.0f, 0.56f, 0.12f};
  eng::Color player_color{1.0f, 0.8f, 0.52f};    // the killer without a tint
  eng::Color victim_color{0.86f, 0.88f, 0.92f};  // the victim without a tint
  std::string victim_name = "Робот";             // the victim of rows without one
  double entry_time = 2.6;                       // seconds an offline row lives
  double net_entry_time = 6.5;                   // seconds a network row lives
  eng::Color death_color{1.0f, 0.3f, 0.22f};     // INVOLVED_VICTIM frames
  eng::Color neutral_color{0.75f, 0.8f, 0.9f};   // INVOLVED_NONE frames
  double fade_time = 0.35;
  int max_entries = 5;  // 1..10 rows at once before the oldest start to leave
  float spacing = 6.0f;
  float icon_height = 22.0f;

  explicit KillFeed(std::string name = "KillFeed");

  // The new row's panel ("Kill"). `weapon` may be null (an empty icon place, no explosion mark).
  eng::PanelContainer* add_kill(std::string_view killer, const Weapon* weapon, bool headshot,
                                std::string_view victim = "",
                                const eng::Color& killer_tint = NO_TINT,
                                const eng::Color& victim_tint = NO_TINT, int involvement = OFFLINE);
  void clear();

  // Newest first.
  struct Row {
    eng::Weak<eng::PanelContainer> panel;
    std::shared_ptr<eng::StyleBoxFlat> style;
    double age = 0.0;
    double life = 0.0;
    float y = 0.0f;
    bool leaving = false;
    eng::Color color;     // the frame colour
    float glow = 1.0f;    // strength of the entry flash
    float alpha = 0.85f;  // the border's alpha at rest
    float keep = 0.0f;    // lasting tint of the frame colour in the background
  };
  const std::deque<Row>& get_rows() const { return _rows; }

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _layout(double delta);
  eng::Control* _label(eng::Node* parent, const char* name, std::string_view text,
                       const eng::Color& color) const;

  std::deque<Row> _rows;
  eng::FontRef _font;
};
