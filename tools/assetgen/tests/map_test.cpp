// The arena maps, read back through the engine's glTF reader and baked with the game's
// navigation settings: playable, connected, with their spawn places on the mesh, and carrying
// what the map loader's material repair and collision exclusion work on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "engine/anim/gltf.h"
#include "engine/core/text.h"
#include "engine/nav/navigation_mesh_generator.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "tools/assetgen/tests/test_support.h"

namespace {

using eng::MeshInstance3D;
using eng::Node;
using eng::Node3D;
using eng::Transform3D;
using eng::Vector3;

constexpr float kMapScale = 11.0f;  // the map loader's default scale

Transform3D in_root(const Node* node, const Node* root) {
  Transform3D t;
  for (; node && node != root; node = node->get_parent()) {
    if (const auto* n3 = dynamic_cast<const Node3D*>(node)) t = n3->get_transform() * t;
  }
  return t;
}

void collect(const Node& node, std::vector<const MeshInstance3D*>& out) {
  if (const auto* mi = dynamic_cast<const MeshInstance3D*>(&node)) out.push_back(mi);
  for (const Node* c : node.get_children()) collect(*c, out);
}

// A point in metres, where the loaded map puts it.
Vector3 world(const Node* node, const Node* root, const Vector3& local = Vector3(0)) {
  return in_root(node, root).xform(local) * kMapScale;
}

// Polygons of a baked mesh grouped into pieces that share edges.
struct Pieces {
  std::vector<int> piece_of;  // per polygon
  std::vector<float> area;    // per piece, m²
  std::vector<float> top;     // per piece, the highest vertex
};

Pieces connected_pieces(const eng::NavigationMesh& mesh) {
  const std::vector<Vector3>& v = mesh.get_vertices();
  auto key = [&](int i) {
    const Vector3 p = glm::round(v[i] * 1000.0f);
    return std::tuple<int, int, int>(int(p.x), int(p.y), int(p.z));
  };
  const int n = mesh.get_polygon_count();
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  const std::function<int(int)> find = [&](int a) {
    return parent[a] == a ? a : parent[a] = find(parent[a]);
  };
  std::map<std::pair<std::tuple<int, int, int>, std::tuple<int, int, int>>, int> edges;
  for (int p = 0; p < n; ++p) {
    const auto poly = mesh.get_polygon(p);
    for (size_t k = 0; k < poly.size(); ++k) {
      auto a = key(poly[k]), b = key(poly[(k + 1) % poly.size()]);
      if (b < a) std::swap(a, b);
      const auto [it, fresh] = edges.emplace(std::pair{a, b}, p);
      if (!fresh) parent[find(p)] = find(it->second);
    }
  }
  Pieces out;
  out.piece_of.resize(n);
  std::map<int, int> index;
  for (int p = 0; p < n; ++p) {
    const int root = find(p);
    const auto [it, fresh] = index.emplace(root, static_cast<int>(index.size()));
    out.piece_of[p] = it->second;
    if (fresh) {
      out.area.push_back(0.0f);
      out.top.push_back(-1e9f);
    }
    const auto poly = mesh.get_polygon(p);
    for (const int i : poly) out.top[it->second] = std::max(out.top[it->second], v[i].y);
    for (size_t k = 1; k + 1 < poly.size(); ++k) {
      out.area[it->second] +=
          0.5f * glm::length(glm::cross(v[poly[k]] - v[poly[0]], v[poly[k + 1]] - v[poly[0]]));
    }
  }
  return out;
}

// The polygon under a point (within half a metre of height), or -1.
int polygon_under(const eng::NavigationMesh& mesh, const Vector3& at) {
  const std::vector<Vector3>& v = mesh.get_vertices();
  for (int p = 0; p < mesh.get_polygon_count(); ++p) {
    const auto poly = mesh.get_polygon(p);
    for (size_t k = 1; k + 1 < poly.size(); ++k) {
      const Vector3 a = v[poly[0]], b = v[poly[k]], c = v[poly[k + 1]];
      const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
      if (std::abs(d) < 1e-9f) continue;
      const float wa = ((b.z - c.z) * (at.x - c.x) + (c.x - b.x) * (at.z - c.z)) / d;
      const float wb = ((c.z - a.z) * (at.x - c.x) + (a.x - c.x) * (at.z - c.z)) / d;
      const float wc = 1.0f - wa - wb;
      if (wa < -1e-4f || wb < -1e-4f || wc < -1e-4f) continue;
      if (std::abs(wa * a.y + wb * b.y + wc * c.y - at.y) < 0.5f) return p;
    }
  }
  return -1;
}

class MapFile : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string error;
    map_ = eng::load_gltf(assetgen::test::asset_path(GetParam()), &error);
    ASSERT_TRUE(map_) << error;
    collect(*map_, meshes_);
    ASSERT_FALSE(meshes_.empty());
  }
  const eng::StandardMaterial3D* material(const std::string& name) const {
    for (const MeshInstance3D* mi : meshes_) {
      for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
        auto* m = dynamic_cast<const eng::StandardMaterial3D*>(mi->get_active_material(s).get());
        if (m && m->resource_name == name) return m;
      }
    }
    return nullptr;
  }
  std::vector<const Node3D*> spawn_places() const {
    std::vector<const Node3D*> out{map_->get_node_as<Node3D>("Markers/PlayerStart")};
    if (const Node* spawns = map_->get_node("Markers/EnemySpawns")) {
      for (const Node* c : spawns->get_children()) out.push_back(dynamic_cast<const Node3D*>(c));
    }
    return out;
  }
  // What the arena bakes: the map's triangles in world space, foliage excluded as the
  // arenas' collision exclusion does.
  eng::Ref<eng::NavigationMesh> bake() const {
    eng::NavigationMeshSourceGeometryData geometry;
    for (const MeshInstance3D* mi : meshes_) {
      if (eng::to_lower(mi->get_name()).find("foliage") != std::string::npos) continue;
      Transform3D t = in_root(mi, map_.get());
      t = Transform3D(eng::basis_from_scale(Vector3(kMapScale)), Vector3(0)) * t;
      geometry.add_faces(mi->get_mesh()->get_faces(), t);
    }
    return eng::bake_navigation_mesh(eng::NavigationMesh(), geometry);
  }

  std::unique_ptr<Node3D> map_;
  std::vector<const MeshInstance3D*> meshes_;
};

