// Pictures of the battle HUD drawn through the client's own path (its tree, renderer and
// interface pass; SDL's offscreen window on Mesa's software GL): a busy moment of a waves battle
// on tarven at 1280×720 and at 2340×1080 (19.5:9), the network plate, the rank-up banner in its
// burst, and every rank's badge at radius 13 and 64. They are test artifacts, looked at by
// hand; the tests assert what must hold in them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "apps/korvane/client.h"
#include "engine/core/assets.h"
#include "engine/core/display_server.h"
#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/gl/tests/picture_checks.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/world_environment.h"
#include "engine/sdl/sdl_display_server.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/battle_mode.h"
#include "scripts/combo_banner.h"
#include "scripts/damage_numbers.h"
#include "scripts/enemy.h"
#include "scripts/enemy_ai.h"
#include "scripts/enemy_spawner.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/hud.h"
#include "scripts/kill_feed.h"
#include "scripts/kill_streak.h"
#include "scripts/loot_spawner.h"
#include "scripts/mercenary_ai.h"
#include "scripts/mode_hud.h"
#include "scripts/player.h"
#include "scripts/player_profile.h"
#include "scripts/radar.h"
#include "scripts/rank_icon.h"
#include "scripts/rank_progress.h"
#include "scripts/rank_up_banner.h"
#include "scripts/stats_overlay.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"
#include "scripts/xp_popups.h"

