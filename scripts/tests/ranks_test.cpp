/*
 * Checks how experience points map to a rank, to the progress within it and to its title and
 * colour, with the edges of every range and indices outside the table.
 */
#include "scripts/ranks.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Pairs the last value of a rank with the first of the next, such as 299 and 300. Negative totals
// stay at rank 0, and the 64-bit extremes must not overflow.
TEST(Ranks, IndexForFollowsTheThresholds) {
  struct Case {
    std::int64_t xp;
    int rank;
  } cases[] = {
      {std::numeric_limits<std::int64_t>::min(), 0},
      {-5, 0},
      {0, 0},
      {99, 0},
      {100, 1},
      {299, 1},
      {300, 2},
      {599, 2},
      {600, 3},
      {999, 3},
      {1000, 4},
      {1599, 4},
      {1600, 5},
      {2499, 5},
      {2500, 6},
      {3999, 6},
      {4000, 7},
      {100000, 7},
      {std::numeric_limits<std::int64_t>::max(), 7},
  };
  for (const Case& c : cases) EXPECT_EQ(Ranks::index_for(c.xp), c.rank) << c.xp;
  // Each threshold is exactly where its rank begins.
  for (int r = 0; r < Ranks::count(); ++r) EXPECT_EQ(Ranks::index_for(Ranks::threshold(r)), r);
}

TEST(Ranks, ProgressTowardTheNextRank) {
  EXPECT_FLOAT_EQ(Ranks::progress(450), 0.5f);  // rank 2: 150 of 300 toward 600
  EXPECT_FLOAT_EQ(Ranks::progress(0), 0.0f);
  EXPECT_FLOAT_EQ(Ranks::progress(-40), 0.0f);
  EXPECT_FLOAT_EQ(Ranks::progress(75), 0.75f);
  // Rank 6 runs from 2500 to 4000, so 3999 is 1499 of 1500. The top rank has nothing ahead of it
  // and stays at 1.
  EXPECT_FLOAT_EQ(Ranks::progress(3999), 1499.0f / 1500.0f);
  EXPECT_FLOAT_EQ(Ranks::progress(4000), 1.0f);
  EXPECT_FLOAT_EQ(Ranks::progress(4500), 1.0f);
}

// Indices below 0 act as rank 0 and those above 7 as rank 7.
TEST(Ranks, TitlesThresholdsAndColoursClampTheIndex) {
  EXPECT_EQ(Ranks::count(), 8);
  EXPECT_EQ(Ranks::max_rank(), 7);
  EXPECT_EQ(Ranks::title(-1), "Новобранец");
  EXPECT_EQ(Ranks::title(3), "Сержант");
  EXPECT_EQ(Ranks::title(12), "Легенда арены");
  EXPECT_EQ(Ranks::threshold(-3), 0);
  EXPECT_EQ(Ranks::threshold(5), 1600);
  EXPECT_EQ(Ranks::threshold(40), 4000);
  EXPECT_FALSE(Ranks::is_max(6));
  EXPECT_TRUE(Ranks::is_max(7));
  EXPECT_TRUE(Ranks::is_max(9));

  // Colours change at ranks 1, 4 and 7.
  struct Case {
    int rank;
    eng::Color color;
  } cases[] = {
      {-2, Ranks::RECRUIT_COLOR}, {0, Ranks::RECRUIT_COLOR}, {1, Ranks::ENLISTED_COLOR},
      {3, Ranks::ENLISTED_COLOR}, {4, Ranks::OFFICER_COLOR}, {6, Ranks::OFFICER_COLOR},
      {7, Ranks::LEGEND_COLOR},   {10, Ranks::LEGEND_COLOR},
  };
  for (const Case& c : cases) EXPECT_EQ(Ranks::color(c.rank), c.color) << c.rank;
  EXPECT_EQ(Ranks::OFFICER_COLOR, eng::Color(1.0f, 0.77f, 0.32f));
}

// Pins the sum, so the two constants may change only together.
TEST(Ranks, DoubleHeadshotSeriesIsFiftyXp) {
  EXPECT_EQ(Ranks::XP_HEADSHOT + Ranks::XP_HEADSHOT + Ranks::XP_COMBO, 50);
}

}  // namespace
