// Outfit swatch (a canvas shader, GLSL): a fighter outfit's camouflage in miniature on an
// outfit chip. Up to three spot colours over the base in one of three patterns, an accent
// stripe, a soft shading, and a grey, dimmed swatch while the outfit is locked; an unlock
// flash brightens it and rings its edge.
//   rect_size     the swatch in pixels (spots and corners keep their pixel size)
//   base_color    the cloth
//   spot_count    0..3 spot colours in use: spot_a, spot_b, spot_c
//   style         0 blotches, 1 digital squares, 2 stripes
//   accent        0..1 amount of the accent stripe, in accent_color
//   seed          offsets the pattern, so neighbouring chips differ
//   flash         1 at the start of an unlock flash, falling to 0
//   locked        0 or 1
//   highlight     0 or 1: the pointer is over the chip
// The rectangle's own colour multiplies the result, so fades apply.

uniform vec2 rect_size;
uniform vec4 base_color;
uniform int spot_count;
uniform vec4 spot_a;
uniform vec4 spot_b;
uniform vec4 spot_c;
uniform int style;
uniform float accent;
uniform vec4 accent_color;
uniform float seed;
uniform float flash;
uniform float locked;
uniform float highlight;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float value_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x),
             mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), f.x), f.y);
}

float fbm(vec2 p) {
  return value_noise(p) * 0.6 + value_noise(p * 2.03 + 17.0) * 0.3 + value_noise(p * 4.1 + 3.0) * 0.1;
}

// Distance to a rounded box around the origin (negative inside).
float box_distance(vec2 p, vec2 half_size, float radius) {
  vec2 q = abs(p) - half_size + radius;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

// The pattern's field at a pixel for the n-th spot colour: above 0.5 the spot shows.
float field(vec2 px, float n) {
  vec2 offset = vec2(seed * 13.7 + n * 31.3, seed * 7.1 - n * 19.9);
  if (style == 1) {
    vec2 cell = floor(px / 3.0);  // digital: 3 px squares in clusters
    return fbm(cell * 0.33 + offset) + (hash(cell + offset) - 0.5) * 0.25;
  }
  if (style == 2) {
    float band = (px.x * 0.55 + px.y) / 7.0 + fbm(px * 0.05 + offset) * 1.6;
    return 0.5 + 0.5 * sin(band * 3.14159 + n * 2.1);  // stripes: slanted, wavering
  }
  return fbm(px / 9.0 + offset);  // blotches
}

void fragment() {
  vec2 size = max(rect_size, vec2(1.0));
  vec2 px = UV * size;
  vec3 color = base_color.rgb;
  float thresholds[3] = float[3](0.56, 0.6, 0.64);
  for (int i = 0; i < 3; ++i) {
    if (i >= spot_count) break;
    vec3 spot = i == 0 ? spot_a.rgb : (i == 1 ? spot_b.rgb : spot_c.rgb);
    float f = field(px, float(i));
    float edge = style == 1 ? 0.0 : 0.03;
    color = mix(color, spot, smoothstep(thresholds[i] - edge, thresholds[i] + edge, f));
  }

  // The accent: a slanted stripe across the upper part.
  float stripe = abs(px.y - size.y * 0.22 - (px.x - size.x * 0.5) * 0.18);
  color = mix(color, accent_color.rgb, accent * (1.0 - smoothstep(1.2, 2.4, stripe)));

  // Soft shading from the top, a little brighter under the pointer.
  color *= 0.86 + 0.22 * (1.0 - UV.y);
  color *= 1.0 + 0.15 * highlight;

  // Locked: grey and dim.
  float grey = dot(color, vec3(0.3, 0.59, 0.11));
  color = mix(color, vec3(grey) * 0.45, clamp(locked, 0.0, 1.0) * 0.8);

  // The unlock flash: a wash of light and a bright rim.
  vec2 centre = size * 0.5;
  float d = box_distance(px - centre, centre, 3.0);
  float rim = 1.0 - smoothstep(0.0, 2.5, abs(d + 1.0));
  color = mix(color, vec3(1.0, 0.9, 0.7), clamp(flash, 0.0, 1.0) * 0.45);
  color += vec3(1.0, 0.75, 0.4) * rim * flash;

  float inside = 1.0 - smoothstep(-0.5, 0.5, d);
  COLOR = vec4(color * COLOR.rgb, inside * COLOR.a);
}
