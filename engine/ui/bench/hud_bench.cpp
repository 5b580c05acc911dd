// A battle HUD's worth of interface, laid out and batched every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/range.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/utf8.h"

namespace eng {
namespace {

// Builds the whole interface once in the constructor, so the timed loop only changes texts and
// redraws. The nodes belong to the tree, and the two lists hold plain pointers into it, valid as
// long as no node is removed. The tree is declared first because ui is constructed from it and is
// destroyed before it.
struct Hud {
  SceneTree tree;
  CanvasViewport ui{tree};
  std::vector<Label*> counters;  // labels whose text changes every frame
  std::vector<Control*> drawn;   // custom drawing redrawn every frame
  int controls = 0;
  // Counted in characters when a label is made; later text changes do not update it. The feed loop
  // in the constructor tests it before adding a row, so the total can end somewhat above 2000.
  size_t glyphs = 0;

  // Adds a label under parent and counts it. An outline counts the text a second time, so an
  // outlined text of 8 characters adds 16. Length is taken in UTF-8 characters because a Cyrillic
  // letter takes two bytes.
  Label* label(Node* parent, std::string text, int size, int outline) {
    auto* l = parent->add_child(std::make_unique<Label>("Label", std::move(text)));
    l->add_theme_font_size_override("font_size", size);
    if (outline > 0) l->add_theme_constant_override("outline_size", outline);
    glyphs += utf8::length(l->get_text()) * (outline > 0 ? 2 : 1);
    ++controls;
    return l;
  }

