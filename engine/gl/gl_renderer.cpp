/*
 * Turns a RenderFrame into GL calls and presents the picture. Each frame is planned on the CPU,
 * uploaded as uniform, bone and instance buffers, then drawn as shadow atlases, depth prepass,
 * opaque surfaces, sky and sorted transparent surfaces into an HDR target, which is tonemapped
 * into a second target and blitted to the output. Meshes, textures and programs are made when a
 * draw first needs them and cached by identity and version. StateCache and the pass serial skip
 * repeated GL calls, so code that changes GL state on its own has to reset them.
 */
#include "engine/gl/gl_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/gl/effects_gl.h"
#include "engine/gl/frame_plan.h"
#include "engine/gl/gl_api.h"
#include "engine/gl/gl_util.h"
#include "engine/gl/scene_shader.h"
#include "engine/scene3d/color_space.h"

namespace eng::gl {

namespace {

using Clock = std::chrono::steady_clock;
using Std = StandardMaterial3D;

// Each bone takes three vec4 rows of 16 bytes, 48 bytes in all, because the last row of an affine
// matrix is constant. This is the range draw_item binds; slots in the buffer lie further apart
// when the uniform buffer alignment asks for it.
constexpr int kBoneSlotBytes = kMaxBones * 3 * 16;
constexpr GLuint kFrameBinding = 0;
constexpr GLuint kBoneBinding = 1;
constexpr int kUnitDirectionalAtlas = 0;
constexpr int kUnitPositionalAtlas = 1;
// The six textures of a standard material take units 2 to 7. Samplers of a shader material are
// numbered from 2 upwards as well, since a draw uses one of the two kinds and not both.
constexpr int kFirstMaterialUnit = 2;
constexpr int kUnitDepthTexture = 14;      // the opaque depth, for soft (proximity-faded) surfaces
constexpr GLuint kInstanceAttribute = 10;  // five vec4: three transform rows, colour, custom
constexpr uint64_t kCacheAgeFrames = 180;  // unused GPU copies live this many frames
constexpr float kMaxAnisotropy = 8.0f;     // samples along a grazing footprint

// Energy scales the colour after the conversion to linear light and leaves alpha alone, so results
// may exceed 1. A linear red of 0.5 at energy 4 gives 2.0.
glm::vec4 linear(const Color& srgb, float energy = 1.0f) {
  const Color c = srgb_to_linear(srgb);
  return {c.r * energy, c.g * energy, c.b * energy, c.a};
}

// Weights that pick one channel out of a texture sample. Grayscale averages red, green and blue: a
// sample of (0.3, 0.6, 0.9) gives 0.6.
glm::vec4 channel_selector(TextureChannel c) {
  switch (c) {
    case TextureChannel::Red:
      return {1, 0, 0, 0};
    case TextureChannel::Green:
      return {0, 1, 0, 0};
    case TextureChannel::Blue:
      return {0, 0, 1, 0};
    case TextureChannel::Alpha:
      return {0, 0, 0, 1};
    case TextureChannel::Grayscale:
      return {1.0f / 3, 1.0f / 3, 1.0f / 3, 0};
  }
  // Reached for a value outside the enum; red is the fallback.
  return {1, 0, 0, 0};
}

// std140 mirror of the FrameData block.
struct alignas(16) GpuDirectional {
  // Members are whole vec4, which std140 lays out without padding. Spare components carry other
  // values, such as the first shadow view in direction.w.
  glm::vec4 direction, color, cascade_far, shadow;
};
struct alignas(16) GpuPositional {
  glm::vec4 position_range, color, direction, params, shadow;
};
struct alignas(16) GpuShadowView {
  glm::mat4 view_projection;
  glm::vec4 rect, params;
};
struct alignas(16) GpuFrame {
  glm::mat4 view, projection, inv_view;
  glm::vec4 camera, viewport, ambient_top, ambient_bottom, sky_top, sky_horizon, ground_bottom,
      ground_horizon;
  glm::vec4 fog_color, fog_params, shadow_params;
  // Tells how many entries of the light arrays below are in use; fill_frame_uniforms leaves the
  // others zero. The array lengths have to match those of the shader's block.
  glm::ivec4 counts;
  GpuDirectional directional[kMaxDirectionalLights];
  GpuPositional positional[kMaxPositionalLights];
  GpuShadowView shadow_views[kMaxShadowViews];
};

// --- Programs ---------------------------------------------------------------------------

struct UserUniform {
  GLint location = -1;
  GLenum type = 0;
  // Texture unit given by init_program. -1 marks a uniform that is not a sampler, and later code
  // tells the two apart by this sign.
  int unit = -1;  // samplers
  bool source_color = false;
  bool default_black = false;
  ShaderParameter initial;  // the shader's initializer, set where a material sets nothing
};

// A linked program with its uniform locations. Names a variant does not have stay at -1, which
// glUniform calls ignore, so the same draw code serves each variant. `valid` stays false after a
// failed build, and the entry then stops further attempts.
struct Program {
  ProgramHandle handle;
  bool valid = false;
  // Per draw
  GLint model = -1, normal_matrix = -1, view_matrix = -1, projection_matrix = -1, z_clip = -1;
  GLint instance_alpha = -1, lights0 = -1, lights1 = -1, light_counts = -1;
  // Standard material
  GLint albedo = -1, uv_transform = -1, surface = -1, emission = -1, metallic_channel = -1;
  GLint roughness_channel = -1, ao_channel = -1, extra = -1;
  GLint tex[6] = {-1, -1, -1, -1, -1, -1};
  // Shader materials
  std::unordered_map<std::string, UserUniform> uniforms;
  // Which pass last set the view and projection, to set them once per pass.
  uint64_t pass_serial = 0;
  // The material whose uniforms the program holds now. Null forces apply_material on the next
  // draw. draw_item clears it when a program is first used in a pass, so a material edited between
  // frames is sent again.
  const void* last_material = nullptr;
};

// Sends a parameter to a uniform of the program in use. The GLSL type decides the glUniform call,
// since GL rejects one that does not fit: an int 3 set on a float uniform goes out as 3.0.
// Alternatives without a branch here, such as an unset value, send nothing.
void set_user_uniform(const UserUniform& u, const ShaderParameter& value) {
  const GLint l = u.location;
  // Uniforms hinted as source colours are converted from sRGB; the others pass through as they
  // are.
  auto vec4_of = [&u](Vector4 v) {
    if (u.source_color) {
      const Color c = srgb_to_linear(Color(v.x, v.y, v.z, v.w));
      v = {c.r, c.g, c.b, c.a};
    }
    return v;
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          if (u.type == GL_FLOAT)
            glUniform1f(l, v ? 1.0f : 0.0f);
          else
            glUniform1i(l, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, int>) {
          if (u.type == GL_FLOAT)
            glUniform1f(l, static_cast<float>(v));
          else
            glUniform1i(l, v);
        } else if constexpr (std::is_same_v<T, float>) {
          if (u.type == GL_INT || u.type == GL_BOOL)
            glUniform1i(l, static_cast<int>(v));
          else
            glUniform1f(l, v);
        } else if constexpr (std::is_same_v<T, Vector2>) {
          glUniform2f(l, v.x, v.y);
        } else if constexpr (std::is_same_v<T, Vector3>) {
          // The fourth component is filler for the shared conversion and is dropped again.
          const Vector4 c = vec4_of(Vector4(v, 1.0f));
          glUniform3f(l, c.x, c.y, c.z);
        } else if constexpr (std::is_same_v<T, Vector4>) {
          const Vector4 c = u.type == GL_FLOAT_VEC4 ? vec4_of(v) : v;
          if (u.type == GL_FLOAT_VEC3)
            glUniform3f(l, c.x, c.y, c.z);
          else
            glUniform4f(l, c.x, c.y, c.z, c.w);
        } else if constexpr (std::is_same_v<T, Color>) {
          const Vector4 c = vec4_of(Vector4(v.r, v.g, v.b, v.a));
          if (u.type == GL_FLOAT_VEC3)
            glUniform3f(l, c.x, c.y, c.z);
          else
            glUniform4f(l, c.x, c.y, c.z, c.w);
        }
      },
      value);
}

// A material that leaves a uniform unset gets the shader's initializer as it is written, as
// GLSL's own initializer would give it (OpenGL ES has none), never the value that the last
// material drawn with the program left there.
void set_initial_value(const UserUniform& u) {
  // Samplers are skipped because apply_material binds a fallback texture for them instead.
  if (u.unit >= 0 || std::holds_alternative<std::monostate>(u.initial)) return;
  // A copy with the hint off keeps set_user_uniform from converting the initializer out of sRGB,
  // as it would a value set by a material.
  UserUniform as_written = u;
  as_written.source_color = false;
  set_user_uniform(as_written, u.initial);
}

// Takes ownership of a linked program and looks up its uniforms. Sampler units and block bindings
// are stored in the program itself, so setting them once here is enough. `user` is null for the
// built-in shaders.
void init_program(Program& p, GLuint id, const UserShader* user) {
  p.handle.reset(id);
  p.valid = true;
  auto loc = [id](const char* name) { return glGetUniformLocation(id, name); };
  p.model = loc("u_model");
  p.normal_matrix = loc("u_normal_matrix");
  p.view_matrix = loc("u_view_matrix");
  p.projection_matrix = loc("u_projection_matrix");
  p.z_clip = loc("u_z_clip");
  p.instance_alpha = loc("u_instance_alpha");
  p.lights0 = loc("u_lights0");
  p.lights1 = loc("u_lights1");
  p.light_counts = loc("u_light_counts");
  p.albedo = loc("m_albedo");
  p.uv_transform = loc("m_uv_transform");
  p.surface = loc("m_surface");
  p.emission = loc("m_emission");
  p.metallic_channel = loc("m_metallic_channel");
  p.roughness_channel = loc("m_roughness_channel");
  p.ao_channel = loc("m_ao_channel");
  p.extra = loc("m_extra");
  static const char* texture_names[6] = {"m_albedo_texture",    "m_metallic_texture",
                                         "m_roughness_texture", "m_normal_texture",
                                         "m_emission_texture",  "m_ao_texture"};
  // glUniform acts on the program in use. This call goes past StateCache; draw_item calls
  // state.use() straight after program_for, which sees a different name and brings the cache back
  // in step.
  glUseProgram(id);
  for (int i = 0; i < 6; ++i) {
    p.tex[i] = loc(texture_names[i]);
    if (p.tex[i] >= 0) glUniform1i(p.tex[i], kFirstMaterialUnit + i);
  }
  glUniform1i(loc("u_directional_atlas"), kUnitDirectionalAtlas);
  glUniform1i(loc("u_depth_texture"), kUnitDepthTexture);
  glUniform1i(loc("u_positional_atlas"), kUnitPositionalAtlas);
  const GLuint frame_block = glGetUniformBlockIndex(id, "FrameData");
  if (frame_block != GL_INVALID_INDEX) glUniformBlockBinding(id, frame_block, kFrameBinding);
  const GLuint bone_block = glGetUniformBlockIndex(id, "BoneData");
  if (bone_block != GL_INVALID_INDEX) glUniformBlockBinding(id, bone_block, kBoneBinding);
  if (!user) return;
  GLint count = 0;
  glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
  int unit = kFirstMaterialUnit;
  // Finds the uniforms that the user's shader declares by listing the active ones. Names starting
  // with u_ or m_ are the scene shader's own and are left out, and so are names with a dot, which
  // are members of structs or blocks.
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(id, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    std::string n = name;
    if (n.rfind("u_", 0) == 0 || n.rfind("m_", 0) == 0 || n.find('.') != std::string::npos)
      continue;
    UserUniform u;
    u.location = glGetUniformLocation(id, name);
    u.type = type;
    if (const auto h = user->hints.find(n); h != user->hints.end()) {
      u.source_color = h->second.source_color;
      u.default_black = h->second.default_black;
    }
    if (const auto d = user->defaults.find(n); d != user->defaults.end()) u.initial = d->second;
    if (type == GL_SAMPLER_2D) {
      // Samplers get consecutive units from 2 on, in the order GL lists them. The number is kept
      // for apply_material, which binds the textures there.
      u.unit = unit++;
      glUniform1i(u.location, u.unit);
    }
    p.uniforms.emplace(n, u);
    // The program is still the one in use, so the value lands in it.
    set_initial_value(p.uniforms.at(n));
  }
}

// --- Meshes -----------------------------------------------------------------------------

struct GpuSurface {
  VertexArrayHandle vao;
  BufferHandle vertices, indices;
  GLenum mode = GL_TRIANGLES;
  GLsizei count = 0;
  // When false, the surface is drawn by vertex count, even if an index buffer from an earlier
  // upload is still held.
  bool indexed = false;
  bool skinned = false;
  bool skin8 = false;
  int64_t bytes = 0;
  int64_t primitives = 0;
};

struct GpuMesh {
  // 0 until the first upload; mesh_for reads it to choose the buffer usage.
  uint64_t version = 0;
  uint64_t last_used = 0;
  std::vector<GpuSurface> surfaces;
  int64_t bytes() const {
    int64_t b = 0;
    for (const GpuSurface& s : surfaces) b += s.bytes;
    return b;
  }
};

GLenum gl_mode(PrimitiveType p) {
  switch (p) {
    case PrimitiveType::Points:
      return GL_POINTS;
    case PrimitiveType::Lines:
      return GL_LINES;
    case PrimitiveType::LineStrip:
      return GL_LINE_STRIP;
    case PrimitiveType::Triangles:
      return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip:
      return GL_TRIANGLE_STRIP;
  }
  return GL_TRIANGLES;
}

// Packs the arrays a surface has into one interleaved buffer and records the layout in its vertex
// array. Absent arrays take no room and their attributes stay disabled, so they read the constant
// values that render() sets. A surface with positions, normals and uvs has a stride of 3 + 3 + 2 =
// 8 floats, 32 bytes, with the uvs at byte 24.
void upload_surface(const MeshSurface& surface, GpuSurface& gpu, GLenum usage) {
  const SurfaceArrays& a = surface.arrays;
  const size_t n = a.positions.size();
  // Interleaved floats; bone indices are stored as floats' bit patterns and read with
  // an integer attribute pointer.
  struct Attribute {
    GLuint location;
    int components;
    bool integer;
    bool present;
  };
  const bool skinned = !a.bones.empty();
  const bool skin8 = skinned && a.bones_per_vertex == 8;
  // Listed in the order in which the vertex loop below writes the data. The offsets are summed
  // from this table, so an entry moved in one place alone would shift what follows it.
  const Attribute attributes[] = {
      {0, 3, false, true},
      {1, 3, false, !a.normals.empty()},
      {2, 4, false, !a.tangents.empty()},
      {3, 4, false, !a.colors.empty()},
      {4, 2, false, !a.uvs.empty()},
      {5, 2, false, !a.uv2s.empty()},
      {6, 4, true, skinned},
      {7, 4, false, skinned},
      {8, 4, true, skin8},
      {9, 4, false, skin8},
  };
  int stride = 0;
  for (const Attribute& at : attributes)
    if (at.present) stride += at.components;
  std::vector<float> data(n * stride);
  for (size_t v = 0; v < n; ++v) {
    float* out = &data[v * stride];
    auto put = [&out](const float* values, int count) {
      std::memcpy(out, values, sizeof(float) * count);
      out += count;
    };
    put(&a.positions[v].x, 3);
    if (!a.normals.empty()) put(&a.normals[v].x, 3);
    if (!a.tangents.empty()) put(&a.tangents[v].x, 4);
    if (!a.colors.empty()) put(&a.colors[v].r, 4);
    if (!a.uvs.empty()) put(&a.uvs[v].x, 2);
    if (!a.uv2s.empty()) put(&a.uv2s[v].x, 2);
    // Bones and weights come in sets of four, one set or two. With 8 bones per vertex, vertex 3
    // reads its second set from index 3 * 8 + 4 = 28.
    for (int set = 0; set < (skin8 ? 2 : skinned ? 1 : 0); ++set) {
      const size_t base = v * a.bones_per_vertex + set * 4;
      // Indices are clamped to the last bone of a slot, so a larger one reads that bone rather
      // than memory outside the block.
      uint32_t bones[4];
      for (int k = 0; k < 4; ++k)
        bones[k] = static_cast<uint32_t>(std::clamp(a.bones[base + k], 0, kMaxBones - 1));
      // Copied bit for bit: a conversion to float would change what the integer attribute reads.
      std::memcpy(out, bones, sizeof bones);
      out += 4;
      put(&a.weights[base], 4);
    }
  }
  // A mesh rebuilt every frame (trails) keeps its buffer names.
  if (!gpu.vao) gpu.vao.reset(gen_vertex_array());
  if (!gpu.vertices) gpu.vertices.reset(gen_buffer());
  glBindVertexArray(gpu.vao.get());
  // A reused vertex array may still have attributes enabled that the new arrays lack, and those
  // would read the new buffer with the old layout.
  for (GLuint location = 0; location < 10; ++location) glDisableVertexAttribArray(location);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vertices.get());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
               usage);
  size_t offset = 0;
  for (const Attribute& at : attributes) {
    if (!at.present) continue;
    glEnableVertexAttribArray(at.location);
    const void* ptr = reinterpret_cast<const void*>(offset * sizeof(float));
    if (at.integer)
      glVertexAttribIPointer(at.location, at.components, GL_UNSIGNED_INT, stride * sizeof(float),
                             ptr);
    else
      glVertexAttribPointer(at.location, at.components, GL_FLOAT, GL_FALSE, stride * sizeof(float),
                            ptr);
    offset += at.components;
  }
  gpu.bytes = static_cast<int64_t>(data.size() * sizeof(float));
  gpu.indexed = !a.indices.empty();
  if (gpu.indexed) {
    if (!gpu.indices) gpu.indices.reset(gen_buffer());
    // The element buffer binding is part of the vertex array, so it has to be made while that is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices.get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(a.indices.size() * sizeof(int32_t)), a.indices.data(),
                 usage);
    gpu.bytes += static_cast<int64_t>(a.indices.size() * sizeof(int32_t));
  }
  glBindVertexArray(0);
  gpu.mode = gl_mode(surface.primitive);
  gpu.count = static_cast<GLsizei>(a.element_count());
  gpu.skinned = skinned;
  gpu.skin8 = skin8;
  // Counted for the statistics. A strip of n elements makes n - 2 triangles or n - 1 lines, and
  // the max keeps a strip too short for one at zero.
  switch (surface.primitive) {
    case PrimitiveType::Triangles:
      gpu.primitives = gpu.count / 3;
      break;
    case PrimitiveType::TriangleStrip:
      gpu.primitives = std::max(gpu.count - 2, 0);
      break;
    case PrimitiveType::Lines:
      gpu.primitives = gpu.count / 2;
      break;
    case PrimitiveType::LineStrip:
      gpu.primitives = std::max(gpu.count - 1, 0);
      break;
    case PrimitiveType::Points:
      gpu.primitives = gpu.count;
      break;
  }
}

