// glTF writing: our node tree into a tinygltf model, then one binary .glb.

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/gltf.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/text.h"
#include "engine/scene3d/color_space.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {

namespace {

// Turns a node tree into a tinygltf model and serialises it as one .glb held in memory or written
// to disk. A first walk over the tree appends nodes, meshes, materials and textures, and only
// notes down skinned meshes and animation players. Skins and then animations are written after
// that walk, because both refer to nodes by index and their targets may come later in the tree
// than the node that names them. All binary data goes into one shared buffer, and objects refer to
// each other by their position in the model's arrays, so entries are only appended. The first
// failure is kept as the error text and stops the walk.
class Exporter {
 public:
  bool run(const Node& root);
  tinygltf::Model& model() { return m_; }
  const std::string& error() const { return error_; }

 private:
  // A mesh node whose skin is still to be written. The skeleton may lie later in the tree than the
  // mesh, so the link is made in write_skins once the joint nodes have indices. The pointers are
  // borrowed from the tree being exported, which has to stay alive and unchanged during run().
  struct SkinUse {
    int node;
    const Skin* skin;
    const Skeleton3D* skeleton;
  };

  // Keeps the first message only, so a follow-on failure cannot hide the cause. It returns false
  // to let bool methods write "return fail(...)"; the void methods rely on their callers looking
  // at error_ instead.
  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  int add_view(const void* data, std::size_t bytes, int target);
  int add_accessor(const void* data, std::size_t count, int component_type, int type, int target,
                   std::size_t component_size);
  int add_floats(const float* data, std::size_t count, int type, int target);
  int add_positions(const std::vector<Vector3>& v);

  int add_node(int parent, const std::string& name, const Transform3D& t);
  void write_children(const Node& node, int parent);
  void write_node(const Node& node, int parent);
  void write_skeleton(const Skeleton3D& skel, int index);
  int mesh_index(const Mesh& mesh);
  int material_index(const Material& material);
  int texture_index(const Texture2D& texture);
  bool write_skins();
  bool write_animations();

