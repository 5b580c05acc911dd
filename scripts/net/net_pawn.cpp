/*
 * Builds a hittable body from a capsule and a head sphere, and keeps both in step with the
 * reference points that other code asks for. Crouch and hop are the shared state: their setters
 * move the shapes through _place_shapes(), while the point getters read the same two fields
 * through _above(). record() stores feet positions for recent_positions(), and set_alive(true)
 * empties them.
 */
#include "scripts/net/net_pawn.h"

#include "engine/physics/shape_3d.h"

namespace {

constexpr std::string_view HEAD_META = "head";

}  // namespace

NetPawn::NetPawn(std::string name) : eng::StaticBody3D(std::move(name)) {
  set_collision_layer(0);
  set_collision_mask(0);
  // Kept as a member because _place_shapes() changes this capsule's height with the stance.
  _capsule = eng::make_ref<eng::CapsuleShape3D>(BODY_RADIUS, STAND_HEIGHT);
  _body = add_child(std::make_unique<eng::CollisionShape3D>("Body"));
  _body->set_shape(_capsule);
  _body->set_meta(HEAD_META, false);
  _head = add_child(std::make_unique<eng::CollisionShape3D>("Head"));
  _head->set_shape(eng::make_ref<eng::SphereShape3D>(HEAD_RADIUS));
  _head->set_meta(HEAD_META, true);
  _place_shapes();
}

void NetPawn::set_alive(bool alive) {
  _alive = alive;
  set_collision_layer(alive ? LAYER : 0);
  if (alive) _history.clear();
}

void NetPawn::set_crouched(bool crouched) {
  if (crouched == _crouched) return;
  _crouched = crouched;
  _place_shapes();
}

void NetPawn::set_hop(float hop) {
  if (eng::is_equal_approx(hop, _hop)) return;
  _hop = hop;
  _place_shapes();
}

void NetPawn::_place_shapes() {
  const float height = _crouched ? CROUCH_HEIGHT : STAND_HEIGHT;
  _capsule->set_height(height);
  // The shape is placed by its centre, so half the height brings its lower end to the feet:
  // crouched with a hop of 0.2, the centre sits at 0.2 + 0.525 = 0.725.
  _body->set_position({0.0f, _hop + height * 0.5f, 0.0f});
  _head->set_position({0.0f, _hop + (_crouched ? HEAD_CROUCH : HEAD_STAND), 0.0f});
}

eng::Vector3 NetPawn::_above(float height) const {
  return get_global_position() + eng::Vector3(0.0f, _hop + height, 0.0f);
}

eng::Vector3 NetPawn::feet_position() const { return _above(0.0f); }
eng::Vector3 NetPawn::eye_position() const { return _above(_crouched ? EYE_CROUCH : EYE_STAND); }
eng::Vector3 NetPawn::chest_position() const {
  return _above(_crouched ? CHEST_CROUCH : CHEST_STAND);
}
eng::Vector3 NetPawn::head_position() const { return _above(_crouched ? HEAD_CROUCH : HEAD_STAND); }

bool NetPawn::is_head_shape(int shape_index) const {
  if (shape_index < 0 || shape_index >= get_shape_count_total()) return false;
  const eng::CollisionShape3D* owner = get_shape_owner(shape_index);
  return owner && owner->get_meta(HEAD_META).get_bool();
}

void NetPawn::record(double time) {
  // Times must not go backwards, since trimming looks only at the front sample: at 2.0 it drops
  // those from before 1.4.
  _history.push_back({feet_position(), time});
  while (_history.size() > 2 && _history.front().time < time - HISTORY_TIME) _history.pop_front();
}

std::vector<eng::Vector3> NetPawn::recent_positions() const {
  if (_history.empty()) return {feet_position()};
  std::vector<eng::Vector3> out;
  out.reserve(_history.size());
  for (const Sample& s : _history) out.push_back(s.feet);
  return out;
}
