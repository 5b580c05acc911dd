/*
 * Generates the grenade's meshes and materials in code and assembles them into a node tree.
 * Building a tree asks for each part's mesh by key; on the first request a recipe makes the arrays
 * and fetches the material, and later requests get the same cached object. The body starts from a
 * superellipse profile addressed by arc length from the top opening, so rows, grooves and paint
 * all share one coordinate. The arc table, meshes and materials sit in one lazily filled store
 * with no lock, so calls must stay on one thread.
 */
#include "scripts/grenade_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace {

using eng::Color;
using eng::Ref;
using eng::SurfaceArrays;
using eng::Vector2;
using eng::Vector3;

constexpr double SECTOR = eng::TAU / GrenadeModel::GROOVES;
constexpr int COLUMNS = GrenadeModel::GROOVES * GrenadeModel::SECTOR_SAMPLES;  // 160
// The table has 1200 intervals. Lookups interpolate the angle inside an interval, so this count
// affects how evenly arc length is measured, not whether points lie on the curve.
constexpr int PROFILE_SAMPLES = 1201;
constexpr float TANGENT_STEP = 0.0004f;  // metres of profile either side of a row
constexpr float SMALL = 1e-12f;

// Samples crowded toward both ends of 0..1, where the grooves run.
double dense_edges(double x) { return x - 0.78 * std::sin(eng::TAU * x) / eng::TAU; }

// Angle wrapped into 0..period.
double wrap(double angle, double period) {
  // fmod keeps the sign of its first argument, so a negative remainder is moved up by one period:
  // -1 with period 4 gives 3. A tiny negative remainder can round up to the period itself, so
  // callers that turn the result into an index must clamp it.
  const double a = std::fmod(angle, period);
  return a < 0.0 ? a + period : a;
}

// The body's superellipse at angle phi from the top: (radius, height).
Vector2 superellipse(double phi) {
  // With this exponent, |r/RADIUS|^POWER + |y/HALF_HEIGHT|^POWER equals sin² + cos² = 1. The
  // powers are taken of absolute values because a negative base with a fractional exponent gives
  // NaN; the sign of the height is put back separately.
  const double e = 2.0 / GrenadeModel::POWER;
  const double s = std::sin(phi), c = std::cos(phi);
  const double r = GrenadeModel::RADIUS * std::pow(std::abs(s), e);
  const double y = GrenadeModel::HALF_HEIGHT * (c < 0.0 ? -1.0 : 1.0) * std::pow(std::abs(c), e);
  return {static_cast<float>(r), static_cast<float>(y)};
}

// The running length of the profile polyline at evenly spaced angles, built once.
struct ArcTable {
  // Both arrays are indexed together: length[i] is the distance from the top opening to the point
  // at phi[i]. The lengths start at 0 and never decrease, which the binary search in _profile_at
  // relies on.
  std::array<double, PROFILE_SAMPLES> phi{};
  std::array<double, PROFILE_SAMPLES> length{};
  double total = 0.0;

  ArcTable() {
    // Solving r = RADIUS * sin(phi)^(2/POWER) for phi gives asin((r/RADIUS)^(POWER/2)). asin only
    // returns angles in the upper half, so the base opening is mirrored with PI minus the angle.
    // Neither opening's radius may exceed RADIUS, or asin returns NaN.
    const double half_power = GrenadeModel::POWER / 2.0;
    const double top =
        std::asin(std::pow(GrenadeModel::NECK_RADIUS / GrenadeModel::RADIUS, half_power));
    const double bottom =
        eng::PI - std::asin(std::pow(GrenadeModel::BASE_RADIUS / GrenadeModel::RADIUS, half_power));
    Vector2 previous = superellipse(top);
    for (int i = 0; i < PROFILE_SAMPLES; ++i) {
      phi[i] = top + (bottom - top) * i / (PROFILE_SAMPLES - 1);
      const Vector2 p = superellipse(phi[i]);
      if (i > 0) total += glm::length(Vector2(p - previous));
      length[i] = total;
      previous = p;
    }
  }
};

