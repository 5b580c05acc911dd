#pragma once
// Canvas shader files: the GLSL `void fragment()` code of canvas_material.h in a file of its
// own, read from the asset root once per path and shared by every material that uses it, as
// 3D shader files are (engine/scene3d/shader_loader.h).
//
//   auto vignette = std::make_shared<eng::CanvasMaterial>(
//       eng::load_canvas_shader("shaders/damage_vignette.shader"));  // null shader on failure
//
// A file that is missing, unreadable or defines no fragment() is logged once with its path
// and gives null from then on; an item whose material has no shader draws in the plain look.
// The build copies the project's shaders/ folder into the asset root. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/ui/canvas_material.h"

namespace eng {

class CanvasShaderLoader {
 public:
  // Reads files below `root` (a folder).
  explicit CanvasShaderLoader(std::string root);

  // The shader of the file at `path` under the root, read on the first call; its name is
  // the path, so a compile error in the renderer names the file.
  std::shared_ptr<const CanvasShader> load(std::string_view path);

  // The loader over the asset root (engine/core/assets.h).
  static CanvasShaderLoader& global();

 private:
  std::string root_;
  std::unordered_map<std::string, std::shared_ptr<const CanvasShader>> cache_;
};

// CanvasShaderLoader::global().load(path).
std::shared_ptr<const CanvasShader> load_canvas_shader(std::string_view path);

}  // namespace eng
