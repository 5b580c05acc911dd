/*
 * Adds decals, 3D text labels and glow to a rendered 3D frame, each at its own point in the frame.
 * plan_transparent() must run first: it culls the labels, lays out their text, and hands back one
 * entry per visible label with a depth, a priority and an index. draw_transparent() later takes
 * that index, so the list of visible labels and the frame it points into must stay unchanged until
 * then. after_opaque() projects decals onto surfaces found through a depth copy, and
 * post_process() blends the glow into the HDR image. If one of the shaders fails to build, all of
 * these do nothing.
 */
#include "engine/gl/effects_gl.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/gl/frame_plan.h"
#include "engine/gl/gl_api.h"
#include "engine/gl/glsl_version.h"
#include "engine/gl/gl_util.h"
#include "engine/gl/scene_shader.h"
#include "engine/scene3d/color_space.h"
#include "engine/ui/font.h"
#include "engine/ui/glyph_atlas.h"

namespace eng::gl {

namespace {

// Units 0 and 1 hold the shadow atlases and 14 the depth copy for the rest of the frame.
constexpr int kUnitA = 8, kUnitB = 9, kUnitC = 10;
// Each level halves the one before, so the last is 1/32 of the render size. More levels widen the
// glow; the draw count in glow_pass() is derived from this number.
constexpr int kGlowLevels = 5;
// The uniform buffer binding point that build() ties each program's FrameData block to.
constexpr GLuint kFrameBinding = 0;

// One triangle that covers the screen, made from the vertex index alone. Indices 0, 1 and 2 give p
// = (0, 0), (2, 0) and (0, 2), so clip corners (-1, -1), (3, -1) and (-1, 3); the part on screen
// has v_uv from 0 to 1.
const char* kFullScreenVertex = R"(
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Twelve triangles of a cube without a vertex buffer. The bits of a corner number are its x, y and
// z: corner 6 is binary 110, so x 0, y 1, z 1, which is (-0.5, 0.5, 0.5) once centred. Keep the
// winding when editing the table, because draw_decals() culls by facing.
const char* kDecalVertex = R"(
uniform mat4 u_box;  // the unit cube around the origin → world, the decal's size included
const int kCorners[36] = int[36](4, 6, 2, 4, 2, 0, 1, 3, 7, 1, 7, 5, 1, 5, 4, 1, 4, 0,
                                 2, 6, 7, 2, 7, 3, 2, 3, 1, 2, 1, 0, 4, 5, 7, 4, 7, 6);
void main() {
  int c = kCorners[gl_VertexID];
  vec3 p = vec3(float(c & 1), float((c >> 1) & 1), float((c >> 2) & 1)) - 0.5;
  gl_Position = u_projection * u_view * u_box * vec4(p, 1.0);
}
)";

// Rebuilds the world position of the surface behind the pixel from depth, takes it into the
// decal's unit cube and drops it if it lies outside. Local x and z are the texture coordinates and
// y is the projection axis, along which the decal fades: halfway to the top face with an upper
// fade of 2 leaves 0.5^2 = 0.25. The result is destination * o_mul + o_add. Albedo 0.2 at coverage
// 0.5 multiplies by 0.6, and coverage 0 multiplies by 1, leaving the surface alone.
const char* kDecalFragment = R"(
uniform sampler2D u_depth;
uniform sampler2D u_albedo;
uniform sampler2D u_emission;
uniform mat4 u_box_inverse;     // world → the unit cube
uniform mat4 u_inv_projection;
uniform vec3 u_up;              // the decal's +y in the world
uniform vec4 u_modulate;        // linear colour, alpha
uniform vec4 u_params;          // emission energy, normal fade, upper fade, lower fade
#ifdef SINGLE_SOURCE_BLEND
uniform float u_add_pass;  // 1: the pass that adds, 0: the pass that multiplies
out vec4 o_color;
vec4 o_add;
vec4 o_mul;
#else
layout(location = 0, index = 0) out vec4 o_add;  // added
layout(location = 0, index = 1) out vec4 o_mul;  // multiplies what is there
#endif

vec3 world_at(ivec2 px) {
  float d = texelFetch(u_depth, px, 0).r;
  vec2 ndc = (vec2(px) + 0.5) * u_viewport.zw * 2.0 - 1.0;
  vec4 view = u_inv_projection * vec4(ndc, d * 2.0 - 1.0, 1.0);
  return (u_inv_view * vec4(view.xyz / view.w, 1.0)).xyz;
}

void main() {
  ivec2 px = ivec2(gl_FragCoord.xy);
  ivec2 last = ivec2(u_viewport.xy) - 1;
  vec3 p = world_at(px);
  vec3 local = (u_box_inverse * vec4(p, 1.0)).xyz;
  vec2 uv = local.xz + 0.5;
  // Sampled before any discard, so the texture derivatives stay defined.
  vec4 albedo = texture(u_albedo, uv) * u_modulate;
  // The emission texture's alpha is its coverage, as the albedo's is.
  vec4 glow = texture(u_emission, uv);
  vec3 emission = glow.rgb * glow.a * u_modulate.rgb * u_params.x;
  if (any(greaterThan(abs(local), vec3(0.5)))) discard;

  // The surface normal from the nearer neighbour on each axis (no bleeding across edges).
  vec3 l = world_at(ivec2(max(px.x - 1, 0), px.y)), r = world_at(ivec2(min(px.x + 1, last.x), px.y));
  vec3 b = world_at(ivec2(px.x, max(px.y - 1, 0))), t = world_at(ivec2(px.x, min(px.y + 1, last.y)));
  vec3 dx = dot(r - p, r - p) < dot(p - l, p - l) ? r - p : p - l;
  vec3 dy = dot(t - p, t - p) < dot(p - b, p - b) ? t - p : p - b;
  vec3 n = normalize(cross(dx, dy));
  if (dot(n, u_camera.xyz - p) < 0.0) n = -n;

  float y = local.y * 2.0;
  float fade = pow(max(1.0 - abs(y), 1e-4), y > 0.0 ? u_params.z : u_params.w);
  if (u_params.y > 0.0) fade *= smoothstep(u_params.y, 1.0, dot(n, u_up) * 0.5 + 0.5);
  float coverage = clamp(albedo.a * fade, 0.0, 1.0);
  o_add = vec4(emission * fade, 0.0);
  o_mul = vec4(mix(vec3(1.0), albedo.rgb, coverage), 1.0);
#ifdef SINGLE_SOURCE_BLEND
  o_color = u_add_pass > 0.5 ? o_add : o_mul;
#endif
}
)";