// An empty arc pointer means the table has not been built yet; the maps hold only successful
// builds, so a missing key is the only sign of absence.
struct Caches {
  std::unique_ptr<ArcTable> arc;
  std::unordered_map<std::string, Ref<eng::Mesh>> meshes;
  std::unordered_map<std::string, Ref<eng::Material>> materials;
};

Caches& caches() {
  static Caches c;
  return c;
}

// The reference stays valid only until reset_for_tests drops the table, so it should not be kept
// between calls.
const ArcTable& arc() {
  Caches& c = caches();
  if (!c.arc) c.arc = std::make_unique<ArcTable>();
  return *c.arc;
}

using Edges = std::array<float, GrenadeModel::ROWS + 1>;

// Returns ROWS + 1 arc lengths that bound ROWS equal rows. The first is TOP_BAND and the last is
// the profile length minus BOTTOM_BAND, so the two bands lie outside the rows.
Edges edges() {
  const float length = static_cast<float>(arc().total);
  Edges e{};
  for (int j = 0; j <= GrenadeModel::ROWS; ++j)
    e[j] = GrenadeModel::TOP_BAND +
           static_cast<float>(j) * (length - GrenadeModel::TOP_BAND - GrenadeModel::BOTTOM_BAND) /
               GrenadeModel::ROWS;
  return e;
}

// A fixed, evenly spread value in 0..1 for each integer.
float shade_hash(std::uint32_t n) {
  n ^= n >> 16;
  n *= 0x7feb352dU;
  n ^= n >> 15;
  n *= 0x846ca68bU;
  n ^= n >> 16;
  return static_cast<float>(n % 1000U) / 1000.0f;
}

// Takes a distance from a groove's centre line and returns 1 on the flat floor, up to 0.3 of the
// half width, and 0 from the full half width outward. At 0.65 of the half width the smoothstep is
// halfway, so the result is 0.5.
float groove_bump(float d) {
  return 1.0f - eng::smoothstep(0.3f * GrenadeModel::GROOVE_HALF_WIDTH,
                                GrenadeModel::GROOVE_HALF_WIDTH, d);
}

// Appends triangle (a, b, c) wound so that its front face is on the side its normals point to.
void tri(SurfaceArrays& s, int a, int b, int c) {
  // The vertices' normals must be in place before this runs, since their sum decides the winding.
  // Swapping two corners turns the triangle round without touching the vertices.
  const Vector3 face = glm::cross(s.positions[b] - s.positions[a], s.positions[c] - s.positions[a]);
  const Vector3 normals = s.normals[a] + s.normals[b] + s.normals[c];
  if (glm::dot(face, normals) < 0.0f) std::swap(b, c);
  s.indices.insert(s.indices.end(), {a, b, c});
}

// Appends quad a-b-c-d (in order round it) as two triangles wound toward its normals.
void quad(SurfaceArrays& s, int a, int b, int c, int d) {
  // The quad is split along the diagonal a-c, and each half picks its own winding, so callers may
  // list the corners in either direction round it.
  tri(s, a, b, c);
  tri(s, a, c, d);
}

// Adds no colour. A mesh with vertex colours must push one itself for each vertex, so that the
// arrays keep equal lengths.
int add_vertex(SurfaceArrays& s, const Vector3& p, const Vector3& n) {
  s.positions.push_back(p);
  s.normals.push_back(n);
  return static_cast<int>(s.positions.size()) - 1;
}

// A capped cone or cylinder around y, with one ring along its height, centred at `centre_y`.
SurfaceArrays frustum(float top, float bottom, float height, float centre_y, int sides) {
  SurfaceArrays s = eng::cylinder_arrays(top, bottom, height, sides, /*rings=*/1);
  for (Vector3& p : s.positions) p.y += centre_y;
  s.tangents.clear();
  return s;
}

