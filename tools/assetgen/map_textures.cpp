#include "tools/assetgen/map_textures.h"

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/threads.h"
#include "engine/scene3d/image.h"
#include "engine/scene3d/texture.h"

namespace assetgen {

namespace {

constexpr float kPi = static_cast<float>(eng::PI);

using eng::Color;
using eng::Vector2;
using eng::Vector3;

// ---- seeded periodic noise (integer hashing, so every run and machine agrees)

std::uint32_t mix(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}
std::uint32_t hash(int x, int y, std::uint32_t seed) {
  return mix(static_cast<std::uint32_t>(x) * 0x9e3779b1u ^
             mix(static_cast<std::uint32_t>(y) + seed * 0x85ebca77u));
}
float unit(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }
int wrap(int i, int n) { return ((i % n) + n) % n; }
float wrapf(float x, float n) { return x - n * std::floor(x / n); }

const std::array<Vector2, 64>& gradients() {
  static const std::array<Vector2, 64> table = [] {
    std::array<Vector2, 64> g;
    for (int i = 0; i < 64; ++i) {
      const float a = (i + 0.5f) * 2.0f * kPi / 64.0f;
      g[i] = {std::cos(a), std::sin(a)};
    }
    return g;
  }();
  return table;
}

// Gradient noise over px x py lattice cells that wrap at the tile's edges; `t` is the
// position in the tile, 0..1. About -1..1.
float tile_noise(std::uint32_t seed, int px, int py, Vector2 t) {
  const float fx = t.x * px, fy = t.y * py;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float tx = fx - x0, ty = fy - y0;
  const auto& g = gradients();
  auto corner = [&](int i, int j) {
    const Vector2 d = g[hash(wrap(x0 + i, px), wrap(y0 + j, py), seed) & 63];
    return d.x * (tx - i) + d.y * (ty - j);
  };
  auto fade = [](float x) { return x * x * x * (x * (x * 6.0f - 15.0f) + 10.0f); };
  const float u = fade(tx), v = fade(ty);
  const float bottom = eng::lerp(corner(0, 0), corner(1, 0), u);
  const float top = eng::lerp(corner(0, 1), corner(1, 1), u);
  return 1.4f * eng::lerp(bottom, top, v);
}

// Octaves doubling the lattice each time, so each one still wraps.
float tile_fbm(std::uint32_t seed, int px, int py, Vector2 t, int octaves, float gain = 0.5f) {
  float sum = 0.0f, amplitude = 1.0f, norm = 0.0f;
  for (int k = 0; k < octaves; ++k) {
    sum += amplitude * tile_noise(seed + 977u * k, px << k, py << k, t);
    norm += amplitude;
    amplitude *= gain;
  }
  return sum / norm;
}

// Cells of n x n jittered points that wrap: distances in tile units.
struct Cell {
  float nearest, second;  // distances to the nearest and second-nearest point
  std::uint32_t id;       // of the nearest cell
  Vector2 offset;         // from the nearest point
  float border() const { return (second - nearest) * 0.5f; }  // about the distance to its edge
};

Cell tile_cells(std::uint32_t seed, int n, Vector2 t, float jitter = 0.8f) {
  const float fx = t.x * n, fy = t.y * n;
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  Cell c{1e9f, 1e9f, 0, {}};
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      const int cx = ix + i, cy = iy + j;
      const std::uint32_t h = hash(wrap(cx, n), wrap(cy, n), seed);
      const Vector2 p(cx + 0.5f + jitter * (unit(h) - 0.5f),
                      cy + 0.5f + jitter * (unit(mix(h)) - 0.5f));
      const Vector2 d = Vector2(fx, fy) - p;
      const float dist = glm::length(d) / n;
      if (dist < c.nearest) {
        c.second = c.nearest;
        c.nearest = dist;
        c.id = h;
        c.offset = d / static_cast<float>(n);
      } else if (dist < c.second) {
        c.second = dist;
      }
    }
  }
  return c;
}