// WebGL 2 has no blending with a second source colour: there a decal is drawn twice, once
// multiplying what is there and once adding, which sums to the same.
#if defined(__EMSCRIPTEN__)
constexpr bool kTwoPassDecals = true;
// Placed in front of the decal fragment source, where it swaps the two blend outputs for a single
// one chosen by u_add_pass.
constexpr const char* kDecalDefines = "#define SINGLE_SOURCE_BLEND\n";
#else
constexpr bool kTwoPassDecals = false;
constexpr const char* kDecalDefines = "";
#endif

// A billboard replaces the label's axes with the camera's but keeps their lengths, so the node's
// scale survives. The y-only mode drops the vertical part of the camera's axis; the added 1e-5
// keeps normalize() away from a zero vector when the view is straight up or down. Fixed size
// multiplies by the distance in front of the camera, which cancels the perspective divide.
// plan_transparent() repeats that scaling for its culling radius, so the two must change together.
const char* kLabelVertex = R"(
layout(location = 0) in vec2 a_position;  // font pixels from the label's centre, y up
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_model;
uniform vec4 u_params;  // x: metres per pixel, y: billboard (0 off, 1 on, 2 about y), z: fixed size
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec3 origin = u_model[3].xyz;
  vec3 ax = u_model[0].xyz, ay = u_model[1].xyz;
  if (u_params.y > 0.5) {
    vec3 cx = u_inv_view[0].xyz, cy = u_inv_view[1].xyz;
    if (u_params.y > 1.5) {
      vec3 cz = u_inv_view[2].xyz;
      cy = vec3(0.0, 1.0, 0.0);
      cx = normalize(cross(cy, normalize(vec3(cz.x, 0.0, cz.z) + vec3(0.0, 0.0, 1e-5))));
    }
    ax = cx * length(ax);
    ay = cy * length(ay);
  }
  vec2 p = a_position * u_params.x;
  if (u_params.z > 0.5) p *= max(-(u_view * vec4(origin, 1.0)).z, 1e-4);
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_projection * u_view * vec4(origin + ax * p.x + ay * p.y, 1.0);
}
)";

// Only the atlas alpha is used. The colour comes wholly from the vertex, already linear.
const char* kLabelFragment = R"(
uniform sampler2D u_atlas;
in vec2 v_uv;
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(v_color.rgb, v_color.a * texture(u_atlas, v_uv).a); }
)";

