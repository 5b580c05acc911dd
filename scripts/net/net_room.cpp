/*
 * Runs one match room on the authoritative side: a fixed set of fighter slots, each held by a bot
 * or a player. Opening is a coroutine that instantiates the arena, fills the slots with bots, then
 * bakes navigation while the room already accepts players. After that the physics step drives
 * everything: match clock, bot thinking, respawns, refilled budgets and the timed broadcasts.
 * Player input comes in through apply_state, which checks a claimed position against room time
 * before moving the pawn, and snapshots carry the result back out. Joining and leaving swap the
 * occupant of a slot, while its index, team and pawn stay.
 */
#include "scripts/net/net_room.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/nav/navigation_map.h"
#include "engine/nav/navigation_mesh_generator.h"
#include "engine/nav/navigation_region_3d.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/map_loader.h"
#include "scripts/net/net_grenade.h"
#include "scripts/net/net_nav_islands.h"
#include "scripts/net/net_pawn.h"
#include "scripts/ranks.h"

namespace {

using eng::Dictionary;
using eng::Transform3D;
using eng::Vector3;

constexpr int MAX_FIGHTERS = NetProtocol::MAX_FIGHTERS;

// Spawns: a point within this much of the best score is as good; the floor is looked for
// this far above and below a point while there is no navigation mesh.
constexpr double SPAWN_SCORE_SLACK = 3.0;
constexpr float FLOOR_RAY_UP = 1.5f;
constexpr float FLOOR_RAY_DOWN = 6.0f;
// The navigation map has taken the mesh once the player start's closest point is this near.
constexpr float NAV_TAKEN_DISTANCE = 4.0f;

// Movement checks: arrival at an expected point, the grace after a correction, the slack of
// a horizontal step, the climb allowed, the lowest height and the first state's interval.
constexpr float ARRIVAL_RADIUS = 2.5f;
constexpr double SPAWN_GRACE = 2.0;
constexpr double CORRECTION_INTERVAL = 1.0;
constexpr double STEP_SLACK = 1.0;
constexpr double RISE_SPEED = 9.0;
constexpr double RISE_SLACK = 1.2;
constexpr float LOWEST_HEIGHT = -80.0f;
constexpr double FIRST_STATE_INTERVAL = 0.1;
constexpr double LONGEST_STATE_INTERVAL = 1.0;

constexpr double SNAPSHOT_INTERVAL = 1.0 / NetProtocol::SNAPSHOT_RATE;
constexpr double PING_INTERVAL = 1.0;
constexpr double LOG_INTERVAL = 30.0;
constexpr double MATCH_SYNC_INTERVAL = 5.0;

constexpr std::string_view NOTICE_JOIN = "join";
constexpr std::string_view NOTICE_LEAVE = "leave";

// Height is left out on purpose: apply_state limits climbing by a rule of its own, so a fall must
// not count as horizontal speed.
float horizontal_distance(const Vector3& a, const Vector3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

}  // namespace

NetRoom::NetRoom() : eng::Viewport("NetRoom") {
  bot_damage = 15.0;
  bot_grenades = 1;
  // Never drawn: the smallest picture there is.
  size = {4, 4};
  content_scale_size = {4, 4};
  rng.randomize();
  _ray.collision_mask = 1;
  _ray.hit_back_faces = true;
  // A slot's index equals its place in the array and its team follows from it. Other methods index
  // slots with slot.index and nothing here changes either value later, so an occupant never
  // switches team without switching slot.
  for (int i = 0; i < MAX_FIGHTERS; ++i) {
    slots[i].index = i;
    slots[i].team = NetProtocol::team_of(i);
  }
}

NetRoom::~NetRoom() = default;

// Must run before the node enters the tree, since _opening reads _scene_path. It also reads code,
// which has to be set by then: a code of ab-12 ends the node name in ab_12. The room gets a
// World3D of its own instead of sharing one with other rooms.
void NetRoom::setup(const std::string& map_id, const std::string& scene_path) {
  _room_id = map_id;
  _title = NetProtocol::room_title(map_id);
  std::string code_part = code;
  std::replace(code_part.begin(), code_part.end(), '-', '_');
  set_name(eng::sprintf("Room_%s_%s", map_id, code_part));
  _scene_path = scene_path;
  set_world_3d(std::make_shared<eng::World3D>());
}

eng::NavigationMap* NetRoom::get_nav_map() const { return eng::get_navigation_map(this); }

// --- Opening -------------------------------------------------------------------------

void NetRoom::_ready() { _opening(); }

eng::Task<> NetRoom::_opening() {
  const eng::Ref<eng::PackedScene> scene = eng::SceneRegistry::global().get(_scene_path);
  std::unique_ptr<eng::Node> instance = scene ? scene->instantiate() : nullptr;
  // The cast of a null pointer gives null, so a missing scene and a scene whose root is no Arena
  // both end here. _open stays false, so can_matchmake and add_human refuse from then on, and the
  // signal lets listeners notice the failure.
  if (!dynamic_cast<Arena*>(instance.get())) {
    eng::log_error(eng::sprintf("NetRoom: нет сцены арены %s", _scene_path));
    _failed = true;
    occupancy_changed.emit();
    co_return;
  }
  // Nothing is ever drawn here: the transparency repair would only cost time.
  if (auto* map = instance->get_node_as<MapLoader>("Map")) map->fix_transparent_materials = false;
  // The static cast is sound because the dynamic cast above has proved the type. Ownership moves
  // to the tree here; _arena only refers to the node, which is why later users check it for null.
  auto* arena = static_cast<Arena*>(add_child(std::move(instance)));
  _arena = arena;
  arena->set_active(true);
  // The loader has built the collision triangles; the model itself is only for drawing.
  if (auto* map = arena->get_node_as<MapLoader>("Map"))
    if (eng::Node3D* model = map->map_root()) model->free();

  if (eng::NavigationMap* nav = get_nav_map()) {
    nav->set_cell_size(NAV_CELL_SIZE);
    nav->set_cell_height(NAV_CELL_HEIGHT);
  }
  // Order matters: the split works on the collected points. bot_spawns is still empty at this
  // stage, so the teams share out the raw markers until _find_reachable_spawns splits again with
  // checked ones.
  _collect_spawns();
  _split_teams();
  for (Slot& slot : slots) {
    slot.pawn = add_child(std::make_unique<NetPawn>(eng::sprintf("Pawn%d", slot.index)));
    slot.pawn->slot = slot.index;
  }

  // Until navigation is ready _choose_spawn looks for the floor with rays, so the physics world
  // gets two steps to take in the arena first. The room can leave the tree during any wait, hence
  // the check after each one.
  for (int step = 0; step < 2; ++step) {
    co_await eng::next_physics_frame();
    if (!is_inside_tree()) co_return;
  }
  for (Slot& slot : slots) {
    _make_bot(slot);
    _spawn(slot, Notice::SILENT);
  }
  _roster_dirty = true;
  // Players may join from here on, before the bake is done. Bots stand still until nav_ready, and
  // spawns use the floor ray in the meantime.
  _open = true;
  occupancy_changed.emit();
  _bake();
}

// The player start must stay first: _bake and _find_reachable_spawns take spawns.front() as the
// reference point from which reachability is judged.
void NetRoom::_collect_spawns() {
  spawns.clear();
  const Arena* arena = _arena.get();
  if (!arena) return;
  spawns.push_back(arena->get_player_start());
  for (const eng::Node3D* marker : arena->get_enemy_spawn_points())
    spawns.push_back(marker->get_global_transform());
}

// Gives each team one end of the map by sorting the points along the longer horizontal side.
// Points spanning 60 in x and 20 in z are sorted by x; equal spans also choose x. With fewer than
// two points there is nothing to divide, so both teams get the same pool.
void NetRoom::_split_teams() {
  const std::vector<Transform3D>& pool = bot_spawns.empty() ? spawns : bot_spawns;
  if (pool.size() < 2) {
    team_spawns = {pool, pool};
    return;
  }
  Vector3 low = pool.front().origin;
  Vector3 high = low;
  for (const Transform3D& t : pool) {
    low = glm::min(low, t.origin);
    high = glm::max(high, t.origin);
  }
  const int axis = high.x - low.x >= high.z - low.z ? 0 : 2;
  std::vector<Transform3D> sorted = pool;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [axis](const Transform3D& a, const Transform3D& b) {
                     return a.origin[axis] < b.origin[axis];
                   });
  // Integer division leaves the odd point to the second team: five points give two and three. With
  // at least two points neither half is empty.
  const auto half = static_cast<std::ptrdiff_t>(sorted.size() / 2);
  team_spawns[0].assign(sorted.begin(), sorted.begin() + half);
  team_spawns[1].assign(sorted.begin() + half, sorted.end());
}

