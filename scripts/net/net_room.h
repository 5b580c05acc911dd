#pragma once
// NetRoom: one five-against-five match on the dedicated server. A viewport that is never
// rendered (4 × 4 pixels) with a 3D world of its own, so every match has its own physics
// space and navigation map: it loads the arena into it (the map as collision only), bakes the
// navigation in the background, and keeps ten fighter places (slots), each held by a
// connected player or by a server bot. It is the pool's match (NetPoolMatch): the server
// makes it through its match factory, routes the seated players' calls to it and frees it.
//
//   auto room = std::make_unique<NetRoom>();
//   room->code = "TRV-7K2M";                 // by the pool, then:
//   room->setup("tarven", "scenes/arenas/tarven");
//   server->add_child(std::move(room));      // opens: arena, slots, bots, then the bake
//   eng::Dictionary reply = room->add_human(peer, name, outfit, skins, rank);
//
// One room step is its _physics_process: clock, slots (history, bots, respawns, budgets),
// snapshot, roster, pings, status line. Every player's call is checked here and dropped
// silently when it fails a check; messages go only to the slots' players whose connection is
// open (through the tree's Net; without one nothing is sent). Every random draw comes from
// the room's own generator (`rng`, randomized; tests seed it). Bot brains come from the bot
// factory (net_bot_brain.h); without one bot slots stand still. A scene that cannot be
// loaded leaves the room closed for good with failed() set. Progress lines go to standard
// output. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/task.h"
#include "engine/core/variant.h"
#include "engine/physics/physics_space.h"
#include "engine/scene3d/viewport.h"
#include "scripts/net/net.h"
#include "scripts/net/net_bot_brain.h"
#include "scripts/net/net_pool_match.h"
#include "scripts/net/net_protocol.h"

class Arena;
class NetGrenade;
class NetNavIslands;
class NetPawn;

namespace eng {
class NavigationMap;
}

class NetRoom : public eng::Viewport, public NetPoolMatch {
 public:
  // One bot gun: damage factor, firing, reloading, bursts, spread, pellets, distances and
  // the chance of a new bot getting it. Intervals and reloads are scaled by the room's
  // bot_shot_interval / 0.11 and bot_reload_time / 2.4.
  struct WeaponRow {
    double damage = 1.0;
    double interval = 0.11;  // s
    int magazine = 30;
    double reload = 2.4;  // s
    int burst_min = 3;
    int burst_max = 5;
    double pause_min = 0.35;  // s between bursts
    double pause_max = 0.8;
    double spread_factor = 1.0;
    int pellets = 1;
    double pellet_spread = 0.0;  // degrees
    double engage = 24.0;        // m
    double range = 70.0;         // m
    double weight = 0.55;
  };
  // By gun code: rifle, pistol, shotgun.
  static constexpr std::array<WeaponRow, 3> BOT_WEAPONS{{
      {1.0, 0.11, 30, 2.4, 3, 5, 0.35, 0.8, 1.0, 1, 0.0, 24.0, 70.0, 0.55},
      {2.0, 0.42, 7, 2.0, 1, 3, 0.3, 0.7, 0.75, 1, 0.0, 20.0, 60.0, 0.2},
      {0.62, 0.85, 2, 2.6, 1, 2, 0.45, 0.9, 0.8, 9, 4.5, 10.0, 34.0, 0.25},
  }};
  // A kill this soon after the killer's previous one earns the combo experience.
  static constexpr double COMBO_WINDOW = 4.0;
  // Chances of a new bot's rank, ranks 0 to 6 (never the last rank).
  static constexpr std::array<double, 7> BOT_RANK_WEIGHTS{0.12, 0.22, 0.24, 0.18, 0.12, 0.08, 0.04};
  // Chance of a bot gun keeping the catalogue's first skin.
  static constexpr double BOT_FIRST_SKIN_CHANCE = 0.4;

  // Claims and relays a slot may make at once, refilled by this many per second.
  static constexpr double HIT_BUDGET = 25.0;
  static constexpr double FIRE_BUDGET = 20.0;
  // A player's states may count at most this much of room time at once (see Slot::time_credit).
  static constexpr double MAX_TIME_CREDIT = 1.0;
  // Reported vertical speeds are cut to this (a 50 m fall reaches 42 m/s).
  static constexpr float MAX_VERTICAL_SPEED = 60.0f;

