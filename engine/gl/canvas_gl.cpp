/*
 * Draws a frame of batched 2D triangles: glyph atlas pages are synced first, then vertices and
 * indices go into two streaming buffers, then the batches are drawn in order. A batch uses either
 * the built-in textured program or the program built from its material's shader, and both share
 * one vertex shader. Textures and programs are cached under the raw address of the object they
 * came from, with a weak_ptr beside them to tell a live object from a later one at the same
 * address. Entries whose object has died are dropped at the end of a draw that got past the early
 * return.
 */
#include "engine/gl/canvas_gl.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/gl/gl_api.h"
#include "engine/gl/gl_util.h"
#include "engine/gl/glsl_version.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/texture.h"
#include "engine/ui/glyph_atlas.h"

namespace eng::gl {

namespace {

// Maps canvas pixels with y down to clip space with y up. With u_screen at 800x600, (0, 0) becomes
// (-1, 1), (400, 300) becomes (0, 0) and (800, 600) becomes (1, -1).
constexpr const char* kVertexShader = KORVANE_GLSL_VERSION R"(uniform vec2 u_screen;
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kDefaultFragment = KORVANE_GLSL_VERSION R"(uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
void main() {
  frag_color = clamp(v_color * texture(u_texture, v_uv), 0.0, 1.0);
}
)";

// Canvas shaders write `void fragment()` against these names.
constexpr const char* kShaderPrelude = KORVANE_GLSL_VERSION R"(in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
uniform float TIME;
vec2 UV;
vec4 COLOR;
#line 1
)";

// Goes after the shader's own code, since it calls the fragment() defined there. UV and COLOR are
// plain globals filled before the call, so a shader that leaves COLOR alone outputs the vertex
// colour.
constexpr const char* kShaderMain = R"(
void main() {
  UV = v_uv;
  COLOR = v_color;
  fragment();
  frag_color = clamp(COLOR, 0.0, 1.0);
}
)";

// Returns 0 after logging the driver's message, with the failed shader object already deleted, so
// callers have nothing to release.
GLuint compile(GLenum type, const std::string& source, const std::string& name) {
  GLuint shader = glCreateShader(type);
  const char* src = source.c_str();
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    log_error("Шейдер холста «" + name + "» не собран: " + log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Both stages are compiled before either is checked, so errors in both reach the log in one go.
// The shaders can be deleted right after linking because GL keeps an attached shader until its
// program goes. Returns 0 on any failure.
GLuint link(const std::string& fragment, const std::string& name) {
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, name);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, name);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    log_error("Шейдер холста «" + name + "» не собран: " + log);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// What was last uploaded for a texture. The image pointer is only compared, not followed, and
// together with the version it decides whether the pixels must be sent again.
struct UploadedTexture {
  std::weak_ptr<Texture2D> owner;
  const Image* image = nullptr;
  uint64_t version = 0;
  TextureHandle id;
  int64_t bytes = 0;
};

struct Program {
  std::weak_ptr<const CanvasShader> owner;
  ProgramHandle id;
  GLint screen = -1, time = -1;
  std::unordered_map<std::string, GLint> uniforms;
  // Looks a location up once and keeps it. A name the shader lacks is stored as -1, so it isn't
  // asked for again either.
  GLint uniform(const std::string& name) {
    auto it = uniforms.find(name);
    if (it == uniforms.end())
      it = uniforms.emplace(name, glGetUniformLocation(id.get(), name.c_str())).first;
    return it->second;
  }
};

// Writes to whichever program is in use, so glUseProgram has to come first. A location of -1 is a
// parameter the shader doesn't use, and it is skipped.
void set_uniform(GLint location, const ShaderParam& value) {
  if (location < 0) return;
  if (const float* f = std::get_if<float>(&value))
    glUniform1f(location, *f);
  else if (const int* i = std::get_if<int>(&value))
    glUniform1i(location, *i);
  else if (const Vector2* v2 = std::get_if<Vector2>(&value))
    glUniform2f(location, v2->x, v2->y);
  else if (const Vector3* v3 = std::get_if<Vector3>(&value))
    glUniform3f(location, v3->x, v3->y, v3->z);
  else if (const Color* c = std::get_if<Color>(&value))
    glUniform4f(location, c->r, c->g, c->b, c->a);
}

}  // namespace

