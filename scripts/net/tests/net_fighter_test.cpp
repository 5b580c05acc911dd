// The remote fighter and its body: the weapon switch and the throw state of the body, the
// skins and models it takes from the local weapons, the local hits that become claims, the
// server's hits, shots and deaths, the name tag and the bots' outfits. The fighters are the
// real scene, drawn from the match's snapshots in a client seated on a scripted server.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "engine/physics/shape_3d.h"
#include "engine/scene3d/label_3d.h"
#include "scripts/display_model.h"
#include "scripts/enemy_tracer.h"
#include "scripts/mercenary_outfits.h"
#include "scripts/net/tests/match_world.h"
#include "scripts/player_body_pose.h"
#include "scripts/tests/test_weapon.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Vector3;
using match_test::alive;
using match_test::FRAME;
using match_test::MatchWorld;

constexpr int ENEMY = 5;  // team 1, against the local player's team 0
constexpr int MATE = 1;
const Vector3 AHEAD{0.0f, 0.0f, -8.0f};

// A fighter of `slot` drawn from snapshots at `at` (with `flags`), standing after a second.
NetFighter* fighter_at(MatchWorld& w, int slot, const Vector3& at, int flags = 0) {
  for (int i = 0; i < 40; ++i) {
    w.snapshot(0.0, {alive(slot, at, Vector3(0.0f), 0, flags)});
    w.step(2);
  }
  return w.match->get_fighter(slot);
}

// Only direct children are searched, and they come in child order. The shotgun tests rely on it:
// index 0 is the tracer that flies straight and the rest are the spread ones.
std::vector<EnemyTracer*> tracers(const eng::Node& parent) {
  std::vector<EnemyTracer*> out;
  for (eng::Node* child : parent.get_children())
    if (auto* t = dynamic_cast<EnemyTracer*>(child)) out.push_back(t);
  return out;
}

// ---- the body -----------------------------------------------------------------------------

TEST(NetFighterBody, ShowsTheRifleFirstAndThePistolAfterItsHolsterAndDraw) {
  MatchWorld w;
  w.join();
  NetFighter* f = fighter_at(w, ENEMY, AHEAD, 0);
  ASSERT_NE(f, nullptr);
  NetFighterBody* body = f->get_net_body();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->get_shown_weapon(), NetProtocol::WEAPON_RIFLE);
  ASSERT_TRUE(body->get_weapon_holder(0)->is_visible());
  for (int code = 1; code < 4; ++code) EXPECT_FALSE(body->get_weapon_holder(code)->is_visible());

  const int pistol = NetProtocol::pack_action(NetProtocol::WEAPON_PISTOL);
  double shown_at = -1.0, in_hands_at = -1.0;
  // Time is read after each step, so the count starts at 1: the first pistol state has had one
  // whole frame when `t` is first compared.
  for (int i = 1; i <= 40 && in_hands_at < 0.0; ++i) {
    w.snapshot(0.0, {alive(ENEMY, AHEAD, Vector3(0.0f), pistol)});
    w.step();
    const double t = i * FRAME;
    if (shown_at < 0.0 && body->get_shown_weapon() == NetProtocol::WEAPON_PISTOL) shown_at = t;
    // The holster amount is 0 before the switch begins as well, so it means "in the hands" only
    // once the pistol has been shown. Without the first condition the draw would seem finished in
    // the first frame.
    if (shown_at >= 0.0 && body->get_holster_amount() == 0.0f) in_hands_at = t;
  }
  // The state reaches the fighter after the interpolation delay; both steps follow it.
  const double start = w.match->get_interp_delay();
  EXPECT_NEAR(shown_at - start, NetFighterBody::HOLSTER_TIME, 2.5 * FRAME);
  EXPECT_NEAR(in_hands_at - start, NetFighterBody::HOLSTER_TIME + NetFighterBody::DRAW_TIME,
              2.5 * FRAME);
  EXPECT_TRUE(body->get_weapon_holder(1)->is_visible());
  EXPECT_FALSE(body->get_weapon_holder(0)->is_visible());
  PlayerBodyPose* pose = body->get_pose();
  ASSERT_NE(pose, nullptr);
  EXPECT_EQ(pose->stance, "pistol");
  // The pose has to aim and hold the pistol's holder, not the rifle's, or the hands would stay on
  // a hidden gun.
  EXPECT_EQ(pose->weapon.get(), body->get_weapon_holder(1));
  EXPECT_EQ(body->get_holder(), body->get_weapon_holder(1)) << "the flash and the drop follow it";
}

