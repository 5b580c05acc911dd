// The model files in the asset root, read back through the engine's glTF reader: what the
// game gets is what the Parts expect.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/gltf.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "engine/core/text.h"
#include "tools/assetgen/tests/test_support.h"

namespace {

using eng::MeshInstance3D;
using eng::Node;
using eng::Node3D;
using eng::Skeleton3D;
using eng::Transform3D;
using eng::Vector3;

// A fatal gtest assertion needs a function that returns void, so a failed load is only recorded
// here and a null pointer comes back. Each caller has to ASSERT the result before using it.
std::unique_ptr<Node3D> load(const std::string& relative) {
  std::string error;
  std::unique_ptr<Node3D> root = eng::load_gltf(assetgen::test::asset_path(relative), &error);
  EXPECT_TRUE(root) << relative << ": " << error;
  return root;
}

// A node's transform relative to `root` (root's own left out).
Transform3D in_root(const Node* node, const Node* root) {
  Transform3D t;
  // Walks up from the node and puts each parent's transform on the left, so a point goes through
  // the node's own transform first and the outermost one last. Nodes that are not Node3D add
  // nothing. When node is root itself the loop never runs and the result is the identity.
  for (; node && node != root; node = node->get_parent()) {
    if (const auto* n3 = dynamic_cast<const Node3D*>(node)) t = n3->get_transform() * t;
  }
  return t;
}

// Depth first, a node before its children. The pointers are borrowed from the tree, so they are
// good only while its owner is alive.
void collect_meshes(const Node& node, std::vector<const MeshInstance3D*>& out) {
  if (const auto* mi = dynamic_cast<const MeshInstance3D*>(&node)) out.push_back(mi);
  for (const Node* c : node.get_children()) collect_meshes(*c, out);
}
std::vector<const MeshInstance3D*> meshes(const Node& root) {
  std::vector<const MeshInstance3D*> out;
  collect_meshes(root, out);
  return out;
}

// Surfaces that share a material name collapse into one entry. Every surface needs an active
// material, because the pointer is dereferenced unchecked.
std::set<std::string> material_names(const Node& root) {
  std::set<std::string> names;
  for (const MeshInstance3D* mi : meshes(root)) {
    for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s)
      names.insert(mi->get_active_material(s)->resource_name);
  }
  return names;
}

// ---- the humanoid