// Thirteen taps, weighted as five overlapping boxes: a smooth half-size image.
const char* kDownsampleFragment = R"(
uniform sampler2D u_source;
uniform vec2 u_texel;     // of the source
uniform vec4 u_prefilter; // threshold, scale, bloom; w: 1 on the first level
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
vec3 tap(float x, float y) { return texture(u_source, v_uv + vec2(x, y) * u_texel).rgb; }
void main() {
  vec3 a = tap(-2.0, -2.0), b = tap(0.0, -2.0), c = tap(2.0, -2.0);
  vec3 d = tap(-1.0, -1.0), e = tap(1.0, -1.0);
  vec3 f = tap(-2.0, 0.0), g = tap(0.0, 0.0), h = tap(2.0, 0.0);
  vec3 i = tap(-1.0, 1.0), j = tap(1.0, 1.0);
  vec3 k = tap(-2.0, 2.0), l = tap(0.0, 2.0), m = tap(2.0, 2.0);
  vec3 sum = (d + e + i + j) * 0.125 + (a + b + f + g + b + c + g + h + f + g + k + l + g + h + l + m) * 0.03125;
  if (u_prefilter.w > 0.5) {
    // Only what is brighter than the threshold glows, fully from threshold + scale on.
    float peak = max(sum.r, max(sum.g, sum.b));
    float w = max(smoothstep(u_prefilter.x, u_prefilter.x + max(u_prefilter.y, 1e-3), peak), u_prefilter.z);
    sum = min(sum * w, vec3(12.0));
  }
  o_color = vec4(sum, 1.0);
}
)";

// A 3x3 blur with weights 4 for the centre, 2 for the sides and 1 for the corners; they add up to
// 16, hence the division, and brightness is kept. build() puts it before each fragment shader, so
// it must stay free of names those shaders declare.
const char* kTent = R"(
vec3 tent(sampler2D s, vec2 uv, vec2 texel) {
  vec3 c = texture(s, uv).rgb * 4.0;
  c += (texture(s, uv + vec2(texel.x, 0.0)).rgb + texture(s, uv - vec2(texel.x, 0.0)).rgb +
        texture(s, uv + vec2(0.0, texel.y)).rgb + texture(s, uv - vec2(0.0, texel.y)).rgb) * 2.0;
  c += texture(s, uv + texel).rgb + texture(s, uv - texel).rgb + texture(s, uv + vec2(texel.x, -texel.y)).rgb +
       texture(s, uv + vec2(-texel.x, texel.y)).rgb;
  return c / 16.0;
}
)";

// Writes the blurred smaller level times u_weight. Adding it to the level being drawn into is left
// to the blend state set in glow_pass().
const char* kUpsampleFragment = R"(
uniform sampler2D u_source;
uniform vec2 u_texel;
uniform float u_weight;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(tent(u_source, v_uv, u_texel) * u_weight, 1.0); }
)";

// The mode numbers follow the values of glow_blend_mode, which glow_pass() passes as a float.
// Screen adds less where the scene is bright: scene 0.5 and glow 0.4 give 0.7, and a scene value
// of 1 or more gains nothing. In soft light a glow of 0 becomes k = 0.5, which leaves the scene as
// it was. The last mode uses the intensity as the mixing factor, so it takes the unscaled glow.
const char* kCompositeFragment = R"(
uniform sampler2D u_scene;
uniform sampler2D u_glow;
uniform vec2 u_texel;  // of the glow
uniform vec4 u_glow_params;  // x: intensity, y: blend mode (additive, screen, soft light, replace, mix)
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
  vec3 c = texture(u_scene, v_uv).rgb;
  vec3 raw = tent(u_glow, v_uv, u_texel);
  vec3 g = raw * u_glow_params.x;
  int mode = int(u_glow_params.y + 0.5);
  vec3 r;
  if (mode == 0) {
    r = c + g;
  } else if (mode == 1) {
    r = c + g * (1.0 - clamp(c, 0.0, 1.0));
  } else if (mode == 2) {
    // Soft light on the displayable part; what lies above 1 is kept.
    vec3 s = clamp(c, 0.0, 1.0);
    vec3 k = clamp(g, 0.0, 1.0) * 0.5 + 0.5;
    vec3 low = s - (1.0 - 2.0 * k) * s * (1.0 - s);
    vec3 dark = s + (2.0 * k - 1.0) * (4.0 * s * (4.0 * s + 1.0) * (s - 1.0) + 7.0 * s);
    vec3 bright = s + (2.0 * k - 1.0) * (sqrt(s) - s);
    r = mix(low, mix(bright, dark, step(s, vec3(0.25))), step(0.5, k)) + (c - s);
  } else if (mode == 3) {
    r = g;
  } else {
    r = mix(c, raw, clamp(u_glow_params.x, 0.0, 1.0));
  }
  o_color = vec4(r, 1.0);
}
)";

// A linked program and its uniform locations, looked up by name on first use. The cached locations
// hold only for this handle, so a rebuilt program would need the map cleared.
struct ProgramInfo {
  ProgramHandle handle;
  std::unordered_map<std::string, GLint> uniforms;
  GLint operator[](const char* name) {
    auto it = uniforms.find(name);
    if (it == uniforms.end())
      it = uniforms.emplace(name, glGetUniformLocation(handle.get(), name)).first;
    return it->second;
  }
};

