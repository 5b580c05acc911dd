/*
 * Checks shader loading from disk with real files in a scratch directory. The fixture makes the
 * directory before each test and deletes it after, while its log capture records what the loader
 * reports. One test covers a good file loaded twice, the other covers failures repeated three
 * times.
 */
#include "engine/ui/canvas_shader_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/log.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

class CanvasShaderLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    root_ = fs::temp_directory_path() / ("korvane-canvas-shaders-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "shaders");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // load reads it.
    std::ofstream(root_ / path, std::ios::binary) << text;
  }

  fs::path root_;
  LogCapture logs_;
};

TEST_F(CanvasShaderLoaderTest, ReadsAFileOnceAndSharesTheShaderUnderItsPath) {
  write("shaders/edge.shader",
        "uniform float flash;\n"
        "void fragment() { COLOR = vec4(1.0, 0.0, 0.0, flash * UV.x); }\n");
  CanvasShaderLoader loader(root_.string());
  const auto shader = loader.load("shaders/edge.shader");
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader->name, "shaders/edge.shader");
  EXPECT_NE(shader->code.find("uniform float flash;"), std::string::npos);
  // The file now holds other code, so getting the same pointer back shows that the second load did
  // not build a new shader.
  write("shaders/edge.shader", "void fragment() { COLOR = vec4(0.0); }\n");
  EXPECT_EQ(loader.load("shaders/edge.shader"), shader);
  EXPECT_TRUE(logs_.entries().empty());
}

TEST_F(CanvasShaderLoaderTest, MissingOrBrokenFilesAreLoggedOnceWithTheirNames) {
  write("shaders/open.shader", "void fragment() { COLOR = vec4(1.0);\n");
  write("shaders/vertex.shader", "void vertex() { }\n");
  CanvasShaderLoader loader(root_.string() + "/");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(loader.load("shaders/missing.shader"));
    EXPECT_FALSE(loader.load("shaders/open.shader"));
    EXPECT_FALSE(loader.load("shaders/vertex.shader"));
  }
  const std::vector<std::string> errors = logs_.texts(LogLevel::ERROR);
  // Nine failing loads leave three errors, in the order in which each path first failed.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].rfind("ShaderLoader: файл шейдера «shaders/missing.shader» не открыт: ", 0),
            0u)
      << errors[0];
  EXPECT_EQ(errors[1],
            "ShaderLoader: шейдер «shaders/open.shader» не разобран: unbalanced braces.");
  EXPECT_EQ(errors[2],
            "ShaderLoader: шейдер «shaders/vertex.shader» не разобран: no void fragment().");
}

}  // namespace
}  // namespace eng
