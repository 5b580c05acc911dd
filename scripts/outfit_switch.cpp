/*
 * Fills a row with one chip per catalogue outfit and decides which are open by comparing each
 * unlock rank with the shown rank. The outfit in force is not stored but worked out from the
 * profile's id and that rank whenever it is needed. setup, set_rank and _pick change the state and
 * then call refresh, which updates the chips, the count and the text. _ready has to run before
 * setup, because the chips go into the row it looks up.
 */
#include "scripts/outfit_switch.h"

#include <algorithm>

#include "engine/core/text.h"
#include "engine/ui/label.h"
#include "scripts/fighter_outfits.h"
#include "scripts/outfit_chip.h"
#include "scripts/player_profile.h"
#include "scripts/ranks.h"

namespace {
// Gives a at t = 0 and b at t = 1: a channel going from 1.0 to 0.45 stands at 0.725 halfway.
eng::Color mix(const eng::Color& a, const eng::Color& b, float t) { return a + (b - a) * t; }
}  // namespace

OutfitSwitch::OutfitSwitch(std::string name) : PanelContainer(std::move(name)) {}

void OutfitSwitch::_ready() {
  _count = dynamic_cast<eng::Label*>(find_child("OutfitCount"));
  _row = dynamic_cast<eng::Container*>(find_child("OutfitChips"));
  _name = dynamic_cast<eng::Label*>(find_child("OutfitName"));
  _line = dynamic_cast<eng::Label*>(find_child("OutfitLine"));
  // The theme colours are read before _apply_text_colours first overrides "font_color"; they are
  // what the text returns to after a flash.
  if (eng::Label* line = _line.get()) _line_normal = line->get_theme_color("font_color");
  if (eng::Label* name = _name.get()) _name_normal = name->get_theme_color("font_color");
  _line_own = _line_normal;
}

OutfitChip* OutfitSwitch::get_chip(int index) const {
  // An index out of range gives null, and _update_text relies on that when _hovered is -1.
  return index >= 0 && index < get_chip_count() ? _chips[static_cast<size_t>(index)].get() : nullptr;
}

void OutfitSwitch::setup(eng::Ref<PlayerProfile> profile) {
  _profile = std::move(profile);
  // A repeated setup starts over: the old chips leave the list at once, while their nodes are
  // queued for deletion.
  for (const auto& weak : _chips)
    if (OutfitChip* chip = weak.get()) chip->queue_free();
  _chips.clear();
  _hovered = -1;
  if (eng::Container* row = _row.get()) {
    for (int i = 0; i < FighterOutfits::count(); ++i) {
      auto* chip = row->add_child(std::make_unique<OutfitChip>(eng::sprintf("Chip%d", i + 1)));
      chip->setup(FighterOutfits::ALL[static_cast<size_t>(i)], i);
      // The captured i is both the catalogue index and the chip's place in _chips, so the two
      // orders must stay the same.
      chip->pressed.connect(this, [this, i] { _pick(i); });
      chip->mouse_entered.connect(this, [this, i] {
        _hovered = i;
        _update_text();
      });
      chip->mouse_exited.connect(this, [this, i] {
        // If the pointer's entry to the next chip is reported before its exit from this one, the
        // newer index must survive.
        if (_hovered == i) _hovered = -1;
        _update_text();
      });
      _chips.emplace_back(chip);
    }
  }
  // Starting at the profile's own rank keeps outfits that are already open from flashing.
  _shown_rank = _profile ? _profile->get_rank() : -1;
  refresh();
}

void OutfitSwitch::set_rank(int rank) {
  if (!_profile || rank == _shown_rank) return;
  // The range leaves out the old rank and includes the new one: going from 2 to 4 flashes the
  // chips for 3 and 4. A falling rank flashes none, and neither does a step from -1, which has no
  // earlier rank to compare with.
  if (_shown_rank != -1)
    for (const auto& weak : _chips)
      if (OutfitChip* chip = weak.get())
        if (const auto& outfit = chip->get_outfit();
            outfit && outfit->unlock_rank > _shown_rank && outfit->unlock_rank <= rank)
          chip->flash();
  // Must be stored before refresh, since is_unlocked reads it.
  _shown_rank = rank;
  refresh();
}

