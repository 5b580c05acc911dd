#include "tools/assetgen/maps.h"

#include <cmath>
#include <map>
#include <optional>

#include "engine/anim/gltf.h"
#include "engine/core/threads.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/texture.h"
#include "tools/assetgen/asset_output.h"
#include "tools/assetgen/map_textures.h"
#include "tools/assetgen/scene_export.h"

namespace assetgen {

namespace {

using eng::Color;
using Settings = eng::StandardMaterialSettings;

// ---- materials

enum class Alpha { None, OpaqueTexture, MostlyClear, MostlySolid, TranslucentColour };

struct Look {
  const char* part;
  const char* material;
  std::optional<SurfaceKind> surface;  // none: a plain colour
  Color colour;                        // multiplies the texture
  float roughness;
  float metallic = 0.0f;
  Alpha alpha = Alpha::None;
  float emission_energy = 0.0f;  // > 0: glows in its colour
};

// Every mesh a map may have, in the order they are written.
const char* const kParts[] = {
    "Floor",      "Walls",         "Houses", "Roof",           "Platform",    "Walkway",
    "Posts",      "Ramps",         "Stairs", "Racks",          "RackBeams",   "Goods",
    "Containers", "Pallets",       "Cover",  "LowWalls",       "Stonework",   "Woodwork",
    "Metalwork",  "Interior",      "Lamps",  "Foliage_Bushes", "Sign_Opaque", "Fence_Chainlink",
    "Grating",    "Glass_Windows",
};

// Shared by both maps: the loader's four transparency cases, the foliage, the rooms behind panes.
const Look kCommonLooks[] = {
    {"Foliage_Bushes", "foliage", SurfaceKind::Foliage, {1, 1, 1}, 0.9f},
    {"Sign_Opaque", "sign_opaque", SurfaceKind::Sign, {1, 1, 1}, 0.7f, 0.0f, Alpha::OpaqueTexture},
    {"Fence_Chainlink",
     "fence_chainlink",
     SurfaceKind::ChainLink,
     {1, 1, 1},
     0.5f,
     0.6f,
     Alpha::MostlyClear},
    {"Grating", "grating", SurfaceKind::Grating, {1, 1, 1}, 0.55f, 0.5f, Alpha::MostlySolid},
    {"Glass_Windows",
     "glass",
     std::nullopt,
     {0.6f, 0.75f, 0.85f, 0.35f},
     0.1f,
     0.0f,
     Alpha::TranslucentColour},
    {"Interior", "interior", std::nullopt, {0.06f, 0.06f, 0.07f}, 0.9f},
};

const Look kTarvenLooks[] = {
    {"Floor", "ground", SurfaceKind::Cobbles, {1, 1, 1}, 0.95f},
    {"Walls", "wall", SurfaceKind::Brick, {1, 1, 1}, 0.9f},
    {"Houses", "building", SurfaceKind::Plaster, {1, 1, 1}, 0.9f},
    {"Roof", "roof", SurfaceKind::RoofTiles, {1, 1, 1}, 0.8f},
    {"Platform", "stone", SurfaceKind::Stone, {1, 1, 1}, 0.9f},
    {"Walkway", "planks", SurfaceKind::Planks, {0.72f, 0.6f, 0.5f}, 0.8f},
    {"Posts", "planks", SurfaceKind::Planks, {0.72f, 0.6f, 0.5f}, 0.8f},
    {"Ramps", "stone", SurfaceKind::Stone, {1, 1, 1}, 0.9f},
    {"Stairs", "stone", SurfaceKind::Stone, {1, 1, 1}, 0.9f},
    {"Cover", "crates", SurfaceKind::Planks, {1.0f, 0.92f, 0.8f}, 0.85f},
    {"LowWalls", "wall", SurfaceKind::Brick, {1, 1, 1}, 0.9f},
    {"Stonework", "stonework", SurfaceKind::Stone, {0.85f, 0.83f, 0.8f}, 0.9f},
    {"Woodwork", "woodwork", SurfaceKind::Planks, {0.45f, 0.36f, 0.3f}, 0.75f},
    {"Metalwork", "ironwork", SurfaceKind::PaintedMetal, {0.22f, 0.22f, 0.24f}, 0.55f, 0.6f},
};

const Look kWarehouseLooks[] = {
    {"Floor", "ground", SurfaceKind::Concrete, {1, 1, 1}, 0.9f},
    {"Walls", "wall", SurfaceKind::Corrugated, {0.62f, 0.68f, 0.74f}, 0.6f, 0.3f},
    {"Roof", "roof", SurfaceKind::Corrugated, {0.72f, 0.72f, 0.72f}, 0.65f, 0.3f},
    {"Walkway", "deck", SurfaceKind::PaintedMetal, {0.45f, 0.47f, 0.5f}, 0.6f, 0.4f},
    {"Posts", "steel", SurfaceKind::PaintedMetal, {0.86f, 0.66f, 0.12f}, 0.55f, 0.3f},
    {"Ramps", "concrete", SurfaceKind::Concrete, {0.95f, 0.95f, 0.95f}, 0.9f},
    {"Stairs", "concrete", SurfaceKind::Concrete, {0.95f, 0.95f, 0.95f}, 0.9f},
    {"Racks", "racks", SurfaceKind::PaintedMetal, {0.22f, 0.36f, 0.62f}, 0.5f, 0.3f},
    {"RackBeams", "rack_beams", SurfaceKind::PaintedMetal, {0.9f, 0.42f, 0.08f}, 0.5f, 0.3f},
    {"Goods", "goods", SurfaceKind::Goods, {1, 1, 1}, 0.9f},
    {"Containers", "container", SurfaceKind::ContainerRib, {0.62f, 0.22f, 0.13f}, 0.6f, 0.3f},
    {"Pallets", "planks", SurfaceKind::Planks, {0.9f, 0.82f, 0.7f}, 0.85f},
    {"Cover", "crates", SurfaceKind::Planks, {1.0f, 0.92f, 0.8f}, 0.85f},
    {"LowWalls", "barrier", SurfaceKind::Concrete, {1, 1, 1}, 0.9f},
    {"Stonework", "plinth", SurfaceKind::Concrete, {0.85f, 0.85f, 0.85f}, 0.9f},
    {"Metalwork", "trim", SurfaceKind::PaintedMetal, {0.3f, 0.32f, 0.35f}, 0.5f, 0.5f},
    {"Lamps", "lamp", std::nullopt, {1.0f, 0.95f, 0.85f}, 0.4f, 0.0f, Alpha::None, 6.0f},
};

eng::Ref<eng::StandardMaterial3D> material_for(const Look& look) {
  auto m = make_material(look.material, look.colour, look.roughness, look.metallic);
  if (look.surface) {
    const SurfaceTexture& t = surface_texture(*look.surface);
    m->albedo_texture = t.albedo;
    if (t.normal) {
      m->normal_enabled = true;
      m->normal_texture = t.normal;
      m->normal_scale = 1.0f;
    }
  }
  if (look.emission_energy > 0.0f) {
    m->emission_enabled = true;
    m->emission = look.colour;
    m->emission_energy_multiplier = look.emission_energy;
  }
  if (look.alpha == Alpha::None) return m;
  m->transparency = Settings::Transparency::Alpha;
  m->cull_mode = Settings::CullMode::Disabled;
  return m;
}

// ---- building a map (metres; the floor's top is y = 0)

// How far pieces standing on the floor reach into its slab, by part: pieces that overlap
// (a house in a wall's corner, a ramp's top in the platform) must not share the buried
// bottom plane either.
float sink(const std::string& part) {
  static const std::map<std::string, float> kSinks = {
      {"Walls", 0.10f},      {"Houses", 0.09f},          {"Stonework", 0.08f}, {"Platform", 0.07f},
      {"Containers", 0.06f}, {"Racks", 0.06f},           {"Goods", 0.07f},     {"Ramps", 0.05f},
      {"Stairs", 0.05f},     {"LowWalls", 0.05f},        {"Cover", 0.05f},     {"Posts", 0.05f},
      {"Pallets", 0.05f},    {"Fence_Chainlink", 0.04f}, {"Woodwork", 0.04f},  {"Metalwork", 0.03f},
  };
  const auto it = kSinks.find(part);
  return it == kSinks.end() ? 0.05f : it->second;
}

// Pieces that meet with their tops flush (a bridge on a platform) stop this far short.
constexpr float kJoint = 0.01f;

struct Spot {
  Vector3 at;
  float heading_degrees;  // yaw of -Z, left-positive
};
struct View {
  const char* name;
  Vector3 at, look_at;
};

class Map {
 public:
  explicit Map(std::string name) : name_(std::move(name)) {}

