#pragma once
// XpPopups: a short "+%d XP" line for every award of experience in a battle, popping up at a
// fixed offset right of and below the control's middle, with a caption for the kind of award;
// newer lines push older ones up, each fades after its life. The HUD adds one per xp_gained
// of the rank tracker and clears them between battles.
//
//   popups->add(15, "headshot");   // "+15 XP" in the headshot colour, caption "ХЕДШОТ"
//   popups->clear();
//
// It processes frames only while a line lives. Main thread only.

#include <deque>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"

class XpPopups : public eng::Control {
 public:
  eng::Color kill_color{1.0f, 0.93f, 0.74f};
  eng::Color headshot_color{1.0f, 0.56f, 0.22f};
  eng::Color combo_color{1.0f, 0.74f, 0.22f};
  double life = 1.6;  // seconds
  int font_size = 20;
  int caption_size = 12;
  float spacing = 24.0f;  // pixels between lines
  int max_entries = 4;    // 1..8
  // From the control's centre to the start of the newest line's baseline.
  eng::Vector2 offset{54.0f, 12.0f};

  // Newest first.
  struct Entry {
    std::string text;
    std::string_view caption;  // empty for none
    eng::Color color;
    double age = 0.0;
    float y = 0.0f;  // 0 at the newest place
  };

  explicit XpPopups(std::string name = "XpPopups");

  void add(int amount, std::string_view reason);
  void clear();
  const std::deque<Entry>& get_entries() const { return _entries; }

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _draw(eng::Canvas& canvas) override;

 private:
  std::deque<Entry> _entries;
  eng::FontRef _font;
  eng::FontRef _caption_font;
};
