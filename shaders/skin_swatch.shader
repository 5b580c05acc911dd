// Skin swatch (a canvas shader, GLSL): a weapon skin's paint in miniature on an arsenal card.
// A brushed plate that shades from the light to the dark tone, a trim band along the bottom,
// the carbon twill where the skin has a weave, accent edges that glow and pulse, a gloss
// streak, and a grey, hatched, dimmed plate while the skin is locked.
//   rect_size     the swatch in pixels (the corners and the weave keep their pixel size)
//   light_color, dark_color, trim_color, accent_color
//   accent        0 or 1: the skin has accent lines
//   glow          glow strength of the accent lines (0 = none)
//   pulse_period  seconds per pulse of the glow (0 = steady)
//   weave         0..1 carbon twill
//   gloss         0.1..1 strength of the shine
//   locked        0 or 1
//   highlight     0 or 1: the pointer is over the card
// The rectangle's own colour multiplies the result, so fades apply.

uniform vec2 rect_size;
uniform vec4 light_color;
uniform vec4 dark_color;
uniform vec4 trim_color;
uniform vec4 accent_color;
uniform float accent;
uniform float glow;
uniform float pulse_period;
uniform float weave;
uniform float gloss;
uniform float locked;
uniform float highlight;

float hash(float n) { return fract(sin(n * 91.345) * 47453.5453); }

// Distance to a rounded box around the origin (negative inside).
float box_distance(vec2 p, vec2 half_size, float radius) {
  vec2 q = abs(p) - half_size + radius;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

void fragment() {
  vec2 size = max(rect_size, vec2(1.0));
  vec2 px = UV * size;

  // The plate: lit from the top left, brushed along its length.
  float light = clamp(1.05 - UV.y * 0.75 - UV.x * 0.3, 0.0, 1.0);
  vec3 color = mix(dark_color.rgb, light_color.rgb, smoothstep(0.0, 1.0, light));
  color *= 0.96 + 0.08 * hash(floor(px.y * 0.7));

  // Carbon twill: 4 px cells, alternating threads.
  vec2 cell = floor(px / 4.0);
  vec2 f = fract(px / 4.0);
  float across = mod(cell.x + cell.y, 2.0);
  float thread = across > 0.5 ? sin(f.x * 3.14159) : sin(f.y * 3.14159);
  vec3 twill = mix(dark_color.rgb * 0.45, light_color.rgb * 0.8, 0.2 + 0.6 * thread);
  color = mix(color, twill, clamp(weave, 0.0, 1.0));

  // The trim band, with a dark seam above it.
  float band = size.y * 0.76;
  float seam = 1.0 - smoothstep(0.0, 1.2, abs(px.y - band));
  color = mix(color, trim_color.rgb * (0.85 + 0.3 * (1.0 - UV.y)), step(band, px.y));
  color *= 1.0 - 0.45 * seam;

  // Accent lines: an inset frame and one slanted stripe; their glow pulses.
  vec2 centre = size * 0.5;
  float frame = abs(box_distance(px - centre, centre - 3.0, 3.0));
  float stripe = abs((px.x - size.x * 0.62) + (px.y - size.y * 0.4) * 0.8) / 1.28;
  float line = accent * (1.0 - smoothstep(0.4, 1.3, min(frame, stripe)));
  float pulse = pulse_period > 0.0 ? 0.65 + 0.35 * sin(TIME * 6.28318 / pulse_period) : 1.0;
  float halo = accent * glow * pulse * (exp(-min(frame, stripe) * 0.45) * 0.35);
  color = mix(color, accent_color.rgb, clamp(line, 0.0, 1.0));
  color += accent_color.rgb * halo;

  // Gloss: a soft diagonal streak.
  float streak = exp(-pow((UV.x * 0.8 + UV.y * 0.5 - 0.45) * 5.0, 2.0));
  color += vec3(streak * 0.28 * clamp(gloss, 0.0, 1.0)) * (1.0 - 0.6 * step(band, px.y));

  color *= 1.0 + 0.16 * highlight;

  // Locked: grey, dim and hatched.
  float grey = dot(color, vec3(0.3, 0.59, 0.11));
  float hatch = step(mod(px.x + px.y, 7.0), 1.0);
  vec3 shut = vec3(grey) * (0.5 - 0.12 * hatch);
  color = mix(color, shut, clamp(locked, 0.0, 1.0) * 0.85);

  float inside = 1.0 - smoothstep(-0.5, 0.5, box_distance(px - centre, centre, 4.0));
  COLOR = vec4(color * COLOR.rgb, inside * COLOR.a);
}
