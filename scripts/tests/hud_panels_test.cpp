// The kill feed, the series banner, the radar and the mode panel on their own, on a viewport
// tree with the virtual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "scripts/battle_mode.h"
#include "scripts/combo_banner.h"
#include "scripts/enemy_spawner.h"
#include "scripts/game_input.h"
#include "scripts/grenade_weapon.h"
#include "scripts/enemy.h"
#include "scripts/kill_feed.h"
#include "scripts/kill_streak.h"
#include "scripts/loot_spawner.h"
#include "scripts/mode_hud.h"
#include "scripts/pickup.h"
#include "scripts/net/net_protocol.h"
#include "scripts/player_profile.h"
#include "scripts/radar.h"
#include "scripts/tests/player_world.h"
#include "scripts/weapon.h"

namespace {

using eng::Color;
using eng::DrawCommand;
using eng::DrawList;
using eng::Vector2;
using eng::Vector3;
using Type = DrawCommand::Type;

constexpr double FRAME = 1.0 / 60.0;

std::vector<const DrawCommand*> of_type(const DrawList& list, Type type) {
  std::vector<const DrawCommand*> out;
  for (const DrawCommand& c : list.commands())
    if (c.type == type) out.push_back(&c);
  return out;
}

std::vector<std::string> texts(const DrawList& list) {
  std::vector<std::string> out;
  for (const DrawCommand* c : of_type(list, Type::TEXT))
    if (c->outline == 0) out.emplace_back(list.text(*c));
  return out;
}

bool has_text(const DrawList& list, std::string_view text) {
  for (const std::string& t : texts(list))
    if (t == text) return true;
  return false;
}

class PanelTest : public testing::Test {
 protected:
  void SetUp() override {
    ui.set_base_size({1280, 720});
    ui.set_window_size({1280, 720});
    layer = tree.get_root()->add_child(std::make_unique<eng::CanvasLayer>("Hud"));
  }
  void TearDown() override { GameInput::reset_for_tests(); }
  template <class T>
  T* add(std::unique_ptr<T> node) {
    return layer->add_child(std::move(node));
  }
  void run(double seconds) {
    for (double t = 0.0; t < seconds - 1e-9; t += FRAME) tree.step(FRAME);
  }

  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  eng::CanvasViewport ui{tree};
  eng::CanvasLayer* layer = nullptr;
};

// ---- KillFeed ---------------------------------------------------------------------------

class KillFeedTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    feed = add(std::make_unique<KillFeed>());
    feed->set_position(Vector2(1250, 200));
    rifle.weapon_name = "AK-74M";
    rifle.icon = eng::ImageTexture::load(eng::asset_path("textures/icons/rifle.png"));
    grenade.weapon_name = "РГД-5";
    grenade.icon = eng::ImageTexture::load(eng::asset_path("textures/icons/grenade.png"));
    tree.step(FRAME);
  }

  // The names of a row's parts, in order.
  static std::vector<std::string> parts(eng::PanelContainer* row) {
    std::vector<std::string> out;
    eng::Node* line = row->get_child(0);
    for (int i = 0; i < line->get_child_count(); ++i) out.push_back(line->get_child(i)->get_name());
    return out;
  }

  KillFeed* feed = nullptr;
  Weapon rifle{"Rifle"};
  GrenadeWeapon grenade{"Grenade"};
};

TEST_F(KillFeedTest, RowsReadKillerIconMarksAndVictim) {
  ASSERT_TRUE(rifle.icon);
  eng::PanelContainer* row = feed->add_kill("Игрок", &rifle, /*headshot=*/true);
  EXPECT_EQ(row->get_name(), "Kill");
  EXPECT_EQ(parts(row), (std::vector<std::string>{"Killer", "Weapon", "Headshot", "Victim"}));
  auto* victim = row->get_node_as<eng::Label>("Line/Victim");
  EXPECT_EQ(victim->get_text(), "Робот");  // an empty victim: the feed's default name
  auto* icon = row->get_node_as<eng::TextureRect>("Line/Weapon");
  EXPECT_EQ(icon->get_tooltip_text(), "AK-74M");
  EXPECT_EQ(icon->get_custom_minimum_size(), Vector2(22.0f * 4.0f, 22.0f));  // 256×64, at most 4

  feed->victim_name = "Наёмник";
  // A grenade headshot shows both marks, the headshot first; no weapon, an empty 3.3 × 22 slot.
  eng::PanelContainer* blast = feed->add_kill("Игрок", &grenade, true);
  EXPECT_EQ(parts(blast),
            (std::vector<std::string>{"Killer", "Weapon", "Headshot", "Explosion", "Victim"}));
  EXPECT_EQ(blast->get_node_as<eng::Label>("Line/Victim")->get_text(), "Наёмник");
  EXPECT_EQ(blast->get_node_as<eng::Control>("Line/Explosion")->get_custom_minimum_size(),
            Vector2(1.1f * 22.0f));
  eng::PanelContainer* bare = feed->add_kill("", nullptr, false);
  EXPECT_EQ(parts(bare), (std::vector<std::string>{"Killer", "Weapon", "Victim"}));
  auto* empty = bare->get_node_as<eng::TextureRect>("Line/Weapon");
  EXPECT_NEAR(empty->get_custom_minimum_size().x, 3.3f * 22.0f, 1e-4f);
  EXPECT_FALSE(empty->get_texture());

  // A network row without a killer starts with the icon; tints replace the default colours.
  const Color mate(0.45f, 0.82f, 1.0f);
  eng::PanelContainer* net =
      feed->add_kill("", &rifle, false, "Волк", KillFeed::NO_TINT, mate, KillFeed::INVOLVED_NONE);
  EXPECT_EQ(parts(net), (std::vector<std::string>{"Weapon", "Victim"}));
  EXPECT_EQ(net->get_node_as<eng::Label>("Line/Victim")->get_theme_color("font_color"), mate);
  EXPECT_DOUBLE_EQ(feed->get_rows().front().life, 6.5);
  EXPECT_DOUBLE_EQ(feed->get_rows()[1].life, 2.6);

  // Nothing of the feed takes the mouse.
  std::vector<eng::Node*> all{feed};
  for (size_t i = 0; i < all.size(); ++i) {
    if (auto* c = dynamic_cast<eng::Control*>(all[i])) {
      EXPECT_EQ(c->get_mouse_filter(), eng::Control::MouseFilter::IGNORE) << c->get_name();
    }
    for (int k = 0; k < all[i]->get_child_count(); ++k) all.push_back(all[i]->get_child(k));
  }
}

