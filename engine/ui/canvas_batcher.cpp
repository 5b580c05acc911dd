/*
 * Tessellates canvas commands into one vertex and index list, cut into batches where the texture,
 * atlas page, material or clip changes. A frame runs from begin through set_item and the drawing
 * commands of each item to end; frame_ is null after end, so nothing may be drawn then. Commands
 * map their points to device pixels with full_ and pass them to fill_convex, ring, fringe and
 * stroke, which therefore take widths in pixels. Setters only mark the state dirty, and new_batch
 * decides whether a new batch is needed.
 */
#include "engine/ui/canvas_batcher.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/canvas_geometry.h"
#include "engine/ui/font_face.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/style_box.h"

namespace eng {

namespace {

constexpr float kTau = static_cast<float>(TAU);

// Turns a vector by a quarter: (1, 0) becomes (0, 1), which points down on a screen with y down.
Vector2 perp(const Vector2& v) { return Vector2(-v.y, v.x); }

// A vector of almost no length gives zero instead of a division by zero; stroke tests for that
// result.
Vector2 normalized(const Vector2& v) {
  const float l = glm::length(v);
  return l > 1e-12f ? v / l : Vector2(0.0f);
}

// Twice the enclosed area, with the winding as its sign. The unit square (0,0), (1,0), (1,1),
// (0,1), clockwise on screen, gives +2.
float signed_area2(std::span<const Vector2> p) {
  float a = 0.0f;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    a += p[j].x * p[i].y - p[i].x * p[j].y;
  return a;
}

// A single colour serves every index; otherwise the span has to reach index i.
const Color& pick(std::span<const Color> colors, size_t i) {
  return colors.size() == 1 ? colors[0] : colors[i];
}

// Enough sides that no side strays more than a quarter of a pixel inside the true circle (the
// feathered edge is a pixel wide, so the facets never show), 12 at least and 128 at most.
int circle_segments(float radius_pixels) {
  constexpr float kMaxDeviation = 0.25f;
  // Written as a negation so that NaN also ends here. Below an eighth of a pixel the argument of
  // acos would leave its range.
  if (!(radius_pixels > 2.0f * kMaxDeviation)) return 12;
  // The angle whose chord dips by the allowed deviation. A radius of 100 gives about 0.1415
  // radians, so 45 sides; a radius of 1 would need 5 and is raised to 12.
  const float side = 2.0f * std::acos(1.0f - kMaxDeviation / radius_pixels);
  return std::clamp(static_cast<int>(std::ceil(kTau / side)), 12, 128);
}

}  // namespace

// --- state -------------------------------------------------------------------------------

void CanvasBatcher::begin(CanvasFrame& frame, const Transform2D& screen) {
  frame_ = &frame;
  screen_ = screen;
  item_ = Transform2D();
  modulate_ = Color(1, 1, 1, 1);
  clip_ = false;
  material_.reset();
  // No texture means that the atlas page is the one in use.
  texture_.reset();
  atlas_page_ = 0;
  // Makes the new frame open a batch of its own even if the state equals that of the last frame.
  state_dirty_ = true;
  clear_transforms();
}

// Starts an item; a null clip means no clipping. Only real differences mark the state dirty, so
// items in a row with equal state can share a batch. The old clip rectangle is compared only while
// clipping stays on.
void CanvasBatcher::set_item(const Transform2D& item, const Color& modulate, const Rect2* clip,
                             std::shared_ptr<const CanvasMaterial> material) {
  item_ = item;
  modulate_ = modulate;
  const bool clip_on = clip != nullptr;
  if (clip_on != clip_ || (clip_on && !(*clip == clip_rect_))) state_dirty_ = true;
  clip_ = clip_on;
  if (clip_on) clip_rect_ = *clip;
  if (material != material_) state_dirty_ = true;
  material_ = std::move(material);
  // Comes after item_ is set, because it ends in transform_changed and full_ is built from item_.
  clear_transforms();
}

// A batch gets its final index count when the next one starts, so the last one is closed here.
void CanvasBatcher::end() {
  auto& b = frame_->batches;
  if (!b.empty())
    b.back().index_count = static_cast<uint32_t>(frame_->indices.size()) - b.back().first_index;
  // Drop batches that received nothing.
  b.erase(
      std::remove_if(b.begin(), b.end(), [](const CanvasBatch& x) { return x.index_count == 0; }),
      b.end());
  frame_ = nullptr;
  material_.reset();
  texture_.reset();
}

// Points go through the local transform, then the item's, then the screen's. The scale is the root
// of the area factor, used to turn widths into pixels: scaling by 4 and 1 gives 2. The absolute
// value covers mirrored items.
void CanvasBatcher::update_full() {
  full_ = screen_ * item_ * get_transform();
  const float det = full_.x.x * full_.y.y - full_.x.y * full_.y.x;
  scale_ = std::sqrt(std::abs(det));
}

// Plain shapes call this only while a texture is bound, so after text they stay on the page the
// glyphs used and do not cut the batch.
void CanvasBatcher::use_atlas(int page) {
  if (texture_ || atlas_page_ != page) {
    texture_.reset();
    atlas_page_ = page;
    state_dirty_ = true;
  }
}

void CanvasBatcher::use_texture(const std::shared_ptr<Texture2D>& texture) {
  if (texture_ != texture) {
    texture_ = texture;
    state_dirty_ = true;
  }
}

// Compares the wanted state with the last batch, since a dirty flag may come from a change that
// was undone: clipping switched on and off again with nothing drawn carries on in the same batch.
void CanvasBatcher::new_batch() {
  state_dirty_ = false;
  auto& batches = frame_->batches;
  const auto indices = static_cast<uint32_t>(frame_->indices.size());
  if (!batches.empty()) {
    CanvasBatch& last = batches.back();
    last.index_count = indices - last.first_index;
    // The page matters only without a texture, and the rectangle only with clipping on, so stale
    // values of either do not split a batch.
    const bool same = last.texture == texture_ && (texture_ || last.atlas_page == atlas_page_) &&
                      last.material == material_ && last.clip == clip_ &&
                      (!clip_ || last.clip_rect == clip_rect_);
    if (same) return;
    if (last.index_count == 0) batches.pop_back();  // nothing was drawn with that state
  }
  // Batches share the index list, and each covers a run of it from first_index.
  CanvasBatch& b = batches.emplace_back();
  b.first_index = indices;
  b.atlas_page = atlas_page_;
  b.texture = texture_;
  b.material = material_;
  b.clip = clip_;
  b.clip_rect = clip_rect_;
}

// --- device-space emitters -----------------------------------------------------------------

void CanvasBatcher::fill_convex(std::span<const Vector2> pts, std::span<const Color> colors,
                                bool aa) {
  if (pts.size() < 3) return;
  const uint32_t base = static_cast<uint32_t>(frame_->vertices.size());
  for (size_t i = 0; i < pts.size(); ++i) vertex(pts[i], pick(colors, i));
  // A fan from the first point, n - 2 triangles for n points, which covers the shape properly only
  // when it is convex.
  for (uint32_t i = 1; i + 1 < pts.size(); ++i) triangle(base, base + i, base + i + 1);
  if (aa) fringe(pts, colors, 1.0f);
}

// Joins point i of one outline to point i of the other, so both must list their points in the same
// order and number. The modulo closes the loop: 4 points give 8 vertices and 8 triangles.
void CanvasBatcher::ring(std::span<const Vector2> outer, std::span<const Vector2> inner,
                         std::span<const Color> outer_colors, std::span<const Color> inner_colors) {
  const size_t n = std::min(outer.size(), inner.size());
  if (n < 2) return;
  const uint32_t base = static_cast<uint32_t>(frame_->vertices.size());
  for (size_t i = 0; i < n; ++i) {
    vertex(outer[i], pick(outer_colors, i));
    vertex(inner[i], pick(inner_colors, i));
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = (i + 1) % static_cast<uint32_t>(n);
    const uint32_t o0 = base + 2 * i, i0 = o0 + 1, o1 = base + 2 * j, i1 = o1 + 1;
    triangle(o0, o1, i1);
    triangle(o0, i1, i0);
  }
}

// A ramp to transparent along a closed outline, `width` pixels wide: outward when positive,
// inward when negative.
void CanvasBatcher::fringe(std::span<const Vector2> pts, std::span<const Color> colors,
                           float width) {
  const size_t n = pts.size();
  if (n < 2) return;
  // With a positive area perp points into the shape, so the sign is turned to make the normals
  // point outward.
  const float orient = signed_area2(pts) > 0.0f ? -1.0f : 1.0f;
  // These buffers are separate from the ones the callers pass in as pts and colors, which are
  // still read below.
  pts3_.clear();
  cols2_.clear();
  for (size_t i = 0; i < n; ++i) {
    // Neighbours that differ from this point (rounded corners of radius zero repeat points).
    size_t j = (i + n - 1) % n, k = (i + 1) % n;
    // The guard ends the search when every point is the same.
    for (size_t guard = 0; guard < n && pts[j] == pts[i]; ++guard) j = (j + n - 1) % n;
    for (size_t guard = 0; guard < n && pts[k] == pts[i]; ++guard) k = (k + 1) % n;
    const Vector2 n1 = perp(normalized(pts[i] - pts[j])) * orient;
    const Vector2 n2 = perp(normalized(pts[k] - pts[i])) * orient;
    const Vector2 m = normalized(n1 + n2);
    // Moving a corner by width / d keeps both edges exactly width away: a square corner has d of
    // about 0.707 and moves 1.41 widths. The floor of 0.25 limits sharp corners to 4 widths.
    const float d = std::max(glm::dot(m, n1), 0.25f);
    pts3_.push_back(pts[i] + m * (width / d));
    const Color c = pick(colors, i);
    // Keeps the point's colour and drops only its alpha, so the edge does not fade towards another
    // hue.
    cols2_.push_back(c.with_alpha(0.0f));
  }
  ring(pts3_, pts, cols2_, colors);
}

void CanvasBatcher::stroke(std::span<const Vector2> in, std::span<const Color> in_colors,
                           float width, bool closed, bool aa) {
  // Drop repeated points; a closed outline given with its first point repeated is a loop.
  pts2_.clear();
  cols_.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    // Repeated points have no direction and would give a zero normal.
    if (!pts2_.empty() && glm::distance(pts2_.back(), in[i]) < 1e-4f) continue;
    pts2_.push_back(in[i]);
    cols_.push_back(pick(in_colors, i));
  }
  // After this the loop is closed by index, so its seam gets a joint like any other corner.
  if (pts2_.size() > 2 && glm::distance(pts2_.front(), pts2_.back()) < 1e-4f) {
    pts2_.pop_back();
    cols_.pop_back();
    closed = true;
  }
  const size_t n = pts2_.size();
  if (n < 2) return;
  // Closing a line of two points would draw the same segment twice.
  if (n == 2) closed = false;

