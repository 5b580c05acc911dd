// glTF reading: tinygltf parses, we check every index and byte range and build the nodes.

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/gltf.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/color_space.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {

namespace {

// Element counts above this without data behind them (all-zero accessors) are refused.
constexpr std::size_t kMaxZeroFilled = std::size_t(1) << 24;
// Node trees are built and freed recursively: far deeper than any model, well short of the
// stack's end.
constexpr int kMaxDepth = 1024;

// Decoded images by glTF image index; filled by the parser's image callback.
struct ImageSink {
  // Entries stay null for images that failed to decode or were not delivered, so positions keep
  // matching the glTF indices.
  std::vector<Ref<Image>> images;
  // Collected during parsing and logged once by load(), when the model's name is at hand.
  std::string warnings;
};

// Called by tinygltf for each image it loads. It returns true even when decoding fails, because
// false would make the parser reject the whole file. The user pointer is the ImageSink that load()
// registered.
bool decode_image(tinygltf::Image* image, const int index, std::string* /*err*/,
                  std::string* /*warn*/, int, int, const unsigned char* bytes, int size,
                  void* user) {
  auto& sink = *static_cast<ImageSink*>(user);
  if (index < 0) return true;
  // Grows the list just far enough for this index. Slots skipped over are null until their own
  // image arrives.
  if (sink.images.size() <= std::size_t(index)) sink.images.resize(index + 1);
  std::string why;
  Ref<Image> decoded = size > 0 ? Image::load_from_memory(bytes, std::size_t(size), &why) : nullptr;
  if (!decoded) {
    // A broken texture costs its material the texture, not the whole model.
    sink.warnings += sprintf("image %d (%s) could not be decoded: %s; ", index, image->name, why);
    return true;
  }
  decoded->resource_name = image->name;
  sink.images[index] = std::move(decoded);
  return true;
}

// A node gives either a 16-number matrix or separate translation, rotation and scale. The matrix
// wins if it is there; parts that are absent or have the wrong length keep the BonePose default.
Transform3D node_transform(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    glm::mat4 m;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(n.matrix[c * 4 + r]);
    return Transform3D::from_mat4(m);
  }
  BonePose p;
  if (n.translation.size() == 3)
    p.position = Vector3(n.translation[0], n.translation[1], n.translation[2]);
  if (n.rotation.size() == 4) {
    // glTF stores x, y, z, w, while the quaternion's constructor takes w first.
    const Quaternion q(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]),
                       float(n.rotation[2]));
    const float len = glm::length(q);
    // Normalised here because the transform needs a unit quaternion. One of zero or non-finite
    // length has no direction to keep, so the default rotation stays.
    if (len > 1e-6f && std::isfinite(len)) p.rotation = q / len;
  }
  if (n.scale.size() == 3) p.scale = Vector3(n.scale[0], n.scale[1], n.scale[2]);
  return p.to_transform();
}

// The path from one node to another ("..", "../Skeleton3D", "Armature/Skeleton3D").
std::string relative_path(const Node* from, const Node* to) {
  // All ancestors of the start, itself included. Climbing from the target until one of them is met
  // gives the lowest common ancestor, and down collects the names passed on the way.
  std::vector<const Node*> up;
  for (const Node* n = from; n; n = n->get_parent()) up.push_back(n);
  std::vector<std::string> down;
  const Node* common = to;
  while (common && std::find(up.begin(), up.end(), common) == up.end()) {
    down.push_back(common->get_name());
    common = common->get_parent();
  }
  // The two nodes are in different trees, so there is no path between them. The empty result
  // differs from ".", which means the same node.
  if (!common) return {};
  std::string path;
  // One ".." for each step up to the common ancestor, then the collected names in reverse. From
  // A/Mesh to A/Skeleton3D that is one step up and one name down: "../Skeleton3D".
  for (const Node* n = from; n != common; n = n->get_parent()) path += path.empty() ? ".." : "/..";
  for (auto it = down.rbegin(); it != down.rend(); ++it) path += (path.empty() ? "" : "/") + *it;
  return path.empty() ? "." : path;
}

// Builds our node tree from a parsed model that it only reads. run() calls the steps in the order
// they depend on each other: the hierarchy check fills parent_ and depth_, textures come before
// materials and materials before meshes, and find_skeletons decides which nodes become bones
// before any node is built. Skins and animations come last, since they need the finished skeletons
// and the paths between nodes. The resource lists have one entry per glTF entry, so a glTF index
// works on them directly. Model and images are held by reference and must outlive it.
class Importer {
 public:
  Importer(const tinygltf::Model& model, ImageSink& images) : m_(model), images_(images) {}

  std::unique_ptr<Node3D> run(const std::string& root_name);
  const std::string& error() const { return error_; }

 private:
  // The bones of one future Skeleton3D. find_skeletons fills all but the node pointer, which
  // build_skeleton sets; the tree owns that node.
  struct SkeletonGroup {
    int host = -1;           // node that holds the skeleton; -1: the import root
    bool convert = false;    // the host itself becomes the Skeleton3D
    std::vector<int> bones;  // glTF nodes, parent first
    Skeleton3D* node = nullptr;
  };

  // Keeps the first message and returns false, so that the innermost and most exact reason reaches
  // the caller.
  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  bool check_hierarchy();
  bool read_floats(int accessor, std::vector<float>& out, int& components);
  bool read_uints(int accessor, std::vector<std::uint32_t>& out, int& components);
  bool locate(int accessor, const unsigned char*& data, std::size_t& stride, int& components);

  void make_textures();
  Ref<Texture2D> texture(int index) const;
  void make_materials();
  bool make_meshes();
  bool make_surface(const tinygltf::Primitive& p, Mesh& mesh, const std::string& mesh_name);
  bool find_skeletons();
  std::string bone_name(int node, std::unordered_map<std::string, int>& used) const;

  void build_node(int n, Node* parent);
  void build_skeleton(SkeletonGroup& g, Node* host_node);
  bool make_skins();
  bool make_animations(Node3D& root);

  const tinygltf::Model& m_;
  ImageSink& images_;
  std::string error_;

