#pragma once
// LobbyFighter: the figure in the lobby's home view: the fighter model dressed in the chosen
// outfit, holding the chosen gun with its skin, breathing, turning its head toward the lobby
// camera and lit by its own lights. The player spins it like a turntable with the mouse or a
// finger; a fling keeps it turning and slowing down, and after a while it turns back to its
// resting angle. It fades in and out with the lobby.
//
//   fighter->setup(weapons);                          // one holder per weapon, slot order
//   fighter->show_loadout(slot, WeaponSkins::current(&profile, id));
//   fighter->set_outfit(FighterOutfits::current(&profile));
//   fighter->place_at(arena->get_fighter_spot(), arena->get_lobby_view("home"));
//   fighter->set_shown(true);
//   if (fighter->handle_input(event)) ...             // the home backdrop's pointer events
//
// Children it expects: "Turntable" (the turn rotates it; the model hangs below it), optionally
// a geometry "Glow" (fades with the figure) and any number of lights. Its class-level part is
// the one table of weapon holds that every humanoid body uses, and the builder that turns a
// grip specification into a hold record for a body's fit factor:
//
//   const GripSpec& spec = LobbyFighter::hold_spec(weapon_id);   // "rifle" for other guns
//   GripSpec mine = spec;                       // a body lays its stance over a copy
//   mine.grip_pos = stance.grip_pos;
//   HoldRecord hold = LobbyFighter::make_hold(mine, fit);
//
// HOLDS never changes: a caller that wants other values changes its own copy. The weapons
// are the player's; the fighter keeps only weak handles to them and meshes-only copies of
// their display models. Hidden, it does no per-frame work and its model's clip and pose stand
// still. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "engine/core/tween.h"
#include "scripts/weapon_hold.h"

namespace eng {
class AnimationPlayer;
class GeometryInstance3D;
class InputEvent;
class Light3D;
class MeshInstance3D;
}  // namespace eng

class FighterOutfit;
class FighterPose;
class SlotWeapon;
class WeaponSkin;

class LobbyFighter : public eng::Node3D {
 public:
  struct Hold {
    std::string_view weapon;  // the weapon's save id
    GripSpec spec;
  };
  // "rifle", "shotgun", "pistol", in that order.
  static const std::array<Hold, 3> HOLDS;

  // The specification for a weapon's save id; the rifle's for any other gun.
  static const GripSpec& hold_spec(std::string_view weapon_id);

  // The hold of `spec` for a display model shown at scale k: the grip points scaled by k and
  // the holder placed so that -z points along the aim, +y is the model's up made
  // perpendicular to it (+z when aiming straight up or down), turned by the roll about the
  // aim, with the scaled right grip point exactly on grip_pos.
  static HoldRecord make_hold(const GripSpec& spec, float k);

  static constexpr float FLING_LIMIT = 12.0f;        // rad/s
  static constexpr float RETURN_SPIN_LIMIT = 0.05f;  // rad/s: the turn back waits for less
  static constexpr float SNAP_ABOVE = 1.5f;          // metres of the ground ray above the spot
  static constexpr float SNAP_BELOW = 3.0f;          // and below it

  // The fighter model: a humanoid whose skeleton bones follow the Mixamo names.
  eng::Ref<eng::PackedScene> model_scene;
  // Место
  float default_yaw = 0.45f;  // rad, resting turn away from facing the home view
  bool snap_to_ground = true;
  // Вращение
  float drag_sensitivity = 0.0105f;        // rad per pixel
  float touch_drag_sensitivity = 0.0105f;  // rad per pixel
  float follow_sharpness = 12.0f;          // per second
  float spin_damping = 2.2f;               // per second
  float return_delay = 6.0f;               // seconds idle before turning back; 0: never
  float return_time = 1.4f;                // seconds, pace of the turn back
  // Оружие: display length in metres by save id
  std::map<std::string, float, std::less<>> weapon_lengths{
      {"rifle", 0.94f}, {"pistol", 0.27f}, {"shotgun", 0.62f}};
  // Свет
  int display_layer = 5;  // 1 to 20: the render layer of the figure and its weapons
  std::vector<eng::Weak<eng::Light3D>> rim_lights;  // light only the display layer
  // Появление
  float show_time = 0.45f;  // seconds
  float hide_time = 0.3f;   // seconds

