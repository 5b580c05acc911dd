#pragma once
// OptionButton: a button showing the selected item of a list; pressing it opens the list as
// a popup over everything. Items carry text, an id and metadata; separators (with an
// optional title) cannot be selected.
#include <string>
#include <vector>

#include "engine/core/variant.h"
#include "engine/ui/button.h"

namespace eng {

class PopupList;

class OptionButton : public Button {
 public:
  explicit OptionButton(std::string name = "OptionButton");

  Signal<int> item_selected;  // by the user; the index

  void add_item(std::string text, int id = -1);
  void add_separator(std::string title = "");
  void clear();
  int get_item_count() const { return static_cast<int>(items_.size()); }
  const std::string& get_item_text(int index) const;
  int get_item_id(int index) const;
  bool is_item_separator(int index) const;
  void set_item_metadata(int index, Variant metadata);
  Variant get_item_metadata(int index) const;
  // Selects without emitting item_selected; -1 selects nothing. Separators are refused.
  void select(int index);
  int get_selected() const { return selected_; }
  int get_selected_id() const {
    return selected_ >= 0 ? items_[static_cast<size_t>(selected_)].id : -1;
  }
  Variant get_selected_metadata() const { return get_item_metadata(selected_); }

  void show_popup();
  bool is_popup_open() const;
  Vector2 get_minimum_size() const override;

 protected:
  void _draw(Canvas& canvas) override;
  std::string_view get_theme_type() const override { return "OptionButton"; }
  std::string_view get_theme_base_type() const override { return "Button"; }

 private:
  friend class PopupList;
  struct Item {
    std::string text;
    int id = -1;
    bool separator = false;
    Variant metadata;
  };
  void choose(int index);

  std::vector<Item> items_;
  int selected_ = -1;
  PopupList* popup_ = nullptr;
};

// The option button's open list.
class PopupList : public Control {
 public:
  explicit PopupList(OptionButton* owner);
  Vector2 get_minimum_size() const override;

 protected:
  void _gui_input(const InputEvent& event) override;
  void _draw(Canvas& canvas) override;
  std::string_view get_theme_type() const override { return "PopupList"; }

 private:
  friend class OptionButton;
  float row_height() const;
  int item_at(float y) const;
  void move_highlight(int direction);

  OptionButton* owner_;
  int highlight_ = -1;
};

}  // namespace eng