TEST(FighterFile, HasTheSkeletonAndSkinsThePosesRead) {
  std::unique_ptr<Node3D> fighter = load("models/fighter.glb");
  ASSERT_TRUE(fighter);
  auto* skeleton = fighter->find_child_of_type<Skeleton3D>();
  ASSERT_TRUE(skeleton);
  for (const char* name :
       {"Hips",          "Spine",           "Spine1",          "Spine2",      "Neck",
        "Head",          "LeftShoulder",    "LeftArm",         "LeftForeArm", "LeftHand",
        "RightShoulder", "RightArm",        "RightForeArm",    "RightHand",   "LeftUpLeg",
        "LeftLeg",       "LeftFoot",        "RightUpLeg",      "RightLeg",    "RightFoot",
        "HeadTop_End",   "LeftHandMiddle3", "RightHandThumb4", "LeftToeBase", "LeftEye"}) {
    EXPECT_GE(skeleton->find_bone(name), 0) << name;
  }
  // A parent with a lower index than its child lets one forward pass over the bones meet parents
  // first. For bone 0 the check demands a negative parent, which makes it a root.
  for (int b = 0; b < skeleton->get_bone_count(); ++b) EXPECT_LT(skeleton->get_bone_parent(b), b);

  // The model frame is metres; the skeleton sits in it scaled by 0.01.
  const Transform3D placement = in_root(skeleton, fighter.get());
  // The midpoint is taken in skeleton units and then carried into the model frame by the
  // placement, so the height compared below is in metres.
  const Vector3 eyes =
      placement.xform((skeleton->get_bone_global_rest(skeleton->find_bone("LeftEye")).origin +
                       skeleton->get_bone_global_rest(skeleton->find_bone("RightEye")).origin) *
                      0.5f);
  EXPECT_NEAR(eyes.y, 1.615f, 0.003f);
  EXPECT_NEAR(placement.xform(skeleton->get_bone_global_rest(skeleton->find_bone("Head")).origin).y,
              1.515f, 0.01f);

  const auto bodies = meshes(*fighter);
  ASSERT_EQ(bodies.size(), 1u);
  const auto* skin = dynamic_cast<const eng::Skin*>(bodies[0]->skin.get());
  ASSERT_TRUE(skin);
  // The path is resolved from the mesh node, as it is stored relative to it, and must lead to the
  // very skeleton found above.
  EXPECT_EQ(bodies[0]->get_node(bodies[0]->skeleton_path), skeleton);
  std::set<int> bound;
  for (int i = 0; i < skin->get_bind_count(); ++i) {
    int bone = skin->get_bind_bone(i);
    // A bind may name its bone instead of giving an index. A negative index means the name has to
    // be looked up.
    if (bone < 0) bone = skeleton->find_bone(skin->get_bind_name(i));
    ASSERT_GE(bone, 0);
    // A set, so that several binds on one bone count once. Its size can then equal the bone count
    // only if every bone is bound.
    bound.insert(bone);
    // Inverse binds are the neutral pose: unscaled, unmirrored, equal to the rest.
    const Transform3D base = skin->get_bind_pose(i).affine_inverse();
    // The determinant catches both faults at once: a mirrored basis gives a negative value, and a
    // uniform scale shows up cubed, so 1.01 already gives about 1.03 and fails.
    EXPECT_NEAR(glm::determinant(base.basis), 1.0f, 0.01f) << skeleton->get_bone_name(bone);
    EXPECT_TRUE(base.is_equal_approx(skeleton->get_bone_global_rest(bone), 1e-2))
        << skeleton->get_bone_name(bone);
  }
  EXPECT_EQ(static_cast<int>(bound.size()), skeleton->get_bone_count());
  EXPECT_EQ(material_names(*fighter),
            (std::set<std::string>{"jumpsuit", "gloves", "boots", "plate", "ShoulderPads",
                                   "material", "Headphones", "Material.001", "face"}));
}

// ---- the arms rig

