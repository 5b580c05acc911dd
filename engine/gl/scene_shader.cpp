/*
 * Assembles the GLSL source of the surface, sky and tonemap programs by joining text blocks at run
 * time. Surface shaders start from common_prelude, which puts the version line, the variant's
 * defines and the shared declarations in an order GLSL accepts; the vertex and fragment builders
 * then add lighting and either the built-in material or the pieces of a UserShader. Variants are
 * chosen by the preprocessor, so both stages of one program must be built from matching defines.
 * The sky shader reuses the frame block and the sky gradient, so the background and the
 * reflections on surfaces agree. Nothing is compiled here, so a mistake in the text shows up only
 * when a program is built.
 */
#include "engine/gl/scene_shader.h"

#include "engine/gl/glsl_version.h"

namespace eng::gl {

namespace {

// GLSL wants the version line before anything else but comments and blank space, so each builder
// that makes a whole shader begins with this.
const char* kHeader = KORVANE_GLSL_VERSION;

// The buffer's writer must match this std140 layout member by member. It takes 7808 bytes: 384
// before the lights, 4 × 64 for directional lights, 32 × 80 for positional ones and 48 × 96 for
// shadow views, within the 16384 that GL guarantees for a block. A light stores only its first
// shadow view, so its others must follow it directly: cascades from near to far, omni faces in the
// order +x, -x, +y, -y, +z, -z.
const char* kFrameBlock = R"(
struct DirectionalLight {
  vec4 direction;    // xyz: toward the light; w: first shadow view or -1
  vec4 color;        // rgb: linear colour x energy; w: specular
  vec4 cascade_far;  // view distances where the cascades end
  vec4 shadow;       // x: cascades, y: bias, z: normal bias, w: blur
};
struct PositionalLight {
  vec4 position_range;
  vec4 color;        // rgb, w: specular
  vec4 direction;    // xyz: spot axis (toward where it shines); w: 0 omni, 1 spot
  vec4 params;       // x: attenuation, y: cos(spot angle), z: spot attenuation, w: first shadow view or -1
  vec4 shadow;       // x: bias, y: normal bias, z: blur
};
struct ShadowView {
  mat4 view_projection;
  vec4 rect;         // atlas uv offset and scale
  vec4 params;       // x: texel size (per metre of distance when y = 1), y: perspective
};
layout(std140) uniform FrameData {
  mat4 u_view;
  mat4 u_projection;
  mat4 u_inv_view;
  vec4 u_camera;          // xyz: position, w: time
  vec4 u_viewport;        // size, 1 / size
  vec4 u_ambient_top;     // rgb; w: 1 when the ambient light is used at all
  vec4 u_ambient_bottom;
  vec4 u_sky_top;         // rgb; w: curve
  vec4 u_sky_horizon;
  vec4 u_ground_bottom;
  vec4 u_ground_horizon;
  vec4 u_fog_color;       // rgb; w: density
  vec4 u_fog_params;      // x: sky affect, y: height, z: height density, w: enabled
  vec4 u_shadow_params;   // x: directional taps, y: positional taps, z, w: 1 / atlas sizes
  ivec4 u_counts;         // x: directional lights, y: positional lights, z: has sky
  DirectionalLight u_directional[4];
  PositionalLight u_positional[32];
  ShadowView u_shadow_views[48];
};
const float PI = 3.14159265358979;
)";

// Blends from the horizon at y = 0 to the top or bottom colour at y = ±1, and expects a unit
// direction. A smaller curve squeezes the change toward the horizon: at y = 0.5 a curve of 1 gives
// t = 0.5, and a curve of 0.5 gives 1 - 0.5² = 0.75. The floor of 0.0001 keeps a zero curve from
// dividing by zero. It reads the frame block, which must come first in the source.
const char* kSkyFunction = R"(
vec3 sky_color(vec3 d) {
  float y = clamp(d.y, -1.0, 1.0);
  if (y >= 0.0) {
    float t = 1.0 - pow(1.0 - y, 1.0 / max(u_sky_top.w, 0.0001));
    return mix(u_sky_horizon.rgb, u_sky_top.rgb, clamp(t, 0.0, 1.0));
  }
  float t = 1.0 - pow(1.0 + y, 1.0 / max(u_ground_bottom.w, 0.0001));
  return mix(u_ground_horizon.rgb, u_ground_bottom.rgb, clamp(t, 0.0, 1.0));
}
)";

// The vertex array setup must use these exact locations. Bone indices are unsigned integers, so
// they have to be supplied through the integer attribute call (glVertexAttribIPointer), not the
// one that converts to float. With INSTANCED the inputs fill locations 0 to 14, which fits the 16
// that GL guarantees.
const char* kVertexInputs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_tangent;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec2 a_uv;
layout(location = 5) in vec2 a_uv2;
layout(location = 6) in uvec4 a_bones;
layout(location = 7) in vec4 a_weights;
layout(location = 8) in uvec4 a_bones2;
layout(location = 9) in vec4 a_weights2;
#ifdef INSTANCED
layout(location = 10) in vec4 a_instance_row0;  // 3×4 transform, row by row
layout(location = 11) in vec4 a_instance_row1;
layout(location = 12) in vec4 a_instance_row2;
layout(location = 13) in vec4 a_instance_color;
layout(location = 14) in vec4 a_instance_custom;
#endif
)";

