// The player's guns on tarven, end to end: the real arena and player scene with its rifle,
// pistol and shotgun, the mouse captured, real mouse and key events through the input map, the
// virtual clock, a target on the enemies' layer with a body and a head that answers hits, the
// sound node on the null device (its voices checked) and the battle trackers as the main scene
// wires them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/core/text.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/decal.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scenes/tests/tarven_player.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/kill_streak.h"
#include "scripts/match_stats.h"
#include "scripts/pistol_weapon.h"
#include "scripts/player_full_body.h"
#include "scripts/player_profile.h"
#include "scripts/rank_progress.h"
#include "scripts/shotgun_weapon.h"
#include "scripts/tests/weapon_world.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Key;
using eng::MouseButton;
using eng::Vector3;

// Works back from a playing stream to its id by comparing it with the variants of each sound in
// the bank. A stream found under two ids would get the one listed first, and one the bank doesn't
// hold gives "?".
template <class Voice>
std::string id_of(const Voice& voice) {
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    for (const SoundBank::Stream& s : SoundBank::get_variants(sound.id))
      if (s == voice.get_stream()) return std::string(sound.id);
  }
  return "?";
}

// Each test gets a fresh world built by the constructor. The signal handlers and step() fill the
// logs, and a test calls reset_logs() before the part it measures. Time passes only through
// step(), so the tests call it, or run() and click() which use it, and not world.step(), which
// would leave the logs and the audio behind.
class WeaponsOnTarven : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the bank is prepared before any fixture looks
  // up a stream in it.
  static void SetUpTestSuite() {
    SoundBank::warm_up();
    SoundBank::wait();
  }

  eng::AudioServer server;  // outlives the tree
  // Members are destroyed in reverse order of declaration, so the world must stay declared after
  // the server.
  PlayerWorld world{make_tarven()};
  Arena* arena = nullptr;
  Player* player = nullptr;
  WeaponSlots* slots = nullptr;
  GameAudio* audio = nullptr;
  KillStreak* streak = nullptr;
  RankProgress* ranks = nullptr;
  MatchStats* stats = nullptr;
  // Shared with the rank tracker, so a test reads here the experience that a kill has earned.
  eng::Ref<PlayerProfile> profile = eng::make_ref<PlayerProfile>();
  TestTarget* target = nullptr;
  float wall = 0.0f;  // metres from the eye to the map ahead

  std::vector<std::string> heard;  // sounds started, in order
  // One line per signal, in the order the handlers run: "Rifle fired", "hit alive body 35.0",
  // "step mag_out" with the clock, or "kill Rifle body 1".
  std::vector<std::string> events;
  // The value of step_count at each shot; 1 is the first step after reset_logs().
  std::vector<int> shot_steps;
  int step_count = 0;
  double clock = 0.0;

  WeaponsOnTarven() {
    server.set_device(std::make_unique<eng::NullAudioDevice>());
    world.scene_guns = true;
    arena = world.scene->get_node_as<Arena>("Tarven");
    arena->set_active(true);
    const eng::Transform3D start = arena->get_player_start();
    player = world.spawn(start.origin, eng::get_euler(start.basis).y);
    slots = player->weapons.get();
    // As the main scene wires them: the trackers and the sound node after the player.
    auto k = std::make_unique<KillStreak>();
    // The links are set while the node is still outside the tree, so they are in place when it
    // enters.
    k->slots = slots;
    streak = world.scene->add_child(std::move(k));
    auto r = std::make_unique<RankProgress>();
    r->streak = streak;
    r->profile = profile;
    ranks = world.scene->add_child(std::move(r));
    auto m = std::make_unique<MatchStats>();
    m->slots = slots;
    m->streak = streak;
    m->ranks = ranks;
    stats = world.scene->add_child(std::move(m));
    auto a = std::make_unique<GameAudio>();
    a->player = player;
    a->slots = slots;
    audio = world.scene->add_child(std::move(a));
    for (SlotWeapon* s : slots->weapons) {
      auto* w = dynamic_cast<Weapon*>(s);
      w->get_random().set_seed(17);
      w->fired.connect([this, w] {
        events.push_back(w->get_name() + " fired");
        shot_steps.push_back(step_count);
      });
      w->hit_confirmed.connect([this](bool killed, bool head, float damage, const Vector3&) {
        events.push_back(eng::sprintf("hit %s %s %s", killed ? "killed" : "alive",
                                      head ? "head" : "body", eng::float_to_text(damage)));
      });
      w->reload_step.connect([this](std::string_view s) {
        events.push_back(eng::sprintf("step %s %s", std::string(s), eng::float_to_text(clock)));
      });
    }
    streak->kill.connect([this](Weapon* w, bool head, int n) {
      events.push_back(eng::sprintf("kill %s %s %d", w->get_name(), head ? "head" : "body", n));
    });
    // One step with the rifle in hand comes before the ray below, so the eye is read after the
    // player has been through a frame.
    slots->reset(0);
    step();

    // A target halfway to the map straight ahead of the eye, its body at eye height.
    const eng::Transform3D eye = player->get_camera()->get_global_transform();
    // The camera looks along its -z, and basis[2] is its +z axis.
    const Vector3 ahead = -eye.basis[2];
    // The target isn't in the scene yet, so this ray can't stop at it.
    const auto hit = eng::get_physics_space(player)->intersect_ray(
        {.from = eye.origin, .to = eye.origin + ahead * 80.0f, .collision_mask = 1});
    wall = hit ? glm::distance(hit->position, eye.origin) : 80.0f;
    auto t = std::make_unique<TestTarget>("Target");
    // Halfway keeps the target in front of the wall, and the cap keeps it near: a wall at 12 m
    // puts it at 6 m, one at 30 m at 10 m.
    t->set_position(eye.origin + ahead * std::min(wall * 0.5f, 10.0f));
    t->set_basis(eng::basis_looking_at(ahead));
    // The body is added first, which makes it shape 0 in the recorded hits. Its origin lies on the
    // line of sight and its box reaches 0.35 m above and below it.
    auto* body = t->add_child(std::make_unique<eng::CollisionShape3D>("Body"));
    body->set_shape(eng::make_ref<eng::BoxShape3D>(Vector3(0.6f, 0.7f, 0.3f)));
    auto* head = t->add_child(std::make_unique<eng::CollisionShape3D>("Head"));
    head->set_shape(eng::make_ref<eng::BoxShape3D>(Vector3(0.3f, 0.3f, 0.3f)));
    // The head box spans 0.40 to 0.70 m above the target's origin, leaving a gap of 0.05 m over
    // the body.
    head->set_position({0.0f, 0.55f, 0.0f});
    head->set_meta("zone", 1);
    target = world.scene->add_child(std::move(t));
    // Enough health to outlast the bursts; the kill test lowers it.
    target->health = 1e6f;
  }
  // The body of the destructor runs before the members go, so the world and the audio server still
  // exist during the reset.
  ~WeaponsOnTarven() override { GameAudio::reset_for_tests(); }

  // The counters move before the world does, so a shot in the first step after reset_logs() is
  // logged as step 1. The order at the end matters too: voices are collected after the world's
  // step and before the device renders.
  void step() {
    ++step_count;
    clock += PlayerWorld::FRAME;
    world.step();
    // A voice that is playing but still at position 0 was started in this step. The render below
    // moves it on, so the next step doesn't log it again. A node of the other player type arrives
    // as null and is ignored.
    auto collect = [this](auto* voice) {
      if (voice != nullptr && voice->is_playing() && voice->get_playback_position() == 0.0)
        heard.push_back(id_of(*voice));
    };
    for (eng::Node* node : audio->get_children()) {
      collect(dynamic_cast<eng::AudioStreamPlayer*>(node));
      collect(dynamic_cast<eng::AudioStreamPlayer3D*>(node));
    }
    // One sixtieth of a second of sound, to keep the voices level with the virtual clock.
    static_cast<eng::NullAudioDevice*>(server.device())->render(eng::kAudioMixRate / 60);
  }
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest step, so a product just under a whole number isn't cut
    // down: 0.1 s is 6 steps and 0.35 s is 21.
    for (int i = 0; i < static_cast<int>(seconds * 60.0 + 0.5); ++i) step();
  }
  // Both events are queued before the single step, so the gun has to notice a press that is
  // already over.
  void click() {
    world.button(MouseButton::Left, true);
    world.button(MouseButton::Left, false);
    step();
  }
  // Clears only the fixture's own logs. Ammo, match stats and the target's recorded calls carry
  // on.
  void reset_logs() {
    heard.clear();
    events.clear();
    shot_steps.clear();
    step_count = 0;
    clock = 0.0;
  }
  int heard_count(const std::string& id) const {
    return static_cast<int>(std::count(heard.begin(), heard.end(), id));
  }
  // Null when the gun in that slot is not a W; the index itself isn't checked.
  template <class W>
  W* gun(int i) const {
    return dynamic_cast<W*>(slots->weapons[static_cast<size_t>(i)]);
  }
  void switch_to(Key key, int slot) {
    world.tap(key);
    // Waits at most 120 steps, 2 s, so a switch that never ends fails the assertion instead of
    // hanging. A slot already in hand needs no wait.
    for (int i = 0; i < 120 && (slots->is_switching() || slots->held != slot); ++i) step();
    // A fatal assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(slots->held, slot);
    run(0.1);
  }
  std::vector<eng::Decal*> holes() const { return arena->find_children_of_type<eng::Decal>(); }
};