TEST(ArmsFile, PlaysItsClipsOnItsBonesThroughTheEngine) {
  std::unique_ptr<Node3D> arms = load("models/arms.glb");
  ASSERT_TRUE(arms);
  eng::SceneTree tree;
  // The tree takes ownership and leaves arms empty, so everything below goes through model.
  Node* model = tree.get_root()->add_child(std::move(arms));
  auto* player = model->find_child_of_type<eng::AnimationPlayer>();
  auto* skeleton = model->find_child_of_type<Skeleton3D>();
  ASSERT_TRUE(player);
  ASSERT_TRUE(skeleton);
  // Accepted clip lengths in seconds. The reload's lower limit of 1.9 also keeps the seeks to 0.5
  // and 1.5 further down inside the clip.
  const struct {
    const char* name;
    double min_length, max_length;
  } clips[] = {{"Rig|AK_Idle", 1.0, 10.0},
               {"Rig|AK_Shot", 0.1, 0.5},
               {"Rig|AK_Reload", 1.9, 3.0},
               {"Rig|AK_Reload_full", 2.63, 3.5}};
  for (const auto& c : clips) {
    ASSERT_TRUE(player->has_animation(c.name)) << c.name;
    EXPECT_GE(player->get_animation(c.name)->get_length(), c.min_length) << c.name;
    EXPECT_LE(player->get_animation(c.name)->get_length(), c.max_length) << c.name;
  }
  for (const char* name :
       {"Arm_R_08", "UpArm_R_09", "Forearm_R_010", "BoneTwist_01.R_end_065", "IK_Hand_Cntrl_R_036",
        "Hand_R_037", "Arm_L_02", "Hand_L_016", "Bone_R.022_056", "Bone_L.007_020", "PBody_058"}) {
    EXPECT_GE(skeleton->find_bone(name), 0) << name;
  }
  // Compared as a whole set, so an extra mesh with a new name fails just as a missing one does.
  std::set<std::string> names;
  for (const MeshInstance3D* mi : meshes(*model)) names.insert(mi->get_name());
  EXPECT_EQ(names, (std::set<std::string>{"Arms", "Object_97", "Object_99"}));

  // Halfway through the reload the magazine is off the rifle, in the left hand.
  const int rifle = skeleton->find_bone("PBody_058"), magazine = skeleton->find_bone("PMag_059");
  const int hand = skeleton->find_bone("Hand_L_016"),
            wrist = skeleton->find_bone("BoneTwist_01.L_end_064");
  // Distance of the magazine from its rest place, measured in the rifle bone's frame so that the
  // rifle's own movement cancels out. The bone's rest is relative to its parent, so this counts on
  // the magazine bone being a child of the rifle bone. The poses are read afresh at each call.
  auto magazine_off = [&] {
    const Transform3D in_rifle = skeleton->get_bone_global_pose(rifle).affine_inverse() *
                                 skeleton->get_bone_global_pose(magazine);
    return glm::length(in_rifle.origin - skeleton->get_bone_rest(magazine).origin);
  };
  player->play("Rig|AK_Reload");
  // The poses are read straight after the seek with no tree step between, so the seek itself has
  // to apply them; that is what the true asks for.
  player->seek(0.5, true);
  EXPECT_LT(magazine_off(), 0.002f);
  player->seek(1.5, true);
  EXPECT_GT(magazine_off(), 0.1f);
  // The hand moves a long way in this clip, so its origin is compared with the bone it should stay
  // joined to: a gap here would show as a hand torn off the forearm.
  EXPECT_LT(glm::length(skeleton->get_bone_global_pose(hand).origin -
                        skeleton->get_bone_global_pose(wrist).origin),
            0.005f);
}

// ---- the guns

// The words that keep a part out of a display model.
const char* const kHiddenWords[] = {"arm",   "hand", "glove", "sleeve", "finger",
                                    "wrist", "palm", "рук",   "перчат"};

// Matches anywhere in the name, so "Armature" is caught by "arm". Only the name is lowered, so new
// entries in the list must be written in lower case.
bool mentions_hidden_word(const std::string& name) {
  const std::string lower = eng::to_lower(name);
  for (const char* w : kHiddenWords) {
    if (lower.find(w) != std::string::npos) return true;
  }
  return false;
}

// The length is the size the gun is shown at and k the scale that gets it there, so the file's
// depth must be length / k: 0.94 / 0.75 is about 1.253 for the rifle. plus_z marks a model whose
// muzzle end is at +Z instead of -Z.
struct Display {
  const char* path;
  const char* skin_material;
  float length, k;
  bool plus_z;
};

class DisplayFile : public testing::TestWithParam<Display> {};

