/*
 * Runs the client's side of a network match: it turns server events and snapshots into fighters,
 * grenades, HUD and feed, and sends the local player's state, shots, throws and hit claims. begin
 * opens a match and _finish closes it; between them the active flag lets the handlers work, which
 * stay connected the whole time. Snapshots are queued on arrival and drawn each frame a little in
 * the past, so that there are usually two to blend between. Fighters and grenades are children
 * held by weak handles, and a generation counter cuts off waits left over from an earlier match.
 */
#include "scripts/net/net_match.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/core/timer.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "scripts/audio/game_audio.h"
#include "scripts/grenade.h"
#include "scripts/grenade_weapon.h"
#include "scripts/hud.h"
#include "scripts/kill_feed.h"
#include "scripts/kill_streak.h"
#include "scripts/mode_hud.h"
#include "scripts/net/net.h"
#include "scripts/net/net_feed.h"
#include "scripts/net/net_fighter.h"
#include "scripts/player.h"
#include "scripts/slot_weapon.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

using eng::Color;
using eng::Dictionary;
using eng::Vector3;
using Snapshot = NetProtocol::Snapshot;
using SnapshotFighter = NetProtocol::SnapshotFighter;

namespace {

constexpr std::string_view CONNECTION_LOST = "Связь с сервером потеряна";
constexpr float KILLER_EYE = 1.45f;  // m above a remote fighter's feet
constexpr float HIT_MARK = 1.3f;     // m above a remote fighter's feet
// Stands for an unknown source point. It fails is_finite, so it cannot be mistaken for a real
// place, as the origin could.
constexpr Vector3 NOWHERE{std::numeric_limits<float>::infinity()};

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Reads a number of either kind as an int; a missing or non-numeric value gives the fallback, so a
// malformed message cannot disturb the caller.
int whole(const eng::Variant& v, int fallback = 0) {
  if (v.is_number()) return eng::to_int(v.get_float(fallback));
  return fallback;
}

// A snapshot entry the drawing can use: a fighter slot and finite numbers.
bool usable(const SnapshotFighter& f) {
  // The slot check matters beyond drawing: _draw_fighters indexes _fighters with it without
  // testing again.
  return f.slot >= 0 && f.slot < NetProtocol::MAX_FIGHTERS && is_finite(f.pos) &&
         is_finite(f.velocity) && std::isfinite(f.yaw) && std::isfinite(f.pitch);
}

}  // namespace

NetMatch::NetMatch(std::string name) : eng::Node(std::move(name)) {}

NetMatch::~NetMatch() = default;

Net* NetMatch::_net() const { return Net::find(*this); }

WeaponSlots* NetMatch::_slots() const { return _weapons.get(); }

// Searched on each call, and null when the player carries no grenade weapon, so callers must
// check.
GrenadeWeapon* NetMatch::_grenade_weapon() const {
  WeaponSlots* slots = _slots();
  if (!slots) return nullptr;
  for (eng::Node* child : slots->get_children())
    if (auto* grenade = dynamic_cast<GrenadeWeapon*>(child)) return grenade;
  return nullptr;
}

// ---- set-up

void NetMatch::_ready() {
  if (Player* p = player.get()) {
    // Must be settled before _connect_weapons, which reaches the weapons through this handle. The
    // child named "Weapons" is the fallback when the player's own handle is empty.
    _weapons = p->weapons.get() ? p->weapons.get() : p->get_node_as<WeaponSlots>("Weapons");
  }
  _connect_weapons();
  // Connected once for the node's life, not per match. Each handler therefore tests active first,
  // and a new handler has to do the same.
  if (Net* net = _net()) {
    net->snapshot_received.connect(this, &NetMatch::_on_snapshot);
    net->hit_seen.connect(this, &NetMatch::_on_hit_seen);
    net->grenade_thrown.connect(this, &NetMatch::_on_grenade_thrown);
    net->grenade_exploded.connect(this, &NetMatch::_on_grenade_exploded);
    net->roster_changed.connect(this, &NetMatch::_on_roster);
    net->killed.connect(this, &NetMatch::_on_killed);
    net->hurt.connect(this, &NetMatch::_on_hurt);
    net->spawned.connect(this, &NetMatch::_on_spawned);
    net->corrected.connect(this, &NetMatch::_on_corrected);
    net->fired.connect(this, &NetMatch::_on_fired);
    net->notice.connect(this, &NetMatch::_on_notice);
    net->pings_changed.connect(this, &NetMatch::_on_pings);
    net->match_changed.connect(this, &NetMatch::_on_match);
  }
  // The match plate reads the match clock and the team colours as the scoreboard and the
  // name tags show them.
  if (Hud* h = hud.get()) {
    if (auto* mode = h->get_node_as<ModeHud>("ModeHud")) {
      mode->clock_text = &NetFeed::clock_text;
      mode->mate_color = NetFighter::MATE_TAG_COLOR;
      mode->enemy_color = NetFighter::ENEMY_TAG_COLOR;
    }
  }
}

void NetMatch::_connect_weapons() {
  WeaponSlots* slots = _slots();
  if (!slots) return;
  // The index counts the grenade weapon too, because _on_local_fired uses it to look into the
  // slots' weapons list. Skipping the grenade here would shift every weapon after it.
  int index = 0;
  for (eng::Node* child : slots->get_children()) {
    auto* weapon = dynamic_cast<SlotWeapon*>(child);
    if (!weapon) continue;
    if (auto* grenade = dynamic_cast<GrenadeWeapon*>(child))
      grenade->launched.connect(this, &NetMatch::_on_local_launched);
    else
      weapon->fired.connect(this, [this, index] { _on_local_fired(index); });
    ++index;
  }
}