// The shared texel size.
int texels(float tile) { return static_cast<int>(std::lround(tile * kMapTexelsPerMetre)); }

float saturate(float x) { return eng::clamp(x, 0.0f, 1.0f); }
Color shade(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

}  // namespace

eng::Ref<eng::Image> normal_map(const std::vector<float>& heights, int n, float tile) {
  auto image = std::make_shared<eng::Image>(n, n, eng::Image::Format::RGB8);
  const float texel_metres = tile / n;
  auto h = [&](int x, int y) { return heights[static_cast<size_t>(wrap(y, n)) * n + wrap(x, n)]; };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Slopes along u (right) and v (down): the normal leans away from rising ground.
      const float su = (h(x + 1, y) - h(x - 1, y)) / (2.0f * texel_metres);
      const float sv = (h(x, y + 1) - h(x, y - 1)) / (2.0f * texel_metres);
      const Vector3 normal = glm::normalize(Vector3(-su, -sv, 1.0f));
      image->set_pixel(
          x, y, Color(normal.x * 0.5f + 0.5f, normal.y * 0.5f + 0.5f, normal.z * 0.5f + 0.5f));
    }
  }
  return image;
}

namespace {

// ---- painting

struct Texel {
  Color albedo;
  float height = 0.0f;  // metres, up out of the surface
};

struct Painted {
  eng::Ref<eng::Image> albedo, normal;
};

// Paints a tile `tile` metres square, n x n texels. The shader gets the texel's centre in
// tile units (0..1) and in metres (u right, v down).
template <class Shader>
Painted paint(float tile, int n, eng::Image::Format format, bool relief, Shader&& shader) {
  Painted out;
  out.albedo = std::make_shared<eng::Image>(n, n, format);
  std::vector<float> height(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const Vector2 t((x + 0.5f) / n, (y + 0.5f) / n);
      const Texel texel = shader(t, t * tile);
      out.albedo->set_pixel(x, y, texel.albedo);
      height[static_cast<size_t>(y) * n + x] = texel.height;
    }
  }
  if (relief) out.normal = normal_map(height, n, tile);
  return out;
}

// ---- the surfaces

Painted concrete() {
  const float tile = 2.0f;
  return paint(tile, texels(tile), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2 m) {
    const float blotch = tile_fbm(11, 3, 3, t, 4);
    const float grain = tile_fbm(12, 48, 48, t, 2);
    const float pore = tile_noise(13, 160, 160, t);
    const float stain = saturate(tile_fbm(14, 4, 4, t, 3) * 1.6f - 0.35f);
    float k = 0.92f + 0.07f * blotch + 0.05f * grain - 0.18f * stain;
    float height = 0.0003f * grain;
    if (pore > 0.62f) {  // small air holes
      k *= 0.72f;
      height -= 0.0012f;
    }
    // Saw-cut joints across the middle of the tile: one slab a tile.
    const float joint = std::min(std::abs(m.x - tile * 0.5f), std::abs(m.y - tile * 0.5f));
    const float cut = 1.0f - eng::smoothstep(0.003f, 0.007f, joint);
    k *= 1.0f - 0.45f * cut;
    height -= 0.005f * cut;
    return Texel{shade(Color(0.6f, 0.59f, 0.56f), k), height};
  });
}

Painted plaster() {
  return paint(2.0f, texels(2.0f), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2) {
    const float lumps = tile_fbm(21, 16, 16, t, 4, 0.55f);
    const float patch = tile_fbm(22, 3, 3, t, 3);
    const float crack = std::abs(tile_fbm(23, 6, 6, t, 4));
    const float cracked = 1.0f - eng::smoothstep(0.006f, 0.02f, crack);
    float k = 0.93f + 0.05f * lumps + 0.06f * patch - 0.25f * cracked;
    const float height = 0.0012f * lumps - 0.0015f * cracked;
    const Color warm(0.84f, 0.76f, 0.62f), pale(0.86f, 0.82f, 0.74f);
    return Texel{shade(eng::lerp(warm, pale, saturate(0.5f + patch)), k), height};
  });
}

