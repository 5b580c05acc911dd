#pragma once
// LobbyView: a camera that only marks a lobby view (an arena's "Home", "Arsenal" and
// "Settings"). The lobby camera copies its pose and field of view; the weapon stand reads its
// distance. It never becomes the current camera by entering the tree.
//
//   auto* home = views->add_child(std::make_unique<LobbyView>("Home"));
//   home->fov = 55.0f;
//   home->look_at_from_position(eye, target);

#include <string>

#include "engine/scene3d/camera_3d.h"

class LobbyView : public eng::Camera3D {
 public:
  explicit LobbyView(std::string name = "LobbyView");

  // Metres in front of this view where the weapon stand stands; 0 keeps the stand's own.
  float weapon_distance = 0.0f;  // 0 to 5
};