// ---- lookups

int NetMatch::net_weapon(const SlotWeapon* weapon) {
  // No weapon, or a save id the protocol does not know, is reported as the rifle, so the result is
  // always a valid code to send.
  if (!weapon) return NetProtocol::WEAPON_RIFLE;
  if (!weapon->is_gun() && weapon->get_throw_state()) return NetProtocol::WEAPON_GRENADE;
  const std::string id = weapon->get_save_id();
  const auto& keys = NetProtocol::WEAPON_SKIN_KEYS;
  const auto it = std::find(keys.begin(), keys.end(), id);
  return it == keys.end() ? NetProtocol::WEAPON_RIFLE : static_cast<int>(it - keys.begin());
}

// Cubic Hermite curve through both positions with both velocities as tangents. The velocities are
// per second while w runs from 0 to 1, so they are multiplied by span. At w = 0.5 the result is
// the midpoint plus span / 8 times (v0 - v1), which bends the path where a fighter speeds up or
// turns.
Vector3 NetMatch::hermite(const Vector3& p0, const Vector3& v0, const Vector3& p1,
                          const Vector3& v1, double span, double w) {
  const double w2 = w * w, w3 = w2 * w;
  const auto f = [](double x) { return static_cast<float>(x); };
  return p0 * f(2.0 * w3 - 3.0 * w2 + 1.0) + v0 * f(span * (w3 - 2.0 * w2 + w)) +
         p1 * f(-2.0 * w3 + 3.0 * w2) + v1 * f(span * (w3 - w2));
}

// Compares by net_weapon, so a weapon with an unknown id answers to the rifle code; the first
// match among the children wins.
SlotWeapon* NetMatch::local_weapon(int code) const {
  WeaponSlots* slots = _slots();
  if (!slots) return nullptr;
  for (eng::Node* child : slots->get_children())
    if (auto* weapon = dynamic_cast<SlotWeapon*>(child); weapon && net_weapon(weapon) == code)
      return weapon;
  return nullptr;
}

NetFighter* NetMatch::get_fighter(int slot) const {
  if (slot < 0 || slot >= NetProtocol::MAX_FIGHTERS) return nullptr;
  return _fighters[static_cast<std::size_t>(slot)].get();
}

bool NetMatch::_in_roster(int slot) const {
  return slot >= 0 && static_cast<std::size_t>(slot) < roster.size();
}

// Returns a shared empty entry for a slot outside the roster, so callers can read keys without
// checking and get the defaults.
const Dictionary& NetMatch::_entry(int slot) const {
  static const Dictionary none;
  return _in_roster(slot) ? roster[static_cast<std::size_t>(slot)].get_dictionary() : none;
}

std::string NetMatch::_name_of(int slot) const {
  // A dash marks a slot outside the roster, a question mark an entry without a text name.
  if (!_in_roster(slot)) return "—";
  const eng::Variant name = _entry(slot).get("name");
  return name.is<std::string>() ? name.get_string() : std::string("?");
}

std::optional<Vector3> NetMatch::_point_of(int slot) const {
  // The local player has no NetFighter, so the point comes from the player's own eyes; for the
  // others it is estimated from the feet. Empty when there is no body to measure.
  if (slot == my_slot && slot >= 0) {
    if (const Player* p = player.get()) return p->get_eye_position();
    return std::nullopt;
  }
  if (const NetFighter* f = get_fighter(slot))
    return f->get_global_position() + Vector3(0.0f, KILLER_EYE, 0.0f);
  return std::nullopt;
}

bool NetMatch::is_teammate(int slot) const {
  // Without teams my_team is -1 and nobody is a teammate, which lets claim_hit use this without a
  // separate mode check.
  return my_team >= 0 && slot >= 0 && NetProtocol::team_of(slot) == my_team;
}

// The order decides: the local player's own colour wins, then the team colours, and only without
// teams does human or bot matter. _tag_tint has the same order without the first case.
Color NetMatch::_feed_tint(int slot) const {
  if (slot == my_slot && slot >= 0) return self_color;
  if (my_team >= 0)
    return is_teammate(slot) ? NetFighter::MATE_TAG_COLOR : NetFighter::ENEMY_TAG_COLOR;
  return _entry(slot).get_bool("human") ? human_color : bot_color;
}

Color NetMatch::_tag_tint(int slot) const {
  if (my_team >= 0)
    return is_teammate(slot) ? NetFighter::MATE_TAG_COLOR : NetFighter::ENEMY_TAG_COLOR;
  return _entry(slot).get_bool("human") ? NetFighter::HUMAN_TAG_COLOR : NetFighter::BOT_TAG_COLOR;
}

int NetMatch::human_count() const {
  int n = 0;
  for (const eng::Variant& entry : roster) n += entry.get_dictionary().get_bool("human") ? 1 : 0;
  return n;
}

std::size_t NetMatch::shown_grenades() const {
  std::size_t n = 0;
  // Ids that still wait for their display hold a null handle and are not counted.
  for (const auto& [id, grenade] : _grenades) n += grenade.get() ? 1 : 0;
  return n;
}

Grenade* NetMatch::get_grenade(std::int64_t id) const {
  const auto it = _grenades.find(id);
  return it == _grenades.end() ? nullptr : it->second.get();
}