// --- Textures ---------------------------------------------------------------------------

struct GpuTexture {
  TextureHandle handle;
  ObjectId image = 0;  // the image uploaded: a texture may be given another
  uint64_t version = 0;
  uint64_t last_used = 0;
  int64_t bytes = 0;
  bool mipmaps = false;
  float anisotropy = 0.0f;  // the filter's samples last set on it (0: none yet)
};

// Uploads an image into the texture's GL object, making one on first use. It binds to whichever
// texture unit is active, so the caller first picks a unit that may be overwritten.
void upload_texture(const Texture2D& texture, const Image& image, bool srgb, GpuTexture& gpu) {
  if (!gpu.handle) gpu.handle.reset(gen_texture());
  glBindTexture(GL_TEXTURE_2D, gpu.handle.get());
  static constexpr GLenum formats[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
  const int channels = image.channels();
  // Indexed by channel count, which has to be 1 to 4.
  const GLenum format = formats[channels - 1];
  GLenum internal = GL_RGBA8;
  switch (channels) {
    case 1:
      internal = GL_R8;
      break;
    case 2:
      internal = GL_RG8;
      break;
    case 3:
      internal = srgb ? GL_SRGB8 : GL_RGB8;
      break;
    default:
      internal = srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
      break;
  }
  // Rows are tightly packed. With GL's default alignment of 4, an RGB image 3 pixels wide would be
  // read at 12 bytes a row instead of 9.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Grey images read as grey in every channel, grey-alpha keeps its alpha.
  const GLint grey[4] = {GL_RED, GL_RED, GL_RED, channels == 2 ? GL_GREEN : GL_ONE};
  const GLint plain[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  upload_swizzled(static_cast<GLint>(internal), format,
                  Vector2i(image.get_width(), image.get_height()), image.get_data().data(),
                  channels <= 2 ? grey : plain);
  const bool mipmaps = texture.filter == Texture2D::Filter::LinearMipmap;
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  // A mipmap filter on a texture without its mipmaps would make it incomplete, and it would sample
  // as black, so the two are decided together.
  const GLint min = texture.filter == Texture2D::Filter::Nearest ? GL_NEAREST
                    : mipmaps                                    ? GL_LINEAR_MIPMAP_LINEAR
                                                                 : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                  texture.filter == Texture2D::Filter::Nearest ? GL_NEAREST : GL_LINEAR);
  const GLint wrap = texture.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  gpu.mipmaps = mipmaps;
  // 0 makes texture_for set the anisotropy again after an upload.
  gpu.anisotropy = 0.0f;
  gpu.image = image.get_instance_id();
  gpu.version = image.get_version();
  // An estimate of 4 bytes a pixel whatever the format, plus a third for mipmaps: 256 × 256 gives
  // 262144 bytes without them and 349525 with them.
  gpu.bytes =
      static_cast<int64_t>(image.get_width()) * image.get_height() * 4 * (mipmaps ? 4 : 3) / 3;
}

/// Render state changes only when they differ from the last set value.
struct StateCache {
  // -1 means unknown. It equals no value the setters are given, so the first call of each one
  // reaches GL.
  int cull = -1;   // 0 none, 1 back, 2 front
  int blend = -1;  // 0 off, 1 mix, 2 add, 3 subtract, 4 multiply
  int depth_test = -1, depth_write = -1, color_write = -1;
  GLuint program = 0, vao = 0;

  // Forgets the cached values without touching GL. Needed after code that changes GL state
  // directly, since a setter could otherwise skip a call that is needed.
  void reset() { *this = StateCache{}; }
  void set_cull(int c) {
    if (c == cull) return;
    cull = c;
    if (c == 0) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(c == 1 ? GL_BACK : GL_FRONT);
    }
  }
  // Modes 2 to 4 keep the alpha already in the target; mix adds the source's coverage to it.
  // Subtract takes the source away from the target: 0.8 in the target and a source of 0.5 at alpha
  // 0.4 leave 0.6.
  void set_blend(int b) {
    if (b == blend) return;
    blend = b;
    if (b == 0) {
      glDisable(GL_BLEND);
      return;
    }
    glEnable(GL_BLEND);
    switch (b) {
      case 1:
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case 2:
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        break;
      case 3:
        glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        break;
      case 4:
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
        break;
    }
  }
  // Test and write are cached apart. glClear obeys the depth mask as well, so writing has to be
  // switched on before a depth clear.
  void set_depth(bool test, bool write) {
    if (static_cast<int>(test) != depth_test) {
      depth_test = test;
      test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    }
    if (static_cast<int>(write) != depth_write) {
      depth_write = write;
      glDepthMask(write ? GL_TRUE : GL_FALSE);
    }
  }
  void set_color_write(bool on) {
    if (static_cast<int>(on) == color_write) return;
    color_write = on;
    const GLboolean b = on ? GL_TRUE : GL_FALSE;
    glColorMask(b, b, b, b);
  }
  void use(GLuint p) {
    // The assignment inside the call updates the cache. 0 after a reset matches no linked program,
    // so the next use binds again.
    if (p != program) glUseProgram(program = p);
  }
  void bind_vao(GLuint v) {
    if (v != vao) glBindVertexArray(vao = v);
  }
};