  // Parent of each glTF node, or -1 for a root. glTF stores only child lists, so check_hierarchy
  // inverts them.
  std::vector<int> parent_;
  // Distance of each node from its root, which itself has 0. find_skeletons uses it to look for
  // common ancestors.
  std::vector<int> depth_;
  // Null where a texture has no decoded image, so the indices still line up.
  std::vector<Ref<Texture2D>> textures_;
  std::vector<Ref<Material>> materials_;
  std::vector<Ref<Mesh>> meshes_;
  std::vector<SkeletonGroup> groups_;
  std::vector<int> group_of_bone_;  // per node: the group it is a bone of, or -1
  std::vector<int> bone_index_;     // per node: its index in its skeleton
  std::vector<int> group_of_host_;  // per node: the group it holds, or -1
  std::vector<Node*> built_;        // per node: what it became (null for bones)
  std::vector<Ref<Skin>> skins_;
  // Filled while nodes are built and resolved in make_skins, because a mesh can be built before
  // the skeleton it is bound to.
  std::vector<std::pair<MeshInstance3D*, int>> skinned_;  // mesh instance, skin index
};

// Makes sure the child lists form proper trees before anything walks them. The later recursion and
// the climbs along parent_ have no loop checks of their own and rely on this.
bool Importer::check_hierarchy() {
  const int n = static_cast<int>(m_.nodes.size());
  parent_.assign(n, -1);
  for (int i = 0; i < n; ++i)
    for (int c : m_.nodes[i].children) {
      if (c < 0 || c >= n) return fail(sprintf("node %d has a child %d that does not exist", i, c));
      // A node listed twice is refused as well, even by the same parent, as its parent is already
      // set the second time.
      if (parent_[c] >= 0 || c == i) return fail(sprintf("node %d has more than one parent", c));
      parent_[c] = i;
    }
  // Every node must reach a root: otherwise the parents form a loop.
  depth_.assign(n, -1);
  // Climbs from i until it meets a root's missing parent or a node of known depth, counting the
  // nodes passed in d. A path without a loop has at most n nodes, so more than n steps prove a
  // loop.
  for (int i = 0; i < n; ++i) {
    int d = 0, p = i;
    while (p >= 0 && depth_[p] < 0 && d <= n) {
      p = parent_[p];
      ++d;
    }
    if (d > n) return fail(sprintf("node %d is its own ancestor", i));
    const int base = p >= 0 ? depth_[p] + 1 : 0;
    // Walks the same path again and fills in the depths from the bottom up. For a chain 0, 1, 2
    // entered at node 2, d is 3 and base 0, so node 2 gets depth 2, node 1 gets 1 and node 0 gets
    // 0. Stored depths spare later nodes the climb.
    for (int q = i, k = d; k > 0; q = parent_[q], --k) depth_[q] = base + k - 1;
    if (depth_[i] >= kMaxDepth)
      return fail(sprintf("node %d lies more than %d levels deep", i, kMaxDepth));
  }
  for (const tinygltf::Scene& s : m_.scenes)
    for (int r : s.nodes)
      if (r < 0 || r >= n || parent_[r] >= 0)
        return fail(sprintf("scene root %d is not a root node", r));
  return true;
}

// Finds where an accessor's elements lie and checks that all of them are inside the buffer, so
// readers can step through without further checks. On success data may be null, which means that
// the accessor has no buffer view and its elements are all zero.
bool Importer::locate(int index, const unsigned char*& data, std::size_t& stride, int& components) {
  if (index < 0 || index >= static_cast<int>(m_.accessors.size()))
    return fail(sprintf("accessor %d does not exist", index));
  const tinygltf::Accessor& a = m_.accessors[index];
  if (a.sparse.isSparse)
    return fail(sprintf("accessor %d is sparse, which is not supported", index));
  components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
  const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  if (components <= 0 || size <= 0) return fail(sprintf("accessor %d has an unknown type", index));
  const std::size_t element = std::size_t(components) * std::size_t(size);
  data = nullptr;
  stride = element;
  if (a.bufferView < 0) {
    // Without a view the count is backed by no bytes in the file, so a tiny file could otherwise
    // ask for a huge allocation.
    if (a.count > kMaxZeroFilled) return fail(sprintf("accessor %d is too large", index));
    return true;
  }
  if (a.bufferView >= static_cast<int>(m_.bufferViews.size()))
    return fail(
        sprintf("accessor %d uses buffer view %d that does not exist", index, a.bufferView));
  const tinygltf::BufferView& v = m_.bufferViews[a.bufferView];
  if (v.buffer < 0 || v.buffer >= static_cast<int>(m_.buffers.size()))
    return fail(
        sprintf("buffer view %d uses buffer %d that does not exist", a.bufferView, v.buffer));
  const std::vector<unsigned char>& buffer = m_.buffers[v.buffer].data;
  // A stride of 0 means tightly packed, for which stride already holds the element size.
  if (v.byteStride != 0) stride = v.byteStride;
  // Checked by division: a huge count must not wrap the end around to a small number.
  const auto fits = [&] {
    if (a.byteOffset > v.byteLength) return false;
    const std::size_t room = v.byteLength - a.byteOffset;
    // The last element needs only its own size, not a full stride. With 44 bytes of room, elements
    // of 12 and a stride of 16, (44 - 12) / 16 = 2, so three elements fit and the last ends at 2 *
    // 16 + 12 = 44.
    return a.count == 0 || (element <= room && a.count - 1 <= (room - element) / stride);
  };
  // The order matters: the sizes are unsigned, so the view's offset must be known to lie within
  // the buffer before it is subtracted. A stride below the element size is refused; this also
  // keeps the division in fits away from zero.
  if (stride < element || v.byteOffset > buffer.size() ||
      v.byteLength > buffer.size() - v.byteOffset || !fits())
    return fail(sprintf("accessor %d reaches past its buffer", index));
  data = buffer.data() + v.byteOffset + a.byteOffset;
  return true;
}

// Copies an accessor into a tightly packed float array of count * components entries, converting
// integer types. What out held before is replaced, and for an accessor without data it stays all
// zero.
bool Importer::read_floats(int index, std::vector<float>& out, int& components) {
  const unsigned char* data;
  std::size_t stride;
  if (!locate(index, data, stride, components)) return false;
  const tinygltf::Accessor& a = m_.accessors[index];
  out.assign(a.count * std::size_t(components), 0.0f);
  if (!data) return true;
  // Normalised integers stand for fractions: an unsigned byte of 255 becomes 1.0. Without the flag
  // the number is taken as it is, so 255 becomes 255.0.
  const bool norm = a.normalized;
  for (std::size_t e = 0; e < a.count; ++e) {
    const unsigned char* p = data + e * stride;
    for (int c = 0; c < components; ++c) {
      float v;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
          // Copied bytewise because an offset or stride from the file need not be aligned for a
          // float.
          std::memcpy(&v, p + c * 4, 4);
          break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
          v = norm ? p[c] / 255.0f : p[c];
          break;
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
          const auto s = static_cast<std::int8_t>(p[c]);
          // Signed types have one more negative value than positive ones: -128 / 127 is about
          // -1.008, so the result is held at -1.
          v = norm ? std::max(s / 127.0f, -1.0f) : s;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          std::uint16_t u;
          std::memcpy(&u, p + c * 2, 2);
          v = norm ? u / 65535.0f : u;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
          std::int16_t s;
          std::memcpy(&s, p + c * 2, 2);
          v = norm ? std::max(s / 32767.0f, -1.0f) : s;
          break;
        }
        default:
          return fail(sprintf("accessor %d does not hold numbers we read", index));
      }
      // NaN and infinity become 0 here, so they do not get into vertex data, matrices or keys.
      out[e * components + c] = std::isfinite(v) ? v : 0.0f;
    }
  }
  return true;
}