// ---- beginning and ending

void NetMatch::begin(const Dictionary& info) {
  // Leftover bodies go at once, since the slots are about to mean other fighters. This also makes
  // it possible to begin a new match without ending the last one.
  _clear_fighters(0.0f);
  room = info.get_string("room");
  room_title = info.get_string("title", NetProtocol::room_title(room));
  my_slot = whole(info.get("slot"), -1);
  roster = info.get("roster").get_array();
  if (roster.size() > static_cast<std::size_t>(NetProtocol::MAX_FIGHTERS))
    roster.resize(NetProtocol::MAX_FIGHTERS);
  room_code = info.get_string("code");
  const int team = whole(info.get("team"), -1);
  // Anything but 0 or 1 means a match without teams.
  my_team = team == 0 || team == 1 ? team : -1;
  match_info = {};
  pings.clear();
  kills = 0;
  deaths = 0;
  _reset_interpolation();

  _clear_grenades();
  // Grenade displays still waiting from the last match compare this number when they wake and give
  // up, even if the new match uses the same ids.
  ++_generation;
  _set_network_grenades(true);

  if (NetFeed* f = feed.get()) {
    f->begin(room_title, my_slot, roster, room_code);
    f->my_team = my_team;
  }
  // Set before the match state is applied, once the fields above are clean. _apply_match relies on
  // the emptied match_info to see this as a new match.
  active = true;
  const eng::Variant state = info.get("match_state");
  if (const auto* dict = state.get_if<Dictionary>()) _apply_match(*dict);
  _push_hud();
}

void NetMatch::end() {
  if (!active) return;
  _finish(Leaving::TELL_SERVER, END_VANISH);
}

// Shared by a normal end and a lost connection; only the first tells the server. Clearing active
// first turns away events that arrive while the rest is taken down.
void NetMatch::_finish(Leaving leaving, float vanish) {
  active = false;
  ++_generation;
  if (leaving == Leaving::TELL_SERVER)
    if (Net* net = _net()) net->leave_room();
  my_team = -1;
  match_info = {};
  _clear_fighters(vanish);
  _clear_grenades();
  _set_network_grenades(false);
  _snapshots.clear();
  if (NetFeed* f = feed.get()) f->clear();
}

void NetMatch::_clear_fighters(float vanish) {
  // The fighter fades out on its own time, but its handle is dropped at once, so the slot is free
  // for another body while the old one is still visible.
  for (eng::Weak<NetFighter>& handle : _fighters) {
    if (NetFighter* f = handle.get()) f->vanish(vanish);
    handle.reset();
  }
}

void NetMatch::_clear_grenades() {
  for (auto& [id, grenade] : _grenades)
    if (Grenade* g = grenade.get()) g->queue_free();
  _grenades.clear();
  _blasted.clear();
}

// Both directions are set here, so _finish gives the offline game its own mask, damage and launch
// limit back. Each begin needs a matching _finish for that.
void NetMatch::_set_network_grenades(bool on) {
  GrenadeWeapon* grenade = _grenade_weapon();
  if (!grenade) return;
  // Online the server's blast hurts; the local grenade only shows and meets the world.
  grenade->grenade_collision_mask = on ? 1u : Grenade::COLLISION_MASK;
  grenade->deal_damage = !on;
  grenade->max_launch_speed = on ? static_cast<float>(NetProtocol::GRENADE_MAX_SPEED) : 0.0f;
}

void NetMatch::_reset_interpolation() {
  _send_left = 0.0;
  _snapshots.clear();
  _delay = NetProtocol::INTERP_DELAY;
  // Negative means no lateness measured yet; the first snapshot then sets the average directly
  // instead of pulling it up from zero.
  _lateness = -1.0;
  _jitter = 0.0;
}

void NetMatch::toggle_scoreboard() {
  if (!active) return;
  if (NetFeed* f = feed.get()) f->show_scoreboard = !f->show_scoreboard;
}

// ---- the frame

void NetMatch::_process(double delta) {
  if (!active) return;
  NetFeed* f = feed.get();
  if (!match_info.empty()) {
    // The clock runs down locally between match messages and stops at zero; _apply_match sets it
    // anew from the server's value.
    match_left = std::max(match_left - delta, 0.0);
    if (f) f->match_left = match_left;
    // Rounded up, so 12.3 s left shows as 13 and 0 appears only when the time is really over.
    // Comparing whole seconds limits the HUD update to about one a second.
    const int second = eng::to_int(match_left, eng::Rounding::UP);
    if (second != _last_second) {
      _last_second = second;
      _push_hud();
    }
  }
  Net* net = _net();
  if (!net || net->status() != LobbyNetwork::Status::ONLINE) {
    // The reason is copied before the match is taken down. The signal comes last, so a listener
    // finds the match already closed and may begin another.
    const std::string reason =
        net && !net->last_error().empty() ? net->last_error() : std::string(CONNECTION_LOST);
    _finish(Leaving::CONNECTION_LOST, LOST_VANISH);
    connection_lost.emit(reason);
    return;
  }
  _draw_fighters(delta);
  if (f && f->is_scoreboard_open()) _refresh_scoreboard();
}

