// The sound node in a real tree with a camera and the virtual clock, the real sound bank and
// an audio server on the null device, whose mix the tests read. The nodes that feed it are
// small test nodes with the signals the game's sources have, wired as the game wires them.

#include "scripts/audio/game_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"
#include "scripts/audio/player_motion.h"

namespace {

// Tree time and audio time are separate clocks here: tree.step() moves one and null->render() the
// other. Pairing one step of this length with one render of kFrameSamples keeps them level, which
// the checks of fades and playback positions rely on.
constexpr double kFrame = 1.0 / 60.0;
constexpr int kFrameSamples = eng::kAudioMixRate / 60;

// ---- the sources

struct TestWeapon : eng::Node {
  using eng::Node::Node;
  // The handlers in add_sources() read this through the weapon's pointer at each emission, so a
  // test can change it between two signals and the next sound id is built from the new prefix.
  std::string sound_prefix = "ak";
  eng::Signal<> fired;
  eng::Signal<std::string> reload_step;
  eng::Signal<> dry_fired;
  eng::Signal<bool, bool, float, eng::Vector3> hit_confirmed;
  eng::Signal<> pin_pulled;  // the grenade
  eng::Signal<bool> thrown;  // the grenade
};

struct TestSlots : eng::Node {
  using eng::Node::Node;
  // Read by the weapon_changed handler at the moment of the signal, so it has to be set before the
  // emission and not after it.
  bool is_switching = false;
  eng::Signal<int> weapon_changed;
};

// The sound node gets this player through its PlayerMotion side and asks motion() for the state,
// while damage and slides reach it as signals. That is why footsteps need no signal: walk() only
// replaces `state` before each frame.
struct TestPlayer : eng::Node3D, PlayerMotion {
  using eng::Node3D::Node3D;
  State state;
  eng::Signal<float, eng::Vector3> damaged;
  eng::Signal<> slide_started;
  eng::Signal<bool> slide_ended;
  State motion() const override { return state; }
};

struct TestEnemy : eng::Node3D {
  using eng::Node3D::Node3D;
  std::string death_sound = "robot_death";
};

struct TestSpawner : eng::Node {
  using eng::Node::Node;
  eng::Signal<TestEnemy*> enemy_died;
};

struct TestLoot : eng::Node {
  using eng::Node::Node;
  eng::Signal<int, float, eng::Node*> picked_up;  // kind, amount, weapon
};

struct TestStreak : eng::Node {
  using eng::Node::Node;
  eng::Signal<int> combo;
};

struct TestRanks : eng::Node {
  using eng::Node::Node;
  eng::Signal<int> rank_up;
};

// ---- what was heard

struct Heard {
  std::string id;
  // Stays -1 for a stream that is not in the bank. It can never equal a real index, so a
  // comparison with an expected variant then fails.
  int variant = -1;
  float volume_db = 0.0f;
  float pitch = 1.0f;
  std::string voice;
};

// The id and variant a stream of the bank belongs to.
std::pair<std::string, int> identify(const SoundBank::Stream& stream) {
  // Searches the whole bank for the stream, because a voice knows only what it plays and not under
  // which id. The first match wins. A stream that was made before the bank was reset would no
  // longer be found.
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    const auto variants = SoundBank::get_variants(sound.id);
    for (std::size_t v = 0; v < variants.size(); ++v) {
      if (variants[v] == stream) return {std::string(sound.id), static_cast<int>(v)};
    }
  }
  return {"?", -1};
}

// A template because the plain and the 3D voices are separate classes that share these getters by
// name. The result is a copy, so it stays valid after the voice has gone on to another sound.
template <class Voice>
Heard heard(const Voice& voice) {
  const auto [id, variant] = identify(voice.get_stream());
  return {id, variant, voice.get_volume_db(), voice.get_pitch_scale(), voice.get_name()};
}

struct Level {
  float left = 0.0f;
  float right = 0.0f;
};

// Takes the largest absolute sample of each side from interleaved stereo, left first. An empty mix
// gives 0 for both, and an odd sample at the end is ignored by the bound i + 1.
Level level(std::span<const float> mix) {
  Level l;
  for (std::size_t i = 0; i + 1 < mix.size(); i += 2) {
    l.left = std::max(l.left, std::fabs(mix[i]));
    l.right = std::max(l.right, std::fabs(mix[i + 1]));
  }
  return l;
}

// The server outlives the tree: it is declared first.
class GameAudioTest : public ::testing::Test {
 protected:
  // Runs once per test suite, so the tests share one generated bank instead of each paying for it.
  // wait() matters as much as warm_up(): until the generation is done a play gives no voice, and
  // the tests would fail depending on timing.
  static void SetUpTestSuite() {
    SoundBank::warm_up();
    SoundBank::wait();
  }

  GameAudioTest() : tree(std::make_unique<eng::Viewport>()) {
    auto device = std::make_unique<eng::NullAudioDevice>();
    // The raw pointer is taken before the move, because the server owns the device from then on.
    // It stays usable as long as the server keeps this device, which here is the whole test.
    null = device.get();
    server.set_device(std::move(device));
    // The listener: at the origin, facing -z, so -x is its left.
    camera = tree.get_root()->add_child(std::make_unique<eng::Camera3D>("Camera"));
    main = tree.get_root()->add_child(std::make_unique<eng::Node>("Main"));
    // Added last, when the server already has its device and the camera is in the tree. Entering
    // the tree is what makes the pools and the limiter, so sizes that differ from the defaults
    // must be set before add_child, as PoolSizesAreKeptInTheirRanges does.
    audio = main->add_child(std::make_unique<GameAudio>());
  }
  // The body runs before the members are destroyed, so the class-level state is reset while the
  // tree and the server still exist, and nothing of it is carried into the next test.
  ~GameAudioTest() override { GameAudio::reset_for_tests(); }

  // Gives nullptr when there is no child of that name, which the tests on pool sizes use to find
  // where a pool ends.
  template <class Voice>
  Voice* voice(const std::string& name) const {
    return audio->get_node_as<Voice>(name);
  }

  // Voices started since the last mix: playing, and not mixed yet.
  std::vector<Heard> started() const {
    // The result follows the order of the children, not the order of the plays. The two differ
    // once a pool has wrapped round: a sound on Voice19 followed by one on Voice0 is listed the
    // other way about.
    std::vector<Heard> out;
    for (eng::Node* node : audio->get_children()) {
      if (auto* v = dynamic_cast<eng::AudioStreamPlayer*>(node)) {
        // Position 0 marks a voice as new, since the first mix moves it on. Without a render in
        // between, a second call reports the same voices again. The preview is a child too and is
        // listed when it has just started.
        if (v->is_playing() && v->get_playback_position() == 0.0) out.push_back(heard(*v));
      } else if (auto* w = dynamic_cast<eng::AudioStreamPlayer3D*>(node)) {
        if (w->is_playing() && w->get_playback_position() == 0.0) out.push_back(heard(*w));
      }
    }
    return out;
  }

