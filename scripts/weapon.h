#pragma once
// Weapon: the base of every weapon the player holds, and by itself the rifle. A plain node, a
// child of the weapon slots ("Weapons"); its first-person model (`view`, with the arms model
// `arms`) lives under the view model. It reads "fire" and "reload" per physics tick, sends one
// or more pellets per shot along rays from the wielder's aim, tells every struck HitTarget how
// much damage it takes, reports confirmed hits, leaves bullet holes on the world, keeps a
// magazine and a reserve, and reloads. In the frame it drives the arms model's clips (chosen by
// name or keyword), turns reload cues into reload steps and shows the muzzle flash and its
// light.
//
//   auto* rifle = slots->add_child(std::make_unique<Weapon>("Rifle"));   // id "rifle"
//   rifle->camera = camera;  rifle->view = view;  rifle->arms = arms;  rifle->muzzle = muzzle;
//   rifle->hit_confirmed.connect(hud, &Hud::_on_hit);   // before that shot's fired
//   rifle->fired.connect(audio, [audio, rifle] { audio->on_fired(rifle->sound_prefix); });
//
// The wielder is the weapon's scene owner when that is a character body (the player): it is
// asked for recoil and for the aim transform when it is a Player, and its body is left out of
// the rays. Without it the rays start at `camera`. Effects go under the running scene's root;
// a bullet hole goes under the Arena that holds the struck surface, so it leaves with its arena.
// The pistol, the shotgun and the grenade override the hooks below. Main thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene_registry.h"
#include "engine/core/signal.h"
#include "scripts/display_model.h"
#include "scripts/slot_weapon.h"

namespace eng {
class AnimationPlayer;
class Skeleton3D;
class Camera3D;
class CharacterBody3D;
class Light3D;
class MeshInstance3D;
class Node3D;
class PhysicsSpace;
class Texture2D;
struct RayHit;
struct RayQuery;
}  // namespace eng

class ArmsIK;
class WeaponSkin;

class Weapon : public eng::Node, public SlotWeapon {
 public:
  // Animation time in seconds → reload step, fired in time order.
  using ReloadCues = std::map<double, std::string>;

  static constexpr double CLICK_BUFFER_TIME = 0.12;  // seconds a press waits for the cooldown
  static constexpr float MIN_FIRE_RATE = 1.0f;       // shots per minute, when set to less
  static constexpr int MAX_PELLETS = 32;

  // ---- signals, in declaration order
  // `fired` (after every shot, once all its hit_confirmed are out) comes with SlotWeapon.
  eng::Signal<> reloaded;
  eng::Signal<> out_of_ammo;  // a fresh press finds the magazine and the reserve empty
  eng::Signal<> dry_fired;    // the trigger clicks on an empty magazine
  // A step of a reload ("mag_out"...): the sound "<sound_prefix>_<step>".
  eng::Signal<std::string_view> reload_step;
  eng::Signal<int> reserve_changed;
  // Once per target struck by a shot, in the order first struck: (killed, headshot, damage
  // summed over the shot's pellets, first counted hit point).
  eng::Signal<bool, bool, float, eng::Vector3> hit_confirmed;

  // ---- Выстрел и патроны (defaults: the rifle)
  bool automatic = true;     // holding the trigger repeats shots
  float fire_rate = 600.0f;  // shots per minute, positive
  int magazine_size = 30;
  float max_distance = 300.0f;  // metres, every pellet's ray
  float damage = 35.0f;         // one pellet at full strength
  std::uint32_t hit_mask = 5;   // the world (1) and the enemies' hit shapes (3)
  int pellets = 1;              // rays per shot, 1..32
  float spread_degrees = 0.0f;  // angular radius of the spread cone, 0..20
  float aim_spread = 1.0f;      // spread factor at full aim, 0..1
  float falloff_start = 0.0f;   // metres where damage starts to fall
  float falloff_end = 0.0f;     // metres where it reaches falloff_min
  float falloff_min = 1.0f;     // 0..1
  int reserve_start = 90;
  int reserve_max = 240;
  int ammo_pack_amount = 60;          // what an ammunition pickup tries to add
  float aim_recoil = 0.65f;           // recoil factor at full aim, 0..1
  float recoil_pitch_degrees = 1.3f;  // upward, per shot
  float recoil_yaw_degrees = 0.4f;    // bound of the random sideways kick, per shot
  eng::Ref<eng::PackedScene> bullet_hole_scene;
  eng::Ref<eng::PackedScene> impact_scene;
  int max_bullet_holes = 100;
  // The first-person camera: fallback aim, flash orientation, the physics world of the rays.
  eng::Weak<eng::Camera3D> camera;

