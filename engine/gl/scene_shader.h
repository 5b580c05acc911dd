#pragma once
// GLSL for scene surfaces. One template serves the standard material and our own shader
// materials: a shader material supplies `vertex()`/`fragment()` bodies that read and write
// the built-ins below, and the template adds skinning, the projection (with the
// first-person override and depth compression), lighting, shadows and fog.
//
// vertex():   VERTEX, NORMAL, TANGENT (model space, writable), UV, UV2, COLOR,
//             MODEL_MATRIX, VIEW_MATRIX, INV_VIEW_MATRIX, PROJECTION_MATRIX, TIME,
//             VIEWPORT_SIZE, CAMERA_POSITION_WORLD, INSTANCE_CUSTOM (instanced copies:
//             particles; MODEL_MATRIX and COLOR then include the copy's); writing POSITION
//             (clip space) replaces the projection.
// fragment(): in: UV, UV2, COLOR (linear), NORMAL, TANGENT, BINORMAL, VIEW, WORLD_POSITION
//             (world space), VERTEX (view space), FRAGCOORD, FRONT_FACING, SCREEN_UV, TIME,
//             VIEWPORT_SIZE, the matrices; out: ALBEDO, ALPHA, METALLIC, ROUGHNESS, SPECULAR,
//             EMISSION, AO, AO_LIGHT_AFFECT, NORMAL_MAP, NORMAL_MAP_DEPTH, CLEARCOAT,
//             CLEARCOAT_ROUGHNESS, ALPHA_SCISSOR_THRESHOLD.
// Uniform hints: `source_color` (colours and textures are sRGB), `hint_normal`,
// `hint_default_white`, `hint_default_black`, `hint_range(..)` (ignored).
// Reserved uniforms every surface program understands (the first-person pass):
// `use_fov_override`, `fov_override`, `z_clip_scale`.

#include <string>

#include "engine/scene3d/shader_language.h"

namespace eng::gl {

inline constexpr int kMaxBones = 256;

enum class ScenePass { Color, Depth };

/// Full vertex and fragment sources. `defines` are `#define` lines; `user` is null for the
/// standard material.
std::string scene_vertex_source(const std::string& defines, const UserShader* user);
std::string scene_fragment_source(const std::string& defines, const UserShader* user);

/// The FrameData uniform block (view, projection, camera, lights) for passes of their own.
std::string frame_block_source();

// Full-screen passes.
std::string sky_vertex_source();
std::string sky_fragment_source();
std::string tonemap_vertex_source();
std::string tonemap_fragment_source();

}  // namespace eng::gl
