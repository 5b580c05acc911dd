// The main scene's sound: its "GameAudio" node starts the sound generation and puts the limiter
// on "Master" when the scene starts, and the scene's removal waits for the generation.

#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/viewport.h"
#include "scenes/scenes.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"

namespace {

TEST(MainSceneSound, TheSoundNodeStartsTheBankAndTheLimiterAndLeavingWaits) {
  SoundBank::reset_for_tests();
  GameAudio::reset_for_tests();
  eng::AudioServer server;
  // The null device is set before the scene exists, so the test needs no sound hardware.
  server.set_device(std::make_unique<eng::NullAudioDevice>());
  eng::SceneTree tree(std::make_unique<eng::Viewport>());
  eng::SceneRegistry scenes;
  register_scenes(scenes);

  // Bus 0 starts with no effects, so the limiter found on it later must have come from the scene.
  ASSERT_EQ(server.bus_effect_count(0), 0);
  eng::Node* main = tree.set_current_scene(scenes.instantiate("scenes/main"));
  ASSERT_NE(main, nullptr);
  auto* audio = main->get_node_as<GameAudio>("GameAudio");
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(GameAudio::current.get(), audio);
  // False is read as "already started": the scene's node must have begun the generation before
  // this call.
  EXPECT_FALSE(SoundBank::warm_up()) << "the scene did not start the generation";
  auto* limiter = server.find_bus_effect<eng::AudioEffectHardLimiter>(0);
  ASSERT_NE(limiter, nullptr);
  EXPECT_FLOAT_EQ(limiter->ceiling_db(), -0.5f);
  tree.step(1.0 / 60.0);

  // No wait is made by the test itself. Every sound is expected to have its full number of
  // variants right after the scene is removed, and the node must no longer be the current one.
  tree.set_current_scene(nullptr);
  EXPECT_EQ(GameAudio::current.get(), nullptr);
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    EXPECT_EQ(SoundBank::get_variants(sound.id).size(), static_cast<std::size_t>(sound.variants))
        << sound.id;
  }
}

}  // namespace
