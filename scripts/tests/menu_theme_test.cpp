// The menus' theme as the screens and the lobby find it: by the names of its styles, on
// controls below a root that carries it.

#include "scripts/menu_theme.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"

namespace {

// Sets the menu theme on a root control and reads the styles back from the controls below it, so
// both the inheritance and the names are tested. Controls without a variation get the base look;
// the panel, the kicker and the primary button ask for theirs by name. A renamed style would show
// up here as a wrong colour, size or box.
TEST(MenuThemeTest, ControlsFindTheMenuStylesByTheirNames) {
  eng::SceneTree tree;
  auto* root = tree.get_root()->add_child(std::make_unique<eng::Control>("Root"));
  root->set_theme(MenuTheme::get());
  auto* panel = root->add_child(std::make_unique<eng::PanelContainer>("Panel"));
  panel->set_theme_type_variation("WindowPanel");
  auto* kicker = panel->add_child(std::make_unique<eng::Label>("Kicker", "БОЙ"));
  kicker->set_theme_type_variation("KickerLabel");
  auto* text = panel->add_child(std::make_unique<eng::Label>("Text", "Текст"));
  auto* button = panel->add_child(std::make_unique<eng::Button>("Button", "В ЛОББИ"));
  auto* primary = panel->add_child(std::make_unique<eng::Button>("Primary", "ЕЩЁ РАЗ"));
  primary->set_theme_type_variation("PrimaryButton");

  EXPECT_EQ(text->get_theme_default_font_size(), MenuTheme::FONT_SIZE);
  EXPECT_EQ(text->get_theme_color("font_color"), MenuTheme::TEXT);
  EXPECT_EQ(kicker->get_theme_color("font_color"), MenuTheme::ACCENT);
  // An assertion, because the next line dereferences the font.
  ASSERT_TRUE(kicker->get_theme_font("font"));
  EXPECT_GT(kicker->get_theme_font("font")->variation().embolden, 0.0f) << "capitals in bold";
  EXPECT_LT(kicker->get_theme_font_size("font_size"), MenuTheme::FONT_SIZE);

  const eng::StyleBoxRef window = panel->get_theme_stylebox("panel");
  EXPECT_GT(window->bg_color.a, 0.9f);
  // The three channels together stay under 0.3, less than 0.1 each on average.
  EXPECT_LT(window->bg_color.r + window->bg_color.g + window->bg_color.b, 0.3f) << "dark glass";
  EXPECT_GT(window->shadow_size, 0.0f);
  EXPECT_GT(window->get_margin(eng::SIDE_LEFT), 0.0f);

  // Five states, each of its own look; the focus frame draws no centre.
  for (eng::Button* b : {button, primary}) {
    SCOPED_TRACE(b->get_name());
    const char* states[] = {"normal", "hover", "pressed", "disabled"};
    // Compares each pair once, six pairs for four states; the focus frame is checked apart.
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        EXPECT_NE(b->get_theme_stylebox(states[i])->bg_color,
                  b->get_theme_stylebox(states[j])->bg_color)
            << states[i] << " and " << states[j];
    EXPECT_FALSE(b->get_theme_stylebox("focus")->draw_center);
    EXPECT_EQ(b->get_theme_stylebox("focus")->border_color, MenuTheme::ACCENT);
  }
  EXPECT_NE(primary->get_theme_stylebox("normal")->bg_color,
            button->get_theme_stylebox("normal")->bg_color);
  // The alpha is set to 1 first, so a translucent button still matches as long as its colour is
  // the accent.
  EXPECT_EQ(primary->get_theme_stylebox("normal")->bg_color.with_alpha(1.0f), MenuTheme::ACCENT);
}

}  // namespace
