// The weapon's first-person half: clips by name or keyword, reload cues, the muzzle on its
// bone, the flash and its light, the aim target and skins, on the generated arms rig.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/scene_copy.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/player_profile.h"
#include "scripts/tests/weapon_world.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Vector3;

constexpr const char* ARMS = "models/arms.glb";

// The registry returns a plain Node; the caller owns the result as a Node3D.
std::unique_ptr<eng::Node3D> load_arms() {
  eng::register_model_scene(eng::SceneRegistry::global(), ARMS);
  std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate(ARMS);
  return std::unique_ptr<eng::Node3D>(dynamic_cast<eng::Node3D*>(node.release()));
}

// The muzzle point with its flash and light, under the view.
eng::Node3D* add_muzzle(Weapon& w, const Vector3& at = {0, 0, -0.6f}) {
  // Meant for the setup callback of add_weapon, with the view already set. The tests find the
  // children by the names "Flash" and "Light". The light rests 2 cm above the muzzle point.
  auto* muzzle = w.view->add_child(std::make_unique<eng::Node3D>("Muzzle"));
  muzzle->set_position(at);
  muzzle->add_child(std::make_unique<eng::Node3D>("Flash"));
  auto* light = muzzle->add_child(std::make_unique<eng::OmniLight3D>("Light"));
  light->set_position({0, 0.02f, 0});
  w.muzzle = muzzle;
  return muzzle;
}

// The connected lambda keeps this object's address, so it must not be moved or copied elsewhere
// after watch(), and must live as long as cues can come. Each cue is stored as a string of its own
// because a string_view doesn't keep its text alive.
struct Steps {
  std::vector<std::string> seen;
  void watch(Weapon& w) {
    w.reload_step.connect([this](std::string_view s) { seen.emplace_back(s); });
  }
};

// ---- clips

