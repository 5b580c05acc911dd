#pragma once
// CanvasBatcher: a Canvas that tessellates every command into window-pixel triangles and
// groups them into batches (one draw call each) by texture, shader and clip rectangle.
// Antialiasing is a one-pixel alpha fringe. Colours stay unclamped floats; the backend
// clamps at output, so modulate above 1 brightens.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ui/canvas.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/glyph_atlas.h"

namespace eng {

struct CanvasVertex {
  Vector2 position;  // window pixels, y down
  Vector2 uv;
  Color color;
};

struct CanvasBatch {
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  int atlas_page = 0;                  // glyph atlas page, when texture is null
  std::shared_ptr<Texture2D> texture;  // a texture of its own
  std::shared_ptr<const CanvasMaterial> material;
  bool clip = false;
  Rect2 clip_rect;  // window pixels
};

struct CanvasFrame {
  std::vector<CanvasVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<CanvasBatch> batches;
  void clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
  }
};

class CanvasBatcher final : public Canvas {
 public:
  // Starts filling a frame; screen maps canvas units to window pixels.
  void begin(CanvasFrame& frame, const Transform2D& screen = Transform2D());
  // State of the item whose drawing follows: its canvas transform, modulate, clip (window
  // pixels, or none) and shader.
  void set_item(const Transform2D& item, const Color& modulate, const Rect2* clip,
                std::shared_ptr<const CanvasMaterial> material);
  void end();

  void draw_rect(const Rect2& rect, const Color& color, bool filled = true,
                 float width = -1.0f) override;
  void draw_polyline_colors(std::span<const Vector2> points, std::span<const Color> colors,
                            float width = -1.0f, bool antialiased = false) override;
  void draw_arc(const Vector2& center, float radius, float start_angle, float end_angle,
                int point_count, const Color& color, float width = -1.0f,
                bool antialiased = false) override;
  void draw_circle(const Vector2& center, float radius, const Color& color, bool filled = true,
                   float width = -1.0f, bool antialiased = false) override;
  void draw_polygon(std::span<const Vector2> points, std::span<const Color> colors) override;
  void draw_triangles(std::span<const Vector2> points, std::span<const Color> colors) override;
  void draw_texture_rect(const std::shared_ptr<Texture2D>& texture, const Rect2& rect,
                         const Color& modulate = Color(1, 1, 1, 1)) override;
  void draw_style_box(const StyleBoxFlat& style, const Rect2& rect) override;
  using Canvas::draw_style_box;
  void draw_glyph_run(const GlyphRun& run, const Color& color, std::string_view text) override;
  using Canvas::draw_polyline;

 protected:
  void transform_changed() override { update_full(); }

 private:
  void update_full();
  void use_atlas(int page);
  void use_texture(const std::shared_ptr<Texture2D>& texture);
  void new_batch();
  uint32_t vertex(const Vector2& device, const Color& color) {
    return vertex_uv(device, white_uv_, color);
  }
  uint32_t vertex_uv(const Vector2& device, const Vector2& uv, const Color& color) {
    frame_->vertices.push_back(CanvasVertex{device, uv, color});
    return static_cast<uint32_t>(frame_->vertices.size() - 1);
  }
  void triangle(uint32_t a, uint32_t b, uint32_t c) {
    if (state_dirty_) new_batch();
    std::vector<uint32_t>& idx = frame_->indices;
    idx.push_back(a);
    idx.push_back(b);
    idx.push_back(c);
  }
  Color tint(const Color& c) const { return c * modulate_; }

  // Device-space emitters (points already transformed).
  void fill_convex(std::span<const Vector2> pts, std::span<const Color> colors, bool aa);
  void ring(std::span<const Vector2> outer, std::span<const Vector2> inner,
            std::span<const Color> outer_colors, std::span<const Color> inner_colors);
  void fringe(std::span<const Vector2> pts, std::span<const Color> colors, float width);
  void stroke(std::span<const Vector2> pts, std::span<const Color> colors, float width, bool closed,
              bool aa);

  CanvasFrame* frame_ = nullptr;
  Transform2D screen_;
  Transform2D item_;
  Transform2D full_;    // screen * item * draw transform
  float scale_ = 1.0f;  // uniform scale of full_ (sqrt |det|)
  Color modulate_{1, 1, 1, 1};
  bool clip_ = false;
  Rect2 clip_rect_;
  std::shared_ptr<const CanvasMaterial> material_;
  // Current batch state.
  int atlas_page_ = 0;
  std::shared_ptr<Texture2D> texture_;
  bool state_dirty_ = true;
  Vector2 white_uv_ = GlyphAtlas::white_uv();

  // Scratch buffers, kept between calls.
  std::vector<Vector2> pts_, pts2_, pts3_, box_outer_, box_inner_;
  std::vector<Color> tint_, cols_, cols2_, box_colors_;
  std::vector<uint32_t> idx_;
};

}  // namespace eng
