/*
 * Deep-copies node trees and wraps the result in packed scenes that can be instantiated
 * repeatedly. A shared table pairs node types with makers; copy_node picks an entry for each node,
 * builds the new node, then applies the state common to nodes and recurses into children. The
 * source-to-copy map filled on the way lets duplicate_subtree restore owners in a second pass.
 * Both scene builders hold one prototype and hand out a fresh duplicate of it per instantiation.
 */
#include "engine/anim/scene_copy.h"

#include <unordered_map>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/gltf.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/text.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {

namespace {

// type serves the exact lookup and is_a the fallback for types without an entry.
struct Copier {
  std::type_index type;
  bool (*is_a)(const Node*);
  detail::NodeMaker make;
};

// T is deduced from the copy function's parameters, so the type key, the is_a test and the maker
// cannot disagree.
template <class T>
Copier copier(void (*copy_own_state)(const T&, T&)) {
  return {typeid(T), detail::is_a<T>, detail::node_maker<T>(copy_own_state)};
}

// These entries let plain Node and Node3D match exactly, without the unknown-type warning; their
// state is handled by copy_node.
void copy_nothing(const Node&, Node&) {}
void copy_nothing_3d(const Node3D&, Node3D&) {}

void copy_mesh_instance(const MeshInstance3D& from, MeshInstance3D& to) {
  to.layers = from.layers;
  to.cast_shadow = from.cast_shadow;
  to.material_overlay = from.material_overlay;
  to.transparency = from.transparency;
  to.extra_cull_margin = from.extra_cull_margin;
  to.custom_aabb = from.custom_aabb;
  to.visibility_range_begin = from.visibility_range_begin;
  to.visibility_range_begin_margin = from.visibility_range_begin_margin;
  to.visibility_range_end = from.visibility_range_end;
  to.visibility_range_end_margin = from.visibility_range_end_margin;
  to.visibility_range_fade_mode = from.visibility_range_fade_mode;
  for (const auto& [name, value] : from.instance_shader_parameters())
    to.set_instance_shader_parameter(name, value);
  to.set_mesh(from.get_mesh());
  const std::vector<Ref<Material>>& overrides = from.surface_override_materials();
  for (int s = 0; s < static_cast<int>(overrides.size()); ++s)
    to.set_surface_override_material(s, overrides[s]);
  to.skin = from.skin;
  to.skeleton_path = from.skeleton_path;
  // An attached pose is set up anew for the copy rather than taken from the source; any other
  // skin_pose is assigned as is.
  if (has_attached_skin_pose(from))
    attach_skin_pose(to);
  else
    to.skin_pose = from.skin_pose;
}

void copy_skeleton(const Skeleton3D& from, Skeleton3D& to) {
  // Bones go in by ascending source index, so parent indices keep their meaning. Using b on both
  // sides requires a target that starts without bones.
  for (int b = 0; b < from.get_bone_count(); ++b) {
    to.add_bone(from.get_bone_name(b), from.get_bone_parent(b), from.get_bone_rest(b));
    const BonePose& p = from.get_bone_animated_pose(b);
    to.set_bone_pose_position(b, p.position);
    to.set_bone_pose_rotation(b, p.rotation);
    to.set_bone_pose_scale(b, p.scale);
  }
}

void copy_attachment(const BoneAttachment3D& from, BoneAttachment3D& to) {
  to.set_bone_name(from.get_bone_name());
  to.set_bone_idx(from.get_bone_idx());
}

// Carries over the animations and settings, not what is currently playing.
void copy_player(const AnimationPlayer& from, AnimationPlayer& to) {
  for (const std::string& name : from.get_animation_list())
    to.add_animation(name, from.get_animation(name));
  to.set_root_node(from.get_root_node());
  to.speed_scale = from.speed_scale;
  to.default_blend_time = from.default_blend_time;
}

std::vector<Copier>& copiers() {
  // Bases first: a node of an unknown type takes the last one it derives from.
  static std::vector<Copier> list = {copier(copy_nothing),       copier(copy_nothing_3d),
                                     copier(copy_mesh_instance), copier(copy_skeleton),
                                     copier(copy_attachment),    copier(copy_player)};
  return list;
}

// An exact type match wins; otherwise the table is scanned backwards so that derived entries are
// tried before their bases. An unregistered subclass of MeshInstance3D ends at the mesh entry, not
// at Node3D, and logs a warning. The reference points into the table, so don't hold it across a
// registration, which may reallocate.
const Copier& copier_for(const Node& node) {
  const std::vector<Copier>& list = copiers();
  const std::type_index type = typeid(node);
  for (const Copier& c : list)
    if (c.type == type) return c;
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->is_a(&node)) {
      log_warning(
          sprintf("duplicate_subtree: \"%s\" is of a type copies do not know; copied without its "
                  "own state.",
                  node.get_name()));
      return *it;
    }
  return list.front();  // every node is a Node
}