// One frame of a state with `action` for the slot, as the server's snapshots bring it.
void state(MatchWorld& w, int slot, int action, int frames = 1) {
  for (int i = 0; i < frames; ++i) {
    w.snapshot(0.0, {alive(slot, AHEAD, Vector3(0.0f), action)});
    w.step();
  }
}

TEST(NetFighterBody, ASwitchCalledOffMidwayBringsTheSameWeaponBackUp) {
  MatchWorld w;
  w.join();
  NetFighterBody* body = fighter_at(w, ENEMY, AHEAD)->get_net_body();
  const int shotgun = NetProtocol::pack_action(NetProtocol::WEAPON_SHOTGUN);
  const int rifle = NetProtocol::pack_action(NetProtocol::WEAPON_RIFLE);
  float lowered = 0.0f;
  // The loop stops at the first frame in which the rifle is lowered past 0.3, so the switch is
  // surely under way but the shotgun is not out yet.
  for (int i = 0; i < 30 && lowered < 0.3f; ++i) {
    state(w, ENEMY, shotgun);
    lowered = body->get_holster_amount();
  }
  ASSERT_GT(lowered, 0.3f);
  ASSERT_LT(lowered, 1.0f) << "halfway down";
  // The rifle again: the state reaches the body after the interpolation delay.
  float lowest = lowered, highest = lowered;
  // The holster amount may go on rising for a few frames, because shotgun states are still waiting
  // in the interpolation delay. It must turn back before 1, the point where the weapons change
  // places, and then come down to 0 with the rifle shown throughout.
  for (int i = 0; i < 40; ++i) {
    state(w, ENEMY, rifle);
    highest = std::max(highest, body->get_holster_amount());
    lowest = std::min(lowest, body->get_holster_amount());
    EXPECT_EQ(body->get_shown_weapon(), NetProtocol::WEAPON_RIFLE);
  }
  EXPECT_LT(highest, 1.0f) << "the shotgun was never shown";
  EXPECT_EQ(lowest, 0.0f) << "the rifle came straight back up";
  EXPECT_EQ(body->get_target_weapon(), NetProtocol::WEAPON_RIFLE);
  // The body is called directly here, past the snapshots, to give it a code outside 0 to 3.
  body->set_weapon(9);
  EXPECT_EQ(body->get_target_weapon(), NetProtocol::WEAPON_GRENADE) << "codes above 3 clamp";
}

TEST(NetFighterBody, TheGrenadeSwingReleasesAfter75MillisecondsOfItsOwnClock) {
  MatchWorld w;
  w.join();
  NetFighterBody* body = fighter_at(w, ENEMY, AHEAD)->get_net_body();
  // 40 frames are enough for the rifle to be holstered and the grenade drawn, so the swing below
  // starts with the grenade already in the hand.
  state(w, ENEMY, NetProtocol::pack_action(NetProtocol::WEAPON_GRENADE, 0, true), 40);
  ASSERT_EQ(body->get_shown_weapon(), NetProtocol::WEAPON_GRENADE);
  EXPECT_EQ(body->get_pose()->grenade_node.get(), body->get_weapon_holder(3));
  EXPECT_FALSE(body->get_pose()->hip_hold) << "no gun in the hands";

  const int swing = NetProtocol::pack_action(NetProtocol::WEAPON_GRENADE, GrenadeThrowState::SWING,
                                             /*long_throw=*/false);
  int swing_frame = -1, release_frame = -1;
  for (int i = 0; i < 40 && release_frame < 0; ++i) {
    state(w, ENEMY, swing);  // every state repeats the phase
    if (swing_frame < 0 && body->grenade_state.phase == GrenadeThrowState::SWING) swing_frame = i;
    if (swing_frame >= 0 && body->grenade_state.released) release_frame = i;
  }
  ASSERT_GE(swing_frame, 0);
  ASSERT_GE(release_frame, 0);
  // The frame in which the swing is first seen has already moved its clock, so both ends are
  // counted: a swing seen in frame 10 and released in frame 14 took 5 frames. A whole frame of
  // tolerance is left because the release can only show at a frame's end.
  EXPECT_NEAR((release_frame - swing_frame + 1) * FRAME, GrenadeThrowState::RELEASE_AT, FRAME);
  EXPECT_FALSE(body->grenade_state.long_throw);
  EXPECT_EQ(body->get_pose()->grenade_state, body->grenade_state) << "the pose gets it";

  // The phase comes again with every snapshot. If each one restarted the clock, `t` could never
  // get past the time between two snapshots, let alone 0.2 s.
  state(w, ENEMY, swing, 12);
  EXPECT_GT(body->grenade_state.t, 0.2f) << "a repeated phase keeps its clock";

  // The phase alone tells whether the grenade has left the hand: it has in HIDDEN and EMPTY, and
  // has not in DRAW and COCKED. Each phase reaches the body only after the interpolation delay, so
  // of the 12 frames its new clock has run for less than 0.12 s. The swing's clock, had it been
  // kept, would already stand above 0.2 s.
  for (const auto& [phase, released] :
       std::vector<std::pair<int, bool>>{{GrenadeThrowState::HIDDEN, true},
                                         {GrenadeThrowState::DRAW, false},
                                         {GrenadeThrowState::EMPTY, true},
                                         {GrenadeThrowState::COCKED, false}}) {
    state(w, ENEMY, NetProtocol::pack_action(NetProtocol::WEAPON_GRENADE, phase, true), 12);
    EXPECT_EQ(body->grenade_state.phase, phase);
    EXPECT_EQ(body->grenade_state.released, released) << phase;
    EXPECT_LT(body->grenade_state.t, 0.12f) << "a new phase restarts its clock";
  }
}

