// NetRoom: players' grenade throws and grenade blasts.

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "scripts/net/net_grenade.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/net_room.h"

namespace {

using eng::Vector3;

// The body a blast reaches: a vertical segment above the feet, as thick as a fighter.
constexpr float BODY_BOTTOM = 0.45f;
// Both heights are measured up from the feet, so the segment is 1.1 long, and blasts above or
// below it are measured to its nearer end.
constexpr float BODY_TOP = 1.55f;
// Taken off the distance from the blast to that segment: a blast 1.00 away counts as 0.55, and one
// within 0.45 counts as touching.
constexpr float BODY_ALLOWANCE = 0.45f;
// Lines from just above the blast to the feet, the middle and the top of a fighter.
constexpr float BLAST_LIFT = 0.12f;
constexpr std::array<float, 3> EXPOSURE_HEIGHTS{0.4f, 1.2f, 1.9f};
constexpr double LEAST_EXPOSURE = 0.6;
// A claimed throw starts this near the thrower's eye, and is run ahead at most this long.
constexpr float MAX_THROW_FROM_EYE = 3.0f;
// Reached at a ping of 400, since claim_grenade divides by 2000; a ping of 100 gives 0.05 and a
// negative one gives 0.
constexpr double MAX_CATCH_UP = 0.2;

// Needed before the range checks in claim_grenade: a comparison with NaN is false, so a NaN
// position or speed would pass them.
bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// The checks all come before the first change to the slot, so a refused claim costs neither a
// grenade nor the cooldown.
void NetRoom::claim_grenade(int peer, const Vector3& start, const Vector3& velocity,
                            bool long_throw, int client_ping) {
  Slot* slot = slot_of_peer(peer);
  if (!slot || !slot->alive || slot->grenades <= 0 || time < slot->grenade_ready_at) return;
  if (!is_finite(start) || !is_finite(velocity)) return;
  if (glm::distance(start, slot->pawn->eye_position()) > MAX_THROW_FROM_EYE ||
      glm::length(velocity) > NetProtocol::GRENADE_MAX_SPEED)
    return;
  --slot->grenades;
  slot->grenade_ready_at = time + grenade_cooldown;
  slot->long_throw = long_throw;
  // Half the client's round trip: the grenade left its hand that long ago.
  throw_grenade(slot->index, start, velocity, std::clamp(client_ping / 2000.0, 0.0, MAX_CATCH_UP));
}

NetGrenade* NetRoom::throw_grenade(int slot_index, const Vector3& start, const Vector3& velocity,
                                   double catch_up) {
  const Slot& slot = slots[static_cast<std::size_t>(std::clamp(slot_index, 0, 9))];
  const std::int64_t id = _next_grenade_id++;
  auto made = std::make_unique<NetGrenade>(eng::sprintf("Grenade%d", id));
  made->room = this;
  made->id = id;
  made->thrower_slot = slot.index;
  // Kept beside the slot number so that blast can tell whether the slot's gen has changed since
  // the throw.
  made->thrower_gen = slot.gen;
  made->velocity = velocity;
  made->fuse = static_cast<float>(NetProtocol::GRENADE_FUSE);
  made->gravity = static_cast<float>(NetProtocol::GRENADE_GRAVITY);
  made->get_random().set_seed(rng.randi());
  NetGrenade* grenade = add_child(std::move(made));
  grenade->launch(start);
  _grenades[id] = grenade;
  // Out of the table when it leaves: exploded, fallen out of the world, or freed with the room.
  grenade->tree_exited.connect(this, [this, id] { _grenades.erase(id); });
  // Sent before fast_forward, so the throw is announced ahead of anything the run ahead may cause.
  _send_to_players("s_grenade", slot.human ? slot.peer : 0, id, slot.index, start, velocity,
                   NetProtocol::GRENADE_FUSE);
  if (catch_up > 0.0) grenade->fast_forward(catch_up);
  return grenade;
}

std::vector<NetGrenade*> NetRoom::live_grenades() const {
  std::vector<NetGrenade*> out;
  for (const auto& [id, handle] : _grenades)
    if (NetGrenade* g = handle.get(); g && g->is_live()) out.push_back(g);
  return out;
}

void NetRoom::grenade_exploded(NetGrenade& grenade, const Vector3& at) {
  // Erased before the damage is dealt, so live_grenades no longer lists it during the blast; the
  // tree_exited handler erasing the same id again does nothing.
  _grenades.erase(grenade.id);
  blast(grenade.id, grenade.thrower_slot, grenade.thrower_gen, at);
}

double NetRoom::blast_exposure(const Vector3& at, const Vector3& feet) const {
  const Vector3 from = at + Vector3(0.0f, BLAST_LIFT, 0.0f);
  int clear = 0;
  for (const float height : EXPOSURE_HEIGHTS)
    if (_clear(from, feet + Vector3(0.0f, height, 0.0f))) ++clear;
  if (clear == 0) return 0.0;
  // One clear line gives 0.6, two give 0.8 and three give 1.0. With none clear the result is 0
  // rather than 0.6, and blast then passes the fighter over.
  return eng::lerp(LEAST_EXPOSURE, 1.0, (clear - 1) / 2.0);
}

void NetRoom::blast(std::int64_t id, int thrower_slot, int thrower_gen, const Vector3& at) {
  Slot* thrower = nullptr;
  // The throw is credited only while the slot still has the gen it had then. Otherwise the blast
  // goes on in full, with -1 as the source of the damage.
  if (thrower_slot >= 0 && thrower_slot < NetProtocol::MAX_FIGHTERS &&
      slots[static_cast<std::size_t>(thrower_slot)].gen == thrower_gen)
    thrower = &slots[static_cast<std::size_t>(thrower_slot)];
  _send_to_players("s_explode", 0, id, thrower_slot, at);

  int struck = 0;
  // The thrower's own slot is not skipped here, nor are slots on its side.
  for (Slot& slot : slots) {
    if (!slot.alive || !slot.pawn) continue;
    const Vector3 feet = slot.pawn->feet_position();
    const Vector3 closest = eng::closest_point_on_segment(
        at, feet + Vector3(0.0f, BODY_BOTTOM, 0.0f), feet + Vector3(0.0f, BODY_TOP, 0.0f));
    const double distance = std::max(glm::distance(at, closest) - BODY_ALLOWANCE, 0.0f);
    if (distance > NetProtocol::GRENADE_RADIUS) continue;
    const double exposure = blast_exposure(at, feet);
    if (exposure <= 0.0) continue;
    // t is 0 up to the full radius and 1 at the outer one. Halfway between them it is 0.5, so the
    // amount is the mean of the largest and smallest damage, and two clear lines out of three then
    // scale that by 0.8.
    const double t =
        std::clamp((distance - NetProtocol::GRENADE_FULL_RADIUS) /
                       (NetProtocol::GRENADE_RADIUS - NetProtocol::GRENADE_FULL_RADIUS),
                   0.0, 1.0);
    const double amount =
        eng::lerp(NetProtocol::GRENADE_MAX_DAMAGE, NetProtocol::GRENADE_MIN_DAMAGE, t) * exposure;
    damage(slot.index, thrower ? thrower->index : -1, amount, /*headshot=*/false,
           NetProtocol::WEAPON_GRENADE, at, closest - feet);
    ++struck;
  }
  if (struck > 0)
    eng::print_line(eng::sprintf("NetRoom «%s»: граната %s задела бойцов: %d.", _title,
                                 thrower ? thrower->name : std::string("?"), struck));
}