std::unique_ptr<Node> copy_node(const Node& from, std::unordered_map<const Node*, Node*>& made) {
  std::unique_ptr<Node> to = copier_for(from).make(from);
  to->set_name(from.get_name());
  to->set_process_mode(from.get_process_mode());
  to->set_process_priority(from.get_process_priority());
  to->set_physics_process_priority(from.get_physics_process_priority());
  to->set_process(from.is_processing());
  to->set_physics_process(from.is_physics_processing());
  to->set_process_input(from.is_processing_input());
  to->set_process_unhandled_input(from.is_processing_unhandled_input());
  to->set_scene_file_path(from.get_scene_file_path());
  for (const std::string& group : from.get_groups()) to->add_to_group(group);
  for (const std::string& key : from.get_meta_list()) to->set_meta(key, from.get_meta(key));
  const auto* from3 = dynamic_cast<const Node3D*>(&from);
  if (auto* to3 = dynamic_cast<Node3D*>(to.get()); to3 && from3) {
    to3->set_as_top_level(from3->is_set_as_top_level());
    to3->set_transform(from3->get_transform());
    to3->set_visible(from3->is_visible());
    to3->set_physics_interpolation_mode(from3->get_physics_interpolation_mode());
  }
  // The raw pointer stays valid after the return, since only ownership moves to the parent and the
  // node itself stays put.
  made[&from] = to.get();
  for (int i = 0; i < from.get_child_count(); ++i)
    to->add_child(copy_node(*from.get_child(i), made));
  return to;
}

}  // namespace

// Re-registering a type replaces its entry in place, keeping its rank. A new type goes last and is
// therefore tried first in the fallback, so register a base before the types derived from it.
void detail::register_node_copier(std::type_index type, bool (*is_a)(const Node*), NodeMaker make) {
  std::vector<Copier>& list = copiers();
  for (Copier& c : list)
    if (c.type == type) {
      c = {type, is_a, std::move(make)};
      return;
    }
  list.push_back({type, is_a, std::move(make)});
}

std::unique_ptr<Node> duplicate_subtree(const Node& root) {
  std::unordered_map<const Node*, Node*> made;
  std::unique_ptr<Node> copy = copy_node(root, made);
  // Owners are remapped once the whole tree exists: if A is owned by the root, A's copy gets the
  // root's copy. A null owner or one outside the subtree is not in the map, so nothing is set.
  for (const auto& [from, to] : made)
    if (const auto it = made.find(from->get_owner()); it != made.end() && from != &root)
      to->set_owner(it->second);
  return copy;
}

Ref<PackedScene> pack_scene(std::unique_ptr<Node> prototype, std::string path) {
  if (!prototype) return nullptr;
  // Shared ownership keeps the lambda copyable and the prototype alive as long as any copy of it.
  std::shared_ptr<const Node> proto(std::move(prototype));
  return make_ref<PackedScene>(
      std::move(path), [proto] { return duplicate_subtree(*proto); }, Dictionary{});
}

Ref<PackedScene> register_model_scene(SceneRegistry& scenes, std::string path) {
  // Read on first use: the apps register every model at start-up, most runs need a few.
  struct Model {
    std::string path;
    std::shared_ptr<const Node> prototype;
    bool read = false;
  };
  // Held by pointer so that copies of the lambda share one read flag and one prototype. The path
  // is copied here because the next statement moves from it.
  auto model = std::make_shared<Model>(Model{path, nullptr, false});
  return scenes.add(std::move(path), [model]() -> std::unique_ptr<Node> {
    if (!model->read) {
      // Set before loading, so a failed load is logged once and later calls return null without
      // trying again.
      model->read = true;
      std::string error;
      model->prototype = load_gltf(asset_path(model->path), &error);
      if (!model->prototype)
        log_error(sprintf("SceneRegistry: модель «%s» не прочитана: %s", model->path, error));
    }
    return model->prototype ? duplicate_subtree(*model->prototype) : nullptr;
  });
}

}  // namespace eng
