// Enemy tracer: one visible bullet, drawn from a 1 x 1 quad.
//
// part 0, the ribbon: a glowing strip along the node's local -Z, from z = 0 (the tail) to
// z = -1 (the head), facing the camera, `width` metres wide but never narrower than
// `min_pixels` on screen, brightest at the head. The per-instance `fade` dims it as the tail
// draws in after the stop. part 1, the head: a round glowing dot of `color` at the node's
// origin under the same width rules.

render_mode unshaded, blend_add, depth_draw_never, cull_disabled, shadows_disabled;

uniform int part = 0;
uniform vec4 color : source_color = vec4(1.0, 0.62, 0.3, 1.0);
uniform float width = 0.03;
uniform float min_pixels = 2.0;
uniform float energy = 4.5;
uniform float fade = 1.0;

// Metres at view depth `depth` (positive) as pixels on screen.
float tracer_pixels(float metres, float depth, mat4 projection, vec2 viewport) {
  return metres * projection[1][1] * 0.5 * viewport.y / max(depth, 1e-4);
}

void vertex() {
  // Points behind the eye cannot be projected: keep the ends just in front of it.
  const float near_limit = -0.06;
  vec2 to_clip = 2.0 / max(VIEWPORT_SIZE, vec2(1.0));
  if (part == 0) {
    vec4 tail = VIEW_MATRIX * MODEL_MATRIX * vec4(0.0, 0.0, 0.0, 1.0);
    vec4 head = VIEW_MATRIX * MODEL_MATRIX * vec4(0.0, 0.0, -1.0, 1.0);
    if (tail.z > near_limit && head.z <= near_limit)
      tail = mix(head, tail, (near_limit - head.z) / (tail.z - head.z));
    if (head.z > near_limit && tail.z <= near_limit)
      head = mix(tail, head, (near_limit - tail.z) / (head.z - tail.z));
    float along = VERTEX.y + 0.5;  // 0 at the tail, 1 at the head
    vec4 here = mix(tail, head, along);
    vec4 clip_tail = PROJECTION_MATRIX * tail;
    vec4 clip_head = PROJECTION_MATRIX * head;
    vec2 screen = (clip_head.xy / clip_head.w - clip_tail.xy / clip_tail.w) * VIEWPORT_SIZE;
    // Seen end-on the strip has no screen direction: any side will do.
    vec2 direction = length(screen) > 1e-3 ? normalize(screen) : vec2(1.0, 0.0);
    vec2 side = vec2(-direction.y, direction.x);
    float pixels = max(tracer_pixels(width, -here.z, PROJECTION_MATRIX, VIEWPORT_SIZE), min_pixels);
    POSITION = PROJECTION_MATRIX * here;
    POSITION.xy += side * VERTEX.x * pixels * to_clip * POSITION.w;
    UV = vec2(VERTEX.x + 0.5, along);
  } else {
    vec4 centre = VIEW_MATRIX * MODEL_MATRIX * vec4(0.0, 0.0, 0.0, 1.0);
    centre.z = min(centre.z, near_limit);
    float pixels = max(tracer_pixels(width, -centre.z, PROJECTION_MATRIX, VIEWPORT_SIZE), min_pixels);
    POSITION = PROJECTION_MATRIX * centre;
    POSITION.xy += VERTEX.xy * pixels * to_clip * POSITION.w;
    UV = VERTEX.xy + 0.5;
  }
}

void fragment() {
  float glow;
  if (part == 0) {
    float across = abs(UV.x - 0.5) * 2.0;
    float core = 1.0 - across * across;
    glow = core * mix(0.2, 1.0, UV.y * UV.y) * clamp(fade, 0.0, 1.0);
  } else {
    float r = length(UV - 0.5) * 2.0;
    float disc = clamp(1.0 - r, 0.0, 1.0);
    glow = disc * disc * (1.0 + 2.0 * smoothstep(0.5, 1.0, disc));
  }
  ALBEDO = color.rgb * energy * glow;
  ALPHA = clamp(glow, 0.0, 1.0);
}