  // The navigation: voxel sizes of the room's map, roam points wanted and tries to find them,
  // physics steps to wait for the map to take the mesh.
  static constexpr float NAV_CELL_SIZE = 0.15f;
  static constexpr float NAV_CELL_HEIGHT = 0.1f;
  static constexpr int MAX_ROAM_POINTS = 48;
  static constexpr int ROAM_POINT_TRIES = 400;
  static constexpr int NAV_WAIT_STEPS = 240;

  // How brains of server bots are made (net_bot_brain.h).
  using BotFactory = std::function<eng::Ref<NetBotBrain>(NetRoom& room, int slot)>;
  static void set_bot_factory(BotFactory factory) { _bot_factory = std::move(factory); }
  static void reset_for_tests() { _bot_factory = nullptr; }

  // What a spawn tells the player (the first spawn after a join goes in the join reply).
  enum class Notice { SILENT, TELL_PLAYER };
  // Whether a new match is announced to the players.
  enum class Announce { SILENT, TELL_PLAYERS };

  NetRoom();
  ~NetRoom() override;

  // --- Боты (bot_damage 15.0 and bot_grenades 1 are the pool's settings, NetPoolMatch) ----
  double bot_sight_range = 70.0;      // m; also spawn scoring
  double bot_engage_distance = 24.0;  // m, upper bound of a rifle bot's fighting distance
  double bot_run_speed = 4.2;         // m/s
  double bot_walk_speed = 2.4;        // m/s
  double bot_strafe_speed = 2.2;      // m/s
  double bot_reaction_min = 0.55;     // s
  double bot_reaction_max = 0.95;     // s
  double bot_shot_interval = 0.11;    // s, reference interval of every row
  double bot_spread = 2.2;            // degrees
  double bot_spread_per_meter = 0.09;
  double bot_spread_per_speed = 0.35;  // degrees per m/s of the target's horizontal speed
  double bot_burst_climb = 0.4;        // degrees per shot already fired in the burst
  double bot_reload_time = 2.4;        // s, reference reload of every row

  // --- Игроки ------------------------------------------------------------------------
  double human_spawn_protection = 2.5;  // s
  double bot_spawn_protection = 1.0;    // s
  double max_human_speed = 14.0;        // m/s, horizontal
  double max_claim_damage = 260.0;
  double max_hit_distance = 220.0;  // m
  int human_grenades = 3;           // per life
  double grenade_cooldown = 0.6;    // s between two throws of a player

  // One fighter place. Room times are in seconds of `time`.
  struct Slot {
    int index = 0;
    int team = 0;
    bool human = false;
    int peer = 0;  // 0 for a bot
    std::string name;
    std::string outfit;         // empty for a bot
    eng::Dictionary skins;      // "rifle", "pistol", "shotgun" → skin id
    int gen = 0;                // +1 whenever the place changes hands
    NetPawn* pawn = nullptr;    // a child of the room, for the room's life
    eng::Ref<NetBotBrain> bot;  // while a bot holds the place and a factory is registered
    double health = NetProtocol::MAX_HEALTH;
    bool alive = false;
    double respawn_at = 0.0;
    double protected_until = 0.0;
    int kills = 0;
    int deaths = 0;
    int rank = 0;
    int xp = 0;  // earned in the current match
    double last_kill_at = -100.0;
    int ping = -1;  // ms; -1 unknown or bot
    int weapon = 0;
    int primary = 0;
    int grenade_phase = 0;
    bool long_throw = false;
    double yaw = 0.0;  // radians
    double pitch = 0.0;
    eng::Vector3 velocity{0.0f};
    bool aiming = false;
    bool reloading = false;
    bool air = false;
    bool sliding = false;
    int grenades = 0;
    double grenade_ready_at = 0.0;
    // The client clock of the last state that passed the order check.
    std::optional<double> last_client_time;
    std::optional<eng::Vector3> expect_position;
    double expect_until = 0.0;
    double hit_budget = HIT_BUDGET;
    double fire_budget = FIRE_BUDGET;
    // Room time the player's states may still count: grows with the room's clock (up to
    // MAX_TIME_CREDIT) and pays each state's interval, so a client that runs its clock
    // ahead moves no faster than real time allows.
    double time_credit = 0.0;
  };
  std::array<Slot, NetProtocol::MAX_FIGHTERS> slots;

