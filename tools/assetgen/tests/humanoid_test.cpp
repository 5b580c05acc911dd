// The humanoid fighter's promises to the poses, the bodies and the outfits.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tools/assetgen/humanoid.h"
#include "tools/assetgen/tests/skin_support.h"

namespace {

using assetgen::SkinnedModel;
using eng::Vector3;

// The model is built on the first call and kept for the whole run, so every test reads the same
// const object and none can alter it for another.
const SkinnedModel& fighter() {
  static const SkinnedModel model = assetgen::build_humanoid();
  return model;
}

// The tests read a negative index as a missing bone, so they assert on it before handing it to
// `sk.bone`.
int bone(const std::string& name) { return fighter().skeleton.find(name); }

// A bone's rest position in the model frame (metres).
Vector3 model_position(const std::string& name) {
  const SkinnedModel& m = fighter();
  // `global_rest` is in the skeleton's own frame, and `skeleton_in_model` carries it into the
  // model's. Only the origin is used, so the bone's rest rotation plays no part here.
  return m.skeleton_in_model.xform(m.skeleton.global_rest(m.skeleton.at(name)).origin);
}

// The Mixamo hierarchy: each bone with its parent.
const std::pair<const char*, const char*> kHierarchy[] = {
    {"Spine", "Hips"},
    {"Spine1", "Spine"},
    {"Spine2", "Spine1"},
    {"Neck", "Spine2"},
    {"Head", "Neck"},
    {"HeadTop_End", "Head"},
    {"LeftEye", "Head"},
    {"RightEye", "Head"},
    {"LeftShoulder", "Spine2"},
    {"LeftArm", "LeftShoulder"},
    {"LeftForeArm", "LeftArm"},
    {"LeftHand", "LeftForeArm"},
    {"RightShoulder", "Spine2"},
    {"RightArm", "RightShoulder"},
    {"RightForeArm", "RightArm"},
    {"RightHand", "RightForeArm"},
    {"LeftUpLeg", "Hips"},
    {"LeftLeg", "LeftUpLeg"},
    {"LeftFoot", "LeftLeg"},
    {"LeftToeBase", "LeftFoot"},
    {"LeftToe_End", "LeftToeBase"},
    {"RightUpLeg", "Hips"},
    {"RightLeg", "RightUpLeg"},
    {"RightFoot", "RightLeg"},
    {"RightToeBase", "RightFoot"},
    {"RightToe_End", "RightToeBase"},
};
// Joined as side + "Hand" + finger + digit, for example "LeftHandThumb1".
const char* const kFingers[] = {"Thumb", "Index", "Middle", "Ring", "Pinky"};
const char* const kSides[] = {"Left", "Right"};

TEST(Humanoid, HasTheMixamoBonesInTheirHierarchyParentsFirst) {
  const assetgen::RigSkeleton& sk = fighter().skeleton;
  ASSERT_GE(bone("Hips"), 0);
  EXPECT_EQ(sk.bone(bone("Hips")).parent, -1);
  // A parent is either Hips or the child of an earlier row, so it is known to exist before its
  // index is compared. Keep that order when adding rows, or a missing parent's negative index
  // could pass for a match.
  for (const auto& [child, parent] : kHierarchy) {
    SCOPED_TRACE(child);
    ASSERT_GE(bone(child), 0);
    EXPECT_EQ(sk.bone(bone(child)).parent, bone(parent));
  }
  for (const char* side : kSides) {
    for (const char* finger : kFingers) {
      std::string parent = std::string(side) + "Hand";
      // Each finger is a chain of four. Joint 1 hangs on the hand and each later joint on the one
      // before, so "LeftHandIndex2" must have "LeftHandIndex1" as its parent.
      for (int k = 1; k <= 4; ++k) {
        const std::string name = std::string(side) + "Hand" + finger + std::to_string(k);
        SCOPED_TRACE(name);
        ASSERT_GE(bone(name), 0);
        EXPECT_EQ(sk.bone(bone(name)).parent, bone(parent));
        parent = name;
      }
    }
  }
  std::set<std::string> names;
  for (int i = 0; i < sk.size(); ++i) {
    // With each parent at a lower index than its child, one forward pass can build global
    // transforms, and no cycle is possible. A root passes too, since -1 is below any index.
    EXPECT_LT(sk.bone(i).parent, i) << sk.bone(i).name;
    EXPECT_TRUE(names.insert(sk.bone(i).name).second) << "two bones named " << sk.bone(i).name;
  }
}

TEST(Humanoid, StandsAbout175TallWithTheEyesAt1615) {
  // The midpoint cancels any sideways offset of the two eyes. Its height also sets the head limit
  // below: 1.615 - 0.09 = 1.525.
  const Vector3 eyes = (model_position("LeftEye") + model_position("RightEye")) * 0.5f;
  EXPECT_NEAR(eyes.y, 1.615f, 0.002f);
  EXPECT_GT(eyes.z, 0.05f) << "the eyes are on the face, which looks along +Z";
  // The pose lowers the body whenever the head bone stands above the standing head height
  // (eye height - 0.09 model units).
  EXPECT_LE(model_position("Head").y, 1.525f);
  EXPECT_NEAR(model_position("HeadTop_End").y, 1.74f, 0.01f);
  // +X is the fighter's left.
  EXPECT_GT(model_position("LeftHand").x, 0.2f);
  EXPECT_LT(model_position("RightHand").x, -0.2f);

  // The first vertex seeds a box of zero size and the rest expand it, so nothing but real vertices
  // can stretch the bounds. Mesh positions share the skeleton's frame and need the same transform
  // as the bones.
  eng::AABB bounds;
  bool first = true;
  const SkinnedModel& m = fighter();
  for (const auto& part : m.meshes) {
    for (int s = 0; s < part.mesh->get_surface_count(); ++s) {
      for (const Vector3& p : part.mesh->surface_get_arrays(s).positions) {
        const Vector3 q = m.skeleton_in_model.xform(p);
        bounds = first ? eng::AABB(q, Vector3(0)) : bounds.expand(q);
        first = false;
      }
    }
  }
  EXPECT_NEAR(bounds.get_end().y, 1.75f, 0.02f);
  EXPECT_NEAR(bounds.position.y, 0.0f, 0.005f) << "soles on the origin";
  EXPECT_NEAR(bounds.get_center().x, 0.0f, 0.005f) << "origin between the feet";
}

TEST(Humanoid, FeetAreFlatAtAnkleHeightWithTheLegsReachingThem) {
  for (const char* side : kSides) {
    const std::string s = side;
    SCOPED_TRACE(s);
    const Vector3 hip = model_position(s + "UpLeg"), knee = model_position(s + "Leg"),
                  ankle = model_position(s + "Foot");
    EXPECT_NEAR(ankle.y, 0.08f, 0.01f);
    EXPECT_GT(model_position(s + "ToeBase").z, ankle.z + 0.1f) << "toes forward";
    // The thigh and shin lengths are summed, rather than taking the straight line from hip to
    // ankle, so a slightly bent knee does not shorten the leg.
    EXPECT_NEAR(glm::length(knee - hip) + glm::length(ankle - knee), 0.85f, 0.02f);
  }
}

TEST(Humanoid, BindPosesAreRigidInversesOfTheRest) {
  const assetgen::RigSkeleton& sk = fighter().skeleton;
  const std::vector<eng::Transform3D> binds = sk.bind_poses();
  ASSERT_EQ(static_cast<int>(binds.size()), sk.size());
  for (int i = 0; i < sk.size(); ++i) {
    SCOPED_TRACE(sk.bone(i).name);
    // Inverting the bind gives back the bone's rest frame. A uniform scale of 2 would make its
    // determinant 8, and a mirrored frame would make it negative.
    const eng::Transform3D base = binds[i].affine_inverse();
    // The poses take a bind only when it is neither scaled nor mirrored.
    EXPECT_NEAR(glm::determinant(base.basis), 1.0f, 1e-4f);
    // Bind times global rest must be the identity, so that a skinned vertex stays where it was
    // modelled while the skeleton is at rest.
    EXPECT_TRUE((binds[i] * sk.global_rest(i)).is_equal_approx(eng::Transform3D(), 1e-3));
  }
}

// The hand frame the poses build from the bind (fingers F, across S, palm normal N).
struct HandFrame {
  Vector3 F, S, N;
  float bend;  // how far Middle3 leaves the Middle1 line, as a share of |Middle1|
};

HandFrame hand_frame(const std::string& side) {
  const Vector3 wrist = model_position(side + "Hand");
  // Joints are measured from the wrist, so the frame does not depend on where the hand is in the
  // model.
  auto p = [&](const char* joint) { return model_position(side + "Hand" + joint) - wrist; };
  HandFrame h;
  const Vector3 middle = p("Middle1");
  h.F = glm::normalize(middle);
  Vector3 s = p("Index1") - p("Pinky1");
  // Taking out the part of `s` along F leaves S perpendicular to it. F and S are then
  // perpendicular unit vectors, so their cross product needs no normalising.
  h.S = glm::normalize(s - h.F * glm::dot(s, h.F));
  h.N = glm::cross(h.F, h.S);
  Vector3 t = p("Middle3") - middle;
  // What remains of `t` is the middle finger's sideways departure from the wrist-to-knuckle line,
  // which points to the side it curls toward.
  t -= h.F * glm::dot(t, h.F);
  h.bend = glm::length(t) / glm::length(middle);
  // The cross product alone cannot tell palm from back. With F down (0,-1,0) and S forward (0,0,1)
  // it gives -X for either hand: inward for the left, outward for the right. The finger's own bend
  // settles the sign, so N is flipped on the right hand. A nearly straight finger would leave that
  // sign to rounding.
  if (glm::dot(h.N, t) < 0.0f) h.N = -h.N;
  return h;
}

TEST(Humanoid, FingersCurlTowardPalmsThatFaceTheThighs) {
  for (const char* side : kSides) {
    const std::string s = side;
    SCOPED_TRACE(s);
    const HandFrame h = hand_frame(s);
    // Bent enough that the poses read the palm side from the middle finger itself.
    EXPECT_GT(h.bend, 0.05f);
    // +X is the fighter's left, so the body lies toward -X from the left hand and toward +X from
    // the right. For unit vectors, a dot product above 0.5 means within 60 degrees.
    const Vector3 inward(s == "Left" ? -1.0f : 1.0f, 0.0f, 0.0f);
    EXPECT_GT(glm::dot(h.N, inward), 0.5f) << "the palm faces the body";
    EXPECT_GT(h.S.z, 0.5f) << "thumbs forward";
    EXPECT_GT(glm::dot(model_position(s + "HandThumb1") - model_position(s + "Hand"), h.N), 0.0f)
        << "the thumb sits on the palm side";
    // A positive curl (about dir x N) of the middle finger's first joint brings its tip
    // closer to the palm plane's inside.
    const Vector3 knuckle = model_position(s + "HandMiddle1"),
                  tip = model_position(s + "HandMiddle4");
    const Vector3 dir = glm::normalize(model_position(s + "HandMiddle2") - knuckle);
    // The whole finger turns rigidly about the knuckle by 0.5 rad, about 29 degrees. A straight 8
    // cm finger at right angles to N would move its tip about 0.08 * sin(0.5) = 0.038 m toward the
    // palm, well past the 0.01 limit. A reversed N would give no such gain.
    const Vector3 curled =
        knuckle +
        eng::basis_from_axis_angle(glm::normalize(glm::cross(dir, h.N)), 0.5f) * (tip - knuckle);
    EXPECT_GT(glm::dot(curled - tip, h.N), 0.01f);
  }
}

TEST(Humanoid, ArmsHangInAnAPose) {
  for (const char* side : kSides) {
    const std::string s = side;
    const Vector3 upper = model_position(s + "ForeArm") - model_position(s + "Arm");
    // 0 is an arm held level and 90 one hanging straight down. An offset of (0.2, -0.2, 0) has
    // length 0.283, and asin(0.707) gives 45 degrees.
    const float below_horizontal = glm::degrees(std::asin(-upper.y / glm::length(upper)));
    EXPECT_GT(below_horizontal, 35.0f) << s;
    EXPECT_LT(below_horizontal, 65.0f) << s;
  }
}

// Short names of the bones that the first-person view collapses.
bool hidden_in_first_person(const std::string& n) {
  auto starts = [&](std::string_view p) { return std::string_view(n).starts_with(p); };
  auto ends = [&](std::string_view p) { return std::string_view(n).ends_with(p); };
  // The prefixes take in whole chains: "Head" also matches "HeadTop_End", and "LeftHand" matches
  // every left finger bone. The suffixes cover both sides at once. Hips, spine and legs match
  // nothing and stay visible.
  return starts("Head") || starts("Neck") || ends("Shoulder") || ends("Eye") || starts("LeftArm") ||
         starts("LeftForeArm") || starts("LeftHand") || starts("RightArm") ||
         starts("RightForeArm") || starts("RightHand");
}

TEST(Humanoid, SurfacesAreTheOutfitGroupsSkinnedWithUvs) {
  const SkinnedModel& m = fighter();
  ASSERT_EQ(m.meshes.size(), 1u);
  const eng::Mesh& body = *m.meshes[0].mesh;
  std::set<std::string> materials;
  for (int s = 0; s < body.get_surface_count(); ++s) {
    const eng::SurfaceArrays& a = body.surface_get_arrays(s);
    const std::string material = body.surface_get_material(s)->resource_name;
    SCOPED_TRACE(material);
    materials.insert(material);
    EXPECT_EQ(a.validate(eng::PrimitiveType::Triangles), "");
    EXPECT_EQ(a.uvs.size(), a.positions.size());
    // Each vertex has four weights in a flat array, so vertex 5 owns entries 20 to 23. This is an
    // assert because the loop below indexes by that layout.
    ASSERT_EQ(a.weights.size(), a.positions.size() * 4);
    for (size_t v = 0; v < a.positions.size(); ++v) {
      EXPECT_NEAR(
          a.weights[v * 4] + a.weights[v * 4 + 1] + a.weights[v * 4 + 2] + a.weights[v * 4 + 3],
          1.0f, 1e-5f);
      ASSERT_GE(a.bones[v * 4], 0);
      ASSERT_LT(a.bones[v * 4], m.skeleton.size());
    }
  }
  const std::set<std::string> expected = {"jumpsuit",   "gloves",       "boots",
                                          "plate",      "ShoulderPads", "material",
                                          "Headphones", "Material.001", "face"};
  // Comparing sets catches a missing material as well as an unexpected one, whatever the order of
  // the surfaces.
  EXPECT_EQ(materials, expected);
}

TEST(Humanoid, TorsoHangsOnTheSpineSoTheFirstPersonCollapseOpensNoHole) {
  const SkinnedModel& m = fighter();
  const eng::Mesh& body = *m.meshes[0].mesh;
  int torso_vertices = 0;
  for (int s = 0; s < body.get_surface_count(); ++s) {
    const eng::SurfaceArrays& a = body.surface_get_arrays(s);
    for (size_t v = 0; v < a.positions.size(); ++v) {
      const Vector3 p = m.skeleton_in_model.xform(a.positions[v]);
      // Keeps a block 24 cm wide between 1.0 and 1.4 m high. Depth is not limited, so chest and
      // back are both covered.
      if (std::abs(p.x) > 0.12f || p.y < 1.0f || p.y > 1.4f) continue;
      ++torso_vertices;
      // The bone in the first of the four slots stands for the vertex's owner.
      const std::string& owner = m.skeleton.bone(a.bones[v * 4]).name;
      EXPECT_FALSE(hidden_in_first_person(owner)) << "torso vertex on " << owner;
    }
  }
  // Without a minimum, the test would pass with no vertex inside the block and nothing checked.
  EXPECT_GT(torso_vertices, 100);
}

// The body's surface of one material, in the model's frame (metres).
struct Surface {
  // Points into the mesh held by the static model, so it outlives the call that filled it. Null
  // means no surface has the material. `positions` keeps the same vertex order, so the arrays'
  // indices and weights apply to it as well.
  const eng::SurfaceArrays* arrays = nullptr;
  std::vector<Vector3> positions;
};
Surface surface(const std::string& material) {
  const SkinnedModel& m = fighter();
  const eng::Mesh& body = *m.meshes[0].mesh;
  for (int s = 0; s < body.get_surface_count(); ++s) {
    if (body.surface_get_material(s)->resource_name != material) continue;
    Surface out{&body.surface_get_arrays(s), {}};
    for (const Vector3& p : out.arrays->positions)
      out.positions.push_back(m.skeleton_in_model.xform(p));
    return out;
  }
  return {};
}

// Each limb is one skin across its joints, not a chain of rigid pieces: one piece of the
// surface holds vertices on both bones and, between them, vertices weighted to both.
TEST(Humanoid, LimbSkinsCrossEveryJointWithBlendedWeights) {
  std::vector<std::tuple<std::string, std::string, std::string>> joints = {
      {"jumpsuit", "Hips", "Spine"},      {"jumpsuit", "Spine", "Spine1"},
      {"jumpsuit", "Spine1", "Spine2"},   {"face", "Neck", "Head"},
      {"boots", "LeftLeg", "LeftFoot"},   {"boots", "LeftFoot", "LeftToeBase"},
      {"boots", "RightLeg", "RightFoot"}, {"boots", "RightFoot", "RightToeBase"}};
  for (const char* side : kSides) {
    const std::string s = side;
    // `std::pair` deduces `const char*` from literals of different lengths, which gives the list a
    // single element type.
    for (const auto& [a, b] : {std::pair{"Shoulder", "Arm"}, std::pair{"Arm", "ForeArm"}})
      joints.push_back({"jumpsuit", s + a, s + b});
    // Every side adds 20 rows, 15 of them for fingers, to the 8 above: 48 joints in all.
    joints.push_back({"jumpsuit", "Hips", s + "UpLeg"});
    joints.push_back({"jumpsuit", s + "UpLeg", s + "Leg"});
    joints.push_back({"gloves", s + "ForeArm", s + "Hand"});
    for (const char* finger : kFingers) {
      const std::string f = s + "Hand" + finger;
      joints.push_back({"gloves", s + "Hand", f + "1"});
      joints.push_back({"gloves", f + "1", f + "2"});
      joints.push_back({"gloves", f + "2", f + "3"});
    }
  }
  for (const auto& [material, a, b] : joints) {
    const Surface skin = surface(material);
    // Stops at a missing material before the null `arrays` is dereferenced.
    ASSERT_TRUE(skin.arrays) << material;
    EXPECT_TRUE(assetgen::test::bridges(*skin.arrays, bone(a), bone(b)))
        << material << ": " << a << " to " << b;
  }
}

// No notch or bulge where one bone hands the skin to the next: the outline round each limb's
// axis runs smoothly (within 1.5 mm of its neighbours' mean a centimetre either side).
TEST(Humanoid, ArmAndLegOutlinesRunSmoothlyPastTheirJoints) {
  struct Stretch {
    const char* from;
    const char* to;
    float start, end;  // shares of the way from `from` to `to`
    const char* bones[2];
  };
  for (const char* side : kSides) {
    const std::string s = side;
    // An end of 1.25 carries on past the joint by a quarter of the bone's length, so the elbow and
    // knee lie inside the stretch. The forearm stops at 0.88, short of the wrist, whose joint is
    // skinned by the gloves and not the jumpsuit.
    const Stretch stretches[] = {
        {"Arm", "ForeArm", 0.1f, 1.25f, {"Arm", "ForeArm"}},
        {"ForeArm", "Hand", 0.0f, 0.88f, {"Arm", "ForeArm"}},
        {"UpLeg", "Leg", 0.12f, 1.25f, {"UpLeg", "Leg"}},
    };
    const Surface skin = surface("jumpsuit");
    for (const Stretch& st : stretches) {
      SCOPED_TRACE(s + st.from + " to " + st.to);
      std::vector<bool> keep(skin.positions.size());
      for (size_t v = 0; v < keep.size(); ++v) {
        // The jumpsuit also covers the torso and the other limbs. Only vertices with some weight
        // on this stretch's two bones are kept, so the outline is that of the one limb.
        keep[v] = assetgen::test::weight_of(*skin.arrays, v, bone(s + st.bones[0])) > 0.0f ||
                  assetgen::test::weight_of(*skin.arrays, v, bone(s + st.bones[1])) > 0.0f;
      }
      const Vector3 a = model_position(s + st.from), b = model_position(s + st.to);
      // `glm::mix` extrapolates for shares above 1, which puts `to` beyond the joint.
      const Vector3 from = glm::mix(a, b, st.start), to = glm::mix(a, b, st.end);
      // Stations lie about 5 mm apart, and the + 1 counts both ends: 0.302 m gives 60 steps and 61
      // stations.
      const int stations = static_cast<int>(glm::length(to - from) / 0.005f) + 1;
      const std::vector<float> outline = assetgen::test::outline_along(
          skin.positions, skin.arrays->indices, keep, from, to, stations);
      // An outline of zeros would have no kinks, so the radius is checked before the smoothness.
      for (const float r : outline) ASSERT_GT(r, 0.02f) << "the skin surrounds the axis";
      // Two stations of 5 mm make the centimetre on either side.
      EXPECT_LT(assetgen::test::worst_kink(outline, 2), 0.0015f);
    }
  }
}

}  // namespace
