// Explosion shock wave: a sphere of hot air rushing out from the blast, seen as a bright rim
// where the eye grazes its surface and a faint glow across it. "fade" is 1 at the burst and 0
// once the wave has spread out; the sphere is drawn before other transparent things.

render_mode unshaded, blend_add, depth_draw_never, cull_disabled, shadows_disabled;

uniform float fade = 1.0;
uniform vec4 color : source_color = vec4(1.0, 0.74, 0.46, 1.0);
uniform float strength = 0.9;
uniform float rim_power = 3.0;

void fragment() {
  float facing = clamp(abs(dot(NORMAL, VIEW)), 0.0, 1.0);
  float rim = pow(1.0 - facing, rim_power);
  float ripple = 0.85 + 0.15 * sin(WORLD_POSITION.y * 9.0 + WORLD_POSITION.x * 5.0 + TIME * 30.0);
  ALBEDO = color.rgb * strength * ripple;
  ALPHA = clamp((rim * 0.6 + 0.02) * fade, 0.0, 1.0);
}