// Called only with a feed present, since f is used unchecked. A remote slot without a body counts
// as dead, because living fighters are drawn from the snapshots.
void NetMatch::_refresh_scoreboard() {
  NetFeed* f = feed.get();
  const Player* p = player.get();
  std::map<int, bool> dead;
  for (int slot = 0; slot < static_cast<int>(roster.size()); ++slot) {
    if (slot == my_slot) {
      dead[slot] = p ? p->is_dead : false;
    } else {
      const NetFighter* fighter = get_fighter(slot);
      dead[slot] = !fighter || fighter->is_dead;
    }
  }
  f->dead = std::move(dead);
  const Net* net = _net();
  const int ping = net ? net->ping_ms() : -1;
  // The client's own measurement replaces the table's value for the local slot. New places are
  // filled with -1, so a slot without a measurement does not read as a ping of 0.
  if (my_slot >= 0 && my_slot < NetProtocol::MAX_FIGHTERS && ping >= 0) {
    const std::size_t size = std::max(roster.size(), static_cast<std::size_t>(my_slot) + 1);
    if (pings.size() < size) pings.resize(size, -1);
    pings[static_cast<std::size_t>(my_slot)] = ping;
    f->pings = pings;
  }
}

void NetMatch::_push_hud() {
  Hud* h = hud.get();
  if (!h) return;
  NetInfo info;
  info.title = room_title;
  info.kills = kills;
  info.deaths = deaths;
  info.humans = human_count();
  info.bots = static_cast<int>(roster.size()) - info.humans;
  // The team block is sent only in a team match. Missing values fall back to a live phase and the
  // protocol's score limit, so the plate can be drawn before any match state has come.
  if (my_team >= 0) {
    NetInfo::Team team;
    team.team = my_team;
    const eng::Variant score = match_info.get("score");
    const eng::Array& points = score.get_array();
    for (std::size_t i = 0; i < 2 && i < points.size(); ++i) team.score[i] = whole(points[i]);
    team.left = match_left;
    team.phase = whole(match_info.get("phase"), NetProtocol::PHASE_LIVE);
    team.limit = whole(match_info.get("limit"), NetProtocol::SCORE_LIMIT);
    info.team = team;
  }
  h->set_net_info(std::move(info));
}

// ---- the server's events

void NetMatch::_on_roster(const eng::Array& list) {
  if (!active) return;
  eng::Array fresh = list;
  if (fresh.size() > static_cast<std::size_t>(NetProtocol::MAX_FIGHTERS))
    fresh.resize(NetProtocol::MAX_FIGHTERS);
  // Only slots whose name, kind, outfit or skins changed lose their body. Those are baked in when
  // a fighter is created, so the handle is dropped and _draw_fighters makes a new one from the new
  // entry.
  for (std::size_t slot = 0; slot < fresh.size(); ++slot) {
    const Dictionary& now = fresh[slot].get_dictionary();
    const bool same = slot < roster.size() && [&] {
      const Dictionary& before = roster[slot].get_dictionary();
      for (const char* key : {"name", "human", "outfit", "skins"})
        if (!(before.get(key) == now.get(key))) return false;
      return true;
    }();
    if (same) continue;
    if (NetFighter* f = _fighters[slot].get()) f->vanish(LOOK_VANISH);
    _fighters[slot].reset();
  }
  // Replaced only after the loop, which compares against the old list.
  roster = std::move(fresh);
  if (NetFeed* f = feed.get()) f->roster = roster;
  _push_hud();
}

void NetMatch::_on_pings(const eng::Int32Array& table) {
  if (!active) return;
  pings = table;
  if (pings.size() > static_cast<std::size_t>(NetProtocol::MAX_FIGHTERS))
    pings.resize(NetProtocol::MAX_FIGHTERS);
  if (NetFeed* f = feed.get()) f->pings = pings;
}

void NetMatch::_on_killed(int killer, int victim, int weapon, bool headshot, double killer_health) {
  // The local player's own death is accepted even when the roster does not cover the slot; missing
  // it would leave the player alive here and dead on the server.
  if (!active || !(_in_roster(victim) || (victim == my_slot && victim >= 0))) return;
  auto* icon_weapon = dynamic_cast<Weapon*>(local_weapon(weapon));
  // A killer outside the roster, such as -1, is treated like a suicide: the feed line then has no
  // killer name.
  const bool suicide = killer == victim || !_in_roster(killer);
  if (Hud* h = hud.get()) {
    const int involvement = killer == my_slot && !suicide ? KillFeed::INVOLVED_KILLER
                            : victim == my_slot           ? KillFeed::INVOLVED_VICTIM
                                                          : KillFeed::INVOLVED_NONE;
    h->add_net_kill(suicide ? "" : _name_of(killer), icon_weapon, headshot, _name_of(victim),
                    _feed_tint(killer), _feed_tint(victim), involvement);
  }

  if (victim == my_slot) {
    ++deaths;
    // Decides whether there is someone to name and look at. For a suicide the record has an empty
    // name and self is set instead.
    const bool known = _in_roster(killer) && killer != my_slot;
    if (NetFeed* f = feed.get()) {
      NetFeed::DeathRecord record;
      record.killer = known ? _name_of(killer) : std::string();
      record.tint = _tag_tint(killer);
      record.weapon = weapon;
      record.icon = icon_weapon ? icon_weapon->icon : nullptr;
      record.headshot = headshot;
      record.killer_health = std::isfinite(killer_health) ? killer_health : 0.0;
      record.max_health = NetProtocol::MAX_HEALTH;
      record.self = killer == my_slot;
      f->show_death(std::move(record), NetProtocol::RESPAWN_TIME);
    }
    // The look-at point is set before the damage that kills, so it is in place when the death
    // begins. The extra 1000 makes the damage exceed the health left, and a player who is already
    // dead is left alone.
    if (Player* p = player.get(); p && !p->is_dead) {
      const std::optional<Vector3> from = known ? _point_of(killer) : std::nullopt;
      p->death_look_at = from;
      p->take_damage(p->health + 1000.0f, from);
    }
    local_died.emit(known ? _name_of(killer) : std::string());
  } else {
    if (NetFighter* f = get_fighter(victim)) f->net_die(_point_of(killer).value_or(NOWHERE));
    // Reached only when the victim is someone else, so a suicide never adds to the kills or the
    // streak.
    if (killer == my_slot && my_slot >= 0) {
      ++kills;
      if (KillStreak* s = streak.get()) s->register_kill(icon_weapon, headshot);
      if (Hud* h = hud.get()) h->show_kill_marker(headshot);
      GameAudio::play_ui("hit_kill");
    }
  }
  _push_hud();
}