// The two light vectors together hold eight indices into u_positional, so u_light_counts.x must
// not exceed 8; light 5 of an object is u_lights1[1]. In the directional mask bit i stands for
// light i, so a mask of 5 lights the object with lights 0 and 2. A bone is the three rows of an
// affine matrix, which makes the bone block 768 vectors or 12288 bytes, again under the guaranteed
// 16384.
const char* kDrawUniforms = R"(
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_matrix;        // camera view, identity for shadow views
uniform mat4 u_projection_matrix;  // camera (or field-of-view override) projection, or a shadow view
uniform float u_z_clip;            // 1: no depth compression
uniform float u_instance_alpha;
uniform ivec4 u_lights0;           // positional light indices for this object
uniform ivec4 u_lights1;
uniform ivec4 u_light_counts;      // x: positional count, y: directional mask
#ifdef SKINNING
layout(std140) uniform BoneData { vec4 u_bones[3 * 256]; };
#endif
)";

// One text serves both stages, with VARYING turned into out or in, so names and types cannot drift
// apart. The lighting outputs exist only with VERTEX_LIGHTING, which therefore has to be defined
// for both stages or neither.
const char* kVaryings = R"(
VARYING vec3 v_world_position;
VARYING vec3 v_view_position;
VARYING vec3 v_normal;
VARYING vec3 v_tangent;
VARYING vec3 v_bitangent;
VARYING vec4 v_color;
VARYING vec2 v_uv;
VARYING vec2 v_uv2;
#ifdef VERTEX_LIGHTING
VARYING vec3 v_diffuse_light;
VARYING vec3 v_specular_light;
VARYING vec3 v_specular_edge;
#endif
)";

// Declared only when there is no user shader. The vertex stage declares m_surface too for vertex
// lighting, and a uniform shared by two stages must keep the same type in both.
const char* kStandardUniforms = R"(
uniform vec4 m_albedo;
uniform vec4 m_uv_transform;  // scale, offset
uniform vec4 m_surface;       // metallic, roughness, specular, normal scale
uniform vec4 m_emission;      // linear rgb x energy
uniform vec4 m_metallic_channel;
uniform vec4 m_roughness_channel;
uniform vec4 m_ao_channel;
uniform vec4 m_extra;         // x: alpha scissor, y: ao light affect, z: proximity fade distance
uniform sampler2D m_albedo_texture;
uniform sampler2D m_metallic_texture;
uniform sampler2D m_roughness_texture;
uniform sampler2D m_normal_texture;
uniform sampler2D m_emission_texture;
uniform sampler2D m_ao_texture;
#ifdef PROXIMITY_FADE
uniform sampler2D u_depth_texture;  // the opaque depth, copied before the transparent pass
#endif
)";

// A fragment of main rather than a function: it reads UV and COLOR and assigns the surface
// variables that scene_fragment_source declares ahead of it. The metallic and roughness maps scale
// their constants, with a channel mask picking the component: metallic 0.5, mask (0, 0, 1, 0) and
// a blue texel of 0.8 give 0.4. Occlusion has no constant and is taken from the map alone.
const char* kStandardFragment = R"(
  vec2 base_uv = UV * m_uv_transform.xy + m_uv_transform.zw;
  vec4 base = m_albedo;
#ifdef ALBEDO_TEXTURE
  base *= texture(m_albedo_texture, base_uv);
#endif
#ifdef VERTEX_COLOR_ALBEDO
  base *= COLOR;
#endif
  ALBEDO = base.rgb;
  ALPHA = base.a;
  METALLIC = m_surface.x;
#ifdef METALLIC_TEXTURE
  METALLIC *= dot(texture(m_metallic_texture, base_uv), m_metallic_channel);
#endif
  ROUGHNESS = m_surface.y;
#ifdef ROUGHNESS_TEXTURE
  ROUGHNESS *= dot(texture(m_roughness_texture, base_uv), m_roughness_channel);
#endif
  SPECULAR = m_surface.z;
#ifdef NORMAL_TEXTURE
  NORMAL_MAP = texture(m_normal_texture, base_uv).rgb;
  NORMAL_MAP_DEPTH = m_surface.w;
#endif
#ifdef EMISSION_ON
  EMISSION = m_emission.rgb;
#ifdef EMISSION_TEXTURE
  EMISSION *= texture(m_emission_texture, base_uv).rgb;
#endif
#endif
#ifdef AO_TEXTURE
  AO = dot(texture(m_ao_texture, base_uv), m_ao_channel);
  AO_LIGHT_AFFECT = m_extra.y;
#endif
#ifdef ALPHA_SCISSOR
  ALPHA_SCISSOR_THRESHOLD = m_extra.x;
#endif
)";