namespace {

using eng::gl::artifact_path;
using eng::gl::pixel_share;

using eng::Color;
using eng::Rect2;
using eng::Vector2;
using eng::Vector2i;
using eng::Vector3;

bool red(const Color& c) { return c.r > 0.3f && c.r > 1.8f * c.g && c.r > 1.8f * c.b; }
bool bright(const Color& c) { return c.r > 0.75f && c.g > 0.75f && c.b > 0.75f; }

// A client with the battle on tarven: the player with its weapons, the trackers, the enemy
// spawner (its enemies stand still: their brains are off), the loot spawner, the battle mode,
// the HUD and the performance overlay.
class HudPictures : public testing::TestWithParam<Vector2i> {
 protected:
  void SetUp() override {
    eng::SdlWindowSettings settings;
    settings.size = GetParam();
    settings.vsync = false;
    settings.offscreen = true;
    std::string error;
    display_ = eng::create_sdl_display_server(settings, &error);
    ASSERT_NE(display_, nullptr) << error;
    client_ = std::make_unique<korvane_app::Client>(*display_);
    // The battle's input is live: the game reads the mouse as captured.
    input_.mouse_set_mode(eng::MouseMode::Captured);
    eng::InputMap::get() = eng::InputMap::make_default();
    bind_game_actions(eng::InputMap::get());
    GameInput::reset_for_tests();
    MercenaryAI::reset_for_tests();
    ArenaNavigation::map_ready = true;  // no mesh: the spawner waits for nothing

    eng::SceneRegistry& scenes = eng::SceneRegistry::global();
    register_scenes(scenes);
    auto main =
        std::make_unique<eng::Node>("Main");  // as the game's: the HUD is no 3D node's child
    std::unique_ptr<eng::Node> tarven = scenes.instantiate("scenes/arenas/tarven");
    arena_ = static_cast<Arena*>(main->add_child(std::move(tarven)));
    world_ = client_->tree().set_current_scene(std::move(main));
    arena_->set_active(true);
    arena_->set_object_shadows(/*enabled=*/true);
    world_->add_child(std::make_unique<eng::WorldEnvironment>())->environment = arena_->environment;

    std::unique_ptr<eng::Node> node = scenes.instantiate("scenes/player");
    auto* p = static_cast<Player*>(node.get());
    const eng::Transform3D start = arena_->get_player_start();
    p->set_transform(eng::Transform3D(
        eng::basis_from_euler({0.0f, eng::get_euler(start.basis).y, 0.0f}), start.origin));
    player_ = static_cast<Player*>(world_->add_child(std::move(node)));
    player_->set_view_active(true);

    auto series = std::make_unique<KillStreak>();
    series->slots = player_->weapons;
    streak_ = world_->add_child(std::move(series));
    auto experience = std::make_unique<RankProgress>();
    experience->streak = streak_;
    experience->profile = eng::make_ref<PlayerProfile>();
    ranks_ = world_->add_child(std::move(experience));
    auto enemies = std::make_unique<EnemySpawner>();
    enemies->auto_start = false;
    enemies->enemy_scene = scenes.get("scenes/enemies/robot");
    enemies->player = player_;
    enemies->set_enemy_kind(EnemySpawner::ROBOTS);
    enemies_ = world_->add_child(std::move(enemies));
    enemies_->enemy_spawned.connect([](Enemy* e) {
      if (eng::Node* brain = e->get_node("AI"))
        brain->set_process_mode(eng::Node::ProcessMode::DISABLED);
    });
    auto drops = std::make_unique<LootSpawner>();
    drops->enemies = enemies_;
    drops->player = player_;
    drops->slots = player_->weapons;
    drops->health_scene = scenes.get("scenes/pickups/health");
    drops->ammo_scene = scenes.get("scenes/pickups/ammo");
    loot_ = world_->add_child(std::move(drops));
    auto mode = std::make_unique<BattleMode>();
    mode->enemies = enemies_;
    mode->player = player_;
    mode->slots = player_->weapons;
    mode->ranks = ranks_;
    mode->juggernaut_scene = scenes.get("scenes/enemies/juggernaut");
    battle_ = world_->add_child(std::move(mode));

    std::unique_ptr<eng::Node> hud_node = scenes.instantiate("scenes/hud");
    auto* h = static_cast<Hud*>(hud_node.get());
    h->slots = player_->weapons;
    h->player = player_;
    h->streak = streak_;
    h->ranks = ranks_;
    h->enemies = enemies_;
    h->loot = loot_;
    auto* panel = h->get_node_as<ModeHud>("ModeHud");
    panel->battle = battle_;
    panel->enemies = enemies_;
    hud_ = static_cast<Hud*>(world_->add_child(std::move(hud_node)));
    overlay_ = world_->add_child(std::make_unique<StatsOverlay>());
    overlay_->set_layer(20);  // read over the HUD's vignette
    player_->weapons->reset(0);
    run(0.5);
  }
  void TearDown() override {
    for (const std::string& e : logs_.texts(eng::LogLevel::ERROR)) ADD_FAILURE() << e;
    client_.reset();
    GameInput::reset_for_tests();
    MercenaryAI::reset_for_tests();
    ArenaNavigation::reset_for_tests();
  }

  // Every frame is drawn at the full size on a software rasteriser: few, long frames.
  void run(double seconds) {
    constexpr double FRAME = 0.1;
    for (double t = 0.0; t < seconds - 1e-9; t += FRAME)
      client_->tree().step(std::min(FRAME, seconds - t));
  }
  // One frame drawn with no time passing, saved as `file`.
  eng::Ref<eng::Image> draw(const std::string& file) {
    client_->tree().step(0.0);
    eng::Ref<eng::Image> image = client_->root().screenshot();
    EXPECT_TRUE(image) << file;
    if (image && !file.empty()) image->save_png(artifact_path(file));
    return image;
  }
  std::string name(const char* what) const {
    return eng::sprintf("hud_%s_%dx%d.png", what, GetParam().x, GetParam().y);
  }
  eng::Transform3D eye() const {
    return player_->get_node_as<eng::Camera3D>("Head/Camera")->get_global_transform();
  }
  // The spawner's markers, each `distance` metres ahead and `side` metres to the right of the
  // view, facing the player.
  void markers(const std::vector<Vector2>& places) {
    const eng::Transform3D e = eye();
    const Vector3 ahead = glm::normalize(Vector3(-e.basis[2].x, 0.0f, -e.basis[2].z));
    const Vector3 right(-ahead.z, 0.0f, ahead.x);
    std::vector<eng::Node3D*> out;
    for (const Vector2& p : places) {
      auto* m = world_->add_child(std::make_unique<eng::Node3D>("Marker"));
      m->set_transform(
          eng::Transform3D(eng::basis_from_euler({0.0f, std::atan2(ahead.x, ahead.z), 0.0f}),
                           player_->get_global_position() + ahead * p.x + right * p.y));
      out.push_back(m);
    }
    enemies_->set_spawn_points(out);
  }
  std::vector<Enemy*> living() const {
    std::vector<Enemy*> out;
    for (eng::Node* c : enemies_->get_children())
      if (auto* e = dynamic_cast<Enemy*>(c); e && e->is_active()) out.push_back(e);
    return out;
  }
  // Canvas units to the picture's pixels.
  float scale() const { return static_cast<float>(GetParam().y) / 720.0f; }