TEST_F(KillFeedTest, ASixthRowPushesTheOldestOutAndNewRowsTakeTheTop) {
  for (int i = 0; i < 5; ++i) feed->add_kill("Игрок", &rifle, false);
  run(1.0);
  for (const KillFeed::Row& r : feed->get_rows()) EXPECT_FALSE(r.leaving);
  eng::PanelContainer* oldest = feed->get_rows().back().panel.get();
  feed->add_kill("Игрок", &rifle, false);
  const KillFeed::Row& pushed = feed->get_rows().back();
  EXPECT_TRUE(pushed.leaving);
  EXPECT_GE(pushed.age, pushed.life - 0.35);
  EXPECT_EQ(feed->get_rows().front().y, 0.0f);  // the newest at the top at once
  run(0.35 + FRAME);
  ASSERT_EQ(feed->get_rows().size(), 5u);
  EXPECT_NE(feed->get_rows().back().panel.get(), oldest);

  // Two rows in one frame: the newer on top, the older sliding down to its place.
  feed->clear();
  EXPECT_TRUE(feed->get_rows().empty());
  feed->add_kill("A", &rifle, false);
  feed->add_kill("B", &rifle, false);
  const float height = feed->get_rows()[0].panel.get()->get_size().y;
  EXPECT_EQ(feed->get_rows()[0].y, 0.0f);
  EXPECT_EQ(feed->get_rows()[1].y, 0.0f);
  tree.step(FRAME);
  const float first = feed->get_rows()[1].y;
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, height);
  run(1.0);
  EXPECT_NEAR(feed->get_rows()[1].y, height + 6.0f, 0.5f);
  // Rows hang left of the feed's origin, right-aligned on it, once slid in.
  eng::PanelContainer* b = feed->get_rows()[0].panel.get();
  EXPECT_NEAR(b->get_position().x + b->get_size().x, 0.0f, 0.01f);
}

TEST_F(KillFeedTest, InvolvementSetsTheFrameTheFlashAndTheLastingTint) {
  struct Case {
    int involvement;
    Color frame;
    float alpha, glow, keep;
  } cases[] = {
      {KillFeed::OFFLINE, feed->accent, 0.85f, 1.0f, 0.0f},
      {KillFeed::INVOLVED_NONE, feed->neutral_color, 0.45f, 0.35f, 0.0f},
      {KillFeed::INVOLVED_KILLER, feed->accent, 0.85f, 1.0f, 0.3f},
      {KillFeed::INVOLVED_VICTIM, feed->death_color, 0.85f, 1.0f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.involvement);
    feed->add_kill("Кто", &rifle, false, "Кого", KillFeed::NO_TINT, KillFeed::NO_TINT,
                   c.involvement);
    const KillFeed::Row& row = feed->get_rows().front();
    EXPECT_EQ(row.color, c.frame);
    EXPECT_FLOAT_EQ(row.alpha, c.alpha);
    EXPECT_FLOAT_EQ(row.glow, c.glow);
    EXPECT_FLOAT_EQ(row.keep, c.keep);
    EXPECT_EQ(row.style->border_width[eng::SIDE_LEFT], 3.0f);
    EXPECT_EQ(row.style->border_width[eng::SIDE_TOP], 1.0f);
    run(1.0);  // the flash is over: the background keeps the lasting tint only
    const KillFeed::Row& rested = feed->get_rows().front();
    const Color expected =
        Color(0.03f, 0.035f, 0.05f, 0.72f)
            .lerp(Color(c.frame.r * 0.45f, c.frame.g * 0.3f, c.frame.b * 0.2f, 0.85f), c.keep);
    EXPECT_TRUE(rested.style->bg_color.is_equal_approx(expected, 1e-4));
    EXPECT_TRUE(rested.style->border_color.is_equal_approx(c.frame.with_alpha(c.alpha), 1e-4));
    feed->clear();
  }
}

// ---- ComboBanner ------------------------------------------------------------------------

class ComboTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    streak = tree.get_root()->add_child(std::make_unique<KillStreak>());
    banner = add(std::make_unique<ComboBanner>());
    banner->set_size(Vector2(800, 120));
    tree.step(FRAME);
  }
  KillStreak* streak = nullptr;
  ComboBanner* banner = nullptr;
};