// Shadow taps are clamped one texel inside their atlas rectangle, so filtering never picks up a
// neighbouring view. An omni light chooses its face by the largest component of the light-to-point
// vector: (1, -3, 2) gives view first + 3. Attenuation is (1 - (d/range)⁴)² · d^-decay, which
// reaches exactly 0 at the range; d = 5, range = 10 and decay = 1 give about 0.176. Inside a spot
// cone the factor runs from 0 at the rim to 1 on the axis: with a rim cosine of 0.8, a cosine of
// 0.9 gives t = 0.5.
const char* kLighting = R"(
uniform sampler2DShadow u_directional_atlas;
uniform sampler2DShadow u_positional_atlas;

#ifdef FRAGMENT_STAGE
float interleaved_noise() { return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))); }
#else
float interleaved_noise() { return 0.0; }
#endif

// Percentage-closer filtering over a square grid of hardware-filtered (bilinear) taps, one
// step apart: a box of the grid's width convolved with the bilinear tent, which turns the
// depth map's texel staircase into a straight soft edge. `taps` picks the grid (4: 2×2,
// 8 and 12: 3×3, 16: 4×4, 24: 5×5); `blur` stretches the step.
float shadow_lookup(sampler2DShadow atlas, int view, vec3 world, float texel_scale, float blur, float taps, float inv_size) {
  ShadowView s = u_shadow_views[view];
  vec4 clip = s.view_projection * vec4(world, 1.0);
  vec3 ndc = clip.xyz / clip.w;
  if (ndc.z >= 1.0) return 1.0;
  vec3 coord = vec3(ndc.xy * 0.5 + 0.5, ndc.z * 0.5 + 0.5);
  vec2 lo = s.rect.xy + vec2(inv_size), hi = s.rect.xy + s.rect.zw - vec2(inv_size);
  vec2 uv = s.rect.xy + clamp(coord.xy, 0.0, 1.0) * s.rect.zw;
  if (taps <= 1.0) return texture(atlas, vec3(clamp(uv, lo, hi), coord.z));
  int side = taps >= 24.0 ? 5 : taps >= 16.0 ? 4 : taps >= 8.0 ? 3 : 2;
  float step_uv = max(blur, 0.0) * inv_size;
  vec2 first = uv - vec2(float(side - 1) * 0.5 * step_uv);
  float sum = 0.0;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      vec2 p = first + vec2(float(i), float(j)) * step_uv;
      sum += texture(atlas, vec3(clamp(p, lo, hi), coord.z));
    }
  return sum / float(side * side);
}

float directional_shadow(int i, vec3 world, vec3 n, float view_depth) {
  DirectionalLight l = u_directional[i];
  int first = int(l.direction.w);
  if (first < 0) return 1.0;
  int count = int(l.shadow.x);
  int c = 0;
  while (c < count && view_depth > l.cascade_far[c]) ++c;
  if (c >= count) return 1.0;
  float texel = u_shadow_views[first + c].params.x;
  vec3 p = world + n * (l.shadow.z * texel) + l.direction.xyz * (l.shadow.y * texel * 2.0);
  float lit = shadow_lookup(u_directional_atlas, first + c, p, texel, l.shadow.w, u_shadow_params.x, u_shadow_params.z);
  float end = l.cascade_far[count - 1];
  float fade = clamp((end - view_depth) / (end * 0.1), 0.0, 1.0);
  return mix(1.0, lit, fade);
}

float positional_shadow(PositionalLight l, vec3 world, vec3 n) {
  int first = int(l.params.w);
  if (first < 0) return 1.0;
  vec3 d = world - l.position_range.xyz;
  int view = first;
  if (l.direction.w < 0.5) {
    vec3 a = abs(d);
    if (a.x >= a.y && a.x >= a.z) view += d.x > 0.0 ? 0 : 1;
    else if (a.y >= a.z) view += d.y > 0.0 ? 2 : 3;
    else view += d.z > 0.0 ? 4 : 5;
  }
  float texel = u_shadow_views[view].params.x * length(d);
  vec3 p = world + n * (l.shadow.y * texel) - normalize(d) * (l.shadow.x * texel * 2.0);
  return shadow_lookup(u_positional_atlas, view, p, texel, l.shadow.z, u_shadow_params.y, u_shadow_params.w);
}

// GGX with a Schlick Fresnel of the half vector. The Fresnel is kept as two sums, the share
// that takes the base reflectance and the share that takes the grazing one, so it can be
// finished where the surface is known (per-vertex lighting passes both sums on).
void light_term(vec3 n, vec3 v, vec3 l, vec3 radiance, float roughness, inout vec3 diffuse,
                inout vec3 specular, inout vec3 specular_edge) {
  float ndl = dot(n, l);
  if (ndl <= 0.0) return;
  vec3 h = normalize(l + v);
  float ndh = max(dot(n, h), 0.0);
  float ndv = max(dot(n, v), 1e-4);
  float a = max(roughness * roughness, 0.002);
  float a2 = a * a;
  float q = ndh * ndh * (a2 - 1.0) + 1.0;
  float dist = a2 / (PI * q * q);
  float k = a * 0.5;
  float vis = 0.25 / ((ndl * (1.0 - k) + k) * (ndv * (1.0 - k) + k));
  float edge = pow(1.0 - max(dot(v, h), 0.0), 5.0);
  vec3 s = radiance * (ndl * dist * vis * PI);
  diffuse += radiance * ndl;
  specular += s * (1.0 - edge);
  specular_edge += s * edge;
}