  // ---- Вид и подача
  std::string weapon_name = "AK-74M";
  std::string weapon_class = "Автомат";
  std::string description;
  eng::Ref<eng::Texture2D> icon;
  // The muzzle point, with the children "Flash" (3D) and "Light" (a light).
  eng::Weak<eng::Node3D> muzzle;
  std::string idle_animation = "Rig|AK_Idle";
  std::string shot_animation = "Rig|AK_Shot";
  std::string reload_animation = "Rig|AK_Reload";
  std::string reload_empty_animation = "Rig|AK_Reload_full";
  double blend_time = 0.12;       // seconds of cross-fade into idle and into a reload
  float aim_eye_distance = 0.5f;  // metres of the sight before the eye at full aim, 0.05..1
  float aim_cant_degrees = 0.0f;  // roll of the sight when aimed, -30..30
  // Camera frame (x right, y up, -z ahead); zero leaves that shoulder or elbow alone.
  eng::Vector3 aim_right_shoulder{0.0f};
  eng::Vector3 aim_left_shoulder{-0.21f, -0.21f, -0.03f};
  eng::Vector3 aim_right_elbow_shift{0.0f};
  eng::Vector3 aim_left_elbow_shift{-0.08f, -0.15f, 0.0f};
  std::string muzzle_bone = "PBody_058";
  eng::Vector3 muzzle_offset{0.0f, 0.726f, 0.002f};  // in the muzzle bone's frame
  float flash_duration = 0.05f;                      // seconds of the flash and its light
  float flash_size = 1.0f;
  float flash_light_energy = 4.5f;
  std::string sound_prefix = "ak";
  ReloadCues reload_cues{{1.15, "mag_out"}, {1.88, "mag_in"}};
  ReloadCues reload_empty_cues{
      {1.15, "mag_out"}, {1.88, "mag_in"}, {2.5, "bolt_back"}, {2.62, "bolt_release"}};
  // ---- Модели для показа
  eng::Ref<eng::PackedScene> display_scene;
  std::vector<std::string> display_meshes;  // when not empty: only these mesh nodes
  std::vector<std::string> display_hidden_parts{"arm",   "hand", "glove", "sleeve", "finger",
                                                "wrist", "palm", "рук",   "перчат"};
  eng::Vector3 display_rotation_degrees{0.0f};
  // ---- Раскраски
  std::vector<std::string> skin_materials{"ak74m"};
  std::vector<std::string> skin_accent_meshes;
  double skin_weave_scale = 160.0;

  // ---- public state
  int ammo = 0;
  int reserve = 0;
  bool infinite_reserve = false;  // a reload takes cartridges without spending the reserve
  // `is_reloading` and `skin` (the first-person model's, which the bodies put on their
  // copies) come with SlotWeapon.
  bool active = true;  // the live weapon in hand: only it fires or reloads

  explicit Weapon(std::string name = "Weapon");
  ~Weapon() override;

  // ---- the slots' interface
  void set_active(bool value) override;
  void hold_fire() override;
  void restock() override;
  bool can_aim() const override;
  bool is_gun() const override { return true; }
  bool can_select() const override { return true; }
  bool can_holster() const override { return true; }
  bool is_out_of_view() const override { return false; }
  eng::Transform3D get_aim_target() const final;

  // ---- ammunition
  void reload();
  void cancel_reload();
  // Adds up to the free reserve space; the cartridges added (0 for a negative amount).
  int add_reserve(int amount);
  int get_reserve_space() const;
  // damage × pellets: a full shot at point-blank range, before any head multiplier.
  virtual float get_shot_damage() const;
  float get_aim_amount() const;  // the slots' aim blend, 0 without them
  float get_recoil_scale() const;
  // The node's name in snake_case: "rifle", "pistol", "shotgun".
  std::string get_save_id() const override;

  // ---- skins
  virtual void set_skin(eng::Ref<const WeaponSkin> value);
  // Paints any model built from this weapon (its display copies) with the skin.
  void apply_skin(eng::Node* root, const WeaponSkin* value) const override;

  // ---- display models
  // A meshes-only copy of `display_scene`, rotated by `display_rotation_degrees` under a root
  // named after `weapon_name`; an empty root without a display scene. Works on a weapon that
  // never entered the scene.
  std::unique_ptr<eng::Node3D> create_display_model() const override;
  // Whether a mesh is left out of display models: a name of the mesh, of an ancestor below
  // root, of its mesh resource or of a surface material contains a `display_hidden_parts`
  // pattern, in any case.
  bool is_hidden_display_part(const eng::MeshInstance3D& mesh, const eng::Node& root) const;
  static eng::AABB model_bounds(const eng::Node3D& root) {
    return DisplayModel::model_bounds(root);
  }
  static eng::Transform3D _transform_in(const eng::Node& root, const eng::Node& node) {
    return DisplayModel::_transform_in(root, node);
  }

