/*
 * Checks the glTF reader and writer from both ends. One fixture builds a fighter model in memory,
 * saves it as a .glb and loads it again before each test, and the tests then compare the two trees
 * by node path. The other writes a small JSON document and a separate binary buffer to disk, so
 * that a test can load it as it stands or change one value and expect a refusal that gives its
 * reason. The last test hands the writer scenes it must turn down. Helpers at the top supply the
 * geometry, image and tolerant transform comparison.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/gltf.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {
namespace {

// The folder comes from the environment when set, else from the system's temporary directory;
// "gltf" is appended in both cases. It is created here, so callers can open files in it at once.
std::filesystem::path artifact_dir() {
  const char* dir = std::getenv("KORVANE_TEST_ARTIFACTS");
  std::filesystem::path path =
      dir ? dir : std::filesystem::temp_directory_path() / "korvane-test-artifacts";
  path /= "gltf";
  std::filesystem::create_directories(path);
  return path;
}

// The verdict covers the whole transform, but the failure text shows just one basis vector of the
// first and the two origins. A failure with matching origins therefore points to rotation or
// scale.
void expect_near(const Transform3D& a, const Transform3D& b, float tol = 1e-4f) {
  EXPECT_TRUE(a.is_equal_approx(b, tol))
      << "basis x (" << a.basis[0].x << ", " << a.basis[0].y << ", " << a.basis[0].z << ") origin ("
      << a.origin.x << ", " << a.origin.y << ", " << a.origin.z << ") vs origin (" << b.origin.x
      << ", " << b.origin.y << ", " << b.origin.z << ")";
}

// The axis is normalized here, so callers may pass one of any length except zero.
Transform3D turn(const Vector3& axis, float angle, const Vector3& at) {
  return {basis_from_axis_angle(glm::normalize(axis), angle), at};
}

// Weights each vertex to two bones by its height (4 or 8 influences per vertex).
SurfaceArrays weighted_box(int per_vertex, int first_bone, int bones) {
  // The box is 0.6 high and centred on zero, so y runs from -0.3 to 0.3.
  SurfaceArrays a = box_arrays({0.3f, 0.6f, 0.2f});
  a.bones_per_vertex = per_vertex;
  for (std::size_t v = 0; v < a.positions.size(); ++v) {
    const float up = a.positions[v].y + 0.3f;  // 0..0.6
    for (int k = 0; k < per_vertex; ++k) {
      // Bones wrap within first_bone .. first_bone + bones - 1. With first_bone 1, bones 3 and
      // vertex 2, the four influences are 3, 1, 2, 3. The numbers index the skin's binds, not the
      // skeleton's bones, so the range must fit the skin the mesh is given.
      a.bones.push_back(first_bone + (k + static_cast<int>(v)) % bones);
      // The first two weights add up to 1: (1, 0) at the bottom, (0.4, 0.6) at the top. Further
      // influences carry zero weight, but they still fill their slots, as each vertex needs
      // exactly per_vertex entries.
      a.weights.push_back(k == 0 ? 1.0f - up : k == 1 ? up : 0.0f);
    }
  }
  return a;
}

Ref<Image> stripes() {
  // Alpha is 0 in columns 0 and 2 and 1 in columns 1 and 3, with nothing in between; the material
  // test relies on this when it expects one-bit alpha. Green differs between the rows, so a
  // picture read upside down would not match.
  auto image = make_ref<Image>(4, 2, Image::Format::RGBA8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      image->set_pixel(x, y, Color(x / 3.0f, y, 0.5f, x % 2 ? 1.0f : 0.0f));
  image->resource_name = "stripes";
  return image;
}

// What the asset generator builds: an armature with a skeleton, two skinned meshes with
// their own skins, a part riding on a bone, and two clips.
std::unique_ptr<Node3D> build_fighter() {
  auto root = std::make_unique<Node3D>("Fighter");
  auto* armature = root->add_child(std::make_unique<Node3D>("Armature"));
  // The scale of 0.01 brings the skeleton down to scene size: the hips at height 98 end up at
  // 0.98.
  armature->set_transform(turn({0, 1, 0}, 3.0f, {0, 0, 0.1f}).scaled_local({0.01f, 0.01f, 0.01f}));
  auto* skel = armature->add_child(std::make_unique<Skeleton3D>());
  // A bone's parent is given by index, so parents are added before their children. The binds
  // further down read global rests, which need the whole chain in place.
  skel->add_bone("mixamorig:Hips", -1, turn({0, 1, 0}, 0.1f, {0, 98, 0}));
  skel->add_bone("mixamorig:Spine", 0, turn({1, 0, 0}, 0.05f, {0, 9, 0}));
  skel->add_bone("mixamorig:Head", 1, Transform3D({0, 40, 1}));
  skel->add_bone("mixamorig:HeadTop_End", 2, Transform3D({0, 22, 0}));  // bound by no skin
  skel->add_bone("mixamorig:LeftArm", 1, turn({0, 0, 1}, -0.8f, {17, 30, 0}));

  // Between them the two materials cover cut-out and blended alpha, a texture, disabled culling
  // and emission, each of which the material test looks for after loading.
  auto jumpsuit = make_ref<StandardMaterial3D>();
  jumpsuit->resource_name = "jumpsuit";
  jumpsuit->albedo_color = Color(0.8f, 0.4f, 0.2f, 1.0f);
  jumpsuit->albedo_texture = ImageTexture::create_from_image(stripes());
  jumpsuit->roughness = 0.7f;
  jumpsuit->metallic = 0.1f;
  jumpsuit->transparency = StandardMaterialSettings::Transparency::AlphaScissor;
  jumpsuit->alpha_scissor_threshold = 0.4f;
  auto visor = make_ref<StandardMaterial3D>();
  visor->resource_name = "Material.001";
  visor->albedo_color = Color(1.0f, 0.1f, 0.1f, 0.6f);
  visor->transparency = StandardMaterialSettings::Transparency::Alpha;
  visor->cull_mode = StandardMaterialSettings::CullMode::Disabled;
  visor->emission_enabled = true;
  visor->emission = Color(0.5f, 0.0f, 0.0f);

  auto body_mesh = make_ref<Mesh>();
  body_mesh->resource_name = "BodyMesh";
  body_mesh->add_surface(PrimitiveType::Triangles, weighted_box(4, 0, 4), jumpsuit, "jumpsuit");
  body_mesh->add_surface(PrimitiveType::Triangles, weighted_box(4, 1, 3), visor, "Material.001");
  auto body_skin = make_ref<Skin>();
  body_skin->resource_name = "BodySkin";
  // Each bind is the inverse of the bone's global rest, so bone times bind is the identity at rest
  // and the mesh stays where it was modelled. Bone 3 is left out, which makes bind index and bone
  // index differ: a vertex that says 3 follows bone 4, the left arm.
  for (int b : {0, 1, 2, 4}) body_skin->add_bind(b, skel->get_bone_global_rest(b).affine_inverse());
  auto* body = skel->add_child(std::make_unique<MeshInstance3D>("Body"));
  body->set_mesh(body_mesh);
  body->skin = body_skin;

  // Eight influences, binds by name only.
  auto gear_skin = make_ref<Skin>();
  // glTF holds four influences per attribute set, so this mesh needs a second set of joints and
  // weights.
  for (const char* name : {"mixamorig:Spine", "mixamorig:LeftArm"}) {
    const int b = skel->find_bone(name);
    gear_skin->add_named_bind(name, skel->get_bone_global_rest(b).affine_inverse());
  }
  auto* gear = skel->add_child(std::make_unique<MeshInstance3D>("Gear"));
  // Uses the same material object as the body's first surface, so that the test can tell whether
  // sharing survives the file.
  gear->set_mesh(make_mesh(weighted_box(8, 0, 2), jumpsuit));
  gear->skin = gear_skin;

  auto* on_head = skel->add_child(std::make_unique<BoneAttachment3D>("HeadAttachment"));
  // The attachment's own name differs from the bone's. After loading, the node is found under the
  // bone's name instead, with the colon turned into an underscore.
  on_head->set_bone_name("mixamorig:Head");
  auto* phones = on_head->add_child(std::make_unique<MeshInstance3D>("Headphones"));
  phones->set_mesh(make_mesh(box_arrays({20, 5, 5})));
  phones->set_transform(turn({0, 0, 1}, 0.3f, {0, 10, 0}));

  auto* player = root->add_child(std::make_unique<AnimationPlayer>());
  auto idle = make_ref<Animation>();
  idle->set_length(2.0);
  // The path gives the node up to the first colon and the bone after it. These bone names hold a
  // colon of their own, which has to stay part of the name.
  const int spin =
      idle->add_track(Animation::TrackType::ROTATION, "Armature/Skeleton3D:mixamorig:Spine");
  idle->rotation_track_insert_key(spin, 0.0, quat_from_axis_angle({1, 0, 0}, 0.05f));
  idle->rotation_track_insert_key(spin, 1.0, quat_from_axis_angle({1, 0, 0}, 0.25f));
  idle->rotation_track_insert_key(spin, 2.0, quat_from_axis_angle({1, 0, 0}, 0.05f));
  const int bob =
      idle->add_track(Animation::TrackType::POSITION, "Armature/Skeleton3D:mixamorig:Hips");
  // glTF stores key times but no clip length. Both clips have a key exactly at their end, 2.0 here
  // and 0.3 below, so the length can be recovered from the keys.
  idle->position_track_insert_key(bob, 0.0, {0, 98, 0});
  idle->position_track_insert_key(bob, 2.0, {0, 96, 0});
  player->add_animation("Idle", idle);
  auto shot = make_ref<Animation>();
  shot->set_length(0.3);
  // This track moves a plain node rather than a bone, and it is stepped, so the clip covers what
  // the idle clip leaves out.
  const int kick = shot->add_track(Animation::TrackType::SCALE, "Armature");
  shot->track_set_interpolation_type(kick, Animation::Interpolation::STEP);
  shot->scale_track_insert_key(kick, 0.0, {0.01f, 0.01f, 0.01f});
  shot->scale_track_insert_key(kick, 0.3, {0.012f, 0.012f, 0.012f});
  player->add_animation("Rig|AK_Shot", shot);
  return root;
}

// Returns a reference into the mesh rather than a copy, so the tree passed in must outlive its
// use.
const SurfaceArrays& arrays(const Node& root, const char* path, int surface = 0) {
  const auto* mi = dynamic_cast<const MeshInstance3D*>(root.get_node(path));
  EXPECT_TRUE(mi && mi->get_mesh()) << path;
  return mi->get_mesh()->surface_get_arrays(surface);
}

// Every test gets a fresh pair of trees, since the test framework builds a new fixture for each
// one. A test may therefore change or give away its trees without affecting the next.
class GltfRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = build_fighter();
    const std::string path = (artifact_dir() / "fighter.glb").string();
    std::string error;
    // A fatal failure here or at the load below makes the framework skip the test body, so the
    // tests can use both trees without checking them again.
    ASSERT_TRUE(save_glb(*original_, path, &error)) << error;
    read_ = load_gltf(path, &error);
    ASSERT_TRUE(read_) << error;
  }
  // Works on either tree, as the skeleton is expected back under the same path.
  Skeleton3D* skeleton(Node& root) { return root.get_node_as<Skeleton3D>("Armature/Skeleton3D"); }

  std::unique_ptr<Node3D> original_;
  std::unique_ptr<Node3D> read_;
};

TEST_F(GltfRoundTrip, KeepsTheNodeTree) {
  // The saved root is "Fighter" with a capital, so the lower-case name can only have come from the
  // file name.
  EXPECT_EQ(read_->get_name(), "fighter") << "named after the file";
  auto* armature = read_->get_node_as<Node3D>("Armature");
  ASSERT_TRUE(armature);
  // The basis entries are about 0.01 at most, where the default tolerance of 1e-4 would amount to
  // one percent of the value; hence the tighter one.
  expect_near(armature->get_transform(),
              original_->get_node_as<Node3D>("Armature")->get_transform(), 1e-5f);
  ASSERT_TRUE(skeleton(*read_)) << "the joints' parent node comes back as the skeleton";
  auto* phones =
      read_->get_node_as<MeshInstance3D>("Armature/Skeleton3D/mixamorig_Head/Headphones");
  ASSERT_TRUE(phones) << "a node under a joint rides on a bone attachment";
  auto* attachment = dynamic_cast<BoneAttachment3D*>(phones->get_parent());
  ASSERT_TRUE(attachment);
  EXPECT_EQ(attachment->get_bone_name(), "mixamorig:Head");
  expect_near(phones->get_transform(), turn({0, 0, 1}, 0.3f, {0, 10, 0}));
  ASSERT_TRUE(read_->get_node("AnimationPlayer"));
}

// Bones are matched by name, because the reader may number them in another order.
TEST_F(GltfRoundTrip, KeepsBonesAndBinds) {
  Skeleton3D* a = skeleton(*original_);
  Skeleton3D* b = skeleton(*read_);
  ASSERT_EQ(b->get_bone_count(), a->get_bone_count()) << "the bone no mesh uses is kept too";
  for (int i = 0; i < a->get_bone_count(); ++i) {
    SCOPED_TRACE(a->get_bone_name(i));
    const int j = b->find_bone(a->get_bone_name(i));
    ASSERT_GE(j, 0);
    // Parents are compared by name for the same reason: equal indexes would not prove equal bones.
    EXPECT_EQ(b->get_bone_name(b->get_bone_parent(j)), a->get_bone_name(a->get_bone_parent(i)));
    expect_near(b->get_bone_rest(j), a->get_bone_rest(i));
    // With each parent's index below its child's, one forward pass over the bones is enough to
    // work out global poses. A root's -1 meets the condition too.
    EXPECT_LT(b->get_bone_parent(j), j) << "parents first";
  }
  for (const char* mesh : {"Body", "Gear"}) {
    SCOPED_TRACE(mesh);
    const auto* from =
        original_->get_node_as<MeshInstance3D>(std::string("Armature/Skeleton3D/") + mesh);
    const auto* to = read_->get_node_as<MeshInstance3D>(std::string("Armature/Skeleton3D/") + mesh);
    ASSERT_TRUE(to);
    // The path is resolved from the mesh node itself, so this proves that it leads to the skeleton
    // in the same loaded tree.
    EXPECT_EQ(to->get_node(to->skeleton_path), b);
    // The model builder attaches no pose source, so this one must come from the reader.
    EXPECT_TRUE(has_attached_skin_pose(*to));
    const auto* sa = dynamic_cast<const Skin*>(from->skin.get());
    const auto* sb = dynamic_cast<const Skin*>(to->skin.get());
    ASSERT_TRUE(sb);
    ASSERT_EQ(sb->get_bind_count(), sa->get_bind_count());
    for (int k = 0; k < sa->get_bind_count(); ++k) {
      // A source bind may give an index or just a name, as the gear's do, so it is first resolved
      // to a bone. The loaded bind must carry both, index and name, whichever form it was saved
      // from.
      const int bone =
          sa->get_bind_bone(k) >= 0 ? sa->get_bind_bone(k) : a->find_bone(sa->get_bind_name(k));
      EXPECT_EQ(b->get_bone_name(sb->get_bind_bone(k)), a->get_bone_name(bone));
      EXPECT_EQ(sb->get_bind_name(k), a->get_bone_name(bone));
      // Bind origins lie around 100 units out, where neighbouring floats are already about 1e-5
      // apart, so the tolerance is wider than for the rests.
      expect_near(sb->get_bind_pose(k), sa->get_bind_pose(k), 1e-3f);
    }
  }
}

TEST_F(GltfRoundTrip, KeepsVertexData) {
  for (const char* mesh : {"Body", "Gear"}) {
    SCOPED_TRACE(mesh);
    const std::string path = std::string("Armature/Skeleton3D/") + mesh;
    const SurfaceArrays& a = arrays(*original_, path.c_str());
    const SurfaceArrays& b = arrays(*read_, path.c_str());
    // The comparisons are exact on purpose: reordering vertices, renormalizing weights or storing
    // values in fewer bits would fail here. Just the first surface of each mesh is compared.
    EXPECT_EQ(b.bones_per_vertex, a.bones_per_vertex);
    EXPECT_EQ(b.positions, a.positions);
    EXPECT_EQ(b.normals, a.normals);
    EXPECT_EQ(b.tangents, a.tangents);
    EXPECT_EQ(b.uvs, a.uvs);
    EXPECT_EQ(b.indices, a.indices);
    EXPECT_EQ(b.bones, a.bones);
    EXPECT_EQ(b.weights, a.weights);
  }
  const auto* body = read_->get_node_as<MeshInstance3D>("Armature/Skeleton3D/Body");
  ASSERT_EQ(body->get_mesh()->get_surface_count(), 2);
  EXPECT_EQ(body->get_mesh()->surface_get_name(1), "Material.001")
      << "surfaces are named after their materials";
  EXPECT_EQ(body->get_mesh()->resource_name, "BodyMesh");
}

TEST_F(GltfRoundTrip, KeepsMaterialsAndImages) {
  const auto* body = read_->get_node_as<MeshInstance3D>("Armature/Skeleton3D/Body");
  const auto* gear = read_->get_node_as<MeshInstance3D>("Armature/Skeleton3D/Gear");
  // These raw pointers are borrowed; the meshes in the loaded tree keep the materials alive.
  auto* suit = dynamic_cast<StandardMaterial3D*>(body->get_mesh()->surface_get_material(0).get());
  auto* visor = dynamic_cast<StandardMaterial3D*>(body->get_mesh()->surface_get_material(1).get());
  ASSERT_TRUE(suit && visor);
  // Compares object identity, not contents: two equal copies of the material would fail.
  EXPECT_EQ(gear->get_mesh()->surface_get_material(0).get(), suit)
      << "a shared material is read once";
  EXPECT_EQ(suit->resource_name, "jumpsuit");
  EXPECT_EQ(visor->resource_name, "Material.001");
  EXPECT_EQ(suit->transparency, StandardMaterialSettings::Transparency::AlphaScissor);
  EXPECT_NEAR(suit->alpha_scissor_threshold, 0.4f, 1e-6f);
  EXPECT_EQ(visor->transparency, StandardMaterialSettings::Transparency::Alpha);
  EXPECT_EQ(visor->cull_mode, StandardMaterialSettings::CullMode::Disabled);
  EXPECT_TRUE(suit->albedo_color.is_equal_approx(Color(0.8f, 0.4f, 0.2f, 1.0f), 1e-4));
  EXPECT_TRUE(visor->albedo_color.is_equal_approx(Color(1.0f, 0.1f, 0.1f, 0.6f), 1e-4));
  EXPECT_NEAR(suit->roughness, 0.7f, 1e-6f);
  EXPECT_NEAR(suit->metallic, 0.1f, 1e-6f);
  EXPECT_TRUE(visor->emission_enabled);
  EXPECT_TRUE(visor->emission.is_equal_approx(Color(0.5f, 0, 0), 1e-4));
  ASSERT_TRUE(suit->albedo_texture);
  const Ref<Image> image = suit->albedo_texture->get_image();
  ASSERT_TRUE(image) << "images stay on the CPU";
  const Ref<Image> source = stripes();
  ASSERT_EQ(image->get_size(), source->get_size());
  // Follows from the stripes, whose alpha is either 0 or 1.
  EXPECT_EQ(image->detect_alpha(), Image::AlphaMode::Bit);
  // Row 1 is the one with full green. The pixels at x 0 and 2 are fully transparent and must keep
  // their colour all the same.
  for (int x = 0; x < 4; ++x)
    EXPECT_TRUE(image->get_pixel(x, 1).is_equal_approx(source->get_pixel(x, 1), 1e-2));
}

TEST_F(GltfRoundTrip, KeepsClips) {
  auto* from = original_->get_node_as<AnimationPlayer>("AnimationPlayer");
  auto* to = read_->get_node_as<AnimationPlayer>("AnimationPlayer");
  ASSERT_TRUE(to);
  EXPECT_EQ(to->get_animation_list(), from->get_animation_list());
  for (const std::string& name : from->get_animation_list()) {
    SCOPED_TRACE(name);
    EXPECT_NEAR(to->get_animation(name)->get_length(), from->get_animation(name)->get_length(),
                1e-6);
    EXPECT_EQ(to->get_animation(name)->get_track_count(),
              from->get_animation(name)->get_track_count());
  }
  const Ref<Animation> shot = to->get_animation("Rig|AK_Shot");
  EXPECT_EQ(shot->track_get_interpolation_type(0), Animation::Interpolation::STEP);

  // Both models posed by their own clip at the same time agree.
  SceneTree tree;
  tree.set_current_scene(std::make_unique<Node3D>("World"));
  // The trees move into the scene here, which leaves both fixture members null; from now on they
  // are reached through a and b.
  Node3D* a = tree.get_current_scene()->add_child(std::move(original_));
  Node3D* b = tree.get_current_scene()->add_child(std::move(read_));
  for (Node3D* model : {a, b}) {
    auto* player = model->get_node_as<AnimationPlayer>("AnimationPlayer");
    player->play("Idle");
    // The poses are read below without stepping the tree, so the seek itself has to apply them.
    // Time 0.6 falls between keys, which makes the result depend on interpolation and not just on
    // stored values.
    player->seek(0.6, true);
  }
  Skeleton3D* sa = skeleton(*a);
  Skeleton3D* sb = skeleton(*b);
  // The left arm has no track of its own; it moves because its parents do, so it checks that poses
  // pass down the chain.
  for (const char* bone : {"mixamorig:Hips", "mixamorig:Spine", "mixamorig:LeftArm"}) {
    SCOPED_TRACE(bone);
    expect_near(sb->get_bone_global_pose(sb->find_bone(bone)),
                sa->get_bone_global_pose(sa->find_bone(bone)), 1e-3f);
  }
}

// A document in the text form, with its buffer beside it, as other tools write them:
// joints at the scene's top, a mesh under a joint, a skinned mesh beside the joints.
class GltfDocument : public ::testing::Test {
 protected:
  // Packs the binary data back to back. The offsets noted beside each block must agree with the
  // buffer views in the JSON below, so a change in size here means changing the views as well.
  static std::vector<std::uint8_t> buffer() {
    std::vector<std::uint8_t> bin;
    const auto put = [&bin](const void* p, std::size_t n) {
      bin.insert(bin.end(), static_cast<const std::uint8_t*>(p),
                 static_cast<const std::uint8_t*>(p) + n);
    };
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    put(positions, sizeof(positions));             // 0..36
    // Three indices take 6 bytes; the extra zero rounds them up to 8, so that the following
    // blocks, floats among them, start at multiples of four. The view still covers 6 bytes.
    const std::uint16_t indices[] = {0, 1, 2, 0};  // padded
    put(indices, sizeof(indices));                 // 36..44
    // Vertex 0 is split evenly between joints 0 and 1, vertex 1 follows joint 0 and vertex 2
    // follows joint 1.
    const std::uint8_t joints[] = {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    put(joints, sizeof(joints));  // 44..56
    const float weights[] = {0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    put(weights, sizeof(weights));  // 56..104
    // Two matrices stored column by column, so the translation sits in the last four numbers: none
    // for the first joint, one unit down for the second.
    const float ibm[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                         1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    put(ibm, sizeof(ibm));  // 104..232
    return bin;
  }
  // The defaults give a valid document. Each parameter opens one spot for a test to break while
  // the rest stays correct.
  static std::string json(const std::string& bin_uri = "doc.bin", int position_count = 3,
                          std::int64_t vertex_count = 3, const std::string& spine_children = "",
                          int second_joint = 1, int position_offset = 0) {
    // The values are filled in by their order in the text, not by the order of the parameters. The
    // vertex count goes in twice, for joints and for weights, while positions have a count of
    // their own.
    return sprintf(R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0, 3]}],
  "nodes": [
    {"name": "Hips", "children": [1, 2], "translation": [0, 1, 0]},
    {"name": "Spine", "translation": [0, 1, 0]%s},
    {"name": "Gun", "mesh": 0, "translation": [0.5, 0, 0]},
    {"name": "Body", "mesh": 0, "skin": 0}
  ],
  "skins": [{"joints": [0, %d], "inverseBindMatrices": 4}],
  "meshes": [{"name": "Tri", "primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 2, "WEIGHTS_0": 3}, "indices": 1}]}],
  "buffers": [{"uri": "%s", "byteLength": 232}],
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": 36},
    {"buffer": 0, "byteOffset": 36, "byteLength": 6},
    {"buffer": 0, "byteOffset": 44, "byteLength": 12},
    {"buffer": 0, "byteOffset": 56, "byteLength": 48},
    {"buffer": 0, "byteOffset": 104, "byteLength": 128}
  ],
  "accessors": [
    {"bufferView": 0, "byteOffset": %d, "componentType": 5126, "count": %d, "type": "VEC3", "min": [0,0,0], "max": [1,1,0]},
    {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
    {"bufferView": 2, "componentType": 5121, "count": %d, "type": "VEC4"},
    {"bufferView": 3, "componentType": 5126, "count": %d, "type": "VEC4"},
    {"bufferView": 4, "componentType": 5126, "count": 2, "type": "MAT4"}
  ]
})",
                   spine_children, second_joint, bin_uri, position_offset, position_count,
                   vertex_count, vertex_count);
  }
  void SetUp() override {
    // Only the buffer is written here. The JSON names it by a relative path, so it must lie in the
    // folder that write() uses.
    dir_ = artifact_dir() / "document";
    std::filesystem::create_directories(dir_);
    const std::vector<std::uint8_t> bin = buffer();
    std::ofstream(dir_ / "doc.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), bin.size());
  }
  std::string write(const std::string& text, const char* name = "doc.gltf") {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed back. Calls with the same name overwrite each other.
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }

  std::filesystem::path dir_;
};

TEST_F(GltfDocument, ReadsTheTextFormWithItsBuffer) {
  std::string error;
  std::unique_ptr<Node3D> root = load_gltf(write(json()), &error);
  ASSERT_TRUE(root) << error;
  auto* skel = root->get_node_as<Skeleton3D>("Skeleton3D");
  ASSERT_TRUE(skel) << "joints at the top get a skeleton of their own";
  ASSERT_EQ(skel->get_bone_count(), 2);
  EXPECT_EQ(skel->get_bone_name(0), "Hips");
  EXPECT_EQ(skel->get_bone_parent(1), 0);
  // The path runs through a node named after the joint, which carries the mesh that was its child.
  auto* gun = root->get_node_as<MeshInstance3D>("Skeleton3D/Hips/Gun");
  ASSERT_TRUE(gun);
  EXPECT_EQ(gun->get_position(), Vector3(0.5f, 0, 0));
  auto* body = root->get_node_as<MeshInstance3D>("Body");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->skeleton_path, "../Skeleton3D");
  // Only one of the two nodes has a skin, yet they must still share the mesh object.
  EXPECT_EQ(body->get_mesh(), gun->get_mesh()) << "one mesh for both nodes";
  const SurfaceArrays& a = body->get_mesh()->surface_get_arrays(0);
  EXPECT_EQ(a.indices, (std::vector<int32_t>{0, 1, 2}));
  // The second influence of vertex 0, which names joint 1 with weight 0.5.
  EXPECT_EQ(a.bones[1], 1);
  EXPECT_EQ(a.weights[0], 0.5f);

  // Posed: the second joint's bind undoes its rest height, so its vertices follow it.
  SceneTree tree;
  // The tree takes ownership of the nodes, so the pointer to the body stays valid after root is
  // moved away.
  tree.set_current_scene(std::move(root));
  tree.step(1.0 / 60.0);
  Transform3D world;
  std::span<const Transform3D> bones;
  ASSERT_TRUE(body->skin_pose->skin_pose(world, bones));
  ASSERT_EQ(bones.size(), 2u);
  // The second joint stands at 1 + 1 = 2 units up, and its bind takes off 1, which leaves a shift
  // of (0, 1, 0).
  expect_near(bones[1], Transform3D({0, 1, 0}));
}

TEST_F(GltfDocument, RefusesBrokenDocumentsWithAReason) {
  struct Case {
    const char* what;
    std::string text;
    const char* reason;  // a fragment of the error, or empty when it is the parser's own
  };
  // The numbers behind the range cases: an offset of 12 plus 3 positions of 12 bytes ends at 48 in
  // a view of 36; with 2 vertices the highest valid index is 1, but the buffer holds a 2; joint 9
  // is asked for where the nodes run from 0 to 3.
  const Case cases[] = {
      {"not JSON", "{\"asset\": {\"version\": \"2.0\"", ""},
      {"missing buffer file", json("gone.bin"), ""},
      {"nodes in a loop", json("doc.bin", 3, 3, ", \"children\": [0]"), "ancestor"},
      {"joint that does not exist", json("doc.bin", 3, 3, "", 9), "joint 9"},
      {"accessor past its view", json("doc.bin", 3, 3, "", 1, 12), "reaches past"},
      {"index past the vertices", json("doc.bin", 2, 2), "index 2"},
      // 2^62 four-byte joints: the byte size wraps to zero in 64 bits.
      {"count whose size wraps", json("doc.bin", 3, std::int64_t(1) << 62), "reaches past"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    LogCapture logs;
    EXPECT_FALSE(load_gltf(write(c.text), &error));
    EXPECT_FALSE(error.empty());
    // An empty fragment skips the search, so for those cases any non-empty error will do.
    if (*c.reason) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
  {
    // A chain of nodes each the child of the one before: built recursively, it would run
    // off the stack long before it ran out of memory.
    std::string nodes;
    // Node i gets node i + 1 as its child. The last one, 1999, points to 2000, which is the empty
    // node appended after the loop, so every reference is valid and depth alone is left to object
    // to.
    for (int i = 0; i < 2000; ++i) nodes += sprintf("%s{\"children\": [%d]}", i ? "," : "", i + 1);
    const std::string chain =
        R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [)" + nodes + ",{}]}";
    std::string error;
    EXPECT_FALSE(load_gltf(write(chain), &error));
    EXPECT_NE(error.find("levels deep"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(load_gltf((dir_ / "nowhere.glb").string(), &error));
  EXPECT_FALSE(error.empty());
  // Starts with the binary form's signature but ends after 6 bytes, short of its 12-byte header.
  EXPECT_FALSE(load_gltf_from_memory({'g', 'l', 'T', 'F', 2, 0}, "junk", &error));
  EXPECT_FALSE(error.empty());
}

TEST(GltfWrite, RefusesWhatItCannotWrite) {
  auto root = std::make_unique<Node3D>("Root");
  auto* player = root->add_child(std::make_unique<AnimationPlayer>());
  auto clip = make_ref<Animation>();
  // The track aims at a node that is not in the tree, so there is nothing for the file to point it
  // at.
  clip->position_track_insert_key(clip->add_track(Animation::TrackType::POSITION, "Nowhere"), 0.0,
                                  {});
  player->add_animation("Lost", clip);
  std::string error;
  // An empty result signals failure, and the message must contain the path that was not found.
  EXPECT_TRUE(save_glb_to_memory(*root, &error).empty());
  EXPECT_NE(error.find("Nowhere"), std::string::npos) << error;

  // Replacing the root destroys the first tree, and the player pointer with it.
  root = std::make_unique<Node3D>("Root");
  auto* skel = root->add_child(std::make_unique<Skeleton3D>());
  skel->add_bone("A");
  auto skin = make_ref<Skin>();
  // The skeleton's one bone is "A", so this name cannot be resolved to a joint.
  skin->add_named_bind("B", Transform3D());
  auto* mesh = skel->add_child(std::make_unique<MeshInstance3D>("Mesh"));
  mesh->set_mesh(make_mesh(weighted_box(4, 0, 1)));
  mesh->skin = skin;
  EXPECT_TRUE(save_glb_to_memory(*root, &error).empty());
  EXPECT_NE(error.find("names no bone"), std::string::npos) << error;
}

}  // namespace
}  // namespace eng