eng::Task<> NetRoom::_bake() {
  const auto started = std::chrono::steady_clock::now();
  Arena* arena = _arena.get();
  if (!arena) co_return;
  const eng::Ref<eng::NavigationMesh> settings = ArenaBakeSettings().make_bake_mesh();
  // The scene is read here, before the bake starts, and the geometry is then moved into the bake,
  // so this local must not be used afterwards.
  eng::NavigationMeshSourceGeometryData geometry;
  eng::parse_source_geometry(*settings, arena->get_map(), geometry);
  eng::NavigationBake bake = eng::bake_navigation_mesh_async(*settings, std::move(geometry));
  do {
    co_await eng::next_frame();
    // Dropping the handle stops the worker: an abandoned room keeps nothing of its bake.
    if (!is_inside_tree()) co_return;
  } while (!bake.is_done());

  const eng::Ref<eng::NavigationMesh> mesh = bake.get_mesh();
  // From this moment reachable() gives real answers; before it every pair of points counts as
  // connected. It has to be set before _find_reachable_spawns, which would otherwise let through
  // points on cut-off patches.
  islands = eng::make_ref<NetNavIslands>(*mesh);
  auto* region = add_child(std::make_unique<eng::NavigationRegion3D>("Navigation"));
  region->set_navigation_mesh(mesh);
  _navigation = region;

  // The map takes the mesh after a physics step; before that its closest point means nothing.
  const Vector3 start = spawns.empty() ? Vector3(0.0f) : spawns.front().origin;
  eng::NavigationMap* nav = get_nav_map();
  // Remembers the map's iteration so that the loop can tell a later update from the present state.
  // A newer iteration alone is not enough: the closest point to the player start must also lie
  // within 4 units of it. The wait is bounded, and after NAV_WAIT_STEPS the work goes on either
  // way.
  const std::uint64_t noted = nav ? nav->get_iteration_id() : 0;
  for (int step = 0; step < NAV_WAIT_STEPS; ++step) {
    co_await eng::next_physics_frame();
    if (!is_inside_tree()) co_return;
    nav = get_nav_map();
    if (nav && nav->get_iteration_id() > noted &&
        glm::distance(nav->get_closest_point(start), start) <= NAV_TAKEN_DISTANCE)
      break;
  }

  // The pools are rebuilt before nav_ready is set, so the first spawn that snaps to the mesh
  // already draws from reachable points.
  _find_reachable_spawns();
  nav_ready = true;
  const Vector3 hub = closest_point(start);
  // Only living bots on a patch cut off from the hub are moved. Players keep their position, and
  // dead bots will take a point from the new pools when they respawn.
  for (Slot& slot : slots) {
    if (!slot.human && slot.alive && !reachable(closest_point(slot.pawn->feet_position()), hub))
      _spawn(slot, Notice::SILENT);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
  eng::print_line(eng::sprintf(
      "NetRoom «%s»: сетка %d полигонов за %d мс, точек появления ботов %d из %d, точек обхода "
      "%d.",
      _title, mesh->get_polygon_count(), static_cast<int>(took),
      static_cast<int>(bot_spawns.size()), static_cast<int>(spawns.size()),
      static_cast<int>(roam_points.size())));
}

void NetRoom::_find_reachable_spawns() {
  const Vector3 hub = closest_point(spawns.empty() ? Vector3(0.0f) : spawns.front().origin);
  bot_spawns.clear();
  roam_points.clear();
  // Keeps the marker's facing but replaces its position with the mesh point, which also serves as
  // a roam point. If no marker passes, bot_spawns stays empty and _split_teams falls back to the
  // raw spawns.
  for (const Transform3D& t : spawns) {
    const Vector3 p = closest_point(t.origin);
    if (!reachable(p, hub)) continue;
    bot_spawns.emplace_back(t.basis, p);
    roam_points.push_back(p);
  }
  if (eng::NavigationMap* nav = get_nav_map()) {
    // Random points fill the list up to MAX_ROAM_POINTS. The cap on tries ends the loop on a map
    // where most random points land on unreachable patches.
    for (int tries = 0;
         static_cast<int>(roam_points.size()) < MAX_ROAM_POINTS && tries < ROAM_POINT_TRIES;
         ++tries) {
      const Vector3 p = nav->get_random_point(1, rng);
      if (reachable(hub, p)) roam_points.push_back(p);
    }
  }
  // Guarantees at least one roam point once the bake is through, so random_roam_point no longer
  // falls back to the world origin.
  if (roam_points.empty()) roam_points.push_back(hub);
  _split_teams();
}

// --- Queries -------------------------------------------------------------------------

const NetRoom::WeaponRow& NetRoom::bot_weapon(int slot) const {
  // Both the slot and the weapon index are clamped, so an out-of-range slot reads the nearest
  // valid one and the lookup stays within the first three rows.
  const int primary =
      slots[static_cast<std::size_t>(std::clamp(slot, 0, MAX_FIGHTERS - 1))].primary;
  return BOT_WEAPONS[static_cast<std::size_t>(std::clamp(primary, 0, 2))];
}

bool NetRoom::reachable(const Vector3& from, const Vector3& to) const {
  return !islands || islands->connected(from, to);
}

Vector3 NetRoom::closest_point(const Vector3& point) const {
  eng::NavigationMap* nav = get_nav_map();
  return nav ? nav->get_closest_point(point) : Vector3(0.0f);
}

Vector3 NetRoom::random_roam_point() {
  if (roam_points.empty()) return Vector3(0.0f);
  return roam_points[static_cast<std::size_t>(
      rng.randi_range(0, static_cast<std::int64_t>(roam_points.size()) - 1))];
}

// Without a physics space nothing can block, so the line counts as clear. The query object is a
// member reused by every call and written even in this const method, so two checks must not run at
// the same time.
bool NetRoom::_clear(const Vector3& from, const Vector3& to) const {
  const eng::PhysicsSpace* space = eng::get_physics_space(this);
  if (!space) return true;
  _ray.from = from;
  _ray.to = to;
  return !space->intersect_ray(_ray);
}

bool NetRoom::can_see(const Vector3& eye, const NetPawn& pawn) const {
  return _clear(eye, pawn.head_position()) || _clear(eye, pawn.chest_position());
}

// The human flag is needed as well as the number: bots carry peer 0, so a search for 0 by number
// alone would return a bot.
NetRoom::Slot* NetRoom::slot_of_peer(int peer) {
  for (Slot& slot : slots)
    if (slot.human && slot.peer == peer) return &slot;
  return nullptr;
}

int NetRoom::human_count() const {
  return static_cast<int>(
      std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.human; }));
}

