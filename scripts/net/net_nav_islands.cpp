/*
 * Splits a mesh's faces into islands and finds which island a point lies on. Building welds the
 * vertices, merges the welded numbers of each face's corners by union-find, then stores one island
 * number per face and lists the face in the grid cells its bounding box touches. A query looks up
 * the point's cell, keeps the faces containing it in plan and picks the nearest in height. Queries
 * read only what the constructor built and change nothing.
 */
#include "scripts/net/net_nav_islands.h"

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "engine/nav/navigation_mesh.h"

namespace {

// An edge whose cross product is this small passes through the point: it decides nothing.
constexpr double ON_EDGE = 0.0005;
// Compared with the y of an unnormalised normal, which _plane_height divides by.
constexpr double FLAT_NORMAL = 0.0001;

// Copies every polygon in mesh order, so a face index here equals the mesh's polygon index.
std::vector<std::vector<int>> faces_of(const eng::NavigationMesh& mesh) {
  std::vector<std::vector<int>> faces;
  faces.reserve(static_cast<std::size_t>(mesh.get_polygon_count()));
  for (int i = 0; i < mesh.get_polygon_count(); ++i) {
    const std::span<const int> polygon = mesh.get_polygon(i);
    faces.emplace_back(polygon.begin(), polygon.end());
  }
  return faces;
}

}  // namespace

NetNavIslands::NetNavIslands(const eng::NavigationMesh& mesh)
    : NetNavIslands(mesh.get_vertices(), faces_of(mesh)) {}

NetNavIslands::NetNavIslands(std::vector<eng::Vector3> vertices,
                             std::vector<std::vector<int>> faces)
    : _vertices(std::move(vertices)), _faces(std::move(faces)) {
  _build();
}

// Rounds down rather than towards zero: with 4 m cells, x = -1 gives cell -1 and x = 1 gives cell
// 0.
NetNavIslands::CellKey NetNavIslands::_cell_of(float x, float z) {
  return {static_cast<std::int32_t>(std::floor(x / CELL)),
          static_cast<std::int32_t>(std::floor(z / CELL))};
}

void NetNavIslands::_build() {
  // Weld: numbered in the order their keys first appear.
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, int> keys;
  _welded.resize(_vertices.size());
  for (std::size_t i = 0; i < _vertices.size(); ++i) {
    const eng::Vector3& v = _vertices[i];
    // Rounds to whole steps: x = 1.0 and x = 1.008 both give 50, so they can share a key.
    const auto key = std::make_tuple(std::llround(double(v.x) / WELD_STEP),
                                     std::llround(double(v.y) / WELD_STEP),
                                     std::llround(double(v.z) / WELD_STEP));
    const auto [it, fresh] = keys.try_emplace(key, static_cast<int>(keys.size()));
    _welded[i] = it->second;
  }
  _parent.resize(keys.size());
  for (std::size_t i = 0; i < _parent.size(); ++i) _parent[i] = static_cast<int>(i);

  const auto corner_ok = [&](int index) {
    return index >= 0 && static_cast<std::size_t>(index) < _vertices.size();
  };
  // Dropping bad corners comes first, because the joins here and the later queries index the
  // vertex arrays without checks.
  for (std::vector<int>& face : _faces) {
    // A corner the mesh does not have is no corner.
    std::erase_if(face, [&](int index) { return !corner_ok(index); });
    for (std::size_t c = 1; c < face.size(); ++c) _join(_welded[face[0]], _welded[face[c]]);
  }

  // Needs a second pass: a root is final only after every face has been joined, as a later face
  // may merge two earlier islands.
  _face_island.resize(_faces.size());
  for (std::size_t f = 0; f < _faces.size(); ++f) {
    const std::vector<int>& face = _faces[f];
    if (face.empty()) {
      _face_island[f] = -1;
      continue;
    }
    _face_island[f] = _find(_welded[face[0]]);
    float min_x = std::numeric_limits<float>::max(), max_x = -min_x;
    float min_z = min_x, max_z = -min_x;
    for (const int index : face) {
      const eng::Vector3& v = _vertices[static_cast<std::size_t>(index)];
      min_x = std::min(min_x, v.x);
      max_x = std::max(max_x, v.x);
      min_z = std::min(min_z, v.z);
      max_z = std::max(max_z, v.z);
    }
    // A face spanning x from -1 to 5 is listed in columns -1, 0 and 1, so a query needs to look in
    // just one cell.
    const CellKey low = _cell_of(min_x, min_z);
    const CellKey high = _cell_of(max_x, max_z);
    for (std::int32_t x = low.x; x <= high.x; ++x)
      for (std::int32_t z = low.z; z <= high.z; ++z) _grid[{x, z}].push_back(static_cast<int>(f));
  }
}