TEST_P(DisplayFile, IsMeshesAtItsFitWithTheSkinMaterialAndAMuzzleFace) {
  const Display& d = GetParam();
  std::unique_ptr<Node3D> model = load(d.path);
  ASSERT_TRUE(model);
  bool any = false;
  eng::AABB box;
  for (const MeshInstance3D* mi : meshes(*model)) {
    EXPECT_FALSE(mentions_hidden_word(mi->get_name())) << mi->get_name();
    EXPECT_FALSE(mentions_hidden_word(mi->get_mesh()->resource_name))
        << mi->get_mesh()->resource_name;
    for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
      EXPECT_FALSE(mentions_hidden_word(mi->get_active_material(s)->resource_name));
    }
    const eng::AABB placed = in_root(mi, model.get()).xform(mi->get_mesh()->get_aabb());
    // The first box is taken as it is. Merging it with a default box would pull the origin into
    // the bounds and could hide a model that is off its place.
    box = any ? box.merge(placed) : placed;
    any = true;
  }
  ASSERT_TRUE(any);
  EXPECT_TRUE(material_names(*model).count(d.skin_material));
  // The tolerance is on the scale, not the depth: for the rifle 0.748 to 0.752 allows a depth of
  // about 1.250 to 1.257.
  EXPECT_NEAR(d.length / box.size.z, d.k, 0.002f);
  EXPECT_NEAR(box.get_center().x, 0.0f, 0.01f);
  // The muzzle search averages the triangle corners in the front 2 % of the depth: the
  // barrel's end must have some, at the barrel's height, not at the box's rim.
  const float front = d.plus_z ? box.get_end().z : box.position.z;
  Vector3 sum(0);
  int corners = 0;
  for (const MeshInstance3D* mi : meshes(*model)) {
    const Transform3D t = in_root(mi, model.get());
    // The faces come as a plain run of triangle corners, so a vertex shared by several triangles
    // is counted once for each and pulls the average towards finely divided parts. For the rifle
    // the band is about 0.025 deep.
    for (const Vector3& p : mi->get_mesh()->get_faces()) {
      const Vector3 q = t.xform(p);
      if (std::abs(q.z - front) < 0.02f * box.size.z) {
        sum += q;
        ++corners;
      }
    }
  }
  // Must stay fatal, as the average below divides by this count.
  ASSERT_GT(corners, 0);
  const Vector3 muzzle = sum / static_cast<float>(corners);
  EXPECT_GT(muzzle.y, box.position.y + 0.25f * box.size.y) << "the muzzle is up at the barrel";
}

INSTANTIATE_TEST_SUITE_P(
    Guns, DisplayFile,
    testing::Values(Display{"models/weapons/rifle_display.glb", "ak74m", 0.94f, 0.75f, false},
                    Display{"models/weapons/rifle_display_plus_z.glb", "ak74m", 0.94f, 0.75f, true},
                    Display{"models/weapons/pistol_display.glb", "deagle", 0.27f, 1.0f, false},
                    Display{"models/weapons/shotgun_display.glb", "shotgun", 0.62f, 0.9f, false}));

TEST(GunFiles, PistolPartsAreDirectChildrenOfTheModel) {
  std::unique_ptr<Node3D> pistol = load("models/weapons/pistol.glb");
  ASSERT_TRUE(pistol);
  // These are bare names with no path, so a part nested deeper in the model is not found.
  for (const char* part : {"Slide", "Hammer", "Trigger", "Magazine", "Muzzle", "right_hand",
                           "left_hand", "right_pole", "left_pole"}) {
    EXPECT_TRUE(pistol->get_node_as<Node3D>(part)) << part;
  }
  EXPECT_TRUE(pistol->get_node_as<MeshInstance3D>("Slide"));
  // The muzzle is at the front of the slide.
  const auto* slide = pistol->get_node_as<MeshInstance3D>("Slide");
  // The marker's place is in the model's frame but the box is in the slide mesh's own space, so
  // the two agree only while the slide node adds no offset along Z. The box's lowest z is its
  // front, since the gun points along -Z.
  EXPECT_NEAR(pistol->get_node_as<Node3D>("Muzzle")->get_transform().origin.z,
              slide->get_mesh()->get_aabb().position.z, 0.003f);
}

TEST(GunFiles, ShotgunBarrelsCarryTheirChambersAndMuzzles) {
  std::unique_ptr<Node3D> gun = load("models/weapons/shotgun.glb");
  ASSERT_TRUE(gun);
  auto* barrels = gun->get_node_as<Node3D>("Barrels");
  ASSERT_TRUE(barrels);
  // Looked up under the barrels and not under the gun: as children they move with the barrels when
  // those are turned.
  for (const char* part : {"Chamber_R", "Chamber_L", "Muzzle_R", "Muzzle_L"})
    EXPECT_TRUE(barrels->get_node_as<Node3D>(part)) << part;
  for (const char* part : {"Lever", "TriggerFront", "TriggerRear", "right_hand", "left_hand",
                           "right_pole", "left_pole"}) {
    EXPECT_TRUE(gun->get_node_as<Node3D>(part)) << part;
  }
  // The right barrel is the one on the right (+X), and the muzzles lie ahead of the chambers.
  EXPECT_GT(barrels->get_node_as<Node3D>("Chamber_R")->get_transform().origin.x, 0.0f);
  // Both places are relative to the barrels node. Ahead is -Z, so the muzzle's z must be lower
  // than the chamber's by more than 0.2.
  EXPECT_LT(barrels->get_node_as<Node3D>("Muzzle_R")->get_transform().origin.z,
            barrels->get_node_as<Node3D>("Chamber_R")->get_transform().origin.z - 0.2f);
  std::unique_ptr<Node3D> shell = load("models/weapons/shotgun_shell.glb");
  ASSERT_TRUE(shell);
  ASSERT_EQ(meshes(*shell).size(), 1u);
  // Seated at its base: the shell runs from the origin into the chamber (-Z).
  const eng::AABB box = meshes(*shell)[0]->get_mesh()->get_aabb();
  EXPECT_NEAR(box.get_end().z, 0.0f, 1e-4f);
  EXPECT_LT(box.position.z, -0.05f);
}