  // One frame of the game and its sound: what it started, then its audio mixed.
  std::vector<Heard> frame() {
    // The order matters: the step lets the node react, started() reads the voices while they are
    // still at position 0, and only then does the mix move them on. Rendering before started()
    // would leave nothing to report.
    tree.step(kFrame);
    std::vector<Heard> out = started();
    null->render(kFrameSamples);
    return out;
  }
  std::vector<Heard> frames(int n) {
    std::vector<Heard> out;
    for (int i = 0; i < n; ++i) {
      const auto some = frame();
      out.insert(out.end(), some.begin(), some.end());
    }
    return out;
  }

  // The sources, connected as the game connects them when the node starts.
  void add_sources() {
    rifle = main->add_child(std::make_unique<TestWeapon>("Rifle"));
    grenade = main->add_child(std::make_unique<TestWeapon>("Grenade"));
    slots = main->add_child(std::make_unique<TestSlots>("Weapons"));
    player = main->add_child(std::make_unique<TestPlayer>("Player"));
    spawner = main->add_child(std::make_unique<TestSpawner>("Enemies"));
    loot = main->add_child(std::make_unique<TestLoot>("Loot"));
    streak = main->add_child(std::make_unique<TestStreak>("KillStreak"));
    ranks = main->add_child(std::make_unique<TestRanks>("RankProgress"));
    GameAudio* a = audio;
    // Both weapons get the same handlers, so a grenade's hit goes through the same merging as a
    // rifle's. `w` is captured by value: each lambda keeps its own weapon after the loop variable
    // is gone.
    for (TestWeapon* w : {rifle, grenade}) {
      w->fired.connect(a, [a, w] { a->on_fired(w->sound_prefix); });
      w->reload_step.connect(
          a, [a, w](const std::string& step) { a->on_reload_step(w->sound_prefix, step); });
      w->dry_fired.connect(a, [a] { a->on_dry_fired(); });
      w->hit_confirmed.connect(a, [a](bool killed, bool headshot, float, eng::Vector3) {
        a->on_hit_confirmed(killed, headshot);
      });
    }
    grenade->pin_pulled.connect(a, [a] { a->on_pin_pulled(); });
    grenade->thrown.connect(a, [a](bool) { a->on_thrown(); });
    TestSlots* s = slots;
    slots->weapon_changed.connect(a, [a, s](int) { a->on_weapon_changed(s->is_switching); });
    // The footsteps read the player through this pointer. It is set after the node has entered the
    // tree, so the node has to cope with having no player until then.
    audio->player = player;
    player->damaged.connect(a, [a](float, eng::Vector3) { a->on_damaged(); });
    player->slide_started.connect(a, [a] { a->on_slide_started(); });
    player->slide_ended.connect(a, [a](bool interrupted) { a->on_slide_ended(interrupted); });
    // The position is read inside the handler, at the moment of the signal, so the enemy must
    // still be in the tree when it is reported dead.
    spawner->enemy_died.connect(a, [a](TestEnemy* enemy) {
      a->on_enemy_died(enemy->death_sound, enemy->get_global_position());
    });
    loot->picked_up.connect(a, [a](int kind, float, eng::Node*) { a->on_picked_up(kind); });
    streak->combo.connect(a, [a](int count) { a->on_combo(count); });
    ranks->rank_up.connect(a, [a](int) { a->on_rank_up(); });
  }

  eng::AudioServer server;
  eng::NullAudioDevice* null = nullptr;
  eng::SceneTree tree;
  eng::Camera3D* camera = nullptr;
  eng::Node* main = nullptr;
  GameAudio* audio = nullptr;

  TestWeapon* rifle = nullptr;
  TestWeapon* grenade = nullptr;
  TestSlots* slots = nullptr;
  TestPlayer* player = nullptr;
  TestSpawner* spawner = nullptr;
  TestLoot* loot = nullptr;
  TestStreak* streak = nullptr;
  TestRanks* ranks = nullptr;
};

std::vector<std::string> ids(const std::vector<Heard>& sounds) {
  std::vector<std::string> out;
  for (const Heard& h : sounds) out.push_back(h.id);
  return out;
}

// ---- start-up and lifetime

TEST_F(GameAudioTest, ReadyMakesThePoolsThePreviewAndOneLimiterOnMaster) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_NE(voice<eng::AudioStreamPlayer>("Voice" + std::to_string(i)), nullptr) << i;
  }
  // The name just past the end must be missing: together with the loop above this fixes the pool
  // at exactly 20, numbered from 0. World18 below does the same for the 18 world voices.
  EXPECT_EQ(voice<eng::AudioStreamPlayer>("Voice20"), nullptr);
  for (int i = 0; i < 18; ++i) {
    auto* world = voice<eng::AudioStreamPlayer3D>("World" + std::to_string(i));
    ASSERT_NE(world, nullptr) << i;
    EXPECT_TRUE(world->is_set_as_top_level());
    EXPECT_EQ(world->get_unit_size(), 6.0f);
    EXPECT_EQ(world->get_max_distance(), 90.0f);
  }
  EXPECT_EQ(voice<eng::AudioStreamPlayer3D>("World18"), nullptr);
  auto* preview = voice<eng::AudioStreamPlayer>("Preview");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->get_process_mode(), eng::Node::ProcessMode::ALWAYS);
  EXPECT_EQ(GameAudio::current.get(), audio);

  // The count and the type are checked separately: exactly one effect on bus 0, and that one is
  // the limiter.
  ASSERT_EQ(server.bus_effect_count(0), 1);
  auto* limiter = server.find_bus_effect<eng::AudioEffectHardLimiter>(0);
  ASSERT_NE(limiter, nullptr);
  EXPECT_FLOAT_EQ(limiter->ceiling_db(), -0.5f);

  // A second node adds no second limiter and becomes the current one.
  auto* second = main->add_child(std::make_unique<GameAudio>("SecondAudio"));
  // The limiter belongs to the bus and not to the node. A node that added its own each time would
  // stack limiters whenever a scene is loaded again.
  EXPECT_EQ(server.bus_effect_count(0), 1);
  EXPECT_EQ(GameAudio::current.get(), second);
}

