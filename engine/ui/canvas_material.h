#pragma once
// Canvas shaders: GLSL fragment code with named parameters, applied to a canvas item's own
// drawing. The code defines `void fragment()` and may declare its own uniforms; it reads
// and writes COLOR (the vertex colour, modulate applied), reads UV (0..1 across a rect) and
// TIME (seconds).
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "engine/core/math.h"

namespace eng {

struct CanvasShader {
  std::string name;
  std::string code;
};

using ShaderParam = std::variant<float, int, Vector2, Vector3, Color>;

class CanvasMaterial {
 public:
  explicit CanvasMaterial(std::shared_ptr<const CanvasShader> shader = nullptr)
      : shader_(std::move(shader)) {}
  const std::shared_ptr<const CanvasShader>& shader() const { return shader_; }
  void set_shader(std::shared_ptr<const CanvasShader> shader) { shader_ = std::move(shader); }

  void set_shader_parameter(const std::string& name, const ShaderParam& value) {
    params_[name] = value;
  }
  // Null when the parameter was never set.
  const ShaderParam* get_shader_parameter(const std::string& name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : &it->second;
  }
  const std::map<std::string, ShaderParam>& parameters() const { return params_; }

 private:
  std::shared_ptr<const CanvasShader> shader_;
  std::map<std::string, ShaderParam> params_;
};

}  // namespace eng
