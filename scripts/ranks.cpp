#include "scripts/ranks.h"

#include <algorithm>

int Ranks::index_for(std::int64_t xp) {
  // THRESHOLDS is ascending and starts at 0, so the answer is the last entry not above xp.
  const auto past = std::upper_bound(THRESHOLDS.begin(), THRESHOLDS.end(), xp);
  return past == THRESHOLDS.begin() ? 0 : static_cast<int>(past - THRESHOLDS.begin()) - 1;
}

float Ranks::progress(std::int64_t xp) {
  const int rank = index_for(xp);
  if (is_max(rank)) return 1.0f;
  const double from = static_cast<double>(threshold(rank));
  const double to = static_cast<double>(threshold(rank + 1));
  return static_cast<float>(std::clamp((static_cast<double>(xp) - from) / (to - from), 0.0, 1.0));
}

eng::Color Ranks::color(int rank) {
  if (rank >= max_rank()) return LEGEND_COLOR;
  if (rank >= FIRST_OFFICER) return OFFICER_COLOR;
  if (rank >= 1) return ENLISTED_COLOR;
  return RECRUIT_COLOR;
}
