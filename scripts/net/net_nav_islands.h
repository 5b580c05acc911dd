#pragma once
// NetNavIslands: which pieces of a baked navigation mesh a walker can get between at all.
// Built once from the mesh right after a bake; answers, for two points, whether they lie on
// the same walkable piece (island). Faces are joined where their corners coincide after
// welding to 2 cm steps; the navigation map's own links are not consulted.
//
//   auto islands = eng::make_ref<NetNavIslands>(*baked_mesh);
//   if (islands->connected(bot_feet, goal)) plan_path(...);
//   int island = islands->island_at(point);   // -1: no face within 2.5 m above or below
//
// A point with no island counts as connected to everything. Faces are taken as convex in the
// horizontal plane, as baked navigation polygons are. Plain data; any thread once built.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class NavigationMesh;
}

class NetNavIslands {
 public:
  // Side of a lookup cell in the horizontal plane, metres.
  static constexpr float CELL = 4.0f;
  // Vertices closer than this on every axis are one.
  static constexpr float WELD_STEP = 0.02f;
  // A face further above or below a point than this is not under it.
  static constexpr float MAX_HEIGHT_GAP = 2.5f;

  explicit NetNavIslands(const eng::NavigationMesh& mesh);
  // Vertices and faces (vertex indices around each face) as a baked mesh gives them.
  NetNavIslands(std::vector<eng::Vector3> vertices, std::vector<std::vector<int>> faces);

  // The island of the face under or over the point, -1 when there is none.
  int island_at(const eng::Vector3& point) const;
  // Either point has no island, or both have the same.
  bool connected(const eng::Vector3& a, const eng::Vector3& b) const;

  int face_count() const { return static_cast<int>(_faces.size()); }
  // The island of face `index`: -1 for a face without corners.
  int face_island(int index) const { return _face_island[static_cast<std::size_t>(index)]; }

 private:
  struct CellKey {
    std::int32_t x = 0;
    std::int32_t z = 0;
    bool operator==(const CellKey&) const = default;
  };
  struct CellHash {
    std::size_t operator()(const CellKey& k) const {
      return std::hash<std::uint64_t>()((std::uint64_t(std::uint32_t(k.x)) << 32) |
                                        std::uint32_t(k.z));
    }
  };

  void _build();
  int _find(int welded);
  void _join(int a, int b);
  bool _contains(const std::vector<int>& face, const eng::Vector3& point) const;
  float _plane_height(const std::vector<int>& face, const eng::Vector3& point) const;
  static CellKey _cell_of(float x, float z);

  std::vector<eng::Vector3> _vertices;
  std::vector<std::vector<int>> _faces;
  std::vector<int> _welded;  // welded vertex number of every vertex
  std::vector<int> _parent;  // union-find parent of every welded vertex
  std::vector<int> _face_island;
  std::unordered_map<CellKey, std::vector<int>, CellHash> _grid;
};
