// Pause menu backdrop (a canvas shader, GLSL): the stopped battle dims behind the menu, a cool
// blue-grey veil a little darker toward the edges.
//   amount  0..1  how far the menu has faded in
// The rectangle's own colour multiplies the result.

uniform float amount;

void fragment() {
  vec2 p = UV * 2.0 - 1.0;
  float edge = clamp(length(p) / 1.41, 0.0, 1.0);
  float dark = mix(0.5, 0.78, edge * edge);
  vec3 veil = vec3(0.02, 0.025, 0.04);
  COLOR = vec4(veil * COLOR.rgb, clamp(dark * amount, 0.0, 1.0) * COLOR.a);
}