void NetMatch::_on_hurt(double, double health, const Vector3& from, int, bool) {
  Player* p = player.get();
  if (!active || !p || p->is_dead || !std::isfinite(health)) return;
  // The server's health is the truth; the local one only follows it down.
  const double loss = static_cast<double>(p->health) - health;
  if (loss > 0.0)
    p->take_damage(static_cast<float>(loss), is_finite(from) ? std::optional(from) : std::nullopt);
}

void NetMatch::_on_spawned(int slot, const Vector3& position, double yaw) {
  // Only the local slot matters here; remote fighters come back through the snapshots. A bad
  // position is dropped, while a bad yaw just becomes 0.
  if (!active || slot != my_slot || !is_finite(position)) return;
  if (NetFeed* f = feed.get()) f->hide_death();
  local_respawned.emit(position, std::isfinite(yaw) ? yaw : 0.0);
}

void NetMatch::_on_corrected(const Vector3& position) {
  if (!active || !is_finite(position)) return;
  if (Player* p = player.get()) p->teleport_to(position);
}

void NetMatch::_on_notice(const std::string& text, const std::string& kind) {
  if (!active) return;
  if (NetFeed* f = feed.get()) f->add_notice(text, kind);
}

void NetMatch::_on_fired(int slot, int weapon, const Vector3& to) {
  // The local weapon has already shown its own shot, and grenades have their own message.
  if (!active || slot == my_slot || weapon == NetProtocol::WEAPON_GRENADE) return;
  if (NetFighter* f = get_fighter(slot)) f->play_fire(weapon, to, player.get());
}

void NetMatch::_on_hit_seen(int victim, int attacker, double amount, bool headshot, int weapon,
                            const Vector3& offset) {
  // The local player's damage arrives through _on_hurt instead.
  if (!active || victim == my_slot) return;
  NetFighter* f = get_fighter(victim);
  const bool grenade = weapon == NetProtocol::WEAPON_GRENADE;
  if (attacker == my_slot && my_slot >= 0) {
    // A gun's hit was shown by the local weapon already.
    if (!grenade || !f) return;
    if (Hud* h = hud.get())
      h->show_net_hit(static_cast<float>(amount), headshot,
                      f->get_global_position() + Vector3(0.0f, HIT_MARK, 0.0f));
    return;
  }
  if (!f) return;
  // A blast does not come from where its thrower stands, so no direction is passed for a grenade.
  const Vector3 from = grenade ? NOWHERE : _point_of(attacker).value_or(NOWHERE);
  f->net_hit(from, headshot, offset, std::isfinite(amount) ? static_cast<float>(amount) : 0.0f,
             /*sparks=*/!grenade);
}

void NetMatch::_on_grenade_thrown(std::int64_t id, int thrower, const Vector3& start,
                                  const Vector3& velocity, double fuse) {
  if (!active || (thrower == my_slot && my_slot >= 0) || !is_finite(start) || !is_finite(velocity))
    return;
  // The null entry tells _on_grenade_exploded that this id is known but not visible, which decides
  // whether the blast has to be remembered.
  _grenades[id] = nullptr;  // known, not shown yet
  const Net* net = _net();
  const double ping = net && net->ping_ms() > 0 ? net->ping_ms() / 1000.0 : 0.0;
  // Remote fighters are drawn _delay in the past, and the message has already spent about half a
  // round trip on its way. With a delay of 0.1 s and a ping of 60 ms the grenade waits another
  // 0.07 s, so it leaves the hand as the thrower is seen to throw.
  const double delay = std::max(_delay - ping * 0.5, 0.0);
  if (!std::isfinite(fuse)) fuse = NetProtocol::GRENADE_FUSE;
  _show_grenade_later(id, _generation, start, velocity, std::max(fuse, 0.0), delay);
}

// The arguments are taken by value because the coroutine outlives the signal whose references it
// was started with.
eng::Task<> NetMatch::_show_grenade_later(std::int64_t id, int generation, Vector3 start,
                                          Vector3 velocity, double fuse, double delay) {
  if (delay > 0.0) co_await eng::wait(*get_tree(), delay);
  // A wait from an earlier match knows nothing of this one's ids.
  if (generation != _generation) co_return;
  // Erased before any other test, so the mark is used up whether or not the grenade is shown. A
  // grenade that blew up during the wait never appears.
  const bool blasted = _blasted.erase(id) > 0;
  if (!active || blasted || !_grenades.contains(id)) co_return;
  _show_grenade(id, start, velocity, fuse);
}

