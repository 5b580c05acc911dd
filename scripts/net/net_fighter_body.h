#pragma once
// NetFighterBody: the visible body of a remote fighter in a network match, the "Model" child
// of every NetFighter. A soldier body (MercenaryBody: model, pose, muzzle flash, death fall,
// weapon drop) that carries all four network weapons instead of one rifle: it shows the one the
// fighter's state names, going through a short holster and draw, dresses each gun in the
// fighter's own weapon skin, and turns the grenade phase of the state into the throw state the
// pose animates.
//
//   auto body = std::make_unique<NetFighterBody>("Model");
//   body->model_scene = scenes.get("models/fighter.glb");
//   body->rifle_scene = scenes.get("models/weapons/rifle_display_plus_z.glb");
//   body->templates = {rifle, pistol, shotgun};         // the local player's weapons
//   body->skins = {{"rifle", "gold_standard"}};         // the roster entry's
//   fighter->add_child(std::move(body));                // builds its holders when ready
//   body->set_weapon(NetProtocol::WEAPON_PISTOL);       // every applied state
//   body->set_grenade_phase(GrenadeThrowState::SWING, /*long_throw=*/true);
//
// Holders are indexed by weapon code (rifle, pistol, shotgun, grenade). A gun's model comes
// from the local weapon with the same save id (its display model, built and measured once per
// run and shared by every body), else from the base's rifle model; a gun without either keeps
// an empty holder. The rifle is shown first; after death nothing is switched and a dropped
// weapon is never replaced. Main thread only.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "engine/core/variant.h"
#include "scripts/mercenary_body.h"
#include "scripts/weapon_hold.h"

class SlotWeapon;

class NetFighterBody : public MercenaryBody {
 public:
  static constexpr float HOLSTER_TIME = 0.16f;  // s: the shown weapon goes down
  static constexpr float DRAW_TIME = 0.2f;      // s: the new one comes up
  // Metres each gun is fitted to along its depth, by weapon code; others keep their length.
  static constexpr std::array<float, 3> CARRIED_LENGTHS{0.94f, 0.27f, 0.62f};
  static constexpr int WEAPON_COUNT = 4;

  // Set before the body enters the scene: the local player's weapon nodes (SlotWeapons; the
  // guns serve as model and skin templates by save id) and the weapon key → skin id map.
  std::vector<eng::Weak<eng::Node>> templates;
  eng::Dictionary skins;

  explicit NetFighterBody(std::string name = "Model");
  ~NetFighterBody() override;

  // The weapon the state names, clamped to 0..3; shown at once while nothing is shown yet.
  void set_weapon(int weapon);
  // A new phase restarts the phase clock; the long-throw flag is always taken.
  void set_grenade_phase(int phase, bool long_throw);

  int get_target_weapon() const { return _target; }
  int get_shown_weapon() const { return _shown; }  // -1 until something is shown
  float get_holster_amount() const { return _holster_amount; }
  // The holder of a weapon code ("HeldRifle", ... "HeldGrenade"), or null.
  eng::Node3D* get_weapon_holder(int code) const;
  // The fit factor of a weapon code's model (1 without one).
  float get_fit(int code) const;
  // Every holder visible (true) or only the shown one (false): the fighter shows them all
  // while its enemy base collects the meshes it fades and flashes.
  void _reveal_holders(bool every);

  // Forgets the models measured from templates (tests only).
  static void reset_for_tests();

 protected:
  void _build_rifle() override;
  void _process(double delta) override;

 private:
  struct Held {
    eng::Weak<eng::Node3D> holder;
    std::optional<HoldRecord> hip, aim;
    eng::Vector3 magazine{0.0f};
    eng::Vector3 muzzle{0.0f};
    std::string stance;
    float fit = 1.0f;
  };
  // A template's display model, measured once and shared by every body of the run.
  struct Model {
    eng::Ref<eng::PackedScene> packed;
    eng::AABB bounds;
    eng::Vector3 muzzle{0.0f};
  };

  Held _build_gun(eng::Node3D& model, int code);
  SlotWeapon* _template_for(std::string_view key) const;
  void _show(int code);

  std::vector<Held> _held;  // by weapon code
  int _target = 0;
  int _shown = -1;
  float _holster_amount = 0.0f;
  int _grenade_phase = 0;
  float _phase_time = 0.0f;
  bool _long_throw = true;

  static inline std::map<std::string, Model, std::less<>> _models;  // by weapon key
};
