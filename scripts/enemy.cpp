/*
 * Runs an enemy from its fade-in, through hits, to death or an early removal. At setup each mesh
 * yields one box shape tied to a bone or to the mesh itself, and physics steps move these boxes
 * after the animation while the enemy lives. A hit names a shape, whose stored zone decides the
 * damage; running out of health leads to the death animation, a rest and a fade. Flash and fades
 * work on the same list of meshes collected at setup. Dying and vanishing both clear the collision
 * layers first, and the node is freed at the end of either path.
 */
#include "scripts/enemy.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace {

// A flat mesh has a box with no thickness; this minimum keeps its hit shape solid.
constexpr float MIN_BOX_SIDE = 0.04f;  // metres
constexpr eng::Color HEAD_PREVIEW_COLOR{1.0f, 0.45f, 0.1f, 0.35f};
constexpr eng::Color BODY_PREVIEW_COLOR{0.2f, 0.7f, 1.0f, 0.25f};
constexpr float IDLE_SPEED_MIN = 0.9f;
constexpr float IDLE_SPEED_MAX = 1.1f;
constexpr double DEATH_BLEND = 0.1;  // seconds
// Above this transparency a mesh casts no shadow.
constexpr float SHADOW_FADE_LIMIT = 0.5f;

// A skinned mesh's own skeleton, else the nearest skeleton above `node`, up to `model`.
eng::Skeleton3D* find_skeleton(const eng::Node& node, const eng::Node* model) {
  if (const auto* mesh = dynamic_cast<const eng::MeshInstance3D*>(&node))
    if (mesh->is_skinned())
      if (auto* own = mesh->get_node_as<eng::Skeleton3D>(mesh->skeleton_path)) return own;
  // Each ancestor is tested before the stop at the model, so the model node itself may be the
  // skeleton.
  for (eng::Node* p = node.get_parent(); p; p = p->get_parent()) {
    if (auto* skeleton = dynamic_cast<eng::Skeleton3D*>(p)) return skeleton;
    if (p == model) break;
  }
  return nullptr;
}

// Gives a bone's depth in the hierarchy: 0 for a root bone, 2 for a grandchild.
int ancestor_count(const eng::Skeleton3D& skeleton, int bone) {
  int count = 0;
  for (int p = skeleton.get_bone_parent(bone); p >= 0; p = skeleton.get_bone_parent(p)) ++count;
  return count;
}

// The box around `points` seen from the frame `frame` (a rigid transform or not).
eng::AABB bounds_in(const eng::Transform3D& frame, const std::vector<eng::Vector3>& points) {
  const eng::Transform3D inverse = frame.affine_inverse();
  // The box starts as a single point, not at the origin, so it covers only the given points. The
  // list must therefore not be empty.
  eng::AABB box(inverse.xform(points.front()), eng::Vector3(0.0f));
  for (const eng::Vector3& p : points) box = box.expand(inverse.xform(p));
  return box;
}

}  // namespace

// ---- Hitbox

eng::Transform3D Hitbox::world_transform() const {
  eng::Transform3D base;
  if (bone >= 0) {
    if (const eng::Skeleton3D* s = skeleton.get())
      base = s->get_global_transform() * s->get_bone_global_pose(bone);
  } else if (const eng::Node3D* node = follow.get()) {
    base = node->get_global_transform();
  }
  // Scale is removed here because _finish_hitbox has already put it into the box's size; keeping
  // it would apply it twice.
  return (base * offset).orthonormalized();
}

// ---- Enemy

Enemy::Enemy(std::string name) : eng::AnimatableBody3D(std::move(name)) {
  set_collision_layer(HIT_LAYER);
  // With an empty mask the body looks for no collisions itself; it is only there to be found on
  // the hit layer.
  set_collision_mask(0);
}

Enemy::~Enemy() = default;

// Reads the value from the packed scene without creating an enemy. A missing scene, or a property
// that is not a number, gives the default.
float Enemy::head_multiplier_in(const eng::PackedScene* scene) {
  if (!scene) return DEFAULT_HEAD_MULTIPLIER;
  const eng::Variant value = scene->get_root_property("head_multiplier");
  return value.is_number() ? static_cast<float>(value.get_float()) : DEFAULT_HEAD_MULTIPLIER;
}

bool Enemy::is_active() const { return !is_dead && !_vanishing && !is_queued_for_deletion(); }

