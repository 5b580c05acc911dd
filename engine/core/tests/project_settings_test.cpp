/*
 * Tests the process-wide settings store: typed getters with fallbacks, replacing and clearing
 * values, and the window size derived from two settings. The getters decide by the stored value's
 * type, so a name can be present and still read as its fallback. All tests go through one shared
 * instance, which the fixture resets before and after each of them.
 */
#include "engine/core/project_settings.h"

#include <gtest/gtest.h>

namespace {

using eng::ProjectSettings;
using eng::Vector2i;

class ProjectSettingsTest : public testing::Test {
 protected:
  void SetUp() override { project.reset_for_tests(); }
  void TearDown() override { project.reset_for_tests(); }
  // A reference to the singleton: values set here would leak into other tests without the resets
  // above.
  ProjectSettings& project = ProjectSettings::get();
};

TEST_F(ProjectSettingsTest, UnsetNamesAndValuesOfAnotherTypeReadAsTheFallback) {
  EXPECT_FALSE(project.has(ProjectSettings::DIRECTIONAL_SHADOW_SIZE));
  EXPECT_EQ(project.get_int(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 4096), 4096);
  EXPECT_TRUE(project.get_bool(ProjectSettings::DIRECTIONAL_SHADOW_16_BITS, true));
  EXPECT_TRUE(project.get_value("nothing/here").is_nil());

  // A value of the wrong type is stored, and has() reports it, but the typed getter skips it. Text
  // is not parsed as a number, and the integer 0 below is not taken for false, so the fallback
  // true comes back.
  project.set(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, "big");
  project.set(ProjectSettings::DIRECTIONAL_SHADOW_16_BITS, 0);
  EXPECT_TRUE(project.has(ProjectSettings::DIRECTIONAL_SHADOW_SIZE));
  EXPECT_EQ(project.get_int(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 4096), 4096);
  EXPECT_TRUE(project.get_bool(ProjectSettings::DIRECTIONAL_SHADOW_16_BITS, true));
}

TEST_F(ProjectSettingsTest, SetValuesAreReadBackReplacedAndCleared) {
  project.set(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 1024);
  project.set(ProjectSettings::DIRECTIONAL_SHADOW_16_BITS, false);
  project.set("custom/scale", 2.5);
  EXPECT_EQ(project.get_int(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 4096), 1024);
  EXPECT_FALSE(project.get_bool(ProjectSettings::DIRECTIONAL_SHADOW_16_BITS, true));
  // Numbers convert both ways.
  EXPECT_DOUBLE_EQ(project.get_float(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 0.0), 1024.0);
  // The fraction is lost in the conversion: 2.5 reads as 2.
  EXPECT_EQ(project.get_int("custom/scale", 0), 2);

  project.set(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 2048);
  EXPECT_EQ(project.get_int(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 4096), 2048);
  project.clear(ProjectSettings::DIRECTIONAL_SHADOW_SIZE);
  EXPECT_FALSE(project.has(ProjectSettings::DIRECTIONAL_SHADOW_SIZE));
  EXPECT_EQ(project.get_int(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 4096), 4096);
}

struct BaseSizeCase {
  const char* name;
  // A nil value means that the setting is left unset, which is not the same as setting it to zero.
  eng::Variant width, height;
  Vector2i expected;
};

class WindowBaseSize : public ProjectSettingsTest,
                       public testing::WithParamInterface<BaseSizeCase> {};

TEST_P(WindowBaseSize, EachComponentFallsBackAlone) {
  const BaseSizeCase& c = GetParam();
  // Skipping nil keeps "never set" apart from "set to something unusable"; both must end at the
  // default.
  if (!c.width.is_nil()) project.set(ProjectSettings::WINDOW_WIDTH, c.width);
  if (!c.height.is_nil()) project.set(ProjectSettings::WINDOW_HEIGHT, c.height);
  EXPECT_EQ(project.window_base_size(), c.expected);
}

// The defaults are 1280 by 720. Zero, negative numbers, text and 2^40, which doesn't fit a 32-bit
// component, each fall back without touching the other side: width -5 with height 600 gives 1280
// by 600. The last argument names the tests, so the names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowBaseSize,
    testing::Values(BaseSizeCase{"unset", {}, {}, {1280, 720}},
                    BaseSizeCase{"both", 1920, 1080, {1920, 1080}},
                    BaseSizeCase{"width_only", 1024, {}, {1024, 720}},
                    BaseSizeCase{"zero_height", 800, 0, {800, 720}},
                    BaseSizeCase{"negative_width", -5, 600, {1280, 600}},
                    BaseSizeCase{"text", "wide", 600, {1280, 600}},
                    BaseSizeCase{"too_large", std::int64_t{1} << 40, 600, {1280, 600}}),
    [](const testing::TestParamInfo<BaseSizeCase>& info) { return info.param.name; });

}  // namespace