  eng::LogCapture logs_;
  std::unique_ptr<eng::DisplayServer> display_;
  eng::FakeDisplayServer input_;
  eng::DisplayServerOverride use_input_{input_};
  std::unique_ptr<korvane_app::Client> client_;
  eng::Node* world_ = nullptr;
  Arena* arena_ = nullptr;
  Player* player_ = nullptr;
  KillStreak* streak_ = nullptr;
  RankProgress* ranks_ = nullptr;
  EnemySpawner* enemies_ = nullptr;
  LootSpawner* loot_ = nullptr;
  BattleMode* battle_ = nullptr;
  Hud* hud_ = nullptr;
  StatsOverlay* overlay_ = nullptr;
};

TEST_P(HudPictures, ABusyMomentOfABattle) {
  overlay_->set_enabled(true);
  auto* feed = hud_->get_node_as<KillFeed>("KillFeed");
  auto* mode = hud_->get_node_as<ModeHud>("ModeHud");
  auto* slots = player_->weapons.get();
  const auto weapon = [&](int i) {
    return dynamic_cast<Weapon*>(slots->weapons[static_cast<size_t>(i)]);
  };

  // Waves: four robots, then a boss wave of the juggernaut and four more.
  markers({{9.0f, -3.0f},
           {14.0f, 2.5f},
           {11.0f, 5.0f},
           {22.0f, -9.0f},
           {7.0f, -1.5f},
           {17.0f, -5.0f},
           {26.0f, 6.0f},
           {-8.0f, 3.0f}});
  battle_->wave_base = 4;
  battle_->wave_growth = 4;
  battle_->boss_every = 2;
  battle_->boss_health = 900.0f;
  battle_->break_time = 0.6;
  battle_->configure(BattleMode::WAVES, ranks_->profile, arena_->arena_id);
  hud_->clear_hit_effects();
  battle_->begin();
  run(0.3);
  ASSERT_EQ(living().size(), 4u);
  for (Enemy* e : living()) e->take_hit(1000.0f, -1);  // the first wave cleared
  run(1.6);  // the break; the boss wave begins and its enemies come in
  ASSERT_EQ(battle_->wave, 2);
  ASSERT_NE(mode->get_boss_enemy(), nullptr);
  Enemy* boss = mode->get_boss_enemy();
  Enemy* near = nullptr;
  Enemy* far = nullptr;
  for (Enemy* e : living()) {
    const float d = glm::distance(e->get_global_position(), player_->get_global_position());
    if (e != boss &&
        (!near || d < glm::distance(near->get_global_position(), player_->get_global_position())))
      near = e;
    if (e != boss &&
        (!far || d > glm::distance(far->get_global_position(), player_->get_global_position())))
      far = e;
  }
  ASSERT_TRUE(near && far);
  boss->take_hit(360.0f, -1);  // the bar at 540 of 900, its trail still pale
  // Five kills in the feed: the rifle, a headshot with the pistol, the shotgun, a grenade.
  feed->add_kill(hud_->player_name, weapon(0), false);
  feed->add_kill(hud_->player_name, weapon(1), true);
  feed->add_kill(hud_->player_name, weapon(2), false);
  feed->add_kill(hud_->player_name, weapon(3), true);
  feed->add_kill(hud_->player_name, weapon(0), true);
  for (int i = 0; i < 4; ++i) ranks_->award(i == 1 ? 15 : 10, i == 1 ? "headshot" : "kill");
  // Low health from a hit on the left, numbers and a hint.
  const eng::Transform3D e = eye();
  player_->take_damage(78.0f, e.origin - e.basis[0] * 6.0f);
  auto* numbers = hud_->get_node_as<DamageNumbers>("DamageNumbers");
  numbers->spawn(near->get_global_position() + Vector3(0.0f, 1.2f, 0.0f), 35.0f, false);
  numbers->spawn(far->get_global_position() + Vector3(0.0f, 1.6f, 0.0f), 70.0f, true);
  hud_->show_hint("+Патроны", hud_->ammo_color);
  run(0.2);
  ASSERT_TRUE(mode->is_banner_showing());
  EXPECT_EQ(mode->get_banner()->kind, "boss_wave");
  EXPECT_GT(mode->get_boss().trail, mode->get_boss().shown);
  EXPECT_FALSE(loot_->get_pickups().empty()) << "the first wave's drops lie on the radar";

  const eng::Ref<eng::Image> shot = draw(name("battle"));
  ASSERT_TRUE(shot);
  const Vector2 size(shot->get_width(), shot->get_height());
  const float s = scale();
  // The crosshair at the centre: its bars are pale (it is not flashing).
  const Vector2 c = size * 0.5f;
  EXPECT_GT(
      pixel_share(*shot, Rect2(c + Vector2(-8.0f, -0.5f) * s, Vector2(5.0f * s, 1.0f * s)), bright),
      0.5f);
  EXPECT_GT(
      pixel_share(*shot, Rect2(c + Vector2(-0.5f, 3.0f) * s, Vector2(1.0f * s, 5.0f * s)), bright),
      0.5f);
  // The hit's flash on the left edge is red; the centre of the screen is not.
  EXPECT_GT(pixel_share(*shot, Rect2(0.0f, size.y * 0.3f, 6.0f * s, size.y * 0.4f), red), 0.9f);
  EXPECT_LT(pixel_share(*shot, Rect2(c - Vector2(60.0f * s), Vector2(120.0f * s)), red), 0.2f);
  // The overlay counts the interface's draw calls too.
  const std::string details = overlay_->get_details_label()->get_text();
  EXPECT_EQ(details.rfind("Отрисовок ", 0), 0u) << details;
  EXPECT_GT(client_->root().get_render_stats().draw_calls, 1);
}

TEST_P(HudPictures, TheNetworkPlateWithATeam) {
  NetInfo info{.title = "Тарвен", .kills = 7, .deaths = 3, .humans = 4, .bots = 6};
  info.team = NetInfo::Team{.team = 0, .score = {23, 19}, .left = 254.2, .phase = 0, .limit = 50};
  hud_->net_mode = true;
  hud_->set_net_info(info);
  const auto weapon = [&](int i) {
    return dynamic_cast<Weapon*>(player_->weapons->weapons[static_cast<size_t>(i)]);
  };
  const Color mate(0.45f, 0.82f, 1.0f), enemy(1.0f, 0.42f, 0.32f);
  hud_->add_net_kill("Игрок", weapon(0), true, "[БОТ] Волк", mate, enemy,
                     KillFeed::INVOLVED_KILLER);
  hud_->add_net_kill("[БОТ] Сокол", weapon(2), false, "Игрок", enemy, mate,
                     KillFeed::INVOLVED_VICTIM);
  hud_->add_net_kill("Ястреб", weapon(3), false, "[БОТ] Лис", mate, enemy, KillFeed::INVOLVED_NONE);
  // A series of three and an endless magazine: "×3" and "∞".
  weapon(0)->infinite_reserve = true;
  hud_->get_node_as<ComboBanner>("Combo")->show_combo(3);
  run(0.6);
  ASSERT_TRUE(draw(name("network")));
  auto* mode = hud_->get_node_as<ModeHud>("ModeHud");
  EXPECT_GE(mode->get_net_plate_rect().size.x, 460.0f);
}

TEST_P(HudPictures, TheRankUpBannerMidBurstDrawsOnlyInsideItsRect) {
  auto* banner = hud_->get_node_as<RankUpBanner>("RankUp");
  ranks_->rank_up.emit(4);
  run(0.45);  // after the chord: the second burst, the flash and the sheen
  ASSERT_TRUE(banner->is_showing());
  const eng::Ref<eng::Image> with = draw(name("rank_up"));
  banner->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.0f));  // the same frame without it
  const eng::Ref<eng::Image> without = draw("");
  ASSERT_TRUE(with && without);
  const Rect2 rect = banner->get_global_rect();
  const float s = scale();
  const Rect2 pixels(rect.position * s, rect.size * s);
  int inside = 0, outside = 0;
  for (int y = 0; y < with->get_height(); ++y)
    for (int x = 0; x < with->get_width(); ++x) {
      const Color a = with->get_pixel(x, y), b = without->get_pixel(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 0.02f) continue;
      (pixels.grow(1.0f).has_point(Vector2(x + 0.5f, y + 0.5f)) ? inside : outside) += 1;
    }
  EXPECT_GT(inside, static_cast<int>(pixels.get_area() / 10.0f));
  EXPECT_EQ(outside, 0);
}