float Enemy::get_fade() const {
  // _set_fade gives all the meshes the same transparency, so the first one still alive speaks for
  // the rest.
  for (const FadedMesh& m : _meshes)
    if (const eng::GeometryInstance3D* mesh = m.mesh.get()) return mesh->transparency;
  return 0.0f;
}

void Enemy::_ready() {
  add_to_group("enemies");
  health = max_health;
  // Moves take effect at once in this engine's spaces: there is no step synchronisation to
  // switch off.

  auto* model = get_node_as<eng::Node3D>("Model");
  auto* body = get_node_as<eng::CollisionObject3D>("Body");
  if (!model || !body) {
    eng::log_error("Enemy: в сцене врага нет узлов «Model» и «Body».");
    // Setup cannot go on without these nodes, so both per-frame callbacks are turned off and
    // _set_up stays false.
    set_process(false);
    set_physics_process(false);
    return;
  }
  _model = model;
  _body = body;
  _animation_player = model->find_child_of_type<eng::AnimationPlayer>();

  for (eng::GeometryInstance3D* mesh : model->find_children_of_type<eng::GeometryInstance3D>()) {
    // Meshes hidden at this moment and those marked as effects stay off the list, so flashes and
    // fades leave them alone.
    if (!mesh->is_visible_in_tree() || mesh->has_meta("enemy_effect")) continue;
    mesh->layers = RENDER_LAYER;
    // The authored shadow mode is kept because fading turns shadows off and has to restore them.
    _meshes.push_back({mesh, mesh->cast_shadow});
  }

  // Each enemy gets its own material, since its alpha is animated and a shared one would make
  // others flash too.
  _flash_material = eng::make_ref<eng::StandardMaterial3D>();
  _flash_material->shading_mode = eng::StandardMaterial3D::ShadingMode::Unshaded;
  _flash_material->transparency = eng::StandardMaterial3D::Transparency::Alpha;
  _flash_material->albedo_color = hit_flash_color.with_alpha(0.0f);

  _build_hitboxes();
  // Places the shapes at once, so they can be hit correctly before the first physics step.
  _update_hitboxes();

  if (eng::AnimationPlayer* player = get_animation_player()) {
    if (eng::Ref<eng::Animation> idle = player->get_animation(idle_animation)) {
      idle->set_loop_mode(eng::Animation::LoopMode::LINEAR);
      player->play(idle_animation);
      eng::RandomNumberGenerator& rng = eng::global_rng();
      // A random starting point and a slightly different speed keep a group of enemies from moving
      // in unison.
      player->seek(rng.randf() * idle->get_length());
      player->speed_scale = rng.randf_range(IDLE_SPEED_MIN, IDLE_SPEED_MAX);
    }
  }

  // The enemy is made transparent right away; otherwise it could be drawn solid before the tween's
  // first step.
  _set_fade(1.0f);
  _fade_in = create_tween();
  _fade_in->tween_method(
      this, [this](float f) { _set_fade(f); }, 1.0f, 0.0f, fade_in_time);
  _set_up = true;
}

void Enemy::_physics_process(double /*delta*/) {
  // The boxes stop following once the enemy is dead, when its layers no longer take hits anyway.
  if (!is_dead && _set_up) _update_hitboxes();
}

void Enemy::_process(double delta) {
  if (_flash <= 0.0f) return;
  // The flash falls from 1 to 0 over hit_flash_time: with 0.2 seconds, a frame of 0.02 takes off
  // 0.1. The lower limit on the time prevents a division by zero.
  _flash = std::max(_flash - static_cast<float>(delta) / std::max(hit_flash_time, 1e-4f), 0.0f);
  if (_flash > 0.0f) {
    _flash_material->albedo_color = hit_flash_color.with_alpha(hit_flash_color.a * _flash);
  } else {
    // Removing the overlay at the end spares the meshes an extra pass that would be fully
    // transparent.
    _set_overlay(nullptr);
  }
}

// ---- hits

Zone Enemy::get_zone(int shape_index) const {
  // An index outside the shapes, or a shape without a zone, counts as a body hit, so a doubtful
  // hit never earns the head bonus.
  if (shape_index < 0 || shape_index >= get_shape_count_total()) return Zone::BODY;
  const eng::CollisionShape3D* owner = get_shape_owner(shape_index);
  if (!owner) return Zone::BODY;
  const eng::Variant zone = owner->get_meta("zone");
  return zone.is_nil() ? Zone::BODY : static_cast<Zone>(zone.get_int());
}

