#pragma once
// Node: the scene tree's building block.
//
//   class Spawner : public eng::Node {
//   protected:
//       void _ready() override { set_process(false); }
//       void _process(double delta) override { ... }
//   };
//   auto* weapons = player->add_child(std::make_unique<eng::Node3D>("Weapons"));
//   auto* cam = player->get_node_as<Camera3D>("Head/Camera");   // null when missing; no log
//   auto* skel = model->find_child_of_type<Skeleton3D>();         // first in tree order
//   for (eng::Node* e : tree.get_nodes_in_group("enemies")) ...   // a copy, joining order
//   node->queue_free();                                           // at the end of the frame
//
// A node owns its children (in order, names unique among siblings: a clash renames the newcomer
// "Name2", "Name3"...). Callbacks: _enter_tree (parent before children), _ready (children
// before parent, siblings in order, once in the node's life), _exit_tree (children before
// parent, last child first), _process, _physics_process, _input and _unhandled_input
// (see scene_tree.h for their order). Every node has all four processing switches on until
// it turns them off. Process modes are inherited down the tree (INHERIT); the root is
// PAUSABLE. Deleting a node first takes it out of the tree (exit callbacks, groups), cancels
// its tasks and kills weak handles and signal connections to it. Main thread only.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"

namespace eng {

class InputEvent;
class SceneTree;
class Tween;

class Node : public Object {
 public:
  enum class ProcessMode : std::uint8_t { INHERIT, PAUSABLE, WHEN_PAUSED, ALWAYS, DISABLED };

  explicit Node(std::string name = "Node");
  ~Node() override;

  Signal<> tree_entered;  // after _enter_tree
  Signal<> ready;         // after _ready
  Signal<> tree_exiting;  // after _exit_tree, still inside the tree
  Signal<> tree_exited;   // once the whole subtree has left

  // ---- name
  const std::string& get_name() const { return name_; }
  void set_name(std::string_view name);
  // The name with the characters a node name cannot hold (. : @ / " %) replaced by '_'.
  static std::string validate_name(std::string_view name);

  // ---- children
  // Takes the child and returns it; on failure (null child, a child that already has a parent,
  // or this node inside the child's subtree) logs an error, leaves `child` with the caller and
  // returns null.
  template <class T>
  requires std::derived_from<T, Node> T* add_child(std::unique_ptr<T>&& child) {
    std::unique_ptr<Node> node(std::move(child));
    T* raw = static_cast<T*>(node.get());
    if (add_child_node(node)) return raw;
    child.reset(static_cast<T*>(node.release()));
    return nullptr;
  }
  // Takes the child out (its exit callbacks run first) and hands it back.
  std::unique_ptr<Node> remove_child(Node* child);
  void move_child(Node* child, int index);
  // Moves this node under `new_parent`, keeping its local state.
  void reparent(Node* new_parent);

  Node* get_parent() const { return parent_; }
  int get_child_count() const { return int(children_.size()); }
  // A negative index counts from the end; null when out of range.
  Node* get_child(int index) const;
  std::vector<Node*> get_children() const;
  int get_index() const;
  bool is_ancestor_of(const Node* node) const;

  // ---- lookup
  // "Head/Camera", "../Sibling", ".", or "/root/Main/..." from the topmost ancestor.
  // Null when nothing is there; logs nothing (required lookups log their own sentence).
  Node* get_node(std::string_view path) const;
  template <class T>
  T* get_node_as(std::string_view path) const {
    return dynamic_cast<T*>(get_node(path));
  }
  bool has_node(std::string_view path) const { return get_node(path) != nullptr; }
  // First descendant with this exact name, in tree order (depth first, children in order).
  Node* find_child(std::string_view name, bool recursive = true) const;
  template <class T>
  T* find_child_of_type(bool recursive = true) const {
    for (const auto& c : children_) {
      if (T* t = dynamic_cast<T*>(c.get())) return t;
      if (recursive)
        if (T* t = c->find_child_of_type<T>(true)) return t;
    }
    return nullptr;
  }
  // Every descendant of the type in tree order, this node first when it qualifies.
  template <class T>
  std::vector<T*> find_children_of_type(bool include_self = false) const {
    std::vector<T*> out;
    if (include_self)
      if (T* t = dynamic_cast<T*>(const_cast<Node*>(this))) out.push_back(t);
    collect_of_type(out);
    return out;
  }
  // Nearest ancestor of the type, looking no higher than `stop` (null: up to the top).
  template <class T>
  T* find_parent_of_type(const Node* stop = nullptr) const {
    for (Node* p = parent_; p; p = p->parent_) {
      if (T* t = dynamic_cast<T*>(p)) return t;
      if (p == stop) break;
    }
    return nullptr;
  }
  std::string get_path() const;

  // ---- tree
  SceneTree* get_tree() const { return tree_; }
  bool is_inside_tree() const { return tree_ != nullptr; }
  bool is_node_ready() const { return ready_done_; }

  // ---- groups (tree-wide lists in joining order; scene_tree.h)
  void add_to_group(std::string_view group);
  void remove_from_group(std::string_view group);
  bool is_in_group(std::string_view group) const;
  const std::vector<std::string>& get_groups() const { return groups_; }

