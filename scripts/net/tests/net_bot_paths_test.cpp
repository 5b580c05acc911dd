// Where bots go: one minute of fighting on each real arena (nine bots and one seated player who
// stands at its spawn), every bot's track drawn from above over the navigation polygons into
// bot_paths_<map>.png among the test pictures (KORVANE_TEST_ARTIFACTS, else the temporary
// folder's korvane-test-artifacts). What must hold of the tracks: they spread over much of the
// map, reach the upper level and the ramps, keep off the walls and do not bunch at one spot.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/gl/tests/picture_checks.h"
#include "engine/nav/navigation_mesh.h"
#include "engine/nav/navigation_region_3d.h"
#include "engine/scene3d/image.h"
#include "scenes/scenes.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/net_room.h"

namespace {

using eng::gl::artifact_path;

using eng::Color;
using eng::Vector3;

constexpr double STEP = 1.0 / 60.0;
constexpr float CELL = 4.0f;          // m, the grid of the spread and bunching measures
constexpr float UPPER_LEVEL = 2.5f;   // m: above it a bot is on the upper level
constexpr float GROUND_LEVEL = 0.5f;  // m: below it, on the ground floor; between: ramps, steps
constexpr float WALL_PROBE = 0.3f;    // m beside a bot that must still be walkable ground

// A top-down drawing of the map's plan: x to the right, z down, `scale` pixels per metre.
struct Plan {
  eng::Ref<eng::Image> image;
  Vector3 low, high;
  float scale = 0.0f;

