/*
 * Duplicates materials, stores shader parameters and decides which materials need the blended
 * pass. For shaders that answer comes from scanning the source text once in set_code.
 * ShaderMaterial reads it through its shader, so new code affects every material pointing at that
 * shader.
 */
#include "engine/scene3d/material.h"

#include <algorithm>
#include <cctype>

namespace eng {

Ref<Material> StandardMaterial3D::duplicate() const {
  auto copy = std::make_shared<StandardMaterial3D>();
  copy->resource_name = resource_name;
  copy->render_priority = render_priority;
  // Copies the settings base whole, so a field added there needs no line here, while one added to
  // Material does. Textures stay shared.
  static_cast<StandardMaterialSettings&>(*copy) = *this;
  return copy;
}

bool StandardMaterial3D::is_transparent() const {
  // AlphaScissor alone does not count as transparent, but any blend mode other than Mix does, even
  // with transparency Disabled.
  return transparency == Transparency::Alpha || transparency == Transparency::AlphaDepthPrePass ||
         blend_mode != BlendMode::Mix;
}

namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Matches whole words only: ALPHA is found in "ALPHA = 0.5" but not in "ALPHA_X".
bool has_token(const std::string& code, const std::string& token) {
  for (size_t at = code.find(token); at != std::string::npos; at = code.find(token, at + 1)) {
    const bool left = at == 0 || !is_word_char(code[at - 1]);
    const size_t end = at + token.size();
    const bool right = end >= code.size() || !is_word_char(code[end]);
    if (left && right) return true;
  }
  return false;
}

}  // namespace

void Shader::set_code(std::string code) {
  code_ = std::move(code);
  modes_.clear();
  // render_mode a, b, c;
  for (size_t at = code_.find("render_mode"); at != std::string::npos;
       at = code_.find("render_mode", at + 1)) {
    if (at > 0 && is_word_char(code_[at - 1])) continue;
    const size_t end = code_.find(';', at);
    if (end == std::string::npos) break;
    // 11 is the length of "render_mode". From "render_mode unshaded, blend_add;" come unshaded and
    // blend_add; the comma appended in the loop flushes the last name.
    std::string list = code_.substr(at + 11, end - at - 11);
    std::string mode;
    for (char c : list + ",") {
      if (c == ',') {
        if (!mode.empty()) modes_.push_back(mode);
        mode.clear();
      } else if (!std::isspace(static_cast<unsigned char>(c))) {
        mode += c;
      }
    }
  }
  // has_mode searches modes_, so the list must be complete by now.
  unshaded_ = has_mode("unshaded");
  transparent_ = has_mode("blend_add") || has_mode("blend_mix") || has_mode("blend_sub") ||
                 has_mode("blend_mul") || has_token(code_, "ALPHA");
  ++version_;
}

bool Shader::has_mode(const std::string& mode) const {
  return std::find(modes_.begin(), modes_.end(), mode) != modes_.end();
}

Ref<Material> ShaderMaterial::duplicate() const {
  auto copy = std::make_shared<ShaderMaterial>();
  copy->resource_name = resource_name;
  copy->render_priority = render_priority;
  // The shader is shared with the copy; the parameter map is the copy's own.
  copy->shader = shader;
  copy->params_ = params_;
  return copy;
}

void ShaderMaterial::set_shader_parameter(const std::string& name, ShaderParameter value) {
  // Setting monostate erases the entry, so the map never holds an unset value.
  if (std::holds_alternative<std::monostate>(value))
    params_.erase(name);
  else
    params_[name] = std::move(value);
}

ShaderParameter ShaderMaterial::get_shader_parameter(const std::string& name) const {
  const auto it = params_.find(name);
  return it == params_.end() ? ShaderParameter{} : it->second;
}

}  // namespace eng