float omni_attenuation(float distance, float range, float decay) {
  float nd = distance / max(range, 0.0001);
  nd *= nd;
  nd *= nd;
  nd = max(1.0 - nd, 0.0);
  nd *= nd;
  return nd * pow(max(distance, 0.0001), -decay);
}

void accumulate_lights(vec3 world, vec3 n, vec3 v, float roughness, float view_depth, bool shadows,
                       inout vec3 diffuse, inout vec3 specular, inout vec3 specular_edge) {
  int mask = u_light_counts.y;
  for (int i = 0; i < u_counts.x; ++i) {
    if ((mask & (1 << i)) == 0) continue;
    DirectionalLight dl = u_directional[i];
    float shadow = shadows ? directional_shadow(i, world, n, view_depth) : 1.0;
    vec3 s = vec3(0.0), e = vec3(0.0);
    light_term(n, v, dl.direction.xyz, dl.color.rgb * shadow, roughness, diffuse, s, e);
    specular += s * dl.color.w * 2.0;
    specular_edge += e * dl.color.w * 2.0;
  }
  for (int i = 0; i < u_light_counts.x; ++i) {
    int index = i < 4 ? u_lights0[i] : u_lights1[i - 4];
    PositionalLight pl = u_positional[index];
    vec3 d = pl.position_range.xyz - world;
    float dist = length(d);
    if (dist >= pl.position_range.w) continue;
    vec3 l = d / max(dist, 0.0001);
    float att = omni_attenuation(dist, pl.position_range.w, pl.params.x);
    if (pl.direction.w > 0.5) {
      float c = dot(-l, pl.direction.xyz);
      float edge = pl.params.y;
      if (c <= edge) continue;
      float t = 1.0 - (1.0 - c) / max(1.0 - edge, 0.0001);
      att *= pow(max(t, 0.0), pl.params.z);
    }
    if (shadows) att *= positional_shadow(pl, world, n);
    vec3 s = vec3(0.0), e = vec3(0.0);
    light_term(n, v, l, pl.color.rgb * att, roughness, diffuse, s, e);
    specular += s * pl.color.w * 2.0;
    specular_edge += e * pl.color.w * 2.0;
  }
}
)";

const char* kFragmentOutputs = R"(
layout(location = 0) out vec4 o_color;
)";

// The defines must be whole lines ending in a line break, since another #define is appended
// straight after them. They come before the blocks because those test them with #ifdef. Lit
// variants also pass RECEIVE_SHADOWS_ON as a bool argument, so it needs a value such as true or
// false and not merely to be defined.
std::string common_prelude(const std::string& defines, bool vertex) {
  std::string s = kHeader;
  s += defines;
  // FRAGMENT_STAGE keeps gl_FragCoord, which a vertex shader does not have, out of the lighting
  // text that both stages can include.
  s += vertex ? "#define VARYING out\n" : "#define VARYING in\n#define FRAGMENT_STAGE\n";
  s += kFrameBlock;
  s += kDrawUniforms;
  s += kVaryings;
  return s;
}

}  // namespace

// Vertices go through skinning in model space, then the user's vertex code, the model transform,
// billboarding or fixed size, and finally the projection. Pass the same defines to
// scene_fragment_source, or the varyings of the two stages will not link. A null user leaves out
// both user pieces.
std::string scene_vertex_source(const std::string& defines, const UserShader* user) {
  std::string s = common_prelude(defines, true);
  s += kVertexInputs;
  // At global scope and before main, so the user's uniforms and functions are declared by the time
  // the user's vertex code needs them.
  if (user) s += user->common;
  // This #if stays open across the next append and is closed by the #endif that starts the piece
  // after it. Without vertex lighting the stage then declares no shadow samplers.
  s += R"(
#if defined(VERTEX_LIGHTING)
uniform vec4 m_surface;
)";
  s += kLighting;
  // Bones and instance transforms arrive as rows while mat4 takes columns, hence the transposes.
  // Skin weights must sum to 1: a sum of 0.5 would pull a vertex halfway to the model's origin.
  // Instance normals use the inverse transpose so that they stay perpendicular under uneven scale.
  // The instance colour multiplies before the sRGB decode, so the product is what gets decoded;
  // 0.5 becomes about 0.214. A tangent sign of 0, as when no tangents are supplied, counts as 1.
  s += R"(
#endif
#ifdef SKINNING
mat4 bone(uint i) {
  int b = int(i) * 3;
  return transpose(mat4(u_bones[b], u_bones[b + 1], u_bones[b + 2], vec4(0.0, 0.0, 0.0, 1.0)));
}
#endif

