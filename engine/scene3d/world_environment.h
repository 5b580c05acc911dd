#pragma once
// Gives its world an environment (sky, ambient light, fog, tonemap). The first one found
// in the viewport's tree wins; without any, the world's fallback applies.

#include "engine/core/node.h"
#include "engine/scene3d/environment.h"

namespace eng {

class Viewport;

class WorldEnvironment : public Node {
 public:
  explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node(std::move(name)) {}
  Ref<Environment> environment;

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  friend class Viewport;
  Viewport* viewport_ = nullptr;
};

}  // namespace eng