// Halves the path while climbing, pointing each visited vertex at its grandparent. It writes to
// _parent, so it belongs to the build.
int NetNavIslands::_find(int welded) {
  while (_parent[welded] != welded) {
    _parent[welded] = _parent[_parent[welded]];
    welded = _parent[welded];
  }
  return welded;
}

void NetNavIslands::_join(int a, int b) {
  const int ra = _find(a);
  const int rb = _find(b);
  if (ra == rb) return;
  // The smaller number is the root, so an island's number is its smallest welded vertex.
  if (ra > rb)
    _parent[ra] = rb;
  else
    _parent[rb] = ra;
}

// The point is inside when all deciding edges have it on the same side, so either winding works. A
// point on a shared border belongs to both faces.
bool NetNavIslands::_contains(const std::vector<int>& face, const eng::Vector3& point) const {
  int sign = 0;
  for (std::size_t i = 0; i < face.size(); ++i) {
    const eng::Vector3& a = _vertices[static_cast<std::size_t>(face[i])];
    const eng::Vector3& b = _vertices[static_cast<std::size_t>(face[(i + 1) % face.size()])];
    const double cross = (double(b.x) - a.x) * (double(point.z) - a.z) -
                         (double(b.z) - a.z) * (double(point.x) - a.x);
    // The cross product is edge length times distance: for a 2 m edge the limit is 0.25 mm.
    if (std::abs(cross) < ON_EDGE) continue;
    const int s = cross > 0.0 ? 1 : -1;
    if (sign == 0)
      sign = s;
    else if (s != sign)
      return false;
  }
  return true;
}

// Solves the plane of the first three corners for y. With corners (0,0,0), (4,2,0), (0,0,4) the
// normal is (8,-16,0), and x = 2 gives height 1. The face must have a corner; empty ones never
// enter the grid.
float NetNavIslands::_plane_height(const std::vector<int>& face, const eng::Vector3& point) const {
  const eng::Vector3& c0 = _vertices[static_cast<std::size_t>(face[0])];
  if (face.size() < 3) return c0.y;
  const eng::Vector3& c1 = _vertices[static_cast<std::size_t>(face[1])];
  const eng::Vector3& c2 = _vertices[static_cast<std::size_t>(face[2])];
  const eng::Vector3 n = glm::cross(c1 - c0, c2 - c0);
  if (std::abs(n.y) < FLAT_NORMAL) return c0.y;
  return c0.y - (n.x * (point.x - c0.x) + n.z * (point.z - c0.z)) / n.y;
}

int NetNavIslands::island_at(const eng::Vector3& point) const {
  const auto cell = _grid.find(_cell_of(point.x, point.z));
  if (cell == _grid.end()) return -1;
  int best = -1;
  float best_gap = MAX_HEIGHT_GAP;
  for (const int f : cell->second) {
    const std::vector<int>& face = _faces[static_cast<std::size_t>(f)];
    if (!_contains(face, point)) continue;
    const float gap = std::abs(_plane_height(face, point) - point.y);
    // Strict, so a gap of exactly MAX_HEIGHT_GAP is refused and a tie keeps the earlier face.
    if (gap < best_gap) {
      best_gap = gap;
      best = f;
    }
  }
  return best < 0 ? -1 : _face_island[static_cast<std::size_t>(best)];
}

bool NetNavIslands::connected(const eng::Vector3& a, const eng::Vector3& b) const {
  const int ia = island_at(a);
  const int ib = island_at(b);
  // Equal numbers mean a chain of faces sharing welded corners; one common corner is enough.
  return ia < 0 || ib < 0 || ia == ib;
}
