/*
 * Checks how node trees are duplicated and how packed scenes and model files produce instances. A
 * small model with a skeleton, skinned mesh, bone attachment and clip is the common source: one
 * test copies it directly, another packs it and poses one of two instances, and a third saves it
 * as a file and instantiates it through a registry. Across them the rule is that resources such as
 * meshes, skins and clips are shared, while nodes and pose sources belong to each copy. The last
 * test covers node types defined here, with and without a registered copier.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/gltf.h"
#include "engine/anim/scene_copy.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {
namespace {

// A cached model: a skeleton with a skinned mesh, a part on a bone, a clip.
std::unique_ptr<Node3D> build_model() {
  auto root = std::make_unique<Node3D>("Model");
  // Metadata, group, layers, visibility, speed and priority are set so that the copy test can look
  // for each of them by value.
  root->set_meta("outfit_factory_materials", Variant(int64_t(3)));
  root->add_to_group("display");
  auto* skel = root->add_child(std::make_unique<Skeleton3D>());
  skel->add_bone("Hips", -1, Transform3D({0, 1, 0}));
  skel->add_bone("Hand", 0, Transform3D({0.5f, 0, 0}));
  // The pose differs from the rest, 0.6 against 0.5, so a copy that carried over just the rests
  // would be noticed.
  skel->set_bone_pose_position(1, {0.6f, 0, 0});
  auto skin = make_ref<Skin>();
  // The binds undo the global rests: the hips stand at (0, 1, 0) and the hand at (0.5, 1, 0).
  skin->add_bind(0, Transform3D({0, -1, 0}));
  skin->add_bind(1, Transform3D({-0.5f, -1, 0}));
  auto* body = skel->add_child(std::make_unique<MeshInstance3D>("Body"));
  body->set_mesh(make_mesh(box_arrays()));
  body->set_surface_override_material(0, make_ref<StandardMaterial3D>());
  body->skin = skin;
  body->layers = 4;
  body->cast_shadow = ShadowCasting::ShadowsOnly;
  attach_skin_pose(*body);
  // The owner is a plain pointer to the model's root. A copy that took it over unchanged would
  // point into the source tree.
  body->set_owner(root.get());
  auto* hold = skel->add_child(std::make_unique<BoneAttachment3D>("Hold"));
  hold->set_bone_name("Hand");
  auto* gun = hold->add_child(std::make_unique<MeshInstance3D>("Gun"));
  gun->set_mesh(make_mesh(box_arrays()));
  gun->set_transform(Transform3D({0, 0, -0.2f}));
  gun->set_visible(false);
  auto* player = root->add_child(std::make_unique<AnimationPlayer>());
  auto clip = make_ref<Animation>();
  // A single key moves the hand to (0, 2, 0) relative to the hips, away from both its rest and its
  // lasting pose.
  clip->position_track_insert_key(
      clip->add_track(Animation::TrackType::POSITION, "Skeleton3D:Hand"), 0.0, {0, 2, 0});
  player->add_animation("Idle", clip);
  player->speed_scale = 1.5;
  player->set_process_priority(5);
  return root;
}

TEST(SceneCopy, CopiesTypesStateAndSharesResources) {
  const std::unique_ptr<Node3D> model = build_model();
  const std::unique_ptr<Node> copy = duplicate_subtree(*model);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->get_name(), "Model");
  EXPECT_EQ(copy->get_meta("outfit_factory_materials").get_int(), 3);
  EXPECT_TRUE(copy->is_in_group("display"));

  auto* skel = copy->get_node_as<Skeleton3D>("Skeleton3D");
  ASSERT_TRUE(skel);
  EXPECT_EQ(skel->get_bone_count(), 2);
  EXPECT_EQ(skel->get_bone_rest(1), Transform3D({0.5f, 0, 0}));
  // Read before any step of a scene tree, so the value must come from the copying itself.
  EXPECT_EQ(skel->get_bone_pose_position(1), Vector3(0.6f, 0, 0)) << "the lasting pose comes along";

  auto* body = copy->get_node_as<MeshInstance3D>("Skeleton3D/Body");
  auto* source_body = model->get_node_as<MeshInstance3D>("Skeleton3D/Body");
  ASSERT_TRUE(body);
  // Pointer equality: the copy must refer to the same mesh, not to an equal one. The same goes for
  // the material, skin and clip below.
  EXPECT_EQ(body->get_mesh(), source_body->get_mesh()) << "meshes are shared";
  EXPECT_EQ(body->get_surface_override_material(0), source_body->get_surface_override_material(0));
  EXPECT_EQ(body->skin, source_body->skin);
  EXPECT_EQ(body->layers, 4u);
  EXPECT_EQ(body->cast_shadow, ShadowCasting::ShadowsOnly);
  // Must be the copy's own root, although the source body is owned by the source's root.
  EXPECT_EQ(body->get_owner(), copy.get()) << "owners map into the copy";
  ASSERT_TRUE(has_attached_skin_pose(*body));
  // A shared pose source would make the copy's mesh follow the source's skeleton.
  EXPECT_NE(body->skin_pose, source_body->skin_pose) << "a pose source of its own";

  auto* gun = copy->get_node_as<MeshInstance3D>("Skeleton3D/Hold/Gun");
  ASSERT_TRUE(gun);
  EXPECT_FALSE(gun->is_visible());
  EXPECT_EQ(gun->get_position(), Vector3(0, 0, -0.2f));
  EXPECT_EQ(copy->get_node_as<BoneAttachment3D>("Skeleton3D/Hold")->get_bone_name(), "Hand");

  auto* player = copy->get_node_as<AnimationPlayer>("AnimationPlayer");
  ASSERT_TRUE(player);
  EXPECT_EQ(player->get_animation("Idle"),
            model->get_node_as<AnimationPlayer>("AnimationPlayer")->get_animation("Idle"));
  EXPECT_EQ(player->speed_scale, 1.5);
  EXPECT_EQ(player->get_process_priority(), 5);
  EXPECT_FALSE(player->is_playing());
}

// Instances of a packed model are independent: each poses its own skeleton.
TEST(SceneCopy, PackedSceneInstancesAreIndependent) {
  // The packed scene takes over the model, so no separate source tree is left to compare with; the
  // two instances are checked against each other.
  Ref<PackedScene> scene = pack_scene(build_model(), "models/soldier");
  ASSERT_TRUE(scene);
  SceneTree tree;
  tree.set_current_scene(std::make_unique<Node3D>("World"));
  Node* a = tree.get_current_scene()->add_child(scene->instantiate());
  Node* b = tree.get_current_scene()->add_child(scene->instantiate());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get_scene_file_path(), "models/soldier");
  EXPECT_EQ(b->get_name(), "Model2") << "siblings keep unique names";
  // Just the first instance plays, so any movement in the second would reveal shared state.
  a->get_node_as<AnimationPlayer>("AnimationPlayer")->play("Idle");
  tree.step(1.0 / 60.0);

  Transform3D world;
  std::span<const Transform3D> bones_a, bones_b;
  ASSERT_TRUE(
      a->get_node_as<MeshInstance3D>("Skeleton3D/Body")->skin_pose->skin_pose(world, bones_a));
  // Copied out of the span, which only views matrices held elsewhere.
  const Transform3D hand_a = bones_a[1];
  ASSERT_TRUE(
      b->get_node_as<MeshInstance3D>("Skeleton3D/Body")->skin_pose->skin_pose(world, bones_b));
  // With its bind applied, the played hand comes to (0, 3, 0) + (-0.5, -1, 0) = (-0.5, 2, 0), the
  // other to (0.6, 1, 0) + (-0.5, -1, 0) = (0.1, 0, 0).
  EXPECT_FALSE(hand_a.is_equal_approx(bones_b[1])) << "only the played copy moved";
  // The attachment sits at the bone's place in the skeleton: hips at height 1 plus 2 from the
  // clip. The idle instance keeps its lasting pose of 0.6 at height 1.
  EXPECT_EQ(a->get_node_as<Node3D>("Skeleton3D/Hold")->get_position(), Vector3(0, 3, 0));
  EXPECT_EQ(b->get_node_as<Node3D>("Skeleton3D/Hold")->get_position(), Vector3(0.6f, 1, 0));
  EXPECT_FALSE(pack_scene(nullptr));
}

// Model files as scenes. The asset root is taken once per process, so this suite gives it a
// folder of its own before anything asks for it.
TEST(SceneCopy, ModelFilesAreScenesReadOnceAtTheFirstInstance) {
  const char* artifacts = std::getenv("KORVANE_TEST_ARTIFACTS");
  const std::filesystem::path root =
      std::filesystem::path(artifacts ? artifacts : std::filesystem::temp_directory_path()) /
      "model_scene_assets";
  std::filesystem::create_directories(root / "models");
  // Has to run before the first asset_path call in the process, since a later change would have no
  // effect.
  setenv("KORVANE_ASSET_ROOT", root.c_str(), /*overwrite=*/1);
  // Stops the test if another root is already in use, before any file is removed or written.
  ASSERT_EQ(asset_path("models/soldier.glb"), (root / "models/soldier.glb").string())
      << "the asset root was taken before this test";
  // Clears what an earlier run may have left, so that the file really is absent at registration.
  std::filesystem::remove(root / "models/soldier.glb");

  // Registered before the file exists: registering reads nothing.
  SceneRegistry scenes;
  LogCapture log;
  Ref<PackedScene> scene = register_model_scene(scenes, "models/soldier.glb");
  ASSERT_TRUE(scene);
  EXPECT_EQ(scenes.get("models/soldier.glb"), scene);
  std::string error;
  // Written after registering, so the instance below can exist only if the file is read at that
  // point.
  ASSERT_TRUE(save_glb(*build_model(), asset_path("models/soldier.glb"), &error)) << error;

  std::unique_ptr<Node> first = scenes.instantiate("models/soldier.glb");
  ASSERT_TRUE(first);
  // With the file gone, the second instance cannot come from a fresh read.
  std::filesystem::remove(root / "models/soldier.glb");
  std::unique_ptr<Node> second = scenes.instantiate("models/soldier.glb");
  ASSERT_TRUE(second) << "the second instance comes from what the first read";
  EXPECT_EQ(second->get_scene_file_path(), "models/soldier.glb");
  auto* body_a = first->get_node_as<MeshInstance3D>("Skeleton3D/Body");
  auto* body_b = second->get_node_as<MeshInstance3D>("Skeleton3D/Body");
  ASSERT_TRUE(body_a && body_b);
  EXPECT_NE(body_a, body_b);
  EXPECT_EQ(body_a->get_mesh(), body_b->get_mesh()) << "instances share the file's meshes";
  // Also the baseline for the count of three below, as the same capture goes on collecting.
  EXPECT_EQ(log.count(LogLevel::ERROR), 0u);

  register_model_scene(scenes, "models/missing.glb");
  // Registering a missing file is accepted; the failure shows at the first instance. The second
  // attempt must fail too, without giving the reason again.
  EXPECT_FALSE(scenes.instantiate("models/missing.glb"));
  EXPECT_FALSE(scenes.instantiate("models/missing.glb"));
  EXPECT_EQ(log.texts(LogLevel::ERROR).size(), 3u) << "the reason once, then one per instance";
  // The fragment ends at the colon, which leaves the wording of the reason open.
  EXPECT_TRUE(log.contains_fragment(LogLevel::ERROR,
                                    "SceneRegistry: модель «models/missing.glb» "
                                    "не прочитана: "));
}