// Shadow and Prepass use programs built with DEPTH_PASS and write depth alone; the other two
// shade.
enum class Pass { Shadow, Prepass, Opaque, Transparent };

}  // namespace

// --- The renderer -----------------------------------------------------------------------

struct GlRenderer::Impl {
  bool ready = false;
  uint64_t frame_number = 0;
  // Raised at the start of each draw list or shadow view. A program whose own serial differs has
  // yet to get the matrices of that pass. Both start at 0, and this one is raised before the first
  // draw, so a new program counts as out of date.
  uint64_t pass_serial = 0;
  GLuint output_framebuffer = 0;
  // Not owned, and called in this order. The built-in effects come first, added at the end of a
  // successful construction.
  std::vector<RenderPassExtension*> extensions;

  // Keyed by shader identity, shader version and feature bits, the first two being 0 for standard
  // materials. An edited shader has a new version and so gets new programs. Map nodes do not move,
  // so draw code can hold a Program pointer while others are added.
  std::map<std::tuple<uint64_t, uint64_t, uint32_t>, Program> programs;
  std::unordered_map<uint64_t, UserShader> parsed_shaders;  // by shader identity
  std::unordered_map<uint64_t, uint64_t> failed_shaders;    // identity → version that failed
  std::unordered_map<uint64_t, GpuMesh> meshes;
  std::unordered_map<uint64_t, GpuTexture> textures;  // identity × 2 + sRGB

  Program sky_program, tonemap_program;
  GLint sky_background = -1, sky_sun = -1, tonemap_params = -1, tonemap_hdr = -1;
  VertexArrayHandle empty_vao;
  TextureHandle white, black, dummy_shadow;
  BufferHandle frame_ubo, bone_ubo;
  size_t bone_ubo_size = 0;
  GLint ubo_alignment = 256;
  float anisotropy = 1.0f;            // samples for mipmapped textures
  float supported_anisotropy = 1.0f;  // 1 when the context has no such filter

  Target hdr, ldr, directional_atlas, positional_atlas, depth_copy;
  // Lets the depth be copied once a frame at most; render() clears it.
  bool depth_copied = false;
  BufferHandle instance_vbo;
  // Bytes to allocate, kept across frames; the size grows and does not shrink.
  size_t instance_vbo_size = 0;
  std::vector<int64_t> instance_offset;  // per frame instance: byte offset of its copies, -1 none
  uint32_t stencil_ref = ~0u;            // the opaque pass' current layer stencil
  std::vector<std::pair<RenderPassExtension*, uint32_t>>
      extension_draws;  // DrawKind::Extension items
  std::vector<ExtensionDraw> extension_scratch;
  PassContext context;
  std::unique_ptr<EffectsRenderer> effects;
  GLenum directional_depth_format = 0;

  FramePlan plan;
  GpuFrame gpu_frame{};
  std::vector<glm::vec4> bone_rows;
  std::vector<int32_t> bone_slot;  // per frame instance, -1 none
  std::shared_ptr<StandardMaterial3D> default_material = std::make_shared<StandardMaterial3D>();

  RenderStats stats;
  Timings timings;
  bool has_frame = false;
  bool warned_bones = false;
  // The frame being drawn, set by render() for the helpers above to read.
  const RenderFrame* frame = nullptr;
  StateCache state;

  Impl();
  void render(const RenderFrame& f);

  // Resources
  GpuMesh* mesh_for(const Mesh& mesh);
  GLuint texture_for(const Texture2D* texture, bool srgb, GLuint fallback);
  // `see_through_shadow`: in the shadow pass, cast a shadow of the surface's alpha.
  Program* program_for(const Material* material, bool skinned, bool skin8, bool instanced,
                       Pass pass, bool see_through_shadow = false);

  // Frame
  void fill_frame_uniforms();
  void fill_bones();
  void fill_instances();
  void plan_extensions();
  void ensure_shadow_atlases();
  void draw_shadows();
  void draw_list(const std::vector<DrawItem>& items, Pass pass);
  void draw_transparent();
  void draw_item(const DrawItem& item, Pass pass, const ShadowView* shadow_view);
  void apply_material(Program& p, const Material* material);
  void draw_sky();
  void tonemap();
  PassContext pass_context();
  void collect_garbage();
};

// Catches a change of layout that would no longer match std140: the structs are 4, 5 and 6 vec4 of
// 16 bytes each.
static_assert(sizeof(GpuDirectional) == 64 && sizeof(GpuPositional) == 80 &&
              sizeof(GpuShadowView) == 96);

// Makes the objects that live as long as the renderer. Each early return leaves `ready` false, and
// render() then does nothing, so a context that is too old or a built-in shader that fails to link
// ends in a log line instead of drawing.
GlRenderer::Impl::Impl() {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
#if defined(__EMSCRIPTEN__)
  const int required = 30;  // WebGL 2: OpenGL ES 3.0
#else
  const int required = 33;
#endif
  // Version 4.1 becomes 41 and passes the test against 33.
  if (major * 10 + minor < required) {
    log_error("GlRenderer: OpenGL 3.3 is required, the context has " + std::to_string(major) + "." +
              std::to_string(minor));
    return;
  }
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &ubo_alignment);
  // fill_bones counts rows in units of 16 bytes, so slots must not be aligned to less than that.
  ubo_alignment = std::max(ubo_alignment, 16);
  if (has_extension("GL_EXT_texture_filter_anisotropic") ||
      has_extension("GL_ARB_texture_filter_anisotropic")) {
    GLfloat most = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    supported_anisotropy = std::clamp(most, 1.0f, kMaxAnisotropy);
  }
  const auto* renderer_name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // llvmpipe renders on the CPU, where the extra samples are costly, so filtering starts at 1
  // there. set_max_anisotropy can still raise it to what the context supports.
  const bool software = renderer_name != nullptr && std::strstr(renderer_name, "llvmpipe");
  anisotropy = software ? 1.0f : supported_anisotropy;

  auto one_pixel = [](TextureHandle& t, uint8_t v) {
    t.reset(gen_texture());
    glBindTexture(GL_TEXTURE_2D, t.get());
    const uint8_t pixel[4] = {v, v, v, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  };
  one_pixel(white, 255);
  one_pixel(black, 0);
  // With a stored depth of 1.0 and LEQUAL, comparisons pass for references up to 1, so a shader
  // that samples this texture finds no shadow.
  dummy_shadow.reset(gen_texture());
  glBindTexture(GL_TEXTURE_2D, dummy_shadow.get());
  const GLuint far_depth = 0xFFFFFFFFu;  // 1.0 as normalised integer depth (OpenGL ES's type)
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
               &far_depth);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  // Core profiles refuse to draw without a vertex array. The sky and tonemap passes bind this one
  // and draw three vertices with no attributes.
  empty_vao.reset(gen_vertex_array());
  frame_ubo.reset(gen_buffer());
  glBindBuffer(GL_UNIFORM_BUFFER, frame_ubo.get());
  // The storage is made once at full size and overwritten by fill_frame_uniforms each frame. The
  // bone buffer has none until fill_bones needs some.
  glBufferData(GL_UNIFORM_BUFFER, sizeof(GpuFrame), nullptr, GL_DYNAMIC_DRAW);
  bone_ubo.reset(gen_buffer());

  std::string log;
  GLuint id = link_program(sky_vertex_source(), sky_fragment_source(), &log);
  if (!id) {
    log_error("GlRenderer: sky shader: " + log);
    return;
  }
  init_program(sky_program, id, nullptr);
  sky_background = glGetUniformLocation(id, "u_background");
  sky_sun = glGetUniformLocation(id, "u_sun");
  id = link_program(tonemap_vertex_source(), tonemap_fragment_source(), &log);
  if (!id) {
    log_error("GlRenderer: tonemap shader: " + log);
    return;
  }
  init_program(tonemap_program, id, nullptr);
  tonemap_params = glGetUniformLocation(id, "u_tonemap");
  // init_program leaves this program in use, so the uniform goes to it. tonemap() binds the HDR
  // colour to unit 0 to match.
  glUniform1i(glGetUniformLocation(id, "u_hdr"), 0);
  default_material->resource_name = "default";
  effects = std::make_unique<EffectsRenderer>();
  extensions.push_back(effects.get());
  ready = true;
}

// Returns the GPU copy of a mesh, uploading its surfaces again when the version differs. Each call
// marks it as used, which keeps collect_garbage from dropping it. The pointer holds until that
// runs, as an unordered_map does not move its elements on insertion.
GpuMesh* GlRenderer::Impl::mesh_for(const Mesh& mesh) {
  GpuMesh& gpu = meshes[mesh.get_instance_id()];
  gpu.last_used = frame_number;
  if (gpu.version != mesh.get_version()) {
    gpu.surfaces.resize(static_cast<size_t>(mesh.get_surface_count()));
    // A mesh that changes after its first upload is likely to change again.
    const GLenum usage = gpu.version == 0 ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
    for (int s = 0; s < mesh.get_surface_count(); ++s)
      upload_surface(mesh.get_surface(s), gpu.surfaces[s], usage);
    gpu.version = mesh.get_version();
    // Uploading leaves no vertex array bound, so the cached name no longer holds.
    state.vao = 0;
  }
  return &gpu;
}

