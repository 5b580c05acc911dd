// The player and its weapon slots heard through the real sound node: footsteps while walking,
// the draw sound of a weapon switch (not of a reset), the hurt and slide sounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/test_weapon.h"

namespace {

using eng::Key;

// The bank's id of a voice's stream.
std::string id_of(const eng::AudioStreamPlayer& voice) {
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    for (const SoundBank::Stream& s : SoundBank::get_variants(sound.id))
      if (s == voice.get_stream()) return std::string(sound.id);
  }
  return "?";
}

class PlayerSoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SoundBank::warm_up();
    SoundBank::wait();
  }

  // The server outlives the tree.
  eng::AudioServer server;
  PlayerWorld world;
  GameAudio* audio = nullptr;
  Player* player = nullptr;

  PlayerSoundTest() {
    server.set_device(std::make_unique<eng::NullAudioDevice>());
    player = world.spawn({-3, 0, 8}, 0.0f, [](Player& p) {
      p.weapons->add_child(std::make_unique<TestWeapon>("Rifle"));
      p.weapons->add_child(std::make_unique<TestWeapon>("Pistol"));
    });
    // As the main scene wires it: the sound node after the player, holding it and its slots.
    auto node = std::make_unique<GameAudio>();
    node->player = player;
    node->slots = player->weapons;
    audio = world.scene->add_child(std::move(node));
  }
  ~PlayerSoundTest() override { GameAudio::reset_for_tests(); }

  // Plain voices started in this frame.
  std::vector<std::string> frame() {
    world.step();
    std::vector<std::string> out;
    for (eng::Node* node : audio->get_children()) {
      auto* v = dynamic_cast<eng::AudioStreamPlayer*>(node);
      if (v != nullptr && v->is_playing() && v->get_playback_position() == 0.0)
        out.push_back(id_of(*v));
    }
    static_cast<eng::NullAudioDevice*>(server.device())->render(eng::kAudioMixRate / 60);
    return out;
  }
  std::vector<std::string> frames(double seconds) {
    std::vector<std::string> out;
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i)
      for (const std::string& id : frame()) out.push_back(id);
    return out;
  }
  static int count(const std::vector<std::string>& ids, const std::string& id) {
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
  }
};

TEST_F(PlayerSoundTest, WalkingMakesFootstepsEveryTwoMetres) {
  EXPECT_EQ(count(frames(0.5), "footstep"), 0) << "standing";
  world.hold(Key::W);
  const float z0 = player->get_global_position().z;
  const std::vector<std::string> heard = frames(2.0);
  const float walked = z0 - player->get_global_position().z;
  ASSERT_GT(walked, 9.0f);
  // The first after 0.7 m, then one every 2 m.
  EXPECT_EQ(count(heard, "footstep"), static_cast<int>((walked - 0.7f) / 2.0f) + 1);
  world.release(Key::W);
  frames(0.5);
  world.hold(Key::W);
  world.tap(Key::Space);  // in the air, no steps; the landing is heard
  const std::vector<std::string> jump = frames(1.0);
  EXPECT_EQ(count(jump, "land"), 1);
}

TEST_F(PlayerSoundTest, ASwitchIsHeardAResetIsNot) {
  frames(0.2);
  player->weapons->reset(1);
  EXPECT_EQ(count(frames(0.1), "weapon_draw"), 0);
  world.tap(Key::Num1);
  const std::vector<std::string> heard = frames(0.6);
  EXPECT_EQ(count(heard, "weapon_draw"), 1);
  EXPECT_EQ(player->weapons->held, 0);
}

TEST_F(PlayerSoundTest, HurtAndSlideSoundsFollowThePlayersSignals) {
  frames(0.2);
  player->take_damage(10.0f);
  EXPECT_EQ(count(frames(0.1), "hurt"), 1);
  world.hold(Key::W);
  frames(0.6);
  world.tap(Key::C);
  EXPECT_EQ(count(frames(0.2), "slide"), 1);
}

}  // namespace
