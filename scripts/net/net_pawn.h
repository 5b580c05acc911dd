#pragma once
// NetPawn: the server's collision body of one fighter place of a match: a capsule for the body
// and a sphere for the head, in the room's own world. Physics never moves it: the room puts it
// where a player's client reports its fighter, a server bot moves it along its path. Shots,
// hit-claim sight lines, spawn scoring and bot vision are cast against it.
//
//   auto* pawn = room->add_child(std::make_unique<NetPawn>("Pawn3"));
//   pawn->slot = 3;
//   pawn->set_alive(true);                  // hittable on NetPawn::LAYER from now on
//   pawn->set_global_position(feet);
//   pawn->record(room_time);                // every physics step while alive
//   if (hit->collider == pawn && pawn->is_head_shape(hit->shape)) ...
//
// Its origin is the fighter's feet without the hop; every reference point stands straight
// above it. Created with no collision layer or mask: nothing hits it until it is made alive.
// Main thread only.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/collision_object_3d.h"

namespace eng {
class CapsuleShape3D;
}

class NetPawn : public eng::StaticBody3D {
 public:
  // The collision layer of a living pawn (the world is layer 1: walls and fighters are 1 | 8).
  static constexpr std::uint32_t LAYER = 8;
  // Seconds of feet positions the history keeps (never fewer than two samples).
  static constexpr double HISTORY_TIME = 0.6;

  static constexpr float BODY_RADIUS = 0.34f;
  static constexpr float STAND_HEIGHT = 1.5f;
  static constexpr float CROUCH_HEIGHT = 1.05f;
  static constexpr float HEAD_RADIUS = 0.17f;
  // Heights above the feet, standing and crouched.
  static constexpr float HEAD_STAND = 1.66f;
  static constexpr float HEAD_CROUCH = 1.18f;
  static constexpr float EYE_STAND = 1.62f;
  static constexpr float EYE_CROUCH = 1.1f;
  static constexpr float CHEST_STAND = 1.25f;
  static constexpr float CHEST_CROUCH = 0.85f;

  explicit NetPawn(std::string name = "NetPawn");

  // The room slot that owns the pawn; -1 until the room sets it.
  int slot = -1;

  bool is_alive() const { return _alive; }
  bool is_crouched() const { return _crouched; }
  float get_hop() const { return _hop; }

  // Alive: on LAYER (hittable) with its history cleared; dead: on no layer.
  void set_alive(bool alive);
  void set_crouched(bool crouched);
  // Metres the whole fighter is lifted above its origin (a bot's hop).
  void set_hop(float hop);

  eng::Vector3 feet_position() const;
  eng::Vector3 eye_position() const;
  eng::Vector3 chest_position() const;
  eng::Vector3 head_position() const;

  // Whether the shape index a ray reports (counted over all shapes of the body) is the head.
  bool is_head_shape(int shape_index) const;

  // Appends the current feet position taken at room time `time`, then drops samples older
  // than HISTORY_TIME while more than two remain.
  void record(double time);
  // The recorded feet positions, oldest first; the current feet alone when none is recorded.
  std::vector<eng::Vector3> recent_positions() const;

 private:
  struct Sample {
    eng::Vector3 feet;
    double time = 0.0;
  };

  void _place_shapes();
  eng::Vector3 _above(float height) const;

  bool _alive = false;
  bool _crouched = false;
  float _hop = 0.0f;
  eng::CollisionShape3D* _body = nullptr;
  eng::CollisionShape3D* _head = nullptr;
  std::shared_ptr<eng::CapsuleShape3D> _capsule;
  std::deque<Sample> _history;
};