// Joins the sources so the version directive comes first, as GLSL demands, followed by the shared
// frame block. Logs and returns false on failure, leaving the handle untouched.
bool build(ProgramInfo& p, const char* what, const std::string& vertex,
           const std::string& fragment) {
  const std::string head = std::string(KORVANE_GLSL_VERSION) + frame_block_source();
  std::string log;
  const GLuint id = link_program(head + vertex, head + kTent + fragment, &log);
  if (!id) {
    log_error(std::string("GlRenderer: effects shader '") + what + "': " + log);
    return false;
  }
  p.handle.reset(id);
  const GLuint block = glGetUniformBlockIndex(id, "FrameData");
  // A program that uses nothing from the block may have it removed by the linker, so an invalid
  // index is no error.
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, kFrameBinding);
  return true;
}

glm::vec4 linear_color(const Color& srgb) {
  const Color c = srgb_to_linear(srgb);
  return {c.r, c.g, c.b, c.a};
}

// Leaves the given unit active, so later calls that act on the active unit affect this one.
void bind_texture(int unit, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// The constructor gives the attribute offsets as plain numbers: position at 0, uv at 8, colour at
// 16, 32 bytes in all. A change of field order or type must be matched there.
struct LabelVertex {
  Vector2 position, uv;
  Color color;
};

/// A label's text laid out once: quads in font pixels from its centre, y up.
struct LabelLayout {
  // These first fields are the cache key: layout_for() lays the text out again when one of them
  // differs from the label's.
  std::string text;
  const Font* font = nullptr;
  int size = 0, outline = 0;
  std::vector<GlyphQuad> glyphs, outlines;
  float radius = 0.0f;  // font pixels from the centre to the farthest corner
  // The frame_number of the last layout_for() call, by which unused layouts are thrown out.
  uint64_t last_used = 0;
};

// Borrowed pointers, valid for one frame: one into the frame's label list, one into the layouts
// map, whose elements keep their address when other labels are added.
struct VisibleLabel {
  const RenderLabel* label = nullptr;
  LabelLayout* layout = nullptr;
};

}  // namespace

struct EffectsRenderer::Impl {
  bool ready = false;
  uint64_t frame_number = 0;
  ProgramInfo decal, label, downsample, upsample, composite;
  // empty_vao has no attributes. It is bound for the shaders that work from gl_VertexID, since a
  // core profile doesn't draw without a vertex array.
  VertexArrayHandle empty_vao, label_vao;
  BufferHandle label_vbo;
  size_t label_vbo_size = 0;
  std::vector<LabelVertex> vertices;

  // Ids must differ within a frame: two labels with the same id would share one entry, and the
  // visible list keeps pointers to it.
  std::unordered_map<uint64_t, LabelLayout> layouts;  // by label identity
  std::vector<VisibleLabel> visible;
  std::vector<TextureHandle> pages;
  std::vector<uint64_t> page_versions;

  Target glow[kGlowLevels];
  Target scene_copy;

  Impl() {
    // Stops at the first program that fails. The buffers are then not created either, and the
    // entry points test ready or find the visible list empty.
    ready = build(decal, "decal", kDecalVertex, std::string(kDecalDefines) + kDecalFragment) &&
            build(label, "label", kLabelVertex, kLabelFragment) &&
            build(downsample, "glow down", kFullScreenVertex, kDownsampleFragment) &&
            build(upsample, "glow up", kFullScreenVertex, kUpsampleFragment) &&
            build(composite, "glow blend", kFullScreenVertex, kCompositeFragment);
    if (!ready) return;
    empty_vao.reset(gen_vertex_array());
    label_vao.reset(gen_vertex_array());
    label_vbo.reset(gen_buffer());
    glBindVertexArray(label_vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, label_vbo.get());
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(LabelVertex),
                          reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(LabelVertex),
                          reinterpret_cast<const void*>(8));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(LabelVertex),
                          reinterpret_cast<const void*>(16));
    glBindVertexArray(0);
  }

  LabelLayout* layout_for(const RenderLabel& l);
  void sync_atlas();
  void draw_decals(const PassContext& c);
  void draw_label(const PassContext& c, const VisibleLabel& v);
  void glow_pass(const PassContext& c, const Environment& env);
};

// --- Labels ------------------------------------------------------------------------------