Painted brick() {
  const float tile = 2.0f, course = tile / 26.0f, length = tile / 8.0f, joint = 0.005f;
  static const Color kBricks[] = {{0.56f, 0.26f, 0.18f},
                                  {0.62f, 0.33f, 0.21f},
                                  {0.48f, 0.22f, 0.16f},
                                  {0.66f, 0.4f, 0.28f},
                                  {0.52f, 0.3f, 0.22f}};
  return paint(tile, texels(tile), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2 m) {
    const int row = static_cast<int>(m.y / course);
    const float shifted = wrapf(m.x + (row % 2) * length * 0.5f, tile);
    const int column = static_cast<int>(shifted / length);
    const float lx = shifted - column * length, ly = m.y - row * course;
    const float rough = 0.0015f * tile_fbm(31, 40, 40, t, 2);
    const float edge = std::min({lx, length - lx, ly, course - ly}) + rough;
    const std::uint32_t id = hash(column, row, 32);
    const float speckle = tile_fbm(33, 64, 64, t, 2);
    if (edge < joint) {
      const float k = 0.9f + 0.08f * speckle;
      return Texel{shade(Color(0.6f, 0.58f, 0.53f), k), -0.006f + 0.0004f * speckle};
    }
    const Color base = kBricks[id % 5];
    const float soot = unit(mix(id)) < 0.15f ? 0.75f : 1.0f;
    const float k = (0.9f + 0.2f * unit(mix(id + 7))) * (0.92f + 0.1f * speckle) * soot;
    const float rise = eng::smoothstep(joint, joint + 0.004f, edge);
    return Texel{shade(base, k), -0.006f + 0.006f * rise + 0.0004f * speckle};
  });
}

Painted stone() {
  const float tile = 2.0f, course = tile / 5.0f, joint = 0.004f;
  return paint(tile, texels(tile), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2 m) {
    // Courses half a course off the tile's edge, so that no joint runs along the wrap.
    m.y = wrapf(m.y + course * 0.5f, tile);
    const int row = static_cast<int>(m.y / course);
    // Three blocks a course, their joints moved about their thirds.
    const float start = unit(hash(row, 0, 41)) * tile;
    const float x = wrapf(m.x - start, tile);
    float left = 0.0f, right = tile;
    int column = 0;
    for (int k = 1; k < 3; ++k) {
      const float cut = (k + 0.5f * (unit(hash(row, k, 42)) - 0.5f)) * tile / 3.0f;
      if (x >= cut) {
        left = cut;
        column = k;
      } else if (cut < right) {
        right = cut;
      }
    }
    const float ly = m.y - row * course;
    const float rough = 0.003f * tile_fbm(43, 30, 30, t, 3);
    const float edge = std::min({x - left, right - x, ly, course - ly}) + rough;
    const std::uint32_t id = hash(column, row, 44);
    const float tooling = tile_fbm(45, 40, 40, t, 3);
    if (edge < joint) {
      return Texel{Color(0.42f, 0.4f, 0.36f), -0.006f};
    }
    const float k = (0.88f + 0.16f * unit(id)) * (0.93f + 0.08f * tooling);
    const float rise = eng::smoothstep(joint, joint + 0.01f, edge);
    const Color sand(0.64f, 0.6f, 0.53f), grey(0.58f, 0.57f, 0.55f);
    return Texel{shade(eng::lerp(sand, grey, unit(mix(id))), k),
                 -0.006f + 0.006f * rise + 0.0008f * tooling};
  });
}