  // --- Match clock and score ---------------------------------------------------------
  int phase = NetProtocol::PHASE_LIVE;
  double phase_left = NetProtocol::MATCH_TIME;
  std::array<int, 2> team_score{0, 0};
  int match_number = 0;
  int winner = -1;
  // The sum of the fixed physics steps since the room entered the tree.
  double time = 0.0;

  // --- World ---------------------------------------------------------------------------
  // The bake finished and the spawn lists were rebuilt.
  bool nav_ready = false;
  // Of the baked mesh; none before the bake.
  eng::Ref<NetNavIslands> islands;
  eng::RandomNumberGenerator rng;
  // The player start first, then every enemy spawn marker in child order.
  std::vector<eng::Transform3D> spawns;
  // The reachable spawns, moved onto the navigation mesh (after the bake).
  std::vector<eng::Transform3D> bot_spawns;
  std::vector<eng::Vector3> roam_points;
  std::array<std::vector<eng::Transform3D>, 2> team_spawns;

  Arena* get_arena() const { return _arena.get(); }
  eng::NavigationMap* get_nav_map() const;

  // --- The pool's match ---------------------------------------------------------------
  void setup(const std::string& map_id, const std::string& scene_path) override;
  std::string title() const override { return _title; }
  std::string room_id() const override { return _room_id; }
  bool is_open() const override { return _open; }
  bool failed() const override { return _failed; }
  int human_count() const override;
  double empty_time() const override { return _empty_time; }
  bool can_matchmake() const override;
  eng::Dictionary add_human(int peer, const std::string& raw_name, const std::string& outfit,
                            const eng::Dictionary& skins, int rank) override;
  void remove_human(int peer) override;
  void set_ping(int peer, int ms) override;
  void apply_state(int peer, const eng::ByteArray& bytes) override;
  void relay_fire(int peer, int weapon, const eng::Vector3& to) override;
  void claim_hit(int peer, int target, double amount, bool headshot, int weapon,
                 const eng::Vector3& offset) override;
  void claim_grenade(int peer, const eng::Vector3& start, const eng::Vector3& velocity,
                     bool long_throw, int client_ping) override;

  // --- Slots, roster, match ------------------------------------------------------------
  // The slot a player holds, or null.
  Slot* slot_of_peer(int peer);
  // The ten roster entries in slot order, and the ten pings (-1 for bots).
  eng::Array roster() const;
  eng::Int32Array pings() const;
  eng::Dictionary match_info() const;
  // How safe a spawn at `point` is for the slot: enemies near or in sight, crowds,
  // teammates in the way and grenades lower it.
  double spawn_safety(const eng::Vector3& point, int slot) const;

  // --- Queries for the room and its bots -----------------------------------------------
  // The BOT_WEAPONS row of the slot's primary gun.
  const WeaponRow& bot_weapon(int slot) const;
  // Whether a walker can get from one point to the other: always before the bake.
  bool reachable(const eng::Vector3& from, const eng::Vector3& to) const;
  eng::Vector3 closest_point(const eng::Vector3& point) const;
  // A roam point drawn uniformly; the zero point when there are none.
  eng::Vector3 random_roam_point();
  // A world line runs from the eye to the pawn's head or to its chest.
  bool can_see(const eng::Vector3& eye, const NetPawn& pawn) const;

  // --- Damage --------------------------------------------------------------------------
  // A bot's shot at the aim point, scattered by the spread (degrees), resolved with rays.
  void bot_shoot(int shooter, const eng::Vector3& aim, double spread_degrees);
  // The one place where health drops: protection, phase and teams first, then everybody is
  // told and a lethal hit kills. `attacker` -1 for none; `offset` is the hit point relative
  // to the victim's feet.
  void damage(int victim, int attacker, double amount, bool headshot, int weapon,
              const eng::Vector3& source,
              const eng::Vector3& offset = eng::Vector3(0.0f, 1.2f, 0.0f));