TEST(WeaponRig, ClipsAreChosenByNameOrElseByKeyword) {
  // The four roles in the order the weapon reports them. An empty string means no clip was found,
  // and a missing empty-magazine clip falls back to the plain reload one, as "ReloadAll" does. In
  // the first case the exact names win although "Fire" would match a keyword; the keywords ignore
  // letter case.
  struct Case {
    std::vector<std::string> clips;
    std::string idle, shot, reload, reload_empty;
  };
  const Case cases[] = {
      {{"Rig|AK_Idle", "Rig|AK_Shot", "Rig|AK_Reload", "Rig|AK_Reload_full", "Fire"},
       "Rig|AK_Idle",
       "Rig|AK_Shot",
       "Rig|AK_Reload",
       "Rig|AK_Reload_full"},
      {{"Breathe_IDLE", "Take_FIRE", "ReloadAll"},
       "Breathe_IDLE",
       "Take_FIRE",
       "ReloadAll",
       "ReloadAll"},
      // Keywords in their order: "shoot" before "fire"; "reload_empty" before "reload".
      {{"idle", "fire_a", "shoot_b", "reload", "Reload_Empty"},
       "idle",
       "shoot_b",
       "reload",
       "Reload_Empty"},
      {{"Walk"}, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(eng::join(c.clips, ","));
    std::vector<std::pair<std::string, double>> clips;
    for (const std::string& name : c.clips) clips.emplace_back(name, 1.0);
    // A new world for each case starts with an empty log, so a line logged for an earlier case
    // can't satisfy the check.
    WeaponWorld w;
    auto* gun = w.add_weapon<ShootingWeapon>("Rifle", {}, make_clip_arms(clips));
    EXPECT_EQ(gun->idle_animation, c.idle);
    EXPECT_EQ(gun->shot_animation, c.shot);
    EXPECT_EQ(gun->reload_animation, c.reload);
    EXPECT_EQ(gun->reload_empty_animation, c.reload_empty);
    // The text has to match the weapon's own message, so a change of wording there needs the same
    // change here.
    EXPECT_TRUE(w.logs.contains(
        eng::LogLevel::INFO,
        eng::sprintf("Weapon: анимации из модели — покой «%s», выстрел «%s», перезарядка «%s» / "
                     "«%s» (пустой магазин).",
                     c.idle, c.shot, c.reload, c.reload_empty)));
    if (!c.idle.empty()) {
      EXPECT_EQ(gun->get_animation_player()->get_current_animation(), c.idle);
    } else {
      // No clip for a role: a warning each, and a reload completes at once.
      for (const char* name : {"Rig|AK_Idle", "Rig|AK_Shot", "Rig|AK_Reload"}) {
        EXPECT_TRUE(
            w.logs.contains(eng::LogLevel::WARNING,
                            eng::sprintf("Weapon: анимация «%s» не найдена в модели.", name)));
      }
      // No frame runs between reload() and the checks: with no clip whose end could finish the
      // reload, the 3 rounds become 30 within the call.
      gun->ammo = 3;
      gun->reload();
      EXPECT_FALSE(gun->is_reloading);
      EXPECT_EQ(gun->ammo, 30);
    }
  }
}

TEST(WeaponRig, AShotRestartsTheShotClipAndEveryClipFallsBackToIdle) {
  WeaponWorld w;
  auto* gun = w.add_weapon<ShootingWeapon>("Rifle");
  eng::AnimationPlayer* player = gun->get_animation_player();
  gun->_shoot();
  w.step(6);
  EXPECT_EQ(player->get_current_animation(), "Rig|AK_Shot");
  const double mid = player->get_current_animation_position();
  EXPECT_GT(mid, 0.05);
  // The position is read without a step in between. A player that merely kept the same clip
  // running would still be at mid, not at 0.
  gun->_shoot();
  EXPECT_EQ(player->get_current_animation_position(), 0.0);
  // Nothing asks for idle here; the end of the shot clip alone has to bring it back.
  w.step(30);  // 0.28 s clip
  EXPECT_EQ(player->get_current_animation(), "Rig|AK_Idle");
}

// ---- reload cues on the generated rig

TEST(WeaponRig, ReloadCuesComeInOrderOnceEachEvenInSlowFrames) {
  // The ammo left picks the clip: 0 plays the long one with the bolt cues, 12 the short one
  // without. Frame is the step in seconds, length the clip's duration.
  struct Case {
    int ammo;
    double frame;
    std::vector<std::string> steps;
    double length;
  };
  const std::vector<std::string> empty{"mag_out", "mag_in", "bolt_back", "bolt_release"};
  const std::vector<std::string> partial{"mag_out", "mag_in"};
  // Long frames put several events into one step. At 0.3 s both bolt cues, 2.5 and 2.62, fall
  // between 2.4 and 2.7. At 0.5 s bolt_release shares its frame with the clip's end at 2.9, and at
  // 0.8 s mag_in at 1.88 shares one with the end at 2.2. No cue may be lost, doubled or swapped.
  const Case cases[] = {{0, 1.0 / 60.0, empty, 2.9},
                        {0, 0.5, empty, 2.9},
                        {0, 0.3, empty, 2.9},
                        {12, 1.0 / 60.0, partial, 2.2},
                        {12, 0.8, partial, 2.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(eng::sprintf("ammo %d, frames of %s s", c.ammo, eng::float_to_text(c.frame)));
    WeaponWorld w;
    auto* gun = w.add_weapon<ShootingWeapon>("Rifle", {}, load_arms());
    Steps steps;
    steps.watch(*gun);
    std::vector<double> times;
    double clock = 0.0;
    // A second listener on the same signal. The clock advances only after the step, so a cue is
    // stamped with the start of its frame; that offsets the clip's late start, and the stamps
    // compare directly with clip times.
    gun->reload_step.connect([&](std::string_view) { times.push_back(clock); });
    gun->ammo = c.ammo;
    gun->reload();
    // The 5 s limit ends the loop if a reload never completes, so the checks below fail instead of
    // the test hanging.
    while (gun->is_reloading && clock < 5.0) {
      w.world.step(c.frame);
      clock += c.frame;
    }
    EXPECT_EQ(steps.seen, c.steps);
    EXPECT_EQ(gun->ammo, 30);
    // Accepts one frame either way: at 0.5 s the clip passes 2.9 on its sixth advance, one more
    // frame goes to the late start, and 3.5 lies within 2.9 to 3.9.
    EXPECT_NEAR(clock, c.length + c.frame, c.frame + 1e-6);  // it starts a frame late
    if (c.frame < 0.02) {
      // Each step in the frame after its cue time (the clip starts a frame late).
      const double cue_times[] = {1.15, 1.88, 2.5, 2.62};
      // A partial reload compares only the first two times. The number of cues is already covered
      // by the check of the steps.
      for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], cue_times[i], 0.05) << i;
    }
  }
}