Painted cobbles() {
  return paint(2.0f, texels(2.0f), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2) {
    const Cell c = tile_cells(51, 16, t);
    const float border = c.border() * 2.0f;  // metres: the tile is 2 m
    const float dirt_patch = saturate(tile_fbm(52, 4, 4, t, 4) * 1.5f - 0.1f);
    const float grit = tile_fbm(53, 64, 64, t, 2);
    const Color dirt = shade(Color(0.38f, 0.33f, 0.27f), 0.9f + 0.15f * grit);
    const float gap = 0.009f + 0.006f * dirt_patch;
    if (border < gap) return Texel{dirt, -0.012f + 0.001f * grit};
    const float dome = std::sqrt(saturate((border - gap) / 0.035f));
    const std::uint32_t id = c.id;
    const Color grey(0.56f, 0.55f, 0.53f), brown(0.6f, 0.53f, 0.44f);
    Color stone = shade(eng::lerp(grey, brown, unit(mix(id))), 0.78f + 0.3f * unit(id));
    stone = shade(stone, 0.92f + 0.08f * grit + 0.06f * dome);
    // Dirt creeps over the flatter stones.
    stone = eng::lerp(stone, dirt, 0.45f * dirt_patch * (1.0f - dome));
    return Texel{stone, -0.012f + 0.012f * dome + 0.0004f * grit};
  });
}

Painted planks() {
  const float tile = 2.0f, board = tile / 12.0f, gap = 0.002f;
  return paint(tile, texels(tile), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2 m) {
    const int row = static_cast<int>(m.y / board);
    const float ly = m.y - row * board;
    const float joint_at = unit(hash(row, 0, 61)) * tile;
    const float lx = wrapf(m.x - joint_at, tile);
    const std::uint32_t id = hash(row, 1, 62);
    // Grain: fine noise stretched along the board, rings bent by it.
    const float grain = tile_fbm(63 + row, 2, 36, t, 3);
    const float rings = 0.5f + 0.5f * std::sin((ly / board) * 26.0f + grain * 9.0f);
    float k = (0.82f + 0.22f * unit(id)) * (0.9f + 0.1f * rings);
    float height = -0.0008f * glm::pow((2.0f * ly / board - 1.0f), 2.0f) + 0.00025f * rings;
    const float edge = std::min({ly, board - ly, lx, tile - lx});
    if (edge < gap) return Texel{Color(0.16f, 0.12f, 0.09f), -0.004f};
    // A knot here and there.
    const Vector2 knot(unit(hash(row, 2, 64)) * tile,
                       board * (0.3f + 0.4f * unit(hash(row, 3, 64))));
    const float to_knot = glm::length((Vector2(lx, ly) - knot) * Vector2(0.5f, 1.0f));
    if (unit(hash(row, 4, 64)) < 0.5f) k *= 0.6f + 0.4f * eng::smoothstep(0.004f, 0.014f, to_knot);
    // Two nails at each end of the board.
    for (const float nx : {0.03f, tile - 0.03f}) {
      for (const float ny : {0.3f * board, 0.7f * board}) {
        if (glm::length(Vector2(lx - nx, ly - ny)) < 0.004f) {
          k = 0.25f;
          height = 0.0004f;
        }
      }
    }
    return Texel{shade(Color(0.78f, 0.6f, 0.42f), k), height};
  });
}

// Clay roof tiles in courses of 25 cm, 20 cm wide and staggered, each curved across and
// lying over the course below it (v runs down the roof).
Painted roof_tiles() {
  const float tile = 2.0f, course = 0.25f, width = 0.2f;
  return paint(tile, texels(tile), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2 m) {
    const int row = static_cast<int>(m.y / course);
    const float ly = m.y - row * course;  // down the tile, 0 at its top
    const float shifted = wrapf(m.x + (row % 2) * width * 0.5f, tile);
    const int column = static_cast<int>(shifted / width);
    const float lx = shifted - column * width;
    const std::uint32_t id = hash(column, row, 151);
    const float across = std::cos(kPi * (lx / width - 0.5f));  // 1 on the crown, 0 at the joint
    const float lift = ly / course;  // each tile rises to where it lies on the next course
    const float grit = tile_fbm(152, 64, 64, t, 2);
    const float moss = saturate(tile_fbm(153, 5, 5, t, 4) * 2.0f - 0.6f);
    Color c = shade(Color(0.64f, 0.32f, 0.21f), (0.8f + 0.3f * unit(id)) * (0.93f + 0.07f * grit));
    c = eng::lerp(c, Color(0.34f, 0.36f, 0.22f), 0.6f * moss * (1.0f - across));
    // The shadowed gap between two tiles and the dark lip of the course below.
    c = shade(c, 0.55f + 0.45f * eng::smoothstep(0.0f, 0.35f, across));
    if (ly > course - 0.012f) c = shade(c, 0.45f);
    return Texel{c, 0.014f * across + 0.012f * lift + 0.0005f * grit};
  });
}