TEST_F(ComboTest, TiersTitlesSparksAndTheCountBadge) {
  struct Case {
    int count;
    const char* title;
    int tier;
    size_t sparks;
  } cases[] = {
      {2, "ДВОЙНОЕ УБИЙСТВО", 0, 14},
      {3, "ТРОЙНОЕ УБИЙСТВО", 1, 20},
      {4, "БЕЗУМИЕ", 2, 26},
      {7, "БЕЗУМИЕ", 2, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    banner->show_combo(c.count);
    EXPECT_EQ(banner->get_tier(), c.tier);
    EXPECT_EQ(banner->get_sparks().size(), c.sparks);
    EXPECT_GE(banner->get_full_width(), 0.7f * 620.0f);
    EXPECT_LE(banner->get_full_width(), 620.0f);
    run(0.2);
    const DrawList& list = banner->update_draw_list();
    EXPECT_TRUE(has_text(list, c.title));
    EXPECT_TRUE(has_text(list, eng::sprintf("×%d", c.count)));
    // The badge box in the tier's colour.
    const auto boxes = of_type(list, Type::STYLE_BOX);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(list.style(*boxes[0]).bg_color.with_alpha(1.0f).is_equal_approx(
        banner->tier_colors[static_cast<size_t>(c.tier)]));
  }
}

TEST_F(ComboTest, ExitsByFinishOrOnceTheSeriesEnds) {
  // Without a tracker only finish ends it.
  banner->show_combo(2);
  run(2.0);
  EXPECT_TRUE(banner->is_showing());
  banner->finish();
  run(0.2);
  EXPECT_TRUE(banner->is_leaving());
  banner->finish();  // does not restart the exit
  run(0.1 + FRAME);
  EXPECT_FALSE(banner->is_showing());
  EXPECT_TRUE(banner->get_title().empty());

  // show_combo during the exit shows it again from the start.
  banner->show_combo(3);
  banner->finish();
  run(0.15);
  banner->show_combo(4);
  EXPECT_FALSE(banner->is_leaving());
  EXPECT_EQ(banner->get_age(), 0.0);

  // With a tracker: gone once the series is below 2 and it showed for over 0.6 s.
  banner->streak = streak;
  streak->register_kill(nullptr, false);
  streak->register_kill(nullptr, false);
  ASSERT_EQ(streak->streak, 2);
  banner->show_combo(2);
  run(1.0);
  EXPECT_TRUE(banner->is_showing()) << "the series still runs";
  const DrawList& list = banner->update_draw_list();
  const auto bars = of_type(list, Type::RECT);
  ASSERT_EQ(bars.size(), 2u);  // the window's track and what is left of it
  EXPECT_NEAR(bars[1]->rect.size.x / bars[0]->rect.size.x, streak->get_time_fraction(), 0.02);
  run(3.4);  // the window (4 s) runs out, then the 0.3 s exit
  EXPECT_EQ(streak->streak, 0);
  EXPECT_FALSE(banner->is_showing());
  banner->clear();
  EXPECT_EQ(banner->get_count(), 0);
}

// ---- Radar ------------------------------------------------------------------------------

class RadarTest : public testing::Test {
 protected:
  void SetUp() override {
    register_scenes(eng::SceneRegistry::global());
    make(0.0f);
  }
  // The player at the origin looking `yaw` radians left of the world's -z.
  void make(float yaw) {
    world = std::make_unique<PlayerWorld>(nullptr);
    player = world->spawn({0.0f, 0.0f, 0.0f}, yaw);
    auto enemies = std::make_unique<EnemySpawner>();
    enemies->auto_start = false;
    spawner = world->scene->add_child(std::move(enemies));
    loot = world->scene->add_child(std::make_unique<LootSpawner>());
    auto* layer = world->tree.get_root()->add_child(std::make_unique<eng::CanvasLayer>("Hud"));
    radar = layer->add_child(std::make_unique<Radar>());
    radar->set_size(Vector2(164, 164));  // R = 80
    radar->player = player;
    radar->enemies = spawner;
    radar->loot = loot;
    world->step();
  }
  // A pickup of the loot spawner's dropped onto `at` (its pop runs for under a second).
  Pickup* pickup(const char* scene, const Vector3& at) {
    auto* p =
        static_cast<Pickup*>(loot->add_child(eng::SceneRegistry::global().instantiate(scene)));
    p->drop(at + Vector3(0.0f, 1.0f, 0.0f), at);
    return p;
  }
  // A robot standing at `at` (it has no one to fight).
  Enemy* enemy(const Vector3& at) {
    std::unique_ptr<eng::Node> node =
        eng::SceneRegistry::global().instantiate("scenes/enemies/robot");
    auto* robot = static_cast<Enemy*>(node.get());
    robot->set_position(at);
    spawner->add_child(std::move(node));
    robot->reset_physics_interpolation();
    return robot;
  }
  // The enemy dots drawn: their centres, from the dark ring discs (r + 1.4).
  std::vector<Vector2> dots() {
    radar->queue_redraw();
    const DrawList& list = radar->update_draw_list();
    std::vector<Vector2> out;
    for (const DrawCommand* c : of_type(list, Type::CIRCLE))
      if (std::abs(c->radius - (radar->enemy_dot + 1.4f)) < 1e-3f)
        out.push_back(c->center - Vector2(82, 82));
    return out;
  }

  eng::LogCapture logs;  // a player without weapons says so
  std::unique_ptr<PlayerWorld> world;
  Player* player = nullptr;
  EnemySpawner* spawner = nullptr;
  LootSpawner* loot = nullptr;
  Radar* radar = nullptr;
};

TEST_F(RadarTest, AheadIsUpAndTheViewTurnsEveryDot) {
  ASSERT_FLOAT_EQ(radar->get_radius(), 80.0f);
  enemy({0.0f, 0.0f, -10.0f});  // straight ahead at 10 m: 25 pixels up
  auto d = dots();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NEAR(d[0].x, 0.0f, 0.01f);
  EXPECT_NEAR(d[0].y, -25.0f, 0.01f);
  // Turned a quarter left, the enemy lies on the right; the arrow still points up.
  make(static_cast<float>(eng::PI / 2.0));
  enemy({0.0f, 0.0f, -10.0f});
  d = dots();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NEAR(d[0].x, 25.0f, 0.01f);
  EXPECT_NEAR(d[0].y, 0.0f, 0.01f);
  radar->queue_redraw();
  const DrawList& list = radar->update_draw_list();
  const auto arrow = of_type(list, Type::POLYGON);
  ASSERT_EQ(arrow.size(), 1u);
  EXPECT_EQ(list.points(*arrow[0])[0], Vector2(82.0f, 74.0f));
}

TEST_F(RadarTest, DotsFadeOutNearTheRimAndFarOrDeadEnemiesAreNotDrawn) {
  // With R = 80 a dot is whole up to 61.4 px (24.56 m) and gone from 73.4 px (29.36 m).
  EXPECT_FLOAT_EQ(radar->edge_fade(61.4f, radar->enemy_dot), 1.0f);
  EXPECT_GT(radar->edge_fade(67.0f, radar->enemy_dot), 0.0f);
  EXPECT_LT(radar->edge_fade(67.0f, radar->enemy_dot), 1.0f);
  EXPECT_FLOAT_EQ(radar->edge_fade(73.4f, radar->enemy_dot), 0.0f);
  enemy({0.0f, 0.0f, -24.0f});
  enemy({0.0f, 0.0f, 29.5f});
  enemy({40.0f, 0.0f, 0.0f});
  Enemy* dead = enemy({5.0f, 0.0f, 0.0f});
  Enemy* leaving = enemy({-5.0f, 0.0f, 0.0f});
  Enemy* freed = enemy({0.0f, 0.0f, 5.0f});
  EXPECT_EQ(dots().size(), 4u);
  dead->take_hit(1000.0f, -1);
  leaving->vanish(1.0f);
  freed->queue_free();
  EXPECT_EQ(dots().size(), 1u) << "the dead, the vanishing and the freed go at once";
}

TEST_F(RadarTest, PickupsAreGreenForHealthAndYellowForAmmunitionAndFadeToo) {
  pickup("scenes/pickups/health", {4.0f, 0.0f, 0.0f});  // to the right: 10 pixels
  pickup("scenes/pickups/ammo", {0.0f, 0.0f, 8.0f});    // behind: 20 pixels down
  pickup("scenes/pickups/ammo", {0.0f, 0.0f, -40.0f});  // beyond the rim
  Pickup* taken = pickup("scenes/pickups/health", {-4.0f, 0.0f, 0.0f});
  world->run(1.0);
  ASSERT_EQ(taken->get_phase(), Pickup::Phase::HOVER);
  taken->collect();
  world->step();
  radar->queue_redraw();
  const DrawList& list = radar->update_draw_list();
  std::vector<std::pair<Vector2, Color>> found;
  int backs = 0;
  for (const DrawCommand* c : of_type(list, Type::CIRCLE)) {
    if (std::abs(c->radius - radar->pickup_dot) < 1e-3f)
      found.emplace_back(c->center - Vector2(82, 82), c->color);
    backs += std::abs(c->radius - (radar->pickup_dot + 1.2f)) < 1e-3f;
  }
  ASSERT_EQ(found.size(), 2u) << "the far one and the one being collected are not drawn";
  EXPECT_EQ(backs, 2);
  EXPECT_NEAR(found[0].first.x, 10.0f, 0.01f);
  EXPECT_NEAR(found[0].first.y, 0.0f, 0.01f);
  EXPECT_TRUE(found[0].second.is_equal_approx(radar->health_color));
  EXPECT_NEAR(found[1].first.x, 0.0f, 0.01f);
  EXPECT_NEAR(found[1].first.y, 20.0f, 0.01f);
  EXPECT_TRUE(found[1].second.is_equal_approx(radar->ammo_color));
}

TEST_F(RadarTest, AnEnemyLightsUpAsTheSweepPassesAndDims) {
  radar->sweep_period = 2.4;
  const float right = static_cast<float>(eng::PI / 2.0);  // bearing of an enemy to the right
  world->run_until(
      [&] {
        const float s = radar->get_sweep_angle();
        return s >= right && s < right + 0.1f;
      },
      3.0);
  EXPECT_NEAR(radar->ping(right), 1.0f, 0.05f);
  EXPECT_LT(radar->ping(right + 0.5f), 0.05f) << "not reached yet: passed a turn ago";
  world->run(0.45);
  EXPECT_NEAR(radar->ping(right), std::exp(-1.0f), 0.05f);

  // No sweep: no flash, and the trail's slices are gone (the disc and the cone stay).
  radar->sweep_period = 0.0;
  EXPECT_EQ(radar->ping(right), 0.0f);
  radar->queue_redraw();
  const DrawList& list = radar->update_draw_list();
  EXPECT_EQ(of_type(list, Type::TRIANGLES).size(), 2u);
  radar->sweep_period = 2.4;
  radar->queue_redraw();
  const DrawList& swept = radar->update_draw_list();
  EXPECT_EQ(of_type(swept, Type::TRIANGLES).size(), 3u);
}

TEST_F(RadarTest, RingsFollowTheSettingAndATinyRadarDrawsNothing) {
  auto arcs = [&] {
    radar->queue_redraw();
    const DrawList& list = radar->update_draw_list();
    return of_type(list, Type::ARC).size();
  };
  EXPECT_EQ(arcs(), 2u + 2u);  // two rings, the rim twice
  radar->range_rings = 0;
  EXPECT_EQ(arcs(), 2u);
  radar->set_size(Vector2(20, 20));
  radar->queue_redraw();
  EXPECT_TRUE(radar->update_draw_list().empty());
}

// ---- ModeHud ------------------------------------------------------------------------------

// The panel over a battle mode and a spawner that spawns nothing: the tests set the mode's
// state as the mode itself would.
class ModeTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    auto s = std::make_unique<EnemySpawner>();
    s->auto_start = false;
    spawner = tree.get_root()->add_child(std::move(s));
    auto b = std::make_unique<BattleMode>();
    b->enemies = spawner;
    battle = tree.get_root()->add_child(std::move(b));
    profile = eng::make_ref<PlayerProfile>();
    battle->configure(BattleMode::ENDLESS, profile, "tarven");
    auto m = std::make_unique<ModeHud>();
    m->battle = battle;
    m->enemies = spawner;
    mode = add(std::move(m));
    mode->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    ui.update_layout();
    tree.step(FRAME);
  }
  // The texts the panel draws now.
  std::vector<std::string> shown() {
    mode->queue_redraw();
    return texts(mode->update_draw_list());
  }
  bool shows(std::string_view text) {
    const std::vector<std::string> all = shown();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // Kills counted by the spawner, as its enemies die.
  void kills(int n) {
    spawner->kills = n;
    spawner->kills_changed.emit(n);
  }

  eng::LogCapture logs;  // the spawner has no enemy scene: its warning
  EnemySpawner* spawner = nullptr;
  BattleMode* battle = nullptr;
  eng::Ref<PlayerProfile> profile;
  ModeHud* mode = nullptr;
};

