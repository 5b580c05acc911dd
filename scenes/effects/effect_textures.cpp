/*
 * Looks a path up in a table kept for the whole run and reads the file only when there is no
 * entry.
 */
#include "scenes/effects/effect_textures.h"

#include <string>
#include <unordered_map>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/text.h"

eng::Ref<eng::Texture2D> effect_texture(std::string_view path) {
  static std::unordered_map<std::string, eng::Ref<eng::Texture2D>> textures;
  const std::string key(path);
  if (const auto it = textures.find(key); it != textures.end()) return it->second;
  std::string error;
  eng::Ref<eng::Texture2D> texture = eng::ImageTexture::load(eng::asset_path(path), &error);
  if (!texture)
    eng::log_warning(eng::sprintf("Эффекты: текстура «%s» не прочитана: %s.", key, error));
  // A null is stored too, so a failed path is neither read nor logged again.
  textures.emplace(key, texture);
  return texture;
}