// The integer counterpart of read_floats, for vertex indices and joint numbers. Signed and float
// components are refused, and values are widened without looking at the normalised flag.
bool Importer::read_uints(int index, std::vector<std::uint32_t>& out, int& components) {
  const unsigned char* data;
  std::size_t stride;
  if (!locate(index, data, stride, components)) return false;
  const tinygltf::Accessor& a = m_.accessors[index];
  out.assign(a.count * std::size_t(components), 0u);
  if (!data) return true;
  for (std::size_t e = 0; e < a.count; ++e) {
    const unsigned char* p = data + e * stride;
    for (int c = 0; c < components; ++c) {
      std::uint32_t v;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
          v = p[c];
          break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          std::uint16_t u;
          std::memcpy(&u, p + c * 2, 2);
          v = u;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
          std::memcpy(&v, p + c * 4, 4);
          break;
        default:
          return fail(sprintf("accessor %d does not hold unsigned integers", index));
      }
      out[e * components + c] = v;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Textures and materials

void Importer::make_textures() {
  for (const tinygltf::Texture& t : m_.textures) {
    Ref<Image> image;
    if (t.source >= 0 && t.source < static_cast<int>(images_.images.size()))
      image = images_.images[t.source];
    if (!image) {
      textures_.push_back(nullptr);
      continue;
    }
    Ref<ImageTexture> tex = ImageTexture::create_from_image(image);
    tex->resource_name = t.name.empty() ? image->resource_name : t.name;
    if (t.sampler >= 0 && t.sampler < static_cast<int>(m_.samplers.size())) {
      const tinygltf::Sampler& s = m_.samplers[t.sampler];
      // A negative minFilter means that the file leaves the choice open; it counts as mipmapped
      // here.
      const bool mipmaps = s.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST ||
                           s.minFilter == TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST ||
                           s.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR ||
                           s.minFilter == TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR ||
                           s.minFilter < 0;
      // Our texture has a single filter setting, so nearest is decided by magnification alone and
      // minification only picks between the two linear kinds.
      if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST)
        tex->filter = Texture2D::Filter::Nearest;
      else
        tex->filter = mipmaps ? Texture2D::Filter::LinearMipmap : Texture2D::Filter::Linear;
      // There is one repeat flag for both axes: it is set unless both are clamped, and mirrored
      // repeat counts as repeat.
      tex->repeat = s.wrapS != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE ||
                    s.wrapT != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    }
    textures_.push_back(std::move(tex));
  }
}

// Gives null for -1, which glTF structures use for "no texture", as well as for an index past the
// end. Materials can therefore pass indices through unchecked.
Ref<Texture2D> Importer::texture(int index) const {
  return index >= 0 && index < static_cast<int>(textures_.size()) ? textures_[index] : nullptr;
}

// Fills in what the list lacks: colour channels default to 1 and alpha to the value given. A
// three-number factor with alpha 1 becomes (r, g, b, 1).
Color linear_color(const std::vector<double>& f, float alpha) {
  return Color(f.size() > 0 ? float(f[0]) : 1.0f, f.size() > 1 ? float(f[1]) : 1.0f,
               f.size() > 2 ? float(f[2]) : 1.0f, f.size() > 3 ? float(f[3]) : alpha);
}

// Makes one StandardMaterial3D per glTF material. Optional features are switched on only if their
// texture was really loaded, so a broken image leaves the feature off.
void Importer::make_materials() {
  for (const tinygltf::Material& g : m_.materials) {
    auto mat = make_ref<StandardMaterial3D>();
    mat->resource_name = g.name;
    const tinygltf::PbrMetallicRoughness& pbr = g.pbrMetallicRoughness;
    // glTF factors are linear; our authored colours are sRGB.
    mat->albedo_color = linear_to_srgb(linear_color(pbr.baseColorFactor, 1.0f));
    mat->albedo_texture = texture(pbr.baseColorTexture.index);
    mat->metallic = float(pbr.metallicFactor);
    mat->roughness = float(pbr.roughnessFactor);
    // glTF packs both values into one image, so the same texture is set twice with different
    // channels: metallic from blue and roughness from green.
    if (Ref<Texture2D> mr = texture(pbr.metallicRoughnessTexture.index)) {
      mat->metallic_texture = mr;
      mat->metallic_texture_channel = TextureChannel::Blue;
      mat->roughness_texture = mr;
      mat->roughness_texture_channel = TextureChannel::Green;
    }
    if (Ref<Texture2D> normal = texture(g.normalTexture.index)) {
      mat->normal_enabled = true;
      mat->normal_texture = normal;
      mat->normal_scale = float(g.normalTexture.scale);
    }
    if (Ref<Texture2D> ao = texture(g.occlusionTexture.index)) {
      mat->ao_enabled = true;
      mat->ao_texture = ao;
      mat->ao_texture_channel = TextureChannel::Red;
    }
    // The emission is the factor times the texture; the factor defaults to black.
    const Color emissive = linear_color(
        g.emissiveFactor.size() == 3 ? g.emissiveFactor : std::vector<double>{0, 0, 0}, 1);
    // With a black factor the product is black whatever the texture holds, so emission stays off
    // and the texture is not looked at.
    if (emissive.r > 0.0f || emissive.g > 0.0f || emissive.b > 0.0f) {
      mat->emission_enabled = true;
      mat->emission = linear_to_srgb(emissive);
      mat->emission_texture = texture(g.emissiveTexture.index);
    }
    // Other modes, OPAQUE among them, leave the material's default transparency.
    if (g.alphaMode == "BLEND") {
      mat->transparency = StandardMaterialSettings::Transparency::Alpha;
    } else if (g.alphaMode == "MASK") {
      mat->transparency = StandardMaterialSettings::Transparency::AlphaScissor;
      mat->alpha_scissor_threshold = float(g.alphaCutoff);
    }
    if (g.doubleSided) mat->cull_mode = StandardMaterialSettings::CullMode::Disabled;
    materials_.push_back(std::move(mat));
  }
}

// ---------------------------------------------------------------------------------------
// Meshes

bool Importer::make_meshes() {
  for (const tinygltf::Mesh& g : m_.meshes) {
    auto mesh = make_ref<Mesh>();
    mesh->resource_name = g.name;
    for (const tinygltf::Primitive& p : g.primitives)
      if (!make_surface(p, *mesh, g.name)) return false;
    meshes_.push_back(std::move(mesh));
  }
  return true;
}

// Turns one primitive into one surface: attributes first, then bone influences, indices and
// material. Returning true without adding a surface means that there was nothing to draw; false
// means that the file is refused.
bool Importer::make_surface(const tinygltf::Primitive& p, Mesh& mesh,
                            const std::string& mesh_name) {
  SurfaceArrays a;
  std::vector<float> f;
  int comps = 0;
  const auto attr = [&](const char* name) {
    const auto it = p.attributes.find(name);
    return it == p.attributes.end() ? -1 : it->second;
  };
  const int position = attr("POSITION");
  if (position < 0) return true;  // nothing to draw
  // Reads a float attribute of `want` components (or `alt`) with one element per vertex.
  const auto floats = [&](const char* name, int want, int alt = 0) -> bool {
    // The buffer is shared by all attributes and cleared first. When an attribute is absent it
    // stays empty, so the loop that follows each call adds nothing.
    f.clear();
    const int index = attr(name);
    if (index < 0) return true;
    if (!read_floats(index, f, comps)) return false;
    // An alt of 0 matches nothing, since locate rejects types without components. Only COLOR_0
    // passes a second width, as it may be RGB or RGBA.
    if (comps != want && comps != alt)
      return fail(sprintf("mesh \"%s\": %s has %d components", mesh_name, name, comps));
    // Positions are read first and fix the vertex count for the rest. During that first read
    // a.positions is still empty, so the test does not apply to it.
    if (!a.positions.empty() && f.size() / comps != a.positions.size())
      return fail(
          sprintf("mesh \"%s\": %s has another vertex count than POSITION", mesh_name, name));
    return true;
  };
  if (!floats("POSITION", 3)) return false;
  for (std::size_t i = 0; i + 2 < f.size(); i += 3)
    a.positions.emplace_back(f[i], f[i + 1], f[i + 2]);
  if (!floats("NORMAL", 3)) return false;
  for (std::size_t i = 0; i + 2 < f.size(); i += 3)
    a.normals.emplace_back(f[i], f[i + 1], f[i + 2]);
  if (!floats("TANGENT", 4)) return false;
  for (std::size_t i = 0; i + 3 < f.size(); i += 4)
    a.tangents.emplace_back(f[i], f[i + 1], f[i + 2], f[i + 3]);
  if (!floats("TEXCOORD_0", 2)) return false;
  for (std::size_t i = 0; i + 1 < f.size(); i += 2) a.uvs.emplace_back(f[i], f[i + 1]);
  if (!floats("TEXCOORD_1", 2)) return false;
  for (std::size_t i = 0; i + 1 < f.size(); i += 2) a.uv2s.emplace_back(f[i], f[i + 1]);
  // Colours can have three or four numbers per vertex, so the loop steps by the width just read
  // and takes alpha as 1 for RGB.
  if (!floats("COLOR_0", 4, 3)) return false;
  for (std::size_t i = 0; i + comps - 1 < f.size() && comps > 0; i += comps)
    a.colors.emplace_back(f[i], f[i + 1], f[i + 2], comps == 4 ? f[i + 3] : 1.0f);

  // Bone indices and weights: four per set, one or two sets.
  const int sets = attr("JOINTS_1") >= 0 && attr("WEIGHTS_1") >= 0 ? 2
                   : attr("JOINTS_0") >= 0                         ? 1
                                                                   : 0;
  if (sets > 0) {
    a.bones_per_vertex = 4 * sets;
    // Sized for all sets up front and filled with zeros, as the sets are written interleaved by
    // vertex and not one after the other.
    a.bones.assign(a.positions.size() * a.bones_per_vertex, 0);
    a.weights.assign(a.positions.size() * a.bones_per_vertex, 0.0f);
    for (int s = 0; s < sets; ++s) {
      std::vector<std::uint32_t> joints;
      const std::string joints_name = "JOINTS_" + std::to_string(s),
                        weights_name = "WEIGHTS_" + std::to_string(s);
      if (attr(weights_name.c_str()) < 0)
        return fail(sprintf("mesh \"%s\": %s without %s", mesh_name, joints_name, weights_name));
      if (!read_uints(attr(joints_name.c_str()), joints, comps)) return false;
      if (comps != 4 || joints.size() != a.positions.size() * 4)
        return fail(sprintf("mesh \"%s\": %s does not match the vertices", mesh_name, joints_name));
      if (!floats(weights_name.c_str(), 4)) return false;
      for (std::size_t v = 0; v < a.positions.size(); ++v)
        for (int k = 0; k < 4; ++k) {
          // With two sets there are 8 entries per vertex, so vertex 2, set 1, k 3 goes to 2 * 8 +
          // 1 * 4 + 3 = 23.
          const std::size_t to = v * a.bones_per_vertex + s * 4 + k;
          a.bones[to] =
              static_cast<std::int32_t>(std::min<std::uint32_t>(joints[v * 4 + k], INT32_MAX));
          a.weights[to] = f[v * 4 + k];
        }
    }
  }

  std::vector<std::uint32_t> indices;
  if (p.indices >= 0) {
    if (!read_uints(p.indices, indices, comps)) return false;
    if (comps != 1) return fail(sprintf("mesh \"%s\": indices are not scalars", mesh_name));
    // Checked once here, because the GPU or any later code that follows an index past the arrays
    // would read foreign memory.
    for (std::uint32_t i : indices)
      if (i >= a.positions.size())
        return fail(sprintf("mesh \"%s\": index %u past the %zu vertices", mesh_name, i,
                            a.positions.size()));
  }
  PrimitiveType type;
  switch (p.mode) {
    case TINYGLTF_MODE_POINTS:
      type = PrimitiveType::Points;
      break;
    case TINYGLTF_MODE_LINE:
      type = PrimitiveType::Lines;
      break;
    case TINYGLTF_MODE_LINE_STRIP:
      type = PrimitiveType::LineStrip;
      break;
    case TINYGLTF_MODE_TRIANGLE_STRIP:
      type = PrimitiveType::TriangleStrip;
      break;
    case TINYGLTF_MODE_TRIANGLES:
      type = PrimitiveType::Triangles;
      break;
    case TINYGLTF_MODE_LINE_LOOP:
    case TINYGLTF_MODE_TRIANGLE_FAN: {
      // Kinds we do not draw: unrolled into lines and triangles.
      if (indices.empty()) {
        indices.resize(a.positions.size());
        std::iota(indices.begin(), indices.end(), 0u);
      }
      std::vector<std::uint32_t> unrolled;
      const std::size_t n = indices.size();
      if (p.mode == TINYGLTF_MODE_LINE_LOOP) {
        type = PrimitiveType::Lines;
        for (std::size_t i = 0; n > 1 && i < n; ++i)
          unrolled.insert(unrolled.end(), {indices[i], indices[(i + 1) % n]});
      } else {
        type = PrimitiveType::Triangles;
        // All triangles share the first point: five points give 0-1-2, 0-2-3 and 0-3-4.
        for (std::size_t i = 1; i + 1 < n; ++i)
          unrolled.insert(unrolled.end(), {indices[0], indices[i], indices[i + 1]});
      }
      indices = std::move(unrolled);
      break;
    }
    default:
      return fail(sprintf("mesh \"%s\": unknown primitive mode %d", mesh_name, p.mode));
  }
  a.indices.assign(indices.begin(), indices.end());

  Ref<Material> material;
  if (p.material >= 0 && p.material < static_cast<int>(materials_.size()))
    material = materials_[p.material];
  // glTF multiplies vertex colours into the base colour whenever they are present, while our
  // material has a switch for it.
  if (material && !a.colors.empty())
    if (auto* standard = dynamic_cast<StandardMaterial3D*>(material.get()))
      standard->vertex_color_use_as_albedo = true;
  const std::string surface_name = material ? material->resource_name : std::string();
  // Mesh makes the final consistency check on the arrays and answers with a negative number if it
  // refuses them.
  if (mesh.add_surface(type, std::move(a), material, surface_name) < 0)
    return fail(sprintf("mesh \"%s\": its arrays do not fit together", mesh_name));
  return true;
}

// ---------------------------------------------------------------------------------------
// Skeletons

// Joints of skins that share joints, or whose joints hang under one node, make one skeleton.
// Nodes between joints become bones too.
bool Importer::find_skeletons() {
  const int n = static_cast<int>(m_.nodes.size());
  std::vector<int> uf(n);
  std::iota(uf.begin(), uf.end(), 0);
  // Returns the representative of x's set and shortens the chain on the way. A representative is
  // only valid until the next union, so results are looked up again after changes.
  const auto find = [&](int x) {
    while (uf[x] != x) x = uf[x] = uf[uf[x]];
    return x;
  };
  std::vector<char> bone(n, 0);
  for (std::size_t s = 0; s < m_.skins.size(); ++s) {
    const std::vector<int>& joints = m_.skins[s].joints;
    for (int j : joints) {
      if (j < 0 || j >= n)
        return fail(sprintf("skin %zu names joint %d that does not exist", s, j));
      bone[j] = 1;
      // Puts all joints of a skin into the set of its first joint. The first pass handles that
      // joint itself, so front() has passed the range check before it is used for others. Skins
      // with a common joint end up in one set through it.
      uf[find(j)] = find(joints.front());
    }
  }
  // Climbs from the deeper of the two nodes until they meet. It gives -1 when they lie in
  // different trees, and also when one side is already -1, so the result can be fed back in for
  // the next bone.
  const auto lca = [&](int a, int b) {
    while (a != b) {
      if (a < 0 || b < 0) return -1;
      if (depth_[a] >= depth_[b])
        a = parent_[a];
      else
        b = parent_[b];
    }
    return a;
  };
  // Each group hangs under a host: the bones' lowest common ancestor, or its parent when that
  // is a bone. The nodes between the bones and the host become bones; groups that share a
  // host, or whose host is a bone of another group, become one.
  const auto unite = [&](int a, int b) { uf[find(a)] = find(b); };
  // The value -2 marks a node that represents no group and -1 the import root; others are node
  // indices.
  std::vector<int> host(n, -2);  // per group root
  // Repeats because each change can shift the common ancestors and with them the hosts. It comes
  // to an end because a round that changes something adds a bone or merges two groups, and both
  // can happen only a limited number of times.
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<int> common(n, -2);
    // Folds the bones of each set into their lowest common ancestor, starting with the first bone
    // found.
    for (int i = 0; i < n; ++i)
      if (bone[i]) common[find(i)] = common[find(i)] == -2 ? i : lca(common[find(i)], i);
    std::fill(host.begin(), host.end(), -2);
    for (int r = 0; r < n; ++r)
      if (common[r] != -2)
        host[r] = common[r] >= 0 && bone[common[r]] ? parent_[common[r]] : common[r];
    for (int i = 0; i < n; ++i) {
      if (!bone[i]) continue;
      const int r = find(i);
      // Climbs from a bone towards its host and turns plain nodes on the way into bones of the
      // same set. In the chain above, node 2 lies between joints 3 and 1 and becomes a bone. A
      // node that is not yet a bone is alone in its set, so setting its link directly loses no
      // members.
      for (int p = parent_[i]; p != host[r] && p >= 0 && !bone[p]; p = parent_[p]) {
        bone[p] = 1;
        uf[p] = r;
        changed = true;
      }
    }
    // The hosts were worked out before the new bones were added, so they are computed afresh
    // before groups are merged.
    if (changed) continue;
    std::unordered_map<int, int> group_by_host;
    // Stops at the first merge, because the hosts found in this round belong to the old sets.
    for (int r = 0; r < n && !changed; ++r) {
      if (host[r] == -2) continue;
      if (host[r] >= 0 && bone[host[r]]) {
        unite(r, host[r]);
        // Two groups with the same host become one. This includes -1, so skeletons that hang
        // directly under the import root are joined as well.
        changed = true;
      } else if (const auto [it, fresh] = group_by_host.try_emplace(host[r], r); !fresh) {
        unite(r, it->second);
        changed = true;
      }
    }
  }

  group_of_bone_.assign(n, -1);
  bone_index_.assign(n, -1);
  group_of_host_.assign(n, -1);
  std::unordered_map<int, int> index_of_root;
  // Groups are numbered by their lowest bone, so the same file gives the same order each time.
  for (int i = 0; i < n; ++i) {
    if (!bone[i] || index_of_root.count(find(i))) continue;
    const int g = static_cast<int>(groups_.size());
    index_of_root[find(i)] = g;
    SkeletonGroup group;
    group.host = host[find(i)];
    // A host without a mesh can itself become the Skeleton3D, which avoids an extra level. One
    // with a mesh has to be a MeshInstance3D, so its skeleton becomes a child.
    group.convert = group.host >= 0 && m_.nodes[group.host].mesh < 0;
    if (group.host >= 0) group_of_host_[group.host] = g;
    groups_.push_back(group);
  }
  for (int i = 0; i < n; ++i)
    if (bone[i]) group_of_bone_[i] = index_of_root[find(i)];
  // Bones in depth-first order of the node tree: parents first, each subtree together.
  std::vector<int> roots;
  // Starting points are the bones whose parent is not a bone; the others are reached through their
  // parents.
  for (int i = 0; i < n; ++i)
    if (bone[i] && (parent_[i] < 0 || !bone[parent_[i]])) roots.push_back(i);
  std::vector<int> stack;
  for (int r : roots) {
    stack.push_back(r);
    while (!stack.empty()) {
      const int b = stack.back();
      stack.pop_back();
      SkeletonGroup& g = groups_[group_of_bone_[b]];
      // The index is the bone's position in g.bones. build_skeleton adds the bones in this same
      // order, so it is also the index in the finished skeleton, which skins and tracks rely on.
      bone_index_[b] = static_cast<int>(g.bones.size());
      g.bones.push_back(b);
      const std::vector<int>& kids = m_.nodes[b].children;
      // Pushed in reverse because the stack hands out the last entry first, so children come out
      // in file order.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (bone[*it]) stack.push_back(*it);
    }
  }
  return true;
}

