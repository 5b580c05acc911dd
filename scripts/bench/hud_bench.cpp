// The battle HUD's share of a busy frame: five kill rows, 32 damage numbers, four pickup hints
// and four experience popups, the series and rank-up banners, the waves plate with a mode banner
// and the boss bar, the radar with the spawner's ten robots, the performance overlay. Each frame
// runs the widgets' processing, the interface layout and batching (the client's interface pass
// without GL) and the 3D frame into the null renderer. The player and the robots stand still with
// their processing off, so the figures are the interface's; BM_FrameWithoutHud is the same world
// with the HUD and the overlay hidden and idle.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/render_hook.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/glyph_atlas.h"
#include "scenes/scenes.h"
#include "scripts/battle_mode.h"
#include "scripts/combo_banner.h"
#include "scripts/damage_numbers.h"
#include "scripts/enemy.h"
#include "scripts/enemy_spawner.h"
#include "scripts/hud.h"
#include "scripts/kill_feed.h"
#include "scripts/mode_hud.h"
#include "scripts/rank_up_banner.h"
#include "scripts/stats_overlay.h"
#include "scripts/touch_controls.h"
#include "scripts/tests/player_world.h"
#include "scripts/weapon.h"
#include "scripts/xp_popups.h"

namespace {

// The fixture: a world in which every HUD widget has something to show, shared by the three
// benchmarks below. The node pointers are borrowed from the scene tree, which owns the nodes. ui
// is built from world.tree, so world must be declared before it; members are then destroyed in
// reverse, ui first.
struct BusyBattle {
  eng::LogCapture quiet;
  PlayerWorld world;
  eng::CanvasViewport ui{world.tree};
  eng::CanvasFrame frame;
  eng::NullRenderingBackend renderer;
  Hud* hud = nullptr;
  StatsOverlay* overlay = nullptr;
  KillFeed* feed = nullptr;
  DamageNumbers* numbers = nullptr;
  XpPopups* popups = nullptr;
  ComboBanner* combo = nullptr;
  RankUpBanner* rank = nullptr;
  ModeHud* mode = nullptr;
  Weapon* rifle = nullptr;
  EnemySpawner* enemies = nullptr;
  BattleMode* battle = nullptr;
  int frames = 0;

