/*
 * Checks how parse_user_shader splits shader source into parts. Uniform declarations stay in the
 * common text without their hints and initial values, which move into separate maps keyed by
 * uniform name. Problems are reported through the error string, which stays empty on success. The
 * tests therefore look at both sides: what was extracted, and what text is left behind.
 */
#include "engine/scene3d/shader_language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace eng {
namespace {

TEST(ShaderLanguageTest, InitializersLeaveTheCodeAndBecomeValuesOfTheirTypes) {
  struct Case {
    const char* declaration;
    const char* name;
    // The variant compares its type as well as its value, so "float whole = 2" has to become 2.0f;
    // an int 2 would not be equal.
    ShaderParameter value;
  };
  const std::vector<Case> cases = {
      {"uniform float glow = 0.5;", "glow", 0.5f},
      {"uniform float tone = -1.0;", "tone", -1.0f},
      {"uniform float whole = 2;", "whole", 2.0f},
      {"uniform int style = 3;", "style", 3},
      {"uniform bool on = true;", "on", true},
      {"uniform bool off = false;", "off", false},
      {"uniform vec2 range = vec2(0.35, 0.65);", "range", Vector2(0.35f, 0.65f)},
      {"uniform vec2 scale = vec2(1.0);", "scale", Vector2(1.0f, 1.0f)},
      {"uniform vec3 cover = vec3( 0.4 ,0.3, 0.15 );", "cover", Vector3(0.4f, 0.3f, 0.15f)},
      {"uniform vec4 tint : source_color = vec4(1.0);", "tint", Vector4(1.0f)},
      {"uniform vec4 accent : source_color, hint_default_black = vec4(1.0, 0.42, 0.08, 1.0);",
       "accent", Vector4(1.0f, 0.42f, 0.08f, 1.0f)},
  };
  for (const Case& c : cases) {
    std::string error;
    const UserShader shader =
        parse_user_shader(std::string(c.declaration) + "\nvoid fragment() { ALBEDO = vec3(1.0); }",
                          &error);
    EXPECT_EQ(error, "") << c.declaration;
    // Stops here when the entry is absent, because at() below would throw.
    ASSERT_TRUE(shader.defaults.count(c.name)) << c.declaration;
    EXPECT_EQ(shader.defaults.at(c.name), c.value) << c.declaration;
    // The fragment body contains an equals sign of its own, so this also shows that the body isn't
    // part of the common text.
    EXPECT_EQ(shader.common.find('='), std::string::npos) << shader.common;
    // The semicolon straight after the name proves that the hints were cut along with the value.
    EXPECT_NE(shader.common.find(std::string(" ") + c.name + ";"), std::string::npos)
        << shader.common;
  }
}

TEST(ShaderLanguageTest, HintsStayApartAndUninitialisedUniformsHaveNoValue) {
  std::string error;
  // The constant's name begins with "uniform", so a parser that looked for that word without
  // checking where it ends would strip its value.
  const UserShader shader = parse_user_shader(
      "uniform sampler2D albedo_texture : source_color, hint_default_black;\n"
      "uniform vec4 tint : source_color;\n"
      "uniform float plain;\n"
      "const float uniform_scale = 2.0;\n"
      "void fragment() { ALBEDO = tint.rgb * plain * uniform_scale; }\n",
      &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(shader.defaults.empty());
  EXPECT_TRUE(shader.hints.at("albedo_texture").source_color);
  EXPECT_TRUE(shader.hints.at("albedo_texture").default_black);
  EXPECT_TRUE(shader.hints.at("tint").source_color);
  EXPECT_FALSE(shader.hints.count("plain"));
  EXPECT_NE(shader.common.find("uniform sampler2D albedo_texture;"), std::string::npos);
  EXPECT_NE(shader.common.find("uniform vec4 tint;"), std::string::npos);
  EXPECT_NE(shader.common.find("const float uniform_scale = 2.0;"), std::string::npos)
      << "only uniforms lose their initializers";
}

TEST(ShaderLanguageTest, AnInitializerThatIsNoLiteralIsAnError) {
  // Covers an expression, too few components, a constructor of the wrong type, a fraction for an
  // int, a number for a bool, and a missing value.
  for (const char* declaration :
       {"uniform float f = 2.0 * PI;", "uniform vec3 v = vec3(1.0, 2.0);",
        "uniform vec4 c = vec3(1.0);", "uniform int i = 1.5;", "uniform bool b = 1;",
        "uniform float g = ;"}) {
    std::string error;
    parse_user_shader(std::string(declaration) + "\nvoid fragment() { ALBEDO = vec3(1.0); }",
                      &error);
    // Looks for the word itself, so an unrelated parse error can't make the test pass.
    EXPECT_NE(error.find("initializer"), std::string::npos) << declaration << ": " << error;
  }
}

}  // namespace
}  // namespace eng
