#include "tools/assetgen/maps.h"

#include <cmath>
#include <map>

#include "engine/scene3d/image.h"
#include "engine/scene3d/texture.h"
#include "tools/assetgen/geometry.h"

namespace assetgen {

namespace {

using eng::Color;
using Settings = eng::StandardMaterialSettings;

// ---- layout records (metres; the floor's top is y = 0)

struct Block {
  const char* part;
  Vector3 min, max;
};
struct Ramp {
  const char* part;
  Vector3 foot;  // centre of the low edge, on the floor
  Vector3 dir;   // uphill, horizontal
  float length, rise, width;
};
struct Stairs {
  const char* part;
  Vector3 foot;  // centre of the first step's front edge, on the floor
  Vector3 dir;   // uphill, horizontal
  int steps;
  float rise, depth, width;
};
struct Bush {
  Vector3 at;
  float radius;
};
struct Spot {
  Vector3 at;
  float heading_degrees;  // yaw of -Z, left-positive
};
struct View {
  const char* name;
  Vector3 at, look_at;
};
struct Layout {
  std::string name;
  std::vector<Block> blocks;
  std::vector<Ramp> ramps;
  std::vector<Stairs> stairs;
  std::vector<Bush> foliage;
  Spot player_start;
  std::vector<Spot> spawns;
  std::vector<View> views;
  Spot fighter_spot;
};

// ---- materials

enum class Alpha { None, OpaqueTexture, MostlyClear, MostlySolid, TranslucentColour };

struct Look {
  const char* part;
  const char* material;
  Color colour;
  float roughness;
  Alpha alpha = Alpha::None;
};
// Every part of either map, in the order the meshes are written.
const Look kLooks[] = {
    {"Floor", "ground", {0.42f, 0.4f, 0.36f}, 0.95f},
    {"Walls", "wall", {0.55f, 0.5f, 0.44f}, 0.9f},
    {"Houses", "building", {0.62f, 0.55f, 0.46f}, 0.85f},
    {"Roof", "roof", {0.3f, 0.3f, 0.32f}, 0.8f},
    {"Platform", "stone", {0.5f, 0.48f, 0.45f}, 0.9f},
    {"Walkway", "planks", {0.45f, 0.33f, 0.22f}, 0.8f},
    {"Posts", "planks", {0.45f, 0.33f, 0.22f}, 0.8f},
    {"Ramps", "stone", {0.5f, 0.48f, 0.45f}, 0.9f},
    {"Stairs", "stone", {0.5f, 0.48f, 0.45f}, 0.9f},
    {"Racks", "steel", {0.32f, 0.36f, 0.42f}, 0.5f},
    {"Containers", "container", {0.55f, 0.22f, 0.12f}, 0.6f},
    {"Pallets", "planks", {0.45f, 0.33f, 0.22f}, 0.8f},
    {"Cover", "crates", {0.5f, 0.38f, 0.22f}, 0.85f},
    {"LowWalls", "wall", {0.55f, 0.5f, 0.44f}, 0.9f},
    {"Foliage_Bushes", "foliage", {0.2f, 0.38f, 0.16f}, 0.9f},
    {"Sign_Opaque", "sign_opaque", {1, 1, 1}, 0.7f, Alpha::OpaqueTexture},
    {"Fence_Chainlink", "fence_chainlink", {1, 1, 1}, 0.5f, Alpha::MostlyClear},
    {"Grating", "grating", {1, 1, 1}, 0.5f, Alpha::MostlySolid},
    {"Glass_Windows", "glass", {0.6f, 0.75f, 0.85f, 0.35f}, 0.1f, Alpha::TranslucentColour},
};

// A 64 x 64 texture laid out in 2 x 2 blocks, so that a 32 x 32 copy keeps exactly the share
// of clear pixels that `clear(x, y)` (on the 32 x 32 grid) gives.
eng::Ref<eng::Image> blocky(const std::function<bool(int, int)>& clear, const Color& solid) {
  auto image = std::make_shared<eng::Image>(64, 64, eng::Image::Format::RGBA8);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x)
      image->set_pixel(x, y, clear(x / 2, y / 2) ? solid.with_alpha(0) : solid);
  }
  return image;
}

