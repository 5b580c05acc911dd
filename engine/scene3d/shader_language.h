#pragma once
// Our shader language for surfaces, split into its parts. A shader is GLSL 330 with
// `uniform` declarations that may carry hints (`uniform vec4 tint : source_color;`), a
// `render_mode` line, `void fragment()` and optionally `void vertex()`; the renderer wraps
// the parts with skinning, projection, lighting and shadows (engine/gl/scene_shader.h lists
// the built-ins). Loading a file checks it with the same parser the renderer uses.
//
// A uniform may have an initializer (`uniform float glow = 0.5;`) of a literal: a number, a
// boolean, or a vector constructor of numbers (`vec4(1.0)`, `vec3(0.4, 0.3, 0.15)`). The
// parser takes it out of the code, since OpenGL ES allows none, and the renderer sets it
// whenever a material leaves the uniform unset.

#include <map>
#include <string>

#include "engine/scene3d/material.h"

namespace eng {

struct UserShader {
  std::string common;    // uniforms, constants and helper functions
  std::string vertex;    // body of vertex(), may be empty
  std::string fragment;  // body of fragment(), may be empty
  bool writes_position = false;
  bool uses_alpha_scissor = false;
  bool writes_alpha = false;
  struct UniformHints {
    bool source_color = false;
    bool default_black = false;
  };
  std::map<std::string, UniformHints> hints;
  // The initializers, by uniform name, as written (a colour is not converted from sRGB).
  std::map<std::string, ShaderParameter> defaults;
};

/// Splits our shader language into its parts; `error` names what is malformed.
UserShader parse_user_shader(const std::string& code, std::string* error);

}  // namespace eng
