// Explosion ground ring: the blast's push racing along the ground, drawn on a flat square
// (UV 0..1 across it) as a ring of lit dust whose radius and width grow with "progress" (0 at
// the burst, 1 at its end) and whose strength follows "fade". The noise texture "noise_tex"
// breaks the ring into streaks that point away from the centre.

render_mode unshaded, blend_add, depth_draw_never, cull_disabled, shadows_disabled;

uniform float progress = 0.0;
uniform float fade = 1.0;
uniform sampler2D noise_tex : hint_default_white;
uniform vec4 color : source_color = vec4(1.0, 0.82, 0.6, 1.0);
uniform float strength = 0.75;

void fragment() {
  vec2 p = UV * 2.0 - 1.0;
  float r = length(p);
  float radius = mix(0.04, 0.92, progress);
  float width = mix(0.04, 0.2, progress);
  // A sharp outer front, a softer trailing edge.
  float d = r - radius;
  float band = d > 0.0 ? 1.0 - smoothstep(0.0, width * 0.35, d) : 1.0 - smoothstep(0.0, width, -d);
  float around = atan(p.y, p.x) / 6.2831853 + 0.5;
  float streaks = texture(noise_tex, vec2(around * 4.0, r * 0.35 - progress * 0.6)).r;
  float grain = texture(noise_tex, UV * 3.0).r;
  float inner = (1.0 - smoothstep(0.0, radius, r)) * 0.18 * (1.0 - progress);
  float edge = 1.0 - smoothstep(0.92, 1.0, r);
  float a = (band * mix(0.35, 1.3, streaks) + inner * grain) * fade * edge;
  ALBEDO = color.rgb * strength;
  ALPHA = clamp(a, 0.0, 1.0);
}