void main() {
  vec3 VERTEX = a_position;
  vec3 NORMAL = a_normal;
  vec3 TANGENT = a_tangent.xyz;
  float BINORMAL_SIGN = a_tangent.w == 0.0 ? 1.0 : a_tangent.w;
  vec2 UV = a_uv;
  vec2 UV2 = a_uv2;
  vec4 COLOR = a_color;
  vec4 INSTANCE_CUSTOM = vec4(0.0);
  mat4 MODEL_MATRIX = u_model;
  mat3 MODEL_NORMAL_MATRIX = u_normal_matrix;
#ifdef INSTANCED
  MODEL_MATRIX = u_model * transpose(mat4(a_instance_row0, a_instance_row1, a_instance_row2, vec4(0.0, 0.0, 0.0, 1.0)));
  MODEL_NORMAL_MATRIX = transpose(inverse(mat3(MODEL_MATRIX)));
  COLOR *= a_instance_color;
  INSTANCE_CUSTOM = a_instance_custom;
#endif
#ifdef VERTEX_COLOR_SRGB
  COLOR.rgb = mix(COLOR.rgb / 12.92, pow((COLOR.rgb + 0.055) / 1.055, vec3(2.4)), step(0.04045, COLOR.rgb));
#endif
#ifdef SKINNING
  mat4 skin = bone(a_bones.x) * a_weights.x + bone(a_bones.y) * a_weights.y +
              bone(a_bones.z) * a_weights.z + bone(a_bones.w) * a_weights.w;
#ifdef SKIN_8
  skin += bone(a_bones2.x) * a_weights2.x + bone(a_bones2.y) * a_weights2.y +
          bone(a_bones2.z) * a_weights2.z + bone(a_bones2.w) * a_weights2.w;
#endif
  VERTEX = (skin * vec4(VERTEX, 1.0)).xyz;
  NORMAL = mat3(skin) * NORMAL;
  TANGENT = mat3(skin) * TANGENT;
#endif
  mat4 VIEW_MATRIX = u_view_matrix;
  mat4 INV_VIEW_MATRIX = u_inv_view;
  mat4 PROJECTION_MATRIX = u_projection_matrix;
  float TIME = u_camera.w;
  vec2 VIEWPORT_SIZE = u_viewport.xy;
  vec3 CAMERA_POSITION_WORLD = u_camera.xyz;
  vec4 POSITION = vec4(0.0);
  {
)";
  // Runs in its own braces, so its local names cannot clash with those declared later in main. It
  // sees the skinned vertex and may change VERTEX, NORMAL or MODEL_MATRIX before they are used;
  // POSITION takes effect only when USER_POSITION is defined.
  if (user) s += user->vertex;
  // Billboards take their axes from u_inv_view, the camera's, and not from u_view_matrix, which is
  // the identity for shadow views; their shadows thus show the same orientation as the visible
  // quad. With BILLBOARD_Y the added 1e-5 keeps the axis from having zero length when the camera
  // looks straight down. FIXED_SIZE scales about the model's origin by its view depth: at 5 m the
  // object is made 5 times larger, which perspective cancels.
  s += R"(
  }
  vec4 world = MODEL_MATRIX * vec4(VERTEX, 1.0);
  vec3 world_normal = normalize(MODEL_NORMAL_MATRIX * NORMAL);
  vec3 world_tangent = normalize(MODEL_NORMAL_MATRIX * TANGENT);
#if defined(BILLBOARD) || defined(BILLBOARD_Y) || defined(BILLBOARD_PARTICLES)
  {
    // Face the camera: rebuild the model axes from the camera's, keeping the model's scale.
    vec3 scale = vec3(length(MODEL_MATRIX[0].xyz), length(MODEL_MATRIX[1].xyz), length(MODEL_MATRIX[2].xyz));
#if !defined(BILLBOARD_KEEP_SCALE) && !defined(BILLBOARD_PARTICLES)
    scale = vec3(1.0);
#endif
    vec3 cx = u_inv_view[0].xyz, cy = u_inv_view[1].xyz, cz = u_inv_view[2].xyz;
#ifdef BILLBOARD_Y
    cy = vec3(0.0, 1.0, 0.0);
    cz = normalize(vec3(cz.x, 0.0, cz.z) + vec3(0.0, 0.0, 1e-5));
    cx = cross(cy, cz);
#endif
#ifdef BILLBOARD_PARTICLES
    // A particle keeps its own turn about the view axis.
    float turn_c = cos(INSTANCE_CUSTOM.x), turn_s = sin(INSTANCE_CUSTOM.x);
    vec3 turned_x = cx * turn_c + cy * turn_s;
    cy = cy * turn_c - cx * turn_s;
    cx = turned_x;
#endif
    world = vec4(MODEL_MATRIX[3].xyz + cx * VERTEX.x * scale.x + cy * VERTEX.y * scale.y + cz * VERTEX.z * scale.z, 1.0);
    world_normal = normalize(mat3(cx, cy, cz) * NORMAL);
    world_tangent = normalize(mat3(cx, cy, cz) * TANGENT);
  }
#endif
#ifdef FIXED_SIZE
  {
    // As large on screen as it is in the world at 1 m from the camera.
    vec3 origin = MODEL_MATRIX[3].xyz;
    float depth = max(-(VIEW_MATRIX * vec4(origin, 1.0)).z, 1e-4);
    world.xyz = origin + (world.xyz - origin) * depth;
  }