eng::Ref<eng::Image> alpha_texture(Alpha alpha) {
  switch (alpha) {
    case Alpha::OpaqueTexture:  // every pixel opaque
      return blocky([](int, int) { return false; }, Color(0.85f, 0.7f, 0.1f));
    case Alpha::MostlyClear:  // diagonal chain-link wires; about 70 % clear
      return blocky(
          [](int x, int y) { return (x + y) % 8 != 0 && (x - y + 32) % 8 != 0 && y % 8 != 4; },
          Color(0.6f, 0.62f, 0.6f));
    case Alpha::MostlySolid:  // steel plate with slots; about 20 % clear
      return blocky([](int x, int y) { return x % 4 == 0 && y % 4 != 0; },
                    Color(0.35f, 0.36f, 0.38f));
    default:
      return nullptr;
  }
}

eng::Ref<eng::StandardMaterial3D> material_for(const Look& look) {
  auto m = make_material(look.material, look.colour, look.roughness);
  if (look.alpha == Alpha::None) return m;
  m->transparency = Settings::Transparency::Alpha;
  m->cull_mode = Settings::CullMode::Disabled;
  if (eng::Ref<eng::Image> image = alpha_texture(look.alpha)) {
    image->resource_name = look.material;
    m->albedo_texture = eng::ImageTexture::create_from_image(image);
  }
  return m;
}

// ---- geometry

class MapParts {
 public:
  SurfaceBuilder& part(const std::string& name) {
    auto it = parts_.find(name);
    if (it == parts_.end()) it = parts_.emplace(name, SurfaceBuilder(2.0f)).first;
    return it->second;
  }
  void block(const Block& b) {
    part(b.part).add(box(b.max - b.min), Transform3D((b.min + b.max) * 0.5f));
  }
  void ramp(const Ramp& r) {
    // A wedge: its slope from the foot up to the high edge, solid down to the floor.
    const Vector3 d = glm::normalize(r.dir), across = glm::cross(Vector3(0, 1, 0), d);
    part(r.part).add(prism({{0, 0}, {r.length, 0}, {r.length, r.rise}}, r.width),
                     Transform3D(Basis(d, Vector3(0, 1, 0), across), r.foot));
  }
  void stairs(const Stairs& s) {
    // Box steps standing on the floor, each one rise higher than the last.
    const Vector3 d = glm::normalize(s.dir), across = glm::cross(Vector3(0, 1, 0), d);
    for (int k = 1; k <= s.steps; ++k) {
      const Vector3 centre = s.foot + d * (s.depth * (k - 0.5f)) + Vector3(0, s.rise * k * 0.5f, 0);
      part(s.part).add(box({s.depth, s.rise * k, s.width}),
                       Transform3D(Basis(d, Vector3(0, 1, 0), across), centre));
    }
  }
  void bush(const Bush& b) {
    part("Foliage_Bushes")
        .add(ellipsoid({b.radius, b.radius * 0.8f, b.radius}),
             Transform3D(b.at + Vector3(0, b.radius * 0.6f, 0)));
  }
  const std::map<std::string, SurfaceBuilder>& all() const { return parts_; }

 private:
  std::map<std::string, SurfaceBuilder> parts_;
};

const Transform3D kToModelUnits(eng::basis_from_scale(Vector3(1.0f / kMapScale)), Vector3(0));

Transform3D heading(const Spot& s) {
  return Transform3D(eng::basis_from_axis_angle({0, 1, 0}, glm::radians(s.heading_degrees)), s.at);
}
ModelNode marker(std::string name, const Transform3D& t) {
  Transform3D in_units = t;
  in_units.origin /= kMapScale;
  return ModelNode{std::move(name), in_units, nullptr, {}};
}