LabelLayout* EffectsRenderer::Impl::layout_for(const RenderLabel& l) {
  // A label without a font falls back to the default one; with neither there is no layout and the
  // label is skipped.
  const Font* font = l.font ? l.font : Font::get_default().get();
  if (!font) return nullptr;
  LabelLayout& layout = layouts[l.id];
  // Set before the cache check, so a layout that is merely reused also counts as recently used.
  layout.last_used = frame_number;
  if (layout.font == font && layout.size == l.font_size && layout.outline == l.outline_size &&
      layout.text == l.text)
    return &layout;
  layout.text = l.text;
  layout.font = font;
  layout.size = l.font_size;
  layout.outline = l.outline_size;
  layout.glyphs.clear();
  layout.outlines.clear();
  const float width = font->layout_quads(l.text, l.font_size, 0, layout.glyphs);
  if (l.outline_size > 0) font->layout_quads(l.text, l.font_size, l.outline_size, layout.outlines);
  // Centred on the line's box: the advance across, ascent over descent down.
  const Vector2 centre(width * 0.5f,
                       (font->get_descent(l.font_size) - font->get_ascent(l.font_size)) * 0.5f);
  layout.radius = 0.0f;
  for (std::vector<GlyphQuad>* quads : {&layout.glyphs, &layout.outlines})
    for (GlyphQuad& q : *quads) {
      // To y up, from the centre.
      q.rect.position =
          Vector2(q.rect.position.x - centre.x, centre.y - q.rect.position.y - q.rect.size.y);
      // The larger distance from the centre on each axis, so one length covers all four corners of
      // the quad.
      const Vector2 far =
          glm::max(glm::abs(q.rect.position), glm::abs(q.rect.position + q.rect.size));
      layout.radius = std::max(layout.radius, glm::length(far));
    }
  return &layout;
}

// Compares versions and resends the page from its top row, without using the page's dirty rows or
// marking it clean. The canvas renderer's sync does both, so this one keeps its own textures and
// versions.
void EffectsRenderer::Impl::sync_atlas() {
  GlyphAtlas& atlas = GlyphAtlas::get();
  for (size_t i = 0; i < atlas.page_count(); ++i) {
    const AtlasPage& page = atlas.page(i);
    if (i >= pages.size()) {
      TextureHandle t;
      make_texture(t, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, Vector2i(AtlasPage::kSize), GL_LINEAR);
      pages.push_back(std::move(t));
      page_versions.push_back(0);
    }
    if (page_versions[i] == page.version) continue;
    // Only the rows the shelves have reached hold anything.
    const int rows = std::clamp(page.shelf_y + page.shelf_h, 1, AtlasPage::kSize);
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, pages[i].get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, AtlasPage::kSize, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                    page.rgba.data());
    page_versions[i] = page.version;
  }
}

void EffectsRenderer::Impl::draw_label(const PassContext& c, const VisibleLabel& v) {
  const RenderLabel& l = *v.label;
  const LabelLayout& layout = *v.layout;
  vertices.clear();
  auto add = [this](const std::vector<GlyphQuad>& quads, const Color& srgb, float alpha) {
    // The colour is converted for blending in linear space, while alpha is taken from the original
    // colour and scaled by the label's alpha. A fully transparent part adds no vertices.
    Color color = srgb_to_linear(srgb);
    color.a = std::clamp(srgb.a * alpha, 0.0f, 1.0f);
    if (color.a <= 0.0f) return;
    for (const GlyphQuad& q : quads) {
      const Vector2 p0 = q.rect.position, p1 = q.rect.position + q.rect.size;
      // Atlas rows run downward, the label's y runs up.
      const Vector2 t0(q.uv.position.x, q.uv.position.y + q.uv.size.y),
          t1(q.uv.position.x + q.uv.size.x, q.uv.position.y);
      const LabelVertex a{p0, t0, color}, b{Vector2(p1.x, p0.y), Vector2(t1.x, t0.y), color},
          d{p1, t1, color}, e{Vector2(p0.x, p1.y), Vector2(t0.x, t1.y), color};
      vertices.insert(vertices.end(), {a, b, d, a, d, e});
    }
  };
  // The outline also fades with the text's own alpha, so it never stays behind when the text is
  // made transparent.
  add(layout.outlines, l.outline_modulate, l.alpha * std::clamp(l.modulate.a, 0.0f, 1.0f));
  const size_t outline_end = vertices.size();
  add(layout.glyphs, l.modulate, l.alpha);
  if (vertices.empty()) return;

  glBindVertexArray(label_vao.get());
  glBindBuffer(GL_ARRAY_BUFFER, label_vbo.get());
  const size_t bytes = vertices.size() * sizeof(LabelVertex);
  // Grows to twice what is needed and to at least 16384 bytes, which is 512 vertices or 85 quads.
  if (bytes > label_vbo_size) label_vbo_size = std::max(bytes * 2, size_t{16384});
  // Fresh storage for each label, so the driver needn't wait for the previous label's draw to
  // finish with the old contents.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(label_vbo_size), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());

  glUseProgram(label.handle.get());
  glUniformMatrix4fv(label["u_model"], 1, GL_FALSE, glm::value_ptr(l.transform.to_mat4()));
  const float billboard = l.billboard == RenderLabel::Billboard::Enabled  ? 1.0f
                          : l.billboard == RenderLabel::Billboard::FixedY ? 2.0f
                                                                          : 0.0f;
  glUniform4f(label["u_params"], l.pixel_size, billboard, l.fixed_size ? 1.0f : 0.0f, 0.0f);
  glUniform1i(label["u_atlas"], kUnitA);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  l.no_depth_test ? glDisable(GL_DEPTH_TEST) : glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  if (l.double_sided) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  }
  // One draw per run of quads on the same atlas page, outline before glyphs.
  const size_t outline_quads = outline_end / 6;
  auto page_of = [&](size_t vertex) {
    const size_t quad = vertex / 6;
    return quad < outline_quads ? layout.outlines[quad].page
                                : layout.glyphs[quad - outline_quads].page;
  };
  size_t run_start = 0;
  // v marks the end of a quad, and the pass where v equals the size closes the last run. For quads
  // on pages 0, 0, 1 the 18 vertices are drawn as 0 to 11 at v = 12 and 12 to 17 at v = 18. Quads
  // whose page has no texture are passed over.
  for (size_t v = 6; v <= vertices.size(); v += 6) {
    if (v < vertices.size() && page_of(v) == page_of(run_start)) continue;
    const int page = page_of(run_start);
    if (page >= 0 && static_cast<size_t>(page) < pages.size()) {
      bind_texture(kUnitA, pages[static_cast<size_t>(page)].get());
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run_start),
                   static_cast<GLsizei>(v - run_start));
      if (c.stats) {
        ++c.stats->draw_calls;
        c.stats->primitives += static_cast<int64_t>((v - run_start) / 3);
      }
    }
    run_start = v;
  }
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
}