  void add(MapPiece piece) { pieces_.push_back(std::move(piece)); }
  void solid(const std::string& part, SolidBuilder s) { add(s.build(part)); }
  void box(const std::string& part, const Vector3& min, const Vector3& max, float bevel = 0.0f) {
    add(box_solid(min, max, bevel).build(part));
  }
  // A box standing on the floor, reaching into it by its part's sink.
  void standing(const std::string& part, float x0, float z0, float x1, float z1, float top,
                float bevel = 0.0f) {
    box(part, {x0, -sink(part), z0}, {x1, top, z1}, bevel);
  }
  // A box in the frame of a wall: x along it, y up, z out of it.
  void on_wall(const std::string& part, const Transform3D& wall, const Vector3& min,
               const Vector3& max, float bevel = 0.0f) {
    add(box_solid(min, max, bevel).place(wall).build(part));
  }

  // A crate of `size`: a bevelled body, corner posts and bands of thicker boards.
  void crate(float x, float z, float size) {
    const float h = size * 0.5f, top = size;
    standing("Cover", x - h, z - h, x + h, z + h, top, 0.02f);
    for (const float sx : {-1.0f, 1.0f}) {
      for (const float sz : {-1.0f, 1.0f}) {
        const float cx = x + sx * (h - 0.05f), cz = z + sz * (h - 0.05f);
        box("Cover", {cx - 0.07f, -sink("Cover") + 0.01f, cz - 0.07f},
            {cx + 0.07f, top + 0.01f, cz + 0.07f}, 0.01f);
      }
    }
    for (const float y : {0.05f, top - 0.17f}) {
      box("Cover", {x - h + 0.02f, y, z - h - 0.012f}, {x + h - 0.02f, y + 0.12f, z + h + 0.012f},
          0.005f);
      box("Cover", {x - h - 0.012f, y + 0.01f, z - h + 0.02f},
          {x + h + 0.012f, y + 0.11f, z + h - 0.02f});
    }
  }
  // A wooden barrel bound by two iron hoops.
  void barrel(float x, float z, float radius, float height) {
    add(cylinder_solid(radius, height + sink("Cover"), 18)
            .place(Transform3D(Vector3(x, -sink("Cover"), z)))
            .build("Cover"));
    for (const float y : {0.15f * height, 0.8f * height})
      add(cylinder_solid(radius + 0.012f, 0.06f, 18)
              .place(Transform3D(Vector3(x, y, z)))
              .build("Metalwork"));
  }
  // A ramp of `length` rising `rise` along `dir` from `foot` (the middle of its low edge):
  // its top edge reaches `overlap` into what it leads up to, dipping there so that no face of
  // it lies in that piece's top.
  void ramp(const Vector3& foot, const Vector3& dir, float length, float rise, float width,
            float overlap = 0.3f) {
    const Vector3 d = glm::normalize(dir), across = glm::cross(d, Vector3(0, 1, 0));
    const float s = sink("Ramps");
    // Local x uphill, y up, z across: a turn, never a mirror, so faces keep their fronts.
    add(prism_solid({{0, -s},
                     {length + overlap, -s},
                     {length + overlap, rise - 0.2f},
                     {length, rise},
                     {0, 0}},
                    width)
            .place(Transform3D(Basis(d, Vector3(0, 1, 0), across), foot))
            .build("Ramps"));
  }
  void stairs(const Vector3& foot, const Vector3& dir, int steps, float rise, float depth,
              float width) {
    const Vector3 d = glm::normalize(dir), across = glm::cross(d, Vector3(0, 1, 0));
    add(stairs_solid(steps, rise, depth, width, -sink("Stairs"))
            .place(Transform3D(Basis(d, Vector3(0, 1, 0), across), foot))
            .build("Stairs"));
  }
  // A bush: a few overlapping clumps of leaves around `at`, the largest in the middle.
  void bush(const Vector3& at, float radius) {
    const float seed = at.x * 12.9898f + at.z * 78.233f;
    for (int k = 0; k < 4; ++k) {
      const float a = seed + 2.1f * k, r = radius * (k == 0 ? 1.0f : 0.55f + 0.1f * (k % 2));
      const Vector3 offset =
          k == 0 ? Vector3(0) : Vector3(std::cos(a), 0.0f, std::sin(a)) * (radius * 0.6f);
      add(ellipsoid_solid({r, r * 0.8f, r}, k == 0 ? 16 : 12)
              .place(Transform3D(at + offset + Vector3(0, r * 0.6f, 0)))
              .build("Foliage_Bushes"));
    }
  }
  // A glazed window in a wall: a dark room behind the pane, the pane, a frame round it and a
  // sill below. `wall`: x along the wall, y up, z out of its face (at z = 0).
  void window(const Transform3D& wall, float width, float height, const char* frame_part,
              const char* sill_part) {
    const float w = width * 0.5f, hh = height * 0.5f;
    on_wall("Interior", wall, {-w - 0.02f, -hh - 0.02f, -0.03f}, {w + 0.02f, hh + 0.02f, 0.02f});
    on_wall("Glass_Windows", wall, {-w - 0.04f, -hh - 0.04f, 0.045f},
            {w + 0.04f, hh + 0.04f, 0.055f});
    add(ring_solid({-w - 0.08f, -hh - 0.08f}, {w + 0.08f, hh + 0.08f}, {-w, -hh}, {w, hh}, -0.04f,
                   0.09f)
            .place(wall * Transform3D(Basis(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0)),
                                      Vector3(0)))
            .build(frame_part));
    on_wall(sill_part, wall, {-w - 0.15f, -hh - 0.2f, -0.05f}, {w + 0.15f, -hh - 0.07f, 0.16f},
            0.01f);
  }
  // A door: a leaf of boards between two jambs under a lintel, standing on the floor.
  void door(const Transform3D& wall, float width, float height) {
    const float w = width * 0.5f, s = sink("Woodwork");
    on_wall("Woodwork", wall, {-w, -s, -0.03f}, {w, height, 0.05f}, 0.01f);
    for (const float side : {-1.0f, 1.0f}) {
      const float inner = side * (w + 0.01f), outer = side * (w + 0.1f);
      on_wall("Woodwork", wall, {std::min(inner, outer), -s, -0.05f},
              {std::max(inner, outer), height + 0.02f, 0.08f});
    }
    on_wall("Stonework", wall, {-w - 0.15f, height + 0.01f, -0.06f},
            {w + 0.15f, height + 0.18f, 0.11f}, 0.01f);
  }