TEST_F(GameAudioTest, PoolSizesAreKeptInTheirRanges) {
  struct Case {
    int voices, world_voices;
    int plain_made, world_made;
  };
  // The three cases show both limits and the values between: 1 and 1 are raised to 4 and 2, 6 and
  // 3 are kept, 100 and 100 are cut to 48 and 32.
  for (const Case c : {Case{1, 1, 4, 2}, Case{6, 3, 6, 3}, Case{100, 100, 48, 32}}) {
    auto node = std::make_unique<GameAudio>("Sized");
    node->voices = c.voices;
    node->world_voices = c.world_voices;
    GameAudio* sized = main->add_child(std::move(node));
    EXPECT_NE(sized->get_node("Voice" + std::to_string(c.plain_made - 1)), nullptr) << c.voices;
    EXPECT_EQ(sized->get_node("Voice" + std::to_string(c.plain_made)), nullptr) << c.voices;
    EXPECT_NE(sized->get_node("World" + std::to_string(c.world_made - 1)), nullptr);
    EXPECT_EQ(sized->get_node("World" + std::to_string(c.world_made)), nullptr);
    main->remove_child(sized);  // destroyed: frees its voices of the server
  }
}

TEST_F(GameAudioTest, CurrentIsClearedOnlyByTheNodeThatHoldsIt) {
  auto* second = main->add_child(std::make_unique<GameAudio>("SecondAudio"));
  ASSERT_EQ(GameAudio::current.get(), second);
  // The returned owner is dropped at once, so this destroys the node. The fixture's pointer is
  // cleared on the next line because it would dangle, and nothing in this test may go through
  // `audio` afterwards.
  main->remove_child(audio);  // the first leaves: the second stays current
  audio = nullptr;
  EXPECT_EQ(GameAudio::current.get(), second);
  // Holding the owner keeps the node alive, so the null expected below comes from its leaving the
  // tree and not from its destruction.
  std::unique_ptr<eng::Node> removed = main->remove_child(second);
  EXPECT_EQ(GameAudio::current.get(), nullptr);
  // Nothing live: the class-level entry points do nothing and do not fail.
  eng::LogCapture log;
  GameAudio::play_ui("hit");
  GameAudio::play_world("explosion", {0, 0, -2});
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(level(null->render(1024)).left, 0.0f);
}

TEST_F(GameAudioTest, ClassLevelPlaysUseTheLiveNodeOnlyInsideTheTree) {
  audio->set_position({10, 0, 0});  // world voices do not follow the node
  GameAudio::play_ui("hit_kill");
  GameAudio::play_world("explosion", {0, 0, -2}, -3.0f, 16.0f, 220.0f);
  const std::vector<Heard> heard_now = started();
  ASSERT_EQ(heard_now.size(), 2u);
  EXPECT_EQ(heard_now[0].id, "hit_kill");
  // Voice0 and World0 are both first in their pools: the plain and the world voices have separate
  // cursors, and a play in one does not move the other.
  EXPECT_EQ(heard_now[0].voice, "Voice0");
  EXPECT_EQ(heard_now[1].id, "explosion");
  EXPECT_EQ(heard_now[1].voice, "World0");
  EXPECT_FLOAT_EQ(heard_now[1].volume_db, -3.0f);
  auto* world = voice<eng::AudioStreamPlayer3D>("World0");
  EXPECT_EQ(world->get_global_position(), eng::Vector3(0, 0, -2));
  EXPECT_EQ(world->get_unit_size(), 16.0f);
  EXPECT_EQ(world->get_max_distance(), 220.0f);
  audio->stop_all();

  // Still current, but outside the tree: nothing.
  std::unique_ptr<eng::Node> removed = main->remove_child(audio);
  // Leaving the tree has just cleared `current`, so it is put back by hand. Only then do the calls
  // below reach the second condition, a current node that is not in the tree.
  GameAudio::current = audio;
  GameAudio::play_ui("hit_kill");
  GameAudio::play_world("explosion", {0, 0, -2});
  main->add_child(std::move(removed));
  EXPECT_TRUE(started().empty());
  // Had they played, the cursors would have moved on.
  GameAudio::play_ui("hit_kill");
  GameAudio::play_world("explosion", {0, 0, -2});
  EXPECT_EQ(ids(started()), (std::vector<std::string>{"hit_kill", "explosion"}));
  // Index 1 and not 0, although stop_all() freed the first voices: neither stop_all() nor leaving
  // the tree and coming back rewinds the cursors.
  EXPECT_TRUE(voice<eng::AudioStreamPlayer>("Voice1")->is_playing());
  EXPECT_TRUE(voice<eng::AudioStreamPlayer3D>("World1")->is_playing());
}

// Before the bank has an id the play is silent; leaving the tree waits for the generation.
TEST_F(GameAudioTest, SoundsAreSilentUntilGeneratedAndLeavingWaitsForTheBank) {
  SoundBank::reset_for_tests();
  EXPECT_EQ(audio->play("hit"), nullptr);
  auto* second = main->add_child(std::make_unique<GameAudio>("SecondAudio"));  // warms up
  // The explosion is the last sound the bank makes; the generation has just begun.
  ASSERT_TRUE(SoundBank::get_variants("explosion").empty());
  EXPECT_EQ(second->play_at("explosion", {0, 0, -1}), nullptr);
  // This call blocks until the generation has finished. The loop below can therefore ask for the
  // full number of variants without calling wait(), and later tests find the bank complete again.
  main->remove_child(second);
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    EXPECT_EQ(SoundBank::get_variants(sound.id).size(), static_cast<std::size_t>(sound.variants))
        << sound.id;
  }
  // The first node failed to play while the bank was empty, but it looks the id up again at each
  // play, so it works as soon as the sound exists.
  EXPECT_NE(audio->play_at("explosion", {0, 0, -1}), nullptr);
}

// ---- choice of variant and voice