// The local weapons' stand-ins, kept alive by the test.
struct Templates {
  // The order is that of the weapon codes: rifle 0, pistol 1, shotgun 2, grenade 3. The tests
  // index this list by code, and the handles are passed on in the same order.
  std::vector<std::unique_ptr<TestWeapon>> guns;
  Templates() {
    guns.push_back(make_test_gun("Rifle", "rifle"));
    guns.push_back(make_test_gun("Pistol", "pistol"));
    guns.push_back(make_test_gun("Shotgun", "shotgun"));
    guns.push_back(make_test_grenade());
  }
  // The handles are weak, so a fighter given them does not keep the weapons alive. They last only
  // as long as this object, which has to outlive the step in which the body takes its models.
  std::vector<eng::Weak<eng::Node>> handles() const {
    std::vector<eng::Weak<eng::Node>> out;
    for (const auto& g : guns) out.emplace_back(g.get());
    return out;
  }
};

// Makes a fighter with no server and no snapshots behind it. `setup` comes before `add_child`, so
// the name, skins and templates are known when the fighter enters the tree. The raw pointer is
// taken before the move; the scene owns the node from then on. The null last argument leaves it
// without a match, which the claims test uses as a case of its own.
NetFighter* add_fighter(EnemyWorld& world, const std::string& name,
                        std::vector<eng::Weak<eng::Node>> t, eng::Dictionary skins,
                        int slot = ENEMY) {
  std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate("scenes/net/fighter");
  auto* f = static_cast<NetFighter*>(node.get());
  f->setup(slot, name, /*is_human=*/false, "", std::move(skins), std::move(t), nullptr);
  world.scene->add_child(std::move(node));
  return f;
}

TEST(NetFighterBody, EachGunWearsItsSkinFromTheRosterAndTheFactorySkinWithoutOne) {
  EnemyWorld world;
  NetFighterBody::reset_for_tests();
  Templates t;
  add_fighter(world, "[БОТ] Барс", t.handles(),
              {{"rifle", "gold_standard"}, {"pistol", "no_such_skin"}});
  world.step();
  EXPECT_EQ(t.guns[0]->last_skin, WeaponSkins::get_skin("gold_standard").get());
  EXPECT_EQ(t.guns[1]->last_skin, WeaponSkins::get_skin("factory").get())
      << "an unknown id falls back as the catalogue does";
  EXPECT_EQ(t.guns[2]->last_skin, WeaponSkins::get_skin("factory").get()) << "a missing key";
  EXPECT_EQ(t.guns[3]->skins_applied, 0) << "the grenade is no gun";
  NetFighterBody::reset_for_tests();
}

