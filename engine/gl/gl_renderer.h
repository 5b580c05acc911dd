#pragma once
// The OpenGL 3.3 forward renderer. Construct it with a current GL context (the window's);
// every call must come from the thread that owns that context.
//
// A frame: shadow atlases (directional cascades; omni faces and spots) → HDR target at the
// 3D render size: depth pre-pass items, opaque surfaces (writing their render layers into the
// stencil), sky, decals, transparent surfaces and particles back to front with the 3D text
// among them → glow → tonemap and sRGB encode into the output at its full size (upscaling) →
// overlays (the interface) → copy to the output framebuffer, stretched to the present size.
// Decals, 3D text and glow are the built-in effects pass (effects_gl.h); more passes can be
// added as extensions.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/scene3d/rendering_backend.h"
#include "engine/scene3d/texture.h"

namespace eng::gl {

struct FramePlan;
struct PassContext;

/// A transparent draw of an extension's own, sorted with the frame's transparent surfaces.
struct ExtensionDraw {
  float depth = 0.0f;  // view depth of its centre
  int priority = 0;    // render priority, −128..127
  uint32_t index = 0;  // handed back to draw_transparent
};

/// Extra passes hooked into the frame. GL names are plain integers so this header stays free
/// of GL. A hook may change any GL state but must leave the depth function at GL_LEQUAL, the
/// stencil test off and the HDR framebuffer bound.
class RenderPassExtension {
 public:
  virtual ~RenderPassExtension() = default;
  /// After planning: the transparent draws this extension makes in this frame.
  virtual void plan_transparent(const RenderFrame&, const FramePlan&, std::vector<ExtensionDraw>&) {
  }
  virtual void after_opaque(const PassContext&) {}
  /// One of the draws planned above, at its place among the transparent surfaces.
  virtual void draw_transparent(const PassContext&, uint32_t /*index*/) {}
  virtual void after_transparent(const PassContext&) {}
  /// On the HDR image before tonemapping.
  virtual void post_process(const PassContext&) {}
  /// On the finished picture (tonemapped, sRGB, the frame's output size, its framebuffer
  /// bound) before it is stretched onto the window: where the interface is drawn, so that it
  /// is part of the picture a stretched viewport shows and of the screenshot.
  virtual void overlay(const PassContext&) {}
};

/// Where an extension pass draws and what it may read.
struct PassContext {
  const RenderFrame* frame = nullptr;
  const FramePlan* plan = nullptr;
  uint32_t hdr_framebuffer = 0;  // bound when the hook runs
  uint32_t hdr_color_texture = 0;
  uint32_t depth_texture =
      0;  // depth-stencil of the HDR framebuffer: do not sample it while drawing
  /// A texture holding the depth drawn so far (opaque surfaces and sky), copied on the first
  /// call of the frame; for effects that read depth while drawing (soft particles, decals).
  std::function<uint32_t()> copy_depth;
  uint32_t frame_uniform_buffer = 0;  // the FrameData block, bound at index 0
  Vector2i render_size{0, 0};
  /// The GL texture of `texture` (uploaded on first use), or 0 for none.
  std::function<uint32_t(const Texture2D* texture, bool srgb)> texture;
  uint32_t white_texture = 0, black_texture = 0;  // 1×1 stand-ins
  RenderStats* stats = nullptr;  // add the draw calls, primitives and video memory of the pass
};

class GlRenderer final : public RenderingBackend {
 public:
  GlRenderer();
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  void render_frame(const RenderFrame& frame) override;
  RenderStats get_stats() const override;
  Ref<Image> screenshot() override;

  /// Where the finished frame is copied (0: the window), stretched to `present_size`.
  void set_output_framebuffer(uint32_t framebuffer);
  void add_extension(RenderPassExtension* extension);
  void remove_extension(RenderPassExtension* extension);

  /// Seconds of CPU time of the last frame: planning (culling, lights, shadow views,
  /// sorting) and issuing the GL work (our state setup plus the driver's calls).
  struct Timings {
    double plan = 0.0;
    double submit = 0.0;
  };
  Timings last_timings() const;

  /// False when the context lacks what the renderer needs (then frames draw nothing).
  bool is_ready() const;

  /// Samples along a grazing footprint for mipmapped textures (1: plain trilinear), at most
  /// what the context offers and 8. By default the most, but 1 on Mesa's software rasteriser,
  /// whose anisotropic filter can take minutes over a single draw.
  void set_max_anisotropy(float samples);
  float get_max_anisotropy() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng::gl