// --- Decals ------------------------------------------------------------------------------

void EffectsRenderer::Impl::draw_decals(const PassContext& c) {
  const RenderFrame& f = *c.frame;
  const FramePlan& plan = *c.plan;
  // State is set up and depth copied only once a decal has passed the tests, so a frame whose
  // decals are all culled costs neither.
  bool started = false;
  for (const RenderDecal& d : f.decals) {
    if (!(d.layers & f.camera.cull_mask)) continue;
    const uint32_t stencil = stencil_layers(d.cull_mask);
    // A decal with neither texture is skipped, as is one whose stencil mask is empty, for which
    // the stencil test below could never pass.
    if (stencil == 0 || (!d.albedo && !d.emission)) continue;
    // Scaling by the size in local space lets the unit cube stand for every decal, both in the
    // frustum test and in the shader.
    const Transform3D box = d.transform.scaled_local(d.size);
    if (!plan.frustum.intersects(box.xform(AABB(Vector3(-0.5f), Vector3(1.0f))))) continue;
    const GLuint albedo = d.albedo ? c.texture(d.albedo, true) : 0;
    const GLuint emission = d.emission ? c.texture(d.emission, true) : 0;
    if (!started) {
      started = true;
      bind_texture(kUnitA, c.copy_depth());
      glUseProgram(decal.handle.get());
      glUniform1i(decal["u_depth"], kUnitA);
      glUniform1i(decal["u_albedo"], kUnitB);
      glUniform1i(decal["u_emission"], kUnitC);
      glUniformMatrix4fv(decal["u_inv_projection"], 1, GL_FALSE,
                         glm::value_ptr(glm::inverse(plan.projection)));
      glBindVertexArray(empty_vao.get());
      // The shader decides what lies inside the box from the depth copy. With the test on, the far
      // faces would be rejected wherever a surface stands in front of them, which is just where
      // the decal belongs.
      glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);  // the far faces: the box shows even with the camera inside
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
#if !defined(__EMSCRIPTEN__)
      // Destination times the second output plus the first. Their alphas are 1 and 0, so the
      // destination's alpha is kept.
      glBlendFunc(GL_ONE, GL_SRC1_COLOR);
#endif
      glEnable(GL_STENCIL_TEST);
      // The stencil is only read here. Decals must not alter the layer bits that later decals
      // test.
      glStencilMask(0);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    // With only an emission texture the albedo falls back to white, so u_modulate alone gives the
    // tint.
    bind_texture(kUnitB, albedo ? albedo : c.white_texture);
    bind_texture(kUnitC, emission ? emission : c.black_texture);
    glStencilFunc(GL_NOTEQUAL, 0, stencil);  // passes where the surface's layers meet the mask
    const glm::mat4 m = box.to_mat4();
    glUniformMatrix4fv(decal["u_box"], 1, GL_FALSE, glm::value_ptr(m));
    glUniformMatrix4fv(decal["u_box_inverse"], 1, GL_FALSE, glm::value_ptr(glm::inverse(m)));
    const Vector3 up = safe_normalized(d.transform.basis[1], Vector3(0, 1, 0));
    glUniform3f(decal["u_up"], up.x, up.y, up.z);
    glUniform4fv(decal["u_modulate"], 1, glm::value_ptr(linear_color(d.modulate)));
    glUniform4f(decal["u_params"], d.emission_energy, std::clamp(d.normal_fade, 0.0f, 1.0f),
                std::max(d.upper_fade, 0.0f), std::max(d.lower_fade, 0.0f));
    // Multiplying must come first. The other way round, the light just added would be darkened by
    // the decal's own albedo. The second draw is the shared one below, and the blend function is
    // set again for each decal.
    if (kTwoPassDecals) {
      glBlendFunc(GL_ZERO, GL_SRC_COLOR);
      glUniform1f(decal["u_add_pass"], 0.0f);
      glDrawArrays(GL_TRIANGLES, 0, 36);
      glBlendFunc(GL_ONE, GL_ONE);
      glUniform1f(decal["u_add_pass"], 1.0f);
    }
    glDrawArrays(GL_TRIANGLES, 0, 36);
    if (c.stats) {
      c.stats->draw_calls += kTwoPassDecals ? 2 : 1;
      c.stats->primitives += kTwoPassDecals ? 24 : 12;
    }
  }
  if (!started) return;
  glDisable(GL_STENCIL_TEST);
  // Stencil clears obey the write mask, so it has to be opened again for what follows.
  glStencilMask(0xFF);
  glCullFace(GL_BACK);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
}