ModelNode build_map(const Layout& l) {
  MapParts parts;
  for (const Block& b : l.blocks) parts.block(b);
  for (const Ramp& r : l.ramps) parts.ramp(r);
  for (const Stairs& s : l.stairs) parts.stairs(s);
  for (const Bush& b : l.foliage) parts.bush(b);

  ModelNode root{l.name, {}, nullptr, {}};
  for (const Look& look : kLooks) {
    const auto it = parts.all().find(look.part);
    if (it == parts.all().end()) continue;
    SurfaceBuilder b = it->second;
    b.transform_all(kToModelUnits);
    root.add({look.part, {}, single_surface_mesh(look.part, b.build(), material_for(look)), {}});
  }

  ModelNode markers{"Markers", {}, nullptr, {}};
  markers.add(marker("PlayerStart", heading(l.player_start)));
  ModelNode& spawns = markers.add({"EnemySpawns", {}, nullptr, {}});
  for (size_t i = 0; i < l.spawns.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Spawn%02d", static_cast<int>(i + 1));
    spawns.add(marker(name, heading(l.spawns[i])));
  }
  ModelNode& views = markers.add({"LobbyViews", {}, nullptr, {}});
  for (const View& v : l.views) views.add(marker(v.name, Transform3D(v.at).looking_at(v.look_at)));
  views.add(marker("FighterSpot", heading(l.fighter_spot)));
  root.add(std::move(markers));
  return root;
}

// A crate of 1.2 m, a barrel-sized block, a low wall along x or z (centres on the floor).
Block crate(float x, float z) {
  return {"Cover", {x - 0.6f, 0, z - 0.6f}, {x + 0.6f, 1.2f, z + 0.6f}};
}
Block barrel(float x, float z) {
  return {"Cover", {x - 0.4f, 0, z - 0.4f}, {x + 0.4f, 1.0f, z + 0.4f}};
}
Block wall_x(float x, float z, float length) {
  return {"LowWalls", {x - length / 2, 0, z - 0.25f}, {x + length / 2, 1.1f, z + 0.25f}};
}
Block wall_z(float x, float z, float length) {
  return {"LowWalls", {x - 0.25f, 0, z - length / 2}, {x + 0.25f, 1.1f, z + length / 2}};
}
Block post(float x, float z, float height) {
  return {"Posts", {x - 0.2f, 0, z - 0.2f}, {x + 0.2f, height, z + 0.2f}};
}

// Four perimeter walls, one metre thick, around [x0, x1] x [z0, z1] (outer faces).
void perimeter(Layout& l, float x0, float x1, float z0, float z1, float height) {
  l.blocks.push_back({"Walls", {x0, 0, z0}, {x1, height, z0 + 1}});
  l.blocks.push_back({"Walls", {x0, 0, z1 - 1}, {x1, height, z1}});
  l.blocks.push_back({"Walls", {x0, 0, z0 + 1}, {x0 + 1, height, z1 - 1}});
  l.blocks.push_back({"Walls", {x1 - 1, 0, z0 + 1}, {x1, height, z1 - 1}});
}

// ---- the village square: 64 x 44 m under open sky