  float half = width * 0.5f;
  float alpha = 1.0f;
  if (width < 1.0f) {  // thinner than a pixel: a pixel wide and fainter
    // A width of 0.25 becomes a line one pixel wide at a quarter of its alpha.
    alpha = std::max(width, 0.0f);
    half = 0.5f;
  }
  // The soft edge is one pixel wide and centred on the true edge: a width of 3 is solid to 1 from
  // the middle and gone at 2. At a width of 1 the solid core shrinks to nothing and the two ramps
  // meet.
  const float core = aa ? std::max(half - 0.5f, 0.0f) : half;
  const float outer = aa ? half + 0.5f : half;
  const uint32_t per = aa ? 4 : 2;
  const uint32_t base = static_cast<uint32_t>(frame_->vertices.size());
  for (size_t i = 0; i < n; ++i) {
    const bool has_prev = closed || i > 0, has_next = closed || i + 1 < n;
    const Vector2 p = pts2_[i];
    // An open end borrows the direction of its only segment, so the line is cut off square there.
    const Vector2 d_in =
        has_prev ? normalized(p - pts2_[(i + n - 1) % n]) : normalized(pts2_[1] - p);
    const Vector2 d_out = has_next ? normalized(pts2_[(i + 1) % n] - p) : d_in;
    const Vector2 n1 = perp(d_in), n2 = perp(d_out);
    Vector2 m = normalized(n1 + n2);
    // The two normals cancel out when the line turns straight back.
    if (m == Vector2(0.0f)) m = n2;  // a full turn back
    // Lengthens the offset at a joint so that the line keeps its width, by 1.41 at a right angle.
    // The floor of 0.3 limits the spike to about 3.3 times.
    const float miter = 1.0f / std::max(glm::dot(m, n2), 0.3f);
    const Vector2 off = m * miter;
    Color c = cols_[i];
    c.a *= alpha;
    const Color clear = c.with_alpha(0.0f);
    if (aa) {
      vertex(p + off * outer, clear);
      vertex(p + off * core, c);
      vertex(p - off * core, c);
      vertex(p - off * outer, clear);
    } else {
      vertex(p + off * half, c);
      vertex(p - off * half, c);
    }
  }
  // A closed line has one segment more, from the last point back to the first, which the modulo
  // below provides.
  const size_t segments = closed ? n : n - 1;
  for (size_t s = 0; s < segments; ++s) {
    const uint32_t a = base + static_cast<uint32_t>(s) * per;
    const uint32_t b = base + static_cast<uint32_t>((s + 1) % n) * per;
    // Two triangles per strip between neighbouring points: one strip without antialiasing, or
    // three with it, the solid core between two ramps.
    for (uint32_t k = 0; k + 1 < per; ++k) {
      triangle(a + k, b + k, b + k + 1);
      triangle(a + k, b + k + 1, a + k + 1);
    }
  }
}