// --- The step ------------------------------------------------------------------------

void NetRoom::_physics_process(double delta) {
  time += delta;
  const int humans = human_count();
  // The match clock stands still while nobody plays, and _empty_time measures how long that has
  // lasted. One player is enough to reset it.
  if (humans == 0) {
    _empty_time += delta;
  } else {
    _empty_time = 0.0;
    _run_clock(delta);
  }
  // Worked out after the clock has run, so in the very step that ends a match the bots already
  // stop thinking and nobody respawns.
  const bool live = phase == NetProtocol::PHASE_LIVE && humans > 0;
  for (Slot& slot : slots) {
    if (!slot.pawn) continue;
    // Room time is the currency in which apply_state pays for movement. The cap limits how much a
    // silent client can save up and then spend in one jump.
    slot.time_credit = std::min(slot.time_credit + delta, MAX_TIME_CREDIT);
    if (slot.alive) {
      slot.pawn->record(time);
      if (slot.bot && nav_ready && live) {
        const eng::Ref<NetBotBrain> bot = slot.bot;  // the step may hand the place over
        bot->think(delta);
      }
    } else if (live && time >= slot.respawn_at) {
      _spawn(slot, Notice::TELL_PLAYER);
    }
    // Each budget refills by its full size per second and never exceeds it: an empty one is full
    // again after one second, and a step of 0.02 s returns a fiftieth.
    slot.hit_budget = std::min(slot.hit_budget + HIT_BUDGET * delta, HIT_BUDGET);
    slot.fire_budget = std::min(slot.fire_budget + FIRE_BUDGET * delta, FIRE_BUDGET);
  }

  _snapshot_left -= delta;
  if (_snapshot_left <= 0.0) {
    // Adding the interval instead of resetting it carries the overshoot forward. With an interval
    // of 0.05 and -0.01 left, the next wait is 0.04, so the average rate holds even when steps do
    // not divide evenly.
    _snapshot_left += SNAPSHOT_INTERVAL;
    _send_snapshot();
  }
  if (_roster_dirty) {
    // The flag is cleared even in an empty room. Nothing is lost, because a newcomer receives the
    // roster in the result of add_human.
    _roster_dirty = false;
    if (humans > 0) _send_to_players("s_roster", 0, roster());
  }
  _ping_left -= delta;
  if (_ping_left <= 0.0) {
    _ping_left = PING_INTERVAL;
    if (humans > 0) _send_to_players("s_pings", 0, pings());
  }
  _log_left -= delta;
  if (_log_left <= 0.0) {
    _log_left = LOG_INTERVAL;
    if (humans > 0) _log_status(humans);
  }
}

