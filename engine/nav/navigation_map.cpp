/*
 * Answers path, nearest-point and random-point queries over a snapshot of the baked meshes in one
 * world. Adding or removing regions and setting cell sizes only mark the map dirty; sync then
 * builds a new snapshot, and the queries read nothing but that. Nearest points come from visitors
 * that Detour feeds with the polygons in a growing box, and a path starts from such a point. The
 * physics hook installed by `of` runs sync before the crowd step. Path queries share scratch
 * buffers in the Impl, so two must not run at once.
 */
#include "engine/nav/navigation_map.h"

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/nav/internal/baked_mesh.h"
#include "engine/nav/internal/crowd.h"
#include "engine/nav/navigation_region_3d.h"
#include "engine/scene3d/viewport.h"

#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace eng {

using nav_detail::BakedMesh;

namespace {

// Each region's query object has its own pool of this size. A path search that uses it up ends as
// a partial path, which get_path treats like an unreachable goal.
constexpr int MAX_SEARCH_NODES = 4096;
constexpr int MAX_PATH_POLYGONS = 1024;
// Nearest-point searches look in boxes grown by these margins around the point or segment,
// then over the whole mesh (see Impl::search).
constexpr float SEARCH_REACH[] = {1.0f, 4.0f, 16.0f};
constexpr float INF = std::numeric_limits<float>::infinity();

// What a World3D holds for navigation: its map, shared with the regions in it.
struct WorldNavigation {
  std::shared_ptr<NavigationMap> map = std::make_shared<NavigationMap>();
};

struct QueryDeleter {
  void operator()(dtNavMeshQuery* query) const { dtFreeNavMeshQuery(query); }
};

// These rely on x, y and z being three adjacent floats, the layout Detour reads and writes.
float* ptr(Vector3& v) { return &v.x; }
const float* ptr(const Vector3& v) { return &v.x; }
Vector3 vec(const float* v) { return {v[0], v[1], v[2]}; }

float distance_sq(const Vector3& a, const Vector3& b) {
  const Vector3 d = a - b;
  return glm::dot(d, d);
}

// ---- nearest points and crossings (Ericson, Real-Time Collision Detection, 5.1)

Vector3 closest_on_triangle(const Vector3& p, const Vector3& a, const Vector3& b,
                            const Vector3& c) {
  // The dot products place p against the edges: corners are ruled out first, then edges, and what
  // is left projects inside. With a=(0,0,0), b=(4,0,0), c=(0,0,4) and p=(1,2,-1), d1=4, d3=-12 and
  // vc=-64, so edge ab wins and the result is a + ab * 4/16 = (1,0,0).
  const Vector3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vector3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vector3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// The point of segment [c, d] nearest to segment [a, b].
Vector3 closest_on_segment_to_segment(const Vector3& a, const Vector3& b, const Vector3& c,
                                      const Vector3& d) {
  const Vector3 d1 = b - a, d2 = d - c, r = a - c;
  const float aa = glm::dot(d1, d1), ee = glm::dot(d2, d2), f = glm::dot(d2, r);
  constexpr float EPS = 1e-12f;
  // Both lengths are tested before any division: [c, d] may have shrunk to a point, and so may [a,
  // b] when a caller searches with equal ends.
  if (ee <= EPS) return c;
  float t = 0;
  if (aa <= EPS) {
    t = f / ee;
  } else {
    const float cc = glm::dot(d1, r), bb = glm::dot(d1, d2), denom = aa * ee - bb * bb;
    // For parallel segments the denominator vanishes, so the search starts from a instead. Only
    // the point on [c, d] is returned, so s need not be worked out again after t is clamped.
    const float s = denom > EPS ? std::clamp((bb * f - cc * ee) / denom, 0.0f, 1.0f) : 0.0f;
    t = (bb * s + f) / ee;
  }
  t = std::clamp(t, 0.0f, 1.0f);
  return c + d2 * t;
}

// Where segment [a, b] crosses the triangle from either side, as a fraction of the segment.
bool pierces(const Vector3& a, const Vector3& b, const Vector3& v0, const Vector3& v1,
             const Vector3& v2, float& fraction) {
  const Vector3 dir = b - a, e1 = v1 - v0, e2 = v2 - v0;
  const Vector3 p = glm::cross(dir, e2);
  const float det = glm::dot(e1, p);
  // A segment parallel to the triangle's plane, or a triangle without area, counts as no crossing.
  // SegmentSearch then falls back to measuring distances.
  if (std::abs(det) < 1e-12f) return false;
  const float inv = 1.0f / det;
  const Vector3 s = a - v0;
  // u and v are the weights of v1 and v2 at the crossing with the plane; the point is inside when
  // neither is negative and their sum is at most 1.
  const float u = glm::dot(s, p) * inv;
  if (u < 0 || u > 1) return false;
  const Vector3 q = glm::cross(s, e1);
  const float v = glm::dot(dir, q) * inv;
  if (v < 0 || u + v > 1) return false;
  fraction = glm::dot(e2, q) * inv;
  return fraction >= 0 && fraction <= 1;
}

// Visits the detail triangles (the surface) of the polygons a box query finds.
class TriangleSearch : public dtPolyQuery {
 public:
  // Detour may call this several times for one query, a batch at a time, so the best result has to
  // live in the members and not in locals.
  void process(const dtMeshTile* tile, dtPoly** polys, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      const dtPoly& poly = *polys[i];
      const dtPolyDetail& detail = tile->detailMeshes[polys[i] - tile->polys];
      for (int j = 0; j < detail.triCount; ++j) {
        // A detail triangle takes four bytes, three corner indices and a flag byte. Indices below
        // vertCount name the polygon's own corners and the rest name extra detail vertices: with 5
        // corners and vertBase 40, index 6 is detail vertex 41.
        const unsigned char* t = &tile->detailTris[(detail.triBase + static_cast<unsigned>(j)) * 4];
        Vector3 v[3];
        for (int k = 0; k < 3; ++k) {
          v[k] = t[k] < poly.vertCount
                     ? vec(&tile->verts[poly.verts[t[k]] * 3])
                     : vec(&tile->detailVerts[(detail.vertBase + t[k] - poly.vertCount) * 3]);
        }
        visit(v[0], v[1], v[2], refs[i]);
      }
    }
  }

  // The point of the triangles seen so far nearest the searched point or segment.
  dtPolyRef ref = 0;
  Vector3 point{0.0f};
  float nearest_sq = INF;

 protected:
  virtual void visit(const Vector3& a, const Vector3& b, const Vector3& c, dtPolyRef ref) = 0;

  void keep(const Vector3& on_triangle, float d_sq, dtPolyRef of) {
    // Ties keep the earlier triangle, so running a wider box over the same triangles again changes
    // nothing.
    if (d_sq >= nearest_sq) return;
    nearest_sq = d_sq;
    point = on_triangle;
    ref = of;
  }
};

class PointSearch final : public TriangleSearch {
 public:
  explicit PointSearch(const Vector3& p) : p_(p) {}
  // True when the find is no farther than the box's margin. A nearer triangle would then have
  // reached into the box and been visited already.
  bool settled(float reach) const { return ref != 0 && nearest_sq <= reach * reach; }

