// Fighter outfit: one layer of an outfit drawn in place of a body part's own material.
//
// Two tones: the secondary where tone is 0, the primary where it is 1; the first-person
// arms give their tone (tone_override), body parts take it from how light the source is.
// Camouflage of three colours covers the cloth by camo (the secondary tone's areas by
// camo_on_secondary), as blotches, pixel squares or torn stripes, camo_scale spots per
// texture unit, seeded by camo_seed. Texture detail is the source's own shading plus a
// fabric grain. Edge accents paint bends and outlines (edge_range, edge_blur); a glowing
// layer glows along them, its hottest core by glow_core.

uniform sampler2D albedo_texture : source_color, hint_default_white;
uniform float detail_lod = 0.0;
uniform vec4 albedo_tint : source_color = vec4(1.0);
uniform sampler2D orm_texture : hint_default_white;
uniform vec4 metallic_channel = vec4(0.0);
uniform vec4 roughness_channel = vec4(1.0, 0.0, 0.0, 0.0);
uniform bool has_normal_map = false;
uniform sampler2D normal_texture : hint_normal;
uniform float normal_scale = 1.0;
uniform vec2 uv_scale = vec2(1.0);
uniform vec2 uv_offset = vec2(0.0);
uniform bool has_ao = false;
uniform sampler2D ao_texture : hint_default_white;
uniform vec4 ao_channel = vec4(1.0, 0.0, 0.0, 0.0);
uniform float ao_light_affect = 0.0;

uniform vec4 primary_color : source_color = vec4(0.2, 0.2, 0.2, 1.0);
uniform vec4 secondary_color : source_color = vec4(0.3, 0.3, 0.25, 1.0);
uniform float detail = 0.75;
uniform float metallic_value = 0.0;
uniform float roughness_value = 0.85;
uniform float roughness_detail = 0.35;
uniform float clearcoat = 0.0;
uniform float clearcoat_roughness = 0.3;
uniform float camo = 0.0;
uniform float camo_on_secondary = 1.0;
uniform int camo_style = 0;
uniform vec4 camo_color_a : source_color = vec4(0.3, 0.3, 0.3, 1.0);
uniform vec4 camo_color_b : source_color = vec4(0.15, 0.15, 0.15, 1.0);
uniform vec4 camo_color_c : source_color = vec4(0.5, 0.5, 0.5, 1.0);
uniform vec3 camo_coverage = vec3(0.4, 0.3, 0.15);
uniform float camo_seed = 0.0;
uniform vec4 accent_color : source_color = vec4(1.0, 0.72, 0.25, 1.0);
uniform float accent_edges = 0.0;
uniform float accent_metallic = 1.0;
uniform float accent_roughness = 0.25;
uniform vec2 edge_range = vec2(0.35, 0.65);
uniform float edge_blur = 1.2;
uniform vec4 glow_color : source_color = vec4(1.0, 0.42, 0.08, 1.0);
uniform float glow = 0.0;
uniform float glow_core = 0.6;
uniform float tone_override = -1.0;
uniform float camo_scale = 6.25;

float outfit_hash(vec2 p) {
  p = fract(p * vec2(127.1, 311.7));
  p += dot(p, p + 34.53);
  return fract(p.x * p.y);
}