  // Basis whose up (Y) axis is n: X = guide × n, Z = X × n, the guide being the world up
  // unless n is nearly vertical (then the world right).
  static eng::Basis _basis_from_normal(const eng::Vector3& n);

  // ---- for tests
  eng::RandomNumberGenerator& get_random() { return _rng; }
  eng::AnimationPlayer* get_animation_player() const;
  ArmsIK* get_arms_ik() const { return _ik.get(); }
  float get_flash_time() const { return _flash_time; }
  double get_cooldown() const { return _cooldown; }
  int get_bullet_hole_count() const { return static_cast<int>(_holes.size()); }

 protected:
  // The node that shot and cue hooks read, the wielder's body, the trigger's state.
  void _ready() override;
  void _physics_process(double delta) override;
  void _process(double delta) override;

  // Start-up pieces that the grenade weapon's own start-up reuses.
  void _find_wielder();
  // Builds the first-person rig: clips, muzzle bone, arms IK.
  virtual void _setup_view();
  // Gives the modifier the weapon's aim settings, puts it under the skeleton and keeps it.
  ArmsIK* _add_arms_ik(eng::Skeleton3D& skeleton, std::unique_ptr<ArmsIK> modifier);
  // The base frame update: IK aim weight, reload cues, flash. Subclasses call it first.
  void _update_presentation(double delta);

  // One shot now (the trigger's step 8): ammunition, cooldown, hooks, flash, recoil, rays,
  // reports and `fired`.
  void _shoot();
  // The shot's kick on the model (base: the shot clip).
  virtual void _play_shot();
  // Starts the reload's own motion; false: the reload completes at once.
  virtual bool _begin_reload(bool empty);
  virtual void _cancel_reload_animation();
  void _reload_step(std::string_view step);
  // Completes the running reload; the cartridges moved into the magazine.
  int _finish_reload();

  void _put_out_flash();
  // The code-driven guns' rig: the arms model's first animation player loops "Rig|AK_Idle"
  // when it has it, else the configured idle clip; null without a player.
  eng::AnimationPlayer* _loop_idle();
  // Hides every mesh named in `names` at any depth below root.
  static void _hide_meshes(eng::Node* root, const std::vector<std::string>& names);

  eng::RandomNumberGenerator _rng;
  eng::Weak<eng::AnimationPlayer> _anim;  // the arms model's animation player

 private:
  struct Struck {
    const void* target = nullptr;  // identity of the struck HitTarget
    float damage = 0.0f;
    bool headshot = false;
    bool killed = false;
    eng::Vector3 point{0.0f};
  };

  void _update_trigger(double delta);
  // (clip name, keywords) → the clip to use, or "" with a warning.
  std::string _choose_animation(const eng::AnimationPlayer& player, const std::string& configured,
                                std::initializer_list<std::string_view> keywords) const;
  void _attach_muzzle();
  void _on_animation_finished(const std::string& name);
  // Emits the cues of the reload clip that it has passed since the last look.
  void _run_cues();
  void _start_flash();
  void _update_flash(double delta);
  void _place_light();
  eng::Transform3D _aim() const;
  eng::PhysicsSpace* _space() const;
  float _falloff(float distance) const;
  // One pellet along `direction` with `query` (its start and mask set, the wielder left out).
  void _cast_pellet(eng::PhysicsSpace& space, eng::RayQuery& query, const eng::Vector3& direction,
                    std::vector<Struck>& struck);
  void _hit_world(const eng::RayHit& hit, const eng::Vector3& normal);
  eng::Node* _spawn_effect(const eng::PackedScene& scene, eng::Node* parent,
                           const eng::Transform3D& at) const;

  eng::Weak<eng::CharacterBody3D> _wielder;
  eng::Weak<ArmsIK> _ik;
  eng::Weak<eng::Node3D> _flash;
  eng::Weak<eng::Light3D> _light;
  eng::Vector3 _light_rest{0.0f};
  float _flash_time = 0.0f;

  double _cooldown = 0.0;
  double _click_buffer = 0.0;
  bool _armed = false;
  bool _skip_next_press = false;
  bool _dry_pending = false;
  std::deque<eng::Weak<eng::Node>> _holes;  // oldest first

  const ReloadCues* _cues = nullptr;  // the cue table of the running reload clip
  std::string _cue_animation;
  double _cue_last = -1.0;
  std::vector<Struck> _struck;  // one shot's targets, kept to reuse its storage
};
