/*
 * Turns what the network match reports about another fighter into what the local player sees and
 * hears: pose, name tag, hit flash, flinch, sparks, tracers and death. The roster data stored
 * before the node enters the scene is used on entry to dress the body and build the tag. After
 * that, each applied state moves the node and refreshes the protection flag, which the local hit
 * path then checks. Hits arrive two ways: a local weapon's hit is shown and passed to the match as
 * a claim, while a reported one is only shown. Both leave the place the hit came from in the same
 * inherited field, which death overwrites. Values from the network are tested for being finite
 * before they reach a transform or a direction.
 */
#include "scripts/net/net_fighter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "engine/core/hash.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/scene3d/label_3d.h"
#include "engine/scene3d/material.h"
#include "scripts/audio/game_audio.h"
#include "scripts/enemy_tracer.h"
#include "scripts/fighter_outfits.h"
#include "scripts/mercenary_body.h"
#include "scripts/mercenary_outfits.h"
#include "scripts/net/net_fighter_body.h"
#include "scripts/net/net_match.h"
#include "scripts/net/net_protocol.h"
#include "scripts/weapon.h"

using eng::Vector3;

namespace {

constexpr float ORIGIN_BACK = 10.0f;    // m back along a shot to where it came from
constexpr float CHEST_HEIGHT = 1.2f;    // a hit without a point, and a body hit without offset
constexpr float HEAD_HEIGHT = 1.62f;    // a headshot without offset
constexpr float MAX_OFFSET = 3.0f;      // m: a longer reported offset is not believed
constexpr float SPARKS_BACK = 0.05f;    // m before the hit point, toward the shooter
constexpr float MIN_TRACER = 0.2f;      // m: a shorter shot shows no tracer
constexpr float TRACER_SPEED = 140.0f;  // m/s
constexpr float FIRST_TRAIL = 3.2f;     // m
constexpr float PELLET_TRAIL = 2.0f;    // m
constexpr float PELLET_EXTRA = 4.0f;    // m of reach beyond the shot's end
constexpr float PELLET_REACH = 45.0f;   // m at most
// A server's far end is not believed beyond the weapons' reach: a tracer must end.
constexpr float MAX_TRACER_REACH = 220.0f;

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Stored by net_die as the hit origin when the killer's place is unknown, so that it replaces the
// origin left by an earlier hit.
constexpr Vector3 NOWHERE{std::numeric_limits<float>::infinity()};

}  // namespace

NetFighter::NetFighter(std::string name) : Mercenary(std::move(name)) {}

NetFighter::~NetFighter() = default;

// Looked up by node name on each call. Null when there is no "Model" or it is of another type, so
// callers test the result.
NetFighterBody* NetFighter::get_net_body() const {
  return dynamic_cast<NetFighterBody*>(get_node("Model"));
}

// ---- set-up

void NetFighter::setup(int index, std::string display, bool is_human, std::string outfit,
                       eng::Dictionary weapon_skins, std::vector<eng::Weak<eng::Node>> templates,
                       NetMatch* owner_match) {
  slot = index;
  fighter_name = std::move(display);
  display_name = fighter_name;
  human = is_human;
  outfit_id = std::move(outfit);
  skins = std::move(weapon_skins);
  _match = owner_match;
  set_name(eng::sprintf("Fighter%d", slot));
  // The body gets its skins from the member, because the parameter has already been moved from.
  if (NetFighterBody* body = get_net_body()) {
    body->templates = std::move(templates);
    body->skins = skins;
  }
}

void NetFighter::set_team_mate(bool mate) {
  team_mate = mate;
  _team_known = true;
  // Only the colour changes here; the alpha carries the spawn protection and is kept. Before
  // _ready there is no tag yet, and _build_tag picks up the team colour later.
  if (eng::Label3D* tag = _tag.get()) tag->modulate = tag_color().with_alpha(tag->modulate.a);
}

eng::Color NetFighter::tag_color() const {
  // Once a team is set it outranks the human or bot colour.
  if (_team_known) return team_mate ? MATE_TAG_COLOR : ENEMY_TAG_COLOR;
  return human ? HUMAN_TAG_COLOR : BOT_TAG_COLOR;
}

