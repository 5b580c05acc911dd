#pragma once
// MercenaryBody: the visible soldier of a mercenary, the enemy's child "Model". A humanoid
// model posed every frame by a PlayerBodyPose from the plain fields its owner writes (the
// mercenary's brain, or a remote network fighter), holding a rifle made once from a weapon
// display model and shared by every body of the run. It kicks and flashes on each shot,
// flinches when hit, and on death topples away from the shot (DeathFall, with this body's
// timings), thuds on the floor and lets the rifle fly. It wears a mercenary outfit with a
// glowing red visor.
//
//   auto body = std::make_unique<MercenaryBody>("Model");
//   body->model_scene = scenes.get("models/fighter.glb");
//   body->rifle_scene = scenes.get("models/weapons/rifle_display_plus_z.glb");
//   enemy->add_child(std::move(body));          // builds itself when it becomes ready
//   body->move_velocity = v;  body->aim = 1.0f;  // the owner, every frame
//   body->fire();
//   float lies_after = body->start_death(hit_origin, {player->get_rid()});
//
// The body turns itself half a turn inside its enemy (the model faces its own +Z, the enemy
// its -Z). The flash and its light stand in world space, on the enemies' render layer, kept
// out of the enemy's fading and hit flash. The network body derives from it and replaces
// _build_rifle and the frame. Without a model scene or a skeleton it stays an idle node;
// without a rifle the muzzle is 1.4 m above it and there is no flash or drop. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "engine/physics/physics_space.h"
#include "scripts/death_fall.h"
#include "scripts/fighter_outfit.h"
#include "scripts/grenade_throw_state.h"
#include "scripts/mercenary_body_controls.h"

namespace eng {
class MeshInstance3D;
class OmniLight3D;
class Skeleton3D;
}  // namespace eng
class PlayerBodyPose;

class MercenaryBody : public eng::Node3D, public MercenaryBodyControls {
 public:
  static constexpr std::string_view VISOR_MATERIAL = "Material.001";

  eng::Ref<eng::PackedScene> model_scene;  // one humanoid skeleton with Mixamo bone names
  eng::Ref<eng::PackedScene> rifle_scene;  // the first body's rifle, for the whole run
  float model_eye_height = 1.615f;         // the model's own units
  float eye_height = 1.7f;                 // metres
  float crouch_eye_height = 1.12f;
  float rifle_length = 0.94f;  // model units, after the fit
  bool armored = false;        // the juggernaut's armour instead of a pool outfit
  std::vector<std::string> hidden_parts{"Object_96"};
  // Гибель
  float fall_delay = 0.16f;      // seconds from death until the topple starts
  float fall_time = 0.72f;       // seconds of the topple
  float fall_room = 1.9f;        // metres of free space on the side of the fall
  float weapon_drop_at = 0.14f;  // seconds from death until the rifle is let go

  // ---- inputs beyond MercenaryBodyControls, written by the owner every frame
  bool on_floor = true;
  float slide = 0.0f;                 // 0..1
  eng::Vector3 slide_dir{0.0f};       // world
  float holster = 0.0f;               // 0..1
  GrenadeThrowState grenade_state{};  // read in the grenade stance
  float slide_eye_height = 0.75f;     // metres

  explicit MercenaryBody(std::string name = "Model");
  ~MercenaryBody() override;

  // Dresses every mesh; the visor glows red with `red_visor`, else keeps the model's own.
  void set_outfit(eng::Ref<const FighterOutfit> outfit, bool red_visor = true);
  const eng::Ref<const FighterOutfit>& get_outfit() const { return _outfit; }
  eng::Skeleton3D* get_skeleton() const;
  // The first bone whose short Mixamo name is `short_name`, or -1.
  int find_bone(std::string_view short_name) const;
  eng::Vector3 get_muzzle_position() const override;
  float get_eye_height() const override;
  void fire() override;
  // A hit travelling along the world `direction`.
  void flinch(const eng::Vector3& direction, float strength = 1.0f);
  // Starts the death (a second call only answers): from where the killing shot came (none:
  // unknown) and the colliders the fall's rays never see. Seconds until the corpse lies.
  float start_death(std::optional<eng::Vector3> from = std::nullopt,
                    std::vector<eng::PhysicsBodyId> exclude = {});

  // ---- read by the mercenary, the tests and the pictures
  eng::Node3D* get_soldier() const { return _model.get(); }
  PlayerBodyPose* get_pose() const { return _pose.get(); }
  eng::Node3D* get_holder() const { return _holder.get(); }
  eng::MeshInstance3D* get_flash() const { return _flash.get(); }
  eng::OmniLight3D* get_flash_light() const { return _flash_light.get(); }
  const DeathFall& get_fall() const { return _fall; }
  bool is_dying() const { return _fall.is_dying(); }
  bool has_landed() const { return _landed; }
  float get_scale() const { return _scale; }
  // Forgets the shared rifle (tests only).
  static void reset_for_tests();

 protected:
  void _ready() override;
  void _build_model();
  virtual void _build_rifle();
  // A new instance of the class-wide rifle, packed on the first request that has a rifle
  // scene; null without one.
  std::unique_ptr<eng::Node3D> _rifle_model() const;
  void _build_flash();
  void _process(double delta) override;

  // The model "Soldier" and its pose; the held weapon's holder and its muzzle in the holder's
  // frame, switched by the network body with the weapon it shows.
  eng::Weak<eng::Node3D> _model;
  eng::Weak<eng::Skeleton3D> _skeleton;
  eng::Weak<PlayerBodyPose> _pose;
  float _scale = 1.0f;
  std::vector<eng::Weak<eng::MeshInstance3D>> _meshes;
  eng::Weak<eng::Node3D> _holder;
  eng::Vector3 _muzzle{0.0f};
  DeathFall _fall;

  static inline eng::Ref<eng::PackedScene> _rifle_packed;
  static inline eng::AABB _rifle_bounds;
  static inline eng::Vector3 _rifle_muzzle{0.0f};

 private:
  void _update_flash(double delta);
  void _update_death(double delta);

  eng::Vector3 _velocity{0.0f};  // smoothed
  float _crouch = 0.0f;
  float _aim = 0.0f;
  float _pitch = 0.0f;
  float _slide = 0.0f;
  eng::Weak<eng::MeshInstance3D> _flash;
  eng::Weak<eng::OmniLight3D> _flash_light;
  float _flash_time = 0.0f;
  eng::Ref<const FighterOutfit> _outfit;
  bool _landed = false;
};
