#pragma once
// PlayerBody: the player's visible full body. A humanoid model stands at the player's feet,
// turns with the player's yaw and is posed every frame by a PlayerBodyPose from the player's
// movement, aim and weapon state. It is seen whole in third person and by the death camera; in
// first person the camera sits inside it, so the head, neck, shoulders, arms and hands are
// collapsed (looking down shows legs and torso beside the view model's arms) while shadow copies
// keep the whole body's shadow. It carries a copy of every weapon of the slots, fitted to a
// fixed length and held in a hip and an aim stance per weapon kind, shows a muzzle flash at the
// held copy in third person, and on death falls (DeathFall) and drops the weapon.
//
//   auto body = std::make_unique<PlayerBody>("Body");
//   body->model_scene = eng::SceneRegistry::global().get("models/fighter.glb");
//   player->player_body = player->add_child(std::move(body));   // the player calls setup()
//   player->set_body_shown(true);                                // a battle
//
// The body places itself in world space (its parent does not move it), is not interpolated,
// stops while the game is paused and runs its frame at priority 20, after the slots (-1), the
// player and weapons (0) and the view model (10), before the skeleton's pose pass. It starts
// hidden with its frame off. The class-level STANCES, _merge and _muzzle_point serve the
// mercenary and network bodies too. Without a model scene it is an empty node; without a
// skeleton it logs once and stays idle. Main thread only.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "engine/core/signal.h"
#include "scripts/death_fall.h"
#include "scripts/player_full_body.h"
#include "scripts/weapon_hold.h"

namespace eng {
class MeshInstance3D;
class Skeleton3D;
class Skin;
}  // namespace eng
class PlayerBodyPose;
class SlotWeapon;

class PlayerBody : public PlayerFullBody {
 public:
  static constexpr int PROCESS_PRIORITY = 20;

  // A stance's placement of the weapon: the right grip point, the barrel's direction (any
  // length) and the roll about it in degrees, all in the body model's frame.
  struct StanceHold {
    eng::Vector3 grip_pos{0.0f};
    eng::Vector3 aim{0.0f, 0.0f, 1.0f};
    float roll = 0.0f;
  };
  // How the body holds one kind of weapon: at the hip and aimed down the sights, where the left
  // hand grips and where it reaches for the magazine (both in the display model's own units,
  // before the length fit).
  struct Stance {
    std::string_view id;
    StanceHold hip, ads;
    eng::Vector3 left{0.0f};
    eng::Vector3 magazine{0.0f};
  };
  // "rifle", "shotgun", "pistol".
  static const std::array<Stance, 3> STANCES;
  // The stance of a weapon's save id; the rifle's for any other.
  static const Stance& stance_of(std::string_view id);

  eng::Ref<eng::PackedScene> model_scene;  // one humanoid skeleton with Mixamo bone names
  int render_layer = 6;                    // 1..20: every mesh, held copy and the flash
  float model_eye_height = 1.615f;         // the model's own units
  // The length (model units) each held copy is fitted to, by the weapon's save id; any other
  // keeps its display model's own length.
  std::vector<std::pair<std::string, float>> weapon_lengths{
      {"rifle", 0.94f}, {"pistol", 0.27f}, {"shotgun", 0.62f}};
  std::vector<std::string> hidden_parts{"Object_96"};  // meshes hidden at build time
  // Вид от первого лица (metres)
  float first_person_distance = 0.45f;     // a camera nearer the eye than this means first person
  float first_person_back = 0.12f;         // push-back looking level
  float first_person_back_down = 0.28f;    // looking 80 degrees or more down
  float first_person_back_crouch = 0.12f;  // more at full crouch or slide
  // Гибель
  float fall_delay = 0.22f;
  float fall_time = 0.78f;
  float fall_room = 1.9f;
  float weapon_drop_at = 0.2f;

  explicit PlayerBody(std::string name = "Body");
  ~PlayerBody() override;

  // ---- the player's calls
  void setup(Player& player, WeaponSlots* slots) override;
  void set_shown(bool shown) override;
  bool is_shown() const override { return _shown; }
  void set_shadows_enabled(bool enabled) override;
  void set_outfit(eng::Ref<const FighterOutfit> outfit) override;
  eng::Ref<const FighterOutfit> get_outfit() const { return _outfit; }
  void refresh_skins() override;
  bool is_first_person() const { return _first_person; }
  void start_death(std::optional<eng::Vector3> from) override;
  void reset() override;
  eng::Vector3 get_death_focus() const override { return _focus; }

  // ---- for the mercenary and network bodies too
  // The grip specification `base` with the stance's placement laid over it.
  static GripSpec _merge(const GripSpec& base, const StanceHold& extra);
  // The muzzle of a display model, in its own frame: the average of the triangle corners in the
  // front 2 % of its depth, or the centre of the front face of its bounds without any.
  static eng::Vector3 _muzzle_point(const eng::Node3D& model);

  // ---- read by the tests and the pictures
  eng::Node3D* get_model() const { return _model.get(); }
  PlayerBodyPose* get_pose() const { return _pose.get(); }
  eng::Node3D* get_flash() const { return _flash.get(); }
  const DeathFall& get_fall() const { return _fall; }
  // The held copy of slot `index`, or null.
  eng::Node3D* get_holder(int index) const;
  int get_held_index() const { return _held; }

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  struct BodyMesh {
    eng::Weak<eng::MeshInstance3D> mesh;
    eng::Ref<eng::Skin> full_skin;
    eng::Ref<eng::Skin> first_person_skin;  // null: the mesh has no skin
    eng::Weak<eng::MeshInstance3D> shadow;
  };
  struct Held {
    eng::Weak<eng::Node3D> holder;
    std::optional<HoldRecord> hip;
    std::optional<HoldRecord> aim;
    eng::Vector3 magazine{0.0f};
    eng::Vector3 muzzle{0.0f};
    std::string stance;
    SlotWeapon* weapon = nullptr;  // valid while weapon_node is
    eng::Weak<eng::Node> weapon_node;
    eng::ConnectionId fired = 0;
  };

  void _build_model();
  void _build_flash();
  eng::Ref<eng::Skin> _first_person_skin(const eng::Skin& full) const;
  void _clear_held();
  void _build_held(int index, SlotWeapon& weapon);
  void _apply_weapon(int index);
  void _on_weapon_changed(int index);
  void _on_fired(int index);
  void _apply_view_mode(bool first_person);
  void _write_pose_inputs(const eng::Basis& rotation);
  void _update_flash(double delta);
  void _advance_death(double delta);
  eng::Vector3 _chest_point() const;
  std::uint32_t _layer_mask() const;
  void _put_on_layer(eng::Node& root) const;
  DeathFall::Parts _fall_parts();

  eng::Weak<Player> _player;
  eng::Weak<WeaponSlots> _slots;
  float _scale = 1.0f;
  eng::Weak<eng::Node3D> _model;
  eng::Weak<eng::Skeleton3D> _skeleton;
  eng::Weak<PlayerBodyPose> _pose;
  int _chest_bone = -1;  // "Spine1", found once
  std::vector<BodyMesh> _meshes;
  std::vector<Held> _holders;
  int _held = -1;
  bool _first_person = false;
  bool _mode_applied = false;
  bool _shown = false;
  bool _shadows = true;
  eng::Ref<const FighterOutfit> _outfit;
  eng::Weak<eng::Node3D> _flash;
  float _flash_time = 0.0f;
  DeathFall _fall;
  eng::Vector3 _focus{0.0f};
};