void NetRoom::_log_status(int humans) const {
  std::vector<std::string> lines;
  for (const Slot& slot : slots)
    lines.push_back(eng::sprintf("%s %d/%d", slot.name, slot.kills, slot.deaths));
  eng::print_line(eng::sprintf(
      "NetRoom «%s» (%s): матч %d, счёт %d:%d, осталось %d с, живых игроков %d, ботов %d, %s",
      _title, code, match_number, team_score[0], team_score[1],
      static_cast<int>(std::max(phase_left, 0.0)), humans, MAX_FIGHTERS - humans,
      eng::join(lines, ", ")));
}

// --- Match clock ---------------------------------------------------------------------

void NetRoom::_run_clock(double delta) {
  phase_left -= delta;
  if (phase == NetProtocol::PHASE_LIVE) {
    if (phase_left <= 0.0 || team_score[0] >= NetProtocol::SCORE_LIMIT ||
        team_score[1] >= NetProtocol::SCORE_LIMIT)
      _end_match();
  } else if (phase_left <= 0.0) {
    _start_match(Announce::TELL_PLAYERS);
  }
  _match_sync_left -= delta;
  // A change goes out at once; otherwise the state is repeated every five seconds so that client
  // clocks do not drift. Starting or ending a match above sets the flag, so the news leaves in the
  // same call.
  if (_match_dirty || _match_sync_left <= 0.0) {
    _match_dirty = false;
    _match_sync_left = MATCH_SYNC_INTERVAL;
    _send_to_players("s_match", 0, match_info());
  }
}

// An empty room suits whatever its phase or remaining time, since add_human starts a fresh match
// there. With players present the match must be live and have more than JOIN_CUTOFF left.
bool NetRoom::can_matchmake() const {
  if (!_open) return false;
  const int humans = human_count();
  if (humans >= MAX_FIGHTERS) return false;
  if (humans == 0) return true;
  return phase == NetProtocol::PHASE_LIVE && phase_left > NetProtocol::JOIN_CUTOFF;
}

Dictionary NetRoom::match_info() const {
  return Dictionary{{"phase", phase},
                    {"left", std::max(phase_left, 0.0)},
                    {"score", eng::Array{team_score[0], team_score[1]}},
                    {"limit", NetProtocol::SCORE_LIMIT},
                    {"number", match_number},
                    {"winner", winner}};
}

// Clears the score and every fighter's tally, then makes the bots forget their targets before
// anyone is moved. All slots are respawned, living ones too, so everybody starts with full health
// and grenades.
void NetRoom::_start_match(Announce announce) {
  phase = NetProtocol::PHASE_LIVE;
  phase_left = NetProtocol::MATCH_TIME;
  team_score = {0, 0};
  winner = -1;
  ++match_number;
  for (Slot& slot : slots) {
    slot.kills = 0;
    slot.deaths = 0;
    slot.xp = 0;
    slot.last_kill_at = -100.0;
  }
  _drop_every_target();
  for (Slot& slot : slots) _spawn(slot, Notice::TELL_PLAYER);
  _roster_dirty = true;
  _match_dirty = true;
  if (announce == Announce::TELL_PLAYERS)
    _send_to_players(
        "s_notice", 0,
        eng::sprintf("Новый матч · %s · до %d убийств", _title, NetProtocol::SCORE_LIMIT),
        std::string(NOTICE_JOIN));
  eng::print_line(eng::sprintf("NetRoom «%s» (%s): матч %d начался.", _title, code, match_number));
}

void NetRoom::_end_match() {
  phase = NetProtocol::PHASE_ENDED;
  phase_left = NetProtocol::MATCH_END_TIME;
  // Gives the index of the leading team or -1 for a draw: 40:38 gives 0, 12:20 gives 1, 30:30
  // gives -1.
  winner = team_score[0] > team_score[1] ? 0 : (team_score[1] > team_score[0] ? 1 : -1);
  _drop_every_target();
  for (Slot& slot : slots) {
    // Snapshots keep going out while the result is shown. Without this reset they would repeat the
    // last speed and pose, and clients would see fighters slide on.
    slot.velocity = Vector3(0.0f);
    slot.aiming = false;
    slot.sliding = false;
    slot.air = false;
    slot.grenade_phase = 0;
    if (slot.pawn) slot.pawn->set_hop(0.0f);
  }
  _match_dirty = true;
  const std::string result =
      winner < 0 ? std::string("ничья") : "победа: " + std::string(NetProtocol::team_name(winner));
  eng::print_line(eng::sprintf("NetRoom «%s» (%s): матч %d окончен, %d:%d, %s.", _title, code,
                               match_number, team_score[0], team_score[1], result));
}