void NetFighter::_ready() {
  NetFighterBody* net_body = get_net_body();
  // Every weapon's meshes join the fades and flashes that the base collects from what shows.
  if (net_body) net_body->_reveal_holders(/*every=*/true);
  // Must run between the two reveal calls: the base collects the meshes while every weapon is
  // showing, and the second call then ends that state.
  Mercenary::_ready();
  if (net_body) net_body->_reveal_holders(/*every=*/false);
  // Placed every rendered frame by the match: nothing to interpolate.
  set_physics_interpolation_mode(InterpolationMode::OFF);
  if (MercenaryBody* body = get_body()) {
    if (human)
      body->set_outfit(FighterOutfits::get_outfit(outfit_id), /*red_visor=*/false);
    else
      body->set_outfit(bot_outfit(fighter_name), /*red_visor=*/true);
  }
  _build_tag();
}

void NetFighter::_build_tag() {
  auto tag = std::make_unique<eng::Label3D>("NameTag");
  tag->text = fighter_name;
  tag->font_size = 32;
  tag->outline_size = 9;
  tag->pixel_size = 0.001f;
  tag->fixed_size = true;
  tag->billboard = eng::Label3D::Billboard::Enabled;
  tag->modulate = tag_color().with_alpha(is_protected ? PROTECTED_ALPHA : 1.0f);
  tag->outline_modulate = eng::Color(0.0f, 0.0f, 0.0f, 0.8f);
  tag->set_position({0.0f, TAG_HEIGHT, 0.0f});
  // Fully shown to TAG_RANGE - TAG_FADE, gone at TAG_RANGE.
  tag->visibility_range_end = TAG_RANGE - TAG_FADE * 0.5f;
  // The margin lies on both sides of the end: 48 - 3 = 45 m, give or take 3 m, so the fade runs
  // from 42 m to 48 m.
  tag->visibility_range_end_margin = TAG_FADE * 0.5f;
  tag->visibility_range_fade_mode = eng::GeometryInstance3D::VisibilityRangeFade::Self;
  tag->cast_shadow = eng::ShadowCasting::Off;
  tag->set_physics_interpolation_mode(InterpolationMode::OFF);
  _tag = add_child(std::move(tag));
}

eng::Ref<const FighterOutfit> NetFighter::bot_outfit(std::string_view callsign) {
  const std::vector<eng::Ref<const FighterOutfit>>& pool = MercenaryOutfits::get_pool();
  // The hash depends on the call sign alone, so clients with the same pool in the same order agree
  // without an outfit being sent. The pool must not be empty, since its size is the divisor. The
  // remainder is taken in 64 bits, before the cast.
  return pool[static_cast<std::size_t>(eng::fnv1a_64(callsign) % pool.size())];
}

// ---- the state

void NetFighter::apply_net(const Vector3& pos, double yaw, double pitch, const Vector3& velocity,
                           int flags, int action) {
  // A bad position or yaw drops the whole state and keeps the last pose, while a bad velocity or
  // pitch below only falls back to zero.
  if (is_dead || !is_finite(pos) || !std::isfinite(yaw)) return;
  set_global_transform(
      eng::Transform3D(eng::basis_from_euler({0.0f, static_cast<float>(yaw), 0.0f}), pos));
  is_protected = (flags & NetProtocol::F_PROTECTED) != 0;

  if (MercenaryBody* body = get_body()) {
    const bool sliding = (flags & NetProtocol::F_SLIDE) != 0;
    body->move_velocity = is_finite(velocity) ? velocity : Vector3(0.0f);
    body->aim_pitch = std::isfinite(pitch) ? static_cast<float>(pitch) : 0.0f;
    // Sliding wins over crouching and over the air flag: with all three bits set, crouch is 0,
    // slide is 1 and on_floor is true.
    body->crouch = (flags & NetProtocol::F_CROUCH) != 0 && !sliding ? 1.0f : 0.0f;
    body->aim = (flags & NetProtocol::F_AIM) != 0 ? 1.0f : 0.0f;
    body->reloading = (flags & NetProtocol::F_RELOAD) != 0;
    body->on_floor = (flags & NetProtocol::F_AIR) == 0 || sliding;
    body->slide = sliding ? 1.0f : 0.0f;
    const Vector3 flat(body->move_velocity.x, 0.0f, body->move_velocity.z);
    // At 0.5 m/s or less the previous slide direction stays, which also keeps a zero vector out of
    // normalize.
    if (sliding && glm::length(flat) > 0.5f) body->slide_dir = glm::normalize(flat);
  }
  if (NetFighterBody* body = get_net_body()) {
    const int weapon = NetProtocol::action_weapon(action);
    body->set_weapon(weapon);
    if (weapon == NetProtocol::WEAPON_GRENADE)
      body->set_grenade_phase(NetProtocol::action_phase(action), NetProtocol::action_long(action));
  }
  if (eng::Label3D* tag = _tag.get()) tag->modulate.a = is_protected ? PROTECTED_ALPHA : 1.0f;
}