TEST(WeaponRig, ACancelledReloadEmitsNoMoreCuesAndFadesToIdle) {
  WeaponWorld w;
  auto* gun = w.add_weapon<ShootingWeapon>("Rifle", {}, load_arms());
  Steps steps;
  steps.watch(*gun);
  // An empty magazine picks the clip with four cues, so three are still to come when the reload is
  // cancelled.
  gun->ammo = 0;
  gun->reload();
  // Between mag_out at 1.15 s and mag_in at 1.88 s.
  w.world.run(1.4);
  EXPECT_EQ(steps.seen, std::vector<std::string>{"mag_out"});
  gun->cancel_reload();
  eng::AnimationPlayer* player = gun->get_animation_player();
  EXPECT_EQ(player->get_current_animation(), "Rig|AK_Idle");
  // 4.4 s in total, well past the 2.9 s clip: a cue or refill still pending from the cancelled
  // reload would have arrived by now.
  w.world.run(3.0);
  EXPECT_EQ(steps.seen, std::vector<std::string>{"mag_out"});
  EXPECT_EQ(gun->ammo, 0);
  EXPECT_EQ(player->get_current_animation(), "Rig|AK_Idle");
}

// ---- muzzle, flash and light

TEST(WeaponRig, TheMuzzleRidesItsBoneAtItsOffset) {
  WeaponWorld w;
  auto* gun = w.add_weapon<ShootingWeapon>(
      "Rifle", [](Weapon& g) { add_muzzle(g); }, load_arms());
  eng::Node3D* muzzle = gun->muzzle.get();
  // add_muzzle() put the point under the view; the weapon has since moved it to an attachment on
  // the skeleton.
  auto* attachment = dynamic_cast<eng::BoneAttachment3D*>(muzzle->get_parent());
  ASSERT_NE(attachment, nullptr);
  EXPECT_EQ(attachment->get_name(), "MuzzleAttachment");
  EXPECT_EQ(attachment->get_bone_name(), "PBody_058");
  EXPECT_NE(dynamic_cast<eng::Skeleton3D*>(attachment->get_parent()), nullptr);
  // The offset on the bone replaces the (0, 0, -0.6) the scene gave it.
  EXPECT_TRUE(eng::is_equal_approx(muzzle->get_position(), Vector3(0, 0.726f, 0.002f), 1e-6));
  // The generated rifle's barrel ends 0.64 m ahead of its grip, low on the right of the view.
  w.step();
  // Measured in the view's space, where x is right, y up and -z ahead, so the camera's place in
  // the world doesn't matter. The step before it lets the attachment take up the bone's pose.
  const Vector3 at = gun->view->to_local(muzzle->get_global_position());
  EXPECT_GT(at.x, 0.05f);
  EXPECT_LT(at.y, -0.05f);
  EXPECT_LT(at.z, -0.8f);
  // Its own scale: the flash keeps its size whatever the rig's import scale.
  EXPECT_NEAR(glm::length(muzzle->get_global_basis()[0]), 1.0f, 1e-4f);
  // The clip moves the rifle: the muzzle follows it.
  gun->_shoot();
  // Read while the shot clip is still playing; the muzzle must have moved by more than 2 mm from
  // its resting place.
  w.step(4);
  const Vector3 kicked = gun->view->to_local(muzzle->get_global_position());
  EXPECT_GT(glm::length(kicked - at), 0.002f);
}

TEST(WeaponRig, WithoutTheMuzzleBoneTheMuzzleStaysWhereTheSceneHasIt) {
  WeaponWorld w;
  auto* gun = w.add_weapon<ShootingWeapon>(
      "Rifle",
      [](Weapon& g) {
        // Set in the callback, before the weapon looks for the bone. The weapon must stay usable
        // without it: the muzzle keeps its parent and the log names the missing bone.
        g.muzzle_bone = "NoSuchBone";
        add_muzzle(g);
      },
      load_arms());
  EXPECT_EQ(gun->muzzle->get_parent(), gun->view.get());
  EXPECT_TRUE(
      w.logs.contains(eng::LogLevel::WARNING,
                      "Weapon: кость дула «NoSuchBone» не найдена, вспышка останется у камеры."));
}

