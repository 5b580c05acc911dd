#include "engine/ui/canvas_shader_loader.h"

#include <regex>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/shader_loader.h"

namespace eng {

namespace {

// What the renderer can tell only by compiling is left to it; a file that cannot be a canvas
// shader at all is refused here, where its path is known.
std::string check(const std::string& code) {
  int depth = 0;
  for (const char c : code) {
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) return "unbalanced braces";
  }
  if (depth != 0) return "unbalanced braces";
  static const std::regex fragment(R"(\bvoid\s+fragment\s*\(\s*\))");
  if (!std::regex_search(code, fragment)) return "no void fragment()";
  return {};
}

}  // namespace

CanvasShaderLoader::CanvasShaderLoader(std::string root) : root_(std::move(root)) {
  if (!root_.empty() && root_.back() != '/') root_ += '/';
}

std::shared_ptr<const CanvasShader> CanvasShaderLoader::load(std::string_view path) {
  const std::string key(path);
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  auto& entry = cache_[key];  // stays null when the file fails, so it is tried once
  std::string code;
  if (!read_shader_file(root_ + key, key, &code)) return nullptr;
  if (const std::string error = check(code); !error.empty()) {
    log_error(sprintf("ShaderLoader: шейдер «%s» не разобран: %s.", key, error));
    return nullptr;
  }
  entry = std::make_shared<const CanvasShader>(CanvasShader{key, std::move(code)});
  return entry;
}

CanvasShaderLoader& CanvasShaderLoader::global() {
  static CanvasShaderLoader loader(asset_path(""));
  return loader;
}

std::shared_ptr<const CanvasShader> load_canvas_shader(std::string_view path) {
  return CanvasShaderLoader::global().load(path);
}

}  // namespace eng