 private:
  void visit(const Vector3& a, const Vector3& b, const Vector3& c, dtPolyRef of) override {
    const Vector3 q = closest_on_triangle(p_, a, b, c);
    keep(q, distance_sq(q, p_), of);
  }
  Vector3 p_;
};

class SegmentSearch final : public TriangleSearch {
 public:
  SegmentSearch(const Vector3& from, const Vector3& to) : from_(from), to_(to) {}
  // A piercing settles the search at once: other piercings lie on the segment too, and every box
  // holds the whole segment.
  bool settled(float reach) const { return pierced || (ref != 0 && nearest_sq <= reach * reach); }

  bool pierced = false;
  float fraction = INF;  // of the piercing nearest `from`

 private:
  void visit(const Vector3& a, const Vector3& b, const Vector3& c, dtPolyRef of) override {
    float f = 0;
    if (pierces(from_, to_, a, b, c, f)) {
      // Any piercing outranks any distance. Piercings at 0.7, 0.3 and 0.5 leave the one at 0.3,
      // and once one is known the triangles that are merely near are skipped.
      if (f < fraction) {
        pierced = true;
        fraction = f;
        point = from_ + (to_ - from_) * f;
        nearest_sq = 0;
        ref = of;
      }
      return;
    }
    if (pierced) return;
    // Apart: the nearest pair has an end of the segment or a point of an edge on one side.
    auto pair = [&](const Vector3& on_triangle, const Vector3& on_segment) {
      keep(on_triangle, distance_sq(on_triangle, on_segment), of);
    };
    pair(closest_on_triangle(from_, a, b, c), from_);
    pair(closest_on_triangle(to_, a, b, c), to_);
    for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
      pair(closest_on_segment_to_segment(from_, to_, p, q),
           closest_on_segment_to_segment(p, q, from_, to_));
  }

