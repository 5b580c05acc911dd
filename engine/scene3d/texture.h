#pragma once
// Textures keep their image on the CPU; a backend uploads them when first drawn and
// again whenever the image's version changes.

#include "engine/core/object.h"
#include "engine/scene3d/image.h"

namespace eng {

class Texture2D : public Resource {
 public:
  enum class Filter { Nearest, Linear, LinearMipmap };

  virtual ~Texture2D() = default;
  virtual Ref<Image> get_image() const = 0;
  int get_width() const;
  int get_height() const;
  Vector2i get_size() const { return {get_width(), get_height()}; }

  Filter filter = Filter::LinearMipmap;
  bool repeat = true;
};

class ImageTexture : public Texture2D {
 public:
  static Ref<ImageTexture> create_from_image(Ref<Image> image);
  /// Loads a PNG (or JPEG) from a file; null when it cannot be read.
  static Ref<ImageTexture> load(const std::string& path, std::string* error = nullptr);

  Ref<Image> get_image() const override { return image_; }
  void set_image(Ref<Image> image) { image_ = std::move(image); }

 private:
  Ref<Image> image_;
};

}  // namespace eng