TEST(WeaponRig, TheFlashFacesTheViewAndTheLightFadesWithIt) {
  WeaponWorld w;
  auto* gun = w.add_weapon<ShootingWeapon>("Rifle", [](Weapon& g) { add_muzzle(g); });
  auto* flash = gun->muzzle->get_node_as<eng::Node3D>("Flash");
  auto* light = gun->muzzle->get_node_as<eng::OmniLight3D>("Light");
  EXPECT_FALSE(flash->is_visible());
  EXPECT_FALSE(light->is_visible());
  // Pitched and turned, because with an unrotated camera a flash that ignored the view would face
  // it by chance.
  w.camera->set_rotation({0.3f, 0.8f, 0.0f});
  std::vector<float> rolls;
  for (int shot = 0; shot < 6; ++shot) {
    gun->_shoot();
    w.step();
    EXPECT_TRUE(flash->is_visible());
    EXPECT_TRUE(light->is_visible());
    EXPECT_NEAR(light->light_energy, 4.5f, 1e-4f);
    const eng::Basis b = flash->get_global_basis();
    // The length of the x axis is the flash's scale, which may differ from shot to shot between
    // 0.8 and 1.25.
    const float size = glm::length(b[0]);
    EXPECT_GE(size, 0.8f - 1e-4f);
    EXPECT_LE(size, 1.25f + 1e-4f);
    // It faces the eye: its z along the camera's, rolled about it.
    const eng::Basis view = w.camera->get_global_basis();
    // The scale is divided out first, as the camera's axis has length 1.
    EXPECT_TRUE(eng::is_equal_approx(b[2] / size, view[2], 1e-4));
    // The flash's x axis measured on the camera's right and up axes gives its roll: 0 along right,
    // a quarter turn along up.
    rolls.push_back(std::atan2(glm::dot(b[0], view[1]), glm::dot(b[0], view[0])));
    w.step(4);  // 0.05 s
    EXPECT_FALSE(flash->is_visible());
    EXPECT_FALSE(light->is_visible());
  }
  std::sort(rolls.begin(), rolls.end());
  // Six shots must spread over more than a radian, so a fixed roll fails.
  EXPECT_GT(rolls.back() - rolls.front(), 1.0f);
  // Put out at once when the weapon is put away.
  gun->_shoot();
  // The flash is hidden within the call; the light is only checked after the next frame.
  gun->set_active(false);
  EXPECT_FALSE(flash->is_visible());
  w.step();
  EXPECT_FALSE(light->is_visible());
}

TEST(WeaponRig, TheFlashLightStopsShortOfAWallTheBarrelPokesInto) {
  WeaponWorld w;
  auto* gun = w.add_weapon<ShootingWeapon>("Rifle", [](Weapon& g) { add_muzzle(g); });
  auto* light = gun->muzzle->get_node_as<eng::OmniLight3D>("Light");
  // Local to the muzzle, so it can be compared again after the light has been moved in the world.
  const Vector3 rest = light->get_position();
  // The wall's face 0.4 m ahead of the eye; the muzzle 0.6 m ahead.
  w.add_wall("Wall", WeaponWorld::EYE + Vector3(0, 0, -0.5f), {3, 3, 0.2f});
  gun->_shoot();
  // Read straight after the shot: the light is placed within _shoot(), not on a later frame. The
  // face at -0.4 and the 0.1 m gap give -0.3.
  const Vector3 at = light->get_global_position();
  EXPECT_NEAR(at.z, -0.3f, 1e-3f);  // 0.1 m toward the eye
  EXPECT_LT(std::abs(at.x), 0.01f);
  // Away from the wall the next shot puts it back at its rest.
  w.world.scene->get_node("Wall")->free();
  // The place is worked out anew for each shot from the rest. Starting from the last place instead
  // would leave the light near the eye once the wall is gone.
  gun->_shoot();
  EXPECT_TRUE(eng::is_equal_approx(light->get_position(), rest, 1e-6));
}