struct CanvasRendererGL::Impl {
  VertexArrayHandle vao{gen_vertex_array()};
  BufferHandle vbo{gen_buffer()}, ebo{gen_buffer()};
  // Allocated sizes, not the bytes in use. They only grow.
  size_t vbo_bytes = 0, ebo_bytes = 0;
  ProgramHandle program;
  GLint screen_loc = -1, texture_loc = -1;
  std::vector<TextureHandle> atlas;
  std::vector<uint64_t> atlas_version;
  std::unordered_map<const Texture2D*, UploadedTexture> textures;
  std::unordered_map<const CanvasShader*, Program> programs;
  int draw_calls = 0;

  Impl() {
    program.reset(link(kDefaultFragment, "canvas"));
    screen_loc = glGetUniformLocation(program.get(), "u_screen");
    texture_loc = glGetUniformLocation(program.get(), "u_texture");
    // The vertex array records the attribute layout and the element buffer binding, so it must be
    // bound before both. draw() then gets them back with a single bind, and reallocating a
    // buffer's storage later doesn't disturb them, because the buffer names stay the same.
    glBindVertexArray(vao.get());
    glBindBuffer(GL_ARRAY_BUFFER, vbo.get());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo.get());
    const auto stride = static_cast<GLsizei>(sizeof(CanvasVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(CanvasVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(CanvasVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(CanvasVertex, color)));
    glBindVertexArray(0);
  }

  static void texture_params(GLint wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }

  // Uploads the pages that are new or changed since the last frame.
  void sync_atlas() {
    GlyphAtlas& glyphs = GlyphAtlas::get();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (size_t i = 0; i < glyphs.page_count(); ++i) {
      AtlasPage& page = glyphs.page(i);
      if (i >= atlas.size()) {
        TextureHandle t(gen_texture());
        glBindTexture(GL_TEXTURE_2D, t.get());
        texture_params(GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, AtlasPage::kSize, AtlasPage::kSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, page.rgba.data());
        atlas.push_back(std::move(t));
        atlas_version.push_back(page.version);
        page.mark_clean();
        continue;
      }
      if (atlas_version[i] == page.version) continue;
      glBindTexture(GL_TEXTURE_2D, atlas[i].get());
      // Sends full-width rows from dirty_top up to but not including dirty_bottom. Rows 10 to 14
      // mean top 10 and bottom 15: five rows, starting 10 * kSize * 4 bytes into the page. With an
      // empty range only the version is recorded.
      if (page.dirty_bottom > page.dirty_top) {
        const size_t offset = static_cast<size_t>(page.dirty_top) * AtlasPage::kSize * 4;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, page.dirty_top, AtlasPage::kSize,
                        page.dirty_bottom - page.dirty_top, GL_RGBA, GL_UNSIGNED_BYTE,
                        page.rgba.data() + offset);
      }
      atlas_version[i] = page.version;
      page.mark_clean();
    }
  }