TEST(ModeHudText, CrowdPluralsAndTheClock) {
  struct Case {
    int humans, bots;
    const char* text;
  } cases[] = {
      {21, 12, "21 ИГРОК + 12 БОТОВ"}, {1, 3, "1 ИГРОК + 3 БОТА"},
      {0, 10, "0 ИГРОКОВ + 10 БОТОВ"}, {2, 1, "2 ИГРОКА + 1 БОТ"},
      {5, 22, "5 ИГРОКОВ + 22 БОТА"},  {111, 114, "111 ИГРОКОВ + 114 БОТОВ"},
  };
  for (const Case& c : cases) EXPECT_EQ(ModeHud::crowd_text(c.humans, c.bots), c.text);
  EXPECT_EQ(ModeHud::default_clock_text(61.2), "1:02");
  EXPECT_EQ(ModeHud::default_clock_text(0.0), "0:00");
  EXPECT_EQ(ModeHud::default_clock_text(-5.0), "0:00");
  EXPECT_EQ(ModeHud::default_clock_text(0.2), "0:01");
  EXPECT_EQ(ModeHud::default_clock_text(600.0), "10:00");
}

// The filled rectangles of the panel at `y` (their top), left to right: the progress bars.
std::vector<eng::Rect2> rects_at(const DrawList& list, float y) {
  std::vector<eng::Rect2> out;
  for (const DrawCommand* c : of_type(list, Type::RECT))
    if (c->filled && std::abs(c->rect.position.y - y) < 0.01f) out.push_back(c->rect);
  return out;
}