  explicit Hud(int world_nodes = 0) {
    ui.set_window_size({1920, 1080});
    // The 3D world beside the interface: its nodes must cost the canvas nothing.
    if (world_nodes > 0) {
      auto* world = tree.get_root()->add_child(std::make_unique<Node3D>("World"));
      // Every group is one node with nine parts, so 2000 asks for 200 groups and gives exactly
      // 2000 nodes below the world node. A remainder under ten is dropped.
      for (int i = 0; i < world_nodes / 10; ++i) {
        auto* group = world->add_child(std::make_unique<Node3D>("Group"));
        for (int k = 0; k < 9; ++k) group->add_child(std::make_unique<Node3D>("Part"));
      }
    }
    auto* layer = tree.get_root()->add_child(std::make_unique<CanvasLayer>("Hud"));
    // One style object is shared by the sixteen panels, so changing a field here changes every
    // card.
    auto card_style = std::make_shared<StyleBoxFlat>();
    card_style->bg_color = Color(0.03f, 0.035f, 0.05f, 0.8f);
    card_style->set_corner_radius_all(8);
    card_style->set_border_width_all(1);
    card_style->border_color = Color(1, 1, 1, 0.1f);
    card_style->shadow_size = 6;
    card_style->shadow_color = Color(0, 0, 0, 0.35f);
    card_style->set_content_margin_all(10);
    const char* rows[] = {"ЗДОРОВЬЕ",         "Наёмник убит",    "+15 XP в голову", "ВОЛНА  4",
                          "Рекорд: волна 12", "AK-74M  30 / 90", "Гранат нет",      "Нет патронов"};
    for (int p = 0; p < 16; ++p) {
      auto* panel = layer->add_child(std::make_unique<PanelContainer>("Panel"));
      panel->add_theme_stylebox_override("panel", card_style);
      panel->set_position(Vector2(20.0f + (p % 6) * 205.0f, 20.0f + (p / 6) * 170.0f));
      ++controls;
      auto* column = panel->add_child(std::make_unique<VBoxContainer>("Column"));
      column->add_theme_constant_override("separation", -2);
      ++controls;
      for (int r = 0; r < 5; ++r) {
        auto* row = column->add_child(std::make_unique<HBoxContainer>("Row"));
        ++controls;
        auto* badge =
            row->add_child(std::make_unique<ColorRect>("Badge", Color(1, 0.62f, 0.18f, 1)));
        badge->set_custom_minimum_size(Vector2(8, 8));
        badge->set_v_size_flags(SIZE_SHRINK_CENTER);
        ++controls;
        // Adding p shifts the list by one text per panel, so panels side by side start with
        // different strings. Sizes run from 12 to 16, and only the first row has an outline.
        Label* text = label(row, rows[(p + r) % 8], 12 + r, r == 0 ? 4 : 0);
        text->set_h_size_flags(SIZE_EXPAND_FILL);
        // The last row of each panel changes every frame, which makes 16 counters.
        if (r == 4) counters.push_back(text);
      }
      auto* bar = column->add_child(std::make_unique<ProgressBar>("Bar"));
      bar->set_custom_minimum_size(Vector2(160, 6));
      bar->set_value(0.6);
      ++controls;
    }
    // Custom drawing that changes every frame: a radar of 72 triangles and a ring.
    for (int i = 0; i < 4; ++i) {
      auto* radar = layer->add_child(std::make_unique<Control>("Radar"));
      radar->set_position(Vector2(1000.0f, 60.0f + 160.0f * i));
      radar->set_size(Vector2(140, 140));
      radar->set_mouse_filter(Control::MouseFilter::IGNORE);
      radar->set_draw_callback([](Canvas& c) {
        std::vector<Vector2> tris;
        // Each wedge spans 5 degrees and shares the centre point; 72 of them give 216 points for a
        // single draw_triangles call.
        for (int k = 0; k < 72; ++k) {
          const float a0 = static_cast<float>(TAU) * k / 72,
                      a1 = static_cast<float>(TAU) * (k + 1) / 72;
          tris.insert(tris.end(),
                      {Vector2(70, 70), Vector2(70 + 60 * std::cos(a0), 70 + 60 * std::sin(a0)),
                       Vector2(70 + 60 * std::cos(a1), 70 + 60 * std::sin(a1))});
        }
        const Color col(0.05f, 0.07f, 0.1f, 0.6f);
        // A span of one colour applies to every vertex.
        c.draw_triangles(tris, std::span<const Color>(&col, 1));
        c.draw_arc(Vector2(70, 70), 60, 0, static_cast<float>(TAU), 72,
                   Color(1, 0.62f, 0.18f, 0.8f), 2.0f, true);
        c.draw_circle(Vector2(70, 70), 4, Color(1, 1, 1, 1), true, -1, true);
      });
      drawn.push_back(radar);
      ++controls;
    }
    // Fill up to the glyph budget with feed rows.
    auto* feed = layer->add_child(std::make_unique<VBoxContainer>("KillFeed"));
    feed->set_position(Vector2(1250, 20));
    ++controls;
    while (glyphs < 2000) label(feed, "Игрок  ✚  Наёмник-7 (в голову)", 14, 4);
    tree.step(0.0);
  }
};

// The argument is the number of 3D nodes beside the interface. Comparing the runs with 0 and 2000
// shows whether those nodes add to the time of layout and batching.
void BM_HudLayoutAndBatch(benchmark::State& state) {
  Hud hud(static_cast<int>(state.range(0)));
  // Lives outside the loop because the counters at the end read its batch and vertex counts.
  CanvasFrame frame;
  int tick = 0;
  for (auto _ : state) {
    ++tick;
    // The number runs through 90 to 96, and neighbouring ticks always differ, so every frame sets
    // a text unlike the one before it.
    for (Label* l : hud.counters) l->set_text("30 / " + std::to_string(90 + tick % 7));
    for (Control* c : hud.drawn) c->queue_redraw();
    hud.ui.update_layout(true);
    hud.ui.build_frame(frame);
    // Keeps the compiler from treating the built vertices as unused.
    benchmark::DoNotOptimize(frame.vertices.data());
  }
  state.counters["world_nodes"] = static_cast<double>(state.range(0));
  state.counters["controls"] = hud.controls;
  state.counters["glyphs"] = static_cast<double>(hud.glyphs);
  state.counters["draw_calls"] = static_cast<double>(frame.batches.size());
  state.counters["vertices"] = static_cast<double>(frame.vertices.size());
}
BENCHMARK(BM_HudLayoutAndBatch)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace eng