TEST_F(WeaponsOnTarven, AClickFiresOneRoundThatHitsTheTargetAndIsHeard) {
  // With more than 4 m to the wall the target stands over 2 m from the eye.
  ASSERT_GT(wall, 4.0f);
  auto* rifle = gun<Weapon>(0);
  reset_logs();
  click();
  // The hit is confirmed while the shot is being resolved, so it is logged ahead of the shot
  // itself.
  EXPECT_EQ(events, (std::vector<std::string>{"hit alive body 35.0", "Rifle fired"}));
  EXPECT_EQ(rifle->ammo, 29);
  EXPECT_EQ(heard_count("ak_shot"), 1);
  run(0.1);
  EXPECT_EQ(heard_count("hit"), 1);  // the merged hit sound, at the end of the frame
  ASSERT_EQ(target->calls.size(), 1u);
  EXPECT_EQ(target->calls[0].shape, 0);
  EXPECT_EQ(stats->shots, 1);
  EXPECT_EQ(stats->hits, 1);
  // A press and a release within one frame still fire.
  reset_logs();
  world.button(MouseButton::Left, true);
  world.button(MouseButton::Left, false);
  step();
  EXPECT_EQ(shot_steps, std::vector<int>{1});
  EXPECT_EQ(rifle->ammo, 28);
}