  Vector3 from_, to_;
};

}  // namespace

// The snapshot that queries read, with buffers reused between calls to spare allocations.
struct NavigationMap::Impl {
  struct Region {
    // Keeps the Detour mesh alive for the query below, even if the region drops it before the next
    // sync. It is declared first so that the query is destroyed before the mesh it reads.
    std::shared_ptr<const BakedMesh> mesh;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
    uint32_t layers = 0;
  };
  // The nearest point of one region's surface to a point.
  struct Nearest {
    Region* region = nullptr;
    dtPolyRef ref = 0;
    Vector3 point{0.0f};
    float distance_sq = INF;
  };

  std::vector<Region> regions;  // as last integrated
  dtQueryFilter filter;         // every walkable polygon
  std::vector<dtPolyRef> path = std::vector<dtPolyRef>(MAX_PATH_POLYGONS);
  // Three floats a point, with room for both ends and one corner at each crossing: 1024 polygons
  // have 1023 crossings, which makes 1025 points.
  std::vector<float> corners = std::vector<float>((MAX_PATH_POLYGONS + 1) * 3);

  // Searches boxes around the segment [from, to] (a point when they are equal) that grow
  // until one holds a triangle, then once more out to the distance found, since a nearer
  // triangle may lie outside a box's faces but inside that sphere.
  template <class Search>
  void search(Region& region, Search& search, const Vector3& from, const Vector3& to) const {
    const BakedMesh& mesh = *region.mesh;
    const Vector3 centre = (from + to) * 0.5f;
    const Vector3 extent = glm::abs(to - from) * 0.5f;
    // Half sizes from the centre that hold the whole mesh.
    const Vector3 whole =
        glm::max(glm::abs(centre - mesh.bounds_min), glm::abs(centre - mesh.bounds_max)) + 1.0f;
    auto run = [&](float reach) {
      // Clipping to the whole mesh keeps the box finite, which is what lets the last run pass an
      // infinite reach.
      const Vector3 half = glm::min(extent + reach, whole);
      region.query->queryPolygons(ptr(centre), ptr(half), &filter, &search);
    };
    for (const float reach : SEARCH_REACH) {
      run(reach);
      if (search.ref == 0) continue;
      // A box reaches farther at its corners than at its faces. If the 1 m box finds a triangle
      // 1.3 m away, another could lie 1.2 m straight out, so a second run reaches 1.31 m.
      if (!search.settled(reach)) run(std::sqrt(search.nearest_sq) + 0.01f);
      return;
    }
    run(INF);
  }

