/*
 * Stores 8-bit pixels in one packed buffer, row after row without padding, and loads, edits,
 * resizes and saves them. Loading goes through stb and from_stb(), which copies the decoded bytes
 * into an Image. Pixel (x, y) starts at byte (y * width + x) * channels, an addressing rule that
 * the editing methods share. Methods that change the pixels also call bump(), in fill() by way of
 * set_pixel(); new editing code has to do the same.
 */
#include "engine/scene3d/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

namespace {

// Values outside 0..1 are clamped, so HDR colours lose their excess: 1.7 becomes 255. Rounding is
// to the nearest, so 0.5 becomes 128.
uint8_t to_byte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

int Image::channels(Format format) {
  switch (format) {
    case Format::L8:
      return 1;
    case Format::LA8:
      return 2;
    case Format::RGB8:
      return 3;
    case Format::RGBA8:
      return 4;
  }
  return 4;
}

// Negative sizes count as 0, and pixels start as zero bytes: black, and transparent where the
// format has alpha. The buffer is sized from the clamped members, so the class must declare those
// before data_.
Image::Image(int width, int height, Format format)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      format_(format),
      data_(static_cast<size_t>(width_) * height_ * channels(format), 0) {}

// Takes the data only if its size fits exactly, such as 24 bytes for 4 by 2 in RGB8. Otherwise the
// data is dropped and the size members keep their defaults.
Image::Image(int width, int height, Format format, std::vector<uint8_t> data) : format_(format) {
  if (width > 0 && height > 0 &&
      data.size() == static_cast<size_t>(width) * height * channels(format)) {
    width_ = width;
    height_ = height;
    data_ = std::move(data);
  }
}

// Takes over stb's buffer: the pixels are copied and the original freed here, so callers must not
// touch it afterwards. A null buffer means decoding failed, and the reason goes to error if given.
static Ref<Image> from_stb(uint8_t* pixels, int w, int h, int n, std::string* error) {
  if (!pixels) {
    if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "unknown image error";
    return nullptr;
  }
  static constexpr Image::Format formats[] = {Image::Format::L8, Image::Format::LA8,
                                              Image::Format::RGB8, Image::Format::RGBA8};
  std::vector<uint8_t> data(pixels, pixels + static_cast<size_t>(w) * h * n);
  stbi_image_free(pixels);
  // The channel count n, from 1 to 4, picks the format: 3 selects entry 2, RGB8.
  return std::make_shared<Image>(w, h, formats[n - 1], std::move(data));
}

Ref<Image> Image::load_from_file(const std::string& path, std::string* error) {
  int w = 0, h = 0, n = 0;
  // The final 0 asks stb to keep the file's own channel count instead of converting.
  uint8_t* pixels = stbi_load(path.c_str(), &w, &h, &n, 0);
  Ref<Image> image = from_stb(pixels, w, h, n, error);
  if (image) image->resource_path = path;
  return image;
}

Ref<Image> Image::load_from_memory(const uint8_t* data, size_t size, std::string* error) {
  // stb takes the length as an int, so a larger size would not survive the cast below.
  if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
    if (error) *error = "empty or oversized image data";
    return nullptr;
  }
  int w = 0, h = 0, n = 0;
  uint8_t* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 0);
  return from_stb(pixels, w, h, n, error);
}

bool Image::save_png(const std::string& path) const {
  if (is_empty()) return false;
  // The last argument is the row stride in bytes: 300 for an RGB8 image 100 pixels wide.
  return stbi_write_png(path.c_str(), width_, height_, channels(), data_.data(),
                        width_ * channels()) != 0;
}

std::vector<uint8_t> Image::save_png_to_buffer() const {
  std::vector<uint8_t> out;
  if (is_empty()) return out;
  stbi_write_png_to_func(
      [](void* context, void* bytes, int size) {
        auto* buffer = static_cast<std::vector<uint8_t>*>(context);
        auto* begin = static_cast<uint8_t*>(bytes);
        buffer->insert(buffer->end(), begin, begin + size);
      },
      &out, width_, height_, channels(), data_.data(), width_ * channels());
  return out;
}

// Any alpha strictly between 0 and 255 means Blend and ends the scan. Only 0 and 255 mean Bit, and
// a fully opaque image reports None even if its format has alpha.
Image::AlphaMode Image::detect_alpha() const {
  if (!has_alpha()) return AlphaMode::None;
  const int n = channels();
  bool bit = false;
  // Alpha is the last channel of a pixel, so RGBA8 reads bytes 3, 7, 11 and so on.
  for (size_t i = n - 1; i < data_.size(); i += n) {
    const uint8_t a = data_[i];
    if (a == 255) continue;
    if (a != 0) return AlphaMode::Blend;
    bit = true;
  }
  return bit ? AlphaMode::Bit : AlphaMode::None;
}

Color Image::get_pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint8_t* p = &data_[(static_cast<size_t>(y) * width_ + x) * channels()];
  constexpr float k = 1.0f / 255.0f;
  switch (format_) {
    case Format::L8:
      return {p[0] * k, p[0] * k, p[0] * k, 1.0f};
    case Format::LA8:
      return {p[0] * k, p[0] * k, p[0] * k, p[1] * k};
    case Format::RGB8:
      return {p[0] * k, p[1] * k, p[2] * k, 1.0f};
    case Format::RGBA8:
      return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
  }
  return {};
}