// The eye's line over a gun's sights, seen from the sight marker: nothing of the gun rises
// above it ahead of the rear sight (so the front sight shows), the front sight's top touches
// it, and the marker sits on the rear sight's top.
void expect_sight_line(const Node& root, const Transform3D& sight, float front_from) {
  // In the marker's frame the eye's line is the -Z axis, so a vertex's y is simply its height
  // above or below that line.
  const Transform3D to_sight = sight.affine_inverse();
  // Starts well below the line, so if no vertex or triangle qualifies the value stays at -1 and
  // the checks at the end fail instead of passing on nothing.
  float ahead = -1.0f, rear = -1.0f;
  for (const MeshInstance3D* mi : meshes(root)) {
    const Transform3D place = to_sight * in_root(mi, &root);
    for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
      const eng::SurfaceArrays& a = mi->get_mesh()->surface_get_arrays(s);
      std::vector<Vector3> p(a.positions.size());
      for (size_t i = 0; i < p.size(); ++i) p[i] = place.xform(a.positions[i]);
      // Looks at vertices within 3 mm either side of the line and further ahead than front_from,
      // which leaves out the rear sight. Keeping the highest lets one check near zero serve twice:
      // above it something blocks the view, below it the front sight is too low.
      for (const Vector3& v : p)
        if (std::abs(v.x) < 0.003f && v.z < -front_from) ahead = std::max(ahead, v.y);
      // The surface straight under (or over) the marker.
      for (size_t i = 0; i + 2 < a.indices.size(); i += 3) {
        const Vector3 &q0 = p[a.indices[i]], &q1 = p[a.indices[i + 1]], &q2 = p[a.indices[i + 2]];
        // Twice the signed area of the triangle seen from above, in x and z. It is zero for an
        // upright triangle, which has no single height under the marker and would make the
        // divisions below blow up.
        const float d = (q1.x - q0.x) * (q2.z - q0.z) - (q2.x - q0.x) * (q1.z - q0.z);
        if (std::abs(d) < 1e-12f) continue;
        // Solves q0 + u (q1 - q0) + w (q2 - q0) = (0, 0) in x and z. With corners (-1, -1), (1,
        // -1) and (-1, 1), d is 4 and u and w are both 0.5: the marker lies on the edge between q1
        // and q2, and its height is the mean of theirs. Edges count as inside, so a marker on a
        // seam still finds a surface.
        const float u = ((0 - q0.x) * (q2.z - q0.z) - (q2.x - q0.x) * (0 - q0.z)) / d;
        const float w = ((q1.x - q0.x) * (0 - q0.z) - (0 - q0.x) * (q1.z - q0.z)) / d;
        if (u < 0 || w < 0 || u + w > 1) continue;
        rear = std::max(rear, q0.y + u * (q1.y - q0.y) + w * (q2.y - q0.y));
      }
    }
  }
  EXPECT_NEAR(ahead, 0.0f, 0.0008f);
  EXPECT_NEAR(rear, 0.0f, 0.0008f);
}

