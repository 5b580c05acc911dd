/*
 * Implements a scene tree node: a named object that owns its children through unique_ptr and
 * points back to its parent and tree. Adding a child links it first, then runs the enter pass,
 * parents before children, and the ready pass, children before parents. Removal runs the exit
 * callbacks while the node is still linked and unlinks it last. blocked_ counts the loops now
 * walking a node's children; while it is above zero, remove_child() and move_child() refuse, and
 * free() on a child falls back to queue_free().
 */
#include "engine/core/node.h"

#include <algorithm>
#include <charconv>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"

namespace eng {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

Node::Node(std::string name) : name_(validate_name(name)) {
  if (name_.empty()) name_ = "Node";
}

Node::~Node() {
  if (tree_) {
    // Destroyed by its holder while still in the tree, bypassing free(): no callbacks can run
    // (the derived parts are gone), but nothing may keep pointing here.
    log_error("Node: «" + name_ + "» удалён, не покинув дерево сцены.");
    // Clears tree_ through the whole subtree, so children destroyed below do not take this branch
    // and report themselves again.
    forget_tree();
  }
  // Children are complete objects still: let them go dead and drop their tasks first.
  for (const auto& child : children_) child->predelete();
  while (!children_.empty()) children_.pop_back();  // last child first
  // After free() this is a repeat, because predelete() has already run, so cancel_tasks() and
  // mark_dead() must tolerate a second call.
  cancel_tasks();
  mark_dead();
}

// ---------------------------------------------------------------------------------------
// Names

std::string Node::validate_name(std::string_view name) {
  // Characters are replaced one for one: "a/b" becomes "a_b". A '/' left in a name would be taken
  // for a separator by get_node(). Empty input stays empty, and the callers deal with it.
  std::string out(name);
  for (char& c : out)
    if (c == '.' || c == ':' || c == '@' || c == '/' || c == '"' || c == '%') c = '_';
  return out;
}

void Node::set_name(std::string_view name) {
  std::string valid = validate_name(name);
  if (valid.empty()) return;
  if (valid == name_) return;
  // Passing this as the exception keeps the node's own current name from counting as taken.
  name_ = parent_ ? parent_->unique_child_name(valid, this) : std::move(valid);
}

// "Name" taken: "Name2", "Name3"... after the highest number any sibling of that stem carries.
std::string Node::unique_child_name(const std::string& wanted, const Node* except) const {
  bool taken = false;
  for (const auto& c : children_)
    if (c.get() != except && c->name_ == wanted) {
      taken = true;
      break;
    }
  if (!taken) return wanted;

  // Trailing digits are cut off, so a taken "Enemy2" yields "Enemy3" and not "Enemy22". With
  // siblings "Enemy" and "Enemy7", a wanted "Enemy" becomes "Enemy8".
  std::size_t stem_end = wanted.size();
  while (stem_end > 0 && is_digit(wanted[stem_end - 1])) --stem_end;
  const std::string_view stem(wanted.data(), stem_end);
  // Starting at 1 makes the first duplicate of a plain name get the suffix 2.
  std::uint64_t highest = 1;
  for (const auto& c : children_) {
    const std::string& n = c->name_;
    if (c.get() == except || n.size() < stem.size() || n.compare(0, stem.size(), stem) != 0)
      continue;
    const std::string_view digits(n.data() + stem.size(), n.size() - stem.size());
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) continue;
    std::uint64_t value = 0;
    // A number too large for 64 bits leaves value at 0, so that sibling does not affect the
    // result.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    highest = std::max(highest, value);
  }
  return std::string(stem) + std::to_string(highest + 1);
}

// ---------------------------------------------------------------------------------------
// Children