TEST_F(WeaponsOnTarven, HeldTheRifleFiresEverySixthStepClimbsAndMarksTheWallBehind) {
  auto* rifle = gun<Weapon>(0);
  // The line of fire just under the top of the target's head: the recoil lifts the burst over it.
  target->set_position(target->get_position() - Vector3(0.0f, 0.65f, 0.0f));
  const float pitch = player->get_view_pitch();
  // The highest climb of the burst, not the last one, so a view that sinks back doesn't hide the
  // recoil.
  float climbed = 0.0f;
  reset_logs();
  world.button(MouseButton::Left, true);
  for (int i = 0; i < 60; ++i) {
    step();
    climbed = std::max(climbed, player->get_view_pitch() - pitch);
  }
  world.button(MouseButton::Left, false);
  step();
  // Six steps apart is ten shots a second: 1 + 9 × 6 = 55 is the tenth, and an eleventh would come
  // at step 61, after the release.
  EXPECT_EQ(shot_steps, (std::vector<int>{1, 7, 13, 19, 25, 31, 37, 43, 49, 55}));
  EXPECT_EQ(rifle->ammo, 20);
  EXPECT_EQ(heard_count("ak_shot"), 10);
  EXPECT_GT(climbed, eng::deg_to_rad(1.0f));  // the recoil
  ASSERT_FALSE(events.empty());
  // Lowered by 0.65 m, the head box reaches from 0.25 m below the line of fire to 0.05 m above it,
  // so the first round strikes it for twice the body's 35.
  EXPECT_EQ(events.front(), "hit alive head 70.0");
  // The climbing shots pass over the target onto the map behind it, into the arena.
  const std::vector<eng::Decal*> marks = holes();
  ASSERT_FALSE(marks.empty());
  const Vector3 eye = player->get_eye_position();
  for (const eng::Decal* d : marks)
    EXPECT_GT(glm::distance(d->get_global_position(), eye),
              glm::distance(target->get_global_position(), eye) + 0.5f);
  EXPECT_EQ(stats->shots, 10);
  EXPECT_GE(stats->hits, 1);
  // Every round either hit the target or left one mark on the map: none is lost, and a hit on the
  // target leaves no mark.
  EXPECT_EQ(stats->hits + static_cast<int>(marks.size()), 10);
}

