/*
 * Answers what enemies ask of a target by trying dynamic_cast at run time: a Player gives its own
 * values, and other nodes get a fallback. The queries that take a pointer accept null, because
 * casting a null pointer gives null and so leads to the fallback. The eye and chest points take a
 * reference, so the caller must hold a live node.
 */
#include "scripts/fighter_target.h"

#include "engine/core/node3d.h"
#include "engine/physics/collision_object_3d.h"
#include "scripts/hit_report.h"
#include "scripts/player.h"

namespace {

const Player* as_player(const eng::Node* target) { return dynamic_cast<const Player*>(target); }

}  // namespace

bool FighterTarget::offers_damage(const eng::Node* target) { return as_player(target) != nullptr; }

void FighterTarget::take_damage(eng::Node* target, float amount, std::optional<eng::Vector3> from) {
  if (auto* player = dynamic_cast<Player*>(target)) player->take_damage(amount, from);
}

eng::Vector3 FighterTarget::eye_position(const eng::Node3D& target, float fallback_height) {
  if (const Player* player = as_player(&target)) return player->get_eye_position();
  return target.get_global_position() + eng::Vector3(0.0f, fallback_height, 0.0f);
}

eng::Vector3 FighterTarget::chest_position(const eng::Node3D& target, float fallback_height) {
  if (const Player* player = as_player(&target)) return player->get_chest_position();
  return target.get_global_position() + eng::Vector3(0.0f, fallback_height, 0.0f);
}

// A HitTarget that isn't a Player can still report death here, though offers_damage is false for
// it.
bool FighterTarget::is_dead(const eng::Node* target) {
  if (const Player* player = as_player(target)) return player->is_dead;
  if (const auto* hit_target = dynamic_cast<const HitTarget*>(target)) return hit_target->is_dead;
  return false;
}

eng::Vector3 FighterTarget::velocity(const eng::Node* target) {
  if (const Player* player = as_player(target)) return player->velocity;
  return eng::Vector3(0.0f);
}

eng::CollisionObject3D* FighterTarget::collision_object(eng::Node* target) {
  return dynamic_cast<eng::CollisionObject3D*>(target);
}

eng::CollisionShape3D* FighterTarget::collision_shape(const eng::Node* target) {
  if (!dynamic_cast<const eng::CollisionObject3D*>(target)) return nullptr;
  // The named child wins; without it, and for bodies other than the player, the search covers
  // direct children and goes no deeper.
  if (const Player* player = as_player(target))
    if (auto* shape = player->get_node_as<eng::CollisionShape3D>("CollisionShape")) return shape;
  return target->find_child_of_type<eng::CollisionShape3D>(/*recursive=*/false);
}
