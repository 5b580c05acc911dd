#pragma once
// Gives its world an environment (sky, ambient light, fog, tonemap). The first one found
// in the viewport's tree wins; without any, the world's fallback applies.

#include "engine/core/node.h"
#include "engine/scene3d/environment.h"

namespace eng {

class WorldEnvironment : public Node {
 public:
  explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node(std::move(name)) {}
  Ref<Environment> environment;
};

}  // namespace eng