Color paint_of(double theta, float s, float g, const Edges& e) {
  // Sectors begin half a sector round, at a vertical groove, so each raised block gets a single
  // shade. The min keeps an angle that rounds to a full turn in the last sector.
  const int sector = std::min(static_cast<int>(wrap(theta - SECTOR / 2.0, eng::TAU) / SECTOR),
                              GrenadeModel::GROOVES - 1);
  // The row is the number of edges above s: 0 in the top band, ROWS + 1 in the bottom band.
  int row = 0;
  for (const float edge : e)
    if (s > edge) ++row;
  // Sector 2, row 3 hashes 2 * 31 + 3 * 7 = 83. The hash stays below 1, so the block's brightness
  // runs from 0.9 to just under 1.1 of the paint. Alpha is set back to 1 afterwards because it
  // must not follow that scale.
  const float h = shade_hash(static_cast<std::uint32_t>(sector * 31 + row * 7));
  Color base = GrenadeModel::PAINT * (0.9f + 0.2f * h);
  base.a = 1.0f;
  // Wear shows on the groove's shoulder: it rises from g = 0.04, peaks at 0.22 with a 0.32 blend,
  // and is gone at 0.5. The dark paint starts at 0.25 and is complete at 0.95, so the floor is
  // dark and the rim looks rubbed.
  const float groove = eng::smoothstep(0.25f, 0.95f, g);
  const float edge = eng::smoothstep(0.04f, 0.22f, g) * (1.0f - eng::smoothstep(0.22f, 0.5f, g));
  return base.lerp(GrenadeModel::PAINT_DARK, groove).lerp(GrenadeModel::WORN, 0.32f * edge);
}