// An unnamed node 7 is called Bone7. The counter belongs to one skeleton: the second bone called
// Arm becomes Arm_2 and the third Arm_3.
std::string Importer::bone_name(int node, std::unordered_map<std::string, int>& used) const {
  std::string name =
      m_.nodes[node].name.empty() ? "Bone" + std::to_string(node) : m_.nodes[node].name;
  // Bone names must be unique within a skeleton: tracks and binds find bones by name.
  const int seen = used[name]++;
  return seen == 0 ? name : name + "_" + std::to_string(seen + 1);
}

// Fills a skeleton with the group's bones and then builds what hangs below them. With convert set,
// host_node must be the Skeleton3D that build_node made for the host, as the cast is not checked;
// otherwise a new skeleton is added under it.
void Importer::build_skeleton(SkeletonGroup& g, Node* host_node) {
  Skeleton3D* skel = g.convert ? static_cast<Skeleton3D*>(host_node)
                               : host_node->add_child(std::make_unique<Skeleton3D>("Skeleton3D"));
  g.node = skel;
  std::unordered_map<std::string, int> used;
  for (int b : g.bones) {
    const int p = parent_[b];
    // Parents come before children in g.bones, so a parent's index is already in the skeleton. The
    // node's own transform becomes the bone's rest.
    skel->add_bone(bone_name(b, used), p >= 0 && group_of_bone_[p] >= 0 ? bone_index_[p] : -1,
                   node_transform(m_.nodes[b]));
  }
  // What hangs under a joint rides on a bone attachment.
  for (int b : g.bones) {
    const tinygltf::Node& node = m_.nodes[b];
    const bool mesh = node.mesh >= 0 && node.mesh < static_cast<int>(meshes_.size());
    bool others = false;
    // True as soon as one child is not a bone. Bones with neither a mesh nor such a child get no
    // attachment.
    for (int c : node.children) others = others || group_of_bone_[c] < 0;
    if (!mesh && !others) continue;
    auto* attachment = skel->add_child(std::make_unique<BoneAttachment3D>(
        Node::validate_name(skel->get_bone_name(bone_index_[b]))));
    // The attachment follows the bone by its exact name; only the node's own name goes through
    // validate_name.
    attachment->set_bone_name(skel->get_bone_name(bone_index_[b]));
    // A bone cannot draw anything, so a mesh on a joint node moves to a child of the attachment.
    if (mesh) {
      auto* mi = attachment->add_child(std::make_unique<MeshInstance3D>(
          Node::validate_name(node.name.empty() ? "Mesh" : node.name)));
      mi->set_mesh(meshes_[node.mesh]);
      if (node.skin >= 0) skinned_.emplace_back(mi, node.skin);
    }
    for (int c : node.children)
      if (group_of_bone_[c] < 0) build_node(c, attachment);
  }
}