TEST(NetFighterBody, GunsFitTheirCarriedLengthsFromTheTemplatesOrTheBaseRifle) {
  struct Case {
    const char* what;
    bool templates;
  };
  for (const Case& c : {Case{"from the local weapons", true}, Case{"without any", false}}) {
    EnemyWorld world;
    NetFighterBody::reset_for_tests();
    Templates t;
    NetFighter* f = add_fighter(
        world, "[БОТ] Рысь", c.templates ? t.handles() : std::vector<eng::Weak<eng::Node>>{}, {});
    world.step();
    NetFighterBody* body = f->get_net_body();
    ASSERT_NE(body, nullptr) << c.what;
    // Only the three guns are fitted to a length; the grenade, code 3, is checked just for its
    // holder's name.
    for (int code = 0; code < 3; ++code) {
      const eng::Node3D* holder = body->get_weapon_holder(code);
      ASSERT_NE(holder, nullptr) << c.what;
      const auto* fit = holder->get_node_as<eng::Node3D>("Fit");
      ASSERT_NE(fit, nullptr) << c.what << " " << code;
      ASSERT_EQ(fit->get_child_count(), 1);
      const auto* model = dynamic_cast<const eng::Node3D*>(fit->get_child(0));
      ASSERT_NE(model, nullptr);
      // Size along z is the gun's length, and the fit is the scale put on it: a model 0.5 long
      // with a fit of 1.6 is carried at 0.8. The product has to match the table whichever model
      // was used.
      const float depth = DisplayModel::model_bounds(*model).size.z * body->get_fit(code);
      EXPECT_NEAR(depth, NetFighterBody::CARRIED_LENGTHS[std::size_t(code)], 0.01f)
          << c.what << " " << code;
      // Without templates every gun is the base's rifle; with them each its own model.
      EXPECT_EQ(model->get_name().find("Display") != std::string::npos, c.templates)
          << c.what << " " << model->get_name();
    }
    EXPECT_EQ(body->get_weapon_holder(3)->get_name(), "HeldGrenade");
    EXPECT_EQ(body->get_weapon_holder(0)->get_name(), "HeldRifle");
    EXPECT_EQ(body->get_weapon_holder(2)->get_name(), "HeldShotgun");
  }
  NetFighterBody::reset_for_tests();
}

TEST(NetFighterBody, ALaterBodyWithoutTemplatesTakesTheModelsMeasuredBefore) {
  EnemyWorld world;
  NetFighterBody::reset_for_tests();
  {
    // The first fighter is stepped while its templates live, so its body can measure them. The end
    // of this block destroys them, and the second fighter gets no handles at all, so a pistol
    // model can reach it only through what the first body left behind.
    Templates t;
    add_fighter(world, "[БОТ] Сокол", t.handles(), {}, 3);
    world.step();
  }  // the local weapons are gone
  NetFighter* later = add_fighter(world, "[БОТ] Гром", {}, {}, 4);
  world.step();
  const eng::Node3D* holder = later->get_net_body()->get_weapon_holder(1);
  ASSERT_NE(holder, nullptr);
  const eng::Node* fit = holder->get_node("Fit");
  ASSERT_TRUE(fit && fit->get_child_count() == 1);
  EXPECT_EQ(fit->get_child(0)->get_name(), "PistolDisplay")
      << "the cached pistol, not the base rifle";
  NetFighterBody::reset_for_tests();
}

// ---- the fighter: hits ----------------------------------------------------------------------

