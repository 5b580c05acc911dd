#pragma once
// Shader files in our shader language (shader_language.h), read from the asset root once per
// path and shared by every material that uses them.
//
//   Ref<Shader> skin = eng::load_shader("shaders/weapon_skin.shader");  // null on failure
//   material->shader = skin;
//
// A file that is missing, unreadable or does not parse is logged once with its path and
// gives null from then on; a shader material without a shader draws in the default look.
// The build copies the project's shaders/ folder into the asset root. Main thread only.

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/object.h"
#include "engine/scene3d/material.h"

namespace eng {

class ShaderLoader {
 public:
  // Reads files below `root` (a folder).
  explicit ShaderLoader(std::string root);

  // The shader of the file at `path` under the root, read on the first call.
  Ref<Shader> load(std::string_view path);

  // The loader over the asset root (engine/core/assets.h).
  static ShaderLoader& global();

 private:
  std::string root_;
  std::unordered_map<std::string, Ref<Shader>> cache_;  // null for a file that failed
};

// ShaderLoader::global().load(path).
Ref<Shader> load_shader(std::string_view path);

// The text of the shader file `path` (as shown in the log) at `full_path`; logs the loaders'
// error naming `path` and returns false when it cannot be read. Shared by every shader-file
// loader (the canvas shaders' too, engine/ui/canvas_shader_loader.h).
bool read_shader_file(const std::string& full_path, std::string_view path, std::string* text);

}  // namespace eng
