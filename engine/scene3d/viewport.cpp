/*
 * Gathers the registered visuals, lights and environment into a RenderFrame and hands it to a
 * backend. Nodes register with the nearest viewport on entering the tree and unregister on
 * leaving; the lists hold plain pointers, so entry and exit must stay paired. Canvas and picture
 * sizes are worked out from the window and content sizes, with each side at least 1. Rendering
 * also remembers the backend, which later answers for screenshots and statistics.
 */
#include "engine/scene3d/viewport.h"

#include <algorithm>
#include <cmath>

#include "engine/core/project_settings.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "engine/scene3d/world_environment.h"

namespace eng {

RenderSettings project_render_settings() {
  const ProjectSettings& project = ProjectSettings::get();
  const RenderSettings fallback;
  // Accepts a stored index only from 0 up to SoftUltra and otherwise keeps the fallback, so no
  // invalid enum value is cast. SoftUltra must remain the highest value, or qualities above it
  // would be refused.
  const auto filter = [&project](std::string_view name, ShadowFilterQuality quality) {
    const std::int64_t index = project.get_int(name, static_cast<std::int64_t>(quality));
    return index < 0 || index > static_cast<std::int64_t>(ShadowFilterQuality::SoftUltra)
               ? quality
               : static_cast<ShadowFilterQuality>(index);
  };
  RenderSettings settings;
  settings.directional_shadow_size = static_cast<int>(
      project.get_int(ProjectSettings::DIRECTIONAL_SHADOW_SIZE, fallback.directional_shadow_size));
  settings.directional_shadow_16_bits = project.get_bool(
      ProjectSettings::DIRECTIONAL_SHADOW_16_BITS, fallback.directional_shadow_16_bits);
  settings.directional_shadow_filter =
      filter(ProjectSettings::DIRECTIONAL_SHADOW_FILTER, fallback.directional_shadow_filter);
  settings.positional_shadow_filter =
      filter(ProjectSettings::POSITIONAL_SHADOW_FILTER, fallback.positional_shadow_filter);
  return settings;
}

// The project is read once, on the first call. Later changes must go through the returned
// reference; build_frame copies the settings into each frame, so they show from the next one.
RenderSettings& render_settings() {
  static RenderSettings settings = project_render_settings();
  return settings;
}

Viewport::Viewport(std::string name) : Node(std::move(name)), world_(std::make_shared<World3D>()) {}
Viewport::~Viewport() {
  // The children leave the tree after this destructor: they must not call back into it.
  for (VisualInstance3D* v : visuals_) {
    v->viewport_ = nullptr;
    v->viewport_slot_ = -1;
  }
  for (WorldEnvironment* e : environments_) e->viewport_ = nullptr;
}

// Null becomes a new empty world, which keeps `world_` non-null for world_3d() to dereference.
void Viewport::set_world_3d(std::shared_ptr<World3D> world) {
  world_ = world ? std::move(world) : std::make_shared<World3D>();
}

void Viewport::set_camera(Camera3D* camera) { camera_ = camera; }

Viewport* Viewport::find_for(const Node* node) {
  for (const Node* n = node; n; n = n->get_parent())
    if (auto* v = dynamic_cast<const Viewport*>(n)) return const_cast<Viewport*>(v);
  return nullptr;
}

// The visual remembers its index, so removal needs no search.
void Viewport::add_visual(VisualInstance3D* visual) {
  visual->viewport_ = this;
  visual->viewport_slot_ = static_cast<int32_t>(visuals_.size());
  visuals_.push_back(visual);
}

void Viewport::remove_visual(VisualInstance3D* visual) {
  const int32_t slot = visual->viewport_slot_;
  // A visual that is not registered here has slot -1 or a slot holding another pointer, so a
  // second removal does nothing.
  if (slot < 0 || slot >= static_cast<int32_t>(visuals_.size()) || visuals_[slot] != visual) return;
  // Fills the gap with the last entry: removing A from [A, B, C] leaves [C, B], and C must learn
  // its new slot. Order is not kept. If the visual is itself the last, these lines rewrite its own
  // slot, so the reset to -1 has to come after them.
  visuals_[slot] = visuals_.back();
  visuals_[slot]->viewport_slot_ = slot;
  visuals_.pop_back();
  visual->viewport_ = nullptr;
  visual->viewport_slot_ = -1;
}

void WorldEnvironment::notify_enter_tree() {
  Node::notify_enter_tree();
  if ((viewport_ = Viewport::find_for(this))) viewport_->environments_.push_back(this);
}

void WorldEnvironment::notify_exit_tree() {
  if (viewport_) std::erase(viewport_->environments_, this);
  viewport_ = nullptr;
  Node::notify_exit_tree();
}

// Clears only the current camera; another one leaving changes nothing.
void Viewport::camera_left(Camera3D* camera) {
  if (camera_.get() == camera) camera_.reset();
}

Vector2 Viewport::get_visible_rect_size() const {
  // Sides are raised to 1 so that a minimised or unset window cannot cause a division by zero
  // below.
  const Vector2 window(std::max(size.x, 1), std::max(size.y, 1));
  const Vector2 base(std::max(content_scale_size.x, 1), std::max(content_scale_size.y, 1));
  switch (content_scale_mode) {
    case ContentScaleMode::Disabled:
      return window;
    case ContentScaleMode::Viewport:
      return base;
    case ContentScaleMode::CanvasItems:
      break;
  }
  if (content_scale_aspect != ContentScaleAspect::Expand) return base;
  const float aspect = window.x / window.y;
  // With a 1280 x 720 base, a 2000 x 1000 window has aspect 2, wider than 1.78, and gives 1440 x
  // 720. A narrower window keeps the width and grows the height instead.
  if (aspect >= base.x / base.y) return {std::round(base.y * aspect), base.y};
  return {base.x, std::round(base.x / aspect)};
}

Vector2i Viewport::get_render_size() const {
  if (content_scale_mode == ContentScaleMode::Viewport)
    return {std::max(content_scale_size.x, 1), std::max(content_scale_size.y, 1)};
  return {std::max(size.x, 1), std::max(size.y, 1)};
}

// Fills a temporary frame and asks it, so the 3D scale is applied by the same rule as for a real
// frame.
Vector2i Viewport::get_3d_frame_size() const {
  RenderFrame f;
  f.output_size = get_render_size();
  f.scale_3d = scaling_3d_scale;
  return f.render_size();
}

namespace {

struct Collector {
  RenderFrame& frame;
  const Vector3 camera_position;