// Returns the GL name for a texture, or `fallback` when there is no texture or its image is
// missing or empty. Uploads happen on the active unit, and a cache hit may bind nothing, so the
// caller binds the result itself.
GLuint GlRenderer::Impl::texture_for(const Texture2D* texture, bool srgb, GLuint fallback) {
  if (!texture) return fallback;
  const Ref<Image> image = texture->get_image();
  if (!image || image->is_empty()) return fallback;
  // The same texture can be held twice, once decoded from sRGB and once raw: identity 7 uses key
  // 15 for the first and 14 for the second.
  GpuTexture& gpu = textures[texture->get_instance_id() * 2 + (srgb ? 1 : 0)];
  gpu.last_used = frame_number;
  // Another image, or a new version of the same one, is uploaded into the GL name already held.
  if (gpu.image != image->get_instance_id() || gpu.version != image->get_version() || !gpu.handle)
    upload_texture(*texture, *image, srgb, gpu);
  // Mipmapped textures filter along the footprint's long axis with up to that many samples,
  // so floors and walls seen at grazing angles keep their detail.
  if (gpu.mipmaps && supported_anisotropy > 1.0f && gpu.anisotropy != anisotropy) {
    glBindTexture(GL_TEXTURE_2D, gpu.handle.get());
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    gpu.anisotropy = anisotropy;
  }
  return gpu.handle.get();
}

namespace {

// Feature bits of a program; each names a define of the scene shader.
constexpr const char* kFeatureNames[] = {
    "SKINNING",
    "SKIN_8",
    "DEPTH_PASS",
    "ALBEDO_TEXTURE",
    "VERTEX_COLOR_ALBEDO",
    "VERTEX_COLOR_SRGB",
    "ALPHA_SCISSOR",
    "BILLBOARD",
    "BILLBOARD_Y",
    "BILLBOARD_KEEP_SCALE",
    "METALLIC_TEXTURE",
    "ROUGHNESS_TEXTURE",
    "NORMAL_TEXTURE",
    "EMISSION_ON",  // not "EMISSION": that is the shader's own variable
    "EMISSION_TEXTURE",
    "AO_TEXTURE",
    "UNSHADED",
    "VERTEX_LIGHTING",
    "DOUBLE_SIDED",
    "NO_AMBIENT",
    "BLEND_ADD",
    "RECEIVE_SHADOWS",
    "INSTANCED",
    "BILLBOARD_PARTICLES",
    "FIXED_SIZE",
    "PROXIMITY_FADE",
    "SHADOW_DITHER",
};
// Positions in kFeatureNames, counted from 0. standard_bits and shader_bits use plain numbers for
// the others, so a name inserted in the middle would shift the features after it; new ones go at
// the end.
constexpr uint32_t kReceiveShadowsBit = 21;
constexpr uint32_t kInstancedBit = 22;
constexpr uint32_t kProximityFadeBit = 25;
constexpr uint32_t kShadowDitherBit = 26;

// Turns the bits into #define lines. Bits 0 and 2 give SKINNING and DEPTH_PASS, followed by
// RECEIVE_SHADOWS_ON false. That last name is defined either way, so the shader can use it as a
// value.
std::string defines_of(uint32_t bits) {
  std::string d;
  for (uint32_t i = 0; i < std::size(kFeatureNames); ++i)
    if (bits & (1u << i)) d += std::string("#define ") + kFeatureNames[i] + "\n";
  d += bits & (1u << kReceiveShadowsBit) ? "#define RECEIVE_SHADOWS_ON true\n"
                                         : "#define RECEIVE_SHADOWS_ON false\n";
  return d;
}

// Picks the features a standard material needs. Materials that differ in plain values, such as
// colour or roughness, get equal bits and share a program. Depth passes return early with fewer
// bits, so more materials share there: a metallic texture makes no difference to them.
uint32_t standard_bits(const Std& m, bool depth, bool see_through_shadow) {
  uint32_t bits = 0;
  auto on = [&bits](uint32_t bit, bool value) { bits |= value ? 1u << bit : 0u; };
  const bool scissor = m.transparency == Std::Transparency::AlphaScissor;
  // Depth passes only need what decides coverage.
  const bool surface = !depth || scissor || see_through_shadow;
  on(3, surface && m.albedo_texture != nullptr);
  on(4, surface && m.vertex_color_use_as_albedo);
  on(5, surface && m.vertex_color_use_as_albedo && m.vertex_color_is_srgb);
  on(6, scissor);
  on(7, m.billboard_mode == Std::BillboardMode::Enabled);
  on(8, m.billboard_mode == Std::BillboardMode::FixedY);
  on(9, m.billboard_keep_scale);
  on(23, m.billboard_mode == Std::BillboardMode::Particles);
  on(24, m.fixed_size);
  if (depth) return bits;
  const bool unshaded = m.shading_mode == Std::ShadingMode::Unshaded;
  on(10, m.metallic_texture != nullptr);
  on(11, m.roughness_texture != nullptr);
  // Normal and occlusion maps affect lighting alone, so an unshaded surface goes without them and
  // does not split into more variants.
  on(12, !unshaded && m.normal_enabled && m.normal_texture);
  on(13, m.emission_enabled);
  on(14, m.emission_enabled && m.emission_texture);
  on(15, !unshaded && m.ao_enabled && m.ao_texture);
  on(16, unshaded);
  on(17, !unshaded && m.shading_mode == Std::ShadingMode::PerVertex);
  on(18, m.cull_mode == Std::CullMode::Disabled);
  on(19, m.disable_ambient_light);
  on(20, m.blend_mode == Std::BlendMode::Add);
  on(kReceiveShadowsBit, m.receive_shadows);
  return bits;
}

// Reads the features from the render modes of a user shader. Unshaded and double-sided are set for
// depth passes too; the rest concern shading and would add depth variants without need.
uint32_t shader_bits(const Shader& shader, bool depth) {
  uint32_t bits = 0;
  auto on = [&bits](uint32_t bit, bool value) { bits |= value ? 1u << bit : 0u; };
  on(16, shader.is_unshaded());
  on(18, shader.has_mode("cull_disabled"));
  if (depth) return bits;
  on(19, shader.has_mode("ambient_light_disabled"));
  on(20, shader.has_mode("blend_add"));
  on(kReceiveShadowsBit, !shader.has_mode("shadows_disabled"));
  return bits;
}

}  // namespace

// Finds or builds the program for a material in a pass. The feature bits are gathered first, then
// looked up together with the shader's identity and version; a miss builds the variant on the
// spot, in the middle of drawing. Null means that it failed to build, and draw_item then skips the
// draw.
Program* GlRenderer::Impl::program_for(const Material* material, bool skinned, bool skin8,
                                       bool instanced, Pass pass, bool see_through_shadow) {
  const bool depth = pass == Pass::Shadow || pass == Pass::Prepass;
  // Dropped outside the shadow pass, where it would split variants to no purpose.
  see_through_shadow = see_through_shadow && pass == Pass::Shadow;
  uint32_t bits = (skinned ? 1u : 0u) | (skin8 ? 2u : 0u) | (depth ? 4u : 0u) |
                  (instanced ? 1u << kInstancedBit : 0u) |
                  (see_through_shadow ? 1u << kShadowDitherBit : 0u);
  const Shader* shader = nullptr;
  if (material && material->kind() == Material::Kind::Shader)
    shader = static_cast<const ShaderMaterial*>(material)->shader.get();
  if (shader) {
    bits |= shader_bits(*shader, depth);
  } else {
    // No material at all, or a shader material without a shader, falls back to the default one.
    const auto* m = material && material->kind() == Material::Kind::Standard
                        ? static_cast<const Std*>(material)
                        : default_material.get();
    bits |= standard_bits(*m, depth, see_through_shadow);
    // Soft edges read the depth copy, which only the transparent pass has.
    if (pass == Pass::Transparent && m->proximity_fade_enabled) bits |= 1u << kProximityFadeBit;
  }
  const auto key = std::make_tuple(shader ? shader->get_instance_id() : 0,
                                   shader ? shader->get_version() : 0, bits);
  if (auto it = programs.find(key); it != programs.end())
    return it->second.valid ? &it->second : nullptr;

  Program& p = programs[key];  // stays invalid when the build fails, so it is tried once
  if (shader) {
    // One report per broken shader version, not one per variant.
    const auto failed = failed_shaders.find(shader->get_instance_id());
    // The entry made above stays invalid, so this variant returns null from the lookup next time.
    // An edited shader has a new version and gets another try.
    if (failed != failed_shaders.end() && failed->second == shader->get_version()) return nullptr;
  }
  std::string defines = defines_of(bits), log;
  if (!shader) {
    const GLuint id = link_program(scene_vertex_source(defines, nullptr),
                                   scene_fragment_source(defines, nullptr), &log);
    if (!id) {
      log_error("GlRenderer: standard shader failed to build:\n" + log);
      return nullptr;
    }
    init_program(p, id, nullptr);
    return &p;
  }
  std::string error;
  UserShader& parsed = parsed_shaders[shader->get_instance_id()];
  // Parsing is repeated for each variant and replaces the last result for this shader.
  parsed = parse_user_shader(shader->get_code(), &error);
  if (!error.empty()) {
    failed_shaders[shader->get_instance_id()] = shader->get_version();
    log_error("GlRenderer: shader '" + shader->resource_name + "': " + error);
    return nullptr;
  }
  // These defines follow from the shader's text, which its identity and version already stand for,
  // so they need no bits in the key.
  if (parsed.writes_position) defines += "#define USER_POSITION\n";
  if (parsed.uses_alpha_scissor) defines += "#define USER_ALPHA_SCISSOR\n";
  if (parsed.fragment.find("NORMAL_MAP") != std::string::npos)
    defines += "#define USER_NORMAL_MAP\n";
  const GLuint id = link_program(scene_vertex_source(defines, &parsed),
                                 scene_fragment_source(defines, &parsed), &log);
  if (!id) {
    failed_shaders[shader->get_instance_id()] = shader->get_version();
    log_error("GlRenderer: shader '" + shader->resource_name + "' failed to build:\n" + log);
    return nullptr;
  }
  init_program(p, id, &parsed);
  return &p;
}