// --- Canvas commands -----------------------------------------------------------------------

void CanvasBatcher::draw_rect(const Rect2& rect, const Color& color, bool filled, float width) {
  if (texture_) use_atlas(0);
  const Vector2 p0 = rect.position, p1 = rect.get_end();
  // The corners are mapped one by one, so a rotated or skewed rectangle keeps its shape.
  const Vector2 corners[4] = {full_.xform(p0), full_.xform(Vector2(p1.x, p0.y)), full_.xform(p1),
                              full_.xform(Vector2(p0.x, p1.y))};
  const Color c = tint(color);
  if (filled) {
    if (material_) {  // shaders see UV across the rectangle
      const uint32_t a = vertex_uv(corners[0], Vector2(0, 0), c),
                     b = vertex_uv(corners[1], Vector2(1, 0), c),
                     d = vertex_uv(corners[2], Vector2(1, 1), c),
                     e = vertex_uv(corners[3], Vector2(0, 1), c);
      triangle(a, b, d);
      triangle(a, d, e);
    } else {
      fill_convex(corners, std::span<const Color>(&c, 1), false);
    }
    return;
  }
  // A given width scales with the item, while the default stays one pixel at any scale.
  const float w = width > 0.0f ? width * scale_ : 1.0f;
  stroke(corners, std::span<const Color>(&c, 1), w, true, false);
}