SurfaceArrays build_body() {
  const float length = GrenadeModel::_profile_length();
  const Edges e = edges();

  // Rows are arc lengths in increasing order with no repeats. The top band stops at 0.93 of the
  // first edge and each row leaves out its own end, because the next group starts exactly there;
  // the last group includes both its ends and so reaches the base opening.
  std::vector<float> rows;
  for (const float k : {0.0f, 0.3f, 0.55f, 0.72f, 0.84f, 0.93f}) rows.push_back(e[0] * k);
  for (int j = 0; j < GrenadeModel::ROWS; ++j)
    for (int i = 0; i < GrenadeModel::ROW_SAMPLES; ++i)
      rows.push_back(e[j] + (e[j + 1] - e[j]) *
                                static_cast<float>(dense_edges(static_cast<double>(i) /
                                                               GrenadeModel::ROW_SAMPLES)));
  for (const float k : {0.0f, 0.07f, 0.16f, 0.28f, 0.45f, 0.7f, 1.0f})
    rows.push_back(e.back() + (length - e.back()) * k);

  // Columns start on a groove at half a sector, and dense_edges crowds them near both ends of each
  // sector: a quarter of the way in, the sample sits at about 0.126 instead of 0.25. The end of
  // the last sector is not stored, as it is the first column again.
  std::vector<double> columns;
  for (int k = 0; k < GrenadeModel::GROOVES; ++k)
    for (int i = 0; i < GrenadeModel::SECTOR_SAMPLES; ++i)
      columns.push_back(SECTOR * (k + 0.5) + SECTOR * dense_edges(static_cast<double>(i) /
                                                                  GrenadeModel::SECTOR_SAMPLES));

  const int row_count = static_cast<int>(rows.size());
  SurfaceArrays s;
  // The extra 2 * (COLUMNS + 1) vertices are for the two caps, each a centre and a ring of its
  // own.
  s.positions.reserve(static_cast<std::size_t>(row_count * COLUMNS + 2 * (COLUMNS + 1)));
  std::vector<Vector3> outward;
  outward.reserve(s.positions.capacity());
  for (const float row : rows) {
    const Vector2 p = GrenadeModel::_profile_at(row);
    // The tangent is a central difference; at the openings _profile_at clamps one side, which
    // leaves a one-sided difference that is still not zero.
    const Vector2 t = glm::normalize(GrenadeModel::_profile_at(row + TANGENT_STEP) -
                                     GrenadeModel::_profile_at(row - TANGENT_STEP));
    // The profile runs downward, so this quarter turn points outward: at the widest point the
    // tangent (0, -1) gives the normal (1, 0).
    const Vector2 n(-t.y, t.x);
    for (const double theta : columns) {
      const float g = GrenadeModel::_groove(static_cast<float>(theta), row, p.x);
      // Grooves are cut along the profile's normal, not straight toward the axis, so their depth
      // is the same on the sloping shoulders as on the sides.
      const Vector2 q = p - n * (GrenadeModel::GROOVE_DEPTH * g);
      const float c = static_cast<float>(std::cos(theta)), sn = static_cast<float>(std::sin(theta));
      s.positions.emplace_back(q.x * c, q.y, q.x * sn);
      outward.emplace_back(n.x * c, n.y, n.x * sn);
      s.colors.push_back(paint_of(theta, row, g, e));
    }
  }
  // Columns wrap, so column -1 is 159 and column 160 is 0, and the body closes without a doubled
  // seam. Rows do not wrap; callers must keep them in range.
  auto at = [&](int r, int c) { return r * COLUMNS + (c + COLUMNS) % COLUMNS; };
  s.normals.resize(s.positions.size());
  for (int r = 0; r < row_count; ++r) {
    for (int c = 0; c < COLUMNS; ++c) {
      const int v = at(r, c);
      // Normals come from the neighbouring vertices after the grooves are cut, so groove walls
      // catch the light. At the first and last row the clamped index makes the difference across
      // one-sided.
      const Vector3 along = s.positions[at(r, c + 1)] - s.positions[at(r, c - 1)];
      const Vector3 across = s.positions[at(std::min(r + 1, row_count - 1), c)] -
                             s.positions[at(std::max(r - 1, 0), c)];
      Vector3 n = glm::cross(along, across);
      // SMALL is compared with a squared length, so cross products no longer than 1e-6 take the
      // ungrooved profile normal. This also keeps a zero vector away from normalize. The stored
      // outward direction settles the sign of the others.
      if (glm::dot(n, n) <= SMALL) {
        n = outward[v];
      } else {
        n = glm::normalize(n);
        if (glm::dot(n, outward[v]) < 0.0f) n = -n;
      }
      s.normals[v] = n;
    }
  }
  // This has to follow the normals loop, because tri reads the normals to choose the winding.
  for (int r = 0; r + 1 < row_count; ++r) {
    for (int c = 0; c < COLUMNS; ++c) {
      tri(s, at(r, c), at(r, c + 1), at(r + 1, c));
      tri(s, at(r, c + 1), at(r + 1, c + 1), at(r + 1, c));
    }
  }
  // Flat caps over both openings: the bottom, then the top.
  const Color centre_colour =
      GrenadeModel::PAINT_DARK + (GrenadeModel::PAINT - GrenadeModel::PAINT_DARK) * 0.6f;
  for (const auto& [r, normal] :
       {std::pair{row_count - 1, eng::VECTOR3_DOWN}, std::pair{0, eng::VECTOR3_UP}}) {
    // The caps copy the rim vertices instead of sharing them: the copies need a straight up or
    // down normal, and sharing would smooth the sharp edge between cap and side.
    const int centre = add_vertex(s, Vector3(0.0f, s.positions[at(r, 0)].y, 0.0f), normal);
    s.colors.push_back(centre_colour.with_alpha(1.0f));
    const int first = centre + 1;
    for (int c = 0; c < COLUMNS; ++c) {
      add_vertex(s, s.positions[at(r, c)], normal);
      s.colors.push_back(s.colors[at(r, c)]);
    }
    for (int c = 0; c < COLUMNS; ++c) tri(s, centre, first + c, first + (c + 1) % COLUMNS);
  }
  return s;
}

