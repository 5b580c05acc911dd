/*
 * Checks loading shader files through ShaderLoader with real files in a temporary folder. A
 * fixture creates the folder, writes sources into it, captures log messages and deletes the tree
 * afterwards. The loader remembers the outcome per path, success and failure alike, so repeated
 * requests return the same shader or fail without logging again.
 */
#include "engine/scene3d/shader_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/log.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

class ShaderLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("korvane-shader-loader-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "shaders");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // loader reads it.
    std::ofstream(root_ / path, std::ios::binary) << text;
  }

  fs::path root_;
  LogCapture logs_;
};

TEST_F(ShaderLoaderTest, ReadsAFileOnceAndSharesTheShader) {
  write("shaders/tint.shader",
        "render_mode cull_disabled;\n"
        "uniform vec4 tint : source_color = vec4(1.0);\n"
        "void fragment() { ALBEDO = tint.rgb; }\n");
  ShaderLoader loader(root_.string());
  const Ref<Shader> shader = loader.load("shaders/tint.shader");
  ASSERT_TRUE(shader);
  EXPECT_TRUE(shader->has_mode("cull_disabled"));
  EXPECT_NE(shader->get_code().find("ALBEDO = tint.rgb"), std::string::npos);
  EXPECT_EQ(shader->resource_name, "shaders/tint.shader");

  // A later change to the file is not read again: every material shares the first shader.
  write("shaders/tint.shader", "void fragment() { ALBEDO = vec3(0.0); }\n");
  // Compares references: the same object must come back, not an equal one parsed anew.
  EXPECT_EQ(loader.load("shaders/tint.shader"), shader);
  EXPECT_TRUE(logs_.entries().empty());
}

TEST_F(ShaderLoaderTest, MissingOrBrokenFilesAreLoggedOnceWithTheirNames) {
  write("shaders/broken.shader", "void fragment() { ALBEDO = vec3(1.0);\n");
  write("shaders/no_semicolon.shader", "uniform float amount\nvoid fragment() {}\n");
  // The trailing slash checks that the root works with or without one.
  ShaderLoader loader(root_.string() + "/");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(loader.load("shaders/missing.shader"));
    EXPECT_FALSE(loader.load("shaders/broken.shader"));
    EXPECT_FALSE(loader.load("shaders/no_semicolon.shader"));
  }
  const std::vector<std::string> errors = logs_.texts(LogLevel::ERROR);
  // Nine failing loads leave three messages, one per path, in the order of the first round.
  ASSERT_EQ(errors.size(), 3u);
  // rfind with position 0 tests for a prefix; what follows the colon is left open.
  EXPECT_EQ(errors[0].rfind("ShaderLoader: файл шейдера «shaders/missing.shader» не открыт: ", 0),
            0u)
      << errors[0];
  EXPECT_EQ(errors[1],
            "ShaderLoader: шейдер «shaders/broken.shader» не разобран: unbalanced braces in "
            "fragment().");
  EXPECT_EQ(errors[2].rfind("ShaderLoader: шейдер «shaders/no_semicolon.shader» не разобран", 0),
            0u)
      << errors[2];
}

TEST_F(ShaderLoaderTest, GlobalLoaderLogsAMissingAssetOnce) {
  // The global loader outlives this test and remembers failures, so this path must not be
  // requested by another test in the same process.
  EXPECT_FALSE(load_shader("shaders/not_a_shader_of_ours.shader"));
  EXPECT_FALSE(load_shader("shaders/not_a_shader_of_ours.shader"));
  EXPECT_EQ(logs_.count(LogLevel::ERROR), 1u);
  EXPECT_EQ(&ShaderLoader::global(), &ShaderLoader::global());
}

}  // namespace
}  // namespace eng
