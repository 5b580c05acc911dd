#pragma once
// A line of text in the world (name tags). Laid out and drawn by the backend from the
// interface's fonts and glyph atlas; it never casts a shadow. The text is centred on the node
// in its xy plane; `pixel_size` metres per font pixel, or with `fixed_size` the same size on
// screen at any distance (its size at 1 m from the camera). The visibility range fades it.

#include <memory>
#include <string>

#include "engine/scene3d/visual_instance_3d.h"

namespace eng {

class Font;  // engine/ui

class Label3D : public GeometryInstance3D {
 public:
  using Billboard = RenderLabel::Billboard;

  explicit Label3D(std::string name = "Label3D")
      : GeometryInstance3D(std::move(name), Kind::Effect) {
    cast_shadow = ShadowCasting::Off;
  }

  std::string text;            // UTF-8, one line
  std::shared_ptr<Font> font;  // null: the interface's default font
  int font_size = 32;
  int outline_size = 12;  // 0: no outline
  float pixel_size = 0.005f;
  Vector2 offset{0.0f, 0.0f};              // font pixels
  Color modulate{1.0f, 1.0f, 1.0f, 1.0f};  // sRGB; its alpha fades the outline too
  Color outline_modulate{0.0f, 0.0f, 0.0f, 1.0f};
  Billboard billboard = Billboard::Disabled;
  bool fixed_size = false;
  bool no_depth_test = false;
  bool double_sided = true;
  int render_priority = 0;

  void gather(RenderFrame& frame) const override;
};

}  // namespace eng