#endif
  v_world_position = world.xyz;
  vec4 view = VIEW_MATRIX * world;
  v_view_position = view.xyz;
  v_normal = world_normal;
  v_tangent = world_tangent;
  v_bitangent = cross(world_normal, world_tangent) * BINORMAL_SIGN;
  v_color = COLOR;
  v_uv = UV;
  v_uv2 = UV2;
#ifdef VERTEX_LIGHTING
  v_diffuse_light = vec3(0.0);
  v_specular_light = vec3(0.0);
  v_specular_edge = vec3(0.0);
  accumulate_lights(world.xyz, world_normal, normalize(u_camera.xyz - world.xyz), m_surface.y, -view.z,
                    RECEIVE_SHADOWS_ON, v_diffuse_light, v_specular_light, v_specular_edge);
#endif
  gl_Position = PROJECTION_MATRIX * view;
#ifdef USER_POSITION
  gl_Position = POSITION;
#endif
  // First-person depth compression: pull clip depth toward the near plane.
  gl_Position.z = mix(-gl_Position.w, gl_Position.z, u_z_clip);
}
)";
  // The last step before this blends clip z toward -w, the near plane, and applies to a user's
  // POSITION as well. With w = 2, z = 1 and u_z_clip = 0.5, z becomes -0.5, so the normalised
  // depth falls from 0.5 to -0.25 while the place on screen is unchanged.
  return s;
}

// The surface code only fills in variables; the alpha tests, lighting and fog that follow are
// common to built-in and user materials. A user's common text replaces the standard uniforms
// altogether, so a user variant with PROXIMITY_FADE must itself declare u_depth_texture and
// m_extra, which the shared code reads.
std::string scene_fragment_source(const std::string& defines, const UserShader* user) {
  std::string s = common_prelude(defines, false);
  s += kFragmentOutputs;
  if (user)
    s += user->common;
  else
    s += kStandardUniforms;
  s += kSkyFunction;
  // Per-pixel lighting passes -VERTEX.z as the view depth, and the first cascade whose end is not
  // exceeded wins: with ends at 10, 30, 80 and 200, a depth of 25 uses the second. Over the last
  // tenth of the final cascade the shadow fades out, so at depth 190 it has half its strength, and
  // beyond 200 everything is lit.
  s += kLighting;
  // Interpolation shortens the normal, tangent and bitangent, so they are normalised again. The
  // surface variables get defaults here because surface code may leave any of them unset: SPECULAR
  // 0.5 means a base reflectance of 0.16 × 0.25 = 0.04, and CLEARCOAT 0 skips the coat.
  s += R"(
void main() {
  vec2 UV = v_uv;
  vec2 UV2 = v_uv2;
  vec4 COLOR = v_color;
  bool FRONT_FACING = gl_FrontFacing;
  vec3 NORMAL = normalize(v_normal);
  vec3 TANGENT = normalize(v_tangent);
  vec3 BINORMAL = normalize(v_bitangent);
#ifdef DOUBLE_SIDED
  if (!FRONT_FACING) { NORMAL = -NORMAL; TANGENT = -TANGENT; BINORMAL = -BINORMAL; }
#endif
  vec3 WORLD_POSITION = v_world_position;
  vec3 VERTEX = v_view_position;
  vec3 VIEW = normalize(u_camera.xyz - v_world_position);
  vec4 FRAGCOORD = gl_FragCoord;
  vec2 VIEWPORT_SIZE = u_viewport.xy;
  vec2 SCREEN_UV = gl_FragCoord.xy * u_viewport.zw;
  float TIME = u_camera.w;
  mat4 MODEL_MATRIX = u_model;
  mat4 VIEW_MATRIX = u_view;
  mat4 INV_VIEW_MATRIX = u_inv_view;
  mat4 PROJECTION_MATRIX = u_projection_matrix;
  vec3 CAMERA_POSITION_WORLD = u_camera.xyz;

  vec3 ALBEDO = vec3(1.0);
  float ALPHA = 1.0;
  float METALLIC = 0.0;
  float ROUGHNESS = 1.0;
  float SPECULAR = 0.5;
  vec3 EMISSION = vec3(0.0);
  float AO = 1.0;
  float AO_LIGHT_AFFECT = 0.0;
  vec3 NORMAL_MAP = vec3(0.5, 0.5, 1.0);
  float NORMAL_MAP_DEPTH = 1.0;
  float CLEARCOAT = 0.0;
  float CLEARCOAT_ROUGHNESS = 0.5;
  float ALPHA_SCISSOR_THRESHOLD = 0.0;
  {
)";
  // Both choices must write the same variable names, since the shared text after them knows
  // nothing of which one ran.
  s += user ? user->fragment : kStandardFragment;
  // Discards come before the DEPTH_PASS branch, so cutouts leave the same holes in depth and
  // shadow maps. With SHADOW_DITHER an alpha of 0.5 keeps 8 of every 16 texels, 1 keeps all and 0
  // none. The proximity fade turns stored depth back into view distance: a surface at 9.75 m
  // before one at 10 m, with a fade distance of 0.5, keeps half its alpha. Diffuse light is not
  // divided by pi, so a light of energy 1 shining straight onto a white non-metal gives 1.0. The
  // clearcoat is lit separately, with the unmapped normal and no shadows.
  s += R"(
  }
#if defined(ALPHA_SCISSOR) || defined(USER_ALPHA_SCISSOR)
  if (ALPHA < ALPHA_SCISSOR_THRESHOLD) discard;
#endif
#ifdef SHADOW_DITHER
  {
    // A see-through caster covers the share of shadow-map texels its alpha says, in a 4×4
    // ordered pattern that the shadow filter averages back into a partial shadow.
    ivec2 t = ivec2(gl_FragCoord.xy) & 3;
    const float bayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                      3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
    if (clamp(ALPHA, 0.0, 1.0) * u_instance_alpha <= (bayer[t.y * 4 + t.x] + 0.5) / 16.0) discard;
  }
#endif
#ifdef PROXIMITY_FADE
  {
    // Soft where the surface comes near what lies behind it.
    float stored = texelFetch(u_depth_texture, ivec2(gl_FragCoord.xy), 0).r * 2.0 - 1.0;
    float behind = u_projection[3][2] / (stored + u_projection[2][2]);
    ALPHA *= clamp((behind + VERTEX.z) / max(m_extra.z, 1e-4), 0.0, 1.0);
  }
#endif
#ifdef DEPTH_PASS
  o_color = vec4(0.0);
#else
  vec3 n = NORMAL;
#if defined(NORMAL_TEXTURE) || defined(USER_NORMAL_MAP)
  vec3 nm = NORMAL_MAP * 2.0 - 1.0;
  nm.xy *= NORMAL_MAP_DEPTH;
  n = normalize(TANGENT * nm.x + BINORMAL * nm.y + NORMAL * max(nm.z, 0.0));
#endif
  vec3 color;
#ifdef UNSHADED
  color = ALBEDO;
#else
  float metallic = clamp(METALLIC, 0.0, 1.0);
  float roughness = clamp(ROUGHNESS, 0.0, 1.0);
  vec3 f0 = mix(vec3(0.16 * SPECULAR * SPECULAR), ALBEDO, metallic);
  // The grazing reflectance falls with roughness: the rise of a rough surface's facets toward
  // grazing light is lost to their shadowing and masking, so a rough dielectric keeps about its
  // base reflectance and never outshines its lit diffuse colour.
  vec3 f90 = max(vec3(1.0 - roughness), f0);
  float ndv = max(dot(n, VIEW), 1e-4);
  vec3 diffuse_light = vec3(0.0), specular_light = vec3(0.0), specular_edge = vec3(0.0);
#ifdef VERTEX_LIGHTING
  diffuse_light = v_diffuse_light;
  specular_light = v_specular_light;
  specular_edge = v_specular_edge;
#else
  accumulate_lights(WORLD_POSITION, n, VIEW, roughness, -VERTEX.z, RECEIVE_SHADOWS_ON, diffuse_light,
                    specular_light, specular_edge);
#endif
  // Split-sum environment term, analytic fit (no lookup texture).
  vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022), c1 = vec4(1.0, 0.0425, 1.04, -0.04);
  vec4 r = roughness * c0 + c1;
  float a004 = min(r.x * r.x, exp2(-9.28 * ndv)) * r.x + r.y;
  vec2 env = vec2(-1.04, 1.04) * a004 + r.zw;
  vec3 f_env = f0 * env.x + env.y;
  float ao_light = mix(1.0, AO, AO_LIGHT_AFFECT);
  vec3 ambient = vec3(0.0), reflection = vec3(0.0);
