// NetRoom: players' grenade throws and grenade blasts.

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/net_room.h"

namespace {

using eng::Vector3;

// The body a blast reaches: a vertical segment above the feet, as thick as a fighter.
constexpr float BODY_BOTTOM = 0.45f;
constexpr float BODY_TOP = 1.55f;
constexpr float BODY_ALLOWANCE = 0.45f;
// Lines from just above the blast to the feet, the middle and the top of a fighter.
constexpr float BLAST_LIFT = 0.12f;
constexpr std::array<float, 3> EXPOSURE_HEIGHTS{0.4f, 1.2f, 1.9f};
constexpr double LEAST_EXPOSURE = 0.6;

}  // namespace

void NetRoom::claim_grenade(int, const Vector3&, const Vector3&, bool, int) {
  // Thrown grenades fly on the server's own grenade, which this build does not have yet: a
  // throw is refused like any other that fails its checks, and the player keeps its grenade.
  if (_grenade_refusal_logged) return;
  _grenade_refusal_logged = true;
  eng::log_warning(eng::sprintf(
      "NetRoom «%s»: серверных гранат в этой сборке нет — броски не принимаются.", _title));
}

double NetRoom::blast_exposure(const Vector3& at, const Vector3& feet) const {
  const Vector3 from = at + Vector3(0.0f, BLAST_LIFT, 0.0f);
  int clear = 0;
  for (const float height : EXPOSURE_HEIGHTS)
    if (_clear(from, feet + Vector3(0.0f, height, 0.0f))) ++clear;
  if (clear == 0) return 0.0;
  return eng::lerp(LEAST_EXPOSURE, 1.0, (clear - 1) / 2.0);
}

void NetRoom::blast(std::int64_t id, int thrower_slot, int thrower_gen, const Vector3& at) {
  Slot* thrower = nullptr;
  if (thrower_slot >= 0 && thrower_slot < NetProtocol::MAX_FIGHTERS &&
      slots[static_cast<std::size_t>(thrower_slot)].gen == thrower_gen)
    thrower = &slots[static_cast<std::size_t>(thrower_slot)];
  _send_to_players("s_explode", 0, id, thrower_slot, at);

  int struck = 0;
  for (Slot& slot : slots) {
    if (!slot.alive || !slot.pawn) continue;
    const Vector3 feet = slot.pawn->feet_position();
    const Vector3 closest = eng::closest_point_on_segment(
        at, feet + Vector3(0.0f, BODY_BOTTOM, 0.0f), feet + Vector3(0.0f, BODY_TOP, 0.0f));
    const double distance = std::max(glm::distance(at, closest) - BODY_ALLOWANCE, 0.0f);
    if (distance > NetProtocol::GRENADE_RADIUS) continue;
    const double exposure = blast_exposure(at, feet);
    if (exposure <= 0.0) continue;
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
