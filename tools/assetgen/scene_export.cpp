/*
 * Builds engine node trees from the generator's models and serializes a tree to binary glTF. A
 * skinned model gets a skeleton, one skin shared by its meshes, attachments for its markers and an
 * animation player, while a plain model is copied node by node through recursion. Bones are tied
 * together by index and animation tracks by node path and bone name, so bone order and node names
 * have to agree across the steps.
 */
#include "tools/assetgen/scene_export.h"

#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/gltf.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "tools/assetgen/asset_output.h"

namespace assetgen {

namespace {

// Each track's path joins the skeleton's node path and the bone name, as in
// "Armature/Skeleton3D:Hips". Positions and rotations share one list of times, so a list that
// isn't empty needs an entry for every time. An empty one adds no track, since that part of the
// bone stays at its rest.
eng::Ref<eng::Animation> to_animation(const RigSkeleton& skeleton, const Clip& clip,
                                      const std::string& skeleton_path) {
  auto a = eng::make_ref<eng::Animation>();
  a->resource_name = clip.name;
  a->set_length(clip.length);
  a->set_loop_mode(clip.loop ? eng::Animation::LoopMode::LINEAR : eng::Animation::LoopMode::NONE);
  for (const BoneTrack& t : clip.tracks) {
    const std::string path = skeleton_path + ":" + skeleton.bone(t.bone).name;
    if (!t.positions.empty()) {
      const int track = a->add_track(eng::Animation::TrackType::POSITION, path);
      for (size_t k = 0; k < t.times.size(); ++k)
        a->position_track_insert_key(track, t.times[k], t.positions[k]);
    }
    if (!t.rotations.empty()) {
      const int track = a->add_track(eng::Animation::TrackType::ROTATION, path);
      for (size_t k = 0; k < t.times.size(); ++k)
        a->rotation_track_insert_key(track, t.times[k], t.rotations[k]);
    }
  }
  return a;
}

void add_nodes(eng::Node3D& parent, const ModelNode& node) {
  eng::Node3D* made = nullptr;
  if (node.mesh) {
    auto mi = std::make_unique<eng::MeshInstance3D>(node.name);
    mi->set_mesh(node.mesh);
    made = parent.add_child(std::move(mi));
  } else {
    made = parent.add_child(std::make_unique<eng::Node3D>(node.name));
  }
  // The parent owns the new node by now; `made` only borrows it.
  made->set_transform(node.transform);
  for (const ModelNode& c : node.children) add_nodes(*made, c);
}

}  // namespace

std::unique_ptr<eng::Node3D> to_scene(const SkinnedModel& model) {
  auto root = std::make_unique<eng::Node3D>(model.name);
  auto* armature = root->add_child(std::make_unique<eng::Node3D>("Armature"));
  armature->set_transform(model.skeleton_in_model);
  auto* skeleton = armature->add_child(std::make_unique<eng::Skeleton3D>("Skeleton3D"));
  // Added in rig order, so a bone's index here equals its rig index, which the parent indices and
  // the binds below rely on.
  for (const RigBone& b : model.skeleton.bones()) skeleton->add_bone(b.name, b.parent, b.rest);

  auto skin = eng::make_ref<eng::Skin>();
  skin->resource_name = model.name;
  const std::vector<Transform3D> binds = model.skeleton.bind_poses();
  for (int i = 0; i < model.skeleton.size(); ++i) skin->add_bind(i, binds[i]);
  for (const NamedMesh& m : model.meshes) {
    auto mi = std::make_unique<eng::MeshInstance3D>(m.name);
    mi->set_mesh(m.mesh);
    mi->skin = skin;
    // Relative to the mesh node, whose parent is the skeleton.
    mi->skeleton_path = "..";
    skeleton->add_child(std::move(mi));
  }
  for (const BoneMarker& m : model.markers) {
    auto* bone = skeleton->add_child(std::make_unique<eng::BoneAttachment3D>(m.bone));
    bone->set_bone_name(m.bone);
    bone->add_child(std::make_unique<eng::Node3D>(m.name))->set_transform(m.transform);
  }
  if (!model.clips.empty()) {
    auto* player = root->add_child(std::make_unique<eng::AnimationPlayer>("AnimationPlayer"));
    // The path has to match the names given to the two nodes above.
    for (const Clip& clip : model.clips)
      player->add_animation(clip.name, to_animation(model.skeleton, clip, "Armature/Skeleton3D"));
  }
  return root;
}

// Takes only the name and children of the top node, so a mesh or transform has to sit on a child
// to reach the scene.
std::unique_ptr<eng::Node3D> to_scene(const ModelNode& model) {
  auto root = std::make_unique<eng::Node3D>(model.name);
  for (const ModelNode& c : model.children) add_nodes(*root, c);
  return root;
}

void write_glb(AssetOutput& out, const std::string& relative_path, const eng::Node& root) {
  std::string error;
  const std::vector<std::uint8_t> bytes = eng::save_glb_to_memory(root, &error);
  // Empty output is the sign of failure; returning here keeps an empty file from being written.
  if (bytes.empty()) {
    out.fail("cannot write " + relative_path + ": " + error);
    return;
  }
  out.write_bytes(relative_path, bytes);
}

}  // namespace assetgen