TEST_P(MapFile, HasItsSpawnPlacesSpreadAlongALongAxisAndTheLobbyViews) {
  const std::vector<const Node3D*> spawns = spawn_places();
  ASSERT_GE(spawns.size(), 9u);
  eng::AABB spread;
  for (size_t i = 0; i < spawns.size(); ++i) {
    ASSERT_TRUE(spawns[i]);
    const Vector3 p = world(spawns[i], map_.get());
    spread = i == 0 ? eng::AABB(p, Vector3(0)) : spread.expand(p);
  }
  EXPECT_GT(std::max(spread.size.x, spread.size.z), 40.0f);
  for (const char* view : {"Home", "Arsenal", "Settings", "FighterSpot"}) {
    EXPECT_TRUE(map_->get_node_as<Node3D>(std::string("Markers/LobbyViews/") + view)) << view;
  }
}

TEST_P(MapFile, CarriesTheFourBlendedMaterialsTheLoaderRepairs) {
  // The loader's measure: the share of pixels below half alpha in a 32 x 32 copy.
  auto clear_share = [](const eng::StandardMaterial3D& m) {
    eng::Ref<eng::Image> copy = m.albedo_texture->get_image()->duplicate();
    copy->resize(32, 32);
    int clear = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) clear += copy->get_pixel(x, y).a < 0.5f;
    return clear / 1024.0f;
  };
  using T = eng::StandardMaterialSettings::Transparency;
  for (const char* name : {"sign_opaque", "fence_chainlink", "grating", "glass"}) {
    const eng::StandardMaterial3D* m = material(name);
    ASSERT_TRUE(m) << name;
    EXPECT_EQ(m->transparency, T::Alpha) << name;
  }
  const auto* sign = material("sign_opaque");
  ASSERT_TRUE(sign->albedo_texture);
  EXPECT_EQ(sign->albedo_texture->get_image()->detect_alpha(), eng::Image::AlphaMode::None);
  EXPECT_GE(sign->albedo_color.a, 0.99f);
  const float fence = clear_share(*material("fence_chainlink"));
  EXPECT_GT(fence, 0.6f);
  EXPECT_NEAR(fence, 0.7f, 0.08f);
  const float grating = clear_share(*material("grating"));
  EXPECT_GT(grating, 0.0f);
  EXPECT_NEAR(grating, 0.2f, 0.05f);
  EXPECT_LT(material("glass")->albedo_color.a, 0.99f);
}