// Called when a slot changes its occupant, so that no bot goes on hunting the former one by slot
// number.
void NetRoom::_drop_target(int slot) {
  for (Slot& s : slots) {
    if (s.bot && s.bot->target() == slot) {
      // The local reference keeps the brain alive during the callback, even if that call ends up
      // replacing slot.bot.
      const eng::Ref<NetBotBrain> bot = s.bot;
      bot->on_target_lost();
    }
  }
}

void NetRoom::_drop_every_target() {
  for (Slot& s : slots) {
    if (s.bot && s.bot->target() >= 0) {
      const eng::Ref<NetBotBrain> bot = s.bot;
      bot->on_target_lost();
    }
  }
}

// --- Spawns --------------------------------------------------------------------------

void NetRoom::_spawn(Slot& slot, Notice notice) {
  // Puts the occupant back to a fresh state at a chosen point. The pawn must exist and
  // slot.primary must be set, as the weapon in hand is copied from it. The brain is reset last,
  // when position, health and weapon are already the new ones.
  const Transform3D at = _choose_spawn(slot);
  slot.pawn->set_global_position(at.origin);
  slot.yaw = eng::get_euler(at.basis).y;
  slot.pitch = 0.0;
  slot.health = NetProtocol::MAX_HEALTH;
  slot.alive = true;
  slot.velocity = Vector3(0.0f);
  slot.aiming = false;
  slot.reloading = false;
  slot.air = false;
  slot.sliding = false;
  slot.grenade_phase = 0;
  slot.long_throw = false;
  slot.weapon = slot.primary;
  slot.grenades = slot.human ? human_grenades : bot_grenades;
  slot.grenade_ready_at = time;
  slot.pawn->set_crouched(false);
  slot.pawn->set_hop(0.0f);
  slot.pawn->set_alive(true);
  slot.protected_until = time + (slot.human ? human_spawn_protection : bot_spawn_protection);
  if (slot.bot) {
    const eng::Ref<NetBotBrain> bot = slot.bot;
    bot->reset();
  }
  if (slot.human) {
    // Until the client reports a position within ARRIVAL_RADIUS of this point, apply_state ignores
    // its movement. States sent before the client learned of the spawn would otherwise drag the
    // pawn back; after the grace of two seconds corrections begin.
    slot.expect_position = at.origin;
    slot.expect_until = time + SPAWN_GRACE;
    if (notice == Notice::TELL_PLAYER) _send_to(slot, "s_spawn", slot.index, at.origin, slot.yaw);
  }
}

// Scores each point of the team's pool and picks at random among the nearly best, so spawns are
// not predictable. Scores of 40, 38 and 36.5 give a threshold of 37, leaving the first two. An
// empty team pool falls back to the shared ones, and with no points at all the result is the
// identity transform.
Transform3D NetRoom::_choose_spawn(const Slot& slot) {
  const std::vector<Transform3D>* pool = &team_spawns[static_cast<std::size_t>(slot.team)];
  if (pool->empty()) pool = bot_spawns.empty() ? &spawns : &bot_spawns;
  if (pool->empty()) return Transform3D();

  std::vector<double> scores;
  scores.reserve(pool->size());
  double best = -std::numeric_limits<double>::infinity();
  for (const Transform3D& t : *pool) {
    scores.push_back(spawn_safety(t.origin, slot.index));
    best = std::max(best, scores.back());
  }
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i] >= best - SPAWN_SCORE_SLACK) candidates.push_back(i);
  Transform3D at = (*pool)[candidates[static_cast<std::size_t>(
      rng.randi_range(0, static_cast<std::int64_t>(candidates.size()) - 1))]];

  // The mesh gives the floor once it is ready. Before that a ray from 1.5 above to 6 below the
  // marker finds it, and a miss leaves the marker's own height.
  if (nav_ready) {
    at.origin = closest_point(at.origin);
  } else if (const eng::PhysicsSpace* space = eng::get_physics_space(this)) {
    eng::RayQuery down{.from = at.origin + Vector3(0.0f, FLOOR_RAY_UP, 0.0f),
                       .to = at.origin - Vector3(0.0f, FLOOR_RAY_DOWN, 0.0f),
                       .collision_mask = 1};
    if (const auto hit = space->intersect_ray(down)) at.origin = hit->position;
  }
  at.basis = eng::orthonormalized(at.basis);
  return at;
}

// Higher is better. An unseen enemy 40 away as the nearest gives 40; one at 12 with a clear view
// gives 12 - 35 - 6 = -29. The distance is capped at 60, so an enemy farther off adds nothing.
// Team mates matter only when they stand on the spot.
double NetRoom::spawn_safety(const Vector3& point, int slot) const {
  constexpr double FAR = 60.0;
  constexpr float BLOCKED_WITHIN = 1.2f;
  constexpr float CROWD_WITHIN = 15.0f;
  constexpr double SIGHT_BEYOND_BOTS = 20.0;
  constexpr float GRENADE_NEAR = 9.0f;
  const Slot& self = slots[static_cast<std::size_t>(slot)];
  double nearest = FAR;
  bool seen = false;
  int crowd = 0;
  bool blocked = false;
  // The fighter is not standing here yet, so the head and chest heights are added to the point
  // instead of being read from the pawn.
  const Vector3 head = point + Vector3(0.0f, 1.6f, 0.0f);
  const Vector3 chest = point + Vector3(0.0f, 1.1f, 0.0f);
  for (const Slot& other : slots) {
    if (other.index == slot || !other.alive || !other.pawn) continue;
    const float d = glm::distance(other.pawn->feet_position(), point);
    if (other.team == self.team) {
      if (d < BLOCKED_WITHIN) blocked = true;
      continue;
    }
    nearest = std::min(nearest, static_cast<double>(d));
    if (d < CROWD_WITHIN) ++crowd;
    // One enemy with a view settles the matter, so no more rays are cast after the first hit;
    // distance and crowd are still counted for the rest.
    if (!seen && d < bot_sight_range + SIGHT_BEYOND_BOTS) {
      const Vector3 eye = other.pawn->eye_position();
      seen = _clear(eye, head) || _clear(eye, chest);
    }
  }
  double score = nearest - (seen ? 35.0 : 0.0) - 6.0 * crowd;
  if (nearest < 2.5) score -= 100.0;
  if (blocked) score -= 40.0;
  for (const NetGrenade* grenade : live_grenades())
    if (glm::distance(grenade->get_global_position(), point) < GRENADE_NEAR) score -= 50.0;
  return score;
}

