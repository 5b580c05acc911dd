// The mercenary's brain on tarven with the real player and a test body behind the body's
// interface: it advances and engages within 22 m, fires bursts and reloads with its cues heard,
// side-steps only to free, level goals from which it still sees the player, backs off when
// closer than 6 m, the juggernaut presses on at
// 1.5 m/s while firing, and a mercenary stranded out of sight asks its parent, once, to move it.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/nav/navigation_map.h"
#include "engine/physics/physics_space.h"
#include "scenes/tests/arena_fight.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/enemy_relocator.h"
#include "scripts/tests/test_soldier.h"

namespace {

float flat_distance(eng::Vector3 a, eng::Vector3 b) {
  a.y = b.y = 0.0f;
  return glm::distance(a, b);
}

bool line_clear(const eng::Node* in, const eng::Vector3& from, const eng::Vector3& to,
                const eng::CollisionObject3D* except) {
  eng::RayQuery query;
  query.from = from;
  query.to = to;
  query.collision_mask = 1;
  if (except) query.exclude.push_back(except->get_rid());
  return !eng::get_physics_space(in)->intersect_ray(query);
}

// A ground point of the mesh that a path from the player reaches, `min` to `max` metres from
// him, from which he is in sight (seeded, so every run picks the same).
std::optional<eng::Vector3> open_spot(const Player& player, float min, float max,
                                      std::uint64_t seed) {
  eng::NavigationMap* map = eng::get_navigation_map(&player);
  const eng::Vector3 at = player.get_global_position();
  eng::RandomNumberGenerator rng(seed);
  for (int i = 0; i < 20000; ++i) {
    const eng::Vector3 p = map->get_random_point(1, rng);
    const float d = flat_distance(p, at);
    if (p.y > 0.5f || d < min || d > max) continue;
    const std::vector<eng::Vector3> path = map->get_path(at, p);
    if (path.empty() || glm::distance(path.back(), p) > 0.3f) continue;
    if (line_clear(&player, p + eng::Vector3(0, 1.7f, 0), player.get_eye_position(), &player))
      return p;
  }
  return std::nullopt;
}

struct MercFight : ArenaFight {
  explicit MercFight(const std::string& id = "tarven") : ArenaFight(id) {
    register_test_mercenaries();
    spawn_player(arena->get_player_start());
    player->invulnerable = true;
  }
  Enemy* merc(const eng::Vector3& at, std::uint64_t seed, bool juggernaut = false,
              eng::Node* parent = nullptr) {
    return add_enemy(
        juggernaut ? "test/juggernaut" : "test/mercenary", at,
        [seed](Enemy& e) { merc_ai(&e)->get_random().set_seed(seed); }, parent);
  }
};

// The sound node of the main scene, on an audio server with the null device made before the
// fight (and gone after it), with the bank generated: what it starts on positional voices.
struct Ears {
  eng::AudioServer server;
  eng::NullAudioDevice* device = nullptr;
  Ears() {
    auto null = std::make_unique<eng::NullAudioDevice>();
    device = null.get();
    server.set_device(std::move(null));
  }
  // Ids of the positional sounds started in the last frame (then the frame is mixed).
  std::vector<std::string> started(const eng::Node& main) {
    std::vector<std::string> ids;
    if (const eng::Node* audio = main.get_node("GameAudio"))
      for (eng::Node* node : audio->get_children())
        if (auto* voice = dynamic_cast<eng::AudioStreamPlayer3D*>(node))
          if (voice->is_playing() && voice->get_playback_position() == 0.0)
            for (const SoundBank::Sound& sound : SoundBank::SOUNDS)
              for (const auto& variant : SoundBank::get_variants(sound.id))
                if (variant == voice->get_stream()) ids.emplace_back(sound.id);
    device->render(eng::kAudioMixRate / 60);
    return ids;
  }
};

// From a far marker it advances, engages within 22 m, fires bursts of 3 to 5, and after its
// 30th round reloads with the three cues heard through the sound node.
TEST(MercenaryOnTarven, FromAFarMarkerItAdvancesEngagesFiresBurstsAndReloadsAudibly) {
  Ears ears;
  MercFight fight;
  SoundBank::wait();
  const eng::Vector3 start = fight.player->get_global_position();
  const std::vector<eng::Vector3> far = fight.far_ground_markers(start);
  ASSERT_FALSE(far.empty());
  ASSERT_GT(flat_distance(far[0], start), 30.0f);
  Enemy* merc = fight.merc(far[0], 1);
  MercenaryAI* ai = merc_ai(merc);
  TestSoldier* body = soldier_of(merc);
  float engaged_at = -1.0f;
  std::vector<std::vector<int>> bursts;  // the shot count of each burst
  std::vector<std::pair<std::string, double>> cues;
  double clock = 0.0, reload_start = -1.0;
  for (int frame = 0; frame < 60 * 60 && cues.size() < 3; ++frame) {
    const MercenaryAI::Mode mode = ai->mode;
    const MercenaryAI::Phase phase = ai->phase;
    const int shots = body->shots;
    fight.world.step();
    clock = (frame + 1) / 60.0;
    if (mode != MercenaryAI::Mode::ENGAGE && ai->mode == MercenaryAI::Mode::ENGAGE &&
        engaged_at < 0)
      engaged_at = flat_distance(merc->get_global_position(), start);
    if (phase != MercenaryAI::Phase::BURST && ai->phase == MercenaryAI::Phase::BURST)
      bursts.emplace_back();
    if (!bursts.empty() && body->shots > shots) bursts.back().push_back(body->shots - shots);
    if (mode != MercenaryAI::Mode::RELOAD && ai->mode == MercenaryAI::Mode::RELOAD)
      reload_start = clock;
    for (const std::string& id : ears.started(*fight.main))
      if (id.rfind("ak_", 0) == 0) cues.emplace_back(id, clock - reload_start);
  }
  ASSERT_GT(engaged_at, 0.0f) << "never engaged";
  EXPECT_LE(engaged_at, 22.0f);
  ASSERT_GT(reload_start, 0.0) << "never reloaded";
  EXPECT_EQ(body->shots, 30);
  int total = 0;
  for (std::size_t b = 0; b < bursts.size(); ++b) {
    int n = 0;
    for (int shots : bursts[b]) n += shots;
    total += n;
    if (b + 1 < bursts.size()) {  // the last one may end with the magazine
      EXPECT_GE(n, 3);
      EXPECT_LE(n, 5);
    }
  }
  EXPECT_EQ(total, 30);
  ASSERT_EQ(cues.size(), 3u);
  const char* names[] = {"ak_mag_out", "ak_mag_in", "ak_bolt_release"};
  const double times[] = {0.35, 1.3, 1.9};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cues[i].first, names[i]);
    EXPECT_NEAR(cues[i].second, times[i], 1.0 / 60.0 + 1e-6);
  }
}