void CanvasBatcher::draw_polyline_colors(std::span<const Vector2> points,
                                         std::span<const Color> colors, float width,
                                         bool antialiased) {
  // With more than one colour there must be one for each point, since pick would otherwise read
  // past the end; such a call draws nothing.
  if (points.size() < 2 || colors.empty() || (colors.size() != 1 && colors.size() < points.size()))
    return;
  if (texture_) use_atlas(0);
  pts_.clear();
  for (const Vector2& p : points) pts_.push_back(full_.xform(p));
  tint_.clear();
  for (const Color& c : colors) tint_.push_back(tint(c));
  stroke(pts_, tint_, width > 0.0f ? width * scale_ : 1.0f, false, antialiased);
}

// The points include both ends, so 5 points over a half turn lie 45 degrees apart and make 4
// segments. When a full turn brings the last point back onto the first, stroke closes it.
void CanvasBatcher::draw_arc(const Vector2& center, float radius, float start_angle,
                             float end_angle, int point_count, const Color& color, float width,
                             bool antialiased) {
  if (point_count < 2 || radius <= 0.0f) return;
  if (texture_) use_atlas(0);
  pts_.clear();
  for (int i = 0; i < point_count; ++i) {
    const float a = start_angle + (end_angle - start_angle) * static_cast<float>(i) /
                                      static_cast<float>(point_count - 1);
    pts_.push_back(full_.xform(center + Vector2(std::cos(a), std::sin(a)) * radius));
  }
  const Color c = tint(color);
  stroke(pts_, std::span<const Color>(&c, 1), width > 0.0f ? width * scale_ : 1.0f, false,
         antialiased);
}