  Nearest nearest_in(Region& region, const Vector3& p) const {
    PointSearch s(p);
    search(region, s, p, p);
    return s.ref == 0 ? Nearest{} : Nearest{&region, s.ref, s.point, s.nearest_sq};
  }

  Nearest nearest(const Vector3& p, uint32_t layers = 0xFFFFFFFFu) {
    Nearest best;
    for (Region& region : regions) {
      // One shared bit is enough. A region with no layer bits matches no mask, not even the
      // default.
      if ((region.layers & layers) == 0) continue;
      const Nearest n = nearest_in(region, p);
      if (n.distance_sq < best.distance_sq) best = n;
    }
    return best;
  }
};

// Defined here together with the destructor because the header only declares Impl and Crowd, and
// unique_ptr needs the full types to delete them.
NavigationMap::NavigationMap()
    : impl_(std::make_unique<Impl>()), crowd_(std::make_unique<nav_detail::Crowd>()) {}
NavigationMap::~NavigationMap() = default;

// Rebakes nothing: the size is only compared with each mesh in sync. The dirty mark makes the next
// sync run that comparison again.
void NavigationMap::set_cell_size(float size) {
  cell_size_ = size;
  dirty_ = true;
}

void NavigationMap::set_cell_height(float height) {
  cell_height_ = height;
  dirty_ = true;
}

void NavigationMap::add_region(const NavigationRegion3D* region) {
  // The pointer is plain and sync follows it, so a region has to be removed before it is
  // destroyed. A region added twice is searched twice, and one removal erases both entries.
  regions_.push_back(region);
  dirty_ = true;
}

void NavigationMap::remove_region(const NavigationRegion3D* region) {
  std::erase(regions_, region);
  dirty_ = true;
}

void NavigationMap::sync() {
  if (!dirty_) return;
  dirty_ = false;
  std::vector<Impl::Region> next;
  for (const NavigationRegion3D* region : regions_) {
    const Ref<NavigationMesh>& mesh = region->get_navigation_mesh();
    // A region without a baked mesh stays registered but takes no part in queries until a later
    // sync finds one.
    if (!mesh || !BakedMesh::of(*mesh)) continue;
    const std::shared_ptr<const BakedMesh>& baked = BakedMesh::of(*mesh);
    // A mismatch is only reported, and the mesh is still used. The tolerance absorbs float noise,
    // while 0.15 against 0.2 gives the warning.
    if (std::abs(baked->cell_size - cell_size_) > 1e-4f ||
        std::abs(baked->cell_height - cell_height_) > 1e-4f) {
      log_warning(sprintf(
          "NavigationMap: сетка региона «%s» запечена с ячейкой %.2f × %.2f м, а у карты %.2f × "
          "%.2f м.",
          region->get_name(), baked->cell_size, baked->cell_height, cell_size_, cell_height_));
    }
    Impl::Region entry{baked, nullptr, region->get_navigation_layers()};
    // A mesh that stays keeps its query object and search pool.
    for (Impl::Region& old : impl_->regions) {
      // The query is moved out of the old entry, so when two regions share a mesh the second finds
      // it gone and gets its own below.
      if (old.mesh == baked && old.query) {
        entry.query = std::move(old.query);
        break;
      }
    }
    if (!entry.query) {
      entry.query.reset(dtAllocNavMeshQuery());
      if (!entry.query ||
          dtStatusFailed(entry.query->init(baked->detour.get(), MAX_SEARCH_NODES))) {
        log_error("NavigationMap: не хватило памяти для запросов к сетке.");
        continue;
      }
    }
    next.push_back(std::move(entry));
  }
  // Replacing the old list frees the queries no entry claimed. The iteration id rises even when
  // regions were skipped or none are left.
  impl_->regions = std::move(next);
  ++iteration_id_;
}

void NavigationMap::physics_step(double step) {
  sync();
  crowd_->step(static_cast<float>(step));
}

