#pragma once
// OutfitChip: one button of the home panel's outfit row: a swatch of the outfit's camouflage
// (shaders/outfit_swatch) and, while the outfit is locked, a padlock over it with the title of
// the rank that opens it. It shakes to refuse a press and flashes when it has just opened.
//
//   auto* chip = row->add_child(std::make_unique<OutfitChip>());
//   chip->setup(FighterOutfits::ALL[1], 1);               // the catalogue index seeds the swatch
//   chip->set_state(/*is_locked=*/false, /*is_selected=*/true);
//   chip->flash();                                         // the shown rank has just opened it
//
// A toggle button styled "SlotButton" that shares its row and never takes the keyboard focus;
// everything inside ignores the pointer. The pressed state shows the selection and is set
// without signals. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_material.h"
#include "scripts/fighter_outfit.h"

namespace eng {
class ColorRect;
class Label;
}  // namespace eng

class OutfitChip : public eng::Button {
 public:
  static constexpr std::string_view SWATCH_SHADER = "shaders/outfit_swatch.shader";
  static constexpr float MARGIN = 4.0f;        // px around the swatch
  static constexpr double SHAKE_STEP = 0.045;  // seconds per step of a shake
  static constexpr double FLASH_TIME = 0.9;    // seconds of the unlock flash
  static constexpr eng::Color RANK_TEXT{0.94f, 0.95f, 0.97f};

  explicit OutfitChip(std::string name = "OutfitChip");

  void setup(eng::Ref<const FighterOutfit> outfit, int index);
  // A locked chip is never selected: selected = is_selected and not is_locked.
  void set_state(bool is_locked, bool is_selected);
  // Both replace a running one of their kind.
  void shake();
  void flash();

  const eng::Ref<const FighterOutfit>& get_outfit() const { return _outfit; }
  bool is_locked() const { return _locked; }
  bool is_selected() const { return _selected; }

  // ---- read by tests and the layout checks
  eng::ColorRect* get_swatch() const { return _swatch.get(); }
  const std::shared_ptr<eng::CanvasMaterial>& get_swatch_material() const { return _material; }
  eng::Control* get_lock_overlay() const { return _lock.get(); }
  eng::Label* get_rank_label() const { return _rank.get(); }
  float get_flash() const { return _flash_value; }

 protected:
  void _ready() override;

 private:
  void _refresh();
  void _set_flash(float value);

  eng::Ref<const FighterOutfit> _outfit;
  bool _locked = false;
  bool _selected = false;
  float _flash_value = 0.0f;
  eng::Weak<eng::ColorRect> _swatch;
  std::shared_ptr<eng::CanvasMaterial> _material;
  eng::Weak<eng::Control> _lock;
  eng::Weak<eng::Label> _rank;
  eng::Ref<eng::Tween> _shake;
  eng::Ref<eng::Tween> _flash;
};