// Fills the uniform block shared by the frame's programs from the plan and the environment.
// Colours are converted to linear and multiplied by their energy here, so the shaders get ready
// values. It runs after plan_frame and before the first draw, the shadow passes included.
void GlRenderer::Impl::fill_frame_uniforms() {
  const RenderFrame& f = *frame;
  GpuFrame& g = gpu_frame;
  // Starting from zeros keeps lights of the last frame out of unused entries.
  g = GpuFrame{};
  g.view = plan.view;
  g.projection = plan.projection;
  g.inv_view = plan.inverse_view;
  // Time wraps every hour, so 7325 s is sent as 125. Below 3600 a float still has steps well under
  // a millisecond, which it would lose over days.
  g.camera = glm::vec4(plan.camera_position, static_cast<float>(std::fmod(f.time, 3600.0)));
  g.viewport = glm::vec4(plan.render_size.x, plan.render_size.y, 1.0f / plan.render_size.x,
                         1.0f / plan.render_size.y);

  static const Environment default_environment;
  static const Sky default_sky;
  const Environment& env = f.environment ? *f.environment : default_environment;
  const Sky& sky = env.sky ? *env.sky : default_sky;
  const bool sky_background = env.background_mode == Environment::Background::Sky;
  g.sky_top =
      glm::vec4(glm::vec3(linear(sky.sky_top_color, sky.sky_energy_multiplier)), sky.sky_curve);
  g.sky_horizon = linear(sky.sky_horizon_color, sky.sky_energy_multiplier);
  g.ground_bottom = glm::vec4(
      glm::vec3(linear(sky.ground_bottom_color, sky.ground_energy_multiplier)), sky.ground_curve);
  g.ground_horizon = linear(sky.ground_horizon_color, sky.ground_energy_multiplier);
  const glm::vec3 background =
      glm::vec3(linear(env.background_color, env.background_energy_multiplier));
  // Ambient light as a gradient from below to above; a flat colour is both ends alike.
  glm::vec3 top(0.0f), bottom(0.0f);
  // Light from above is taken as 40% horizon and 60% top colour: 1.0 and 0.5 give 0.7. Light from
  // below is mixed the same way from the ground colours.
  const glm::vec3 sky_up = glm::mix(glm::vec3(g.sky_horizon), glm::vec3(g.sky_top), 0.6f);
  const glm::vec3 sky_down =
      glm::mix(glm::vec3(g.ground_horizon), glm::vec3(g.ground_bottom), 0.6f);
  switch (env.ambient_light_source) {
    case Environment::AmbientSource::Disabled:
      break;
    case Environment::AmbientSource::Color: {
      const glm::vec3 c = glm::vec3(linear(env.ambient_light_color, env.ambient_light_energy));
      // The sky has a share here when it is the background. A contribution of 0.25 mixes three
      // quarters of the ambient colour with a quarter of sky light.
      const float k =
          sky_background ? std::clamp(env.ambient_light_sky_contribution, 0.0f, 1.0f) : 0.0f;
      top = glm::mix(c, sky_up * env.ambient_light_energy, k);
      bottom = glm::mix(c, sky_down * env.ambient_light_energy, k);
      break;
    }
    case Environment::AmbientSource::Sky:
    case Environment::AmbientSource::Background:
      if (sky_background) {
        top = sky_up * env.ambient_light_energy;
        bottom = sky_down * env.ambient_light_energy;
      } else {
        // With no sky to draw from, the flat background colour lights from both ends.
        top = bottom = background * env.ambient_light_energy;
      }
      break;
  }
  g.ambient_top = glm::vec4(top, 1.0f);
  g.ambient_bottom = glm::vec4(bottom, 1.0f);
  g.fog_color =
      glm::vec4(glm::vec3(linear(env.fog_light_color, env.fog_light_energy)), env.fog_density);
  g.fog_params = glm::vec4(env.fog_sky_affect, env.fog_height, env.fog_height_density,
                           env.fog_enabled ? 1.0f : 0.0f);
  // The last two are the size of a texel as a share of the atlas. They are 0 when there is no
  // atlas, which avoids a division by zero.
  g.shadow_params =
      glm::vec4(shadow_filter_taps(f.settings.directional_shadow_filter),
                shadow_filter_taps(f.settings.positional_shadow_filter),
                plan.directional_atlas_size ? 1.0f / plan.directional_atlas_size : 0.0f,
                plan.positional_atlas_size ? 1.0f / plan.positional_atlas_size : 0.0f);
  g.counts = glm::ivec4(static_cast<int>(plan.directional.size()),
                        static_cast<int>(plan.positional.size()), sky_background ? 1 : 0, 0);

  for (size_t i = 0; i < plan.directional.size(); ++i) {
    const DirectionalPlan& d = plan.directional[i];
    const RenderLight& l = *d.light;
    // Lights shine along their local -Z. The 0 in w drops the translation, and the sign is turned
    // so that the vector points towards the light. Positional lights further down keep the
    // direction of the beam.
    const glm::vec3 toward =
        -glm::normalize(glm::vec3(to_glm(l.transform) * glm::vec4(0, 0, -1, 0)));
    GpuDirectional& out = g.directional[i];
    // -1 in w says that the light has no shadow view.
    out.direction = glm::vec4(toward, static_cast<float>(d.first_view));
    out.color = glm::vec4(glm::vec3(linear(l.color, l.energy)), l.specular);
    out.cascade_far =
        glm::vec4(d.cascade_far[0], d.cascade_far[1], d.cascade_far[2], d.cascade_far[3]);
    out.shadow = glm::vec4(d.cascade_count, l.shadow_bias, l.shadow_normal_bias, l.shadow_blur);
  }
  for (size_t i = 0; i < plan.positional.size(); ++i) {
    const PositionalPlan& p = plan.positional[i];
    const RenderLight& l = *p.light;
    const bool spot = l.type == RenderLight::Type::Spot;
    GpuPositional& out = g.positional[i];
    // A range of 0 or less becomes 0.001, so the value sent stays above zero.
    out.position_range = glm::vec4(l.transform.origin, std::max(l.range, 0.001f));
    out.color = glm::vec4(glm::vec3(linear(l.color, l.energy)), l.specular);
    out.direction =
        glm::vec4(glm::normalize(glm::vec3(to_glm(l.transform) * glm::vec4(0, 0, -1, 0))),
                  spot ? 1.0f : 0.0f);
    // The angle is used as it stands and not halved: 60 degrees gives a cosine of 0.5.
    const float cone = std::cos(std::clamp(l.spot_angle, 0.1f, 179.0f) * 3.14159265f / 180.0f);
    out.params =
        glm::vec4(l.attenuation, cone, l.spot_angle_attenuation, static_cast<float>(p.first_view));
    out.shadow = glm::vec4(l.shadow_bias, l.shadow_normal_bias, l.shadow_blur, 0.0f);
  }
  for (size_t i = 0; i < plan.shadow_views.size(); ++i) {
    const ShadowView& v = plan.shadow_views[i];
    const float size =
        static_cast<float>(v.atlas == 0 ? plan.directional_atlas_size : plan.positional_atlas_size);
    g.shadow_views[i].view_projection = v.view_projection;
    // Goes from pixels to shares of the atlas: an offset of 1024 in an atlas of 2048 becomes 0.5.
    g.shadow_views[i].rect = glm::vec4(v.rect) / size;
    g.shadow_views[i].params = glm::vec4(v.texel_size, v.perspective ? 1.0f : 0.0f, 0.0f, 0.0f);
  }
  glBindBuffer(GL_UNIFORM_BUFFER, frame_ubo.get());
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(GpuFrame), &g);
  glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frame_ubo.get());
}

// Packs the bone matrices of the frame's instances into one buffer, a slot for each, and notes the
// slot in bone_slot. Instances without bones or without a mesh keep -1, and draw_item then uses a
// program without skinning.
void GlRenderer::Impl::fill_bones() {
  const RenderFrame& f = *frame;
  bone_slot.assign(f.instances.size(), -1);
  bone_rows.clear();
  // A slot is rounded up to the uniform buffer alignment, as glBindBufferRange refuses other
  // offsets: at an alignment of 256, 1000 bytes would take 1024. draw_item computes the same step,
  // and the two have to agree.
  const size_t rows_per_slot =
      static_cast<size_t>((kBoneSlotBytes + ubo_alignment - 1) / ubo_alignment * ubo_alignment) /
      16;
  int slots = 0;
  for (size_t i = 0; i < f.instances.size(); ++i) {
    const RenderInstance& inst = f.instances[i];
    if (inst.bones.empty() || !inst.mesh) continue;
    if (inst.bones.size() > static_cast<size_t>(kMaxBones) && !warned_bones) {
      warned_bones = true;
      log_error(
          "GlRenderer: a skinned mesh uses more than 256 bones; the rest stay in the rest pose");
    }
    bone_slot[i] = slots++;
    const size_t base = bone_rows.size();
    // Adds a whole slot at once. Padding after the last bone stays zero and lies outside the range
    // that draw_item binds.
    bone_rows.resize(base + rows_per_slot, glm::vec4(0.0f));
    const size_t count = std::min(inst.bones.size(), static_cast<size_t>(kMaxBones));
    for (size_t b = 0; b < count; ++b) {
      // glm stores columns first, so m[column][r] gathers row r, and the translation ends up in
      // the w of the three rows.
      const glm::mat4 m = inst.bones[b].to_mat4();
      // Row-major 3×4: three rows of the affine matrix.
      for (int r = 0; r < 3; ++r)
        bone_rows[base + b * 3 + r] = glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]);
    }
    // The bones left over get identity rows. A vertex may name a bone up to the limit, and zero
    // rows would collapse it to the origin.
    for (size_t b = count; b < static_cast<size_t>(kMaxBones); ++b) {
      bone_rows[base + b * 3 + 0] = {1, 0, 0, 0};
      bone_rows[base + b * 3 + 1] = {0, 1, 0, 0};
      bone_rows[base + b * 3 + 2] = {0, 0, 1, 0};
    }
  }
  if (bone_rows.empty()) return;
  const size_t bytes = bone_rows.size() * sizeof(glm::vec4);
  glBindBuffer(GL_UNIFORM_BUFFER, bone_ubo.get());
  // The new size is half as much again as needed, so a slowly rising count does not reallocate
  // each frame: 40000 bytes allocate 60000.
  if (bytes > bone_ubo_size) {
    bone_ubo_size = bytes * 3 / 2;
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(bone_ubo_size), nullptr,
                 GL_STREAM_DRAW);
  }
  glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(bytes), bone_rows.data());
}