#ifndef NO_AMBIENT
  ambient = mix(u_ambient_bottom.rgb, u_ambient_top.rgb, n.y * 0.5 + 0.5) * AO;
  // A rough surface mirrors a blur of its surroundings: its reflection leans toward the normal
  // and toward the ambient light's average instead of the sharp sky.
  vec3 refl = normalize(mix(reflect(-VIEW, n), n, roughness * roughness));
  vec3 blurred = mix(u_ambient_bottom.rgb, u_ambient_top.rgb, refl.y * 0.5 + 0.5);
  vec3 sharp = u_counts.z != 0 ? sky_color(refl) : blurred;
  reflection = mix(sharp, blurred, roughness) * AO;
#endif
  color = ALBEDO * (1.0 - metallic) * (diffuse_light * ao_light + ambient) +
          (specular_light * f0 + specular_edge * f90) * ao_light + reflection * f_env;
  if (CLEARCOAT > 0.0) {
    vec3 cd = vec3(0.0), cs = vec3(0.0), ce = vec3(0.0);
    float coat_roughness = clamp(CLEARCOAT_ROUGHNESS, 0.0, 1.0);
#ifndef VERTEX_LIGHTING
    accumulate_lights(WORLD_POSITION, NORMAL, VIEW, coat_roughness, -VERTEX.z, false, cd, cs, ce);
#endif
    float fc = 0.04 + 0.96 * pow(1.0 - max(dot(NORMAL, VIEW), 1e-4), 5.0);
    vec3 coat = (cs * 0.04 + ce * max(1.0 - coat_roughness, 0.04)) * 0.25;
    color = color * (1.0 - fc * CLEARCOAT) + (coat + reflection * 0.25 * fc) * CLEARCOAT;
  }