// ---- hits

void NetFighter::_start_flash() {
  _flash = 1.0f;
  if (_flash_material) {
    _flash_material->albedo_color = hit_flash_color;
    _set_overlay(_flash_material);
  }
}

HitReport NetFighter::take_hit(float damage, int shape_index, const Vector3& point,
                               const Vector3& direction) {
  HitReport report;
  NetMatch* match = _match.get();
  // Tested before anything is shown, so a refused hit returns the untouched default report and
  // causes no flash, flinch or claim.
  if (is_dead || is_protected || !match || team_mate) return report;
  report.zone = get_zone(shape_index);
  const bool head = report.zone == Zone::HEAD;
  report.damage = head ? damage * head_multiplier : damage;
  report.result = HitResult::HIT;
  _start_flash();

  const Vector3 origin = get_global_position();
  // The zero vector is the default argument and means that no point was given; the chest stands in
  // for it.
  const Vector3 at = point == Vector3(0.0f) || !is_finite(point)
                         ? origin + Vector3(0.0f, CHEST_HEIGHT, 0.0f)
                         : point;
  // Without a usable direction there is no flinch and the earlier hit origin stays, but the hit is
  // still claimed.
  if (is_finite(direction) && glm::length(direction) > 1e-6f) {
    const Vector3 dir = glm::normalize(direction);
    _last_hit_from = at - dir * ORIGIN_BACK;
    if (MercenaryBody* body = get_body())
      body->flinch(
          dir, head ? flinch_head : flinch_body * std::clamp(report.damage / 30.0f, 0.6f, 1.4f));
  }
  // The point is sent relative to the feet, so it does not depend on where this client has
  // interpolated the fighter to. A negative shape index marks the hit as a grenade's.
  match->claim_hit(*this, report.damage, head, /*grenade=*/shape_index < 0, at - origin);
  return report;
}

void NetFighter::net_hit(const Vector3& from, bool headshot, const Vector3& offset, float amount,
                         bool sparks) {
  if (is_dead) return;
  const Vector3 origin = get_global_position();
  // A non-finite offset counts as length 0 and so takes the default height. An offset of 5 m
  // exceeds MAX_OFFSET and does the same: 1.2 m up for a body hit, 1.62 m for a headshot.
  const float reach = is_finite(offset) ? glm::length(offset) : 0.0f;
  const Vector3 at = reach < 1e-3f || reach > MAX_OFFSET
                         ? origin + Vector3(0.0f, headshot ? HEAD_HEIGHT : CHEST_HEIGHT, 0.0f)
                         : origin + offset;
  _start_flash();

  // Fallback when the shooter's place is unknown or within 0.1 m of the hit point, where the
  // difference gives no reliable direction.
  Vector3 dir = -get_global_transform().basis[2];
  if (is_finite(from) && glm::distance(from, at) > 0.1f) dir = glm::normalize(at - from);
  dir = eng::safe_normalized(dir);
  _last_hit_from = is_finite(from) ? from : at - dir * ORIGIN_BACK;
  // std::clamp would pass a NaN through. As 0, the amount gives the weakest body flinch, 0.6; 30
  // gives 1.0, and 42 or more gives 1.4.
  if (!std::isfinite(amount)) amount = 0.0f;
  if (MercenaryBody* body = get_body())
    body->flinch(dir,
                 headshot ? flinch_head : flinch_body * std::clamp(amount / 30.0f, 0.6f, 1.4f));

  if (sparks) {
    eng::Node* parent = get_parent();
    const eng::Ref<eng::PackedScene> scene = eng::SceneRegistry::global().get(EnemyTracer::SPARKS);
    std::unique_ptr<eng::Node> burst = scene ? scene->instantiate() : nullptr;
    // The raw pointer stays valid after the move below, because only ownership passes to the
    // parent. The burst hangs on the fighter's parent, so it does not move along with the fighter.
    if (auto* placed = dynamic_cast<eng::Node3D*>(burst.get()); placed && parent) {
      placed->set_transform(
          eng::Transform3D(Weapon::_basis_from_normal(-dir), at - dir * SPARKS_BACK));
      parent->add_child(std::move(burst));
    }
  }
  if (headshot) GameAudio::play_world("hit_head", at, -4.0f, 4.0f, 40.0f);
}