// Sheet metal as a light grey that the material tints; `profile` gives the relief across u.
// `weathered` adds grime and rust spots (small things: on a hall's walls and roof they would
// repeat as a grid of spots every tile).
template <class Profile>
Painted sheet_metal(std::uint32_t seed, bool weathered, Profile&& profile) {
  return paint(2.0f, texels(2.0f), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2 m) {
    const float relief = profile(m.x);
    const float streaks = tile_fbm(seed, 40, 2, t, 3);
    // Darker in the troughs, where dust settles and less light reaches.
    const float trough = saturate(0.5f - relief / (2.0f * std::abs(profile(0.0f)) + 1e-6f));
    float k = 0.93f + 0.05f * streaks - 0.05f * trough;
    float rust = 0.0f;
    if (weathered) {
      k -= 0.2f * saturate(tile_fbm(seed + 1, 3, 5, t, 4) * 1.4f - 0.2f);
      rust = saturate((tile_fbm(seed + 2, 4, 4, t, 5) - 0.38f) * 5.0f);
    }
    Color c = shade(Color(0.86f, 0.86f, 0.85f), k);
    c = eng::lerp(c, Color(0.45f, 0.27f, 0.16f), 0.8f * rust);
    return Texel{c, relief - 0.0004f * rust};
  });
}

Painted corrugated() {
  // Rounded ribs every 10 cm, 18 mm from crest to trough.
  return sheet_metal(81, false, [](float u) { return 0.009f * std::cos(u / 0.1f * 2.0f * kPi); });
}

Painted container_ribs() {
  // Seven trapezoid ribs a tile, 36 mm deep.
  return sheet_metal(91, true, [](float u) {
    const float pitch = 2.0f / 7.0f, x = wrapf(u, pitch) / pitch;
    const float up = eng::smoothstep(0.1f, 0.22f, x) * (1.0f - eng::smoothstep(0.6f, 0.72f, x));
    return 0.036f * (up - 0.5f);
  });
}

Painted painted_metal() {
  return paint(2.0f, texels(2.0f), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2 m) {
    const float peel = tile_noise(101, 120, 120, t);
    const float wear = tile_fbm(102, 6, 6, t, 4);
    float k = 0.94f + 0.03f * peel + 0.04f * wear;
    // Orange peel in the paint and shallow dents in the sheet.
    float height = 0.0005f * peel + 0.004f * wear;
    Color c(0.88f, 0.88f, 0.87f);
    // Chips down to a dark primer.
    if (tile_fbm(103, 12, 12, t, 3) > 0.55f) {
      c = Color(0.35f, 0.34f, 0.33f);
      height -= 0.0006f;
    }
    // A few straight scratches, wrapping with the tile.
    for (int s = 0; s < 14; ++s) {
      const Vector2 a(unit(hash(s, 0, 104)) * 2.0f, unit(hash(s, 1, 104)) * 2.0f);
      const float angle = unit(hash(s, 2, 104)) * kPi;
      const Vector2 dir(std::cos(angle), std::sin(angle));
      const float len = 0.1f + 0.3f * unit(hash(s, 3, 104));
      Vector2 d(wrapf(m.x - a.x + 1.0f, 2.0f) - 1.0f, wrapf(m.y - a.y + 1.0f, 2.0f) - 1.0f);
      const float along = eng::clamp(glm::dot(d, dir), 0.0f, len);
      if (glm::length(d - dir * along) < 0.0012f) {
        c = Color(0.7f, 0.7f, 0.72f);
        height -= 0.0004f;
      }
    }
    return Texel{shade(c, k), height};
  });
}