HitReport Enemy::take_hit(float damage, int shape_index, const eng::Vector3& /*point*/,
                          const eng::Vector3& /*direction*/) {
  HitReport report;
  // Further hits on a corpse return the default report and change nothing, so death happens only
  // once.
  if (is_dead) return report;
  report.zone = get_zone(shape_index);
  // With a multiplier of 2, a shot of 30 takes 60 from the head and 30 elsewhere. The report
  // carries the multiplied amount.
  report.damage = report.zone == Zone::HEAD ? damage * head_multiplier : damage;
  health -= report.damage;
  _flash = 1.0f;
  // The material is created in _ready, so a hit before that still counts but shows no flash.
  if (_flash_material) {
    _flash_material->albedo_color = hit_flash_color;
    _set_overlay(_flash_material);
  }
  if (health <= 0.0f) {
    _die();
    report.result = HitResult::KILLED;
  } else {
    report.result = HitResult::HIT;
  }
  return report;
}

// ---- death and vanishing

float Enemy::_play_death() {
  eng::AnimationPlayer* player = get_animation_player();
  if (!player || !player->has_animation(death_animation)) return 0.0f;
  // The idle clip runs at a random speed. Death needs normal speed so that the returned length
  // matches the real playing time.
  player->speed_scale = 1.0;
  player->play(death_animation, DEATH_BLEND);
  return static_cast<float>(player->get_animation(death_animation)->get_length());
}

void Enemy::_clear_layers() {
  set_collision_layer(0);
  if (eng::CollisionObject3D* body = _body.get()) body->set_collision_layer(0);
}

void Enemy::_die() {
  // The flag and the layers change before the signal, so a listener already sees a dead enemy and
  // cannot hit it again.
  is_dead = true;
  health = 0.0f;
  _clear_layers();
  const float lie_time = _play_death();
  died.emit(this);
  // A listener of the signal may have removed the enemy already; a second fade would then compete
  // with that removal.
  if (_vanishing || is_queued_for_deletion()) return;
  _death_fade = create_tween();
  // The corpse stays solid for the length of its animation plus corpse_time. Without a death
  // animation, the first part is 0.
  _death_fade->tween_interval(lie_time + corpse_time);
  _death_fade->tween_method(
      this, [this](float f) { _set_fade(f); }, 0.0f, 1.0f, fade_out_time);
  _death_fade->tween_callback(this, [this] { queue_free(); });
}

void Enemy::vanish(float duration) {
  if (_vanishing) return;
  _vanishing = true;
  _clear_layers();
  // The AI stops thinking and the animation freezes with the whole subtree.
  set_process_mode(ProcessMode::DISABLED);
  // These tweens write the same transparency as the one below and would fight it. The death tween
  // would also free the node on its own schedule.
  for (eng::Ref<eng::Tween>* tween : {&_fade_in, &_death_fade})
    if (*tween) (*tween)->kill();

  // With no time or no meshes there is nothing to show, so the node is removed directly.
  if (duration <= 0.0f || _meshes.empty()) {
    queue_free();
    return;
  }
  const float from = get_fade();
  _vanish_fade = create_tween();
  // This node has just been disabled, so the tween must not follow its processing state, or the
  // fade would never move.
  _vanish_fade->set_pause_mode(eng::Tween::PauseMode::PROCESS);
  // The time shrinks with the distance left: from a transparency of 0.25, a duration of 2 seconds
  // becomes 1.5.
  _vanish_fade
      ->tween_method(
          this, [this](float f) { _set_fade(f); }, from, 1.0f, duration * (1.0f - from))
      .set_trans(eng::Tween::Trans::SINE)
      .set_ease(eng::Tween::Ease::IN);
  _vanish_fade->tween_callback(this, [this] { queue_free(); });
}

void Enemy::_set_fade(float transparency) {
  for (const FadedMesh& m : _meshes) {
    eng::GeometryInstance3D* mesh = m.mesh.get();
    if (!mesh) continue;
    mesh->transparency = transparency;
    mesh->cast_shadow = transparency < SHADOW_FADE_LIMIT ? m.authored : eng::ShadowCasting::Off;
  }
}

void Enemy::_set_overlay(const eng::Ref<eng::Material>& material) {
  for (const FadedMesh& m : _meshes)
    if (eng::GeometryInstance3D* mesh = m.mesh.get()) mesh->material_overlay = material;
}

// ---- hit shapes