  Plan(const Vector3& lo, const Vector3& hi, int width)
      : low(lo), high(hi), scale(static_cast<float>(width) / (hi.x - lo.x)) {
    image = eng::make_ref<eng::Image>(width, static_cast<int>((hi.z - lo.z) * scale) + 1,
                                      eng::Image::Format::RGB8);
    image->fill(Color{0.08f, 0.08f, 0.1f});
  }
  eng::Vector2 at(const Vector3& p) const { return {(p.x - low.x) * scale, (p.z - low.z) * scale}; }
  void dot(float x, float y, const Color& c) {
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    if (px >= 0 && py >= 0 && px < image->get_width() && py < image->get_height())
      image->set_pixel(px, py, c);
  }
  void line(const Vector3& a, const Vector3& b, const Color& c) {
    const eng::Vector2 p = at(a), q = at(b);
    const int n = static_cast<int>(std::ceil(glm::length(q - p))) + 1;
    for (int i = 0; i <= n; ++i) {
      const eng::Vector2 m = p + (q - p) * (static_cast<float>(i) / static_cast<float>(n));
      dot(m.x, m.y, c);
    }
  }
  // A convex polygon, filled, then outlined.
  void polygon(const std::vector<Vector3>& corners, const Color& fill, const Color& edge) {
    eng::Vector2 lo(1e9f), hi(-1e9f);
    std::vector<eng::Vector2> pts;
    for (const Vector3& c : corners) {
      pts.push_back(at(c));
      lo = glm::min(lo, pts.back());
      hi = glm::max(hi, pts.back());
    }
    for (int y = static_cast<int>(lo.y); y <= static_cast<int>(hi.y); ++y) {
      for (int x = static_cast<int>(lo.x); x <= static_cast<int>(hi.x); ++x) {
        const eng::Vector2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        int sign = 0;
        bool inside = true;
        for (std::size_t i = 0; i < pts.size() && inside; ++i) {
          const eng::Vector2 a = pts[i], b = pts[(i + 1) % pts.size()];
          const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
          const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
          if (s != 0 && sign != 0 && s != sign) inside = false;
          if (s != 0) sign = s;
        }
        if (inside) dot(static_cast<float>(x), static_cast<float>(y), fill);
      }
    }
    for (std::size_t i = 0; i < corners.size(); ++i)
      line(corners[i], corners[(i + 1) % corners.size()], edge);
  }
};

class NetBotPaths : public testing::TestWithParam<NetProtocol::Room> {};

TEST_P(NetBotPaths, AMinuteOfFightingSpreadsBotsOverBothLevelsAwayFromWallsAndCrowds) {
  const NetProtocol::Room& map = GetParam();
  const eng::LogCapture quiet;
  register_scenes(eng::SceneRegistry::global());  // and the bots, from the server scene
  eng::SceneTree tree;
  auto made = std::make_unique<NetRoom>();
  made->rng.set_seed(17);
  made->code = std::string(map.code_prefix) + "-2345";
  made->setup(std::string(map.id), std::string(map.scene));
  NetRoom* room = tree.get_root()->add_child(std::move(made));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!room->nav_ready && std::chrono::steady_clock::now() < end) {
    tree.step(STEP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(room->nav_ready);
  // A player seated but never reporting (no connection): the match is live.
  ASSERT_FALSE(room->add_human(1000, "Игрок", "field", {}, 0).has("error"));
  for (int i = 0; i < 5 * 60; ++i) tree.step(STEP);

  // Every bot's track for a minute, broken at each death.
  std::array<std::vector<std::vector<Vector3>>, 10> tracks;
  std::array<bool, 10> was_alive{};
  std::map<std::pair<int, int>, int> per_cell;
  int samples = 0, upper = 0, near_wall = 0;
  std::set<int> on_ramps;
  const auto walkable = [&](const Vector3& p) {
    const Vector3 c = room->closest_point(p);
    return std::hypot(c.x - p.x, c.z - p.z) < 0.05f && std::abs(c.y - p.y) < 0.45f;
  };
  for (int i = 0; i < 60 * 60; ++i) {
    tree.step(STEP);
    for (const NetRoom::Slot& s : room->slots) {
      const auto k = static_cast<std::size_t>(s.index);
      if (s.human || !s.alive) {
        was_alive[k] = false;
        continue;
      }
      const Vector3 at = s.pawn->get_global_position();
      if (!was_alive[k]) tracks[k].emplace_back();
      was_alive[k] = true;
      tracks[k].back().push_back(at);
      ++samples;
      ++per_cell[{static_cast<int>(std::floor(at.x / CELL)),
                  static_cast<int>(std::floor(at.z / CELL))}];
      upper += at.y > UPPER_LEVEL;
      if (at.y >= GROUND_LEVEL && at.y <= UPPER_LEVEL) on_ramps.insert(s.index);
      if (i % 6 == 0) {
        bool open = true;
        for (int d = 0; d < 8 && open; ++d) {
          const double a = eng::TAU * d / 8;
          open = walkable(at + Vector3(static_cast<float>(std::cos(a)) * WALL_PROBE, 0.0f,
                                       static_cast<float>(std::sin(a)) * WALL_PROBE));
        }
        near_wall += !open;
      }
    }
  }

  // The drawing: the polygons shaded by height, the tracks in their team's colours.
  const auto* region = room->get_node_as<eng::NavigationRegion3D>("Navigation");
  const eng::NavigationMesh& mesh = *region->get_navigation_mesh();
  Vector3 low(1e9f), high(-1e9f);
  for (const Vector3& v : mesh.get_vertices()) {
    low = glm::min(low, v);
    high = glm::max(high, v);
  }
  low -= Vector3(2.0f);
  high += Vector3(2.0f);
  Plan plan(low, high, 1024);
  std::set<std::pair<int, int>> mesh_cells;
  for (int f = 0; f < mesh.get_polygon_count(); ++f) {
    std::vector<Vector3> corners;
    float top = -1e9f;
    Vector3 centre(0.0f);
    for (const int v : mesh.get_polygon(f)) {
      corners.push_back(mesh.get_vertices()[static_cast<std::size_t>(v)]);
      top = std::max(top, corners.back().y);
      centre += corners.back();
    }
    centre /= static_cast<float>(corners.size());
    mesh_cells.insert({static_cast<int>(std::floor(centre.x / CELL)),
                       static_cast<int>(std::floor(centre.z / CELL))});
    const float shade = 0.22f + 0.5f * std::clamp(top / 6.0f, 0.0f, 1.0f);
    plan.polygon(corners, Color{shade, shade, shade * 0.9f}, Color{0.1f, 0.1f, 0.12f});
  }
  for (const NetRoom::Slot& s : room->slots) {
    const float tint = 0.55f + 0.45f * static_cast<float>(s.index % 5) / 4.0f;
    const Color colour =
        s.team == 0 ? Color{0.15f, 0.45f * tint, tint} : Color{tint, 0.3f * tint, 0.1f};
    for (const std::vector<Vector3>& track : tracks[static_cast<std::size_t>(s.index)])
      for (std::size_t i = 1; i < track.size(); ++i) plan.line(track[i - 1], track[i], colour);
  }
  const std::string file = artifact_path("bot_paths_" + std::string(map.id) + ".png");
  EXPECT_TRUE(plan.image->save_png(file)) << file;

  int busiest = 0, visited = 0;
  for (const auto& [cell, count] : per_cell) {
    busiest = std::max(busiest, count);
    visited += mesh_cells.contains(cell);
  }
  const double spread = static_cast<double>(visited) / static_cast<double>(mesh_cells.size());
  const double upper_share = static_cast<double>(upper) / samples;
  const double wall_share = static_cast<double>(near_wall) / (samples / 6.0);
  const double busiest_share = static_cast<double>(busiest) / samples;
  std::printf(
      "[ paths ] %s: %s; cells visited %.0f %%, upper level %.0f %%, on ramps %zu bots, "
      "within %.1f m of a wall %.0f %%, busiest cell %.1f %%\n",
      std::string(map.id).c_str(), file.c_str(), 100 * spread, 100 * upper_share, on_ramps.size(),
      WALL_PROBE, 100 * wall_share, 100 * busiest_share);
  EXPECT_GT(spread, 0.4) << "over much of the map";
  EXPECT_GT(upper_share, 0.02) << "up on the upper level";
  EXPECT_GE(on_ramps.size(), 2u) << "by the ramps";
  EXPECT_LT(wall_share, 0.35) << "off the walls";
  EXPECT_LT(busiest_share, 0.1) << "no crowd at one spot";
}

INSTANTIATE_TEST_SUITE_P(Maps, NetBotPaths, testing::ValuesIn(NetProtocol::ROOMS),
                         [](const testing::TestParamInfo<NetProtocol::Room>& info) {
                           return std::string(info.param.id);
                         });

}  // namespace
