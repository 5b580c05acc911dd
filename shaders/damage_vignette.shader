// Damage vignette (a canvas shader, GLSL): a red rim over the battle screen. It flashes on
// every hit, beats while health is low and leans toward the side a hit came from.
//   flash       0..1   the hit's flash
//   low_health  0..0.5 the low-health beat
//   direction   2D, length up to 0.8: x to the right, y toward the bottom (a hit from behind)
// The rectangle's own colour multiplies the result, so the HUD's fade applies.

uniform float flash;
uniform float low_health;
uniform vec2 direction;

void fragment() {
  vec2 p = UV * 2.0 - 1.0;                      // -1..1 across the screen, y down
  float edge = length(p * vec2(0.82, 1.0));     // 0 in the middle, about 1.3 in the corners
  float rim = smoothstep(0.5, 1.3, edge);
  // The hit's side burns brighter and reaches further in; the far side stays dim.
  float toward = dot(p / max(edge, 1e-3), direction);
  float lean = clamp(1.0 + 1.4 * toward, 0.15, 2.2);
  float reach = smoothstep(0.3 - 0.25 * max(toward, 0.0), 1.3, edge);
  float hit = flash * mix(rim, reach, 0.6) * lean;
  float beat = low_health * rim * 1.6;
  float strength = clamp(hit + beat, 0.0, 0.92);
  vec3 red = mix(vec3(0.55, 0.0, 0.0), vec3(0.95, 0.08, 0.04), clamp(strength * 1.3, 0.0, 1.0));
  COLOR = vec4(red * COLOR.rgb, strength * COLOR.a);
}