std::vector<Vector3> NavigationMap::get_path(const Vector3& from, const Vector3& to,
                                             uint32_t navigation_layers) {
  // A named local so that it lives until the function returns and spans the whole query, early
  // returns included.
  const MeteredQuery metered(meters_ ? &meters_->paths : nullptr);
  const Impl::Nearest start = impl_->nearest(from, navigation_layers);
  if (start.region == nullptr) return {};
  dtNavMeshQuery& query = *start.region->query;
  // The goal is looked up only in the region the start fell in, since that region's query object
  // knows no other mesh.
  const Impl::Nearest end = impl_->nearest_in(*start.region, to);
  int count = 0;
  query.findPath(start.ref, end.ref, ptr(start.point), ptr(end.point), &impl_->filter,
                 impl_->path.data(), &count, MAX_PATH_POLYGONS);
  if (count == 0) return {};
  // Out of reach: the path ends on the polygon nearest to the goal, at its point nearest it.
  Vector3 goal = end.point;
  // The same test catches a path cut off at MAX_PATH_POLYGONS: it too ends on a polygon other than
  // the goal's. Without moving the goal, the last corner would lie outside the polygons found.
  if (impl_->path[static_cast<size_t>(count) - 1] != end.ref)
    query.closestPointOnPoly(impl_->path[static_cast<size_t>(count) - 1], ptr(end.point), ptr(goal),
                             nullptr);
  int corners = 0;
  // Pulls the polygon chain taut. Two different points in one polygon give a chain of one and two
  // corners, the ends themselves.
  query.findStraightPath(ptr(start.point), ptr(goal), impl_->path.data(), count,
                         impl_->corners.data(), nullptr, nullptr, &corners, MAX_PATH_POLYGONS + 1);
  std::vector<Vector3> out(static_cast<size_t>(corners));
  for (size_t i = 0; i < out.size(); ++i) out[i] = vec(&impl_->corners[i * 3]);
  return out;
}

Vector3 NavigationMap::get_closest_point(const Vector3& point) {
  const MeteredQuery metered(meters_ ? &meters_->closest_points : nullptr);
  // With no region to search, the default Nearest supplies the zero point, which cannot be told
  // from a real result at the origin.
  return impl_->nearest(point).point;
}

Vector3 NavigationMap::get_closest_point_to_segment(const Vector3& from, const Vector3& to) {
  const MeteredQuery metered(meters_ ? &meters_->segment_points : nullptr);
  std::optional<SegmentSearch> best;
  for (Impl::Region& region : impl_->regions) {
    SegmentSearch s(from, to);
    impl_->search(region, s, from, to);
    if (s.ref == 0) continue;
    // Ranks regions as SegmentSearch ranks triangles. A mesh 0.2 m away loses to one pierced at
    // fraction 0.9, which in turn loses to one pierced at 0.4.
    const bool better = !best || (s.pierced ? !best->pierced || s.fraction < best->fraction
                                            : !best->pierced && s.nearest_sq < best->nearest_sq);
    if (better) best = s;
  }
  return best ? best->point : Vector3(0.0f);
}