TEST_F(GameAudioTest, VariantsNeverRepeatTwoAlternateAndPitchStaysInTheSpread) {
  struct Case {
    const char* id;
    int variants;
    float spread;
  };
  for (const Case c :
       {Case{"ak_bolt_back", 1, 0.03f}, Case{"land", 2, 0.05f}, Case{"footstep", 6, 0.08f}}) {
    ASSERT_EQ(SoundBank::get_variants(c.id).size(), static_cast<std::size_t>(c.variants));
    std::map<int, int> counts;
    int last = -1;
    float low = 2.0f, high = 0.0f;
    // With 600 plays each variant is expected 600 / variants times, and the check further down
    // asks for more than half of that. For the six footsteps this is more than 50 plays where 100
    // are expected, loose enough for chance but not for a neglected variant.
    for (int i = 0; i < 600; ++i) {
      eng::AudioStreamPlayer* v = audio->play(c.id);
      ASSERT_NE(v, nullptr);
      const Heard h = heard(*v);
      ASSERT_EQ(h.id, c.id);
      if (c.variants == 1) {
        EXPECT_EQ(h.variant, 0);
      } else if (c.variants == 2 && last >= 0) {
        // With two variants, not repeating the last one leaves a single choice, so they must
        // alternate: after 0 comes 1 - 0 = 1. The first play has no predecessor and goes to the
        // branch below, where -1 excludes nothing real.
        EXPECT_EQ(h.variant, 1 - last) << c.id << " play " << i;
      } else {
        EXPECT_NE(h.variant, last) << c.id << " play " << i;
      }
      last = h.variant;
      ++counts[h.variant];
      low = std::min(low, h.pitch);
      high = std::max(high, h.pitch);
    }
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(c.variants)) << c.id;
    for (const auto& [variant, count] : counts) {
      EXPECT_GT(count, 600 / c.variants / 2) << c.id << " variant " << variant;
    }
    EXPECT_GE(low, 1.0f - c.spread) << c.id;
    EXPECT_LE(high, 1.0f + c.spread) << c.id;
    // The pitch may span twice the spread, and at least half of that width must be used. For
    // footsteps the range is 0.92 to 1.08, 0.16 wide, so the 600 plays have to cover more than
    // 0.08.
    EXPECT_GT(high - low, c.spread) << c.id << ": the pitch hardly varies";
  }
}

TEST_F(GameAudioTest, TheFirstPlayOfAnIdMayTakeAnyVariant) {
  std::set<int> first;
  // A new node is needed for each try, since a node that has played the id once remembers the
  // variant and excludes it. If both variants are equally likely, 40 tries that all agree have a
  // chance of 1 in 2^39.
  for (int i = 0; i < 40 && first.size() < 2; ++i) {
    GameAudio* fresh = main->add_child(std::make_unique<GameAudio>("Fresh"));
    first.insert(heard(*fresh->play("land")).variant);
    main->remove_child(fresh);
  }
  EXPECT_EQ(first, (std::set<int>{0, 1}));
}

TEST_F(GameAudioTest, PlaysAreAtTheBaseLevelPlusTheOffset) {
  struct Case {
    const char* id;
    float offset;
    float plain_db, world_db;
  };
  // The expected values are sums of base level and offset: combo_3 has a base of -17.5 dB and -2
  // gives -19.5, footstep has a base of 0 and 3 gives 3. Both kinds of voice must come to the same
  // level.
  for (const Case c : {Case{"ak_shot", 0, -6, -6}, Case{"combo_3", -2, -19.5f, -19.5f},
                       Case{"explosion", -4, -4, -4}, Case{"footstep", 3, 3, 3}}) {
    eng::AudioStreamPlayer* plain = audio->play(c.id, c.offset);
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->get_volume_db(), c.plain_db) << c.id;
    eng::AudioStreamPlayer3D* world = audio->play_at(c.id, {1, 2, 3}, c.offset);
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->get_volume_db(), c.world_db) << c.id;
  }
  // Every id of the bank has its level and spread.
  const auto has = [](const auto& table, std::string_view id) {
    // Looks for the id in a table of entries with an `id` field. The loop below uses it so that a
    // sound added to the bank without a level or a pitch spread fails here by name.
    return std::any_of(table.begin(), table.end(), [id](const auto& e) { return e.id == id; });
  };
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    EXPECT_TRUE(has(GameAudio::LEVELS, sound.id)) << sound.id;
    EXPECT_TRUE(has(GameAudio::PITCH_JITTER, sound.id)) << sound.id;
  }
}

// Pool sizes 20 and 18: every voice busy, each new sound cuts the voice at the cursor; a voice
// that falls free is the first one found going round from the cursor.
TEST_F(GameAudioTest, ABusyPoolCutsTheVoiceAtTheCursor) {
  struct Case {
    const char* pool;
    int size;
  };
  for (const Case c : {Case{"Voice", 20}, Case{"World", 18}}) {
    const bool world = std::string(c.pool) == "World";
    auto play = [&] {
      return world ? heard(*audio->play_at("victory", {0, 0, -1})) : heard(*audio->play("victory"));
    };
    // Nothing is mixed in this test, so no sound can end by itself and free its voice. After the
    // loop every voice is busy and the cursor has wrapped round to 0.
    for (int i = 0; i < c.size; ++i) EXPECT_EQ(play().voice, c.pool + std::to_string(i));
    EXPECT_EQ(play().voice, std::string(c.pool) + "0") << "the first after a full pool";
    EXPECT_EQ(play().voice, std::string(c.pool) + "1") << "and the next in turn";
    // Voice 10 falls free: it is found from the cursor (2), and the cursor moves past it.
    if (world) {
      voice<eng::AudioStreamPlayer3D>(std::string(c.pool) + "10")->stop();
    } else {
      voice<eng::AudioStreamPlayer>(std::string(c.pool) + "10")->stop();
    }
    // The search starts at cursor 2, passes the busy voices 2 to 9 and takes 10. The cursor is
    // then at 11, and with the pool full again the next sound cuts voice 11, not voice 2.
    EXPECT_EQ(play().voice, std::string(c.pool) + "10");
    EXPECT_EQ(play().voice, std::string(c.pool) + "11");
    audio->stop_all();
  }
}

TEST_F(GameAudioTest, AnUnknownIdGivesNoVoiceAndNoLog) {
  add_sources();
  eng::LogCapture log;
  EXPECT_EQ(audio->play("no_such_sound"), nullptr);
  EXPECT_EQ(audio->play_at("no_such_sound", {0, 0, 0}), nullptr);
  EXPECT_EQ(audio->play(""), nullptr);
  // The handlers join the prefix with a suffix, so an unknown weapon asks for ids that are not in
  // the bank. That must be as quiet as a direct play of an unknown id: no voice and no log entry.
  rifle->sound_prefix = "laser";
  rifle->fired.emit();
  rifle->reload_step.emit("mag_out");
  rifle->sound_prefix = std::string(100, 'a');  // longer than any id
  rifle->fired.emit();
  EXPECT_TRUE(started().empty());
  EXPECT_TRUE(log.entries().empty());
}

// ---- reactions

