#include "tools/assetgen/weapons.h"

#include <algorithm>

#include "tools/assetgen/arms_rig.h"
#include "tools/assetgen/geometry.h"

namespace assetgen {

namespace {

using eng::Color;
using MaterialRef = eng::Ref<eng::Material>;

// The surfaces of one mesh node, one per material, in the order first used.
class Part {
 public:
  explicit Part(std::string name) : name_(std::move(name)) {}

  Part& add(const MaterialRef& material, const eng::SurfaceArrays& shape,
            const Transform3D& place = {}) {
    auto it = std::find_if(surfaces_.begin(), surfaces_.end(),
                           [&](const auto& s) { return s.first == material; });
    if (it == surfaces_.end()) {
      surfaces_.emplace_back(material, SurfaceBuilder(0.25f));
      it = surfaces_.end() - 1;
    }
    it->second.add(shape, place);
    return *this;
  }
  Part& block(const MaterialRef& m, const Vector3& centre, const Vector3& size) {
    return add(m, box(size), Transform3D(centre));
  }
  // A box with rounded edges, optionally turned about X (degrees, nose down when positive).
  Part& rounded(const MaterialRef& m, const Vector3& centre, const Vector3& size, float radius,
                float pitch_degrees = 0.0f) {
    return add(
        m, rounded_box(size, radius, 2),
        Transform3D(eng::basis_from_axis_angle({1, 0, 0}, glm::radians(-pitch_degrees)), centre));
  }
  // A rod from a to b.
  Part& rod(const MaterialRef& m, const Vector3& a, const Vector3& b, float radius) {
    return add(m, cylinder(radius, glm::length(b - a), 14), segment_frame(a, b));
  }
  // A side profile: an outline in the (z, y) plane, `width` thick across x, its edges on
  // both faces chamfered by `bevel`.
  Part& profile(const MaterialRef& m, std::vector<Vector2> zy, float width, float bevel = 0.0f,
                float x = 0.0f) {
    // Counter-clockwise as the prism wants it.
    float area = 0.0f;
    for (size_t i = 0; i < zy.size(); ++i) {
      const Vector2 a = zy[i], b = zy[(i + 1) % zy.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0.0f) std::reverse(zy.begin(), zy.end());
    // Prism x -> z, y -> y, z -> x.
    return add(
        m, bevelled_prism(zy, width, bevel),
        Transform3D(Basis(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0)), Vector3(x, 0, 0)));
  }

  ModelNode node(const Transform3D& transform = {}) const {
    auto mesh = eng::make_ref<eng::Mesh>();
    mesh->resource_name = name_;
    for (const auto& [material, builder] : surfaces_) {
      mesh->add_surface(eng::PrimitiveType::Triangles, builder.build(), material,
                        material->resource_name);
    }
    return ModelNode{name_, transform, mesh, {}};
  }