TEST_F(WeaponsOnTarven, RReloadsTheRifleWithItsStepsAtTheClipsCueTimes) {
  auto* rifle = gun<Weapon>(0);
  // One round is spent first so that there is something to reload; putting it back takes the
  // reserve down to 89.
  click();
  run(0.2);
  reset_logs();
  world.tap(Key::R);
  run(2.5);
  EXPECT_FALSE(rifle->is_reloading);
  EXPECT_EQ(rifle->ammo, 30);
  EXPECT_EQ(rifle->reserve, 89);
  // Exactly the two reload steps and no shot; fatal, because the loop below indexes both.
  ASSERT_EQ(events.size(), 2u);
  // Two frames late at most: the clip starts in the frame of the press and advances from the
  // next, and the cues read the position the last frame's animation pass left.
  const double expected[] = {1.15, 1.88};
  for (size_t i = 0; i < 2; ++i) {
    const std::vector<std::string> parts = eng::split(events[i], " ", false);
    EXPECT_EQ(parts[1], i == 0 ? "mag_out" : "mag_in");
    // For mag_out the window is centred on 1.15 + 0.033 = 1.183 s. The tolerance is a hair over
    // one frame, so rounding in the logged clock can't fail a time exactly one frame off.
    EXPECT_NEAR(*eng::parse_float(parts[2]), expected[i] + 2.0 / 60.0, 1.01 / 60.0);
  }
  EXPECT_EQ(heard_count("ak_mag_out"), 1);
  EXPECT_EQ(heard_count("ak_mag_in"), 1);
}

TEST_F(WeaponsOnTarven, TwoGivesThePistolThatLocksEmptyAndReloadsWithItsSlide) {
  switch_to(Key::Num2, 1);
  auto* pistol = gun<PistolWeapon>(1);
  EXPECT_TRUE(pistol->view->is_visible());
  EXPECT_FALSE(gun<Weapon>(0)->view->is_visible());
  for (int i = 0; i < 7; ++i) {
    click();
    run(0.25);
  }
  EXPECT_EQ(pistol->ammo, 0);
  EXPECT_TRUE(pistol->is_slide_locked());
  EXPECT_EQ(heard_count("deagle_shot"), 7);
  reset_logs();
  click();  // an empty magazine: a dry click, then the reload
  EXPECT_EQ(heard_count("dry_click"), 1);
  ASSERT_TRUE(pistol->is_reloading);
  int frames = 0;
  // The limit of 300 frames, 5 s, ends the loop if the reload never finishes.
  while (pistol->is_reloading && frames < 300) {
    step();
    ++frames;
  }
  // 1.9 s is 114 frames, and the tolerance admits one frame either way.
  EXPECT_NEAR(frames / 60.0, 1.9, 0.03);
  EXPECT_FALSE(pistol->is_slide_locked());
  EXPECT_EQ(pistol->ammo, 7);
  EXPECT_EQ(heard_count("deagle_mag_out"), 1);
  EXPECT_EQ(heard_count("deagle_mag_in"), 1);
  EXPECT_EQ(heard_count("deagle_slide"), 1);
}