  tinygltf::Model m_;
  std::string error_;
  // Holds nodes that got a glTF node of their own. The root, animation players, skeleton modifiers
  // and bone attachments directly under a skeleton are absent, so an animation track aimed at one
  // of them finds no target.
  std::unordered_map<const Node*, int> node_index_;
  // Joint node indices by bone index, per skeleton. Having an entry here is also the test for
  // whether a skeleton was part of the written tree.
  std::unordered_map<const Skeleton3D*, std::vector<int>> bone_nodes_;
  // This cache and the two below are keyed by address, so a resource used by several nodes is
  // written once and shared by index.
  std::unordered_map<const Mesh*, int> meshes_;
  std::unordered_map<const Material*, int> materials_;
  std::unordered_map<const Texture2D*, int> textures_;
  // Samplers by (minification filter, wrap mode). The magnification filter follows from the first
  // of the pair, so it needs no place in the key.
  std::map<std::pair<int, int>, int> samplers_;
  std::vector<SkinUse> skin_uses_;
  std::vector<const AnimationPlayer*> players_;
};

// ---------------------------------------------------------------------------------------
// Buffer data

int Exporter::add_view(const void* data, std::size_t bytes, int target) {
  std::vector<unsigned char>& bin = m_.buffers[0].data;
  // Rounds the size up to a multiple of four and fills the gap with zeros: 5 becomes 8, and 8
  // stays 8. This has to come before byteOffset is taken, or the offset would point into the
  // padding.
  bin.resize((bin.size() + 3) & ~std::size_t(3), 0);  // views start 4-byte aligned
  tinygltf::BufferView v;
  v.buffer = 0;
  v.byteOffset = bin.size();
  v.byteLength = bytes;
  v.target = target;
  const auto* p = static_cast<const unsigned char*>(data);
  bin.insert(bin.end(), p, p + bytes);
  m_.bufferViews.push_back(std::move(v));
  return static_cast<int>(m_.bufferViews.size()) - 1;
}

// Gives each accessor a view of its own, tightly packed from offset 0. The caller must supply
// count elements of the given type; for 10 VEC3 floats that is 10 * 3 * 4 = 120 bytes.
int Exporter::add_accessor(const void* data, std::size_t count, int component_type, int type,
                           int target, std::size_t component_size) {
  const std::size_t components = static_cast<std::size_t>(tinygltf::GetNumComponentsInType(type));
  tinygltf::Accessor a;
  a.bufferView = add_view(data, count * components * component_size, target);
  a.byteOffset = 0;
  a.componentType = component_type;
  a.count = count;
  a.type = type;
  a.normalized = false;
  m_.accessors.push_back(std::move(a));
  return static_cast<int>(m_.accessors.size()) - 1;
}

// Here count is in elements, not floats: 10 VEC3 elements mean 30 floats are read from data.
// Vector arrays are passed as a pointer to their first component, which relies on their elements
// being plain floats without gaps.
int Exporter::add_floats(const float* data, std::size_t count, int type, int target) {
  return add_accessor(data, count, TINYGLTF_COMPONENT_TYPE_FLOAT, type, target, 4);
}

// Positions carry their bounds, as readers expect.
int Exporter::add_positions(const std::vector<Vector3>& v) {
  // Needs at least one position, since v[0] is read here and again as the start of the bounds.
  // mesh_index skips surfaces without positions before it calls this.
  const int index = add_floats(&v[0].x, v.size(), TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
  Vector3 lo = v[0], hi = v[0];
  for (const Vector3& p : v) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  m_.accessors[index].minValues = {lo.x, lo.y, lo.z};
  m_.accessors[index].maxValues = {hi.x, hi.y, hi.z};
  return index;
}

// ---------------------------------------------------------------------------------------
// Nodes

int Exporter::add_node(int parent, const std::string& name, const Transform3D& t) {
  tinygltf::Node g;
  g.name = name;
  const BonePose p = BonePose::from_transform(t);
  // Parts that equal glTF's defaults (zero translation, identity rotation, unit scale) are left
  // out, since a reader fills them in itself.
  if (p.position != VECTOR3_ZERO) g.translation = {p.position.x, p.position.y, p.position.z};
  if (p.rotation != Quaternion())
    g.rotation = {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w};
  if (!is_equal_approx(p.scale, VECTOR3_ONE, 1e-6)) g.scale = {p.scale.x, p.scale.y, p.scale.z};
  // The index is taken before the push, so it is the slot the new node lands in. The parent is
  // reached by index afterwards because the push may have moved the nodes vector.
  const int index = static_cast<int>(m_.nodes.size());
  m_.nodes.push_back(std::move(g));
  if (parent >= 0)
    m_.nodes[parent].children.push_back(index);
  else
    m_.scenes[0].nodes.push_back(index);
  return index;
}

// Looks at error_ before each child, so a failure deep in the tree ends the walk at all levels
// above it.
void Exporter::write_children(const Node& node, int parent) {
  for (int i = 0; i < node.get_child_count() && error_.empty(); ++i)
    write_node(*node.get_child(i), parent);
}

// Writes one node and what lies below it. Animation players are set aside and skeleton modifiers
// are dropped, and in both cases the walk does not go on to their children. A node that is not a
// Node3D still gets a glTF node, with an identity transform, so the hierarchy and the names are
// kept.
void Exporter::write_node(const Node& node, int parent) {
  if (const auto* player = dynamic_cast<const AnimationPlayer*>(&node)) {
    players_.push_back(player);
    return;
  }
  if (dynamic_cast<const SkeletonModifier3D*>(&node)) return;  // behaviour, not content
  const auto* n3 = dynamic_cast<const Node3D*>(&node);
  const int index = add_node(parent, node.get_name(), n3 ? n3->get_transform() : Transform3D());
  node_index_[&node] = index;
  if (const auto* mi = dynamic_cast<const MeshInstance3D*>(&node); mi && mi->get_mesh()) {
    m_.nodes[index].mesh = mesh_index(*mi->get_mesh());
    const auto* skin = dynamic_cast<const Skin*>(mi->skin.get());
    // A mesh counts as skinned only if it has a Skin and its path leads to a Skeleton3D. Otherwise
    // it is written as a plain mesh, without an error.
    const auto* skel = mi->skeleton_path.empty()
                           ? nullptr
                           : dynamic_cast<const Skeleton3D*>(mi->get_node(mi->skeleton_path));
    if (skin && skel) skin_uses_.push_back({index, skin, skel});
  }
  if (const auto* skel = dynamic_cast<const Skeleton3D*>(&node)) {
    // The skeleton writes its own children, because bone attachments among them need to be placed
    // under joints. Returning here keeps them from being written a second time.
    write_skeleton(*skel, index);
    return;
  }
  write_children(node, index);
}

// Bones become joint nodes under the skeleton's node; a bone attachment's children go under
// its bone's joint.
void Exporter::write_skeleton(const Skeleton3D& skel, int index) {
  // The reference stays valid while write_node below adds further skeletons to the map: an
  // unordered_map may rehash, but it does not move its elements.
  std::vector<int>& joints = bone_nodes_[&skel];
  for (int b = 0; b < skel.get_bone_count(); ++b) {
    // joints[parent] is read while the list is still growing, so a bone's parent must have a lower
    // index than the bone. A bone without a parent hangs under the skeleton's own node. The rest
    // transform is written, not the current pose.
    const int parent = skel.get_bone_parent(b);
    joints.push_back(add_node(parent >= 0 ? joints[parent] : index, skel.get_bone_name(b),
                              skel.get_bone_rest(b)));
  }
  for (int i = 0; i < skel.get_child_count() && error_.empty(); ++i) {
    const Node& child = *skel.get_child(i);
    const auto* attachment = dynamic_cast<const BoneAttachment3D*>(&child);
    if (!attachment) {
      write_node(child, index);
      continue;
    }
    // The stored index is used when it is in range; otherwise the bone is looked up by name. If
    // that finds nothing either, the export fails, because the attachment's children would have no
    // joint to hang under.
    int bone = attachment->get_bone_idx();
    if (bone < 0 || bone >= skel.get_bone_count())
      bone = skel.find_bone(attachment->get_bone_name());
    if (bone < 0) {
      fail(sprintf("bone attachment \"%s\" follows no bone of \"%s\"", child.get_name(),
                   skel.get_name()));
      return;
    }
    // The attachment itself gets no glTF node. Its children move straight under the joint, and the
    // importer puts an attachment there again.
    write_children(child, joints[bone]);
  }
}

// ---------------------------------------------------------------------------------------
// Meshes, materials, textures

int Exporter::mesh_index(const Mesh& mesh) {
  if (const auto it = meshes_.find(&mesh); it != meshes_.end()) return it->second;
  tinygltf::Mesh g;
  g.name = mesh.resource_name;
  for (int s = 0; s < mesh.get_surface_count(); ++s) {
    const MeshSurface& surface = mesh.get_surface(s);
    const SurfaceArrays& a = surface.arrays;
    if (a.positions.empty()) continue;
    tinygltf::Primitive p;
    p.material = surface.material ? material_index(*surface.material) : -1;
    // The value -1 means drawn without an index list; it is replaced below when the surface has
    // indices.
    p.indices = -1;
    switch (surface.primitive) {
      case PrimitiveType::Points:
        p.mode = TINYGLTF_MODE_POINTS;
        break;
      case PrimitiveType::Lines:
        p.mode = TINYGLTF_MODE_LINE;
        break;
      case PrimitiveType::LineStrip:
        p.mode = TINYGLTF_MODE_LINE_STRIP;
        break;
      case PrimitiveType::Triangles:
        p.mode = TINYGLTF_MODE_TRIANGLES;
        break;
      case PrimitiveType::TriangleStrip:
        p.mode = TINYGLTF_MODE_TRIANGLE_STRIP;
        break;
    }
    // The vertex count comes from the positions and is used for the other attributes too, so each
    // of those that is present must hold at least n elements.
    const std::size_t n = a.positions.size();
    constexpr int kVertex = TINYGLTF_TARGET_ARRAY_BUFFER;
    p.attributes["POSITION"] = add_positions(a.positions);
    if (!a.normals.empty())
      p.attributes["NORMAL"] = add_floats(&a.normals[0].x, n, TINYGLTF_TYPE_VEC3, kVertex);
    if (!a.tangents.empty())
      p.attributes["TANGENT"] = add_floats(&a.tangents[0].x, n, TINYGLTF_TYPE_VEC4, kVertex);
    if (!a.uvs.empty())
      p.attributes["TEXCOORD_0"] = add_floats(&a.uvs[0].x, n, TINYGLTF_TYPE_VEC2, kVertex);
    if (!a.uv2s.empty())
      p.attributes["TEXCOORD_1"] = add_floats(&a.uv2s[0].x, n, TINYGLTF_TYPE_VEC2, kVertex);
    if (!a.colors.empty())
      p.attributes["COLOR_0"] = add_floats(&a.colors[0].r, n, TINYGLTF_TYPE_VEC4, kVertex);
    if (!a.bones.empty()) {
      const int per = a.bones_per_vertex;
      // glTF carries bone influences in sets of four: 4 per vertex give JOINTS_0 and WEIGHTS_0,
      // and 8 give a second pair. The loop expects a multiple of four, as each set reads four full
      // entries.
      for (int set = 0; set * 4 < per; ++set) {
        std::vector<std::uint16_t> joints(n * 4);
        std::vector<float> weights(n * 4);
        for (std::size_t v = 0; v < n; ++v)
          for (int k = 0; k < 4; ++k) {
            // The source is interleaved by vertex with all sets together. With 8 per vertex,
            // vertex 2, set 1, k 3 reads entry 2 * 8 + 4 + 3 = 23, which goes to entry 2 * 4 + 3 =
            // 11 of this set's own array.
            const std::int32_t bone = a.bones[v * per + set * 4 + k];
            // Joints are stored as 16-bit numbers, so the value is clamped before the cast;
            // without that a negative number would wrap to a large index. The numbers count the
            // skin's binds, whose order write_skins keeps.
            joints[v * 4 + k] = static_cast<std::uint16_t>(std::clamp(bone, 0, 65535));
            weights[v * 4 + k] = a.weights[v * per + set * 4 + k];
          }
        const std::string suffix = std::to_string(set);
        p.attributes["JOINTS_" + suffix] =
            add_accessor(joints.data(), n, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                         TINYGLTF_TYPE_VEC4, kVertex, 2);
        p.attributes["WEIGHTS_" + suffix] =
            add_floats(weights.data(), n, TINYGLTF_TYPE_VEC4, kVertex);
      }
    }
    if (!a.indices.empty()) {
      // Indices are widened to 32 bits whatever their stored type, to match the component type and
      // the size of 4 passed below.
      std::vector<std::uint32_t> indices(a.indices.begin(), a.indices.end());
      p.indices = add_accessor(indices.data(), indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                               TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, 4);
    }
    g.primitives.push_back(std::move(p));
  }
  m_.meshes.push_back(std::move(g));
  const int index = static_cast<int>(m_.meshes.size()) - 1;
  meshes_[&mesh] = index;
  return index;
}

// Converts an authored sRGB colour to the linear factor that glTF stores. The base colour has four
// entries and the emissive factor three, hence the switch for alpha.
std::vector<double> linear_factor(const Color& srgb, bool alpha) {
  const Color c = srgb_to_linear(srgb);
  if (alpha) return {c.r, c.g, c.b, c.a};
  return {c.r, c.g, c.b};
}

// Returns the glTF index of a material, writing it on first use. Its textures are written along
// the way, so their indices are known before the material is stored.
int Exporter::material_index(const Material& material) {
  if (const auto it = materials_.find(&material); it != materials_.end()) return it->second;
  tinygltf::Material g;
  g.name = material.resource_name;
  // Shader materials have no glTF form: only their names travel.
  if (const auto* s = dynamic_cast<const StandardMaterial3D*>(&material)) {
    tinygltf::PbrMetallicRoughness& pbr = g.pbrMetallicRoughness;
    pbr.baseColorFactor = linear_factor(s->albedo_color, true);
    if (s->albedo_texture) pbr.baseColorTexture.index = texture_index(*s->albedo_texture);
    pbr.metallicFactor = s->metallic;
    pbr.roughnessFactor = s->roughness;
    // glTF has a single slot for metallic and roughness together, read from the blue and green
    // channels. The metallic texture takes the slot when it is set, and the roughness texture is
    // used only without one.
    if (const Ref<Texture2D>& mr = s->metallic_texture ? s->metallic_texture : s->roughness_texture)
      pbr.metallicRoughnessTexture.index = texture_index(*mr);
    if (s->normal_enabled && s->normal_texture) {
      g.normalTexture.index = texture_index(*s->normal_texture);
      g.normalTexture.scale = s->normal_scale;
    }
    if (s->ao_enabled && s->ao_texture) g.occlusionTexture.index = texture_index(*s->ao_texture);
    // Without emission the factor is left alone, and glTF's default for it is black, so a texture
    // without the switch would add no light anyway.
    if (s->emission_enabled) {
      g.emissiveFactor = linear_factor(s->emission, false);
      if (s->emission_texture) g.emissiveTexture.index = texture_index(*s->emission_texture);
    }
    using T = StandardMaterialSettings::Transparency;
    // Both blended kinds map to BLEND, as glTF knows no depth pre-pass; such a material comes back
    // from the importer as plain Alpha. Kinds not named here keep the opaque default.
    if (s->transparency == T::Alpha || s->transparency == T::AlphaDepthPrePass) {
      g.alphaMode = "BLEND";
    } else if (s->transparency == T::AlphaScissor) {
      g.alphaMode = "MASK";
      g.alphaCutoff = s->alpha_scissor_threshold;
    }
    g.doubleSided = s->cull_mode == StandardMaterialSettings::CullMode::Disabled;
  }
  m_.materials.push_back(std::move(g));
  const int index = static_cast<int>(m_.materials.size()) - 1;
  materials_[&material] = index;
  return index;
}

// Returns the glTF index of a texture, writing it on first use. The image is stored as PNG inside
// the shared buffer, so the result needs no files beside it. A texture without pixels keeps source
// -1 but still gets an entry, so materials can refer to it.
int Exporter::texture_index(const Texture2D& texture) {
  if (const auto it = textures_.find(&texture); it != textures_.end()) return it->second;
  const Ref<Image> image = texture.get_image();
  tinygltf::Texture t;
  t.name = texture.resource_name;
  t.source = -1;
  if (image && !image->is_empty()) {
    const std::vector<std::uint8_t> png = image->save_png_to_buffer();
    tinygltf::Image g;
    g.name = image->resource_name;
    g.mimeType = "image/png";
    g.bufferView = add_view(png.data(), png.size(), 0);
    m_.images.push_back(std::move(g));
    t.source = static_cast<int>(m_.images.size()) - 1;
  }
  // This is the minification filter. Only minification can use mipmaps in glTF, so the
  // magnification filter is reduced to nearest or linear further down.
  const int min = texture.filter == Texture2D::Filter::Nearest ? TINYGLTF_TEXTURE_FILTER_NEAREST
                  : texture.filter == Texture2D::Filter::Linear
                      ? TINYGLTF_TEXTURE_FILTER_LINEAR
                      : TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  const int wrap =
      texture.repeat ? TINYGLTF_TEXTURE_WRAP_REPEAT : TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  // The candidate index is the sampler count before the push, so it is right exactly when the pair
  // is new. For a known pair the map keeps the earlier index and no sampler is added.
  const auto [it, fresh] = samplers_.try_emplace({min, wrap}, static_cast<int>(m_.samplers.size()));
  if (fresh) {
    tinygltf::Sampler s;
    s.minFilter = min;
    s.magFilter = min == TINYGLTF_TEXTURE_FILTER_NEAREST ? TINYGLTF_TEXTURE_FILTER_NEAREST
                                                         : TINYGLTF_TEXTURE_FILTER_LINEAR;
    s.wrapS = s.wrapT = wrap;
    m_.samplers.push_back(std::move(s));
  }
  t.sampler = it->second;
  m_.textures.push_back(std::move(t));
  const int index = static_cast<int>(m_.textures.size()) - 1;
  textures_[&texture] = index;
  return index;
}

// ---------------------------------------------------------------------------------------
// Skins and animations

bool Exporter::write_skins() {
  // The key holds both pointers because the joints are node indices of one particular skeleton:
  // the same Skin on two skeletons needs two glTF skins.
  std::map<std::pair<const Skin*, const Skeleton3D*>, int> written;
  // Per skeleton, one flag for each bone that a mesh's skin already lists as a joint.
  std::unordered_map<const Skeleton3D*, std::vector<char>> covered;
  // Expects bones and poses of equal length and a skeleton that is already in bone_nodes_. Joint i
  // and matrix i belong together, so both lists are filled in the same loop.
  const auto add_skin = [&](const std::string& name, const Skeleton3D& skel,
                            const std::vector<int>& bones, const std::vector<Transform3D>& poses) {
    const auto it = bone_nodes_.find(&skel);
    tinygltf::Skin g;
    g.name = name;
    g.skeleton = node_index_.at(&skel);
    std::vector<float> matrices;
    for (std::size_t i = 0; i < bones.size(); ++i) {
      g.joints.push_back(it->second[bones[i]]);
      const glm::mat4 m = poses[i].to_mat4();
      // glm stores matrices column by column in 16 adjacent floats, which is also glTF's order, so
      // they are copied without transposing.
      matrices.insert(matrices.end(), &m[0][0], &m[0][0] + 16);
    }
    g.inverseBindMatrices = add_floats(matrices.data(), bones.size(), TINYGLTF_TYPE_MAT4, 0);
    m_.skins.push_back(std::move(g));
    return static_cast<int>(m_.skins.size()) - 1;
  };
  for (const SkinUse& use : skin_uses_) {
    if (!bone_nodes_.count(use.skeleton))
      return fail(sprintf("skeleton \"%s\" of a skinned mesh is not in the written tree",
                          use.skeleton->get_name()));
    const auto key = std::make_pair(use.skin, use.skeleton);
    auto it = written.find(key);
    if (it == written.end()) {
      std::vector<int> bones;
      std::vector<Transform3D> poses;
      std::vector<char>& seen = covered[use.skeleton];
      seen.resize(use.skeleton->get_bone_count(), 0);
      for (int b = 0; b < use.skin->get_bind_count(); ++b) {
        int bone = use.skin->get_bind_bone(b);
        // A negative bind bone means that the bind goes by name. The result is checked against the
        // skeleton before it is used as an index into seen and the joint list.
        if (bone < 0) bone = use.skeleton->find_bone(use.skin->get_bind_name(b));
        if (bone < 0 || bone >= use.skeleton->get_bone_count())
          return fail(sprintf("bind %d of skin \"%s\" names no bone of \"%s\"", b,
                              use.skin->resource_name, use.skeleton->get_name()));
        // Bones are added in bind order, since the joint numbers in the mesh are positions in this
        // list. Sorting it or removing duplicates would tie vertices to the wrong bones.
        bones.push_back(bone);
        poses.push_back(use.skin->get_bind_pose(b));
        seen[bone] = 1;
      }
      // A skin without binds is not written and its mesh node stays unskinned, because glTF does
      // not allow an empty joint list.
      if (bones.empty()) continue;
      it = written.emplace(key, add_skin(use.skin->resource_name, *use.skeleton, bones, poses))
               .first;
    }
    m_.nodes[use.node].skin = it->second;
  }
  // Joints are what makes a node a bone: a skin that no mesh uses lists every bone that
  // the meshes' skins leave out, so that none comes back as a plain node.
  // In the order the skeletons were written, so the same tree gives the same bytes.
  std::vector<const Skeleton3D*> skeletons;
  for (const auto& entry : bone_nodes_) skeletons.push_back(entry.first);
  // The map is ordered by hash of addresses, which can differ from run to run; node indices depend
  // only on the tree.
  std::sort(skeletons.begin(), skeletons.end(), [this](const Skeleton3D* a, const Skeleton3D* b) {
    return node_index_.at(a) < node_index_.at(b);
  });
  for (const Skeleton3D* skel : skeletons) {
    std::vector<char>& seen = covered[skel];
    seen.resize(bone_nodes_.at(skel).size(), 0);
    // Nothing is added when all bones are covered. A skeleton without bones also stops here, as
    // its list of flags is empty.
    if (std::find(seen.begin(), seen.end(), 0) == seen.end()) continue;
    std::vector<int> bones;
    std::vector<Transform3D> poses;
    // As soon as one bone is missing, the extra skin takes in all bones of the skeleton, covered
    // ones included. It thereby shares joints with the meshes' skins, and the importer joins skins
    // that share joints into one skeleton.
    for (int b = 0; b < skel->get_bone_count(); ++b) {
      bones.push_back(b);
      // The inverse of the bone's rest in skeleton space takes a vertex into the bone's own space,
      // which is what glTF expects as an inverse bind matrix.
      poses.push_back(skel->get_bone_global_rest(b).affine_inverse());
    }
    add_skin(skel->get_name(), *skel, bones, poses);
  }
  return true;
}

// Writes each clip of each noted player as a glTF animation, with one sampler and one channel per
// track that has keys. It relies on the node and joint indices from the tree walk.
bool Exporter::write_animations() {
  for (const AnimationPlayer* player : players_) {
    const Node* root = player->get_node(player->get_root_node());
    if (!root) return fail(sprintf("animation player \"%s\" has no root node", player->get_name()));
    for (const std::string& name : player->get_animation_list()) {
      const Ref<Animation> clip = player->get_animation(name);
      tinygltf::Animation g;
      g.name = name;
      for (int t = 0; t < clip->get_track_count(); ++t) {
        const int keys = clip->track_get_key_count(t);
        if (keys == 0) continue;
        const std::string& path = clip->track_get_path(t);
        const std::size_t colon = path.find(':');
        // A path reads "node/path" or "node/path:bone". Without a colon the position is npos and
        // substr yields the whole text; an empty node part means the player's root node.
        const std::string_view node_path = std::string_view(path).substr(0, colon);
        const Node* target = node_path.empty() ? root : root->get_node(node_path);
        int node = -1;
        if (colon != std::string::npos) {
          const auto* skel = dynamic_cast<const Skeleton3D*>(target);
          // A bone track needs a skeleton that was written and a bone of that name; otherwise node
          // stays -1 and the export fails below. A path that leads to no node ends the same way,
          // as null is not a key in node_index_.
          const auto joints = skel ? bone_nodes_.find(skel) : bone_nodes_.end();
          const int bone = skel ? skel->find_bone(std::string_view(path).substr(colon + 1)) : -1;
          if (joints != bone_nodes_.end() && bone >= 0) node = joints->second[bone];
        } else if (const auto it = node_index_.find(target); it != node_index_.end()) {
          node = it->second;
        }
        if (node < 0)
          return fail(
              sprintf("track \"%s\" of animation \"%s\" has no written target", path, name));

        std::vector<float> times(keys);
        const bool rotation = clip->track_get_type(t) == Animation::TrackType::ROTATION;
        // Key values arrive as four floats whatever the track type. Rotations use all four and
        // positions and scales the first three, so two position keys give 6 floats in values.
        const int width = rotation ? 4 : 3;
        std::vector<float> values;
        for (int k = 0; k < keys; ++k) {
          times[k] = static_cast<float>(clip->track_get_key_time(t, k));
          const Vector4 v = clip->track_get_key_value(t, k);
          values.insert(values.end(), &v.x, &v.x + width);
        }
        tinygltf::AnimationSampler s;
        s.input = add_floats(times.data(), times.size(), TINYGLTF_TYPE_SCALAR, 0);
        // glTF requires bounds on key times. Taking the first and the last as minimum and maximum
        // relies on the track keeping its keys in ascending time order.
        m_.accessors[s.input].minValues = {times.front()};
        m_.accessors[s.input].maxValues = {times.back()};
        s.output =
            add_floats(values.data(), keys, rotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, 0);
        s.interpolation = clip->track_get_interpolation_type(t) == Animation::Interpolation::STEP
                              ? "STEP"
                              : "LINEAR";
        tinygltf::AnimationChannel c;
        // Taken before the push below, so it is the index the sampler is about to get within this
        // animation.
        c.sampler = static_cast<int>(g.samplers.size());
        c.target_node = node;
        c.target_path = rotation                                                    ? "rotation"
                        : clip->track_get_type(t) == Animation::TrackType::POSITION ? "translation"
                                                                                    : "scale";
        g.samplers.push_back(std::move(s));
        g.channels.push_back(std::move(c));
      }
      // A clip whose tracks are all empty is left out, since glTF asks for at least one channel
      // per animation.
      if (!g.channels.empty()) m_.animations.push_back(std::move(g));
    }
  }
  return true;
}

// Runs the export once on a fresh Exporter. Buffer 0 and scene 0 must exist before the walk,
// because add_view and add_node write into them unchecked. The root itself does not become a node:
// its name goes to the scene and its children become scene roots.
bool Exporter::run(const Node& root) {
  m_.asset.version = "2.0";
  m_.asset.generator = "Korvane";
  m_.buffers.emplace_back();
  m_.scenes.emplace_back();
  m_.scenes[0].name = root.get_name();
  m_.defaultScene = 0;
  write_children(root, -1);
  if (!error_.empty() || !write_skins() || !write_animations()) return false;
  // glTF does not allow a buffer of length zero, so a tree of bare nodes is written without one.
  if (m_.buffers[0].data.empty()) m_.buffers.clear();
  return true;
}

}  // namespace

// Returns the .glb bytes, or an empty vector on failure with the reason in error if the caller
// passed one. On success error is left untouched.
std::vector<std::uint8_t> save_glb_to_memory(const Node& root, std::string* error) {
  Exporter exporter;
  if (!exporter.run(root)) {
    if (error) *error = exporter.error();
    return {};
  }
  std::ostringstream out;
  try {
    tinygltf::TinyGLTF writer;
    // The two flags ask for compact JSON and for the binary container.
    if (!writer.WriteGltfSceneToStream(&exporter.model(), out, false, true)) {
      if (error) *error = "the glTF writer failed";
      return {};
    }
  } catch (const std::exception& e) {  // its JSON library refuses texts that are not UTF-8
    if (error) *error = e.what();
    return {};
  }
  const std::string bytes = out.str();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Builds all the bytes before it opens the file, so a failed export leaves an existing file at
// that path as it was. A failure while writing can leave a truncated one.
bool save_glb(const Node& root, const std::string& path, std::string* error) {
  const std::vector<std::uint8_t> bytes = save_glb_to_memory(root, error);
  if (bytes.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the stream is tested only afterwards; a full disk
  // may not show up before this point.
  file.close();
  if (!file) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace eng