#endif
  color += EMISSION;
  if (u_fog_params.w > 0.5) {
    float fog = 1.0 - exp(-u_fog_color.w * length(VERTEX));
    if (u_fog_params.z > 0.0) fog *= clamp(exp(-(WORLD_POSITION.y - u_fog_params.y) * u_fog_params.z), 0.0, 1.0);
#ifdef BLEND_ADD
    color *= 1.0 - fog;
#else
    color = mix(color, u_fog_color.rgb, clamp(fog, 0.0, 1.0));
#endif
  }
  o_color = vec4(color, clamp(ALPHA, 0.0, 1.0) * u_instance_alpha);
#endif
}
)";
  // Emission and fog, the last steps in that text, also reach UNSHADED surfaces. Fog grows with
  // distance: a density of 0.01 at 100 m covers 1 - 1/e, about 63 percent. With BLEND_ADD the
  // colour fades to black instead of the fog colour, because what lies behind already contributes
  // its own and adding it again would brighten the picture.
  return s;
}

// Has no version line, so the caller must put one in front. It also brings the constant PI, which
// the caller's text must not define again.
std::string frame_block_source() { return kFrameBlock; }

// Covers the screen with one triangle made from gl_VertexID alone, so it is drawn as three
// vertices without buffers: (-1, -1), (3, -1) and (-1, 3). With z equal to w the depth is exactly
// 1, so under GL_LEQUAL the sky passes only where the depth buffer still holds its far value.
std::string sky_vertex_source() {
  return std::string(kHeader) + R"(
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";
}

// Finds the view ray by taking the pixel's point on the far plane back through the projection.
// Using only the 3×3 part of the inverse view turns the ray without moving it, so the sky does not
// shift as the camera travels.
std::string sky_fragment_source() {
  std::string s = kHeader;
  s += kFrameBlock;
  s += kSkyFunction;
  // The sun glow is added once per directional light and rises from 0 at u_sun.x to its peak at
  // the centre. With u_sun.x = 0.86, a cosine of 0.93 and a curve of 0.5, t is 0.5, squared 0.25,
  // so an eighth of the light's colour is added. Fog treats the background as 1000 m away and
  // applies to a flat colour too.
  s += R"(
in vec2 v_ndc;
layout(location = 0) out vec4 o_color;
uniform vec4 u_background;  // rgb; w: 1 for the sky, 0 for a flat colour
uniform vec4 u_sun;         // x: cos(max angle), y: curve
void main() {
  vec4 view = inverse(u_projection) * vec4(v_ndc, 1.0, 1.0);
  vec3 d = normalize(mat3(u_inv_view) * (view.xyz / view.w));
  vec3 c = u_background.rgb;
  if (u_background.w > 0.5) {
    c = sky_color(d);
    for (int i = 0; i < u_counts.x; ++i) {
      float cos_angle = dot(d, u_directional[i].direction.xyz);
      if (cos_angle > u_sun.x) {
        float t = (cos_angle - u_sun.x) / max(1.0 - u_sun.x, 1e-4);
        c += u_directional[i].color.rgb * pow(t, 1.0 / max(u_sun.y, 0.01)) * 0.5;
      }
    }
  }
  if (u_fog_params.w > 0.5) c = mix(c, u_fog_color.rgb, u_fog_params.x * (1.0 - exp(-u_fog_color.w * 1000.0)));
  o_color = vec4(c, 1.0);
}
)";
  return s;
}

// The same single triangle as the sky's, with texture coordinates (0, 0), (2, 0) and (0, 2), so
// that the visible part runs exactly from 0 to 1.
std::string tonemap_vertex_source() {
  return std::string(kHeader) + R"(
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
}

// Exposure is applied before the curve, and modes 1 to 3 are scaled so that an input equal to
// white comes out as 1. In mode 1 with white = 4, an input of 4 gives 4 × 1.25 / 5 = 1 and an
// input of 1 gives about 0.53. Any other mode leaves the colour linear and clips it at 1. The
// floor on white prevents a division by zero.
std::string tonemap_fragment_source() {
  // The sRGB encoding is done in the shader and must stay last; 0.5 linear comes out as about
  // 0.735. The target must not encode once more on write, or the picture turns too bright.
  return std::string(kHeader) + R"(
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
uniform sampler2D u_hdr;
uniform vec4 u_tonemap;  // x: mode, y: exposure, z: white
vec3 filmic(vec3 x) {
  const float A = 0.22, B = 0.30, C = 0.10, D = 0.20, E = 0.01, F = 0.30;
  return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}
vec3 aces(vec3 x) {
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
vec3 to_srgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}
void main() {
  vec3 c = texture(u_hdr, v_uv).rgb * u_tonemap.y;
  float white = max(u_tonemap.z, 0.001);
  int mode = int(u_tonemap.x);
  if (mode == 1) c = c * (1.0 + c / (white * white)) / (1.0 + c);
  else if (mode == 2) c = filmic(c) / filmic(vec3(white));
  else if (mode == 3) c = aces(c) / aces(vec3(white));
  o_color = vec4(to_srgb(c), 1.0);
}
)";
}

}  // namespace eng::gl