bool Enemy::_is_head_name(const std::string& name) const {
  // Both sides are lowered, so case does not matter. Empty keywords are skipped because they would
  // match every name.
  const std::string lowered = eng::to_lower(name);
  for (const std::string& keyword : head_keywords)
    if (!keyword.empty() && lowered.find(eng::to_lower(keyword)) != std::string::npos) return true;
  return false;
}

void Enemy::_update_hitboxes() {
  for (const Hitbox& hitbox : _hitboxes)
    if (eng::CollisionShape3D* shape = hitbox.shape.get())
      shape->set_global_transform(hitbox.world_transform());
}

void Enemy::_build_hitboxes() {
  eng::Node3D* model = _model.get();
  if (!model) return;
  // Every mesh with data gets a box, including those kept off the fade list.
  for (eng::MeshInstance3D* mesh : model->find_children_of_type<eng::MeshInstance3D>())
    if (mesh->get_mesh()) _build_mesh_box(*mesh);
  if (_hitboxes.empty()) eng::log_warning("Enemy: в модели не нашлось мешей для хитбоксов.");
}

void Enemy::_build_mesh_box(eng::Node3D& node) {
  auto& mesh = static_cast<eng::MeshInstance3D&>(node);
  const eng::Node* model = _model.get();
  eng::Skeleton3D* skeleton = mesh.is_skinned() ? find_skeleton(mesh, model) : nullptr;

  if (skeleton) {
    const auto* skin = dynamic_cast<const eng::Skin*>(mesh.skin.get());
    // Without a skin the vertices cannot be matched to bones, so the mesh gets no box.
    if (!skin) return;
    // Each bind's skeleton bone.
    std::vector<int> bind_bone(skin->get_bind_count(), -1);
    for (int i = 0; i < skin->get_bind_count(); ++i) {
      const int bone = skin->get_bind_bone(i);
      // A bind refers to its bone by index or, failing that, by name. An unknown name stays
      // negative, and its vertices are skipped below.
      bind_bone[i] = bone >= 0 ? bone : skeleton->find_bone(skin->get_bind_name(i));
    }
    std::vector<eng::Vector3> points;
    std::vector<int> used;  // bones in the order first used
    const eng::Mesh& data = *mesh.get_mesh();
    for (int s = 0; s < data.get_surface_count(); ++s) {
      const eng::SurfaceArrays& arrays = data.surface_get_arrays(s);
      const std::size_t vertices = arrays.vertex_count();
      if (vertices == 0 || arrays.bones.empty() || arrays.weights.empty()) continue;
      // The number of influences per vertex follows from the array sizes: 400 bone entries for 100
      // vertices mean 4. Surfaces with too few weights are skipped to avoid reading past the end.
      const std::size_t influences = arrays.bones.size() / vertices;
      if (influences == 0 || arrays.weights.size() < vertices * influences) continue;
      for (std::size_t v = 0; v < vertices; ++v) {
        // Only the strongest influence places the vertex, a simplification that is enough for a
        // box. On equal weights the earlier one wins.
        std::size_t best = v * influences;
        for (std::size_t k = 1; k < influences; ++k)
          if (arrays.weights[v * influences + k] > arrays.weights[best]) best = v * influences + k;
        const int bind = arrays.bones[best];
        if (bind < 0 || bind >= static_cast<int>(bind_bone.size())) continue;
        const int bone = bind_bone[bind];
        if (bone < 0 || bone >= skeleton->get_bone_count()) continue;
        if (std::find(used.begin(), used.end(), bone) == used.end()) used.push_back(bone);
        // The bind pose takes the vertex into its bone's space and the bone's current pose takes
        // it on into the skeleton's space, where all points can be compared.
        points.push_back(skeleton->get_bone_global_pose(bone) *
                         (skin->get_bind_pose(bind) * arrays.positions[v]));
      }
    }
    if (points.empty()) return;
    // The box hangs on the used bone nearest the root, since the others tend to move with it. Of
    // several at the same depth, the first used is kept.
    int anchor = used.front();
    int fewest = ancestor_count(*skeleton, anchor);
    for (int bone : used) {
      const int count = ancestor_count(*skeleton, bone);
      if (count < fewest) {
        anchor = bone;
        fewest = count;
      }
    }
    Hitbox hitbox;
    hitbox.skeleton = skeleton;
    hitbox.bone = anchor;
    hitbox.zone = _is_head_name(mesh.get_name()) || _is_head_name(skeleton->get_bone_name(anchor))
                      ? Zone::HEAD
                      : Zone::BODY;
    _finish_hitbox(std::move(hitbox), bounds_in(skeleton->get_bone_global_pose(anchor), points),
                   mesh.get_name());
    return;
  }

  Hitbox hitbox;
  std::string bone_name;
  const eng::BoneAttachment3D* attachment = nullptr;
  // Looks for the nearest bone attachment between the mesh and the model, which would mean that a
  // bone carries this rigid mesh.
  for (eng::Node* p = mesh.get_parent(); p && p != model; p = p->get_parent())
    if ((attachment = dynamic_cast<const eng::BoneAttachment3D*>(p))) break;
  if (eng::Skeleton3D* s = attachment ? find_skeleton(*attachment, model) : nullptr) {
    int bone = attachment->get_bone_idx();
    if (bone < 0) bone = s->find_bone(attachment->get_bone_name());
    if (bone >= 0) {
      hitbox.skeleton = s;
      hitbox.bone = bone;
      // The mesh's place relative to the attachment is kept, so the bone's pose alone is enough to
      // find it later.
      hitbox.offset =
          attachment->get_global_transform().affine_inverse() * mesh.get_global_transform();
      bone_name = s->get_bone_name(bone);
    }
  }
  // No usable bone was found, so the box follows the mesh node itself.
  if (hitbox.bone < 0) hitbox.follow = &mesh;
  hitbox.zone = _is_head_name(mesh.get_name()) || (!bone_name.empty() && _is_head_name(bone_name))
                    ? Zone::HEAD
                    : Zone::BODY;
  _finish_hitbox(std::move(hitbox), mesh.get_mesh()->get_aabb(), mesh.get_name());
}