TEST(NetFighter, LocalHitsFlashAndAreClaimedOnlyOnABoundUnprotectedEnemy) {
  MatchWorld w;
  w.join();
  NetFighter* enemy = fighter_at(w, ENEMY, AHEAD);
  NetFighter* mate = fighter_at(w, MATE, Vector3(4.0f, 0.0f, -8.0f));
  // Slot 6 is on the enemy's side like slot 5, so nothing but its protection can be the reason for
  // ignoring the hit.
  NetFighter* shielded = fighter_at(w, 6, Vector3(-4.0f, 0.0f, -8.0f), NetProtocol::F_PROTECTED);
  ASSERT_TRUE(enemy && mate && shielded);
  EnemyWorld& world = w.world;
  NetFighter* unbound = add_fighter(world, "[БОТ] Пума", {}, {}, 8);
  world.step();
  w.step(30);  // the fade-ins are over
  // The indices are looked up on one fighter and used for all of them, since every fighter is an
  // instance of the same scene with the same hit shapes.
  const int body_shape = hit_shape_index(*enemy, "Spine2");
  const int head_shape = hit_shape_index(*enemy, "Head");
  ASSERT_GE(body_shape, 0);
  ASSERT_GE(head_shape, 0);

  struct Case {
    const char* what;
    NetFighter* fighter;
    int shape;
    float damage;
    HitResult result;
    int claims;  // c_hit calls it makes
    float claimed;
    bool head;
  };
  const Vector3 dir(0.0f, 0.0f, -1.0f);
  // A claim carries the damage after the head's factor of two, so 35 becomes 70, and it is not cut
  // to the health left: 500 is sent as 500. The blast has no shape, -1; it flashes like a hit but
  // is not claimed. Ignored hits do neither.
  const Case cases[] = {
      {"a body hit on an enemy", enemy, body_shape, 35.0f, HitResult::HIT, 1, 35.0f, false},
      {"a head hit, multiplied", enemy, head_shape, 35.0f, HitResult::HIT, 1, 70.0f, true},
      {"more than its health", enemy, body_shape, 500.0f, HitResult::HIT, 1, 500.0f, false},
      {"a grenade's blast", enemy, -1, 80.0f, HitResult::HIT, 0, 0.0f, false},
      {"a team mate", mate, body_shape, 35.0f, HitResult::IGNORED, 0, 0.0f, false},
      {"spawn protection", shielded, body_shape, 35.0f, HitResult::IGNORED, 0, 0.0f, false},
      {"no match", unbound, body_shape, 35.0f, HitResult::IGNORED, 0, 0.0f, false},
  };
  for (const Case& c : cases) {
    // The recorder keeps the calls of all the cases so far, so each case compares with the count
    // it started from.
    const int before = w.server.recorder.count("c_hit");
    const float flash_before = c.fighter->get_hit_flash();
    // The point is 1.3 m above the feet and 0.2 m towards the shooter. The claim has to carry this
    // offset from the fighter and not the world position, so the same vector is expected back
    // below.
    const Vector3 point = c.fighter->get_global_position() + Vector3(0.0f, 1.3f, 0.2f);
    const HitReport r = c.fighter->take_hit(c.damage, c.shape, point, dir);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_FALSE(c.fighter->is_dead) << c.what << ": kills come from the server";
    EXPECT_EQ(c.fighter->health, c.fighter->max_health) << c.what;
    if (c.result == HitResult::IGNORED) {
      EXPECT_EQ(c.fighter->get_hit_flash(), flash_before) << c.what << ": no flash";
    } else {
      EXPECT_EQ(c.fighter->get_hit_flash(), 1.0f) << c.what;
    }
    if (c.claims > 0) {
      ASSERT_TRUE(w.wait_for_call("c_hit", before + 1)) << c.what;
      const auto* call = w.server.recorder.last("c_hit");
      EXPECT_EQ(call->args[0].get_int(), ENEMY) << c.what;
      EXPECT_FLOAT_EQ(static_cast<float>(call->args[1].get_float()), c.claimed) << c.what;
      EXPECT_EQ(call->args[2].get_bool(), c.head) << c.what;
      EXPECT_EQ(call->args[3].get_int(), NetProtocol::WEAPON_RIFLE) << c.what << ": the held gun";
      const Vector3 offset = call->args[4].get_vector3();
      EXPECT_LT(glm::distance(offset, Vector3(0.0f, 1.3f, 0.2f)), 1e-3f) << c.what;
    } else {
      // A claim takes time to reach the server, so its absence counts only after 20 frames in
      // which it could have come.
      w.step(20);
      EXPECT_EQ(w.server.recorder.count("c_hit"), before) << c.what << ": no claim";
    }
    w.step(20);
  }
}

