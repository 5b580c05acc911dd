#pragma once
// Mercenary: the enemy that looks and fights like a soldier. An Enemy whose "Model" is a
// MercenaryBody and whose "AI" is a MercenaryAI; it keeps the base's health, hit reports,
// flash, death, fade and vanish, and changes four things: its hit boxes lie along the bones of
// the body's skeleton (BONE_BOXES) and follow the pose as it was last drawn; a hit that does not
// kill makes the body flinch and tells the AI; every accepted hit first records where it came
// from; and the death is the body's fall away from that origin. The juggernaut is a mercenary
// whose AI has `juggernaut` on and whose body is `armored`. Remote network fighters extend it.
//
//   auto merc = SceneRegistry::global().instantiate("scenes/enemies/mercenary");
//   HitReport r = static_cast<Mercenary*>(merc.get())->take_hit(35.0f, shape, point, dir);
//
// Without a skeleton in its body it falls back to the base's mesh boxes; a missing bone drops
// only its box. Main thread only.

#include <array>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "scripts/enemy.h"

class MercenaryBody;

class Mercenary : public Enemy {
 public:
  // One bone box: from `bone` toward `tip` (short Mixamo names), `width` across the body and
  // `depth` front to back in metres, reaching past the bone and past the tip by shares of the
  // bone-to-tip distance.
  struct BoneBox {
    std::string_view bone, tip;
    float width, depth, past_bone, past_tip;
    Zone zone;
  };
  static const std::array<BoneBox, 13> BONE_BOXES;

  float flinch_head = 1.3f;   // flinch strength of a head hit
  float flinch_body = 0.8f;   // of a body hit of 30 damage, scaled by damage / 30 in 0.6..1.4
  float hitbox_scale = 1.0f;  // on the width and depth of every bone box

  explicit Mercenary(std::string name = "Mercenary");
  ~Mercenary() override;

  // The child "Model" as a soldier body, or null.
  MercenaryBody* get_body() const;
  HitReport take_hit(float damage, int shape_index, const eng::Vector3& point = {},
                     const eng::Vector3& direction = {}) override;
  // Where the last accepted hit came from; not finite before the first.
  const eng::Vector3& get_last_hit_from() const { return _last_hit_from; }

 protected:
  float _play_death() override;
  void _build_hitboxes() override;
  void _update_hitboxes() override;

  eng::Vector3 _last_hit_from{std::numeric_limits<float>::infinity()};

 private:
  void _on_skeleton_updated();

  // Each bone box's bone pose in skeleton space as last drawn, parallel to _hitboxes.
  std::vector<eng::Transform3D> _bone_poses;
};
