// The generation task and the cache it shares with the main thread. Also built under
// ThreadSanitizer (game_audio_tsan_test).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "scripts/audio/sound_bank.h"

namespace {

class SoundBankGeneration : public ::testing::Test {
 protected:
  void SetUp() override { SoundBank::reset_for_tests(); }
  void TearDown() override { SoundBank::reset_for_tests(); }
};

TEST_F(SoundBankGeneration, NothingIsPlayableBeforeWarmUpAndWaitWithoutATaskReturns) {
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    EXPECT_TRUE(SoundBank::get_variants(sound.id).empty()) << sound.id;
  }
  SoundBank::wait();
  EXPECT_TRUE(SoundBank::get_variants("ak_shot").empty());
}

// The main thread reads the cache throughout the generation, as playback does: every list it
// sees is complete, and ids become ready in table order.
TEST_F(SoundBankGeneration, ReadsDuringGenerationSeeWholeListsInTableOrder) {
  ASSERT_TRUE(SoundBank::warm_up());
  EXPECT_FALSE(SoundBank::warm_up());  // one task only

  const std::size_t n = SoundBank::SOUNDS.size();
  std::vector<bool> seen(n, false);
  std::size_t ready = 0;
  int rounds = 0;
  while (ready < n) {
    ++rounds;
    std::size_t ready_now = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const SoundBank::Sound& sound = SoundBank::SOUNDS[i];
      const auto variants = SoundBank::get_variants(sound.id);
      if (variants.empty()) {
        ASSERT_FALSE(seen[i]) << sound.id << " disappeared";
        continue;
      }
      ASSERT_EQ(variants.size(), static_cast<std::size_t>(sound.variants)) << sound.id;
      for (const SoundBank::Stream& stream : variants) {
        ASSERT_NE(stream, nullptr) << sound.id;
        ASSERT_EQ(stream->frame_count(),
                  static_cast<std::int64_t>(sound.seconds * SoundSynth::RATE));
        ASSERT_EQ(stream->samples().back(), 0.0f) << sound.id;
      }
      seen[i] = true;
      ++ready_now;
    }
    // Table order: every id before the last one seen was entered before it.
    const auto last_seen = std::find(seen.rbegin(), seen.rend(), true);
    for (auto i = static_cast<std::size_t>(seen.rend() - last_seen); i-- > 0;) {
      ASSERT_FALSE(SoundBank::get_variants(SoundBank::SOUNDS[i].id).empty())
          << SoundBank::SOUNDS[i].id;
    }
    ready = ready_now;
    std::this_thread::yield();
  }
  EXPECT_GT(rounds, 1) << "the main thread never saw the bank half-done";

  SoundBank::wait();
  EXPECT_FALSE(SoundBank::warm_up()) << "the bank is generated once";
  SoundBank::wait();
  EXPECT_TRUE(SoundBank::get_variants("no_such_sound").empty());
}

TEST_F(SoundBankGeneration, WaitReturnsWithEverySoundInTheCache) {
  ASSERT_TRUE(SoundBank::warm_up());
  SoundBank::wait();
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    EXPECT_EQ(SoundBank::get_variants(sound.id).size(), static_cast<std::size_t>(sound.variants))
        << sound.id;
  }
  // The cached streams are the bank's own variants.
  const auto clicks = SoundBank::get_variants("dry_click");
  const SoundSynth second = SoundBank::make("dry_click", 1);
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_TRUE(std::equal(second.data().begin(), second.data().end(), clicks[1]->samples().begin()));
}

}  // namespace