TEST_F(WeaponsOnTarven, ThreeGivesTheShotgunFiringRightThenLeftAndEjectingBothCases) {
  switch_to(Key::Num3, 2);
  auto* shotgun = gun<ShotgunWeapon>(2);
  eng::Node* barrels = shotgun->shotgun->find_child("Barrels");
  auto* flash = shotgun->muzzle->get_node_as<eng::Node3D>("Flash");
  for (const char* muzzle : {"Muzzle_R", "Muzzle_L"}) {
    click();
    EXPECT_TRUE(flash->is_visible()) << muzzle;
    // The single flash node has to move to the barrel that fired, so it is compared with each
    // muzzle in turn.
    EXPECT_LT(glm::distance(flash->get_global_position(),
                            barrels->get_node_as<eng::Node3D>(muzzle)->get_global_position()),
              1e-4f)
        << muzzle;
    run(0.4);
  }
  EXPECT_EQ(heard_count("shotgun_shot"), 2);
  EXPECT_EQ(shotgun->ammo, 0);
  // Ten pellets a shot at the target: one confirmed hit each, however many pellets struck.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Shotgun fired"), 2);
  // Shots are counted by trigger pull, not by pellet.
  EXPECT_EQ(stats->shots, 2);
  world.tap(Key::R);
  run(0.5);
  EXPECT_TRUE(shotgun->get_spent_shell(0)->is_visible());
  EXPECT_TRUE(shotgun->get_spent_shell(1)->is_visible());
  run(1.6);
  EXPECT_EQ(shotgun->ammo, 2);
  // One reload handles two shells, yet each of its sounds starts once.
  for (const char* id : {"shotgun_open", "shotgun_eject", "shotgun_insert", "shotgun_close"})
    EXPECT_EQ(heard_count(id), 1) << id;
}

TEST_F(WeaponsOnTarven, TheRightButtonBringsTheSightOntoTheAimTargetAtTheScreensCentre) {
  for (const auto& [key, slot] :
       {std::pair{Key::Num1, 0}, std::pair{Key::Num2, 1}, std::pair{Key::Num3, 2}}) {
    SCOPED_TRACE(slot);
    switch_to(key, slot);
    auto* w = gun<Weapon>(slot);
    world.button(MouseButton::Right, true);
    run(0.6);
    // The pose is only worth comparing once the aim has fully blended in.
    ASSERT_GT(slots->aim_amount, 0.999f);
    const eng::Camera3D* camera = player->get_camera();
    // The sight's pose as seen from the camera, the space in which the aim target is given.
    const eng::Transform3D in_camera =
        camera->get_global_transform().affine_inverse() * w->aim_sight->get_global_transform();
    const eng::Transform3D goal = w->get_aim_target();
    EXPECT_LT(glm::distance(in_camera.origin, goal.origin), 0.002f);
    // The sight's z axis lies within 0.02 radians, about 1.1°, of the camera's.
    EXPECT_GT(glm::dot(glm::normalize(in_camera.basis[2]), Vector3(0, 0, 1)), std::cos(0.02f));
    const eng::Vector2 screen = camera->unproject_position(w->aim_sight->get_global_position());
    const eng::Vector2 centre = camera->get_viewport()->get_visible_rect_size() * 0.5f;
    EXPECT_LT(glm::distance(screen, centre), 3.0f);
    // Lowered again before the next switch, so each gun starts from the hip.
    world.button(MouseButton::Right, false);
    run(0.4);
  }
}

