/*
 * Draws the weapon icons as white images whose alpha channel holds the shape. A gun is flattened
 * to side-view triangles by a walk down its model tree, then fitted to the image and rasterised
 * with a mask of samples per pixel. The grenade is painted from discs and rectangles on a canvas
 * instead. build_weapon_icons pairs the results with their output paths.
 */
#include "tools/assetgen/icons.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "engine/scene3d/image.h"
#include "tools/assetgen/canvas.h"
#include "tools/assetgen/weapons.h"

namespace assetgen {

namespace {

using eng::Vector2;

// Samples along one side of a pixel. The 4 x 4 samples exactly fill the 16-bit mask in silhouette,
// so a larger value needs a wider mask type too.
constexpr int kSupersample = 4;

// Appends three points per triangle, multiplying the transforms on the way down. The first node's
// own transform is not applied: the walk starts from `to_root` alone.
void side_triangles(const ModelNode& node, const Transform3D& to_root, std::vector<Vector2>& out) {
  if (node.mesh) {
    for (const Vector3& p : node.mesh->get_faces()) {
      const Vector3 q = to_root.xform(p);
      out.push_back({-q.z, q.y});  // seen from the right side, the muzzle (-Z) to the right
    }
  }
  for (const ModelNode& c : node.children) side_triangles(c, to_root * c.transform, out);
}

// Coverage of each pixel by the triangles, fitted into the image with a margin.
eng::Ref<eng::Image> silhouette(const ModelNode& gun, int width, int height) {
  std::vector<Vector2> tris;
  side_triangles(gun, Transform3D(), tris);
  Vector2 lo(1e9f), hi(-1e9f);
  for (const Vector2& p : tris) lo = glm::min(lo, p), hi = glm::max(hi, p);
  const float margin = 0.06f * height;
  // The tighter direction sets one scale for both, which keeps the gun's proportions. At 256 x 64
  // the margin is 3.84, leaving 248.32 x 56.32 pixels for the shape.
  const float scale =
      std::min((width - 2 * margin) / (hi.x - lo.x), (height - 2 * margin) / (hi.y - lo.y));
  const Vector2 offset = Vector2(width, height) * 0.5f - (lo + hi) * 0.5f * scale;
  // One bit per sample, so that triangles sharing an edge cover its pixels whole.
  std::vector<std::uint16_t> samples(static_cast<size_t>(width) * height, 0);
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    Vector2 a = tris[t] * scale + offset, b = tris[t + 1] * scale + offset,
            c = tris[t + 2] * scale + offset;
    // Image rows run downward.
    a.y = height - a.y, b.y = height - b.y, c.y = height - c.y;
    // Twice the signed area. Dividing the weights by it cancels the winding, so triangles facing
    // either way fill alike; those seen edge-on come out near zero and must be skipped before that
    // division.
    const float d = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::abs(d) < 1e-6f) continue;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        std::uint16_t& mask = samples[static_cast<size_t>(y) * width + x];
        for (int s = 0; s < kSupersample * kSupersample; ++s) {
          const Vector2 p(x + (s % kSupersample + 0.5f) / kSupersample,
                          y + (s / kSupersample + 0.5f) / kSupersample);
          const float w1 = ((b.x - p.x) * (c.y - p.y) - (c.x - p.x) * (b.y - p.y)) / d;
          const float w2 = ((c.x - p.x) * (a.y - p.y) - (a.x - p.x) * (c.y - p.y)) / d;
          // Edges count as inside; a sample hit by several triangles still sets one bit.
          if (w1 >= 0 && w2 >= 0 && w1 + w2 <= 1) mask |= static_cast<std::uint16_t>(1u << s);
        }
      }
    }
  }
  auto image = std::make_shared<eng::Image>(width, height, eng::Image::Format::RGBA8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Eight of the sixteen samples set gives alpha 0.5. The colour stays white even where alpha
      // is zero.
      const int covered = std::popcount(samples[static_cast<size_t>(y) * width + x]);
      image->set_pixel(x, y, eng::Color(1, 1, 1, covered / float(kSupersample * kSupersample)));
    }
  }
  return image;
}

// The hand grenade: a ribbed egg with its fuse, lever and ring.
eng::Ref<eng::Image> grenade(int width, int height) {
  Canvas c(width, height);
  const float aspect = static_cast<float>(height) / width;
  c.paint([&](Vector2 p) {
    const Vector2 q(p.x, p.y * aspect);  // round shapes in a tall image
    auto disc = [&](Vector2 at, Vector2 r) {
      const Vector2 d = (q - at) / r;
      return glm::dot(d, d) <= 1.0f;
    };
    auto rect = [&](Vector2 lo, Vector2 hi) {
      return q.x >= lo.x && q.x <= hi.x && q.y >= lo.y && q.y <= hi.y;
    };
    const bool body = disc({0.0f, -0.35f}, {0.7f, 0.78f});
    // Starts at 0.35, below the body's top at 0.43, so that the two overlap without a gap.
    const bool fuse = rect({-0.22f, 0.35f}, {0.22f, 0.72f});
    const bool lever = rect({0.18f, 0.5f}, {0.72f, 0.66f}) || rect({0.6f, -0.2f}, {0.74f, 0.62f});
    const float ring = glm::length(q - Vector2(-0.48f, 0.78f));
    const bool pin = ring > 0.14f && ring < 0.26f;
    const bool on = body || fuse || lever || pin;
    return eng::Color(1, 1, 1, on ? 1.0f : 0.0f);
  });
  return c.to_image();
}

}  // namespace

std::vector<TextureAsset> build_weapon_icons() {
  return {
      {"textures/icons/rifle.png", silhouette(display_model(build_rifle(), kRifleFit), 256, 64)},
      {"textures/icons/pistol.png", silhouette(display_model(build_pistol(), kPistolFit), 128, 64)},
      {"textures/icons/shotgun.png",
       silhouette(display_model(build_shotgun(), kShotgunFit), 256, 64)},
      {"textures/icons/grenade.png", grenade(80, 96)},
  };
}

}  // namespace assetgen