  GLuint texture(const std::shared_ptr<Texture2D>& texture) {
    const Ref<Image> image = texture->get_image();
    if (!image || image->is_empty()) return 0;
    UploadedTexture& t = textures[texture.get()];
    if (t.owner.lock() != texture) {  // a new texture, or another one at a freed address
      t = UploadedTexture{};
      t.owner = texture;
    }
    // A different image in the same texture, or a new version of the same image, falls through to
    // an upload that reuses the GL texture name.
    if (t.id && t.image == image.get() && t.version == image->get_version()) return t.id.get();
    if (!t.id) t.id.reset(gen_texture());
    glBindTexture(GL_TEXTURE_2D, t.id.get());
    texture_params(texture->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    GLenum format = GL_RGBA;
    // Makes one- and two-channel images read as RGBA: L8 samples as (l, l, l, 1) and LA8 as (l, l,
    // l, a), so the shaders need no case for either.
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    switch (image->get_format()) {
      case Image::Format::L8:
        format = GL_RED;
        swizzle[1] = swizzle[2] = GL_RED;
        swizzle[3] = GL_ONE;
        break;
      case Image::Format::LA8:
        format = GL_RG;
        swizzle[1] = swizzle[2] = GL_RED;
        swizzle[3] = GL_GREEN;
        break;
      case Image::Format::RGB8:
        format = GL_RGB;
        break;
      case Image::Format::RGBA8:
        break;
    }
    // Rows are tightly packed. A 3-pixel RGB8 row is 9 bytes, and with an alignment of 4 GL would
    // step 12 bytes to the next one.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint internal = format == GL_RED   ? GL_R8
                           : format == GL_RG  ? GL_RG8
                           : format == GL_RGB ? GL_RGB8
                                              : GL_RGBA8;
    upload_swizzled(internal, format, Vector2i(image->get_width(), image->get_height()),
                    image->get_data().data(), swizzle);
    t.image = image.get();
    t.version = image->get_version();
    // Counted at four bytes a pixel whatever the format, so a 256x256 L8 image adds 262144.
    t.bytes = static_cast<int64_t>(image->get_width()) * image->get_height() * 4;
    return t.id.get();
  }

  Program* material_program(const CanvasMaterial& material) {
    const auto& shader = material.shader();
    if (!shader) return nullptr;
    Program& p = programs[shader.get()];
    // The owner is stored before the build, so a shader that fails keeps an entry with no program.
    // Later batches find that entry and get null without compiling and logging again for as long
    // as the shader object lives.
    if (p.owner.lock() != shader) {
      p = Program{};
      p.owner = shader;
      p.id.reset(link(std::string(kShaderPrelude) + shader->code + kShaderMain, shader->name));
      if (p.id) {
        p.screen = glGetUniformLocation(p.id.get(), "u_screen");
        p.time = glGetUniformLocation(p.id.get(), "TIME");
      }
    }
    return p.id ? &p : nullptr;
  }

  // Forget textures and shaders whose owners are gone.
  void collect() {
    // Runs after the batch loop, so a Program pointer handed out by material_program() can't be
    // erased while a batch still uses it.
    std::erase_if(textures, [](const auto& entry) { return entry.second.owner.expired(); });
    std::erase_if(programs, [](const auto& entry) { return entry.second.owner.expired(); });
  }

  void draw(const CanvasFrame& frame, Vector2i viewport, float time) {
    draw_calls = 0;
    if (frame.batches.empty() || viewport.x <= 0 || viewport.y <= 0 || !program) return;
    sync_atlas();
    glBindVertexArray(vao.get());
    const size_t vbytes = frame.vertices.size() * sizeof(CanvasVertex);
    const size_t ibytes = frame.indices.size() * sizeof(uint32_t);
    glBindBuffer(GL_ARRAY_BUFFER, vbo.get());
    if (vbytes > vbo_bytes) {
      // At least doubles, so a frame that grows little by little doesn't reallocate each time:
      // 1000 bytes held and 1100 needed gives 2000. The old contents are lost, which is fine as
      // the whole frame is written next.
      vbo_bytes = std::max(vbytes, vbo_bytes * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbo_bytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), frame.vertices.data());
    if (ibytes > ebo_bytes) {
      ebo_bytes = std::max(ibytes, ebo_bytes * 2);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ebo_bytes), nullptr,
                   GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes),
                    frame.indices.data());