TEST_P(MapFile, TexturesEverySurfaceAtOneTexelSize) {
  // Texels a metre: walls, floors and trims alike; the wire and slot textures are finer.
  const std::set<std::string> untextured = {"Glass_Windows", "Interior", "Lamps"};
  const std::set<std::string> see_through = {"Fence_Chainlink", "Grating"};
  int textured = 0;
  for (const MeshInstance3D* mi : meshes_) {
    const std::string name = mi->get_name();
    SCOPED_TRACE(name);
    const auto* m = dynamic_cast<const eng::StandardMaterial3D*>(mi->get_active_material(0).get());
    ASSERT_TRUE(m);
    if (untextured.count(name)) {
      EXPECT_FALSE(m->albedo_texture);
      continue;
    }
    ASSERT_TRUE(m->albedo_texture);
    const eng::Ref<eng::Image> image = m->albedo_texture->get_image();
    ASSERT_TRUE(image);
    ++textured;
    if (name == "Sign_Opaque") continue;  // drawn once over its face
    EXPECT_TRUE(m->normal_enabled && m->normal_texture) << "relief in a normal map";
    if (name.rfind("Foliage", 0) == 0) continue;  // projected onto a curved surface
    const float expected = see_through.count(name) ? 512.0f : 128.0f;
    const eng::SurfaceArrays& a = mi->get_mesh()->surface_get_arrays(0);
    const Transform3D to_world =
        Transform3D(eng::basis_from_scale(Vector3(kMapScale)), Vector3(0)) *
        in_root(mi, map_.get());
    int checked = 0;
    float worst = expected;
    for (size_t t = 0; t + 2 < a.indices.size(); t += 3) {
      const int i0 = a.indices[t], i1 = a.indices[t + 1], i2 = a.indices[t + 2];
      const Vector3 p0 = to_world.xform(a.positions[i0]), p1 = to_world.xform(a.positions[i1]),
                    p2 = to_world.xform(a.positions[i2]);
      const float area = 0.5f * glm::length(glm::cross(p1 - p0, p2 - p0));
      if (area < 1e-3f) continue;
      const eng::Vector2 e1 = a.uvs[i1] - a.uvs[i0], e2 = a.uvs[i2] - a.uvs[i0];
      const float uv_area = 0.5f * std::abs(e1.x * e2.y - e1.y * e2.x);
      const float density = std::sqrt(uv_area * image->get_width() * image->get_height() / area);
      if (std::abs(density - expected) > std::abs(worst - expected)) worst = density;
      ++checked;
    }
    EXPECT_GT(checked, 0);
    EXPECT_NEAR(worst, expected, expected * 0.02f) << "texels a metre, the worst triangle";
  }
  EXPECT_GT(textured, 10);
}

TEST_P(MapFile, NamesAMeshThatTheCollisionExclusionCanMatch) {
  const bool foliage = std::any_of(meshes_.begin(), meshes_.end(), [](const MeshInstance3D* mi) {
    return eng::to_lower(mi->get_name()).find("foliage") != std::string::npos;
  });
  EXPECT_TRUE(foliage);
}

TEST_P(MapFile, BakesOneLargeConnectedAreaHoldingEverySpawnPlaceAndAnUnreachableRoof) {
  const eng::Ref<eng::NavigationMesh> mesh = bake();
  ASSERT_GT(mesh->get_polygon_count(), 20);
  const Pieces pieces = connected_pieces(*mesh);
  const std::vector<const Node3D*> spawns = spawn_places();
  const int start = polygon_under(*mesh, world(spawns[0], map_.get()));
  ASSERT_GE(start, 0) << "the player start is off the mesh";
  const int main = pieces.piece_of[start];
  // The play area: everything up to the second level (roofs and the tops of tall cover
  // are pieces of their own, out of reach).
  float play_area = 0.0f;
  for (size_t i = 0; i < pieces.area.size(); ++i)
    play_area += pieces.top[i] < 4.0f ? pieces.area[i] : 0.0f;
  EXPECT_GT(pieces.area[main], 0.85f * play_area) << "one large connected area";
  EXPECT_GT(pieces.area[main], 1000.0f);

  bool upper_level = false;
  for (const Node3D* spawn : spawns) {
    const Vector3 at = world(spawn, map_.get());
    SCOPED_TRACE(spawn->get_name());
    const int p = polygon_under(*mesh, at);
    ASSERT_GE(p, 0) << "not on the mesh at (" << at.x << ", " << at.y << ", " << at.z << ")";
    EXPECT_EQ(pieces.piece_of[p], main) << "cut off from the rest";
    upper_level |= at.y > 2.5f;
  }
  EXPECT_TRUE(upper_level) << "a spawn place on the second level, reached by ramp and stairs";

  // Some walkable piece high up that no path reaches: the roofs.
  bool island = false;
  for (int p = 0; p < mesh->get_polygon_count(); ++p) {
    island |= pieces.piece_of[p] != main && mesh->get_vertices()[mesh->get_polygon(p)[0]].y > 4.0f;
  }
  EXPECT_TRUE(island);
}

INSTANTIATE_TEST_SUITE_P(Arenas, MapFile,
                         testing::Values("maps/tarven.glb", "maps/warehouse.glb", "maps/maps.glb"));

}  // namespace
