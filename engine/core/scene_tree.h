#pragma once
// SceneTree: owns the root node and drives the frame.
//
//   eng::SceneTree tree;
//   tree.set_current_scene(build_main());    // under the root, at once
//   tree.step(1.0 / 60.0);                   // one frame; tests drive the clock this way
//
// Order within step(delta):
//   1. input: PLATFORM_EVENTS hooks (they poll the window and dispatch), then the events queued
//      by push_input; each event goes to _input (observers), then to the GUI handler, then to
//      _unhandled_input, stopping once handled (nodes in reverse tree order, as drawn on top);
//   2. 0..max_physics_steps fixed steps of 1/60 s from an accumulator: BEFORE_PHYSICS_STEP hooks
//      (input tick start), physics_frame, then
//      _physics_process in physics-priority then tree order, then the AFTER_PHYSICS_STEP hooks
//      by their order (physics spaces sync, navigation maps integrate, input tick edges), then
//      the physics interpolation snapshot of moved Node3Ds;
//   3. process_frame, then _process in priority then tree order;
//   4. POST_PROCESS hooks (animation players, then skeleton modifiers);
//   5. tree timers, Timer nodes, tweens (pause-aware as each one says);
//   6. RENDER hooks, with get_physics_interpolation_fraction() for this frame;
//   7. deferred calls (FIFO; calls queued meanwhile run in the same flush), then deletions,
//      then a scene change, if one was asked for.
// Pausing stops PAUSABLE nodes (and what follows them); WHEN_PAUSED and ALWAYS nodes go on.
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

namespace eng {

class InputEvent;
class Node3D;
class SceneTreeTimer;
class Timer;
class Tween;

enum class FrameHook : std::uint8_t {
  PLATFORM_EVENTS,      // start of the frame, before the queued input events
  BEFORE_PHYSICS_STEP,  // each fixed step, before physics_frame and _physics_process
  AFTER_PHYSICS_STEP,   // each fixed step, after _physics_process
  POST_PROCESS,         // after _process
  RENDER,
};

// Orders of the hooks the engine modules register (lower runs first).
inline constexpr int HOOK_ORDER_PHYSICS_SYNC = 0;
inline constexpr int HOOK_ORDER_NAVIGATION = 100;
inline constexpr int HOOK_ORDER_INPUT_TICK = 200;
inline constexpr int HOOK_ORDER_ANIMATION = 0;
inline constexpr int HOOK_ORDER_SKELETON_MODIFIERS = 100;

using HookId = std::uint64_t;

class SceneTree {
 public:
  static constexpr int PHYSICS_TICKS_PER_SECOND = 60;
  static constexpr int DEFAULT_MAX_PHYSICS_STEPS = 8;

  // A root of a custom type (a viewport) may be given; by default a plain Node "root".
  explicit SceneTree(std::unique_ptr<Node> root = nullptr);
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  // The tree queue_free() and create_tween() fall back on for nodes outside any tree: the
  // newest tree still alive.
  static SceneTree* current();

  Node* get_root() const { return root_.get(); }
  Node* get_current_scene() const { return current_scene_; }
  // Frees the current scene (if any) and adds `scene` under the root, at once.
  Node* set_current_scene(std::unique_ptr<Node> scene);
  // The same at the end of this frame.
  void change_scene_to(std::unique_ptr<Node> scene);

  // ---- the frame
  void step(double delta);
  // Emitted at the start of each frame's process step / each physics step, with its delta.
  Signal<double> process_frame;
  Signal<double> physics_frame;
  // Every node that enters the tree, after its own enter callbacks and before its children
  // enter (so a subtree added at once reports its nodes in tree order).
  Signal<Node*> node_added;

  bool is_paused() const { return paused_; }
  void set_paused(bool paused) { paused_ = paused; }

  std::uint64_t get_frame_count() const { return frames_; }
  std::uint64_t get_physics_frame_count() const { return physics_frames_; }
  double get_process_delta() const { return process_delta_; }
  double get_physics_step() const { return 1.0 / PHYSICS_TICKS_PER_SECOND; }
  // Share of a physics step elapsed since the last one, for drawing between two steps.
  double get_physics_interpolation_fraction() const { return fraction_; }
  bool is_in_physics_step() const { return in_physics_; }
  void set_max_physics_steps_per_frame(int steps) { max_physics_steps_ = steps < 1 ? 1 : steps; }
  // The frame-rate cap the program's frame loop keeps (0: none). The loop reads it every frame.
  void set_max_fps(int fps) { max_fps_ = fps < 0 ? 0 : fps; }
  int get_max_fps() const { return max_fps_; }

