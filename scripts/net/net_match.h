#pragma once
// NetMatch: the client's side of a network match, a node of the main scene. The game
// controller starts it with the join reply and ends it when the player leaves; in between it
// turns the server's events (signals of the tree's Net) into what the local game shows and
// does: remote fighters drawn from the snapshots, that fire, flinch and die; grenades that fly
// and burst; the local player's damage, death and respawn; the kill feed, the kill series,
// the death panel, the notices, the scoreboard and the HUD's match plate. The other way it
// sends the local player's state thirty times a second, its shots, hit claims and throws.
//
//   match->player = player;  match->hud = hud;  match->streak = streak;  match->feed = feed;
//   match->fighter_scene = scenes.get("scenes/net/fighter");     // before it becomes ready
//   match->local_respawned.connect(game, &Game::_on_net_respawned);
//   match->connection_lost.connect(game, &Game::_on_net_connection_lost);
//   eng::Dictionary reply = co_await net->request_match(map, name, outfit, skins, rank);
//   if (!reply.has("error")) match->begin(reply);
//   match->end();                                                 // back to the lobby
//
// Every collaborator is optional and used only when present: a missing HUD, feed, tracker,
// sound node or weapon slots removes only its effect. Everything from the server is checked
// before use: unknown slots, ids and fighters are ignored, points that are not finite are no
// points, counts are whole numbers made safely, and a far shot or a fast grenade is cut to
// what the game's weapons can do. Nothing survives a match: begin resets every counter, the
// fighters and the grenades; a wait begun in one match gives up in the next. Main thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/variant.h"
#include "scripts/net/net_protocol.h"

class Grenade;
class GrenadeWeapon;
class Hud;
class KillStreak;
class Net;
class NetFeed;
class NetFighter;
class Player;
class SlotWeapon;
class WeaponSlots;

class NetMatch : public eng::Node {
 public:
  // A remote fighter gone from the match vanishes over this long; the roster's look change
  // and a lost connection take their own.
  static constexpr float END_VANISH = 0.4f;
  static constexpr float LOOK_VANISH = 0.35f;
  static constexpr float LOST_VANISH = 0.3f;
  static constexpr float AIM_RANGE = 200.0f;         // m of a local shot's ray
  static constexpr std::uint32_t AIM_MASK = 1 | 4;   // the world and the hit boxes
  static constexpr double GRENADE_EXTRA_FUSE = 3.0;  // s a display grenade outlives its fuse
  static constexpr double EXPLOSION_LIFE = 6.0;      // s
  static constexpr float SHAKE_RADIUS = 14.0f;       // m
  static constexpr float JUMP_DISTANCE = 4.0f;       // m: a longer step is not smoothed

  // ---- settings, set before the node becomes ready
  eng::Weak<Player> player;  // its child "Weapons" holds the weapon slots
  eng::Weak<Hud> hud;
  eng::Weak<KillStreak> streak;
  eng::Weak<NetFeed> feed;
  eng::Ref<eng::PackedScene> fighter_scene;
  eng::Color self_color{1.0f, 0.8f, 0.52f};
  eng::Color human_color{0.97f, 0.97f, 1.0f};
  eng::Color bot_color{0.66f, 0.77f, 0.9f};

  // ---- public state
  bool active = false;
  std::string room;
  std::string room_title;
  int my_slot = -1;
  eng::Array roster;
  eng::Int32Array pings;
  std::string room_code;
  int kills = 0;
  int deaths = 0;
  int my_team = -1;
  eng::Dictionary match_info;
  double match_left = 0.0;

  // ---- signals
  eng::Signal<std::string> connection_lost;           // (reason)
  eng::Signal<eng::Vector3, double> local_respawned;  // (position, yaw)
  eng::Signal<std::string> local_died;                // (killer's name, "" for none or self)

  explicit NetMatch(std::string name = "NetMatch");
  ~NetMatch() override;

  // ---- for the game controller
  void begin(const eng::Dictionary& info);
  void end();
  void toggle_scoreboard();
  int human_count() const;

  // ---- for the remote fighters
  void claim_hit(NetFighter& fighter, float damage, bool headshot, bool grenade,
                 const eng::Vector3& offset = eng::Vector3(0.0f));
  bool is_teammate(int slot) const;