    glViewport(0, 0, viewport.x, viewport.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so the framebuffer gathers coverage: 0.5 drawn over 0.5 gives 0.5
    // + 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Has to precede the loop: texture() and the binds below don't choose a unit themselves, and
    // u_texture reads unit 0.
    glActiveTexture(GL_TEXTURE0);

    GLuint current_program = 0;
    bool scissor = false;
    for (const CanvasBatch& b : frame.batches) {
      // A material without a shader also ends up with no custom program, and its batch is skipped
      // rather than drawn with the default one.
      GLuint use = program.get();
      Program* custom = b.material ? material_program(*b.material) : nullptr;
      if (b.material && !custom) continue;  // a shader that failed to build draws nothing
      if (custom) use = custom->id.get();
      if (use != current_program) {
        glUseProgram(use);
        current_program = use;
      }
      if (custom) {
        // Uniform values belong to a program, so each one needs its own copy of the screen size.
        glUniform2f(custom->screen, static_cast<float>(viewport.x), static_cast<float>(viewport.y));
        if (custom->time >= 0) glUniform1f(custom->time, time);
        for (const auto& [name, value] : b.material->parameters())
          set_uniform(custom->uniform(name), value);
      } else {
        glUniform2f(screen_loc, static_cast<float>(viewport.x), static_cast<float>(viewport.y));
        glUniform1i(texture_loc, 0);
        const GLuint tex =
            b.texture ? texture(b.texture)
                      : atlas[std::min(static_cast<size_t>(b.atlas_page), atlas.size() - 1)].get();
        if (!tex) continue;  // a texture without pixels draws nothing
        glBindTexture(GL_TEXTURE_2D, tex);
      }
      if (b.clip) {
        if (!scissor) glEnable(GL_SCISSOR_TEST);
        scissor = true;
        // Rounded outward so partly covered pixels stay in, then flipped because GL counts scissor
        // rows from the bottom. A clip from (10.2, 20.7) to (50.5, 60.1) in a viewport 600 high
        // becomes x 10, y 600 - 61 = 539, 41 by 41. The max() matters since GL rejects negative
        // sizes.
        const int x0 = static_cast<int>(std::floor(b.clip_rect.position.x));
        const int y0 = static_cast<int>(std::floor(b.clip_rect.position.y));
        const int x1 = static_cast<int>(std::ceil(b.clip_rect.get_end().x));
        const int y1 = static_cast<int>(std::ceil(b.clip_rect.get_end().y));
        glScissor(x0, viewport.y - y1, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
      } else if (scissor) {
        glDisable(GL_SCISSOR_TEST);
        scissor = false;
      }
      // The last argument is a byte offset into the bound element buffer: first_index 6 means 24.
      glDrawElements(
          GL_TRIANGLES, static_cast<GLsizei>(b.index_count), GL_UNSIGNED_INT,
          reinterpret_cast<void*>(static_cast<uintptr_t>(b.first_index) * sizeof(uint32_t)));
      ++draw_calls;
    }
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
    // Depth clears obey this mask too, so leaving it off would stop a later glClear from resetting
    // depth.
    glDepthMask(GL_TRUE);
    collect();
  }
};

CanvasRendererGL::CanvasRendererGL() : impl_(std::make_unique<Impl>()) {}
CanvasRendererGL::~CanvasRendererGL() = default;

void CanvasRendererGL::draw(const CanvasFrame& frame, Vector2i viewport, float time) {
  impl_->draw(frame, viewport, time);
}

int CanvasRendererGL::last_draw_calls() const { return impl_->draw_calls; }

int64_t CanvasRendererGL::video_memory() const {
  int64_t bytes =
      static_cast<int64_t>(impl_->atlas.size()) * AtlasPage::kSize * AtlasPage::kSize * 4;
  for (const auto& [_, t] : impl_->textures) bytes += t.bytes;
  return bytes + static_cast<int64_t>(impl_->vbo_bytes + impl_->ebo_bytes);
}

}  // namespace eng::gl