TEST_F(ModeTest, TheEndlessPlateCountsKillsAgainstTheRecordAndPopsOnLaterOnes) {
  profile->submit_kills("tarven", 5);
  run(FRAME);
  EXPECT_TRUE(shows("БЕСКОНЕЧНЫЙ БОЙ  ·  РЕКОРД 5"));
  EXPECT_TRUE(shows("Убийства: 0"));
  // The first count read after a reset gives no pop; each later change does.
  mode->clear();
  kills(3);
  run(FRAME);
  EXPECT_FLOAT_EQ(mode->get_pop(), 0.0f);
  kills(4);
  run(FRAME);
  EXPECT_FLOAT_EQ(mode->get_pop(), 1.0f);
  run(0.3);
  EXPECT_FLOAT_EQ(mode->get_pop(), 0.0f) << "a pop dies away in 0.3 s";
  // Past the record the kicker follows the kills.
  kills(7);
  run(FRAME);
  EXPECT_TRUE(shows("БЕСКОНЕЧНЫЙ БОЙ  ·  РЕКОРД 7"));
  EXPECT_TRUE(shows("Убийства: 7"));
  const DrawList& list = mode->update_draw_list();
  const auto plates = of_type(list, Type::STYLE_BOX);
  ASSERT_EQ(plates.size(), 1u);
  EXPECT_EQ(plates[0]->rect, eng::Rect2(480.0f, 12.0f, 320.0f, 64.0f));
}