// --- Bots and players ----------------------------------------------------------------

void NetRoom::_make_bot(Slot& slot) {
  // Hands the slot to a new bot and wipes what belonged to the previous occupant. The raised gen
  // marks the change, as it does in add_human. The caller must follow with _spawn, which sets
  // position, health and the weapon in hand.
  slot.human = false;
  slot.peer = 0;
  slot.outfit.clear();
  ++slot.gen;
  slot.kills = 0;
  slot.deaths = 0;
  slot.xp = 0;
  slot.last_kill_at = -100.0;
  slot.ping = -1;
  slot.expect_position.reset();

  // Weighted draw: the weights are subtracted from a random number until it reaches zero or less.
  // With weights 0.5 and 0.3 a draw of 0.6 leaves 0.1, then -0.2, and picks rank 1. The preset
  // value holds if the weights run out first. The weapon below is drawn the same way.
  double u = rng.randf();
  slot.rank = 3;
  for (std::size_t r = 0; r < BOT_RANK_WEIGHTS.size(); ++r) {
    u -= BOT_RANK_WEIGHTS[r];
    if (u <= 0.0) {
      slot.rank = static_cast<int>(r);
      break;
    }
  }
  // Cleared first, so that the slot's own former name does not count as taken in the search.
  slot.name.clear();
  slot.name = _free_bot_name();
  u = rng.randf();
  slot.primary = NetProtocol::WEAPON_RIFLE;
  for (std::size_t g = 0; g < BOT_WEAPONS.size(); ++g) {
    u -= BOT_WEAPONS[g].weight;
    if (u <= 0.0) {
      slot.primary = static_cast<int>(g);
      break;
    }
  }
  Dictionary skins;
  for (const std::string_view key : NetProtocol::WEAPON_SKIN_KEYS) {
    // The second draw covers the whole list, the first skin included. With a chance of 0.5 and
    // five skins the first one comes up in 0.5 + 0.5 / 5 = 0.6 of cases.
    const bool first = rng.randf() < BOT_FIRST_SKIN_CHANCE;
    const std::size_t pick =
        first ? 0
              : static_cast<std::size_t>(
                    rng.randi_range(0, static_cast<std::int64_t>(NetProtocol::SKINS.size()) - 1));
    skins.set(key, std::string(NetProtocol::SKINS[pick]));
  }
  slot.skins = std::move(skins);
  // Without a factory the slot has no brain, and the bot just stands there. This is why slot.bot
  // is tested before each use.
  slot.bot = _bot_factory ? _bot_factory(*this, slot.index) : nullptr;
}

std::string NetRoom::_free_bot_name() {
  std::vector<std::string_view> free;
  for (const std::string_view callsign : NetProtocol::BOT_CALLSIGNS) {
    const std::string name = NetProtocol::bot_name(callsign);
    if (std::none_of(slots.begin(), slots.end(), [&](const Slot& s) { return s.name == name; }))
      free.push_back(callsign);
  }
  if (free.empty()) return NetProtocol::bot_name(eng::sprintf("Боец %d", rng.randi_range(10, 99)));
  return NetProtocol::bot_name(free[static_cast<std::size_t>(
      rng.randi_range(0, static_cast<std::int64_t>(free.size()) - 1))]);
}

// Tries the wanted name, then adds (2), (3) and so on: if Max and Max (2) are taken, the result is
// Max (3). The taker's own slot is skipped, and the loop ends because only a limited number of
// other slots can hold a name.
std::string NetRoom::_unique_name(const std::string& wanted, const Slot& taker) const {
  const auto taken = [&](const std::string& name) {
    return std::any_of(slots.begin(), slots.end(),
                       [&](const Slot& s) { return s.index != taker.index && s.name == name; });
  };
  std::string name = wanted;
  for (int n = 2; taken(name); ++n) name = eng::sprintf("%s (%d)", wanted, n);
  return name;
}

// Picks the team with fewer players, then the one behind on score, then by chance. If that team
// has no bot left the other is tried, and null means that no bot remains in either.
NetRoom::Slot* NetRoom::_choose_bot_slot() {
  std::array<int, 2> players{0, 0};
  std::array<int, 2> bots{0, 0};
  for (const Slot& s : slots) ++(s.human ? players : bots)[static_cast<std::size_t>(s.team)];
  int team = 0;
  if (players[0] != players[1]) {
    team = players[0] < players[1] ? 0 : 1;
  } else if (team_score[0] != team_score[1]) {
    team = team_score[0] < team_score[1] ? 0 : 1;
  } else {
    team = static_cast<int>(rng.randi_range(0, 1));
  }
  if (bots[static_cast<std::size_t>(team)] == 0) team = 1 - team;
  if (bots[static_cast<std::size_t>(team)] == 0) return nullptr;

  // Dead bots first, then idle living ones, then fighting ones; the fewest kills first.
  Slot* best = nullptr;
  double best_score = 0.0;
  for (Slot& s : slots) {
    if (s.human || s.team != team) continue;
    double score = s.kills * 0.1;
    if (s.alive) {
      score += 10.0;
      if (s.bot && s.bot->is_fighting()) score += 10.0;
    }
    // The strict comparison keeps the earlier slot on a tie. A dead bot with 12 kills scores 1.2
    // and gives way before an idle living one with none, which scores 10.
    if (!best || score < best_score) {
      best = &s;
      best_score = score;
    }
  }
  return best;
}

