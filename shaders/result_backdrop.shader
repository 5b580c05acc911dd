// Result screen backdrop (a canvas shader, GLSL): the battle behind the result panel sinks into
// a dark vignette with a colour cast, deepest at the edges.
//   amount  0..1  how far the screen has faded in
//   tint    colour the dark takes (a dull red for a defeat, gold-brown for a victory)
// The rectangle's own colour multiplies the result.

uniform float amount;
uniform vec4 tint;

void fragment() {
  vec2 p = UV * 2.0 - 1.0;
  float edge = clamp(length(p * vec2(0.85, 1.0)) / 1.3, 0.0, 1.0);
  float dark = mix(0.62, 0.9, smoothstep(0.15, 1.0, edge));
  // The tint glows from the middle, so the panel sits in its colour.
  vec3 shade = tint.rgb * (1.6 - 0.9 * edge);
  COLOR = vec4(shade * COLOR.rgb, clamp(dark * amount, 0.0, 1.0) * COLOR.a);
}
