// Damage vignette (a canvas shader, GLSL): a red rim over the battle screen's edges. It flashes
// on every hit, beats while health is low and leans toward the side a hit came from.
//   flash       0..1   the hit's flash
//   low_health  0..0.5 the low-health beat
//   direction   2D, length up to 0.8: x to the right, y toward the bottom (a hit from behind)
// The rectangle's own colour multiplies the result, so the HUD's fade applies.

uniform float flash;
uniform float low_health;
uniform vec2 direction;

void fragment() {
  vec2 p = UV * 2.0 - 1.0;  // -1..1 across the screen, y down
  float edge = length(p);   // 1 at the middle of each side, 1.41 in the corners
  // The side the hit came from burns brighter and reaches a little further in.
  float toward = dot(p / max(edge, 1e-3), direction);
  float hit = flash * smoothstep(0.62 - 0.18 * max(toward, 0.0), 1.25, edge) *
              clamp(1.0 + 1.25 * toward, 0.15, 2.0) * 0.6;
  float beat = low_health * smoothstep(0.6, 1.3, edge) * 1.2;
  float strength = clamp(hit + beat, 0.0, 0.8);
  vec3 red = mix(vec3(0.5, 0.0, 0.0), vec3(0.95, 0.06, 0.03), clamp(strength * 1.4, 0.0, 1.0));
  COLOR = vec4(red * COLOR.rgb, strength * COLOR.a);
}
