#pragma once
// Ranks: the ladder of eight ranks that experience climbs, the experience of every kind of
// event, and the rank colours. Class-level only: no instances, no state.

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/core/math.h"

class Ranks {
 public:
  static constexpr std::array<std::string_view, 8> TITLES{
      "Новобранец", "Рядовой", "Капрал", "Сержант",
      "Лейтенант",  "Капитан", "Майор",  "Легенда арены",
  };
  static constexpr std::array<std::int64_t, 8> THRESHOLDS{0, 100, 300, 600, 1000, 1600, 2500, 4000};
  static constexpr int FIRST_OFFICER = 4;

  static constexpr eng::Color RECRUIT_COLOR{0.72f, 0.76f, 0.82f};
  static constexpr eng::Color ENLISTED_COLOR{0.88f, 0.92f, 0.98f};
  static constexpr eng::Color OFFICER_COLOR{1.0f, 0.77f, 0.32f};
  static constexpr eng::Color LEGEND_COLOR{1.0f, 0.86f, 0.46f};

  static constexpr int XP_KILL = 10;
  static constexpr int XP_HEADSHOT = 15;  // instead of XP_KILL for a head kill
  static constexpr int XP_COMBO = 20;
  static constexpr int XP_WAVE = 25;
  static constexpr int XP_STAGE = 20;
  static constexpr int XP_BOSS = 100;
  static constexpr int XP_VICTORY = 150;

  static constexpr int count() { return static_cast<int>(TITLES.size()); }
  static constexpr int max_rank() { return count() - 1; }
  static constexpr bool is_max(int rank) { return rank >= max_rank(); }

  // The highest rank whose threshold xp reaches; 0 below the first step, negative xp too.
  static int index_for(std::int64_t xp);
  // Title and threshold of a rank, the index clamped to the ladder.
  static std::string_view title(int rank) { return TITLES[clamped(rank)]; }
  static std::int64_t threshold(int rank) { return THRESHOLDS[clamped(rank)]; }
  // Share of the way from this rank's threshold to the next, 0..1; 1 at the last rank.
  static float progress(std::int64_t xp);
  static eng::Color color(int rank);

 private:
  static constexpr std::size_t clamped(int rank) {
    return static_cast<std::size_t>(rank < 0 ? 0 : (rank > max_rank() ? max_rank() : rank));
  }
};