  explicit LobbyFighter(std::string name = "LobbyFighter");
  ~LobbyFighter() override;

  // One holder per weapon, in the list's order (a null entry gets an empty holder); a
  // loadout shown before is shown again.
  void setup(const std::vector<SlotWeapon*>& weapons);
  // Holds the weapon of that slot with that skin; an index outside the list is ignored. A
  // weapon that is not a gun leaves the hands empty.
  void show_loadout(int index, eng::Ref<const WeaponSkin> skin);
  void set_outfit(eng::Ref<const FighterOutfit> outfit);
  const eng::Ref<const FighterOutfit>& get_outfit() const { return _outfit; }
  // The head follows the target (the lobby camera).
  void set_look_target(eng::Node3D* target);
  // Stands on the spot facing the view and resets the turn; snaps to the ground at the next
  // physics tick when snap_to_ground is on.
  void place_at(const eng::Node3D* spot, const eng::Node3D* view);
  void set_shown(bool shown);
  bool is_shown() const { return _shown; }
  // The home backdrop's events; true when used.
  bool handle_input(const eng::InputEvent& event);
  bool is_dragging() const { return _dragging; }
  void cancel_drag();
  void set_shadows_enabled(bool enabled);

  // ---- read by tests
  eng::Node3D* get_model() const { return _model.get(); }
  FighterPose* get_pose() const { return _pose.get(); }
  eng::Node3D* get_holder(int index) const;
  const std::optional<HoldRecord>& get_hold(int index) const;
  int get_shown_index() const { return _shown_index; }
  float get_yaw() const { return _yaw; }
  float get_yaw_target() const { return _yaw_target; }
  float get_spin() const { return _spin; }
  float get_presence() const { return _presence; }
  const std::vector<eng::Weak<eng::MeshInstance3D>>& get_body_meshes() const {
    return _body_meshes;
  }
  // The render-layer bits of every geometry of the figure and its weapons.
  std::uint32_t get_layer_mask() const;

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _physics_process(double delta) override;

 private:
  struct Entry {
    SlotWeapon* weapon = nullptr;  // valid while `node` is
    eng::Weak<eng::Node> node;
    eng::Weak<eng::Node3D> holder;
    std::optional<HoldRecord> hold;  // none: not held in the hands
    SlotWeapon* get() const { return node ? weapon : nullptr; }
  };
  struct RememberedLight {
    eng::Weak<eng::Light3D> light;
    float energy = 1.0f;
    bool shadow = false;
  };

  void _build_model();
  void _free_holders();
  void _set_layers(eng::Node& root) const;
  void _set_presence(float v);
  void _begin_drag();
  void _end_drag(bool cancelled);
  void _turn(float amount);
  void _snap_to_ground();

  eng::Weak<eng::Node3D> _turntable;
  eng::Weak<eng::GeometryInstance3D> _glow;
  std::vector<RememberedLight> _lights;
  eng::Weak<eng::Node3D> _model;
  std::vector<eng::Weak<eng::MeshInstance3D>> _body_meshes;
  eng::Weak<FighterPose> _pose;
  eng::Weak<eng::AnimationPlayer> _animation;
  eng::Ref<const FighterOutfit> _outfit;

  std::vector<Entry> _entries;
  int _shown_index = -1;
  eng::Ref<const WeaponSkin> _skin;

  bool _shown = false;
  float _presence = 1.0f;
  eng::Ref<eng::Tween> _presence_tween;

  bool _dragging = false;
  float _yaw = 0.0f;
  float _yaw_target = 0.0f;
  float _spin = 0.0f;
  float _drag_speed = 0.0f;
  float _drag_accumulator = 0.0f;
  double _idle_time = 0.0;
  int _touch_index = -1;
  bool _snap_pending = false;
};