void CanvasBatcher::draw_circle(const Vector2& center, float radius, const Color& color,
                                bool filled, float width, bool antialiased) {
  if (radius <= 0.0f) return;
  if (texture_) use_atlas(0);
  // The count follows the radius on screen, so a zoomed circle gets more sides.
  const int n = circle_segments(radius * scale_);
  // Each point turns the last one by a side's angle: one sine and cosine per circle.
  const float side = kTau / static_cast<float>(n);
  const float cos_side = std::cos(side), sin_side = std::sin(side);
  Vector2 u(1.0f, 0.0f);
  pts_.clear();
  for (int i = 0; i < n; ++i) {
    pts_.push_back(full_.xform(center + u * radius));
    u = Vector2(u.x * cos_side - u.y * sin_side, u.x * sin_side + u.y * cos_side);
  }
  const Color c = tint(color);
  if (filled)
    fill_convex(pts_, std::span<const Color>(&c, 1), antialiased);
  else
    stroke(pts_, std::span<const Color>(&c, 1), width > 0.0f ? width * scale_ : 1.0f, true,
           antialiased);
}

void CanvasBatcher::draw_polygon(std::span<const Vector2> points, std::span<const Color> colors) {
  if (points.size() < 3 || colors.empty() || (colors.size() != 1 && colors.size() < points.size()))
    return;
  if (texture_) use_atlas(0);
  pts_.clear();
  for (const Vector2& p : points) pts_.push_back(full_.xform(p));
  idx_.clear();
  // Tested before any vertex is added, so a failed outline leaves the frame as it was.
  if (!triangulate_polygon(pts_, idx_)) return;
  const uint32_t base = static_cast<uint32_t>(frame_->vertices.size());
  for (size_t i = 0; i < pts_.size(); ++i) vertex(pts_[i], tint(pick(colors, i)));
  for (size_t i = 0; i + 2 < idx_.size(); i += 3)
    triangle(base + idx_[i], base + idx_[i + 1], base + idx_[i + 2]);
}

void CanvasBatcher::draw_triangles(std::span<const Vector2> points, std::span<const Color> colors) {
  if (points.size() < 3 || colors.empty() || (colors.size() != 1 && colors.size() < points.size()))
    return;
  if (texture_) use_atlas(0);
  const uint32_t base = static_cast<uint32_t>(frame_->vertices.size());
  // Rounds down to whole triangles: 8 points draw 2 triangles and the last 2 points are ignored.
  const size_t n = points.size() / 3 * 3;
  for (size_t i = 0; i < n; ++i) vertex(full_.xform(points[i]), tint(pick(colors, i)));
  for (uint32_t i = 0; i < n; i += 3) triangle(base + i, base + i + 1, base + i + 2);
}

void CanvasBatcher::draw_texture_rect(const std::shared_ptr<Texture2D>& texture, const Rect2& rect,
                                      const Color& modulate) {
  if (!texture) return;
  // Bound before the first vertex, so that the quad falls in a batch with this texture.
  use_texture(texture);
  const Vector2 p0 = rect.position, p1 = rect.get_end();
  const Color c = tint(modulate);
  const uint32_t a = vertex_uv(full_.xform(p0), Vector2(0, 0), c);
  const uint32_t b = vertex_uv(full_.xform(Vector2(p1.x, p0.y)), Vector2(1, 0), c);
  const uint32_t d = vertex_uv(full_.xform(p1), Vector2(1, 1), c);
  const uint32_t e = vertex_uv(full_.xform(Vector2(p0.x, p1.y)), Vector2(0, 1), c);
  triangle(a, b, d);
  triangle(a, d, e);
}