// A lathe around y of a profile of (radius, height) points, each band flat along the profile.
SurfaceArrays lathe(const std::vector<Vector2>& profile, int sides) {
  SurfaceArrays s;
  for (std::size_t b = 0; b + 1 < profile.size(); ++b) {
    // For a profile listed from the bottom up, this turn points outward: a rising tangent (0, 1)
    // gives (1, 0). A profile listed downward would be lit and wound inside out. Two equal
    // neighbouring points have no direction and must not occur.
    const Vector2 t = glm::normalize(profile[b + 1] - profile[b]);
    const Vector2 n(t.y, -t.x);
    const int first = static_cast<int>(s.positions.size());
    // Each band stores both of its rings, so neighbouring bands share no vertices and the edge
    // between them stays sharp. Four bands of 28 sides make 224 vertices.
    for (const Vector2& p : {profile[b], profile[b + 1]}) {
      for (int c = 0; c < sides; ++c) {
        const double theta = eng::TAU * c / sides;
        const float co = static_cast<float>(std::cos(theta)),
                    si = static_cast<float>(std::sin(theta));
        add_vertex(s, Vector3(p.x * co, p.y, p.x * si), Vector3(n.x * co, n.y, n.x * si));
      }
    }
    for (int c = 0; c < sides; ++c) {
      const int next = (c + 1) % sides;
      quad(s, first + c, first + next, first + sides + next, first + sides + c);
    }
  }
  return s;
}

SurfaceArrays build_head() {
  // The points run from the underside up and end at radius 0, which closes the top without a
  // separate cap.
  return lathe({{0.0074f, 0.0582f},
                {0.0099f, 0.0588f},
                {0.0099f, 0.0662f},
                {0.0089f, 0.0674f},
                {0.0f, 0.0674f}},
               28);
}

// The body's superellipse radius at height y (0 at and beyond the half height).
float radius_at(float y) {
  // This is the superellipse solved for the radius. Clamping k and the difference keeps pow from
  // getting a negative base, so heights beyond the body give 0 instead of NaN.
  const float k = std::clamp(std::abs(y) / GrenadeModel::HALF_HEIGHT, 0.0f, 1.0f);
  return GrenadeModel::RADIUS * std::pow(std::max(1.0f - std::pow(k, GrenadeModel::POWER), 0.0f),
                                         1.0f / GrenadeModel::POWER);
}

