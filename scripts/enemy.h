#pragma once
// Enemy: the damageable body of every opponent (the robot is a plain Enemy; mercenaries and
// the network's remote fighters extend it). A body moved by code on collision layer 3, whose
// hit shapes are its direct children "Hitbox_<part>", built when it becomes ready from the
// meshes of its "Model" and moved onto the model's bones every physics step, so the shape index
// a ray reports is the index into those boxes. It answers hits with a HitReport, flashes red,
// dies with a fading corpse, and vanishes quickly when a battle ends or it is moved. It does
// not move or think: its child "AI" moves it.
//
//   auto robot = eng::SceneRegistry::global().instantiate("scenes/enemies/robot");
//   auto* enemy = static_cast<Enemy*>(robot.get());
//   enemy->target = player;                                   // before it enters the tree
//   spawner->add_child(std::move(robot));                     // fades in over 0.4 s
//   HitReport r = enemy->take_hit(30.0f, hit.shape, hit.position, direction);
//   enemy->died.connect(this, &Spawner::_on_enemy_died);      // once, before take_hit returns
//   enemy->vanish(0.3f);                                       // frozen, faded, freed
//
// The scene gives "Model" (the visible model: an optional animation player and skeleton) and
// "Body" (the collision object that blocks movement, layer 2); "Agent" and "AI" are for the
// AI. Without "Model" or "Body" the enemy logs an error and stays idle. Main thread only.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "engine/core/signal.h"
#include "engine/core/tween.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/scene3d/render_frame.h"
#include "scripts/hit_report.h"

namespace eng {
class AnimationPlayer;
class GeometryInstance3D;
class Material;
class Skeleton3D;
class StandardMaterial3D;
}  // namespace eng

// One hit shape and what it follows: a skeleton bone, or a node when `bone` is -1.
struct Hitbox {
  eng::Weak<eng::CollisionShape3D> shape;
  eng::Weak<eng::Skeleton3D> skeleton;
  int bone = -1;
  eng::Weak<eng::Node3D> follow;
  eng::Transform3D offset;  // from the bone's (or node's) frame to the box centre
  Zone zone = Zone::BODY;

  // Where the box is now: the bone's (or node's) world transform × offset, scale removed.
  eng::Transform3D world_transform() const;
};

class Enemy : public eng::AnimatableBody3D, public HitTarget {
 public:
  static constexpr float DEFAULT_HEAD_MULTIPLIER = 2.0f;
  // Collision layer of the hit shapes (layer 3), which the weapons' rays test.
  static constexpr std::uint32_t HIT_LAYER = 4;
  // Render layer of the meshes and flashes (layer 3).
  static constexpr std::uint32_t RENDER_LAYER = 4;

  float max_health = 100.0f;
  float head_multiplier = DEFAULT_HEAD_MULTIPLIER;
  std::vector<std::string> head_keywords{"head"};  // name fragments of a head zone
  bool show_hit_zones = false;                     // see-through boxes over the hit shapes
  std::string death_sound = "robot_death";
  std::string display_name = "Робот";
  // Анимации
  std::string idle_animation = "Idle";
  std::string death_animation = "Death";
  // Исчезновение
  float corpse_time = 0.6f;    // seconds the corpse lies after the death clip
  float fade_out_time = 0.7f;  // seconds
  float fade_in_time = 0.4f;   // seconds
  // Вспышка при попадании
  eng::Color hit_flash_color{1.0f, 0.2f, 0.12f, 0.6f};  // colour and peak opacity
  float hit_flash_time = 0.12f;                         // seconds

  // ---- run-time state (is_dead comes from HitTarget)
  float health = 100.0f;
  int spawn_point = -1;  // index of the spawn marker, set by the spawner
  // The fighter it fights, set before it enters the tree.
  eng::Weak<eng::Node3D> target;

  eng::Signal<Enemy*> died;

  explicit Enemy(std::string name = "Enemy");
  ~Enemy() override;

  // One hit; -1 (a blast) and any index outside the shapes count as BODY.
  HitReport take_hit(float damage, int shape_index, const eng::Vector3& point = {},
                     const eng::Vector3& direction = {}) override;
  Zone get_zone(int shape_index) const;
  // The stored "head_multiplier" of the scene's root, without building it; 2.0 without one.
  static float head_multiplier_in(const eng::PackedScene* scene);
  // The first animation player under the model, found when it became ready.
  eng::AnimationPlayer* get_animation_player() const { return _animation_player.get(); }
  // Not dead, not vanishing and not about to be freed.
  bool is_active() const;
  bool is_vanishing() const { return _vanishing; }
  // Freezes the enemy, fades it out over `duration` seconds (also while the game is paused)
  // and frees it; at once for 0 or less. A second call does nothing.
  void vanish(float duration);

  // ---- for tests
  float get_hit_flash() const { return _flash; }
  const std::vector<Hitbox>& get_hitboxes() const { return _hitboxes; }
  // The transparency of the first mesh (0 opaque).
  float get_fade() const;

 protected:
  // Entering: the group, health, the meshes on the enemies' render layer, the flash material,
  // the hit shapes, the idle clip, the fade-in.
  void _ready() override;
  void _physics_process(double delta) override;
  void _process(double delta) override;

  // Seconds until the corpse rests: the death clip here.
  virtual float _play_death();
  virtual void _update_hitboxes();
  virtual void _build_hitboxes();

  // Puts `material` over every mesh; null removes it.
  void _set_overlay(const eng::Ref<eng::Material>& material);
  void _die();
  // Centres the box on `box` (in the bone's or node's frame), makes its shape "Hitbox_<part>"
  // and adds it to the hit shapes.
  void _finish_hitbox(Hitbox hitbox, const eng::AABB& box, const std::string& part);
  void _add_zone_preview(const Hitbox& hitbox);
  // Whether a mesh or bone of this name is a head zone.
  bool _is_head_name(const std::string& name) const;

  eng::Weak<eng::CollisionObject3D> _body;
  eng::Weak<eng::Node3D> _model;
  std::vector<Hitbox> _hitboxes;
  float _flash = 0.0f;  // 0..1
  eng::Ref<eng::StandardMaterial3D> _flash_material;

 private:
  struct FadedMesh {
    eng::Weak<eng::GeometryInstance3D> mesh;
    eng::ShadowCasting authored = eng::ShadowCasting::On;
  };

  void _set_fade(float transparency);
  void _clear_layers();
  void _build_mesh_box(eng::Node3D& mesh);

  eng::Weak<eng::AnimationPlayer> _animation_player;
  std::vector<FadedMesh> _meshes;
  eng::Ref<eng::Tween> _fade_in;
  eng::Ref<eng::Tween> _death_fade;
  eng::Ref<eng::Tween> _vanish_fade;
  bool _vanishing = false;
  bool _set_up = false;
};