  // Takes the skeleton's transform and bones if the provider has a pose, otherwise the mesh's own
  // drawn transform without bones. The pose comes first because the bounds and the range check use
  // the final transform.
  void instance(const MeshInstance3D& mi) {
    if (!mi.get_mesh()) return;
    RenderInstance inst;
    Transform3D transform = mi.get_drawn_transform();
    if (mi.skin_pose) {
      Transform3D world;
      std::span<const Transform3D> bones;
      if (mi.skin_pose->skin_pose(world, bones)) {
        transform = world;
        inst.bones = bones;
      }
    }
    if (!mi.fill_render_instance(inst, transform, mi.get_aabb(), camera_position)) return;
    // Mesh, materials and bones are borrowed from the node, so the frame must be used before these
    // change or go away.
    inst.mesh = mi.get_mesh().get();
    inst.surface_overrides = mi.surface_override_materials();
    frame.instances.push_back(inst);
  }
};

}  // namespace

// The lists are emptied before the camera check, so a false result leaves no old entries in them.
// The other fields then keep their previous values.
bool Viewport::build_frame(RenderFrame& frame) const {
  frame.instances.clear();
  frame.lights.clear();
  frame.decals.clear();
  frame.labels.clear();
  const Camera3D* camera = camera_.get();
  if (!camera) return false;
  frame.camera = camera->to_render_camera();
  frame.settings = render_settings();
  frame.positional_shadow_atlas_size = positional_shadow_atlas_size;
  frame.output_size = get_render_size();
  frame.present_size = {std::max(size.x, 1), std::max(size.y, 1)};
  frame.scale_3d = scaling_3d_scale;
  frame.time = get_tree() ? static_cast<double>(get_tree()->get_ticks_usec()) * 1e-6 : 0.0;
  Collector collector{frame, frame.camera.transform.origin};
  for (const VisualInstance3D* v : visuals_) {
    const VisualInstance3D::Kind kind = v->visual_kind();
    if (kind == VisualInstance3D::Kind::Other || kind == VisualInstance3D::Kind::Geometry) continue;
    if (!v->is_visible_in_tree()) continue;
    switch (kind) {
      case VisualInstance3D::Kind::Mesh:
        collector.instance(*static_cast<const MeshInstance3D*>(v));
        break;
      case VisualInstance3D::Kind::Light:
        frame.lights.push_back(static_cast<const Light3D*>(v)->to_render_light());
        break;
      case VisualInstance3D::Kind::Effect:
        v->gather(frame);
        break;
      default:
        break;
    }
  }
  const Environment* environment = nullptr;
  // The first environment node to have entered with a resource set wins; nodes without one are
  // passed over.
  for (const WorldEnvironment* we : environments_)
    if ((environment = we->environment.get())) break;
  frame.environment = environment ? environment : world_->fallback_environment.get();
  return true;
}

void Viewport::render(RenderingBackend& backend) {
  // Only a pointer is kept, so the backend must outlive later calls to screenshot() and
  // get_render_stats().
  last_backend_ = &backend;
  if (!build_frame(scratch_)) {
    // No camera: an empty picture, sized and stretched like any other, for the interface.
    scratch_ = RenderFrame{};
    // The reset above is needed because a failed build_frame clears only the lists and would leave
    // the last camera and environment in place.
    scratch_.output_size = get_render_size();
    scratch_.present_size = {std::max(size.x, 1), std::max(size.y, 1)};
    scratch_.time = get_tree() ? static_cast<double>(get_tree()->get_ticks_usec()) * 1e-6 : 0.0;
  }
  backend.render_frame(scratch_);
}

Ref<Image> Viewport::screenshot() { return last_backend_ ? last_backend_->screenshot() : nullptr; }

RenderStats Viewport::get_render_stats() const {
  return last_backend_ ? last_backend_->get_stats() : RenderStats{};
}

}  // namespace eng