// Makes or resizes the atlases the plan asks for and leaves the others as they are. Comparison and
// filter settings belong to the texture, so they are set after a rebuild and not each frame.
void GlRenderer::Impl::ensure_shadow_atlases() {
  const GLenum dir_format =
      frame->settings.directional_shadow_16_bits ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
  auto prepare = [](Target& t, int size, GLenum format, const char* what) {
    const bool rebuild = !t.fbo || t.size != Vector2i(size, size) || !t.depth;
    if (!rebuild) return;
    ensure_target(t, Vector2i(size, size), 0, format, what);
    // If the depth texture could not be made, render() binds the 1×1 dummy in its place.
    if (!t.depth) return;
    // The scratch unit takes the binding, so the units set up for drawing keep theirs.
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, t.depth.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // Compared depth filters (hardware PCF), in WebGL 2 too.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  };
  if (plan.directional_atlas_size > 0) {
    // prepare() compares sizes and not formats, so a change between 16 and 24 bits drops the
    // target here to force a rebuild.
    if (directional_depth_format != dir_format) directional_atlas = Target{};
    directional_depth_format = dir_format;
    prepare(directional_atlas, plan.directional_atlas_size, dir_format, "directional shadows");
  }
  if (plan.positional_atlas_size > 0)
    prepare(positional_atlas, plan.positional_atlas_size, GL_DEPTH_COMPONENT24,
            "positional shadows");
}

// Draws the casters of each shadow view into its rectangle of an atlas. The atlases are taken in
// turn, so the framebuffer is bound and cleared once for each, before its views. An atlas without
// views, or one that could not be made, is skipped.
void GlRenderer::Impl::draw_shadows() {
  if (plan.shadow_views.empty()) return;
  ensure_shadow_atlases();
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes stored depths away from the light, by slope and by a constant, so that a lit surface is
  // less prone to shadow itself. StateCache does not track this state, so it is switched off by
  // hand at the end.
  glPolygonOffset(1.5f, 2.0f);
  state.set_color_write(false);
  state.set_blend(0);
  state.set_depth(true, true);
  for (int atlas = 0; atlas < 2; ++atlas) {
    Target& target = atlas == 0 ? directional_atlas : positional_atlas;
    if (!target.fbo) continue;
    bool any = false;
    for (const ShadowView& v : plan.shadow_views) any |= v.atlas == atlas;
    if (!any) continue;
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo.get());
    glViewport(0, 0, target.size.x, target.size.y);
    glClear(GL_DEPTH_BUFFER_BIT);
    for (const ShadowView& view : plan.shadow_views) {
      if (view.atlas != atlas) continue;
      glViewport(view.rect.x, view.rect.y, view.rect.z, view.rect.w);
      // Each view has its own matrix, so it counts as a pass of its own and makes the programs
      // take their matrices again.
      ++pass_serial;
      for (uint32_t c = 0; c < view.caster_count; ++c)
        draw_item(plan.casters[view.first_caster + c], Pass::Shadow, &view);
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  state.set_color_write(true);
}

namespace {

/// Render state and projection a material asks for.
struct MaterialState {
  int cull = 1;   // 0 none, 1 back, 2 front
  int blend = 1;  // see StateCache::set_blend
  bool depth_test = true;
  int depth_draw = 0;  // 0 opaque only, 1 always, 2 never
  bool fov_override = false;
  float fov = 75.0f;
  float z_clip = 1.0f;
};

// Reads a shader parameter when it holds exactly type T. Otherwise it returns false and leaves
// `out` alone, so a default set before stays.
template <class T>
bool param(const ShaderMaterial& m, const char* name, T* out) {
  const ShaderParameter v = m.get_shader_parameter(name);
  if (const T* p = std::get_if<T>(&v)) {
    *out = *p;
    return true;
  }
  return false;
}

// Collects the draw state of a material: from its fields for a standard one, from render modes and
// a few parameter names for a shader one. No material, or a shader material without a shader, gets
// the defaults of MaterialState, with back faces culled, mix blending and the depth test on.
MaterialState material_state(const Material* material) {
  MaterialState s;
  if (!material) return s;
  if (material->kind() == Material::Kind::Standard) {
    const auto* m = static_cast<const Std*>(material);
    s.cull = m->cull_mode == Std::CullMode::Disabled ? 0
             : m->cull_mode == Std::CullMode::Front  ? 2
                                                     : 1;
    // The 1 steps over "off", so the enum has to list its modes in the order of
    // StateCache::set_blend: mix, add, subtract, multiply.
    s.blend = 1 + static_cast<int>(m->blend_mode);
    s.depth_test = !m->no_depth_test;
    s.depth_draw = static_cast<int>(m->depth_draw_mode);
    s.fov_override = m->use_fov_override;
    s.fov = m->fov_override;
    s.z_clip = m->use_z_clip_scale ? std::clamp(m->z_clip_scale, 0.0f, 1.0f) : 1.0f;
    return s;
  }
  const auto* m = static_cast<const ShaderMaterial*>(material);
  if (!m->shader) return s;
  const Shader& sh = *m->shader;
  s.cull = sh.has_mode("cull_disabled") ? 0 : sh.has_mode("cull_front") ? 2 : 1;
  s.blend = sh.has_mode("blend_add")   ? 2
            : sh.has_mode("blend_sub") ? 3
            : sh.has_mode("blend_mul") ? 4
                                       : 1;
  s.depth_test = !sh.has_mode("depth_test_disabled");
  s.depth_draw = sh.has_mode("depth_draw_always") ? 1 : sh.has_mode("depth_draw_never") ? 2 : 0;
  bool use = false;
  float f = 0.0f;
  int i = 0;
  // The switch may be stored as a bool, an int or a float. For the latter two a value of 0 makes
  // the condition fail, and the override stays off.
  if (param(*m, "use_fov_override", &use) ||
      (param(*m, "use_fov_override", &i) && (use = i != 0)) ||
      (param(*m, "use_fov_override", &f) && (use = f != 0.0f)))
    s.fov_override = use;
  param(*m, "fov_override", &s.fov);
  if (param(*m, "z_clip_scale", &f)) s.z_clip = std::clamp(f, 0.0f, 1.0f);
  return s;
}

}  // namespace

// Sets the uniforms and textures of a material on the program in use. Uniforms that a shader
// material leaves unset are written too, because the program still holds the values of the
// material drawn before.
void GlRenderer::Impl::apply_material(Program& p, const Material* material) {
  p.last_material = material;
  if (!material || material->kind() == Material::Kind::Standard) {
    const auto* m = static_cast<const Std*>(material ? material : default_material.get());
    glUniform4fv(p.albedo, 1, glm::value_ptr(linear(m->albedo_color)));
    glUniform4f(p.uv_transform, m->uv1_scale.x, m->uv1_scale.y, m->uv1_offset.x, m->uv1_offset.y);
    glUniform4f(p.surface, m->metallic, m->roughness, m->metallic_specular, m->normal_scale);
    glUniform4fv(p.emission, 1, glm::value_ptr(linear(m->emission, m->emission_energy_multiplier)));
    glUniform4fv(p.metallic_channel, 1,
                 glm::value_ptr(channel_selector(m->metallic_texture_channel)));
    glUniform4fv(p.roughness_channel, 1,
                 glm::value_ptr(channel_selector(m->roughness_texture_channel)));
    glUniform4fv(p.ao_channel, 1, glm::value_ptr(channel_selector(m->ao_texture_channel)));
    glUniform4f(p.extra, m->alpha_scissor_threshold, m->ao_light_affect, m->proximity_fade_distance,
                0.0f);
    const Texture2D* textures[6] = {m->albedo_texture.get(),    m->metallic_texture.get(),
                                    m->roughness_texture.get(), m->normal_texture.get(),
                                    m->emission_texture.get(),  m->ao_texture.get()};
    // Albedo and emission hold colours and are decoded from sRGB; the others hold data and are
    // read raw.
    const bool srgb[6] = {true, false, false, false, true, false};
    for (int i = 0; i < 6; ++i) {
      // A variant without this texture has no location for it, so nothing is uploaded or bound.
      // Depth passes save most of the textures this way.
      if (p.tex[i] < 0) continue;
      // The unit is made active first, since texture_for may upload and binds on the active unit
      // while doing so.
      glActiveTexture(GL_TEXTURE0 + kFirstMaterialUnit + i);
      glBindTexture(GL_TEXTURE_2D, texture_for(textures[i], srgb[i], white.get()));
    }
    return;
  }
  const auto* m = static_cast<const ShaderMaterial*>(material);
  for (const auto& [name, u] : p.uniforms) {
    const ShaderParameter value = m->get_shader_parameter(name);
    if (u.unit >= 0) {
      // A sampler that holds no texture reads white, or black where the shader's hint asks for it.
      const Ref<Texture2D>* t = std::get_if<Ref<Texture2D>>(&value);
      glActiveTexture(GL_TEXTURE0 + u.unit);
      glBindTexture(GL_TEXTURE_2D, texture_for(t ? t->get() : nullptr, u.source_color,
                                               u.default_black ? black.get() : white.get()));
    } else if (!std::holds_alternative<std::monostate>(value)) {
      set_user_uniform(u, value);
    } else {
      set_initial_value(u);
    }
  }
}

// Draws one surface: finds its mesh and program, sends what has changed since the program's last
// draw, then issues the call. In camera passes the item names a VisibleObject, which leads to the
// instance; casters name the instance directly. `shadow_view` is null outside the shadow pass.
void GlRenderer::Impl::draw_item(const DrawItem& item, Pass pass, const ShadowView* shadow_view) {
  const VisibleObject* obj = pass == Pass::Shadow ? nullptr : &plan.objects[item.object];
  const uint32_t index = obj ? obj->instance : item.object;
  const RenderInstance& inst = frame->instances[index];
  GpuMesh* gm = mesh_for(*inst.mesh);
  if (item.surface >= gm->surfaces.size()) return;
  const GpuSurface& gs = gm->surfaces[item.surface];
  if (gs.count == 0) return;

  // A skinned surface without bone matrices draws in its bind pose.
  const bool skinned = gs.skinned && bone_slot[index] >= 0;
  const Material* material = item.material ? item.material : default_material.get();
  const bool instanced = instance_offset[index] >= 0;
  // Blended and fading surfaces let light through in the share they let the view through.
  const bool see_through_shadow =
      pass == Pass::Shadow && (inst.transparency > 0.0f || material->is_transparent());
  Program* p =
      program_for(material, skinned, skinned && gs.skin8, instanced, pass, see_through_shadow);
  if (!p) return;
  state.use(p->handle.get());
  const MaterialState ms = material_state(material);
  // The first draw of a program in a pass sends the view matrix. Clearing the material as well
  // makes the block below send the projection, which can also differ between passes. In a shadow
  // view the view matrix is identity, because the projection already holds both.
  if (p->pass_serial != pass_serial) {
    p->pass_serial = pass_serial;
    p->last_material = nullptr;
    glUniformMatrix4fv(p->view_matrix, 1, GL_FALSE,
                       glm::value_ptr(shadow_view ? glm::mat4(1.0f) : plan.view));
  }
  if (p->last_material != material) {
    apply_material(*p, material);
    // The projection goes out with the material, since a material can override the field of view.
    // The near and far planes stay the camera's, so depths remain comparable with those of other
    // surfaces.
    glm::mat4 projection = plan.projection;
    if (shadow_view)
      projection = shadow_view->view_projection;
    else if (ms.fov_override)
      projection =
          perspective_projection(ms.fov, plan.aspect, frame->camera.near, frame->camera.far);
    glUniformMatrix4fv(p->projection_matrix, 1, GL_FALSE, glm::value_ptr(projection));
    glUniform1f(p->z_clip, shadow_view ? 1.0f : ms.z_clip);
  }

  switch (pass) {
    case Pass::Shadow:
      // A double-sided caster is drawn from both sides, whatever its material culls.
      state.set_cull(inst.cast_shadow == ShadowCasting::DoubleSided ? 0 : ms.cull);
      state.set_depth(true, true);
      break;
    case Pass::Prepass:
      state.set_cull(ms.cull);
      // The material's depth_draw has no say here, as writing depth is all the prepass does.
      state.set_depth(ms.depth_test, true);
      break;
    case Pass::Opaque:
      state.set_cull(ms.cull);
      state.set_blend(0);
      // Opaque surfaces write depth unless the mode is 2, transparent ones when it is 1. Mode 0
      // thus means opaque surfaces alone.
      state.set_depth(ms.depth_test, ms.depth_draw != 2);
      // Decals pick the surfaces they land on by these bits.
      if (const uint32_t ref = stencil_layers(inst.layers); ref != stencil_ref) {
        // The stencil test lets each fragment through and serves to write: an object on layers 1
        // and 9 leaves 0x01 | 0x80 = 0x81 in its pixels.
        stencil_ref = ref;
        glStencilFunc(GL_ALWAYS, static_cast<GLint>(ref), 0xFF);
      }
      break;
    case Pass::Transparent:
      state.set_cull(ms.cull);
      state.set_blend(ms.blend);
      state.set_depth(ms.depth_test, ms.depth_draw == 1);
      break;
  }

  const glm::mat4 model = to_glm(inst.transform);
  glUniformMatrix4fv(p->model, 1, GL_FALSE, glm::value_ptr(model));
  // The inverse transpose keeps normals perpendicular to the surface under uneven scale: for a
  // scale of (2, 1, 1) it scales by (0.5, 1, 1).
  glUniformMatrix3fv(p->normal_matrix, 1, GL_FALSE,
                     glm::value_ptr(glm::transpose(glm::inverse(glm::mat3(model)))));
  if (obj) {
    glUniform1f(p->instance_alpha, obj->alpha);
    // Unused entries stay 0, which is a valid light index too, so the count sent in light_counts
    // has to say how many of them hold.
    int l[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < obj->light_count; ++i) l[i] = obj->lights[i];
    glUniform4iv(p->lights0, 1, l);
    glUniform4iv(p->lights1, 1, l + 4);
    glUniform4i(p->light_counts, obj->light_count, obj->directional_mask, 0, 0);
  } else {
    glUniform1f(p->instance_alpha, 1.0f - std::clamp(inst.transparency, 0.0f, 1.0f));
  }
  if (skinned) {
    const GLintptr slot_bytes =
        (kBoneSlotBytes + ubo_alignment - 1) / ubo_alignment * ubo_alignment;
    // Binds the slot of this instance alone, so bone numbers start at 0 for each mesh.
    glBindBufferRange(GL_UNIFORM_BUFFER, kBoneBinding, bone_ubo.get(),
                      bone_slot[index] * slot_bytes, kBoneSlotBytes);
  }
  // Values set on the instance override the material's for this draw. Samplers are left out, as
  // they go through texture units and not through set_user_uniform.
  if (inst.instance_parameters && !p->uniforms.empty()) {
    for (const auto& [name, value] : *inst.instance_parameters)
      if (const auto it = p->uniforms.find(name); it != p->uniforms.end() && it->second.unit < 0)
        set_user_uniform(it->second, value);
    p->last_material = nullptr;  // the next draw puts the material's own values back
  }

  state.bind_vao(gs.vao.get());
  if (!instanced) {
    if (gs.indexed)
      glDrawElements(gs.mode, gs.count, GL_UNSIGNED_INT, nullptr);
    else
      glDrawArrays(gs.mode, 0, gs.count);
    ++stats.draw_calls;
    stats.primitives += gs.primitives;
    return;
  }
  // The copies' attributes are bound for this draw only, so the surface's own vertex array
  // stays valid for plain draws of the same mesh.
  const GLsizei copies = static_cast<GLsizei>(inst.instance_data.size());
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo.get());
  // Five vec4 lie one after another, at locations 10 to 14, starting at this instance's offset in
  // the shared buffer. A divisor of 1 steps them once per copy instead of once per vertex.
  for (GLuint a = 0; a < 5; ++a) {
    glEnableVertexAttribArray(kInstanceAttribute + a);
    glVertexAttribPointer(
        kInstanceAttribute + a, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstanceData),
        reinterpret_cast<const void*>(instance_offset[index] + a * sizeof(Vector4)));
    glVertexAttribDivisor(kInstanceAttribute + a, 1);
  }
  if (gs.indexed)
    glDrawElementsInstanced(gs.mode, gs.count, GL_UNSIGNED_INT, nullptr, copies);
  else
    glDrawArraysInstanced(gs.mode, 0, gs.count, copies);
  for (GLuint a = 0; a < 5; ++a) glDisableVertexAttribArray(kInstanceAttribute + a);
  ++stats.draw_calls;
  stats.primitives += gs.primitives * copies;
}

