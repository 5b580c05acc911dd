/*
 * Plays sounds through real player nodes and checks the mix that a NullAudioDevice hands back.
 * Streams hold one constant value, so the peak of a rendered block is the sum of the audible
 * voices' gains. Two clocks run side by side: tree.step runs the frame hooks that pass pause,
 * position and camera changes on to the voices, and null->render moves the audio forward. A change
 * that a voice learns of through its hook therefore needs a step before the next render.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/core/tween.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"

namespace eng {
namespace {

constexpr double kFrame = 1.0 / 60.0;

std::shared_ptr<const AudioStream> constant(float value, double seconds) {
  return AudioStream::from_samples(
      std::vector<float>(static_cast<std::size_t>(seconds * kAudioMixRate), value));
}

struct Level {
  float left = 0.0f;
  float right = 0.0f;
};

// The louder of each channel's samples over the span.
Level level(std::span<const float> mix) {
  Level l;
  // Samples are interleaved left, right, so the span must hold an even number of them: each pass
  // also reads i + 1.
  for (std::size_t i = 0; i < mix.size(); i += 2) {
    l.left = std::max(l.left, std::fabs(mix[i]));
    l.right = std::max(l.right, std::fabs(mix[i + 1]));
  }
  return l;
}

// The server must outlive the tree: it is declared first.
class Players : public ::testing::Test {
 protected:
  Players() : tree(std::make_unique<Viewport>()) {
    auto device = std::make_unique<NullAudioDevice>();
    // The raw pointer is taken before the move: the server owns the device from then on, and the
    // tests keep rendering through this pointer.
    null = device.get();
    server.set_device(std::move(device));
    scene = tree.get_root()->add_child(std::make_unique<Node3D>("Scene"));
  }
  // Mixes past one ramp block so gain changes have settled, then measures.
  Level settled_level() {
    null->render(AudioServer::kMixBlock);
    return level(null->render(256));
  }

  template <class T>
  T* add(std::string name) {
    return scene->add_child(std::make_unique<T>(std::move(name)));
  }

  AudioServer server;
  NullAudioDevice* null = nullptr;
  SceneTree tree;
  Node3D* scene = nullptr;
};

TEST_F(Players, APausedTreeSilencesPausableVoicesButNotAlwaysOnes) {
  auto* voice = add<AudioStreamPlayer>("Voice0");
  auto* preview = add<AudioStreamPlayer>("Preview");
  preview->set_process_mode(Node::ProcessMode::ALWAYS);
  voice->set_stream(constant(0.25f, 2.0));
  preview->set_stream(constant(0.5f, 2.0));
  voice->play();
  preview->play();
  // The voices add up: 0.25 + 0.5. No step is needed first, because play sends the gain before it
  // starts the voice.
  EXPECT_FLOAT_EQ(level(null->render(64)).left, 0.75f);

  tree.set_paused(true);
  // The pause reaches the voice through its frame hook, which runs in this step even though the
  // tree is paused.
  tree.step(kFrame);
  EXPECT_FLOAT_EQ(level(null->render(256)).left, 0.5f);
  // A paused voice keeps its place and still counts as playing.
  EXPECT_TRUE(voice->is_playing());

  // Started while paused: it waits for the tree.
  voice->play();
  EXPECT_FLOAT_EQ(level(null->render(256)).left, 0.5f);

  tree.set_paused(false);
  tree.step(kFrame);
  EXPECT_FLOAT_EQ(level(null->render(256)).left, 0.75f);
}

TEST_F(Players, VolumeAndPitchApplyToThePlayingStream) {
  auto* voice = add<AudioStreamPlayer>("Voice0");
  voice->set_stream(constant(1.0f, 0.1));
  // 10^(-6.0206 / 20) is 0.5, the level expected below.
  voice->set_volume_db(-6.0206f);
  voice->set_pitch_scale(2.0f);
  voice->play();
  EXPECT_NEAR(level(null->render(64)).right, 0.5f, 1e-4f);
  // At double speed the stream lasts kAudioMixRate / 20 output frames. 64 of them are already
  // rendered and one is held back, so the voice is still playing here and ends with the next
  // single frame.
  null->render(kAudioMixRate / 20 - 64 - 1);
  EXPECT_TRUE(voice->is_playing());
  null->render(1);
  EXPECT_FALSE(voice->is_playing());  // 0.1 s at double speed ran out in 0.05 s

  voice->set_pitch_scale(5.0f);
  EXPECT_EQ(voice->get_pitch_scale(), 2.0f);
}

TEST_F(Players, AStreamChangeOrLeavingTheTreeStops) {
  auto* voice = add<AudioStreamPlayer>("Voice0");
  const auto first = constant(0.5f, 1.0);
  voice->set_stream(first);
  voice->play();
  EXPECT_TRUE(voice->is_playing());
  // The new stream has the same contents but is another object; setting it stops the voice all the
  // same.
  voice->set_stream(constant(0.5f, 1.0));
  EXPECT_FALSE(voice->is_playing());
  EXPECT_NE(voice->get_stream(), first);

  voice->play();
  EXPECT_EQ(server.voices_in_use(), 1);
  // The removed node is now owned by this pointer, which keeps `voice` usable while it is outside
  // the tree. Leaving the tree gave its server slot back.
  std::unique_ptr<Node> removed = scene->remove_child(voice);
  EXPECT_FALSE(voice->is_playing());
  EXPECT_EQ(server.voices_in_use(), 0);
  EXPECT_EQ(level(null->render(256)).left, 0.0f);

  voice->play();  // outside the tree: nothing
  EXPECT_FALSE(voice->is_playing());
  scene->add_child(std::move(removed));
  // Entering the tree again took a new voice; the player kept its stream, so play needs no
  // set_stream.
  voice->play();
  EXPECT_TRUE(voice->is_playing());
}

TEST_F(Players, AVolumeTweenFadesTheVoiceAndStopsIt) {
  auto* voice = add<AudioStreamPlayer>("Slide");
  voice->set_stream(constant(1.0f, 2.0));
  voice->play();
  Ref<Tween> fade = scene->create_tween();
  // The volume runs from 0 dB to -30 dB in 0.12 s, so after 0.06 s it is at about -15 dB. The
  // callback comes after the fade and stops the voice.
  fade->tween_property(
      voice, [voice] { return voice->get_volume_db(); },
      [voice](float db) { voice->set_volume_db(db); }, -30.0f, 0.12);
  fade->tween_callback(voice, [voice] { voice->stop(); });

  tree.step(0.06);
  EXPECT_NEAR(voice->get_volume_db(), -15.0f, 0.5f);
  const float mid = settled_level().left;
  EXPECT_NEAR(mid, std::pow(10.0f, voice->get_volume_db() / 20.0f), 1e-4f);
  EXPECT_TRUE(voice->is_playing());

  // 0.06 + 0.07 passes the end at 0.12, so this one step both finishes the fade and runs the
  // callback.
  tree.step(0.07);
  EXPECT_FLOAT_EQ(voice->get_volume_db(), -30.0f);
  EXPECT_FALSE(voice->is_playing());
  EXPECT_EQ(level(null->render(256)).left, 0.0f);
}

TEST_F(Players, PositionalVoicesFadeWithDistanceAndPanToTheirSide) {
  const auto tone = constant(1.0f, 2.0);
  struct Case {
    const char* what;
    Vector3 at;
    float unit, max;
    float left, right;
  };
  // Expected levels are unit / distance: 1 / 4 = 0.25 at four units, and zero past the maximum. A
  // source exactly to one side is heard in that channel alone.
  const Case cases[] = {
      {"at the unit distance", {0, 0, -1}, 1, 50, 1.0f, 1.0f},
      {"four units away", {0, 0, -4}, 1, 50, 0.25f, 0.25f},
      {"beyond the maximum", {0, 0, -60}, 1, 50, 0.0f, 0.0f},
      {"on the left", {-2, 0, 0}, 1, 50, 0.5f, 0.0f},
      {"on the right", {3, 0, 0}, 1, 50, 0.0f, 1.0f / 3.0f},
  };
  auto* voice = add<AudioStreamPlayer3D>("World0");
  voice->set_as_top_level(true);
  voice->set_stream(tone);
  for (const Case& c : cases) {
    // Each case starts the voice anew: play works out the gain from the position just set, so no
    // tree.step is needed between cases.
    voice->stop();
    voice->set_global_position(c.at);
    voice->set_unit_size(c.unit);
    voice->set_max_distance(c.max);
    voice->play();
    const Level l = level(null->render(256));
    EXPECT_NEAR(l.left, c.left, 1e-5f) << c.what;
    EXPECT_NEAR(l.right, c.right, 1e-5f) << c.what;
  }
}

TEST_F(Players, PositionalVoicesHearFromTheCurrentCamera) {
  // The lobby camera stands three metres right of the source, looking down -z: the source is
  // on its left. The first camera to enter the viewport becomes its current one.
  auto* lobby = tree.get_root()->add_child(std::make_unique<Camera3D>("LobbyCamera"));
  lobby->set_global_position({3, 0, 0});
  auto* player = tree.get_root()->add_child(std::make_unique<Camera3D>("PlayerCamera"));
  player->set_global_position({3, 0, 0});
  player->rotate_y(static_cast<float>(PI));  // facing +z: the source is on its right
  ASSERT_TRUE(lobby->is_current());

  auto* voice = add<AudioStreamPlayer3D>("World0");
  voice->set_stream(constant(1.0f, 2.0));
  voice->set_unit_size(1);
  voice->set_max_distance(50);
  voice->play();
  Level l = level(null->render(256));
  // The source is 3 units away with a unit size of 1, hence 1/3, all of it on the left.
  EXPECT_NEAR(l.left, 1.0f / 3.0f, 1e-5f);
  EXPECT_EQ(l.right, 0.0f);

  // Switching cameras is heard from the next frame on.
  player->make_current();
  tree.step(kFrame);
  l = settled_level();
  EXPECT_EQ(l.left, 0.0f);
  EXPECT_NEAR(l.right, 1.0f / 3.0f, 1e-5f);

  // The voice follows its parent unless it is top-level.
  scene->set_global_position({2, 0, 0});
  tree.step(kFrame);
  // The source moved with its parent to x = 2, one unit from the camera at x = 3, so it is at full
  // level.
  EXPECT_NEAR(settled_level().right, 1.0f, 1e-5f);
  voice->set_as_top_level(true);
  scene->set_global_position({-10, 0, 0});
  tree.step(kFrame);
  // Had the voice followed its parent to x = -10, it would be 13 units away and far quieter; the
  // unchanged level shows that it stayed at x = 2.
  EXPECT_NEAR(settled_level().right, 1.0f, 1e-5f);

  // Without a current camera the listener stands at the origin, facing -z.
  player->clear_current();
  tree.step(kFrame);
  l = settled_level();
  EXPECT_EQ(l.left, 0.0f);
  // The source at x = 2 is two units to the right of the origin: 1 / 2.
  EXPECT_NEAR(l.right, 0.5f, 1e-5f);
}

TEST(PlayersWithoutServer, PlayNothingAndDoNotFail) {
  // The test is about the case with no server at all, so none may be left over from another test.
  ASSERT_EQ(AudioServer::get(), nullptr);
  SceneTree tree;
  auto* voice = tree.get_root()->add_child(std::make_unique<AudioStreamPlayer3D>("World0"));
  voice->set_stream(constant(1.0f, 0.1));
  voice->play();
  EXPECT_FALSE(voice->is_playing());
  // The frame hook is installed without a server too; this step runs it with no voice to update.
  tree.step(kFrame);
  EXPECT_EQ(voice->get_playback_position(), 0.0);
}

}  // namespace
}  // namespace eng