// Over a long fight at mid range: every side-step goal lies on the mesh at least 0.9 m away,
// within 0.6 m of the height, with a clear way and the player in sight from it.
TEST(MercenaryOnTarven, SideStepsEndOnFreeLevelGoalsInSightOfThePlayer) {
  MercFight fight;
  eng::NavigationMap* map = eng::get_navigation_map(fight.player);
  const std::optional<eng::Vector3> spot = open_spot(*fight.player, 10.0f, 14.0f, 2);
  ASSERT_TRUE(spot);
  Enemy* merc = fight.merc(*spot, 2);
  MercenaryAI* ai = merc_ai(merc);
  int steps = 0;
  bool was = false;
  for (int frame = 0; frame < 60 * 90; ++frame) {
    const eng::Vector3 from = merc->get_global_position();
    fight.world.step();
    if (ai->is_strafing() && !was) {
      ++steps;
      const eng::Vector3 goal = ai->get_strafe_goal();
      EXPECT_GE(flat_distance(goal, from), 0.9f);
      EXPECT_LE(std::abs(goal.y - from.y), 0.6f);
      EXPECT_LT(glm::distance(map->get_closest_point(goal), goal), 0.05f);
      const eng::Vector3 lift(0, 0.6f, 0);
      EXPECT_TRUE(line_clear(merc, from + lift, goal + lift, fight.player));
      EXPECT_TRUE(line_clear(merc, goal + eng::Vector3(0, 1.7f, 0),
                             fight.player->get_eye_position(), fight.player));
    }
    was = ai->is_strafing();
  }
  EXPECT_GE(steps, 3);
}

TEST(MercenaryOnTarven, CloserThanSixMetresItBacksOffAfterABurst) {
  MercFight fight;
  const eng::Vector3 start = fight.player->get_global_position();
  const std::optional<eng::Vector3> spot = open_spot(*fight.player, 3.5f, 4.5f, 3);
  ASSERT_TRUE(spot);
  Enemy* merc = fight.merc(*spot, 3);
  MercenaryAI* ai = merc_ai(merc);
  int backing = 0;
  bool was = false;
  for (int frame = 0; frame < 60 * 40 && backing < 3; ++frame) {
    const eng::Vector3 from = merc->get_global_position();
    fight.world.step();
    if (ai->is_strafing() && !was && flat_distance(from, start) < 6.0f) {
      ++backing;
      EXPECT_GT(flat_distance(ai->get_strafe_goal(), start), flat_distance(from, start) + 0.5f)
          << "away from the player";
    }
    was = ai->is_strafing();
  }
  EXPECT_GE(backing, 1);
}