  // --- Grenades ------------------------------------------------------------------------
  // Launches a server grenade of the slot from `start` (players' throws and bots' alike),
  // tells every other player, and runs it `catch_up` seconds ahead at once. Never null.
  NetGrenade* throw_grenade(int slot, const eng::Vector3& start, const eng::Vector3& velocity,
                            double catch_up = 0.0);
  // The room's grenades still flying or lying with their fuse burning.
  std::vector<NetGrenade*> live_grenades() const;
  // How many grenades the room keeps a handle to: each leaves the table when it leaves the scene.
  std::size_t tracked_grenades() const { return _grenades.size(); }
  // Called by a grenade at its fuse's end.
  void grenade_exploded(NetGrenade& grenade, const eng::Vector3& at);
  // A grenade's blast at `at`: every player is told, and every living fighter in reach takes
  // damage by its distance and by how much of it the blast sees. The thrower counts only
  // while its slot still has the generation of the throw.
  void blast(std::int64_t id, int thrower_slot, int thrower_gen, const eng::Vector3& at);
  // The share of a fighter standing at `feet` that a blast at `at` sees: 0, 0.6, 0.8 or 1.
  double blast_exposure(const eng::Vector3& at, const eng::Vector3& feet) const;

 protected:
  void _ready() override;
  void _physics_process(double delta) override;

 private:
  friend class NetBot;  // the server bots' brain: the world line below

  // A ray on the world only (back faces hit) from one point to the other hits nothing.
  bool _clear(const eng::Vector3& from, const eng::Vector3& to) const;

  eng::Task<> _opening();
  eng::Task<> _bake();
  void _collect_spawns();
  void _split_teams();
  void _find_reachable_spawns();

  void _run_clock(double delta);
  void _start_match(Announce announce);
  void _end_match();
  void _spawn(Slot& slot, Notice notice);
  eng::Transform3D _choose_spawn(const Slot& slot);
  void _make_bot(Slot& slot);
  std::string _free_bot_name();
  std::string _unique_name(const std::string& wanted, const Slot& taker) const;
  Slot* _choose_bot_slot();
  void _drop_target(int slot);
  void _drop_every_target();

  bool _victim_visible(const NetPawn& attacker, const NetPawn& victim) const;
  void _kill(Slot& victim, Slot* attacker, int weapon, bool headshot);
  eng::Vector3 _scatter(const eng::Vector3& direction, double degrees);

  void _send_snapshot();
  void _log_status(int humans) const;

  // Sends a call to every slot's player whose connection is open, but `skip_peer`.
  template <class... Args>
  void _send_to_players(std::string_view call, int skip_peer, const Args&... args);
  template <class... Args>
  void _send_to(const Slot& slot, std::string_view call, const Args&... args);

  static inline BotFactory _bot_factory;

  std::string _room_id;
  std::string _title;
  std::string _scene_path;
  bool _open = false;
  bool _failed = false;
  double _empty_time = 0.0;
  eng::Weak<Arena> _arena;
  eng::Weak<eng::Node> _navigation;

  double _snapshot_left = 0.0;
  double _ping_left = 1.0;
  double _log_left = 30.0;
  double _match_sync_left = 0.0;
  bool _roster_dirty = false;
  bool _match_dirty = false;
  std::map<std::int64_t, eng::Weak<NetGrenade>> _grenades;  // by id
  std::int64_t _next_grenade_id = 1;

  mutable eng::RayQuery _ray;  // reused by every world line
  std::vector<NetProtocol::SnapshotFighter> _snapshot_fighters;
};

template <class... Args>
void NetRoom::_send_to(const Slot& slot, std::string_view call, const Args&... args) {
  if (!slot.human) return;
  Net* net = Net::find(*this);
  if (net && net->peer_open(slot.peer)) net->send_to(slot.peer, call, args...);
}

template <class... Args>
void NetRoom::_send_to_players(std::string_view call, int skip_peer, const Args&... args) {
  Net* net = Net::find(*this);
  if (!net) return;
  for (const Slot& slot : slots) {
    if (slot.human && slot.peer != skip_peer && net->peer_open(slot.peer))
      net->send_to(slot.peer, call, args...);
  }
}