void NetMatch::_show_grenade(std::int64_t id, const Vector3& start, const Vector3& velocity,
                             double fuse) {
  auto made = std::make_unique<Grenade>(eng::sprintf("NetGrenade%d", id));
  // A server's velocity is held to what a throw can give.
  const float speed = glm::length(velocity);
  // The direction is kept: a speed twice the limit halves each component. Division happens only
  // above the limit, so a zero velocity is not divided by.
  const float most = static_cast<float>(NetProtocol::GRENADE_MAX_SPEED);
  made->velocity = speed > most ? velocity * (most / speed) : velocity;
  // The display's fuse runs longer than the server's, so that the server's message normally
  // decides when and where the grenade ends.
  made->fuse = static_cast<float>(fuse + GRENADE_EXTRA_FUSE);
  made->gravity = static_cast<float>(NetProtocol::GRENADE_GRAVITY);
  made->collision_mask = 1;
  if (Player* p = player.get()) made->exclude = {p};
  // Ownership passes to the scene here; the map keeps only a handle, which turns null if the
  // grenade goes away by itself.
  Grenade* grenade = add_child(std::move(made));
  grenade->launch(start);
  _grenades[id] = grenade;
}

void NetMatch::_on_grenade_exploded(std::int64_t id, int thrower, const Vector3& at) {
  if (!active) return;
  // A visible grenade is removed; one without a visible body leaves a mark for its waiting
  // display. An id that is not in the map leaves none.
  if (const auto it = _grenades.find(id); it != _grenades.end()) {
    if (Grenade* g = it->second.get())
      g->queue_free();
    else
      _blasted.insert(id);  // its display still waits
    _grenades.erase(it);
  }
  // The local player's own throw is shown by the local grenade, so effect, sound and shake would
  // come twice.
  if ((thrower == my_slot && my_slot >= 0) || !is_finite(at)) return;
  // The effect scene is borrowed from the local grenade weapon; without one the blast is still
  // heard and felt.
  if (GrenadeWeapon* weapon = _grenade_weapon(); weapon && weapon->explosion_scene) {
    std::unique_ptr<eng::Node> effect = weapon->explosion_scene->instantiate();
    if (auto* placed = dynamic_cast<eng::Node3D*>(effect.get())) {
      placed->set_transform(eng::Transform3D(eng::Basis(1.0f), at));
      // The timer holds a weak handle because the effect may be freed before the timer fires.
      const eng::Weak<eng::Node> handle(add_child(std::move(effect)));
      get_tree()->create_timer(EXPLOSION_LIFE)->timeout.connect(this, [handle] {
        if (eng::Node* node = handle.get()) node->queue_free();
      });
    }
  }
  GameAudio::play_world("explosion", at, 0.0f, 16.0f, 220.0f);
  if (Player* p = player.get(); p && glm::distance(p->get_global_position(), at) <= SHAKE_RADIUS)
    p->add_shake(0.5f, 1.6f);
}

void NetMatch::_on_match(const Dictionary& info) {
  if (active) _apply_match(info);
}

void NetMatch::_apply_match(const Dictionary& info) {
  if (info.empty()) return;
  // The scores restart when the match number changes, or when no match was known before. Later
  // messages about the same match keep them.
  const bool new_match =
      !match_info.has("number") || whole(match_info.get("number")) != whole(info.get("number"));
  if (new_match) {
    kills = 0;
    deaths = 0;
  }
  // Read before match_info is overwritten. After begin it is -1, so joining a room whose match has
  // just ended still counts as a change and shows the result.
  const int before = whole(match_info.get("phase"), -1);
  match_info = info;
  const double left = info.get_float("left");
  match_left = std::isfinite(left) ? std::max(left, 0.0) : 0.0;
  // No real second equals -1, so the next frame refreshes the HUD even if the displayed second is
  // the same.
  _last_second = -1;
  const int phase = whole(info.get("phase"), NetProtocol::PHASE_LIVE);
  if (NetFeed* f = feed.get()) {
    f->match_info = match_info;
    f->match_left = match_left;
    // The result opens only on the change into the ended phase; repeated messages do not open it
    // again. The live phase closes it, and other phases leave it as it is.
    if (phase == NetProtocol::PHASE_ENDED && before != NetProtocol::PHASE_ENDED)
      f->show_match_end();
    else if (phase == NetProtocol::PHASE_LIVE)
      f->hide_match_end();
  }
  _push_hud();
}

// ---- hit claims and the local player's actions

void NetMatch::claim_hit(NetFighter& fighter, float damage, bool headshot, bool grenade,
                         const Vector3& offset) {
  // Blasts are the server's business, so grenade hits are not claimed, nor are hits on teammates.
  if (!active || fighter.slot < 0 || grenade || is_teammate(fighter.slot)) return;
  Net* net = _net();
  if (!net) return;
  WeaponSlots* slots = _slots();
  // The code names the weapon held at the moment of the claim.
  const int code = net_weapon(slots ? slots->get_held_weapon() : nullptr);
  net->send_hit(fighter.slot, damage, headshot, code, offset);
}

