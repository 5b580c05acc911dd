#pragma once
// ArsenalPanel: the lobby's arsenal section. A row of slot buttons, one per weapon of the
// player's slots; for the selected weapon its slot and class, name, description and four
// characteristic rows with bars; for a gun the row of skin cards with a status line; and a
// drag area over the free part of the screen that turns and zooms the weapon on the stand.
// Selecting a gun makes it the profile's weapon of choice; picking an open skin stores it for
// that gun, paints the battle weapon and the stand's model and saves the profile at once.
//
//   arsenal->setup(profile, weapons, head_multiplier, stand);  // once, slot order
//   arsenal->open();                  // the lobby enters its arsenal section
//   arsenal->present();               // the camera has arrived: the stand shows
//   arsenal->close(CloseMode::SILENT);  // the lobby leaves the section
//   arsenal->closed.connect(...);     // Escape: the lobby goes home
//
// Children it expects, by unique name (the scene supplies them; a missing one only loses its
// part): "DragArea", "SlotButtons" (a row), "SlotCaption", "WeaponName", "Description",
// "DamageBar"/"DamageValue", "RateBar"/"RateValue", "MagazineBar"/"MagazineValue",
// "ModeValue", the row captions "DamageCaption", "RateCaption", "MagazineCaption",
// "ModeCaption", "SkinButtons" (a row), "SkinStatus", "Equipped", "Skins" (the skins block),
// "SkinsSeparator", "DragHint" and "Keys". The weapons are the player's; the panel keeps weak
// handles. The stand is optional. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/tween.h"
#include "engine/ui/control.h"
#include "scripts/weapon_skin.h"

namespace eng {
class Button;
class InputEvent;
class Label;
class ProgressBar;
class TextureRect;
}  // namespace eng

class PlayerProfile;
class SkinCard;
class SlotWeapon;
class Weapon;
class WeaponStand;

class ArsenalPanel : public eng::Control {
 public:
  enum class CloseMode { NOTIFY, SILENT };  // SILENT: no `closed`

  static constexpr std::array<std::string_view, 4> GUN_CAPTIONS{
      "Урон", "Скорострельность", "Объём магазина", "Режим огня"};
  static constexpr std::array<std::string_view, 4> GRENADE_CAPTIONS{"Урон", "Запал", "Запас",
                                                                    "Бросок"};
  static constexpr std::string_view TOUCH_DRAG_HINT =
      "Проведите пальцем — повернуть   ·   два пальца — приблизить   ·   «Главная» — назад";
  static constexpr eng::Color SLOT_TEXT{0.7f, 0.74f, 0.8f};
  static constexpr eng::Color SLOT_TEXT_HOVER{0.95f, 0.96f, 0.98f};
  static constexpr eng::Color SLOT_TEXT_SELECTED{1.0f, 0.66f, 0.26f};
  static constexpr eng::Color STATUS_FLASH{1.0f, 0.45f, 0.35f};
  static constexpr double STATUS_FLASH_TIME = 0.5;  // seconds back to the own colour
  static constexpr float GRENADE_FUSE_SCALE = 4.0f;  // seconds of fuse that fill the bar

  // Характеристики
  float damage_scale = 60.0f;      // damage per shot that fills the damage bar
  float fire_rate_scale = 900.0f;  // rounds per minute that fill the rate bar
  float magazine_scale = 40.0f;    // magazine size that fills the magazine bar
  double bar_tween_time = 0.35;    // seconds

  explicit ArsenalPanel(std::string name = "ArsenalPanel");

  eng::Signal<int> selection_changed;
  eng::Signal<int, eng::Ref<const WeaponSkin>> skin_changed;
  eng::Signal<> closed;

  void setup(eng::Ref<PlayerProfile> profile, const std::vector<SlotWeapon*>& weapons,
             float head_multiplier = 2.0f, WeaponStand* stand = nullptr);
  // Nothing without a profile or weapons; opens on the profile's gun.
  void open();
  // Shows the stand while open.
  void present();
  // Nothing unless open; hides the stand.
  void close(CloseMode mode = CloseMode::NOTIFY);
  bool is_open() const { return _open; }
  // The display name of the profile's chosen gun (of the selection without a profile); "" out
  // of range.
  std::string get_selected_name() const;
  // The skin in force for that weapon: its saved skin, or the factory skin while that one is
  // locked, out of range or without a profile.
  eng::Ref<const WeaponSkin> get_skin(int index) const;
  int get_selected() const { return _selected; }

  // ---- the texts, class-level so tables can check them
  struct Rows {
    std::array<std::string, 4> values;  // damage, rate or fuse, magazine or reserve, mode or throw
    std::array<float, 3> bars{};        // 0..1
  };
  Rows describe(const Weapon& weapon) const;

  // ---- read by tests and the layout checks
  int get_slot_count() const { return static_cast<int>(_slots.size()); }
  eng::Button* get_slot_button(int index) const;
  int get_card_count() const { return static_cast<int>(_cards.size()); }
  SkinCard* get_card(int index) const;
  int get_hovered_card() const { return _hovered_card; }

 protected:
  void _ready() override;
  void _unhandled_input(const eng::InputEvent& event) override;

 private:
  struct Slot {
    eng::Weak<eng::Button> button;
    eng::Weak<eng::TextureRect> icon;
    eng::Weak<eng::Label> name;
    eng::Weak<eng::Label> number;
  };

  Weapon* _weapon(int index) const;
  std::vector<SlotWeapon*> _weapon_list() const;
  void _build_slots();
  void _build_cards();
  void _select(int index, bool animate);
  void _paint_slots();
  void _show_characteristics(bool animate);
  void _set_bars(const std::array<float, 3>& bars, bool animate);
  void _pick_skin(int card);
  void _refresh_cards();
  void _update_status();
  void _apply_status_colour();
  void _update_hints();
  void _on_drag_input(const eng::InputEvent& event);
  template <class T>
  T* _part(std::string_view name) const;

  eng::Ref<PlayerProfile> _profile;
  std::vector<eng::Weak<Weapon>> _weapons;
  float _head_multiplier = 2.0f;
  eng::Weak<WeaponStand> _stand;
  int _selected = 0;
  bool _open = false;
  eng::Ref<eng::Tween> _bars_tween;
  std::vector<Slot> _slots;
  std::vector<eng::Weak<SkinCard>> _cards;
  int _hovered_card = -1;
  eng::Ref<eng::Tween> _status_tween;
  eng::Color _status_own{1.0f, 1.0f, 1.0f};
  float _status_flash = 0.0f;
  std::string _drag_hint_text;
};