// Cartons on shelves, as a rack's goods show from the aisle: two shelves a tile (one a metre),
// each a row of brown boxes of uneven widths, some stacked two high, taped and labelled,
// with the dark of the rack behind them above and between.
Painted goods() {
  const float tile = 2.0f, shelf = 1.0f, gap = 0.012f;
  return paint(tile, texels(tile), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2 m) {
    const int band = static_cast<int>(m.y / shelf);
    const float up = (band + 1) * shelf - m.y;  // height above this shelf
    // Cartons from u = 0, 0.3 to 0.6 m wide, the last one filling to the tile's edge.
    float left = 0.0f, right = 0.0f;
    int index = 0;
    for (int k = 0;; ++k) {
      const float width = 0.3f + 0.3f * unit(hash(band, k, 141));
      right = left + width;
      if (right > tile - 0.25f) right = tile;
      if (m.x < right || right >= tile) {
        index = k;
        break;
      }
      left = right;
    }
    const std::uint32_t id = hash(band, index, 142);
    const float lower = 0.3f + 0.25f * unit(id);
    const bool stacked = unit(mix(id)) < 0.5f;
    const float top = stacked ? std::min(0.84f, lower + 0.25f + 0.2f * unit(mix(id + 1))) : lower;
    const float x = m.x - left, w = right - left;
    const float grit = tile_fbm(143, 48, 48, t, 2);
    if (up > top || x < gap || x > w - gap || (stacked && std::abs(up - lower) < gap * 0.5f))
      return Texel{shade(Color(0.07f, 0.07f, 0.08f), 1.0f + 0.2f * grit), -0.06f};
    const bool upper = stacked && up > lower;
    const float y0 = upper ? lower : 0.0f, y1 = upper ? top : lower;
    const std::uint32_t box = upper ? mix(id + 2) : id;
    // Rounded edges, the tape over the lid's seam, a label on some.
    const float edge = std::min({x - gap, w - gap - x, up - y0, y1 - up});
    const float round = std::sqrt(saturate(edge / 0.015f));
    Color c =
        shade(Color(0.6f, 0.45f, 0.29f), (0.85f + 0.25f * unit(box)) * (0.94f + 0.06f * grit));
    if (y1 - up < 0.06f && std::abs(x - w * 0.5f) < 0.03f) c = Color(0.72f, 0.62f, 0.46f);
    const float lx = x - w * (0.2f + 0.3f * unit(mix(box))), ly = up - (y0 + (y1 - y0) * 0.45f);
    if (unit(mix(box + 3)) < 0.6f && lx > 0.0f && lx < 0.12f && std::abs(ly) < 0.04f)
      c = Color(0.86f, 0.86f, 0.82f);
    return Texel{shade(c, 0.75f + 0.25f * round), -0.01f * (1.0f - round) + 0.0004f * grit};
  });
}

Painted foliage() {
  return paint(1.0f, texels(1.0f), eng::Image::Format::RGB8, true, [&](Vector2 t, Vector2) {
    const Cell leaf = tile_cells(111, 20, t, 0.9f);
    const float border = leaf.border();
    const float dome = std::sqrt(saturate(border / 0.012f));
    const float vein =
        std::abs(leaf.offset.x * 0.8f + leaf.offset.y * 0.6f) < 0.0012f ? 0.85f : 1.0f;
    const Color dark(0.12f, 0.24f, 0.09f), light(0.3f, 0.48f, 0.18f);
    Color c = eng::lerp(dark, light, unit(leaf.id) * 0.7f + 0.3f * dome);
    c = shade(c, (border < 0.0015f ? 0.4f : 1.0f) * vein);
    return Texel{c, 0.008f * dome};
  });
}

// Thin wires need finer texels than the walls: the see-through textures are 256 texels over
// half a metre. The loader measures them in blocks of 8 x 8 texels.
constexpr float kMeshTile = 0.5f;
constexpr int kMeshTexels = 256;