Layout tarven() {
  Layout l;
  l.name = "tarven";
  l.blocks.push_back({"Floor", {-32, -0.5f, -22}, {32, 0, 22}});
  perimeter(l, -32, 32, -22, 22, 5);
  // Houses: their flat roofs are walkable but out of every path's reach.
  for (const Block& b :
       {Block{"Houses", {-31, 0, -21}, {-22, 8, -13}}, Block{"Houses", {21, 0, 13}, {31, 7, 21}},
        Block{"Houses", {-8, 0, 15}, {4, 6, 21}}, Block{"Houses", {12, 0, -21}, {22, 6.5f, -16}}}) {
    l.blocks.push_back(b);
  }
  // The second level: a 3 m platform in the middle, a walkway along the south wall on posts,
  // and a bridge between them.
  l.blocks.push_back({"Platform", {-6, 0, -5}, {6, 3, 5}});
  l.blocks.push_back({"Walkway", {-20, 2.7f, -20.5f}, {10, 3, -16.5f}});
  l.blocks.push_back({"Walkway", {-1.5f, 2.7f, -16.5f}, {1.5f, 3, -5}});
  for (const float x : {-19.6f, -10.0f, 0.0f, 9.6f}) {
    l.blocks.push_back(post(x, -20.1f, 2.7f));
    l.blocks.push_back(post(x, -16.9f, 2.7f));
  }
  l.blocks.push_back({"Grating", {-1.5f, 3, -14}, {1.5f, 3.04f, -7}});
  l.ramps.push_back({"Ramps", {-14, 0, 0}, {1, 0, 0}, 8, 3, 3});                     // west, 20.6°
  l.stairs.push_back({"Stairs", {10.05f, 0, 0}, {-1, 0, 0}, 9, 0.3f, 0.45f, 2.4f});  // east
  l.stairs.push_back(
      {"Stairs", {-17, 0, -12.45f}, {0, 0, -1}, 9, 0.3f, 0.45f, 2.4f});  // to the walkway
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
    l.blocks.push_back(crate(x, z));
  }
  for (const auto& [x, z] :
       {std::pair{-6.0f, 12.0f}, {14.0f, 16.0f}, {25.0f, -12.0f}, {-26.0f, -10.0f}}) {
    l.blocks.push_back(barrel(x, z));
  }
  l.blocks.push_back(wall_x(-10, 5, 4));
  l.blocks.push_back(wall_x(10, -12, 4));
  l.blocks.push_back(wall_z(20, 9, 4));
  l.blocks.push_back(wall_z(-20, 14, 4));
  l.blocks.push_back(wall_x(4, -9, 4));
  // See-through and decorative parts.
  l.blocks.push_back({"Glass_Windows", {-29, 2, -12.95f}, {-24, 4, -12.9f}});
  l.blocks.push_back({"Glass_Windows", {-6, 2, 14.9f}, {-1, 4, 14.95f}});
  l.blocks.push_back({"Glass_Windows", {20.9f, 2, 15}, {20.95f, 4, 19}});
  l.blocks.push_back({"Fence_Chainlink", {28.95f, 0, -15}, {29, 2.4f, -7}});
  l.blocks.push_back({"Sign_Opaque", {-30.95f, 2.5f, -3}, {-30.9f, 3.5f, 3}});
  l.foliage = {{{-28.5f, 0, 10}, 0.9f}, {{-28.5f, 0, 16}, 1.1f}, {{28.5f, 0, -18}, 1.0f},
               {{28.5f, 0, 4}, 0.8f},   {{-12, 0, 19.5f}, 1.0f}, {{10, 0, 19.5f}, 0.9f}};

  l.player_start = {{-26, 0, 0}, -90};
  l.spawns = {{{-18, 0, -2}, -90}, {{-12, 0, 17}, 180}, {{-20, 0, -11}, -45}, {{-12, 3, -18.5f}, 0},
              {{-3.5f, 3, 2}, 90}, {{14, 0, 0}, 90},    {{20, 0, -12}, 90},   {{26, 0, 8}, 90},
              {{8, 0, 18}, 135},   {{24, 0, -1}, 90}};
  l.fighter_spot = {{-22, 0, 5}, 0};
  l.views = {{"Home", {-18.6f, 1.55f, 6.1f}, {-22, 1.1f, 5}},
             {"Arsenal", {-19, 1.5f, 10}, {-21, 1.2f, 14}},
             {"Settings", {-22, 6, 12}, {0, 1, 0}}};
  return l;
}

// ---- the warehouse: a 56 x 36 m hall under a roof