SurfaceArrays build_lever() {
  // The path is the lever's centre line in the x-y plane, from the top of the fuse down the side
  // of the body. These first seven points form the slightly arched top plate; the section loop
  // below depends on that count.
  std::vector<Vector2> path;
  for (int i = 0; i <= 6; ++i) {
    const float u = static_cast<float>(i) / 6.0f;
    path.emplace_back(-0.0035f + 0.0123f * u,
                      0.0681f + 0.0004f * static_cast<float>(std::sin(eng::PI * u)));
  }
  for (const Vector2& p :
       {Vector2(0.0104f, 0.0673f), Vector2(0.0112f, 0.0655f), Vector2(0.0114f, 0.0605f),
        Vector2(0.0122f, 0.0545f), Vector2(0.0141f, 0.0495f)})
    path.push_back(p);
  // The lever follows the body at a distance of 0.0014. The loop runs for k = 0 to 19, the last
  // height being -0.0118, since the next, -0.0148, is past the limit. The two points after it
  // stand off by 0.0024 and 0.0042, so the tip flares outward.
  for (int k = 0;; ++k) {
    const float y = 0.0452f - 0.003f * static_cast<float>(k);
    if (!(y > -0.0135f)) break;
    path.emplace_back(radius_at(y) + 0.0014f, y);
  }
  path.emplace_back(radius_at(-0.0158f) + 0.0024f, -0.0158f);
  path.emplace_back(radius_at(-0.018f) + 0.0042f, -0.018f);

  const int n = static_cast<int>(path.size());
  // Distance along the path drives the taper. Using the point index instead would make the width
  // change unevenly, as the points are not equally spaced.
  std::vector<float> run(static_cast<std::size_t>(n), 0.0f);
  for (int i = 1; i < n; ++i) run[i] = run[i - 1] + glm::length(path[i] - path[i - 1]);
  const float total = run.back();
  constexpr float HALF_THICKNESS = 0.00062f;

  struct Section {
    std::array<Vector3, 4> corner;  // outer +z, outer -z, inner -z, inner +z
    Vector3 normal;
  };
  std::vector<Section> sections;
  for (int i = 0; i < n; ++i) {
    Vector2 normal(0.0f, 1.0f);
    // Points 0 to 6 keep a straight up normal, so the top plate is shaded flat. From 7 on the
    // normal is the path direction turned a quarter, which points away from the body when the path
    // runs down.
    if (i >= 7) {
      const Vector2 d = glm::normalize(path[std::min(i + 1, n - 1)] - path[std::max(i - 1, 0)]);
      normal = Vector2(-d.y, d.x);
    }
    const float half_width = eng::lerp(0.0054f, 0.0041f, run[i] / total);
    const Vector2 outer = path[i] + normal * HALF_THICKNESS,
                  inner = path[i] - normal * HALF_THICKNESS;
    sections.push_back({{Vector3(outer, half_width), Vector3(outer, -half_width),
                         Vector3(inner, -half_width), Vector3(inner, half_width)},
                        Vector3(normal, 0.0f)});
  }

  SurfaceArrays s;
  // Each call adds four vertices of its own, so the lever's long edges stay sharp, while passing
  // the section normals at both ends still shades the bends smoothly along its length.
  auto face = [&](const std::array<Vector3, 4>& p, const std::array<Vector3, 4>& normals) {
    const int a = add_vertex(s, p[0], normals[0]);
    add_vertex(s, p[1], normals[1]);
    add_vertex(s, p[2], normals[2]);
    add_vertex(s, p[3], normals[3]);
    quad(s, a, a + 1, a + 2, a + 3);
  };
  const Vector3 z(0.0f, 0.0f, 1.0f);
  for (int i = 0; i + 1 < n; ++i) {
    const Section &a = sections[i], &b = sections[i + 1];
    face({a.corner[0], a.corner[1], b.corner[1], b.corner[0]},
         {a.normal, a.normal, b.normal, b.normal});
    face({a.corner[3], a.corner[2], b.corner[2], b.corner[3]},
         {-a.normal, -a.normal, -b.normal, -b.normal});
    face({a.corner[0], a.corner[3], b.corner[3], b.corner[0]}, {z, z, z, z});
    face({a.corner[1], a.corner[2], b.corner[2], b.corner[1]}, {-z, -z, -z, -z});
  }
  const Vector3 first = -glm::normalize(Vector3(path[1] - path[0], 0.0f));
  const Vector3 last = glm::normalize(Vector3(path[n - 1] - path[n - 2], 0.0f));
  face(sections.front().corner, {first, first, first, first});
  face(sections.back().corner, {last, last, last, last});
  return s;
}

Ref<eng::StandardMaterial3D> make_material(const std::string& key, const Color& albedo,
                                           float metallic, float roughness) {
  auto m = eng::make_ref<eng::StandardMaterial3D>();
  m->resource_name = "grenade_" + key;
  m->albedo_color = albedo;
  m->metallic = metallic;
  m->roughness = roughness;
  return m;
}

