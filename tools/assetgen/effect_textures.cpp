/*
 * Paints the effect sprites and a tiling noise texture pixel by pixel, then hands them over as
 * path and image pairs to be written. Each sprite builds its shape from the distance to the
 * centre, mostly roughened by noise, and its alpha fades out towards the border. Noise and random
 * generators have fixed seeds, a different one for each use, so the pictures are repeatable yet do
 * not share a pattern.
 */
#include "tools/assetgen/effect_textures.h"

#include <cmath>

#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/scene3d/image.h"
#include "tools/assetgen/asset_output.h"
#include "tools/assetgen/canvas.h"

namespace assetgen {

using eng::Color;
using eng::smoothstep;
using eng::Vector2;

namespace {

// Every effect sprite is drawn on a quad: alpha must reach zero well inside the border, or
// the quad's square edge shows.
float edge_fade(Vector2 p) { return smoothstep(1.0f, 0.86f, glm::length(p)); }

// Maps heat 0..1 onto four colour stops with three equal spans. For example, 0.5 scales to 1.5,
// which is halfway between stops 1 and 2.
Color fire_ramp(float t) {
  // Deep red at the rim through orange to a pale yellow core.
  static const Color stops[] = {
      {0.35f, 0.04f, 0.01f}, {0.95f, 0.32f, 0.05f}, {1.0f, 0.72f, 0.22f}, {1.0f, 0.95f, 0.75f}};
  t = eng::clamp(t, 0.0f, 1.0f) * 3.0f;
  // At t = 1 the scaled value is 3; capping the index at 2 keeps i + 1 inside the table, and the
  // blend weight of 1 then gives the last stop.
  const int i = std::min(static_cast<int>(t), 2);
  return eng::lerp(stops[i], stops[i + 1], t - i);
}

// Additive sprites carry their brightness in both colour and alpha, so they work blended
// with alpha and added on black alike.
Color glow_pixel(Color tint, float intensity) {
  intensity = eng::clamp(intensity, 0.0f, 1.0f);
  return {tint.r, tint.g, tint.b, intensity};
}

eng::Ref<eng::Image> muzzle_flash() {
  Canvas c(256, 256);
  const eng::SimplexNoise noise(101, 1.0);
  c.paint([&](Vector2 p) {
    const float r = glm::length(p);
    const float angle = std::atan2(p.y, p.x);
    // Seven flame tongues of uneven length around a hot core.
    const float tongue = std::pow(0.5f + 0.5f * std::cos(7.0f * angle + 0.4f), 6.0f);
    // The noise is read along a circle, not by the angle itself, so the length has no jump where
    // atan2 wraps from pi to -pi. Reach runs from about 0.55 to 0.9.
    const float reach = 0.55f + 0.35f * (0.5f + 0.5f * noise.get_noise_2d(std::cos(angle) * 2.0,
                                                                          std::sin(angle) * 2.0));
    const float flame =
        tongue * smoothstep(reach, 0.0f, r) * (0.8f + 0.2f * fbm(noise, p * 6.0f, 3));
    // Two gaussians: the core drops to 1/e at r = 0.16, the fainter halo at r = 0.42.
    const float core = std::exp(-(r * r) / (0.16f * 0.16f));
    const float halo = 0.35f * std::exp(-(r * r) / (0.42f * 0.42f));
    // The sum passes 1 near the centre, so the colour blend and glow_pixel both clamp it.
    const float intensity = (core + flame + halo) * edge_fade(p);
    return glow_pixel(eng::lerp(Color(1.0f, 0.55f, 0.16f), Color(1.0f, 0.96f, 0.85f),
                                eng::clamp(intensity, 0.0f, 1.0f)),
                      intensity);
  });
  return c.to_image();
}

eng::Ref<eng::Image> bullet_hole() {
  Canvas c(128, 128);
  const eng::SimplexNoise noise(202, 1.0);
  c.paint([&](Vector2 p) {
    const float r = glm::length(p);
    const float angle = std::atan2(p.y, p.x);
    // One noise value shifts the hole, the rim and the cracks alike, so their irregular edges
    // belong together.
    const float rough = fbm(noise, p * 5.0f, 4);
    // A black hole, a torn dark rim and a few short cracks, all fading out by r = 0.8.
    const float hole = smoothstep(0.22f, 0.16f, r + 0.04f * rough);
    const float rim = smoothstep(0.62f, 0.2f, r + 0.12f * rough);
    // The high power leaves five thin lines: a cosine term of 0.9 is already down to about 0.08.
    // The factor on the angle must stay a whole number, or a crack would break at the atan2 wrap.
    const float crack = std::pow(0.5f + 0.5f * std::cos(5.0f * angle + 2.0f * rough), 24.0f) *
                        smoothstep(0.8f, 0.2f, r);
    const float alpha = eng::clamp(hole + 0.85f * rim + 0.6f * crack, 0.0f, 1.0f) * edge_fade(p);
    // Darkest in the hole (0.02) and lighter towards the outside (0.16).
    const float shade = eng::lerp(0.16f, 0.02f, eng::clamp(hole + 0.5f * rim, 0.0f, 1.0f));
    return Color(shade, shade * 0.95f, shade * 0.9f, alpha);
  });
  return c.to_image();
}

eng::Ref<eng::Image> fire() {
  Canvas c(256, 256);
  const eng::SimplexNoise noise(303, 1.0);
  c.paint([&](Vector2 p) {
    const float r = glm::length(p);
    // Adding noise to the radius pushes the outline in and out, which gives a ragged blob instead
    // of a disc.
    const float blob = smoothstep(0.95f, 0.15f, r + 0.3f * fbm(noise, p * 2.5f, 5));
    // Squaring makes the colour cool faster than the alpha fades: at blob 0.5 the alpha is still
    // 0.5 but the heat is about 0.25, between red and orange. The offset reads another part of the
    // same noise, so the detail does not follow the outline.
    return Color(fire_ramp(blob * blob + 0.15f * fbm(noise, p * 7.0f + Vector2(31, 7), 3))
                     .with_alpha(blob * edge_fade(p)));
  });
  return c.to_image();
}

eng::Ref<eng::Image> smoke() {
  Canvas c(256, 256);
  const eng::SimplexNoise noise(404, 1.0);
  c.paint([&](Vector2 p) {
    const float r = glm::length(p);
    const float billow = fbm(noise, p * 2.2f, 5);
    const float puff = smoothstep(1.0f, 0.1f, r + 0.28f * billow);
    const float grey = 0.5f + 0.18f * fbm(noise, p * 4.0f + Vector2(-12, 40), 4);
    // The billow also varies the density between about 0.7 and 1, so the inside of the puff is not
    // flat.
    return Color(grey, grey, grey * 1.02f,
                 puff * (0.7f + 0.3f * (0.5f + 0.5f * billow)) * edge_fade(p));
  });
  return c.to_image();
}

eng::Ref<eng::Image> spark() {
  // A streak along the texture's height: particles stretch it along their velocity.
  Canvas c(64, 256);
  c.paint([&](Vector2 p) {
    const float across = std::exp(-(p.x * p.x) / (0.16f * 0.16f));
    const float along = smoothstep(1.0f, 0.35f, std::abs(p.y)) * (1.0f - 0.25f * std::abs(p.y));
    // The fade is per axis, since a radial one would round off the streak. The ends already reach
    // zero through the term above.
    const float intensity = across * along * smoothstep(1.0f, 0.8f, std::abs(p.x));
    return glow_pixel(eng::lerp(Color(1.0f, 0.6f, 0.2f), Color(1.0f, 0.97f, 0.85f), across),
                      intensity);
  });
  return c.to_image();
}

eng::Ref<eng::Image> glow() {
  Canvas c(128, 128);
  c.paint([&](Vector2 p) {
    const float r2 = glm::dot(p, p);
    // A gaussian lowered so that it reaches exactly zero at the rim.
    const float edge = std::exp(-4.5f);
    // At the centre this is 1 and at r = 1 it is 0. Corners lie beyond that and would go negative,
    // so the clamp is needed; no separate edge fade is.
    const float g = eng::clamp((std::exp(-4.5f * r2) - edge) / (1.0f - edge), 0.0f, 1.0f);
    return glow_pixel(Color(1, 1, 1), g);
  });
  return c.to_image();
}

eng::Ref<eng::Image> scorch() {
  Canvas c(256, 256);
  const eng::SimplexNoise noise(505, 1.0);
  c.paint([&](Vector2 p) {
    const float r = glm::length(p);
    const float blotch = smoothstep(0.95f, 0.25f, r + 0.38f * fbm(noise, p * 2.0f, 5));
    const float soot = 0.75f + 0.25f * fbm(noise, p * 9.0f + Vector2(5, 5), 3);
    // Soot is darkest where it is thickest: 0.03 at full blotch, 0.08 at the rim.
    const float shade = 0.03f + 0.05f * (1.0f - blotch);
    return Color(shade, shade * 0.92f, shade * 0.85f,
                 eng::clamp(blotch * soot, 0.0f, 1.0f) * edge_fade(p));
  });
  return c.to_image();
}

eng::Ref<eng::Image> embers() {
  // Sparse bright specks: one chance per cell of a 16 x 16 grid, seeded.
  Canvas c(256, 256);
  constexpr int kCells = 16;
  struct Speck {
    Vector2 at;
    float radius, brightness;
  };
  std::vector<Speck> specks;
  eng::RandomNumberGenerator rng(606);
  for (int cy = 0; cy < kCells; ++cy) {
    for (int cx = 0; cx < kCells; ++cx) {
      // All the values are drawn even for an unlit cell, so changing the 0.3 chance leaves the
      // place and size of the other specks as they were.
      const bool lit = rng.randf() < 0.3f;
      // The 0.15 margin keeps a speck's centre off its cell's borders. Cell 0 with a draw of 0.5
      // lands at 0.5 / 16 * 2 - 1 = -0.9375.
      const Vector2 at((cx + 0.15f + 0.7f * rng.randf()) / kCells * 2.0f - 1.0f,
                       (cy + 0.15f + 0.7f * rng.randf()) / kCells * 2.0f - 1.0f);
      // One pixel is 2 / 256, about 0.008 units, so the radii span roughly 1 to 3 pixels.
      const float radius = rng.randf_range(0.008f, 0.022f),
                  brightness = rng.randf_range(0.5f, 1.0f);
      if (lit) specks.push_back({at, radius, brightness});
    }
  }
  c.paint([&](Vector2 p) {
    float intensity = 0.0f;
    for (const Speck& s : specks) {
      const Vector2 d = p - s.at;
      intensity += s.brightness * std::exp(-glm::dot(d, d) / (s.radius * s.radius));
    }
    intensity = eng::clamp(intensity, 0.0f, 1.0f) * edge_fade(p);
    // Starting the ramp at 0.55 keeps the faint skirt of a speck orange instead of deep red.
    return glow_pixel(fire_ramp(0.55f + 0.45f * intensity), intensity);
  });
  return c.to_image();
}

eng::Ref<eng::Image> tiling_noise() {
  // Four independent tiling noises, one per channel, for shaders that scroll or distort.
  Canvas c(256, 256);
  const eng::SimplexNoise channels[] = {eng::SimplexNoise(701, 1.0), eng::SimplexNoise(702, 1.0),
                                        eng::SimplexNoise(703, 1.0), eng::SimplexNoise(704, 1.0)};
  constexpr float kPeriod = 4.0f;
  c.paint([&](Vector2 p) {
    // The y flip makes uv grow with the row. The scale must match the period passed below, or
    // opposite edges would not meet.
    const Vector2 uv =
        (p * Vector2(1, -1) + Vector2(1, 1)) * 0.5f * kPeriod;  // 0..period, rows downward
    float v[4];
    // Moves the noise from about -1..1 to 0..1. Alpha holds data here too, so no edge fade is
    // applied.
    for (int i = 0; i < 4; ++i) v[i] = 0.5f + 0.5f * seamless_fbm(channels[i], uv, kPeriod, 4);
    return Color(v[0], v[1], v[2], v[3]);
  });
  return c.to_image();
}

}  // namespace

std::vector<TextureAsset> build_effect_textures() {
  return {
      {"textures/muzzle_flash.png", muzzle_flash()}, {"textures/bullet_hole.png", bullet_hole()},
      {"textures/explosion_fire.png", fire()},       {"textures/explosion_smoke.png", smoke()},
      {"textures/explosion_spark.png", spark()},     {"textures/explosion_glow.png", glow()},
      {"textures/explosion_scorch.png", scorch()},   {"textures/explosion_embers.png", embers()},
      {"textures/noise.png", tiling_noise()},
  };
}

// Return values are not checked here: a failed write is kept in out.ok() and the remaining
// textures are still tried.
void write_effect_textures(AssetOutput& out) {
  for (const TextureAsset& t : build_effect_textures()) out.write_png(t.path, *t.image);
}

}  // namespace assetgen