// Paints from back to front: shadow, centre, border, then the soft edge. The outlines share one
// set of corner segments so that their points pair up by index.
void CanvasBatcher::draw_style_box(const StyleBoxFlat& style, const Rect2& rect) {
  if (texture_) use_atlas(0);
  float radii[4] = {style.corner_radius[0], style.corner_radius[1], style.corner_radius[2],
                    style.corner_radius[3]};
  // Done first, because the shadow, border and centre radii below derive from the fitted ones.
  fit_corner_radii(rect, radii);
  const bool shadow = style.shadow_size > 0.0f && style.shadow_color.a > 0.0f;
  const float shadow_size = shadow ? style.shadow_size : 0.0f;
  int segments[4];
  for (int c = 0; c < 4; ++c)
    segments[c] = corner_segments(radii[c] > 0.0f ? (radii[c] + shadow_size) * scale_ : 0.0f);
  // A square corner still gets a round shadow, so it needs enough segments for the shadow's own
  // radius.
  if (shadow)
    for (int c = 0; c < 4; ++c)
      segments[c] = std::max(segments[c], corner_segments(shadow_size * scale_));

  auto outline = [&](const Rect2& r, const float* rad, std::vector<Vector2>& out) {
    out.clear();
    rounded_rect_outline(r, rad, segments, out);
    for (Vector2& p : out) p = full_.xform(p);
  };
  std::vector<Vector2>& outer = box_outer_;
  std::vector<Vector2>& inner = box_inner_;
  std::vector<Color>& colors = box_colors_;

  if (shadow) {
    const Rect2 sr(rect.position + style.shadow_offset, rect.size);
    float grown[4];
    // A corner of radius 8 with a shadow of 6 gets an outer radius of 14, so the shadow keeps the
    // same width around the corner.
    for (int c = 0; c < 4; ++c) grown[c] = radii[c] + shadow_size;
    outline(sr, radii, inner);
    outline(sr.grow(shadow_size), grown, outer);
    const Color sc = tint(style.shadow_color), clear = sc.with_alpha(0.0f);
    // The shadow is solid over the shifted box and fades to nothing across shadow_size around it.
    fill_convex(inner, std::span<const Color>(&sc, 1), false);
    ring(outer, inner, std::span<const Color>(&clear, 1), std::span<const Color>(&sc, 1));
  }

  const float* bw = style.border_width;
  const bool border = bw[0] > 0.0f || bw[1] > 0.0f || bw[2] > 0.0f || bw[3] > 0.0f;
  const Rect2 inner_rect =
      rect.grow_individual(-bw[SIDE_LEFT], -bw[SIDE_TOP], -bw[SIDE_RIGHT], -bw[SIDE_BOTTOM]);
  // The inner corner loses the thicker of its two sides: radius 8 with borders of 1 and 3 leaves
  // 5. It becomes square once the border exceeds the radius.
  float inner_radii[4] = {
      std::max(radii[CORNER_TOP_LEFT] - std::max(bw[SIDE_LEFT], bw[SIDE_TOP]), 0.0f),
      std::max(radii[CORNER_TOP_RIGHT] - std::max(bw[SIDE_TOP], bw[SIDE_RIGHT]), 0.0f),
      std::max(radii[CORNER_BOTTOM_RIGHT] - std::max(bw[SIDE_RIGHT], bw[SIDE_BOTTOM]), 0.0f),
      std::max(radii[CORNER_BOTTOM_LEFT] - std::max(bw[SIDE_BOTTOM], bw[SIDE_LEFT]), 0.0f),
  };
  outline(rect, radii, outer);
  if (border && inner_rect.size.x > 0.0f && inner_rect.size.y > 0.0f) {
    outline(inner_rect, inner_radii, inner);
  } else if (border) {
    // The borders meet or overlap, so the inner outline shrinks to the centre point and the ring
    // fills the whole box with the border colour. The point count still matches the outer outline.
    inner.assign(outer.size(), full_.xform(rect.get_center()));
  } else {
    inner = outer;
  }
  const Color bg = tint(style.bg_color), bc = tint(style.border_color);
  if (style.draw_center && bg.a > 0.0f) fill_convex(inner, std::span<const Color>(&bg, 1), false);
  if (border && bc.a > 0.0f)
    ring(outer, inner, std::span<const Color>(&bc, 1), std::span<const Color>(&bc, 1));

  if (style.anti_aliasing && style.anti_aliasing_size > 0.0f) {
    // The outer edge fades with the colour that lies along it there: the border where the
    // side has one, else the background.
    colors.resize(outer.size());
    // Without a centre the fill is transparent, so sides that have no border get no visible edge.
    const Color fill = style.draw_center ? bg : bg.with_alpha(0.0f);
    for (size_t i = 0; i < outer.size(); ++i)
      colors[i] = (border && glm::distance(outer[i], inner[i]) > 0.01f) ? bc : fill;
    const float aa = style.anti_aliasing_size;
    fringe(outer, colors, aa);
    // An open centre shows the border's inner edge, so that edge fades inward through the negative
    // width.
    if (border && !style.draw_center) fringe(inner, std::span<const Color>(&bc, 1), -aa);
  }
}