  // Physics interpolation of the whole tree (a Node3D's INHERIT mode resolves to this).
  void set_physics_interpolation_enabled(bool enabled) { interpolation_enabled_ = enabled; }
  bool is_physics_interpolation_enabled() const { return interpolation_enabled_; }

  // ---- monotonic clock since the tree was made: virtual time advanced by step() (tests),
  // or the real steady clock once use_real_clock(true) (the apps).
  void use_real_clock(bool real);
  std::uint64_t get_ticks_usec() const;
  std::uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }

  // ---- end of frame
  // `fn` runs in step 7 of this frame (or of the next, when queued during that flush's end);
  // skipped when `owner` has died meanwhile.
  void call_deferred(const Object* owner, std::function<void()> fn);
  void call_deferred(std::function<void()> fn) { call_deferred(nullptr, std::move(fn)); }
  void queue_delete(Node* node);

  // Ends the run: the main loop stops after this frame.
  void quit(int exit_code = 0);
  bool is_quit_requested() const { return quit_requested_; }
  int get_exit_code() const { return exit_code_; }
  // Whether the app ends the run by itself when the window is asked to close (true until a
  // node takes the close request over: it then saves, says goodbye and calls quit).
  void set_auto_accept_quit(bool accept) { auto_accept_quit_ = accept; }
  bool is_auto_accept_quit() const { return auto_accept_quit_; }

  // ---- groups
  std::vector<Node*> get_nodes_in_group(std::string_view group) const;
  Node* get_first_node_in_group(std::string_view group) const;
  bool has_group(std::string_view group) const;

  // ---- timers and tweens
  // A one-shot timer whose `timeout` fires once; kept alive by the tree until then.
  Ref<SceneTreeTimer> create_timer(double seconds, bool pause_aware = true);
  // A tween bound to no node (Node::create_tween binds one).
  Ref<Tween> create_tween();

  // ---- input
  // Dispatches one event now through the three stages.
  void dispatch_input(const InputEvent& event);
  // Queues an event for the next input step.
  void push_input(std::shared_ptr<const InputEvent> event);
  // Marks the event being dispatched as consumed: later stages and nodes do not see it.
  void set_input_as_handled() { input_handled_ = true; }
  bool is_input_handled() const { return input_handled_; }
  // The GUI stage: returns true when a control consumed the event.
  void set_gui_input_handler(std::function<bool(const InputEvent&)> handler) {
    gui_input_ = std::move(handler);
  }

  // ---- hooks for engine modules; `fn` gets the stage's delta (the physics step in
  // AFTER_PHYSICS_STEP, the frame delta elsewhere). A hook dies with its owner.
  HookId add_hook(FrameHook stage, int order, std::function<void(double)> fn,
                  const Object* owner = nullptr);
  void remove_hook(HookId id);

  int get_node_count() const { return node_count_; }

 private:
  friend class Node;
  friend class Node3D;
  friend class Timer;
  friend class Tween;

  struct Hook {
    HookId id;
    int order;
    std::function<void(double)> fn;
    std::shared_ptr<detail::Liveness> owner;
    bool has_owner;
    bool removed;
  };
  struct Deferred {
    std::shared_ptr<detail::Liveness> owner;
    bool has_owner;
    std::function<void()> fn;
  };

  // Node bookkeeping. `index`: the node's place among its siblings when known, else -1.
  void node_entered(Node* node, int index);
  void node_exited(Node* node);
  void order_changed() { lists_dirty_ = true; }
  void priority_changed(const Node* node);
  void group_add(const std::string& group, Node* node);
  void group_remove(const std::string& group, Node* node);

  // Brings the walk lists up to date before a pass: a full rebuild after a reorder or once the
  // side lists have grown, else the nodes entered since the last pass go into the side lists.
  void update_lists();
  void rebuild_lists();
  bool place_pending();
  bool place(Node* node);
  void compact_extra();
  void run_hooks(FrameHook stage, double delta);
  void physics_step(double dt);
  void process_nodes(double delta);
  void advance_timers(double delta);
  void flush_end_of_frame();
  void dispatch_queued_input();
  void snapshot_interpolation();
  bool allows(Node::ProcessMode mode) const;

  // Node3D interpolation bookkeeping (node3d.cpp).
  void interpolation_moved(Node3D* node);
  void interpolation_exited(Node3D* node);

  // Timer nodes (timer.cpp).
  void timer_started(Timer* timer);
  void timer_stopped(Timer* timer);

  std::unique_ptr<Node> root_;
  Node* current_scene_ = nullptr;
  std::unique_ptr<Node> pending_scene_;
  bool scene_change_pending_ = false;