  BusyBattle() {
    ui.set_window_size({1920, 1080});
    static_cast<eng::Viewport*>(world.tree.get_root())->size = {1920, 1080};
    // Scenes are registered before anything is instantiated, because the robots and the HUD below
    // are looked up by path.
    register_scenes(eng::SceneRegistry::global());
    world.scene_guns = true;
    Player* player = world.spawn({0.0f, 0.0f, 0.0f});
    player->weapons->reset(0);
    player->set_process_mode(eng::Node::ProcessMode::DISABLED);
    rifle = player->weapons->get_node_as<Weapon>("Rifle");
    auto spawner = std::make_unique<EnemySpawner>();
    spawner->auto_start = false;
    enemies = world.scene->add_child(std::move(spawner));
    auto mode_node = std::make_unique<BattleMode>();
    mode_node->enemies = enemies;
    battle = world.scene->add_child(std::move(mode_node));
    battle->configure(BattleMode::WAVES, eng::make_ref<PlayerProfile>(), "tarven");
    // A wave in progress is written straight into the mode: wave 7 with 10 of its 12 enemies
    // spawned, which matches the ten robots added next.
    battle->wave = 7;
    battle->wave_size = 12;
    battle->wave_spawned = 10;
    for (int i = 0; i < 10; ++i) {
      std::unique_ptr<eng::Node> node =
          eng::SceneRegistry::global().instantiate("scenes/enemies/robot");
      auto* robot = static_cast<Enemy*>(node.get());
      // The robots stand in a zigzag: x runs from -12 to 11.4 in steps of 2.6, while z cycles
      // through -6, -7.5, -9 and -10.5.
      robot->set_position(
          {-12.0f + 2.6f * static_cast<float>(i), 0.0f, -6.0f - 1.5f * static_cast<float>(i % 4)});
      robot->set_process_mode(eng::Node::ProcessMode::DISABLED);
      robot->max_health = 900.0f;
      enemies->add_child(std::move(node));
    }
    std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate("scenes/hud");
    auto* h = static_cast<Hud*>(node.get());
    // The links are set while the HUD is still outside the tree, so they are already in place when
    // it enters.
    h->slots = player->weapons;
    h->player = player;
    h->enemies = enemies;
    auto* panel = h->get_node_as<ModeHud>("ModeHud");
    panel->battle = battle;
    panel->enemies = enemies;
    hud = static_cast<Hud*>(world.tree.get_root()->add_child(std::move(node)));
    overlay = world.tree.get_root()->add_child(std::make_unique<StatsOverlay>());
    eng::install_render_hook(world.tree, *static_cast<eng::Viewport*>(world.tree.get_root()),
                             renderer);
    // The hook captures this and writes into the member frame, so the fixture must stay where it
    // was constructed.
    world.tree.add_hook(eng::FrameHook::RENDER, eng::HOOK_ORDER_RENDER_3D - 10,
                        [this](double) { ui.build_frame(frame); });
    feed = hud->get_node_as<KillFeed>("KillFeed");
    numbers = hud->get_node_as<DamageNumbers>("DamageNumbers");
    popups = hud->get_node_as<XpPopups>("XpPopups");
    combo = hud->get_node_as<ComboBanner>("Combo");
    rank = hud->get_node_as<RankUpBanner>("RankUp");
    mode = hud->get_node_as<ModeHud>("ModeHud");
    // Child 0 of the spawner plays the boss. top_up changes the health of the same child, so the
    // two indices must agree.
    mode->on_boss_changed(static_cast<Enemy*>(enemies->get_child(0)));
    world.step();
    // Warm-up outside the timed loop: the widgets are filled and frames stands at 120 when
    // measuring begins.
    for (int i = 0; i < 120; ++i) frame_step();
  }