Dictionary NetRoom::add_human(int peer, const std::string& raw_name, const std::string& outfit,
                              const Dictionary& skins, int rank) {
  if (!_open)
    return {
        {"error", eng::sprintf("Матч «%s» ещё готовится — попробуйте через пару секунд.", _title)}};
  // This comes before the slot is chosen, so the choice sees a score of 0:0 and fresh tallies. No
  // announcement is needed: the only player gets the match state in the returned dictionary.
  if (human_count() == 0) _start_match(Announce::SILENT);
  Slot* slot = _choose_bot_slot();
  if (!slot)
    return {{"error", eng::sprintf("Комната «%s» заполнена: %d из %d живых игроков.", _title,
                                   MAX_FIGHTERS, MAX_FIGHTERS)}};

  const std::string replaced = slot->name;
  slot->human = true;
  slot->peer = peer;
  slot->bot = nullptr;
  slot->name = _unique_name(NetProtocol::clean_name(raw_name), *slot);
  slot->outfit = NetProtocol::clean_outfit(outfit);
  slot->skins = NetProtocol::clean_skins(eng::Variant(skins));
  ++slot->gen;
  slot->primary = NetProtocol::WEAPON_RIFLE;
  slot->kills = 0;
  slot->deaths = 0;
  slot->xp = 0;
  slot->rank = std::clamp(rank, 0, Ranks::max_rank());
  slot->last_kill_at = -100.0;
  slot->ping = -1;
  // The new client's clock has nothing to do with that of an earlier player in this slot; an old
  // value could make all its states look outdated.
  slot->last_client_time.reset();
  slot->hit_budget = HIT_BUDGET;
  slot->fire_budget = FIRE_BUDGET;
  slot->time_credit = 0.0;
  // Silent because the position and yaw travel in the result below. The spawn needs human to be
  // set already, as it decides the grenades, the protection time and the expected position.
  _spawn(*slot, Notice::SILENT);
  _drop_target(slot->index);

  _roster_dirty = true;
  const int humans = human_count();
  _send_to_players("s_notice", peer,
                   eng::sprintf("Игрок %s вступил в бой за команду «%s» (заменил бота)", slot->name,
                                NetProtocol::team_name(slot->team)),
                   std::string(NOTICE_JOIN));
  eng::print_line(
      eng::sprintf("NetRoom «%s»: игрок %s (peer %d) занял место %d вместо %s — живых %d из %d.",
                   _title, slot->name, peer, slot->index, replaced, humans, MAX_FIGHTERS));
  occupancy_changed.emit();
  return Dictionary{{"slot", slot->index},
                    {"room", _room_id},
                    {"title", _title},
                    {"name", slot->name},
                    {"position", slot->pawn->get_global_position()},
                    {"yaw", slot->yaw},
                    {"roster", roster()},
                    {"replaced", replaced},
                    {"team", slot->team},
                    {"match_state", match_info()}};
}

void NetRoom::remove_human(int peer) {
  Slot* slot = slot_of_peer(peer);
  if (!slot) return;
  // Copied before _make_bot overwrites it, since the farewell notice names both the leaver and the
  // replacement.
  const std::string name = slot->name;
  _drop_target(slot->index);
  _make_bot(*slot);
  _spawn(*slot, Notice::SILENT);
  _roster_dirty = true;
  _send_to_players("s_notice", 0,
                   eng::sprintf("Игрок %s покинул бой — его место занял %s", name, slot->name),
                   std::string(NOTICE_LEAVE));
  eng::print_line(eng::sprintf("NetRoom «%s»: игрок %s вышел, место %d занял %s — живых %d из %d.",
                               _title, name, slot->index, slot->name, human_count(), MAX_FIGHTERS));
  occupancy_changed.emit();
}

void NetRoom::set_ping(int peer, int ms) {
  if (Slot* slot = slot_of_peer(peer)) slot->ping = std::clamp(ms, -1, 9999);
}

// An entry carries no slot number: its place in the array is the slot index. pings() keeps the
// same order, with -1 for bots, so neither may skip a slot.
eng::Array NetRoom::roster() const {
  eng::Array out;
  out.reserve(slots.size());
  for (const Slot& s : slots) {
    out.emplace_back(Dictionary{{"name", s.name},
                                {"human", s.human},
                                {"team", s.team},
                                {"outfit", s.outfit},
                                {"skins", s.skins},
                                {"kills", s.kills},
                                {"deaths", s.deaths},
                                {"rank", s.rank},
                                {"xp", s.xp}});
  }
  return out;
}

eng::Int32Array NetRoom::pings() const {
  eng::Int32Array out;
  out.reserve(slots.size());
  for (const Slot& s : slots) out.push_back(s.human ? s.ping : -1);
  return out;
}

// --- Player states and snapshots -----------------------------------------------------