// Chain-link: two families of wires on the diagonals, a diamond every 32 texels (6 cm), with
// thicker twists where they cross. One family runs through the measuring blocks' centres,
// the other between them, so a quarter of the blocks read as wire: about 75 % clear.
Painted chain_link() {
  return paint(kMeshTile, kMeshTexels, eng::Image::Format::RGBA8, true, [&](Vector2 t, Vector2) {
    const Vector2 p = t * static_cast<float>(kMeshTexels);
    auto wire = [&](float s) {
      const float w = wrapf(s + 16.0f, 32.0f) - 16.0f;  // signed distance along the diagonal
      return std::abs(w) / std::sqrt(2.0f);
    };
    const float a = wire(p.x + p.y - 8.0f), b = wire(p.x - p.y - 4.0f);
    const float d = std::min(a, b);
    const float knot = std::max(a, b) < 3.0f ? 1.2f : 0.0f;
    const float radius = 1.7f + knot;
    const float alpha = 1.0f - eng::smoothstep(radius - 0.5f, radius + 0.5f, d);
    const float round = std::sqrt(saturate(1.0f - (d / radius) * (d / radius)));
    const Color steel = shade(Color(0.66f, 0.68f, 0.66f), 0.7f + 0.3f * round);
    return Texel{steel.with_alpha(alpha), 0.002f * round * alpha};
  });
}

// Steel plate with slots: one 8-texel column in four, slots three blocks long with a bridge,
// about 20 % clear; a raised dimple pattern for grip.
Painted grating() {
  return paint(kMeshTile, kMeshTexels, eng::Image::Format::RGBA8, true, [&](Vector2 t, Vector2) {
    const float n = static_cast<float>(kMeshTexels);
    const int x = static_cast<int>(t.x * n), y = static_cast<int>(t.y * n);
    const bool slot = (x / 8) % 4 == 0 && (y / 8) % 4 != 0;
    if (slot) return Texel{Color(0.2f, 0.2f, 0.2f, 0.0f), -0.003f};
    const float bx = wrapf(t.x * n - 20.0f, 16.0f) - 8.0f, by = wrapf(t.y * n, 16.0f) - 8.0f;
    const float dimple = 1.0f - eng::smoothstep(2.0f, 3.5f, std::sqrt(bx * bx + by * by));
    const float rust = saturate(tile_fbm(121, 8, 8, t, 3) * 2.0f - 0.5f);
    Color c = shade(Color(0.5f, 0.51f, 0.53f), 0.9f + 0.15f * dimple);
    c = eng::lerp(c, Color(0.4f, 0.28f, 0.2f), 0.5f * rust);
    return Texel{c, 0.0012f * dimple};
  });
}

// A warning board drawn once over its face (4 : 1): hazard stripes at both ends, a black
// arrow on yellow between them, framed in black.
Painted sign() {
  const int w = 512, h = 128;
  Painted out;
  out.albedo = std::make_shared<eng::Image>(w, h, eng::Image::Format::RGB8);
  const Color yellow(0.9f, 0.72f, 0.08f), black(0.06f, 0.06f, 0.06f), red(0.72f, 0.1f, 0.08f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / h, v = (y + 0.5f) / h;  // units of the board's height
      const float length = static_cast<float>(w) / h;
      Color c = yellow;
      const float end = std::min(u, length - u);
      if (end < 0.8f && wrapf(u + v, 0.4f) < 0.2f) c = black;
      // The arrow: a shaft and a head, pointing right.
      const float cx = u - length * 0.5f, cy = v - 0.5f;
      const bool shaft = cx > -0.9f && cx < 0.25f && std::abs(cy) < 0.1f;
      const bool head = cx >= 0.25f && cx < 0.75f && std::abs(cy) < 0.3f * (0.75f - cx) / 0.5f;
      if (shaft || head) c = black;
      if (v > 0.8f && v < 0.88f && end > 0.8f) c = red;
      const float frame = std::min({u, length - u, v, 1.0f - v});
      if (frame < 0.04f) c = black;
      const float wear = tile_noise(131, 32, 8, {(x + 0.5f) / w, (y + 0.5f) / h});
      out.albedo->set_pixel(x, y, shade(c, 0.92f + 0.08f * wear));
    }
  }
  return out;
}