void Enemy::_finish_hitbox(Hitbox hitbox, const eng::AABB& box, const std::string& part) {
  // A box shape is centred on its own origin, while a mesh's box may lie off to one side, so the
  // offset moves to the box's centre.
  hitbox.offset = hitbox.offset.translated_local(box.get_center());
  eng::Transform3D base;
  if (hitbox.bone >= 0) {
    if (const eng::Skeleton3D* s = hitbox.skeleton.get())
      base = s->get_global_transform() * s->get_bone_global_pose(hitbox.bone);
  } else if (const eng::Node3D* node = hitbox.follow.get()) {
    base = node->get_global_transform();
  }
  const eng::Vector3 scale = eng::get_scale((base * hitbox.offset).basis);
  // The size is fixed here with the scale of this moment. A box of 0.5 by 0.5 by 0.01 at scale 2
  // becomes 1 by 1 by 0.04, its last side raised to the minimum.
  const eng::Vector3 size = glm::max(box.size * glm::abs(scale), eng::Vector3(MIN_BOX_SIDE));

  auto* shape = add_child(std::make_unique<eng::CollisionShape3D>("Hitbox_" + part));
  shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
  // The zone travels on the shape itself, which is where get_zone looks it up from a hit's shape
  // index.
  shape->set_meta("zone", static_cast<int64_t>(hitbox.zone));
  hitbox.shape = shape;
  if (show_hit_zones) _add_zone_preview(hitbox);
  _hitboxes.push_back(std::move(hitbox));
}

void Enemy::_add_zone_preview(const Hitbox& hitbox) {
  eng::CollisionShape3D* shape = hitbox.shape.get();
  if (!shape) return;
  const auto* box = dynamic_cast<const eng::BoxShape3D*>(shape->get_shape().get());
  if (!box) return;
  auto material = eng::make_ref<eng::StandardMaterial3D>();
  material->shading_mode = eng::StandardMaterial3D::ShadingMode::Unshaded;
  material->transparency = eng::StandardMaterial3D::Transparency::Alpha;
  // Without the depth test the preview shows through the model that surrounds it.
  material->no_depth_test = true;
  material->albedo_color = hitbox.zone == Zone::HEAD ? HEAD_PREVIEW_COLOR : BODY_PREVIEW_COLOR;
  // As a child of the shape, the preview moves with the hitbox and needs no updates of its own.
  auto* preview = shape->add_child(std::make_unique<eng::MeshInstance3D>("ZonePreview"));
  preview->set_mesh(eng::make_mesh(eng::box_arrays(box->get_size()), material));
  preview->cast_shadow = eng::ShadowCasting::Off;
  preview->layers = RENDER_LAYER;
}