Layout warehouse() {
  Layout l;
  l.name = "warehouse";
  l.blocks.push_back({"Floor", {-28, -0.5f, -18}, {28, 0, 18}});
  perimeter(l, -28, 28, -18, 18, 9.5f);
  l.blocks.push_back({"Roof", {-28, 9, -18}, {28, 9.5f, 18}});
  // The mezzanine along the north wall, on columns, with a ramp at its east end and stairs at
  // its west end; a grating over part of its deck.
  l.blocks.push_back({"Walkway", {-20, 2.9f, 10}, {23, 3.2f, 17}});
  for (const float x : {-19.75f, -10.0f, 0.0f, 10.0f, 22.75f})
    l.blocks.push_back(post(x, 10.25f, 2.9f));
  l.blocks.push_back({"Grating", {-5, 3.2f, 11}, {5, 3.24f, 16}});
  l.ramps.push_back({"Ramps", {21.5f, 0, 2}, {0, 0, 1}, 8, 3.2f, 3});  // 21.8°
  l.stairs.push_back({"Stairs", {-18, 0, 5.95f}, {0, 0, 1}, 9, 0.32f, 0.45f, 2.4f});
  // Shelving and containers: their tops are out of reach.
  for (const float z : {-12.0f, -6.0f}) {
    l.blocks.push_back({"Racks", {-14, 0, z}, {-4, 4, z + 1.2f}});
    l.blocks.push_back({"Racks", {4, 0, z}, {14, 4, z + 1.2f}});
  }
  l.blocks.push_back({"Containers", {-26.5f, 0, -16.5f}, {-20.5f, 2.6f, -14.1f}});
  l.blocks.push_back({"Containers", {18, 0, -16.5f}, {24, 2.6f, -14.1f}});
  l.blocks.push_back({"Containers", {19.5f, 0, -8}, {21.9f, 2.6f, -2}});
  l.blocks.push_back({"Pallets", {-2, 0, 0}, {0.2f, 0.15f, 1.2f}});
  l.blocks.push_back({"Pallets", {8, 0, 4}, {10.2f, 0.15f, 5.2f}});
  for (const auto& [x, z] : {std::pair{-20.0f, -6.0f},
                             {-24.0f, 6.0f},
                             {-8.0f, 2.0f},
                             {6.0f, 2.5f},
                             {16.0f, -8.0f},
                             {12.0f, 8.0f},
                             {0.0f, -15.0f},
                             {-12.0f, 6.0f},
                             {25.0f, 12.0f}}) {
    l.blocks.push_back(crate(x, z));
  }
  l.blocks.push_back(wall_x(0, -2, 4));
  l.blocks.push_back(wall_z(16, 0, 4));
  // A chain-link cage in the west corner, its door on the north side.
  l.blocks.push_back({"Fence_Chainlink", {-27, 0, -2.03f}, {-22, 2.6f, -1.97f}});
  l.blocks.push_back({"Fence_Chainlink", {-22.03f, 0, -2}, {-21.97f, 2.6f, 2.5f}});
  l.blocks.push_back({"Fence_Chainlink", {-27, 0, 3.97f}, {-23.5f, 2.6f, 4.03f}});
  l.blocks.push_back({"Glass_Windows", {-20, 5, -16.95f}, {-10, 7, -16.9f}});
  l.blocks.push_back({"Glass_Windows", {10, 5, -16.95f}, {20, 7, -16.9f}});
  l.blocks.push_back({"Sign_Opaque", {26.9f, 3, -3}, {26.95f, 4.5f, 3}});
  l.foliage = {{{-25.5f, 0, 15.5f}, 0.6f}, {{25.5f, 0, 15.5f}, 0.6f}, {{25.5f, 0, -11}, 0.5f}};

  l.player_start = {{-24, 0, 9}, -90};
  l.spawns = {{{-24, 0, -8}, -90},    {{-16, 0, -2}, -90}, {{-9, 0, -8.4f}, -90},
              {{-10, 3.2f, 14}, 180}, {{-2, 0, 6}, 180},   {{9, 0, -8.4f}, 90},
              {{16, 0, 5}, 90},       {{24, 0, -10}, 90},  {{14, 3.2f, 13.5f}, 180},
              {{2, 0, 13}, 180}};
  l.fighter_spot = {{-18, 0, 1}, 0};
  l.views = {{"Home", {-14.6f, 1.55f, 2.2f}, {-18, 1.1f, 1}},
             {"Arsenal", {-14, 1.5f, -1}, {-16, 1.2f, 3}},
             {"Settings", {-20, 6, 8}, {0, 1, -6}}};
  return l;
}

}  // namespace

ModelNode build_tarven_map() { return build_map(tarven()); }
ModelNode build_warehouse_map() { return build_map(warehouse()); }

}  // namespace assetgen