TEST_F(WeaponsOnTarven, TheWheelSwitchesTheGunsAndTheNewOneFires) {
  // Down the list and round: the pistol, the shotgun, the grenade, the rifle again.
  for (const int slot : {1, 2, 3, 0}) {
    world.wheel(MouseButton::WheelDown);
    for (int i = 0; i < 120 && (slots->is_switching() || slots->held != slot); ++i) step();
    ASSERT_EQ(slots->held, slot);
    run(0.3);
    // The grenade's slot is reached and held, but it has no rounds to count.
    if (!slots->weapons[static_cast<size_t>(slot)]->is_gun()) continue;
    auto* w = gun<Weapon>(slot);
    const int before = w->ammo;
    click();
    EXPECT_EQ(w->ammo, before - 1) << slot;
    run(0.4);
  }
  // The loop ended on the rifle in slot 0, so one notch up wraps round to the last slot.
  world.wheel(MouseButton::WheelUp);
  for (int i = 0; i < 120 && (slots->is_switching() || slots->held != 3); ++i) step();
  EXPECT_EQ(slots->held, 3);
}

TEST_F(WeaponsOnTarven, AKillIsASeriesKillAnAwardAndCounted) {
  // The first hit of 35 leaves 25, so the second one kills.
  target->health = 60.0f;
  reset_logs();
  click();
  run(0.3);
  click();
  EXPECT_TRUE(target->is_dead);
  // The series tracker hears the kill before this log does.
  EXPECT_EQ(events,
            (std::vector<std::string>{"hit alive body 35.0", "Rifle fired", "kill Rifle body 1",
                                      "hit killed body 35.0", "Rifle fired"}));
  EXPECT_EQ(streak->streak, 1);
  EXPECT_EQ(profile->xp, 10);
  EXPECT_EQ(ranks->battle_xp, 10);
  const MatchStats::Summary s = stats->summary(0, 12.0);
  EXPECT_EQ(s.kills, 1);
  EXPECT_EQ(s.shots, 2);
  EXPECT_EQ(s.hits, 2);
  EXPECT_EQ(s.xp_kills, 10);
  run(0.1);
  EXPECT_EQ(heard_count("hit_kill"), 1);
  // A shot at the dead target is no hit.
  run(0.3);
  // The round still counts as fired, but the hits stay at two.
  click();
  EXPECT_EQ(stats->hits, 2);
  EXPECT_EQ(stats->shots, 3);
}

TEST_F(WeaponsOnTarven, TheBodyHoldsCopiesOfTheThreeGunsInTheirSkins) {
  auto* body = player->player_body.get();
  ASSERT_NE(body, nullptr);
  for (const char* name : {"HeldRifle", "HeldPistol", "HeldShotgun"}) {
    const eng::Node* holder = body->find_child(name);
    ASSERT_NE(holder, nullptr) << name;
    EXPECT_FALSE(holder->find_children_of_type<eng::MeshInstance3D>().empty()) << name;
  }
  // A skin put on the rifle shows on its copy once the body refreshes.
  auto* rifle = gun<Weapon>(0);
  profile->xp = 100000;
  rifle->set_skin(WeaponSkins::get_skin("gold_standard"));
  player->refresh_body_skins();
  bool painted = false;
  for (eng::MeshInstance3D* m :
       body->find_child("HeldRifle")->find_children_of_type<eng::MeshInstance3D>()) {
    // One surface with a shader material is enough: the skin need not cover every part of the
    // copy.
    for (int s = 0; s < m->get_surface_override_material_count(); ++s)
      painted = painted || dynamic_cast<eng::ShaderMaterial*>(m->get_active_material(s).get());
  }
  EXPECT_TRUE(painted);
}

}  // namespace