// Builds a node and what lies below it. It calls itself for the children and goes through
// build_skeleton for hosts, so its depth is bounded by the level limit in check_hierarchy.
void Importer::build_node(int n, Node* parent) {
  if (group_of_bone_[n] >= 0) return;  // its skeleton builds it
  const tinygltf::Node& g = m_.nodes[n];
  const bool has_mesh = g.mesh >= 0 && g.mesh < static_cast<int>(meshes_.size());
  std::string name = g.name;
  // An unnamed node takes the name of its mesh if that has one, or else "Node".
  if (name.empty())
    name = has_mesh && !m_.meshes[g.mesh].name.empty() ? m_.meshes[g.mesh].name : "Node";
  name = Node::validate_name(name);
  const int group = group_of_host_[n];
  std::unique_ptr<Node3D> node;
  if (has_mesh) {
    auto mi = std::make_unique<MeshInstance3D>(name);
    mi->set_mesh(meshes_[g.mesh]);
    // The raw pointer stays good after the move below, as the tree takes over the same object.
    if (g.skin >= 0) skinned_.emplace_back(mi.get(), g.skin);
    node = std::move(mi);
  } else if (group >= 0 && groups_[group].convert) {
    node = std::make_unique<Skeleton3D>(name);
  } else {
    node = std::make_unique<Node3D>(name);
  }
  node->set_transform(node_transform(g));
  // Ownership goes to the parent here. The returned pointer is what the children and the tracks
  // use from now on.
  Node3D* made = parent->add_child(std::move(node));
  built_[n] = made;
  for (int c : g.children) build_node(c, made);
  // Bones among the children were skipped by the loop above. They are added now to the node just
  // made or to a skeleton below it.
  if (group >= 0) build_skeleton(groups_[group], made);
}