void NetFighter::net_die(const Vector3& from) {
  if (is_dead) return;
  // Set before _die, since the fall is directed away from this origin.
  _last_hit_from = is_finite(from) ? from : NOWHERE;
  if (eng::Label3D* tag = _tag.get()) tag->set_visible(false);
  GameAudio::play_world(death_sound, get_global_position() + Vector3(0.0f, 1.0f, 0.0f), 0.0f, 6.0f,
                        90.0f);
  _die();
}

// ---- shots

void NetFighter::play_fire(int weapon, const Vector3& to, eng::Node3D* listener) {
  MercenaryBody* body = get_body();
  if (!body || is_dead) return;
  // An unknown weapon code leaves the weapon in hand unchanged; the shot still plays, with its
  // code clamped to a valid sound index further down.
  if (weapon >= NetProtocol::WEAPON_RIFLE && weapon <= NetProtocol::WEAPON_SHOTGUN)
    if (NetFighterBody* net_body = get_net_body()) net_body->set_weapon(weapon);
  body->fire();

  const Vector3 muzzle = body->get_muzzle_position();
  // A non-finite end point gives distance 0, which skips the tracers but keeps the firing motion
  // and the sound. The threshold below also keeps the division away from zero.
  const float distance = is_finite(to) ? glm::distance(muzzle, to) : 0.0f;
  if (distance > MIN_TRACER) {
    const Vector3 dir = (to - muzzle) / distance;
    const float reach = std::min(distance + 0.3f, MAX_TRACER_REACH);
    _launch_tracer(muzzle, dir, reach, FIRST_TRAIL, listener);
    if (weapon == NetProtocol::WEAPON_SHOTGUN) {
      // A vertical shot has no sideways axis from the world's up: the right axis serves.
      const Vector3 guide = std::abs(dir.y) >= 0.98f ? eng::VECTOR3_RIGHT : eng::VECTOR3_UP;
      const Vector3 side = glm::normalize(glm::cross(dir, guide));
      const Vector3 up = glm::normalize(glm::cross(side, dir));
      eng::RandomNumberGenerator& rng = eng::global_rng();
      // Starts at 1 because the tracer launched above is the first of the five.
      for (int i = 1; i < SHOTGUN_TRACERS; ++i) {
        // The square root spreads pellets evenly over the disc instead of bunching them at its
        // centre: a draw of 0.25 gives half the spread, 1.6 degrees.
        const float spread = eng::deg_to_rad(SHOTGUN_SPREAD * std::sqrt(rng.randf()));
        const float roll = rng.randf() * static_cast<float>(eng::TAU);
        const Vector3 pellet =
            glm::normalize(dir + (side * std::cos(roll) + up * std::sin(roll)) * std::tan(spread));
        // A 30 m shot has a reach of 30.3 m and its pellets 34.3 m; from about 41 m on they stop
        // at 45 m. The null target means that only the first tracer is given the listener.
        _launch_tracer(muzzle, pellet, std::min(reach + PELLET_EXTRA, PELLET_REACH), PELLET_TRAIL,
                       nullptr);
      }
    }
  }
  const std::size_t sound = static_cast<std::size_t>(std::clamp(weapon, 0, 2));
  GameAudio::play_world(FIRE_SOUNDS[sound], muzzle, 0.0f, 9.0f, 170.0f);
}

void NetFighter::_launch_tracer(const Vector3& from, const Vector3& direction, float reach,
                                float trail, eng::Node3D* target) {
  eng::Node* parent = get_parent();
  if (!parent) return;
  auto made = std::make_unique<EnemyTracer>();
  // The tracer is only for show: damage to the player does not come from it.
  made->damage = 0.0f;
  made->speed = TRACER_SPEED;
  made->trail_length = trail;
  made->max_distance = reach;
  EnemyTracer* tracer = parent->add_child(std::move(made));
  std::vector<eng::CollisionObject3D*> exclude;
  // The shooter's own collision body is excluded, so that a tracer starting at the muzzle does not
  // end on it.
  if (auto* own = get_node_as<eng::CollisionObject3D>("Body")) exclude.push_back(own);
  tracer->launch(from, direction, target, exclude);
}
