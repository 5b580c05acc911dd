/*
 * Turns one RenderFrame into a FramePlan: camera matrices, the lights that matter, shadow views
 * with atlas tiles, and sorted draw lists. plan_frame runs the stages in order, since shadow
 * planning needs the final light lists and the inverse view, and object planning stores indices
 * into those light lists. Directional and positional shadows append to the same shadow_views and
 * casters arrays, each view owning one contiguous run of casters. Draw order is packed into 64-bit
 * keys, so a plain ascending sort yields the wanted sequence. The plan keeps pointers to the
 * frame's lights and to materials, so these must outlive its use.
 */
#include "engine/gl/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <glm/gtc/matrix_transform.hpp>

namespace eng::gl {

namespace {

constexpr float kPi = 3.14159265358979f;

glm::vec3 aabb_centre(const AABB& b) { return b.position + b.size * 0.5f; }

// Clamping the centre into the box gives the box's nearest point to it. A centre inside the box
// has distance zero and passes, and mere touching counts as overlap.
bool aabb_sphere(const AABB& box, const glm::vec3& centre, float radius) {
  const glm::vec3 closest = glm::clamp(centre, box.position, box.position + box.size);
  const glm::vec3 d = closest - centre;
  return glm::dot(d, d) <= radius * radius;
}

/// A right-handed frame whose −z looks along `forward` (unit length).
glm::mat4 look_along(const glm::vec3& eye, const glm::vec3& forward) {
  // lookAt needs an up vector that is not parallel to the view direction, so near-vertical
  // directions, such as the up and down faces of an omni light, take x as up instead.
  const glm::vec3 up = std::abs(forward.y) > 0.99f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
  return glm::lookAt(eye, eye + forward, up);
}

uint32_t quantize_depth(float depth, float far) {
  // Objects centred behind the camera clamp to 0 and those past the far plane to 1. The floor on
  // far keeps the division finite.
  const float t = std::clamp(depth / std::max(far, 1e-3f), 0.0f, 1.0f);
  // With far 100, a depth of 25 gives t = 0.25, a root of 0.5 and the key value 32767, so the
  // nearest quarter of the range takes half of the codes.
  return static_cast<uint32_t>(std::sqrt(t) * 65535.0f);  // finer near the camera
}

/// 16 bits that group equal pointers; a rare clash only costs a state change.
uint64_t group_bits(const void* p) {
  // The multiplication spreads the differing low and middle address bits into the top of the word,
  // and the shift keeps the top 16. Taking address bits directly would group badly, as aligned
  // pointers share their lowest bits and often their highest.
  return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> 48;
}

}  // namespace

// --- Frustum -----------------------------------------------------------------------------

Frustum Frustum::from_matrix(const glm::mat4& m) {
  Frustum f;
  // glm stores columns, so after the transpose t[i] is row i of the matrix. Each plane is the w
  // row plus or minus another row, matching clip space with -w <= x, y, z <= w, and its normal
  // points inward.
  const glm::mat4 t = glm::transpose(m);
  f.planes[0] = t[3] + t[0];
  f.planes[1] = t[3] - t[0];
  f.planes[2] = t[3] + t[1];
  f.planes[3] = t[3] - t[1];
  f.planes[4] = t[3] + t[2];
  f.planes[5] = t[3] - t[2];
  // Unit normals make the plane equation give a distance in world units, which the sphere test
  // compares directly with a radius.
  for (glm::vec4& p : f.planes) p /= glm::length(glm::vec3(p));
  return f;
}

bool Frustum::intersects(const AABB& box) const {
  const glm::vec3 c = aabb_centre(box), e = box.size * 0.5f;
  for (const glm::vec4& p : planes) {
    // r is the box's half extent projected on the plane normal. The box is rejected only when it
    // lies wholly behind one plane, so a box near a frustum corner may be kept though it is out of
    // view, but a visible one is not dropped.
    const float r = e.x * std::abs(p.x) + e.y * std::abs(p.y) + e.z * std::abs(p.z);
    if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
  }
  return true;
}

bool Frustum::intersects_sphere(const glm::vec3& centre, float radius) const {
  for (const glm::vec4& p : planes)
    if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
  return true;
}

// --- Helpers -----------------------------------------------------------------------------

glm::mat4 perspective_projection(float fov_degrees, float aspect, float near, float far) {
  // The clamps keep the matrix finite for degenerate input: the field of view stays between 1 and
  // 179 degrees, and far stays beyond near. A tiny light range of 0.01 with near 0.02, for
  // example, gets far 0.021.
  const float fov = std::clamp(fov_degrees, 1.0f, 179.0f) * kPi / 180.0f;
  return glm::perspective(fov, std::max(aspect, 1e-4f), std::max(near, 1e-4f),
                          std::max(far, near + 1e-3f));
}

glm::mat4 to_glm(const Transform3D& t) { return t.to_mat4(); }

// Packs priority into bits 56-63, inverted depth into bits 24-47 and the tie-breaking order into
// bits 0-23. An ascending sort thus draws low priorities first, then far before near.
uint64_t transparent_sort_key(int priority, float depth, uint32_t order) {
  const uint64_t p = static_cast<uint64_t>(std::clamp(priority, -128, 127) + 128);
  // Depth is counted in thousandths from one unit behind the camera and capped at 1e9, which fits
  // 32 bits. Dropping the low 8 bits leaves steps of 0.256 units. Depth 9 becomes 10000 and depth
  // 19 becomes 20000; after the subtraction the farther one has the smaller value and is drawn
  // first.
  const uint32_t far_first =
      0xFFFFFFFFu - static_cast<uint32_t>(std::clamp(depth + 1.0f, 0.0f, 1e6f) * 1000.0f);
  return (p << 56) | (static_cast<uint64_t>(far_first >> 8) << 24) | (order & 0xFFFFFFu);
}

// The prepass mode is tested before the instance's alpha, so such a material keeps its prepass
// even on a faded instance. A null material counts as opaque unless the instance is faded.
SurfacePass surface_pass(const Material* material, float instance_alpha) {
  if (material && material->kind() == Material::Kind::Standard) {
    const auto* m = static_cast<const StandardMaterial3D*>(material);
    if (m->transparency == StandardMaterial3D::Transparency::AlphaDepthPrePass)
      return SurfacePass::TransparentWithPrepass;
  }
  if (instance_alpha < 1.0f) return SurfacePass::Transparent;
  return material && material->is_transparent() ? SurfacePass::Transparent : SurfacePass::Opaque;
}

// The atlas sizes are not reset here; plan_frame zeroes them itself. The vectors keep their
// capacity, so a reused plan avoids most allocations.
void FramePlan::clear() {
  directional.clear();
  positional.clear();
  shadow_views.clear();
  casters.clear();
  objects.clear();
  opaque.clear();
  prepass.clear();
  transparent.clear();
}

// --- Shadows -----------------------------------------------------------------------------

namespace {

/// Collects casters of one view. `inside` tests a caster's world box.
template <class Inside>
void collect_casters(const RenderFrame& frame, const RenderLight& light, Inside&& inside,
                     FramePlan& plan, ShadowView& view) {
  // The view's casters are the run that starts here. Nothing else may append to plan.casters until
  // caster_count is taken below.
  view.first_caster = static_cast<uint32_t>(plan.casters.size());
  for (uint32_t i = 0; i < frame.instances.size(); ++i) {
    const RenderInstance& inst = frame.instances[i];
    // Casters are not tested against the camera's frustum or cull mask, because an object out of
    // view can still throw a shadow into it.
    if (!inst.mesh || inst.cast_shadow == ShadowCasting::Off || !(inst.layers & light.cull_mask))
      continue;
    if (inst.transparency >= 1.0f || !inside(inst.world_aabb)) continue;
    for (int s = 0; s < inst.mesh->get_surface_count(); ++s) {
      DrawItem item;
      // Here object indexes frame.instances, whereas the items plan_frame builds index
      // plan.objects. A caster may have no entry in plan.objects at all.
      item.object = i;
      item.surface = static_cast<uint16_t>(s);
      item.material = inst.surface_material(s);
      item.key = (reinterpret_cast<uintptr_t>(inst.mesh) << 8) | static_cast<uint64_t>(s);
      plan.casters.push_back(item);
    }
  }
  view.caster_count = static_cast<uint32_t>(plan.casters.size()) - view.first_caster;
  // Only this view's run is sorted, leaving the ranges of earlier views intact. Equal surfaces of
  // the same mesh become neighbours.
  std::sort(plan.casters.begin() + view.first_caster, plan.casters.end(),
            [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });
}

void plan_directional_shadows(const RenderFrame& frame, FramePlan& plan) {
  // These pointers aim into plan.directional, so that vector must not grow while shadows are
  // planned.
  std::vector<DirectionalPlan*> shadowed;
  for (DirectionalPlan& d : plan.directional)
    if (d.light->shadow) shadowed.push_back(&d);
  if (shadowed.empty()) return;

  const int atlas = std::max(frame.settings.directional_shadow_size, 64);
  plan.directional_atlas_size = atlas;
  // A lone light gets the whole atlas; otherwise each gets a quarter. With a 4096 atlas and two
  // lights, region is 2048. The second light starts at (2048, 0), and its fourth cascade, with
  // tile 1024, lands at (3072, 1024).
  const int region = shadowed.size() == 1 ? atlas : atlas / 2;
  // Dividing by 360 rather than 180 halves the angle while converting it to radians. The clamp
  // matches perspective_projection, so the slices follow the camera's real view.
  const float tan_y = std::tan(std::clamp(frame.camera.fov, 1.0f, 179.0f) * kPi / 360.0f);
  const float tan_x = tan_y * plan.aspect;
  const glm::mat4 camera_world = plan.inverse_view;

  for (size_t li = 0; li < shadowed.size(); ++li) {
    DirectionalPlan& d = *shadowed[li];
    const RenderLight& light = *d.light;
    const int count = light.shadow_mode == RenderLight::ShadowMode::Orthogonal        ? 1
                      : light.shadow_mode == RenderLight::ShadowMode::Parallel2Splits ? 2
                                                                                      : 4;
    // A light gets all of its cascades or none. Those left out by the break keep the first_view
    // they had.
    if (static_cast<int>(plan.shadow_views.size()) + count > kMaxShadowViews) break;
    const float max_distance =
        std::clamp(light.shadow_max_distance, frame.camera.near + 0.01f, frame.camera.far);
    const float splits[4] = {light.shadow_split_1, light.shadow_split_2, light.shadow_split_3,
                             1.0f};
    const glm::ivec2 origin(static_cast<int>(li % 2) * region, static_cast<int>(li / 2) * region);
    const int tile = count == 1 ? region : region / 2;
    const glm::vec3 dir =
        glm::normalize(glm::vec3(to_glm(light.transform) * glm::vec4(0, 0, -1, 0)));

    d.first_view = static_cast<int>(plan.shadow_views.size());
    d.cascade_count = count;
    d.shadow_distance = max_distance;
    float near_d = frame.camera.near;
    for (int c = 0; c < count; ++c) {
      // Splits are fractions of max_distance, and the last cascade always ends at max_distance.
      // With 100 and splits 0.1, 0.2 and 0.5, four cascades end at 10, 20, 50 and 100; two
      // cascades end at 10 and 100.
      const float far_d = c == count - 1 ? max_distance
                          : count == 2   ? max_distance * std::clamp(splits[0], 0.01f, 1.0f)
                                         : max_distance * std::clamp(splits[c], 0.01f, 1.0f);
      d.cascade_far[c] = far_d;
      // Bounding sphere of the view slice, so the box does not swim as the camera turns.
      glm::vec3 corners[8];
      int k = 0;
      for (float z : {near_d, far_d})
        for (float sx : {-1.0f, 1.0f})
          for (float sy : {-1.0f, 1.0f})
            corners[k++] =
                glm::vec3(camera_world * glm::vec4(sx * tan_x * z, sy * tan_y * z, -z, 1.0f));
      glm::vec3 centre(0.0f);
      for (const glm::vec3& p : corners) centre += p / 8.0f;
      float radius = 0.0f;
      for (const glm::vec3& p : corners) radius = std::max(radius, glm::length(p - centre));
      // Rounding up to sixteenths, such as 10.03 to 10.0625, absorbs float noise in the corners.
      // Without it the texel size would vary slightly between frames and defeat the snapping
      // below.
      radius = std::ceil(radius * 16.0f) / 16.0f;

      // Snap the centre to whole texels in light space.
      glm::mat4 light_view = look_along(glm::vec3(0.0f), dir);
      // The view is a pure rotation about the world origin, so the texel grid stays fixed while
      // the light's direction and the radius do. Moving the centre in whole texels keeps shadow
      // edges from shimmering as the camera moves. A radius of 16 on a 1024 tile gives texels of
      // 0.03125.
      const float texel = 2.0f * radius / static_cast<float>(tile);
      glm::vec3 lc = glm::vec3(light_view * glm::vec4(centre, 1.0f));
      lc.x = std::floor(lc.x / texel) * texel;
      lc.y = std::floor(lc.y / texel) * texel;

      const glm::mat3 axes = glm::transpose(glm::mat3(light_view));  // world axes of light space
      const glm::vec3 right = axes[0], up = axes[1], back = axes[2];
      // Casters anywhere toward the light throw shadows into the slice.
      float z_max = lc.z + radius, z_min = lc.z - radius;  // light space z (−z looks along dir)
      ShadowView view;
      // Besides testing, this widens z_max to cover each accepted caster, up to 2000 units beyond
      // the slice. The projection must therefore be built after collect_casters has run.
      auto inside = [&](const AABB& box) {
        const glm::vec3 c = aabb_centre(box), e = box.size * 0.5f;
        const float x = glm::dot(c, right), y = glm::dot(c, up), z = glm::dot(c, back);
        const float ex =
            e.x * std::abs(right.x) + e.y * std::abs(right.y) + e.z * std::abs(right.z);
        const float ey = e.x * std::abs(up.x) + e.y * std::abs(up.y) + e.z * std::abs(up.z);
        const float ez = e.x * std::abs(back.x) + e.y * std::abs(back.y) + e.z * std::abs(back.z);
        if (std::abs(x - lc.x) > radius + ex || std::abs(y - lc.y) > radius + ey) return false;
        if (z - ez > lc.z + radius + 2000.0f || z + ez < lc.z - radius) return false;
        z_max = std::max(z_max, z + ez);
        return true;
      };
      collect_casters(frame, light, inside, plan, view);
      // Light space looks along -z, so the greatest z is the nearest. A z range of -5 to 15 gives
      // a near of -15.1 and a far of 5.1.
      const glm::mat4 proj = glm::ortho(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius,
                                        -z_max - 0.1f, -z_min + 0.1f);
      view.view_projection = proj * light_view;
      view.atlas = 0;
      view.rect = glm::ivec4(origin.x + (c % 2) * tile, origin.y + (c / 2) * tile, tile, tile);
      view.texel_size = texel;
      plan.shadow_views.push_back(view);
      near_d = far_d;
    }
  }
}

void plan_positional_shadows(const RenderFrame& frame, FramePlan& plan) {
  std::vector<PositionalPlan*> shadowed;
  int tiles = 0;
  // Directional lights were planned first, so positional ones share the views that remain.
  const int room = kMaxShadowViews - static_cast<int>(plan.shadow_views.size());
  for (PositionalPlan& p : plan.positional) {
    if (!p.light->shadow) continue;
    const int need = p.light->type == RenderLight::Type::Omni ? 6 : 1;
    // An omni light that does not fit is skipped rather than ending the loop: with room for 5
    // views, a later spot light can still get one.
    if (tiles + need > room) continue;
    tiles += need;
    shadowed.push_back(&p);
  }
  if (shadowed.empty()) return;
  const int atlas = std::max(frame.positional_shadow_atlas_size, 64);
  plan.positional_atlas_size = atlas;
  // The smallest square grid that holds all tiles. One omni and two spot lights need 8 tiles, so
  // the grid is 3 and a 4096 atlas gives tiles of 1365.
  const int grid = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(tiles))));
  const int tile = atlas / grid;
  int next = 0;
  auto place = [&](ShadowView& view) {
    view.atlas = 1;
    view.rect = glm::ivec4((next % grid) * tile, (next / grid) * tile, tile, tile);
    ++next;
  };
  // Faces get a few texels of margin so filtering near an edge stays on the face.
  const float margin = 4.0f;
  // Widens the 90 degree cube face by the margin on each side; a 1365 tile gives about 90.33
  // degrees.
  const float face_fov = 2.0f * std::atan((tile * 0.5f + margin) / (tile * 0.5f)) * 180.0f / kPi;

  for (PositionalPlan* p : shadowed) {
    const RenderLight& light = *p->light;
    const glm::vec3 pos = light.transform.origin;
    const float range = std::max(light.range, 0.01f);
    const float near = std::max(0.02f, range * 0.002f);
    p->first_view = static_cast<int>(plan.shadow_views.size());
    if (light.type == RenderLight::Type::Omni) {
      static const glm::vec3 dirs[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                        {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
      const glm::mat4 proj = perspective_projection(face_fov, 1.0f, near, range);
      for (const glm::vec3& dir : dirs) {
        ShadowView view;
        view.view_projection = proj * look_along(pos, dir);
        view.perspective = true;
        // For perspective views this is the texel's width at distance 1, to be scaled by distance;
        // directional views store world units.
        view.texel_size = 2.0f * std::tan(face_fov * kPi / 360.0f) / tile;
        const Frustum f = Frustum::from_matrix(view.view_projection);
        collect_casters(
            frame, light,
            [&](const AABB& box) { return aabb_sphere(box, pos, range) && f.intersects(box); },
            plan, view);
        place(view);
        plan.shadow_views.push_back(view);
      }
    } else {
      // spot_angle runs from the axis to the cone's edge, so it is doubled for the full field of
      // view. The clamp keeps that at 178 degrees or less.
      const float cone = std::clamp(light.spot_angle, 1.0f, 89.0f) * 2.0f;
      const glm::vec3 dir =
          glm::normalize(glm::vec3(to_glm(light.transform) * glm::vec4(0, 0, -1, 0)));
      ShadowView view;
      view.view_projection = perspective_projection(cone, 1.0f, near, range) * look_along(pos, dir);
      view.perspective = true;
      view.texel_size = 2.0f * std::tan(cone * kPi / 360.0f) / tile;
      const Frustum f = Frustum::from_matrix(view.view_projection);
      collect_casters(
          frame, light, [&](const AABB& box) { return f.intersects(box); }, plan, view);
      place(view);
      plan.shadow_views.push_back(view);
    }
  }
}

}  // namespace