TEST_F(ModeTest, TheWavesPlateFollowsTheWaveItsBreakAndTheEnemiesLeft) {
  battle->configure(BattleMode::WAVES, profile, "tarven");
  run(FRAME);
  EXPECT_TRUE(shows("ВОЛНЫ ШТУРМА  ·  ВОЛНА 1"));
  EXPECT_TRUE(shows("Приготовьтесь…"));
  EXPECT_TRUE(shows("УБИЙСТВА"));
  // A wave of 5, two spawned and none alive yet: 3 left of 5, the bar 40 % full.
  battle->wave = 3;
  battle->wave_size = 5;
  battle->wave_spawned = 2;
  run(FRAME);
  EXPECT_TRUE(shows("ВОЛНЫ ШТУРМА  ·  ВОЛНА 3"));
  EXPECT_TRUE(shows("Осталось: 3 из 5"));
  mode->queue_redraw();
  std::vector<eng::Rect2> bar = rects_at(mode->update_draw_list(), 12.0f + 72.0f - 14.0f);
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_FLOAT_EQ(bar[0].size.x, 380.0f - 32.0f);
  EXPECT_NEAR(bar[1].size.x, 0.4f * (380.0f - 32.0f), 0.01f);
  // Fewer left pops the line; more (a new wave) does not; kills never do here.
  EXPECT_FLOAT_EQ(mode->get_pop(), 0.0f) << "from none left to 3: no pop";
  battle->wave_spawned = 3;
  run(FRAME);
  EXPECT_FLOAT_EQ(mode->get_pop(), 1.0f);
  run(0.4);
  battle->wave = 4;
  battle->wave_size = 6;
  battle->wave_spawned = 0;
  kills(9);
  run(FRAME);
  EXPECT_FLOAT_EQ(mode->get_pop(), 0.0f);
  EXPECT_TRUE(shows("9"));
  // The break counts whole seconds up and never reads 0; the bar empties in the heal colour.
  battle->in_break = true;
  battle->break_left = 0.4;
  run(FRAME);
  EXPECT_TRUE(shows("Передышка  ·  1"));
  mode->queue_redraw();
  bar = rects_at(mode->update_draw_list(), 12.0f + 72.0f - 14.0f);
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_NEAR(bar[1].size.x, 0.4f / 5.0f * 348.0f, 0.01f);
  // A boss wave: its kicker and, out of the break, the boss colour on the accent line.
  battle->wave = 5;
  EXPECT_TRUE(shows("ВОЛНА 5  ·  БОСС"));
  const auto line_middle = [&] {
    mode->queue_redraw();
    const DrawList& list = mode->update_draw_list();
    const auto lines = of_type(list, Type::POLYLINE);
    return list.colors(*lines.at(0))[1];
  };
  EXPECT_TRUE(line_middle().is_equal_approx(mode->accent.with_alpha(0.9f))) << "in the break";
  battle->in_break = false;
  EXPECT_TRUE(line_middle().is_equal_approx(mode->boss_color.with_alpha(0.9f)));
}

TEST_F(ModeTest, TheArmsRacePlateShowsStagePipsTimesAndTheStageBar) {
  battle->configure(BattleMode::ARMS, profile, "tarven");
  battle->kills_per_stage = 3;
  battle->stage_kills = 2;
  battle->elapsed = 61.26;
  run(FRAME);
  EXPECT_TRUE(shows("ГОНКА ВООРУЖЕНИЙ  ·  ЭТАП 1 ИЗ 5"));
  EXPECT_TRUE(shows("01:01.3"));
  EXPECT_TRUE(shows("ЛУЧШЕЕ  —"));
  // Three pips, two made (filled diamonds), one to make (an outline).
  mode->queue_redraw();
  {
    const DrawList& list = mode->update_draw_list();
    int made = 0, open = 0;
    for (const DrawCommand* c : of_type(list, Type::POLYGON)) made += c->count == 4;
    for (const DrawCommand* c : of_type(list, Type::POLYLINE)) open += c->count == 5;
    EXPECT_EQ(made, 2);
    EXPECT_EQ(open, 1);
    // Five segments; the current one filled to two thirds.
    const std::vector<eng::Rect2> bar = rects_at(list, 12.0f + 76.0f - 13.0f);
    ASSERT_EQ(bar.size(), 6u);
    EXPECT_NEAR(bar[1].size.x, bar[0].size.x * 2.0f / 3.0f, 0.01f);
  }
  // The stage changing pops the plate; in the final round a kill changes nothing.
  battle->stage = 4;
  battle->stage_kills = 0;
  run(FRAME);
  EXPECT_FLOAT_EQ(mode->get_pop(), 1.0f);
  EXPECT_TRUE(shows("ФИНАЛЬНЫЙ РАУНД"));
  EXPECT_TRUE(shows("ГОНКА ВООРУЖЕНИЙ  ·  ЭТАП 5 ИЗ 5"));
  run(0.4);
  kills(13);
  run(FRAME);
  EXPECT_FLOAT_EQ(mode->get_pop(), 0.0f);
  // Won: the time stands at the finish and every segment is filled.
  profile->submit_arms_time("tarven", 95.0);
  battle->finished = true;
  battle->finish_time = 88.04;
  battle->elapsed = 90.0;
  run(FRAME);
  EXPECT_TRUE(shows("01:28.0"));
  EXPECT_TRUE(shows("ЛУЧШЕЕ  01:35.0"));
  mode->queue_redraw();
  const std::vector<eng::Rect2> bar = rects_at(mode->update_draw_list(), 12.0f + 76.0f - 13.0f);
  EXPECT_EQ(bar.size(), 10u) << "five backgrounds, five fills";
}

TEST_F(ModeTest, WithoutABattleModeNoPlateBossBarOrBannerIsDrawn) {
  auto bare = std::make_unique<ModeHud>("Bare");
  ModeHud* alone = add(std::move(bare));
  alone->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  ui.update_layout();
  alone->show_banner("wave", "ВОЛНЫ ШТУРМА", "ВОЛНА 3", "Противников: 8", 2.0);
  run(0.3);
  EXPECT_TRUE(alone->is_banner_showing()) << "the banner still runs its time";
  alone->queue_redraw();
  EXPECT_TRUE(alone->update_draw_list().empty());
}

