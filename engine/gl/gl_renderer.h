#pragma once
// The OpenGL 3.3 forward renderer. Construct it with a current GL context (the window's);
// every call must come from the thread that owns that context.
//
// A frame: shadow atlases (directional cascades; omni faces and spots) → HDR target at the
// 3D render size: depth pre-pass items, opaque surfaces, sky, transparent surfaces back to
// front → tonemap and sRGB encode into the output at its full size (upscaling) → overlays
// (the interface) → copy to the output framebuffer, stretched to the present size.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/scene3d/rendering_backend.h"

namespace eng::gl {

struct FramePlan;
struct PassContext;

/// Extra passes hooked into the frame (effects: particles, decals, glow). GL names are
/// plain integers so this header stays free of GL.
class RenderPassExtension {
 public:
  virtual ~RenderPassExtension() = default;
  virtual void after_opaque(const PassContext&) {}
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
  uint32_t hdr_framebuffer = 0;   // bound when the hook runs
  uint32_t hdr_color_texture = 0;
  uint32_t depth_texture = 0;     // attached to the HDR framebuffer: do not sample it while drawing
  /// A texture holding the depth drawn so far (opaque surfaces and sky), copied on the first
  /// call of the frame; for effects that read depth while drawing (soft particles, decals).
  std::function<uint32_t()> copy_depth;
  uint32_t frame_uniform_buffer = 0;  // the FrameData block, bound at index 0
  Vector2i render_size{0, 0};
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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng::gl
