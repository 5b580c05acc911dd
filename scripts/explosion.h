#pragma once
// Explosion: the look and light of a grenade blast, spawned and forgotten. A light, a flash,
// fire, sparks, embers, smoke and a shock wave; when it bursts on or just above the ground
// (within GROUND_DISTANCE, no steeper than 60°) also a ring rushing along the ground, a dust ring
// and a scorch mark that glows and fades. It deals no damage.
//
//   std::unique_ptr<eng::Node> boom = explosion_scene->instantiate();   // scenes/effects/explosion
//   static_cast<Explosion*>(boom.get())->set_position(at);              // before it enters:
//   scene_root->add_child(std::move(boom));                             // it looks for the ground
//
// It joins the group "explosions" (a battle's end frees that group) and frees itself with
// everything in it at the end of its lifetime: 18.5 s by default on the ground, 4.5 s in the air.
// Without `wave_shader` or `ring_shader` that layer is left out, without `scorch_texture` the
// scorch; a missing particle texture gives plain sprites. The particle materials and the
// ground ring's noise texture are shared by every explosion for the whole run; each explosion
// makes its own flash, shock-wave and ring materials, which it animates. Main thread only.

#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"

namespace eng {
class Decal;
class Material;
class MeshInstance3D;
class OmniLight3D;
class Particles3D;
class Shader;
class ShaderMaterial;
class StandardMaterial3D;
class Texture2D;
}  // namespace eng

class Explosion : public eng::Node3D {
 public:
  static constexpr float GROUND_DISTANCE = 1.6f;  // metres below the blast still "on the ground"

  eng::Ref<eng::Texture2D> fire_texture;
  eng::Ref<eng::Texture2D> smoke_texture;
  eng::Ref<eng::Texture2D> spark_texture;
  eng::Ref<eng::Texture2D> glow_texture;
  eng::Ref<eng::Texture2D> scorch_texture;  // the scorch mark needs it
  eng::Ref<eng::Texture2D> embers_texture;
  eng::Ref<eng::Shader> ring_shader;  // the ground ring: "progress", "fade", "noise_tex"
  eng::Ref<eng::Shader> wave_shader;  // the shock wave: "fade"
  eng::Color light_color{1.0f, 0.64f, 0.32f};
  float light_energy = 16.0f;
  float light_range = 15.0f;  // metres
  float light_time = 0.55f;   // seconds until the light is out
  float flash_size = 4.2f;    // metres
  float wave_radius = 7.0f;   // metres, the shock wave's final radius
  float wave_time = 0.32f;    // seconds
  float ring_radius = 6.5f;   // metres, the ground ring's scale
  float ring_time = 0.55f;    // seconds
  float scorch_size = 4.6f;   // metres, width and depth
  float scorch_hold = 12.0f;  // seconds before the scorch starts to fade
  float scorch_fade = 6.0f;   // seconds of its fade

  explicit Explosion(std::string name = "Explosion");
  ~Explosion() override;

  double get_age() const { return _t; }
  double get_lifetime() const { return _lifetime; }
  bool is_on_ground() const { return _on_ground; }
  const eng::Vector3& get_ground_point() const { return _ground_point; }
  const eng::Vector3& get_ground_normal() const { return _ground_normal; }
  // The layers that are not particles; null once removed or never built.
  eng::OmniLight3D* get_light() const { return _light.get(); }
  eng::MeshInstance3D* get_flash() const { return _flash.get(); }
  eng::MeshInstance3D* get_wave() const { return _wave.get(); }
  eng::MeshInstance3D* get_ring() const { return _ring.get(); }
  eng::Decal* get_scorch() const { return _scorch.get(); }

  // The cached material or texture of a key ("fire", "smoke", "dust", "noise", "add_…"); null
  // when none was made yet.
  static eng::Ref<eng::Material> cached_material(std::string_view key);
  static eng::Ref<eng::Texture2D> noise_texture();
  // Forgets the class-level cache.
  static void reset_for_tests();

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _find_ground();
  void _build_light();
  void _build_flash();
  void _build_particles();
  void _build_wave();
  void _build_ground_layers();
  void _update();
  // The ground's frame with n as its up axis, at the ground point moved `lift` along n, in
  // this node's frame.
  eng::Transform3D _on_ground_frame(const eng::Basis& basis, float lift) const;

  double _t = 0.0;
  double _lifetime = 4.5;
  bool _on_ground = false;
  eng::Vector3 _ground_point{0.0f};
  eng::Vector3 _ground_normal{0.0f, 1.0f, 0.0f};
  eng::Weak<eng::OmniLight3D> _light;
  eng::Weak<eng::MeshInstance3D> _flash;
  eng::Ref<eng::StandardMaterial3D> _flash_material;
  eng::Weak<eng::MeshInstance3D> _wave;
  eng::Ref<eng::ShaderMaterial> _wave_material;
  eng::Weak<eng::MeshInstance3D> _ring;
  eng::Ref<eng::ShaderMaterial> _ring_material;
  eng::Weak<eng::Decal> _scorch;
};