// --- Glow --------------------------------------------------------------------------------

void EffectsRenderer::Impl::glow_pass(const PassContext& c, const Environment& env) {
  Vector2i size = c.render_size;
  for (int i = 0; i < kGlowLevels; ++i) {
    // Halves with rounding down and never reaches 0: 1920x1080 gives 960x540, 480x270, 240x135,
    // 120x67 and 60x33.
    size = glm::max(size / 2, Vector2i(1));
    ensure_target(glow[i], size, GL_RGBA16F, 0, "glow");
    // All targets are checked before any GL drawing state changes, so a failed allocation means a
    // frame without glow and nothing to undo.
    if (!glow[i].fbo) return;
  }
  ensure_target(scene_copy, c.render_size, GL_RGBA16F, 0, "glow scene copy");
  if (!scene_copy.fbo) return;

  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(empty_vao.get());
  auto texel = [](Vector2i s) {
    return Vector2(1.0f / static_cast<float>(s.x), 1.0f / static_cast<float>(s.y));
  };

  // Down the chain; the first level keeps only what glows.
  glDisable(GL_BLEND);
  glUseProgram(downsample.handle.get());
  glUniform1i(downsample["u_source"], kUnitA);
  // Level i reads the level before it, and the first reads the HDR image. Only that first step
  // applies the threshold; repeating it would cut away light already spread out by the blur.
  // Blending is off, so old contents are overwritten.
  for (int i = 0; i < kGlowLevels; ++i) {
    const Vector2i source_size = i == 0 ? c.render_size : glow[i - 1].size;
    bind_texture(kUnitA, i == 0 ? c.hdr_color_texture : glow[i - 1].color.get());
    glBindFramebuffer(GL_FRAMEBUFFER, glow[i].fbo.get());
    glViewport(0, 0, glow[i].size.x, glow[i].size.y);
    glUniform2fv(downsample["u_texel"], 1, glm::value_ptr(texel(source_size)));
    glUniform4f(downsample["u_prefilter"], env.glow_hdr_threshold, env.glow_hdr_scale,
                std::clamp(env.glow_bloom, 0.0f, 1.0f), i == 0 ? 1.0f : 0.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  // Back up, each level adding the blurred one below it.
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ONE);
  glUseProgram(upsample.handle.get());
  glUniform1i(upsample["u_source"], kUnitA);
  glUniform1f(upsample["u_weight"], std::max(env.glow_strength, 0.0f));
  // Runs from the second smallest level up, so each source already holds everything below it. The
  // weight compounds on the way: with a strength of 0.5 the smallest level reaches level 0 at
  // 0.5^4 = 0.0625.
  for (int i = kGlowLevels - 2; i >= 0; --i) {
    bind_texture(kUnitA, glow[i + 1].color.get());
    glBindFramebuffer(GL_FRAMEBUFFER, glow[i].fbo.get());
    glViewport(0, 0, glow[i].size.x, glow[i].size.y);
    // The texel size is that of the smaller level being read, not of the one drawn to.
    glUniform2fv(upsample["u_texel"], 1, glm::value_ptr(texel(glow[i + 1].size)));
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glDisable(GL_BLEND);

  // The scene as it is, then the blend of both back into the HDR image.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, c.hdr_framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene_copy.fbo.get());
  glBlitFramebuffer(0, 0, c.render_size.x, c.render_size.y, 0, 0, c.render_size.x, c.render_size.y,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, c.hdr_framebuffer);
  glViewport(0, 0, c.render_size.x, c.render_size.y);
  glUseProgram(composite.handle.get());
  bind_texture(kUnitA, scene_copy.color.get());
  bind_texture(kUnitB, glow[0].color.get());
  glUniform1i(composite["u_scene"], kUnitA);
  glUniform1i(composite["u_glow"], kUnitB);
  glUniform2fv(composite["u_texel"], 1, glm::value_ptr(texel(glow[0].size)));
  glUniform4f(composite["u_glow_params"], std::max(env.glow_intensity, 0.0f),
              static_cast<float>(env.glow_blend_mode), 0.0f, 0.0f);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Five draws down, four up and one composite make ten, which is 2 * kGlowLevels.
  if (c.stats) c.stats->draw_calls += 2 * kGlowLevels;
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
}

// --- The pass ----------------------------------------------------------------------------

EffectsRenderer::EffectsRenderer() : impl_(std::make_unique<Impl>()) {}
EffectsRenderer::~EffectsRenderer() = default;

// Clears the previous frame's list even when the shaders aren't ready, so draw_transparent() can't
// reach stale pointers.
void EffectsRenderer::plan_transparent(const RenderFrame& frame, const FramePlan& plan,
                                       std::vector<ExtensionDraw>& out) {
  Impl& d = *impl_;
  ++d.frame_number;
  d.visible.clear();
  if (!d.ready) return;
  // The camera looks along its own -z axis, so depth grows with distance in front of it and is
  // negative behind.
  const glm::vec3 forward = -glm::vec3(plan.inverse_view[2]);
  for (const RenderLabel& l : frame.labels) {
    if (!(l.layers & frame.camera.cull_mask) || l.alpha <= 0.0f || l.text.empty() ||
        l.font_size <= 0)
      continue;
    LabelLayout* layout = d.layout_for(l);
    if (!layout || (layout->glyphs.empty() && layout->outlines.empty())) continue;
    const Vector3 origin = l.transform.origin;
    const float depth = glm::dot(origin - plan.camera_position, forward);
    const Vector3 scale = get_scale(l.transform.basis);
    // Turns font pixels into world units: a radius of 50 at 0.01 per pixel and scale 1 is 0.5, and
    // a fixed-size label 10 units away takes up 5. A sphere holds for every billboard mode, as
    // turning the label doesn't change its radius.
    float radius = layout->radius * l.pixel_size * std::max(scale.x, scale.y);
    if (l.fixed_size) radius *= std::max(depth, 1e-4f);
    if (!plan.frustum.intersects_sphere(origin, radius)) continue;
    // The index is the place the label gets in the visible list, so it must be read before the
    // push_back below.
    out.push_back(ExtensionDraw{depth, l.render_priority, static_cast<uint32_t>(d.visible.size())});
    d.visible.push_back(VisibleLabel{&l, layout});
  }
  // After the loop, so that any atlas changes made while laying out text are uploaded before the
  // first label is drawn.
  if (!d.visible.empty()) d.sync_atlas();
  // Every 120 frames, drops layouts unused for more than 120: at frame 240 one last used at 119
  // goes and one used at 120 stays. Those in the visible list carry the current frame number, so
  // their pointers survive.
  if (d.frame_number % 120 == 0)
    std::erase_if(d.layouts,
                  [&d](const auto& e) { return e.second.last_used + 120 < d.frame_number; });
}

void EffectsRenderer::after_opaque(const PassContext& context) {
  if (impl_->ready && !context.frame->decals.empty()) impl_->draw_decals(context);
}

void EffectsRenderer::draw_transparent(const PassContext& context, uint32_t index) {
  // An index beyond this frame's list draws nothing.
  if (index < impl_->visible.size()) impl_->draw_label(context, impl_->visible[index]);
}

void EffectsRenderer::post_process(const PassContext& context) {
  const Environment* env = context.frame->environment;
  // With an intensity of 0 or less the whole chain is skipped, whatever the blend mode.
  if (impl_->ready && env && env->glow_enabled && env->glow_intensity > 0.0f)
    impl_->glow_pass(context, *env);
}

// Sums the scene copy, the glow levels, the label buffer and the atlas pages at four bytes a
// pixel. The decal textures come from the pass context and aren't counted here.
int64_t EffectsRenderer::video_memory() const {
  const Impl& d = *impl_;
  int64_t bytes = d.scene_copy.bytes + static_cast<int64_t>(d.label_vbo_size) +
                  static_cast<int64_t>(d.pages.size()) * AtlasPage::kSize * AtlasPage::kSize * 4;
  for (const Target& t : d.glow) bytes += t.bytes;
  return bytes;
}

}  // namespace eng::gl