void NetMatch::_on_local_fired(int index) {
  if (!active) return;
  Player* p = player.get();
  WeaponSlots* slots = _slots();
  Net* net = _net();
  if (!p || !slots || !net) return;
  // The index was fixed when the signals were connected, so it is checked against the list's
  // present size.
  SlotWeapon* weapon = index < static_cast<int>(slots->weapons.size())
                           ? slots->weapons[std::size_t(index)]
                           : nullptr;
  const int code = net_weapon(weapon);
  if (code == NetProtocol::WEAPON_GRENADE) return;
  const eng::Transform3D aim = p->get_aim_transform(AIM_MASK);
  // Forward is the negative z axis of the aim. If the ray meets nothing, this far point is sent,
  // so that the others can still draw a shot in the right direction.
  const Vector3 end = aim.origin - aim.basis[2] * AIM_RANGE;
  Vector3 to = end;
  if (const eng::PhysicsSpace* space = eng::get_physics_space(p)) {
    eng::RayQuery query{.from = aim.origin, .to = end, .collision_mask = AIM_MASK};
    // The ray starts inside the player's own body and would otherwise be able to hit it.
    query.exclude.push_back(p->get_rid());
    if (const auto hit = space->intersect_ray(query)) to = hit->position;
  }
  net->send_fire(code, to);
}

void NetMatch::_on_local_launched(const Vector3& start, const Vector3& velocity, bool long_throw) {
  if (!active) return;
  if (Net* net = _net()) net->send_grenade(start, velocity, long_throw);
}

void NetMatch::_physics_process(double delta) {
  if (!active) return;
  _send_state(delta);
}

void NetMatch::_send_state(double delta) {
  Player* p = player.get();
  Net* net = _net();
  if (!p || !net) return;
  // With 30 states a second and steps of 1/60 s, the value goes from 0.033 to 0.017, which waits,
  // and then to about 0, which sends.
  _send_left -= delta;
  // A remainder within rounding of zero is due now: 60 steps a second send every second one.
  if (_send_left > 1e-6) return;
  // Adding the interval keeps the remainder, so the average rate holds when steps do not divide it
  // evenly. The floor at zero stops a long stall from building up a debt that would be paid with a
  // burst of states.
  _send_left = std::max(_send_left + 1.0 / NetProtocol::STATE_RATE, 0.0);

  int flags = 0;
  // States go on being sent while the player is dead, just without this flag.
  if (!p->is_dead) flags |= NetProtocol::F_ALIVE;
  if (p->is_crouching()) flags |= NetProtocol::F_CROUCH;
  if (p->is_sliding()) flags |= NetProtocol::F_SLIDE;
  if (!p->is_on_floor()) flags |= NetProtocol::F_AIR;
  int action = 0;
  if (WeaponSlots* slots = _slots()) {
    SlotWeapon* held = slots->get_held_weapon();
    if (slots->is_aiming()) flags |= NetProtocol::F_AIM;
    if (held && held->is_reloading) flags |= NetProtocol::F_RELOAD;
    const int code = net_weapon(held);
    if (code == NetProtocol::WEAPON_GRENADE) {
      // Only the grenade carries a phase and a throw kind in its action; without a throw state
      // they default to phase 0 and a long throw.
      const std::optional<GrenadeThrowState> state = held->get_throw_state();
      action = NetProtocol::pack_action(code, state ? static_cast<int>(state->phase) : 0,
                                        state ? state->long_throw : true);
    } else {
      action = NetProtocol::pack_action(code);
    }
  }
  net->send_state(NetProtocol::pack_state(Net::clock(), p->get_global_position(), p->velocity,
                                          p->get_body_yaw(), p->get_view_pitch(), flags, action));
  ++_states_sent;
}

// ---- snapshots and the remote fighters

double NetMatch::get_target_delay() const {
  // Two snapshot intervals cover one lost snapshot, and the jitter term adds room for uneven
  // arrival. The result never goes below the protocol's usual delay or above its maximum.
  const double wanted =
      std::max(NetProtocol::INTERP_DELAY, 2.0 / NetProtocol::SNAPSHOT_RATE + 2.5 * _jitter);
  return std::clamp(wanted, NetProtocol::INTERP_DELAY, NetProtocol::MAX_INTERP_DELAY);
}

void NetMatch::_on_snapshot(const Snapshot& snapshot) {
  if (!active || !std::isfinite(snapshot.time)) return;
  // Times in the queue must strictly increase, since the drawing searches by time and divides by
  // the gap. Late and repeated snapshots are therefore dropped.
  if (!_snapshots.empty() && !(snapshot.time > _snapshots.back().time)) return;
  Snapshot kept{.time = snapshot.time, .fighters = {}};
  // One broken entry is left out without losing the rest of the snapshot.
  for (const SnapshotFighter& f : snapshot.fighters)
    if (usable(f)) kept.fighters.push_back(f);
  _snapshots.push_back(std::move(kept));

  const Net* net = _net();
  const double now = net ? net->server_time() : snapshot.time;
  const double lateness = now - snapshot.time;
  // Later samples move two running averages, the deviation before the mean. With a mean of 0.05 s
  // and a new lateness of 0.09 s, the deviation is 0.04, so the jitter rises from 0 to 0.004 and
  // the mean to 0.052. The loop below then drops old snapshots but keeps at least two.
  if (_lateness < 0.0) {
    _lateness = lateness;
  } else {
    _jitter += 0.1 * (std::abs(lateness - _lateness) - _jitter);
    _lateness += 0.05 * (lateness - _lateness);
  }
  while (_snapshots.size() > 2 && _snapshots[1].time < now - 1.0) _snapshots.pop_front();
}