TEST_P(HudPictures, EveryRankBadgeSmallAndLarge) {
  hud_->hide();
  auto* board = world_->add_child(std::make_unique<eng::CanvasLayer>("Badges"));
  auto* back =
      board->add_child(std::make_unique<eng::ColorRect>("Back", Color(0.08f, 0.09f, 0.12f)));
  back->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  back->set_draw_callback([](eng::Canvas& canvas) {
    for (int level = 0; level < 8; ++level) {
      const float x = 80.0f + 150.0f * static_cast<float>(level);
      RankIcon::draw_badge(canvas, level, Vector2(x, 110.0f), 13.0f);
      RankIcon::draw_badge(canvas, level, Vector2(x, 300.0f), 64.0f);
      RankIcon::draw_badge(canvas, level, Vector2(x, 520.0f), 64.0f, 1.0f, 1.0f);
    }
  });
  const eng::Ref<eng::Image> shot = draw(name("badges"));
  ASSERT_TRUE(shot);
  // The legend badge's halo glows warm around it; a recruit's badge has none.
  const float s = scale();
  const auto warmth = [&](float centre_x) {
    const Rect2 beside(Vector2(centre_x + 68.0f, 280.0f) * s, Vector2(12.0f * s, 40.0f * s));
    float sum = 0.0f;
    int n = 0;
    for (int y = static_cast<int>(beside.position.y); y < static_cast<int>(beside.get_end().y); ++y)
      for (int x = static_cast<int>(beside.position.x); x < static_cast<int>(beside.get_end().x);
           ++x) {
        const Color c = shot->get_pixel(x, y);
        sum += c.r - c.b;
        ++n;
      }
    return sum / static_cast<float>(std::max(n, 1));
  };
  EXPECT_GT(warmth(80.0f + 150.0f * 7), warmth(80.0f) + 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HudPictures,
                         testing::Values(Vector2i(1280, 720), Vector2i(2340, 1080)),
                         [](const testing::TestParamInfo<Vector2i>& info) {
                           return eng::sprintf("%dx%d", info.param.x, info.param.y);
                         });

}  // namespace