TEST_F(GameAudioTest, EachSourceSignalPlaysItsSound) {
  add_sources();
  struct Case {
    const char* what;
    std::function<void()> emit;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"rifle shot", [&] { rifle->fired.emit(); }, {"ak_shot"}},
      {"pistol shot",
       [&] {
         // The sound starts during emit(), so the prefix can be put back straight away. It must be
         // put back, because later cases count on "ak".
         rifle->sound_prefix = "deagle";
         rifle->fired.emit();
         rifle->sound_prefix = "ak";
       },
       {"deagle_shot"}},
      {"rifle reload", [&] { rifle->reload_step.emit("bolt_back"); }, {"ak_bolt_back"}},
      {"shotgun reload",
       [&] {
         rifle->sound_prefix = "shotgun";
         rifle->reload_step.emit("insert");
         rifle->sound_prefix = "ak";
       },
       {"shotgun_insert"}},
      {"dry fire", [&] { rifle->dry_fired.emit(); }, {"dry_click"}},
      {"pin", [&] { grenade->pin_pulled.emit(); }, {"grenade_pin"}},
      {"throw", [&] { grenade->thrown.emit(true); }, {"grenade_throw"}},
      {"damaged",
       [&] {
         player->damaged.emit(12.0f, {1, 0, 0});
       },
       {"hurt"}},
      {"rank up", [&] { ranks->rank_up.emit(3); }, {"rank_up"}},
      {"series of 1", [&] { streak->combo.emit(1); }, {}},
      {"series of 2", [&] { streak->combo.emit(2); }, {"combo_2"}},
      {"series of 3", [&] { streak->combo.emit(3); }, {"combo_3"}},
      {"series of 7", [&] { streak->combo.emit(7); }, {"combo_4"}},
      {"weapon change in a reset", [&] { slots->weapon_changed.emit(0); }, {}},
      {"weapon change in a switch",
       [&] {
         // The flag is raised only around the emission. The case before this one emits the same
         // signal with the flag down and expects silence, so the flag alone decides whether the
         // draw is heard.
         slots->is_switching = true;
         slots->weapon_changed.emit(1);
         slots->is_switching = false;
       },
       {"weapon_draw"}},
      {"two pickups of one kind",
       [&] {
         // Pickups are merged by kind within one frame, whatever the amount or the weapon. Two of
         // kind 1 give one sound, while kinds 0 and 1 in the next case give one each.
         loot->picked_up.emit(1, 30.0f, rifle);
         loot->picked_up.emit(1, 2.0f, grenade);
       },
       {"pickup_ammo"}},
      {"pickups of two kinds",
       [&] {
         loot->picked_up.emit(0, 25.0f, nullptr);
         loot->picked_up.emit(1, 30.0f, rifle);
       },
       {"pickup_health", "pickup_ammo"}},
  };
  for (const Case& c : cases) {
    c.emit();
    EXPECT_EQ(ids(frame()), c.expected) << c.what;
    // Frees the voices but leaves the cursor where it is, so successive cases use successive
    // voices. Keep this in mind when adding cases: if a case with two sounds falls on the end of
    // the pool, the second sound lands on Voice0 and frame() lists it first.
    audio->stop_all();
  }
  // The same kind again in a later frame sounds again.
  loot->picked_up.emit(0, 25.0f, nullptr);
  // The frame between the two pickups is what separates them. Without it both would fall into one
  // frame and be merged into a single sound.
  frame();
  loot->picked_up.emit(0, 25.0f, nullptr);
  EXPECT_EQ(ids(frame()), std::vector<std::string>{"pickup_health"});
}

TEST_F(GameAudioTest, AnEnemysDeathSoundsOneMetreAboveIt) {
  add_sources();
  auto* robot = main->add_child(std::make_unique<TestEnemy>("Robot"));
  robot->set_global_position({4, 0, -3});
  robot->death_sound = "";
  auto* merc = main->add_child(std::make_unique<TestEnemy>("Merc"));
  merc->set_global_position({-2, 0.5f, 7});
  merc->death_sound = "merc_death";
  spawner->enemy_died.emit(robot);
  spawner->enemy_died.emit(merc);
  const auto sounds = started();
  ASSERT_EQ(ids(sounds), (std::vector<std::string>{"robot_death", "merc_death"}));
  // One metre is added to the height only: (4, 0, -3) becomes (4, 1, -3), and 0.5 becomes 1.5 for
  // the other enemy. The position is that of the voice, fixed when the sound starts.
  EXPECT_EQ(voice<eng::AudioStreamPlayer3D>(sounds[0].voice)->get_global_position(),
            eng::Vector3(4, 1, -3));
  EXPECT_EQ(voice<eng::AudioStreamPlayer3D>(sounds[1].voice)->get_global_position(),
            eng::Vector3(-2, 1.5f, 7));
  EXPECT_EQ(voice<eng::AudioStreamPlayer3D>(sounds[1].voice)->get_unit_size(), 6.0f);
  EXPECT_FLOAT_EQ(sounds[0].volume_db, -2.0f);
  EXPECT_FLOAT_EQ(sounds[1].volume_db, -6.0f);
}

// ---- hit confirmations, merged per frame

TEST_F(GameAudioTest, TheHitsOfOneFrameAreHeardOnceAsTheStrongest) {
  add_sources();
  struct Hit {
    bool killed, headshot;
  };
  struct Expected {
    std::string id;
    float db;
  };
  struct Case {
    const char* what;
    std::vector<Hit> hits;
    std::vector<Expected> expected;
  };
  // A kill outranks a headshot, which outranks a plain hit, and the weaker ones are dropped. The
  // exception is a kill by a headshot, which plays both, with the headshot at -11 dB, 3 dB below
  // the -8 dB it has alone.
  const Case cases[] = {
      {"a hit", {{false, false}}, {{"hit", -7}}},
      {"a hit and a headshot", {{false, false}, {false, true}}, {{"hit_head", -8}}},
      {"a kill and a hit", {{true, false}, {false, false}}, {{"hit_kill", -7}}},
      {"a kill by a headshot and two hits",
       {{false, false}, {true, true}, {false, false}},
       {{"hit_kill", -7}, {"hit_head", -11}}},
  };
  for (const Case& c : cases) {
    for (const Hit& h : c.hits) rifle->hit_confirmed.emit(h.killed, h.headshot, 30.0f, {});
    // The signal only records the hit. The sound is chosen in the next tree step, when all the
    // hits of the frame are known, so nothing may have started yet.
    EXPECT_TRUE(started().empty()) << c.what << ": heard before the end of the frame";
    const auto sounds = frame();
    ASSERT_EQ(sounds.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
      EXPECT_EQ(sounds[i].id, c.expected[i].id) << c.what;
      EXPECT_FLOAT_EQ(sounds[i].volume_db, c.expected[i].db) << c.what;
    }
    // A second frame without new hits must be silent, which shows that the recorded hits are
    // cleared once they have been played.
    EXPECT_TRUE(frame().empty()) << c.what << ": heard twice";
    audio->stop_all();
  }

  // Two frames, two sounds; the grenade's blast counts like any weapon.
  rifle->hit_confirmed.emit(false, false, 30.0f, {});
  EXPECT_EQ(ids(frame()), std::vector<std::string>{"hit"});
  grenade->hit_confirmed.emit(true, false, 150.0f, {});
  EXPECT_EQ(ids(frame()), std::vector<std::string>{"hit_kill"});

  // stop_all drops the pending sound.
  rifle->hit_confirmed.emit(true, true, 30.0f, {});
  audio->stop_all();
  EXPECT_TRUE(frame().empty());
}

