#pragma once
// Materials are shared resources: many surfaces point at one, and code that derives
// variants (skins, outfits, view-model copies) duplicates them. Each has a name and,
// through Object, an identity number unique for the run.

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene3d/texture.h"

namespace eng {

class Material : public Resource {
 public:
  enum class Kind { Standard, Shader };

  virtual ~Material() = default;
  virtual Kind kind() const = 0;
  virtual Ref<Material> duplicate() const = 0;
  /// Whether the material needs the blended (sorted) pass.
  virtual bool is_transparent() const = 0;

  /// Order among transparent surfaces: lower draws first. Range -128..127.
  int render_priority = 0;
};

enum class TextureChannel { Red, Green, Blue, Alpha, Grayscale };

/// The settings of a standard material, kept apart so a duplicate copies them whole.
struct StandardMaterialSettings {
  enum class Transparency { Disabled, Alpha, AlphaScissor, AlphaDepthPrePass };
  enum class BlendMode { Mix, Add, Subtract, Multiply };
  enum class ShadingMode { Unshaded, PerPixel, PerVertex };
  enum class CullMode { Back, Front, Disabled };
  enum class DepthDrawMode { OpaqueOnly, Always, Never };
  enum class BillboardMode { Disabled, Enabled, FixedY, Particles };

  Transparency transparency = Transparency::Disabled;
  float alpha_scissor_threshold = 0.5f;
  BlendMode blend_mode = BlendMode::Mix;
  ShadingMode shading_mode = ShadingMode::PerPixel;
  CullMode cull_mode = CullMode::Back;
  DepthDrawMode depth_draw_mode = DepthDrawMode::OpaqueOnly;
  bool no_depth_test = false;
  bool receive_shadows = true;
  bool disable_ambient_light = false;

  Color albedo_color{1.0f, 1.0f, 1.0f, 1.0f};  // sRGB
  Ref<Texture2D> albedo_texture;               // sRGB
  bool vertex_color_use_as_albedo = false;
  bool vertex_color_is_srgb = false;  // vertex colours are sRGB and get converted to linear

  float metallic = 0.0f;
  float metallic_specular = 0.5f;  // "specular"
  Ref<Texture2D> metallic_texture;
  TextureChannel metallic_texture_channel = TextureChannel::Red;

  float roughness = 1.0f;
  Ref<Texture2D> roughness_texture;
  TextureChannel roughness_texture_channel = TextureChannel::Red;

  bool normal_enabled = false;
  Ref<Texture2D> normal_texture;
  float normal_scale = 1.0f;

  bool emission_enabled = false;
  Color emission{0.0f, 0.0f, 0.0f, 1.0f};  // sRGB
  float emission_energy_multiplier = 1.0f;
  Ref<Texture2D> emission_texture;

  bool ao_enabled = false;
  Ref<Texture2D> ao_texture;
  TextureChannel ao_texture_channel = TextureChannel::Red;
  float ao_light_affect = 0.0f;

  Vector3 uv1_scale{1.0f, 1.0f, 1.0f};
  Vector3 uv1_offset{0.0f, 0.0f, 0.0f};

  /// Enabled faces the camera; Particles also faces it but keeps each particle's own rotation
  /// about the view axis (and its scale).
  BillboardMode billboard_mode = BillboardMode::Disabled;
  bool billboard_keep_scale = false;
  /// Drawn the same size on screen at any distance: its size at 1 m from the camera.
  bool fixed_size = false;

  /// Soft edges where the surface meets what was drawn before it (transparent surfaces).
  bool proximity_fade_enabled = false;
  float proximity_fade_distance = 1.0f;

  // First-person meshes: their own field of view, and clip depth pulled toward the
  // camera so hands never sink into walls.
  bool use_fov_override = false;
  float fov_override = 75.0f;  // degrees, vertical
  bool use_z_clip_scale = false;
  float z_clip_scale = 1.0f;
};

class StandardMaterial3D : public Material, public StandardMaterialSettings {
 public:
  Kind kind() const override { return Kind::Standard; }
  Ref<Material> duplicate() const override;
  bool is_transparent() const override;
};

/// Shader parameter values by type; `std::monostate` means "not set".
using ShaderParameter = std::variant<std::monostate, bool, int, float, Vector2, Vector3, Vector4,
                                     Color, Ref<Texture2D>>;

/// Our GLSL 330 for a surface. The code declares its uniforms (optionally with hints,
/// `uniform vec4 tint : source_color;`), a `render_mode` line, and `void fragment()`
/// and optionally `void vertex()`; the backend wraps it with lighting, shadows,
/// skinning and the first-person projection. See engine/gl for the built-ins.
class Shader : public Resource {
 public:
  Shader() = default;
  explicit Shader(std::string code) { set_code(std::move(code)); }

  void set_code(std::string code);
  const std::string& get_code() const { return code_; }
  uint64_t get_version() const { return version_; }

  // What the code's render_mode line and built-in use say.
  bool is_unshaded() const { return unshaded_; }
  bool is_transparent() const { return transparent_; }
  bool has_mode(const std::string& mode) const;
  const std::vector<std::string>& render_modes() const { return modes_; }

 private:
  std::string code_;
  std::vector<std::string> modes_;
  bool unshaded_ = false;
  bool transparent_ = false;
  uint64_t version_ = 1;
};

class ShaderMaterial : public Material {
 public:
  Kind kind() const override { return Kind::Shader; }
  Ref<Material> duplicate() const override;
  bool is_transparent() const override { return shader && shader->is_transparent(); }

  void set_shader_parameter(const std::string& name, ShaderParameter value);
  /// The value set, or monostate.
  ShaderParameter get_shader_parameter(const std::string& name) const;
  const std::map<std::string, ShaderParameter>& get_shader_parameters() const { return params_; }

  Ref<Shader> shader;

 private:
  std::map<std::string, ShaderParameter> params_;
};

/// The material a surface shows: the override when set, else the mesh's own.
inline Ref<Material> active_material(const Ref<Material>& override_material,
                                     const Ref<Material>& own) {
  return override_material ? override_material : own;
}

}  // namespace eng
