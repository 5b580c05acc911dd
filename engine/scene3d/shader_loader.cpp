/*
 * Reads shader files below a root folder, checks that they parse and caches the result by path. A
 * load first consults the cache, then reserves its entry, reads, parses and fills the entry; a
 * failure on the way leaves it null. The file reader stands apart from the class so that other
 * loaders can share it.
 */
#include "engine/scene3d/shader_loader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/shader_language.h"

namespace eng {

ShaderLoader::ShaderLoader(std::string root) : root_(std::move(root)) {
  // Paths are appended directly to the root, so it has to end in a slash.
  if (!root_.empty() && root_.back() != '/') root_ += '/';
}

Ref<Shader> ShaderLoader::load(std::string_view path) {
  const std::string key(path);
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  Ref<Shader>& entry = cache_[key];  // stays null when the file fails, so it is tried once

  std::string code;
  if (!read_shader_file(root_ + key, key, &code)) return nullptr;
  std::string error;
  // The parsed parts are dropped, since only the error matters here; the Shader below receives the
  // unsplit source.
  parse_user_shader(code, &error);
  if (!error.empty()) {
    log_error(sprintf("ShaderLoader: шейдер «%s» не разобран: %s.", key, error));
    return nullptr;
  }
  entry = make_ref<Shader>(std::move(code));
  entry->resource_name = key;
  entry->resource_path = key;
  return entry;
}

ShaderLoader& ShaderLoader::global() {
  // Built on the first call, so the asset root is looked up then and not during static
  // initialization.
  static ShaderLoader loader(asset_path(""));
  return loader;
}

Ref<Shader> load_shader(std::string_view path) { return ShaderLoader::global().load(path); }

bool read_shader_file(const std::string& full_path, std::string_view path, std::string* text) {
  std::ifstream in(full_path, std::ios::binary);
  if (!in) {
    log_error(
        sprintf("ShaderLoader: файл шейдера «%s» не открыт: %s.", path, std::strerror(errno)));
    return false;
  }
  std::ostringstream out;
  out << in.rdbuf();
  // An empty file sets a failure flag on `out`, not on `in`, so it counts as read and gives empty
  // text.
  if (in.bad()) {
    log_error(
        sprintf("ShaderLoader: файл шейдера «%s» не прочитан: %s.", path, std::strerror(errno)));
    return false;
  }
  *text = std::move(out).str();
  return true;
}

}  // namespace eng