// ---- aim target and skins

TEST(WeaponRig, TheAimTargetIsTheSightsPlaceBeforeTheEye) {
  struct Case {
    float distance, cant;
    Vector3 right;  // where the sight's x axis points
  };
  // A positive cant turns the sight's x axis upward: 20 degrees give (cos 20, sin 20, 0). The last
  // case shows both limits: a distance of 2.0 is cut to 1.0, and a cant of -45 to -30 degrees,
  // which is 0.5236 rad.
  const float c = std::cos(eng::deg_to_rad(20.0f)), s = std::sin(eng::deg_to_rad(20.0f));
  for (const Case& k : {Case{0.5f, 0.0f, {1, 0, 0}}, Case{0.3f, 20.0f, {c, s, 0}},
                        Case{2.0f, -45.0f, {std::cos(0.5236f), -std::sin(0.5236f), 0}}}) {
    // Needs no world or scene: the target comes from the two fields alone.
    Weapon w;
    w.aim_eye_distance = k.distance;
    w.aim_cant_degrees = k.cant;
    const eng::Transform3D t = w.get_aim_target();
    EXPECT_TRUE(eng::is_equal_approx(t.origin, Vector3(0, 0, -std::min(k.distance, 1.0f)), 1e-6));
    EXPECT_TRUE(eng::is_equal_approx(t.basis[0], k.right, 1e-4)) << k.cant;
    EXPECT_TRUE(eng::is_equal_approx(t.basis[2], Vector3(0, 0, 1), 1e-6));
  }
}

TEST(WeaponRig, ASkinThatIsLockedOrUnknownShowsTheFactoryLookWhileTheProfileKeepsIt) {
  WeaponWorld w;
  auto* gun = w.add_weapon<ShootingWeapon>("Rifle", {}, load_arms());
  auto* rifle_mesh = gun->arms->find_child("Object_97");
  auto* mesh = dynamic_cast<eng::MeshInstance3D*>(rifle_mesh);
  ASSERT_NE(mesh, nullptr);
  // Kept to compare identity: the factory look means this very material object, not an equal one.
  const eng::Ref<eng::Material> factory = mesh->get_active_material(0);
  ASSERT_EQ(factory->resource_name, "ak74m");

  auto profile = eng::make_ref<PlayerProfile>();
  const WeaponSkin* locked = nullptr;
  // There is no break, so the last locked skin in the list is used. Locked is judged for a new
  // profile without experience.
  for (const auto& s : WeaponSkins::ALL)
    if (!WeaponSkins::is_unlocked(s.get(), profile.get())) locked = s.get();
  ASSERT_NE(locked, nullptr);
  for (const std::string& id : {locked->id, std::string("no_such_skin")}) {
    SCOPED_TRACE(id);
    profile->set_weapon_skin(gun->get_save_id(), id);
    // current() turns the stored choice into a skin that may be shown, here the factory one. The
    // stored id is left alone, so the choice takes effect once the skin opens.
    gun->set_skin(WeaponSkins::current(profile.get(), gun->get_save_id()));
    EXPECT_TRUE(gun->skin->factory);
    EXPECT_EQ(mesh->get_active_material(0), factory);
    EXPECT_EQ(profile->get_weapon_skin("rifle"), id);
  }
  // Once open, the same choice paints the rifle, and the factory skin undoes it.
  profile->xp = 1'000'000;
  // Stored and applied again, since the skin on the weapon changes through set_skin() and not
  // through the profile's experience.
  profile->set_weapon_skin("rifle", locked->id);
  gun->set_skin(WeaponSkins::current(profile.get(), "rifle"));
  EXPECT_EQ(gun->skin->id, locked->id);
  EXPECT_NE(mesh->get_active_material(0), factory);
  EXPECT_EQ(dynamic_cast<eng::MeshInstance3D*>(gun->arms->find_child("Arms"))
                ->get_active_material(0)
                ->resource_name,
            "arms");  // the arms keep their own material
  // Painting must not alter the factory material itself, or there would be nothing to go back to.
  gun->set_skin(WeaponSkins::get_skin("factory"));
  EXPECT_EQ(mesh->get_active_material(0), factory);
}

}  // namespace