TEST(NetFighter, AServerHitFlashesFlinchesAndSparksWhereItLanded) {
  MatchWorld w;
  SparksCounter sparks;
  w.join();
  NetFighter* f = fighter_at(w, ENEMY, AHEAD);
  ASSERT_NE(f, nullptr);
  const Vector3 feet = f->get_global_position();
  struct Case {
    const char* what;
    bool headshot;
    Vector3 offset;
    Vector3 expected;  // the hit point above the feet
  };
  // An offset is used only if it is finite and not too long: 0.9 m up is taken, 5 m up and NaN are
  // not. The point then falls back to a default height, 1.62 m for a headshot and 1.2 m for the
  // body. A zero offset means that none was given and ends the same way.
  const Case cases[] = {
      {"a headshot without offset", true, Vector3(0.0f), {0.0f, 1.62f, 0.0f}},
      {"a body hit without offset", false, Vector3(0.0f), {0.0f, 1.2f, 0.0f}},
      {"an offset believed", false, {0.1f, 0.9f, 0.0f}, {0.1f, 0.9f, 0.0f}},
      {"an offset too long", false, {0.0f, 5.0f, 0.0f}, {0.0f, 1.2f, 0.0f}},
      {"an offset not finite", true, {NAN, 1.0f, 0.0f}, {0.0f, 1.62f, 0.0f}},
  };
  const Vector3 shooter = feet + Vector3(0.0f, 1.6f, 10.0f);
  for (const Case& c : cases) {
    SparksCounter::made = 0;
    w.heard.clear();
    f->net_hit(shooter, c.headshot, c.offset, 30.0f);
    const eng::Node3D* burst = find_sparks(*f->get_parent());
    ASSERT_NE(burst, nullptr) << c.what;
    const Vector3 hit = feet + c.expected;
    const Vector3 dir = glm::normalize(hit - shooter);
    // The burst sits 5 cm before the hit point, on the shooter's side. The shooter stands 10 m off
    // along +z at nearly the same height, so a body hit at 1.2 m makes sparks at about z = 0.05
    // from the feet.
    EXPECT_LT(glm::distance(burst->get_global_position(), hit - dir * 0.05f), 1e-3f) << c.what;
    EXPECT_GT(glm::dot(burst->get_global_transform().basis[1], -dir), 0.99f)
        << c.what << ": its normal faces the shooter";
    EXPECT_EQ(f->get_last_hit_from(), shooter) << c.what;
    EXPECT_EQ(f->get_hit_flash(), 1.0f) << c.what;
    w.step();
    EXPECT_EQ(w.count_heard("hit_head"), c.headshot ? 1 : 0) << c.what;
    // `find_sparks` returns a const node, hence the cast. The burst is removed before the next
    // case, or the search there could find this one again.
    const_cast<eng::Node3D*>(burst)->free();
    w.step(10);
  }
  SparksCounter::made = 0;
  // An infinite position stands for an unknown shooter. The origin is then made up: 10 m behind
  // the fighter at 1.2 m height, so that the hit travels the way the fighter faces.
  f->net_hit(Vector3(INFINITY), false, Vector3(0.0f), 80.0f, /*sparks=*/false);
  EXPECT_EQ(SparksCounter::made, 0) << "a grenade's hit makes no sparks";
  const Vector3 facing = -f->get_global_transform().basis[2];
  EXPECT_LT(
      glm::distance(f->get_last_hit_from(), feet + Vector3(0.0f, 1.2f, 0.0f) - facing * 10.0f),
      1e-3f)
      << "without a shooter the hit comes along the fighter's facing";
}

// ---- the fighter: shots -----------------------------------------------------------------

TEST(NetFighter, AShotgunShotMakesFiveTracersAndOneSoundAndAShortShotOnlyTheFlash) {
  MatchWorld w;
  w.join();
  NetFighter* f = fighter_at(w, ENEMY, AHEAD);
  ASSERT_NE(f, nullptr);
  const Vector3 to = w.player->get_eye_position() + Vector3(0.3f, 0.0f, 0.0f);
  w.heard.clear();
  // The signal is handled at once, so the tracers can be collected with no step in between. The
  // muzzle below is also read before the gun or the fighter has moved on.
  w.service->fired.emit(ENEMY, NetProtocol::WEAPON_SHOTGUN, to);
  const std::vector<EnemyTracer*> shot = tracers(*w.match);
  ASSERT_EQ(shot.size(), std::size_t(NetFighter::SHOTGUN_TRACERS));
  EXPECT_EQ(f->get_net_body()->get_target_weapon(), NetProtocol::WEAPON_SHOTGUN);
  const Vector3 muzzle = f->get_body()->get_muzzle_position();
  const Vector3 line = glm::normalize(to - muzzle);
  // The first tracer flies 0.3 m past the reported end, and the spread ones 4 m further than that,
  // up to 45 m. For an end 7 m away this gives 7.3 m and 11.3 m.
  const float reach = glm::distance(to, muzzle) + 0.3f;
  EXPECT_FLOAT_EQ(shot[0]->max_distance, reach);
  EXPECT_FLOAT_EQ(shot[0]->trail_length, 3.2f);
  for (std::size_t i = 1; i < shot.size(); ++i) {
    EXPECT_FLOAT_EQ(shot[i]->max_distance, std::min(reach + 4.0f, 45.0f));
    EXPECT_FLOAT_EQ(shot[i]->trail_length, 2.0f);
  }
  for (EnemyTracer* t : shot) {
    // Remote tracers only show the shot, so they must carry no damage; hits arrive from the server
    // apart from them.
    EXPECT_EQ(t->damage, 0.0f);
    EXPECT_EQ(t->speed, 140.0f);
  }
  // After one step each head has left the muzzle, and the line between the two gives its
  // direction. Before it the distance would be zero and could not be normalized.
  w.step();
  for (std::size_t i = 0; i < shot.size(); ++i) {
    const Vector3 flew = glm::normalize(shot[i]->get_head_position() - muzzle);
    // Rounding can bring the dot product of two unit vectors slightly above 1, where `acos` gives
    // NaN, so it is clamped first.
    const float off = glm::degrees(std::acos(std::clamp(glm::dot(flew, line), -1.0f, 1.0f)));
    if (i == 0)
      EXPECT_LT(off, 0.05f) << "the first flies straight at the end";
    else
      EXPECT_LE(off, NetFighter::SHOTGUN_SPREAD + 0.05f) << i;
  }
  EXPECT_EQ(w.count_heard("shotgun_shot"), 1);

  // A shot ending at the muzzle: the flash and the sound, no tracer.
  w.run(1.0);
  ASSERT_TRUE(tracers(*w.match).empty()) << "the tracers have freed themselves";
  w.heard.clear();
  // With the end at the muzzle there is no direction to fly in, so the tracer is left out, while
  // the flash and the sound still tell of the shot.
  w.service->fired.emit(ENEMY, NetProtocol::WEAPON_PISTOL, f->get_body()->get_muzzle_position());
  EXPECT_TRUE(tracers(*w.match).empty());
  EXPECT_TRUE(f->get_body()->get_flash()->is_visible());
  w.step();
  EXPECT_EQ(w.count_heard("deagle_shot"), 1);
}