Ref<eng::Material> build_material(std::string_view key) {
  if (key == "paint") {
    // The albedo is white so that the vertex colours from paint_of appear unchanged when the two
    // are multiplied. They are flagged as sRGB values, to be converted before lighting.
    auto m = make_material("paint", Color(1.0f, 1.0f, 1.0f), 0.25f, 0.66f);
    m->vertex_color_use_as_albedo = true;
    m->vertex_color_is_srgb = true;
    return m;
  }
  if (key == "steel") return make_material("steel", Color(0.25f, 0.25f, 0.24f), 0.85f, 0.42f);
  if (key == "zinc") return make_material("zinc", Color(0.62f, 0.62f, 0.58f), 0.9f, 0.34f);
  if (key == "wire") return make_material("wire", Color(0.74f, 0.73f, 0.7f), 0.95f, 0.24f);
  return nullptr;
}

Ref<eng::Mesh> build_mesh(std::string_view key) {
  // Each recipe pairs a key with its material and a plain function pointer, so the lambdas must
  // not capture anything. The arrays are made only when a key matches; an unknown key gives null.
  struct Recipe {
    std::string_view key;
    std::string_view material;
    SurfaceArrays (*make)();
  };
  static constexpr Recipe RECIPES[] = {
      {"body", "paint", build_body},
      {"collar", "steel", [] { return frustum(0.0119f, 0.0123f, 0.0094f, 0.0432f, 28); }},
      {"tube", "zinc", [] { return frustum(0.0074f, 0.0076f, 0.012f, 0.0532f, 24); }},
      {"head", "zinc", build_head},
      {"lever", "zinc", build_lever},
      {"ear", "zinc",
       [] {
         return eng::box_arrays({0.0125f, 0.0105f, 0.0009f});
       }},
      {"pin", "wire", [] { return frustum(0.00105f, 0.00105f, 0.029f, 0.0f, 10); }},
      {"ring", "wire", [] { return eng::torus_arrays(0.0089f, 0.0113f, 40, 10); }},
  };
  for (const Recipe& r : RECIPES)
    if (r.key == key)
      return eng::make_mesh(r.make(), GrenadeModel::material(r.material),
                            "grenade_" + std::string(key));
  return nullptr;
}

// The parent owns the new node; the returned pointer is only for placing it or adding children.
// Parts with the same key share one mesh, as the two ears do.
eng::MeshInstance3D* add_part(eng::Node3D& parent, std::string name, std::string_view mesh) {
  auto* part = parent.add_child(std::make_unique<eng::MeshInstance3D>(std::move(name)));
  part->set_mesh(GrenadeModel::mesh(mesh));
  return part;
}

}  // namespace

Ref<eng::Mesh> GrenadeModel::mesh(std::string_view key) {
  auto& meshes = caches().meshes;
  if (const auto it = meshes.find(std::string(key)); it != meshes.end()) return it->second;
  Ref<eng::Mesh> made = build_mesh(key);
  // A failed build is not stored, so an unknown key returns null and is looked up afresh each
  // time.
  if (made) meshes.emplace(std::string(key), made);
  return made;
}

Ref<eng::Material> GrenadeModel::material(std::string_view key) {
  auto& materials = caches().materials;
  if (const auto it = materials.find(std::string(key)); it != materials.end()) return it->second;
  Ref<eng::Material> made = build_material(key);
  if (made) materials.emplace(std::string(key), made);
  return made;
}

std::unique_ptr<eng::Node3D> GrenadeModel::build(bool with_safety) {
  auto root = std::make_unique<eng::Node3D>("F1");
  add_part(*root, "Body", "body");
  auto* fuse = root->add_child(std::make_unique<eng::Node3D>("Fuse"));
  add_part(*fuse, "Collar", "collar");
  add_part(*fuse, "Tube", "tube");
  add_part(*fuse, "Head", "head");
  // Without the safety only the body and the fuse are built. The ears are children of the lever
  // and move with it, whereas pin and ring hang from the root and can be moved separately.
  if (with_safety) {
    auto* lever = add_part(*root, "Lever", "lever");
    add_part(*lever, "EarBack", "ear")->set_position({0.0036f, 0.0637f, -0.0066f});
    add_part(*lever, "Ear", "ear")->set_position({0.0036f, 0.0637f, 0.0066f});
    add_part(*root, "Pin", "pin")->set_transform(pin_rest());
    add_part(*root, "Ring", "ring")->set_transform(ring_rest());
  }
  return root;
}

