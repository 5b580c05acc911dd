/*
 * Collects the static colliders under a node as world-space triangles and turns them into a
 * single-tile Detour mesh by way of Recast. Both the blocking and the asynchronous entry points
 * copy the settings, run the same `bake` and wrap its result in a new NavigationMesh. An
 * asynchronous bake shares a State between its handles, while the worker refers to it weakly and
 * stops between stages once no handle is left. The worker's results may be read only after its
 * task is done.
 */
#include "engine/nav/navigation_mesh_generator.h"

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/nav/internal/baked_mesh.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"

#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

namespace eng {

using nav_detail::BakedMesh;

namespace {

static_assert(sizeof(Vector3) == 3 * sizeof(float), "Recast reads Vector3 arrays as floats");

// Fixed parts of the bake (Recast's usual values): regions smaller than 8 × 8 cells are
// dropped and those under 20 × 20 merged into a neighbour; contour edges are at most 12 m
// long and stray at most 1.3 cells; polygons have up to 6 corners; the detail mesh samples
// every 6 cells and keeps within one cell height of the surface.
constexpr int REGION_MIN_CELLS = 8;
constexpr int REGION_MERGE_CELLS = 20;
constexpr float EDGE_MAX_LENGTH = 12.0f;
constexpr float EDGE_MAX_ERROR = 1.3f;
constexpr int VERTS_PER_POLYGON = 6;
constexpr float DETAIL_SAMPLE_CELLS = 6.0f;
constexpr float DETAIL_MAX_ERROR_CELLS = 1.0f;
// Detour's default query filter passes polygons that have any flag bit set, so a polygon left at 0
// is invisible to the map's queries.
constexpr unsigned short WALKABLE_FLAG = 1;
// Settings are decimal metres stored in floats: 0.4 / 0.1 comes out a hair under 4.
constexpr float VOXEL_ROUNDING = 1e-3f;

// Round shapes are revolved from a profile in this many segments.
constexpr int ROUND_SEGMENTS = 16;
constexpr int CAP_RINGS = 4;  // rings of a hemisphere

// The bake settings copied out of a mesh (a resource cannot be copied).
struct BakeSettings {
  float cell_size, cell_height, agent_radius, agent_height, agent_max_climb, agent_max_slope;
  uint32_t mask;