SurfaceTexture make(SurfaceKind kind) {
  struct Recipe {
    const char* name;
    Painted (*paint)();
    float tile;
  };
  static const std::map<SurfaceKind, Recipe> kRecipes = {
      {SurfaceKind::Concrete, {"concrete", concrete, 2.0f}},
      {SurfaceKind::Plaster, {"plaster", plaster, 2.0f}},
      {SurfaceKind::Brick, {"brick", brick, 2.0f}},
      {SurfaceKind::Stone, {"stone", stone, 2.0f}},
      {SurfaceKind::Cobbles, {"cobbles", cobbles, 2.0f}},
      {SurfaceKind::Planks, {"planks", planks, 2.0f}},
      {SurfaceKind::RoofTiles, {"roof_tiles", roof_tiles, 2.0f}},
      {SurfaceKind::Corrugated, {"corrugated", corrugated, 2.0f}},
      {SurfaceKind::ContainerRib, {"container_ribs", container_ribs, 2.0f}},
      {SurfaceKind::PaintedMetal, {"painted_metal", painted_metal, 2.0f}},
      {SurfaceKind::Goods, {"goods", goods, 2.0f}},
      {SurfaceKind::Foliage, {"foliage", foliage, 1.0f}},
      {SurfaceKind::ChainLink, {"chain_link", chain_link, kMeshTile}},
      {SurfaceKind::Grating, {"grating", grating, kMeshTile}},
      {SurfaceKind::Sign, {"sign", sign, 1.0f}},
  };
  const Recipe& r = kRecipes.at(kind);
  const Painted p = r.paint();
  SurfaceTexture out{nullptr, nullptr, r.tile};
  p.albedo->resource_name = std::string(r.name) + "_albedo";
  out.albedo = eng::ImageTexture::create_from_image(p.albedo);
  out.albedo->resource_name = p.albedo->resource_name;
  if (p.normal) {
    p.normal->resource_name = std::string(r.name) + "_normal";
    out.normal = eng::ImageTexture::create_from_image(p.normal);
    out.normal->resource_name = p.normal->resource_name;
  }
  return out;
}

constexpr SurfaceKind kKinds[] = {
    SurfaceKind::Concrete,     SurfaceKind::Plaster,    SurfaceKind::Brick,
    SurfaceKind::Stone,        SurfaceKind::Cobbles,    SurfaceKind::Planks,
    SurfaceKind::RoofTiles,    SurfaceKind::Corrugated, SurfaceKind::ContainerRib,
    SurfaceKind::PaintedMetal, SurfaceKind::Goods,      SurfaceKind::Foliage,
    SurfaceKind::ChainLink,    SurfaceKind::Grating,    SurfaceKind::Sign,
};

// Made once a run: both maps share them, and a kind always gives the same pixels.
std::map<SurfaceKind, SurfaceTexture>& made() {
  static std::map<SurfaceKind, SurfaceTexture> textures;
  return textures;
}

}  // namespace

void make_surface_textures() {
  if (made().size() == std::size(kKinds)) return;
  std::array<SurfaceTexture, std::size(kKinds)> painted;
  {
    eng::WorkerPool pool(4);
    for (size_t i = 0; i < std::size(kKinds); ++i)
      pool.submit([&painted, i] { painted[i] = make(kKinds[i]); });
    pool.wait_all();
  }
  for (size_t i = 0; i < std::size(kKinds); ++i) made().emplace(kKinds[i], painted[i]);
}

const SurfaceTexture& surface_texture(SurfaceKind kind) {
  auto it = made().find(kind);
  if (it == made().end()) it = made().emplace(kind, make(kind)).first;
  return it->second;
}

}  // namespace assetgen
