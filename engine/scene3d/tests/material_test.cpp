/*
 * Checks the settings that materials and shaders carry and how they are classified for drawing.
 * The standard material derives transparency from its properties, while a shader derives it from
 * its source text and render modes. Both material kinds are duplicated through the base class, and
 * the tests cast the result back to see that the concrete type and its values survived.
 */
#include <gtest/gtest.h>

#include "engine/scene3d/material.h"

namespace eng {
namespace {

TEST(MaterialTest, DuplicateCopiesEverySettingWithNewIdentity) {
  auto source = std::make_shared<StandardMaterial3D>();
  source->resource_name = "ak74m";
  source->render_priority = -8;
  source->albedo_color = Color(0.1f, 0.2f, 0.3f, 0.4f);
  source->albedo_texture =
      ImageTexture::create_from_image(std::make_shared<Image>(2, 2, Image::Format::RGBA8));
  source->transparency = StandardMaterial3D::Transparency::AlphaScissor;
  source->use_fov_override = true;
  source->fov_override = 60.0f;
  source->use_z_clip_scale = true;
  source->z_clip_scale = 0.7f;
  source->uv1_scale = Vector3(2, 3, 1);

  // The result is typed as the base class, so the cast below also proves that the copy kept its
  // derived type instead of being sliced.
  Ref<Material> copy = source->duplicate();
  auto* standard = dynamic_cast<StandardMaterial3D*>(copy.get());
  ASSERT_NE(standard, nullptr);
  EXPECT_NE(copy->get_instance_id(), source->get_instance_id());
  EXPECT_EQ(copy->resource_name, "ak74m");
  EXPECT_EQ(copy->render_priority, -8);
  EXPECT_EQ(standard->albedo_color, source->albedo_color);
  // Compares references, not pixels: source and copy share one texture object.
  EXPECT_EQ(standard->albedo_texture, source->albedo_texture);
  EXPECT_EQ(standard->transparency, StandardMaterial3D::Transparency::AlphaScissor);
  EXPECT_TRUE(standard->use_fov_override);
  EXPECT_EQ(standard->fov_override, 60.0f);
  EXPECT_EQ(standard->z_clip_scale, 0.7f);
  EXPECT_EQ(standard->uv1_scale, Vector3(2, 3, 1));

  // Writing to the copy must leave the source alone, so the colour is held by value.
  standard->albedo_color = Color(1, 1, 1, 1);
  EXPECT_EQ(source->albedo_color, Color(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST(MaterialTest, TransparentPass) {
  using T = StandardMaterial3D::Transparency;
  using B = StandardMaterial3D::BlendMode;
  struct Case {
    T transparency;
    B blend;
    bool transparent;
  };
  // Either setting can make a material transparent: additive blending does so even with
  // transparency disabled. Alpha scissor with normal mixing stays opaque, since a pixel is either
  // kept or dropped.
  const Case cases[] = {
      {T::Disabled, B::Mix, false}, {T::AlphaScissor, B::Mix, false},
      {T::Alpha, B::Mix, true},     {T::AlphaDepthPrePass, B::Mix, true},
      {T::Disabled, B::Add, true},
  };
  for (const Case& c : cases) {
    StandardMaterial3D m;
    m.transparency = c.transparency;
    m.blend_mode = c.blend;
    EXPECT_EQ(m.is_transparent(), c.transparent) << static_cast<int>(c.transparency);
  }
}

TEST(ShaderTest, RenderModesAndTransparency) {
  struct Case {
    const char* code;
    bool unshaded, transparent;
  };
  // The mode lists vary in spacing, with and without a blank after the comma. A plain text search
  // for ALPHA would also hit ALPHA_SCISSOR_THRESHOLD, so the last case needs the whole identifier
  // to be matched.
  const Case cases[] = {
      {"void fragment() { ALBEDO = vec3(1.0); }", false, false},
      {"render_mode unshaded, cull_disabled;\nvoid fragment() { ALBEDO = vec3(1.0); }", true,
       false},
      {"render_mode blend_add,unshaded;\nvoid fragment() { ALBEDO = vec3(1.0); }", true, true},
      {"void fragment() { ALBEDO = vec3(1.0); ALPHA = 0.5; }", false, true},
      // Scissor alone is a cut-out, not a blend.
      {"void fragment() { ALPHA_SCISSOR_THRESHOLD = 0.5; }", false, false},
  };
  for (const Case& c : cases) {
    Shader shader(c.code);
    EXPECT_EQ(shader.is_unshaded(), c.unshaded) << c.code;
    EXPECT_EQ(shader.is_transparent(), c.transparent) << c.code;
  }
  Shader shader("render_mode unshaded, cull_disabled;");
  EXPECT_TRUE(shader.has_mode("cull_disabled"));
  // Modes match as whole names; a mere prefix of cull_disabled doesn't count.
  EXPECT_FALSE(shader.has_mode("cull"));
}

TEST(ShaderMaterialTest, ParametersSetReadAndClear) {
  ShaderMaterial m;
  m.shader = std::make_shared<Shader>("void fragment() {}");
  m.set_shader_parameter("fade", 0.25f);
  m.set_shader_parameter("tint", Color(1, 0, 0, 1));
  // The literal is an int and must be stored as one: std::get with another type throws
  // std::bad_variant_access.
  m.set_shader_parameter("camo_style", 2);
  EXPECT_EQ(std::get<float>(m.get_shader_parameter("fade")), 0.25f);
  EXPECT_EQ(std::get<int>(m.get_shader_parameter("camo_style")), 2);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(m.get_shader_parameter("missing")));
  // Setting the empty alternative erases the entry. A later read then looks the same as for a name
  // that was never set, which the count on the parameter map tells apart from a stored empty
  // value.
  m.set_shader_parameter("fade", std::monostate{});
  EXPECT_EQ(m.get_shader_parameters().count("fade"), 0u);

  Ref<Material> copy = m.duplicate();
  auto* shader_copy = dynamic_cast<ShaderMaterial*>(copy.get());
  ASSERT_NE(shader_copy, nullptr);
  // The shader is shared by reference, while the parameter values travel with the copy.
  EXPECT_EQ(shader_copy->shader, m.shader);
  EXPECT_EQ(std::get<Color>(shader_copy->get_shader_parameter("tint")), Color(1, 0, 0, 1));
}

}  // namespace
}  // namespace eng