bool Node::add_child_node(std::unique_ptr<Node>& child) {
  // The pointer is taken by reference and moved from only after the checks pass, so a refused
  // child stays with the caller.
  if (!child) {
    log_error("Node: в «" + name_ + "» добавляется пустой узел.");
    return false;
  }
  if (child->parent_) {
    log_error("Node: у «" + child->name_ + "» уже есть родитель.");
    return false;
  }
  // A parentless child can still be the root above this node; linking it here would close a cycle
  // of ownership.
  if (child.get() == this || child->is_ancestor_of(this)) {
    log_error("Node: «" + child->name_ + "» нельзя сделать потомком самого себя.");
    return false;
  }
  Node* c = child.get();
  c->name_ = unique_child_name(c->name_, nullptr);
  // Set before entering the tree, because resolve_mode() reads the parent's effective mode.
  c->parent_ = this;
  children_.push_back(std::move(child));
  c->notify_parent_changed();
  // While this node is leaving, a new child is only linked and does not enter a tree that is about
  // to be dropped.
  if (tree_ && !exiting_) {
    c->propagate_enter_tree(tree_, int(children_.size()) - 1);
    // If this node has not had its ready pass yet, that pass will reach the child later. The tree_
    // test covers a child whose enter callbacks took it out again.
    if (ready_notified_ && c->tree_ == tree_) c->propagate_ready();
  }
  return true;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  if (!child || child->parent_ != this) {
    log_error("Node: «" + (child ? child->name_ : std::string("null")) +
              "» не является потомком «" + name_ + "».");
    return nullptr;
  }
  if (blocked_ > 0) {
    log_error("Node: «" + name_ + "» перебирает своих потомков; удалите «" + child->name_ +
              "» через queue_free().");
    return nullptr;
  }
  if (child->tree_) {
    // Exit callbacks run with the child still in children_, and the counter stops them from
    // removing or reordering its siblings.
    ++blocked_;
    child->propagate_exit_tree();
    --blocked_;
    child->propagate_exited();
  }
  // Searched for only now, because the callbacks above may have changed the child list.
  const auto it = std::find_if(children_.begin(), children_.end(),
                               [child](const auto& c) { return c.get() == child; });
  std::unique_ptr<Node> out = std::move(*it);
  children_.erase(it);
  child->parent_ = nullptr;
  child->drop_outside_owners(child);
  child->notify_parent_changed();
  return out;
}

void Node::move_child(Node* child, int index) {
  if (!child || child->parent_ != this) {
    log_error("Node: «" + (child ? child->name_ : std::string("null")) +
              "» не является потомком «" + name_ + "».");
    return;
  }
  if (blocked_ > 0) {
    log_error("Node: «" + name_ + "» перебирает своих потомков; порядок не изменён.");
    return;
  }
  const int count = get_child_count();
  // Negative positions count from the end: with 4 children, -1 means 3. Anything still out of
  // range is clamped, not refused.
  if (index < 0) index += count;
  index = std::clamp(index, 0, count - 1);
  const int from = child->get_index();
  if (from == index) return;
  // Rotating shifts just the span between both positions. In A B C D, moving 1 to 3 gives A C D B,
  // and moving 3 to 1 gives A D B C.
  auto begin = children_.begin();
  if (from < index)
    std::rotate(begin + from, begin + from + 1, begin + index + 1);
  else
    std::rotate(begin + index, begin + from, begin + from + 1);
  if (tree_) tree_->order_changed();
}

void Node::reparent(Node* new_parent) {
  if (!new_parent || new_parent == parent_) return;
  if (!parent_) {
    log_error("Node: у «" + name_ + "» нет родителя; переносить нечего.");
    return;
  }
  if (new_parent == this || is_ancestor_of(new_parent)) {
    log_error("Node: «" + name_ + "» нельзя сделать потомком самого себя.");
    return;
  }
  // A null result means the old parent is blocked and nothing has changed. Otherwise the node goes
  // through a full exit and, if the new parent is in a tree, a fresh enter.
  std::unique_ptr<Node> self = parent_->remove_child(this);
  if (self) new_parent->add_child(std::move(self));
}

Node* Node::get_child(int index) const {
  const int count = get_child_count();
  if (index < 0) index += count;
  // With 3 children, -1 gives the last one, while -4 becomes -1 and returns null.
  return index >= 0 && index < count ? children_[std::size_t(index)].get() : nullptr;
}

