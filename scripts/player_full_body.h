#pragma once
// PlayerFullBody: the player's visible full body as the player drives it. The body is a node
// of the player scene that the player holds through its `player_body` setting (optional:
// without one the player has no body, and every call below is skipped). The full body class
// implements this; the player is its only caller.
//
//   player->player_body = body;   // before the player becomes ready: it calls setup()
//   player->set_body_shown(true); // set_shown
//
// Main thread only.

#include <optional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"

class FighterOutfit;
class Player;
class WeaponSlots;

class PlayerFullBody : public eng::Node3D {
 public:
  using eng::Node3D::Node3D;

  // Once, when the player becomes ready; `slots` may be null.
  virtual void setup(Player& player, WeaponSlots* slots) = 0;
  virtual void set_shown(bool shown) = 0;
  virtual bool is_shown() const = 0;
  virtual void set_shadows_enabled(bool enabled) = 0;
  // The outfit is only stored and passed on; null is the body's own look.
  virtual void set_outfit(eng::Ref<const FighterOutfit> outfit) = 0;
  virtual void refresh_skins() = 0;
  // The player died; `from` is the origin of the last hit, when there was one.
  virtual void start_death(std::optional<eng::Vector3> from) = 0;
  // Alive and standing again (a respawn).
  virtual void reset() = 0;
  // The world point the death camera looks at while the body is shown.
  virtual eng::Vector3 get_death_focus() const = 0;
};
