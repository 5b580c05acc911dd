// NetRoom: shots, hit claims, damage and kills.

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/net_room.h"
#include "scripts/ranks.h"

namespace {

using eng::Vector3;

// Turns shots into lost health, along two paths that meet in damage(). A player's hit arrives as a
// claim, which claim_hit checks against the slots, a budget and the victim's recent positions; a
// bot's hit is found here by bot_shoot with rays. damage() applies the match rules, lowers health
// and tells the players, then hands a lethal hit to _kill for score, experience and respawn time.
// The tracers (s_fire) travel apart from this and carry no damage.
constexpr float SHOT_RANGE = 160.0f;  // m, a bot's ray
// The falloff of a bot's pellets: full up to the near distance, the far factor beyond the far.
constexpr double FALLOFF_NEAR = 8.0;
constexpr double FALLOFF_FAR = 30.0;
constexpr double FALLOFF_FAR_FACTOR = 0.35;
constexpr double HEAD_FACTOR = 2.0;
// A claimed offset longer than this lies on no fighter.
constexpr float MAX_CLAIM_OFFSET = 2.4f;
const Vector3 DEFAULT_OFFSET{0.0f, 1.2f, 0.0f};
// Heights above a claimed victim's past feet that a sight line may reach, in order.
constexpr std::array<float, 3> SIGHT_HEIGHTS{1.25f, 1.6f, 0.6f};

// NaN makes every ordered comparison false, so it would slip past the length limits below unless
// it is tested for first.
bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// --- Players' shots and claims ---------------------------------------------------------

void NetRoom::relay_fire(int peer, int weapon, const Vector3& to) {
  Slot* slot = slot_of_peer(peer);
  if (!slot || !slot->alive || slot->fire_budget < 1.0 || !is_finite(to)) return;
  weapon = std::clamp(weapon, 0, 2);
  // Paid only after the checks, so a refused call costs nothing.
  slot->fire_budget -= 1.0;
  slot->weapon = weapon;
  // Every other client flies a tracer to this point: no further than a hit may reach.
  const Vector3 eye = slot->pawn->eye_position();
  Vector3 end = to;
  const glm::dvec3 along = glm::dvec3(to) - glm::dvec3(eye);  // a float length may overflow
  const double length = glm::length(along);
  // With the limit at 220 m, a point 440 m away is scaled by 0.5 and lands on the same line at 220
  // m.
  if (length > max_hit_distance) end = eye + Vector3(along * (max_hit_distance / length));
  _send_to_players("s_fire", peer, slot->index, weapon, end);
}

void NetRoom::claim_hit(int peer, int target, double amount, bool headshot, int weapon,
                        const Vector3& offset) {
  Slot* attacker = slot_of_peer(peer);
  if (!attacker || !attacker->alive) return;
  // `target` must be in range before it indexes the slots. An infinite amount would otherwise be
  // clamped to a full max_claim_damage.
  if (target < 0 || target >= NetProtocol::MAX_FIGHTERS || weapon < 0 || weapon > 2 ||
      !std::isfinite(amount))
    return;
  Slot& victim = slots[static_cast<std::size_t>(target)];
  if (&victim == attacker || !victim.alive || attacker->hit_budget < 1.0) return;
  if (victim.team == attacker->team || phase != NetProtocol::PHASE_LIVE) return;
  // Paid before the distance and sight tests, so a claim that fails them costs too: the sight test
  // may cast dozens of rays.
  attacker->hit_budget -= 1.0;
  if (glm::distance(attacker->pawn->get_global_position(), victim.pawn->get_global_position()) >
      max_hit_distance)
    return;
  if (!_victim_visible(*attacker->pawn, *victim.pawn)) return;
  Vector3 at = offset;
  // A bad offset does not void the claim; only the hit point is replaced.
  if (!is_finite(at) || glm::length(at) > MAX_CLAIM_OFFSET) at = DEFAULT_OFFSET;
  damage(victim.index, attacker->index, std::clamp(amount, 0.0, max_claim_damage), headshot, weapon,
         attacker->pawn->eye_position(), at);
}

// One clear line to any sampled past position is enough, so a victim that has just moved behind
// cover can still be hit. An empty history gives false.
bool NetRoom::_victim_visible(const NetPawn& attacker, const NetPawn& victim) const {
  const Vector3 eye = attacker.eye_position();
  const std::vector<Vector3> history = victim.recent_positions();
  const auto n = static_cast<std::ptrdiff_t>(history.size());
  // Thins a long history: 30 positions give step 5 and six samples, from index 29 down to 4. Under
  // six positions n / 6 is 0, and without the floor of 1 the loop would never end.
  const std::ptrdiff_t step = std::max<std::ptrdiff_t>(n / 6, 1);
  for (std::ptrdiff_t i = n - 1; i >= 0; i -= step) {
    for (const float height : SIGHT_HEIGHTS)
      if (_clear(eye, history[static_cast<std::size_t>(i)] + Vector3(0.0f, height, 0.0f)))
        return true;
  }
  return false;
}

// --- Bots' shots -----------------------------------------------------------------------

Vector3 NetRoom::_scatter(const Vector3& direction, double degrees) {
  Vector3 axis = glm::cross(direction, eng::VECTOR3_UP);
  const float length = glm::length(axis);
  // A vertical direction has no cross product with up; dividing by that near-zero length would
  // break the axis.
  axis = length <= 0.01f ? eng::VECTOR3_RIGHT : axis / length;
  axis = eng::rotated(axis, direction, rng.randf_range(0.0f, static_cast<float>(eng::TAU)));
  // The square root spreads shots evenly over the disc instead of bunching them at its centre: a
  // draw of 0.25 gives half of `degrees`, not a quarter.
  const double angle = eng::deg_to_rad(degrees) * std::sqrt(static_cast<double>(rng.randf()));
  return eng::rotated(direction, axis, static_cast<float>(angle));
}

// The shot is scattered once as a whole, then each pellet of a multi-pellet gun again around that
// direction.
void NetRoom::bot_shoot(int shooter, const Vector3& aim, double spread_degrees) {
  if (shooter < 0 || shooter >= NetProtocol::MAX_FIGHTERS) return;
  Slot& slot = slots[static_cast<std::size_t>(shooter)];
  const eng::PhysicsSpace* space = eng::get_physics_space(this);
  if (!slot.pawn || !space) return;
  const WeaponRow& row = bot_weapon(shooter);
  const Vector3 source = slot.pawn->eye_position();
  const Vector3 to_aim = aim - source;
  if (glm::length(to_aim) <= 0.0f) return;
  const Vector3 dir = _scatter(glm::normalize(to_aim), spread_degrees);
  Vector3 end = source + dir * SHOT_RANGE;

  // Pellets are summed per victim, so one shot makes one damage() call, and one hit message, for
  // each fighter struck.
  struct Struck {
    int victim;
    double total;
    bool head;
    Vector3 offset;
  };
  std::array<Struck, NetProtocol::MAX_FIGHTERS> struck{};
  std::size_t struck_count = 0;
  eng::RayQuery ray{.collision_mask = 1u | NetPawn::LAYER, .exclude = {slot.pawn->get_rid()}};
  for (int i = 0; i < row.pellets; ++i) {
    const Vector3 pellet = row.pellets == 1 ? dir : _scatter(dir, row.pellet_spread);
    ray.from = source;
    ray.to = source + pellet * SHOT_RANGE;
    const std::optional<eng::RayHit> hit = space->intersect_ray(ray);
    if (!hit) continue;
    // Only the first pellet sets the tracer's end; if it hits nothing, the tracer runs the full
    // range.
    if (i == 0) end = hit->position;
    const auto* pawn = dynamic_cast<const NetPawn*>(hit->collider);
    if (!pawn || pawn->slot < 0) continue;
    const bool head = pawn->is_head_shape(hit->shape);
    // With bot_damage 15, a shotgun pellet does 15 × 0.62 = 9.3 to the body and 18.6 to the head,
    // before falloff.
    double amount = bot_damage * row.damage * (head ? HEAD_FACTOR : 1.0);
    if (row.pellets > 1) {
      const double distance = glm::distance(source, hit->position);
      // At 19 m t is 0.5 and the factor 0.675, so a 9.3 pellet does about 6.3.
      const double t =
          std::clamp((distance - FALLOFF_NEAR) / (FALLOFF_FAR - FALLOFF_NEAR), 0.0, 1.0);
      amount *= eng::lerp(1.0, FALLOFF_FAR_FACTOR, t);
    }
    auto entry = std::find_if(struck.begin(), struck.begin() + struck_count,
                              [&](const Struck& s) { return s.victim == pawn->slot; });
    // The victim's first pellet fixes the reported hit point; later ones only add damage or the
    // head flag.
    if (entry == struck.begin() + struck_count) {
      *entry = {pawn->slot, 0.0, false, hit->position - pawn->feet_position()};
      ++struck_count;
    }
    entry->total += amount;
    entry->head = entry->head || head;
  }
  // Applied after the last ray, so no death changes the scene between pellets. Teammates stop
  // pellets too, but damage() drops their share.
  for (std::size_t i = 0; i < struck_count; ++i)
    damage(struck[i].victim, shooter, struck[i].total, struck[i].head, slot.weapon, source,
           struck[i].offset);
  _send_to_players("s_fire", 0, slot.index, slot.weapon, end);
}

// --- Damage and kills ------------------------------------------------------------------

void NetRoom::damage(int victim_index, int attacker_index, double amount, bool headshot, int weapon,
                     const Vector3& source, const Vector3& offset) {
  if (victim_index < 0 || victim_index >= NetProtocol::MAX_FIGHTERS) return;
  Slot& victim = slots[static_cast<std::size_t>(victim_index)];
  Slot* attacker = attacker_index >= 0 && attacker_index < NetProtocol::MAX_FIGHTERS
                       ? &slots[static_cast<std::size_t>(attacker_index)]
                       : nullptr;
  // Written as a negation so that a NaN amount is refused as well.
  if (!victim.alive || !(amount > 0.0) || time < victim.protected_until) return;
  if (phase != NetProtocol::PHASE_LIVE) return;
  // Fighters can hurt themselves; only other members of the team are spared.
  if (attacker && attacker != &victim && attacker->team == victim.team) return;
  victim.health = std::max(victim.health - amount, 0.0);
  const int by = attacker ? attacker->index : -1;
  if (victim.human) {
    _send_to(victim, "s_hurt", amount, victim.health, source, by, headshot);
  } else if (victim.bot && attacker && attacker != &victim) {
    // The local reference keeps the brain alive through the call, even if the slot lets go of it
    // meanwhile.
    const eng::Ref<NetBotBrain> bot = victim.bot;
    bot->on_hit(by);
  }
  // A human victim is skipped here because s_hurt has already told it.
  _send_to_players("s_hit", victim.human ? victim.peer : 0, victim.index, by, amount, headshot,
                   weapon, offset);
  if (victim.health <= 0.0) _kill(victim, attacker, weapon, headshot);
}

void NetRoom::_kill(Slot& victim, Slot* attacker, int weapon, bool headshot) {
  victim.alive = false;
  victim.health = 0.0;
  ++victim.deaths;
  victim.respawn_at = time + NetProtocol::RESPAWN_TIME;
  victim.sliding = false;
  victim.air = false;
  victim.pawn->set_hop(0.0f);
  victim.pawn->set_alive(false);
  // A death by one's own hand or without an attacker counts as a death but scores for nobody.
  if (attacker && attacker != &victim) {
    ++attacker->kills;
    ++team_score[static_cast<std::size_t>(attacker->team)];
    _match_dirty = true;
    int xp = headshot ? Ranks::XP_HEADSHOT : Ranks::XP_KILL;
    // Kills at 10.0 s and 13.5 s earn the combo. last_kill_at starts at -100, so a first kill
    // cannot.
    if (time - attacker->last_kill_at < COMBO_WINDOW) xp += Ranks::XP_COMBO;
    attacker->xp += xp;
    attacker->last_kill_at = time;
  }
  // -1 means no killer; 0 means the killer is dead, which includes a victim that killed itself,
  // since `alive` was cleared above.
  const double killer_health = !attacker ? -1.0 : (attacker->alive ? attacker->health : 0.0);
  _send_to_players("s_kill", 0, attacker ? attacker->index : -1, victim.index, weapon, headshot,
                   killer_health);
  _drop_target(victim.index);
  _roster_dirty = true;
}