TEST_F(ModeTest, TheNetworkPlateWithAndWithoutATeam) {
  mode->set_net_info(NetInfo{.title = "Тарвен", .kills = 3, .deaths = 1, .humans = 2, .bots = 8});
  run(FRAME);
  DrawList list = mode->update_draw_list();
  EXPECT_TRUE(has_text(list, "СЕТЕВОЙ БОЙ  ·  ТАРВЕН  ·  2 ИГРОКА + 8 БОТОВ"));
  EXPECT_TRUE(has_text(list, "Убийства: 3   ·   Смерти: 1"));
  // At least 400 wide, more for a kicker that needs it; centred.
  const eng::Rect2 plate = mode->get_net_plate_rect();
  EXPECT_GE(plate.size.x, 400.0f);
  EXPECT_NEAR(plate.get_center().x, 640.0f, 0.5f);
  EXPECT_FLOAT_EQ(plate.position.y, 12.0f);

  NetInfo team{.title = "Тарвен", .kills = 3, .humans = 2, .bots = 8};
  team.team = NetInfo::Team{.team = 1, .score = {12, 7}, .left = 61.2, .phase = 0, .limit = 50};
  mode->set_net_info(team);
  run(FRAME);
  list = mode->update_draw_list();
  EXPECT_TRUE(has_text(list, "5 НА 5  ·  ТАРВЕН  ·  1:02  ·  2 ИГРОКА + 8 БОТОВ"));
  EXPECT_TRUE(has_text(list, "7 : 12"));  // the own team's score first
  EXPECT_TRUE(has_text(list, eng::to_upper(NetProtocol::team_name(1))));
  EXPECT_GE(mode->get_net_plate_rect().size.x, 460.0f);
  team.team->phase = 1;
  team.team->left = 4.2;
  mode->set_net_info(team);
  list = mode->update_draw_list();
  EXPECT_TRUE(has_text(list, "НОВЫЙ МАТЧ ЧЕРЕЗ 5 С  ·  2 ИГРОКА + 8 БОТОВ"));

  // A replaced clock formatter and a falling kill count (a new match) gives no pop.
  mode->clock_text = [](double) { return std::string("∞"); };
  team.team->phase = 0;
  team.kills = 5;
  mode->set_net_info(team);
  run(FRAME);
  EXPECT_FLOAT_EQ(mode->get_pop(), 1.0f);
  team.kills = 0;
  mode->set_net_info(team);
  run(FRAME);
  EXPECT_LT(mode->get_pop(), 1.0f);
  list = mode->update_draw_list();
  EXPECT_TRUE(has_text(list, "5 НА 5  ·  ТАРВЕН  ·  ∞  ·  2 ИГРОКА + 8 БОТОВ"));
}

TEST_F(ModeTest, AHitOnTheNetworkPlateCountsFourteenPixelsAround) {
  EXPECT_FALSE(mode->hit_net_plate(Vector2(640, 40))) << "offline";
  mode->set_net_info(NetInfo{.title = "Склад", .humans = 1});
  EXPECT_FALSE(mode->hit_net_plate(Vector2(640, 40))) << "not drawn yet";
  mode->update_draw_list();
  const eng::Rect2 plate = mode->get_net_plate_rect();
  EXPECT_TRUE(mode->hit_net_plate(plate.get_center()));
  EXPECT_TRUE(mode->hit_net_plate(Vector2(plate.get_end().x + 10.0f, plate.get_center().y)));
  EXPECT_FALSE(mode->hit_net_plate(Vector2(plate.get_end().x + 15.0f, plate.get_center().y)));
  EXPECT_TRUE(mode->hit_net_plate(Vector2(plate.get_center().x, plate.position.y - 10.0f)));
  mode->hide();
  EXPECT_FALSE(mode->hit_net_plate(plate.get_center())) << "hidden";
}

TEST_F(ModeTest, BannersHoldAtLeastSixTenthsThenFade) {
  int shown = 0;
  mode->banner_shown.connect([&] { ++shown; });
  battle->announced.emit("wave", "ВОЛНЫ ШТУРМА", "ВОЛНА 3", "Противников: 8", 0.2);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(mode->is_banner_showing());
  EXPECT_DOUBLE_EQ(mode->get_banner()->hold, 0.6);
  run(0.3);
  const DrawList& list = mode->update_draw_list();
  EXPECT_TRUE(has_text(list, "ВОЛНА 3"));
  EXPECT_TRUE(has_text(list, "ВОЛНЫ ШТУРМА"));
  EXPECT_TRUE(has_text(list, "Противников: 8"));
  run(0.7);  // 1.0 s: fading
  EXPECT_TRUE(mode->is_banner_showing());
  run(0.05 + FRAME);  // 1.05 s in all
  EXPECT_FALSE(mode->is_banner_showing());
  // A new banner replaces the current one at once; clear drops it.
  mode->show_banner("boss_down", "БОСС ПОВЕРЖЕН", "ДЖАГГЕРНАУТ УНИЧТОЖЕН", "Добейте эскорт", 2.0);
  mode->show_banner("victory", "ГОНКА ВООРУЖЕНИЙ ПРОЙДЕНА", "ПОБЕДА!", "Время  01:02.3", 3.0);
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(mode->get_banner()->title, "ПОБЕДА!");
  mode->clear();
  EXPECT_FALSE(mode->is_banner_showing());
  EXPECT_FLOAT_EQ(mode->get_top_inset(), 0.0f);
}