// --- The frame ---------------------------------------------------------------------------

void plan_frame(const RenderFrame& frame, FramePlan& plan) {
  plan.clear();
  const RenderCamera& cam = frame.camera;
  plan.render_size = frame.render_size();
  plan.aspect = static_cast<float>(plan.render_size.x) / static_cast<float>(plan.render_size.y);
  // Orthonormalizing drops any scale on the camera's transform, which would otherwise distort the
  // view and the shadow slices built from it.
  plan.inverse_view = to_glm(cam.transform.orthonormalized());
  plan.view = glm::inverse(plan.inverse_view);
  plan.projection = perspective_projection(cam.fov, plan.aspect, cam.near, cam.far);
  plan.view_projection = plan.projection * plan.view;
  plan.camera_position = cam.transform.origin;
  plan.frustum = Frustum::from_matrix(plan.view_projection);
  plan.directional_atlas_size = plan.positional_atlas_size = 0;

  // Lights: every directional light (up to the limit), positional lights that touch the view,
  // nearest first when there are too many.
  std::vector<std::pair<float, const RenderLight*>> positional;
  for (const RenderLight& light : frame.lights) {
    if (light.energy <= 0.0f && !light.shadow) continue;
    if (light.type == RenderLight::Type::Directional) {
      if (plan.directional.size() < kMaxDirectionalLights) plan.directional.push_back({&light});
      continue;
    }
    const glm::vec3 pos = light.transform.origin;
    if (!plan.frustum.intersects_sphere(pos, light.range)) continue;
    // Ranks lights by how near their reach comes to the camera, not their centre. A light 30 away
    // with range 25 scores 5 and beats one 10 away with range 2, which scores 8.
    positional.emplace_back(glm::length(pos - plan.camera_position) - light.range, &light);
  }
  std::stable_sort(positional.begin(), positional.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (positional.size() > kMaxPositionalLights) positional.resize(kMaxPositionalLights);
  for (const auto& [distance, light] : positional) plan.positional.push_back({light});

  plan_directional_shadows(frame, plan);
  plan_positional_shadows(frame, plan);

  // Objects in view, their lights and their draw items.
  const glm::vec3 forward = -glm::vec3(plan.inverse_view[2]);
  for (uint32_t i = 0; i < frame.instances.size(); ++i) {
    const RenderInstance& inst = frame.instances[i];
    if (!inst.mesh || inst.mesh->get_surface_count() == 0) continue;
    if (!(inst.layers & cam.cull_mask) || inst.cast_shadow == ShadowCasting::ShadowsOnly) continue;
    const float alpha = 1.0f - std::clamp(inst.transparency, 0.0f, 1.0f);
    if (alpha <= 0.0f || !plan.frustum.intersects(inst.world_aabb)) continue;

    VisibleObject obj;
    obj.instance = i;
    obj.alpha = alpha;
    // Bit d stands for plan.directional[d], so that list must keep its order from here on.
    for (size_t d = 0; d < plan.directional.size(); ++d)
      if (plan.directional[d].light->cull_mask & inst.layers) obj.directional_mask |= 1u << d;
    // Takes the first lights that touch the box, in the list's camera-based order, not the ones
    // closest to the object. Indices are stored in a byte, so kMaxPositionalLights must not exceed
    // 256.
    for (size_t l = 0; l < plan.positional.size() && obj.light_count < kMaxLightsPerObject; ++l) {
      const RenderLight& light = *plan.positional[l].light;
      if ((light.cull_mask & inst.layers) &&
          aabb_sphere(inst.world_aabb, light.transform.origin, light.range))
        obj.lights[obj.light_count++] = static_cast<uint8_t>(l);
    }
    const uint32_t object_index = static_cast<uint32_t>(plan.objects.size());
    plan.objects.push_back(obj);

    const glm::vec3 centre = aabb_centre(inst.world_aabb);
    // Depth is measured along the view direction at the box's centre, so all surfaces of an
    // instance share it and the order bits must separate them.
    const float depth = glm::dot(centre - plan.camera_position, forward);
    const uint64_t mesh_bits = group_bits(inst.mesh);
    auto add = [&](const Material* material, uint16_t surface, DrawKind kind) {
      DrawItem item;
      item.object = object_index;
      item.surface = surface;
      item.kind = kind;
      item.material = material;
      const SurfacePass pass = surface_pass(material, alpha);
      if (pass == SurfacePass::Opaque && kind == DrawKind::Surface) {
        // Material leads the key, then mesh, so state changes are grouped first; depth only orders
        // equal pairs front to back, which lets nearer surfaces hide farther ones early.
        item.key = (group_bits(material) << 48) | (mesh_bits << 32) |
                   (static_cast<uint64_t>(quantize_depth(depth, cam.far)) << 16);
        plan.opaque.push_back(item);
        return;
      }
      // The item is copied before its transparent key is set, so the prepass list stays in
      // instance order. The same surface is still added to the transparent list below.
      if (pass == SurfacePass::TransparentWithPrepass && kind == DrawKind::Surface)
        plan.prepass.push_back(item);
      // Back to front within a priority; overlays right after what they cover.
      item.key = transparent_sort_key(material ? material->render_priority : 0, depth,
                                      ((object_index & 0x3FFFFu) << 6) |
                                          (kind == DrawKind::Overlay ? 32u : 0u) | (surface & 31u));
      plan.transparent.push_back(item);
    };
    const int surfaces = inst.mesh->get_surface_count();
    for (int s = 0; s < surfaces; ++s)
      add(inst.surface_material(s), static_cast<uint16_t>(s), DrawKind::Surface);
    if (inst.overlay)
      for (int s = 0; s < surfaces; ++s)
        add(inst.overlay, static_cast<uint16_t>(s), DrawKind::Overlay);
  }
  auto by_key = [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; };
  std::sort(plan.opaque.begin(), plan.opaque.end(), by_key);
  std::sort(plan.transparent.begin(), plan.transparent.end(), by_key);
}

}  // namespace eng::gl