  static BakeSettings of(const NavigationMesh& m) {
    // Filled by position, so the order has to follow the field declarations above; floats swapped
    // by mistake would still compile.
    return {m.cell_size,       m.cell_height,     m.agent_radius,           m.agent_height,
            m.agent_max_climb, m.agent_max_slope, m.geometry_collision_mask};
  }
  // A null bake still gives a mesh, one with the settings and no polygons, so callers do not get
  // null for a failed bake.
  Ref<NavigationMesh> make_mesh(std::shared_ptr<const BakedMesh> baked) const {
    auto mesh = make_ref<NavigationMesh>();
    mesh->cell_size = cell_size;
    mesh->cell_height = cell_height;
    mesh->agent_radius = agent_radius;
    mesh->agent_height = agent_height;
    mesh->agent_max_climb = agent_max_climb;
    mesh->agent_max_slope = agent_max_slope;
    mesh->geometry_collision_mask = mask;
    BakedMesh::attach(*mesh, std::move(baked));
    return mesh;
  }
};

// ---- shapes as triangles ------------------------------------------------------------------

void add_triangle(std::vector<Vector3>& out, const Vector3& a, const Vector3& b, const Vector3& c) {
  // The cross product's length is twice the area. Dropping flat triangles here lets the shape
  // builders emit collapsed quads, such as those at the poles, without special cases.
  if (glm::length(glm::cross(b - a, c - a)) > 1e-8f) out.insert(out.end(), {a, b, c});
}

std::vector<Vector3> box_faces(const Vector3& size) {
  const Vector3 h = size * 0.5f;
  Vector3 corner[8];
  // The index bits choose the signs, bit 0 for x, bit 1 for y and bit 2 for z: corner 5 is (+x,
  // -y, +z). QUADS relies on this numbering.
  for (int i = 0; i < 8; ++i)
    corner[i] = {(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
  static constexpr int QUADS[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  std::vector<Vector3> out;
  for (const auto& q : QUADS) {
    add_triangle(out, corner[q[0]], corner[q[1]], corner[q[2]]);
    add_triangle(out, corner[q[0]], corner[q[2]], corner[q[3]]);
  }
  return out;
}

// A surface of revolution about y through the profile points (radius, height), bottom to top.
std::vector<Vector3> revolve(const std::vector<Vector2>& profile) {
  std::vector<Vector3> out;
  auto at = [](const Vector2& p, int segment) {
    const float a = static_cast<float>(TAU) * static_cast<float>(segment) / ROUND_SEGMENTS;
    return Vector3(p.x * std::cos(a), p.y, p.x * std::sin(a));
  };
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    for (int s = 0; s < ROUND_SEGMENTS; ++s) {
      const Vector3 a = at(profile[i], s), b = at(profile[i], s + 1);
      const Vector3 c = at(profile[i + 1], s + 1), d = at(profile[i + 1], s);
      // Where the lower point is on the axis, a and b coincide and the second triangle vanishes;
      // where the upper one is, c and d coincide and the first does.
      add_triangle(out, a, d, c);
      add_triangle(out, a, c, b);
    }
  }
  return out;
}

// Two hemispheres of `radius` whose centres are `half_core` above and below the origin (a
// sphere when it is 0).
std::vector<Vector3> capsule_faces(float radius, float half_core) {
  std::vector<Vector2> profile;
  // The last ring of the lower cap and the first of the upper one join into the straight wall.
  // With half_core 0 they coincide, and add_triangle drops that strip.
  for (int cap = 0; cap < 2; ++cap) {  // the lower cap, then the upper
    const float centre = cap == 0 ? -half_core : half_core;
    const float first = cap == 0 ? -0.5f : 0.0f;  // in half turns
    for (int i = 0; i <= CAP_RINGS; ++i) {
      const float a = static_cast<float>(PI) * (first + 0.5f * static_cast<float>(i) / CAP_RINGS);
      profile.emplace_back(radius * std::cos(a), centre + radius * std::sin(a));
    }
  }
  return revolve(profile);
}

std::vector<Vector3> cylinder_faces(float radius, float height) {
  const float h = height * 0.5f;
  // The four profile points give the bottom disc, the wall and the top disc.
  return revolve({{0, -h}, {radius, -h}, {radius, h}, {0, h}});
}

void add_shape(const Shape3D& shape, const Transform3D& transform,
               NavigationMeshSourceGeometryData& out) {
  switch (shape.get_type()) {
    case Shape3D::Type::CONCAVE:
      out.add_faces(static_cast<const ConcavePolygonShape3D&>(shape).get_faces(), transform);
      break;
    case Shape3D::Type::BOX:
      out.add_faces(box_faces(static_cast<const BoxShape3D&>(shape).get_size()), transform);
      break;
    case Shape3D::Type::SPHERE:
      out.add_faces(capsule_faces(static_cast<const SphereShape3D&>(shape).get_radius(), 0),
                    transform);
      break;
    case Shape3D::Type::CAPSULE: {
      const auto& capsule = static_cast<const CapsuleShape3D&>(shape);
      const float r = capsule.get_radius();
      // The height includes both caps: 2 m with radius 0.5 puts the centres 0.5 m from the middle
      // and the tips at 1 m. A height below two radii is clamped and gives a sphere.
      out.add_faces(capsule_faces(r, std::max(capsule.get_height() * 0.5f - r, 0.0f)), transform);
      break;
    }
    case Shape3D::Type::CYLINDER: {
      const auto& cylinder = static_cast<const CylinderShape3D&>(shape);
      out.add_faces(cylinder_faces(cylinder.get_radius(), cylinder.get_height()), transform);
      break;
    }
    case Shape3D::Type::CONVEX:
      log_warning("NavigationMesh: выпуклые формы в запекание не входят.");
      break;
  }
}

// Walks the whole subtree. A body whose layers miss the mask adds no shapes of its own, but its
// descendants are still visited.
void parse_node(const Node* node, uint32_t mask, NavigationMeshSourceGeometryData& out) {
  const auto* body = dynamic_cast<const StaticBody3D*>(node);
  if (body != nullptr && (body->get_collision_layer() & mask) != 0) {
    // As the physics space places them: rotation and origin, no scale.
    const Transform3D placed = body->get_global_transform().orthonormalized();
    // Only direct children count as the body's shapes, so each is placed by its own transform on
    // top of the body's.
    for (int i = 0; i < body->get_child_count(); ++i) {
      const auto* owner = dynamic_cast<const CollisionShape3D*>(body->get_child(i));
      if (owner != nullptr && owner->get_shape())
        add_shape(*owner->get_shape(), placed * owner->get_transform().orthonormalized(), out);
    }
  }
  for (int i = 0; i < node->get_child_count(); ++i) parse_node(node->get_child(i), mask, out);
}

// ---- the bake ---------------------------------------------------------------------------

// Keeps Recast's first error for the log.
class BakeContext : public rcContext {
 public:
  BakeContext() : rcContext(true) {}
  std::string error;

 protected:
  void doLog(const rcLogCategory category, const char* message, const int length) override {
    // Later errors are mostly consequences of the first, so that one is kept. The text is copied
    // by the given length.
    if (category == RC_LOG_ERROR && error.empty())
      error.assign(message, static_cast<size_t>(length));
  }
};

// A deleter that carries the matching Recast free function in its type, so each early return from
// `bake` releases whatever stages have been built.
template <class T, void (*Free)(T*)>
struct RecastFree {
  void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, RecastFree<rcHeightfield, rcFreeHeightField>>;
using CompactHeightfield =
    std::unique_ptr<rcCompactHeightfield,
                    RecastFree<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContourSet = std::unique_ptr<rcContourSet, RecastFree<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, RecastFree<rcPolyMesh, rcFreePolyMesh>>;
using PolyMeshDetail =
    std::unique_ptr<rcPolyMeshDetail, RecastFree<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// A null mesh with abandoned false covers both empty input and a failed stage; abandoned true
// means the caller went away.
struct BakeResult {
  std::shared_ptr<const BakedMesh> mesh;  // null: no polygons
  bool abandoned = false;
};

// Adds up a fan from corner 0, which suits convex polygons: a 2 × 3 m quad is 3 + 3 = 6. The area
// is measured along the slope, and NavigationMap::get_random_point walks the same fan, so its
// picks agree with these totals.
double polygon_area(const std::vector<Vector3>& v, std::span<const int> corners) {
  double area = 0;
  for (size_t i = 2; i < corners.size(); ++i) {
    const Vector3& a = v[static_cast<size_t>(corners[0])];
    area += 0.5 * glm::length(glm::cross(v[static_cast<size_t>(corners[i - 1])] - a,
                                         v[static_cast<size_t>(corners[i])] - a));
  }
  return area;
}

// Copies the polygons out of the one tile.
void read_tile(BakedMesh& baked) {
  const dtNavMesh& nav = *baked.detour;
  const dtMeshTile* tile = nav.getTile(0);
  const dtMeshHeader& header = *tile->header;
  baked.vertices.resize(static_cast<size_t>(header.vertCount));
  for (int i = 0; i < header.vertCount; ++i) {
    const float* v = &tile->verts[i * 3];
    baked.vertices[static_cast<size_t>(i)] = {v[0], v[1], v[2]};
  }
  const dtPolyRef base = nav.getPolyRefBase(tile);
  // The leading 0 gives the first polygon a start, so offsets ends up one entry longer than refs.
  baked.offsets.push_back(0);
  double total = 0;
  for (int i = 0; i < header.polyCount; ++i) {
    const dtPoly& poly = tile->polys[i];
    if (poly.getType() != DT_POLYTYPE_GROUND) continue;
    const size_t first = baked.indices.size();
    for (int k = 0; k < poly.vertCount; ++k) baked.indices.push_back(poly.verts[k]);
    baked.offsets.push_back(static_cast<int>(baked.indices.size()));
    // Detour keeps the polygon's index within its tile in the low bits of a reference. It must be
    // the tile index i and not the count of polygons copied, as the two differ after a skipped
    // one.
    baked.refs.push_back(base | static_cast<dtPolyRef>(i));
    // The span is made only after this polygon's indices are in, because push_back can move the
    // vector's storage.
    total += polygon_area(baked.vertices, std::span<const int>(baked.indices).subspan(first));
    // Running totals never decrease, which the binary search in get_random_point needs.
    baked.cumulative.push_back(total);
  }
  baked.bounds_min = {header.bmin[0], header.bmin[1], header.bmin[2]};
  baked.bounds_max = {header.bmax[0], header.bmax[1], header.bmax[2]};
}

// Runs the Recast stages in their required order, each feeding the next, then packs the result for
// Detour. keep_going is asked between the heavy stages, so a stage that has begun runs to its end.
BakeResult bake(const BakeSettings& s, const std::vector<Vector3>& faces,
                const std::function<bool()>& keep_going) {
  const int triangles = static_cast<int>(faces.size() / 3);
  // Has to come before the address of the first vertex is taken below.
  if (triangles == 0) return {};
  // Written as a negated comparison so that NaN is refused too; both sizes are divisors further
  // down.
  if (!(s.cell_size > 0) || !(s.cell_height > 0)) {
    log_error("NavigationMesh: размер ячейки должен быть больше нуля.");
    return {};
  }
  BakeContext ctx;
  auto failed = [&ctx](const char* stage) {
    log_error(std::string("NavigationMesh: сетка не построена (") + stage + ")" +
              (ctx.error.empty() ? "" : ": " + ctx.error));
    return BakeResult{};
  };
  const float* verts = &faces[0].x;

  rcConfig cfg{};
  cfg.cs = s.cell_size;
  cfg.ch = s.cell_height;
  cfg.walkableSlopeAngle = s.agent_max_slope;
  // Height and radius round up and climb rounds down, so the voxel agent is never more capable
  // than the real one. With 0.1 m cells, 1.95 m of height becomes 20 cells and a climb of 0.45 m
  // becomes 4.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agent_height / cfg.ch - VOXEL_ROUNDING));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agent_max_climb / cfg.ch + VOXEL_ROUNDING));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / cfg.cs - VOXEL_ROUNDING));
  cfg.maxEdgeLen = static_cast<int>(EDGE_MAX_LENGTH / cfg.cs);
  cfg.maxSimplificationError = EDGE_MAX_ERROR;
  // Region limits are areas in cells, hence the squares: 64 and 400.
  cfg.minRegionArea = REGION_MIN_CELLS * REGION_MIN_CELLS;
  cfg.mergeRegionArea = REGION_MERGE_CELLS * REGION_MERGE_CELLS;
  cfg.maxVertsPerPoly = VERTS_PER_POLYGON;
  // The detail settings are lengths in world units, not cells: a 0.15 m cell gives a sample every
  // 0.9 m.
  cfg.detailSampleDist = cfg.cs * DETAIL_SAMPLE_CELLS;
  cfg.detailSampleMaxError = cfg.ch * DETAIL_MAX_ERROR_CELLS;
  rcCalcBounds(verts, triangles * 3, cfg.bmin, cfg.bmax);
  // The grid's width and height depend on x and z alone, so lowering the bottom afterwards does
  // not invalidate them.
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Recast puts a surface at the top of its voxel, up to a cell height above it, and which
  // voxel a height of whole cells lands in is left to float rounding. Voxels centred on
  // whole cells make that certain; the mesh is lowered by half a cell after the build, so a
  // floor at 0 and a step at 0.3 m come out at 0 and 0.3 m.
  cfg.bmin[1] -= cfg.ch * 0.5f;

  // Both faces of a triangle can be stood on (collision is two-sided), so only the slope
  // counts, not the winding.
  std::vector<unsigned char> areas(static_cast<size_t>(triangles), RC_NULL_AREA);
  // Compares the normal's upright share with the cosine of the limit. At 46° the limit is about
  // 0.695, so a 45° slope (0.707) passes and a 50° one (0.643) does not. Scaling by the length
  // saves normalising, and triangles of zero length stay unwalkable.
  const float min_normal_y = std::cos(static_cast<float>(deg_to_rad(s.agent_max_slope)));
  for (size_t t = 0; t < areas.size(); ++t) {
    const Vector3 n = glm::cross(faces[t * 3 + 1] - faces[t * 3], faces[t * 3 + 2] - faces[t * 3]);
    const float length = glm::length(n);
    if (length > 0 && std::abs(n.y) > min_normal_y * length) areas[t] = RC_WALKABLE_AREA;
  }

  Heightfield solid(rcAllocHeightfield());
  if (!solid ||
      !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return failed("heightfield");
  // Steep triangles are rasterized too: they cannot be walked on, but they still take up space and
  // block what is behind or below them.
  if (!rcRasterizeTriangles(&ctx, verts, areas.data(), triangles, *solid, cfg.walkableClimb))
    return failed("rasterize");
  areas = {};
  if (!keep_going()) return {nullptr, true};
  // The order matters. This filter makes low obstacles beside walkable ground walkable, and the
  // next two take away ledges and spots without headroom; run last, it could bring back spans they
  // had removed.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  CompactHeightfield compact(rcAllocCompactHeightfield());
  if (!compact ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact))
    return failed("compact heightfield");
  // The compact field replaces the solid one, so its memory is released before the later stages
  // allocate theirs.
  solid.reset();
  // Pulls the walkable area back from walls and edges by the agent's radius, so the mesh describes
  // where the agent's centre may be. A radius of 0.45 m takes off 3 cells of 0.15 m.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact)) return failed("erode");
  if (!keep_going()) return {nullptr, true};
  // rcBuildRegions grows its regions from this distance field and fails without it.
  if (!rcBuildDistanceField(&ctx, *compact)) return failed("distance field");
  // The border size is 0 because the whole mesh is one tile with no neighbours to match.
  if (!rcBuildRegions(&ctx, *compact, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return failed("regions");
  if (!keep_going()) return {nullptr, true};

  ContourSet contours(rcAllocContourSet());
  if (!contours ||
      !rcBuildContours(&ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    return failed("contours");
  PolyMesh poly(rcAllocPolyMesh());
  if (!poly || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly))
    return failed("polygons");
  contours.reset();
  PolyMeshDetail detail(rcAllocPolyMeshDetail());
  // Samples heights from the compact field, which is why that is released only after this stage.
  if (!detail || !rcBuildPolyMeshDetail(&ctx, *poly, *compact, cfg.detailSampleDist,
                                        cfg.detailSampleMaxError, *detail))
    return failed("detail");
  compact.reset();
  // Geometry without walkable ground is not an error. Returning here keeps it from reaching
  // dtCreateNavMeshData, which rejects empty input.
  if (poly->npolys == 0) return {};
  if (!keep_going()) return {nullptr, true};

  for (int i = 0; i < poly->npolys; ++i)
    poly->flags[i] = poly->areas[i] == RC_WALKABLE_AREA ? WALKABLE_FLAG : 0;
  // Lowered by the half cell, and the detail points by the cell Recast adds to them too.
  const float lower = cfg.ch * 0.5f;
  // Detail points are floats in world units, so each is moved by itself. Polygon vertices are
  // counted in cells from params.bmin and all move when that is lowered below. With 0.1 m cells, a
  // floor at 0 tops out its voxel at 0.05 and comes back to 0.
  for (int i = 0; i < detail->nverts; ++i) detail->verts[i * 3 + 1] -= lower + cfg.ch;
  dtNavMeshCreateParams params{};
  params.verts = poly->verts;
  params.vertCount = poly->nverts;
  params.polys = poly->polys;
  params.polyAreas = poly->areas;
  params.polyFlags = poly->flags;
  params.polyCount = poly->npolys;
  params.nvp = poly->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  // Detour takes the agent's sizes in metres, unlike the cell counts in cfg.
  params.walkableHeight = s.agent_height;
  params.walkableRadius = s.agent_radius;
  params.walkableClimb = s.agent_max_climb;
  rcVcopy(params.bmin, poly->bmin);
  rcVcopy(params.bmax, poly->bmax);
  params.bmin[1] -= lower;
  params.bmax[1] += cfg.ch;
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  // The tree lets Detour find the polygons in a box without testing each one, which the map's
  // nearest-point searches depend on for speed.
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) {
    // Detour does not report through the Recast context, so the counts are logged instead; a tile
    // with too many vertices for 16-bit indices is one way to fail.
    ctx.error =
        std::to_string(poly->nverts) + " вершин, " + std::to_string(poly->npolys) + " полигонов";
    return failed("Detour");
  }
  auto baked = std::make_shared<BakedMesh>();
  baked->detour.reset(dtAllocNavMesh());
  // With DT_TILE_FREE_DATA the mesh owns the data once init succeeds. Until then it is still ours
  // and must be freed by hand on failure.
  if (!baked->detour || dtStatusFailed(baked->detour->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    return failed("Detour");
  }
  // Kept with the polygons so that the map can compare them with its own cell sizes in sync.
  baked->cell_size = s.cell_size;
  baked->cell_height = s.cell_height;
  read_tile(*baked);
  return {std::move(baked), false};
}

}  // namespace

// ---- source geometry ----------------------------------------------------------------------

void NavigationMeshSourceGeometryData::add_faces(const std::vector<Vector3>& faces,
                                                 const Transform3D& transform) {
  // Drops an unfinished triangle at the end, so 8 points add 6. faces_ thus stays a whole number
  // of triangles, which bake assumes.
  const size_t count = faces.size() - faces.size() % 3;
  faces_.reserve(faces_.size() + count);
  for (size_t i = 0; i < count; ++i) faces_.push_back(transform.xform(faces[i]));
}

void parse_source_geometry(const NavigationMesh& settings, const Node* root,
                           NavigationMeshSourceGeometryData& out) {
  // Appends to what is already there, so several roots can be gathered into one bake; a null root
  // adds nothing.
  if (root != nullptr) parse_node(root, settings.geometry_collision_mask, out);
}

Ref<NavigationMesh> bake_navigation_mesh(const NavigationMesh& settings,
                                         const NavigationMeshSourceGeometryData& geometry) {
  const BakeSettings s = BakeSettings::of(settings);
  // keep_going never says stop here, so a null result can only mean no triangles, no polygons or a
  // logged failure, and it still becomes an empty mesh.
  return s.make_mesh(bake(s, geometry.get_faces(), [] { return true; }).mesh);
}

// ---- asynchronous bakes -------------------------------------------------------------------

struct NavigationBake::State {
  BakeSettings settings;
  TaskHandle task;
  // Written by the worker before its task ends; read only once the task is done.
  std::shared_ptr<const BakedMesh> baked;
  int64_t usec = 0;
  Ref<NavigationMesh> mesh;  // made by the first get_mesh, on the main thread
};

// A handle that was never given a bake counts as done, so code waiting on it does not wait
// forever; get_mesh still returns null for it.
bool NavigationBake::is_done() const { return !state_ || state_->task.is_done(); }

void NavigationBake::wait() const {
  if (state_) state_->task.wait();
}

Ref<NavigationMesh> NavigationBake::get_mesh() const {
  if (!state_ || !state_->task.is_done()) return nullptr;
  // Made once and kept, so repeated calls on any copy of the handle return the same mesh. A failed
  // bake gives an empty mesh here, while null means not finished or never started.
  if (!state_->mesh) state_->mesh = state_->settings.make_mesh(state_->baked);
  return state_->mesh;
}

int64_t NavigationBake::get_bake_usec() const {
  return state_ && state_->task.is_done() ? state_->usec : 0;
}

NavigationBake bake_navigation_mesh_async(const NavigationMesh& settings,
                                          NavigationMeshSourceGeometryData geometry,
                                          WorkerPool& pool) {
  NavigationBake handle;
  handle.state_ = std::make_shared<NavigationBake::State>();
  handle.state_->settings = BakeSettings::of(settings);
  // The worker holds the bake only weakly: once every handle is gone it stops and drops it.
  std::weak_ptr<NavigationBake::State> weak = handle.state_;
  handle.state_->task =
      pool.submit([weak, settings = handle.state_->settings, geometry = std::move(geometry)] {
        // Read on the worker, so time spent waiting in the pool's queue is not counted.
        const auto start = std::chrono::steady_clock::now();
        BakeResult result =
            bake(settings, geometry.get_faces(), [&weak] { return !weak.expired(); });
        if (result.abandoned) return;
        const auto took = std::chrono::steady_clock::now() - start;
        // The last handle may have gone since the final keep_going check, so the State is locked
        // again; the lock also keeps it alive during both writes.
        if (auto state = weak.lock()) {
          state->baked = std::move(result.mesh);
          state->usec = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
        }
      });
  return handle;
}

}  // namespace eng