  // Keeps everything busy: what runs out is added again, as in a heavy fight.
  void top_up() {
    // The counter drives every variation below, so runs repeat exactly. The while loops end only
    // if each call adds an entry: the targets of 5, 32, 4 and 4 must not exceed what the widgets
    // are willing to hold.
    ++frames;
    while (feed->get_rows().size() < 5) feed->add_kill("Игрок", rifle, frames % 3 == 0);
    // One number is spawned every frame, however many are up, and the loop after it refills to 32.
    // At frame 10 the hit is at x = -3, the amount is 38 and the flag is set, since 10 divides by
    // 5.
    const eng::Vector3 hit(-4.0f + static_cast<float>(frames % 9), 1.2f, -7.0f);
    numbers->spawn(hit, 35.0f + static_cast<float>(frames % 7), frames % 5 == 0);
    while (numbers->get_numbers().size() < 32) numbers->spawn(hit, 35.0f, false);
    while (hud->get_hints().size() < 4)
      hud->show_hint(frames % 2 ? "+Патроны" : "+25 HP", hud->ammo_color);
    while (popups->get_entries().size() < 4) popups->add(10, frames % 2 ? "kill" : "headshot");
    // The banners restart only once they have ended, so their whole run from entry to exit is
    // measured and not just the first frame repeated.
    if (!combo->is_showing()) combo->show_combo(3);
    if (!rank->is_showing()) rank->show_rank(4);
    if (!mode->is_banner_showing())
      mode->show_banner("wave", "ВОЛНЫ ШТУРМА", "ВОЛНА 7", "Противников: 12", 2.0);
    // The health climbs from 300 to 899 and wraps, staying below the maximum of 900, so the bar
    // changes every frame.
    if (auto* boss = static_cast<Enemy*>(enemies->get_child(0)))
      boss->health = 300.0f + static_cast<float>(frames % 600);
  }
  void frame_step() {
    top_up();
    world.step();
  }
};

// Counts why neighbouring batches could not be merged. Each boundary gets one reason, the first
// that matches: a batch that differs in both material and texture counts as "shader" alone. A
// boundary that matches no test is not counted, so the split figures can add up to less than
// draw_calls minus one. It describes only the last frame built.
void report_batches(benchmark::State& state, const eng::CanvasFrame& frame) {
  std::map<std::string, int> reasons;
  const eng::CanvasBatch* previous = nullptr;
  for (const eng::CanvasBatch& b : frame.batches) {
    if (previous) {
      if (b.material != previous->material)
        ++reasons["shader"];
      else if (b.clip != previous->clip || !(b.clip_rect == previous->clip_rect))
        ++reasons["clip"];
      else if (b.texture != previous->texture)
        ++reasons["texture"];
      else if (b.atlas_page != previous->atlas_page)
        ++reasons["atlas page"];
    }
    previous = &b;
  }
  state.counters["draw_calls"] = static_cast<double>(frame.batches.size());
  state.counters["atlas_pages"] = static_cast<double>(eng::GlyphAtlas::get().page_count());
  state.counters["vertices"] = static_cast<double>(frame.vertices.size());
  // A reason that never occurred has no entry in the map, so its counter is absent rather than
  // zero.
  for (const auto& [reason, count] : reasons) state.counters["split_" + reason] = count;
}

void BM_BusyBattleHudFrame(benchmark::State& state) {
  BusyBattle b;
  for (auto _ : state) b.frame_step();
  report_batches(state, b.frame);
}
BENCHMARK(BM_BusyBattleHudFrame)->Unit(benchmark::kMicrosecond);

// The same busy frame played by touch: the touch controls shown over it, the stick pushed
// forward and running and the fire pad held, its finger swaying to turn the view.
void BM_BusyBattleHudFrameWithTouchControls(benchmark::State& state) {
  BusyBattle b;
  GameInput::set_mobile_ui(GameInput::ON);
  GameInput::battle = true;
  auto* touch = b.hud->get_node_as<TouchControls>("TouchControls");
  // Control positions are in interface coordinates and scripted events in window ones, hence the
  // factor: at a scale of 1.5 a point at (100, 200) is pressed at (150, 300).
  const eng::Vector2 scale = b.ui.get_content_scale();
  const eng::Vector2 stick = touch->get_stick_center();
  const eng::Vector2 fire = touch->get_pad_center(TouchControls::Pad::FIRE);
  b.world.display.script_input(eng::InputEventScreenTouch(0, true, stick * scale));
  b.world.display.script_input(eng::InputEventScreenDrag(
      0, (stick + eng::Vector2(0.0f, -touch->get_stick_radius())) * scale, eng::Vector2(0.0f)));
  b.world.display.script_input(eng::InputEventScreenTouch(1, true, fire * scale));
  // The presses are taken in by one untimed frame, so the loop measures fingers already held.
  b.frame_step();
  for (auto _ : state) {
    // The offset runs from -4 to 3 and wraps. It is read before frame_step raises the counter.
    const float dx = static_cast<float>(b.frames % 8) - 4.0f;
    b.world.display.script_input(
        eng::InputEventScreenDrag(1, (fire + eng::Vector2(dx, 0.0f)) * scale, eng::Vector2(1.0f)));
    b.frame_step();
  }
  report_batches(state, b.frame);
  // These two counters show whether the setup took hold: 1 shown and 2 fingers are expected.
  state.counters["touch_shown"] = touch->is_visible_in_tree() ? 1.0 : 0.0;
  state.counters["fingers"] = static_cast<double>(touch->get_pointers().size());
}
BENCHMARK(BM_BusyBattleHudFrameWithTouchControls)->Unit(benchmark::kMicrosecond);

void BM_FrameWithoutHud(benchmark::State& state) {
  BusyBattle b;
  b.hud->hide();
  b.hud->set_process_mode(eng::Node::ProcessMode::DISABLED);
  // The overlay is a child of the root, not of the HUD, so it has to be switched off separately.
  b.overlay->set_enabled(false);
  // Steps the world directly: frame_step would go on feeding the hidden widgets through top_up.
  for (auto _ : state) b.world.step();
  report_batches(state, b.frame);
}
BENCHMARK(BM_FrameWithoutHud)->Unit(benchmark::kMicrosecond);

}  // namespace
