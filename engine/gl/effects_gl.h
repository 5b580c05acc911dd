#pragma once
// The renderer's built-in effects pass (private to engine/gl; GlRenderer owns one):
//
// - Decals, after the opaque pass: each box is drawn from its back faces; every covered pixel
//   takes its world position from the depth copy and, when inside the box, is multiplied by
//   the decal's albedo (mixed by its coverage) and gets its emission added, in one draw with
//   dual-source blending. The stencil holds each opaque surface's render layers, so a decal
//   lands only on the layers of its cull mask. The surface normal is rebuilt from the depth.
// - 3D text, in the transparent pass: labels are laid out once into glyph-atlas quads (from
//   the interface's fonts) and drawn where they sort among the transparent surfaces, the
//   outline first, turned toward the camera and sized on screen as they ask.
// - Glow, before tonemapping: what is brighter than the environment's HDR threshold is
//   blurred over a chain of half-size images and blended back by its blend mode.

#include <cstdint>
#include <memory>

#include "engine/gl/gl_renderer.h"

namespace eng::gl {

class EffectsRenderer final : public RenderPassExtension {
 public:
  EffectsRenderer();
  ~EffectsRenderer() override;
  EffectsRenderer(const EffectsRenderer&) = delete;
  EffectsRenderer& operator=(const EffectsRenderer&) = delete;

  void plan_transparent(const RenderFrame& frame, const FramePlan& plan,
                        std::vector<ExtensionDraw>& out) override;
  void after_opaque(const PassContext& context) override;
  void draw_transparent(const PassContext& context, uint32_t index) override;
  void post_process(const PassContext& context) override;

  /// Bytes of the targets, buffers and atlas pages this pass holds.
  int64_t video_memory() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng::gl