 private:
  std::string name_;
  std::vector<std::pair<MaterialRef, SurfaceBuilder>> surfaces_;
};

ModelNode empty(std::string name, const Vector3& at) {
  return ModelNode{std::move(name), Transform3D(at), nullptr, {}};
}

// The eye's line over a gun's sights: at the rear sight, -Z through the front sight.
Transform3D sight_line(const Vector3& rear, const Vector3& front) {
  const Vector3 back = glm::normalize(rear - front);
  const Vector3 right = glm::normalize(glm::cross(Vector3(0, 1, 0), back));
  return {Basis(right, glm::cross(back, right), back), rear};
}

// The pistol's magazine slides into its raked grip along this axis (pistol frame).
const Vector3 kPistolMagazineAxis = glm::normalize(Vector3(0.0f, 0.981355f, -0.192204f));

}  // namespace

// A magazine curved like a banana: `sections` convex slices between a back and a front edge,
// each a quadratic curve from the well (t = 0) to the floor plate (t = 1), in the (z, y) plane.
std::vector<std::vector<Vector2>> curved_slices(const Vector2 (&back)[3], const Vector2 (&front)[3],
                                                int sections) {
  auto bezier = [](const Vector2(&c)[3], float t) {
    return (1 - t) * (1 - t) * c[0] + 2 * (1 - t) * t * c[1] + t * t * c[2];
  };
  std::vector<std::vector<Vector2>> out;
  for (int i = 0; i < sections; ++i) {
    const float t0 = static_cast<float>(i) / sections, t1 = static_cast<float>(i + 1) / sections;
    out.push_back({bezier(back, t0), bezier(front, t0), bezier(front, t1), bezier(back, t1)});
  }
  return out;
}

ModelNode build_rifle() {
  // An AK-pattern rifle, 0.94 m from the muzzle (z -0.64) to the butt (z 0.30); the bore at
  // y 0.072. Polymer furniture and the stamped receiver take the skinnable "ak74m", the barrel,
  // sights and small parts a lighter blued steel.
  const MaterialRef body = make_material("ak74m", Color(0.38f, 0.37f, 0.35f), 0.55f, 0.2f);
  const MaterialRef steel = make_material("rifle_steel", Color(0.42f, 0.43f, 0.45f), 0.38f, 0.5f);
  ModelNode rifle{"Rifle", {}, nullptr, {}};

  Part receiver("Receiver");
  receiver.rounded(body, {0, 0.066f, -0.075f}, {0.05f, 0.068f, 0.25f}, 0.008f)
      .rounded(body, {0, 0.098f, -0.065f}, {0.046f, 0.026f, 0.225f}, 0.013f)  // dust cover
      .rounded(body, {0, 0.026f, -0.07f}, {0.036f, 0.026f, 0.085f}, 0.006f)   // magazine well
      .rounded(steel, {0, 0.062f, 0.052f}, {0.044f, 0.06f, 0.016f}, 0.005f)   // rear trunnion
      .rounded(steel, {0, 0.112f, -0.17f}, {0.03f, 0.024f, 0.062f}, 0.006f)   // rear sight base
      .rounded(steel, {0, 0.126f, -0.165f}, {0.018f, 0.006f, 0.045f}, 0.002f, -4.0f)    // leaf
      .rounded(steel, {0.0255f, 0.088f, -0.075f}, {0.003f, 0.018f, 0.07f}, 0.0012f)     // port
      .rounded(steel, {0.0265f, 0.07f, 0.0f}, {0.004f, 0.012f, 0.085f}, 0.0015f, 6.0f)  // selector
      .rounded(steel, {0, -0.004f, -0.045f}, {0.011f, 0.006f, 0.08f}, 0.0025f)  // trigger guard
      .rounded(steel, {0, 0.016f, -0.083f}, {0.011f, 0.038f, 0.007f}, 0.0025f)
      .rounded(steel, {0, 0.017f, -0.036f}, {0.006f, 0.024f, 0.008f}, 0.0025f, 12.0f);  // trigger
  rifle.add(receiver.node());

  Part stock("Stock");
  stock
      .profile(body, {{0.04f, 0.038f}, {0.288f, -0.033f}, {0.288f, 0.078f}, {0.04f, 0.1f}}, 0.042f,
               0.007f)
      .rounded(steel, {0, 0.0225f, 0.294f}, {0.044f, 0.118f, 0.012f}, 0.004f);  // butt plate
  rifle.add(stock.node());

  Part grip("Grip");
  grip.profile(body, {{-0.021f, 0.036f}, {0.021f, 0.036f}, {0.046f, -0.076f}, {0.01f, -0.081f}},
               0.032f, 0.006f);
  rifle.add(grip.node());

  Part magazine("Magazine");
  const Vector2 back[3] = {{-0.085f, 0.034f}, {-0.1f, -0.075f}, {-0.16f, -0.16f}};
  const Vector2 front[3] = {{-0.035f, 0.034f}, {-0.045f, -0.085f}, {-0.105f, -0.175f}};
  for (const std::vector<Vector2>& slice : curved_slices(back, front, 4))
    magazine.profile(body, slice, 0.03f, 0.004f);
  magazine.add(body, rounded_box({0.034f, 0.014f, 0.065f}, 0.005f),
               Transform3D(eng::basis_from_axis_angle({1, 0, 0}, glm::radians(15.0f)),
                           {0, -0.168f, -0.133f}));  // floor plate
  rifle.add(magazine.node());

  // The hand guard: a lower half the left palm rests on (its floor at y 0.041), ribbed, and an
  // upper cover over the gas tube.
  Part guard("Guard");
  guard.rounded(body, {0, 0.066f, -0.3f}, {0.056f, 0.05f, 0.2f}, 0.014f)
      .rod(steel, {0, 0.102f, -0.2f}, {0, 0.102f, -0.46f}, 0.011f)  // gas tube
      .rounded(body, {0, 0.103f, -0.29f}, {0.036f, 0.026f, 0.16f}, 0.011f);
  for (const float z : {-0.245f, -0.28f, -0.315f, -0.35f})
    guard.rounded(body, {0, 0.066f, z}, {0.059f, 0.036f, 0.012f}, 0.004f);
  rifle.add(guard.node());

  Part barrel("Barrel");
  barrel.rod(steel, {0, 0.072f, -0.2f}, {0, 0.072f, -0.6f}, 0.011f)
      .rounded(steel, {0, 0.087f, -0.465f}, {0.028f, 0.05f, 0.04f}, 0.006f)    // gas block
      .rounded(steel, {0, 0.084f, -0.565f}, {0.024f, 0.03f, 0.03f}, 0.005f)    // front sight base
      .rounded(steel, {0, 0.106f, -0.565f}, {0.004f, 0.02f, 0.004f}, 0.0012f)  // post
      .rod(steel, {0, 0.072f, -0.595f}, {0, 0.072f, -0.64f}, 0.015f)           // muzzle brake
      .rod(steel, {0, 0.072f, -0.612f}, {0, 0.072f, -0.618f}, 0.016f);
  for (const float x : {0.011f, -0.011f})  // the post's protecting wings
    barrel.rounded(steel, {x, 0.1f, -0.565f}, {0.003f, 0.034f, 0.012f}, 0.001f);
  rifle.add(barrel.node());
  return rifle;
}

// Over the rear sight leaf's top to the front post's tip.
Transform3D rifle_sight() { return sight_line({0, 0.129f, -0.165f}, {0, 0.116f, -0.565f}); }

ModelNode build_pistol() {
  // A heavy pistol, 0.27 m from the slide's front (z -0.225) to its back (z 0.045).
  const MaterialRef finish = make_material("deagle", Color(0.5f, 0.51f, 0.53f), 0.35f, 0.5f);
  const MaterialRef dark = make_material("deagle_steel", Color(0.3f, 0.3f, 0.32f), 0.45f, 0.4f);
  ModelNode pistol{"Pistol", {}, nullptr, {}};
  const Vector3& axis = kPistolMagazineAxis;
  // A part laid along the magazine's axis, `along` from `centre`.
  auto raked = [&](const Vector3& centre, float along) {
    return frame_yz(centre + axis * along, axis, {0, 0, 1});
  };

  Part frame("Frame");
  frame.rounded(finish, {0, 0.022f, -0.075f}, {0.03f, 0.03f, 0.2f}, 0.006f)
      .rounded(finish, {0, -0.022f, -0.05f}, {0.009f, 0.008f, 0.058f}, 0.0035f)  // trigger guard
      .rounded(finish, {0, -0.006f, -0.078f}, {0.009f, 0.034f, 0.009f}, 0.0035f, -12.0f)
      .rounded(finish, {0, 0.002f, 0.031f}, {0.024f, 0.012f, 0.02f}, 0.005f)  // beavertail
      .add(finish, rounded_box({0.032f, 0.11f, 0.05f}, 0.009f), raked({0, -0.047f, 0.009f}, 0))
      .add(dark, rounded_box({0.0355f, 0.085f, 0.04f}, 0.008f),
           raked({0, -0.047f, 0.008f}, -0.008f));  // grip panels
  pistol.add(frame.node());

  Part slide("Slide");
  slide.rounded(finish, {0, 0.058f, -0.09f}, {0.032f, 0.042f, 0.27f}, 0.007f)
      .rounded(dark, {0, 0.0805f, -0.095f}, {0.012f, 0.005f, 0.2f}, 0.002f)        // top rib
      .rounded(dark, {0.0155f, 0.064f, -0.055f}, {0.003f, 0.016f, 0.05f}, 0.001f)  // port
      .rounded(dark, {0, 0.0835f, 0.03f}, {0.02f, 0.009f, 0.01f}, 0.002f)          // rear sight
      .rounded(dark, {0, 0.0845f, -0.21f}, {0.006f, 0.01f, 0.01f}, 0.0018f)        // front sight
      // The bore's end, a hair proud of the slide's face.
      .rod(dark, {0, 0.058f, -0.2f}, {0, 0.058f, -0.2253f}, 0.0075f);
  for (int i = 0; i < 5; ++i)  // grip serrations at the back
    slide.rounded(dark, {0, 0.056f, 0.008f + 0.007f * i}, {0.0335f, 0.026f, 0.0025f}, 0.001f);
  pistol.add(slide.node());

  Part hammer("Hammer");
  hammer.rounded(dark, {0, 0.008f, 0.004f}, {0.01f, 0.02f, 0.012f}, 0.003f)
      .rounded(dark, {0, 0.017f, 0.002f}, {0.01f, 0.006f, 0.01f}, 0.002f, -15.0f);  // spur
  pistol.add(hammer.node(Transform3D(Vector3(0, 0.045f, 0.035f))));

  Part trigger("Trigger");
  trigger.rounded(dark, {0, -0.011f, 0}, {0.006f, 0.022f, 0.008f}, 0.0025f, 10.0f);
  pistol.add(trigger.node(Transform3D(Vector3(0, 0.004f, -0.04f))));

  Part magazine("Magazine");
  magazine.add(dark, rounded_box({0.022f, 0.115f, 0.04f}, 0.004f), raked({0, -0.052f, 0.0095f}, 0))
      .add(finish, rounded_box({0.026f, 0.01f, 0.044f}, 0.004f),
           raked({0, -0.052f, 0.0095f}, -0.0615f));  // base plate
  pistol.add(magazine.node());

  pistol.add(empty("Muzzle", {0, 0.058f, -0.226f}));
  // Over the rear sight's top to the front sight's.
  pistol.add({"Sight", sight_line({0, 0.088f, 0.03f}, {0, 0.0895f, -0.21f}), nullptr, {}});
  // Where the arms rig's hands go: the right palm round the grip, the left cupping it from the
  // other side; the elbows bend out, down and back. Children of the pistol, so that the
  // reload's hand offsets (pistol frame) apply to them as they are.
  pistol.add(
      {"right_hand",
       arms_hand_pose(HandSide::Right, {0.016f, -0.02f, 0.012f}, {-1, 0, 0}, {0, -0.25f, -0.97f}),
       nullptr,
       {}});
  pistol.add(
      {"left_hand",
       arms_hand_pose(HandSide::Left, {-0.018f, -0.04f, 0.004f}, {1, 0, 0}, {0, -0.3f, -0.95f}),
       nullptr,
       {}});
  pistol.add(empty("right_pole", {0.3f, -0.3f, 0.25f}));
  pistol.add(empty("left_pole", {-0.3f, -0.35f, 0.15f}));
  return pistol;
}

ModelNode build_shotgun() {
  // A short double-barrelled shotgun, 0.62 m from the muzzles (z -0.45) to the butt (z 0.17).
  const MaterialRef metal = make_material("shotgun", Color(0.4f, 0.4f, 0.42f), 0.4f, 0.5f);
  const MaterialRef wood = make_material("shotgun_wood", Color(0.42f, 0.25f, 0.13f), 0.55f);
  const MaterialRef bore = make_material("shotgun_bore", Color(0.05f, 0.05f, 0.05f), 0.7f);
  ModelNode gun{"Shotgun", {}, nullptr, {}};

  Part stock("Stock");
  stock
      .profile(wood, {{-0.03f, 0.085f}, {-0.03f, 0.03f}, {0.158f, -0.038f}, {0.158f, 0.068f}},
               0.04f, 0.007f)
      .profile(wood, {{-0.06f, 0.05f}, {-0.02f, 0.06f}, {0.0f, -0.06f}, {-0.04f, -0.065f}}, 0.034f,
               0.006f)                                                              // grip
      .rounded(metal, {0, 0.015f, 0.164f}, {0.042f, 0.108f, 0.012f}, 0.004f)        // butt plate
      .rounded(metal, {0, -0.062f, -0.02f}, {0.03f, 0.008f, 0.04f}, 0.003f, 8.0f);  // grip cap
  gun.add(stock.node());

  Part receiver("Receiver");
  receiver.rounded(metal, {0, 0.05f, -0.095f}, {0.062f, 0.08f, 0.09f}, 0.01f)
      .rounded(metal, {0, 0.045f, -0.1f}, {0.065f, 0.05f, 0.06f}, 0.008f)       // side plates
      .rounded(metal, {0, 0.086f, -0.04f}, {0.02f, 0.01f, 0.07f}, 0.004f)       // top strap
      .rounded(metal, {0, -0.001f, -0.08f}, {0.012f, 0.008f, 0.068f}, 0.0035f)  // trigger guard
      .rounded(metal, {0, 0.012f, -0.112f}, {0.012f, 0.03f, 0.009f}, 0.0035f, -15.0f);
  gun.add(receiver.node());

  // The barrels pivot on their hinge at the receiver's lower front edge.
  const Vector3 hinge(0, 0.02f, -0.14f);
  constexpr float kBore = 0.0145f, kBarrelY = 0.045f, kBarrelLength = 0.31f;
  Part barrels("Barrels");
  for (const float x : {kBore, -kBore}) {
    barrels.rod(metal, {x, kBarrelY, 0}, {x, kBarrelY, -kBarrelLength}, kBore)
        .rod(metal, {x, kBarrelY, -0.01f}, {x, kBarrelY, -0.045f}, kBore + 0.0015f)  // breech
        // The bore's mouth, a hair proud of the muzzle's face.
        .rod(bore, {x, kBarrelY, -kBarrelLength + 0.01f}, {x, kBarrelY, -kBarrelLength - 0.0003f},
             kBore * 0.72f);
  }
  barrels
      .rounded(metal, {0, kBarrelY + 0.016f, -kBarrelLength * 0.5f},
               {0.008f, 0.006f, kBarrelLength - 0.004f}, 0.002f)  // rib
      .rod(metal, {0, kBarrelY + 0.019f, -0.296f}, {0, kBarrelY + 0.024f, -0.296f},
           0.0028f)                                                          // bead
      .rounded(metal, {0, 0.024f, -0.02f}, {0.022f, 0.02f, 0.035f}, 0.005f)  // lug
      .rounded(wood, {0, 0.018f, -0.1f}, {0.05f, 0.03f, 0.18f}, 0.012f);     // fore-end
  ModelNode& barrel_node = gun.add(barrels.node(Transform3D(hinge)));
  // Chambers face back (+Z), the way the shells are pulled out.
  barrel_node.add(empty("Chamber_R", {kBore, kBarrelY, 0}));
  barrel_node.add(empty("Chamber_L", {-kBore, kBarrelY, 0}));
  barrel_node.add(empty("Muzzle_R", {kBore, kBarrelY, -kBarrelLength}));
  barrel_node.add(empty("Muzzle_L", {-kBore, kBarrelY, -kBarrelLength}));

  // Over the top lever's front along the rib to the bead's top (the barrels closed).
  gun.add({"Sight",
           sight_line({0, 0.098f, -0.095f}, hinge + Vector3(0, kBarrelY + 0.024f, -0.296f)),
           nullptr,
           {}});

  Part lever("Lever");
  lever.rounded(metal, {0, 0.004f, 0.02f}, {0.012f, 0.008f, 0.04f}, 0.003f)
      .rounded(metal, {0.006f, 0.006f, 0.04f}, {0.02f, 0.006f, 0.012f}, 0.0025f);  // thumb piece
  gun.add(lever.node(Transform3D(Vector3(0, 0.09f, -0.1f))));
  for (const auto& [name, z] :
       {std::pair{"TriggerFront", -0.09f}, std::pair{"TriggerRear", -0.07f}}) {
    Part trigger(name);
    trigger.rounded(metal, {0, -0.01f, 0}, {0.006f, 0.02f, 0.007f}, 0.0025f, 10.0f);
    gun.add(trigger.node(Transform3D(Vector3(0, 0.012f, z))));
  }
  // Hand targets beside (not under) the barrels: the left hand rides the fore-end through the
  // barrels' rest, which the weapon works out itself.
  gun.add({"right_hand",
           arms_hand_pose(HandSide::Right, {0.017f, 0.0f, -0.03f}, {-1, 0, 0}, {0, -0.6f, -0.8f}),
           nullptr,
           {}});
  gun.add({"left_hand",
           arms_hand_pose(HandSide::Left, {0, 0.023f, -0.25f}, {0, 1, 0}, {0.8f, 0, -0.6f}),
           nullptr,
           {}});
  gun.add(empty("right_pole", {0.3f, -0.3f, 0.2f}));
  gun.add(empty("left_pole", {-0.3f, -0.35f, 0.0f}));
  return gun;
}

ModelNode build_shotgun_shell() {
  const MaterialRef brass = make_material("shell_brass", Color(0.78f, 0.6f, 0.25f), 0.3f, 1.0f);
  const MaterialRef hull = make_material("shell_hull", Color(0.6f, 0.07f, 0.05f), 0.5f);
  Part shell("Shell");
  shell.rod(brass, {0, 0, 0}, {0, 0, -0.012f}, 0.0112f)
      .rod(hull, {0, 0, -0.012f}, {0, 0, -0.065f}, 0.0105f);
  ModelNode root{"Shell", {}, nullptr, {}};
  root.add(shell.node());
  return root;
}

namespace {

void copy_meshes(const ModelNode& node, const Transform3D& to_root, const Transform3D& display,
                 ModelNode& out) {
  if (node.mesh) {
    // Bake the placement and the unit change into the vertices: display meshes stand alone.
    auto mesh = eng::make_ref<eng::Mesh>();
    mesh->resource_name = node.mesh->resource_name;
    const Transform3D place = display * to_root;
    for (int s = 0; s < node.mesh->get_surface_count(); ++s) {
      SurfaceBuilder b;
      b.add(node.mesh->surface_get_arrays(s), place, -1, SurfaceBuilder::Uv::Keep);
      mesh->add_surface(eng::PrimitiveType::Triangles, b.build(),
                        node.mesh->surface_get_material(s), node.mesh->surface_get_name(s));
    }
    out.add(ModelNode{node.name, {}, mesh, {}});
  }
  for (const ModelNode& c : node.children) copy_meshes(c, to_root * c.transform, display, out);
}

}  // namespace

ModelNode display_model(const ModelNode& gun, const GunFit& fit, bool plus_z) {
  Basis b = eng::basis_from_scale(Vector3(1.0f / fit.k));
  if (plus_z) b = eng::basis_from_axis_angle(Vector3(0, 1, 0), static_cast<float>(eng::PI)) * b;
  ModelNode out{gun.name, {}, nullptr, {}};
  copy_meshes(gun, Transform3D(), Transform3D(b, Vector3(0)), out);
  return out;
}

}  // namespace assetgen