// ---- footsteps and landings

struct Walk {
  PlayerMotion::State state;
  int frames = 1;
};
struct Step {
  std::string id;
  float db;
  double at;  // metres walked on the floor (not sliding, fast enough) when it was heard
};

PlayerMotion::State running(float speed = 5.5f) {
  return {.on_floor = true, .velocity = {0, 0, -speed}, .move_speed = 5.5f};
}
// `down` is the falling speed as a positive number, turned into a negative y velocity. The player
// also moves sideways at `speed`, so airborne frames would produce steps if the floor were not
// checked.
PlayerMotion::State falling(float down, float speed = 5.5f) {
  return {.on_floor = false, .velocity = {speed, -down, 0}, .move_speed = 5.5f};
}

class WithPlayer : public GameAudioTest {
 protected:
  WithPlayer() { add_sources(); }

  std::vector<Step> walk(std::initializer_list<Walk> script) {
    std::vector<Step> out;
    for (const Walk& w : script) {
      for (int i = 0; i < w.frames; ++i) {
        player->state = w.state;
        const float speed = std::hypot(w.state.velocity.x, w.state.velocity.z);
        // Added before frame(), so a step is stamped with a distance that includes the frame in
        // which it was heard. The conditions leave out the air, slides and speeds under 1 m/s, the
        // frames that must not bring the next step closer.
        if (w.state.on_floor && !w.state.sliding && speed >= 1.0f) walked += speed * kFrame;
        for (const Heard& h : frame()) out.push_back({h.id, h.volume_db, walked});
      }
    }
    return out;
  }

  double walked = 0.0;
};

// A step heard at `at` fell in the frame that crossed `expected` metres.
void expect_at(const Step& step, double expected, float speed, const std::string& what) {
  // Steps can fall only on whole frames, so the distance is checked as a window one frame wide. At
  // 5.5 m/s a frame covers 0.0917 m: a step due at 0.7 m comes in frame 8, at 0.733, and frame 7
  // was still at 0.642. The 1e-4 absorbs rounding.
  EXPECT_GE(step.at, expected - 1e-4) << what;
  EXPECT_LT(step.at - speed * kFrame, expected + 1e-4) << what;
}

TEST_F(WithPlayer, StepsFallAfterTheirDistanceAtALevelForTheSpeed) {
  struct Case {
    const char* what;
    PlayerMotion::State state;
    float db;
  };
  PlayerMotion::State crouched = running();
  crouched.crouching = true;
  PlayerMotion::State fast_player = running(4.0f);
  fast_player.move_speed = 8.0f;
  PlayerMotion::State no_speed = running(4.0f);
  no_speed.move_speed = 0.0f;
  // The level is -13 dB plus 20 log10 of speed over the player's own speed, with that ratio kept
  // at 0.45 or more. 1.5 / 5.5 = 0.27 is raised to 0.45 and gives -19.9 dB; 4 / 8 = 0.5 gives
  // -19.0. Crouching takes off 8 dB.
  const Case cases[] = {
      {"full speed", running(), -13.0f},
      {"a slow walk at the floor", running(1.5f), -13.0f + 20.0f * std::log10(0.45f)},
      {"crouched", crouched, -21.0f},
      {"half the player's speed", fast_player, -13.0f + 20.0f * std::log10(0.5f)},
      {"no speed of its own: 5.5", no_speed, -13.0f + 20.0f * std::log10(4.0f / 5.5f)},
  };
  for (const Case& c : cases) {
    audio->stop_all();
    walked = 0.0;
    const float speed = std::hypot(c.state.velocity.x, c.state.velocity.z);
    // Enough frames for 6.8 m at the speed of the case. Steps are due at 0.7, 2.7, 4.7 and 6.7 m,
    // so exactly four are heard and the fifth, at 8.7 m, is far off.
    const int n = static_cast<int>(std::ceil(6.8 / (speed * kFrame)));
    const std::vector<Step> steps = walk({{c.state, n}});
    ASSERT_EQ(steps.size(), 4u) << c.what;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].id, "footstep") << c.what;
      EXPECT_NEAR(steps[i].db, c.db, 1e-4) << c.what;
      expect_at(steps[i], 0.7 + 2.0 * static_cast<double>(i), speed, c.what);
    }
  }
  EXPECT_NEAR(-13.0f + 20.0f * std::log10(0.45f), -19.9f, 0.05f);  // 6.9 dB under full
}

TEST_F(WithPlayer, LandingsSoundByTheFallAndSetTheNextStep) {
  // A soft fall lands silently and keeps the distance to the next step.
  std::vector<Step> steps = walk({{running(), 10}, {falling(3.4f), 20}, {running(), 30}});
  ASSERT_EQ(steps.size(), 2u);
  expect_at(steps[0], 0.7, 5.5f, "before the jump");
  expect_at(steps[1], 2.7, 5.5f, "after a silent landing");

  struct Case {
    float fall;
    float db;
  };
  for (const Case c : {Case{3.5f, -15.0f}, Case{6.5f, -12.0f}, Case{12.0f, -9.0f}}) {
    audio->stop_all();
    walked = 0.0;
    const std::string what = "fall at " + std::to_string(c.fall);
    // The fastest speed of the fall counts, not the last one.
    steps = walk({{running(), 10}, {falling(c.fall), 5}, {falling(1.0f), 5}, {running(), 30}});
    ASSERT_EQ(steps.size(), 3u) << what;
    EXPECT_EQ(steps[1].id, "land") << what;
    EXPECT_NEAR(steps[1].db, c.db, 1e-4) << what;
    // The landing frame is already on the floor and its 0.092 m is in `walked`, so one frame is
    // taken off to get the distance at touchdown. The next step is due 1.2 m from there, and the
    // landing frame counts towards it.
    const double landed = steps[1].at - 5.5 * kFrame;  // walked before the landing step
    EXPECT_EQ(steps[2].id, "footstep") << what;
    expect_at(steps[2], landed + 1.2, 5.5f, what + ": the next step");
  }
}