TEST(NetFighter, TracersOfAVerticalShotAndOfAFarEndStayFiniteAndEnd) {
  MatchWorld w;
  w.join();
  NetFighter* f = fighter_at(w, ENEMY, AHEAD);
  ASSERT_NE(f, nullptr);
  const Vector3 muzzle = f->get_body()->get_muzzle_position();
  struct Case {
    const char* what;
    Vector3 to;
    float first_reach;
  };
  // The reach is the distance plus 0.3 m, so 1.2 m down gives 1.5 and 30 m up gives 30.3, and it
  // stops at 220 m however far the end is. A vertical line is parallel to the world's up axis,
  // where a cross product of the two is zero and gives no side to spread the tracers to.
  const Case cases[] = {
      {"straight down", muzzle - Vector3(0.0f, 1.2f, 0.0f), 1.5f},
      {"straight up", muzzle + Vector3(0.0f, 30.0f, 0.0f), 30.3f},
      {"a far end", muzzle + Vector3(0.0f, 0.0f, -1e7f), 220.0f},
  };
  for (const Case& c : cases) {
    w.service->fired.emit(ENEMY, NetProtocol::WEAPON_SHOTGUN, c.to);
    const std::vector<EnemyTracer*> shot = tracers(*w.match);
    ASSERT_EQ(shot.size(), 5u) << c.what;
    EXPECT_NEAR(shot[0]->max_distance, c.first_reach, 1e-2f) << c.what;
    for (EnemyTracer* t : shot) EXPECT_TRUE(t->is_launched()) << c.what;
    w.step();
    // A tracer launched along no direction would have freed itself at once.
    const std::vector<EnemyTracer*> flying = tracers(*w.match);
    ASSERT_EQ(flying.size(), 5u) << c.what;
    for (EnemyTracer* t : flying) {
      const Vector3 p = t->get_head_position();
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.what;
    }
    // At 140 m/s the longest reach, 220 m, takes about 1.6 s, so after 3 s each tracer must be
    // gone. This also leaves none behind to be counted in the next case.
    w.run(3.0);
    EXPECT_TRUE(tracers(*w.match).empty()) << c.what << ": every tracer ends";
  }
}

// ---- the fighter: tag, death, outfits -------------------------------------------------------

