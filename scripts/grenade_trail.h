#pragma once
// GrenadeTrail: the thin smoke a burning fuse leaves behind a flying grenade, and the small
// column rising from one lying on the ground. A mesh node standing at the world origin that
// rebuilds, every frame, a camera-facing ribbon through its smoke points: points are dropped at
// the source's smoke point as it moves (and at a steady rate while it lies still), drift and
// rise, widen and fade with age, and expire.
//
//   auto trail = std::make_unique<GrenadeTrail>();     // "GrenadeTrail"
//   trail->source = grenade;                            // a SmokeSource node, before entering
//   grenade->get_parent()->add_child(std::move(trail)); // beside it: it outlives the grenade
//
// Once the source is gone (freed or out of the scene) it adds no point, lets the last smoke
// rise and fade and frees itself in the first frame with no point left. It joins the group
// "grenades", so whoever clears the grenades clears the trails too. Without a current camera
// nothing is drawn, but the points still age and are added. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {
class ImmediateMesh;
class Shader;
class ShaderMaterial;
}  // namespace eng

// A node whose smoke a trail draws.
class SmokeSource {
 public:
  // The world point the smoke leaves from, as drawn this frame.
  virtual eng::Vector3 get_smoke_point() const = 0;

 protected:
  ~SmokeSource() = default;
};

class GrenadeTrail : public eng::MeshInstance3D {
 public:
  static constexpr int MIN_POINTS = 8;
  static constexpr int MAX_POINTS = 400;

  // A node that is a SmokeSource; set before the trail enters the scene.
  eng::Weak<eng::Node> source;

  float life = 0.85f;                     // seconds a smoke point lives
  float start_width = 0.016f;             // metres, at a new point
  float end_width = 0.075f;               // metres, at a point at the end of its life
  float opacity = 0.45f;                  // peak, 0..1
  eng::Color color{0.88f, 0.88f, 0.86f};  // sRGB, the material's "tint"
  float spacing = 0.04f;                  // metres the source travels before a new point
  float rise_speed = 0.16f;               // m/s upward, times a random 0.7..1.2
  float drift = 0.05f;                    // m/s, scale of the random sideways speed
  float fade_in_distance = 1.1f;          // metres of path over which the smoke fades in
  float smolder_interval = 0.05f;         // most seconds between points while still
  int max_points = 200;                   // 8..400

  explicit GrenadeTrail(std::string name = "GrenadeTrail");
  ~GrenadeTrail() override;

  // The trail's own shader, built once per run.
  static eng::Ref<eng::Shader> shader();

  // ---- for tests
  int get_point_count() const { return static_cast<int>(_positions.size()); }
  const std::vector<eng::Vector3>& get_positions() const { return _positions; }
  const std::vector<eng::Vector3>& get_velocities() const { return _velocities; }
  const std::vector<float>& get_ages() const { return _ages; }
  float get_path_length() const { return _path_length; }
  eng::RandomNumberGenerator& get_random() { return _rng; }
  const eng::Ref<eng::ShaderMaterial>& get_material() const { return _material; }

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  const SmokeSource* _live_source() const;
  void _add_point(const eng::Vector3& at);
  void _build(const eng::Vector3* head);

  eng::Ref<eng::ImmediateMesh> _mesh;
  eng::Ref<eng::ShaderMaterial> _material;
  eng::RandomNumberGenerator _rng;
  // Per point, oldest first.
  std::vector<eng::Vector3> _positions;
  std::vector<float> _ages;
  std::vector<eng::Vector3> _velocities;
  std::vector<float> _paths;  // the total path length when the point was added
  float _path_length = 0.0f;
  float _smolder = 0.0f;  // seconds until a point is due while the source is still
};
