#pragma once
// Radar: the round radar of the battle screen, centred on the player and turning with the
// view so that up is always where the player looks. Live enemies are red dots that light up
// as the rotating sweep passes them; a soft cone shows the field of view; a compass marks north
// with "С"; range rings, a cross and the player's arrow in the middle. Nothing beyond
// `range_meters` shows, and dots fade out as they near the rim. The radar shows no remote
// fighters of a network match: they are not the enemy spawner's children.
//
//   radar->player = player;
//   radar->enemies = spawner;   // its direct children that are enemies
//   radar->loot = loot;         // the pickups on the ground
//
// Drawn by itself every frame while visible (its clock runs only then); the disc, the cone and
// the sweep are one batch of triangles each. Main thread only.

#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"

class EnemySpawner;
class LootSpawner;
class Player;

class Radar : public eng::Control {
 public:
  eng::Weak<Player> player;
  eng::Weak<EnemySpawner> enemies;
  eng::Weak<LootSpawner> loot;
  // Дальность
  float range_meters = 32.0f;
  int range_rings = 2;  // 0..4
  // Цвета
  eng::Color accent{1.0f, 0.62f, 0.18f};
  eng::Color background_center{0.09f, 0.055f, 0.025f, 0.55f};
  eng::Color background_edge{0.15f, 0.07f, 0.02f, 0.78f};
  eng::Color enemy_color{1.0f, 0.17f, 0.12f};
  eng::Color health_color{0.36f, 1.0f, 0.52f};
  eng::Color ammo_color{1.0f, 0.86f, 0.2f};
  // Метки
  float enemy_dot = 4.6f;     // pixels
  float pickup_dot = 2.5f;    // pixels
  double sweep_period = 2.4;  // seconds a turn; 0 or less: no sweep and no flashes
  float sweep_trail_degrees = 55.0f;

  static constexpr int DISC_SEGMENTS = 72;
  static constexpr int RIM_SEGMENTS = 144;

  explicit Radar(std::string name = "Radar");

  // The radius drawn (0 when too small to draw), and where a world point lies on the radar
  // relative to its centre (screen pixels, y down).
  float get_radius() const;
  eng::Vector2 to_radar(const eng::Vector3& world) const;
  // The share of a dot of radius `dot` still drawn at `distance` pixels from the centre.
  float edge_fade(float distance, float dot) const;
  // The sweep's angle now (radians clockwise from up) and how strongly a bearing glows after
  // it passed (1 right after, e^(-t/0.45) later; 0 without a sweep).
  float get_sweep_angle() const;
  float ping(float bearing) const;
  double get_clock() const { return _clock; }

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _draw(eng::Canvas& canvas) override;

 private:
  float _look_yaw() const;
  eng::Vector3 _origin() const;

  double _clock = 0.0;
  eng::FontRef _compass_font;
};
