#pragma once
// SkinCard: one button of the arsenal's skin row: a swatch that paints the skin in miniature
// (shaders/skin_swatch), the skin's title below it and, while the skin is locked, a padlock
// with the unlock condition over the swatch. It shakes to refuse a press. Its padlock is
// SkinCard::LockIcon, which the outfit chips draw too.
//
//   auto* card = row->add_child(std::make_unique<SkinCard>());
//   card->setup(WeaponSkins::ALL[2]);
//   card->set_state(/*is_locked=*/true, /*is_selected=*/false);  // a locked card is never selected
//   card->pressed.connect(this, [this, i] { _pick_skin(i); });
//   card->shake();                                                 // a refused pick
//
// A toggle button styled "SlotButton" that shares its row and never takes the keyboard focus;
// everything inside it ignores the pointer, so presses and hovering reach the button. The
// pressed state shows the selection and is set without signals. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_material.h"
#include "scripts/weapon_skin.h"

namespace eng {
class BoxContainer;
class ColorRect;
class Label;
}  // namespace eng

class SkinCard : public eng::Button {
 public:
  // The padlock, drawn in its own box (9 × 11 px as the cards use it).
  class LockIcon : public eng::Control {
   public:
    static constexpr eng::Color COLOR{0.96f, 0.97f, 0.99f};
    static constexpr eng::Color KEYHOLE{0.1f, 0.1f, 0.12f};
    static constexpr eng::Vector2 SIZE{9.0f, 11.0f};
    explicit LockIcon(std::string name = "LockIcon");

   protected:
    void _draw(eng::Canvas& canvas) override;
  };

  static constexpr eng::Color TEXT{0.7f, 0.74f, 0.8f};
  static constexpr eng::Color TEXT_HOVER{0.95f, 0.96f, 0.98f};
  static constexpr eng::Color TEXT_SELECTED{1.0f, 0.66f, 0.26f};
  static constexpr eng::Color TEXT_LOCKED{0.56f, 0.59f, 0.64f};
  static constexpr eng::Color LOCK_TEXT{0.94f, 0.95f, 0.97f};
  static constexpr std::string_view SWATCH_SHADER = "shaders/skin_swatch.shader";
  static constexpr float BOX_MARGIN = 4.0f;  // px, the content's side margin
  static constexpr double SHAKE_STEP = 0.045;  // seconds per step of a shake

  explicit SkinCard(std::string name = "SkinCard");

  void setup(eng::Ref<const WeaponSkin> skin);
  // A locked card is never selected: selected = is_selected and not is_locked.
  void set_state(bool is_locked, bool is_selected);
  // Replaces a running shake; starts from the content's place.
  void shake();

  const eng::Ref<const WeaponSkin>& get_skin() const { return _skin; }
  bool is_locked() const { return _locked; }
  bool is_selected() const { return _selected; }

  // ---- read by tests and the layout checks
  eng::BoxContainer* get_content() const { return _content.get(); }
  eng::ColorRect* get_swatch() const { return _swatch.get(); }
  const std::shared_ptr<eng::CanvasMaterial>& get_swatch_material() const { return _material; }
  eng::Control* get_lock_overlay() const { return _lock.get(); }
  eng::Label* get_lock_label(int index) const;
  eng::Label* get_title() const { return _title.get(); }

 protected:
  void _ready() override;

 private:
  void _refresh();

  eng::Ref<const WeaponSkin> _skin;
  bool _locked = false;
  bool _selected = false;
  eng::Weak<eng::BoxContainer> _content;
  eng::Weak<eng::ColorRect> _swatch;
  std::shared_ptr<eng::CanvasMaterial> _material;
  eng::Weak<eng::Control> _lock;
  eng::Weak<eng::Label> _lock_labels[2];
  eng::Weak<eng::Label> _title;
  eng::Ref<eng::Tween> _shake;
};
