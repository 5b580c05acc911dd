#pragma once
// StatsOverlay: a canvas layer of the main scene with one small translucent panel showing the
// frame rate, the frame time and the renderer's totals (draw calls, objects, video memory; the
// 3D frame size when a render resolution was applied), refreshed every `update_interval`. The
// profile's show_stats turns it on (set_enabled); in the lobby the panel sits centred near the
// bottom, in battle in the top-left corner. Clicks pass through it.
//
//   auto* stats = main->add_child(std::make_unique<StatsOverlay>());
//   stats->set_enabled(profile.show_stats);   // a fresh measurement only when it changes
//   stats->set_lobby_layout(true);
//
// The totals come from the nearest Viewport's get_render_stats(). Main thread only.

#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/canvas_item.h"

namespace eng {
class Label;
class PanelContainer;
}  // namespace eng

class StatsOverlay : public eng::CanvasLayer {
 public:
  double update_interval = 0.25;              // seconds between refreshes, 0.05..2
  double good_fps = 60.0;                     // from here on green
  double low_fps = 30.0;                      // from here on (below good_fps) amber, below it red
  eng::Vector2 corner_position{10.0f, 8.0f};  // the panel's corner in battle
  float lobby_bottom_margin = 64.0f;          // pixels under the panel in the lobby

  static constexpr eng::Color GOOD_COLOR{0.45f, 1.0f, 0.5f};
  static constexpr eng::Color LOW_COLOR{1.0f, 0.84f, 0.35f};
  static constexpr eng::Color BAD_COLOR{1.0f, 0.42f, 0.36f};

  explicit StatsOverlay(std::string name = "StatsOverlay");

  void set_enabled(bool enabled);
  void set_lobby_layout(bool in_lobby);
  bool is_lobby_layout() const { return _lobby; }

  eng::PanelContainer* get_panel() const { return _panel.get(); }
  eng::Label* get_rate_label() const { return _rate.get(); }
  eng::Label* get_details_label() const { return _details.get(); }

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _refresh(int frames, double seconds);
  void _place();

  bool _lobby = false;
  int _frames = 0;
  double _time = 0.0;
  eng::Weak<eng::PanelContainer> _panel;
  eng::Weak<eng::Label> _rate;
  eng::Weak<eng::Label> _details;
};
