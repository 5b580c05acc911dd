/*
 * Checks how ScreenResolution turns a resolution text into a size, lists the sizes that fit a
 * screen, and applies one to a window. The plain tests call its static helpers and compare
 * returned values. The fixture tests run apply() against a recording window or a real viewport,
 * then compare the window's scaling properties with applied_3d and applied_stretched. Those two
 * are static and outlive a test, so the fixture resets them on both sides of each one.
 */
#include "scripts/screen_resolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/os.h"
#include "engine/scene3d/viewport.h"

namespace {

using eng::Vector2i;
using Mode = ScreenWindow::ScaleMode;
using Aspect = ScreenWindow::ScaleAspect;

// A rejected text gives {0, 0}, the same value that stands for native. Both ends of the range are
// inclusive: 640x480 and 7680x4320 pass, while one pixel beyond on either axis fails the whole
// text. Outer blanks, a leading plus, a capital X and the × sign are accepted, but blanks around
// the separator are not. The twenty-digit width must be refused too, although it does not fit a
// 64-bit integer.
TEST(ScreenResolution, ParseAcceptsOnlyASizeInRange) {
  struct Case {
    const char* text;
    Vector2i size;
  } cases[] = {
      {"1920x1080", {1920, 1080}},
      {"  1920X1080 \t", {1920, 1080}},
      {"1920×1080", {1920, 1080}},
      {"+1600x900", {1600, 900}},
      {"7680x4320", {7680, 4320}},
      {"640x480", {640, 480}},
      {"1920 x 1080", {0, 0}},
      {"1920x", {0, 0}},
      {"x1080", {0, 0}},
      {"1920x1080x2", {0, 0}},
      {"639x480", {0, 0}},
      {"640x479", {0, 0}},
      {"7681x4320", {0, 0}},
      {"7680x4321", {0, 0}},
      {"-1920x1080", {0, 0}},
      {"1920.0x1080", {0, 0}},
      {"0x10a", {0, 0}},
      {"", {0, 0}},
      {"99999999999999999999x1080", {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenResolution::parse(c.text), c.size) << c.text;
}

// to_text() writes a plain x that parse() reads back, while label() uses the × sign and adds the
// aspect. Names tolerate small deviations: 1366x768 is 1.7786 against 1.7778 and still reads 16:9.
// A ratio without a common name is reduced, so 1000x300 becomes 10:3, and a size with a zero or
// negative side has no name.
TEST(ScreenResolution, TextFormsAndAspectNames) {
  EXPECT_EQ(ScreenResolution::to_text({0, 0}), "");
  EXPECT_EQ(ScreenResolution::to_text({1600, 900}), "1600x900");
  EXPECT_EQ(ScreenResolution::parse(ScreenResolution::to_text({2560, 1440})), Vector2i(2560, 1440));

  struct Case {
    Vector2i size;
    const char* name;
  } cases[] = {
      {{1920, 1080}, "16:9"}, {{1366, 768}, "16:9"}, {{1920, 1200}, "16:10"},
      {{1024, 768}, "4:3"},   {{1280, 1024}, "5:4"}, {{2560, 1080}, "21:9"},
      {{1440, 960}, "3:2"},   {{1000, 1000}, "1:1"}, {{1000, 300}, "10:3"},
      {{0, 1080}, ""},        {{1920, -5}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScreenResolution::aspect_name(c.size), c.name) << c.size.x << "x" << c.size.y;
  EXPECT_EQ(ScreenResolution::label({1600, 900}), "1600×900 · 16:9");
}

TEST(ScreenResolution, ChoicesThatFitTheScreen) {
  // Vector equality compares order as well, so this also pins the grouping by aspect that the
  // settings list builds its separators from.
  const std::vector<Vector2i> on_full_hd = {
      {1920, 1080}, {1600, 900},  {1366, 768}, {1280, 720}, {1680, 1050}, {1440, 900},
      {1280, 800},  {1440, 1080}, {1280, 960}, {1024, 768}, {800, 600},   {1280, 1024},
  };
  EXPECT_EQ(ScreenResolution::choices_for({1920, 1080}), on_full_hd);
  const std::vector<Vector2i> all(ScreenResolution::CHOICES.begin(),
                                  ScreenResolution::CHOICES.end());
  // One side that is not positive makes the screen size unknown, and then nothing is filtered out.
  EXPECT_EQ(ScreenResolution::choices_for({0, 0}), all);
  EXPECT_EQ(ScreenResolution::choices_for({-1, 900}), all);
  // Both sides must fit: 1280x720 is low enough for this screen but too wide.
  EXPECT_EQ(ScreenResolution::choices_for({1024, 768}),
            (std::vector<Vector2i>{{1024, 768}, {800, 600}}));
  EXPECT_TRUE(ScreenResolution::choices_for({640, 480}).empty());
}

// The base is 16:9. A narrower aspect keeps the width and grows the height, 1280 / 1.25 = 1024; a
// wider one keeps the height and grows the width, 720 * 21 / 9 = 1680. Neither side ever falls
// below the base in these cases, and an aspect of 0 returns the base itself.
TEST(ScreenResolution, LayoutKeepsTheBaseHeightOrWidth) {
  const Vector2i base{1280, 720};
  EXPECT_EQ(ScreenResolution::layout_for(1.25, base), Vector2i(1280, 1024));
  EXPECT_EQ(ScreenResolution::layout_for(4.0 / 3.0, base), Vector2i(1280, 960));
  EXPECT_EQ(ScreenResolution::layout_for(16.0 / 9.0, base), Vector2i(1280, 720));
  EXPECT_EQ(ScreenResolution::layout_for(21.0 / 9.0, base), Vector2i(1680, 720));
  EXPECT_EQ(ScreenResolution::layout_for(0.0, base), base);
}

// A window that records every property write.
class RecordingWindow : public ScreenWindow {
 public:
  explicit RecordingWindow(Vector2i size, Vector2i base = {1280, 720}) : size_(size), base_(base) {}

  Vector2i get_size() const override { return size_; }
  Vector2i get_base_size() const override { return base_; }
  Mode get_content_scale_mode() const override { return mode_; }
  // The setters log even when the value stays the same, so a redundant write by apply() shows up
  // in the list.
  void set_content_scale_mode(Mode mode) override { mode_ = mode, writes.push_back("mode"); }
  Aspect get_content_scale_aspect() const override { return aspect_; }
  void set_content_scale_aspect(Aspect aspect) override {
    aspect_ = aspect, writes.push_back("aspect");
  }
  Vector2i get_content_scale_size() const override { return content_; }
  void set_content_scale_size(Vector2i size) override { content_ = size, writes.push_back("size"); }
  float get_scaling_3d_scale() const override { return scale_; }
  void set_scaling_3d_scale(float scale) override { scale_ = scale, writes.push_back("scale"); }

  // Changes the size without logging, as the window's size is not one of the properties apply()
  // writes.
  void resize(Vector2i size) { size_ = size; }

  // Property names in the order written; it grows until a test clears it.
  std::vector<std::string> writes;

 private:
  Vector2i size_;
  Vector2i base_;
  Mode mode_ = Mode::DISABLED;  // the viewport's own defaults before the first apply
  Aspect aspect_ = Aspect::IGNORE;
  // Equal to the default base, so a first apply that keeps the base layout logs no "size".
  Vector2i content_{1280, 720};
  float scale_ = 1.0f;
};

class ScreenResolutionApply : public ::testing::Test {
 protected:
  void SetUp() override { ScreenResolution::reset_for_tests(); }
  void TearDown() override { ScreenResolution::reset_for_tests(); }

  // Declared before the override that refers to it: members are built in this order and destroyed
  // in reverse, so the override never outlives its OS.
  eng::FakeOS os_;
  eng::OSOverride use_os_{os_};
};

TEST_F(ScreenResolutionApply, SetsScalingAndPublishesTheFrame) {
  struct Case {
    const char* what;
    // A resolution of {0, 0} asks for native.
    Vector2i window, resolution;
    Mode mode;
    Aspect aspect;
    Vector2i content;
    // Resolution height over window height when the aspects match, 1080 / 1440 = 0.75; over layout
    // height when stretched, 600 / 960 = 0.625. The result is held between 0.25 and 1.
    float scale;
    // The 3D size actually rendered, which can differ from the one asked for: 1366x768 on
    // 1920x1080 scales by 768 / 1080, and 1920 times that is 1365.33, hence 1365. At the lower
    // limit, 7680x4320 * 0.25 gives 1920x1080 instead of 1024x576.
    Vector2i frame;
    bool stretched;
  } cases[] = {
      {"native",
       {2560, 1440},
       {0, 0},
       Mode::CANVAS_ITEMS,
       Aspect::EXPAND,
       {1280, 720},
       1.0f,
       {2560, 1440},
       false},
      {"same aspect renders 3D smaller",
       {2560, 1440},
       {1920, 1080},
       Mode::CANVAS_ITEMS,
       Aspect::EXPAND,
       {1280, 720},
       0.75f,
       {1920, 1080},
       false},
      {"within 1 % counts as the same aspect",
       {1920, 1080},
       {1366, 768},
       Mode::CANVAS_ITEMS,
       Aspect::EXPAND,
       {1280, 720},
       768.0f / 1080.0f,
       {1365, 768},
       false},
      {"narrower aspect at its own size",
       {2560, 1440},
       {1280, 1024},
       Mode::VIEWPORT,
       Aspect::IGNORE,
       {1280, 1024},
       1.0f,
       {1280, 1024},
       true},
      {"larger than the window clamps to 1",
       {1920, 1080},
       {3840, 2160},
       Mode::CANVAS_ITEMS,
       Aspect::EXPAND,
       {1280, 720},
       1.0f,
       {1920, 1080},
       false},
      {"smaller than its layout",
       {1920, 1080},
       {800, 600},
       Mode::VIEWPORT,
       Aspect::IGNORE,
       {1280, 960},
       0.625f,
       {800, 600},
       true},
      {"the 3D scale never drops below a quarter",
       {7680, 4320},
       {1024, 576},
       Mode::CANVAS_ITEMS,
       Aspect::EXPAND,
       {1280, 720},
       0.25f,
       {1920, 1080},
       false},
      {"an empty window applies native",
       {0, 0},
       {1920, 1080},
       Mode::CANVAS_ITEMS,
       Aspect::EXPAND,
       {1280, 720},
       1.0f,
       {0, 0},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingWindow window(c.window);
    ScreenResolution::apply(window, c.resolution);
    EXPECT_EQ(window.get_content_scale_mode(), c.mode);
    EXPECT_EQ(window.get_content_scale_aspect(), c.aspect);
    EXPECT_EQ(window.get_content_scale_size(), c.content);
    EXPECT_FLOAT_EQ(window.get_scaling_3d_scale(), c.scale);
    EXPECT_EQ(ScreenResolution::applied_3d, c.frame);
    EXPECT_EQ(ScreenResolution::applied_stretched, c.stretched);
  }
}

TEST_F(ScreenResolutionApply, WritesOnlyWhatChanges) {
  RecordingWindow window({2560, 1440});
  ScreenResolution::apply(window, {1920, 1080});
  // No "size", because the content size already is 1280x720.
  EXPECT_EQ(window.writes, (std::vector<std::string>{"mode", "aspect", "scale"}));

  window.writes.clear();
  ScreenResolution::apply(window, {1920, 1080});
  EXPECT_TRUE(window.writes.empty());

  ScreenResolution::apply(window, {1280, 1024});
  // The scale is written as well, since it returns from 0.75 to 1 when the layout has the
  // resolution's own size.
  EXPECT_EQ(window.writes, (std::vector<std::string>{"mode", "aspect", "size", "scale"}));
  window.writes.clear();
  ScreenResolution::apply(window, {1280, 1024});
  EXPECT_TRUE(window.writes.empty());

  window.resize({1920, 1080});  // the 3D scale of a stretched picture does not follow the window
  ScreenResolution::apply(window, {1280, 1024});
  EXPECT_TRUE(window.writes.empty());

  ScreenResolution::apply(window, {0, 0});
  // The stretched picture already had a scale of 1, so going native leaves it alone.
  EXPECT_EQ(window.writes, (std::vector<std::string>{"mode", "aspect", "size"}));
  EXPECT_EQ(ScreenResolution::applied_3d, Vector2i(1920, 1080));
}

// The window is 20:9 and the request 16:9, which on a desktop would select the stretched viewport
// mode; on a phone the request is ignored and the frame stays the window's size.
TEST_F(ScreenResolutionApply, PhonesAlwaysApplyNative) {
  for (const char* tag : {"mobile", "web_android", "web_ios"}) {
    SCOPED_TRACE(tag);
    os_.set_features({tag});
    EXPECT_FALSE(ScreenResolution::is_supported());
    RecordingWindow window({2400, 1080});
    ScreenResolution::apply(window, {1280, 720});
    EXPECT_EQ(window.get_content_scale_mode(), Mode::CANVAS_ITEMS);
    EXPECT_EQ(window.get_content_scale_size(), Vector2i(1280, 720));
    EXPECT_FLOAT_EQ(window.get_scaling_3d_scale(), 1.0f);
    EXPECT_EQ(ScreenResolution::applied_3d, Vector2i(2400, 1080));
    EXPECT_FALSE(ScreenResolution::applied_stretched);
  }
  os_.set_features({"pc", "linux"});
  EXPECT_TRUE(ScreenResolution::is_supported());
}

// Compares the published frame with the size the engine computes itself, through the real adapter
// instead of the recorder. The cases cover native, scaled, stretched, rounded and clamped results,
// so a different rounding on either side would show here.
TEST_F(ScreenResolutionApply, ViewportRendersThePublishedFrame) {
  struct Case {
    Vector2i window, resolution;
  } cases[] = {
      {{2560, 1440}, {0, 0}},      {{2560, 1440}, {1920, 1080}}, {{2560, 1440}, {1280, 1024}},
      {{1920, 1080}, {800, 600}},  {{1920, 1080}, {1366, 768}},  {{1920, 1080}, {2560, 1600}},
      {{7680, 4320}, {1024, 576}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ScreenResolution::to_text(c.resolution));
    eng::Viewport viewport;
    viewport.size = c.window;
    // Works on the viewport declared above it, which therefore has to outlive it.
    ViewportScreenWindow window(viewport);
    ScreenResolution::apply(window, c.resolution);
    EXPECT_EQ(viewport.get_3d_frame_size(), ScreenResolution::applied_3d);
  }
}

}  // namespace