void NetRoom::apply_state(int peer, const eng::ByteArray& bytes) {
  Slot* slot = slot_of_peer(peer);
  if (!slot) return;
  const std::optional<NetProtocol::ClientState> state = NetProtocol::unpack_state(bytes);
  if (!state) return;
  // Drops duplicates and states that arrive out of order, which would otherwise move the pawn back
  // to an older position.
  if (slot->last_client_time && state->time <= *slot->last_client_time) return;
  // If the client claims 5 s since its last state, this gives 1 s, and with only 0.2 s of credit
  // the step below counts as 0.2 s. Hurrying the client clock therefore gains no distance.
  double dt = slot->last_client_time
                  ? std::clamp(state->time - *slot->last_client_time, 0.0, LONGEST_STATE_INTERVAL)
                  : FIRST_STATE_INTERVAL;
  slot->last_client_time = state->time;
  // The client's clock decides nothing alone: an interval counts only as far as room time
  // has passed.
  dt = std::min(dt, slot->time_credit);
  slot->time_credit -= dt;

  slot->yaw = state->yaw;
  slot->pitch = state->pitch;
  slot->weapon = state->weapon();
  slot->grenade_phase =
      slot->weapon == NetProtocol::WEAPON_GRENADE ? NetProtocol::action_phase(state->action) : 0;
  slot->long_throw = NetProtocol::action_long(state->action);
  // A dead player's view and weapon are still taken over, but position, speed and pose stay as
  // they are until the respawn.
  if (!slot->alive) return;

  NetPawn& pawn = *slot->pawn;
  // After a spawn or correction, positions are ignored until the client shows up near the expected
  // point. The state that arrives there goes on through the normal checks. A client that stays
  // away is corrected again at most once per second.
  if (slot->expect_position) {
    if (glm::distance(state->pos, *slot->expect_position) <= ARRIVAL_RADIUS) {
      slot->expect_position.reset();
    } else {
      if (time >= slot->expect_until) {
        _send_to(*slot, "s_correct", *slot->expect_position);
        slot->expect_until = time + CORRECTION_INTERVAL;
      }
      return;
    }
  }
  const Vector3 origin = pawn.get_global_position();
  // For a step of 0.1 s the climb limit is 9 * 0.1 + 1.2 = 2.1, and horizontally a tenth of
  // max_human_speed plus 1. The slack absorbs jitter even when no time is credited. Falling has no
  // speed limit here, only the lowest height.
  const bool implausible =
      horizontal_distance(state->pos, origin) > max_human_speed * dt + STEP_SLACK ||
      state->pos.y - origin.y > RISE_SPEED * dt + RISE_SLACK || state->pos.y < LOWEST_HEIGHT;
  if (implausible) {
    _send_to(*slot, "s_correct", origin);
    slot->expect_position = origin;
    slot->expect_until = time + CORRECTION_INTERVAL;
    return;
  }

  pawn.set_global_position(state->pos);
  // Reported speeds feed the bots' aim and the scatter of their shots: no more than a player
  // can run or fall.
  Vector3 velocity = state->velocity;
  const double flat = std::hypot(double(velocity.x), double(velocity.z));  // no float overflow
  // Both parts are scaled by the same factor, so the direction survives. With a limit of 8, a
  // speed of (12, 16) has length 20 and becomes (4.8, 6.4).
  if (flat > max_human_speed) {
    velocity.x = static_cast<float>(velocity.x * (max_human_speed / flat));
    velocity.z = static_cast<float>(velocity.z * (max_human_speed / flat));
  }
  velocity.y = std::clamp(velocity.y, -MAX_VERTICAL_SPEED, MAX_VERTICAL_SPEED);
  slot->velocity = velocity;
  const int flags = state->flags;
  slot->sliding = (flags & NetProtocol::F_SLIDE) != 0;
  slot->air = (flags & NetProtocol::F_AIR) != 0;
  // A slide also lowers the pawn, even if the client does not send the crouch flag with it.
  pawn.set_crouched((flags & (NetProtocol::F_CROUCH | NetProtocol::F_SLIDE)) != 0);
  slot->aiming = (flags & NetProtocol::F_AIM) != 0;
  slot->reloading = (flags & NetProtocol::F_RELOAD) != 0;
}

void NetRoom::_send_snapshot() {
  // One entry per slot, dead fighters included. For the dead, protection, air, slide and velocity
  // are suppressed so that clients do not carry a body onwards; the other flags pass as stored.
  // The list is a member cleared on each call, which lets its memory be reused.
  if (human_count() == 0) return;
  _snapshot_fighters.clear();
  for (const Slot& s : slots) {
    NetProtocol::SnapshotFighter f;
    f.slot = s.index;
    int flags = 0;
    if (s.alive) flags |= NetProtocol::F_ALIVE;
    if (s.pawn && s.pawn->is_crouched()) flags |= NetProtocol::F_CROUCH;
    if (s.human) flags |= NetProtocol::F_HUMAN;
    if (s.reloading) flags |= NetProtocol::F_RELOAD;
    if (s.aiming) flags |= NetProtocol::F_AIM;
    if (s.alive && time < s.protected_until) flags |= NetProtocol::F_PROTECTED;
    if (s.alive && s.air) flags |= NetProtocol::F_AIR;
    if (s.alive && s.sliding) flags |= NetProtocol::F_SLIDE;
    f.flags = flags;
    f.action = NetProtocol::pack_action(s.weapon, s.grenade_phase, s.long_throw);
    f.health = s.health;
    f.pos = s.pawn ? s.pawn->feet_position() : Vector3(0.0f);
    f.yaw = s.yaw;
    f.pitch = s.pitch;
    f.velocity = s.alive ? s.velocity : Vector3(0.0f);
    _snapshot_fighters.push_back(f);
  }
  // The stamp comes from Net::clock(), not from the room's own time, so it must not be compared
  // with values such as protected_until.
  _send_to_players("s_snapshot", 0, NetProtocol::pack_snapshot(Net::clock(), _snapshot_fighters));
}
