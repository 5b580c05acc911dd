/*
 * Adds one RenderLabel to the frame per gather, unless the label has no text, no size, is out of
 * range or has faded out.
 */
#include "engine/scene3d/label_3d.h"

#include <algorithm>

namespace eng {

void Label3D::gather(RenderFrame& frame) const {
  if (text.empty() || font_size <= 0) return;
  RenderLabel l;
  l.transform = get_drawn_transform();
  float fade = 0.0f;
  if (!visibility_range_fade(glm::length(l.transform.origin - frame.camera.transform.origin),
                             &fade))
    return;
  // The stronger of the two wins; they do not add up: transparency 0.3 with fade 0.5 gives alpha
  // 0.5.
  l.alpha = 1.0f - std::clamp(std::max(transparency, fade), 0.0f, 1.0f);
  if (l.alpha <= 0.0f) return;
  l.text = text;
  // A raw pointer: the frame does not keep the font alive.
  l.font = font.get();
  l.font_size = font_size;
  l.outline_size = std::max(outline_size, 0);
  l.pixel_size = pixel_size;
  l.offset = offset;
  l.modulate = modulate;
  l.outline_modulate = outline_modulate;
  l.billboard = billboard;
  l.fixed_size = fixed_size;
  l.no_depth_test = no_depth_test;
  l.double_sided = double_sided;
  l.render_priority = render_priority;
  l.layers = layers;
  l.id = get_instance_id();
  frame.labels.push_back(l);
}

}  // namespace eng