void CanvasBatcher::draw_glyph_run(const GlyphRun& run, const Color& color, std::string_view) {
  if (!run.font || run.glyphs.empty()) return;
  const float s = scale_;
  // An item scaled to nothing has nothing to show, and s is a divisor below.
  if (s <= 1e-6f) return;
  // Glyphs are rasterized at their size on screen to stay sharp: size 14 at scale 1.5 uses 21.
  const int raster =
      std::clamp(static_cast<int>(std::lround(static_cast<float>(run.size) * s)), 1, 512);
  // Makes up for the rounding and the limits: size 16 at scale 1.3 is 20.8, drawn from a raster of
  // 21 at about 0.99.
  const float k = static_cast<float>(run.size) * s / static_cast<float>(raster);
  SizedFace& face = run.font->sized(raster);
  // The steps on screen for one pixel of the glyph image along and across the text, so rotated
  // text turns its images too.
  const Vector2 ax = full_.x * (k / s), ay = full_.y * (k / s);
  // Whole-pixel positions are used only for upright, evenly scaled text at its raster size, where
  // image pixels can line up with screen pixels. Under other transforms rounding would shift the
  // glyphs unevenly.
  const bool snap = std::abs(full_.x.y) < 1e-5f && std::abs(full_.y.x) < 1e-5f &&
                    full_.x.x > 0.0f && full_.y.y > 0.0f && std::abs(k - 1.0f) < 1e-3f &&
                    std::abs(full_.x.x - full_.y.y) < 1e-4f;
  const Color c = tint(color);
  const float inv = 1.0f / static_cast<float>(AtlasPage::kSize);
  for (const ShapedGlyph& g : run.glyphs) {
    // Compared in the run's own units, with half a unit of slack for rounding. The first glyph
    // that does not fit ends the run, so no later one appears after a gap.
    if (run.clip_width >= 0.0f && g.x + g.advance > run.clip_width + 0.5f) break;
    const AtlasGlyph& img = face.image(g.glyph, run.outline);
    // A glyph without an image draws nothing; the next ones keep their place because each carries
    // its own x.
    if (img.page < 0) continue;
    Vector2 pen = full_.xform(run.origin + Vector2(g.x, 0.0f));
    if (snap) pen = glm::round(pen);
    // Glyphs of one run can lie on different pages, so the batch may change in the middle of a
    // word.
    use_atlas(img.page);
    // The top offset is measured upward from the baseline while y grows downward, so it is
    // subtracted.
    const Vector2 p0 = pen + ax * img.left - ay * img.top;
    const Vector2 dx = ax * static_cast<float>(img.w), dy = ay * static_cast<float>(img.h);
    const Vector2 uv0(static_cast<float>(img.x) * inv, static_cast<float>(img.y) * inv);
    const Vector2 uv1(static_cast<float>(img.x + img.w) * inv,
                      static_cast<float>(img.y + img.h) * inv);
    const uint32_t a = vertex_uv(p0, uv0, c);
    const uint32_t b = vertex_uv(p0 + dx, Vector2(uv1.x, uv0.y), c);
    const uint32_t d = vertex_uv(p0 + dx + dy, uv1, c);
    const uint32_t e = vertex_uv(p0 + dy, Vector2(uv0.x, uv1.y), c);
    triangle(a, b, d);
    triangle(a, d, e);
  }
}

}  // namespace eng