TEST(MercenaryOnTarven, TheJuggernautPressesOnAtOneAndAHalfMetresPerSecondWhileFiring) {
  MercFight fight;
  const eng::Vector3 start = fight.player->get_global_position();
  const std::optional<eng::Vector3> spot = open_spot(*fight.player, 17.0f, 20.0f, 4);
  ASSERT_TRUE(spot);
  Enemy* boss = fight.merc(*spot, 4, true);
  MercenaryAI* ai = merc_ai(boss);
  ASSERT_TRUE(fight.world.run_until([&] { return ai->mode == MercenaryAI::Mode::ENGAGE; }, 5.0))
      << boss->get_global_position().x << " " << boss->get_global_position().y << " "
      << boss->get_global_position().z << " mode " << int(ai->mode) << " sees "
      << ai->can_see_target;
  fight.run(0.5);
  const int shots = soldier_of(boss)->shots;
  const eng::Vector3 from = boss->get_global_position();
  fight.run(2.0);
  const float speed = flat_distance(boss->get_global_position(), from) / 2.0f;
  EXPECT_TRUE(ai->is_pressing() || flat_distance(boss->get_global_position(), start) <= 7.0f);
  EXPECT_NEAR(speed, 1.5f, 0.15f);
  EXPECT_GT(soldier_of(boss)->shots, shots);
  // Close in, it stands; it never side-steps or crouches.
  for (int frame = 0; frame < 60 * 20; ++frame) {
    fight.world.step();
    ASSERT_FALSE(ai->is_strafing());
    ASSERT_FALSE(ai->is_crouched());
  }
  EXPECT_LE(flat_distance(boss->get_global_position(), start), 7.3f);
  EXPECT_FALSE(ai->is_pressing());
  EXPECT_EQ(MercenaryAI::get_gun_count(), 0);
}

// A parent that moves stranded enemies: it only counts the requests.
class RelocationDesk : public eng::Node3D, public EnemyRelocator {
 public:
  RelocationDesk() : eng::Node3D("Desk") {}
  int requests = 0;
  double asked_at = -1.0;
  void relocate(Enemy* enemy) override {
    ++requests;
    EXPECT_NE(enemy, nullptr);
    if (get_tree()) asked_at = get_tree()->get_ticks_usec() / 1e6;
  }
};

// Points of the mesh that no path from the player start reaches (roofs), seeded.
std::vector<eng::Vector3> unreachable_points(eng::NavigationMap& map, const eng::Vector3& from) {
  std::vector<eng::Vector3> out;
  eng::RandomNumberGenerator rng(5);
  for (int i = 0; i < 4000 && out.size() < 200; ++i) {
    const eng::Vector3 p = map.get_random_point(1, rng);
    const std::vector<eng::Vector3> path = map.get_path(from, p);
    if (p.y > 2.5f && (path.empty() || glm::distance(path.back(), p) > 3.0f)) out.push_back(p);
  }
  return out;
}

TEST(MercenaryOnTarven, StrandedOutOfSightItAsksOnceToBeMoved) {
  MercFight fight;
  const eng::Vector3 start = fight.player->get_global_position();
  eng::NavigationMap* map = eng::get_navigation_map(fight.player);
  const std::vector<eng::Vector3> roofs = unreachable_points(*map, start);
  ASSERT_FALSE(roofs.empty());
  auto* desk = fight.enemies->add_child(std::make_unique<RelocationDesk>());

  // A roof spot and a ground marker that cannot see it.
  const std::vector<eng::Vector3> markers = fight.far_ground_markers(start);
  std::optional<std::pair<eng::Vector3, eng::Vector3>> blind;
  for (const eng::Vector3& roof : roofs) {
    for (const eng::Vector3& marker : markers) {
      const eng::Vector3 eye = roof + eng::Vector3(0, 1.65f, 0);
      const bool clear = line_clear(fight.player, marker + eng::Vector3(0, 1.7f, 0), eye, nullptr);
      if (!clear && !blind && flat_distance(marker, roof) < 30.0f) blind = {{roof, marker}};
    }
  }
  ASSERT_TRUE(blind) << "no roof hidden from a marker";
  fight.player->teleport_to(blind->first);
  fight.run(0.5);
  ASSERT_GT(fight.player->get_global_position().y, 2.0f)
      << "the player stands on the roof " << blind->first.x << " " << blind->first.y << " "
      << blind->first.z;
  Enemy* merc = fight.merc(blind->second, 5, false, desk);
  MercenaryAI* ai = merc_ai(merc);
  ASSERT_TRUE(fight.world.run_until([&] { return ai->is_stranded(); }, 25.0));
  const double stranded_at = fight.world.tree.get_ticks_usec() / 1e6;
  ASSERT_TRUE(fight.world.run_until([&] { return desk->requests > 0; }, 12.0));
  EXPECT_FALSE(ai->can_see_target);
  EXPECT_GE(desk->asked_at - stranded_at, 10.0 - 0.05);
  fight.run(15.0);
  EXPECT_EQ(desk->requests, 1) << "once per spell";
}

}  // namespace