TEST_F(WithPlayer, AfterASlideTheNextStepComesAfterOneMetre) {
  PlayerMotion::State sliding = running(9.0f);
  sliding.sliding = true;
  // Only the state says that the player slides; slide_started is not emitted, so no slide sound
  // mixes with the steps. The 40 sliding frames add nothing to `walked`, which is why the step is
  // expected 1 m after the first ten frames.
  const std::vector<Step> steps = walk({{running(), 10}, {sliding, 40}, {running(), 30}});
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[1].id, "footstep");
  expect_at(steps[1], 10 * 5.5 * kFrame + 1.0, 5.5f, "after the slide");
}

TEST_F(WithPlayer, NoStepsWhileStandingAirborneDeadOrStopped) {
  struct Case {
    const char* what;
    std::function<void()> set_up;
    PlayerMotion::State state;
  };
  PlayerMotion::State dead = running();
  dead.dead = true;
  const Case cases[] = {
      {"standing", [] {}, running(0.5f)},
      {"airborne", [] {}, falling(0.0f)},
      {"dead", [] {}, dead},
      {"physics switched off", [this] { player->set_physics_process(false); }, running()},
      {"disabled", [this] { player->set_process_mode(eng::Node::ProcessMode::DISABLED); },
       running()},
      {"paused", [this] { tree.set_paused(true); }, running()},
      {"no player", [this] { audio->player = nullptr; }, running()},
  };
  for (const Case& c : cases) {
    c.set_up();
    // Two seconds, which at 5.5 m/s would be 11 m and several steps if the case did not hold them
    // back.
    EXPECT_TRUE(walk({{c.state, 120}}).empty()) << c.what;
    // Undoes the set-up of whichever case has just run; for the others these four lines change
    // nothing.
    tree.set_paused(false);
    player->set_physics_process(true);
    player->set_process_mode(eng::Node::ProcessMode::INHERIT);
    audio->player = player;
    // Running again: the first step after 0.7 m.
    walked = 0.0;
    const std::vector<Step> steps = walk({{running(), 10}});
    ASSERT_EQ(steps.size(), 1u) << c.what;
    expect_at(steps[0], 0.7, 5.5f, c.what);
    // stop_all() also restarts the step distance. Each case therefore begins with 0.7 m to go, and
    // the step at 0.7 m after it shows that nothing was counted while the steps were held back.
    audio->stop_all();
  }
}

// ---- the slide sound

TEST_F(WithPlayer, AFullSlidePlaysOutAndAnInterruptedOneFades) {
  player->slide_started.emit();
  frame();
  auto* voice0 = voice<eng::AudioStreamPlayer>("Voice0");
  ASSERT_EQ(heard(*voice0).id, "slide");
  EXPECT_FLOAT_EQ(voice0->get_volume_db(), -9.0f);
  frames(10);
  player->slide_ended.emit(false);
  // Twelve frames are 0.2 s, longer than the 0.12 s fade, so a fade started by mistake would have
  // finished and stopped the voice by now.
  frames(12);
  EXPECT_TRUE(voice0->is_playing());
  EXPECT_FLOAT_EQ(voice0->get_volume_db(), -9.0f);
  audio->stop_all();

  player->slide_started.emit();
  frames(10);
  // The second slide is on Voice1, because stop_all() frees Voice0 without moving the cursor back.
  auto* voice1 = voice<eng::AudioStreamPlayer>("Voice1");
  ASSERT_EQ(heard(*voice1).id, "slide");
  player->slide_ended.emit(true);
  frames(4);  // 0.067 s of 0.12
  // The fade goes from -9 to -39 dB. After 0.067 of 0.12 s a straight fall in decibels would have
  // reached about -25.7, and the two limits, -19 and -34, leave room around it.
  EXPECT_LT(voice1->get_volume_db(), -9.0f - 10.0f);
  EXPECT_GT(voice1->get_volume_db(), -9.0f - 25.0f);
  EXPECT_TRUE(voice1->is_playing());
  frames(4);
  EXPECT_FLOAT_EQ(voice1->get_volume_db(), -39.0f);
  // The voice is stopped at the end of the fade rather than left running at -39 dB, so it is free
  // for the next sound.
  EXPECT_FALSE(voice1->is_playing());
}

// Every voice busy: twenty long sounds, the last of which takes the slide's voice.
TEST_F(WithPlayer, ASlideWhoseVoiceWasTakenIsNotFaded) {
  player->slide_started.emit();
  auto* voice0 = voice<eng::AudioStreamPlayer>("Voice0");
  ASSERT_EQ(heard(*voice0).id, "slide");
  for (int i = 0; i < 20; ++i) audio->play("victory");
  ASSERT_EQ(heard(*voice0).id, "victory");
  player->slide_ended.emit(true);
  // Long enough for a whole fade, so a slide that still believed it owned Voice0 would have pulled
  // the new sound down and stopped it.
  frames(12);
  EXPECT_TRUE(voice0->is_playing());
  EXPECT_FLOAT_EQ(voice0->get_volume_db(), -10.0f);
}

// The voice is taken during the fade: the new sound keeps its level to its end.
TEST_F(WithPlayer, ASoundThatTakesAFadingSlidesVoiceKeepsItsLevel) {
  player->slide_started.emit();
  frames(5);
  auto* voice0 = voice<eng::AudioStreamPlayer>("Voice0");
  player->slide_ended.emit(true);
  frames(3);
  ASSERT_LT(voice0->get_volume_db(), -12.0f) << "the fade has begun";
  // The fading slide still holds Voice0 and the cursor is at 1, so nineteen sounds take the free
  // voices and the twentieth cuts Voice0.
  for (int i = 0; i < 20; ++i) audio->play("victory");
  ASSERT_EQ(heard(*voice0).id, "victory");
  frames(30);
  EXPECT_TRUE(voice0->is_playing());
  EXPECT_FLOAT_EQ(voice0->get_volume_db(), -10.0f);
  // ...to its end (3 s, a little more at a lower pitch).
  for (int i = 0; i < 200 && voice0->is_playing(); ++i) {
    frame();
    ASSERT_FLOAT_EQ(voice0->get_volume_db(), -10.0f);
  }
  // The loop above ends either with the sound or after 200 frames. This check tells the two apart:
  // the sound must really have ended.
  EXPECT_FALSE(voice0->is_playing());
  EXPECT_EQ(heard(*voice0).id, "victory");
}