Vector3 NavigationMap::get_random_point(uint32_t navigation_layers, RandomNumberGenerator& rng) {
  const MeteredQuery metered(meters_ ? &meters_->random_points : nullptr);
  double total = 0;
  for (const Impl::Region& r : impl_->regions)
    if ((r.layers & navigation_layers) != 0) total += r.mesh->total_area();
  if (total <= 0) return {};
  // A region, a polygon and a triangle of its fan, each by area; then a point uniform in it.
  double pick = rng.randf() * total;
  const Impl::Region* chosen = nullptr;
  for (const Impl::Region& r : impl_->regions) {
    if ((r.layers & navigation_layers) == 0 || r.mesh->total_area() <= 0) continue;
    // Set before the comparison, so if rounding carries pick past the end the last usable region
    // stays chosen. A positive total guarantees there is one.
    chosen = &r;
    if (pick < r.mesh->total_area()) break;
    pick -= r.mesh->total_area();
  }
  const BakedMesh& mesh = *chosen->mesh;
  const double at = rng.randf() * mesh.total_area();
  // Takes the first running total above `at`, so polygons without area are never picked: totals 4,
  // 4, 10 with `at` 4 give the third. The clamp covers a draw equal to the full area.
  const auto it = std::upper_bound(mesh.cumulative.begin(), mesh.cumulative.end(), at);
  const size_t poly =
      std::min(static_cast<size_t>(it - mesh.cumulative.begin()), mesh.cumulative.size() - 1);
  const int* corner = &mesh.indices[static_cast<size_t>(mesh.offsets[poly])];
  const int corners = mesh.offsets[poly + 1] - mesh.offsets[poly];
  auto vertex = [&](int k) { return mesh.vertices[static_cast<size_t>(corner[k])]; };
  const double poly_area = mesh.cumulative[poly] - (poly == 0 ? 0.0 : mesh.cumulative[poly - 1]);
  double in_poly = rng.randf() * poly_area;
  // tri stands for the fan triangle of corners 0, tri - 1 and tri. The last one is taken without a
  // test, so rounding cannot step past it: a quad tests tri 2 and otherwise uses tri 3.
  int tri = 2;
  for (; tri + 1 < corners; ++tri) {
    const double a =
        0.5 * glm::length(glm::cross(vertex(tri - 1) - vertex(0), vertex(tri) - vertex(0)));
    if (in_poly < a) break;
    in_poly -= a;
  }
  // The square root evens out the density; with a plain draw the points would crowd around corner
  // 0. The three weights below add up to 1, so p stays inside the triangle.
  const float s = std::sqrt(rng.randf()), t = rng.randf();
  Vector3 p = vertex(0) * (1 - s) + vertex(tri - 1) * (s * (1 - t)) + vertex(tri) * (s * t);
  // Onto the detailed surface (the polygon's corners only roughly follow it).
  const dtPolyRef ref = mesh.refs[poly];
  float height = 0;
  // The height lookup fails when rounding puts p just outside the polygon's outline; the nearest
  // point on the polygon is used then.
  if (dtStatusSucceed(chosen->query->getPolyHeight(ref, ptr(p), &height))) {
    p.y = height;
  } else {
    Vector3 on{p};
    chosen->query->closestPointOnPoly(ref, ptr(p), ptr(on), nullptr);
    p = on;
  }
  return p;
}

std::shared_ptr<NavigationMap> NavigationMap::of(const Node* node) {
  Viewport* viewport = Viewport::find_for(node);
  if (viewport == nullptr) return nullptr;
  World3D& world = viewport->world_3d();
  WorldNavigation* navigation = world.get<WorldNavigation>();
  if (navigation == nullptr) {
    auto made = std::make_shared<WorldNavigation>();
    // Taken before the pointer is moved into the world. Moving a shared_ptr leaves the object
    // where it is, so the address stays good.
    navigation = made.get();
    world.attach(std::move(made));
  }
  NavigationMap& map = *navigation->map;
  SceneTree* tree = node->get_tree();
  // Remembering the root keeps repeated calls from adding a second hook for the same tree. A node
  // outside any tree still gets the map, but this call adds no hook to integrate it.
  if (tree != nullptr && map.hooked_root_.get() != tree->get_root()) {
    map.hooked_root_ = tree->get_root();
    tree->add_hook(
        FrameHook::AFTER_PHYSICS_STEP, HOOK_ORDER_NAVIGATION,
        [m = &map](double step) { m->physics_step(step); }, &map);
  }
  return navigation->map;
}

// The temporary shared_ptr ends here, so the caller's pointer does not keep the map alive; the
// world's WorldNavigation does.
NavigationMap* get_navigation_map(const Node* node) { return NavigationMap::of(node).get(); }

}  // namespace eng