eng::Transform3D GrenadeModel::pin_rest() {
  // The pin mesh stands along y, and the quarter turn about x lays it along z. 0.0145 is half its
  // length of 0.029, so its outer end lands on PIN_END_Z; a change of the pin's length needs both
  // numbers changed.
  return eng::Transform3D(eng::basis_from_axis_angle(eng::VECTOR3_RIGHT, eng::PI / 2.0),
                          Vector3(PIN_X, PIN_Y, PIN_END_Z - 0.0145f));
}

eng::Transform3D GrenadeModel::ring_rest() {
  const eng::Transform3D hook(Vector3(PIN_X, PIN_Y, PIN_END_Z));
  const eng::Transform3D tilt(
      eng::basis_from_axis_angle(eng::VECTOR3_RIGHT, eng::deg_to_rad(-18.0f)), Vector3(0.0f));
  const eng::Transform3D hang(eng::basis_from_axis_angle(eng::VECTOR3_RIGHT, eng::PI / 2.0),
                              Vector3(0.0f, -0.0102f, 0.0f));
  // Applied from right to left: the ring is stood upright and lowered by about its mean radius, so
  // that its top passes through the origin, then tilted by -18 degrees and moved to the pin's end.
  // Tilting after lowering makes it swing about the pin instead of its own centre.
  return hook * tilt * hang;
}

float GrenadeModel::_profile_length() { return static_cast<float>(arc().total); }

Vector2 GrenadeModel::_profile_at(float s) {
  const ArcTable& a = arc();
  const double x = std::clamp(static_cast<double>(s), 0.0, a.total);
  int lo = 0, hi = PROFILE_SAMPLES - 1;
  // Keeps length[lo] <= x while halving the range until lo and hi are neighbours. At the full
  // length hi stays on the last entry and the weight becomes 1.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    (a.length[mid] <= x ? lo : hi) = mid;
  }
  const double span = a.length[hi] - a.length[lo];
  const double w = span > 0.0 ? (x - a.length[lo]) / span : 0.0;
  // Interpolating the angle and not the two end points keeps the result on the curve instead of on
  // a chord.
  return superellipse(a.phi[lo] + (a.phi[hi] - a.phi[lo]) * w);
}

std::vector<float> GrenadeModel::_row_edges() {
  const Edges e = edges();
  return {e.begin(), e.end()};
}

float GrenadeModel::_groove(float theta, float s, float r) {
  const Edges e = edges();
  float g = 0.0f;
  // Overlapping grooves are combined by maximum, not by sum, so a crossing is no deeper than a
  // single groove.
  for (const float edge : e) g = std::max(g, groove_bump(std::abs(s - edge)));
  // Between the first and last edge the larger difference is negative or zero, so this is 1.
  // Beyond them it falls to 0 within one groove half width, which ends the vertical grooves at the
  // outermost rings.
  const float inside =
      1.0f - eng::smoothstep(0.0f, GROOVE_HALF_WIDTH, std::max(e.front() - s, s - e.back()));
  if (inside > 0.0f) {
    const double a = wrap(theta - SECTOR / 2.0, SECTOR);
    // The angle to the nearer groove times the radius is a length in metres, so vertical grooves
    // keep their width where the body narrows.
    const float distance = static_cast<float>(std::min(a, SECTOR - a)) * r;
    g = std::max(g, groove_bump(distance) * inside);
  }
  return g;
}

void GrenadeModel::reset_for_tests() {
  Caches& c = caches();
  // The next use builds everything again, so meshes and materials fetched afterwards are different
  // objects from those handed out before.
  c.arc.reset();
  c.meshes.clear();
  c.materials.clear();
}