TEST_F(ModeTest, AClearedWavesBannerCountsDownToTheNextWaveInATallerBand) {
  const auto band_height = [&] {
    mode->queue_redraw();
    const DrawList& list = mode->update_draw_list();
    for (const DrawCommand* c : of_type(list, Type::RECT))
      if (c->rect.position.y == -78.0f) return c->rect.size.y;
    return 0.0f;
  };
  battle->configure(BattleMode::WAVES, profile, "tarven");
  battle->wave = 2;
  battle->announced.emit("wave", "ВОЛНЫ ШТУРМА", "ВОЛНА 2", "Противников: 5", 2.0);
  run(0.5);
  EXPECT_FLOAT_EQ(band_height(), 136.0f);
  battle->in_break = true;
  battle->break_left = 2.3;
  battle->announced.emit("wave_clear", "ВОЛНА 2", "ВОЛНА ПРОЙДЕНА", "Здоровье полное", 5.0);
  run(0.5);
  EXPECT_TRUE(shows("СЛЕДУЮЩАЯ ВОЛНА ЧЕРЕЗ 3"));
  EXPECT_FLOAT_EQ(band_height(), 162.0f) << "26 pixels taller";
  battle->break_left = 0.2;
  EXPECT_TRUE(shows("СЛЕДУЮЩАЯ ВОЛНА ЧЕРЕЗ 1")) << "never 0";
  battle->in_break = false;  // the next wave began under the fading banner
  EXPECT_FALSE(shows("СЛЕДУЮЩАЯ ВОЛНА ЧЕРЕЗ 1"));
  EXPECT_FLOAT_EQ(band_height(), 136.0f);
}

TEST_F(ModeTest, TheBossBarTracksHitsTrailsAndFallsWithItsBoss) {
  register_scenes(eng::SceneRegistry::global());
  eng::LogCapture logs;
  auto* robots = tree.get_root()->add_child(std::make_unique<eng::Node3D>("Enemies"));
  auto make = [&](const char* name, float health) {
    std::unique_ptr<eng::Node> node =
        eng::SceneRegistry::global().instantiate("scenes/enemies/robot");
    auto* e = static_cast<Enemy*>(node.get());
    e->display_name = name;
    e->max_health = health;
    robots->add_child(std::move(node));
    return e;
  };
  Enemy* boss = make("Джаггернаут", 900.0f);
  mode->on_boss_changed(boss);
  EXPECT_EQ(mode->get_boss().name, "ДЖАГГЕРНАУТ");
  EXPECT_FLOAT_EQ(mode->get_boss().shown, 900.0f);
  run(0.15);
  EXPECT_GT(mode->get_top_inset(), 0.0f);
  EXPECT_LT(mode->get_top_inset(), 52.0f);
  run(0.2);
  EXPECT_FLOAT_EQ(mode->get_top_inset(), 52.0f);

  // Two hits in quick succession: the trail waits 0.35 s after the last, then drains at 80 %
  // of the maximum a second, never below the health shown.
  boss->health = 850.0f;
  run(0.1);
  EXPECT_GT(mode->get_boss().flash, 0.0f);
  boss->health = 700.0f;
  run(0.3);
  EXPECT_FLOAT_EQ(mode->get_boss().trail, 900.0f);
  run(0.1);
  EXPECT_LT(mode->get_boss().trail, 900.0f);
  run(0.5);
  EXPECT_FLOAT_EQ(mode->get_boss().trail, 700.0f);
  boss->health = 12.2f;
  run(0.05);
  mode->queue_redraw();
  DrawList list = mode->update_draw_list();
  EXPECT_TRUE(has_text(list, "13 / 900"));
  EXPECT_TRUE(has_text(list, "ДЖАГГЕРНАУТ"));

  // Its death: "ПОВЕРЖЕН" for 1.6 s, then the bar slides away and the boss is forgotten.
  boss->take_hit(100.0f, -1);
  ASSERT_TRUE(boss->is_dead);
  EXPECT_TRUE(mode->get_boss().dead);
  EXPECT_FLOAT_EQ(mode->get_boss().flash, 1.0f);
  run(FRAME);
  mode->queue_redraw();
  list = mode->update_draw_list();
  EXPECT_TRUE(has_text(list, "ПОВЕРЖЕН"));
  mode->on_boss_changed(nullptr);  // the mode ends: a dead boss keeps its display
  run(1.5);
  EXPECT_FLOAT_EQ(mode->get_cover(), 1.0f);
  run(0.2);
  EXPECT_LT(mode->get_cover(), 1.0f);
  run(0.6);
  EXPECT_FLOAT_EQ(mode->get_cover(), 0.0f);
  EXPECT_EQ(mode->get_boss_enemy(), nullptr);

  // A boss without a name is "БОСС"; one taken away alive slides out at once.
  Enemy* nameless = make("", 500.0f);
  mode->on_boss_changed(nameless);
  EXPECT_EQ(mode->get_boss().name, "БОСС");
  run(0.4);
  mode->on_boss_changed(nullptr);
  run(0.3);
  EXPECT_GT(mode->get_cover(), 0.0f);
  EXPECT_LT(mode->get_cover(), 1.0f);
  run(0.4);
  EXPECT_FLOAT_EQ(mode->get_cover(), 0.0f);

  // Not drawn in a network match.
  mode->on_boss_changed(make("Джаггернаут", 900.0f));
  run(0.4);
  mode->set_net_info(NetInfo{.title = "Т"});
  mode->queue_redraw();
  list = mode->update_draw_list();
  EXPECT_FALSE(has_text(list, "900 / 900"));
}

}  // namespace