TEST(GunFiles, EachGunsSightLooksOverItsFrontSight) {
  for (const char* path : {"models/weapons/pistol.glb", "models/weapons/shotgun.glb"}) {
    SCOPED_TRACE(path);
    std::unique_ptr<Node3D> gun = load(path);
    ASSERT_TRUE(gun);
    const auto* sight = gun->get_node_as<Node3D>("Sight");
    ASSERT_TRUE(sight);
    // Looking ahead along the barrel, up being up.
    EXPECT_GT(sight->get_transform().basis[2].z, 0.99f);
    EXPECT_GT(sight->get_transform().basis[1].y, 0.99f);
    expect_sight_line(*gun, sight->get_transform(), 0.05f);
  }
  // The rifle's rides its bone in the arms rig, so it follows the clips.
  std::unique_ptr<Node3D> arms = load("models/arms.glb");
  ASSERT_TRUE(arms);
  // Searched for through the whole tree, as here the marker hangs below a bone attachment and not
  // directly under the model.
  auto* sight = dynamic_cast<Node3D*>(arms->find_child("Sight"));
  ASSERT_TRUE(sight);
  auto* bone = dynamic_cast<eng::BoneAttachment3D*>(sight->get_parent());
  ASSERT_TRUE(bone);
  EXPECT_EQ(bone->get_bone_name(), "PBody_058");
  auto* skeleton = arms->find_child_of_type<Skeleton3D>();
  const int rifle = skeleton->find_bone("PBody_058");
  // The marker's transform is relative to its bone, so the bone's global rest carries it into the
  // skeleton's frame without a clip or a tree step.
  const Transform3D in_skeleton = skeleton->get_bone_global_rest(rifle) * sight->get_transform();
  EXPECT_GT(in_skeleton.basis[2].z, 0.99f);
  // Against the rifle's meshes at their bind pose, in the skeleton's frame.
  auto rifle_meshes = std::make_unique<Node3D>("Rifle");
  for (const char* name : {"Object_97", "Object_99"}) {
    auto* mi = dynamic_cast<MeshInstance3D*>(arms->find_child(name));
    ASSERT_TRUE(mi);
    rifle_meshes->add_child(std::make_unique<MeshInstance3D>(name))->set_mesh(mi->get_mesh());
  }
  expect_sight_line(*rifle_meshes, in_skeleton, 0.05f);
}

}  // namespace

namespace {

TEST(SmallModels, PickupsHaveTheirBodyHaloAndGround) {
  for (const char* path : {"models/pickups/health.glb", "models/pickups/ammo.glb"}) {
    SCOPED_TRACE(path);
    std::unique_ptr<Node3D> pickup = load(path);
    ASSERT_TRUE(pickup);
    auto* body = pickup->get_node_as<Node3D>("Body");
    ASSERT_TRUE(body);
    // The search includes the body node itself, so the body may be a mesh or merely hold some.
    EXPECT_FALSE(meshes(*body).empty());
    EXPECT_TRUE(pickup->get_node_as<MeshInstance3D>("Halo"));
    EXPECT_TRUE(pickup->get_node_as<MeshInstance3D>("Ground"));
  }
}

TEST(SmallModels, TheBoltIsAFullSizeBallWithItsTrailBehind) {
  std::unique_ptr<Node3D> bolt = load("models/effects/energy_bolt.glb");
  ASSERT_TRUE(bolt);
  auto* visual = bolt->get_node_as<MeshInstance3D>("Visual");
  // The path puts the trail under the ball, so it moves along with it.
  auto* trail = bolt->get_node_as<MeshInstance3D>("Visual/Trail");
  ASSERT_TRUE(visual);
  ASSERT_TRUE(trail);
  EXPECT_NEAR(visual->get_mesh()->get_aabb().size.x, 0.28f, 0.01f);
  const eng::AABB behind = trail->get_mesh()->get_aabb();
  // Behind is +Z. The trail must reach more than 0.5 back, while its front end may poke out at
  // most 0.05 ahead of its own origin.
  EXPECT_GT(behind.get_end().z, 0.5f);
  EXPECT_GT(behind.position.z, -0.05f);
}

}  // namespace
