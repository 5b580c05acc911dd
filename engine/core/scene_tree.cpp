/*
 * Drives the frame and keeps the bookkeeping it runs on: walk orders of the nodes, groups, timers,
 * tweens, hooks, queued input and end-of-frame work. Nodes report entering and leaving;
 * update_lists folds those reports into the walk lists before a pass, and the pass then merges the
 * main lists with the small side lists. While a pass runs, the lists keep their shape: a leaving
 * node only blanks its entries and a newcomer waits in pending_. A node's listed_ and slot fields
 * say where its entries are, so whatever moves an entry must update them too.
 */
#include "engine/core/scene_tree.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"

namespace eng {

namespace {
std::vector<SceneTree*> g_trees;  // alive, oldest first

// Which of the tree's lists a node's slots index (Node::listed_).
constexpr std::uint8_t LISTED_NONE = 0;     // none: the lists are rebuilt before the next pass
constexpr std::uint8_t LISTED_MAIN = 1;     // tree_order_, process_list_, physics_list_
constexpr std::uint8_t LISTED_EXTRA = 2;    // extra_, extra_process_, extra_physics_
constexpr std::uint8_t LISTED_PENDING = 3;  // pending_ (order_slot_ only)

// Priority, then tree slot, as one number that sorts the same way.
std::uint64_t sort_key(int priority, std::int32_t slot) {
  // Flipping the sign bit makes signed priorities compare correctly as unsigned: -1 becomes
  // 0x7FFFFFFF and 0 becomes 0x80000000, so -1 sorts first. The slot fills the low half and only
  // decides between equal priorities.
  return (std::uint64_t(std::uint32_t(priority) ^ 0x80000000u) << 32) | std::uint32_t(slot);
}

std::int64_t steady_usec() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

SceneTree::SceneTree(std::unique_ptr<Node> root)
    : root_(root ? std::move(root) : std::make_unique<Node>("root")), real_start_(steady_usec()) {
  // Registered before the root enters, so current() already returns this tree inside the root's
  // callbacks.
  g_trees.push_back(this);
  root_->propagate_enter_tree(this);
  root_->propagate_ready();
}

SceneTree::~SceneTree() {
  // Exit callbacks while every node is whole; then tasks and handles die; then the memory.
  root_->propagate_exit_tree();
  root_->propagate_exited();
  root_->predelete();
  root_.reset();
  pending_scene_.reset();
  deferred_.clear();
  deletions_.clear();
  timers_.clear();
  tweens_.clear();
  detail::destroy_reaped_tasks();
  // Taken off the list last, after everything the tree held has been destroyed.
  std::erase(g_trees, this);
}

SceneTree* SceneTree::current() { return g_trees.empty() ? nullptr : g_trees.back(); }

Node* SceneTree::set_current_scene(std::unique_ptr<Node> scene) {
  if (current_scene_) current_scene_->free();
  current_scene_ = scene.get();  // already current while the scene's callbacks run
  // A null `scene` only frees the old one and leaves no current scene. If the root refuses the
  // child, the pointer set above is cleared again rather than left pointing at a node that is not
  // in the tree.
  if (scene && !root_->add_child(std::move(scene))) current_scene_ = nullptr;
  return current_scene_;
}

void SceneTree::change_scene_to(std::unique_ptr<Node> scene) {
  // A second request in the same frame replaces the first, whose scene is destroyed without ever
  // entering the tree. The separate flag lets a null scene count as a request to drop the current
  // one.
  pending_scene_ = std::move(scene);
  scene_change_pending_ = true;
}

// ---------------------------------------------------------------------------------------
// The frame

void SceneTree::step(double delta) {
  // Written as a negated comparison so that NaN fails it as well; negative, NaN and infinite
  // deltas all become a frame of zero length.
  if (!(delta >= 0.0) || !std::isfinite(delta)) delta = 0.0;
  ++frames_;
  process_delta_ = delta;
  virtual_seconds_ += delta;

  // 1. input
  run_hooks(FrameHook::PLATFORM_EVENTS, delta);
  dispatch_queued_input();

  // 2. fixed physics steps
  const double dt = get_physics_step();
  accumulator_ += delta;
  // With a step of 1/60 s, a delta of 0.04 from an empty accumulator runs two steps and leaves
  // about 0.0067 s, so fraction_ becomes 0.4.
  for (int steps = 0; accumulator_ >= dt && steps < max_physics_steps_; ++steps) {
    accumulator_ -= dt;
    physics_step(dt);
  }
  // Keeps the remainder below one step, so fraction_ stays under 1 and a long stall is not repaid
  // over later frames. With the default limit, a delta of 0.21 s is 12.6 steps: 8 run, 4 are
  // dropped and 0.6 of a step stays.
  if (accumulator_ >= dt) accumulator_ = std::fmod(accumulator_, dt);  // too far behind: drop it
  fraction_ = accumulator_ / dt;

  // 3. per-frame processing
  process_frame.emit(delta);
  process_nodes(delta);

  // 4. animation, then skeleton modifiers
  run_hooks(FrameHook::POST_PROCESS, delta);

  // 5. timers and tweens
  advance_timers(delta);

  // 6. drawing
  run_hooks(FrameHook::RENDER, delta);

  // 7. end of frame
  flush_end_of_frame();
  detail::destroy_reaped_tasks();
}

void SceneTree::physics_step(double dt) {
  in_physics_ = true;
  ++physics_frames_;
  run_hooks(FrameHook::BEFORE_PHYSICS_STEP, dt);
  physics_frame.emit(dt);
  update_lists();
  // While this is above zero update_lists returns at once, so an event dispatched from inside a
  // callback cannot rebuild the vectors being walked. It is a counter because such passes can
  // nest.
  ++walking_;
  walk_sorted(physics_list_, extra_physics_, [this, dt](Node* n) {
    // The lists hold nodes whether or not they process, so the flag and the mode are tested at
    // each visit. Switching processing or pausing therefore needs no rebuild and already affects
    // nodes later in the same pass.
    if (n->physics_processing_ && allows(n->effective_mode_)) n->_physics_process(dt);
  });
  --walking_;
  run_hooks(FrameHook::AFTER_PHYSICS_STEP, dt);
  snapshot_interpolation();
  in_physics_ = false;
}

void SceneTree::process_nodes(double delta) {
  update_lists();
  ++walking_;
  walk_sorted(process_list_, extra_process_, [this, delta](Node* n) {
    if (n->processing_ && allows(n->effective_mode_)) n->_process(delta);
  });
  --walking_;
}

bool SceneTree::allows(Node::ProcessMode mode) const {
  switch (mode) {
    case Node::ProcessMode::ALWAYS:
      return true;
    case Node::ProcessMode::WHEN_PAUSED:
      return paused_;
    case Node::ProcessMode::DISABLED:
      return false;
    case Node::ProcessMode::INHERIT:
    // An effective mode still at INHERIT is treated like PAUSABLE: it runs unless the tree is
    // paused.
    case Node::ProcessMode::PAUSABLE:
      break;
  }
  return !paused_;
}

namespace {
// `list` = `order` stably sorted by `keys` (one per entry); the game uses a handful of distinct
// priorities, so this is a counting sort over them.
void sort_by_priority(const std::vector<Node*>& order, const std::vector<int>& keys,
                      std::vector<Node*>& list, std::vector<int>& distinct,
                      std::vector<std::size_t>& starts) {
  // Collects the distinct keys first, since their number picks the method: one needs no sorting,
  // up to 32 use the counting sort, more fall back on std::stable_sort.
  distinct.clear();
  for (int k : keys)
    if (std::find(distinct.begin(), distinct.end(), k) == distinct.end()) {
      distinct.push_back(k);
      if (distinct.size() > 32) break;  // many distinct priorities: a plain stable sort is as good
    }
  list = order;
  // `order` is already in tree order, so with a single priority the plain copy is the answer.
  if (distinct.size() <= 1) return;
  if (distinct.size() > 32) {
    // Sorts indices instead of nodes because the keys live in a parallel array; stability keeps
    // tree order among equal priorities.
    std::vector<std::size_t> index(order.size());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    std::stable_sort(index.begin(), index.end(),
                     [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    for (std::size_t i = 0; i < index.size(); ++i) list[i] = order[index[i]];
    return;
  }
  std::sort(distinct.begin(), distinct.end());
  starts.assign(distinct.size() + 1, 0);
  const auto bucket = [&distinct](int k) {
    return std::size_t(std::lower_bound(distinct.begin(), distinct.end(), k) - distinct.begin());
  };
  // Counts go one place to the right so that the running sum turns starts[b] into the first
  // position of bucket b. Keys {0, 5, 0, -1} give distinct {-1, 0, 5}, counts {0, 1, 2, 1} and
  // sums {0, 1, 3, 4}. The two zeros then land at 1 and 2 in their original order, 5 at 3 and -1
  // at 0.
  for (int k : keys) ++starts[bucket(k) + 1];
  for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  for (std::size_t i = 0; i < order.size(); ++i) list[starts[bucket(keys[i])]++] = order[i];
}
}  // namespace

// Renumbers the whole tree from scratch and empties the side and pending lists, whose nodes the
// walk picks up as ordinary main entries. It must not run during a pass, which update_lists
// ensures.
void SceneTree::rebuild_lists() {
  tree_order_.clear();
  process_priorities_.clear();
  physics_priorities_.clear();
  // Depth first, children in order, without recursion (trees may be deep chains).
  walk_stack_.assign(1, root_.get());
  while (!walk_stack_.empty()) {
    Node* n = walk_stack_.back();
    walk_stack_.pop_back();
    n->order_slot_ = std::int32_t(tree_order_.size());
    n->listed_ = LISTED_MAIN;
    tree_order_.push_back(n);
    process_priorities_.push_back(n->process_priority_);
    physics_priorities_.push_back(n->physics_priority_);
    // Children are pushed last to first so that the first is popped next, giving parent, first
    // child, its subtree, then the next sibling. A child whose tree_ is not this tree is left out;
    // it is reported through node_entered when it enters.
    for (std::size_t i = n->children_.size(); i-- > 0;) {
      Node* c = n->children_[i].get();
      if (c->tree_ == this) walk_stack_.push_back(c);
    }
  }
  sort_by_priority(tree_order_, process_priorities_, process_list_, sort_distinct_, sort_starts_);
  process_keys_.resize(process_list_.size());
  for (std::size_t i = 0; i < process_list_.size(); ++i) {
    Node* n = process_list_[i];
    n->process_slot_ = std::int32_t(i);
    // Ascending by construction, because the list is sorted by priority and then by tree slot.
    // place() relies on that for its binary search.
    process_keys_[i] = sort_key(n->process_priority_, n->order_slot_);
  }
  sort_by_priority(tree_order_, physics_priorities_, physics_list_, sort_distinct_, sort_starts_);
  physics_keys_.resize(physics_list_.size());
  for (std::size_t i = 0; i < physics_list_.size(); ++i) {
    Node* n = physics_list_[i];
    n->physics_slot_ = std::int32_t(i);
    physics_keys_[i] = sort_key(n->physics_priority_, n->order_slot_);
  }
  holes_ = 0;
  extra_.clear();
  extra_process_.clear();
  extra_physics_.clear();
  extra_holes_ = 0;
  pending_.clear();
  lists_dirty_ = false;
}

void SceneTree::update_lists() {
  if (walking_ > 0) return;
  if (!lists_dirty_) {
    // Past these the side lists would cost the passes more than one rebuild does.
    const std::size_t main = tree_order_.size();
    // In a tree of 1600 main entries this allows 100 side entries and 400 holes; the floor of 64
    // keeps small trees from rebuilding after every few changes.
    const std::size_t side_limit = std::max<std::size_t>(64, main / 16);
    const std::size_t hole_limit = std::max<std::size_t>(64, main / 4);
    if (holes_ > hole_limit || extra_.size() - extra_holes_ + pending_.size() > side_limit)
      lists_dirty_ = true;
  }
  // Blanks are squeezed out before newcomers are placed, so the insertions work on a dense side
  // list.
  if (!lists_dirty_ && extra_holes_ > 0) compact_extra();
  // A failed placement may leave the side lists half updated. That is harmless only because the
  // rebuild on the next line replaces them entirely.
  if (!lists_dirty_ && !pending_.empty() && !place_pending()) lists_dirty_ = true;
  if (lists_dirty_) rebuild_lists();
}

void SceneTree::compact_extra() {
  // Slides live entries down in order and writes each node's new slot back. node_exited blanks by
  // slot, so a stale one would blank another node's entry. The member pointer selects the slot
  // that belongs to the list.
  const auto compact = [](auto& list, std::int32_t Node::*slot) {
    std::size_t kept = 0;
    for (auto& entry : list)
      if (entry.node) {
        entry.node->*slot = std::int32_t(kept);
        list[kept++] = entry;
      }
    list.resize(kept);
  };
  compact(extra_, &Node::order_slot_);
  compact(extra_process_, &Node::process_slot_);
  compact(extra_physics_, &Node::physics_slot_);
  extra_holes_ = 0;
}

// Places the nodes that entered since the last pass, each right after the node before it in
// tree order; false when only a rebuild can place them.
bool SceneTree::place_pending() {
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    // An entry is passed over when its node has left since, or when it was already placed as the
    // predecessor of an earlier entry.
    Node* n = pending_[i].node;
    if (n && n->listed_ == LISTED_PENDING && !place(n)) return false;
  }
  pending_.clear();
  return true;
}

bool SceneTree::place(Node* node) {
  // The node before `n` in tree order: the last descendant of its previous sibling, else its
  // parent. A node whose predecessor entered later than itself waits for it on the stack.
  const auto predecessor = [this](const Node* n, int hint) -> Node* {
    const Node* parent = n->parent_;
    if (!parent) return nullptr;
    const auto& siblings = parent->children_;
    std::size_t i = 0;
    // The index noted on entry is only a hint, since siblings may have come or gone since. It is
    // used if the node is still there, otherwise the siblings are searched.
    if (hint >= 0 && std::size_t(hint) < siblings.size() && siblings[std::size_t(hint)].get() == n)
      i = std::size_t(hint);
    else
      while (i < siblings.size() && siblings[i].get() != n) ++i;
    while (i-- > 0) {
      Node* s = siblings[i].get();
      if (s->tree_ != this) continue;
      // Descends through the last child in this tree until there is none. If A has children B and
      // D, and B has a child C, then D's predecessor is C, while B, having no earlier sibling,
      // gets its parent A.
      for (;;) {
        Node* last = nullptr;
        for (std::size_t k = s->children_.size(); k-- > 0 && !last;)
          if (s->children_[k]->tree_ == this) last = s->children_[k].get();
        if (!last) return s;
        s = last;
      }
    }
    return const_cast<Node*>(parent);
  };

  place_stack_.assign(1, node);
  while (!place_stack_.empty()) {
    Node* n = place_stack_.back();
    // While a node is pending, order_slot_ indexes pending_; once placed it indexes extra_. The
    // slot only makes sense together with listed_.
    Node* before = predecessor(n, pending_[std::size_t(n->order_slot_)].index);
    // Only a node without a parent has no predecessor, and one listed nowhere offers no position
    // to follow, so both cases need a rebuild.
    if (!before || before->listed_ == LISTED_NONE) return false;
    if (before->listed_ == LISTED_PENDING) {
      // A chain of distinct pending nodes cannot outgrow pending_, so a longer stack means a node
      // has repeated; this ends the loop.
      if (place_stack_.size() > pending_.size()) return false;
      place_stack_.push_back(before);
      continue;
    }

    // `anchor` is the main tree slot the node follows, `rank` orders it among side entries sharing
    // that anchor, and `at` is its index in extra_.
    std::int32_t anchor = 0;
    double rank = 0.0;
    std::size_t at = 0;
    if (before->listed_ == LISTED_MAIN) {
      // First among the side entries after that main entry.
      anchor = before->order_slot_;
      at = std::size_t(
          std::lower_bound(extra_.begin(), extra_.end(), anchor,
                           [](const Extra& e, std::int32_t a) { return e.anchor < a; }) -
          extra_.begin());
      // The node directly follows the main entry, so it goes ahead of side entries already there:
      // if the first has rank 0, this one gets -1.
      if (at < extra_.size() && extra_[at].anchor == anchor) rank = extra_[at].rank - 1.0;
    } else {
      const std::size_t e = std::size_t(before->order_slot_);
      anchor = extra_[e].anchor;
      at = e + 1;
      rank = extra_[e].rank + 1.0;
      if (at < extra_.size() && extra_[at].anchor == anchor) {
        // Takes the middle between two neighbours, for instance 0.5 between 0 and 1. Repeated
        // insertion at one spot eventually leaves no double strictly between them, and then a
        // rebuild is asked for.
        rank = 0.5 * (extra_[e].rank + extra_[at].rank);
        if (!(rank > extra_[e].rank && rank < extra_[at].rank)) return false;  // out of ranks
      }
    }
    extra_.insert(extra_.begin() + std::ptrdiff_t(at), Extra{n, anchor, rank});
    // The insertion moved everything from `at` on by one, so those nodes need their new slots.
    for (std::size_t k = at; k < extra_.size(); ++k)
      if (Node* m = extra_[k].node) m->order_slot_ = std::int32_t(k);
    n->listed_ = LISTED_EXTRA;

    // Its place in a pass: after every main entry of a lower key, then among the side entries.
    const auto insert_run = [n, anchor, rank](std::vector<ExtraRun>& runs,
                                              const std::vector<std::uint64_t>& keys, int priority,
                                              std::int32_t Node::*slot) {
      const std::uint64_t key = sort_key(priority, anchor);
      // Finds the first main entry that must run after this node. With four main entries of equal
      // priority in slots 0 to 3 and an anchor of 1, the result is 2: it runs after slot 1 and
      // before slot 2. Keys of blanked entries are still there, so holes do not disturb the
      // search.
      const auto main_at = std::upper_bound(keys.begin(), keys.end(), key);
      const ExtraRun run{n, std::uint32_t(main_at - keys.begin()), key, rank};
      const auto order = [](const ExtraRun& a, const ExtraRun& b) {
        // `before` has to be compared first, because walk_sorted consumes the runs in a single
        // forward sweep. Key then separates priorities and anchors that fall into the same gap,
        // and rank the nodes behind one anchor.
        if (a.before != b.before) return a.before < b.before;
        if (a.key != b.key) return a.key < b.key;
        return a.rank < b.rank;
      };
      const std::size_t i =
          std::size_t(std::upper_bound(runs.begin(), runs.end(), run, order) - runs.begin());
      runs.insert(runs.begin() + std::ptrdiff_t(i), run);
      for (std::size_t k = i; k < runs.size(); ++k)
        if (Node* m = runs[k].node) m->*slot = std::int32_t(k);
    };
    insert_run(extra_process_, process_keys_, n->process_priority_, &Node::process_slot_);
    insert_run(extra_physics_, physics_keys_, n->physics_priority_, &Node::physics_slot_);
    place_stack_.pop_back();
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Node bookkeeping

void SceneTree::node_entered(Node* node, int index) {
  ++node_count_;
  node->order_slot_ = node->process_slot_ = node->physics_slot_ = -1;
  // With a rebuild already due the node needs no entry, since the rebuild finds it by walking the
  // tree. This also covers the root, which enters while lists_dirty_ still has its initial value.
  if (lists_dirty_) {
    node->listed_ = LISTED_NONE;
  } else {
    node->listed_ = LISTED_PENDING;
    node->order_slot_ = std::int32_t(pending_.size());
    pending_.push_back(Pending{node, index});
  }
  for (const std::string& g : node->groups_) group_add(g, node);
}

void SceneTree::priority_changed(const Node* node) {
  // A node not placed yet takes its priority when it is.
  if (node->listed_ != LISTED_PENDING) lists_dirty_ = true;
}

void SceneTree::node_exited(Node* node) {
  --node_count_;
  // Entries are emptied, not erased: erasing would shift the slots of later nodes and upset a pass
  // in progress. The matching sort keys stay for place().
  const auto blank = [](auto& list, std::int32_t slot) {
    if (slot >= 0 && std::size_t(slot) < list.size()) list[std::size_t(slot)] = {};
  };
  switch (node->listed_) {
    case LISTED_MAIN:
      blank(tree_order_, node->order_slot_);
      blank(process_list_, node->process_slot_);
      blank(physics_list_, node->physics_slot_);
      ++holes_;
      break;
    case LISTED_EXTRA:
      // Only the node pointer is cleared. Anchor and rank stay, so extra_ remains sorted for
      // binary search until compact_extra drops the entry.
      if (node->order_slot_ >= 0) extra_[std::size_t(node->order_slot_)].node = nullptr;
      if (node->process_slot_ >= 0) extra_process_[std::size_t(node->process_slot_)].node = nullptr;
      if (node->physics_slot_ >= 0) extra_physics_[std::size_t(node->physics_slot_)].node = nullptr;
      ++extra_holes_;
      break;
    case LISTED_PENDING:
      if (node->order_slot_ >= 0) pending_[std::size_t(node->order_slot_)].node = nullptr;
      break;
    default:
      break;
  }
  node->listed_ = LISTED_NONE;
  node->order_slot_ = node->process_slot_ = node->physics_slot_ = -1;
  for (const std::string& g : node->groups_) group_remove(g, node);
  // Covers a current scene that leaves the tree by any route, so the raw pointer does not outlive
  // its membership.
  if (node == current_scene_) current_scene_ = nullptr;
}

// Members are kept in the order they were added, which need not be tree order. Nothing here checks
// for duplicates, so the caller must add a node once per group.
void SceneTree::group_add(const std::string& group, Node* node) { groups_[group].push_back(node); }

void SceneTree::group_remove(const std::string& group, Node* node) {
  const auto it = groups_.find(group);
  if (it == groups_.end()) return;
  std::vector<Node*>& members = it->second;
  const auto at = std::find(members.begin(), members.end(), node);
  if (at != members.end()) members.erase(at);
  // Dropping the empty vector is what lets has_group test for the key alone.
  if (members.empty()) groups_.erase(it);
}

std::vector<Node*> SceneTree::get_nodes_in_group(std::string_view group) const {
  const auto it = groups_.find(std::string(group));
  // Returns a copy, so nodes joining or leaving the group while the caller loops do not change
  // what it iterates over.
  return it == groups_.end() ? std::vector<Node*>() : it->second;
}

Node* SceneTree::get_first_node_in_group(std::string_view group) const {
  const auto it = groups_.find(std::string(group));
  return it == groups_.end() || it->second.empty() ? nullptr : it->second.front();
}

bool SceneTree::has_group(std::string_view group) const {
  return groups_.count(std::string(group)) > 0;
}

// ---------------------------------------------------------------------------------------
// Clock

void SceneTree::use_real_clock(bool real) {
  // Switching clocks keeps the reading continuous, so both branches take the old reading before
  // real_clock_ flips. At 2 s of virtual time with the steady clock at 10,000,000 µs, real_start_
  // becomes 8,000,000 and the ticks still read 2,000,000.
  if (real == real_clock_) return;
  if (real)
    real_start_ = steady_usec() - std::int64_t(get_ticks_usec());
  else
    virtual_seconds_ = double(get_ticks_usec()) * 1e-6;
  real_clock_ = real;
}

std::uint64_t SceneTree::get_ticks_usec() const {
  return real_clock_ ? std::uint64_t(steady_usec() - real_start_)
                     : std::uint64_t(std::llround(virtual_seconds_ * 1e6));
}

// ---------------------------------------------------------------------------------------
// End of frame

void SceneTree::call_deferred(const Object* owner, std::function<void()> fn) {
  // has_owner is stored separately because a null handle alone would not tell a call made without
  // an owner from one tied to an object.
  deferred_.push_back(
      Deferred{owner ? owner->liveness() : nullptr, owner != nullptr, std::move(fn)});
}

// Held through a weak handle, as the node may be freed by other means before the flush.
void SceneTree::queue_delete(Node* node) { deletions_.emplace_back(node); }

void SceneTree::flush_end_of_frame() {
  for (;;) {
    while (!deferred_.empty()) {
      // Taken off the queue before it runs, because the call may itself queue more.
      Deferred call = std::move(deferred_.front());
      deferred_.pop_front();
      if (!call.has_owner || call.owner->alive) call.fn();
    }
    if (deletions_.empty()) break;
    std::vector<Weak<Node>> batch;
    // Frees may queue further deletions or deferred calls. Swapping the batch out keeps the loop
    // below on a fixed vector, and the outer loop goes round again, calls first, until both queues
    // are empty. Work that requeues itself on every run would therefore keep the frame from
    // ending.
    batch.swap(deletions_);
    for (const Weak<Node>& handle : batch)
      if (Node* node = handle.get())
        if (node->parent_) node->free();  // a node without a parent belongs to its holder
  }
  if (scene_change_pending_) {
    // Cleared first, so a change requested from the new scene's own callbacks is kept and happens
    // at the end of the next frame.
    scene_change_pending_ = false;
    set_current_scene(std::move(pending_scene_));
  }
}

void SceneTree::quit(int exit_code) {
  quit_requested_ = true;
  exit_code_ = exit_code;
}

// ---------------------------------------------------------------------------------------
// Timers and tweens

Ref<SceneTreeTimer> SceneTree::create_timer(double seconds, bool pause_aware) {
  auto timer = make_ref<SceneTreeTimer>(seconds, pause_aware);
  timers_.push_back(timer);
  return timer;
}

Ref<Tween> SceneTree::create_tween() {
  auto tween = make_ref<Tween>(this, nullptr);
  tweens_.push_back(tween);
  return tween;
}

void SceneTree::advance_timers(double delta) {
  // Expired timers are collected and emitted after the erase, since a handler may create timers
  // and so grow timers_. One made in a handler first counts down next frame.
  std::vector<Ref<SceneTreeTimer>> fired;
  std::erase_if(timers_, [&](const Ref<SceneTreeTimer>& t) {
    if (t->pause_aware_ && paused_) return false;
    t->time_left_ -= delta;
    // Fires in the first frame that reaches zero; the overshoot is not carried on. A 0.02 s timer
    // at 1/60 s per frame has about 0.0033 s left after one frame and fires in the second.
    if (t->time_left_ > 0.0) return false;
    fired.push_back(t);
    return true;
  });
  for (const Ref<SceneTreeTimer>& t : fired) t->timeout.emit();

  // A timeout may stop or free other timers: tick only those still registered.
  const std::vector<Timer*> running = timer_nodes_;
  for (Timer* t : running)
    if (std::find(timer_nodes_.begin(), timer_nodes_.end(), t) != timer_nodes_.end())
      t->tick(delta);

  // Tweens made during this loop start next frame; the list keeps every tween alive meanwhile.
  const std::size_t count = tweens_.size();
  // Goes by index up to the old size because a step may append a tween and reallocate the vector.
  for (std::size_t i = 0; i < count; ++i) tweens_[i]->frame_step(delta);
  std::erase_if(tweens_, [](const Ref<Tween>& t) { return !t->is_running(); });
}

void SceneTree::timer_started(Timer* timer) {
  // A timer started twice stays registered once, otherwise it would be ticked twice per frame.
  if (std::find(timer_nodes_.begin(), timer_nodes_.end(), timer) == timer_nodes_.end())
    timer_nodes_.push_back(timer);
}

void SceneTree::timer_stopped(Timer* timer) { std::erase(timer_nodes_, timer); }

// ---------------------------------------------------------------------------------------
// Input

void SceneTree::push_input(std::shared_ptr<const InputEvent> event) {
  if (event) input_queue_.push_back(std::move(event));
}

void SceneTree::dispatch_queued_input() {
  // Events pushed by a handler are dispatched in this same loop, after the ones already waiting.
  while (!input_queue_.empty()) {
    const std::shared_ptr<const InputEvent> event = std::move(input_queue_.front());
    input_queue_.pop_front();
    dispatch_input(*event);
  }
}

void SceneTree::dispatch_input(const InputEvent& event) {
  // Reset per event, since the walks test this flag before each node and stop once it is set. An
  // event handled in _input therefore skips the GUI handler, and the second walk visits nothing.
  input_handled_ = false;
  update_lists();
  ++walking_;
  walk_reversed([this, &event](Node* n) {
    if (n->input_ && allows(n->effective_mode_)) n->_input(event);
  });
  if (!input_handled_ && gui_input_ && gui_input_(event)) input_handled_ = true;
  walk_reversed([this, &event](Node* n) {
    if (n->unhandled_input_ && allows(n->effective_mode_)) n->_unhandled_input(event);
  });
  --walking_;
}

// ---------------------------------------------------------------------------------------
// Hooks

HookId SceneTree::add_hook(FrameHook stage, int order, std::function<void(double)> fn,
                           const Object* owner) {
  auto& list = hooks_[std::size_t(stage)];
  auto hook =
      std::make_shared<Hook>(Hook{next_hook_id_++, order, std::move(fn),
                                  owner ? owner->liveness() : nullptr, owner != nullptr, false});
  const auto at =
      std::upper_bound(list.begin(), list.end(), order,
                       [](int o, const std::shared_ptr<Hook>& h) { return o < h->order; });
  list.insert(at, hook);
  return hook->id;
}

void SceneTree::remove_hook(HookId id) {
  // The removed mark matters as well as the erase: a run_hooks in progress iterates over its own
  // snapshot and learns only from the mark that the hook must be skipped. An unknown id changes
  // nothing.
  for (auto& list : hooks_)
    for (auto it = list.begin(); it != list.end(); ++it)
      if ((*it)->id == id) {
        (*it)->removed = true;
        list.erase(it);
        return;
      }
}

void SceneTree::run_hooks(FrameHook stage, double delta) {
  auto& list = hooks_[std::size_t(stage)];
  if (list.empty()) return;
  const std::vector<std::shared_ptr<Hook>> snapshot = list;  // hooks may add or remove hooks
  // A hook added during this loop is not in the snapshot and first runs the next time the stage
  // does.
  for (const auto& hook : snapshot) {
    if (hook->removed) continue;
    // Hooks of dead owners are cleared out lazily, when their stage next runs, and their function
    // is not called.
    if (hook->has_owner && !hook->owner->alive) {
      remove_hook(hook->id);
      continue;
    }
    hook->fn(delta);
  }
}

}  // namespace eng