  std::vector<MapPiece>& pieces() { return pieces_; }
  const std::vector<MapPiece>& pieces() const { return pieces_; }
  const std::string& name() const { return name_; }

  std::vector<Look> looks;
  Spot player_start{};
  std::vector<Spot> spawns;
  std::vector<View> views;
  Spot fighter_spot{};
  std::vector<Vector3> hall_lights;

 private:
  std::string name_;
  std::vector<MapPiece> pieces_;
};

// The frame of a wall face for `Map::on_wall`: `at` on the face, `out` its outward normal.
Transform3D wall_frame(const Vector3& at, const Vector3& out) {
  const Vector3 z = glm::normalize(out), x = glm::cross(Vector3(0, 1, 0), z);
  return Transform3D(Basis(x, Vector3(0, 1, 0), z), at);
}

const Transform3D kToModelUnits(eng::basis_from_scale(Vector3(1.0f / kMapScale)), Vector3(0));

Transform3D heading(const Spot& s) {
  return Transform3D(eng::basis_from_axis_angle({0, 1, 0}, glm::radians(s.heading_degrees)), s.at);
}
ModelNode marker(std::string name, const Transform3D& t) {
  Transform3D in_units = t;
  in_units.origin /= kMapScale;
  return ModelNode{std::move(name), in_units, nullptr, {}};
}

// Texture coordinates from metres to tiles; a sign shows its texture once over each face.
void fit_texture(const std::string& part, float tile, eng::SurfaceArrays& a) {
  if (part != "Sign_Opaque") {
    for (Vector2& uv : a.uvs) uv /= tile;
    return;
  }
  // Faces are runs of vertices with one normal (the sign is a box).
  size_t start = 0;
  while (start < a.uvs.size()) {
    size_t end = start;
    Vector2 lo(1e9f), hi(-1e9f);
    while (end < a.uvs.size() && a.normals[end] == a.normals[start]) {
      lo = glm::min(lo, a.uvs[end]);
      hi = glm::max(hi, a.uvs[end]);
      ++end;
    }
    for (size_t i = start; i < end; ++i)
      a.uvs[i] = (a.uvs[i] - lo) / glm::max(hi - lo, Vector2(1e-6f));
    start = end;
  }
}

ModelNode build_model(const Map& map) {
  ModelNode root{map.name(), {}, nullptr, {}};
  for (const char* part : kParts) {
    const auto look = std::find_if(map.looks.begin(), map.looks.end(),
                                   [&](const Look& l) { return std::string(l.part) == part; });
    eng::SurfaceArrays merged;
    for (const MapPiece& p : map.pieces()) {
      if (p.part != part) continue;
      const int base = static_cast<int>(merged.positions.size());
      merged.positions.insert(merged.positions.end(), p.arrays.positions.begin(),
                              p.arrays.positions.end());
      merged.normals.insert(merged.normals.end(), p.arrays.normals.begin(), p.arrays.normals.end());
      merged.uvs.insert(merged.uvs.end(), p.arrays.uvs.begin(), p.arrays.uvs.end());
      for (const int i : p.arrays.indices) merged.indices.push_back(base + i);
    }
    if (merged.positions.empty()) continue;
    if (look == map.looks.end()) continue;
    const float tile = look->surface ? surface_texture(*look->surface).tile_metres : 1.0f;
    fit_texture(part, tile, merged);
    // Tangents follow the texture in metres; the model is in 1/11 m.
    merged.tangents = eng::generate_tangents(merged);
    for (Vector3& p : merged.positions) p = kToModelUnits.xform(p);
    root.add({part, {}, single_surface_mesh(part, merged, material_for(*look)), {}});
  }

  ModelNode markers{"Markers", {}, nullptr, {}};
  markers.add(marker("PlayerStart", heading(map.player_start)));
  ModelNode& spawns = markers.add({"EnemySpawns", {}, nullptr, {}});
  for (size_t i = 0; i < map.spawns.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Spawn%02d", static_cast<int>(i + 1));
    spawns.add(marker(name, heading(map.spawns[i])));
  }
  ModelNode& views = markers.add({"LobbyViews", {}, nullptr, {}});
  for (const View& v : map.views)
    views.add(marker(v.name, Transform3D(v.at).looking_at(v.look_at)));
  views.add(marker("FighterSpot", heading(map.fighter_spot)));
  root.add(std::move(markers));
  // Beside the markers, not among them: the arena scenes copy every marker as a place.
  if (!map.hall_lights.empty()) {
    ModelNode& lights = root.add({"HallLights", {}, nullptr, {}});
    for (size_t i = 0; i < map.hall_lights.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Light%02d", static_cast<int>(i + 1));
      lights.add(marker(name, Transform3D(map.hall_lights[i])));
    }
  }
  return root;
}

// A floor slab whose top is laid in squares of one texture tile, each turned or mirrored by a
// hash of its place, so that a large floor shows no stain repeating every tile. The squares'
// edges fall on the texture's joints (which run through the middle of its tile) and its seams
// in their middles, where it tiles.
void slab_floor(Map& m, const Vector3& min, const Vector3& max, float tile) {
  SolidBuilder s;
  const Vector3 lo = min, hi = max;
  s.face({{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
         {0, -1, 0});
  s.face({{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}},
         {-1, 0, 0});
  s.face({{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},
         {1, 0, 0});
  s.face({{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}},
         {0, 0, -1});
  s.face({{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
         {0, 0, 1});
  const float half = tile * 0.5f;
  auto edge = [&](float v) { return std::floor((v - half) / tile) * tile + half; };
  for (float x0 = edge(lo.x); x0 < hi.x; x0 += tile) {
    for (float z0 = edge(lo.z); z0 < hi.z; z0 += tile) {
      const float xa = std::max(x0, lo.x), xb = std::min(x0 + tile, hi.x);
      const float za = std::max(z0, lo.z), zb = std::min(z0 + tile, hi.z);
      const Vector2 centre(x0 + half, z0 + half);
      const std::uint32_t turn =
          static_cast<std::uint32_t>(std::lround(x0 * 7.0f + z0 * 131.0f + 1000.0f)) *
              2654435761u >>
          29;
      std::vector<Vector3> corners = {
          {xa, hi.y, za}, {xa, hi.y, zb}, {xb, hi.y, zb}, {xb, hi.y, za}};
      std::vector<Vector2> uvs;
      for (const Vector3& p : corners) {
        Vector2 d(p.x - centre.x, p.z - centre.y);
        if (turn & 4u) std::swap(d.x, d.y);
        if (turn & 1u) d.x = -d.x;
        if (turn & 2u) d.y = -d.y;
        uvs.push_back(d + Vector2(tile));
      }
      s.curved_face(corners, std::vector<Vector3>(4, Vector3(0, 1, 0)), uvs);
    }
  }
  m.solid("Floor", std::move(s));
}

// ---- shared furniture

void low_wall(Map& m, float x, float z, float length, bool along_x, const char* cap) {
  const float hx = along_x ? length / 2 : 0.25f, hz = along_x ? 0.25f : length / 2;
  m.standing("LowWalls", x - hx, z - hz, x + hx, z + hz, 1.1f, 0.01f);
  if (cap)
    m.box(cap, {x - hx - 0.05f, 1.05f, z - hz - 0.05f}, {x + hx + 0.05f, 1.17f, z + hz + 0.05f},
          0.015f);
}

// A pallet rack along x, 4 m high: the load of cartons as one block, blue uprights every 2.5 m
// before both its faces and an orange beam under each of its four shelves.
void rack(Map& m, float x0, float z0, float x1, float z1) {
  const float height = 4.0f;
  m.standing("Goods", x0 + 0.15f, z0 + 0.1f, x1 - 0.15f, z1 - 0.1f, height - 0.05f);
  const int bays = static_cast<int>(std::lround((x1 - x0) / 2.5f));
  for (int i = 0; i <= bays; ++i) {
    const float x = x0 + 0.05f + (x1 - x0 - 0.1f) * i / bays;
    for (const auto& [a, b] : {std::pair{z0, z0 + 0.12f}, {z1 - 0.12f, z1}})
      m.standing("Racks", x - 0.05f, a, x + 0.05f, b, height + 0.05f);
  }
  for (int level = 1; level <= 4; ++level) {
    const float top = level * 1.0f;
    for (const auto& [a, b] : {std::pair{z0 - 0.02f, z0 + 0.11f}, {z1 - 0.11f, z1 + 0.02f}})
      m.box("RackBeams", {x0 + 0.02f, top - 0.12f, a}, {x1 - 0.02f, top, b});
  }
}

// A concrete barrier: a sloped profile along x or z.
void barrier(Map& m, float x, float z, float length, bool along_x) {
  const float s = sink("LowWalls");
  const std::vector<Vector2> profile = {{-0.3f, -s},    {0.3f, -s},    {0.3f, 0.12f},
                                        {0.14f, 0.4f},  {0.12f, 1.1f}, {-0.12f, 1.1f},
                                        {-0.14f, 0.4f}, {-0.3f, 0.12f}};
  // The prism's outline is across the barrier, its extrusion along it.
  const Basis b = along_x ? Basis(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(-1, 0, 0))
                          : Basis(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
  m.add(prism_solid(profile, length).place(Transform3D(b, Vector3(x, 0, z))).build("LowWalls"));
}

// A tiled roof pitched at 30° over a house's walls (`min`..`max`, the ridge along x): a plaster
// gable under it, two slabs of tiles meeting at the ridge as one solid, a ridge cap and
// perhaps a chimney. Its slopes are walkable, out of every path's reach.
void gable_roof(Map& m, const Vector3& min, const Vector3& max, bool chimney) {
  const float h = max.y, z0 = min.z, z1 = max.z, mid = (z0 + z1) * 0.5f, half = (z1 - z0) * 0.5f;
  const float slope = std::tan(glm::radians(30.0f)), thick = 0.2f, eave = 0.4f, verge = 0.25f;
  const float ridge = h + half * slope;
  // Outlines in (z, y), extruded along x about the house's middle.
  const Transform3D along_x(Basis(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(-1, 0, 0)),
                            Vector3((min.x + max.x) * 0.5f, 0, 0));
  const float length = max.x - min.x;
  m.add(prism_solid({{z0 + 0.01f, h - 0.3f},
                     {z1 - 0.01f, h - 0.3f},
                     {z1 - 0.01f, h - 0.02f},
                     {mid, ridge - 0.03f},
                     {z0 + 0.01f, h - 0.02f}},
                    length - 0.02f)
            .place(along_x)
            .build("Houses"));
  SolidBuilder roof = prism_solid({{z0 - eave, h - eave * slope},
                                   {mid, ridge},
                                   {mid, ridge + thick},
                                   {z0 - eave, h - eave * slope + thick}},
                                  length + 2 * verge);
  roof.merge(prism_solid({{z1 + eave, h - eave * slope},
                          {z1 + eave, h - eave * slope + thick},
                          {mid, ridge + thick},
                          {mid, ridge}},
                         length + 2 * verge));
  m.add(roof.place(along_x).build("Roof"));
  const float top = ridge + thick;
  m.box("Stonework", {min.x - verge + 0.02f, top - 0.05f, mid - 0.12f},
        {max.x + verge - 0.02f, top + 0.07f, mid + 0.12f}, 0.02f);
  if (chimney) {
    m.box("Stonework", {max.x - 1.6f, h - 0.2f, mid + 0.3f}, {max.x - 0.9f, top + 0.9f, mid + 1.0f},
          0.02f);
  }
}

// ---- the village square: 64 x 44 m under open sky

Map tarven() {
  Map m("tarven");
  m.looks.assign(std::begin(kTarvenLooks), std::end(kTarvenLooks));
  m.looks.insert(m.looks.end(), std::begin(kCommonLooks), std::end(kCommonLooks));

  m.box("Floor", {-32.5f, -0.5f, -22.5f}, {32.5f, 0, 22.5f});
  // Perimeter: one ring of brick, capped by a ring of coping stones wider on both sides.
  m.solid("Walls", ring_solid({-32, -22}, {32, 22}, {-31, -21}, {31, 21}, -sink("Walls"), 5.0f));
  m.solid("Stonework", ring_solid({-32.06f, -22.06f}, {32.06f, 22.06f}, {-30.94f, -20.94f},
                                  {30.94f, 20.94f}, 4.92f, 5.14f));

  // Houses: plaster on a stone plinth, a cornice, a flat roof that no path reaches. Those in
  // the corners and along the walls reach into the perimeter.
  struct House {
    Vector3 min, max;
    bool chimney;
  };
  const House houses[] = {{{-31.5f, 0, -21.5f}, {-22, 8, -13}, true},
                          {{21, 0, 13}, {31.5f, 7, 21.5f}, false},
                          {{-8, 0, 15}, {4, 6, 21.5f}, true},
                          {{12, 0, -21.5f}, {22, 6.5f, -16}, false}};
  for (const House& h : houses) {
    m.standing("Houses", h.min.x, h.min.z, h.max.x, h.max.z, h.max.y);
    m.box("Stonework", {h.min.x - 0.04f, -sink("Stonework"), h.min.z - 0.04f},
          {h.max.x + 0.04f, 0.6f, h.max.z + 0.04f}, 0.01f);
    m.box("Stonework", {h.min.x - 0.08f, h.max.y - 0.35f, h.min.z - 0.08f},
          {h.max.x + 0.08f, h.max.y - 0.04f, h.max.z + 0.08f}, 0.02f);
    gable_roof(m, h.min, h.max, h.chimney);
  }
  // Windows and doors on the faces toward the square.
  m.window(wall_frame({-27.5f, 3, -13}, {0, 0, 1}), 5, 2, "Woodwork", "Stonework");
  m.door(wall_frame({-23.2f, 0, -13}, {0, 0, 1}), 1.2f, 2.2f);
  m.window(wall_frame({-3.5f, 3, 15}, {0, 0, -1}), 5, 2, "Woodwork", "Stonework");
  m.door(wall_frame({1.5f, 0, 15}, {0, 0, -1}), 1.2f, 2.2f);
  m.window(wall_frame({21, 3, 17}, {-1, 0, 0}), 4, 2, "Woodwork", "Stonework");
  m.window(wall_frame({17, 3.2f, -16}, {0, 0, 1}), 3, 1.6f, "Woodwork", "Stonework");
  m.door(wall_frame({14, 0, -16}, {0, 0, 1}), 1.2f, 2.2f);

  // The second level: a 3 m platform in the middle, a walkway along the south wall on posts,
  // and a bridge between them with a grating over its middle.
  m.box("Platform", {-6, -sink("Platform"), -5}, {6, 3, 5}, 0.04f);
  m.box("Walkway", {-20, 2.7f, -20.5f}, {10, 3, -16.5f}, 0.02f);
  for (const float x : {-19.6f, -10.0f, 0.0f, 9.6f}) {
    for (const float z : {-20.1f, -16.9f})
      m.standing("Posts", x - 0.2f, z - 0.2f, x + 0.2f, z + 0.2f, 2.8f, 0.02f);
  }
  m.box("Walkway", {-1.5f, 2.7f, -16.5f + kJoint}, {1.5f, 3, -14 - kJoint});
  m.box("Walkway", {-1.5f, 2.7f, -7 + kJoint}, {1.5f, 3, -5 - kJoint});
  m.box("Grating", {-1.5f, 2.96f, -14}, {1.5f, 3, -7});
  for (const float x : {-1.38f, 1.38f})
    m.box("Walkway", {x - 0.07f, 2.72f, -14.3f}, {x + 0.07f, 2.95f, -6.7f});
  m.ramp({-14, 0, 0}, {1, 0, 0}, 8, 3, 3);                                     // west, 20.6°
  m.stairs({6 + 9 * 0.45f + kJoint, 0, 0}, {-1, 0, 0}, 9, 0.3f, 0.45f, 2.4f);  // east
  m.stairs({-17, 0, -16.5f + 9 * 0.45f + kJoint}, {0, 0, -1}, 9, 0.3f, 0.45f,
           2.4f);  // to the walkway

  for (const auto& [x, z] : {std::pair{-16.0f, 8.0f},
                             {-15.0f, 12.0f},
                             {-10.0f, -10.0f},
                             {12.0f, 9.0f},
                             {18.0f, 3.0f},
                             {16.0f, -8.0f},
                             {24.0f, -4.5f},
                             {-20.0f, -6.0f},
                             {8.0f, 13.5f},
                             {-2.0f, 10.0f}}) {
    m.crate(x, z, 1.2f);
  }
  for (const auto& [x, z] :
       {std::pair{-6.0f, 12.0f}, {14.0f, 16.0f}, {25.0f, -12.0f}, {-26.0f, -10.0f}}) {
    m.barrel(x, z, 0.4f, 1.0f);
  }
  low_wall(m, -10, 5, 4, true, "Stonework");
  low_wall(m, 10, -12, 4, true, "Stonework");
  low_wall(m, 20, 9, 4, false, "Stonework");
  low_wall(m, -20, 14, 4, false, "Stonework");
  low_wall(m, 4, -9, 4, true, "Stonework");

  // A chain-link fence on posts near the east wall, a sign on the west wall.
  m.standing("Fence_Chainlink", 28.955f, -15, 28.995f, -7, 2.4f);
  for (const float z : {-15.0f, -13.0f, -11.0f, -9.0f, -7.0f}) {
    m.add(cylinder_solid(0.04f, 2.5f + sink("Metalwork"), 10)
              .place(Transform3D(Vector3(28.975f, -sink("Metalwork"), z)))
              .build("Metalwork"));
  }
  m.on_wall("Sign_Opaque", wall_frame({-31, 3, 0}, {1, 0, 0}), {-2, -0.5f, -0.03f},
            {2, 0.5f, 0.06f});
  for (const auto& [at, radius] : {std::pair{Vector3(-28.5f, 0, 10), 0.9f},
                                   {Vector3(-28.5f, 0, 16), 1.1f},
                                   {Vector3(28.5f, 0, -18), 1.0f},
                                   {Vector3(28.5f, 0, 4), 0.8f},
                                   {Vector3(-12, 0, 19.5f), 1.0f},
                                   {Vector3(10, 0, 19.5f), 0.9f}}) {
    m.bush(at, radius);
  }

  m.player_start = {{-26, 0, 0}, -90};
  m.spawns = {{{-18, 0, -2}, -90}, {{-12, 0, 17}, 180}, {{-20, 0, -11}, -45}, {{-12, 3, -18.5f}, 0},
              {{-3.5f, 3, 2}, 90}, {{14, 0, 0}, 90},    {{20, 0, -12}, 90},   {{26, 0, 8}, 90},
              {{8, 0, 18}, 135},   {{24, 0, -1}, 90}};
  m.fighter_spot = {{-22, 0, 5}, 0};
  m.views = {{"Home", {-18.6f, 1.55f, 6.1f}, {-22, 1.1f, 5}},
             {"Arsenal", {-19, 1.5f, 10}, {-21, 1.2f, 14}},
             {"Settings", {-22, 6, 12}, {0, 1, 0}}};
  return m;
}

// ---- the warehouse: a 56 x 36 m hall under a roof

// The hall's lights: two rows of three strip lamps under every other roof beam.
constexpr float kBeamSpacing = 9.0f;
constexpr float kLampBeams[] = {-18.0f, 0.0f, 18.0f};
constexpr float kLampRows[] = {-7.0f, 7.0f};

Map warehouse() {
  Map m("warehouse");
  m.looks.assign(std::begin(kWarehouseLooks), std::end(kWarehouseLooks));
  m.looks.insert(m.looks.end(), std::begin(kCommonLooks), std::end(kCommonLooks));

  slab_floor(m, {-28.5f, -0.5f, -18.5f}, {28.5f, 0, 18.5f},
             surface_texture(SurfaceKind::Concrete).tile_metres);
  // Walls: north and south full length, east and west between them, reaching into them but
  // a centimetre in from their ends and tops. The south wall has two window openings.
  const float top = 9.3f;
  m.standing("Walls", -28, 17, 28, 18, top);
  m.box("Walls", {-28, -sink("Walls"), -18}, {28, 5, -17});
  m.box("Walls", {-28, 7, -18}, {28, top, -17});
  for (const auto& [x0, x1] : {std::pair{-27.98f, -20.0f}, {-10.0f, 10.0f}, {20.0f, 27.98f}})
    m.box("Walls", {x0, 4.9f, -17.99f}, {x1, 7.1f, -17.01f});
  m.box("Walls", {-27.99f, -sink("Walls") + 0.01f, -17.5f}, {-27, top - 0.02f, 17.5f});
  m.box("Walls", {27, -sink("Walls") + 0.01f, -17.5f}, {27.99f, top - 0.02f, 17.5f});
  // A concrete plinth along the inside, proud of the cladding.
  m.solid("Stonework", ring_solid({-27.4f, -17.4f}, {27.4f, 17.4f}, {-26.96f, -16.96f},
                                  {26.96f, 16.96f}, -sink("Stonework"), 1.2f));
  for (const float x : {-15.0f, 15.0f}) {
    // Steel-framed windows: a frame in the opening, mullions every two metres, the pane.
    const Transform3D into_wall(Basis(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0)),
                                Vector3(x, 6, -17.5f));
    m.add(
        ring_solid({-5.05f, -1.05f}, {5.05f, 1.05f}, {-4.95f, -0.95f}, {4.95f, 0.95f}, -0.1f, 0.1f)
            .place(into_wall)
            .build("Metalwork"));
    for (const float mx : {-3.0f, -1.0f, 1.0f, 3.0f})
      m.box("Metalwork", {x + mx - 0.03f, 5.01f, -17.58f}, {x + mx + 0.03f, 6.99f, -17.42f});
    m.box("Glass_Windows", {x - 4.98f, 5.02f, -17.52f}, {x + 4.98f, 6.98f, -17.48f});
  }
  // The roof overhangs the walls; steel beams under it carry the lamps.
  // Four skylights run north to south between the beams: the roof is panels between them
  // and, along each long side, a strip 2 cm thinner that the panels reach into (no slit to the
  // sky); 9.5 m at the top.
  constexpr float kSkylights[] = {-13.5f, -4.5f, 4.5f, 13.5f};
  const float sky_half = 1.0f, sky_z = 10.0f;
  m.box("Roof", {-28.38f, 9.02f, -18.4f}, {28.38f, 9.48f, -sky_z});
  m.box("Roof", {-28.38f, 9.02f, sky_z}, {28.38f, 9.48f, 18.4f});
  float from = -28.4f;
  for (const float x : kSkylights) {
    m.box("Roof", {from, 9, -sky_z - 0.2f}, {x - sky_half, 9.5f, sky_z + 0.2f});
    from = x + sky_half;
  }
  m.box("Roof", {from, 9, -sky_z - 0.2f}, {28.4f, 9.5f, sky_z + 0.2f});
  for (const float x : kSkylights) {
    m.box("Glass_Windows", {x - sky_half - 0.05f, 9.23f, -sky_z - 0.05f},
          {x + sky_half + 0.05f, 9.27f, sky_z + 0.05f});
    m.solid("Metalwork", ring_solid({x - sky_half - 0.15f, -sky_z - 0.15f},
                                    {x + sky_half + 0.15f, sky_z + 0.15f},
                                    {x - sky_half + 0.02f, -sky_z + 0.02f},
                                    {x + sky_half - 0.02f, sky_z - 0.02f}, 9.3f, 9.7f));
  }
  // Flashing round the roof's edge, and the plant on it.
  m.solid("Metalwork", ring_solid({-28.45f, -18.45f}, {28.45f, 18.45f}, {-28.3f, -18.3f},
                                  {28.3f, 18.3f}, 9.4f, 9.62f));
  m.box("Metalwork", {-24, 9.45f, 12}, {-21.5f, 10.7f, 14}, 0.02f);
  m.box("Metalwork", {20, 9.45f, -15}, {22, 10.4f, -13.2f}, 0.02f);
  m.add(cylinder_solid(0.45f, 0.7f, 16)
            .place(Transform3D(Vector3(21, 10.35f, -14.1f)))
            .build("Metalwork"));
  for (int i = -2; i <= 2; ++i) {
    const float x = kBeamSpacing * i;
    m.box("Metalwork", {x - 0.15f, 8.4f, -17.3f}, {x + 0.15f, 9.05f, 17.3f});
  }
  for (const float x : kLampBeams) {
    for (const float z : kLampRows) {
      m.box("Metalwork", {x - 0.2f, 8.2f, z - 1.2f}, {x + 0.2f, 8.45f, z + 1.2f}, 0.01f);
      m.box("Lamps", {x - 0.17f, 8.17f, z - 1.15f}, {x + 0.17f, 8.22f, z + 1.15f});
      m.hall_lights.push_back({x, 7.9f, z});
    }
  }

  // The mezzanine along the north wall, on columns, with a ramp at its east end and stairs at
  // its west end; a grating set into its deck.
  m.box("Walkway", {-20, 2.9f, 10}, {-5 - kJoint, 3.2f, 17.3f});
  m.box("Walkway", {5 + kJoint, 2.9f, 10}, {23.3f, 3.2f, 17.3f});
  m.box("Walkway", {-5, 2.9f, 10}, {5, 3.2f, 11 - kJoint});
  m.box("Walkway", {-5, 2.9f, 16 + kJoint}, {5, 3.2f, 17.3f});
  m.box("Grating", {-5, 3.16f, 11}, {5, 3.2f, 16});
  for (const float z : {11.12f, 15.88f})
    m.box("Walkway", {-5.3f, 2.92f, z - 0.07f}, {5.3f, 3.15f, z + 0.07f});
  for (const float x : {-19.75f, -10.0f, 0.0f, 10.0f, 22.6f})
    m.standing("Posts", x - 0.2f, 10.4f, x + 0.2f, 10.8f, 3.0f, 0.01f);
  // A yellow toe plate along the deck's open edges, but where the stairs and the ramp arrive.
  m.box("Posts", {-16.7f, 3.1f, 9.97f}, {19.9f, 3.32f, 10.05f});
  m.box("Posts", {-20.05f, 3.1f, 10.1f}, {-19.97f, 3.32f, 17.2f});
  m.ramp({21.5f, 0, 2}, {0, 0, 1}, 8, 3.2f, 3);  // 21.8°
  m.stairs({-18, 0, 10 - 9 * 0.45f - kJoint}, {0, 0, 1}, 9, 0.32f, 0.45f, 2.4f);

  // Pallet racks full of cartons and containers: their tops are out of reach.
  for (const float z : {-12.0f, -6.0f}) {
    rack(m, -14, z, -4, z + 1.2f);
    rack(m, 4, z, 14, z + 1.2f);
  }
  auto container = [&](float x0, float z0, float x1, float z1) {
    m.standing("Containers", x0, z0, x1, z1, 2.6f, 0.03f);
    for (const float x : {x0, x1}) {
      for (const float z : {z0, z1}) {
        const float cx = x == x0 ? x0 + 0.06f : x1 - 0.06f, cz = z == z0 ? z0 + 0.06f : z1 - 0.06f;
        m.box("Metalwork", {cx - 0.09f, -sink("Metalwork"), cz - 0.09f},
              {cx + 0.09f, 2.63f, cz + 0.09f}, 0.01f);
      }
    }
  };
  container(-26.5f, -16.5f, -20.5f, -14.1f);
  container(18, -16.5f, 24, -14.1f);
  container(19.5f, -8, 21.9f, -2);
  auto pallet = [&](float x0, float z0) {
    const float x1 = x0 + 2.2f;
    for (int k = 0; k < 5; ++k)
      m.box("Pallets", {x0, 0.12f, z0 + 0.265f * k}, {x1, 0.15f, z0 + 0.265f * k + 0.14f});
    for (const float s : {0.02f, 0.55f, 1.08f})
      m.box("Pallets", {x0 + 0.01f, -sink("Pallets"), z0 + s}, {x1 - 0.01f, 0.13f, z0 + s + 0.1f});
  };
  pallet(-2, 0);
  pallet(8, 4);
  for (const auto& [x, z] : {std::pair{-20.0f, -6.0f},
                             {-24.0f, 6.0f},
                             {-8.0f, 2.0f},
                             {6.0f, 2.5f},
                             {16.0f, -8.0f},
                             {12.0f, 8.0f},
                             {0.0f, -15.0f},
                             {-12.0f, 6.0f},
                             {25.0f, 12.0f}}) {
    m.crate(x, z, 1.2f);
  }
  barrier(m, 0, -2, 4, true);
  barrier(m, 16, 0, 4, false);

  // A chain-link cage in the west corner, its door on the north side: panels end inside
  // their posts, the wall end inside the wall.
  m.standing("Fence_Chainlink", -27.1f, -2.02f, -22, -1.98f, 2.6f);
  m.standing("Fence_Chainlink", -22.02f, -1.97f, -21.98f, 2.5f, 2.6f);
  m.standing("Fence_Chainlink", -27.1f, 3.98f, -23.5f, 4.02f, 2.6f);
  for (const auto& [x, z] : {std::pair{-22.0f, -2.0f},
                             {-24.5f, -2.0f},
                             {-22.0f, 2.5f},
                             {-22.0f, 0.25f},
                             {-23.5f, 4.0f},
                             {-25.3f, 4.0f}}) {
    m.add(cylinder_solid(0.05f, 2.7f + sink("Metalwork"), 10)
              .place(Transform3D(Vector3(x, -sink("Metalwork"), z)))
              .build("Metalwork"));
  }
  m.on_wall("Sign_Opaque", wall_frame({27, 3.75f, 0}, {-1, 0, 0}), {-3, -0.75f, -0.03f},
            {3, 0.75f, 0.06f});
  for (const Vector3& b : {Vector3(-25.5f, 0, 15.5f), Vector3(25.5f, 0, 15.5f)}) m.bush(b, 0.6f);
  m.bush({25.5f, 0, -11}, 0.5f);

  m.player_start = {{-24, 0, 9}, -90};
  m.spawns = {{{-24, 0, -8}, -90},    {{-16, 0, -2}, -90}, {{-9, 0, -8.4f}, -90},
              {{-10, 3.2f, 14}, 180}, {{-2, 0, 6}, 180},   {{9, 0, -8.4f}, 90},
              {{16, 0, 5}, 90},       {{24, 0, -10}, 90},  {{14, 3.2f, 13.5f}, 180},
              {{2, 0, 13}, 180}};
  m.fighter_spot = {{-18, 0, 1}, 0};
  m.views = {{"Home", {-14.6f, 1.55f, 2.2f}, {-18, 1.1f, 1}},
             {"Arsenal", {-14, 1.5f, -1}, {-16, 1.2f, 3}},
             {"Settings", {-20, 6, 8}, {0, 1, -6}}};
  return m;
}

Map build(Arena arena) { return arena == Arena::Tarven ? tarven() : warehouse(); }

}  // namespace

const char* arena_name(Arena arena) { return arena == Arena::Tarven ? "tarven" : "warehouse"; }

std::vector<MapPiece> arena_pieces(Arena arena) { return build(arena).pieces(); }

std::vector<Vector3> arena_hall_lights(Arena arena) { return build(arena).hall_lights; }

ModelNode build_arena_map(Arena arena) { return build_model(build(arena)); }

void write_arena_maps(AssetOutput& out) {
  make_surface_textures();
  const std::unique_ptr<eng::Node3D> scenes[] = {to_scene(build_arena_map(Arena::Tarven)),
                                                 to_scene(build_arena_map(Arena::Warehouse))};
  // The trees share only their textures, which encoding reads.
  std::vector<std::uint8_t> bytes[2];
  std::string errors[2];
  {
    eng::WorkerPool pool(2);
    for (int i = 0; i < 2; ++i)
      pool.submit([&, i] { bytes[i] = eng::save_glb_to_memory(*scenes[i], &errors[i]); });
    pool.wait_all();
  }
  const std::vector<std::string> paths[] = {{"maps/tarven.glb", "maps/maps.glb"},
                                            {"maps/warehouse.glb"}};
  for (int i = 0; i < 2; ++i) {
    for (const std::string& path : paths[i]) {
      if (bytes[i].empty())
        out.fail("cannot write " + path + ": " + errors[i]);
      else
        out.write_bytes(path, bytes[i]);
    }
  }
}

ModelNode build_tarven_map() { return build_arena_map(Arena::Tarven); }
ModelNode build_warehouse_map() { return build_arena_map(Arena::Warehouse); }

}  // namespace assetgen