float outfit_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(outfit_hash(i), outfit_hash(i + vec2(1.0, 0.0)), u.x),
             mix(outfit_hash(i + vec2(0.0, 1.0)), outfit_hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

// Three octaves, spread back to about 0..1 so a threshold of 1 - c covers about c.
float outfit_field(vec2 p) {
  float n = outfit_noise(p) * 0.57 + outfit_noise(p * 2.03 + 17.1) * 0.29 +
            outfit_noise(p * 4.11 + 41.7) * 0.14;
  return clamp((n - 0.5) * 2.2 + 0.5, 0.0, 1.0);
}

// How much of one camouflage colour covers point p (spot units).
float outfit_spots(vec2 p, float coverage, float salt) {
  vec2 q = p + vec2(camo_seed * 7.13 + salt * 31.7, camo_seed * 3.71 - salt * 19.3);
  float edge = 0.025;
  if (camo_style == 1) {
    // Digital: the field sampled on a grid of squares, hard-edged.
    q = floor(q * 5.0) / 5.0;
    edge = 0.001;
  } else if (camo_style == 2) {
    // Stripes: stretched across, torn by a second field.
    q = vec2(q.x * 0.35, q.y * 2.4 + outfit_noise(q * 1.7) * 0.8);
  }
  float threshold = 1.0 - clamp(coverage, 0.0, 1.0);
  return smoothstep(threshold - edge, threshold + edge, outfit_field(q));
}

float outfit_luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

void fragment() {
  vec2 uv = UV * uv_scale + uv_offset;
  vec3 fine = texture(albedo_texture, uv).rgb * albedo_tint.rgb;
  vec3 broad = textureLod(albedo_texture, uv, detail_lod).rgb * albedo_tint.rgb;

  float tone = tone_override;
  if (tone < 0.0) tone = smoothstep(0.05, 0.3, pow(outfit_luma(broad), 1.0 / 2.2));
  vec3 cloth = mix(secondary_color.rgb, primary_color.rgb, tone);

  vec2 spot = uv * camo_scale;
  float cover = camo * mix(camo_on_secondary, 1.0, tone);
  if (cover > 0.0) {
    vec3 pattern = cloth;
    pattern = mix(pattern, camo_color_a.rgb, outfit_spots(spot, camo_coverage.x, 1.0));
    pattern = mix(pattern, camo_color_b.rgb, outfit_spots(spot, camo_coverage.y, 2.0));
    pattern = mix(pattern, camo_color_c.rgb, outfit_spots(spot, camo_coverage.z, 3.0));
    cloth = mix(cloth, pattern, clamp(cover, 0.0, 1.0));
  }

  float grain = outfit_noise(spot * 40.0) * 0.6 + outfit_noise(spot * 9.0) * 0.4;
  float source_shade = clamp(outfit_luma(fine) / max(outfit_luma(broad), 0.02), 0.5, 1.5);
  cloth *= mix(1.0, source_shade * (0.88 + 0.24 * grain), detail);

  float metal = metallic_value;
  vec4 orm = texture(orm_texture, uv);
  float rough = mix(roughness_value, dot(orm, roughness_channel), roughness_detail * 0.5);
  rough += (grain - 0.5) * 0.25 * roughness_detail;

  float grazing = 1.0 - clamp(dot(NORMAL, VIEW), 0.0, 1.0);
  float curvature = length(fwidth(NORMAL)) / max(length(fwidth(WORLD_POSITION)), 1e-6);
  float edge_measure = max(1.0 - exp(-curvature / 200.0), pow(grazing, 5.0));
  float soft = 0.08 * edge_blur;
  float edge = smoothstep(edge_range.x - soft, edge_range.y + soft, edge_measure);

  float accent = clamp(edge * accent_edges, 0.0, 1.0);
  cloth = mix(cloth, accent_color.rgb, accent);
  metal = mix(metal, accent_metallic, accent);
  rough = mix(rough, accent_roughness, accent);

  float core = edge * edge * edge * edge;
  ALBEDO = cloth;
  METALLIC = clamp(metal, 0.0, 1.0);
  ROUGHNESS = clamp(rough, 0.02, 1.0);
  CLEARCOAT = clearcoat;
  CLEARCOAT_ROUGHNESS = clearcoat_roughness;
  EMISSION = glow * (glow_color.rgb * edge + mix(glow_color.rgb, vec3(1.0), 0.5) * core * glow_core);
  if (has_ao) {
    AO = dot(texture(ao_texture, uv), ao_channel);
    AO_LIGHT_AFFECT = ao_light_affect;
  }
  if (has_normal_map) {
    NORMAL_MAP = texture(normal_texture, uv).rgb;
    NORMAL_MAP_DEPTH = normal_scale;
  }
}
