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
  // A rod from a to b.
  Part& rod(const MaterialRef& m, const Vector3& a, const Vector3& b, float radius) {
    return add(m, cylinder(radius, glm::length(b - a), 14), segment_frame(a, b));
  }
  // A side profile: an outline in the (z, y) plane, `width` thick across x.
  Part& profile(const MaterialRef& m, std::vector<Vector2> zy, float width, float x = 0.0f) {
    // Counter-clockwise as the prism wants it.
    float area = 0.0f;
    for (size_t i = 0; i < zy.size(); ++i) {
      const Vector2 a = zy[i], b = zy[(i + 1) % zy.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0.0f) std::reverse(zy.begin(), zy.end());
    // Prism x -> z, y -> y, z -> x.
    return add(
        m, prism(zy, width),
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

// The pistol's magazine slides into its raked grip along this axis (pistol frame).
const Vector3 kPistolMagazineAxis = glm::normalize(Vector3(0.0f, 0.981355f, -0.192204f));

}  // namespace

ModelNode build_rifle() {
  // An AK-pattern rifle, 0.94 m from the muzzle (z -0.64) to the butt (z 0.30).
  const MaterialRef body = make_material("ak74m", Color(0.3f, 0.29f, 0.27f), 0.6f, 0.2f);
  const MaterialRef steel = make_material("rifle_steel", Color(0.4f, 0.41f, 0.43f), 0.4f, 0.5f);
  ModelNode rifle{"Rifle", {}, nullptr, {}};

  Part receiver("Receiver");
  receiver.block(body, {0, 0.07f, -0.075f}, {0.05f, 0.075f, 0.25f})
      .block(body, {0, 0.116f, -0.16f}, {0.03f, 0.018f, 0.05f})     // rear sight block
      .block(body, {0, 0.0f, -0.045f}, {0.012f, 0.008f, 0.07f})     // trigger guard
      .block(body, {0, 0.018f, -0.035f}, {0.006f, 0.02f, 0.008f});  // trigger
  rifle.add(receiver.node());

  Part stock("Stock");
  stock.profile(body, {{0.04f, 0.035f}, {0.30f, -0.035f}, {0.30f, 0.08f}, {0.04f, 0.10f}}, 0.042f);
  rifle.add(stock.node());

  Part grip("Grip");
  grip.profile(body, {{-0.02f, 0.036f}, {0.02f, 0.036f}, {0.045f, -0.075f}, {0.01f, -0.08f}},
               0.032f);
  rifle.add(grip.node());

  Part magazine("Magazine");
  magazine.profile(body,
                   {{-0.035f, 0.034f},
                    {-0.07f, -0.07f},
                    {-0.105f, -0.175f},
                    {-0.16f, -0.16f},
                    {-0.125f, -0.06f},
                    {-0.085f, 0.034f}},
                   0.03f);
  rifle.add(magazine.node());

  Part guard("Guard");
  guard.block(body, {0, 0.066f, -0.3f}, {0.056f, 0.05f, 0.2f})
      .rod(body, {0, 0.102f, -0.2f}, {0, 0.102f, -0.45f}, 0.011f);  // gas tube
  rifle.add(guard.node());

  Part barrel("Barrel");
  barrel.rod(steel, {0, 0.072f, -0.2f}, {0, 0.072f, -0.6f}, 0.011f)
      .block(steel, {0, 0.094f, -0.565f}, {0.012f, 0.035f, 0.015f})    // front sight
      .rod(steel, {0, 0.072f, -0.595f}, {0, 0.072f, -0.64f}, 0.015f);  // muzzle device
  rifle.add(barrel.node());
  return rifle;
}

ModelNode build_pistol() {
  // A heavy pistol, 0.27 m from the slide's front (z -0.225) to its back (z 0.045).
  const MaterialRef finish = make_material("deagle", Color(0.5f, 0.51f, 0.53f), 0.35f, 0.5f);
  const MaterialRef dark = make_material("deagle_steel", Color(0.3f, 0.3f, 0.32f), 0.45f, 0.4f);
  ModelNode pistol{"Pistol", {}, nullptr, {}};
  const Vector3& axis = kPistolMagazineAxis;

  Part frame("Frame");
  frame.block(finish, {0, 0.022f, -0.075f}, {0.03f, 0.03f, 0.2f})
      .block(finish, {0, -0.022f, -0.05f}, {0.008f, 0.008f, 0.055f})  // trigger guard
      .block(finish, {0, -0.007f, -0.077f}, {0.008f, 0.03f, 0.008f})
      .add(finish, box({0.032f, 0.11f, 0.05f}),
           frame_yz({0, -0.047f, 0.009f}, axis, {0, 0, 1}));  // grip
  pistol.add(frame.node());

  Part slide("Slide");
  slide.block(finish, {0, 0.058f, -0.09f}, {0.032f, 0.042f, 0.27f})
      .block(dark, {0, 0.082f, 0.03f}, {0.02f, 0.007f, 0.01f})     // rear sight
      .block(dark, {0, 0.082f, -0.21f}, {0.006f, 0.007f, 0.01f});  // front sight
  pistol.add(slide.node());

  Part hammer("Hammer");
  hammer.block(dark, {0, 0.008f, 0.004f}, {0.01f, 0.02f, 0.012f});
  pistol.add(hammer.node(Transform3D(Vector3(0, 0.045f, 0.035f))));

  Part trigger("Trigger");
  trigger.block(dark, {0, -0.011f, 0}, {0.006f, 0.022f, 0.008f});
  pistol.add(trigger.node(Transform3D(Vector3(0, 0.004f, -0.04f))));

  Part magazine("Magazine");
  magazine.add(dark, box({0.022f, 0.115f, 0.04f}),
               frame_yz({0, -0.052f, 0.0095f}, axis, {0, 0, 1}));
  pistol.add(magazine.node());

  pistol.add(empty("Muzzle", {0, 0.058f, -0.226f}));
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
  const MaterialRef wood = make_material("shotgun_wood", Color(0.36f, 0.21f, 0.11f), 0.6f);
  ModelNode gun{"Shotgun", {}, nullptr, {}};

  Part stock("Stock");
  stock.profile(wood, {{-0.03f, 0.085f}, {-0.03f, 0.03f}, {0.17f, -0.04f}, {0.17f, 0.07f}}, 0.04f)
      .profile(wood, {{-0.06f, 0.05f}, {-0.02f, 0.06f}, {0.0f, -0.06f}, {-0.04f, -0.065f}},
               0.034f);  // grip
  gun.add(stock.node());

  Part receiver("Receiver");
  receiver.block(metal, {0, 0.05f, -0.095f}, {0.062f, 0.08f, 0.09f})
      .block(metal, {0, 0.0f, -0.08f}, {0.012f, 0.008f, 0.065f});  // trigger guard
  gun.add(receiver.node());

  // The barrels pivot on their hinge at the receiver's lower front edge.
  const Vector3 hinge(0, 0.02f, -0.14f);
  constexpr float kBore = 0.0145f, kBarrelY = 0.045f, kBarrelLength = 0.31f;
  Part barrels("Barrels");
  for (const float x : {kBore, -kBore})
    barrels.rod(metal, {x, kBarrelY, 0}, {x, kBarrelY, -kBarrelLength}, kBore);
  barrels
      .block(metal, {0, kBarrelY + 0.016f, -kBarrelLength * 0.5f},
             {0.008f, 0.006f, kBarrelLength})                   // rib
      .block(wood, {0, 0.018f, -0.1f}, {0.05f, 0.03f, 0.18f});  // fore-end
  ModelNode& barrel_node = gun.add(barrels.node(Transform3D(hinge)));
  // Chambers face back (+Z), the way the shells are pulled out.
  barrel_node.add(empty("Chamber_R", {kBore, kBarrelY, 0}));
  barrel_node.add(empty("Chamber_L", {-kBore, kBarrelY, 0}));
  barrel_node.add(empty("Muzzle_R", {kBore, kBarrelY, -kBarrelLength}));
  barrel_node.add(empty("Muzzle_L", {-kBore, kBarrelY, -kBarrelLength}));

  Part lever("Lever");
  lever.block(metal, {0, 0.004f, 0.02f}, {0.012f, 0.008f, 0.04f});
  gun.add(lever.node(Transform3D(Vector3(0, 0.09f, -0.1f))));
  for (const auto& [name, z] :
       {std::pair{"TriggerFront", -0.09f}, std::pair{"TriggerRear", -0.07f}}) {
    Part trigger(name);
    trigger.block(metal, {0, -0.01f, 0}, {0.006f, 0.02f, 0.007f});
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