// A list counts as one pass: the raised serial makes each program take the view, projection and
// material afresh at its first draw.
void GlRenderer::Impl::draw_list(const std::vector<DrawItem>& items, Pass pass) {
  ++pass_serial;
  for (const DrawItem& item : items) draw_item(item, pass, nullptr);
}

// Walks the list once with surfaces and extension items mixed, since blending needs one common
// order from back to front. Soft surfaces need a copy of the depth, because reading the depth
// texture of the framebuffer being drawn to is undefined in GL.
void GlRenderer::Impl::draw_transparent() {
  // Soft surfaces read the depth of what is already drawn.
  bool soft = false;
  // The copy costs a blit, so the list is searched for a surface that wants it first.
  for (const DrawItem& item : plan.transparent)
    if (item.kind != DrawKind::Extension && item.material &&
        item.material->kind() == Material::Kind::Standard &&
        static_cast<const Std*>(item.material)->proximity_fade_enabled) {
      soft = true;
      break;
    }
  if (soft) {
    const GLuint depth = context.copy_depth();
    glActiveTexture(GL_TEXTURE0 + kUnitDepthTexture);
    glBindTexture(GL_TEXTURE_2D, depth);
  }
  ++pass_serial;
  for (const DrawItem& item : plan.transparent) {
    if (item.kind != DrawKind::Extension) {
      draw_item(item, Pass::Transparent, nullptr);
      continue;
    }
    const auto& [extension, index] = extension_draws[item.object];
    extension->draw_transparent(context, index);
    // The extension's state is unknown: every program sets its material again.
    state.reset();
    ++pass_serial;
    // The extension may have bound another framebuffer, and the next items belong in the HDR
    // target.
    glBindFramebuffer(GL_FRAMEBUFFER, hdr.fbo.get());
  }
}

// Gathers the per-copy data of the instances into one buffer. The first loop lays out the offsets
// and the second uploads, once the size is known. Blocks of 8000 and 4000 bytes go to 0 and 8000,
// and a buffer that is too small grows to 12000 * 3 / 2 = 18000. An offset of -1 marks a plain
// draw.
void GlRenderer::Impl::fill_instances() {
  const RenderFrame& f = *frame;
  instance_offset.assign(f.instances.size(), -1);
  size_t bytes = 0;
  for (size_t i = 0; i < f.instances.size(); ++i) {
    if (f.instances[i].instance_data.empty() || !f.instances[i].mesh) continue;
    instance_offset[i] = static_cast<int64_t>(bytes);
    bytes += f.instances[i].instance_data.size_bytes();
  }
  if (bytes == 0) return;
  if (!instance_vbo) instance_vbo.reset(gen_buffer());
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo.get());
  if (bytes > instance_vbo_size) instance_vbo_size = bytes * 3 / 2;
  // Asking for new storage each frame, even at the same size, lets the driver keep last frame's
  // data for draws still running instead of waiting for them.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_vbo_size), nullptr,
               GL_STREAM_DRAW);
  for (size_t i = 0; i < f.instances.size(); ++i)
    if (instance_offset[i] >= 0)
      glBufferSubData(GL_ARRAY_BUFFER, instance_offset[i],
                      static_cast<GLsizeiptr>(f.instances[i].instance_data.size_bytes()),
                      f.instances[i].instance_data.data());
}

// Asks each extension for its transparent items and merges them into the plan's list. The `object`
// of such an item is its index in extension_draws, which leads back to the extension and the
// extension's own index. It adds to a finished plan, so it has to follow plan_frame.
void GlRenderer::Impl::plan_extensions() {
  extension_draws.clear();
  bool any = false;
  for (RenderPassExtension* e : extensions) {
    extension_scratch.clear();
    e->plan_transparent(*frame, plan, extension_scratch);
    for (const ExtensionDraw& d : extension_scratch) {
      DrawItem item;
      item.kind = DrawKind::Extension;
      item.object = static_cast<uint32_t>(extension_draws.size());
      // The running index breaks ties, so extension items of equal priority and depth keep the
      // order in which they were given.
      item.key = transparent_sort_key(d.priority, d.depth, item.object);
      extension_draws.emplace_back(e, d.index);
      plan.transparent.push_back(item);
      any = true;
    }
  }
  // Without extension items the list stays in the order plan_frame gave it.
  if (any)
    std::sort(plan.transparent.begin(), plan.transparent.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });
}

// Draws the sky after the opaque surfaces, tested against their depth but writing none, so a depth
// copy taken later is not changed by it. With another background the clear colour is enough and
// nothing is drawn.
void GlRenderer::Impl::draw_sky() {
  static const Environment default_environment;
  const Environment& env = frame->environment ? *frame->environment : default_environment;
  if (env.background_mode != Environment::Background::Sky) return;
  static const Sky default_sky;
  const Sky& sky = env.sky ? *env.sky : default_sky;
  state.use(sky_program.handle.get());
  glUniform4f(sky_background, 0.0f, 0.0f, 0.0f, 1.0f);
  // Dividing by 360 rather than 180 halves the angle: a sun_angle_max of 30 gives the cosine of 15
  // degrees, about 0.966.
  glUniform4f(sky_sun, std::cos(std::clamp(sky.sun_angle_max, 0.01f, 90.0f) * 3.14159265f / 360.0f),
              sky.sun_curve, 0.0f, 0.0f);
  state.set_cull(0);
  state.set_blend(0);
  state.set_depth(true, false);
  state.bind_vao(empty_vao.get());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.draw_calls;
}

// Maps the HDR picture into an 8-bit target of the output size. The HDR target has the render
// size, which may differ, so this pass also scales the picture.
void GlRenderer::Impl::tonemap() {
  static const Environment default_environment;
  const Environment& env = frame->environment ? *frame->environment : default_environment;
  ensure_target(ldr, frame->output_size, GL_RGBA8, 0, "output");
  glBindFramebuffer(GL_FRAMEBUFFER, ldr.fbo.get());
  glViewport(0, 0, ldr.size.x, ldr.size.y);
  state.use(tonemap_program.handle.get());
  glUniform4f(tonemap_params, static_cast<float>(env.tonemap_mode), env.tonemap_exposure,
              env.tonemap_white, 0.0f);
  glActiveTexture(GL_TEXTURE0);
  // This takes the place of the directional atlas on unit 0; render() binds the atlases again in
  // the next frame.
  glBindTexture(GL_TEXTURE_2D, hdr.color.get());
  state.set_cull(0);
  state.set_blend(0);
  state.set_depth(false, false);
  state.bind_vao(empty_vao.get());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.draw_calls;
}