TEST(NetFighter, TheTagShowsTheRelationFadesUnderProtectionAndGoesAtDeath) {
  MatchWorld w;
  w.join();
  NetFighter* enemy = fighter_at(w, ENEMY, AHEAD, NetProtocol::F_PROTECTED);
  NetFighter* mate = fighter_at(w, MATE, Vector3(3.0f, 0.0f, -6.0f));
  ASSERT_TRUE(enemy && mate);
  eng::Label3D* tag = enemy->get_tag();
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->get_name(), "NameTag");
  EXPECT_EQ(tag->text, "[БОТ] Шторм");
  EXPECT_EQ(tag->modulate, NetFighter::ENEMY_TAG_COLOR.with_alpha(0.55f));
  EXPECT_EQ(mate->get_tag()->modulate, NetFighter::MATE_TAG_COLOR.with_alpha(1.0f));
  EXPECT_FLOAT_EQ(tag->get_position().y, 2.08f);
  EXPECT_TRUE(tag->fixed_size);
  EXPECT_EQ(tag->billboard, eng::Label3D::Billboard::Enabled);
  float fade = 0.0f;
  // The call returns whether the tag is seen at that distance and writes how far it has faded. The
  // fade runs from 42 m to 48 m, so 45 m gives (45 - 42) / (48 - 42) = 0.5.
  EXPECT_TRUE(tag->visibility_range_fade(41.0f, &fade));
  EXPECT_EQ(fade, 0.0f) << "whole up to 42 m";
  EXPECT_TRUE(tag->visibility_range_fade(45.0f, &fade));
  EXPECT_NEAR(fade, 0.5f, 1e-4f);
  EXPECT_FALSE(tag->visibility_range_fade(48.5f, &fade)) << "gone past 48 m";

  fighter_at(w, ENEMY, AHEAD);  // protection over
  EXPECT_EQ(tag->modulate.a, 1.0f);
  // The mate in slot 1 is the killer and the enemy the victim. The origin of the hit is then taken
  // from where the killer stands, 1.45 m above its feet, so the mate must have a fighter of its
  // own on the scene.
  w.service->killed.emit(MATE, ENEMY, 0, false, 100.0);
  EXPECT_TRUE(enemy->is_dead);
  EXPECT_FALSE(tag->is_visible());
  const Vector3 killer = mate->get_global_position() + Vector3(0.0f, 1.45f, 0.0f);
  EXPECT_EQ(enemy->get_last_hit_from(), killer) << "it falls away from its killer";
}

TEST(NetFighter, ADeadSnapshotKillsWithoutAKnownOrigin) {
  MatchWorld w;
  w.join();
  NetFighter* f = fighter_at(w, ENEMY, AHEAD);
  ASSERT_NE(f, nullptr);
  // A snapshot tells life by a flag, so clearing the flags makes this fighter dead, with no killed
  // signal sent. The loop repeats the state until the interpolation delay has passed.
  NetProtocol::SnapshotFighter dead = alive(ENEMY, AHEAD);
  dead.flags = 0;
  for (int i = 0; i < 20 && !f->is_dead; ++i) {
    w.snapshot(0.0, {dead});
    w.step(2);
  }
  ASSERT_TRUE(f->is_dead);
  // With no killer named, the origin stays non-finite, which leaves no direction to fall in, and
  // the body takes its default fall.
  EXPECT_FALSE(std::isfinite(f->get_last_hit_from().x));
  EXPECT_TRUE(f->get_body()->is_dying());
  EXPECT_LT(f->get_body()->get_fall().get_fall_side(), 0) << "the default fall: backward";
}

TEST(NetFighter, EveryClientDressesABotOfOneNameAlike) {
  std::set<const FighterOutfit*> seen;
  for (const std::string_view callsign : NetProtocol::BOT_CALLSIGNS) {
    const std::string name = NetProtocol::bot_name(callsign);
    // Bare pointers are kept after each world is gone. The check against the pool shows that the
    // outfits belong to it and not to the fighters, so comparing addresses tells whether both
    // worlds chose the same one.
    std::vector<const FighterOutfit*> worn;
    // Two seeds stand for two clients with different random states. The outfit comes out the same
    // only if it is chosen from the name alone, as `bot_outfit` does.
    for (const std::uint64_t seed : {1ull, 987654321ull}) {
      eng::global_rng().set_seed(seed);  // the body's own random pick differs
      EnemyWorld world;
      NetFighter* f = add_fighter(world, name, {}, {});
      world.step();
      worn.push_back(f->get_body()->get_outfit().get());
    }
    EXPECT_EQ(worn[0], worn[1]) << name;
    EXPECT_EQ(worn[0], NetFighter::bot_outfit(name).get()) << name;
    const auto& pool = MercenaryOutfits::get_pool();
    EXPECT_NE(
        std::find_if(pool.begin(), pool.end(), [&](const auto& o) { return o.get() == worn[0]; }),
        pool.end());
    seen.insert(worn[0]);
  }
  // A choice that gave every name the same outfit would pass all the checks in the loop, so the
  // number of different outfits is checked as well.
  EXPECT_GE(seen.size(), 4u) << "the names spread over the pool";
}

}  // namespace