void NetMatch::_draw_fighters(double delta) {
  if (_snapshots.empty()) return;
  const Net* net = _net();
  // The delay changes by at most 0.1 s per second, so going from 0.1 to 0.15 takes half a second.
  // A sudden change would make every remote fighter jump in time.
  _delay = eng::move_toward(_delay, get_target_delay(), 0.1 * delta);
  const double render = (net ? net->server_time() : _snapshots.back().time) - _delay;

  std::size_t ia = 0;
  bool found = false;
  // Finds the newest snapshot not later than the render time, searching from the end because it is
  // usually near there. If all are later, ia stays 0 and the oldest one is shown as it is.
  for (std::size_t i = _snapshots.size(); i-- > 0;) {
    if (_snapshots[i].time <= render) {
      ia = i;
      found = true;
      break;
    }
  }
  const bool extrapolating = found && ia + 1 == _snapshots.size();
  const Snapshot& a = _snapshots[ia];
  const Snapshot& b = found && !extrapolating ? _snapshots[ia + 1] : a;
  const double span = b.time - a.time;
  // Zero when both ends are the same snapshot, which keeps the tiny or zero span out of the
  // division.
  const double w = span > 1e-4 ? std::clamp((render - a.time) / span, 0.0, 1.0) : 0.0;
  // Past the newest snapshot, fighters run on at their last velocity for a limited time and then
  // stand still until news comes.
  const double lead =
      extrapolating ? std::clamp(render - a.time, 0.0, NetProtocol::MAX_EXTRAPOLATION) : 0.0;

  for (const SnapshotFighter& later : b.fighters) {
    if (later.slot == my_slot) continue;
    const SnapshotFighter* found_earlier = a.fighter(later.slot);
    // A fighter missing from the earlier snapshot has just appeared, so the later entry serves as
    // both ends.
    const SnapshotFighter* earlier = found_earlier ? found_earlier : &later;
    eng::Weak<NetFighter>& handle = _fighters[static_cast<std::size_t>(later.slot)];
    if (!(later.flags & NetProtocol::F_ALIVE)) {
      // Catches a death that no kill message has shown. The direction is unknown here, and the
      // is_dead test keeps a body that already fell from falling again.
      if (NetFighter* f = handle.get(); f && !f->is_dead) f->net_die(NOWHERE);
      continue;
    }
    // A respawn or a jump is not smoothed.
    if (!(earlier->flags & NetProtocol::F_ALIVE) ||
        glm::distance(earlier->pos, later.pos) > JUMP_DISTANCE)
      earlier = &later;

    Vector3 pos = later.pos, velocity = later.velocity;
    if (lead > 0.0) {
      pos = later.pos + later.velocity * static_cast<float>(lead);
    } else if (span > 1e-4) {
      pos = hermite(earlier->pos, earlier->velocity, later.pos, later.velocity, span, w);
      velocity = glm::mix(earlier->velocity, later.velocity, static_cast<float>(w));
    }
    NetFighter* f = handle.get();
    if (!f || f->is_dead) {
      f = _create_fighter(later.slot, pos);
      // No body can be made without a scene or a roster entry; the slot is tried again on the next
      // frame.
      if (!f) continue;
    }
    // Angles need their own blend that goes the short way round; a plain one from 179 to -179
    // degrees would spin the fighter almost a full turn.
    const double yaw = eng::lerp_angle(earlier->yaw, later.yaw, w);
    const double pitch = eng::lerp(earlier->pitch, later.pitch, w);
    // Flags and actions cannot be blended, so they switch from the earlier entry to the later one
    // halfway. Being alive is taken from the later entry, which was tested above.
    const SnapshotFighter& shown = w >= 0.5 || extrapolating ? later : *earlier;
    const int flags = (shown.flags & ~NetProtocol::F_ALIVE) | (later.flags & NetProtocol::F_ALIVE);
    f->apply_net(pos, yaw, pitch, velocity, flags, shown.action);
  }
}

// Returns null when the scene is missing or its root is not a NetFighter; the instance is then
// destroyed with its owner.
NetFighter* NetMatch::_create_fighter(int slot, const Vector3& at) {
  if (!fighter_scene || !_in_roster(slot)) return nullptr;
  std::unique_ptr<eng::Node> node = fighter_scene->instantiate();
  auto* fighter = dynamic_cast<NetFighter*>(node.get());
  if (!fighter) return nullptr;
  const Dictionary& entry = _entry(slot);
  const eng::Variant skins = entry.get("skins");
  // All the local player's slot weapons are passed on as weak handles, for the body to take gun
  // models and skins from.
  std::vector<eng::Weak<eng::Node>> templates;
  if (WeaponSlots* slots = _slots())
    for (eng::Node* child : slots->get_children())
      if (dynamic_cast<SlotWeapon*>(child)) templates.emplace_back(child);
  // Setup, team, target and place are all given before add_child, because the body builds its
  // weapons from the templates and skins when it enters the scene.
  fighter->setup(
      slot, entry.get_string("name"), entry.get_bool("human"), entry.get_string("outfit"),
      skins.is<Dictionary>() ? skins.get_dictionary() : Dictionary{}, std::move(templates), this);
  if (my_team >= 0) fighter->set_team_mate(is_teammate(slot));
  fighter->target = player.get();
  fighter->set_transform(eng::Transform3D(eng::Basis(1.0f), at));
  add_child(std::move(node));
  // The raw pointer stays valid after the move, since only ownership went to the scene. The handle
  // stored here is how later frames and events find this fighter.
  _fighters[static_cast<std::size_t>(slot)] = fighter;
  return fighter;
}