// ---- stop_all and the preview

TEST_F(WithPlayer, StopAllSilencesThePoolsButNotThePreview) {
  audio->play("victory");
  audio->play_at("explosion", {0, 0, -1});
  player->slide_started.emit();
  audio->preview_volume();
  // Five frames walk 0.46 m, too little for a step. If stop_all() kept that distance, the first
  // step below would come after 0.24 m instead of 0.7.
  walk({{running(), 5}});
  audio->stop_all();
  for (eng::Node* node : audio->get_children()) {
    if (node->get_name() == "Preview") continue;
    if (auto* v = dynamic_cast<eng::AudioStreamPlayer*>(node)) {
      EXPECT_FALSE(v->is_playing()) << v->get_name();
    } else if (auto* w = dynamic_cast<eng::AudioStreamPlayer3D*>(node)) {
      EXPECT_FALSE(w->is_playing()) << w->get_name();
    }
  }
  EXPECT_TRUE(voice<eng::AudioStreamPlayer>("Preview")->is_playing());
  // The slide is forgotten; the footsteps start afresh.
  player->slide_ended.emit(true);
  walked = 0.0;
  const std::vector<Step> steps = walk({{running(), 10}});
  ASSERT_EQ(steps.size(), 1u);
  expect_at(steps[0], 0.7, 5.5f, "after stop_all");
}

TEST_F(GameAudioTest, PreviewsAreThrottledAndPlayInAPausedTree) {
  auto* preview = voice<eng::AudioStreamPlayer>("Preview");
  audio->preview_volume();
  Heard first = heard(*preview);
  EXPECT_EQ(first.id, "hit");
  EXPECT_FLOAT_EQ(first.volume_db, -7.0f);
  // Exactly 1: unlike a play from the pools, the preview has no random pitch, so only the volume
  // changes from one preview to the next.
  EXPECT_FLOAT_EQ(first.pitch, 1.0f);
  ASSERT_TRUE(preview->is_playing());
  frames(3);  // 0.05 s
  audio->preview_volume();
  // Position 0 would mean that the voice was started again. Being past 0 shows that the second
  // call was dropped and the first preview played on.
  EXPECT_GT(preview->get_playback_position(), 0.0) << "a second preview within 0.12 s";
  frames(5);  // 0.13 s since the first
  audio->preview_volume();
  EXPECT_EQ(preview->get_playback_position(), 0.0);
  EXPECT_TRUE(preview->is_playing());
  EXPECT_NE(heard(*preview).variant, first.variant);

  // Paused: the pools fall silent, the preview still sounds.
  null->render(eng::kAudioMixRate / 4);  // the preview has ended
  auto* long_sound = audio->play("victory");
  EXPECT_GT(level(null->render(8192)).left, 0.01f);
  tree.set_paused(true);
  frame();
  EXPECT_EQ(level(null->render(1024)).left, 0.0f);
  // A paused voice still counts as playing although it gives no sound, so a pause neither frees it
  // nor lets a new sound take it as a free one.
  EXPECT_TRUE(long_sound->is_playing());
  // The throttle has to run out before the next preview. With the frame above, nine frames or 0.15
  // s have passed since the last one, so the tree's time must go on counting during the pause.
  frames(8);
  audio->preview_volume();
  // A bare step and not frame(), because frame() would mix the start of the preview and throw it
  // away before its level is measured.
  tree.step(kFrame);
  EXPECT_GT(level(null->render(4096)).left, 0.05f);
  null->render(eng::kAudioMixRate / 4);
  EXPECT_EQ(level(null->render(1024)).left, 0.0f);
  tree.set_paused(false);
  frame();
  // The long sound is heard again without a new play, so the pause held it in place instead of
  // ending it.
  EXPECT_GT(level(null->render(8192)).left, 0.01f);
}

// ---- the mix

TEST_F(GameAudioTest, TwentyExplosionsAtOnceStayUnderTheCeiling) {
  // The world pool has 18 voices, so the last two explosions cut the first two and 18 sound
  // together. They start in the same block, which adds up their loudest parts and gives the
  // limiter the hardest case.
  for (int i = 0; i < 20; ++i) {
    GameAudio::play_world("explosion", {0.1f * static_cast<float>(i), 0, -1}, 0.0f, 16.0f, 220.0f);
  }
  float peak = 0.0f;
  bool finite = true;
  for (int block = 0; block < 40; ++block) {
    tree.step(kFrame);
    for (const float s : null->render(4096)) {
      finite = finite && std::isfinite(s);
      peak = std::max(peak, std::fabs(s));
    }
  }
  EXPECT_TRUE(finite);
  // The ceiling of -0.5 dB is 0.944 as an amplitude, and the small addition covers rounding. The
  // check after it asks for more than -3 dB, or 0.708, because a silent mix would pass this one
  // too.
  EXPECT_LE(peak, std::pow(10.0f, -0.5f / 20.0f) + 1e-5f);
  EXPECT_GT(peak, std::pow(10.0f, -3.0f / 20.0f)) << "the explosions were not loud";
}

TEST_F(GameAudioTest, AWorldSoundIsHeardFromItsSideAndNotPastItsReach) {
  struct Case {
    const char* what;
    eng::Vector3 at;
    bool left_louder, silent;
  };
  // The default reach is 90 m, so 85 and 95 lie on either side of it. The sound straight ahead is
  // expected to be no louder on the left than on the right, hence false for left_louder there.
  const Case cases[] = {
      {"on the left", {-8, 0, -1}, true, false},
      {"on the right", {8, 0, -1}, false, false},
      {"within the reach", {0, 0, -85}, false, false},
      {"past the reach", {0, 0, -95}, false, true},
  };
  for (const Case& c : cases) {
    ASSERT_NE(audio->play_at("explosion", c.at), nullptr);
    tree.step(kFrame);
    const Level l = level(null->render(4096));
    if (c.silent) {
      // Exactly 0 and not merely quiet: past its reach a voice is left out of the mix altogether.
      EXPECT_EQ(l.left + l.right, 0.0f) << c.what;
    } else {
      EXPECT_GT(l.left + l.right, 0.0f) << c.what;
      EXPECT_EQ(l.left > l.right, c.left_louder) << c.what;
    }
    audio->stop_all();
    // One more block is mixed and thrown away after the stop, so that nothing of this case is left
    // in the level measured for the next one.
    null->render(1024);
  }
}

}  // namespace