bool OutfitSwitch::is_unlocked(const FighterOutfit* outfit) const {
  return outfit && outfit->unlock_rank <= std::max(_shown_rank, 0);
}

eng::Ref<const FighterOutfit> OutfitSwitch::get_outfit() const {
  const eng::Ref<const FighterOutfit>& first = FighterOutfits::ALL.front();
  if (!_profile) return first;
  const eng::Ref<const FighterOutfit>& saved = FighterOutfits::get_outfit(_profile->outfit_id);
  // is_unlocked is false for null, so a lookup without a result also ends at the first outfit.
  return is_unlocked(saved.get()) ? saved : first;
}

void OutfitSwitch::refresh() {
  if (!_profile) return;
  const eng::Ref<const FighterOutfit> in_force = get_outfit();
  int open = 0;
  for (const auto& weak : _chips) {
    OutfitChip* chip = weak.get();
    if (chip == nullptr) continue;
    const bool unlocked = is_unlocked(chip->get_outfit().get());
    open += unlocked;
    chip->set_state(!unlocked, chip->get_outfit() == in_force);
  }
  if (eng::Label* count = _count.get()) {
    const int all = static_cast<int>(_chips.size());
    count->set_text(eng::sprintf("%d / %d", open, all));
    count->set_tooltip_text(eng::sprintf(
        "Открыто форм: %d из %d. Новые открываются с ростом звания.", open, all));
  }
  _update_text();
}

void OutfitSwitch::_update_text() {
  if (!_profile) return;
  eng::Ref<const FighterOutfit> outfit = get_outfit();
  // A hovered chip takes over the text, even a locked one, which then shows its unlock condition.
  if (OutfitChip* hovered = get_chip(_hovered)) outfit = hovered->get_outfit();
  if (!outfit) return;
  if (eng::Label* name = _name.get()) name->set_text(eng::to_upper(outfit->title));
  if (eng::Label* line = _line.get()) {
    if (is_unlocked(outfit.get())) {
      line->set_text(outfit->description);
      _line_own = _line_normal;
    } else {
      std::string text =
          eng::sprintf("Откроется со звания «%s»", Ranks::title(outfit->unlock_rank));
      // Counts from the profile's real experience, while the lock follows the shown rank. With a
      // threshold of 500 and 420 XP, 80 are missing; if the display lags behind a threshold
      // already reached, the suffix is left out.
      const std::int64_t missing = Ranks::threshold(outfit->unlock_rank) - _profile->xp;
      if (missing > 0) text += eng::sprintf(" — ещё %d XP", missing);
      line->set_text(std::move(text));
      _line_own = TEXT_LOCKED;
    }
  }
  _apply_text_colours();
}

void OutfitSwitch::_apply_text_colours() {
  if (eng::Label* line = _line.get())
    line->add_theme_color_override("font_color", mix(_line_own, FLASH_LINE, _text_flash));
  if (eng::Label* name = _name.get())
    name->add_theme_color_override("font_color", mix(_name_normal, FLASH_NAME, _text_flash));
}

void OutfitSwitch::_pick(int index) {
  OutfitChip* chip = get_chip(index);
  if (!_profile || chip == nullptr || !chip->get_outfit()) return;
  const eng::Ref<const FighterOutfit> outfit = chip->get_outfit();
  if (!is_unlocked(outfit.get())) {
    chip->shake();
    if (_flash) _flash->kill();
    // Set before refresh below, so the text turns to the flash colour at once.
    _text_flash = 1.0f;
    _flash = create_tween();
    _flash->tween_method(
        this,
        [this](float v) {
          _text_flash = v;
          _apply_text_colours();
        },
        1.0f, 0.0f, FLASH_TIME);
    // Keeps the text on the refused outfit, so its unlock condition is what flashes.
    _hovered = index;
    refresh();
    return;
  }
  if (outfit != get_outfit()) {
    // Written before the signal, so a listener that asks for the outfit gets the new one.
    _profile->outfit_id = outfit->id;
    outfit_selected.emit(outfit);
  }
  // Needed even when the choice is unchanged: the click has toggled the chip, and set_state puts
  // its pressed state back.
  refresh();
}