// Makes the Skin resources and then binds the meshes noted in skinned_. It requires that each
// group has its skeleton node, which run() sees to first.
bool Importer::make_skins() {
  for (std::size_t s = 0; s < m_.skins.size(); ++s) {
    const tinygltf::Skin& g = m_.skins[s];
    auto skin = make_ref<Skin>();
    skin->resource_name = g.name;
    std::vector<float> ibm;
    int comps = 16;
    if (g.inverseBindMatrices >= 0) {
      if (!read_floats(g.inverseBindMatrices, ibm, comps)) return false;
      // Extra matrices are tolerated but missing ones are not, since joint i reads floats i * 16
      // to i * 16 + 15.
      if (comps != 16 || ibm.size() < g.joints.size() * 16)
        return fail(sprintf("skin %zu has too few inverse bind matrices", s));
    }
    for (std::size_t i = 0; i < g.joints.size(); ++i) {
      const int joint = g.joints[i];
      const Skeleton3D* skel = groups_[group_of_bone_[joint]].node;
      Transform3D pose;
      // Without matrices the bind pose stays at the default Transform3D.
      if (!ibm.empty()) {
        glm::mat4 mat;
        for (int c = 0; c < 4; ++c)
          for (int r = 0; r < 4; ++r) mat[c][r] = ibm[i * 16 + c * 4 + r];
        pose = Transform3D::from_mat4(mat);
      }
      // Binds are added in joint order, because the joint numbers in the mesh count positions in
      // this list. The bone index is certain to exist: find_skeletons checked each joint and made
      // it a bone.
      const int bind = skin->add_bind(bone_index_[joint], pose);
      skin->set_bind_name(bind, skel->get_bone_name(bone_index_[joint]));
    }
    skins_.push_back(std::move(skin));
  }
  for (auto& [mesh, s] : skinned_) {
    // A skin index that does not exist, or a skin without joints, leaves the mesh unskinned
    // instead of failing the import. Testing for joints also makes the front() below valid.
    if (s >= static_cast<int>(skins_.size()) || m_.skins[s].joints.empty()) continue;
    const Skin& skin = *skins_[s];
    mesh->skin = skins_[s];
    mesh->skeleton_path =
        relative_path(mesh, groups_[group_of_bone_[m_.skins[s].joints.front()]].node);
    attach_skin_pose(*mesh);
    // Weights on joints the skin does not have would read past its matrices.
    const Ref<Mesh>& data = mesh->get_mesh();
    for (int i = 0; i < data->get_surface_count(); ++i) {
      // Works on a copy, which is handed back only if something was changed.
      SurfaceArrays a = data->surface_get_arrays(i);
      bool dropped = false;
      for (std::size_t k = 0; k < a.bones.size(); ++k)
        if (a.bones[k] >= skin.get_bind_count()) {
          // With weight 0 the influence adds nothing, and bone 0 is merely a number within range,
          // as the skin has at least one bind here.
          a.bones[k] = 0;
          a.weights[k] = 0.0f;
          dropped = true;
        }
      if (dropped) {
        log_warning(sprintf(
            "glTF: mesh \"%s\" uses joints its skin does not have; those weights were dropped.",
            data->resource_name));
        data->surface_update_arrays(i, std::move(a));
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Animations

bool Importer::make_animations(Node3D& root) {
  if (m_.animations.empty()) return true;
  auto player = std::make_unique<AnimationPlayer>();
  for (std::size_t a = 0; a < m_.animations.size(); ++a) {
    const tinygltf::Animation& g = m_.animations[a];
    auto clip = make_ref<Animation>();
    clip->resource_name = g.name;
    double length = 0.0;
    for (const tinygltf::AnimationChannel& ch : g.channels) {
      Animation::TrackType type;
      if (ch.target_path == "translation")
        type = Animation::TrackType::POSITION;
      else if (ch.target_path == "rotation")
        type = Animation::TrackType::ROTATION;
      else if (ch.target_path == "scale")
        type = Animation::TrackType::SCALE;
      else
        continue;  // morph weights
      const int n = ch.target_node;
      // Checked after the target kind, so a morph weight channel is skipped before its node and
      // sampler are looked at.
      if (n < 0 || n >= static_cast<int>(m_.nodes.size()) || ch.sampler < 0 ||
          ch.sampler >= static_cast<int>(g.samplers.size()))
        return fail(sprintf("animation \"%s\" has a channel without a node or sampler", g.name));
      std::string path;
      // Bones are not nodes in our tree, so their tracks name the skeleton and the bone, as in
      // "Armature/Skeleton3D:Hips". The exporter splits the path at the same colon.
      if (group_of_bone_[n] >= 0) {
        const Skeleton3D* skel = groups_[group_of_bone_[n]].node;
        path = relative_path(&root, skel) + ":" + skel->get_bone_name(bone_index_[n]);
      } else if (built_[n]) {
        path = relative_path(&root, built_[n]);
      } else {
        continue;  // a node outside the scene
      }
      const tinygltf::AnimationSampler& s = g.samplers[ch.sampler];
      std::vector<float> times, values;
      int tc = 0, vc = 0;
      if (!read_floats(s.input, times, tc) || !read_floats(s.output, values, vc)) return false;
      const int want = type == Animation::TrackType::ROTATION ? 4 : 3;
      const bool cubic = s.interpolation == "CUBICSPLINE";
      const std::size_t per_key = cubic ? 3 : 1;  // in-tangent, value, out-tangent
      // Checked before a track is added, so the key loop can index values without tests. Ten cubic
      // position keys need 10 * 3 * 3 = 90 floats.
      if (tc != 1 || vc != want || values.size() != times.size() * want * per_key)
        return fail(sprintf("animation \"%s\": a sampler's keys and values do not match", g.name));
      const int track = clip->add_track(type, path);
      if (s.interpolation == "STEP")
        clip->track_set_interpolation_type(track, Animation::Interpolation::STEP);
      for (std::size_t k = 0; k < times.size(); ++k) {
        // Cubic keys store three entries and only the middle one is used; the tangents are
        // dropped. For key 2 of a cubic position track the value starts at (2 * 3 + 1) * 3 = 21.
        const float* v = &values[(k * per_key + (cubic ? 1 : 0)) * want];
        if (type == Animation::TrackType::ROTATION) {
          Quaternion q(v[3], v[0], v[1], v[2]);
          // Normalised like node rotations; a quaternion of almost no length becomes the default
          // one instead of being divided by zero.
          const float len = glm::length(q);
          clip->rotation_track_insert_key(track, times[k], len > 1e-6f ? q / len : Quaternion());
        } else if (type == Animation::TrackType::POSITION) {
          clip->position_track_insert_key(track, times[k], {v[0], v[1], v[2]});
        } else {
          clip->scale_track_insert_key(track, times[k], {v[0], v[1], v[2]});
        }
        // The clip lasts until the latest key of any of its tracks, and 0 if it has none.
        length = std::max(length, double(times[k]));
      }
    }
    clip->set_length(length);
    std::string name = g.name.empty() ? "Animation" + std::to_string(a) : g.name;
    // Clips are looked up by name, so a taken one gets a number: a second Walk becomes Walk_2.
    // Unnamed clips start as Animation0, Animation1 and so on by position.
    for (int k = 2; player->has_animation(name); ++k)
      name = (g.name.empty() ? "Animation" : g.name) + "_" + std::to_string(k);
    player->add_animation(name, std::move(clip));
  }
  root.add_child(std::move(player));
  return true;
}

// ---------------------------------------------------------------------------------------

std::unique_ptr<Node3D> Importer::run(const std::string& root_name) {
  if (!check_hierarchy()) return nullptr;
  make_textures();
  make_materials();
  if (!make_meshes() || !find_skeletons()) return nullptr;

  auto root =
      std::make_unique<Node3D>(Node::validate_name(root_name.empty() ? "Model" : root_name));
  // Must be sized before the first build_node, which writes into it by node index. Entries left
  // null mark bones and nodes outside the chosen scene.
  built_.assign(m_.nodes.size(), nullptr);
  std::vector<int> roots;
  // Takes the default scene if it is valid, otherwise the first one. A file without scenes has all
  // its parentless nodes imported.
  const int scene = m_.defaultScene >= 0 && m_.defaultScene < static_cast<int>(m_.scenes.size())
                        ? m_.defaultScene
                    : m_.scenes.empty() ? -1
                                        : 0;
  if (scene >= 0) {
    roots = m_.scenes[scene].nodes;
  } else {
    for (int i = 0; i < static_cast<int>(m_.nodes.size()); ++i)
      if (parent_[i] < 0) roots.push_back(i);
  }
  for (int r : roots) build_node(r, root.get());
  // No node triggers these skeletons, as their bones start at the top level, so they are built
  // directly under the root.
  for (SkeletonGroup& g : groups_)
    if (g.host < 0) build_skeleton(g, root.get());
  // A skeleton whose host lies outside the scene still gets its bones for the skins.
  for (SkeletonGroup& g : groups_)
    if (!g.node) {
      // The host was not built, so nothing can be converted. The root is a plain Node3D, and the
      // unchecked cast in build_skeleton would be wrong for it.
      g.convert = false;
      build_skeleton(g, root.get());
    }
  if (!make_skins() || !make_animations(*root)) return nullptr;
  return root;
}

// The file name without folders and without its last extension: "a/b.c.glb" gives "b.c". A name
// whose only dot comes first, such as ".glb", is kept whole.
std::string file_stem(const std::string& path) {
  // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, so the whole path is
  // taken.
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Common path for both entry points: it parses from bytes if they are given and from the file at
// path otherwise, then hands the model to an Importer. Null is returned on failure, with the
// reason in error if the caller passed one.
std::unique_ptr<Node3D> load(const std::vector<std::uint8_t>* bytes, const std::string& path,
                             const std::string& name, std::string* error,
                             const std::string& base_dir) {
  tinygltf::TinyGLTF reader;
  tinygltf::Model model;
  ImageSink images;
  // Has to be set before loading, since images are decoded during the parse. The parser keeps only
  // a pointer to the sink, which therefore lives in this function.
  reader.SetImageLoader(decode_image, &images);
  std::string err, warn;
  bool ok = false;
  try {
    if (bytes) {
      // A binary file starts with the four letters glTF and anything else is treated as JSON text.
      // The contents decide, not the file's extension.
      if (bytes->size() >= 4 && std::memcmp(bytes->data(), "glTF", 4) == 0)
        ok = reader.LoadBinaryFromMemory(&model, &err, &warn, bytes->data(),
                                         static_cast<unsigned>(bytes->size()), base_dir);
      else
        ok = reader.LoadASCIIFromString(&model, &err, &warn,
                                        reinterpret_cast<const char*>(bytes->data()),
                                        static_cast<unsigned>(bytes->size()), base_dir);
    } else {
      std::string read_err;
      std::vector<unsigned char> file;
      if (!tinygltf::ReadWholeFile(&file, &read_err, path, nullptr)) {
        if (error) *error = read_err.empty() ? "cannot read " + path : trim(read_err);
        return nullptr;
      }
      // Buffers and images that the JSON names by relative path are looked for beside the file, or
      // in the current folder if the path has no folder part.
      const std::string dir = path.find_last_of("/\\") == std::string::npos
                                  ? "."
                                  : path.substr(0, path.find_last_of("/\\"));
      if (file.size() >= 4 && std::memcmp(file.data(), "glTF", 4) == 0)
        ok = reader.LoadBinaryFromMemory(&model, &err, &warn, file.data(),
                                         static_cast<unsigned>(file.size()), dir);
      else
        ok = reader.LoadASCIIFromString(&model, &err, &warn,
                                        reinterpret_cast<const char*>(file.data()),
                                        static_cast<unsigned>(file.size()), dir);
    }
  } catch (const std::exception& e) {  // the parser's JSON library may throw on odd input
    ok = false;
    err = e.what();
  }
  if (!ok) {
    // Some failures leave the error text empty, in which case the warnings are the only hint there
    // is.
    if (error) *error = trim(err.empty() ? warn : err);
    return nullptr;
  }
  // Images that failed to decode do not stop the import, so this log line is the only sign of
  // them.
  if (!images.warnings.empty()) log_warning("glTF: " + name + ": " + images.warnings);
  Importer importer(model, images);
  std::unique_ptr<Node3D> root = importer.run(name);
  if (!root && error) *error = importer.error();
  return root;
}

}  // namespace

// The file's stem becomes the name of the root node. The base directory is empty because load()
// derives it from the path.
std::unique_ptr<Node3D> load_gltf(const std::string& path, std::string* error) {
  return load(nullptr, path, file_stem(path), error, {});
}

// The bytes are only read during the call. The base directory serves files that the data names by
// relative path; an empty name makes the root "Model".
std::unique_ptr<Node3D> load_gltf_from_memory(const std::vector<std::uint8_t>& bytes,
                                              const std::string& name, std::string* error,
                                              const std::string& base_dir) {
  return load(&bytes, {}, name, error, base_dir);
}

}  // namespace eng