  // ---- shared by both halves of the match
  // The wire code of a local weapon: the grenade's, else its save id's place among the guns;
  // the rifle's for none or an unknown id.
  static int net_weapon(const SlotWeapon* weapon);
  // The cubic Hermite point between two positions with their velocities over `span` seconds
  // at the fraction `w`.
  static eng::Vector3 hermite(const eng::Vector3& p0, const eng::Vector3& v0,
                              const eng::Vector3& p1, const eng::Vector3& v1, double span,
                              double w);
  // The first of the player's weapons with that code; null without weapon slots.
  SlotWeapon* local_weapon(int code) const;

  // ---- read by the tests and the pictures
  NetFighter* get_fighter(int slot) const;
  const std::deque<NetProtocol::Snapshot>& get_snapshots() const { return _snapshots; }
  double get_interp_delay() const { return _delay; }
  double get_target_delay() const;
  double get_jitter() const { return _jitter; }
  double get_lateness() const { return _lateness; }
  // The grenades shown (by id), and whether an id is known.
  std::size_t shown_grenades() const;
  bool is_grenade_known(std::int64_t id) const { return _grenades.contains(id); }
  Grenade* get_grenade(std::int64_t id) const;
  int get_generation() const { return _generation; }
  int get_states_sent() const { return _states_sent; }

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _physics_process(double delta) override;

 private:
  friend struct NetMatchTestAccess;  // the suite steps the sending at other physics rates

  // How the end of a match treats the server and the remote fighters.
  enum class Leaving { TELL_SERVER, CONNECTION_LOST };

  Net* _net() const;
  WeaponSlots* _slots() const;
  GrenadeWeapon* _grenade_weapon() const;
  void _connect_weapons();
  void _finish(Leaving leaving, float vanish);
  void _clear_fighters(float vanish);
  void _clear_grenades();
  void _set_network_grenades(bool on);
  void _reset_interpolation();

  // ---- events
  void _on_snapshot(const NetProtocol::Snapshot& snapshot);
  void _on_roster(const eng::Array& list);
  void _on_pings(const eng::Int32Array& table);
  void _on_killed(int killer, int victim, int weapon, bool headshot, double killer_health);
  void _on_hurt(double amount, double health, const eng::Vector3& from, int attacker,
                bool headshot);
  void _on_spawned(int slot, const eng::Vector3& position, double yaw);
  void _on_corrected(const eng::Vector3& position);
  void _on_notice(const std::string& text, const std::string& kind);
  void _on_fired(int slot, int weapon, const eng::Vector3& to);
  void _on_hit_seen(int victim, int attacker, double amount, bool headshot, int weapon,
                    const eng::Vector3& offset);
  void _on_grenade_thrown(std::int64_t id, int thrower, const eng::Vector3& start,
                          const eng::Vector3& velocity, double fuse);
  void _on_grenade_exploded(std::int64_t id, int thrower, const eng::Vector3& at);
  void _on_match(const eng::Dictionary& info);
  void _apply_match(const eng::Dictionary& info);
  eng::Task<> _show_grenade_later(std::int64_t id, int generation, eng::Vector3 start,
                                  eng::Vector3 velocity, double fuse, double delay);
  void _show_grenade(std::int64_t id, const eng::Vector3& start, const eng::Vector3& velocity,
                     double fuse);
  // ---- the local player's actions
  void _on_local_fired(int index);
  void _on_local_launched(const eng::Vector3& start, const eng::Vector3& velocity, bool long_throw);
  void _send_state(double delta);
  // ---- remote fighters
  void _draw_fighters(double delta);
  NetFighter* _create_fighter(int slot, const eng::Vector3& at);
  void _refresh_scoreboard();
  void _push_hud();

  // ---- names, points and tints
  bool _in_roster(int slot) const;
  const eng::Dictionary& _entry(int slot) const;
  std::string _name_of(int slot) const;
  std::optional<eng::Vector3> _point_of(int slot) const;
  eng::Color _feed_tint(int slot) const;
  eng::Color _tag_tint(int slot) const;

  eng::Weak<WeaponSlots> _weapons;
  std::array<eng::Weak<NetFighter>, NetProtocol::MAX_FIGHTERS> _fighters;
  // Known grenade ids with their grenade once shown (null until then).
  std::map<std::int64_t, eng::Weak<Grenade>> _grenades;
  std::set<std::int64_t> _blasted;  // blasts that came before their grenade was shown
  int _generation = 0;
  int _last_second = -1;  // the whole seconds of match_left last pushed, -1: none
  bool _hud_wired = false;

  // Sending and interpolation.
  double _send_left = 0.0;
  int _states_sent = 0;
  std::deque<NetProtocol::Snapshot> _snapshots;
  double _delay = NetProtocol::INTERP_DELAY;
  double _lateness = -1.0;
  double _jitter = 0.0;
};