  // ---- metadata: named values stored on the node
  void set_meta(std::string_view key, Variant value);
  // The value, or `fallback` when the node has none under `key`.
  Variant get_meta(std::string_view key, const Variant& fallback = Variant()) const;
  bool has_meta(std::string_view key) const;
  void remove_meta(std::string_view key);
  // The metadata keys, in the order they were first set.
  std::vector<std::string> get_meta_list() const;

  // ---- owner: the root of the scene this node was built in (an ancestor, or null)
  void set_owner(Node* owner);
  Node* get_owner() const { return owner_; }
  // The scene path this node was instanced from (set on scene roots by SceneRegistry).
  const std::string& get_scene_file_path() const { return scene_file_path_; }
  void set_scene_file_path(std::string path) { scene_file_path_ = std::move(path); }

  // ---- lifetime
  // Deleted at the end of the frame; calling it again does nothing. A node without a parent
  // is owned by whoever holds its unique_ptr, so the flag is all this does to it.
  void queue_free();
  bool is_queued_for_deletion() const { return queued_for_deletion_; }
  // Takes the node out of the tree and deletes it now (queued instead while its parent is
  // walking its children). Never call it from the node's own callbacks or tasks.
  void free();

  // ---- processing
  void set_process(bool enable) { processing_ = enable; }
  bool is_processing() const { return processing_; }
  void set_physics_process(bool enable) { physics_processing_ = enable; }
  bool is_physics_processing() const { return physics_processing_; }
  void set_process_input(bool enable) { input_ = enable; }
  bool is_processing_input() const { return input_; }
  void set_process_unhandled_input(bool enable) { unhandled_input_ = enable; }
  bool is_processing_unhandled_input() const { return unhandled_input_; }
  // Lower runs first; equal priorities run in tree order.
  void set_process_priority(int priority);
  int get_process_priority() const { return process_priority_; }
  void set_physics_process_priority(int priority);
  int get_physics_process_priority() const { return physics_priority_; }
  void set_process_mode(ProcessMode mode);
  ProcessMode get_process_mode() const { return process_mode_; }
  // The mode after inheritance (never INHERIT).
  ProcessMode get_effective_process_mode() const { return effective_mode_; }
  // Inside the tree, and the mode lets it run with the tree's pause state as it is now.
  bool can_process() const;

  // A tween bound to this node: it stops with the node's processing (by default) and dies
  // with the node (tween.h).
  Ref<Tween> create_tween();

 protected:
  virtual void _enter_tree() {}
  virtual void _ready() {}
  virtual void _exit_tree() {}
  virtual void _process(double /*delta*/) {}
  virtual void _physics_process(double /*delta*/) {}
  virtual void _input(const InputEvent& /*event*/) {}
  virtual void _unhandled_input(const InputEvent& /*event*/) {}

  // Engine-side notifications for engine node classes (Node3D, Timer, bodies...). Game classes
  // use the callbacks above. An override calls its base class's version.
  virtual void notify_enter_tree() {}      // before _enter_tree
  virtual void notify_exit_tree() {}       // after tree_exiting
  virtual void notify_parent_changed() {}  // the parent changed (inside the tree or not)
  // The effective process mode changed while in the tree (set_process_mode here or on an
  // ancestor it inherits from). Entering the tree is not a change: check the mode there.
  virtual void notify_process_mode_changed() {}

  bool is_node3d_ = false;  // set by Node3D: lets transforms propagate without casts

 private:
  friend class SceneTree;
  friend class Node3D;

  bool add_child_node(std::unique_ptr<Node>& child);
  // `index`: the node's place among its parent's children, when the caller knows it (-1).
  void propagate_enter_tree(SceneTree* tree, int index = -1);
  void propagate_ready();
  void propagate_exit_tree();
  void propagate_exited();
  void predelete();
  void forget_tree();
  void resolve_mode();
  void update_effective_mode();
  std::string unique_child_name(const std::string& wanted, const Node* except) const;
  void drop_outside_owners(const Node* subtree_root);
  template <class T>
  void collect_of_type(std::vector<T*>& out) const {
    for (const auto& c : children_) {
      if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
      c->collect_of_type(out);
    }
  }

  std::string name_;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  SceneTree* tree_ = nullptr;
  Node* owner_ = nullptr;
  std::vector<std::string> groups_;
  std::unique_ptr<Dictionary> meta_;  // made on the first set_meta
  std::string scene_file_path_;
  int process_priority_ = 0;
  int physics_priority_ = 0;
  // Positions in the tree's cached walk lists, so leaving the tree can blank them in O(1);
  // `listed_` says which lists they index (scene_tree.cpp).
  std::int32_t order_slot_ = -1;
  std::int32_t process_slot_ = -1;
  std::int32_t physics_slot_ = -1;
  std::uint8_t listed_ = 0;
  int blocked_ = 0;  // > 0 while walking the children: no removing or moving them
  ProcessMode process_mode_ = ProcessMode::INHERIT;
  ProcessMode effective_mode_ = ProcessMode::PAUSABLE;
  bool processing_ = true;
  bool physics_processing_ = true;
  bool input_ = true;
  bool unhandled_input_ = true;
  bool ready_done_ = false;
  bool ready_notified_ = false;
  bool exiting_ = false;
  bool queued_for_deletion_ = false;
  bool predeleted_ = false;
};

}  // namespace eng
