// Weapon skin: a paint job drawn in place of a gun model's own material.
//
// The source material gives the texture detail: its albedo texture, sampled blurred
// (detail_lod), marks the trim where it is dark and shades the coat with its finer
// lights and darks; its roughness carries over by roughness_detail. The coat is base or
// trim, optionally woven carbon (weave on the trim, weave_on_base on the coat), with sheen at
// grazing angles and a clear coat. Accents paint the model's edges (where the surface bends,
// picked by edge_range, softened by edge_blur) and the accent meshes (accent_part),
// and glow with accent_glow, pulsing over pulse_period by pulse_depth.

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

uniform vec4 base_color : source_color = vec4(0.5, 0.5, 0.5, 1.0);
uniform float base_metallic = 0.9;
uniform float base_roughness = 0.35;
uniform vec4 trim_color : source_color = vec4(0.1, 0.1, 0.1, 1.0);
uniform float trim_metallic = 0.0;
uniform float trim_roughness = 0.5;
uniform float detail = 0.6;
uniform float roughness_detail = 0.3;
uniform vec4 sheen_color : source_color = vec4(0.6, 0.7, 0.8, 1.0);
uniform float sheen = 0.0;
uniform float clearcoat = 0.0;
uniform float clearcoat_roughness = 0.2;
uniform float weave = 0.0;
uniform vec4 weave_color : source_color = vec4(0.2, 0.2, 0.2, 1.0);
uniform float weave_on_base = 0.0;
uniform vec4 accent_color : source_color = vec4(1.0, 0.4, 0.1, 1.0);
uniform float accent_metallic = 0.5;
uniform float accent_roughness = 0.3;
uniform float accent_edges = 0.0;
uniform vec2 edge_range = vec2(0.32, 0.62);
uniform float edge_blur = 1.0;
uniform float accent_parts = 0.0;
uniform float accent_glow = 0.0;
uniform float parts_glow = 0.5;
uniform float pulse_period = 0.0;
uniform float pulse_depth = 0.6;
uniform float accent_part = 0.0;
uniform float weave_scale = 160.0;

float skin_hash(vec2 p) {
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y);
}

float skin_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(skin_hash(i), skin_hash(i + vec2(1.0, 0.0)), u.x),
             mix(skin_hash(i + vec2(0.0, 1.0)), skin_hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

float skin_luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

void fragment() {
  vec2 uv = UV * uv_scale + uv_offset;
  vec3 fine = texture(albedo_texture, uv).rgb * albedo_tint.rgb;
  vec3 broad = textureLod(albedo_texture, uv, detail_lod).rgb;
  float broad_luma = skin_luma(broad);

  // Trim where the source is dark; an untextured source is all coat.
  float trim = 1.0 - smoothstep(0.22, 0.42, broad_luma);
  float grain = skin_noise(uv * weave_scale * 2.3) * 0.5 + skin_noise(uv * weave_scale * 0.31) * 0.5;
  float source_shade = clamp(skin_luma(fine) / max(skin_luma(broad * albedo_tint.rgb), 0.02), 0.5, 1.5);
  float shade = mix(1.0, source_shade * (0.9 + 0.2 * grain), detail);

  vec3 coat = mix(base_color.rgb, trim_color.rgb, trim);
  float metal = mix(base_metallic, trim_metallic, trim);
  float rough = mix(base_roughness, trim_roughness, trim);
  vec4 orm = texture(orm_texture, uv);
  rough = mix(rough, dot(orm, roughness_channel), roughness_detail * 0.5);
  rough += (grain - 0.5) * 0.2 * roughness_detail;
  metal = mix(metal, dot(orm, metallic_channel), 0.15 * detail);

  vec3 bump = vec3(0.0, 0.0, 1.0);
  float woven = weave * mix(weave_on_base, 1.0, trim);
  if (woven > 0.0) {
    // A 2/2 twill: tows alternate direction along diagonals.
    vec2 p = uv * weave_scale;
    vec2 cell = floor(p);
    vec2 f = fract(p);
    float along_u = step(mod(cell.x + cell.y, 4.0), 1.5);
    float across = mix(f.x, f.y, along_u);
    float bulge = sin(3.14159265 * across);
    // Cells smaller than a couple of pixels fade to their mean instead of shimmering.
    float resolved = clamp((0.6 - max(fwidth(p).x, fwidth(p).y)) / 0.35, 0.0, 1.0);
    float tone = mix(0.8, mix(0.55, 1.0, along_u) * (0.7 + 0.3 * bulge), resolved);
    coat = mix(coat, weave_color.rgb * tone, woven);
    rough = mix(rough, mix(0.45, mix(0.6, 0.3, bulge), resolved), woven * 0.6);
    vec2 tilt = -cos(3.14159265 * across) * 0.35 * woven * resolved * vec2(1.0 - along_u, along_u);
    bump = normalize(vec3(tilt, 1.0));
  }

  float ndv = clamp(dot(NORMAL, VIEW), 0.0, 1.0);
  float grazing = 1.0 - ndv;

  // Edges: bends of the surface (normal change per metre), not the outline: a gun held in
  // first person is seen along its top, which would light up whole.
  float curvature = length(fwidth(NORMAL)) / max(length(fwidth(WORLD_POSITION)), 1e-6);
  float edge_measure = 1.0 - exp(-curvature / 200.0);
  float soft = 0.08 * edge_blur;
  float edge = smoothstep(edge_range.x - soft, edge_range.y + soft, edge_measure);

  float accent = clamp(max(edge * accent_edges, accent_part * accent_parts), 0.0, 1.0);
  coat = mix(coat, accent_color.rgb, accent);
  metal = mix(metal, accent_metallic, accent);
  rough = mix(rough, accent_roughness, accent);

  coat = mix(coat * shade, sheen_color.rgb, sheen * pow(grazing, 4.0));

  float pulse = 1.0;
  if (pulse_period > 0.0)
    pulse = 1.0 - pulse_depth * (0.5 + 0.5 * cos(6.2831853 * TIME / pulse_period));
  float glow = accent_glow * (edge * accent_edges + accent_part * accent_parts * parts_glow);

  ALBEDO = coat;
  METALLIC = clamp(metal, 0.0, 1.0);
  ROUGHNESS = clamp(rough, 0.02, 1.0);
  CLEARCOAT = clearcoat;
  CLEARCOAT_ROUGHNESS = clearcoat_roughness;
  EMISSION = accent_color.rgb * glow * pulse;
  if (has_normal_map) {
    NORMAL_MAP = texture(normal_texture, uv).rgb;
    NORMAL_MAP_DEPTH = normal_scale;
  } else {
    NORMAL_MAP = bump * 0.5 + 0.5;
  }
}