// Gathers what extensions may use while a frame is drawn. The GL names are taken by value, so it
// is built anew each frame, once the HDR target has its size.
PassContext GlRenderer::Impl::pass_context() {
  PassContext c;
  c.copy_depth = [this] {
    // Later requests in the same frame get the same copy, so depth written after the first request
    // does not show in it.
    if (!depth_copied) {
      ensure_target(depth_copy, hdr.size, 0, GL_DEPTH24_STENCIL8,
                    "depth copy");  // blits need like formats
      glBindFramebuffer(GL_READ_FRAMEBUFFER, hdr.fbo.get());
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depth_copy.fbo.get());
      glBlitFramebuffer(0, 0, hdr.size.x, hdr.size.y, 0, 0, hdr.size.x, hdr.size.y,
                        GL_DEPTH_BUFFER_BIT, GL_NEAREST);
      // The blit changed both bindings, and drawing goes on in the HDR target.
      glBindFramebuffer(GL_FRAMEBUFFER, hdr.fbo.get());
      depth_copied = true;
    }
    return static_cast<uint32_t>(depth_copy.depth.get());
  };
  c.frame = frame;
  c.plan = &plan;
  c.hdr_framebuffer = hdr.fbo.get();
  c.hdr_color_texture = hdr.color.get();
  c.depth_texture = hdr.depth.get();
  c.frame_uniform_buffer = frame_ubo.get();
  c.render_size = plan.render_size;
  c.texture = [this](const Texture2D* texture, bool srgb) {
    glActiveTexture(GL_TEXTURE0 +
                    kScratchUnit);  // an upload binds it: keep the drawing units as they are
    return texture_for(texture, srgb, 0);
  };
  c.white_texture = white.get();
  c.black_texture = black.get();
  c.stats = &stats;
  return c;
}

// Every 60th frame drops the meshes and textures that have gone unused for more than 180 frames;
// erasing an entry frees its GL objects through the handles. One last used in frame 100 goes in
// frame 300, the first multiple of 60 above 280.
void GlRenderer::Impl::collect_garbage() {
  if (frame_number % 60 != 0) return;
  std::erase_if(meshes, [this](const auto& e) {
    return e.second.last_used + kCacheAgeFrames < frame_number;
  });
  std::erase_if(textures, [this](const auto& e) {
    return e.second.last_used + kCacheAgeFrames < frame_number;
  });
}

// Runs a whole frame. The order matters: the plan first, then the buffers that the passes read,
// then the shadows, since the shaded passes sample them. If the renderer is not ready or the
// output size is empty, it returns at once and the statistics of the last frame stay.
void GlRenderer::Impl::render(const RenderFrame& f) {
  if (!ready || f.output_size.x <= 0 || f.output_size.y <= 0) return;
  frame = &f;
  ++frame_number;
  stats = {};

  const auto t0 = Clock::now();
  plan_frame(f, plan);
  plan_extensions();
  const auto t1 = Clock::now();

  // Other code may have used the context since the last frame, so the cached values are dropped
  // and the basic state is set outright.
  state.reset();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
  // Equal depths have to pass: surfaces drawn in the prepass come again at the same depth, and
  // GL_LESS would reject them.
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CCW);
  // Values of attributes a surface does not have.
  glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
  // These values belong to the context and not to a vertex array, so other code can change them;
  // hence they are set each frame.
  glVertexAttrib4f(2, 1.0f, 0.0f, 0.0f, 1.0f);
  glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
  glVertexAttrib2f(4, 0.0f, 0.0f);
  glVertexAttrib2f(5, 0.0f, 0.0f);

  // The three buffers are filled before draw_shadows, whose casters need the bone slots and
  // instance offsets as much as the later passes do.
  fill_frame_uniforms();
  fill_bones();
  fill_instances();

  // Shadow samplers: the atlases when drawn, else a lit 1×1 stand-in.
  draw_shadows();
  glActiveTexture(GL_TEXTURE0 + kUnitDirectionalAtlas);
  glBindTexture(GL_TEXTURE_2D, plan.directional_atlas_size && directional_atlas.depth
                                   ? directional_atlas.depth.get()
                                   : dummy_shadow.get());
  glActiveTexture(GL_TEXTURE0 + kUnitPositionalAtlas);
  glBindTexture(GL_TEXTURE_2D, plan.positional_atlas_size && positional_atlas.depth
                                   ? positional_atlas.depth.get()
                                   : dummy_shadow.get());

  ensure_target(hdr, plan.render_size, GL_RGBA16F, GL_DEPTH24_STENCIL8, "HDR");
  if (!hdr.fbo) return;
  glBindFramebuffer(GL_FRAMEBUFFER, hdr.fbo.get());
  glViewport(0, 0, plan.render_size.x, plan.render_size.y);
  static const Environment default_environment;
  const Environment& env = f.environment ? *f.environment : default_environment;
  const glm::vec4 clear = env.background_mode == Environment::Background::Sky
                              ? glm::vec4(0.0f)
                              : linear(env.background_color, env.background_energy_multiplier);
  state.set_color_write(true);
  state.set_depth(true, true);
  glClearColor(clear.x, clear.y, clear.z, 1.0f);
  // glClear obeys the stencil mask, so all bits are opened first. Pixels that no opaque surface
  // covers keep the 0.
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  if (!plan.prepass.empty()) {
    state.set_color_write(false);
    draw_list(plan.prepass, Pass::Prepass);
    state.set_color_write(true);
  }
  glEnable(GL_STENCIL_TEST);
  // Fragments that fail the depth test leave the stencil as it is, and those that pass write their
  // layers.
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  // stencil_layers gives at most 0xFF, so no object matches this value and the first draw sets the
  // stencil function.
  stencil_ref = ~0u;
  draw_list(plan.opaque, Pass::Opaque);
  glDisable(GL_STENCIL_TEST);
  draw_sky();
  // The depth is new in this frame, so the copy of the last one no longer counts.
  depth_copied = false;
  context = pass_context();
  for (RenderPassExtension* e : extensions) e->after_opaque(context);
  // Extensions may leave another framebuffer bound and GL state changed, so the target is bound
  // again and the cache dropped before more is drawn.
  glBindFramebuffer(GL_FRAMEBUFFER, hdr.fbo.get());
  state.reset();
  draw_transparent();
  for (RenderPassExtension* e : extensions) e->after_transparent(context);
  for (RenderPassExtension* e : extensions) e->post_process(context);
  state.reset();
  state.set_color_write(true);
  tonemap();
  if (!extensions.empty()) {
    for (RenderPassExtension* e : extensions) e->overlay(context);
    state.reset();
    glDisable(GL_SCISSOR_TEST);  // the blit below is clipped by it
  }

  glBindFramebuffer(GL_READ_FRAMEBUFFER, ldr.fbo.get());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, output_framebuffer);
  // The picture is stretched to present_size when that is given. Linear filtering serves the
  // scaling; at equal sizes nearest copies pixel for pixel.
  const Vector2i present =
      f.present_size.x > 0 && f.present_size.y > 0 ? f.present_size : f.output_size;
  glBlitFramebuffer(0, 0, ldr.size.x, ldr.size.y, 0, 0, present.x, present.y, GL_COLOR_BUFFER_BIT,
                    present == ldr.size ? GL_NEAREST : GL_LINEAR);
  // Leaves the output bound and no vertex array or program, so later GL code does not alter the
  // renderer's objects by accident.
  glBindFramebuffer(GL_FRAMEBUFFER, output_framebuffer);
  glBindVertexArray(0);
  glUseProgram(0);
  state.reset();

  stats.objects = static_cast<int64_t>(plan.objects.size());
  int64_t memory = hdr.bytes + ldr.bytes + directional_atlas.bytes + positional_atlas.bytes +
                   depth_copy.bytes +
                   static_cast<int64_t>(sizeof(GpuFrame) + bone_ubo_size + instance_vbo_size) +
                   effects->video_memory();
  for (const auto& [id, m] : meshes) memory += m.bytes();
  for (const auto& [id, t] : textures) memory += t.bytes;
  stats.video_memory += memory;  // after what the overlays (the interface) counted of theirs
  has_frame = true;
  collect_garbage();
  const auto t2 = Clock::now();
  // Both are CPU times, for planning and for issuing the GL calls. The GPU may still be working on
  // the frame, and that time is not included.
  timings.plan = std::chrono::duration<double>(t1 - t0).count();
  timings.submit = std::chrono::duration<double>(t2 - t1).count();
  frame = nullptr;
}

// --- Public -----------------------------------------------------------------------------

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it. The GL context has to be
// current at that point, since the handles delete their objects.
GlRenderer::~GlRenderer() = default;

void GlRenderer::render_frame(const RenderFrame& frame) { impl_->render(frame); }
RenderStats GlRenderer::get_stats() const { return impl_->stats; }
GlRenderer::Timings GlRenderer::last_timings() const { return impl_->timings; }
bool GlRenderer::is_ready() const { return impl_->ready; }

// Limited to what the context supports, which the constructor caps at 8: asking for 16 gives 8 or
// less. Values below 1 become 1, which means plain filtering.
void GlRenderer::set_max_anisotropy(float samples) {
  // Textures take it when next drawn.
  impl_->anisotropy = std::clamp(samples, 1.0f, impl_->supported_anisotropy);
}

float GlRenderer::get_max_anisotropy() const { return impl_->anisotropy; }
// Used by the final blit of the next frames. 0, the value at the start, is the default framebuffer
// of the context.
void GlRenderer::set_output_framebuffer(uint32_t framebuffer) {
  impl_->output_framebuffer = framebuffer;
}

// Null and duplicates are ignored, so no hook runs twice for one extension. The pointer is not
// owned: an extension has to be removed before it is destroyed.
void GlRenderer::add_extension(RenderPassExtension* extension) {
  if (extension && std::find(impl_->extensions.begin(), impl_->extensions.end(), extension) ==
                       impl_->extensions.end())
    impl_->extensions.push_back(extension);
}

void GlRenderer::remove_extension(RenderPassExtension* extension) {
  std::erase(impl_->extensions, extension);
}

// Reads back the tonemapped target at its own size, before the scaling for presenting. Returns
// null until a frame has been finished. glReadPixels into memory waits for the GPU, so calling
// this each frame is slow.
Ref<Image> GlRenderer::screenshot() {
  Impl& d = *impl_;
  if (!d.has_frame || !d.ldr.fbo) return nullptr;
  const Vector2i size = d.ldr.size;
  std::vector<uint8_t> pixels(static_cast<size_t>(size.x) * size.y * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, d.ldr.fbo.get());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  auto image = std::make_shared<Image>(size.x, size.y, Image::Format::RGBA8, std::move(pixels));
  image->flip_y();  // GL rows start at the bottom
  return image;
}

}  // namespace eng::gl
