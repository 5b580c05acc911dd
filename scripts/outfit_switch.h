#pragma once
// OutfitSwitch: the outfit plate of the lobby's home panel: the count of open outfits, one
// OutfitChip per catalogue outfit, and the name of the outfit in force or under the pointer
// with its description or its unlock condition. Picking an open chip makes it the profile's
// outfit; a locked one shakes and flashes the text. Locks follow the rank the lobby shows
// (set_rank), which lags behind the profile while the lobby's experience bar fills; a chip
// flashes as that rank opens it.
//
//   plate->setup(profile);                        // once; chips in catalogue order
//   plate->outfit_selected.connect(this, [this](const auto& outfit) { ... save, dress ... });
//   plate->set_rank(shown_rank);                  // as the lobby's rank display moves
//   fighter->set_outfit(plate->get_outfit());     // the outfit in force at the shown rank
//
// Children it expects, by unique name (the scene supplies them): "OutfitCount" (label),
// "OutfitChips" (the row, a container), "OutfitName" and "OutfitLine" (labels). Missing ones
// only lose their part. The switch stores the outfit id in the profile but never saves it: the
// lobby does, on outfit_selected. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/tween.h"
#include "engine/ui/containers.h"
#include "scripts/fighter_outfit.h"

namespace eng {
class Label;
}  // namespace eng

class OutfitChip;
class PlayerProfile;

class OutfitSwitch : public eng::PanelContainer {
 public:
  static constexpr eng::Color TEXT_LOCKED{1.0f, 0.55f, 0.42f};
  static constexpr eng::Color FLASH_LINE{1.0f, 0.45f, 0.35f};
  static constexpr eng::Color FLASH_NAME{1.0f, 0.6f, 0.5f};
  static constexpr double FLASH_TIME = 0.5;  // seconds back to the own colours

  explicit OutfitSwitch(std::string name = "OutfitPlate");

  eng::Signal<eng::Ref<const FighterOutfit>> outfit_selected;

  void setup(eng::Ref<PlayerProfile> profile);
  // The rank the lobby shows now; chips it opens since the last one flash.
  void set_rank(int rank);
  int get_shown_rank() const { return _shown_rank; }
  // Open at the shown rank (a shown rank below 0 counts as 0); no outfit is never open.
  bool is_unlocked(const FighterOutfit* outfit) const;
  // The profile's outfit, or the first catalogue outfit while that one is locked at the shown
  // rank or without a profile. The profile keeps its saved id.
  eng::Ref<const FighterOutfit> get_outfit() const;
  void refresh();

  // ---- read by tests and the layout checks
  int get_chip_count() const { return static_cast<int>(_chips.size()); }
  OutfitChip* get_chip(int index) const;
  int get_hovered() const { return _hovered; }

 protected:
  void _ready() override;

 private:
  void _pick(int index);
  void _update_text();
  void _apply_text_colours();

  eng::Ref<PlayerProfile> _profile;
  int _shown_rank = -1;
  std::vector<eng::Weak<OutfitChip>> _chips;
  int _hovered = -1;
  eng::Weak<eng::Label> _count;
  eng::Weak<eng::Container> _row;
  eng::Weak<eng::Label> _name;
  eng::Weak<eng::Label> _line;
  eng::Color _line_normal{1.0f, 1.0f, 1.0f};  // the line's theme colour
  eng::Color _name_normal{1.0f, 1.0f, 1.0f};
  eng::Color _line_own{1.0f, 1.0f, 1.0f};  // what the text asks for now
  float _text_flash = 0.0f;
  eng::Ref<eng::Tween> _flash;
};
