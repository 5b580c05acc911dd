#pragma once
// CPU-side pixels. Kept on the CPU so headless code (map loading, material repair,
// screenshots) can read them without a GPU.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Image : public Resource {
 public:
  enum class Format { L8, LA8, RGB8, RGBA8 };
  enum class Interpolation { Nearest, Bilinear };
  enum class AlphaMode { None, Bit, Blend };  // result of detect_alpha()

  Image() = default;
  Image(int width, int height, Format format);
  /// Takes `data` as is; an empty image results when its size does not match.
  Image(int width, int height, Format format, std::vector<uint8_t> data);

  /// PNG, JPEG, TGA or BMP from a file or from memory. On failure returns null and,
  /// when `error` is given, the reader's reason.
  static Ref<Image> load_from_file(const std::string& path, std::string* error = nullptr);
  static Ref<Image> load_from_memory(const uint8_t* data, size_t size,
                                     std::string* error = nullptr);
  bool save_png(const std::string& path) const;
  std::vector<uint8_t> save_png_to_buffer() const;

  int get_width() const { return width_; }
  int get_height() const { return height_; }
  Vector2i get_size() const { return {width_, height_}; }
  Format get_format() const { return format_; }
  bool is_empty() const { return width_ == 0 || height_ == 0; }
  static int channels(Format format);
  int channels() const { return channels(format_); }

  /// Whether the format carries an alpha channel.
  bool has_alpha() const { return format_ == Format::LA8 || format_ == Format::RGBA8; }
  /// Whether any pixel is actually translucent: None, Bit (only 0 or 255) or Blend.
  AlphaMode detect_alpha() const;
  /// We only ever hold uncompressed pixels.
  bool is_compressed() const { return false; }
  void decompress() {}

  /// Stored values as 0..1 (no colour-space conversion); grey formats repeat their value.
  Color get_pixel(int x, int y) const;
  void set_pixel(int x, int y, const Color& color);
  void fill(const Color& color);

  void resize(int width, int height, Interpolation interpolation = Interpolation::Bilinear);
  void convert(Format format);
  void flip_y();
  Ref<Image> duplicate() const;

  const std::vector<uint8_t>& get_data() const { return data_; }
  std::vector<uint8_t>& data() {
    bump();
    return data_;
  }
  /// Grows on every change, so an uploaded copy knows when it is stale.
  uint64_t get_version() const { return version_; }

 private:
  void bump() { ++version_; }

  int width_ = 0;
  int height_ = 0;
  Format format_ = Format::RGBA8;
  std::vector<uint8_t> data_;
  uint64_t version_ = 1;
};

}  // namespace eng