// Has a field that the copying code cannot know about, so it needs the copier registered in the
// test.
class Marker : public Node3D {
 public:
  Marker() : Node3D("Marker") {}
  int weight = 0;
};
// Gets no copier, so it stands for a type that the copying code has not been told about.
class Unknown : public Node3D {
 public:
  Unknown() : Node3D("Unknown") {}
};

TEST(SceneCopy, OtherTypesCopyAsRegisteredOrAsTheirBase) {
  // The copier handles just the field this type adds; name and place in the tree are not its
  // concern.
  register_node_copier<Marker>([](const Marker& from, Marker& to) { to.weight = from.weight; });
  auto root = std::make_unique<Node3D>("Root");
  root->add_child(std::make_unique<Marker>())->weight = 7;
  root->add_child(std::make_unique<Unknown>())->set_position({1, 2, 3});
  LogCapture logs;
  const std::unique_ptr<Node> copy = duplicate_subtree(*root);
  auto* marker = copy->get_node_as<Marker>("Marker");
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->weight, 7);
  Node* unknown = copy->get_node("Unknown");
  ASSERT_TRUE(unknown);
  // Looks at the object's real type: exactly the base class, not the derived one. The position set
  // through the base is still kept.
  EXPECT_EQ(typeid(*unknown), typeid(Node3D));
  EXPECT_EQ(static_cast<Node3D*>(unknown)->get_position(), Vector3(1, 2, 3));
  // One warning for the type without a copier, and none for the registered one.
  EXPECT_EQ(logs.count(LogLevel::WARNING), 1u);
}

}  // namespace
}  // namespace eng