void Image::set_pixel(int x, int y, const Color& c) {
  // Writes outside the image are ignored and don't call bump().
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &data_[(static_cast<size_t>(y) * width_ + x) * channels()];
  switch (format_) {
    case Format::L8:
      // Grey formats store red alone; convert() therefore puts the average there first.
      p[0] = to_byte(c.r);
      break;
    case Format::LA8:
      p[0] = to_byte(c.r);
      p[1] = to_byte(c.a);
      break;
    case Format::RGB8:
      p[0] = to_byte(c.r);
      p[1] = to_byte(c.g);
      p[2] = to_byte(c.b);
      break;
    case Format::RGBA8:
      p[0] = to_byte(c.r);
      p[1] = to_byte(c.g);
      p[2] = to_byte(c.b);
      p[3] = to_byte(c.a);
      break;
  }
  bump();
}

// set_pixel() encodes the colour once for the current format, then its bytes are copied over the
// other pixels.
void Image::fill(const Color& c) {
  if (is_empty()) return;
  set_pixel(0, 0, c);
  const int n = channels();
  for (size_t i = n; i < data_.size(); i += n) std::memcpy(&data_[i], &data_[0], n);
}

void Image::resize(int width, int height, Interpolation interpolation) {
  if (width <= 0 || height <= 0) {
    width_ = height_ = 0;
    data_.clear();
    bump();
    return;
  }
  // An empty image has nothing to sample and stays empty, whatever size is asked for.
  if (is_empty() || (width == width_ && height == height_)) return;
  const int n = channels();
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * n);
  const float sx = static_cast<float>(width_) / width, sy = static_cast<float>(height_) / height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* dst = &out[(static_cast<size_t>(y) * width + x) * n];
      if (interpolation == Interpolation::Nearest) {
        // Samples at pixel centres: shrinking width 4 to 2 reads columns 1 and 3. The min() guards
        // the last column against rounding.
        const int ix = std::min(static_cast<int>((x + 0.5f) * sx), width_ - 1);
        const int iy = std::min(static_cast<int>((y + 0.5f) * sy), height_ - 1);
        std::memcpy(dst, &data_[(static_cast<size_t>(iy) * width_ + ix) * n], n);
        continue;
      }
      // Box filter over the source footprint when shrinking, bilinear when growing.
      const float fx0 = x * sx, fx1 = (x + 1) * sx, fy0 = y * sy, fy1 = (y + 1) * sy;
      // One shrinking axis is enough to choose the box filter. Source pixels partly covered count
      // in full: from width 5 to 2 the spans are columns 0 to 2 and 2 to 4, sharing column 2. On
      // an axis that grows, the x0 + 1 or y0 + 1 bound keeps at least one pixel, so count is never
      // 0.
      if (sx > 1.0f || sy > 1.0f) {
        const int x0 = static_cast<int>(fx0),
                  x1 = std::min(std::max(static_cast<int>(std::ceil(fx1)), x0 + 1), width_);
        const int y0 = static_cast<int>(fy0),
                  y1 = std::min(std::max(static_cast<int>(std::ceil(fy1)), y0 + 1), height_);
        for (int c = 0; c < n; ++c) {
          uint32_t sum = 0;
          for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx)
              sum += data_[(static_cast<size_t>(yy) * width_ + xx) * n + c];
          const uint32_t count = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
          // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
          dst[c] = static_cast<uint8_t>((sum + count / 2) / count);
        }
        continue;
      }
      // Aligns pixel centres and clamps at the borders: growing width 2 to 4 samples at 0, 0.25,
      // 0.75 and 1.
      const float u = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, width_ - 1.0f);
      const float v = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, height_ - 1.0f);
      const int ix = static_cast<int>(u), iy = static_cast<int>(v);
      // At the right and bottom edges the neighbour is the pixel itself, so nothing past the
      // buffer is read.
      const int jx = std::min(ix + 1, width_ - 1), jy = std::min(iy + 1, height_ - 1);
      const float tx = u - ix, ty = v - iy;
      for (int c = 0; c < n; ++c) {
        auto at = [&](int px, int py) {
          return static_cast<float>(data_[(static_cast<size_t>(py) * width_ + px) * n + c]);
        };
        const float top = at(ix, iy) + (at(jx, iy) - at(ix, iy)) * tx;
        const float bottom = at(ix, jy) + (at(jx, jy) - at(ix, jy)) * tx;
        dst[c] = static_cast<uint8_t>(std::lround(top + (bottom - top) * ty));
      }
    }
  }
  // The size and buffer change only now, because the loops above still read the old ones.
  width_ = width;
  height_ = height;
  data_ = std::move(out);
  bump();
}

void Image::convert(Format format) {
  if (format == format_) return;
  Image out(width_, height_, format);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      Color c = get_pixel(x, y);
      // A plain mean of the channels, so (1, 0.5, 0) becomes grey 0.5. A source without alpha
      // reads as opaque, and a target without it drops the alpha.
      if (format == Format::L8 || format == Format::LA8) c.r = (c.r + c.g + c.b) / 3.0f;
      out.set_pixel(x, y, c);
    }
  width_ = out.width_;
  height_ = out.height_;
  format_ = format;
  data_ = std::move(out.data_);
  bump();
}

void Image::flip_y() {
  const size_t row = static_cast<size_t>(width_) * channels();
  std::vector<uint8_t> tmp(row);
  // Swaps rows from both ends toward the middle; with 5 rows, 0 trades with 4 and 1 with 3, while
  // row 2 stays.
  for (int y = 0; y < height_ / 2; ++y) {
    uint8_t* a = &data_[y * row];
    uint8_t* b = &data_[(height_ - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  bump();
}

// The copy has its own pixels and keeps the name, but resource_path isn't carried over.
Ref<Image> Image::duplicate() const {
  auto copy = std::make_shared<Image>(width_, height_, format_, data_);
  copy->resource_name = resource_name;
  return copy;
}

}  // namespace eng