  // Cached walks of the tree: all nodes in tree order, and sorted by priority for the
  // process and physics passes. Rebuilt whole only after a reorder, a priority change, or
  // once enough nodes came or went; a node leaving blanks its entries, and a node entering
  // goes into the small side lists below, which each pass merges into the main ones.
  std::vector<Node*> tree_order_;
  std::vector<Node*> process_list_;
  std::vector<Node*> physics_list_;
  // Each process and physics entry's sort key (priority, then tree slot), kept for the
  // entries blanked since, so that a newcomer's place can still be found among them.
  std::vector<std::uint64_t> process_keys_;
  std::vector<std::uint64_t> physics_keys_;
  std::size_t holes_ = 0;  // blanked main entries
  bool lists_dirty_ = true;

  // Nodes that entered after the last rebuild. In tree order: after the main tree slot
  // `anchor` (and before anchor + 1), ordered among themselves by `rank`.
  struct Extra {
    Node* node;
    std::int32_t anchor;
    double rank;
  };
  // Their places in a pass: before main entry `before`, then by key and rank.
  struct ExtraRun {
    Node* node;
    std::uint32_t before;
    std::uint64_t key;
    double rank;
  };
  struct Pending {
    Node* node;
    std::int32_t index;  // among its siblings when it entered, or -1
  };
  std::vector<Extra> extra_;
  std::vector<ExtraRun> extra_process_;
  std::vector<ExtraRun> extra_physics_;
  std::size_t extra_holes_ = 0;
  std::vector<Pending> pending_;  // entered since the last pass, not yet placed
  std::vector<Node*> place_stack_;
  int walking_ = 0;  // > 0 while a pass walks the lists: they keep their shape meanwhile
  // Calls `visit` on every live entry of a pass list merged with its side list, in order.
  // Entries blanked meanwhile are skipped; the lists keep their shape while walked.
  template <class Visit>
  static void walk_sorted(const std::vector<Node*>& list, const std::vector<ExtraRun>& extra,
                          Visit visit) {
    std::size_t e = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (; e < extra.size() && extra[e].before <= i; ++e)
        if (Node* n = extra[e].node) visit(n);
      if (Node* n = list[i]) visit(n);
    }
    for (; e < extra.size(); ++e)
      if (Node* n = extra[e].node) visit(n);
  }
  // Every node in reverse tree order until the input is handled.
  template <class Visit>
  void walk_reversed(Visit visit) {
    std::size_t e = extra_.size();
    for (std::size_t i = tree_order_.size(); i-- > 0 && !input_handled_;) {
      for (; e > 0 && std::size_t(extra_[e - 1].anchor) >= i && !input_handled_; --e)
        if (Node* n = extra_[e - 1].node) visit(n);
      if (input_handled_) break;
      if (Node* n = tree_order_[i]) visit(n);
    }
  }
  // Scratch space of rebuild_lists, kept to spare allocations.
  std::vector<int> process_priorities_;
  std::vector<int> physics_priorities_;
  std::vector<Node*> walk_stack_;
  std::vector<int> sort_distinct_;
  std::vector<std::size_t> sort_starts_;
  int node_count_ = 0;

  std::unordered_map<std::string, std::vector<Node*>> groups_;

  std::vector<std::shared_ptr<Hook>> hooks_[5];
  HookId next_hook_id_ = 1;

  std::deque<Deferred> deferred_;
  std::vector<Weak<Node>> deletions_;

  std::vector<Ref<SceneTreeTimer>> timers_;
  std::vector<Timer*> timer_nodes_;
  std::vector<Ref<Tween>> tweens_;

  std::vector<Node3D*> interpolated_;  // Node3Ds whose transform moved since the last snapshot

  std::deque<std::shared_ptr<const InputEvent>> input_queue_;
  std::function<bool(const InputEvent&)> gui_input_;
  bool input_handled_ = false;

  double accumulator_ = 0.0;
  double fraction_ = 0.0;
  double process_delta_ = 0.0;
  std::uint64_t frames_ = 0;
  std::uint64_t physics_frames_ = 0;
  double virtual_seconds_ = 0.0;
  std::int64_t real_start_ = 0;  // steady clock, µs
  bool real_clock_ = false;
  int max_physics_steps_ = DEFAULT_MAX_PHYSICS_STEPS;
  int max_fps_ = 60;
  bool paused_ = false;
  bool in_physics_ = false;
  bool interpolation_enabled_ = true;
  bool quit_requested_ = false;
  bool auto_accept_quit_ = true;
  int exit_code_ = 0;
};

}  // namespace eng