std::vector<Node*> Node::get_children() const {
  std::vector<Node*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

int Node::get_index() const {
  if (!parent_) return -1;
  const auto& siblings = parent_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return int(i);
  return -1;
}

bool Node::is_ancestor_of(const Node* node) const {
  for (const Node* p = node ? node->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// Lookup

Node* Node::get_node(std::string_view path) const {
  if (path.empty()) return nullptr;
  const Node* at = this;
  if (path.front() == '/') {
    while (at->parent_) at = at->parent_;
    path.remove_prefix(1);
    const std::size_t slash = path.find('/');
    // The first part of an absolute path names the root itself, so "/Game/Player" needs a root
    // called "Game". A lone "/" matches nothing, since names are not empty.
    if (path.substr(0, slash) != at->name_) return nullptr;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  while (!path.empty() && at) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Empty parts are skipped, so "a//b" and "a/b/" resolve like "a/b".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Going above the root makes at null, which ends the loop and returns null.
      at = at->parent_;
      continue;
    }
    const Node* next = nullptr;
    for (const auto& c : at->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    at = next;
  }
  return const_cast<Node*>(at);
}

Node* Node::find_child(std::string_view name, bool recursive) const {
  // Depth first: a match deep under the first child wins over a direct child that comes later.
  for (const auto& c : children_) {
    if (c->name_ == name) return c.get();
    if (recursive)
      if (Node* found = c->find_child(name, true)) return found;
  }
  return nullptr;
}

std::string Node::get_path() const {
  if (!parent_) return "/" + name_;
  return parent_->get_path() + "/" + name_;
}

// ---------------------------------------------------------------------------------------
// Groups and metadata

void Node::add_to_group(std::string_view group) {
  if (is_in_group(group)) return;
  groups_.emplace_back(group);
  if (tree_) tree_->group_add(groups_.back(), this);
}

void Node::remove_from_group(std::string_view group) {
  const auto it = std::find(groups_.begin(), groups_.end(), group);
  if (it == groups_.end()) return;
  // Must come before the erase, because the tree is handed a reference to the string stored in
  // groups_.
  if (tree_) tree_->group_remove(*it, this);
  groups_.erase(it);
}

bool Node::is_in_group(std::string_view group) const {
  return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

void Node::set_meta(std::string_view key, Variant value) {
  // The dictionary is created on the first write; until then reads return the fallback and
  // removals do nothing.
  if (!meta_) meta_ = std::make_unique<Dictionary>();
  meta_->set(key, std::move(value));
}

Variant Node::get_meta(std::string_view key, const Variant& fallback) const {
  return meta_ ? meta_->get(key, fallback) : fallback;
}

bool Node::has_meta(std::string_view key) const { return meta_ && meta_->has(key); }

void Node::remove_meta(std::string_view key) {
  if (meta_) meta_->erase(key);
}

std::vector<std::string> Node::get_meta_list() const {
  std::vector<std::string> keys;
  if (meta_)
    for (const auto& entry : *meta_) keys.push_back(entry.key.as_string());
  return keys;
}

// ---------------------------------------------------------------------------------------
// Owner

void Node::set_owner(Node* owner) {
  // The owner must be a strict ancestor, so a node cannot own itself. Null clears the owner.
  if (owner && !owner->is_ancestor_of(this)) {
    log_error("Node: владелец «" + owner->name_ + "» не является предком «" + name_ + "».");
    return;
  }
  owner_ = owner;
}

// After `subtree_root` left its parent: owners above it are no longer ancestors.
void Node::drop_outside_owners(const Node* subtree_root) {
  // Owners inside the detached subtree, including its root, stay valid and are kept.
  if (owner_ && owner_ != subtree_root && !subtree_root->is_ancestor_of(owner_)) owner_ = nullptr;
  for (const auto& c : children_) c->drop_outside_owners(subtree_root);
}

// ---------------------------------------------------------------------------------------
// Lifetime

void Node::queue_free() {
  if (queued_for_deletion_) return;
  queued_for_deletion_ = true;
  // A node outside a tree is queued on the current tree, if there is one.
  if (SceneTree* tree = tree_ ? tree_ : SceneTree::current()) tree->queue_delete(this);
}

void Node::free() {
  if (!parent_) {
    log_error("Node: у «" + name_ + "» нет родителя; его удаляет тот, кто им владеет.");
    return;
  }
  // The parent is walking its children now, so deletion is put off to keep that loop valid.
  if (parent_->blocked_ > 0) {
    queue_free();
    return;
  }
  std::unique_ptr<Node> self = parent_->remove_child(this);
  // Runs while the node is still a complete object; self then destroys it on return, so nothing
  // may touch this node after free().
  self->predelete();
}

void Node::forget_tree() {
  // Children first, and without callbacks. The caller must make sure tree_ is set, as it is used
  // below.
  for (const auto& c : children_)
    if (c->tree_) c->forget_tree();
  tree_->node_exited(this);
  tree_ = nullptr;
}

void Node::predelete() {
  for (const auto& c : children_) c->predelete();
  cancel_tasks();
  mark_dead();
}

// ---------------------------------------------------------------------------------------
// Entering and leaving the tree

void Node::propagate_enter_tree(SceneTree* tree, int index) {
  tree_ = tree;
  resolve_mode();  // the parent's is current; the children resolve theirs as they enter
  tree->node_entered(this, index);
  notify_enter_tree();
  _enter_tree();
  // Callbacks can remove this node, so tree_ is checked again after each step before going on to
  // the next.
  if (tree_ != tree) return;  // taken out again by its own callback
  tree_entered.emit();
  if (tree_ != tree) return;
  tree->node_added.emit(this);
  if (tree_ != tree) return;
  ++blocked_;
  // Indexing survives a reallocation of children_ when a callback adds a child. Such a child has
  // already entered through add_child_node(), which the tree_ test detects.
  for (std::size_t i = 0; i < children_.size(); ++i) {  // children added meanwhile enter too
    Node* c = children_[i].get();
    if (!c->tree_) c->propagate_enter_tree(tree, int(i));
  }
  --blocked_;
}

void Node::propagate_ready() {
  // Set before the loop, so a child added from here on gets its ready pass straight from
  // add_child_node().
  ready_notified_ = true;
  ++blocked_;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Node* c = children_[i].get();
    if (c->tree_ && !c->ready_notified_) c->propagate_ready();
  }
  --blocked_;
  // Leaving the tree resets ready_notified_ but not ready_done_, so entering again walks the
  // branch without repeating _ready().
  if (!ready_done_) {
    ready_done_ = true;
    _ready();
    ready.emit();
  }
}

void Node::propagate_exit_tree() {
  exiting_ = true;
  ++blocked_;
  // Last child first and children before their parent, the reverse of entering.
  for (std::size_t i = children_.size(); i-- > 0;) {
    Node* c = children_[i].get();
    if (c->tree_) c->propagate_exit_tree();
  }
  --blocked_;
  _exit_tree();
  tree_exiting.emit();
  notify_exit_tree();
  // tree_ is cleared only after the callbacks, which can therefore still use the tree.
  tree_->node_exited(this);
  tree_ = nullptr;
  ready_notified_ = false;
  exiting_ = false;
}

void Node::propagate_exited() {
  // Runs once the whole branch has left, so handlers see tree_ already null, though the branch
  // root is still linked to its parent.
  for (std::size_t i = children_.size(); i-- > 0;) children_[i]->propagate_exited();
  tree_exited.emit();
}

// ---------------------------------------------------------------------------------------
// Processing

void Node::set_process_priority(int priority) {
  if (priority == process_priority_) return;
  process_priority_ = priority;
  if (tree_) tree_->priority_changed(this);
}

void Node::set_physics_process_priority(int priority) {
  if (priority == physics_priority_) return;
  physics_priority_ = priority;
  if (tree_) tree_->priority_changed(this);
}

void Node::set_process_mode(ProcessMode mode) {
  process_mode_ = mode;
  update_effective_mode();
}

void Node::resolve_mode() {
  // Reads the parent's stored result without walking further up, so parents must be resolved
  // before their children. A root set to INHERIT becomes PAUSABLE.
  effective_mode_ = process_mode_ != ProcessMode::INHERIT ? process_mode_
                    : parent_                             ? parent_->effective_mode_
                                                          : ProcessMode::PAUSABLE;
}

void Node::update_effective_mode() {
  const ProcessMode before = effective_mode_;
  resolve_mode();
  // Parents first, so a child's handler sees its ancestors' new state.
  if (tree_ && effective_mode_ != before) notify_process_mode_changed();
  ++blocked_;
  // A child with its own mode does not depend on this one, so its whole branch is skipped.
  for (const auto& c : children_)
    if (c->process_mode_ == ProcessMode::INHERIT) c->update_effective_mode();
  --blocked_;
}

bool Node::can_process() const { return tree_ && tree_->allows(effective_mode_); }

Ref<Tween> Node::create_tween() {
  SceneTree* tree = tree_ ? tree_ : SceneTree::current();
  auto tween = make_ref<Tween>(tree, this);
  // Without a tree the tween is not registered anywhere here and just goes to the caller.
  if (tree) tree->tweens_.push_back(tween);
  return tween;
}

}  // namespace eng
