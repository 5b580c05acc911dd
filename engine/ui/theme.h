#pragma once
// Theme: named colours, constants, fonts, font sizes and style boxes per control type, a
// default font and size, and type variations ("WindowPanel" looks like "PanelContainer"
// unless it says otherwise). A control looks an item up in its own overrides, then in the
// themes of itself and its ancestors, then in the engine's default theme.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/font.h"
#include "engine/ui/style_box.h"

namespace eng {

using StyleBoxRef = std::shared_ptr<StyleBoxFlat>;

class Theme {
 public:
  // The engine's look for every control type; its default font is the interface font.
  static const std::shared_ptr<Theme>& get_default();

  FontRef default_font;        // null: fall back to the default theme's
  int default_font_size = -1;  // < 0: fall back

  void set_color(std::string_view name, std::string_view type, const Color& c) {
    colors_[key(type, name)] = c;
  }
  void set_constant(std::string_view name, std::string_view type, int v) {
    constants_[key(type, name)] = v;
  }
  void set_font(std::string_view name, std::string_view type, FontRef f) {
    fonts_[key(type, name)] = std::move(f);
  }
  void set_font_size(std::string_view name, std::string_view type, int s) {
    font_sizes_[key(type, name)] = s;
  }
  void set_stylebox(std::string_view name, std::string_view type, StyleBoxRef s) {
    styles_[key(type, name)] = std::move(s);
  }
  // `variation` is looked up as itself first, then as `base`.
  void set_type_variation(std::string_view variation, std::string_view base) {
    variations_[std::string(variation)] = std::string(base);
  }
  std::string get_type_variation_base(std::string_view variation) const;

  const Color* find_color(std::string_view name, std::string_view type) const {
    return find(colors_, type, name);
  }
  const int* find_constant(std::string_view name, std::string_view type) const {
    return find(constants_, type, name);
  }
  const FontRef* find_font(std::string_view name, std::string_view type) const {
    return find(fonts_, type, name);
  }
  const int* find_font_size(std::string_view name, std::string_view type) const {
    return find(font_sizes_, type, name);
  }
  const StyleBoxRef* find_stylebox(std::string_view name, std::string_view type) const {
    return find(styles_, type, name);
  }

 private:
  static std::string key(std::string_view type, std::string_view name) {
    std::string k;
    k.reserve(type.size() + name.size() + 1);
    k.append(type).append(1, '/').append(name);
    return k;
  }
  template <class T>
  static const T* find(const std::map<std::string, T, std::less<>>& m, std::string_view type,
                       std::string_view name) {
    auto it = m.find(key(type, name));
    return it == m.end() ? nullptr : &it->second;
  }

  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, int, std::less<>> constants_;
  std::map<std::string, FontRef, std::less<>> fonts_;
  std::map<std::string, int, std::less<>> font_sizes_;
  std::map<std::string, StyleBoxRef, std::less<>> styles_;
  std::map<std::string, std::string, std::less<>> variations_;
};

using ThemeRef = std::shared_ptr<Theme>;

}  // namespace eng
