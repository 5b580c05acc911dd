/*
 * Reads a texture's size from whatever image it holds at that moment, with 0 for none, and builds
 * image textures from memory or from a file.
 */
#include "engine/scene3d/texture.h"

namespace eng {

int Texture2D::get_width() const {
  const Ref<Image> image = get_image();
  return image ? image->get_width() : 0;
}

int Texture2D::get_height() const {
  const Ref<Image> image = get_image();
  return image ? image->get_height() : 0;
}

Ref<ImageTexture> ImageTexture::create_from_image(Ref<Image> image) {
  auto texture = std::make_shared<ImageTexture>();
  // Has to precede the move below, which leaves `image` null.
  if (image) texture->resource_name = image->resource_name;
  texture->set_image(std::move(image));
  return texture;
}

Ref<ImageTexture> ImageTexture::load(const std::string& path, std::string* error) {
  Ref<Image> image = Image::load_from_file(path, error);
  if (!image) return nullptr;
  return create_from_image(std::move(image));
}

}  // namespace eng
